/*
 * Draws and runs a slider whose thumb position stands for one float, m_fValue, between m_fMin and
 * m_fMax. Both load forms pass through AfterLoad; the first Draw then lays out m_track and places
 * the thumb from the value. Update brings bound data into the value through Refresh, while
 * OnMouseMove and SetProperty send a new value out through CommitValue. m_bDragging keeps the two
 * directions apart: while it is set, Update only starts or ends a drag. Horizontal tracks are
 * measured from their start and vertical ones from their end, so the minimum lies at the left or
 * at the bottom.
 */
#include "controls/DrawSlider.h"

#include <cmath>
#include <iterator>

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "controls/DrawEdit.h"
#include "controls/DrawRotateBtn.h"
#include "controls/ValueControl.h"
#include "gdi/Dc.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "graphics/ObjRecords.h"
#include "os/MulDiv.h"
#include "rtdb/ValueText.h"

namespace {

// Moves each coordinate at most one step towards the centre; a coordinate already on the centre
// line stays, so the tip of a pointed thumb moves straight along its axis.
POINT Inward(POINT p, std::int32_t cx, std::int32_t cy) {
  if (p.x < cx) ++p.x;
  if (p.x > cx) --p.x;
  if (p.y < cy) ++p.y;
  if (p.y > cy) --p.y;
  return p;
}

// The polyline through the points of the chain, gathered in line.
void DrawChain(CDC* pDC, const std::vector<POINT>& points, const std::vector<std::size_t>& chain,
               std::vector<POINT>& line) {
  line.clear();
  for (std::size_t k : chain) line.push_back(points[k]);
  // A chain of fewer than two points has no line to draw. Each index in the chain must exist in
  // points.
  if (line.size() > 1) pDC->Polyline(line.data(), static_cast<int>(line.size()));
}

// The middle of two coordinates, summed in 64 bits.
std::int32_t Middle(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>((std::int64_t{a} + b) / 2); }

// The low bound is tested first, so a value below it gives low even if high is smaller still.
std::int32_t Clamped(std::int32_t p, std::int32_t low, std::int32_t high) { return p < low ? low : (p > high ? high : p); }

}  // namespace

CThumbShape ThumbShape(std::int32_t style, bool horizontal, const CRect& thumb, std::int32_t W, std::int32_t T) {
  CThumbShape s;
  ThumbShape(style, horizontal, thumb, W, T, s);
  return s;
}

// Only the centre of thumb is used; the extent comes from W, the length across the track, and T,
// the thickness along it. The vertices run in one fixed order per style, because the chains below
// are indices into that order.
void ThumbShape(std::int32_t style, bool horizontal, const CRect& thumb, std::int32_t W, std::int32_t T,
                CThumbShape& s) {
  const std::int32_t cx = Middle(thumb.left, thumb.right), cy = Middle(thumb.top, thumb.bottom);
  const std::int32_t w2 = W / 2, t2 = T / 2, t4 = T / 4;
  static constexpr std::size_t three[] = {0, 1, 2}, four[] = {0, 1, 2, 3};
  static constexpr std::size_t fiveShadow[] = {2, 3, 4, 0}, sixShadow[] = {3, 4, 5, 0}, blackFive[] = {3, 4, 0};
  // Style and orientation become one key, style * 2 plus 1 for horizontal: style 2 gives 4 when
  // vertical and 5 when horizontal. The product is taken in 64 bits because the style comes from
  // the record and may be any 32-bit value.
  switch (std::int64_t{style} * 2 + (horizontal ? 1 : 0)) {
    case 2:
      // The tip is vertex 2, at the left. With the centre at (100, 100), W = 20 and T = 8, the
      // points are (108, 96), (92, 96), (88, 100), (92, 104) and (108, 104): still 20 long, but
      // shifted by T / 4 = 2 towards the tip.
      s.outline = {{cx + w2 - t4, cy - t2}, {cx - w2 - t4 + t2, cy - t2}, {cx - w2 - t4, cy},
                   {cx - w2 - t4 + t2, cy + t2}, {cx + w2 - t4, cy + t2}};
      break;
    case 3:
      s.outline = {{cx, cy - w2 - t4}, {cx - t2, cy - w2 - t4 + t2}, {cx - t2, cy + w2 - t4},
                   {cx + t2, cy + w2 - t4}, {cx + t2, cy - w2 - t4 + t2}};
      break;
    case 4:
      // The mirror of style 1: the tip is vertex 4, at the right, and the body is shifted right by
      // T / 4.
      s.outline = {{cx + w2 + t4 - t2, cy - t2}, {cx - w2 + t4, cy - t2}, {cx - w2 + t4, cy + t2},
                   {cx + w2 + t4 - t2, cy + t2}, {cx + w2 + t4, cy}};
      break;
    case 5:
      s.outline = {{cx + t2, cy - w2 + t4}, {cx - t2, cy - w2 + t4}, {cx - t2, cy + w2 + t4 - t2},
                   {cx, cy + w2 + t4}, {cx + t2, cy + w2 + t4 - t2}};
      break;
    case 6:
      // Pointed at both ends, vertices 2 and 5, so there is no shift and the shape stays centred.
      s.outline = {{cx + w2 - t2, cy - t2}, {cx - w2 + t2, cy - t2}, {cx - w2, cy},
                   {cx - w2 + t2, cy + t2}, {cx + w2 - t2, cy + t2}, {cx + w2, cy}};
      break;
    case 7:
      s.outline = {{cx, cy - w2}, {cx - t2, cy - w2 + t2}, {cx - t2, cy + w2 - t2},
                   {cx, cy + w2}, {cx + t2, cy + w2 - t2}, {cx + t2, cy - w2 + t2}};
      break;
    default:
      // The caller reuses the shape between draws, so the last outline must be cleared here; an
      // empty outline tells DrawPointedThumb to draw nothing.
      s.outline.clear();
      s.highlight.clear();
      s.shadow.clear();
      s.blackShadow.clear();
      return;
  }
  // Only the six-cornered style needs longer chains. In both forms the highlight starts at vertex
  // 0 and the shadow takes over at the highlight's last vertex and returns to 0, so together they
  // go once round the outline.
  const bool six = style == 3;
  if (six)
    s.highlight.assign(std::begin(four), std::end(four));
  else
    s.highlight.assign(std::begin(three), std::end(three));
  if (six)
    s.shadow.assign(std::begin(sixShadow), std::end(sixShadow));
  else
    s.shadow.assign(std::begin(fiveShadow), std::end(fiveShadow));
  // The horizontal thumb that points down starts its black edge at the tip, vertex 3. Its lower
  // left slant, from vertex 2 to 3, therefore keeps the white line drawn before it.
  if (style == 2 && horizontal)
    s.blackShadow.assign(std::begin(blackFive), std::end(blackFive));
  else
    s.blackShadow.assign(s.shadow.begin(), s.shadow.end());
}

CDrawSlider::CDrawSlider() { m_bDynamic = 1; }  // redrawn on every pass
CDrawSlider::~CDrawSlider() = default;

// Items 1 to 27 of the stream, in the order both forms store them.
bool CDrawSlider::LoadItems(ctrl::IItems& in) {
  // The colours go through locals and are stored only when the whole run of items was read. The
  // other fields are filled as they are read, so a failed load can leave them partly changed.
  std::uint32_t thumb = 0, groove = 0;
  if (!in.Int32(m_track.bHorizontal) || !in.Int32(m_nDataId) || !in.Int32(m_nDataType) || !in.UInt32(thumb) ||
      !in.UInt32(groove) || !in.Int32(m_nThumbStyle) || !in.Int32(m_nThumbLength) || !in.Int32(m_nThumbThickness) ||
      !in.Int32(m_nGrooveWidth) || !m_scale.LoadSettings(in) || !in.LogFont(m_scale.font) || !in.SkipText() ||
      !in.Float(m_fMin) || !in.Float(m_fMax) || !in.SkipText() || !in.Int32(m_bInvert))
    return false;
  m_crThumb = thumb;
  m_crGroove = groove;
  return true;
}

void CDrawSlider::AfterLoad() {
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  // A slider with a condition starts hidden and stays so until Update evaluates the condition.
  if (m_nCtrlFlag) m_bVisible = 0;
  // Refresh, DrawGroove and DrawThumb divide by m_fMax - m_fMin without testing it, so the range
  // has to be settled here, before the first of them runs.
  valuectl::FixRange(m_fMin, m_fMax);
}

bool CDrawSlider::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  // In this form the condition follows the items; in the archive form it comes before them.
  if (!LoadItems(in) || !in.ByteBlock(m_condition)) return false;
  AfterLoad();
  // Taken after AfterLoad, because FixRange works on both ends. This form starts at the lower end,
  // so a range of 100 to 0 starts at 0, while Serialize would start it at 100.
  m_fValue = m_fMin < m_fMax ? m_fMin : m_fMax;
  return true;
}

// Loading only: the base part, the visibility code, items 1 to 27. The
// value starts at the minimum, even when the maximum is below it.
void CDrawSlider::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  in.ByteBlock(m_condition);
  LoadItems(in);
  AfterLoad();
  m_fValue = m_fMin;
}

void CDrawSlider::CommitValue() {
  // An id of -1 means that no data object is bound: nothing is written, but the handler still
  // runs. When a bound write fails, the handler is skipped.
  if (m_nDataId != -1 && !valuectl::WriteBound(GetRunContext(), m_nDataId, m_nDataType, m_fValue)) return;
  RunValueChangedEvent(*this, m_bInHandler);
}

std::int32_t CDrawSlider::Update(CDrawView*, std::int32_t nReason) {
  if (nReason == kReasonClick || nReason == kReasonRelease) {
    EndDrag();
    return 1;
  }
  if (nReason == kReasonPress) {
    BeginDrag();
    return 1;
  }
  // A drag owns the value. Without this exit a refresh would pull the thumb back to the stored
  // data, or the condition could hide the slider under the mouse.
  if (m_bDragging) return 0;
  if (m_nCtrlFlag) {
    const std::int32_t r = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    // A result other than 0 settles the pass; only 0 goes on to the refresh below.
    if (r != 0) return r > 0 ? 1 : 0;
  }
  if (nReason != kReasonRefresh || m_bVisible <= 0 || m_nDataId == -1) return 0;
  return Refresh();
}

std::int32_t CDrawSlider::Refresh() {
  float v = 0.0f;
  if (valuectl::ReadBound(GetRunContext(), m_nDataId, m_nDataType, v) != valuectl::Read::kValue) return 0;
  v = valuectl::Clamp(v, m_fMin, m_fMax);
  // With a track from 10 to 110, a range of 0 to 50 and a value of 20, the offset is 100 * 20 / 50
  // = 40. The thumb centre goes to 50 when horizontal and to 70 when vertical.
  const std::int32_t offset = rtdb::TruncateToInt(static_cast<float>(m_track.nTrackLength) * (v - m_fMin) / (m_fMax - m_fMin));
  const std::int32_t p = Clamped(m_track.bHorizontal ? m_track.nTrackStart + offset : m_track.nTrackEnd - offset,
                                 m_track.nTrackStart, m_track.nTrackEnd);
  // The comparison uses the clamped value, so data that moves about beyond the end of the range
  // causes no redraw.
  if (v == m_fValue) return 0;
  m_fValue = v;
  MoveThumbTo(p);
  return 1;
}

std::int32_t CDrawSlider::ThumbCentre() const {
  return m_track.bHorizontal ? Middle(m_rcThumb.left, m_rcThumb.right) : Middle(m_rcThumb.top, m_rcThumb.bottom);
}

void CDrawSlider::MoveThumbTo(std::int32_t p) {
  // The difference of two 32-bit positions may need more than 32 bits.
  const std::int64_t d = std::int64_t{p} - ThumbCentre();
  if (m_track.bHorizontal)
    m_rcThumb.OffsetRect(d, 0);
  else
    m_rcThumb.OffsetRect(0, d);
}

void CDrawSlider::OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) {
  // Bit 0 of the flags is the left mouse button. A move with the button up changes nothing, even
  // if the release has not reached Update.
  if (!(nFlags & 1u) || m_bDragging != 1) return;
  // A track without length (a tiny slider) has no value to give.
  const std::int32_t L = m_track.nTrackLength;
  if (L <= 0) return;
  const std::int32_t p = Clamped(m_track.bHorizontal ? x : y, m_track.nTrackStart, m_track.nTrackEnd);
  // Movement across the track, or past an end the thumb has already reached, gives the same
  // position and so writes no data and runs no handler.
  if (p == ThumbCentre()) return;
  const CRect before = m_rcThumb;
  MoveThumbTo(p);
  // The difference of two large floats can overflow a float, for example 3e38 - (-3e38), so the
  // range is taken in the wider type.
  const long double range = static_cast<long double>(m_fMax) - static_cast<long double>(m_fMin);
  const long double along = m_track.bHorizontal ? p - m_track.nTrackStart : m_track.nTrackEnd - p;
  // The inverse of the offset in Refresh. With the track from 10 to 110 and a range of 0 to 50, a
  // horizontal p of 50 gives 50 * 40 / 100 = 20, and a vertical one gives 50 * 60 / 100 = 30.
  m_fValue = static_cast<float>(range * along / L + static_cast<long double>(m_fMin));
  CommitValue();
  // The area covers the old and the new thumb, so that the place it left is repainted too.
  CRect dirty(before.left < m_rcThumb.left ? before.left : m_rcThumb.left,
              before.top < m_rcThumb.top ? before.top : m_rcThumb.top,
              before.right > m_rcThumb.right ? before.right : m_rcThumb.right,
              before.bottom > m_rcThumb.bottom ? before.bottom : m_rcThumb.bottom);
  dirty = InflatedClamped(dirty, 3);
  ctrl::InvalidateDocRect(GetRunContext(), pView, dirty);
}

bool CDrawSlider::SetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != valuectl::kPropValue) return CDrawCtrl::SetProperty(pRecord);
  valuectl::TakeProperty(pRecord, m_fValue);
  // A refresh that the handler's script lets in must not overwrite the value.
  const std::int32_t dragging = m_bDragging;
  m_bDragging = 1;
  CommitValue();
  // The former state is put back rather than 0, so a script that sets the value in the middle of a
  // drag does not end the drag. The thumb is not moved here; DrawThumb places it from m_fValue.
  m_bDragging = dragging;
  return true;
}

bool CDrawSlider::GetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != valuectl::kPropValue) return CDrawCtrl::GetProperty(pRecord);
  valuectl::AnswerProperty(pRecord, m_fValue);
  return false;
}

// The pointers lead into this object, so the list is for immediate use. A size added here is
// scaled in both directions.
std::vector<std::int32_t*> CDrawSlider::Sizes() {
  return {&m_track.labelBox.cx, &m_track.labelBox.cy, &m_nThumbLength,        &m_nThumbThickness,
          &m_nGrooveWidth,      &m_scale.nMajorLength, &m_scale.nMinorLength, &m_scale.nMajorPen,
          &m_scale.nMinorPen};
}

void CDrawSlider::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  ctrl::ScaleFontTo(rcRef, m_scale.font);
  const double wt = rcRef.Width();
  // Adding 0.49999 before truncation rounds an exact half down: 15 at a width of 5000 gives 7.5
  // and becomes 7. ScaleFrom then turns 7 into 14, so a round trip need not restore the size.
  for (std::int32_t* size : Sizes()) *size = rtdb::TruncateToInt(*size * wt / 10000.0 + 0.49999);
  // The track was measured with the old sizes, so the next Draw must lay it out again.
  m_bLayoutDone = 0;
}

void CDrawSlider::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_scale.font);
  for (std::int32_t* size : Sizes()) *size = MulDiv(*size, 10000, rcRef.Width());
  m_bLayoutDone = 0;
}

void CDrawSlider::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CRect r = DeviceRect(m_rcPos);
  if (!m_bLayoutDone) {
    // The layout fills m_track, which the labels, ticks, groove and thumb all use, so it has to
    // come first. It is kept until a scaling clears the flag.
    linscale::Layout(pDC, m_scale, linscale::Kind::kSlider, m_fMin, m_fMax, m_nThumbThickness, r, m_track);
    m_bLayoutDone = 1;
  }
  linscale::DrawLabels(pDC, m_scale, linscale::Kind::kSlider, m_fMin, m_fMax, m_track, r);
  linscale::DrawMajorTicks(pDC, m_scale, m_track, r, m_ticks);
  linscale::DrawMinorTicks(pDC, m_scale, m_track, r, m_ticks);
  DrawGroove(pDC, r);
  // The thumb comes last because it lies over the groove.
  DrawThumb(pDC, r);
}

void CDrawSlider::DrawGroove(CDC* pDC, const CRect& r) {
  const bool h = m_track.bHorizontal != 0;
  // In 64 bits and cut to the device range: the widths come from the record.
  const std::int64_t across = h ? r.Height() : r.Width();
  // The loss on each side leaves the groove width plus 4, two pixels per side for the sunken edge.
  // With 40 across and a width of 6 it is 15, which leaves 10. A width larger than the space makes
  // the loss negative and the groove wider than r.
  const std::int64_t loss = (across - m_nGrooveWidth - 4) / 2;
  // Rounded down to a whole multiple of nMajor: 205 with nMajor 10 gives 200. DrawThumb rounds the
  // same way, so both use the same length.
  const std::int64_t along = (linscale::Along(m_track, r) / m_scale.nMajor) * m_scale.nMajor;
  CRect g = h ? CRect(r.left, DeviceCoord(r.top + loss), DeviceCoord(r.left + along), DeviceCoord(r.bottom - loss))
              : CRect(DeviceCoord(r.left + loss), r.top, DeviceCoord(r.right - loss), DeviceCoord(r.top + along));
  // For a reversed range the two colours swap, so the brush colour still runs from the smaller
  // number to the value. With a minimum of 100, a maximum of 0 and a value of 25, f is 0.75: that
  // part gets the groove colour and the remaining quarter the brush colour.
  const bool rising = m_fMax >= m_fMin;
  pDC->FillSolidRect(&g, rising ? m_crGroove : m_logBrush.lbColor);
  const std::int64_t L = m_track.nTrackLength;
  const double f = (static_cast<double>(m_fValue) - m_fMin) / (static_cast<double>(m_fMax) - m_fMin);
  const std::int64_t filled = rtdb::TruncateToInt(static_cast<double>(L) * f);
  CRect part = h ? CRect(g.left, g.top, ClampToInt32(g.right - (L - filled)), g.bottom)
                 : CRect(g.left, ClampToInt32(g.bottom - filled), g.right, g.bottom);
  // A value outside the range would give a part that sticks out of the groove or is turned inside
  // out; normalizing and cutting keeps the fill inside.
  part = CRect::Intersection(part.Normalized(), g.Normalized());
  if (!part.IsRectEmpty()) pDC->FillSolidRect(&part, rising ? m_logBrush.lbColor : m_crGroove);
  // Drawn after both fills, which would otherwise cover the edge.
  pDC->DrawEdge(&g, EDGE_SUNKEN, BF_RECT);
}

void CDrawSlider::DrawThumb(CDC* pDC, const CRect& r) {
  // Below this thickness no thumb is drawn, and m_rcThumb keeps its last rectangle.
  if (m_nThumbThickness < 4) return;
  // The thumb's sizes from the record and its rectangle cut to the device
  // range, so that the shape's sums of them stay within 32 bits.
  const std::int64_t T = DeviceCoord(m_nThumbThickness), length = DeviceCoord(m_nThumbLength);
  const std::int32_t along = (linscale::Along(m_track, r) / m_scale.nMajor) * m_scale.nMajor;
  const std::int64_t offset =
      rtdb::TruncateToInt(static_cast<float>(along) * (m_fValue - m_fMin) / (m_fMax - m_fMin));
  if (m_track.bHorizontal) {
    // Half the thickness is taken off so that the centre marks the value: an offset of 50 and a T
    // of 8 put the left side 46 from r.left. The rectangle is stored because OnMouseMove measures
    // the next drag step from it.
    const std::int64_t left = r.left + offset - T / 2, top = (std::int64_t{r.top} + r.bottom) / 2 - length / 2;
    m_rcThumb = DeviceRect(CRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + T), ClampToInt32(top + length)));
  } else {
    const std::int64_t left = (std::int64_t{r.left} + r.right) / 2 - length / 2, top = r.bottom - offset - T / 2;
    m_rcThumb = DeviceRect(CRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + length), ClampToInt32(top + T)));
  }
  if (m_nThumbStyle == 0) {
    pDC->FillSolidRect(&m_rcThumb, m_crThumb);
    CRect edge = m_rcThumb;
    pDC->DrawEdge(&edge, EDGE_RAISED, BF_RECT);
    return;
  }
  DrawPointedThumb(pDC);
}

void CDrawSlider::DrawPointedThumb(CDC* pDC) {
  CThumbShape& shape = m_shape;
  ThumbShape(m_nThumbStyle, m_track.bHorizontal != 0, m_rcThumb, DeviceCoord(m_nThumbLength),
             DeviceCoord(m_nThumbThickness), shape);
  if (shape.outline.empty()) return;
  {
    CBrush brush(m_crThumb);
    CGdiSelector selectBrush, selectPen;
    selectBrush.Select(pDC, &brush);
    // The null pen fills the shape without a border; the line passes below draw all the edges.
    selectPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
    pDC->Polygon(shape.outline.data(), static_cast<int>(shape.outline.size()));
  }
  CGdiSelector selectPen;
  std::vector<POINT>& closed = m_closed;
  closed.assign(shape.outline.begin(), shape.outline.end());
  // Polyline does not close a figure by itself, so the first point is repeated at the end.
  closed.push_back(shape.outline.front());
  selectPen.SelectOrStock(pDC, FALSE, nullptr, WHITE_PEN);
  pDC->Polyline(closed.data(), static_cast<int>(closed.size()));
  selectPen.Restore();
  selectPen.SelectOrStock(pDC, FALSE, nullptr, BLACK_PEN);
  // Black goes over the white outline just drawn, so white remains only outside this chain.
  DrawChain(pDC, shape.outline, shape.blackShadow, m_line);
  selectPen.Restore();
  const std::int32_t cx = Middle(m_rcThumb.left, m_rcThumb.right), cy = Middle(m_rcThumb.top, m_rcThumb.bottom);
  std::vector<POINT>& inner = m_inner;
  inner.clear();
  // The points keep the order of the outline, so the same chain indices select the matching edges
  // one step further in, where the two grey passes draw.
  for (const POINT& p : shape.outline) inner.push_back(Inward(p, cx, cy));
  CPen light(PS_SOLID, 1, RGB(192, 192, 192));
  selectPen.Select(pDC, &light);
  DrawChain(pDC, inner, shape.highlight, m_line);
  selectPen.Restore();
  CPen dark(PS_SOLID, 1, RGB(128, 128, 128));
  selectPen.Select(pDC, &dark);
  DrawChain(pDC, inner, shape.shadow, m_line);
}
