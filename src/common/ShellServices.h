// What the common services and the subsystems above them need of the runtime
// shell, which lies above them all: the shell implements this interface and
// installs it at start-up; tests install fakes. Nothing is installed before
// the shell starts, so callers test the pointer.
#pragma once

#include "os/CString.h"
#include "os/WinTypes.h"

class IShellServices {
public:
  virtual ~IShellServices() = default;

  // Deletes every cached user-window document except the current one; true
  // when at least one was deleted.
  virtual bool FreeCachedWindows() = 0;
  // Asks the main frame to stop the running project (cancelling the modal
  // dialogs of the UI thread first); returns at once.
  virtual void RequestStopRun() = 0;
  // Shows a message box with the string-table text of `stringId` (or the
  // given text) and the application's title, owned by `owner` when it is a
  // window (null or a stale handle: the main window); returns the button pressed
  // (1 OK, 2 Cancel, 6 Yes, 7 No).
  virtual int MessageBoxRes(UINT stringId, UINT style, HWND owner) = 0;
  virtual int MessageBoxText(const CString& text, UINT style, HWND owner) = 0;
  // The same box with the caller's caption. By default the box is shown as
  // asked, for the owner as given.
  virtual int MessageBoxCaptioned(const CString& text, const CString& caption, UINT style, HWND owner);
};

// The application's title (UTF-8): the text of the main window, and the
// caption of the message boxes that the dialogs of the curves, recipes and
// tables show.
constexpr const char* kApplicationTitleUtf8 = "VEXO模拟运行环境";

// A message box with the application's title, through the shell's services
// when they are installed (owner rules of MessageBoxText), else directly.
int ShowTitledMessageBox(const CString& text, UINT style, HWND owner);

// The installed shell services, or null.
IShellServices* GetShellServices();
// Installs the shell services (null removes them); returns the previous ones.
IShellServices* SetShellServices(IShellServices* services);

// Installs services for the lifetime of the object and puts the previous
// ones back afterwards (for tests and nested set-ups).
class CShellServicesScope {
public:
  explicit CShellServicesScope(IShellServices* services) : m_previous(SetShellServices(services)) {}
  ~CShellServicesScope() { SetShellServices(m_previous); }
  CShellServicesScope(const CShellServicesScope&) = delete;
  CShellServicesScope& operator=(const CShellServicesScope&) = delete;

private:
  IShellServices* m_previous;
};

// The folder of the program file, "\" separated, without a trailing "\".
CString GetAppDirectory();
// The program directory, "\" and the file name: where the storage, the
// settings, the user file and the retained values lie.
CString GetAppFilePath(const CString& fileName);
