/*
 * Formats the user and group list lines, finds the named group slots and applies OK of the two
 * property dialogs. For a user, the confirm step wraps UserPropertiesOnOK and adds the description
 * and the choice between a new and a kept password. Both confirm functions leave the caller's
 * object untouched when they refuse.
 */
#include "userdlg/UserDlgRules.h"

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "rtdb/UserInfo.h"
#include "userdlg/UserManagerDlgLogic.h"

CString UserListLine(const CUserInfo& user) { return user.m_strName + "\t" + user.m_strDescription; }

CString GroupListLine(const CUserGroupInfo& group) { return group.m_strName + "\t" + group.m_strDescription; }

std::vector<int> NamedGroupSlots(const CUserTables& tables) {
  std::vector<int> slots;
  for (int slot = 0; slot < CUserTables::kGroupSlots && slot < static_cast<int>(tables.groups.size()); ++slot) {
    if (tables.groups[static_cast<size_t>(slot)].IsUsed()) slots.push_back(slot);
  }
  return slots;
}

// The modulo keeps the shift within 32 bits: id 35 gives index 3 and so the mask 8.
std::uint32_t GroupBit(const CUserGroupInfo& group, int slot) {
  const int index = group.m_nId >= 0 ? group.m_nId % 32 : slot % 32;
  return 1u << index;
}

bool UserPropertiesConfirm(const CUserTables& tables, CUserInfo& user, bool nameEditable,
                           const CUserPropFields& fields, const std::vector<int>& ticks, const CDialogAsker& ask) {
  // Work on a copy, so that a refusal changes nothing. UserPropertiesOnOK sets the password
  // whenever it succeeds, hence the stored one is saved first.
  CUserInfo edited = user;
  const CString kept = user.GetStoredPassword();
  if (!UserPropertiesOnOK(tables, edited, nameEditable, fields.name, fields.password, fields.confirmation, ticks,
                          ask)) {
    return false;
  }
  // Untouched password edits keep the stored password: it cannot be shown,
  // so the empty edits do not mean an empty password.
  if (!fields.passwordTyped) edited.SetStoredPassword(kept);
  edited.m_strDescription = fields.description;
  user = edited;
  return true;
}

bool GroupPropertiesConfirm(CUserGroupInfo& group, bool nameEditable, const CString& name,
                            const CString& description, const CDialogAsker& ask) {
  if (nameEditable) {
    CString trimmed = name;
    trimmed.Trim();
    if (trimmed.IsEmpty()) {
      ask(GbkFromUtf8("用户组名不能为空！"), MB_OK | MB_ICONSTOP);
      return false;
    }
    group.m_strName = trimmed;
  }
  group.m_strDescription = description;
  return true;
}
