// A periodic-call thread: calls one plain function every period until its
// stop event is set (delayed assignments, the set-point curve tick, the
// keep-alive post).
#pragma once

#include "os/Sync.h"
#include "os/Thread.h"

class IRunThreadHost;

class CThreadAutoTask : public CWinThread {
public:
  using Function = void (*)();

  explicit CThreadAutoTask(IRunThreadHost* host);
  // Sets the stop event and, for a thread still running, asks it to stop
  // and waits for its end before the members go.
  ~CThreadAutoTask() override;

  // Set both before the thread starts.
  void SetFunction(Function function) { m_function = function; }
  void SetPeriod(DWORD milliseconds) { m_periodMs = milliseconds; }
  Function GetFunction() const { return m_function; }
  DWORD GetPeriod() const { return m_periodMs; }

  void SignalStop();

  // Fails (the thread ends) without a function; else joins the scheduler's
  // periodic-call list. A period below 10 ms is kept as it is.
  BOOL InitInstance() override;
  // Waits up to the period for the stop event, calls the function, again.
  // A platform exception from the function is logged and ends the loop.
  int Run() override;
  int ExitInstance() override;

private:
  IRunThreadHost* m_host;
  CEvent m_stop{FALSE, TRUE};
  Function m_function = nullptr;
  DWORD m_periodMs = 0;
};
