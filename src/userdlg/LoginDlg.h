// The login dialog and the change-password dialog on the dialog toolkit:
// a user list or user name, password edits and an on-screen keyboard of
// push buttons that types into the edit. Their decisions are in
// LoginDlgLogic.h.
#pragma once

#include <functional>

#include "os/CString.h"
#include "widgets/DlgBase.h"
#include "rtdb/UserDialogs.h"

class CTime;

// Asks with a box of the application's title: through the shell's message
// box (its owner rules) when the shell is there, else through the
// platform's message box.
int UserDialogMessageBox(HWND owner, const CString& text, UINT style);

class CLoginDlg : public CDialog {
public:
  CLoginDlg(const IUserManagerSession& session, HWND parent = nullptr);
  ~CLoginDlg() override;

  // The time a login is checked against (the clock by default).
  void SetClock(std::function<CTime()> clock) { m_clock = std::move(clock); }
  const CLoginChoice& GetChoice() const { return m_choice; }

  static DlgTemplate MakeTemplate();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

private:
  int SelectedRow() const;
  void ShowDescription();

  const IUserManagerSession& m_session;
  CLoginChoice m_choice;
  std::function<CTime()> m_clock;
};

class CChangePasswordDlg : public CDialog {
public:
  CChangePasswordDlg(const CString& userName, const CUserInfo& user, HWND parent = nullptr);
  ~CChangePasswordDlg() override;

  // After OK: the new password, trimmed, as typed.
  const CString& GetNewPassword() const { return m_newPassword; }
  int GetTargetEdit() const { return m_target; }

  static DlgTemplate MakeTemplate();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

private:
  CString m_userName;
  const CUserInfo& m_user;
  CString m_newPassword;
  int m_target = 1000;
};

// Types one on-screen key into the edit of the dialog: true when the id was
// a key.
bool TypeOnScreenKey(CDialog& dialog, int keyId, int editId);
