#include "script/ThreadAutoTaskOnSecond.h"

#include <cstdio>
#include <mutex>

#include "os/Clock.h"
#include "script/AutoTaskInfo.h"
#include "script/ScriptFlags.h"
#include "script/ThreadHost.h"

namespace {

// Both once-a-second threads set up the same records and triggers as they
// start, at about the same moment: one after the other, not both at once.
std::mutex g_initMutex;

}  // namespace

CThreadAutoTaskOnSecond::CThreadAutoTaskOnSecond(IRunThreadHost& host) : m_host(host) {}

CThreadAutoTaskOnSecond::~CThreadAutoTaskOnSecond() {
  m_stop.SetEvent();
  // The base class would wait only after this object's members (the stop
  // event the thread waits on) are gone and its ExitInstance is no longer
  // this class's: a thread still running is asked to stop and waited for
  // here. A thread that deletes itself runs this on its own thread.
  if (GetCurrentThreadId() != m_nThreadID) EndByForce(INFINITE);
}

void CThreadAutoTaskOnSecond::SignalStop() { m_stop.SetEvent(); }

BOOL CThreadAutoTaskOnSecond::InitInstance() {
  std::lock_guard<std::mutex> guard(g_initMutex);
  g_tmSecondTick.store(GetSteadySeconds());
  for (CAutoTaskInfo& info : g_AutoTaskInfos) info.Init();
  m_host.InitTimedTriggers();
  return TRUE;
}

void CThreadAutoTaskOnSecond::OnSecond() {
  if (ScriptsStopRequested()) {
    // A second of a stop is a pass without saving: it is not made up later.
    if (m_mode == kAutoSave) g_tmSecondTick.store(GetSteadySeconds());
    return;
  }
  if (m_mode == kTimedStrategies) {
    m_host.RunTimedStrategies();
    return;
  }
  if (m_mode == kAutoSave && !g_AutoTaskInfos.empty()) {
    const std::int64_t previous = g_tmSecondTick.exchange(GetSteadySeconds());
    std::int64_t skipped = 0;
    for (CAutoTaskInfo& info : g_AutoTaskInfos) skipped += info.Evaluate(m_host, previous);
    if (skipped > 0) {
      std::fprintf(stderr,
                   "vexo_runtime: the timed saving was held up for %lld s: %lld periods of the saved groups have no "
                   "record (a pass makes up at most %lld periods of each)\n",
                   static_cast<long long>(g_tmSecondTick.load() - previous), static_cast<long long>(skipped),
                   static_cast<long long>(CAutoTaskInfo::kMaxMadeUpPeriods));
    }
  }
}

int CThreadAutoTaskOnSecond::Run() {
  // The stop event is not reset here: a stop signalled before the thread got
  // this far must still end it.
  while (m_stop.Wait(kPassMs) != WAIT_OBJECT_0 && !IsStopRequested()) OnSecond();
  return ExitInstance();
}

int CThreadAutoTaskOnSecond::ExitInstance() {
  m_host.SignalThreadDone(this);
  return CWinThread::ExitInstance();
}
