#include "tables/DrawGrid.h"

#include "graphics/DrawFactory.h"
#include "graphics/GraphReader.h"
#include "os/MulDiv.h"
#include "tables/TableData.h"

namespace {

// value x size / 10000, rounded up whenever the division leaves a remainder.
std::int32_t ScaleUp(std::int32_t value, std::int32_t size) {
  const std::int64_t product = static_cast<std::int64_t>(value) * size;
  std::int64_t q = product / 10000;
  if (product % 10000 > 0) ++q;
  return static_cast<std::int32_t>(q);
}

std::unique_ptr<CDrawObj> MakeDrawGrid() { return std::make_unique<CDrawGrid>(); }

}  // namespace

CDrawGrid::CDrawGrid() : m_pData(&RunTableData()) {}

bool CDrawGrid::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  const bool ok = CDrawObj::LoadFromStream(in);
  ShowAfterLoad();
  return ok;
}

bool CDrawGrid::LoadTail(CGraphReader& in) { return m_grid.LoadFromStream(in); }

void CDrawGrid::Serialize(CArchive& ar) {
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

CRect CDrawGrid::TableAtPosition() const {
  CRect rc = m_grid.m_rcTable;
  rc.OffsetRect(m_rcPos.left - rc.left, m_rcPos.top - rc.top);
  return rc;
}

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
  for (std::int32_t& bottom : m_grid.m_rowBottoms) bottom = ScaleUp(bottom, h);
  for (auto& column : m_grid.m_columns) column->m_nRight = ScaleUp(column->m_nRight, w);
  m_rcPos.left = MulDiv(m_rcPos.left, w, 10000);
  m_rcPos.right = MulDiv(m_rcPos.right, w, 10000);
  m_rcPos.top = MulDiv(m_rcPos.top, h, 10000);
  m_rcPos.bottom = MulDiv(m_rcPos.bottom, h, 10000);
  m_rcPos.OffsetRect(rcRef.left, rcRef.top);
  m_grid.m_rcTable = m_rcPos;
  ScaleFontSize(&rcRef, &m_grid.m_font.lfHeight);
}

void CDrawGrid::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  m_rcPos.OffsetRect(-rcRef.left, -rcRef.top);
  for (std::int32_t& bottom : m_grid.m_rowBottoms) bottom = MulDiv(bottom, 10000, h);
  for (auto& column : m_grid.m_columns) column->m_nRight = MulDiv(column->m_nRight, 10000, w);
  m_rcPos.left = MulDiv(m_rcPos.left, 10000, w);
  m_rcPos.right = MulDiv(m_rcPos.right, 10000, w);
  m_rcPos.top = MulDiv(m_rcPos.top, 10000, h);
  m_rcPos.bottom = MulDiv(m_rcPos.bottom, 10000, h);
  m_grid.m_rcTable = m_rcPos;
  UnscaleFontSize(&rcRef, &m_grid.m_font.lfHeight);
}

void RegisterTableControls() { RegisterDrawControl(DRAW_CODE_FREE_TABLE, MakeDrawGrid); }
