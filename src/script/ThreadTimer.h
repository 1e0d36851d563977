// The device timer thread: every 10 ms, while the devices are started, ticks
// every device of the timer list with one reading of the tick count. Passes
// in which no device can be due are left out: the thread sleeps until the
// soonest device is due (on the 10 ms pace, at least 10 ms after the last
// pass), and a change that can bring a device's turn nearer wakes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "os/Sync.h"
#include "os/Thread.h"

class IRunThreadHost;

// A device ticked by the timer thread (a device whose period has passed and
// which has nothing pending asks its collection thread to collect).
class ITimerDevice {
public:
  virtual ~ITimerDevice() = default;
  virtual void OnTick(std::uint32_t tick) = 0;
  // Milliseconds after the tick before which a pass would surely leave the
  // device alone (kNotDue: until something changes it); 0 asks for every
  // pass. A device that answers more than 0 calls CThreadTimer::WakeForChange
  // whenever its answer may have become shorter by anything but a pass.
  static constexpr std::uint32_t kNotDue = 0xFFFFFFFFu;
  virtual std::uint32_t MsUntilDue(std::uint32_t /*tick*/) const { return 0; }
};

// The devices ticked by the timer thread, guarded by g_csDevTimerList.
extern std::vector<ITimerDevice*> g_TimerDevices;
extern CCriticalSection g_csDevTimerList;
// Set by the device start once every collection thread is up; cleared at run stop.
extern std::atomic<std::uint8_t> g_bDevicesStarted;

class CThreadTimer : public CWinThread {
public:
  // timerDone (the device document's timer-done event, not owned) is set
  // when the thread ends; the run stop waits for it. Either may be none.
  CThreadTimer(CEvent* timerDone, IRunThreadHost* host);
  // Sets the stop event and, for a thread still running, asks it to stop
  // and waits for its end before the members go.
  ~CThreadTimer() override;

  void SignalStop();

  int Run() override;
  int ExitInstance() override;

  // One pass: under the list lock, when the devices are started, ticks every
  // device in order with a single reading of the tick count.
  static void TickDevices();
  // A device of the list may be due sooner than the thread, while it
  // sleeps past the 10 ms pace, expects: it looks again.
  static void WakeForChange();

  static constexpr DWORD kPollMs = 10;
  // The longest sleep between two looks at the list, whatever it says.
  static constexpr DWORD kLongestSleepMs = 1000;

private:
  // How long the thread may sleep after the pass that ended at lastPass.
  static DWORD NextPassWait(std::uint32_t lastPass);

  CEvent* m_timerDone;
  IRunThreadHost* m_host;
  CEvent m_stop{FALSE, FALSE};
};
