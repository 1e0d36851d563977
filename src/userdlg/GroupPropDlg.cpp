/*
 * Runs the dialog on a private copy of the group and hands the result back through getters.
 * OnInitDialog fills the edits and the tick list from that copy and the session's user table,
 * OnLoginTimes may replace the copy's week mask, and OnOK checks the texts and collects the ticks.
 * Nothing here writes to the session's tables.
 */
#include "userdlg/GroupPropDlg.h"

#include "widgets/CtrlCommon.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Time.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/LoginTimeDlg.h"
#include "rtdb/UserDialogs.h"
#include "userdlg/UserDlgRules.h"
#include "userdlg/UserManagerDlgTickList.h"
#include "userdlg/UserDlgTemplate.h"

using namespace userdlg;

CGroupPropDlg::CGroupPropDlg(IUserManagerSession& session, const CUserGroupInfo& group, int slot, bool nameEditable,
                             HWND parent)
    : CDialog(MakeTemplate(), parent),
      m_session(session),
      m_group(group),
      m_slot(slot),
      m_nameEditable(nameEditable),
      m_clock([] { return CTime::GetCurrentTime(); }) {}

CGroupPropDlg::~CGroupPropDlg() = default;

DlgTemplate CGroupPropDlg::MakeTemplate() {
  DlgTemplate t = userdlg::CaptionedTemplate("用户组属性设置", 230, 140);
  const DWORD edit = ES_AUTOHSCROLL | WS_TABSTOP;
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户组名称:"), SS_LEFT, 7, 9, 50, 10)
      .Add(DlgItemKind::kEdit, kNameEdit, "", edit, 60, 7, 100, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户组描述:"), SS_LEFT, 7, 26, 50, 10)
      .Add(DlgItemKind::kEdit, kDescriptionEdit, "", edit, 60, 24, 100, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户组成员:"), SS_LEFT, 7, 43, 60, 10)
      .Add(DlgItemKind::kListBox, kTickList, "", LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 7, 55,
           153, 78)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确认"), BS_DEFPUSHBUTTON | WS_TABSTOP, 170, 7, 53, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 170, 25, 53, 14)
      .Add(DlgItemKind::kButton, kLoginTimeButton, GbkFromUtf8("登录时间"), BS_PUSHBUTTON | WS_TABSTOP, 170, 55,
           53, 14);
  return t;
}

// The template lists the tick list as a plain list box; here its id selects the class that is
// really created. This has to happen before OnInitDialog, which fills the list through m_users.
std::unique_ptr<CWnd> CGroupPropDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kTickList) {
    auto list = std::make_unique<CTickListBox>();
    m_users = list.get();
    return list;
  }
  return CDialog::MakeControl(item);
}

BOOL CGroupPropDlg::OnInitDialog() {
  SetDlgItemText(kNameEdit, m_group.m_strName);
  SetDlgItemText(kDescriptionEdit, m_group.m_strDescription);
  ::EnableWindow(GetDlgItemHwnd(kNameEdit), m_nameEditable ? TRUE : FALSE);
  if (m_users != nullptr) {
    std::vector<int>* states = nullptr;
    std::vector<CString>* texts = nullptr;
    m_users->GetItems(&states, &texts);
    states->clear();
    texts->clear();
    // Membership is one bit in each user's group mask, so a user is ticked when the mask shares
    // that bit.
    const std::uint32_t bit = GroupBit(m_group, m_slot);
    // Texts and states grow in step and in table order; OnOK depends on this order when it turns
    // states into member flags.
    for (const CUserInfo& user : m_session.GetTables().users) {
      texts->push_back(user.m_strName);
      states->push_back((user.m_nGroupMask & bit) != 0 ? 1 : 0);
    }
    m_users->SetItems(0);
  }
  GotoDlgCtrl(GetDlgItemHwnd(m_nameEditable ? kNameEdit : kDescriptionEdit));
  // FALSE tells the dialog code that the focus was already set here, so it should not move it to
  // the default control.
  return FALSE;
}

BOOL CGroupPropDlg::OnCommand(WORD id, WORD code, HWND) {
  if (id == kLoginTimeButton && code == BN_CLICKED) {
    OnLoginTimes();
    return TRUE;
  }
  return FALSE;
}

void CGroupPropDlg::OnLoginTimes() {
  CLoginTimeDlg dlg(m_session, m_group, GetSafeHwnd());
  dlg.SetClock(m_clock);
  if (m_childHook) dlg.SetInitHook(m_childHook);
  // The new mask goes into m_group at once, so reopening the login times shows it, and OnOK
  // carries it along in its copy.
  if (dlg.DoModal() == IDOK) m_group.m_strWeekMask = dlg.GetWeekMask();
}

void CGroupPropDlg::OnOK() {
  const CDialogAsker ask = [this](const CString& text, UINT style) {
    return UserDialogMessageBox(GetSafeHwnd(), text, style);
  };
  // The check works on a second copy: when it returns false the dialog stays open and m_group is
  // unchanged.
  CUserGroupInfo edited = m_group;
  if (!GroupPropertiesConfirm(edited, m_nameEditable, GetDlgItemText(kNameEdit), GetDlgItemText(kDescriptionEdit),
                              ask)) {
    return;
  }
  m_members.clear();
  if (m_users != nullptr) {
    std::vector<int>* states = nullptr;
    m_users->GetItems(&states, nullptr);
    // States 1, 0, 1 give the flags true, false, true; a state other than 1 counts as not a
    // member.
    for (int state : *states) m_members.push_back(state == 1);
  }
  m_group = edited;
  EndDialog(IDOK);
}
