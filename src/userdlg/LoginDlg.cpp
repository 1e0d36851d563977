/*
 * Shows the login and change-password dialogs and carries typing, list choices and clicks between
 * their controls and the rules in LoginDlgLogic. Each dialog fills its controls in OnInitDialog
 * and, on OK, hands their texts to the logic, whose outcome it turns into closing or emptying
 * edits. Both share one block of on-screen keys: the login dialog types into its single password
 * edit, the other into whichever password edit last had the focus. Results stay in members for the
 * caller to read after the dialog has closed.
 */
#include "userdlg/LoginDlg.h"

#include "common/ShellServices.h"
#include "widgets/CtrlButton.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlEdit.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Time.h"
#include "userdlg/LoginDlgLogic.h"
#include "userdlg/UserDlgTemplate.h"
#include "rtdb/UserInfo.h"

using namespace logindlg;

namespace {

constexpr int kKeyW = 16;
constexpr int kKeyH = 14;

// The keyboard block shared by both dialogs: digits, letters, "<-", "Del"
// and "Cap", from the given top in dialog units.
void AddKeyboard(DlgTemplate& t, int top) {
  const DWORD keyStyle = BS_PUSHBUTTON;
  for (int i = 0; i < 10; ++i) {
    char label[2] = {static_cast<char>('0' + i), 0};
    t.Add(DlgItemKind::kButton, kFirstDigitKey + i, label, keyStyle, 7 + i * (kKeyW + 2), top, kKeyW, kKeyH);
  }
  for (int i = 0; i < 26; ++i) {
    char label[2] = {static_cast<char>('A' + i), 0};
    // Row 0 holds the digits, so the letters start at row 1: "K", i = 10, opens row 2, and "Z", i
    // = 25, lands in row 3, column 5.
    const int row = 1 + i / 10;
    const int col = i % 10;
    t.Add(DlgItemKind::kButton, kFirstLetterKey + i, label, keyStyle, 7 + col * (kKeyW + 2),
          top + row * (kKeyH + 2), kKeyW, kKeyH);
  }
  // The last letter row has columns 6 to 9 free after "Z"; "<-" and "Del" take one each and "Cap"
  // takes two, its width of 34 bridging the gap of 2 between them.
  const int lastRow = top + 3 * (kKeyH + 2);
  t.Add(DlgItemKind::kButton, kBackKey, "<-", keyStyle, 7 + 6 * (kKeyW + 2), lastRow, kKeyW, kKeyH)
      .Add(DlgItemKind::kButton, kDeleteKey, "Del", keyStyle, 7 + 7 * (kKeyW + 2), lastRow, kKeyW, kKeyH)
      .Add(DlgItemKind::kButton, kCapsKey, "Cap", BS_AUTOCHECKBOX | BS_PUSHLIKE,
           7 + 8 * (kKeyW + 2), lastRow, 2 * kKeyW + 2, kKeyH);
}

void RunOutcomeOnEdit(CDialog& dialog, int editId) {
  dialog.SetDlgItemText(editId, CString());
  dialog.GotoDlgCtrl(dialog.GetDlgItemHwnd(editId));
}

}  // namespace

int UserDialogMessageBox(HWND owner, const CString& text, UINT style) {
  return ShowTitledMessageBox(text, style, owner);
}

// Takes the letter case from the Cap button itself, an auto check box that keeps its own state, so
// no member has to follow it; a dialog that calls this needs a control with the id kCapsKey. The
// focus goes back to the edit at the end because the click moved it to the key.
bool TypeOnScreenKey(CDialog& dialog, int keyId, int editId) {
  const bool caps = ::SendMessage(dialog.GetDlgItemHwnd(kCapsKey), BM_GETCHECK, 0, 0) == BST_CHECKED;
  const COnScreenKey key = OnScreenKeyFor(keyId, caps);
  if (key.kind == COnScreenKey::kNone) return false;
  HWND edit = dialog.GetDlgItemHwnd(editId);
  // Sent as if typed, so that the edit's own caret, selection and masking
  // apply.
  if (key.kind == COnScreenKey::kChar) {
    ::SendMessage(edit, WM_CHAR, key.code, 1);
  } else {
    ::SendMessage(edit, WM_KEYDOWN, key.code, 1);
  }
  ::SetFocus(edit);
  return true;
}

// ---------------------------------------------------------------------------

CLoginDlg::CLoginDlg(const IUserManagerSession& session, HWND parent)
    : CDialog(MakeTemplate(), parent), m_session(session), m_clock([] { return CTime::GetCurrentTime(); }) {}

CLoginDlg::~CLoginDlg() = default;

DlgTemplate CLoginDlg::MakeTemplate() {
  DlgTemplate t = userdlg::CaptionedTemplate("用户登录", 190, 150);
  // The list has no CBS_SORT, so its rows keep the order in which they are added and a row number
  // is also an index into the user table.
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户名:"), SS_LEFT, 7, 9, 36, 10)
      .Add(DlgItemKind::kComboBox, kUserList, "", CBS_DROPDOWNLIST | WS_TABSTOP, 45, 7, 80, 14)
      .Add(DlgItemKind::kStatic, kDescription, "", SS_LEFT, 45, 24, 84, 10)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("密码:"), SS_LEFT, 7, 39, 36, 10)
      .Add(DlgItemKind::kEdit, kPasswordEdit, "", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, 45, 37, 80, 13)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 133, 7, 50, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 133, 25, 50, 14);
  AddKeyboard(t, 58);
  return t;
}

// CB_GETCURSEL gives CB_ERR, which is -1, while nothing is chosen; CLoginLogic::IsValidRow refuses
// that value.
int CLoginDlg::SelectedRow() const {
  return static_cast<int>(::SendMessage(GetDlgItemHwnd(kUserList), CB_GETCURSEL, 0, 0));
}

void CLoginDlg::ShowDescription() {
  CLoginLogic logic(m_session);
  SetDlgItemText(kDescription, logic.DescriptionFor(SelectedRow()));
}

BOOL CLoginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CLoginLogic logic(m_session);
  HWND list = GetDlgItemHwnd(kUserList);
  for (const CString& name : logic.UserNames()) ::SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  const int first = logic.InitialSelection();
  if (first >= 0) {
    ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(first), 0);
    GotoDlgCtrl(list);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first description has to be filled in here.
    ShowDescription();
  }
  return FALSE;
}

BOOL CLoginDlg::OnCommand(WORD id, WORD code, HWND) {
  // The ids of the digits, the letters, "<-" and "Del" run without a gap from 1006 to 1043. Cap,
  // 1047, lies outside, so its click types nothing and only toggles the button. The second press
  // of a quick pair can arrive as BN_DOUBLECLICKED and must type as well.
  if ((code == BN_CLICKED || code == BN_DOUBLECLICKED) && id >= kFirstDigitKey && id <= kDeleteKey) {
    TypeOnScreenKey(*this, id, kPasswordEdit);
    return TRUE;
  }
  if (id == kUserList && code == CBN_SELCHANGE) {
    ShowDescription();
    if (!CLoginLogic(m_session).IsValidRow(SelectedRow())) {
      UserDialogMessageBox(GetSafeHwnd(), logintext::ChooseUser(), MB_OK);
    }
    return TRUE;
  }
  return FALSE;
}

void CLoginDlg::OnOK() {
  CLoginLogic logic(m_session);
  const CDialogAsker ask = [this](const CString& text, UINT style) {
    return UserDialogMessageBox(GetSafeHwnd(), text, style);
  };
  // The clock is read at each press of OK, so a dialog left open is checked against the current
  // time, not the time it was opened. kStay needs no action and ends in the default branch.
  switch (logic.OnOK(SelectedRow(), GetDlgItemText(kPasswordEdit), m_clock(), m_choice, ask)) {
    case DlgOkOutcome::kCloseOk:
      EndDialog(IDOK);
      break;
    case DlgOkOutcome::kCloseCancel:
      EndDialog(IDCANCEL);
      break;
    case DlgOkOutcome::kStayClearPassword:
      RunOutcomeOnEdit(*this, kPasswordEdit);
      break;
    default:
      break;
  }
}

void CLoginDlg::OnCancel() {
  // A login refused for its time leaves accepted at 1, because the password matched; cancelling
  // after that must not hand the caller a 1.
  m_choice.accepted = 0;
  EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------------------

CChangePasswordDlg::CChangePasswordDlg(const CString& userName, const CUserInfo& user, HWND parent)
    : CDialog(MakeTemplate(), parent), m_userName(userName), m_user(user) {}

CChangePasswordDlg::~CChangePasswordDlg() = default;

DlgTemplate CChangePasswordDlg::MakeTemplate() {
  DlgTemplate t = userdlg::CaptionedTemplate("改变用户密码", 190, 160);
  const DWORD pw = ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP;
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("用户名:"), SS_LEFT, 7, 9, 40, 10)
      .Add(DlgItemKind::kEdit, kUserNameEdit, "", WS_DISABLED, 50, 7, 76, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("旧密码:"), SS_LEFT, 7, 24, 40, 10)
      .Add(DlgItemKind::kEdit, kPasswordEdit, "", pw, 50, 22, 76, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("新密码:"), SS_LEFT, 7, 39, 40, 10)
      .Add(DlgItemKind::kEdit, kNewPasswordEdit, "", pw, 50, 37, 76, 13)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("确认密码:"), SS_LEFT, 7, 54, 40, 10)
      .Add(DlgItemKind::kEdit, kConfirmEdit, "", pw, 50, 52, 76, 13)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 133, 7, 50, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 133, 25, 50, 14);
  AddKeyboard(t, 70);
  return t;
}

BOOL CChangePasswordDlg::OnInitDialog() {
  SetDlgItemText(kUserNameEdit, m_userName);
  m_target = kPasswordEdit;
  GotoDlgCtrl(GetDlgItemHwnd(kPasswordEdit));
  return FALSE;
}

BOOL CChangePasswordDlg::OnCommand(WORD id, WORD code, HWND) {
  if ((code == BN_CLICKED || code == BN_DOUBLECLICKED) && id >= kFirstDigitKey && id <= kDeleteKey) {
    TypeOnScreenKey(*this, id, m_target);
    return TRUE;
  }
  // Clicking an on-screen key takes the focus off the edit, so the edit that last had it is
  // remembered as the target. The focus that TypeOnScreenKey sets afterwards reports the same edit
  // again and changes nothing.
  if (code == EN_SETFOCUS && (id == kPasswordEdit || id == kNewPasswordEdit || id == kConfirmEdit)) {
    m_target = id;
    return TRUE;
  }
  return FALSE;
}

void CChangePasswordDlg::OnOK() {
  const CDialogAsker ask = [this](const CString& text, UINT style) {
    return UserDialogMessageBox(GetSafeHwnd(), text, style);
  };
  const DlgOkOutcome outcome =
      ChangePasswordOnOK(m_user, GetDlgItemText(kPasswordEdit), GetDlgItemText(kNewPasswordEdit),
                         GetDlgItemText(kConfirmEdit), m_newPassword, ask);
  // Neither of the staying outcomes moves the focus, so the on-screen keys go on typing into
  // m_target. A mismatch empties both the new password and its confirmation.
  switch (outcome) {
    case DlgOkOutcome::kCloseOk:
      EndDialog(IDOK);
      break;
    case DlgOkOutcome::kCloseCancel:
      EndDialog(IDCANCEL);
      break;
    case DlgOkOutcome::kStayClearOld:
      SetDlgItemText(kPasswordEdit, CString());
      break;
    case DlgOkOutcome::kStayClearNew:
      SetDlgItemText(kNewPasswordEdit, CString());
      SetDlgItemText(kConfirmEdit, CString());
      break;
    default:
      break;
  }
}
