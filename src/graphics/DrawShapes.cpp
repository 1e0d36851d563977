/*
 * Reads the fields each primitive shape adds to the graphic object base and keeps the points of
 * polygons and pipelines in step with their rectangle. The project stream comes in through
 * LoadTail and the archive through Serialize; where a class has its own stored fields, both lead
 * to one ReadTail template, whose reader type tells the form by kArchive. The base part must be
 * read first, because rectangle, brush and connections are used here. Point shapes then either
 * scale from base points kept at load time (SetRect) or convert their points in place to and from
 * ten-thousandths of a rectangle (ScaleFrom, ScaleTo).
 */
#include "graphics/DrawShapes.h"

#include "gdi/Dc.h"
#include "graphics/ArchiveFields.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/MulDiv.h"

// The second argument is CDrawObj even for classes that derive through a shared intermediate such
// as CDrawPercentDirShape or CDrawPipe; the intermediates have no entry of their own.
IMPLEMENT_DRAW_CLASS(CDrawLine, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawArc, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawRect, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawRoundRect, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawEllipse, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPoly, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawLabel, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawBitmap, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawParallelogram, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawTrapezoid, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawDiamond, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawOctagon, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawBalloon, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawCross, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawCube, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPentagon, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawHexagon, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawIsoscelestriangle, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawRighttrigngle, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawStar, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawSeal, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawGuan, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawHalfBox, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawArrow1, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawArrow2, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawArrow3, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPlane1, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPlane2, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPlane3, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPipe3, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPentagon3D, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawBall3D, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawCircle3D, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawOleObj, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPipe1, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawPipe2, CDrawObj);

namespace {

// Two 32-bit coordinates, the size by which a stored point count is tested against the input.
constexpr std::int32_t kPointBytes = 8;

// Widens a stored 16-bit word into a 32-bit field, so a count read this way lies between 0 and
// 65535 and is never negative. A failed read leaves the value as it was.
template <class R>
bool ReadWordInt(R& in, std::int32_t& value) {
  std::uint16_t w = 0;
  if (!in.Word(w)) return false;
  value = w;
  return true;
}

// A point: x, then y (the archive's pair is the same eight bytes).
template <class R>
bool ReadPoint(R& in, POINT& pt) {
  return in.Int32(pt.x) && in.Int32(pt.y);
}

// The shaded shapes' colours in the archive form, right after the base part:
// a brush style of 0 marks a record older than stored colours, which gets
// the default ones; any other style keeps the stored colours and becomes 0.
void ApplyArchiveShadeColors(CDrawObj& obj) {
  if (obj.m_logBrush.lbStyle == 0) {
    obj.m_logBrush.lbColor = 0xF0F0F0;
    obj.m_logPen.lopnColor = 0x606060;
  } else {
    // From here on the style no longer tells an old record from a new one: a second call would
    // replace the stored colours with the defaults, so this runs once per load.
    obj.m_logBrush.lbStyle = 0;
  }
}

// Right and bottom are the largest coordinates themselves, not one past them: (0, 0) and (10, 5)
// give (0, 0, 10, 5). No points give the zero rectangle, and a count beyond the vector stops at
// its end.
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

// Without a clip DC nothing counts as outside.
bool IsOutsideClipRect(CDC* pClipDC, const CRect& rc) { return pClipDC && !pClipDC->RectVisible(&rc); }

// A straight line of no width or height still paints one pixel across.
CRect LineClipRect(const CRect& pos) {
  CRect rc = pos.Normalized();
  // A vertical line (5, 2, 5, 9) becomes (5, 2, 6, 9), which gives the clip test an area to work
  // on.
  if (rc.Width() == 0) rc.right = ClampedSum(rc.right, 1);
  if (rc.Height() == 0) rc.bottom = ClampedSum(rc.bottom, 1);
  return rc;
}

}  // namespace

// The stream and archive forms of a class whose own fields ReadTail reads
// for both: the archive's base part first, then the same fields.
#define DRAW_TAIL_BOTH_FORMS(cls)                                \
  bool cls::LoadTail(CGraphReader& in) { return ReadTail(in); } \
  void cls::Serialize(CArchive& ar) {                            \
    CDrawObj::Serialize(ar);                                     \
    if (ar.IsStoring()) return;                                  \
    CArchiveFields in(ar);                                       \
    ReadTail(in);                                                \
  }
// The ReadTail templates called by these bodies are defined further down, which works because they
// are instantiated in this translation unit; their definitions have to stay in it.
DRAW_TAIL_BOTH_FORMS(CDrawRoundRect)
DRAW_TAIL_BOTH_FORMS(CDrawHalfBox)
DRAW_TAIL_BOTH_FORMS(CDrawPoly)
DRAW_TAIL_BOTH_FORMS(CDrawGuan)
DRAW_TAIL_BOTH_FORMS(CDrawLabel)
DRAW_TAIL_BOTH_FORMS(CDrawBitmap)
DRAW_TAIL_BOTH_FORMS(CDrawArc)
DRAW_TAIL_BOTH_FORMS(CDrawPercentDirShape)
DRAW_TAIL_BOTH_FORMS(CDrawPercentShape)
DRAW_TAIL_BOTH_FORMS(CDrawDirShape)
DRAW_TAIL_BOTH_FORMS(CDrawBalloon)
DRAW_TAIL_BOTH_FORMS(CDrawCube)
DRAW_TAIL_BOTH_FORMS(CDrawPipe)
DRAW_TAIL_BOTH_FORMS(CDrawPipe3)
DRAW_TAIL_BOTH_FORMS(CDrawBall3D)
DRAW_TAIL_BOTH_FORMS(CDrawCircle3D)
#undef DRAW_TAIL_BOTH_FORMS

template <class R>
bool CDrawRoundRect::ReadTail(R& in) {
  // The order of the && chain is the stored order. The first failed read ends it, with the earlier
  // fields already overwritten.
  return in.Int32(m_nCornerWidth) && in.Int32(m_nCornerHeight);
}

template <class R>
bool CDrawHalfBox::ReadTail(R& in) {
  return in.Int32(m_nCornerWidth) && in.Int32(m_nCornerHeight) && in.Int32(m_bVerticalSplit) && in.Int32(m_nHalf);
}

namespace {
// Both forms of the line end with its normalised copy and the two bytes.
void FinishLine(CDrawLine& line) {
  // Only the copy is put in order; m_rcPos keeps its edges as stored. A line of a single point
  // sets both flags.
  line.m_rcBounds = line.m_rcPos.Normalized();
  line.m_bVertical = line.m_rcPos.Width() == 0 ? 1 : 0;
  line.m_bHorizontal = line.m_rcPos.Height() == 0 ? 1 : 0;
}
}  // namespace

// A line stores no fields of its own; everything here is derived from the rectangle of the base
// part.
bool CDrawLine::LoadTail(CGraphReader&) {
  FinishLine(*this);
  return true;
}

void CDrawLine::Serialize(CArchive& ar) {
  CDrawObj::Serialize(ar);
  if (ar.IsLoading()) FinishLine(*this);
}

bool CDrawLine::IsOutsideClip(CDC* pClipDC) const { return IsOutsideClipRect(pClipDC, LineClipRect(m_rcPos)); }

// ---- point shapes ----

template <class R>
bool CDrawPointShape::ReadPoints(R& in, std::int32_t capacity, bool makeBase) {
  if (!in.Fits(m_nPoints, kPointBytes, "the point count")) return false;
  // With 3 points and a capacity of 8 the vector has 8 elements, 5 of them spare, so loops must
  // run to m_nPoints and not to the vector's size.
  std::vector<POINT> points(static_cast<size_t>(capacity > m_nPoints ? capacity : m_nPoints));
  for (std::int32_t i = 0; i < m_nPoints; ++i)
    if (!ReadPoint(in, points[static_cast<size_t>(i)])) return false;
  m_pPoints.swap(points);
  m_pBasePoints.clear();
  m_bHasBasePoints = false;
  if (makeBase && !m_arrConnections.empty()) MakeBasePoints();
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
  // These sizes are the divisors in SetRect, so a flat shape gets 1 instead of 0; its base offsets
  // on that axis are then scaled from 1.
  m_szBase.cx = m_rcPos.Width() == 0 ? 1 : m_rcPos.Width();
  m_szBase.cy = m_rcPos.Height() == 0 ? 1 : m_rcPos.Height();
  m_bHasBasePoints = true;
}

// The points must be in ten-thousandths here. They are put back from a copy because ScaleFrom
// would not restore them exactly: at a width of 100, 5049 becomes pixel 50, which converts back to
// 5000.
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
    // Scaling starts from the base points each time, so rounding does not add up over repeated
    // resizing. Base x 30 of a base width 100, put into a rectangle at left 200 with width 50,
    // gives 30 * 50 / 100 + 200 = 215.
    p.x = ClampedSum(MulDiv(b.x, pRect->Width(), m_szBase.cx), pRect->left);
    p.y = ClampedSum(MulDiv(b.y, pRect->Height(), m_szBase.cy), pRect->top);
  }
  m_rcPos = *pRect;
}

void CDrawPointShape::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    // With a reference from 100 to 500, x = 2500 gives 2500 * 400 / 10000 + 100 = 200.
    p.x = ClampedSum(MulDiv(p.x, rcRef.Width(), 10000), rcRef.left);
    p.y = ClampedSum(MulDiv(p.y, rcRef.Height(), 10000), rcRef.top);
  }
  // The rectangle is taken from the moved points, not from rcRef, as the shape need not fill the
  // reference.
  m_rcPos = PointBounds();
}

void CDrawPointShape::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    // The reverse of ScaleTo: pixel 200 in a reference from 100 to 500 gives 100 * 10000 / 400 =
    // 2500.
    p.x = MulDiv(ClampedSum(p.x, -std::int64_t{rcRef.left}), 10000, rcRef.Width());
    p.y = MulDiv(ClampedSum(p.y, -std::int64_t{rcRef.top}), 10000, rcRef.Height());
  }
  m_rcPos = PointBounds();
}

template <class R>
bool CDrawPoly::ReadTail(R& in) {
  if (!ReadWordInt(in, m_nPoints) || !ReadWordInt(in, m_nCapacity) || !ReadWordInt(in, m_bClosed)) return false;
  return ReadPoints(in, m_nCapacity, true);
}

// The count keeps the spare elements of the capacity out of the bounds.
CRect CDrawPoly::PointBounds() const { return BoundsOf(m_pPoints, static_cast<size_t>(m_nPoints)); }

bool CDrawPoly::IsOutsideClip(CDC* pClipDC) const { return IsOutsideClipRect(pClipDC, LineClipRect(m_rcPos)); }

// The base points need no change, since they are relative to the rectangle's corner.
void CDrawPoly::MoveBy(std::int32_t dx, std::int32_t dy) {
  m_rcPos.OffsetRect(dx, dy);
  for (std::int32_t i = 0; i < m_nPoints; ++i) {
    POINT& p = m_pPoints[static_cast<size_t>(i)];
    p.x = ClampedSum(p.x, dx);
    p.y = ClampedSum(p.y, dy);
  }
}

template <class R>
bool CDrawGuan::ReadTail(R& in) {
  if (!ReadWordInt(in, m_nWidth) || !ReadWordInt(in, m_nPoints)) return false;
  // The archive form makes no base points and keeps the rectangle as stored.
  if (!ReadPoints(in, m_nPoints, !R::kArchive)) return false;
  if (R::kArchive) return true;
  // The stream form's rectangle takes in the last pixel row and column.
  m_rcPos.right = ClampedSum(m_rcPos.right, 1);
  // This comes after ReadPoints, so the base points and base size belong to the rectangle before
  // the extra pixel.
  m_rcPos.bottom = ClampedSum(m_rcPos.bottom, 1);
  return true;
}

// Shifts each segment to its right-hand side by the width, then returns along the path. For (0,
// 0), (10, 0), (10, 10) and width 4 the offset side is (0, 4), (6, 4), (6, 10), followed by (10,
// 10), (10, 0), (0, 0).
std::vector<POINT> CDrawGuan::GetOutline() const {
  const std::int32_t n = m_nPoints;
  std::vector<POINT> q(static_cast<size_t>(2 * n));
  // The end case below reads p[n - 1], so an empty path has to leave here.
  if (n == 0) return q;
  const std::vector<POINT>& p = m_pPoints;
  const std::int32_t w = m_nWidth;
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    std::int32_t sx = 0, sy = 0;
    if (p[i].y != p[i + 1].y)
      sx = p[i].y > p[i + 1].y ? -1 : 1;  // vertical segment
    else
      sy = p[i].x > p[i + 1].x ? -1 : 1;  // horizontal segment
    // One of sx and sy is zero, so a segment shifts its start on one axis only.
    q[i].x = ClampedSum(p[i].x, -std::int64_t{sx} * w);
    q[i].y = ClampedSum(p[i].y, std::int64_t{sy} * w);
    if (i > 0) {
      // At a corner, q[i - 1] already holds the offset across the previous segment; taking it over
      // makes the two offset sides meet. This relies on horizontal and vertical segments taking
      // turns.
      if (sy == 0) q[i].y = q[i - 1].y;
      if (sx == 0) q[i].x = q[i - 1].x;
    }
  }
  if (n == 1) {
    q[0] = p[0];  // a single point has no side to widen
  } else if (p[n - 1].y != p[n - 2].y) {
    // The last point starts no segment: it keeps the offset of the last one and ends level with
    // the path.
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
  // Fewer than two points make no segment and so no band.
  if (m_nPoints < 2) return;
  const std::vector<POINT> q = GetOutline();
  pDC->Polygon(q.data(), static_cast<int>(q.size()));
}

// Covers the whole band and not just the path, so the rectangle set by ScaleTo and ScaleFrom
// includes the width.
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
  // Kind 2 is what labels report, and the cast confirms the type; other objects yield text colour
  // 0.
  const CDrawLabel* label = GetSpecialKind() == 2 ? dynamic_cast<const CDrawLabel*>(this) : nullptr;
  *pText = label ? label->m_crText : 0;
}

void CDrawObj::SetColors(COLORREF crPen, COLORREF crBrush, COLORREF crText, std::int32_t bUsePen,
                         std::int32_t bUseBrush) {
  m_logPen.lopnColor = crPen;
  m_logBrush.lbColor = crBrush;
  m_bUsePen = bUsePen;
  m_bUseBrush = bUseBrush;
  // For anything but a label the text colour is dropped.
  if (GetSpecialKind() != 2) return;
  if (CDrawLabel* label = dynamic_cast<CDrawLabel*>(this)) label->m_crText = crText;
}

template <class R>
bool CDrawLabel::ReadTail(R& in) {
  return in.Text(m_strText) && in.UInt32(m_crText) && ReadWordInt(in, m_nAlign) && in.LogFont(m_lfFont);
}

// The bitmap reads its own stream or archive form.
template <class R>
bool CDrawBitmap::ReadTail(R& in) {
  // The branch is chosen at compile time, so each reader type needs only the members its own
  // branch uses.
  if constexpr (R::kArchive) {
    // A bitmap cut by the end of the archive cuts the object.
    if (!m_Bitmap.ReadArchiveFormWhole(in.Archive())) ThrowArchiveEndOfFile();
    return true;
  } else {
    m_Bitmap.LoadFromStream(&in);
    // Success is judged by the reader's state after the bitmap has been read.
    return in.Ok();
  }
}

template <class R>
bool CDrawArc::ReadTail(R& in) {
  // The end point is stored before the start point.
  return ReadPoint(in, m_ptEnd) && ReadPoint(in, m_ptStart);
}

template <class R>
bool CDrawPercentDirShape::ReadTail(R& in) {
  return in.Int32(m_nPercent) && in.Int32(m_nDirection);
}

void CDrawPentagon3D::Serialize(CArchive& ar) {
  CDrawObj::Serialize(ar);
  if (ar.IsStoring()) return;
  // The ReadTail shared with the flat percentage shapes does not touch colours, so the archive
  // form adjusts them here; the other shaded shapes do it inside their own ReadTail.
  ApplyArchiveShadeColors(*this);
  CArchiveFields in(ar);
  ReadTail(in);
}

template <class R>
bool CDrawPercentShape::ReadTail(R& in) {
  return in.Int32(m_nPercent);
}

template <class R>
bool CDrawDirShape::ReadTail(R& in) {
  return in.Int32(m_nDirection);
}

template <class R>
bool CDrawBalloon::ReadTail(R& in) {
  return in.Int32(m_nTailSide) && in.Int32(m_nTailEnd) && in.Int32(m_nTailPercent);
}

template <class R>
bool CDrawCube::ReadTail(R& in) {
  return in.Int32(m_nPercent) && in.Int32(m_bDepthRight) && in.Int32(m_bDepthUp);
}

template <class R>
bool CDrawPipe::ReadTail(R& in) {
  if (R::kArchive) ApplyArchiveShadeColors(*this);
  return in.Int32(m_nOrientation);
}

template <class R>
bool CDrawPipe3::ReadTail(R& in) {
  if (R::kArchive) ApplyArchiveShadeColors(*this);
  // The corner is a 16-bit word but the arms are 32-bit; mixing up the widths would shift
  // everything read after them.
  if (!ReadWordInt(in, m_nCorner) || !in.Int32(m_nArmHeight) || !in.Int32(m_nArmWidth)) return false;
  // The archive form gives an arm at least one unit of thickness.
  if (R::kArchive && m_nArmHeight == 0) m_nArmHeight = 1;
  if (R::kArchive && m_nArmWidth == 0) m_nArmWidth = 1;
  return true;
}

template <class R>
bool CDrawBall3D::ReadTail(R& in) {
  if (R::kArchive) ApplyArchiveShadeColors(*this);
  // Both values have to be read although nothing interprets them, since they take up space in the
  // record.
  return in.Int32(m_nKept1) && in.Int32(m_nKept2);
}

template <class R>
bool CDrawCircle3D::ReadTail(R& in) {
  if (R::kArchive) ApplyArchiveShadeColors(*this);
  return in.Int32(m_nRingPermille) && in.Int32(m_nKept);
}

// Overrides the whole load and not just LoadTail, so it succeeds without moving the reader.
bool CDrawOleObj::LoadFromStream(CGraphReader&) { return true; }

// Nothing in either form, not even the base part.
void CDrawOleObj::Serialize(CArchive&) {}
