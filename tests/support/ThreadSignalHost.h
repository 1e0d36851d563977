// A run-thread host for tests that start worker threads themselves: it sets
// an event when a thread's initialisation (or its end) is signalled; and a
// bounded wait for a condition another thread makes true.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "os/Sync.h"
#include "script/ThreadHost.h"

class CThreadSignalHost final : public IRunThreadHost {
public:
  void SignalThreadDone(CWinThread*) override { done.SetEvent(); }
  void AddPeriodicCall(CWinThread*) override {}
  void InitTimedTriggers() override {}
  void RunTimedStrategies() override {}
  std::uint32_t SaveData(std::int32_t) override { return 0; }
  CEvent done{FALSE, TRUE};
};

// True once the condition holds, false when the time passed first.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
