/*
 * Draws and runs buttons and static labels, with one class serving the different button kinds and
 * the type bits of the window style choosing look and behaviour. A mouse press goes through
 * m_tracking and m_pushed: the capture holds the mouse, moves update m_pushed, and the release
 * calls Click if the pointer is still inside. Space and BM_CLICK reach the same Click, which
 * updates the check state before telling the parent. Messages without a case of their own go to
 * CommonMessage and then to the window base class.
 */
#include "widgets/CtrlButton.h"

#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/TextRenderer.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
constexpr int kBoxSize = 13;

bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsPushType(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}
}  // namespace

CButton::~CButton() = default;

void CButton::SetCheck(int check) {
  if (m_check == check) return;
  m_check = check;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Mouse moves and key repeats call this again and again; returning early when nothing changes
// avoids a repaint each time.
void CButton::SetPushed(bool pushed) {
  if (m_pushed == pushed) return;
  m_pushed = pushed;
  Invalidate(FALSE);
}

// Clears the other auto radio buttons under the same parent. Siblings that are not a CButton give
// null from the cast and are passed over, and plain BS_RADIOBUTTON buttons keep their state.
void CButton::UncheckSiblingRadios() {
  HWND parent = GetParent();
  if (parent == nullptr) return;
  for (HWND sibling : GetChildWindows(parent)) {
    if (sibling == GetSafeHwnd()) continue;
    auto* other = dynamic_cast<CButton*>(CWnd::FromHandle(sibling));
    if (other != nullptr && other->ButtonType() == BS_AUTORADIOBUTTON) other->SetCheck(0);
  }
}

// The check state changes before BN_CLICKED goes out, so a parent that asks for it in its handler
// gets the new value. Three-state boxes go 0, 1, 2 and back to 0; the types without AUTO only
// notify and leave the state to the parent.
void CButton::Click() {
  const DWORD type = ButtonType();
  if (type == BS_AUTOCHECKBOX) SetCheck(m_check == 0 ? 1 : 0);
  if (type == BS_AUTO3STATE) SetCheck((m_check + 1) % 3);
  if (type == BS_AUTORADIOBUTTON) {
    UncheckSiblingRadios();
    SetCheck(1);
  }
  ctrl::NotifyParent(GetSafeHwnd(), BN_CLICKED);
}

// The structure and the device context live on the stack. SendMessage returns after the parent has
// handled the message, so they last for the drawing, but the parent must not keep the pointers.
void CButton::DrawOwner(CDC& dc) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
  dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                  (::GetFocus() == GetSafeHwnd() ? ODS_FOCUS : 0);
  dis.hwndItem = GetSafeHwnd();
  dis.pDC = &dc;
  GetClientRect(&dis.rcItem);
  ::SendMessage(GetParent(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void CButton::Paint(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  const DWORD type = ButtonType();
  const DWORD style = GetStyle();
  if (type == BS_OWNERDRAW) {
    DrawOwner(dc);
    return;
  }
  const bool enabled = IsWindowEnabled();
  const bool focused = ::GetFocus() == GetSafeHwnd();
  dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
  ctrl::SelectFont(dc, m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  const CString text = GetWindowText();
  const bool pushLike = (style & BS_PUSHLIKE) != 0 && (IsCheckType(type) || IsRadioType(type));
  if (IsPushType(type) || pushLike) {
    RECT face = rc;
    // A push-like check box or radio button stays down for as long as it is checked, not just
    // while pressed.
    const bool down = m_pushed || (pushLike && m_check != 0);
    if (type == BS_DEFPUSHBUTTON) {
      CBrush black(RGB(0, 0, 0));
      dc.FrameRect(&face, &black);
      face.left += 1;
      face.top += 1;
      face.right -= 1;
      face.bottom -= 1;
    }
    dc.DrawFrameControl(&face, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    RECT textRc = face;
    if (down) ctrl::OffsetRect(textRc, 1, 1);
    dc.DrawText(text, &textRc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (focused) {
      RECT focus = ctrl::MakeRect(face.left + 3, face.top + 3, face.right - 3, face.bottom - 3);
      dc.DrawFocusRect(&focus);
    }
    return;
  }
  if (type == BS_GROUPBOX) {
    const int th = ctrl::TextHeight(m_font);
    // The frame starts at half the text height so that its top line runs through the middle of the
    // caption: with text 12 high it starts 6 below the top.
    RECT frame = ctrl::MakeRect(rc.left, rc.top + th / 2, rc.right, rc.bottom);
    dc.DrawEdge(&frame, EDGE_ETCHED, BF_RECT);
    if (!text.IsEmpty()) {
      const int tw = ctrl::TextWidth(m_font, text.c_str(), text.GetLength());
      // Blanks the frame line behind the caption, with 2 pixels to spare on each side: the fill
      // starts at 8 and is tw + 4 wide, the text starts at 10.
      dc.FillSolidRect(rc.left + 8, rc.top, tw + 4, th, GetSysColor(COLOR_BTNFACE));
      dc.TextOut(rc.left + 10, rc.top, text);
    }
    return;
  }
  // Check box or radio button: the box at the left, the text beside it.
  const int boxTop = (rc.top + rc.bottom - kBoxSize) / 2;
  // The box is centred in the height: in a button 20 high, (20 - 13) / 2 = 3, so it spans 3 to 16.
  RECT box = ctrl::MakeRect(rc.left, boxTop, rc.left + kBoxSize, boxTop + kBoxSize);
  UINT state = IsRadioType(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (m_check != 0) state |= DFCS_CHECKED;
  if (m_pushed) state |= DFCS_PUSHED;
  dc.DrawFrameControl(&box, DFC_BUTTON, state);
  RECT textRc = ctrl::MakeRect(box.right + 4, rc.top, rc.right, rc.bottom);
  dc.DrawText(text, &textRc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (focused) dc.DrawFocusRect(&textRc);
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (ButtonType() == BS_GROUPBOX) return 0;
      // The double-click notice comes on top of the normal press, so the release that follows
      // still clicks.
      if (message == WM_LBUTTONDBLCLK && (GetStyle() & BS_NOTIFY) != 0) {
        ctrl::NotifyParent(GetSafeHwnd(), BN_DOUBLECLICKED);
      }
      SetFocus();
      // The capture keeps moves and the release coming here even when the pointer leaves the
      // button.
      SetCapture();
      m_tracking = true;
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      if (m_tracking) {
        RECT rc;
        GetClientRect(&rc);
        SetPushed(ctrl::PtInRect(rc, ctrl::PointOf(lParam)));
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_tracking) {
        m_tracking = false;
        // Read before SetPushed(false) clears it. Tracking ends before the capture is released,
        // since the release can bring WM_CAPTURECHANGED back here. Click comes last, when the
        // button is at rest again, because the parent may do anything in its handler.
        const bool inside = m_pushed;
        SetPushed(false);
        if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
        if (inside) Click();
      }
      return 0;
    // Losing the capture to another window cancels the press without a click.
    case WM_CAPTURECHANGED:
      m_tracking = false;
      SetPushed(false);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) SetPushed(true);
      return 0;
    case WM_KEYUP:
      // Testing m_pushed ignores a Space that was pressed while another control had the focus and
      // let go here.
      if (wParam == VK_SPACE && m_pushed) {
        SetPushed(false);
        Click();
      }
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    case BM_GETCHECK:
      return m_check;
    case BM_SETCHECK:
      SetCheck(static_cast<int>(wParam));
      return 0;
    case BM_GETSTATE:
      return m_check | (m_pushed ? BST_PUSHED : 0) | (::GetFocus() == GetSafeHwnd() ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE:
      // Swaps just the type bits; the other style bits, such as BS_NOTIFY, stay as they were.
      ModifyStyle(BS_TYPEMASK_, static_cast<DWORD>(wParam) & BS_TYPEMASK_);
      if (lParam != 0) Invalidate(FALSE);
      return 0;
    case WM_GETDLGCODE: {
      const DWORD type = ButtonType();
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if ((GetStyle() & BS_NOTIFY) != 0) {
        ctrl::FocusChanged(*this, message, BN_SETFOCUS, BN_KILLFOCUS);
      } else {
        Invalidate(FALSE);
      }
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = CWnd::WindowProc(message, wParam, lParam);
      Invalidate(FALSE);
      return r;
    }
    default:
      if (const auto r = ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

CStatic::~CStatic() = default;

// Paints in a case of its own and answers WM_ERASEBKGND itself, because the paint fills the whole
// client area. NoPaint therefore leaves CommonMessage with the two font messages.
LRESULT CStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = CWnd::WindowProc(message, wParam, lParam);
      Invalidate();
      return r;
    }
    case WM_PAINT: {
      CPaintDC dc(GetSafeHwnd());
      RECT rc;
      GetClientRect(&rc);
      dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
      const DWORD style = GetStyle();
      if ((style & SS_SUNKEN) != 0) {
        RECT frame = rc;
        dc.DrawEdge(&frame, BDR_SUNKENOUTER, BF_RECT);
      }
      ctrl::SelectFont(dc, m_font);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      unsigned format = DT_NOPREFIX | DT_WORDBREAK;
      if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
      if ((style & SS_TYPEMASK) == SS_RIGHT) format |= DT_RIGHT;
      // DT_VCENTER takes effect only together with DT_SINGLELINE, so word wrapping has to go when
      // the text is centred in height.
      if ((style & SS_CENTERIMAGE) != 0) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      dc.DrawText(GetWindowText(), &rc, format);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      if (const auto r = ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, ctrl::NoPaint{})) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
