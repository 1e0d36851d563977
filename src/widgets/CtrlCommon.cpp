/*
 * Reports a control's events to its parent window and measures text through a temporary CDC, so
 * sizes can be worked out before the control has a window.
 */
#include "widgets/CtrlCommon.h"

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "ui/Window.h"

namespace ctrl {

void NotifyParent(HWND control, WORD code) {
  HWND parent = ::GetParent(control);
  if (parent == nullptr) return;
  ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), code),
                reinterpret_cast<LPARAM>(control));
}

void SelectFont(CDC& dc, CFont* font) {
  // A font object without a render font also falls back to the stock font.
  if (font != nullptr && font->GetRenderFont()) {
    dc.SelectObject(font);
  } else {
    dc.SelectStockObject(DEFAULT_GUI_FONT);
  }
}

int TextWidth(CFont* font, const char* text, int length) {
  if (length <= 0) return 0;
  CDC dc;
  SelectFont(dc, font);
  return dc.GetTextExtent(text, length).cx;
}

int TextHeight(CFont* font) {
  CDC dc;
  SelectFont(dc, font);
  TEXTMETRIC tm;
  if (!dc.GetTextMetrics(&tm)) return 12;
  return tm.tmHeight;
}

}  // namespace ctrl
