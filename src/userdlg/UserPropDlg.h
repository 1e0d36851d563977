// The user-properties dialog (dialog 1060, "用户属性"): name, description,
// password and its confirmation, and the groups of the user as a tick
// list. A press on one of the four edits opens the pop-up keyboard on it.
// It works on a copy of the user; the caller takes the copy after OK.
#pragma once

#include <memory>

#include "widgets/DlgBase.h"
#include "rtdb/UserInfo.h"

class CTickListBox;

class CUserPropDlg : public CDialog {
public:
  CUserPropDlg(const CUserTables& tables, const CUserInfo& user, bool nameEditable, HWND parent = nullptr);
  ~CUserPropDlg() override;

  // The edited copy (after OK: name, description, password, group mask).
  const CUserInfo& GetUser() const { return m_user; }
  bool IsNameEditable() const { return m_nameEditable; }

  static DlgTemplate MakeTemplate();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  const CUserTables& m_tables;
  CUserInfo m_user;
  bool m_nameEditable;
  bool m_passwordTyped = false;
  CTickListBox* m_groups = nullptr;  // owned by the dialog's controls
};
