#include "script/ThreadTimer.h"

#include <algorithm>

#include "common/ExceptionPolicy.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "script/ThreadHost.h"

std::vector<ITimerDevice*> g_TimerDevices;
CCriticalSection g_csDevTimerList;
std::atomic<std::uint8_t> g_bDevicesStarted{0};

namespace {
// Set while the timer thread sleeps past the 10 ms pace; a change of a
// device then wakes it through the event.
std::atomic<bool> g_timerSleepsLong{false};
CEvent g_evtTimerChange{FALSE, FALSE};
}  // namespace

CThreadTimer::CThreadTimer(CEvent* timerDone, IRunThreadHost* host) : m_timerDone(timerDone), m_host(host) {}

CThreadTimer::~CThreadTimer() {
  m_stop.SetEvent();
  // The base class would wait only after this object's members (the stop
  // event the thread waits on) are gone and its ExitInstance is no longer
  // this class's: a thread still running is asked to stop and waited for
  // here. A thread that deletes itself runs this on its own thread.
  if (GetCurrentThreadId() != m_nThreadID) EndByForce(INFINITE);
}

void CThreadTimer::SignalStop() { m_stop.SetEvent(); }

void CThreadTimer::TickDevices() {
  CSingleLock lock(&g_csDevTimerList, TRUE);
  if (g_bDevicesStarted.load() == 0) return;
  const std::uint32_t tick = GetTickCount();
  for (ITimerDevice* device : g_TimerDevices) device->OnTick(tick);
}

void CThreadTimer::WakeForChange() {
  if (g_timerSleepsLong.load()) g_evtTimerChange.SetEvent();
}

DWORD CThreadTimer::NextPassWait(std::uint32_t lastPass) {
  CSingleLock lock(&g_csDevTimerList, TRUE);
  const std::uint32_t now = GetTickCount();
  const std::uint32_t since = now - lastPass;
  const DWORD pace = since >= kPollMs ? 0 : kPollMs - since;
  // Until the devices are started the list is looked at on the pace.
  if (g_bDevicesStarted.load() == 0) return pace;
  std::uint32_t soonest = kLongestSleepMs;
  for (const ITimerDevice* device : g_TimerDevices) soonest = std::min(soonest, device->MsUntilDue(now));
  return std::max<DWORD>(pace, soonest);
}

int CThreadTimer::Run() {
  // The stop event is not reset at start: a stop signalled before the thread
  // began must still end it.
  // Each pass, at the latest after kLongestSleepMs, reads the devices again.
  std::uint32_t lastPass = GetTickCount();
  for (;;) {
    DWORD wait = NextPassWait(lastPass);
    const bool sleepsLong = wait > kPollMs;
    if (sleepsLong) {
      g_timerSleepsLong.store(true);
      // A change made before the flag went up is seen by this second look,
      // any later one sets the event.
      wait = NextPassWait(lastPass);
    }
    const DWORD woken = sleepsLong ? WaitForAnyEvent({&m_stop, &g_evtTimerChange}, wait) : m_stop.Wait(wait);
    if (sleepsLong) g_timerSleepsLong.store(false);
    if (woken == WAIT_OBJECT_0 || IsStopRequested()) break;
    if (woken != WAIT_TIMEOUT) continue;  // a change: look at the devices again
    try {
      TickDevices();
      lastPass = GetTickCount();  // the pace counts from the end of a pass
    } catch (const CException& e) {
      LogException(e);
      break;
    }
  }
  return ExitInstance();
}

int CThreadTimer::ExitInstance() {
  if (m_timerDone != nullptr) m_timerDone->SetEvent();
  if (m_host != nullptr) m_host->SignalThreadDone(this);
  return CWinThread::ExitInstance();
}
