/*
 * Keeps a state and a text per row beside the list box's own rows and selection. A dialog gets
 * both arrays from GetItems, fills them, calls SetItems to rebuild the rows and calls GetItems
 * again to read the ticks. The space key and mouse presses reach ToggleItem, which changes the
 * stored state; DrawItem paints the tick from that state, not from the selection.
 */
#include "userdlg/UserManagerDlgTickList.h"

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "ui/VirtualKeys.h"

CTickListBox::~CTickListBox() = default;

void CTickListBox::SetItems(int) {
  ResetContent();
  for (const CString& text : m_texts) AddString(text);
  ShowStates();
}

void CTickListBox::ShowStates() {
  for (int i = 0; i < GetCount(); ++i) {
    const bool ticked = i < static_cast<int>(m_states.size()) && m_states[static_cast<size_t>(i)] == 1;
    if (IsMultiple()) SetSel(i, ticked);
  }
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CTickListBox::GetItems(std::vector<int>** states, std::vector<CString>** texts) {
  m_states.resize(m_texts.size(), 0);
  for (int i = 0; i < GetCount() && i < static_cast<int>(m_states.size()); ++i) {
    // GetSel is negative on an error, which counts as not ticked.
    m_states[static_cast<size_t>(i)] = GetSel(i) > 0 ? 1 : 0;
  }
  if (states != nullptr) *states = &m_states;
  if (texts != nullptr) *texts = &m_texts;
}

void CTickListBox::ToggleItem(int row) {
  if (row != GetCaretIndex() || row < 0 || row >= static_cast<int>(m_states.size())) return;
  int& state = m_states[static_cast<size_t>(row)];
  state = state == 1 ? 0 : 1;
  if (m_exclusiveFirst && state == 1) {
    for (size_t i = 0; i < m_states.size(); ++i) {
      // Ticking row 0 clears rows 1 and up; ticking row 3 clears row 0 alone.
      const bool cleared = row == 0 ? i != 0 : i == 0;
      if (!cleared) continue;
      m_states[i] = 0;
      if (IsMultiple()) SetSel(static_cast<int>(i), false);
    }
  }
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

LRESULT CTickListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    ToggleItem(GetCaretIndex());
    return CListBox::WindowProc(message, wParam, lParam);
  }
  if (message == WM_LBUTTONDOWN) {
    // The base class moves the caret to the clicked row, so the old one is noted first: a click on
    // another row only moves the caret there, and a second click flips the stored state.
    const int before = GetCaretIndex();
    const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
    ToggleItem(before);
    return result;
  }
  return CListBox::WindowProc(message, wParam, lParam);
}

void CTickListBox::DrawItem(DRAWITEMSTRUCT& dis) {
  CDC& dc = *dis.pDC;
  RECT rc = dis.rcItem;
  const int row = static_cast<int>(dis.itemID);
  // An empty list can ask for row -1, and the arrays may be shorter than the list.
  if (row < 0 || row >= static_cast<int>(m_states.size()) || row >= static_cast<int>(m_texts.size())) {
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    return;
  }
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  dc.FillSolidRect(&rc, selected ? RGB(0, 0, 128) : RGB(255, 255, 255));
  // The 16 x 16 tick box at (left + 2, top + 2).
  const int x = rc.left + 2;
  const int y = rc.top + 2;
  RECT box = ctrl::MakeRect(x, y, x + 16, y + 16);
  dc.FillSolidRect(&box, RGB(255, 255, 255));
  CBrush frame(RGB(0, 0, 0));
  dc.FrameRect(&box, &frame);
  if (m_states[static_cast<size_t>(row)] == 1) {
    CPen pen(PS_SOLID, 2, RGB(0, 128, 0));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(x + 3, y + 8);
    dc.LineTo(x + 6, y + 12);
    dc.LineTo(x + 13, y + 4);
    // The old pen must be back in the device context before the new one is destroyed at the end of
    // this block.
    dc.SelectObject(old);
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  RECT text = rc;
  // This is 2 pixels of margin, 16 of box and 2 of gap.
  text.left += 20;
  DrawRowText(dc, m_texts[static_cast<size_t>(row)], text);
}
