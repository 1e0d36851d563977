// The stored-data browser's drawing: the printing pass that moves the page
// on while a print job runs, the frame, the button bar under the grid, the
// two scroll bars and the grid with its fixed title rows and columns, and
// the selected cell. Every draw lays the parts out again; the input handlers
// work on the layout of the last draw.
#include <algorithm>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "tables/DrawSaveData.h"

namespace {

// The scroll action the printing pass pages with.
constexpr std::int32_t kPrintPageAction = 7;
// The texts the button bar and the rows are measured by ("哈哈1234" in GBK).
constexpr const char kBarSample[] = "2000-01-01 00:00:00";
constexpr const char kRowSample[] = "\xB9\xFE\xB9\xFE" "1234";
constexpr std::int32_t kRowPadding = 10;
constexpr COLORREF kButtonFace = RGB(192, 192, 192);
constexpr COLORREF kScrollStrip = RGB(221, 221, 221);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kColourMask = 0x00FFFFFF;
constexpr std::int32_t kRowEmpty = 4;

enum : size_t { kBack = 0, kText = 1, kLight = 2, kDark = 3 };
enum : size_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

// Each edge moved in by `by` (a pen width from the record), cut to the
// device range.
CRect Shrunk(const CRect& rc, std::int32_t by) { return DeviceRect(InflatedClamped(rc, -std::int64_t{by})); }

std::int32_t TextHeight(CDC* pDC, CFont* font, const char* text) {
  // The selector takes a stored font of a wild size at a drawable one.
  CGdiSelector selectFont;
  selectFont.Select(pDC, font);
  const SIZE size = pDC->GetTextExtent(text, static_cast<int>(std::char_traits<char>::length(text)));
  selectFont.Restore();
  return DeviceCoord(size.cy);  // a damaged record's font may measure beyond the device range
}

// A black triangle: its tip at (x, y) and its base the two other corners.
void Triangle(CDC* pDC, POINT tip, POINT a, POINT b) {
  const POINT points[3] = {tip, a, b};
  pDC->Polygon(points, 3);
}

// The triangle of an arrow box pointing the box's way: half base s / 4 and
// half height s / 6 around the box centre.
void ArrowTriangle(CDC* pDC, const CRect& box, size_t way, std::int32_t s) {
  const std::int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const std::int32_t base = s / 4, half = s / 6;
  switch (way) {
    case kLeft: Triangle(pDC, {cx - half, cy}, {cx + half, cy - base}, {cx + half, cy + base}); break;
    case kRight: Triangle(pDC, {cx + half, cy}, {cx - half, cy - base}, {cx - half, cy + base}); break;
    case kUp: Triangle(pDC, {cx, cy - half}, {cx - base, cy + half}, {cx + base, cy + half}); break;
    default: Triangle(pDC, {cx, cy + half}, {cx - base, cy - half}, {cx + base, cy - half}); break;
  }
}

void RaisedEdge(CDC* pDC, CRect rc) { pDC->DrawEdge(&rc, EDGE_RAISED, BF_RECT); }

// Narrows the clip to a logical rectangle, converted to device pixels under
// the DC's origins.
void ClipTo(CDC* pDC, const CRect& logical) {
  CRect device = logical;
  pDC->LPtoDP(&device);
  CRgn region;
  if (region.CreateRectRgnIndirect(&device)) pDC->SelectClipRgn(&region, RGN_AND);
}

}  // namespace

void CDrawSaveData::Draw(CDC* pDC, CDC* pClipDC) {
  if (pDC == nullptr) return;
  // The printing pass runs for every page even when the object lies off the
  // page, so that a job always comes to its end.
  if (m_bPrinting != 0 && pDC->IsPrinting()) PrintPass();
  if (IsOutsideClip(pClipDC)) return;
  // Laid out within the device range, so that the sums of the parts'
  // sizes stay within 32 bits.
  m_rcTable = DeviceRect(m_rcPos);
  const int saved = pDC->SaveDC();
  if (DrawFrame(pDC)) {
    DrawButtonBar(pDC);
    DrawScrollBars(pDC);
    const int beforeGrid = pDC->SaveDC();
    ClipTo(pDC, m_rcTable);
    DrawGrid(pDC);
    pDC->RestoreDC(beforeGrid);
  }
  pDC->RestoreDC(saved);
}

void CDrawSaveData::PrintPass() {
  if (!m_pScreenPage) {
    m_pScreenPage = std::make_unique<CSavedDataQuery>(m_query);
    m_nScreenFirstShown = m_nFirstShown;
  }
  const std::int32_t total = m_query.rowTotal;
  m_query.referenceNumber = std::max(0, std::min(m_nPrintNext, total - 1));
  m_query.positionMode = 0;
  const std::int32_t action = m_query.pageCommand;
  m_query.pageCommand = kPrintPageAction;
  Refresh();
  m_query.pageCommand = action;
  const std::int32_t perPage = RowCount() - m_nFixedRows;
  const std::int32_t columns = ColumnCount();
  if (m_nPrintRowsLeft <= perPage) {
    for (std::int32_t row = std::max(0, m_nFixedRows + m_nPrintRowsLeft); row < RowCount(); ++row) {
      const std::int32_t first = row * columns;
      for (std::int32_t c = 0; c < columns && first + c < m_pageTexts.GetSize(); ++c) m_pageTexts[first + c].Empty();
      if (row < static_cast<std::int32_t>(m_rowStates.size())) m_rowStates[static_cast<size_t>(row)] = kRowEmpty;
      if (row < static_cast<std::int32_t>(m_rowRecords.size())) m_rowRecords[static_cast<size_t>(row)] = -1;
    }
  }
  m_nPrintNext += perPage;
  m_nPrintRowsLeft -= perPage;
  // A page of no record rows cannot move the job on: it ends as well.
  if (m_nPrintNext >= total || m_nPrintRowsLeft <= 0 || perPage <= 0) {
    m_bPrinting = 0;
    m_nPrintNext = m_nPrintRowsLeft = -1;
    return;
  }
  if (m_pDocument != nullptr) m_pDocument->SetPrintMode(1);
}

bool CDrawSaveData::RestoreScreenPage() {
  if (!m_pScreenPage || m_bPrinting != 0 || (m_pData != nullptr && m_pData->GetPageNumber() != 0)) return false;
  // The job paged the cache through its range; the screen's page and cache
  // come back as they were, without a query.
  m_query = std::move(*m_pScreenPage);
  m_pScreenPage.reset();
  m_nFirstShown = m_nScreenFirstShown;
  FillPage(0);
  OutputSelectedRow();
  return true;
}

bool CDrawSaveData::DrawFrame(CDC* pDC) {
  CBrush brush;
  CPen pen;
  if (!brush.CreateBrushIndirect(&m_logBrush) || !CreatePenFromLogPen(&pen, &m_logPen)) return false;
  if (m_bUsePen != 0) {
    pDC->SelectObject(&pen);
  } else {
    pDC->SelectStockObject(NULL_PEN);
  }
  if (m_bUseBrush != 0) {
    pDC->SelectObject(&brush);
  } else {
    pDC->SelectStockObject(NULL_BRUSH);
  }
  pDC->Rectangle(&m_rcTable);
  pDC->SelectStockObject(NULL_PEN);
  pDC->SelectStockObject(NULL_BRUSH);
  if (m_bUsePen != 0) m_rcTable = Shrunk(m_rcTable, m_logPen.lopnWidth.x);
  return true;
}

bool CDrawSaveData::IsButtonShown(std::int32_t position) const {
  if (m_nEditMode != 0) return true;
  switch (position) {
    case 0: return m_bModifyButton != 0;
    case 1: return m_bPrintButton != 0;
    case 2: return m_bSettingsButton != 0;
    default: return false;
  }
}

CRect CDrawSaveData::ButtonRect(std::int32_t position) const {
  CRect rc = m_rcButton;
  rc.OffsetRect(position * (m_rcButton.Width() + 2), 0);
  return rc;
}

void CDrawSaveData::DrawButtonBar(CDC* pDC) {
  m_rcButton = CRect();
  if (m_barFlags[0] == 0 && m_barFlags[1] == 0) return;
  CFont font;
  if (!font.CreateFontIndirect(&m_titleFont)) return;
  const int saved = pDC->SaveDC();
  CGdiSelector selectFont;  // a stored font of a wild size at a drawable one
  selectFont.Select(pDC, &font);
  const SIZE sample = pDC->GetTextExtent(kBarSample, static_cast<int>(sizeof(kBarSample) - 1));
  // A stored font of a damaged record may measure beyond the device range.
  const std::int32_t h = DeviceCoord(sample.cy), w = DeviceCoord(sample.cx);
  CRect box(m_rcTable.left + 2, m_rcTable.bottom - 2 - h, m_rcTable.left + 2 + w, m_rcTable.bottom - 2);
  ClipTo(pDC, CRect(box.left, box.top - 2 - h, m_rcTable.right, m_rcTable.bottom));
  box.OffsetRect(0, -(h + 2));
  m_rcTable.bottom -= 2 * h + 6;
  const std::int32_t width = (5 * h) / 2;
  m_rcButton = CRect(box.left, box.top, box.left + width, box.top + 2 * h + 2);
  const std::int32_t room = DeviceCoord(m_rcPos.right) - (m_rcButton.left + 3 * (width + 2));
  if (room >= 0) m_rcButton.OffsetRect(room, 0);
  pDC->SetBkMode(TRANSPARENT);
  for (std::int32_t p = 0; p < 3; ++p)
    if (IsButtonShown(p)) DrawButton(pDC, p);
  selectFont.Restore();
  pDC->RestoreDC(saved);
}

void CDrawSaveData::DrawButton(CDC* pDC, std::int32_t position) {
  CRect rc = ButtonRect(position);
  CBrush black;
  if (black.CreateSolidBrush(kBlack)) pDC->FrameRect(&rc, &black);
  rc = Shrunk(rc, 1);
  pDC->DrawEdge(&rc, m_nPressedButton == position + 1 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  rc = Shrunk(rc, 2);
  pDC->FillSolidRect(&rc, kButtonFace);
  const size_t caption = static_cast<size_t>(std::max(0, std::min(m_nEditMode, 1)) * 3 + position);
  pDC->DrawText(m_captions[caption], &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CDrawSaveData::DrawScrollBars(CDC* pDC) {
  const std::int32_t s = m_rcButton.Width() / 5;
  m_nScrollThickness = s;
  const CRect vStrip(m_rcTable.right - s, m_rcTable.top, m_rcTable.right, m_rcTable.bottom - s);
  m_rcArrows[kUp] = CRect(vStrip.left, vStrip.top, vStrip.right, vStrip.top + s);
  m_rcArrows[kDown] = CRect(vStrip.left, vStrip.bottom - s, vStrip.right, vStrip.bottom);
  m_nVTrack = vStrip.Height() - 3 * s;
  m_rcTable.right -= s;
  const CRect hStrip(m_rcTable.left, m_rcTable.bottom - s, m_rcTable.right, m_rcTable.bottom);
  m_rcArrows[kLeft] = CRect(hStrip.left, hStrip.top, hStrip.left + s, hStrip.bottom);
  m_rcArrows[kRight] = CRect(hStrip.right - s, hStrip.top, hStrip.right, hStrip.bottom);
  m_nHTrack = hStrip.Width() - 3 * s;
  m_rcTable.bottom -= s;
  // Bars of no thickness have nothing to show.
  if (s <= 0) return;
  const int saved = pDC->SaveDC();
  pDC->SelectStockObject(BLACK_PEN);
  pDC->SelectStockObject(BLACK_BRUSH);
  pDC->FillSolidRect(&vStrip, kScrollStrip);
  pDC->FillSolidRect(&hStrip, kScrollStrip);
  for (size_t way = kLeft; way <= kDown; ++way) {
    RaisedEdge(pDC, m_rcArrows[way]);
    ArrowTriangle(pDC, m_rcArrows[way], way, s);
  }
  RaisedEdge(pDC, GetVThumbRect());
  RaisedEdge(pDC, GetHThumbRect());
  pDC->RestoreDC(saved);
}

CRect CDrawSaveData::GetHThumbRect() const {
  CRect rc = m_rcArrows[kLeft];
  rc.OffsetRect(m_nScrollThickness + std::max(0, std::min(m_nHThumb, m_nHTrack)), 0);
  return rc;
}

CRect CDrawSaveData::GetVThumbRect() const {
  CRect rc = m_rcArrows[kUp];
  rc.OffsetRect(0, m_nScrollThickness + std::max(0, std::min(m_nVThumb, m_nVTrack)));
  return rc;
}

void CDrawSaveData::DrawGrid(CDC* pDC) {
  CFont title, body;
  if (!title.CreateFontIndirect(&m_titleFont) || !body.CreateFontIndirect(&m_bodyFont)) return;
  const std::int32_t measuredTitle = TextHeight(pDC, &title, kRowSample) + kRowPadding;
  const std::int32_t measuredBody = TextHeight(pDC, &body, kRowSample) + kRowPadding;
  std::int32_t titleHeight = measuredTitle, bodyHeight = measuredBody;
  const std::int32_t height = m_rcTable.Height();
  const std::int32_t fixedRows = std::max(0, m_nFixedRows);
  std::int32_t rows = height / titleHeight;
  if (fixedRows <= rows) rows = fixedRows + (height - fixedRows * titleHeight) / bodyHeight;
  m_query.gridRows = rows;
  if (rows < 2) return;
  const std::int32_t columns = ColumnCount();
  if (columns == 0) return;
  const std::int64_t cells = static_cast<std::int64_t>(rows) * columns;
  const bool fits = m_pageTexts.GetSize() == cells && static_cast<std::int32_t>(m_rowStates.size()) == rows &&
                    static_cast<std::int32_t>(m_rowRecords.size()) == rows;
  if (!fits) {
    if (m_pageTexts.GetSize() > 0 || pDC->IsPrinting()) {
      // The page keeps its rows and the heights share the table among them.
      // A page of fewer texts than columns has no row to show.
      rows = m_pageTexts.GetSize() / columns;
      m_query.gridRows = rows;
      if (rows <= 0) return;
      titleHeight = height / rows;
      const double ratio = static_cast<double>(measuredTitle) / measuredBody;
      bodyHeight = static_cast<std::int32_t>(titleHeight / ratio);
    } else if (!SizePage(true)) {
      return;
    }
  }
  // As with the page: more fixed rows than any page can hold (a corrupt
  // count) are no grid to draw, and get no heights allocated.
  if (fixedRows > kMaxPageCells) return;
  m_rowHeights.assign(static_cast<size_t>(std::max(rows, fixedRows)), bodyHeight);
  for (std::int32_t r = 0; r < fixedRows && r < static_cast<std::int32_t>(m_rowHeights.size()); ++r)
    m_rowHeights[static_cast<size_t>(r)] = titleHeight;

  const std::int32_t fixedColumns = std::max(0, std::min(m_nFixedColumns, columns));
  const std::int32_t lastRow = static_cast<std::int32_t>(m_rowHeights.size());
  const POINT x0y0{DeviceCoord(std::int64_t{m_rcTable.left} + WidthOfColumns(0, fixedColumns)),
                   DeviceCoord(std::int64_t{m_rcTable.top} + HeightOfRows(0, fixedRows))};
  if (fixedColumns > 0 && fixedRows > 0)
    DrawCellRange(pDC, {0, fixedColumns, 0, fixedRows, {m_rcTable.left, m_rcTable.top}, m_titleColours.data(), &title});
  if (fixedRows > 0)
    DrawCellRange(pDC, {m_nFirstScrollColumn, columns, 0, fixedRows, {x0y0.x, m_rcTable.top}, m_titleColours.data(),
                        &title});
  if (fixedColumns > 0)
    DrawCellRange(pDC, {0, fixedColumns, m_nFirstScrollRow, lastRow, {m_rcTable.left, x0y0.y}, m_titleColours.data(),
                        &title});
  DrawCellRange(pDC, {m_nFirstScrollColumn, columns, m_nFirstScrollRow, lastRow, x0y0, m_bodyColours.data(), &body});
  DrawSelection(pDC, m_nSelRow, m_nSelColumn, false);
}

// Summed in 64 bits (the widths come from the record) and clamped.
std::int32_t CDrawSaveData::WidthOfColumns(std::int32_t first, std::int32_t end) const {
  std::int64_t width = 0;
  for (std::int32_t c = std::max(first, 0); c < end && c < ColumnCount(); ++c)
    width += m_query.columns[static_cast<size_t>(c)].width;
  return ClampToInt32(width);
}

std::int32_t CDrawSaveData::HeightOfRows(std::int32_t first, std::int32_t end) const {
  std::int64_t height = 0;
  for (std::int32_t r = std::max(first, 0); r < end && r < static_cast<std::int32_t>(m_rowHeights.size()); ++r)
    height += m_rowHeights[static_cast<size_t>(r)];
  return ClampToInt32(height);
}

void CDrawSaveData::DrawCellRange(CDC* pDC, const SaveDataCellArea& area) {
  const COLORREF oldText = pDC->SetTextColor(area.colours[kText]);
  const COLORREF oldBack = pDC->SetBkColor(area.colours[kBack]);
  CGdiSelector selectFont;  // a stored font of a wild size at a drawable one
  if (area.font != nullptr) selectFont.Select(pDC, area.font);
  const std::int32_t columns = ColumnCount();
  const std::int32_t heights = static_cast<std::int32_t>(m_rowHeights.size());
  // The walk is in 64 bits (widths and heights come from the record); each
  // cell is cut to the device range.
  std::int64_t x = area.origin.x, y = area.origin.y;
  for (std::int32_t r = std::max(area.firstRow, 0); r < area.endRow && r < heights; ++r) {
    const std::int32_t rowHeight = m_rowHeights[static_cast<size_t>(r)];
    x = area.origin.x;
    for (std::int32_t c = std::max(area.firstColumn, 0); c < area.endColumn && c < columns; ++c) {
      const std::int64_t at = std::int64_t{r} * columns + c;
      if (at >= m_pageTexts.GetSize()) break;
      const SaveDataColumn& column = m_query.columns[static_cast<size_t>(c)];
      const CRect cell(DeviceCoord(x), DeviceCoord(y), DeviceCoord(x + column.width), DeviceCoord(y + rowHeight));
      x += column.width;
      if (CRect::Intersection(cell, m_rcTable).IsRectEmpty()) continue;
      pDC->FillSolidRect(&cell, area.colours[kBack]);
      CRect text = Shrunk(cell, 2);
      const unsigned align = r == 0 ? DT_CENTER : static_cast<unsigned>(std::max(0, std::min(column.alignment, 2)));
      pDC->DrawText(m_pageTexts[static_cast<std::int32_t>(at)], &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
      pDC->FillSolidRect(cell.left, cell.top, 1, cell.Height(), area.colours[kLight]);
      pDC->FillSolidRect(cell.left, cell.top, cell.Width(), 1, area.colours[kLight]);
      pDC->FillSolidRect(cell.right - 1, cell.top, 1, cell.Height(), area.colours[kDark]);
      pDC->FillSolidRect(cell.left, cell.bottom - 1, cell.Width(), 1, area.colours[kDark]);
    }
    y += rowHeight;
  }
  if (m_bFillRest != 0) {
    // What is left of the table: x and y lie inside it here.
    if (area.endColumn >= columns && x < m_rcTable.right) {
      const std::int32_t left = DeviceCoord(x);
      pDC->FillSolidRect(left, m_rcTable.top, m_rcTable.right - left, m_rcTable.Height(), m_fillColour);
    }
    if (area.endRow >= heights && y < m_rcTable.bottom) {
      const std::int32_t top = DeviceCoord(y);
      pDC->FillSolidRect(m_rcTable.left, top, m_rcTable.Width(), m_rcTable.bottom - top, m_fillColour);
    }
  }
  selectFont.Restore();
  pDC->SetBkColor(oldBack);
  pDC->SetTextColor(oldText);
}

void CDrawSaveData::DrawSelection(CDC* pDC, std::int32_t row, std::int32_t column, bool erase) {
  // A selection in a fixed column is not shown, so it has nothing to erase.
  if (pDC == nullptr || column < m_nFirstScrollColumn || column >= ColumnCount()) return;
  const CRect cell = GetCellRect(row, column);
  if (cell.IsRectEmpty() || cell.left < m_rcTable.left || cell.top < m_rcTable.top) return;
  CFont body;
  if (!body.CreateFontIndirect(&m_bodyFont)) return;
  const int saved = pDC->SaveDC();
  ClipTo(pDC, m_rcTable);
  const std::array<COLORREF, 4> inverted{~m_bodyColours[kBack] & kColourMask, ~m_bodyColours[kText] & kColourMask,
                                         m_bodyColours[kLight], m_bodyColours[kDark]};
  const COLORREF* colours = erase ? m_bodyColours.data() : inverted.data();
  if (erase) pDC->DrawFocusRect(&cell);
  DrawCellRange(pDC, {column, column + 1, row, row + 1, {cell.left, cell.top}, colours, &body});
  if (!erase) pDC->DrawFocusRect(&cell);
  pDC->RestoreDC(saved);
}
