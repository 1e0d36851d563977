// What the main frame's run start and stop call, one operation per step, in
// the frame's own words. CFrmMainRunParts carries every operation to the
// object of the run that owns it (control document, data centre, run
// database, run scheduler); a test may put its own parts in front to watch
// the order of the calls or to make one step fail.
#pragma once

#include <cstdint>

class CWinThread;

class IFrmRunParts {
public:
  virtual ~IFrmRunParts() = default;

  // --- run start
  // A new control document with its defaults, read from "VEXO_CTRLDOC",
  // with the window table after it. False when the entry is missing, empty
  // or unreadable.
  virtual bool LoadProject() = 0;
  // The data centre's load; false on failure.
  virtual bool LoadCenterData() = 0;
  // The run scheduler's start (devices, strategies, threads, start windows,
  // animation); false on failure.
  virtual bool StartScheduler() = 0;

  // --- logins and rights (start and stop)
  // The login dialog; false when refused or cancelled.
  virtual bool Login() = 0;
  // True when the logged-in user holds one of the mask's groups (mask 0:
  // everyone).
  virtual bool CheckRight(std::uint32_t mask) = 0;
  // Logs the current user out; quiet asks nothing.
  virtual void Logout(bool quiet) = 0;

  // --- run stop and the undo of a failed start
  // True when no thread still runs the start strategy.
  virtual bool IsStartStrategyDone() = 0;
  virtual void StopScheduler() = 0;
  virtual void CloseCenterData() = 0;
  virtual void CloseRunDatabase() = 0;
};

// What the frame needs of the run scheduler. The scheduler of the script
// layer is reached through an adapter of this interface.
class IFrmRunScheduler {
public:
  virtual ~IFrmRunScheduler() = default;
  // Starts every part of a run; false when the start failed (what was
  // started is stopped again by StopRun).
  virtual bool StartRun() = 0;
  // Stops every part of a run; threads are asked to end and waited for.
  virtual void StopRun() = 0;
  virtual bool IsStartStrategyDone() = 0;
  // The first hot-key strategy of this code (key in the low 16 bits, the
  // modifier in the high 16 bits); true when one ran.
  virtual bool RunKeyStrategies(std::int32_t code) = 0;
};

// The application's wait for a worker thread that keeps the UI thread's
// messages going (CRuntimeApp).
class IFrmThreadWaiter {
public:
  virtual ~IFrmThreadWaiter() = default;
  virtual void RunThreadAndWait(CWinThread* thread, int timeoutMs) = 0;
  virtual void SignalThreadDone(CWinThread* thread) = 0;
};
