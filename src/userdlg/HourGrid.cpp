/*
 * Draws a CHourGridModel as a scrollable grid and turns mouse presses into cell flips.
 * RecalcLayout measures the titles and derives the sizes that HitTest, Scroll and Paint share, so
 * it has to run after a change of titles or font. Changes to the model made through this window
 * repaint it; changes made directly through Model() do not, and the caller must then recalculate
 * and invalidate.
 */
#include "userdlg/HourGrid.h"

#include <algorithm>

#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "gdi/TextRenderer.h"
#include "ui/WindowDc.h"

namespace {
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;

// Escapement is in tenths of a degree, so 450 slants the text by 45 degrees.
std::unique_ptr<CFont> MakeFont(const CString& face, int height, int weight, int escapement) {
  auto font = std::make_unique<CFont>();
  font->CreateFont(height, 0, escapement, escapement, weight, 0, 0, 0, 1, 0, 0, 0, 0, face.c_str());
  return font;
}
}  // namespace

CGridCtrl::CGridCtrl() = default;
CGridCtrl::~CGridCtrl() = default;

// Existing fonts are kept, which makes repeated layout runs cheap; a new face or size takes effect
// only after DropFonts.
void CGridCtrl::CreateFonts() {
  if (m_titleFont) return;
  m_titleFont = MakeFont(m_fontFace, m_fontSize, 400, 0);
  m_slantFont = MakeFont(m_fontFace, m_fontSize + 7, 200, 450);
}

void CGridCtrl::DropFonts() {
  m_titleFont.reset();
  m_slantFont.reset();
}

void CGridCtrl::SetFontName(const CString& face) {
  m_fontFace = face;
  // Has to precede Changed, whose layout run would otherwise measure with the old fonts.
  DropFonts();
  Changed();
}

void CGridCtrl::SetFontSize(int size) {
  m_fontSize = size;
  DropFonts();
  Changed();
}

void CGridCtrl::RecalcLayout() {
  CreateFonts();
  CDC dc;
  dc.SelectObject(m_titleFont.get());
  int w = 0;
  for (int r = 0; r < m_model.GetRowCount(); ++r) w = std::max(w, static_cast<int>(dc.GetTextExtent(m_model.GetRowTitle(r)).cx));
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  const int a = std::max(1, static_cast<int>(tm.tmAveCharWidth));
  const int h = std::max(1, static_cast<int>(tm.tmHeight));
  dc.SelectObject(m_slantFont.get());
  int c = 0;
  for (int i = 0; i < m_model.GetColumnCount(); ++i) {
    c = std::max(c, static_cast<int>(dc.GetTextExtent(m_model.GetColumnTitle(i)).cx));
  }
  // With a widest column title of 60, a widest row title of 50 and an average character width of
  // 7, the header is 67 high and the row header 64 wide.
  m_headerHeight = c + a;
  m_rowHeaderWidth = w + 2 * a;
  // A text height of 16 gives cells 41 wide and rows 21 high.
  m_cellWidth = h + 25;
  m_rowHeight = m_cellWidth - 20;
  // The header height is added to the width because the last slanted separator leans that far to
  // the right of the grid.
  m_totalWidth = m_rowHeaderWidth + m_cellWidth * m_model.GetColumnCount() + m_headerHeight +
                 GetSystemMetrics(SM_CXVSCROLL);
  m_totalHeight = m_headerHeight + m_rowHeight * m_model.GetRowCount() + GetSystemMetrics(SM_CYHSCROLL);
  RECT rc;
  GetClientRect(&rc);
  // The largest offset is what does not fit in the client area; if everything fits the difference
  // is negative and the offset becomes 0.
  m_scrollX = std::max(0, std::min(m_scrollX, m_totalWidth - static_cast<int>(rc.right)));
  m_scrollY = std::max(0, std::min(m_scrollY, m_totalHeight - static_cast<int>(rc.bottom)));
}

// Column and row are found independently, so a point in the header can give a column with row -1.
// With a row header of 64, cells 41 wide and no scrolling, x = 150 gives (150 - 64) / 41 = column
// 2.
void CGridCtrl::HitTest(POINT pt, int* column, int* row) const {
  *column = -1;
  *row = -1;
  // The sizes are 0 until the first layout run; this avoids a division by zero.
  if (m_cellWidth <= 0 || m_rowHeight <= 0) return;
  if (pt.x >= m_rowHeaderWidth) {
    const int col = (pt.x - m_rowHeaderWidth + m_scrollX) / m_cellWidth;
    if (col < m_model.GetColumnCount()) *column = col;
  }
  if (pt.y >= m_headerHeight) {
    const int r = (pt.y - m_headerHeight + m_scrollY) / m_rowHeight;
    if (r < m_model.GetRowCount()) *row = r;
  }
}

// Without a window nothing is measured, so a grid filled before its window exists needs a
// RecalcLayout call afterwards.
void CGridCtrl::Changed() {
  if (GetSafeHwnd() == nullptr) return;
  RecalcLayout();
  Invalidate(FALSE);
}

bool CGridCtrl::ToggleCell(int column, int row) {
  // The model refuses a column or row of -1, so a press outside the cells changes nothing and
  // causes no repaint.
  if (!m_model.ToggleCell(column, row)) return false;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return true;
}

bool CGridCtrl::AddColumn(const CString& title, bool redraw) {
  const bool added = m_model.AddColumn(title);
  // With redraw false several columns can be added in a row, but the layout stays stale until
  // RecalcLayout runs.
  if (added && redraw) Changed();
  return added;
}

bool CGridCtrl::RemoveColumn(const CString& title) {
  const bool removed = m_model.RemoveColumn(title);
  if (removed) Changed();
  return removed;
}

void CGridCtrl::Scroll(bool vertical, WORD code, int thumb) {
  RECT rc;
  GetClientRect(&rc);
  int& pos = vertical ? m_scrollY : m_scrollX;
  const int page = vertical ? rc.bottom : rc.right;
  const int total = vertical ? m_totalHeight : m_totalWidth;
  switch (code) {
    case SB_LINEUP: pos -= m_cellWidth; break;
    case SB_LINEDOWN: pos += m_cellWidth; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    // Other scroll codes leave both position and picture alone.
    default: return;
  }
  // With a total of 500 and a page of 300 the position stays within 0 to 200. The inner max keeps
  // the upper limit from going negative when the window is larger than the grid.
  pos = std::max(0, std::min(pos, std::max(0, total - page)));
  Invalidate(FALSE);
}

void CGridCtrl::Paint(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
  // Before the first layout run only the background is drawn.
  if (m_cellWidth <= 0) return;
  CPen pen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  CPen* oldPen = dc.SelectObject(&pen);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  const int ox = -m_scrollX;
  const int oy = -m_scrollY;
  const int cols = m_model.GetColumnCount();
  const int rows = m_model.GetRowCount();
  const int gridRight = ox + m_rowHeaderWidth + cols * m_cellWidth;
  const int gridBottom = oy + m_headerHeight + rows * m_rowHeight;
  // Column headers: a 45-degree separator and the slanted title.
  for (int c = 0; c <= cols; ++c) {
    const int x = ox + m_rowHeaderWidth + c * m_cellWidth;
    dc.MoveTo(x, oy + m_headerHeight);
    dc.LineTo(x + m_headerHeight, oy);
    // There is one separator more than there are columns, and the last one has no title.
    if (c == cols) break;
    CFont slant;
    slant.CreateFont(18, 0, 450, 450, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Arial");
    CFont* oldFont = dc.SelectObject(&slant);
    const int th = 18;
    dc.TextOut(x + m_cellWidth - th, oy + m_headerHeight - th / 2, m_model.GetColumnTitle(c));
    dc.SelectObject(oldFont);
  }
  // Row headers and the grid lines.
  CFont* oldFont = dc.SelectObject(m_titleFont.get());
  for (int r = 0; r < rows; ++r) {
    const int y = oy + m_headerHeight + r * m_rowHeight;
    dc.TextOut(ox + 5, y + 2, m_model.GetRowTitle(r));
    dc.MoveTo(ox, y + m_rowHeight);
    dc.LineTo(gridRight, y + m_rowHeight);
  }
  dc.SelectObject(oldFont);
  dc.MoveTo(ox, oy + m_headerHeight);
  dc.LineTo(gridRight, oy + m_headerHeight);
  for (int c = 0; c <= cols; ++c) {
    const int x = ox + m_rowHeaderWidth + c * m_cellWidth;
    dc.MoveTo(x, oy + m_headerHeight);
    dc.LineTo(x, gridBottom);
  }
  // Ticks, centred in their cells.
  CPen tick(PS_SOLID, 2, RGB(0, 128, 0));
  dc.SelectObject(&tick);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (m_model.GetCell(c, r) != 1) continue;
      // The tick occupies a 32 by 16 box: in a cell of 41 by 21 it starts 4 pixels in and 2 down.
      const int x = ox + m_rowHeaderWidth + c * m_cellWidth + (m_cellWidth - 32) / 2;
      const int y = oy + m_headerHeight + r * m_rowHeight + (m_rowHeight - 16) / 2;
      dc.MoveTo(x + 10, y + 8);
      dc.LineTo(x + 14, y + 13);
      dc.LineTo(x + 22, y + 3);
    }
  }
  // Both pens are locals, so the DC must let go of them before they are destroyed on return.
  dc.SelectObject(oldPen);
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      int column = -1;
      int row = -1;
      HitTest(ctrl::PointOf(lParam), &column, &row);
      ToggleCell(column, row);
      return CWnd::WindowProc(message, wParam, lParam);
    }
    case WM_MOUSEMOVE:
      // The focus follows the mouse into the grid; the test avoids setting it again on each move.
      if (::GetFocus() != GetSafeHwnd()) SetFocus();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The thumb position travels in 16 bits and is read as signed; Scroll clamps a negative one
      // to 0.
      Scroll(message == WM_VSCROLL, LOWORD(wParam), static_cast<std::int16_t>(HIWORD(wParam)));
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_PAINT: {
      CPaintDC dc(GetSafeHwnd());
      // Drawn into a memory picture first and copied in one piece.
      RECT rc;
      GetClientRect(&rc);
      CDC memory;
      memory.CreateCompatibleDC(&dc);
      CBitmap bitmap;
      // A window with an empty client area still gets a bitmap of at least one pixel each way.
      bitmap.CreateCompatibleBitmap(&dc, std::max(1, static_cast<int>(rc.right)), std::max(1, static_cast<int>(rc.bottom)));
      CBitmap* old = memory.SelectObject(&bitmap);
      Paint(memory);
      dc.BitBlt(0, 0, rc.right, rc.bottom, &memory, 0, 0, SRCCOPY);
      // The bitmap is destroyed before the memory DC, being declared after it, so it must be
      // deselected first.
      memory.SelectObject(old);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background as erased: Paint fills the whole client area anyway, and a separate
      // erase would flicker.
      return 1;
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
