#include "script/ThreadTimer.h"

#include "common/ExceptionPolicy.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "script/ThreadHost.h"

std::vector<ITimerDevice*> g_TimerDevices;
CCriticalSection g_csDevTimerList;
std::atomic<std::uint8_t> g_bDevicesStarted{0};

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

int CThreadTimer::Run() {
  // The stop event is not reset at start: a stop signalled before the thread
  // began must still end it.
  while (m_stop.Wait(kPollMs) != WAIT_OBJECT_0 && !IsStopRequested()) {
    try {
      TickDevices();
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
