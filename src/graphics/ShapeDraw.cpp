// Drawing of the primitive shapes: each paints itself with plain GDI calls
// at its position rectangle; the outlines come from ShapeOutlines.
#include <algorithm>

#include "gdi/Dc.h"
#include "gdi/SoftArc.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawShapes.h"
#include "graphics/ShapeFrame.h"
#include "graphics/ShapeOutlines.h"

bool CShapeFrame::Begin(const CDrawObj& obj, CDC* pDC, bool bBrush) {
  // Both objects are made before anything is selected, so a failure at either leaves the DC as it
  // was.
  if (bBrush && obj.m_bUseBrush && !m_brush.CreateBrushIndirect(&obj.m_logBrush)) return false;
  if (obj.m_bUsePen && !CreatePenFromLogPen(&m_pen, &obj.m_logPen)) return false;
  // With the flag clear, the stock object replaces whatever the DC held, so a shape without a
  // brush is not filled with a leftover one.
  if (bBrush) m_selBrush.SelectOrStock(pDC, obj.m_bUseBrush, &m_brush, NULL_BRUSH);
  m_selPen.SelectOrStock(pDC, obj.m_bUsePen, &m_pen, NULL_PEN);
  return true;
}

namespace {

// A corner size as the device context takes it: only its magnitude counts,
// and the magnitude of the most negative value does not fit in 32 bits.
std::int32_t CornerSize(std::int32_t v) { return ClampToInt32(v < 0 ? -static_cast<std::int64_t>(v) : v); }

// The common frame around a polygon outline; an empty outline draws nothing.
void DrawPolygonShape(const CDrawObj& obj, CDC* pDC, CDC* pClipDC, const CPointList& pts) {
  // The caller has already computed pts, so the outline functions run for clipped shapes too and
  // have to cope with whatever rectangle is stored.
  if (obj.IsOutsideClip(pClipDC) || pts.empty()) return;
  CShapeFrame frame;
  if (!frame.Begin(obj, pDC)) return;
  // Polygon joins the last point to the first itself, so the outlines do not repeat their starting
  // point.
  pDC->Polygon(pts.data(), static_cast<int>(pts.size()));
}

}  // namespace

void CDrawRect::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC)) return;
  pDC->Rectangle(&m_rcPos);
}

void CDrawEllipse::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC)) return;
  pDC->Ellipse(&m_rcPos);
}

void CDrawRoundRect::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC)) return;
  pDC->RoundRect(m_rcPos.left, m_rcPos.top, m_rcPos.right, m_rcPos.bottom, CornerSize(m_nCornerWidth), CornerSize(m_nCornerHeight));
}

// The rectangle is used as stored, because the order of its corners carries the slope: a line from
// (0,10) to (10,0) would become (0,0) to (10,10) if normalised.
void CDrawLine::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC, false)) return;
  pDC->MoveTo(m_rcPos.left, m_rcPos.top);
  pDC->LineTo(m_rcPos.right, m_rcPos.bottom);
}

void CDrawPoly::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  // The stored count and the array can disagree, so the smaller wins and a negative count becomes
  // 0: a count of 5 with three points stored draws three.
  const int n = static_cast<int>(std::min<size_t>(m_nPoints < 0 ? 0 : static_cast<size_t>(m_nPoints), m_pPoints.size()));
  // An open line needs at least two points, a closed figure three.
  if (m_bClosed == 0 ? n <= 1 : n <= 2) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC)) return;
  if (m_bClosed == 0)
    pDC->Polyline(m_pPoints.data(), n);
  else
    pDC->Polygon(m_pPoints.data(), n);
}

void CDrawDiamond::Draw(CDC* pDC, CDC* pClipDC) { DrawPolygonShape(*this, pDC, pClipDC, DiamondOutline(m_rcPos)); }

void CDrawOctagon::Draw(CDC* pDC, CDC* pClipDC) {
  DrawPolygonShape(*this, pDC, pClipDC, OctagonOutline(m_rcPos, m_nPercent));
}

void CDrawCross::Draw(CDC* pDC, CDC* pClipDC) {
  // This changes the stored rectangle for good, even if the shape then turns out to be outside the
  // clip. CrossOutline takes the smaller of width and height, which needs both to be positive.
  m_rcPos.NormalizeRect();
  DrawPolygonShape(*this, pDC, pClipDC, CrossOutline(m_rcPos, m_nPercent));
}

void CDrawParallelogram::Draw(CDC* pDC, CDC* pClipDC) {
  DrawPolygonShape(*this, pDC, pClipDC, ParallelogramOutline(m_rcPos, m_nPercent, m_nDirection));
}

// The rectangle is not normalised here, so swapped edges mirror the figure. An unknown direction
// yields an empty outline and nothing is drawn.
void CDrawTrapezoid::Draw(CDC* pDC, CDC* pClipDC) {
  DrawPolygonShape(*this, pDC, pClipDC, TrapezoidOutline(m_rcPos, m_nPercent, m_nDirection));
}

void CDrawPentagon::Draw(CDC* pDC, CDC* pClipDC) {
  m_rcPos.NormalizeRect();
  DrawPolygonShape(*this, pDC, pClipDC, PentagonOutline(m_rcPos, m_nPercent, m_nDirection));
}

void CDrawHexagon::Draw(CDC* pDC, CDC* pClipDC) {
  m_rcPos.NormalizeRect();
  DrawPolygonShape(*this, pDC, pClipDC, HexagonOutline(m_rcPos, m_nPercent, m_nDirection));
}

void CDrawIsoscelestriangle::Draw(CDC* pDC, CDC* pClipDC) {
  DrawPolygonShape(*this, pDC, pClipDC, IsoscelesOutline(m_rcPos, m_nPercent, m_nDirection));
}

void CDrawRighttrigngle::Draw(CDC* pDC, CDC* pClipDC) {
  DrawPolygonShape(*this, pDC, pClipDC, RightTriangleOutline(m_rcPos, m_nDirection));
}

// The divisor 8 takes an eighth of the width off each side of the shaft: an upward arrow 80 wide
// has a shaft of 60.
void CDrawArrow1::Draw(CDC* pDC, CDC* pClipDC) {
  m_rcPos.NormalizeRect();
  DrawPolygonShape(*this, pDC, pClipDC, ArrowOutline(m_rcPos, m_nPercent, m_nDirection, 8));
}

// With the divisor 4 the shaft is half as wide as the head: 40 for an upward arrow 80 wide.
void CDrawArrow2::Draw(CDC* pDC, CDC* pClipDC) {
  m_rcPos.NormalizeRect();
  DrawPolygonShape(*this, pDC, pClipDC, ArrowOutline(m_rcPos, m_nPercent, m_nDirection, 4));
}

void CDrawArrow3::Draw(CDC* pDC, CDC* pClipDC) {
  m_rcPos.NormalizeRect();
  DrawPolygonShape(*this, pDC, pClipDC, Arrow3Outline(m_rcPos, m_nDirection));
}

void CDrawStar::Draw(CDC* pDC, CDC* pClipDC) {
  DrawPolygonShape(*this, pDC, pClipDC, StarOutline(m_rcPos, m_nDirection));
}

void CDrawSeal::Draw(CDC* pDC, CDC* pClipDC) { DrawPolygonShape(*this, pDC, pClipDC, SealOutline(m_rcPos)); }

// Draws the whole rounded box as an outline, then draws it again with the brush while the clip is
// narrowed to one half, and finally adds the dividing line. Repeating the full RoundRect lets the
// filled half keep its rounded corners.
void CDrawHalfBox::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  // Both objects are made whatever the flags say: the filled half always
  // takes the brush record.
  CBrush brush;
  CPen pen;
  if (!brush.CreateBrushIndirect(&m_logBrush) || !CreatePenFromLogPen(&pen, &m_logPen)) return;
  const CHalfBoxParts parts = HalfBoxParts(m_rcPos, m_bVerticalSplit, m_nHalf);
  const CRect& rc = m_rcPos;
  // The selectors come after the brush and the pen, so they are destroyed first and the objects
  // are no longer selected when they are deleted.
  CGdiSelector selPen;
  CGdiSelector selBrush;
  selPen.SelectOrStock(pDC, m_bUsePen, &pen, NULL_PEN);
  selBrush.SelectOrStock(pDC, FALSE, nullptr, NULL_BRUSH);
  pDC->RoundRect(rc.left, rc.top, rc.right, rc.bottom, CornerSize(m_nCornerWidth), CornerSize(m_nCornerHeight));
  // NULL_BRUSH is taken out before the same selector is given the real brush.
  selBrush.Restore();
  selBrush.Select(pDC, &brush);
  // SaveDC and RestoreDC enclose the narrowed clip. Pen and brush were selected before the save,
  // so restoring brings back that same selection.
  pDC->SaveDC();
  pDC->IntersectClipRect(&parts.half);
  pDC->RoundRect(rc.left, rc.top, rc.right, rc.bottom, CornerSize(m_nCornerWidth), CornerSize(m_nCornerHeight));
  pDC->RestoreDC(-1);
  // Drawn after the clip is restored: a clip rectangle excludes its bottom and right edges, so a
  // half that ends at the dividing line would cut the line away.
  pDC->MoveTo(parts.lineFrom);
  pDC->LineTo(parts.lineTo);
}

// Relies on the point order of CubeOutline: the fill uses the six outer corners, and the strokes
// go on top in a second pass.
void CDrawCube::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CBrush brush;
  CPen pen;
  if (!brush.CreateBrushIndirect(&m_logBrush) || !CreatePenFromLogPen(&pen, &m_logPen)) return;
  const CPointList p = CubeOutline(m_rcPos, m_nPercent, m_bDepthRight, m_bDepthUp);
  // The outer hexagon leaves out p[3], the inner corner where three faces meet, and p[2] and p[4],
  // which repeat p[8] and p[0].
  const POINT silhouette[6] = {p[5], p[6], p[7], p[8], p[1], p[0]};
  CGdiSelector selBrush;
  CGdiSelector selPen;
  selBrush.SelectOrStock(pDC, m_bUseBrush, &brush, NULL_BRUSH);
  selPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
  pDC->Polygon(silhouette, 6);
  selPen.Restore();
  selPen.SelectOrStock(pDC, m_bUsePen, &pen, NULL_PEN);
  // The nine points trace eight of the nine visible edges in one stroke; the line from p[3] to
  // p[6] adds the ninth.
  pDC->Polyline(p.data(), 9);
  pDC->MoveTo(p[3]);
  pDC->LineTo(p[6]);
}

void CDrawArc::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  // No brush is asked for, since an arc encloses nothing to fill.
  if (!frame.Begin(*this, pDC, false)) return;
  const CArcPoints pts = ArcDirectionPoints(m_rcPos, m_ptStart, m_ptEnd);
  DrawArcPoints(pDC, &m_rcPos, pts.start.x, pts.start.y, pts.end.x, pts.end.y);
}

void CDrawBitmap::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  const SIZE size = m_Bitmap.GetSize();
  // A normalised copy is compared and drawn, so swapped edges neither change the stored rectangle
  // nor prevent the unscaled path.
  const CRect rc = m_rcPos.Normalized();
  if (size.cx == SpanOf(rc.left, rc.right) && size.cy == SpanOf(rc.top, rc.bottom))
    m_Bitmap.DrawUnscaled(pDC, &rc);
  else
    m_Bitmap.Draw(&rc, pDC);
}

namespace {

// Fills first and draws the edge on top, so the fill cannot cover it. With the brush flag clear
// there is just the edge, but a flagged brush that cannot be made suppresses both. The pen record
// plays no part.
void DrawPlane(const CDrawObj& obj, CDC* pDC, CDC* pClipDC, unsigned edge) {
  if (obj.IsOutsideClip(pClipDC)) return;
  CRect rc = obj.m_rcPos;
  if (obj.m_bUseBrush) {
    CBrush brush;
    if (!brush.CreateBrushIndirect(&obj.m_logBrush)) return;
    pDC->FillRect(&rc, &brush);
  }
  pDC->DrawEdge(&rc, edge, BF_RECT);
}

}  // namespace

void CDrawPlane1::Draw(CDC* pDC, CDC* pClipDC) { DrawPlane(*this, pDC, pClipDC, EDGE_ETCHED); }
void CDrawPlane2::Draw(CDC* pDC, CDC* pClipDC) { DrawPlane(*this, pDC, pClipDC, EDGE_SUNKEN); }
void CDrawPlane3::Draw(CDC* pDC, CDC* pClipDC) { DrawPlane(*this, pDC, pClipDC, EDGE_RAISED); }

// Children are drawn into the cell's own rectangle. With an override set, each child gets the
// cell's colours for the length of one draw and then its own back, so the children's records end
// up unchanged.
void CDrawCell::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC) || !m_bVisible) return;
  const bool override = m_bOverridePen || m_bOverrideBrush || m_bOverrideText;
  for (auto& child : m_arrChildren) {
    if (!override) {
      child->DrawInRect(pDC, pClipDC, m_rcPos);
      continue;
    }
    COLORREF pen = 0, brush = 0, text = 0;
    std::int32_t usePen = 0, useBrush = 0;
    child->GetColors(&pen, &brush, &text, &usePen, &useBrush);
    const bool isLabel = child->GetSpecialKind() == 2;
    COLORREF newPen = pen, newBrush = brush, newText = text;
    std::int32_t newUsePen = usePen, newUseBrush = useBrush;
    // Overriding the pen also switches it on, so a child that had none gets an outline; the brush
    // override below does the same for the fill.
    if (m_bOverridePen) {
      newUsePen = 1;
      newPen = m_logPen.lopnColor;
    }
    if (m_bOverrideBrush) {
      newUseBrush = 1;
      newBrush = m_logBrush.lbColor;
    }
    if (m_bOverrideText && isLabel) newText = m_crText;
    child->SetColors(newPen, newBrush, newText, newUsePen, newUseBrush);
    child->DrawInRect(pDC, pClipDC, m_rcPos);
    // Has to follow DrawInRect with no exit in between, or the child would keep the cell's
    // colours.
    child->SetColors(pen, brush, text, usePen, useBrush);
  }
}

void CDrawBalloon::Draw(CDC* pDC, CDC* pClipDC) {
  m_rcPos.NormalizeRect();
  if (IsOutsideClip(pClipDC)) return;
  CBalloonParts parts;
  if (!BalloonParts(m_rcPos, m_nTailSide, m_nTailEnd, m_nTailPercent, &parts)) return;
  CPen pen;
  if (m_bUsePen && !CreatePenFromLogPen(&pen, &m_logPen)) return;
  CBrush brush;
  CGdiSelector selBrush;
  CGdiSelector selPen;
  // Body and tail are filled without a pen, because stroking them separately would leave a line
  // across the base of the tail. The outline is drawn afterwards as one path around both.
  if (m_bUseBrush) {
    // The brush's creation is not checked: a brush that failed fills nothing.
    brush.CreateBrushIndirect(&m_logBrush);
    selBrush.Select(pDC, &brush);
    selPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
    const CRect& body = parts.body;
    pDC->RoundRect(body.left, body.top, body.right, body.bottom, parts.corner.cx, parts.corner.cy);
    pDC->Polygon(parts.tail, 3);
    selPen.Restore();
  }
  selPen.SelectOrStock(pDC, m_bUsePen, &pen, NULL_PEN);
  const POINT* p = parts.path;
  auto line = [pDC](POINT a, POINT b) {
    pDC->MoveTo(a);
    pDC->LineTo(b);
  };
  // The path runs clockwise on the screen, while an arc in GDI's default direction runs
  // counter-clockwise. The callers below therefore pass the later path point first; the other way
  // round would give the remaining three quarters of the ellipse.
  auto arc = [pDC](const CRect& box, POINT from, POINT to) { DrawArcPoints(pDC, &box, from.x, from.y, to.x, to.y); };
  line(p[0], p[1]);
  arc(parts.box[0], p[2], p[1]);
  line(p[2], p[3]);
  arc(parts.box[1], p[4], p[3]);
  // These three calls belong together: each LineTo starts where the previous one ended, going from
  // the body out to the tail and back.
  line(p[4], p[5]);
  pDC->LineTo(p[6]);
  pDC->LineTo(p[7]);
  arc(parts.box[2], p[8], p[7]);
  line(p[8], p[9]);
  arc(parts.box[3], p[0], p[9]);
}

void CDrawGuan::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC)) return;
  // The frame is still in scope here, so DrawOutline runs with the object's pen and brush
  // selected.
  DrawOutline(pDC);
}
