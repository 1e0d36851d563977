// Drawing of the history table: background, cell texts (several lines
// centred on the cell), the border rules, the scroll buttons of the storage
// blocks and the frame; while printing, every block shows the page being
// printed first.
#include <cstring>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawObj.h"
#include "tables/HisGrid.h"
#include "tables/TableData.h"
#include "ui/Window.h"

namespace {

// All bits set, which no RGB colour has; a cell with this back colour is not filled and shows the
// table's background.
constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
constexpr COLORREF kButtonTrack = 0xDDDDDD;

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length of the text without trailing blanks, tabs and line ends.
int LengthWithoutTrailingSpace(const CString& text) {
  int end = text.GetLength();
  while (end > 0 && IsTrailingSpace(text[end - 1])) --end;
  return end;
}

// "a\nb" has 2 lines and an empty text has 0, which gives the text box in DrawCells no height.
std::int32_t LineCount(const char* text, int length) {
  if (length <= 0) return 0;
  std::int32_t lines = 1;
  for (int i = 0; i < length; ++i)
    if (text[i] == '\n') ++lines;
  return lines;
}

// The pen of a border rule, made again only when the rule's pen differs from
// the one it was last made for.
class CRulePen {
public:
  // The pointer leads to the one pen held here, so a call with another LOGPEN replaces what it
  // points to. A failed creation is remembered as well: the same LOGPEN then gives null without a
  // new try.
  CPen* For(const LOGPEN& logPen) {
    if (!m_made || std::memcmp(&m_log, &logPen, sizeof(LOGPEN)) != 0) {
      m_ok = CreatePenFromLogPen(&m_pen, &logPen);
      m_log = logPen;
      m_made = true;
    }
    return m_ok ? &m_pen : nullptr;
  }

private:
  CPen m_pen;
  LOGPEN m_log{};
  // Needed because a zeroed m_log could equal a real LOGPEN, and the first call would then skip
  // making the pen.
  bool m_made = false;
  bool m_ok = false;
};

void RaisedButton(CDC* pDC, CRect rc) { pDC->DrawEdge(&rc, EDGE_RAISED, BF_RECT); }

void Triangle(CDC* pDC, POINT a, POINT b, POINT c) {
  const POINT points[3] = {a, b, c};
  pDC->Polygon(points, 3);
}

}  // namespace

// Paints from back to front: background, cells, rules, scroll buttons, then the outline, so that
// the outline lies on top.
void CHisGrid::Draw(CDC* pDC, IHisGridView* view) {
  const bool printing = pDC->IsPrinting();
  if (printing) {
    const std::int32_t page = m_pData ? m_pData->GetPageNumber() : 0;
    bool more = false;
    for (const auto& button : m_buttons) {
      // The screen page is put aside only before the first printed page. Later pages find the flag
      // set, as the blocks then hold printed rows.
      if (!m_bShowsPrintedPage) button->cell->KeepScreenPage();
      // ShowPage has to run for every block because it also fills the cells, so its call must not
      // be skipped once more is true.
      if (button->cell->ShowPage(*this, page)) more = true;
    }
    if (more && view) view->SetPrintMode(1);
    if (!m_buttons.empty()) {
      m_bShowsPrintedPage = 1;
      // Formulas and range cells sum the rows printed on this page, not
      // those the update pass before it saw.
      EvaluateCells(true);
    }
  }
  const int saved = pDC->SaveDC();
  pDC->SelectStockObject(NULL_PEN);
  pDC->SelectStockObject(NULL_BRUSH);
  // The frame as the device draws it: a stored frame of any size keeps the
  // inner edges within 32 bits.
  const CRect frame = DeviceRect(m_rcFrame);
  if (m_bBrush) {
    CRect fill(frame.left, frame.top, frame.right - 1, frame.bottom - 1);
    pDC->FillSolidRect(&fill, m_brush.lbColor);
  }
  // Declared at function level so that it outlives RestoreDC, which takes it out of the device
  // context. If it cannot be created, only the background is painted.
  CFont font;
  if (font.CreateFontIndirect(&m_font)) {
    pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    DrawCells(pDC);
    DrawRules(pDC);
    if (!printing) DrawScrollButtons(pDC);
    if (m_bPen) {
      CPen pen;
      if (CreatePenFromLogPen(&pen, &m_pen)) {
        pDC->SelectObject(&pen);
        // Rectangle fills with the selected brush, and DrawScrollButtons leaves the black one
        // selected; without this line the outline would cover the table in black.
        pDC->SelectStockObject(NULL_BRUSH);
        pDC->Rectangle(frame.left, frame.top, frame.right - 1, frame.bottom - 1);
      }
    }
  }
  // The fonts of this pass end here: nothing of them stays selected.
  pDC->RestoreDC(saved);
}

void CHisGrid::DrawCells(CDC* pDC) const {
  // Remembered so that a cell with its own font can hand the table's font back to the next cell.
  CGdiObject* tableFont = pDC->GetCurrentFont();
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      const CHisGridCell* cell = GetCell(r, c);
      // Cells with a negative merge id draw neither background, text nor rules.
      if (!cell || cell->m_nMergeId < 0) continue;
      const CRect rc = GetCellRect(r, c, false);
      if (cell->m_crBack != kNoColor) pDC->FillSolidRect(&rc, cell->m_crBack);
      pDC->SetTextColor(cell->m_crText);
      // The text without its trailing blanks, read in place.
      const char* text = cell->GetText().c_str();
      const int length = LengthWithoutTrailingSpace(cell->GetText());
      CFont* font = cell->DrawFont();
      const bool own = font != nullptr;
      if (own) pDC->SelectObject(font);
      // GetTextExtent measures the text as a single line, so its height times the line count is
      // the height of the block. It must follow the font selection above.
      const std::int32_t height = LineCount(text, length) * pDC->GetTextExtent(text, length).cy;
      // Two lines of 16 in a cell from 100 to 150 give half 16 and a box from 109 to 141. Four
      // lines would need 64, so half is held at 25 and the box ends at the cell's edges.
      const std::int32_t half = height > rc.Height() ? rc.Height() / 2 : height / 2;
      const std::int32_t middle = rc.top + rc.Height() / 2;
      CRect box(rc.left, middle - half, rc.right, middle + half);
      const unsigned align = cell->m_nAlign == 1 ? DT_CENTER : cell->m_nAlign == 2 ? DT_RIGHT : DT_LEFT;
      if (length > 0) pDC->DrawText(text, length, &box, align);
      if (own && tableFont) pDC->SelectObject(tableFont);
    }
  }
}

void CHisGrid::DrawRules(CDC* pDC) const {
  CRulePen rulePen;
  // The last row is left out, as is the last column in the loop below, so rules appear only
  // between cells.
  for (std::int32_t r = 0; r + 1 < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      const CHisGridCell* cell = GetCell(r, c);
      if (!cell || cell->m_nMergeId < 0 || cell->m_bottomBorder.lopnWidth.x <= 0) continue;
      CPen* pen = rulePen.For(cell->m_bottomBorder);
      if (!pen) continue;
      pDC->SelectObject(pen);
      const CRect rc = GetCellRect(r, c, false);
      pDC->MoveTo(rc.left, rc.bottom);
      pDC->LineTo(rc.right, rc.bottom);
      // Takes the rule pen out of the device context before rulePen remakes or destroys it.
      pDC->SelectStockObject(NULL_PEN);
    }
  }
  for (std::int32_t c = 0; c + 1 < GetColumnCount(); ++c) {
    for (std::int32_t r = 0; r < GetRowCount(); ++r) {
      const CHisGridCell* cell = GetCell(r, c);
      if (!cell || cell->m_nMergeId < 0 || cell->m_rightBorder.lopnWidth.x <= 0) continue;
      CPen* pen = rulePen.For(cell->m_rightBorder);
      if (!pen) continue;
      pDC->SelectObject(pen);
      const CRect rc = GetCellRect(r, c, false);
      pDC->MoveTo(rc.right, rc.top);
      pDC->LineTo(rc.right, rc.bottom);
      pDC->SelectStockObject(NULL_PEN);
    }
  }
}

// Leaves the black pen and brush selected; Draw sets its own before the outline.
void CHisGrid::DrawScrollButtons(CDC* pDC) const {
  pDC->SelectStockObject(BLACK_PEN);
  pDC->SelectStockObject(BLACK_BRUSH);
  // This one measure is the side of the square buttons and the width of the track, for upright and
  // level bars alike.
  const std::int32_t w = GetSystemMetrics(SM_CYHSCROLL);
  for (const auto& button : m_buttons) {
    const CRect b = DeviceRect(button->block);
    if (button->cell->m_bRecordsDown == 1) {
      CRect track(b.right - w, b.top, b.right, b.bottom);
      pDC->FillSolidRect(&track, kButtonTrack);
      const CRect up(b.right - w, b.top, b.right, b.top + w);
      const CRect down(b.right - w, b.bottom - w, b.right, b.bottom);
      RaisedButton(pDC, up);
      RaisedButton(pDC, down);
      const std::int32_t bw = up.Width();
      std::int32_t cx = up.left + bw / 2, cy = up.top + up.Height() / 2;
      // With bw 18 the base is 8 wide and lies 3 below the centre, with the tip 3 above it.
      Triangle(pDC, {cx - bw / 4, cy + bw / 6}, {cx + bw / 4, cy + bw / 6}, {cx, cy - bw / 6});
      cx = down.left + bw / 2;
      cy = down.top + down.Height() / 2;
      Triangle(pDC, {cx - bw / 4, cy - bw / 6}, {cx + bw / 4, cy - bw / 6}, {cx, cy + bw / 6});
    } else {
      CRect track(b.left, b.bottom - w, b.right, b.bottom);
      pDC->FillSolidRect(&track, kButtonTrack);
      const CRect left(b.left, b.bottom - w, b.left + w, b.bottom);
      const CRect right(b.right - w, b.bottom - w, b.right, b.bottom);
      RaisedButton(pDC, left);
      RaisedButton(pDC, right);
      const std::int32_t h = left.Height();
      std::int32_t cx = right.left + right.Width() / 2, cy = right.top + h / 2;
      Triangle(pDC, {cx - h / 6, cy - h / 4}, {cx - h / 6, cy + h / 4}, {cx + h / 6, cy});
      // Only cx changes, since both buttons share the same top and height.
      cx = left.left + left.Width() / 2;
      Triangle(pDC, {cx + h / 6, cy - h / 4}, {cx + h / 6, cy + h / 4}, {cx - h / 6, cy});
    }
  }
}
