// The message cases every classic control answers alike, in one place: the
// controls' WindowProc hands them here after its own cases.
#pragma once

#include <optional>
#include <type_traits>

#include "widgets/CtrlCommon.h"
#include "ui/Window.h"
#include "ui/WindowDc.h"

namespace ctrl {

// The paint argument of CommonMessage for a control that paints in a
// WM_PAINT case of its own and lets the window core erase its background.
struct NoPaint {};

// Answers WM_SETFONT (keeps the font in *font, repainting when lParam asks)
// and WM_GETFONT when font is given, and WM_PAINT (paint(dc) with the paint
// DC) and WM_ERASEBKGND (done: the paint covers the client area) unless
// paint is NoPaint. Anything else is left to the caller: nullopt.
template <class Paint>
std::optional<LRESULT> CommonMessage(CWnd& wnd, CFont** font, UINT message, WPARAM wParam, LPARAM lParam,
                                     const Paint& paint) {
  constexpr bool kPaints = !std::is_same_v<Paint, NoPaint>;
  switch (message) {
    case WM_SETFONT:
      if (!font) break;
      *font = reinterpret_cast<CFont*>(wParam);
      if (lParam != 0) wnd.Invalidate();
      return 0;
    case WM_GETFONT:
      if (!font) break;
      return reinterpret_cast<LRESULT>(*font);
    case WM_PAINT:
      if constexpr (kPaints) {
        CPaintDC dc(wnd.GetSafeHwnd());
        paint(dc);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if constexpr (kPaints) return 1;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// A control gaining (WM_SETFOCUS) or losing the focus: repaints its focus
// look and tells the parent with setCode or killCode.
inline void FocusChanged(CWnd& wnd, UINT message, WORD setCode, WORD killCode) {
  wnd.Invalidate(FALSE);
  NotifyParent(wnd.GetSafeHwnd(), message == WM_SETFOCUS ? setCode : killCode);
}

}  // namespace ctrl
