// The decisions of the login and change-password dialogs, apart from their
// windows so that they are tested headless: the on-screen keys, the user
// list and description of the login dialog, and what OK does in each
// dialog. Questions to the user go through an asker (a message box in the
// dialogs, an answer list in tests).
#pragma once

#include <functional>
#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"

class CTime;
class CUserInfo;
class IUserManagerSession;
struct CLoginChoice;

// Control ids shared by both dialogs.
namespace logindlg {
constexpr int kPasswordEdit = 1000;  // login: the password; change: the old password
constexpr int kNewPasswordEdit = 1004;
constexpr int kConfirmEdit = 1005;
constexpr int kFirstDigitKey = 1006;   // "0" .. "9": 1006 .. 1015
constexpr int kFirstLetterKey = 1016;  // "A" .. "Z": 1016 .. 1041
constexpr int kBackKey = 1042;         // "<-"
constexpr int kDeleteKey = 1043;       // "Del"
constexpr int kDescription = 1044;
constexpr int kCapsKey = 1047;
constexpr int kUserList = 1048;
constexpr int kUserNameEdit = 1049;
}  // namespace logindlg

// What an on-screen key sends to its edit.
struct COnScreenKey {
  enum Kind { kNone, kChar, kKeyDown } kind = kNone;
  UINT code = 0;
};
COnScreenKey OnScreenKeyFor(int controlId, bool capsDown);

// Asks the user: text and message-box style in, the button pressed out.
using CDialogAsker = std::function<int(const CString& text, UINT style)>;

// What the dialog does after OK.
enum class DlgOkOutcome {
  kStay,                // a refusal was shown; the dialog stays as it is
  kStayClearPassword,   // login: empty the password edit, focus it
  kStayClearOld,        // change: empty the old-password edit
  kStayClearNew,        // change: empty the new-password and confirmation edits
  kCloseOk,
  kCloseCancel,
};

class CLoginLogic {
public:
  explicit CLoginLogic(const IUserManagerSession& session) : m_session(session) {}

  // The names for the user list, in table order, and the row chosen first.
  std::vector<CString> UserNames() const;
  int InitialSelection() const;
  // The description shown for the chosen row (cut at its first control
  // character); empty for no valid row.
  CString DescriptionFor(int row) const;
  bool IsValidRow(int row) const;

  // OK with the chosen row and the typed password (trimmed here). Sets the
  // choice: accepted 0 for a wrong password, 1 once it matched; the name and
  // group mask only when the dialog closes with OK.
  DlgOkOutcome OnOK(int row, const CString& typedPassword, const CTime& now, CLoginChoice& choice,
                    const CDialogAsker& ask) const;

private:
  const IUserManagerSession& m_session;
};

// OK of the change-password dialog. The old password is checked against
// the user's stored one (trimmed, ignoring case); the new one must equal the
// confirmation ignoring case. On kCloseOk newPassword holds the new password
// trimmed.
DlgOkOutcome ChangePasswordOnOK(const CUserInfo& user, const CString& oldPassword, const CString& newPassword,
                                const CString& confirmation, CString& acceptedPassword, const CDialogAsker& ask);

// The system's texts of the two dialogs (GBK).
namespace logintext {
CString ChooseUser();       // "请选择用户名!"
CString WrongPassword();    // "密码输入错误，是否重新输入?"
CString TimeRefused();      // "本用户在此时间段内不能登录！"
CString WrongOldPassword(); // "输入的旧密码不正确，重新输入吗?"
CString NewDiffers();       // "新密码与确认密码不相符合，重新输入吗?"
}  // namespace logintext
