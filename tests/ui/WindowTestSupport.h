// A window for tests that records the messages it handles and lets a test
// step in before the default handling.
#pragma once

#include <functional>
#include <vector>

#include "ui/Input.h"
#include "os/Messages.h"
#include "ui/Window.h"

namespace testsupport {

struct WindowMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class TestWnd : public CWnd {
public:
  // Return true when the message was handled (result in *result).
  using Hook = std::function<bool(TestWnd&, UINT, WPARAM, LPARAM, LRESULT*)>;

  ~TestWnd() override { DestroyWindow(); }

  HWND MakeTop(const RECT& rect, DWORD style = WS_POPUP | WS_VISIBLE, HWND owner = nullptr,
               const char* className = nullptr) {
    CreateEx(0, className, "", style, rect, owner, 0);
    return GetSafeHwnd();
  }
  HWND MakeChild(HWND parent, const RECT& rect, UINT id = 0, DWORD style = WS_CHILD | WS_VISIBLE,
                 const char* className = nullptr) {
    CreateEx(0, className, "", style, rect, parent, id);
    return GetSafeHwnd();
  }

  // The recorded messages without the ones most tests do not care about.
  std::vector<UINT> Seen(bool withCursorAndPaint = false) const {
    std::vector<UINT> ids;
    for (const WindowMessage& m : messages) {
      if (!withCursorAndPaint &&
          (m.message == WM_SETCURSOR || m.message == WM_PAINT || m.message == WM_ERASEBKGND)) {
        continue;
      }
      ids.push_back(m.message);
    }
    return ids;
  }
  // The recorded messages of one kind.
  std::vector<WindowMessage> Of(UINT message) const {
    std::vector<WindowMessage> out;
    for (const WindowMessage& m : messages) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }

  std::vector<WindowMessage> messages;
  Hook hook;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    LRESULT result = 0;
    if (hook && hook(*this, message, wParam, lParam, &result)) return result;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A screen backend that does nothing and has no clipboard: tests override
// what they watch.
class QuietBackend : public IWindowBackend {
public:
  void OnTopLevelShown(HWND) override {}
  void OnTopLevelHidden(HWND) override {}
  void OnTopLevelDestroyed(HWND) override {}
  void OnTopLevelMoved(HWND) override {}
  void OnTopLevelShapeChanged(HWND) override {}
  void OnTopLevelActivated(HWND) override {}
  void OnCursorChanged(HCURSOR) override {}
  void OnCaptureChanged(HWND) override {}
  bool SetClipboardText(const CString&) override { return false; }
  bool GetClipboardText(CString*) override { return false; }
};

// A screen that can make no native window, as when the window system has no
// memory or resource left: every top-level window shown fails, with this
// reason. Installed as the backend while it lives.
class WindowlessScreen final : public QuietBackend {
public:
  explicit WindowlessScreen(const char* reason = "Out of memory")
      : m_reason(reason), m_previous(GetWindowBackend()) {
    SetWindowBackend(this);
  }
  ~WindowlessScreen() override { SetWindowBackend(m_previous); }
  WindowlessScreen(const WindowlessScreen&) = delete;
  WindowlessScreen& operator=(const WindowlessScreen&) = delete;

  void OnTopLevelShown(HWND hwnd) override {
    ++failed;
    SetNativeWindowFailure(hwnd, m_reason);
  }

  // How many windows could not be made.
  int failed = 0;

private:
  CString m_reason;
  IWindowBackend* m_previous;
};

inline RECT Rect(int l, int t, int r, int b) {
  RECT rc;
  rc.left = l;
  rc.top = t;
  rc.right = r;
  rc.bottom = b;
  return rc;
}

inline POINT Pt(int x, int y) {
  POINT p;
  p.x = x;
  p.y = y;
  return p;
}

}  // namespace testsupport
