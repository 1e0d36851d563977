// The decisions of the user manager and the user-properties dialog, apart
// from their windows: the button states, the add, copy and delete rules and
// what the user-properties OK makes of the edits and the group ticks.
// (The windows of these dialogs are not built yet.)
#pragma once

#include <vector>

#include "os/CString.h"
#include "userdlg/LoginDlgLogic.h"

class CUserInfo;
class IUserManagerSession;
struct CUserTables;

struct CUserManagerButtons {
  CString addText;
  CString copyText;
  CString deleteText;
  bool addEnabled = false;
  bool copyEnabled = false;
  bool propertiesEnabled = false;
  bool deleteEnabled = false;
};

// Buttons 1006, 1007, 1008 and 1009 for the active list.
CUserManagerButtons UserManagerButtons(bool usersActive, bool userSelected);

// Add (copy = false) or copy: appends the user unless its name exists
// (ignoring case), which shows the refusal. True when added.
bool UserManagerAddUser(IUserManagerSession& session, const CUserInfo& user, bool copy, const CDialogAsker& ask);

// Delete of the selected row: row 0 is refused, others are asked for.
// Returns the row to select afterwards, or -2 when nothing was deleted.
int UserManagerDeleteUser(IUserManagerSession& session, int row, const CDialogAsker& ask);

// OK of the user-properties dialog: false (the dialog stays) when the
// password is not confirmed or an editable name is empty. Otherwise the
// user gets the name (trimmed when editable), the password in lower case
// and the group mask rebuilt from the ticks, one per named slot 0..31.
bool UserPropertiesOnOK(const CUserTables& tables, CUserInfo& user, bool nameEditable, const CString& name,
                        const CString& password, const CString& confirmation, const std::vector<int>& ticks,
                        const CDialogAsker& ask);
