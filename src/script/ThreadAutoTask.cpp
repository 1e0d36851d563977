#include "script/ThreadAutoTask.h"

#include "common/ExceptionPolicy.h"
#include "os/Exceptions.h"
#include "script/ThreadHost.h"

CThreadAutoTask::CThreadAutoTask(IRunThreadHost* host) : m_host(host) {}

CThreadAutoTask::~CThreadAutoTask() {
  m_stop.SetEvent();
  // The base class would wait only after this object's members (the stop
  // event the thread waits on) are gone and its ExitInstance is no longer
  // this class's: a thread still running is asked to stop and waited for
  // here. A thread that deletes itself runs this on its own thread.
  if (GetCurrentThreadId() != m_nThreadID) EndByForce(INFINITE);
}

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
