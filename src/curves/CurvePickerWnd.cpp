/*
 * Runs the window messages of a picker button and its pop-up, leaving the drawing of values and
 * the handling of choices to derived classes. A click or the down-arrow key leads through
 * OpenPopup to ShowPopup, with a place worked out in the parent's client coordinates. While open,
 * the pop-up holds the focus and the mouse capture, and losing the focus closes it unless
 * KeepsOpen objects. The choice returns to the button as kPickMessage, which hands it to
 * TakeChoice and takes the focus back.
 */
#include "curves/CurvePickerWnd.h"

#include "curves/CurvePickerLayout.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"
#include "widgets/CtrlCommon.h"

namespace {

constexpr const char* kPopupClass = "VexoCurvePickerPopup";

// The pop-ups' class: double clicks reported, no cursor, brush or icon.
const char* PopupClass() {
  // The static makes the registration run once; a failure is remembered too, and each later call
  // then gives null.
  static const bool registered = [] {
    WNDCLASS wc;
    wc.lpszClassName = kPopupClass;
    wc.style = CS_DBLCLKS;
    return RegisterWindowClass(wc);
  }();
  return registered ? kPopupClass : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPickerPopupWnd

CPickerPopupWnd::~CPickerPopupWnd() { DestroyWindow(); }

bool CPickerPopupWnd::Open(HWND parent, POINT at, int width, int height) {
  if (parent == nullptr) return false;
  if (IsOpen()) Close();
  m_closing = false;
  const RECT rc = ctrl::MakeRect(at.x, at.y, at.x + width, at.y + height);
  if (!CreateEx(0, PopupClass(), CString(), WS_CHILD | WS_VISIBLE, rc, parent, 0)) return false;
  // A new child lies below its siblings: the pop-up must cover them.
  SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetFocus();
  SetCapture();
  return true;
}

void CPickerPopupWnd::Close() {
  // Destroying the focused window sends WM_KILLFOCUS, whose handler calls Close again; the flag
  // stops that second pass.
  if (m_closing || !IsOpen()) return;
  m_closing = true;
  if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
  DestroyWindow();
  m_closing = false;
}

void CPickerPopupWnd::PaintBackground(CDC& dc, int width, int height) const {
  RECT rc = ctrl::MakeRect(0, 0, width, height);
  dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
  CBrush black(RGB(0, 0, 0));
  dc.FrameRect(&rc, &black);
}

void CPickerPopupWnd::InvalidateItem(const RECT& rc) {
  // An empty rectangle, as the layout functions give for item -1, is ignored.
  if (IsOpen() && rc.right > rc.left) InvalidateRect(&rc, FALSE);
}

LRESULT CPickerPopupWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      CPaintDC dc(GetSafeHwnd());
      Paint(dc);
      return 0;
    }
    // Reports the background as erased, so that it is not wiped before Paint and does not flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: OnMouseMove(ctrl::PointOf(lParam)); return 0;
    case WM_LBUTTONDOWN:
    // The window class reports double clicks, so the second press of a quick pair arrives as this
    // message and must count as a press.
    case WM_LBUTTONDBLCLK: OnButtonDown(ctrl::PointOf(lParam)); return 0;
    // The handler may close the pop-up: nothing of the window is used after it.
    case WM_LBUTTONUP: OnButtonUp(ctrl::PointOf(lParam)); return 0;
    case WM_KILLFOCUS:
      if (!KeepsOpen()) Close();
      return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// CPickerButtonWnd

CPickerButtonWnd::~CPickerButtonWnd() = default;

void CPickerButtonWnd::Paint(CDC& dc, int width, int height) {
  const RECT field = curvepick::DrawButtonFrame(dc, width, height);
  DrawValue(dc, field);
  // Without a window both handles could be null and compare equal, hence the first test.
  if (GetSafeHwnd() != nullptr && ::GetFocus() == GetSafeHwnd()) {
    // Undoes the 2-pixel inset that DrawButtonFrame put around the value.
    const RECT focus = ctrl::MakeRect(field.left - 2, field.top - 2, field.right + 2, field.bottom + 2);
    dc.DrawFocusRect(&focus);
  }
}

bool CPickerButtonWnd::OpenPopup() {
  HWND parent = GetParent();
  if (parent == nullptr) return false;
  RECT rc;
  GetWindowRect(&rc);
  POINT topLeft{rc.left, rc.top};
  POINT bottomRight{rc.right, rc.bottom};
  ::ScreenToClient(parent, &topLeft);
  ::ScreenToClient(parent, &bottomRight);
  const RECT button = ctrl::MakeRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  RECT parentRect;
  ::GetWindowRect(parent, &parentRect);
  const POINT at = curvepick::PlacePopup(button, PopupOffset(), parentRect.right - parentRect.left,
                                         parentRect.bottom - parentRect.top, PopupWidth(), PopupHeight());
  return ShowPopup(parent, at);
}

LRESULT CPickerButtonWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      CPaintDC dc(GetSafeHwnd());
      RECT rc;
      GetClientRect(&rc);
      Paint(dc, rc.right - rc.left, rc.bottom - rc.top);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Without this the dialog's keyboard handling would use the down arrow to move the focus, and
    // WM_KEYDOWN would not see it.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFONT:
      m_font = reinterpret_cast<CFont*>(wParam);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_LBUTTONDOWN:
      SetFocus();
      SetCapture();
      return 0;
    case WM_LBUTTONUP:
      // Opening waits for the release: a pop-up opened on the press would capture the mouse and
      // receive this release itself. A release without a press on the button does nothing.
      if (::GetCapture() == GetSafeHwnd()) {
        ::ReleaseCapture();
        OpenPopup();
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_DOWN) {
        if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
        OpenPopup();
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    case curvepick::kPickMessage:
      // Invalidate only marks the button for a later WM_PAINT, which then shows the value
      // TakeChoice has stored.
      Invalidate(FALSE);
      TakeChoice(wParam, lParam);
      SetFocus();
      return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}
