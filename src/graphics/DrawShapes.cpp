#include "graphics/DrawShapes.h"

#include "gdi/Dc.h"
#include "graphics/GraphReader.h"
#include "os/MulDiv.h"

namespace {

constexpr std::int32_t kPointBytes = 8;

bool ReadWordInt(CGraphReader& in, std::int32_t& value) {
  std::uint16_t w = 0;
  if (!in.Word(w)) return false;
  value = w;
  return true;
}

bool ReadPoint(CGraphReader& in, POINT& pt) { return in.Int32(pt.x) && in.Int32(pt.y); }

CRect BoundsOf(const std::vector<POINT>& points, size_t count) {
  if (count == 0 || points.empty()) return CRect();
  CRect rc(points[0].x, points[0].y, points[0].x, points[0].y);
  for (size_t i = 1; i < count && i < points.size(); ++i) {
    if (points[i].x < rc.left) rc.left = points[i].x;
    if (points[i].x > rc.right) rc.right = points[i].x;
    if (points[i].y < rc.top) rc.top = points[i].y;
    if (points[i].y > rc.bottom) rc.bottom = points[i].y;
  }
  return rc;
}

bool IsOutsideClipRect(CDC* pClipDC, const CRect& rc) { return pClipDC && !pClipDC->RectVisible(&rc); }

// A straight line of no width or height still paints one pixel across.
CRect LineClipRect(const CRect& pos) {
  CRect rc = pos.Normalized();
  if (rc.Width() == 0) rc.right = ClampedSum(rc.right, 1);
  if (rc.Height() == 0) rc.bottom = ClampedSum(rc.bottom, 1);
  return rc;
}

}  // namespace

bool CDrawRoundRect::LoadTail(CGraphReader& in) { return in.Int32(m_nCornerWidth) && in.Int32(m_nCornerHeight); }

bool CDrawHalfBox::LoadTail(CGraphReader& in) {
  return in.Int32(m_nCornerWidth) && in.Int32(m_nCornerHeight) && in.Int32(m_bVerticalSplit) && in.Int32(m_nHalf);
}

bool CDrawLine::LoadTail(CGraphReader&) {
  m_rcBounds = m_rcPos.Normalized();
  m_bVertical = m_rcPos.Width() == 0 ? 1 : 0;
  m_bHorizontal = m_rcPos.Height() == 0 ? 1 : 0;
  return true;
}

bool CDrawLine::IsOutsideClip(CDC* pClipDC) const { return IsOutsideClipRect(pClipDC, LineClipRect(m_rcPos)); }

// ---- point shapes ----

bool CDrawPointShape::ReadPoints(CGraphReader& in, std::int32_t capacity) {
  if (!in.Fits(m_nPoints, kPointBytes, "the point count")) return false;
  std::vector<POINT> points(static_cast<size_t>(capacity > m_nPoints ? capacity : m_nPoints));
  for (std::int32_t i = 0; i < m_nPoints; ++i)
    if (!ReadPoint(in, points[static_cast<size_t>(i)])) return false;
  m_pPoints.swap(points);
  m_pBasePoints.clear();
  m_bHasBasePoints = false;
  if (!m_arrConnections.empty()) MakeBasePoints();
  return true;
}

void CDrawPointShape::MakeBasePoints() {
  m_pBasePoints.assign(static_cast<size_t>(m_nPoints), POINT());
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    // Relative to the rectangle, clamped: a point and an edge at opposite
    // ends of the 32-bit range are further apart than 32 bits hold.
    m_pBasePoints[static_cast<size_t>(i)].x = ClampedSum(m_pPoints[static_cast<size_t>(i)].x, -std::int64_t{m_rcPos.left});
    m_pBasePoints[static_cast<size_t>(i)].y = ClampedSum(m_pPoints[static_cast<size_t>(i)].y, -std::int64_t{m_rcPos.top});
  }
  m_szBase.cx = m_rcPos.Width() == 0 ? 1 : m_rcPos.Width();
  m_szBase.cy = m_rcPos.Height() == 0 ? 1 : m_rcPos.Height();
  m_bHasBasePoints = true;
}

void CDrawPointShape::DrawInRect(CDC* pDC, CDC* pClipDC, CRect rcTarget) {
  const CRect saved = m_rcPos;
  const std::vector<POINT> points = m_pPoints;
  ScaleTo(rcTarget);
  Draw(pDC, pClipDC);
  m_pPoints = points;
  m_rcPos = saved;
}

void CDrawPointShape::SetRect(const CRect* pRect) {
  // Without base points (no connections) there is nothing to scale from.
  if (!m_bHasBasePoints) return;
  for (std::int32_t i = 0; i < m_nPoints && static_cast<size_t>(i) < m_pBasePoints.size(); ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    const POINT& b = m_pBasePoints[static_cast<size_t>(i)];
    p.x = ClampedSum(MulDiv(b.x, pRect->Width(), m_szBase.cx), pRect->left);
    p.y = ClampedSum(MulDiv(b.y, pRect->Height(), m_szBase.cy), pRect->top);
  }
  m_rcPos = *pRect;
}

void CDrawPointShape::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    p.x = ClampedSum(MulDiv(p.x, rcRef.Width(), 10000), rcRef.left);
    p.y = ClampedSum(MulDiv(p.y, rcRef.Height(), 10000), rcRef.top);
  }
  m_rcPos = PointBounds();
}

void CDrawPointShape::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    p.x = MulDiv(ClampedSum(p.x, -std::int64_t{rcRef.left}), 10000, rcRef.Width());
    p.y = MulDiv(ClampedSum(p.y, -std::int64_t{rcRef.top}), 10000, rcRef.Height());
  }
  m_rcPos = PointBounds();
}

bool CDrawPoly::LoadTail(CGraphReader& in) {
  if (!ReadWordInt(in, m_nPoints) || !ReadWordInt(in, m_nCapacity) || !ReadWordInt(in, m_bClosed)) return false;
  return ReadPoints(in, m_nCapacity);
}

CRect CDrawPoly::PointBounds() const { return BoundsOf(m_pPoints, static_cast<size_t>(m_nPoints)); }

bool CDrawPoly::IsOutsideClip(CDC* pClipDC) const { return IsOutsideClipRect(pClipDC, LineClipRect(m_rcPos)); }

void CDrawPoly::MoveBy(std::int32_t dx, std::int32_t dy) {
  m_rcPos.OffsetRect(dx, dy);
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    p.x = ClampedSum(p.x, dx);
    p.y = ClampedSum(p.y, dy);
  }
}

bool CDrawGuan::LoadTail(CGraphReader& in) {
  if (!ReadWordInt(in, m_nWidth) || !ReadWordInt(in, m_nPoints)) return false;
  if (!ReadPoints(in, m_nPoints)) return false;
  // The stream form's rectangle takes in the last pixel row and column.
  m_rcPos.right = ClampedSum(m_rcPos.right, 1);
  m_rcPos.bottom = ClampedSum(m_rcPos.bottom, 1);
  return true;
}

std::vector<POINT> CDrawGuan::GetOutline() const {
  const std::int32_t n = m_nPoints;
  std::vector<POINT> q(static_cast<size_t>(2 * n));
  if (n == 0) return q;
  const std::vector<POINT>& p = m_pPoints;
  const std::int32_t w = m_nWidth;
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    std::int32_t sx = 0, sy = 0;
    if (p[i].y != p[i + 1].y)
      sx = p[i].y > p[i + 1].y ? -1 : 1;  // vertical segment
    else
      sy = p[i].x > p[i + 1].x ? -1 : 1;  // horizontal segment
    q[i].x = ClampedSum(p[i].x, -std::int64_t{sx} * w);
    q[i].y = ClampedSum(p[i].y, std::int64_t{sy} * w);
    if (i > 0) {
      if (sy == 0) q[i].y = q[i - 1].y;
      if (sx == 0) q[i].x = q[i - 1].x;
    }
  }
  if (n == 1) {
    q[0] = p[0];  // a single point has no side to widen
  } else if (p[n - 1].y != p[n - 2].y) {
    q[n - 1].x = q[n - 2].x;
    q[n - 1].y = p[n - 1].y;
  } else {
    q[n - 1].x = p[n - 1].x;
    q[n - 1].y = q[n - 2].y;
  }
  for (std::int32_t k = 0; k < n; ++k) q[n + k] = p[n - 1 - k];
  return q;
}

void CDrawGuan::GetOutlineBounds(CRect* pOut) const {
  const std::vector<POINT> q = GetOutline();
  *pOut = BoundsOf(q, q.size());
}

void CDrawGuan::DrawOutline(CDC* pDC) const {
  if (m_nPoints < 2) return;
  const std::vector<POINT> q = GetOutline();
  pDC->Polygon(q.data(), static_cast<int>(q.size()));
}

CRect CDrawGuan::PointBounds() const {
  CRect rc;
  GetOutlineBounds(&rc);
  return rc;
}

CDrawLabel::CDrawLabel() : m_lfFont() {}

void CDrawObj::GetColors(COLORREF* pPen, COLORREF* pBrush, COLORREF* pText, std::int32_t* pUsePen,
                         std::int32_t* pUseBrush) const {
  *pPen = m_logPen.lopnColor;
  *pBrush = m_logBrush.lbColor;
  *pUsePen = m_bUsePen;
  *pUseBrush = m_bUseBrush;
  const CDrawLabel* label = GetSpecialKind() == 2 ? dynamic_cast<const CDrawLabel*>(this) : nullptr;
  *pText = label ? label->m_crText : 0;
}

void CDrawObj::SetColors(COLORREF crPen, COLORREF crBrush, COLORREF crText, std::int32_t bUsePen,
                         std::int32_t bUseBrush) {
  m_logPen.lopnColor = crPen;
  m_logBrush.lbColor = crBrush;
  m_bUsePen = bUsePen;
  m_bUseBrush = bUseBrush;
  if (GetSpecialKind() != 2) return;
  if (CDrawLabel* label = dynamic_cast<CDrawLabel*>(this)) label->m_crText = crText;
}

bool CDrawLabel::LoadTail(CGraphReader& in) {
  return in.Text(m_strText) && in.UInt32(m_crText) && ReadWordInt(in, m_nAlign) && in.LogFont(m_lfFont);
}

bool CDrawBitmap::LoadTail(CGraphReader& in) {
  m_Bitmap.LoadFromStream(&in);
  return in.Ok();
}

bool CDrawArc::LoadTail(CGraphReader& in) { return ReadPoint(in, m_ptEnd) && ReadPoint(in, m_ptStart); }

bool CDrawPercentDirShape::LoadTail(CGraphReader& in) { return in.Int32(m_nPercent) && in.Int32(m_nDirection); }

bool CDrawPercentShape::LoadTail(CGraphReader& in) { return in.Int32(m_nPercent); }

bool CDrawDirShape::LoadTail(CGraphReader& in) { return in.Int32(m_nDirection); }

bool CDrawBalloon::LoadTail(CGraphReader& in) {
  return in.Int32(m_nTailSide) && in.Int32(m_nTailEnd) && in.Int32(m_nTailPercent);
}

bool CDrawCube::LoadTail(CGraphReader& in) {
  return in.Int32(m_nPercent) && in.Int32(m_bDepthRight) && in.Int32(m_bDepthUp);
}

bool CDrawPipe::LoadTail(CGraphReader& in) { return in.Int32(m_nOrientation); }

bool CDrawPipe3::LoadTail(CGraphReader& in) {
  return ReadWordInt(in, m_nCorner) && in.Int32(m_nArmHeight) && in.Int32(m_nArmWidth);
}

bool CDrawBall3D::LoadTail(CGraphReader& in) { return in.Int32(m_nKept1) && in.Int32(m_nKept2); }

bool CDrawCircle3D::LoadTail(CGraphReader& in) { return in.Int32(m_nRingPermille) && in.Int32(m_nKept); }

bool CDrawOleObj::LoadFromStream(CGraphReader&) { return true; }
