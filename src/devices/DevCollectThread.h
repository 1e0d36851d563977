// The collection thread of one top-level device tree. It shares the tree
// with the document that loaded it, so that a thread given up at the run
// stop (a driver call that would not return) keeps the tree, and with it the
// driver libraries its devices loaded, until it has really ended; the
// thread then deletes itself and the last share of the tree with it.
#pragma once

#include <memory>

#include "script/ThreadCollect.h"

class CDevObj;

class CDevCollectThread final : public CThreadCollect {
public:
  CDevCollectThread(std::shared_ptr<CDevObj> tree, IRunThreadHost* host);
  ~CDevCollectThread() override;

  // A new thread for the tree, created suspended with the priority through
  // the host's starter; none when the system gives no thread.
  static std::unique_ptr<CDevCollectThread> Create(std::shared_ptr<CDevObj> tree, IRunThreadHost* host,
                                                   int priority);
  // Gives the thread up: it keeps its share of the tree until it ends.
  static void GiveUp(std::unique_ptr<CDevCollectThread> thread);

  const std::shared_ptr<CDevObj>& GetTree() const { return m_tree; }

private:
  std::shared_ptr<CDevObj> m_tree;
};
