#include "shell/FrmMainRunParts.h"

#include "script/AutoTaskInfo.h"
#include "script/RunScheduler.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainRunWiring.h"

bool CFrmMainRunParts::LoadProject() { return m_frame.LoadCtrlDoc(); }

bool CFrmMainRunParts::LoadCenterData() {
  // A thread of the last run that would not end may still walk the
  // automatic-save records and the data the load rewrites: the load waits
  // for it, and a run that cannot wait is not started (the scheduler's start
  // would refuse it all the same).
  if (!m_frame.GetRunWiring().Scheduler().WaitForDetachedThreads()) return false;
  // No thread of the last run is left: records it kept are dropped before
  // the load makes this run's.
  g_AutoTaskInfos.clear();
  return m_frame.GetCenterData().Load() != 0;
}

bool CFrmMainRunParts::StartScheduler() { return m_frame.GetScheduler().StartRun(); }

bool CFrmMainRunParts::Login() { return m_frame.GetCenterData().Login() != FALSE; }

bool CFrmMainRunParts::CheckRight(std::uint32_t mask) { return m_frame.GetCenterData().CheckRight(mask) != FALSE; }

void CFrmMainRunParts::Logout(bool quiet) { m_frame.GetCenterData().Logout(quiet ? TRUE : FALSE); }

bool CFrmMainRunParts::IsStartStrategyDone() { return m_frame.GetScheduler().IsStartStrategyDone(); }

void CFrmMainRunParts::StopScheduler() { m_frame.GetScheduler().StopRun(); }

void CFrmMainRunParts::CloseCenterData() { m_frame.GetCenterData().Close(); }

void CFrmMainRunParts::CloseRunDatabase() { m_frame.GetRunDatabaseMember().Close(); }
