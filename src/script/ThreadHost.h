// What the run's worker threads need from the objects that own them: the
// application (told when a thread is done, so that a UI-thread wait on it
// ends), the run scheduler (periodic-call list, time-of-day strategies) and
// the data centre (automatic saves). The owners implement it; tests use fakes.
#pragma once

#include <cstdint>

class CWinThread;

class IRunThreadHost {
public:
  virtual ~IRunThreadHost() = default;

  // The thread's ExitInstance has run (or its start failed).
  virtual void SignalThreadDone(CWinThread* thread) = 0;
  // A periodic-call thread has started and joins the scheduler's list.
  virtual void AddPeriodicCall(CWinThread* thread) = 0;
  // Set-up of the time-of-day triggers, done by each once-a-second thread.
  virtual void InitTimedTriggers() = 0;
  // One pass of the time-of-day strategies, event-trigger delays, login
  // times and script timers.
  virtual void RunTimedStrategies() = 0;
  // Saves one data object by its id (automatic data-save records).
  virtual std::uint32_t SaveData(std::int32_t dataId) = 0;
};
