/*
 * Shows the session's users and named groups in two lists and turns button presses and double
 * clicks into session calls. The dialog holds no copy of the tables: a handler finds the selected
 * entry, runs a modal property dialog or asks for confirmation, hands the result to the session
 * and then patches the one list line concerned. User rows therefore have to match the indexes of
 * the session's user table, while group rows carry their slot as item data. The list that last had
 * the focus decides what the buttons show and do.
 */
#include "userdlg/UserManagerDlg.h"

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Time.h"
#include "userdlg/GroupPropDlg.h"
#include "userdlg/LoginDlg.h"
#include "rtdb/UserDialogs.h"
#include "userdlg/UserDlgRules.h"
#include "rtdb/UserInfo.h"
#include "userdlg/UserManagerDlgLogic.h"
#include "userdlg/UserPropDlg.h"
#include "userdlg/UserDlgTemplate.h"

using namespace userdlg;

namespace {

// Replaces the line of a row and keeps it selected.
void ReplaceLine(CListBox& list, int row, const CString& line, LONG_PTR data) {
  // A line cannot be changed in place, so it is deleted and inserted again. That loses the item
  // data and the selection, which are both set anew.
  list.DeleteString(row);
  const int at = list.InsertString(row, line);
  list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at), data);
  list.SetCurSel(at);
}

}  // namespace

// The template goes to the base class before this class's members exist, so MakeTemplate is static
// and cannot use them. The clock is the system time until SetClock replaces it.
CUserManagerDlg::CUserManagerDlg(IUserManagerSession& session, HWND parent)
    : CDialog(MakeTemplate(), parent), m_session(session), m_clock([] { return CTime::GetCurrentTime(); }) {}

CUserManagerDlg::~CUserManagerDlg() = default;

DlgTemplate CUserManagerDlg::MakeTemplate() {
  DlgTemplate t = userdlg::CaptionedTemplate("用户管理器", 262, 170);
  // No LBS_SORT here: rows have to stay in table order, as a user's row number serves as the index
  // into the user table.
  const DWORD list = LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP;
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户名"), SS_LEFT, 7, 5, 60, 10)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("描述"), SS_LEFT, 70, 5, 60, 10)
      .Add(DlgItemKind::kListBox, kUsersList, "", list, 7, 16, 185, 70)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户组名"), SS_LEFT, 7, 90, 60, 10)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("描述"), SS_LEFT, 70, 90, 60, 10)
      .Add(DlgItemKind::kListBox, kGroupsList, "", list, 7, 101, 185, 62)
      .Add(DlgItemKind::kButton, kAddButton, GbkFromUtf8("新增用户"), button, 200, 16, 55, 14)
      .Add(DlgItemKind::kButton, kCopyButton, GbkFromUtf8("复制用户"), button, 200, 34, 55, 14)
      .Add(DlgItemKind::kButton, kPropertiesButton, GbkFromUtf8("用户属性"), button, 200, 52, 55, 14)
      .Add(DlgItemKind::kButton, kDeleteButton, GbkFromUtf8("删除用户"), button, 200, 70, 55, 14)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("退出"), BS_DEFPUSHBUTTON | WS_TABSTOP, 200, 149, 55, 14);
  return t;
}

std::unique_ptr<CWnd> CUserManagerDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kUsersList || item.id == kGroupsList) {
    auto list = std::make_unique<CListBox>();
    (item.id == kUsersList ? m_users : m_groups) = list.get();
    return list;
  }
  return CDialog::MakeControl(item);
}

BOOL CUserManagerDlg::OnInitDialog() {
  for (CListBox* list : {m_users, m_groups}) {
    if (list == nullptr) continue;
    list->SetItemHeight(kRowHeight);
    // The second stop lines the descriptions up with their heading: the list starts at 7 and the
    // heading at 70, so the tab goes to 63.
    list->SetTabStops({0, 63});
  }
  FillLists();
  m_usersActive = true;
  if (m_users != nullptr) GotoDlgCtrl(m_users->GetSafeHwnd());
  RefreshButtons();
  return FALSE;
}

void CUserManagerDlg::FillLists() {
  const CUserTables& tables = m_session.GetTables();
  if (m_users != nullptr) {
    m_users->ResetContent();
    for (const CUserInfo& user : tables.users) m_users->AddString(UserListLine(user));
  }
  if (m_groups != nullptr) {
    m_groups->ResetContent();
    // The item data is the group's slot: unused slots are not listed.
    for (size_t slot = 0; slot < tables.groups.size(); ++slot) {
      if (!tables.groups[slot].IsUsed()) continue;
      const int row = m_groups->AddString(GroupListLine(tables.groups[slot]));
      // With slots 0, 2 and 5 in use, rows 0, 1 and 2 carry 0, 2 and 5.
      m_groups->SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(slot));
    }
  }
}

void CUserManagerDlg::RefreshButtons() {
  const bool selected = m_users != nullptr && m_users->GetCurSel() >= 0;
  const CUserManagerButtons b = UserManagerButtons(m_usersActive, selected);
  SetDlgItemText(kAddButton, b.addText);
  SetDlgItemText(kCopyButton, b.copyText);
  SetDlgItemText(kDeleteButton, b.deleteText);
  ::EnableWindow(GetDlgItemHwnd(kAddButton), b.addEnabled ? TRUE : FALSE);
  ::EnableWindow(GetDlgItemHwnd(kCopyButton), b.copyEnabled ? TRUE : FALSE);
  ::EnableWindow(GetDlgItemHwnd(kPropertiesButton), b.propertiesEnabled ? TRUE : FALSE);
  ::EnableWindow(GetDlgItemHwnd(kDeleteButton), b.deleteEnabled ? TRUE : FALSE);
}

BOOL CUserManagerDlg::OnCommand(WORD id, WORD code, HWND) {
  if (id == kUsersList || id == kGroupsList) {
    if (code == LBN_SETFOCUS) {
      m_usersActive = id == kUsersList;
      RefreshButtons();
    } else if (code == LBN_SELCHANGE) {
      RefreshButtons();
    } else if (code == LBN_DBLCLK) {
      // This path does not depend on the button states, so a double click opens a group's
      // properties although the properties button is disabled for groups.
      OnProperties(id == kUsersList);
    }
    return TRUE;
  }
  if (code != BN_CLICKED) return FALSE;
  // The buttons act for the users list only; for the groups list they are
  // disabled (groups are not added, copied or deleted at run time).
  switch (id) {
    case kAddButton:
      if (m_usersActive) OnAddUser(false);
      return TRUE;
    case kCopyButton:
      if (m_usersActive) OnAddUser(true);
      return TRUE;
    case kPropertiesButton:
      OnProperties(m_usersActive);
      return TRUE;
    case kDeleteButton:
      if (m_usersActive) OnDeleteUser();
      return TRUE;
    default:
      return FALSE;
  }
}

void CUserManagerDlg::OnAddUser(bool copy) {
  if (m_users == nullptr) return;
  const CUserTables& tables = m_session.GetTables();
  CUserInfo user;
  if (copy) {
    const int row = m_users->GetCurSel();
    // Copy is enabled without a selection too, so a missing selection has to be caught here.
    if (row < 0 || row >= static_cast<int>(tables.users.size())) return;
    user = tables.users[static_cast<size_t>(row)];
    // The copy keeps the description and the group mask, but the id, name and stored password must
    // not carry over from the source user.
    user.m_nId = -1;
    user.m_strName.Empty();
    user.SetStoredPassword(CString());
  }
  CUserPropDlg dlg(tables, user, true, GetSafeHwnd());
  if (m_childHook) dlg.SetInitHook(m_childHook);
  if (dlg.DoModal() != IDOK) return;
  // The duplicate-name refusals: the platform's message box; the one of
  // Copy with its own caption.
  const CDialogAsker ask = [this, copy](const CString& text, UINT style) {
    return ShowMessageBox(text, copy ? GbkFromUtf8("VEXO嵌入版组态环境") : CString(), style, GetSafeHwnd());
  };
  if (!UserManagerAddUser(m_session, dlg.GetUser(), copy, ask)) return;
  // The session appends, so the new user is the last entry. Its line goes to the end of the list
  // as well, which keeps row and index equal.
  const CUserTables& after = m_session.GetTables();
  const int row = m_users->AddString(UserListLine(after.users.back()));
  m_users->SetCurSel(row);
  RefreshButtons();
}

void CUserManagerDlg::OnProperties(bool users) {
  if (users) {
    OnUserProperties();
  } else {
    OnGroupProperties();
  }
}

void CUserManagerDlg::OnUserProperties() {
  if (m_users == nullptr) return;
  const CUserTables& tables = m_session.GetTables();
  const int row = m_users->GetCurSel();
  if (row < 0 || row >= static_cast<int>(tables.users.size())) return;
  CUserPropDlg dlg(tables, tables.users[static_cast<size_t>(row)], false, GetSafeHwnd());
  if (m_childHook) dlg.SetInitHook(m_childHook);
  if (dlg.DoModal() != IDOK) return;
  m_session.ApplyUserProperties(row, dlg.GetUser());
  // The user is read back from the session, so the line shows what the table now holds.
  ReplaceLine(*m_users, row, UserListLine(m_session.GetTables().users[static_cast<size_t>(row)]), 0);
}

void CUserManagerDlg::OnGroupProperties() {
  if (m_groups == nullptr) return;
  const int row = m_groups->GetCurSel();
  if (row < 0) return;
  // Unused slots are skipped in the list, so the row number alone does not identify the group.
  const int slot = static_cast<int>(m_groups->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
  const CUserTables& tables = m_session.GetTables();
  if (slot < 0 || slot >= static_cast<int>(tables.groups.size())) return;
  CGroupPropDlg dlg(m_session, tables.groups[static_cast<size_t>(slot)], slot, false, GetSafeHwnd());
  dlg.SetClock(m_clock);
  if (m_childHook) dlg.SetInitHook(m_childHook);
  if (dlg.DoModal() != IDOK) return;
  m_session.ApplyGroupProperties(slot, dlg.GetGroup(), dlg.GetMembers());
  // The slot has to go back in as item data, or the next lookup of this row could find the wrong
  // group.
  ReplaceLine(*m_groups, row, GroupListLine(m_session.GetTables().groups[static_cast<size_t>(slot)]), slot);
}

void CUserManagerDlg::OnDeleteUser() {
  if (m_users == nullptr) return;
  const int row = m_users->GetCurSel();
  const CDialogAsker ask = [this](const CString& text, UINT style) {
    return UserDialogMessageBox(GetSafeHwnd(), text, style);
  };
  const int next = UserManagerDeleteUser(m_session, row, ask);
  // -2 means that nothing was deleted; any other result means that the table has lost this row and
  // the list must follow.
  if (next == -2) return;
  m_users->DeleteString(row);
  if (next >= 0) m_users->SetCurSel(next);
  RefreshButtons();
}
