// The real user dialogs behind the data centre's login, change of password
// and user manager: the login dialog, the change-password dialog and the
// user manager with its property and login-time dialogs, each run modally
// on the UI thread. A call from another thread (the script login) is
// handed to the UI thread and waits there until the dialog has closed.
//
// The main frame owns one provider and installs it in its data centre at
// start-up (Install); the provider takes itself out again when it goes.
#pragma once

#include <functional>

#include "os/WinTypes.h"
#include "rtdb/UserDialogs.h"

class CCenterData;
class CDialog;
class CTime;

class CUserDialogProvider final : public IUserDialogs {
public:
  CUserDialogProvider();
  ~CUserDialogProvider() override;
  CUserDialogProvider(const CUserDialogProvider&) = delete;
  CUserDialogProvider& operator=(const CUserDialogProvider&) = delete;

  // Makes this the data centre's user dialogs (one centre at a time, and
  // one provider per centre: Uninstall clears the centre's dialogs).
  void Install(CCenterData& centre);
  // Takes it out of the centre it was installed in.
  void Uninstall();

  // The owner of the dialogs; none: the main window.
  void SetOwner(HWND owner) { m_owner = owner; }
  // The clock of the login check and of the login-time dialogs.
  void SetClock(std::function<CTime()> clock);
  // Test seam: runs in each dialog this provider opens, once initialised.
  void SetInitHook(std::function<void(CDialog&)> hook) { m_hook = std::move(hook); }

  bool RunLogin(const IUserManagerSession& session, CLoginChoice& choice) override;
  bool RunChangePassword(const CString& userName, const CUserInfo& user, CString& newPassword) override;
  void RunUserManager(IUserManagerSession& session) override;

private:
  // Runs the work on the UI thread and waits for it; false when there is no
  // UI thread to run it.
  bool OnUiThread(const std::function<void()>& work);
  HWND Owner() const;

  CCenterData* m_centre = nullptr;
  HWND m_owner = nullptr;
  std::function<CTime()> m_clock;
  std::function<void(CDialog&)> m_hook;
};
