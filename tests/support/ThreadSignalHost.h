// A run-thread host for tests that start worker threads themselves: it sets
// an event when a thread's initialisation (or its end) is signalled; a
// bounded wait for a condition another thread makes true; and a wait until a
// collection thread has handled what was posted to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "os/Messages.h"
#include "os/Sync.h"
#include "script/ThreadCollect.h"
#include "script/ThreadHost.h"
#include "support/WaitUntil.h"

class CThreadSignalHost final : public IRunThreadHost {
public:
  void SignalThreadDone(CWinThread*) override { done.SetEvent(); }
  void AddPeriodicCall(CWinThread*) override {}
  void InitTimedTriggers() override {}
  void RunTimedStrategies() override {}
  std::uint32_t SaveData(std::int32_t) override { return 0; }
  std::uint32_t SaveDataAtTime(std::int32_t, std::int64_t, std::int32_t) override { return 0; }
  CEvent done{FALSE, TRUE};
};

// Posts a script call for no device to the collection thread; its outcome
// leaves "queued" once the thread has handled everything posted before it:
// its end (the call freed unused) orders all the thread did before it ahead
// of what the caller reads next. Null when it could not be posted (the
// thread has no queue any more).
inline std::shared_ptr<const std::atomic<ScriptCallOutcome>> PostDrainRequest(const CThreadCollect& thread) {
  auto call = std::make_unique<CDeviceScriptCall>();
  std::shared_ptr<const std::atomic<ScriptCallOutcome>> outcome = call->GetOutcome();
  if (!::PostThreadMessage(thread.m_nThreadID, WMD_DEVICE_SCRIPT_CALL, 0, reinterpret_cast<LPARAM>(call.get()))) {
    return nullptr;
  }
  call.release();  // the thread frees it
  return outcome;
}

// Waits until the collection thread has handled every request posted to it
// before this call. False when it was not handled in time (or the thread has
// no queue any more).
inline bool DrainRequests(const CThreadCollect& thread, int limitMs = 30000) {
  const auto outcome = PostDrainRequest(thread);
  return outcome != nullptr &&
         WaitUntil([&outcome] { return outcome->load() != ScriptCallOutcome::queued; }, limitMs);
}
