/*
 * Wraps a grid as a window control: loading, refreshing and drawing are passed to m_grid, while
 * this class keeps the grid's rectangle in step with the object's own position. Scaling converts
 * position, row bottoms, column edges and font height together between stored units and the
 * reference rectangle. The file also registers the table controls.
 */
#include "tables/DrawGrid.h"

#include "graphics/DrawFactory.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/MulDiv.h"
#include "tables/DrawHisGrid.h"
#include "tables/DrawSaveData.h"
#include "tables/TableData.h"
#include "tables/TableHead.h"

namespace {

std::unique_ptr<CDrawObj> MakeDrawGrid() { return std::make_unique<CDrawGrid>(); }

}  // namespace

CDrawGrid::CDrawGrid() : m_pData(&m_runData) {}

// Storing does nothing and reports success. ShowAfterLoad runs even when the base load fails; the
// base result is still returned.
bool CDrawGrid::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  const bool ok = CDrawObj::LoadFromStream(in);
  ShowAfterLoad();
  return ok;
}

bool CDrawGrid::LoadTail(CGraphReader& in) { return m_grid.LoadFromStream(in); }

void CDrawGrid::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  m_grid.Serialize(ar);
  ShowAfterLoad();
}

void CDrawGrid::ShowAfterLoad() {
  // A table shows whatever the base part said; like every control its
  // list word becomes 3 (refreshed and mouse-driven).
  m_bVisible = 1;
  m_nListFlags = 3;
}

std::int32_t CDrawGrid::Update(CDrawView*, std::int32_t) { return m_grid.Update(*m_pData); }

// Moves a copy of the rectangle and keeps its size: with a table left of 30 and an object left of
// 100 it shifts by 70. The 64-bit casts keep the subtraction from overflowing.
CRect CDrawGrid::TableAtPosition() const {
  CRect rc = m_grid.m_rcTable;
  rc.OffsetRect(static_cast<std::int64_t>(m_rcPos.left) - rc.left, static_cast<std::int64_t>(m_rcPos.top) - rc.top);
  return rc;
}

// An object outside the clip returns before m_rcTable is moved, so GetRect computes the rectangle
// itself instead of relying on an earlier draw.
void CDrawGrid::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  m_grid.m_rcTable = TableAtPosition();
  m_grid.Draw(pDC);
}

void CDrawGrid::GetRect(CRect* pOut) const { *pOut = TableAtPosition(); }

void CDrawGrid::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  for (std::int32_t& bottom : m_grid.m_rowBottoms) bottom = tables::ScaleEdgeUp(bottom, h);
  for (auto& column : m_grid.m_columns) column->m_nRight = tables::ScaleEdgeUp(column->m_nRight, w);
  tables::ScalePositionTo(m_rcPos, rcRef);
  // Takes the size as well as the corner, so the position must be scaled first.
  m_grid.m_rcTable = m_rcPos;
  ScaleFontSize(&rcRef, &m_grid.m_font.lfHeight);
}

void CDrawGrid::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  tables::ScalePositionFrom(m_rcPos, rcRef);
  // Edges become ten-thousandths of the reference size: a bottom of 150 in a height of 600 gives
  // 2500.
  for (std::int32_t& bottom : m_grid.m_rowBottoms) bottom = MulDiv(bottom, 10000, h);
  for (auto& column : m_grid.m_columns) column->m_nRight = MulDiv(column->m_nRight, 10000, w);
  m_grid.m_rcTable = m_rcPos;
  UnscaleFontSize(&rcRef, &m_grid.m_font.lfHeight);
}

IMPLEMENT_DRAW_CLASS(CDrawGrid, CDrawCtrl);

bool RegisterTableControls() {
  // Each registration is tried, so that every refusal is reported.
  bool ok = RegisterDrawControl(DRAW_CODE_FREE_TABLE, MakeDrawGrid, &CDrawGrid::kClass);
  // The call stands left of && because short-circuiting would skip it once ok is false.
  ok = RegisterHistoryTable() && ok;
  ok = RegisterSavedDataBrowser() && ok;
  return ok;
}
