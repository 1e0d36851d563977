#include "script/ThreadAutoTaskOnSecond.h"

#include "platform/Clock.h"
#include "script/AutoTaskInfo.h"
#include "script/ScriptFlags.h"
#include "script/ThreadHost.h"

CThreadAutoTaskOnSecond::CThreadAutoTaskOnSecond(IRunThreadHost& host) : m_host(host) {}

CThreadAutoTaskOnSecond::~CThreadAutoTaskOnSecond() { m_stop.SetEvent(); }

void CThreadAutoTaskOnSecond::SignalStop() { m_stop.SetEvent(); }

BOOL CThreadAutoTaskOnSecond::InitInstance() {
  g_tmSecondTick.store(GetClockSeconds());
  for (CAutoTaskInfo& info : g_AutoTaskInfos) info.Init();
  m_host.InitTimedTriggers();
  return TRUE;
}

void CThreadAutoTaskOnSecond::OnSecond() {
  if (ScriptsStopRequested()) return;
  if (m_mode == kTimedStrategies) {
    m_host.RunTimedStrategies();
    return;
  }
  if (m_mode == kAutoSave && !g_AutoTaskInfos.empty()) {
    g_tmSecondTick.store(GetClockSeconds());
    for (CAutoTaskInfo& info : g_AutoTaskInfos) info.Evaluate(m_host);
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
