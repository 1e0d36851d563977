/*
 * Builds a drop-down box from a closed box that paints itself, an optional edit field and a pop-up
 * list that is created on opening and destroyed on closing. m_items and m_cur hold the rows and
 * the selection; the list is filled from them when it opens and hands a choice back through
 * Choose. Window messages and direct calls run the same methods. The height given at creation is
 * kept as the dropped height, and FitClosedHeight then shrinks the window to one line unless the
 * style is CBS_SIMPLE.
 */
#include "widgets/CtrlCombo.h"

#include <algorithm>

#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlEdit.h"
#include "widgets/CtrlList.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "ui/Input.h"
#include "gdi/TextRenderer.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
constexpr int kFrame = 2;  // the sunken edge around the box
}  // namespace

// The dropped-down list: a pop-up list box that tells the combo box which
// row was clicked.
class CComboBox::DropList : public CListBox {
public:
  explicit DropList(CComboBox& owner) : m_owner(owner) {}
  // Takes the window down with the object, so resetting m_drop is enough to close the list.
  ~DropList() override { DestroyWindow(); }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONUP) {
      const int index = ItemFromPoint(ctrl::PointOf(lParam));
      // A release outside the rows closes the list without a choice. Choosing must come before
      // closing: ShowDropDown(false) destroys this very object, so nothing after that call may use
      // its members.
      if (index >= 0) m_owner.Choose(index, true);
      m_owner.ShowDropDown(false);
      return 0;
    }
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
      if (wParam == VK_RETURN && GetCurSel() >= 0) m_owner.Choose(GetCurSel(), true);
      m_owner.ShowDropDown(false);
      return 0;
    }
    return CListBox::WindowProc(message, wParam, lParam);
  }

private:
  CComboBox& m_owner;
};

CComboBox::CComboBox() = default;

// The list goes first, while the box it refers to through m_owner is still whole.
CComboBox::~CComboBox() {
  m_drop.reset();
  m_edit.reset();
}

bool CComboBox::IsEditable() const { return (GetStyle() & 0x3) == CBS_DROPDOWN; }

int CComboBox::AddString(const CString& text) {
  m_items.push_back(text);
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return GetCount() - 1;
}

int CComboBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return static_cast<int>(CB_ERR);
  m_items.erase(m_items.begin() + index);
  // Keeps m_cur on the same row as the rows move up: with row 3 selected, deleting row 1 makes it
  // 2, and deleting row 3 itself leaves no selection.
  if (m_cur == index) {
    m_cur = -1;
  } else if (m_cur > index) {
    --m_cur;
  }
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return GetCount();
}

void CComboBox::ResetContent() {
  m_items.clear();
  m_cur = -1;
  if (m_edit) m_edit->SetWindowText("");
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

int CComboBox::SetCurSel(int index) {
  // An index past the end changes nothing, while a negative one clears the selection and the edit
  // text. Both return CB_ERR, so that value alone does not mean failure.
  if (index >= GetCount()) return static_cast<int>(CB_ERR);
  m_cur = index < 0 ? -1 : index;
  if (m_edit) m_edit->SetWindowText(m_cur >= 0 ? m_items[static_cast<size_t>(m_cur)] : CString());
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return m_cur < 0 ? static_cast<int>(CB_ERR) : m_cur;
}

int CComboBox::GetLBText(int index, CString& text) const {
  if (index < 0 || index >= GetCount()) return static_cast<int>(CB_ERR);
  text = m_items[static_cast<size_t>(index)];
  return text.GetLength();
}

CString CComboBox::GetLBText(int index) const {
  CString text;
  GetLBText(index, text);
  return text;
}

CString CComboBox::GetBoxText() const {
  if (m_edit) return m_edit->GetWindowText();
  return m_cur >= 0 ? m_items[static_cast<size_t>(m_cur)] : CString();
}

void CComboBox::Choose(int index, bool notify) {
  if (index < 0 || index >= GetCount()) return;
  // Compared before SetCurSel overwrites m_cur. Choosing the current row again sends no
  // notification, but SetCurSel still runs and puts the row's text back into an edit field the
  // user has changed.
  const bool changed = index != m_cur;
  SetCurSel(index);
  if (changed && notify) ctrl::NotifyParent(GetSafeHwnd(), CBN_SELCHANGE);
}

bool CComboBox::GetDroppedState() const { return m_drop && m_drop->IsWindowVisible(); }

void CComboBox::ShowDropDown(bool show) {
  if (show == GetDroppedState()) return;
  if (!show) {
    m_drop.reset();
    ctrl::NotifyParent(GetSafeHwnd(), CBN_CLOSEUP);
    SetFocus();
    return;
  }
  // Sent before the rows are counted and copied, so a parent can fill the box in its handler and
  // the new rows show at once.
  ctrl::NotifyParent(GetSafeHwnd(), CBN_DROPDOWN);
  RECT rc;
  GetWindowRect(&rc);
  const int rowHeight = ctrl::TextHeight(m_font) + 2;
  // The list fills the height the box was made with below the box; a box
  // made only one line high drops eight rows.
  const int room = (m_droppedHeight - (rc.bottom - rc.top) - 4) / rowHeight;
  // With a dropped height of 100, a box 20 high and rows of 14, room is 76 / 14 = 5, so 3 items
  // give 3 rows and 9 give 5. An empty box still drops one row.
  const int rows = std::max(1, std::min(GetCount(), room >= 1 ? room : 8));
  RECT list = ctrl::MakeRect(rc.left, rc.bottom, rc.right, rc.bottom + rows * rowHeight + 4);
  m_drop = std::make_unique<DropList>(*this);
  // A box with the vertical scroll style drops a list with the bar.
  m_drop->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP | (GetStyle() & WS_VSCROLL), list,
                   GetSafeHwnd(), 0);
  m_drop->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
  for (const CString& item : m_items) m_drop->AddString(item);
  m_drop->SetCurSel(m_cur);
  m_drop->ShowWindow(SW_SHOW);
  m_drop->SetFocus();
}

int CComboBox::ButtonWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }

// Text 12 high gives 12 + 4 + 2 = 18.
int CComboBox::ClosedHeight() const { return ctrl::TextHeight(m_font) + 2 * kFrame + 2; }

// Needed after creation and after each font change, since the closed height follows the font. The
// edit field covers the box up to the button; its width is held at 0 or more in a very narrow box.
void CComboBox::FitClosedHeight() {
  if (GetSafeHwnd() == nullptr || (GetStyle() & 0x3) == CBS_SIMPLE) return;
  RECT rc;
  GetClientRect(&rc);
  const int height = ClosedHeight();
  if (rc.bottom - rc.top != height) SetWindowPos(nullptr, 0, 0, rc.right - rc.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_edit) m_edit->MoveWindow(0, 0, std::max(0, static_cast<int>(rc.right - rc.left) - ButtonWidth() - 2), height);
}

void CComboBox::Paint(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  const bool enabled = IsWindowEnabled();
  dc.FillSolidRect(&rc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  RECT frame = rc;
  dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
  RECT button = ctrl::MakeRect(rc.right - 2 - ButtonWidth(), 2, rc.right - 2, rc.bottom - 2);
  dc.DrawFrameControl(&button, DFC_SCROLL, DFCS_SCROLLDOWN | (GetDroppedState() ? DFCS_PUSHED : 0));
  // An editable box shows its text through the edit field, so painting it here as well would draw
  // it twice.
  if (m_edit) return;
  RECT textRc = ctrl::MakeRect(3, 2, button.left - 1, rc.bottom - 2);
  const bool focused = ::GetFocus() == GetSafeHwnd();
  if (focused) dc.FillSolidRect(&textRc, GetSysColor(COLOR_HIGHLIGHT));
  ctrl::SelectFont(dc, m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(!enabled ? COLOR_GRAYTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT inner = textRc;
  inner.left += 1;
  dc.DrawText(GetBoxText(), &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The signed form lets a message pass -1 for no selection.
  const int iw = static_cast<int>(static_cast<LONG_PTR>(wParam));
  switch (message) {
    case WM_CREATE: {
      LRESULT r = CWnd::WindowProc(message, wParam, lParam);
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // Must be saved before FitClosedHeight shrinks the window, as ShowDropDown derives the list
      // height from it.
      if (cs != nullptr) m_droppedHeight = cs->cy;
      if (cs != nullptr && (cs->style & 0x3) == CBS_DROPDOWN) {
        m_edit = std::make_unique<CEdit>();
        RECT er = ctrl::MakeRect(0, 0, std::max(0, cs->cx - ButtonWidth() - 2), ClosedHeight());
        m_edit->Create(nullptr, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, er, GetSafeHwnd(), 1001);
      }
      FitClosedHeight();
      return r;
    }
    case WM_COMMAND:
      if (m_edit && reinterpret_cast<HWND>(lParam) == m_edit->GetSafeHwnd() && HIWORD(wParam) == EN_CHANGE) {
        ctrl::NotifyParent(GetSafeHwnd(), CBN_EDITCHANGE);
      }
      return 0;
    case CB_ADDSTRING:
      return AddString(CString(reinterpret_cast<const char*>(lParam)));
    case CB_DELETESTRING:
      return DeleteString(iw);
    case CB_RESETCONTENT:
      ResetContent();
      return 0;
    case CB_GETCOUNT:
      return GetCount();
    case CB_GETCURSEL:
      return m_cur;
    case CB_SETCURSEL:
      return SetCurSel(iw);
    case CB_GETLBTEXT:
      // The caller passes a pointer to a CString here, not to a character buffer as in the Windows
      // API.
      return lParam != 0 ? GetLBText(iw, *reinterpret_cast<CString*>(lParam)) : CB_ERR;
    case CB_SHOWDROPDOWN:
      ShowDropDown(wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return GetDroppedState() ? TRUE : FALSE;
    case WM_LBUTTONDOWN:
      SetFocus();
      ShowDropDown(!GetDroppedState());
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 || (message == WM_SYSKEYDOWN && wParam == VK_DOWN)) {
        ShowDropDown(!GetDroppedState());
      } else if (wParam == VK_UP) {
        // Choose rejects whatever falls outside the rows, so an empty box needs no test: Up gives
        // row 0 and Down gives -1, and both are ignored. With no selection in a filled box, either
        // key chooses row 0.
        Choose(std::max(0, m_cur - 1), true);
      } else if (wParam == VK_DOWN) {
        Choose(std::min(GetCount() - 1, m_cur + 1), true);
      } else if (message == WM_SYSKEYDOWN) {
        return CWnd::WindowProc(message, wParam, lParam);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETTEXT:
      if (m_edit) m_edit->SetWindowText(lParam != 0 ? CString(reinterpret_cast<const char*>(lParam)) : CString());
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // The text of a combo box is the text in its box.
      const CString text = GetBoxText();
      // Stores the box text as the window text, so the base class can answer both messages from
      // it. Calling CWnd directly bypasses the WM_SETTEXT case above, which would write to the
      // edit field.
      CWnd::WindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      return CWnd::WindowProc(message, wParam, lParam);
    }
    case WM_SETFONT:
      // The font must be in place before FitClosedHeight measures with it.
      m_font = reinterpret_cast<CFont*>(wParam);
      if (m_edit) m_edit->SendMessage(WM_SETFONT, wParam, lParam);
      FitClosedHeight();
      if (lParam != 0) Invalidate();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_SETFOCUS && m_edit) m_edit->SetFocus();
      ctrl::FocusChanged(*this, message, CBN_SETFOCUS, CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Invalidate(FALSE);
      return 0;
    case WM_DESTROY:
      // Drops the list without CBN_CLOSEUP or a change of focus, as the box itself is going away.
      m_drop.reset();
      return CWnd::WindowProc(message, wParam, lParam);
    default:
      if (const auto r = ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
