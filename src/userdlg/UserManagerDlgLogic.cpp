/*
 * Takes the decisions of the user manager and the user-properties dialog without touching a
 * window: the tables come through the session or as an argument, and messages go out through the
 * ask callback. The answer to a message comes back as the callback's return value, which only the
 * deletion looks at.
 */
#include "userdlg/UserManagerDlgLogic.h"

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "rtdb/UserDialogs.h"
#include "rtdb/UserInfo.h"

CUserManagerButtons UserManagerButtons(bool usersActive, bool userSelected) {
  CUserManagerButtons b;
  if (usersActive) {
    b.addText = GbkFromUtf8("新增用户");
    b.copyText = GbkFromUtf8("复制用户");
    b.deleteText = GbkFromUtf8("删除用户");
    b.addEnabled = b.copyEnabled = b.propertiesEnabled = true;
    b.deleteEnabled = userSelected;
  } else {
    // Groups are not added, copied or deleted at run time.
    b.addText = GbkFromUtf8("新增用户组");
    b.copyText = GbkFromUtf8("复制用户组");
    b.deleteText = GbkFromUtf8("删除用户组");
  }
  return b;
}

bool UserManagerAddUser(IUserManagerSession& session, const CUserInfo& user, bool copy, const CDialogAsker& ask) {
  // Zero means added; any other result is shown as a duplicate name.
  if (session.AddUser(user) == 0) return true;
  ask(GbkFromUtf8(copy ? "已经有了同名的用户！" : "已经有了这个用户!"), copy ? MB_ICONEXCLAMATION : MB_OK);
  return false;
}

int UserManagerDeleteUser(IUserManagerSession& session, int row, const CDialogAsker& ask) {
  const auto& users = session.GetTables().users;
  if (row < 0 || row >= static_cast<int>(users.size())) return -2;
  CString text;
  if (row == 0) {
    text.Format(GbkFromUtf8("用户\"%s\"不能删除!").c_str(), users[0].m_strName.c_str());
    ask(text, MB_OK | MB_ICONSTOP);
    return -2;
  }
  text.Format(GbkFromUtf8("确实要删除用户\"%s\"?").c_str(), users[static_cast<size_t>(row)].m_strName.c_str());
  if (ask(text, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return -2;
  if (session.DeleteUser(row) != 0) return -2;
  // Counted again after the deletion: of three users, deleting row 2 leaves two and selects row 1,
  // while deleting row 1 selects row 1 again.
  const int left = static_cast<int>(session.GetTables().users.size());
  return row < left ? row : left - 1;
}

bool UserPropertiesOnOK(const CUserTables& tables, CUserInfo& user, bool nameEditable, const CString& name,
                        const CString& password, const CString& confirmation, const std::vector<int>& ticks,
                        const CDialogAsker& ask) {
  CString pw = password;
  CString confirm = confirmation;
  // Both are folded to lower case before the comparison, so Abc and aBC count as confirmed.
  pw.MakeLower();
  confirm.MakeLower();
  if (pw != confirm) {
    ask(GbkFromUtf8("用户密码没有被确认！"), MB_OK | MB_ICONSTOP);
    return false;
  }
  CString newName = name;
  if (nameEditable) {
    newName.Trim();
    if (newName.IsEmpty()) {
      ask(GbkFromUtf8("用户名不能为空！"), MB_OK | MB_ICONSTOP);
      return false;
    }
    user.m_strName = newName;
  }
  // The ticks hold one entry per named slot, so next moves on only at those. With slots 0, 2 and 5
  // named, the ticks 1, 0, 1 set bits 0 and 5, which is mask 33. Missing ticks count as clear, and
  // bits of unnamed slots are dropped.
  std::uint32_t mask = 0;
  size_t next = 0;
  for (int slot = 0; slot < CUserTables::kGroupSlots && slot < static_cast<int>(tables.groups.size()); ++slot) {
    if (!tables.groups[static_cast<size_t>(slot)].IsUsed()) continue;
    if (next < ticks.size() && ticks[next] == 1) mask |= 1u << slot;
    ++next;
  }
  user.m_nGroupMask = mask;
  // Stored as a salted hash, never in the clear.
  user.SetPassword(pw);
  return true;
}
