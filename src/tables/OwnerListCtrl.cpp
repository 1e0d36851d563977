/*
 * Keeps the rows and columns of a list, decides which scroll bars it needs and repaints the parts
 * that changed. Changes set bits through MarkPart; the inherited DrawTo then calls Draw, which
 * paints the marked parts into the memory bitmap and clears the bits. Layout derives the page size
 * and both bars from the row height, column widths and row count, so it has to follow a change to
 * one of these. Mouse input goes to the list's own handlers first and then to the bars, whose
 * positions are read back as top row and horizontal offset.
 */
#include "tables/OwnerListCtrl.h"

#include <algorithm>

#include "gdi/Region.h"
#include "gdi/TextRenderer.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "ui/Window.h"
#include "ui/WindowDc.h"

namespace {

constexpr std::uint32_t kHoldBackMs = 500;
constexpr std::int32_t kBorderSlack = 3;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A font made from a description and selected for the scope.
class CScopedFont {
public:
  // When the font cannot be made, m_pOld stays null: the DC keeps its current font and the
  // destructor has nothing to undo.
  CScopedFont(CDC* pDC, const LOGFONT& lf) : m_pDC(pDC) {
    if (m_font.CreateFontIndirect(&lf)) m_pOld = m_pDC->SelectObject(static_cast<CGdiObject*>(&m_font));
  }
  ~CScopedFont() {
    // The destructor body runs before m_font is destroyed, so the font is out of the DC by the
    // time it is deleted.
    if (m_pOld) m_pDC->SelectObject(m_pOld);
  }
  CScopedFont(const CScopedFont&) = delete;
  CScopedFont& operator=(const CScopedFont&) = delete;

private:
  CDC* m_pDC;
  CFont m_font;
  CGdiObject* m_pOld = nullptr;
};

LOGFONT SystemFontDescription() {
  LOGFONT lf = DefaultLogFont();
  CGdiObject* stock = GetStockObject(SYSTEM_FONT);
  if (stock && stock->GetObjectType() == OBJ_FONT) static_cast<CFont*>(stock)->GetLogFont(&lf);
  lf.lfQuality = 0;
  return lf;
}

}  // namespace

COwnerListCtrl::COwnerListCtrl() : m_nScrollBarWidth(GetSystemMetrics(SM_CXVSCROLL)) {}

// Inside a destructor the call resolves to this class's version, which frees the rows, both bars
// and the list's bitmap. The base destructor then finds m_bCreated at 0 and does not free the
// bitmap twice.
COwnerListCtrl::~COwnerListCtrl() { DestroyMemoryBitmap(); }

// The part number is a bit position, not a mask: LIST_PART_HBAR (5) sets bit value 32 and
// LIST_PART_ALL (0) sets 1. LIST_PART_ALL does not set the other bits, so code that reads the
// flags has to test for it separately.
void COwnerListCtrl::MarkPart(std::int32_t part) {
  m_nParts |= 1 << part;
  m_bDirty = 1;
}

void COwnerListCtrl::SetDirty() { MarkPart(LIST_PART_ALL); }

// The rectangle grows by the list and its created bars whether or not they are dirty; the return
// value alone tells whether something needs painting.
bool COwnerListCtrl::GetDirtyRect(CRect& rc) const {
  bool dirty = COwnerDrawPart::GetDirtyRect(rc);
  // The bars lie inside the list: their rectangles are placed at the
  // list's origin too.
  for (const COwnerScrollBar* bar : {&m_vBar, &m_hBar}) {
    if (!bar->IsCreated()) continue;
    CRect barRect = bar->GetPlacedRect();
    barRect.OffsetRect(m_origin.x, m_origin.y);
    CRect united = rc;
    if (united.IsRectEmpty()) {
      united = barRect;
    } else {
      united = CRect::Union(rc, barRect);
    }
    rc = united;
    dirty = bar->IsDirty() || dirty;
  }
  return dirty;
}

void COwnerListCtrl::FreeRows() { m_rows.clear(); }

void COwnerListCtrl::DestroyMemoryBitmap() {
  FreeRows();
  m_vBar.DestroyMemoryBitmap();
  m_hBar.DestroyMemoryBitmap();
  COwnerDrawPart::DestroyMemoryBitmap();
}

void COwnerListCtrl::MeasureRowHeight() {
  CClientDC dc(m_hOwner);
  CScopedFont font(&dc, m_titleFont);
  const SIZE size = dc.GetTextExtent(GbkFromUtf8("时间"));
  // The height is cut to whole pixels: a text 16 high gives 16 * 1.1 + 4 = 21.6, so rows of 21.
  // The title row has the same height.
  m_nRowHeight = static_cast<std::int32_t>(size.cy * 1.1 + 4);
}

bool COwnerListCtrl::CreateMemoryBitmap(std::int32_t width, std::int32_t height) {
  // This block is skipped on first creation, when the fonts are not set yet; CreateList measures
  // and marks by itself. On a later resize the height must be measured before the base call, which
  // may run Layout and divide by it. Setting the draw count to 0 lets the next paint through
  // without a wait.
  if (m_bCreated && m_hOwner && ::IsWindow(m_hOwner)) {
    MeasureRowHeight();
    MarkPart(LIST_PART_ALL);
    MarkPart(LIST_PART_ALL_ROWS);
    m_nDrawCount = 0;
  }
  return COwnerDrawPart::CreateMemoryBitmap(width, height);
}

bool COwnerListCtrl::CreateList(const CRect& rc, const std::vector<CString>& titles, HWND owner) {
  if (m_bCreated) return false;
  // The Layout call made inside Create returns early, as m_bCreated is still 0. That is why Layout
  // is called again at the end, once columns, fonts and row height are known.
  if (!Create(rc, owner)) return false;
  m_titleFont = SystemFontDescription();
  m_rowFont = m_titleFont;
  m_titles = titles;
  m_nColumnCount = static_cast<std::int32_t>(titles.size());
  // Whole-pixel division keeps the columns within the list, so it starts without a horizontal bar:
  // a width of 400 with 3 columns gives 133 each, 399 together.
  m_widths.assign(titles.size(), m_nColumnCount > 0 ? m_rect.Width() / m_nColumnCount : 0);
  m_lefts.assign(titles.size(), 0);
  ComputeLefts();
  m_bTitleShown = m_nColumnCount > 0 ? 1 : 0;
  MeasureRowHeight();
  m_nPage = std::max(m_nPage, 0);
  FreeRows();
  MarkPart(LIST_PART_ALL);
  Layout();
  return true;
}

void COwnerListCtrl::ComputeLefts() {
  for (size_t i = 0; i < m_lefts.size(); ++i) m_lefts[i] = i == 0 ? 0 : m_lefts[i - 1] + m_widths[i - 1];
}

std::int32_t COwnerListCtrl::ContentRight() const {
  if (m_nColumnCount <= 0) return 0;
  return m_lefts.back() + m_widths.back();
}

std::int32_t COwnerListCtrl::ContentWidth() const {
  if (m_nColumnCount <= 0) return 0;
  return ContentRight() - m_lefts.front();
}

// Brings a bar to the given place and range, making it if it does not exist. The rectangle is in
// the list's local coordinates, so a bar's origin is relative to the list and not to the owner
// window. For an existing bar SetScrollInfo follows Move, because it computes the buttons and
// track from the bar's current size. The line step is set at creation only.
void COwnerListCtrl::PlaceBar(COwnerScrollBar& bar, const CRect& rc, std::int32_t orientation, std::int32_t pos,
                              std::int32_t total, std::int32_t page, std::int32_t lineStep) {
  if (bar.IsCreated()) {
    if (bar.GetPlacedRect() != rc) bar.Move(rc);
    bar.SetScrollInfo(pos, total, page);
    return;
  }
  if (bar.CreateScrollBar(rc, orientation, pos, total, page, m_hOwner) && lineStep > 1) bar.SetLineStep(lineStep);
}

// Several Layout calls made while deferred end in a single one when the deferral is lifted, and in
// none if no call came.
void COwnerListCtrl::DeferLayout(bool defer) {
  m_bLayoutDeferred = defer;
  if (defer || !m_bLayoutDue) return;
  m_bLayoutDue = false;
  Layout();
}

// The order matters: the content width decides the horizontal bar, that bar takes height from the
// page, and the page decides whether a vertical bar is needed. Both bars are then placed, each
// shortened by the other's width so that they do not overlap in the corner.
void COwnerListCtrl::Layout() {
  if (!m_bCreated) return;
  if (m_bLayoutDeferred) {
    m_bLayoutDue = true;
    return;
  }
  const std::int32_t width = m_rect.Width();
  const std::int32_t height = m_rect.Height();
  const std::int32_t content = ContentWidth();
  const bool horizontal = content > width;
  const std::int32_t rowHeight = std::max(m_nRowHeight, 1);
  // One row is taken off for the title. With height 200 and row height 21, 200 / 21 - 1 gives 8
  // rows; a horizontal bar 17 high leaves 183 / 21 - 1 = 7.
  m_nPage = (horizontal ? height - m_nScrollBarWidth : height) / rowHeight - 1;
  if (m_nPage < 0) m_nPage = 0;
  const bool vertical = GetRowCount() > m_nPage;
  if (horizontal) {
    const CRect band(0, height - m_nScrollBarWidth, width - (vertical ? m_nScrollBarWidth : 0), height);
    // This bar counts in pixels: the total is the content width, the page is the visible width and
    // a line step is 10 pixels.
    PlaceBar(m_hBar, band, 0, m_nHorzOffset, content, width, 10);
  } else {
    m_hBar.DestroyMemoryBitmap();
    m_nHorzOffset = 0;
    ComputeLefts();
  }
  if (!vertical) {
    m_vBar.DestroyMemoryBitmap();
    // The rows fit on one page, so a top row left from earlier scrolling would hide rows that no
    // bar could bring back.
    m_nTopRow = 0;
    return;
  }
  const CRect column(width - m_nScrollBarWidth, 0, width, height - (horizontal ? m_nScrollBarWidth : 0));
  PlaceBar(m_vBar, column, 1, m_nTopRow, GetRowCount(), m_nPage, 1);
}

// Stores the row without marking a part or running Layout, so the page, bars and picture stay as
// they were until the caller sees to them. A negative index inserts at the front, one at or past
// the count appends, and the index really used is returned.
std::int32_t COwnerListCtrl::InsertItem(std::int32_t index, const std::vector<CString>& texts, COLORREF color) {
  if (!m_bCreated || static_cast<std::int32_t>(texts.size()) != m_nColumnCount) return -1;
  Row row;
  row.texts = texts;
  row.color = color;
  if (index < 0) index = 0;
  if (index >= GetRowCount()) {
    m_rows.push_back(std::move(row));
    return GetRowCount() - 1;
  }
  m_rows.insert(m_rows.begin() + index, std::move(row));
  return index;
}

void COwnerListCtrl::DeleteItems(std::int32_t first, std::int32_t count) {
  if (!m_bCreated || first < 0 || first >= GetRowCount() || count <= 0) return;
  // The range is cut at the last row: with 10 rows, first 8 and count 5, rows 8 and 9 go.
  const std::int32_t last = std::min(GetRowCount(), first + count);
  m_rows.erase(m_rows.begin() + first, m_rows.begin() + last);
  MarkPart(LIST_PART_ALL);
  Layout();
}

std::int32_t COwnerListCtrl::GetItemData(std::int32_t row) const {
  // A row out of range answers 0, which a caller cannot tell from a stored 0.
  if (row < 0 || row >= GetRowCount()) return 0;
  return m_rows[static_cast<size_t>(row)].itemData;
}

void COwnerListCtrl::SetItemData(std::int32_t row, std::int32_t value) {
  if (row < 0 || row >= GetRowCount()) return;
  m_rows[static_cast<size_t>(row)].itemData = value;
}

void COwnerListCtrl::SetTopRow(std::int32_t row) {
  if (!m_bCreated || row == m_nTopRow) return;
  row = std::clamp(row, 0, GetRowCount());
  // The last page stays full: with 10 rows and a page of 8, asking for row 9 gives 2. With 5 rows
  // this step gives -3, which the next line lifts to 0.
  row = std::min(row, GetRowCount() - m_nPage);
  row = std::max(row, 0);
  m_nTopRow = row;
  MarkPart(LIST_PART_ROWS);
  MarkPart(LIST_PART_VBAR);
  // The thumb follows the new top row.
  if (m_vBar.IsCreated()) m_vBar.SetScrollInfo(m_nTopRow, GetRowCount(), m_nPage);
}

void COwnerListCtrl::ScrollToEnd() { SetTopRow(std::max(GetRowCount() - m_nPage, 0)); }

std::int32_t COwnerListCtrl::GetColumnWidth(std::int32_t column) const {
  if (column < 0 || column >= m_nColumnCount) return 0;
  return m_widths[static_cast<size_t>(column)];
}

std::int32_t COwnerListCtrl::GetColumnLeft(std::int32_t column) const {
  if (column < 0 || column >= m_nColumnCount) return 0;
  return m_lefts[static_cast<size_t>(column)];
}

void COwnerListCtrl::SetColumnWidth(std::int32_t column, std::int32_t width) {
  if (column < 0 || column >= m_nColumnCount) return;
  m_widths[static_cast<size_t>(column)] = width;
  // A column's own left edge does not depend on its width, so just the columns to its right are
  // moved.
  for (size_t i = static_cast<size_t>(column) + 1; i < m_lefts.size(); ++i) m_lefts[i] = m_lefts[i - 1] + m_widths[i - 1];
  Layout();
  MarkPart(LIST_PART_TITLE);
  MarkPart(LIST_PART_ROWS);
  // The texts of the kept rows move with the column edges.
  MarkPart(LIST_PART_ALL_ROWS);
  MarkPart(LIST_PART_HBAR);
}

// The ratio applies to the current sizes, so repeated calls multiply. The arrows are scaled before
// Layout because SetScrollInfo, called from there, builds the bar rectangles from the arrow size.
void COwnerListCtrl::ScaleMetrics(double ratio) {
  m_nScrollBarWidth = static_cast<std::int32_t>(m_nScrollBarWidth * ratio + 0.5);
  m_vBar.ScaleArrow(ratio);
  m_hBar.ScaleArrow(ratio);
  Layout();
}

CRect COwnerListCtrl::TitleBand() const { return CRect(0, 0, m_rect.Width(), m_nRowHeight); }

// The rows' clip area, inside the one-pixel frame and beside the bars. It starts one pixel below
// the top of the first row, so that row's top line is cut off; the block copy in ReDrawItemList
// has to allow for this.
CRect COwnerListCtrl::RowArea() const {
  return CRect(1, m_nRowHeight + 1, m_rect.right - (m_vBar.IsCreated() ? m_nScrollBarWidth : 1),
               m_rect.bottom - (m_hBar.IsCreated() ? m_nScrollBarWidth : 1));
}

bool COwnerListCtrl::GetUpdateRegion(CRgn& region) const {
  if (!m_bCreated || !m_bDirty) return false;
  // CombineRgn needs an existing region to add to, so it starts out empty.
  region.CreateRectRgn(0, 0, 0, 0);
  auto add = [&](CRect rc) {
    rc.OffsetRect(m_origin.x, m_origin.y);
    CRgn part;
    part.CreateRectRgnIndirect(&rc);
    region.CombineRgn(&region, &part, RGN_OR);
  };
  if (HasPart(LIST_PART_ALL)) {
    add(m_rect);
    return true;
  }
  if (HasPart(LIST_PART_TITLE)) add(TitleBand());
  if (HasPart(LIST_PART_ROWS) || HasPart(LIST_PART_ALL_ROWS)) add(RowArea());
  if (HasPart(LIST_PART_VBAR) && m_vBar.IsCreated()) add(m_vBar.GetPlacedRect());
  if (HasPart(LIST_PART_HBAR) && m_hBar.IsCreated()) add(m_hBar.GetPlacedRect());
  return true;
}

void COwnerListCtrl::Invalidate() {
  MarkPart(LIST_PART_ALL);
  MarkPart(LIST_PART_ALL_ROWS);
  if (!m_hOwner) return;
  CRect rc;
  GetDirtyRect(rc);
  ::InvalidateRect(m_hOwner, &rc, TRUE);
}

// The base call gets the owner's coordinates and subtracts the origin itself, while the bars get
// list-local points because their origins are relative to the list. A dirty bar is passed on as a
// part flag, since Draw repaints a bar only when its flag or LIST_PART_ALL is set.
void COwnerListCtrl::OnMouse(std::int32_t reason, std::int32_t x, std::int32_t y) {
  if (!m_bCreated || !m_bActive) return;
  COwnerDrawPart::OnMouse(reason, x, y);
  const std::int32_t lx = x - m_origin.x;
  const std::int32_t ly = y - m_origin.y;
  if (m_vBar.IsCreated()) {
    m_vBar.OnMouse(reason, lx, ly);
    if (m_vBar.IsDirty()) MarkPart(LIST_PART_VBAR);
    if (m_vBar.GetPos() != m_nTopRow) {
      SetTopRow(m_vBar.GetPos());
      MarkPart(LIST_PART_ROWS);
    }
  }
  if (m_hBar.IsCreated()) {
    m_hBar.OnMouse(reason, lx, ly);
    if (m_hBar.GetPos() != m_nHorzOffset) {
      m_nHorzOffset = m_hBar.GetPos();
      // Sideways scrolling reuses nothing from the bitmap: ReDrawItemList copies rows up and down
      // only, so the title and the visible rows are painted again.
      MarkPart(LIST_PART_TITLE);
      MarkPart(LIST_PART_ROWS);
      MarkPart(LIST_PART_ALL_ROWS);
    }
    if (m_hBar.IsDirty()) MarkPart(LIST_PART_HBAR);
  }
}

std::int32_t COwnerListCtrl::BorderAt(std::int32_t x, std::int32_t y) const {
  if (!m_bResizable || m_nColumnCount <= 0) return -1;
  if (x < 0 || x > ContentRight() - m_nHorzOffset + kBorderSlack || y < 0 || y >= m_nRowHeight) return -1;
  // Going from the last column backwards lets a column of width 0 be pulled open again. With
  // widths 100 and 0 both right edges lie at 100, and a press there picks the second column.
  for (std::int32_t i = m_nColumnCount - 1; i >= 0; --i) {
    const std::int32_t edge = m_lefts[static_cast<size_t>(i)] + m_widths[static_cast<size_t>(i)] - m_nHorzOffset;
    if (x >= edge - kBorderSlack && x <= edge + kBorderSlack) return i;
  }
  return -1;
}

void COwnerListCtrl::OnButtonDown(std::int32_t x, std::int32_t y) {
  // A draw count of 0 lets the next two paints through before Draw holds back again.
  m_nDrawCount = 0;
  const std::int32_t column = BorderAt(x, y);
  if (column < 0) return;
  m_nResizeColumn = column;
  m_ptPress.x = x;
  m_ptPress.y = y;
  m_nPressWidth = m_widths[static_cast<size_t>(column)];
  ::SetCursor(::LoadCursor(IDC_SIZEWE));
}

void COwnerListCtrl::OnMouseMove(std::int32_t x, std::int32_t y) {
  // During a resize the width stays as it is; OnButtonUp works it out from the press and release
  // points.
  if (m_nResizeColumn >= 0) return;
  m_nDrawCount = 0;
  if (BorderAt(x, y) >= 0) ::SetCursor(::LoadCursor(IDC_SIZEWE));
}

void COwnerListCtrl::OnButtonUp(std::int32_t x, std::int32_t) {
  m_nDrawCount = 0;
  if (m_nResizeColumn < 0) return;
  // A column 100 wide, pressed at x 98 and released at 128, becomes 130. Dragging far to the left
  // stops at 0.
  m_widths[static_cast<size_t>(m_nResizeColumn)] = std::max(m_nPressWidth + x - m_ptPress.x, 0);
  ComputeLefts();
  Layout();
  // Layout may have removed the bar or left it with nothing to scroll. GetPos answers 0 in both
  // cases, which takes the offset back to the left edge.
  m_nHorzOffset = m_hBar.GetPos();
  MarkPart(LIST_PART_ALL_ROWS);
  MarkPart(LIST_PART_TITLE);
  MarkPart(LIST_PART_ROWS);
  MarkPart(LIST_PART_HBAR);
  ::SetCursor(::LoadCursor(IDC_ARROW));
  m_nResizeColumn = -1;
}

void COwnerListCtrl::Draw(CDC* pMemDC) {
  if (!m_bCreated) return;
  const std::uint32_t now = GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: last 4294967196 and now 100
  // give 200 ms. DrawTo clears m_bDirty before it calls Draw, so the flag set here survives.
  if (m_nDrawCount > 1 && now - m_nLastDrawTick < kHoldBackMs) {
    // Held back: the part flags stay and the list stays dirty, so the
    // change is painted at the first draw after the wait.
    m_bDirty = 1;
    return;
  }
  ++m_nDrawCount;
  m_nLastDrawTick = now;
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  pMemDC->FrameRect(&m_rect, &black);
  if (HasPart(LIST_PART_ALL) || HasPart(LIST_PART_TITLE)) ReDrawTitle(pMemDC);
  if (HasPart(LIST_PART_ALL) || HasPart(LIST_PART_ROWS) || HasPart(LIST_PART_ALL_ROWS)) ReDrawItemList(pMemDC);
  if ((HasPart(LIST_PART_ALL) || HasPart(LIST_PART_VBAR)) && m_vBar.IsCreated()) m_vBar.DrawTo(pMemDC);
  if ((HasPart(LIST_PART_ALL) || HasPart(LIST_PART_HBAR)) && m_hBar.IsCreated()) m_hBar.DrawTo(pMemDC);
  // Cleared after the painting, because ReDrawItemList still reads the flags to decide whether old
  // rows may be reused.
  m_nParts = 0;
  // Layout shortens both bars, which leaves a square in the corner that neither of them paints.
  if (m_vBar.IsCreated() && m_hBar.IsCreated()) {
    pMemDC->FillSolidRect(m_rect.right - m_nScrollBarWidth, m_rect.bottom - m_nScrollBarWidth, m_nScrollBarWidth,
                          m_nScrollBarWidth, GetSysColor(COLOR_MENU));
  }
  if (pMemDC->IsPrinting()) {
    MarkPart(LIST_PART_ALL);
    MarkPart(LIST_PART_ALL_ROWS);
  }
}

void COwnerListCtrl::ReDrawTitle(CDC* pDC) {
  if (!m_bTitleShown) return;
  const int saved = pDC->SaveDC();
  const std::int32_t right = m_rect.right - (m_vBar.IsCreated() ? m_nScrollBarWidth : 0);
  pDC->IntersectClipRect(1, 1, right, m_nRowHeight);
  CScopedFont font(pDC, m_titleFont);
  pDC->SetBkMode(TRANSPARENT);
  std::int32_t end = 1;
  for (std::int32_t i = 0; i < m_nColumnCount; ++i) {
    const std::int32_t left = m_lefts[static_cast<size_t>(i)] - m_nHorzOffset + 1;
    CRect cell(left, 1, left + m_widths[static_cast<size_t>(i)], m_nRowHeight);
    pDC->DrawFrameControl(&cell, DFC_BUTTON, DFCS_BUTTONPUSH);
    CRect text(cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2);
    pDC->DrawText(m_titles[static_cast<size_t>(i)], &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    end = cell.right;
  }
  // The strip to the right of the last column gets an empty button face, so the title band reaches
  // the edge or the vertical bar.
  if (end < right) {
    CRect rest(end, 1, right, m_nRowHeight);
    pDC->DrawFrameControl(&rest, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  pDC->RestoreDC(saved);
}

// Expects a valid row index and at least one column, with the font, background mode and clip
// already set by ReDrawItemList.
void COwnerListCtrl::PaintRow(CDC* pDC, std::int32_t row) {
  const Row& entry = m_rows[static_cast<size_t>(row)];
  const std::int32_t x = -m_nHorzOffset;
  // The title takes the first slot, hence the + 1: with row height 21 and top row 5, row 7 starts
  // at 21 * 3 = 63.
  const std::int32_t y = m_nRowHeight * (row - m_nTopRow + 1);
  const std::int32_t bandLeft = x + m_lefts.front() + 1;
  const std::int32_t bandRight = x + ContentRight() - 1 - (m_vBar.IsCreated() ? m_nScrollBarWidth : 0);
  pDC->FillSolidRect(bandLeft, y, bandRight - bandLeft, m_nRowHeight, kWhite);
  pDC->SetTextColor(entry.color);
  for (std::int32_t i = 0; i < m_nColumnCount; ++i) {
    const std::int32_t left = x + m_lefts[static_cast<size_t>(i)];
    CRect cell(left + 1, y + 1, left + m_widths[static_cast<size_t>(i)] - 2, y + m_nRowHeight - 1);
    pDC->DrawText(entry.texts[static_cast<size_t>(i)], &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (bandRight < m_rect.right) pDC->FillSolidRect(bandRight, y, m_rect.right - bandRight, m_nRowHeight, kWhite);
}

// Paints the rows from the top row up to, but not including, end, and reuses what the bitmap holds
// from the last paint where it can. Reuse looks at row numbers and not at contents, so a change to
// rows already shown needs LIST_PART_ALL_ROWS or LIST_PART_ALL. If no case below fits, as after a
// jump of more than a page, the whole visible range is painted.
void COwnerListCtrl::ReDrawItemList(CDC* pDC) {
  if (m_nColumnCount <= 0) return;
  const std::int32_t end = std::min(m_nTopRow + m_nPage, GetRowCount());
  const CRect area = RowArea();
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&area);
  CScopedFont font(pDC, m_rowFont);
  pDC->SetBkMode(TRANSPARENT);
  std::int32_t first = m_nTopRow;
  std::int32_t stop = end;
  const bool fresh = m_nPrevTop < 0 || HasPart(LIST_PART_ALL_ROWS) || HasPart(LIST_PART_ALL);
  if (fresh) {
    // every row from the top row to the end row
  } else if (m_nPrevTop > m_nTopRow && m_nPrevTop < end) {
    // Scrolled back: the rows kept from the last paint move down.
    const std::int32_t shift = (m_nPrevTop - m_nTopRow) * m_nRowHeight;
    // Example with row height 21 and page 8, going from top row 3 to 0: rows 3 to 7 (105 pixels)
    // move down by 63, and rows 0 to 3 are painted.
    const std::int32_t kept = (end - m_nPrevTop) * m_nRowHeight;
    pDC->BitBlt(0, m_nRowHeight + shift, m_rect.Width(), kept, pDC, 0, m_nRowHeight, SRCCOPY);
    // The first kept row lost its top line to the clip of the row area in
    // its old place: it is painted again with the new rows.
    stop = std::min(m_nPrevTop + 1, end);
  } else if (m_nPrevEnd > m_nTopRow && m_nPrevEnd < end) {
    // Scrolled on: the rows kept from the last paint move up.
    const std::int32_t shift = (m_nTopRow - m_nPrevTop) * m_nRowHeight;
    // Example with 20 rows, going from top row 0 to 3: rows 3 to 7 move up by 63 pixels, and rows
    // 7 to 10 are painted.
    const std::int32_t kept = (m_nPrevEnd - m_nTopRow) * m_nRowHeight;
    pDC->BitBlt(0, m_nRowHeight, m_rect.Width(), kept, pDC, 0, m_nRowHeight + shift, SRCCOPY);
    // The last kept row may have been cut by the bottom of the row area in
    // its old place: it is painted again with the new rows.
    first = std::max(m_nPrevEnd - 1, m_nTopRow);
  } else if (m_nTopRow == m_nPrevTop && end == m_nPrevEnd) {
    // The same rows are already in the bitmap, so none is painted.
    stop = first;
  }
  for (std::int32_t i = first; i < stop; ++i) PaintRow(pDC, i);
  // These two record which rows the bitmap now holds; the next call compares against them.
  m_nPrevTop = m_nTopRow;
  m_nPrevEnd = end;
  const std::int32_t paintedBottom = m_nRowHeight * (end - m_nTopRow + 1);
  // Whites out the space below the last row, where a partial row or rows since deleted may still
  // show.
  if (paintedBottom < area.bottom) pDC->FillSolidRect(area.left, paintedBottom, area.Width(), area.bottom - paintedBottom, kWhite);
  pDC->RestoreDC(saved);
}
