/*
 * Decides, without a window, what the login and change-password dialogs do: which character or key
 * an on-screen button stands for, and whether OK closes the dialog, keeps it open or empties an
 * edit. CLoginLogic holds nothing but the session and reads the user table afresh on each call, so
 * a row is an index into that table and must not outlast a change to it. Questions go through the
 * asker, whose answer decides between retry and cancel.
 */
#include "userdlg/LoginDlgLogic.h"

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Time.h"
#include "ui/VirtualKeys.h"
#include "rtdb/UserDialogs.h"
#include "rtdb/UserInfo.h"

namespace logintext {
CString ChooseUser() { return GbkFromUtf8("请选择用户名!"); }
CString WrongPassword() { return GbkFromUtf8("密码输入错误，是否重新输入?"); }
CString TimeRefused() { return GbkFromUtf8("本用户在此时间段内不能登录！"); }
CString WrongOldPassword() { return GbkFromUtf8("输入的旧密码不正确，重新输入吗?"); }
CString NewDiffers() { return GbkFromUtf8("新密码与确认密码不相符合，重新输入吗?"); }
}  // namespace logintext

COnScreenKey OnScreenKeyFor(int controlId, bool capsDown) {
  COnScreenKey key;
  // k is 1 for the "0" key. Digits: 1006 - 958 = 48, the code of '0'. Letters: 1016 gives k = 11
  // and 11 + 54 = 65, 'A', or 97, 'a', with Cap pressed. Ids outside the four ranges leave the
  // kind at kNone.
  const int k = controlId - 1005;
  if (k >= 1 && k <= 10) {
    key.kind = COnScreenKey::kChar;
    key.code = static_cast<UINT>(controlId - 958);
  } else if (k >= 11 && k <= 36) {
    key.kind = COnScreenKey::kChar;
    key.code = static_cast<UINT>(k + 54 + (capsDown ? 32 : 0));
  } else if (k == 37) {
    key.kind = COnScreenKey::kChar;
    // An edit takes backspace as a character but Delete as a key press, hence the two kinds.
    key.code = VK_BACK;
  } else if (k == 38) {
    key.kind = COnScreenKey::kKeyDown;
    key.code = VK_DELETE;
  }
  return key;
}

std::vector<CString> CLoginLogic::UserNames() const {
  std::vector<CString> names;
  for (const CUserInfo& user : m_session.GetTables().users) names.push_back(user.m_strName);
  return names;
}

int CLoginLogic::InitialSelection() const { return m_session.GetTables().users.empty() ? -1 : 0; }

bool CLoginLogic::IsValidRow(int row) const {
  return row >= 0 && row < static_cast<int>(m_session.GetTables().users.size());
}

CString CLoginLogic::DescriptionFor(int row) const {
  if (!IsValidRow(row)) return CString();
  return m_session.GetTables().users[static_cast<size_t>(row)].GetShownDescription();
}

DlgOkOutcome CLoginLogic::OnOK(int row, const CString& typedPassword, const CTime& now, CLoginChoice& choice,
                               const CDialogAsker& ask) const {
  if (!IsValidRow(row)) {
    ask(logintext::ChooseUser(), MB_OK);
    return DlgOkOutcome::kStay;
  }
  CString typed = typedPassword;
  typed.Trim();
  switch (m_session.CheckLogin(row, typed, now)) {
    case LoginVerdict::kNoUser:
      ask(logintext::ChooseUser(), MB_OK);
      return DlgOkOutcome::kStay;
    case LoginVerdict::kWrongPassword:
      choice.accepted = 0;
      return ask(logintext::WrongPassword(), MB_YESNO | MB_ICONSTOP) == IDYES ? DlgOkOutcome::kStayClearPassword
                                                                              : DlgOkOutcome::kCloseCancel;
    case LoginVerdict::kTimeRefused:
      // The password was right, so accepted is 1 although the dialog stays open. The name and
      // group mask are not written, and CLoginDlg::OnCancel puts accepted back to 0.
      choice.accepted = 1;
      ask(logintext::TimeRefused(), MB_OK | MB_ICONSTOP);
      return DlgOkOutcome::kStay;
    case LoginVerdict::kAccepted:
      break;
  }
  const CUserInfo& user = m_session.GetTables().users[static_cast<size_t>(row)];
  choice.accepted = 1;
  choice.userName = user.m_strName;
  choice.groupMask = user.m_nGroupMask;
  return DlgOkOutcome::kCloseOk;
}

DlgOkOutcome ChangePasswordOnOK(const CUserInfo& user, const CString& oldPassword, const CString& newPassword,
                                const CString& confirmation, CString& acceptedPassword, const CDialogAsker& ask) {
  CString typedOld = oldPassword;
  CString typedNew = newPassword;
  CString typedConfirm = confirmation;
  typedOld.Trim();
  typedNew.Trim();
  typedConfirm.Trim();
  if (!user.MatchesPassword(typedOld, true)) {
    // "No" is the default button here, so a bare Enter gives up and closes the dialog.
    return ask(logintext::WrongOldPassword(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES
               ? DlgOkOutcome::kStayClearOld
               : DlgOkOutcome::kCloseCancel;
  }
  if (typedNew.CompareNoCase(typedConfirm) == 0) {
    // Case is ignored in the comparison: "Abc" confirmed by "abC" passes, and "Abc" is what is
    // kept.
    acceptedPassword = typedNew;
    return DlgOkOutcome::kCloseOk;
  }
  return ask(logintext::NewDiffers(), MB_YESNO | MB_ICONSTOP) == IDYES ? DlgOkOutcome::kStayClearNew
                                                                      : DlgOkOutcome::kCloseCancel;
}
