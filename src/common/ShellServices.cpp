/*
 * Holds the one process-wide pointer to the shell's services and offers the program-directory
 * paths and titled message boxes built on it. The pointer is not owned here, so whoever installs
 * an object must keep it alive while it is installed.
 */
#include "common/ShellServices.h"

#include <atomic>

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Path.h"

namespace {

// Set by the shell at start-up, read from any thread.
std::atomic<IShellServices*> g_shellServices{nullptr};

}  // namespace

IShellServices* GetShellServices() { return g_shellServices.load(std::memory_order_acquire); }

IShellServices* SetShellServices(IShellServices* services) {
  return g_shellServices.exchange(services, std::memory_order_acq_rel);
}

CString GetAppDirectory() { return GetProgramDirectory(); }

CString GetAppFilePath(const CString& fileName) { return GetProgramDirectory() + "\\" + fileName; }

int IShellServices::MessageBoxCaptioned(const CString& text, const CString& caption, UINT style, HWND owner) {
  return ShowMessageBox(text, caption, style, owner);
}

int ShowTitledMessageBox(const CString& text, UINT style, HWND owner) {
  const CString title = GbkFromUtf8(kApplicationTitleUtf8);
  // The pointer is loaded once, so the test and the call use the same object even if another
  // thread swaps it.
  if (IShellServices* shell = GetShellServices()) return shell->MessageBoxCaptioned(text, title, style, owner);
  return ShowMessageBox(text, title, style, owner);
}
