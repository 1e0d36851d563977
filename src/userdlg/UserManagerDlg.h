// The user manager (dialog 1059, "用户管理器"): the users and the named
// group slots in two lists, buttons to add, copy and delete users and to
// open the properties of a user or a group, and "退出". Every change goes
// through the user-manager session, which applies it to the data centre's
// live tables.
#pragma once

#include <functional>
#include <memory>

#include "widgets/DlgBase.h"

class CListBox;
class CTime;
class IUserManagerSession;

class CUserManagerDlg : public CDialog {
public:
  explicit CUserManagerDlg(IUserManagerSession& session, HWND parent = nullptr);
  ~CUserManagerDlg() override;

  // Which list last had the focus.
  bool IsUsersActive() const { return m_usersActive; }
  // The clock of the login-time dialogs opened from here.
  void SetClock(std::function<CTime()> clock) { m_clock = std::move(clock); }
  // Test seam: runs in every property dialog opened from here once it is
  // initialised.
  void SetChildInitHook(std::function<void(CDialog&)> hook) { m_childHook = std::move(hook); }

  static DlgTemplate MakeTemplate();

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  void FillLists();
  void RefreshButtons();
  void OnAddUser(bool copy);
  void OnProperties(bool users);
  void OnUserProperties();
  void OnGroupProperties();
  void OnDeleteUser();

  IUserManagerSession& m_session;
  bool m_usersActive = true;
  std::function<CTime()> m_clock;
  std::function<void(CDialog&)> m_childHook;
  CListBox* m_users = nullptr;   // owned by the dialog's controls
  CListBox* m_groups = nullptr;  // owned by the dialog's controls
};
