#include "ui/ModalLoop.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "ui/Window.h"
#include "ui/WindowTree.h"

using wndtree::Node;
using wndtree::T;
using wndtree::Tree;

namespace {

// The loop's end request of the window, taken once; false while none.
bool TakeEnd(HWND hwnd, int* result) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr || !n->endModal) return false;
  n->endModal = false;
  *result = n->modalResult;
  return true;
}

void EnterLoop(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (Node* n = t.Find(hwnd)) {
    ++n->modalDepth;
    n->endModal = false;
  }
}

void LeaveLoop(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (Node* n = t.Find(hwnd)) --n->modalDepth;
}

// Whether this thread is telling that a window could not be shown: the box
// that tells it may not be shown either (its line is on standard error all
// the same), and is then not told again. A window that fails meanwhile (the
// tell box's own, or one opened from inside its loop) is said on standard
// error only.
thread_local bool t_tellingUnshown = false;

// The window's headline, then its title and the window system's reason.
CString UnshownText(HWND hwnd, const CString& reason) {
  const CString title = GetWindowText(hwnd);
  CString text = GbkFromUtf8("窗口打开失败!\n");
  if (!title.IsEmpty()) text += title + ": ";
  return text + reason;
}

void TellUnshown(const CString& text, HWND owner) {
  if (t_tellingUnshown) {
    const std::string line = "vexo_runtime: " + MessageBoxTextLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  t_tellingUnshown = true;
  ShowMessageBox(text, CString(), MB_OK | MB_ICONEXCLAMATION, owner);
  t_tellingUnshown = false;
}

}  // namespace

int RunModalLoop(HWND hwnd) {
  if (!IsWindow(hwnd)) return -1;
  EnterLoop(hwnd);
  int result = -1;
  MSG msg;
  for (;;) {
    if (!IsWindow(hwnd)) break;
    if (TakeEnd(hwnd, &result)) break;
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      // The outer loop ends too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      result = -1;
      break;
    }
    CMessageFilter* filter = GetThreadMessageFilter();
    if (filter == nullptr || !filter->PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  LeaveLoop(hwnd);
  return result;
}

BOOL EndModalLoop(HWND hwnd, int result) {
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr || n->modalDepth <= 0) return FALSE;
    n->endModal = true;
    n->modalResult = result;
  }
  // Wakes the loop when it sleeps (the end may come from another thread).
  PostMessage(hwnd, WM_NULL, 0, 0);
  return TRUE;
}

bool IsInModalLoop(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  return n != nullptr && n->modalDepth > 0;
}

int RunModalWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return -1;
  const HWND owner = GetWindow(GetAncestor(hwnd, GA_ROOT), GW_OWNER);
  int result = -1;
  CString unshown;
  {
    CModalScope scope(owner);
    ShowWindow(hwnd, SW_SHOW);
    // A window the screen cannot show would leave its owner disabled under
    // a loop that nobody can end.
    CString reason;
    if (GetNativeWindowFailure(hwnd, &reason)) {
      unshown = UnshownText(hwnd, reason);
    } else {
      SetActiveWindow(hwnd);
      result = RunModalLoop(hwnd);
    }
    if (IsWindow(hwnd)) {
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (!unshown.IsEmpty()) TellUnshown(unshown, owner);
  if (owner != nullptr && IsWindow(owner) && IsWindowVisible(owner) && GetActiveWindow() != owner) {
    SetActiveWindow(owner);
  }
  return result;
}
