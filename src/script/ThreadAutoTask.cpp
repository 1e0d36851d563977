#include "script/ThreadAutoTask.h"

#include "common/ExceptionPolicy.h"
#include "platform/Exceptions.h"
#include "script/ThreadHost.h"

CThreadAutoTask::CThreadAutoTask(IRunThreadHost* host) : m_host(host) {}

CThreadAutoTask::~CThreadAutoTask() { m_stop.SetEvent(); }

void CThreadAutoTask::SignalStop() { m_stop.SetEvent(); }

BOOL CThreadAutoTask::InitInstance() {
  if (m_function == nullptr) {
    // The base start calls ExitInstance next, which tells the application.
    return FALSE;
  }
  if (m_host != nullptr) m_host->AddPeriodicCall(this);
  return TRUE;
}

int CThreadAutoTask::Run() {
  for (;;) {
    if (m_stop.Wait(m_periodMs) == WAIT_OBJECT_0 || IsStopRequested()) break;
    try {
      m_function();
    } catch (const CException& e) {
      LogException(e);
      break;
    }
  }
  return ExitInstance();
}

int CThreadAutoTask::ExitInstance() {
  if (m_host != nullptr) m_host->SignalThreadDone(this);
  return CWinThread::ExitInstance();
}
