// The user built-ins over the real data centre: the rights test by group
// name, the flags the last login and logout left, the current user and his
// first group, the beep, and the main window's two flags before a shut-down
// or restart.
#pragma once

#include "script/UserBuiltins.h"

class CCenterData;

class CUserServicesOnCenterData final : public IUserBuiltinServices {
public:
  // The flags are the main window's (they must outlive this); left null,
  // this object keeps two of its own, both off.
  explicit CUserServicesOnCenterData(CCenterData& centre, bool* exitRightCheck = nullptr, bool* exitConfirm = nullptr)
      : m_centre(centre),
        m_exitRightCheck(exitRightCheck ? exitRightCheck : &m_ownExitRightCheck),
        m_exitConfirm(exitConfirm ? exitConfirm : &m_ownExitConfirm) {}

  bool CheckRightByGroupName(const CString& group) override;
  bool LoginAccepted() override;
  bool LogoutDone() override;
  CString CurrentUserName() override;
  CString CurrentFirstGroup() override;
  // The terminal's bell, when the program has one; else nothing.
  void Beep() override;
  bool& ExitRightCheck() override { return *m_exitRightCheck; }
  bool& ExitConfirm() override { return *m_exitConfirm; }

private:
  CCenterData& m_centre;
  bool m_ownExitRightCheck = false;
  bool m_ownExitConfirm = false;
  bool* m_exitRightCheck;
  bool* m_exitConfirm;
};
