/*
 * Edits one line of GBK text held in m_text, with the selection kept as two byte offsets, m_anchor
 * and m_caret. OnChar pairs a lead byte with the byte after it and hands characters to ReplaceSel.
 * ReplaceSel and DeleteSelection change a copy, set the offsets and pass the copy to SetText,
 * which updates the window text and notifies the parent. CaretChanged then scrolls and repaints,
 * and Paint draws from m_scrollStart on, stepping with NextPos.
 */
#include "widgets/CtrlEdit.h"

#include <algorithm>

#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "ui/Input.h"
#include "gdi/TextRenderer.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
constexpr int kMargin = 3;  // pixels between the frame and the text
}

CEdit::~CEdit() = default;

CBrush* CEdit::CtlColor(CDC*) { return nullptr; }

BOOL CEdit::PreCreateWindow(CREATESTRUCT& cs) {
  // A mask character set before creation is kept; the asterisk is the default for a password style
  // without one.
  if ((cs.style & ES_PASSWORD) != 0 && m_passwordChar == 0) m_passwordChar = '*';
  return CWnd::PreCreateWindow(cs);
}

void CEdit::GetSel(int* start, int* end) const {
  if (start != nullptr) *start = std::min(m_anchor, m_caret);
  if (end != nullptr) *end = std::max(m_anchor, m_caret);
}

void CEdit::SetSel(int start, int end) {
  const int length = m_text.GetLength();
  if (start < 0) {  // -1 removes the selection and keeps the caret
    m_anchor = m_caret;
  } else {
    // An end of -1 means the end of the text, so SetSel(0, -1) selects everything and leaves the
    // caret at the end.
    if (end < 0 || end > length) end = length;
    m_anchor = std::min(start, length);
    m_caret = end;
  }
  CaretChanged();
}

CString CEdit::GetShownText() const {
  if (m_passwordChar == 0) return m_text;
  // One mask character per character, not per byte.
  int characters = 0;
  for (int i = 0; i < m_text.GetLength(); i = NextPos(i)) ++characters;
  return CString(m_passwordChar, characters);
}

int CEdit::PrevPos(int pos) const {
  // Walk from the start so that a trail byte is never taken for a lead byte.
  int prev = 0;
  // With one double-byte character followed by a letter, position 3 visits the starts 0 and 2 and
  // gives 2.
  for (int i = 0; i < pos; i = NextPos(i)) prev = i;
  return pos <= 0 ? 0 : prev;
}

int CEdit::NextPos(int pos) const {
  const int length = m_text.GetLength();
  if (pos >= length) return length;
  // A lead byte with nothing after it counts as one byte, so the step stays within the text.
  if (ctrl::IsLeadByte(static_cast<unsigned char>(m_text[pos])) && pos + 1 < length) return pos + 2;
  return pos + 1;
}

void CEdit::SetText(const CString& text, bool notify) {
  m_text = text;
  // The base class is called directly, because this class's own WM_SETTEXT handling would move the
  // caret to the end and reset the scroll position.
  CWnd::WindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_text.c_str()));
  if (notify) ctrl::NotifyParent(GetSafeHwnd(), EN_CHANGE);
}

void CEdit::DeleteSelection() {
  int start = 0;
  int end = 0;
  GetSel(&start, &end);
  if (start == end) return;
  CString text = m_text;
  text.Delete(start, end - start);
  // The offsets are set before SetText, since the parent is notified from inside it and may ask
  // for the selection.
  m_anchor = m_caret = start;
  SetText(text, true);
}

void CEdit::ReplaceSel(const CString& insert) {
  if ((GetStyle() & ES_READONLY) != 0) return;
  int start = 0;
  int end = 0;
  GetSel(&start, &end);
  CString text = m_text;
  text.Delete(start, end - start);
  // The limit is in bytes and is tested with the selection already taken out; an insert that is
  // too long is refused whole. With a limit of 10, a full field and 2 bytes selected, 2 new bytes
  // fit and 3 do not.
  if (text.GetLength() + insert.GetLength() > m_limit) {
    ctrl::NotifyParent(GetSafeHwnd(), EN_MAXTEXT);
    return;
  }
  text.Insert(start, insert.c_str());
  m_anchor = m_caret = start + insert.GetLength();
  SetText(text, true);
  CaretChanged();
}

void CEdit::OnChar(unsigned char c) {
  if ((GetStyle() & ES_READONLY) != 0) return;
  // The second byte is taken before the tests below, because a GBK trail byte can have the value
  // of an ASCII letter and must not be case-converted.
  if (m_pendingLead) {
    m_pendingLead = false;
    char pair[3] = {static_cast<char>(m_lead), static_cast<char>(c), 0};
    ReplaceSel(CString(pair, 2));
    return;
  }
  if (c == VK_BACK) {
    int start = 0;
    int end = 0;
    GetSel(&start, &end);
    if (start == end) {
      if (start == 0) return;
      // With nothing selected, Backspace selects the character before the caret, so both bytes of
      // a double-byte character go together.
      m_anchor = PrevPos(start);
      m_caret = start;
    }
    DeleteSelection();
    CaretChanged();
    return;
  }
  if (c < 0x20 || c == 0x7F) return;  // other control characters are not text
  if (ctrl::IsLeadByte(c)) {
    m_pendingLead = true;
    m_lead = c;
    return;
  }
  DWORD style = GetStyle();
  if ((style & ES_NUMBER) != 0 && (c < '0' || c > '9')) return;
  char ch = static_cast<char>(c);
  if ((style & ES_UPPERCASE) != 0 && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  if ((style & ES_LOWERCASE) != 0 && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  ReplaceSel(CString(ch));
}

void CEdit::OnKeyDown(UINT vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const int length = m_text.GetLength();
  switch (vk) {
    case VK_DELETE: {
      // DeleteSelection does not look at the style, so its callers have to turn away a read-only
      // field first.
      if ((GetStyle() & ES_READONLY) != 0) return;
      if (m_anchor == m_caret) {
        if (m_caret >= length) return;
        m_anchor = NextPos(m_caret);
      }
      DeleteSelection();
      CaretChanged();
      return;
    }
    case VK_LEFT:
      // Without Shift a selection collapses to its left end: with bytes 2 to 5 selected, the caret
      // goes to 2.
      m_caret = (!shift && m_anchor != m_caret) ? std::min(m_anchor, m_caret) : PrevPos(m_caret);
      break;
    case VK_RIGHT:
      m_caret = (!shift && m_anchor != m_caret) ? std::max(m_anchor, m_caret) : NextPos(m_caret);
      break;
    case VK_HOME:
      m_caret = 0;
      break;
    case VK_END:
      m_caret = length;
      break;
    default:
      return;
  }
  // Leaving the anchor where it was while Shift is held is what extends the selection.
  if (!shift) m_anchor = m_caret;
  CaretChanged();
}

int CEdit::ShownWidth(int from, int to) const {
  if (to <= from) return 0;
  if (m_passwordChar != 0) {
    int characters = 0;
    for (int i = from; i < to; i = NextPos(i)) ++characters;
    CString mask(m_passwordChar, characters);
    return ctrl::TextWidth(m_font, mask.c_str(), mask.GetLength());
  }
  return ctrl::TextWidth(m_font, m_text.c_str() + from, to - from);
}

void CEdit::ScrollToCaret() {
  RECT rc;
  GetClientRect(&rc);
  const int room = std::max(1, static_cast<int>(rc.right - rc.left) - 2 * kMargin);
  if (m_caret < m_scrollStart) m_scrollStart = m_caret;
  // Drops characters at the left until the text up to the caret fits; reaching the caret ends the
  // loop even in a very narrow field.
  while (m_scrollStart < m_caret && ShownWidth(m_scrollStart, m_caret) > room) {
    m_scrollStart = NextPos(m_scrollStart);
  }
}

void CEdit::CaretChanged() {
  if (GetSafeHwnd() == nullptr) return;
  ScrollToCaret();
  Invalidate(FALSE);
}

void CEdit::Paint(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  const bool enabled = IsWindowEnabled();
  const bool readOnly = (GetStyle() & ES_READONLY) != 0;
  CBrush* own = CtlColor(&dc);
  if (own != nullptr) {
    dc.FillRect(&rc, own);
  } else {
    dc.FillSolidRect(&rc, GetSysColor(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  // CtlColor may have set its text colour into the DC, so with a brush of its own the colour is
  // read back from there.
  const COLORREF textColor =
      own != nullptr ? dc.GetTextColor() : GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  RECT frame = rc;
  dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
  ctrl::SelectFont(dc, m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(textColor);
  const int textHeight = ctrl::TextHeight(m_font);
  const int y = (rc.bottom - rc.top - textHeight) / 2;
  int x = kMargin;
  int selStart = 0;
  int selEnd = 0;
  GetSel(&selStart, &selEnd);
  const bool focused = ::GetFocus() == GetSafeHwnd();
  RECT inner = ctrl::MakeRect(kMargin - 1, 2, rc.right - 2, rc.bottom - 2);
  dc.SaveDC();
  dc.IntersectClipRect(&inner);
  for (int i = m_scrollStart; i < m_text.GetLength();) {
    const int next = NextPos(i);
    CString piece = m_passwordChar != 0 ? CString(m_passwordChar) : m_text.Mid(i, next - i);
    const int w = ctrl::TextWidth(m_font, piece.c_str(), piece.GetLength());
    // The selection is highlighted while the field has the focus, though the offsets are kept
    // without it.
    const bool selected = focused && i >= selStart && i < selEnd;
    if (selected) {
      dc.FillSolidRect(x, y, w, textHeight, GetSysColor(COLOR_HIGHLIGHT));
      dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    dc.TextOut(x, y, piece);
    if (selected) dc.SetTextColor(textColor);
    x += w;
    i = next;
    if (x > rc.right) break;
  }
  // The caret is part of the painted picture, which is why each caret move has to invalidate the
  // field.
  if (focused && selStart == selEnd) {
    const int cx = kMargin + ShownWidth(m_scrollStart, m_caret);
    dc.FillSolidRect(cx, y, 1, textHeight, GetSysColor(COLOR_WINDOWTEXT));
  }
  dc.RestoreDC(-1);
}

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
      OnChar(static_cast<unsigned char>(wParam & 0xFF));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam));
      return 0;
    case WM_SETTEXT: {
      m_text = lParam != 0 ? CString(reinterpret_cast<const char*>(lParam)) : CString();
      m_anchor = m_caret = m_text.GetLength();
      m_scrollStart = 0;
      LRESULT r = CWnd::WindowProc(message, wParam, lParam);
      CaretChanged();
      return r;
    }
    case EM_GETSEL: {
      int start = 0;
      int end = 0;
      GetSel(&start, &end);
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = start;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = end;
      return MAKELONG(start, end);
    }
    case EM_SETSEL:
      SetSel(static_cast<int>(static_cast<LONG_PTR>(wParam)), static_cast<int>(lParam));
      return 0;
    case EM_REPLACESEL:
      ReplaceSel(lParam != 0 ? CString(reinterpret_cast<const char*>(lParam)) : CString());
      return 0;
    case EM_LIMITTEXT:
      // Zero restores the default limit.
      m_limit = wParam == 0 ? 30000 : static_cast<int>(wParam);
      return 0;
    case EM_SETPASSWORDCHAR:
      SetPasswordChar(static_cast<char>(wParam));
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(m_passwordChar);
    case EM_SETREADONLY:
      ModifyStyle(wParam != 0 ? 0 : ES_READONLY, wParam != 0 ? ES_READONLY : 0);
      Invalidate();
      return TRUE;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A lead byte still waiting for its partner is dropped, so it cannot join a byte typed after
      // the focus returns.
      if (message == WM_KILLFOCUS) m_pendingLead = false;
      ctrl::FocusChanged(*this, message, EN_SETFOCUS, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus();
      return 0;
    case WM_ENABLE:
      Invalidate();
      return 0;
    default:
      if (const auto r = ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
