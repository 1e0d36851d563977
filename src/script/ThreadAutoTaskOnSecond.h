// The once-a-second threads: mode 1 runs the time-of-day strategies (and
// with them event-trigger delays, login times and script timers), mode 0 the
// automatic data-save records.
#pragma once

#include "os/Sync.h"
#include "os/Thread.h"

class IRunThreadHost;

class CThreadAutoTaskOnSecond : public CWinThread {
public:
  enum Mode { kAutoSave = 0, kTimedStrategies = 1 };

  explicit CThreadAutoTaskOnSecond(IRunThreadHost& host);
  // Sets the stop event and, for a thread still running, asks it to stop
  // and waits for its end before the members go.
  ~CThreadAutoTaskOnSecond() override;

  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }

  void SignalStop();

  // Sets the once-a-second time to now, initialises every automatic
  // data-save record and the time-of-day triggers.
  BOOL InitInstance() override;
  // Every second until the stop event: one pass.
  int Run() override;
  int ExitInstance() override;

  // One second's work (nothing while scripts are being stopped).
  void OnSecond();

  // The wait between passes.
  static constexpr DWORD kPassMs = 1000;

private:
  IRunThreadHost& m_host;
  CEvent m_stop{FALSE, TRUE};
  int m_mode = kTimedStrategies;
};
