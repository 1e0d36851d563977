// Small helpers shared by the thread, message and message-box tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "os/Messages.h"
#include "os/Thread.h"
#include "support/WaitUntil.h"

namespace testsupport {

using ::WaitUntil;

struct SeenMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD threadId;
};

// A target that records what it handles and answers through a handler.
class RecordingTarget : public CMessageTarget {
public:
  using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

  explicit RecordingTarget(Handler handler = nullptr) : m_handler(std::move(handler)) {}
  ~RecordingTarget() override { Destroy(); }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({message, wParam, lParam, GetCurrentThreadId()});
    return m_handler ? m_handler(message, wParam, lParam) : 0;
  }

  std::vector<UINT> Messages() const {
    std::vector<UINT> ids;
    for (const SeenMessage& m : seen) ids.push_back(m.message);
    return ids;
  }

  // Read only on the owning thread (where the handler runs).
  std::vector<SeenMessage> seen;

private:
  Handler m_handler;
};

// Throws away whatever the calling thread's queue holds.
inline void DrainQueue() {
  MSG msg;
  for (int i = 0; i < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
  }
}

}  // namespace testsupport
