/*
 * Keeps rows of text, each with a selected flag and owner data, and draws and scrolls them beside
 * a scroll bar of its own. WindowProc turns LB_ messages, keys and mouse input into calls of the
 * same methods that callers can use directly. m_caret is the current row (-1 for none) and m_top
 * the first row shown. Changes to the row count, the row height or the window size go through
 * UpdateScrollBar, which pulls m_top back into range. With multiple selection the caret moves
 * apart from the selected flags; otherwise SetCurSel moves both together.
 */
#include "widgets/CtrlList.h"

#include <algorithm>
#include <cstdint>

#include "widgets/ControlProc.h"
#include "widgets/CtrlScroll.h"
#include "gdi/Dc.h"
#include "widgets/DlgTemplate.h"
#include "gdi/GdiObjects.h"
#include "gdi/TextRenderer.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
// Pixels kept free on each side for the sunken edge; painting, hit testing and the bar's place all
// count from it.
constexpr int kBorder = 2;
constexpr UINT kVBarId = 1;
constexpr int kWheelRows = 3;  // rows per notch of the wheel
}

CListBox::CListBox() = default;
CListBox::~CListBox() = default;

int CListBox::AddString(const CString& text) { return InsertString(-1, text); }

int CListBox::InsertString(int index, const CString& text) {
  // An index out of range, such as the -1 from AddString, appends the row.
  if (index < 0 || index > GetCount()) index = GetCount();
  Row row;
  row.text = text;
  m_rows.insert(m_rows.begin() + index, row);
  // The caret stays with its row, not its number: with the caret on 2, an insert at 2 moves it to
  // 3.
  if (m_caret >= index) ++m_caret;
  UpdateScrollBar();
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return index;
}

int CListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return static_cast<int>(LB_ERR);
  m_rows.erase(m_rows.begin() + index);
  // Deleting the caret's own row leaves no current row; the caret does not pass to a neighbour.
  if (m_caret == index) {
    m_caret = -1;
  } else if (m_caret > index) {
    --m_caret;
  }
  UpdateScrollBar();
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return GetCount();
}

void CListBox::ResetContent() {
  m_rows.clear();
  m_caret = -1;
  m_top = 0;
  UpdateScrollBar();
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

int CListBox::GetText(int index, CString& text) const {
  // On a bad index the caller's text is left as it was, which is why the overload below returns an
  // empty string then.
  if (index < 0 || index >= GetCount()) return static_cast<int>(LB_ERR);
  text = m_rows[static_cast<size_t>(index)].text;
  return text.GetLength();
}

CString CListBox::GetText(int index) const {
  CString text;
  GetText(index, text);
  return text;
}

int CListBox::GetCurSel() const {
  if (IsMultiple()) return m_caret;
  // The caret alone is not a selection: LB_SETCARETINDEX can put it on a row that is not selected,
  // and the answer is then -1.
  if (m_caret >= 0 && m_caret < GetCount() && m_rows[static_cast<size_t>(m_caret)].selected) return m_caret;
  return -1;
}

int CListBox::SetCurSel(int index) {
  // An index past the end is refused before anything changes, so the old selection survives. A
  // negative one clears a single selection and also returns LB_ERR. With multiple selection no
  // flags change here, only the caret and the view.
  if (index >= GetCount()) return static_cast<int>(LB_ERR);
  if (!IsMultiple()) {
    for (Row& row : m_rows) row.selected = false;
  }
  if (index < 0) {
    if (!IsMultiple()) m_caret = -1;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    return static_cast<int>(LB_ERR);
  }
  if (!IsMultiple()) m_rows[static_cast<size_t>(index)].selected = true;
  m_caret = index;
  EnsureVisible(index);
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return index;
}

int CListBox::GetSel(int index) const {
  if (index < 0 || index >= GetCount()) return static_cast<int>(LB_ERR);
  return m_rows[static_cast<size_t>(index)].selected ? 1 : 0;
}

int CListBox::SetSel(int index, bool select) {
  if (!IsMultiple()) {
    // As the system's list: a single-selection list takes it as a current row.
    return SetCurSel(select ? index : -1);
  }
  // With multiple selection, -1 sets or clears the flag of all rows at once; the caret stays where
  // it is.
  if (index == -1) {
    for (Row& row : m_rows) row.selected = select;
  } else if (index < 0 || index >= GetCount()) {
    return static_cast<int>(LB_ERR);
  } else {
    m_rows[static_cast<size_t>(index)].selected = select;
  }
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return 0;
}

int CListBox::GetSelCount() const {
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.selected; }));
}

int CListBox::SetItemHeight(int height) {
  // Zero is refused, so it can stand for "no fixed height" in GetItemHeight, which then takes the
  // font's text height plus 2.
  if (height <= 0 || height > 255) return static_cast<int>(LB_ERR);
  m_itemHeight = height;
  UpdateScrollBar();
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return 0;
}

int CListBox::GetItemHeight() const {
  return m_itemHeight > 0 ? m_itemHeight : ctrl::TextHeight(m_font) + 2;
}

void CListBox::SetTabStops(const std::vector<int>& stops) {
  m_tabStops = stops;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

int CListBox::VisibleRows() const {
  RECT rc;
  GetClientRect(&rc);
  // Counts whole rows only: a client height of 100 leaves 96 inside the borders, which is 6 rows
  // of 15. The minimum of 1 keeps the page keys moving and the page size above zero in a tiny
  // window.
  return std::max(1, static_cast<int>(rc.bottom - rc.top - 2 * kBorder) / GetItemHeight());
}

// The top row that puts the last row at the bottom of the view: 14 for 20 rows with 6 visible, 0
// when they all fit.
int CListBox::LastTopIndex() const { return std::max(0, GetCount() - VisibleRows()); }

void CListBox::SetTopIndex(int index) { ScrollTo(index); }

void CListBox::ScrollTo(int top) {
  // Callers may pass any row, even a negative one, since the range is enforced here.
  top = std::max(0, std::min(top, LastTopIndex()));
  if (top == m_top) return;
  m_top = top;
  if (m_vbar) m_vbar->SetScrollPos(m_top);
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CListBox::EnsureVisible(int index) {
  if (GetSafeHwnd() == nullptr || index < 0) return;
  const int rows = VisibleRows();
  if (index < m_top) {
    ScrollTo(index);
  } else if (index >= m_top + rows) {
    // Scrolls just far enough to make the row the last whole one: with 6 rows visible from 0, row
    // 8 gives top 3 and shows rows 3 to 8.
    ScrollTo(index - rows + 1);
  }
}

bool CListBox::IsScrollBarShown() const {
  return m_vbar && m_vbar->GetSafeHwnd() != nullptr && (m_vbar->GetStyle() & WS_VISIBLE) != 0;
}

int CListBox::RowsRight() const {
  RECT rc;
  GetClientRect(&rc);
  const int right = rc.right - kBorder;
  // The bar lies over the client area, so rows give up its width while it is shown. Painting and
  // hit testing both use this edge and so agree.
  return IsScrollBarShown() ? std::max(kBorder, right - GetSystemMetrics(SM_CXVSCROLL)) : right;
}

void CListBox::UpdateScrollBar() {
  // Rows taken away may leave the view past the last full page.
  m_top = std::max(0, std::min(m_top, LastTopIndex()));
  // The clamp above comes first because a list without a bar needs it too.
  if (!m_vbar || m_vbar->GetSafeHwnd() == nullptr) return;
  RECT rc;
  GetClientRect(&rc);
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  const int left = std::max(kBorder, static_cast<int>(rc.right) - kBorder - width);
  m_vbar->MoveWindow(left, kBorder, std::max(0, static_cast<int>(rc.right) - kBorder - left),
                     std::max(0, static_cast<int>(rc.bottom) - 2 * kBorder), FALSE);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The range runs to the last row, not to the last top row, because the bar takes the page off
  // itself: 20 rows and a page of 6 give a last position of 19 - 6 + 1 = 14, the same as
  // LastTopIndex.
  info.nMax = std::max(0, GetCount() - 1);
  info.nPage = static_cast<UINT>(VisibleRows());
  info.nPos = m_top;
  m_vbar->SetScrollInfo(info, TRUE);
  const bool show = GetCount() > VisibleRows();
  // Acts only when the bar appears or goes, since the width left for the rows changes then and
  // they need repainting.
  if (show != IsScrollBarShown()) {
    m_vbar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    Invalidate(FALSE);
  }
}

void CListBox::OnScroll(WORD code) {
  if (!m_vbar) return;
  // An empty result means the code asks for no new position, and the view stays.
  if (const std::optional<int> top = m_vbar->FirstAfter(code, m_top, 0, LastTopIndex())) ScrollTo(*top);
}

// A positive delta scrolls up. Multiplying before dividing lets part of a notch count: 120 moves
// three rows, 40 moves one.
void CListBox::OnWheel(int delta) { ScrollTo(m_top - kWheelRows * delta / WHEEL_DELTA); }

bool CListBox::GetItemRect(int index, RECT* rect) const {
  if (index < 0 || index >= GetCount()) return false;
  RECT rc;
  GetClientRect(&rc);
  const int h = GetItemHeight();
  *rect = ctrl::MakeRect(kBorder, kBorder + (index - m_top) * h, RowsRight(), kBorder + (index - m_top + 1) * h);
  return true;
}

int CListBox::ItemFromPoint(POINT client) const {
  // Points on the top border, or at and beyond the rows' right edge, hit no row; the space under
  // the last row gives -1 below.
  if (client.y < kBorder || client.x >= RowsRight()) return -1;
  const int index = m_top + (client.y - kBorder) / GetItemHeight();
  return index < GetCount() ? index : -1;
}

void CListBox::Notify(WORD code) {
  // Focus changes are reported even without LBS_NOTIFY; the other codes need that style.
  if ((GetStyle() & LBS_NOTIFY) != 0 || code == LBN_SETFOCUS || code == LBN_KILLFOCUS) {
    ctrl::NotifyParent(GetSafeHwnd(), code);
  }
}

void CListBox::MoveCaret(int index, bool notify) {
  if (GetCount() == 0) return;
  // Lets the keys overshoot freely: a page down near the end stops at the last row, and Down with
  // no caret (-1) goes to row 0.
  index = std::max(0, std::min(index, GetCount() - 1));
  if (IsMultiple()) {
    // Moving the caret selects nothing in a multiple-selection list, so no LBN_SELCHANGE is sent.
    m_caret = index;
    EnsureVisible(index);
    Invalidate(FALSE);
    return;
  }
  // Compared with the selection rather than the caret, and before SetCurSel changes it, so
  // selecting the row again sends no notice.
  const bool changed = GetCurSel() != index;
  SetCurSel(index);
  if (changed && notify) Notify(LBN_SELCHANGE);
}

void CListBox::DrawRowText(CDC& dc, const CString& text, RECT rc) const {
  const DlgBaseUnits units = GetDialogBaseUnits(m_font);
  const int height = rc.bottom - rc.top;
  const int textTop = rc.top + (height - ctrl::TextHeight(m_font)) / 2;
  int x = rc.left;
  size_t stop = 0;
  int start = 0;
  // The loop runs one step past the last character so that the piece after the last tab, or a text
  // with no tab, is drawn too.
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i < text.GetLength() && text[i] != '\t') continue;
    dc.TextOut(x, textTop, text.c_str() + start, i - start);
    if (i == text.GetLength()) break;
    const int used = x - rc.left + ctrl::TextWidth(m_font, text.c_str() + start, i - start);
    int next = 0;
    while (stop < m_tabStops.size() && (next = m_tabStops[stop] * units.cx / 4) <= used) ++stop;
    if (stop < m_tabStops.size()) {
      x = rc.left + next;
      ++stop;
    } else {
      const int step = 8 * units.cx;  // default tab stops every 32 dialog units
      // Goes to the next multiple of the step: with a base width of 8 the step is 64, and a text
      // that has used 90 pixels continues at 128.
      x = rc.left + (used / step + 1) * step;
    }
    start = i + 1;
  }
}

void CListBox::DrawItem(DRAWITEMSTRUCT& dis) {
  ::SendMessage(GetParent(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void CListBox::Paint(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
  RECT frame = rc;
  dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
  RECT inner = ctrl::MakeRect(kBorder, kBorder, RowsRight(), rc.bottom - kBorder);
  // Undoes the clip, font, colours and background mode set below once the rows are drawn.
  dc.SaveDC();
  dc.IntersectClipRect(&inner);
  ctrl::SelectFont(dc, m_font);
  dc.SetBkMode(TRANSPARENT);
  const bool owner = (GetStyle() & LBS_OWNERDRAWFIXED) != 0;
  const bool focused = ::GetFocus() == GetSafeHwnd();
  for (int i = m_top; i < GetCount(); ++i) {
    RECT row;
    GetItemRect(i, &row);
    // Tests the row's top, not its bottom, so a last row that fits only in part is still drawn and
    // cut by the clip.
    if (row.top >= inner.bottom) break;
    const bool selected = m_rows[static_cast<size_t>(i)].selected;
    if (owner) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
      dis.itemID = static_cast<UINT>(i);
      // An owner-drawn row gets no highlight, text or focus frame here; its state bits tell the
      // parent what to show.
      dis.itemState = (selected ? ODS_SELECTED : 0) | (focused && i == m_caret ? ODS_FOCUS : 0);
      dis.hwndItem = GetSafeHwnd();
      dis.pDC = &dc;
      dis.rcItem = row;
      dis.itemData = m_rows[static_cast<size_t>(i)].data;
      DrawItem(dis);
      continue;
    }
    if (selected) dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
    dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT textRc = row;
    textRc.left += 2;
    DrawRowText(dc, m_rows[static_cast<size_t>(i)].text, textRc);
    if (focused && i == m_caret) dc.DrawFocusRect(&row);
  }
  dc.RestoreDC(-1);
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Read as signed so that an index of -1 arrives as -1 and not as a huge positive number.
  const int iw = static_cast<int>(static_cast<LONG_PTR>(wParam));
  switch (message) {
    case WM_CREATE: {
      // The base class handles creation first; the bar is then made as a child, only if the style
      // asks for one. It starts with an empty rectangle, and UpdateScrollBar gives it its place.
      const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      m_vbar.reset();
      if (cs != nullptr && (cs->style & WS_VSCROLL) != 0) {
        m_vbar = std::make_unique<CScrollBar>();
        m_vbar->Create(SBS_VERT, ctrl::MakeRect(0, 0, 0, 0), GetSafeHwnd(), kVBarId);
        UpdateScrollBar();
      }
      return result;
    }
    case WM_VSCROLL:
      if (m_vbar && reinterpret_cast<HWND>(lParam) == m_vbar->GetSafeHwnd()) {
        // Working the bar is working the list: it takes the focus, and
        // with it the wheel and the keys.
        if (::GetFocus() != GetSafeHwnd()) SetFocus();
        OnScroll(LOWORD(wParam));
      }
      return 0;
    case WM_MOUSEWHEEL:
      // The high word is unsigned; the cast brings back the sign, so 0xFF88 becomes -120, one
      // notch down.
      OnWheel(static_cast<std::int16_t>(HIWORD(wParam)));
      return 0;
    case WM_SETFONT: {
      // The rows' height follows the font.
      const LRESULT result = *ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, ctrl::NoPaint{});
      UpdateScrollBar();
      return result;
    }
    case LB_ADDSTRING:
      return AddString(CString(reinterpret_cast<const char*>(lParam)));
    case LB_INSERTSTRING:
      return InsertString(iw, CString(reinterpret_cast<const char*>(lParam)));
    case LB_DELETESTRING:
      return DeleteString(iw);
    case LB_RESETCONTENT:
      ResetContent();
      return 0;
    case LB_GETCOUNT:
      return GetCount();
    case LB_GETCURSEL:
      return GetCurSel();
    case LB_SETCURSEL:
      return SetCurSel(iw);
    case LB_GETSEL:
      return GetSel(iw);
    case LB_SETSEL:
      // The parameters are the other way round from the neighbouring messages: wParam holds the
      // flag and lParam the row.
      return SetSel(static_cast<int>(lParam), wParam != 0);
    case LB_GETSELCOUNT:
      return GetSelCount();
    case LB_GETTEXT:
      // lParam must point to a CString here, not to a character buffer as with the system's list
      // box.
      return lParam != 0 ? GetText(iw, *reinterpret_cast<CString*>(lParam)) : LB_ERR;
    case LB_GETTEXTLEN:
      return iw >= 0 && iw < GetCount() ? m_rows[static_cast<size_t>(iw)].text.GetLength() : LB_ERR;
    case LB_SETITEMDATA:
      if (iw < 0 || iw >= GetCount()) return LB_ERR;
      m_rows[static_cast<size_t>(iw)].data = lParam;
      return 0;
    case LB_GETITEMDATA:
      return iw >= 0 && iw < GetCount() ? m_rows[static_cast<size_t>(iw)].data : LB_ERR;
    case LB_SETITEMHEIGHT:
      // One height serves the whole list, so the row number in wParam is ignored.
      return SetItemHeight(static_cast<int>(lParam));
    case LB_GETITEMHEIGHT:
      return GetItemHeight();
    case LB_SETTABSTOPS: {
      const int* stops = reinterpret_cast<const int*>(lParam);
      // wParam is the number of stops. They are copied, so the sender's array need not outlive the
      // message.
      SetTabStops(stops != nullptr ? std::vector<int>(stops, stops + wParam) : std::vector<int>());
      return TRUE;
    }
    case LB_GETTOPINDEX:
      return m_top;
    case LB_SETTOPINDEX:
      SetTopIndex(iw);
      return 0;
    case LB_GETCARETINDEX:
      return m_caret;
    case LB_SETCARETINDEX:
      if (iw < 0 || iw >= GetCount()) return LB_ERR;
      // Moves the caret alone: no selection, scrolling or notice follows.
      m_caret = iw;
      Invalidate(FALSE);
      return 0;
    case LB_ITEMFROMPOINT:
      return ItemFromPoint(ctrl::PointOf(lParam));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus();
      const int index = ItemFromPoint(ctrl::PointOf(lParam));
      if (index >= 0) {
        if (IsMultiple()) {
          m_caret = index;
          // The second press of a double click arrives as WM_LBUTTONDBLCLK and does not toggle
          // again, so a double click flips the row once.
          if (message == WM_LBUTTONDOWN) {
            m_rows[static_cast<size_t>(index)].selected = !m_rows[static_cast<size_t>(index)].selected;
            Notify(LBN_SELCHANGE);
          }
          Invalidate(FALSE);
        } else {
          MoveCaret(index, true);
        }
      }
      // Sent after any LBN_SELCHANGE, so the parent already knows the selection when it hears of
      // the double click.
      if (message == WM_LBUTTONDBLCLK && index >= 0) Notify(LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      const int rows = VisibleRows();
      switch (wParam) {
        case VK_UP: MoveCaret(m_caret - 1, true); break;
        case VK_DOWN: MoveCaret(m_caret + 1, true); break;
        case VK_PRIOR: MoveCaret(m_caret - rows, true); break;
        case VK_NEXT: MoveCaret(m_caret + rows, true); break;
        case VK_HOME: MoveCaret(0, true); break;
        case VK_END: MoveCaret(GetCount() - 1, true); break;
        case VK_SPACE:
          // The caret may be -1, for instance after its row was deleted, and there is then nothing
          // to toggle.
          if (IsMultiple() && m_caret >= 0 && m_caret < GetCount()) {
            m_rows[static_cast<size_t>(m_caret)].selected = !m_rows[static_cast<size_t>(m_caret)].selected;
            Notify(LBN_SELCHANGE);
            Invalidate(FALSE);
          }
          break;
        default: break;
      }
      return 0;
    }
    case WM_GETDLGCODE:
      // Asks a dialog for the arrows and characters only; Tab, Enter and Escape stay with the
      // dialog.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ctrl::FocusChanged(*this, message, LBN_SETFOCUS, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      // The bar is a window of its own and has to be enabled or disabled along with the list.
      if (m_vbar) m_vbar->EnableWindow(wParam != 0 ? TRUE : FALSE);
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_SIZE:
      UpdateScrollBar();
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    default:
      // An empty result means the shared handler did not take the message, which then goes to the
      // base class.
      if (const auto r = ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
