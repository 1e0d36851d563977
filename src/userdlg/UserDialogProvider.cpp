/*
 * Opens the user dialogs for the CCenterData it is installed in, whether or not the caller is on
 * the UI thread. Each Run method wraps building and showing a dialog in one function object, which
 * OnUiThread runs directly or sends to the UI thread. That work refers to the caller's locals, so
 * the caller has to wait until it is done.
 */
#include "userdlg/UserDialogProvider.h"

#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/Time.h"
#include "ui/Window.h"
#include "rtdb/CenterData.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/UserManagerDlg.h"

namespace {

constexpr UINT kRunWork = WM_APP + 0x2A0;

// Runs the function a sent message carries, on the thread that serves it.
class CWorkRunner final : public CMessageTarget {
public:
  LRESULT OnMessage(UINT message, WPARAM, LPARAM lParam) override {
    if (message != kRunWork || lParam == 0) return 0;
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    // OnUiThread compares the answer with 1 to tell that the work ran.
    return 1;
  }
};

}  // namespace

CUserDialogProvider::CUserDialogProvider() : m_clock([] { return CTime::GetCurrentTime(); }) {}

CUserDialogProvider::~CUserDialogProvider() { Uninstall(); }

void CUserDialogProvider::Install(CCenterData& centre) {
  // Detaches from an earlier centre first, so that it keeps no pointer to this provider.
  Uninstall();
  m_centre = &centre;
  centre.SetUserDialogs(this);
}

void CUserDialogProvider::Uninstall() {
  if (m_centre != nullptr) m_centre->SetUserDialogs(nullptr);
  m_centre = nullptr;
}

void CUserDialogProvider::SetClock(std::function<CTime()> clock) { m_clock = std::move(clock); }

HWND CUserDialogProvider::Owner() const {
  HWND owner = m_owner != nullptr ? m_owner : GetMainWindowTarget();
  // A set owner that has been destroyed gives null, not the main window.
  return owner != nullptr && ::IsWindow(owner) ? owner : nullptr;
}

bool CUserDialogProvider::OnUiThread(const std::function<void()>& work) {
  if (IsUiThread()) {
    work();
    return true;
  }
  const DWORD ui = GetUiThreadId();
  if (ui == 0) return false;
  // The runner lives in this frame and the work belongs to the caller; posting the message instead
  // of sending it would leave the UI thread with dangling pointers.
  CWorkRunner runner;
  return SendMessageToThread(ui, runner, kRunWork, 0, reinterpret_cast<LPARAM>(&work)) == 1;
}

bool CUserDialogProvider::RunLogin(const IUserManagerSession& session, CLoginChoice& choice) {
  bool accepted = false;
  const bool ran = OnUiThread([&] {
    CLoginDlg dlg(session, Owner());
    dlg.SetClock(m_clock);
    if (m_hook) dlg.SetInitHook(m_hook);
    accepted = dlg.DoModal() == IDOK;
    choice = dlg.GetChoice();
  });
  // When no dialog ran, nothing has set the choice, so an old value of accepted must be cleared.
  if (!ran) choice.accepted = 0;
  return ran && accepted;
}

bool CUserDialogProvider::RunChangePassword(const CString& userName, const CUserInfo& user, CString& newPassword) {
  bool accepted = false;
  const bool ran = OnUiThread([&] {
    CChangePasswordDlg dlg(userName, user, Owner());
    if (m_hook) dlg.SetInitHook(m_hook);
    if (dlg.DoModal() != IDOK) return;
    // Reached only after OK; otherwise the caller's string keeps its value.
    newPassword = dlg.GetNewPassword();
    accepted = true;
  });
  return ran && accepted;
}

void CUserDialogProvider::RunUserManager(IUserManagerSession& session) {
  OnUiThread([&] {
    CUserManagerDlg dlg(session, Owner());
    dlg.SetClock(m_clock);
    if (m_hook) {
      dlg.SetInitHook(m_hook);
      dlg.SetChildInitHook(m_hook);
    }
    dlg.DoModal();
  });
}
