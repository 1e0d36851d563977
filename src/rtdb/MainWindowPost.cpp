/*
 * Looks up the main window's target on each call and posts to it without waiting.
 */
#include "rtdb/MainWindowPost.h"

#include "os/Messages.h"

namespace rtdb {

BOOL PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND target = GetMainWindowTarget();
  if (target == nullptr) return FALSE;
  return PostMessage(target, message, wParam, lParam);
}

}  // namespace rtdb
