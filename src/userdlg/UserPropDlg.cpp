/*
 * Edits a private copy of a user. OnInitDialog fills the edits and builds one tick row per named
 * group slot; OnOK collects the fields and ticks, lets UserPropertiesConfirm check them and write
 * them into the copy, and ends the dialog only if that succeeds. The tick rows carry no slot
 * number, so the order in which they are built has to match the order in which the mask is
 * rebuilt. OnCommand notes whether a password edit was changed, which decides if the stored
 * password is replaced.
 */
#include "userdlg/UserPropDlg.h"

#include "widgets/CtrlCommon.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/PopupInput.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/UserDlgRules.h"
#include "userdlg/UserManagerDlgTickList.h"
#include "userdlg/UserDlgTemplate.h"

using namespace userdlg;

// Only a reference to the tables is kept, so they have to outlive the dialog; the user is copied.
CUserPropDlg::CUserPropDlg(const CUserTables& tables, const CUserInfo& user, bool nameEditable, HWND parent)
    : CDialog(MakeTemplate(), parent), m_tables(tables), m_user(user), m_nameEditable(nameEditable) {}

CUserPropDlg::~CUserPropDlg() = default;

DlgTemplate CUserPropDlg::MakeTemplate() {
  DlgTemplate t = userdlg::CaptionedTemplate("用户属性", 230, 156);
  const DWORD edit = ES_AUTOHSCROLL | WS_TABSTOP;
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户名称:"), SS_LEFT, 7, 9, 50, 10)
      .Add(DlgItemKind::kEdit, kNameEdit, "", edit, 60, 7, 100, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户描述:"), SS_LEFT, 7, 26, 50, 10)
      .Add(DlgItemKind::kEdit, kDescriptionEdit, "", edit, 60, 24, 100, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户密码:"), SS_LEFT, 7, 43, 50, 10)
      .Add(DlgItemKind::kEdit, kPasswordEdit, "", edit | ES_PASSWORD, 60, 41, 100, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("确认密码:"), SS_LEFT, 7, 60, 50, 10)
      .Add(DlgItemKind::kEdit, kConfirmEdit, "", edit | ES_PASSWORD, 60, 58, 100, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("隶属用户组:"), SS_LEFT, 7, 77, 60, 10)
      .Add(DlgItemKind::kListBox, kTickList, "", LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 7, 89,
           153, 60)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确认"), BS_DEFPUSHBUTTON | WS_TABSTOP, 170, 7, 53, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 170, 25, 53, 14);
  return t;
}

std::unique_ptr<CWnd> CUserPropDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kTickList) {
    auto list = std::make_unique<CTickListBox>();
    m_groups = list.get();
    return list;
  }
  if (item.kind == DlgItemKind::kEdit) return std::make_unique<CPopupInputEdit>(*this, 1, 0);
  return CDialog::MakeControl(item);
}

BOOL CUserPropDlg::OnInitDialog() {
  SetDlgItemText(kNameEdit, m_user.m_strName);
  SetDlgItemText(kDescriptionEdit, m_user.m_strDescription);
  // The password edits start empty: the stored password is never shown.
  m_passwordTyped = false;
  ::EnableWindow(GetDlgItemHwnd(kNameEdit), m_nameEditable ? TRUE : FALSE);
  if (m_groups != nullptr) {
    std::vector<int>* states = nullptr;
    std::vector<CString>* texts = nullptr;
    // GetItems serves here to reach the list's own arrays, which are then filled in place.
    // SetItems has to follow, as it makes the rows from them.
    m_groups->GetItems(&states, &texts);
    states->clear();
    texts->clear();
    for (int slot : NamedGroupSlots(m_tables)) {
      texts->push_back(m_tables.groups[static_cast<size_t>(slot)].m_strName);
      // Mask 33 with slots 0, 2 and 5 named gives the states 1, 0, 1.
      states->push_back((m_user.m_nGroupMask & (1u << slot)) != 0 ? 1 : 0);
    }
    m_groups->SetItems(0);
  }
  // A disabled edit cannot take the focus, so with a locked name it goes to the description.
  GotoDlgCtrl(GetDlgItemHwnd(m_nameEditable ? kNameEdit : kDescriptionEdit));
  return FALSE;
}

BOOL CUserPropDlg::OnCommand(WORD id, WORD code, HWND) {
  if (code == EN_CHANGE && (id == kPasswordEdit || id == kConfirmEdit)) {
    // The flag stays set even when the text is erased again, so two emptied edits then set an
    // empty password.
    m_passwordTyped = true;
    return TRUE;
  }
  return FALSE;
}

void CUserPropDlg::OnOK() {
  std::vector<int> ticks;
  if (m_groups != nullptr) {
    std::vector<int>* states = nullptr;
    m_groups->GetItems(&states, nullptr);
    ticks = *states;
  }
  CUserPropFields fields;
  fields.name = GetDlgItemText(kNameEdit);
  fields.description = GetDlgItemText(kDescriptionEdit);
  fields.password = GetDlgItemText(kPasswordEdit);
  fields.confirmation = GetDlgItemText(kConfirmEdit);
  fields.passwordTyped = m_passwordTyped;
  const CDialogAsker ask = [this](const CString& text, UINT style) {
    return UserDialogMessageBox(GetSafeHwnd(), text, style);
  };
  // On a refusal the dialog stays open with its fields as typed, and m_user is unchanged.
  if (UserPropertiesConfirm(m_tables, m_user, m_nameEditable, fields, ticks, ask)) EndDialog(IDOK);
}
