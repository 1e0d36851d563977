// Drawing of the shaded shapes: pipes, elbow pipes, balls, rings and shaded
// pentagons, painted in bands of a colour ramp from the pen colour at the
// edge to the brush colour along the axis.
#include "gdi/Dc.h"
#include "graphics/DrawShapes.h"
#include "graphics/ShadeGeometry.h"
#include "graphics/ShapeFrame.h"

namespace {

// One band or strip: a new solid brush, selected, used and destroyed.
void FillBand(CDC* pDC, const CRect& rc, COLORREF color) {
  // The brush is declared before the selector, so at the end of the scope it is selected out of
  // the DC before it is deleted.
  CBrush brush(color);
  CGdiSelector sel;
  sel.Select(pDC, &brush);
  // Rectangle also strokes with the DC's current pen, so callers select NULL_PEN first. Some elbow
  // strips arrive with left and right or top and bottom swapped, which Rectangle accepts.
  pDC->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
}

// An unfilled ellipse in a two-pixel solid pen.
void RingEllipse(CDC* pDC, const CRect& rc, COLORREF color) {
  CPen pen(PS_SOLID, 2, color);
  CGdiSelector sel;
  sel.Select(pDC, &pen);
  pDC->Ellipse(rc.left, rc.top, rc.right, rc.bottom);
}

}  // namespace

// Normalises the caller's rectangle in place, so callers pass a copy of m_rcPos.
void CDrawPipe::RenderPipe(CDC* pDC, CRect* pRect) {
  pRect->NormalizeRect();
  CGdiSelector selPen;
  selPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
  FillBand(pDC, CRect(pRect->left, pRect->top, ClampedSum(pRect->right, 10), ClampedSum(pRect->bottom, 10)),
           RGB(96, 96, 96));
  std::int32_t n = 0;
  const std::vector<CShadeRect> bands = PipeBands(*pRect, m_nOrientation, &n);
  const CColorRamp ramp(m_logPen.lopnColor, m_logBrush.lbColor, n);
  // Band k covers everything between its edges, so the bands must go from the outermost inwards;
  // in reverse, band 0 would hide the rest.
  for (const CShadeRect& band : bands) FillBand(pDC, band.rect, ramp.At(band.k));
}

// Stores the size and colours the picture is made for, then renders it. On failure m_bCacheValid
// goes back to 0, so the next Draw builds again instead of trusting a key that matches but has no
// bitmap.
bool CDrawPipe::BuildPipeCache(CDC* pDC) {
  m_bCacheValid = 1;
  m_nCacheWidth = SpanOf(m_rcPos.left, m_rcPos.right);
  m_nCacheHeight = SpanOf(m_rcPos.top, m_rcPos.bottom);
  m_crCachePen = m_logPen.lopnColor;
  m_crCacheBrush = m_logBrush.lbColor;
  m_bmpCache.DeleteObject();
  // A rectangle larger than the target picture (a corrupt one, say) gets no
  // cache: the pipe is painted directly and nothing huge is allocated.
  const bool fits = m_nCacheWidth > 0 && m_nCacheHeight > 0 && m_nCacheWidth <= pDC->GetDeviceCaps(HORZRES) &&
                    m_nCacheHeight <= pDC->GetDeviceCaps(VERTRES);
  CDC mem;
  if (!fits || !m_bmpCache.CreateCompatibleBitmap(pDC, m_nCacheWidth, m_nCacheHeight) ||
      !mem.CreateCompatibleDC(pDC) || !mem.SelectObject(&m_bmpCache)) {
    m_bmpCache.DeleteObject();
    m_bCacheValid = 0;
    return false;
  }
  // The picture is drawn at the bitmap's origin: (40,30)-(140,60) becomes (0,0)-(100,30). A moved
  // pipe can therefore reuse it.
  CRect rc = m_rcPos;
  rc.OffsetRect(-rc.left, -rc.top);
  RenderPipe(&mem, &rc);
  // A bitmap can be selected into only one memory DC at a time, so this one goes before Draw
  // selects m_bmpCache into its own.
  mem.DeleteDC();
  return true;
}

// Expects m_bCacheValid to be set, since a matching key is taken as proof that the bitmap exists.
bool CDrawPipe::RefreshPipeCache(CDC* pDC) {
  if (m_nCacheWidth == SpanOf(m_rcPos.left, m_rcPos.right) && m_nCacheHeight == SpanOf(m_rcPos.top, m_rcPos.bottom) &&
      m_crCachePen == m_logPen.lopnColor && m_crCacheBrush == m_logBrush.lbColor)
    return true;
  return BuildPipeCache(pDC);
}

void CDrawPipe::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CRect rc = m_rcPos;
  if (pDC->IsPrinting()) {
    RenderPipe(pDC, &rc);
    return;
  }
  const bool cached = m_bCacheValid ? RefreshPipeCache(pDC) : BuildPipeCache(pDC);
  if (!cached) {
    RenderPipe(pDC, &rc);
    return;
  }
  CDC mem;
  // The cache only saves work; without a memory DC the pipe is painted band by band.
  if (!mem.CreateCompatibleDC(pDC) || !mem.SelectObject(&m_bmpCache)) {
    RenderPipe(pDC, &rc);
    return;
  }
  pDC->BitBlt(m_rcPos.left, m_rcPos.top, m_nCacheWidth, m_nCacheHeight, &mem, 0, 0, SRCCOPY);
  mem.DeleteDC();
}

void CDrawPipe3::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CGdiSelector selPen;
  selPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
  const COLORREF edge = m_logPen.lopnColor, centre = m_logBrush.lbColor;
  // The ramp divides by its length, so an arm of thickness 0 must be skipped before the ramp is
  // made.
  if (m_nArmHeight != 0) {
    const CColorRamp ramp(edge, centre, m_nArmHeight);
    for (const CShadeRect& s : ElbowHorizontalStrips(m_rcPos, m_nCorner, m_nArmHeight, m_nArmWidth))
      FillBand(pDC, s.rect, ramp.At(s.k));
  }
  if (m_nArmWidth != 0) {
    const CColorRamp ramp(edge, centre, m_nArmWidth);
    for (const CShadeRect& s : ElbowVerticalStrips(m_rcPos, m_nCorner, m_nArmHeight, m_nArmWidth))
      FillBand(pDC, s.rect, ramp.At(s.k));
  }
}

void CDrawBall3D::ShadeBall(CDC* pDC, CRect* pRect) {
  pRect->NormalizeRect();
  std::int32_t n = 0;
  const std::vector<CShadeRect> rings = BallRings(*pRect, &n);
  // An empty list comes with a ramp length of 0, so this return must precede the ramp.
  if (rings.empty()) return;
  const CColorRamp ramp(m_logPen.lopnColor, m_logBrush.lbColor, n);
  CGdiSelector selBrush;
  selBrush.SelectOrStock(pDC, FALSE, nullptr, NULL_BRUSH);
  for (const CShadeRect& r : rings) RingEllipse(pDC, r.rect, ramp.At(r.k));
}

void CDrawBall3D::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CRect rc = m_rcPos;
  ShadeBall(pDC, &rc);
}

void CDrawCircle3D::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  std::int32_t n = 0;
  const std::vector<CRingStep> steps = RingSteps(m_rcPos, m_nRingPermille, &n);
  const CColorRamp ramp(m_logPen.lopnColor, m_logBrush.lbColor, n);
  CGdiSelector selBrush;
  selBrush.SelectOrStock(pDC, FALSE, nullptr, NULL_BRUSH);
  // The outer ellipse shrinks while the inner one grows, both in the same colour, until they meet
  // in the middle of the ring's thickness.
  for (const CRingStep& s : steps) {
    const COLORREF color = ramp.At(s.k);
    RingEllipse(pDC, s.outer, color);
    RingEllipse(pDC, s.inner, color);
  }
}

void CDrawPentagon3D::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  std::int32_t n = 0;
  const std::vector<CPointList> steps = Pentagon3DSteps(m_rcPos, m_nPercent, m_nDirection, &n);
  if (steps.empty()) return;
  const CColorRamp ramp(m_logPen.lopnColor, m_logBrush.lbColor, n);
  CGdiSelector selPen;
  selPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
  // The index is the ramp step. Later polygons are narrower and cover the middle of earlier ones,
  // so the order matters.
  for (size_t i = 0; i < steps.size(); ++i) {
    CBrush brush(ramp.At(static_cast<std::int32_t>(i)));
    CGdiSelector sel;
    sel.Select(pDC, &brush);
    pDC->Polygon(steps[i].data(), 5);
  }
}
