// What the run's worker threads need from the objects that own them: the
// application (told when a thread is done, so that a UI-thread wait on it
// ends), the run scheduler (periodic-call list, time-of-day strategies) and
// the data centre (automatic saves). The owners implement it; tests use fakes.
#pragma once

#include <cstdint>

#include "os/SystemThread.h"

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
  // Saves one data object by its id (automatic data-save records), stamped
  // now by the run clock, or with the given calendar time (seconds since
  // 1970 and milliseconds: a period made up after it ended).
  virtual std::uint32_t SaveData(std::int32_t dataId) = 0;
  virtual std::uint32_t SaveDataAtTime(std::int32_t dataId, std::int64_t seconds, std::int32_t milliseconds) = 0;
  // What the threads of the run are made with (the collection threads a
  // device makes for the host among them).
  virtual IThreadStarter& GetThreadStarter() { return GetPlatformThreadStarter(); }
};

class CThreadStrategy;
struct CStrategyContext;

// What a strategy thread needs of the run scheduler that made it: the pool it
// joins and leaves, the application it tells when it is done, what strategy
// evaluations run against, and the animation pass that the cyclic thread of
// strategy index 1 asks for.
class IStrategyThreadHost {
public:
  virtual ~IStrategyThreadHost() = default;

  // Called by the thread's constructor and destructor.
  virtual void RegisterThread(CThreadStrategy* thread) = 0;
  virtual void UnregisterThread(CThreadStrategy* thread) = 0;
  // The thread's ExitInstance has run.
  virtual void SignalThreadDone(CWinThread* thread) = 0;
  // The engine, data access, blocks and devices of the run; its engine and
  // data are none while no run is set up (the thread then evaluates nothing).
  virtual const CStrategyContext& GetStrategyContext() = 0;
  // Asks for an immediate animation pass of the main window.
  virtual void KickAnimationClock() = 0;
};
