/*
 * Ties a collection thread to a shared device tree: Create starts it suspended, and it ends either
 * through the destructor, which waits for it, or through GiveUp.
 */
#include "devices/DevCollectThread.h"

#include <utility>

#include "devices/DevObj.h"
#include "script/ThreadHost.h"

// The base is constructed before m_tree, so the tree pointer is still set when its collect device
// is taken and is moved from only afterwards.
CDevCollectThread::CDevCollectThread(std::shared_ptr<CDevObj> tree, IRunThreadHost* host)
    : CThreadCollect(tree != nullptr ? &tree->GetCollectDevice() : nullptr, host), m_tree(std::move(tree)) {}

// The thread serves the tree: a thread still running is stopped and waited
// for before the members (the tree) go.
CDevCollectThread::~CDevCollectThread() { EndBeforeDestruction(); }

std::unique_ptr<CDevCollectThread> CDevCollectThread::Create(std::shared_ptr<CDevObj> tree, IRunThreadHost* host,
                                                             int priority) {
  auto thread = std::make_unique<CDevCollectThread>(std::move(tree), host);
  IThreadStarter& starter = host != nullptr ? host->GetThreadStarter() : GetPlatformThreadStarter();
  // Starting suspended lets the priority be set before the thread runs; the caller has to resume
  // it. On failure the thread object is destroyed here together with its share of the tree.
  if (!thread->CreateThread(CREATE_SUSPENDED, 0, starter)) return nullptr;
  thread->SetThreadPriority(priority);
  return thread;
}

void CDevCollectThread::GiveUp(std::unique_ptr<CDevCollectThread> thread) {
  if (thread != nullptr) CThreadCollect::Abandon(std::move(thread));
}
