#include "shell/FrmMainRunParts.h"

#include "shell/FrmMain.h"

bool CFrmMainRunParts::LoadProject() { return m_frame.LoadCtrlDoc(); }

bool CFrmMainRunParts::LoadCenterData() { return m_frame.GetCenterData().Load() != 0; }

bool CFrmMainRunParts::StartScheduler() { return m_frame.GetScheduler().StartRun(); }

bool CFrmMainRunParts::Login() { return m_frame.GetCenterData().Login() != FALSE; }

bool CFrmMainRunParts::CheckRight(std::uint32_t mask) { return m_frame.GetCenterData().CheckRight(mask) != FALSE; }

void CFrmMainRunParts::Logout(bool quiet) { m_frame.GetCenterData().Logout(quiet ? TRUE : FALSE); }

bool CFrmMainRunParts::IsStartStrategyDone() { return m_frame.GetScheduler().IsStartStrategyDone(); }

void CFrmMainRunParts::StopScheduler() { m_frame.GetScheduler().StopRun(); }

void CFrmMainRunParts::CloseCenterData() { m_frame.GetCenterData().Close(); }

void CFrmMainRunParts::CloseRunDatabase() { m_frame.GetRunDatabaseMember().Close(); }
