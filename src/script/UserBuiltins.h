// The built-ins of the logged-in user and of the main window's dialogs and
// shut-down flags (32, 45-50, 54, 56, 57, 83, 84), and the numbers that take
// their arguments and do nothing else (33-35, 40, 41, 53, 62, 63, 85-87, 105,
// 181).
#pragma once

class CBuiltinTable;
class CString;
class IBuiltinMainWindow;

// The user records and main-window flags the built-ins read. The dialogs are
// never shown here: the built-ins send their requests to the main window,
// which runs each dialog on the user-interface thread.
class IUserBuiltinServices {
public:
  virtual ~IUserBuiltinServices() = default;
  // True when the current user belongs to the group of that name.
  virtual bool CheckRightByGroupName(const CString& group) = 0;
  // The flag the last login dialog left: the login was accepted.
  virtual bool LoginAccepted() = 0;
  // The flag the last logout left: the user was logged out.
  virtual bool LogoutDone() = 0;
  // Empty when nobody is logged in.
  virtual CString CurrentUserName() = 0;
  // The first group, in the group table's order, of the current group mask;
  // empty when there is none.
  virtual CString CurrentFirstGroup() = 0;
  virtual void Beep() = 0;
  // The main window's two flags before a shut-down or restart.
  virtual bool& ExitRightCheck() = 0;
  virtual bool& ExitConfirm() = 0;
};

class CUserBuiltins {
public:
  CUserBuiltins(IUserBuiltinServices& users, IBuiltinMainWindow& mainWindow)
      : m_users(users), m_mainWindow(mainWindow) {}

  void Register(CBuiltinTable& table);

  IUserBuiltinServices& Users() const { return m_users; }
  IBuiltinMainWindow& MainWindow() const { return m_mainWindow; }

private:
  IUserBuiltinServices& m_users;
  IBuiltinMainWindow& m_mainWindow;
};
