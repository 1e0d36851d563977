// What the data centre needs of the user dialogs, which belong to the
// shell's dialog layer: the login dialog, the change-password dialog and the
// user manager. The shell implements IUserDialogs and installs it in the
// data centre; tests install fakes. Every call is modal and returns when the
// dialog has closed.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

class CTime;
class CUserGroupInfo;
class CUserInfo;
struct CUserTables;
enum class LoginVerdict;

// What the login dialog hands back when it closes.
struct CLoginChoice {
  CString userName;
  std::uint32_t groupMask = 0;
  // 1 after a matching password, 0 after a wrong one or a cancel.
  std::int32_t accepted = 0;
};

// The user manager's view of the data centre's tables. The dialogs read the
// live tables and make every change through these operations, which apply
// it under the data centre's user lock and write "UserInfo.bin" where a
// confirmed change must reach it.
class IUserManagerSession {
public:
  virtual ~IUserManagerSession() = default;
  // The live tables, for display. UI thread only.
  virtual const CUserTables& GetTables() const = 0;
  // Appends a user and saves: 0 added, 1 a user of that name (ignoring
  // case) exists (nothing added).
  virtual int AddUser(const CUserInfo& user) = 0;
  // Deletes a user and saves: 0 deleted, 1 the first user (never deleted),
  // 2 no such user.
  virtual int DeleteUser(int index) = 0;
  // The user-properties dialog confirmed: the live user becomes the copy;
  // saved at once. The copy keeps the stored password field when the
  // password was not changed (it holds a hash that cannot be shown); a new
  // password goes into the copy with CUserInfo::SetPassword.
  virtual void ApplyUserProperties(int index, const CUserInfo& edited) = 0;
  // The group-properties dialog confirmed: memberships (bit of the group in
  // each user's mask, one flag per user in table order) are set and the live
  // group becomes the copy; saved at once.
  virtual void ApplyGroupProperties(int slot, const CUserGroupInfo& edited, const std::vector<bool>& members) = 0;
  // The login-time dialog confirmed: every group gets exactly these special
  // dates (CUserGroupInfo::SyncDates).
  virtual void SyncAllGroupDates(const std::vector<std::int32_t>& dates) = 0;
  // The login check of the login dialog, for a user of the table.
  virtual LoginVerdict CheckLogin(int userIndex, const CString& typedPassword, const CTime& now) const = 0;
};

class IUserDialogs {
public:
  virtual ~IUserDialogs() = default;

  // The login dialog over the user table. True when it closed with OK (a
  // user whose password matched and whose groups allow the hour, as
  // CheckLogin decides); the choice holds the user and the accepted flag.
  // False for a cancel; choice.accepted still holds the dialog's flag.
  virtual bool RunLogin(const IUserManagerSession& session, CLoginChoice& choice) = 0;
  // The change-password dialog for the user. True with the new password
  // (trimmed, as typed) when it closed with OK; the dialog checks the old
  // password with user.MatchesPassword (trimStored set).
  virtual bool RunChangePassword(const CString& userName, const CUserInfo& user, CString& newPassword) = 0;
  // The user manager, editing through the session.
  virtual void RunUserManager(IUserManagerSession& session) = 0;
};
