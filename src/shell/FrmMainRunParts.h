// The frame's own run parts: each step of the run start and stop carried to
// the object of the run that owns it.
#pragma once

#include "shell/FrmMainParts.h"

class C0FrmMain;

class CFrmMainRunParts final : public IFrmRunParts {
public:
  explicit CFrmMainRunParts(C0FrmMain& frame) : m_frame(frame) {}

  bool LoadProject() override;
  bool LoadCenterData() override;
  bool StartScheduler() override;
  bool Login() override;
  bool CheckRight(std::uint32_t mask) override;
  void Logout(bool quiet) override;
  bool IsStartStrategyDone() override;
  void StopScheduler() override;
  void CloseCenterData() override;
  void CloseRunDatabase() override;

private:
  C0FrmMain& m_frame;
};
