/*
 * Connects a history grid model to its window: each update, draw or double click looks up the
 * view's face and passes it to m_model, which does the work. The class keeps the model's frame on
 * the object's position and has the scroll buttons laid out again whenever that frame changes.
 * Loading and scaling follow the same pattern, with cell fonts scaled too.
 */
#include "tables/DrawHisGrid.h"

#include "graphics/DrawFactory.h"
#include "graphics/GraphReader.h"
#include "graphics/RunContext.h"
#include "graphics/UpdateReasons.h"
#include "os/Archive.h"
#include "os/MulDiv.h"
#include "tables/TableHead.h"

namespace {

std::unique_ptr<CDrawObj> MakeDrawHisGrid() { return std::make_unique<CDrawHisGrid>(); }

}  // namespace

// m_runData is declared before m_model, so it already exists when its address and history services
// are handed over.
CDrawHisGrid::CDrawHisGrid() {
  m_bRedraw = 1;
  m_model.SetData(&m_runData);
  m_model.SetHistoryServices(m_runData.HistoryServices());
}

// Looked up on each call and not kept. Null when there is no view or the run context has no
// lookup, so the model has to work with a null face.
IHisGridView* CDrawHisGrid::ViewOf(CDrawView* pView) const {
  IHisGridViewLookup* lookup = GetRunFace<IHisGridViewLookup>(GetRunContext());
  return pView && lookup ? lookup->Find(pView) : nullptr;
}

bool CDrawHisGrid::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  const bool ok = CDrawObj::LoadFromStream(in);
  ShowAfterLoad();
  return ok;
}

bool CDrawHisGrid::LoadTail(CGraphReader& in) { return m_model.LoadFromStream(in); }

void CDrawHisGrid::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  m_model.Serialize(ar);
  ShowAfterLoad();
}

// Runs after the base part is read, so these values replace whatever it loaded, even after a
// failed stream load.
void CDrawHisGrid::ShowAfterLoad() {
  m_bVisible = 1;
  m_nListFlags = 3;
}

std::int32_t CDrawHisGrid::Update(CDrawView* pView, std::int32_t nReason) {
  return m_model.Update(ViewOf(pView), nReason);
}

void CDrawHisGrid::Draw(CDC* pDC, CDC* pClipDC) {
  CRect& frame = m_model.m_rcFrame;
  // Done before the clip test, so the frame and buttons follow a moved object even when nothing is
  // painted. Only the corner is compared; the frame keeps its size.
  if (m_rcPos.left != frame.left || m_rcPos.top != frame.top) {
    frame.OffsetRect(static_cast<std::int64_t>(m_rcPos.left) - frame.left,
                     static_cast<std::int64_t>(m_rcPos.top) - frame.top);
    m_model.LayoutScrollButtons();
  }
  if (IsOutsideClip(pClipDC)) return;
  // Starts as null, which ViewOf turns into a null face if GetView sets nothing.
  CDrawView* view = nullptr;
  GetView(&view);
  m_model.Draw(pDC, ViewOf(view));
}

void CDrawHisGrid::OnMouseMove(CDrawView*, UINT, std::int32_t x, std::int32_t y) {
  m_model.m_ptLastMouse = POINT{x, y};
}

HCURSOR CDrawHisGrid::GetCursor(std::int32_t x, std::int32_t y) { return m_model.GetCursorAt(x, y); }

// The click point and the update result are dropped; the model gets only the press reason, with
// m_ptLastMouse as last stored.
void CDrawHisGrid::OnDblClick(CDrawView* pView, UINT, POINT*) { m_model.Update(ViewOf(pView), kReasonPress); }

void CDrawHisGrid::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  for (std::int32_t& bottom : m_model.m_rowBottoms) bottom = tables::ScaleEdgeUp(bottom, h);
  for (auto& column : m_model.m_columns) column->m_nRight = tables::ScaleEdgeUp(column->m_nRight, w);
  tables::ScalePositionTo(m_rcPos, rcRef);
  m_model.m_rcFrame = m_rcPos;
  // The buttons follow the scaled geometry, as after a move.
  m_model.LayoutScrollButtons();
  ScaleFontSize(&rcRef, &m_model.m_font.lfHeight);
  for (const auto& column : m_model.m_columns)
    for (const auto& cell : column->m_cells) ScaleFontSize(&rcRef, &cell->m_font.lfHeight);
}

void CDrawHisGrid::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  tables::ScalePositionFrom(m_rcPos, rcRef);
  // Inverse of ScaleTo, into ten-thousandths: a column edge of 200 in a width of 800 gives 2500
  // below.
  for (std::int32_t& bottom : m_model.m_rowBottoms) bottom = MulDiv(bottom, 10000, h);
  for (auto& column : m_model.m_columns) column->m_nRight = MulDiv(column->m_nRight, 10000, w);
  m_model.m_rcFrame = m_rcPos;
  // Has to follow the new edges and frame, otherwise the buttons would keep the screen layout.
  m_model.LayoutScrollButtons();
  UnscaleFontSize(&rcRef, &m_model.m_font.lfHeight);
  // Each cell has its own font besides the model's, so both must be converted back.
  for (const auto& column : m_model.m_columns)
    for (const auto& cell : column->m_cells) UnscaleFontSize(&rcRef, &cell->m_font.lfHeight);
}

IMPLEMENT_DRAW_CLASS(CDrawHisGrid, CDrawCtrl);

bool RegisterHistoryTable() {
  return RegisterDrawControl(DRAW_CODE_HISTORY_TABLE, MakeDrawHisGrid, &CDrawHisGrid::kClass);
}
