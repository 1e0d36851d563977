// The rules of the user-manager, user-properties, group-properties and
// login-time dialogs that UserManagerDlgLogic.h leaves out: the control ids,
// the list lines, which group slot a line stands for, the group bit, and
// what OK of the user and group property dialogs makes of their fields.
//
// Passwords: the stored field of a user is a hash (or the downloaded clear
// text) and is never put into a field, so the password edits of the
// user-properties dialog start empty. A password is set only when one of
// the two edits was typed into; otherwise the stored one is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "userdlg/LoginDlgLogic.h"

class CUserGroupInfo;
class CUserInfo;
struct CUserTables;

namespace userdlg {
// User manager (dialog 1059).
constexpr int kUsersList = 1056;
constexpr int kGroupsList = 1057;
constexpr int kAddButton = 1006;
constexpr int kCopyButton = 1007;
constexpr int kPropertiesButton = 1008;
constexpr int kDeleteButton = 1009;
// User properties (1060) and group properties (1659).
constexpr int kNameEdit = 1000;
constexpr int kDescriptionEdit = 1001;
constexpr int kPasswordEdit = 1002;
constexpr int kConfirmEdit = 1003;
constexpr int kTickList = 1054;
constexpr int kLoginTimeButton = 1007;
// Login times (1699).
constexpr int kGrid = 1006;
constexpr int kAddDateButton = 1007;
constexpr int kRemoveDateButton = 1008;
constexpr int kDatePicker = 1137;
// Rows of both lists of the user manager are 20 pixels high.
constexpr int kRowHeight = 20;
}  // namespace userdlg

// "name<tab>description" of a user and of a group.
CString UserListLine(const CUserInfo& user);
CString GroupListLine(const CUserGroupInfo& group);
// The named group slots among 0 .. 31, in slot order.
std::vector<int> NamedGroupSlots(const CUserTables& tables);
// The bit of a group in the users' masks: from its id (modulo 32), from the
// slot when the id is not set.
std::uint32_t GroupBit(const CUserGroupInfo& group, int slot);

// The fields of the user-properties dialog at OK.
struct CUserPropFields {
  CString name;
  CString description;
  CString password;
  CString confirmation;
  // One of the password edits was typed into.
  bool passwordTyped = false;
};

// OK of the user-properties dialog: false (the dialog stays) when the
// password is not confirmed or an editable name is empty. Otherwise the
// user gets the name, the description, the group mask from the ticks and,
// when typed, the password in lower case (else the stored one stays).
bool UserPropertiesConfirm(const CUserTables& tables, CUserInfo& user, bool nameEditable,
                           const CUserPropFields& fields, const std::vector<int>& ticks, const CDialogAsker& ask);

// OK of the group-properties dialog: false with "用户组名不能为空！" when the
// name is editable and empty after trimming; otherwise the group gets the
// name (when editable) and the description.
bool GroupPropertiesConfirm(CUserGroupInfo& group, bool nameEditable, const CString& name,
                            const CString& description, const CDialogAsker& ask);
