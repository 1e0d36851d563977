/*
 * Draws a pipe along a line of horizontal and vertical segments and moves dashes along it to show
 * flow. LoadItems fills the points, the dash settings and two conditions, one for flowing and one
 * for visibility. Update moves m_nPhase on while the pipe flows, and Draw paints the outline from
 * Band and then the dashes. For these, DrawDashes takes one strip per segment from SegmentStrip
 * and lets WalkDashes divide it, handing what is left of a dash to the next strip so that the
 * pattern runs on around corners. The geometry treats a segment whose ends differ in y as
 * vertical, so the points must stay aligned to the axes.
 */
#include "controls/DrawFlow.h"

#include <algorithm>

#include "controls/CtrlItems.h"
#include "common/ByteStream.h"
#include "controls/CtrlSupport.h"
#include "gdi/Dc.h"
#include "gdi/Region.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/MulDiv.h"
#include "rtdb/ValueText.h"

namespace {

// Coordinates, widths and insets cut to the range of a device context, so
// that a few of them added up stay within 32 bits.
std::int32_t Limited(std::int64_t v) { return DeviceCoord(v); }
POINT Limited(const POINT& p) { return POINT{DeviceCoord(p.x), DeviceCoord(p.y)}; }

// The part of the clip box along a strip walked right, left, down or up
// (directions 0 to 3), as offsets from the strip's starting edge.
void VisibleAlong(const CRect& clip, const CRect& s, std::int32_t direction, std::int64_t& from, std::int64_t& to) {
  // Offsets are measured from the edge where the walk starts. With a clip from 100 to 200, a strip
  // starting at 50 and walked right gives 50 to 150; one walked left from its right edge at 300
  // gives 100 to 200. The 64-bit subtraction keeps extreme coordinates from overflowing.
  switch (direction) {
    case 0: from = std::int64_t{clip.left} - s.left, to = std::int64_t{clip.right} - s.left; break;
    case 1: from = std::int64_t{s.right} - clip.right, to = std::int64_t{s.right} - clip.left; break;
    case 2: from = std::int64_t{clip.top} - s.top, to = std::int64_t{clip.bottom} - s.top; break;
    default: from = std::int64_t{s.bottom} - clip.bottom, to = std::int64_t{s.bottom} - clip.top; break;
  }
}

}  // namespace

namespace flow {

namespace {

// The values matter beyond these names: VisibleAlong switches on the plain numbers, and DrawDashes
// takes a direction of at most 1 as horizontal.
constexpr std::int32_t kRight = 0, kLeft = 1, kDown = 2, kUp = 3;

// Two equal points count as horizontal, and SegmentDirection then answers left for them.
bool IsHorizontal(const POINT& a, const POINT& b) { return a.y == b.y; }

// The rectangle from offset a to offset b along the strip in its direction.
CRect Along(const CRect& strip, std::int32_t direction, std::int64_t a, std::int64_t b) {
  auto clampTo = [](std::int64_t v) {
    return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  };
  switch (direction) {
    case kRight: return CRect(clampTo(strip.left + a), strip.top, clampTo(strip.left + b), strip.bottom);
    // Walking left, offsets count from the right edge and the ends swap: in a strip from 0 to 100,
    // offsets 10 to 30 cover 70 to 90.
    case kLeft: return CRect(clampTo(strip.right - b), strip.top, clampTo(strip.right - a), strip.bottom);
    case kDown: return CRect(strip.left, clampTo(strip.top + a), strip.right, clampTo(strip.top + b));
    default: return CRect(strip.left, clampTo(strip.bottom - b), strip.right, clampTo(strip.bottom - a));
  }
}

}  // namespace

std::int32_t SegmentDirection(const POINT& a, const POINT& b) {
  if (IsHorizontal(a, b)) return b.x > a.x ? kRight : kLeft;
  return b.y > a.y ? kDown : kUp;
}

// The outline is the offset edge forwards and then the given points backwards, 2n points in all.
// The offset lies to the right of the walking direction: (0,0) to (100,0) with width 10 gives
// (0,10), (100,10), (100,0), (0,0). Fewer than two points leave the band empty, and p and band
// must not be the same vector, since band is cleared first.
void BuildBand(const std::vector<POINT>& p, std::int32_t w, std::vector<POINT>& band) {
  band.clear();
  const std::size_t n = p.size();
  if (n < 2) return;
  // The offset points first, in place: the buffer keeps its capacity from
  // one band to the next.
  band.resize(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const bool horizontal = IsHorizontal(p[i], p[i + 1]);
    const std::int32_t sx = horizontal ? (p[i + 1].x > p[i].x ? 1 : -1) : 0;
    const std::int32_t sy = horizontal ? 0 : (p[i + 1].y > p[i].y ? 1 : -1);
    band[i] = POINT{ClampedSum(p[i].x, -std::int64_t{sy} * w), ClampedSum(p[i].y, std::int64_t{sx} * w)};
    // The offset edge turns the corner with the previous segment.
    if (i > 0) {
      // For (0,0), (100,0), (100,50) and width 10, the second segment's offset point starts as
      // (90,0) and takes y = 10 from the one before, so both offset edges meet at (90,10).
      if (horizontal)
        band[i].x = band[i - 1].x;
      else
        band[i].y = band[i - 1].y;
    }
  }
  // The last point starts no segment, so it keeps its own coordinate along the final one and takes
  // the offset coordinate from the point before.
  if (IsHorizontal(p[n - 2], p[n - 1]))
    band[n - 1] = POINT{p[n - 1].x, band[n - 2].y};
  else
    band[n - 1] = POINT{band[n - 2].x, p[n - 1].y};
  for (std::size_t k = n; k-- > 0;) band.push_back(p[k]);
}

std::vector<POINT> BuildBand(const std::vector<POINT>& p, std::int32_t w) {
  std::vector<POINT> band;
  BuildBand(p, w, band);
  return band;
}

// Gives the rectangle of segment i on the same side of the line as the band, with its ends
// adjusted but its long sides not yet inset. The caller must keep i + 1 below the number of
// points.
CRect SegmentStrip(const std::vector<POINT>& p, std::size_t i, std::int32_t width, std::int32_t inset) {
  // Points and width are cut first so that the sums below stay within 32 bits.
  const POINT a = Limited(p[i]), b = Limited(p[i + 1]);
  const std::int32_t w = Limited(width);
  const std::int32_t dir = SegmentDirection(a, b);
  const bool first = i == 0;
  const bool last = i + 2 == p.size();
  const bool horizontal = dir == kRight || dir == kLeft;
  // The neighbours count when they turn the corner.
  const bool prevTurns = !first && IsHorizontal(p[i - 1], a) != horizontal;
  const bool nextTurns = !last && IsHorizontal(b, p[i + 2]) != horizontal;
  const std::int32_t prevDir = first ? -1 : SegmentDirection(p[i - 1], a);
  const std::int32_t nextDir = last ? -1 : SegmentDirection(b, p[i + 2]);
  const std::int32_t I = Limited(inset), WI = w - I;
  CRect rc;
  switch (dir) {
    case kRight:
      rc = CRect(a.x, a.y, b.x, a.y + w);
      if (first) rc.left += I;
      if (last) rc.right -= I;
      // With (0,0), (100,0), (100,50), width 10 and inset 2, the first strip runs from x = 2 to 98
      // and the second starts at y = 8. That is where the lane of the first, y 2 to 8, ends, so
      // the dashes neither overlap nor leave a hole at the corner.
      if (prevTurns) rc.left += prevDir == kDown ? -I : WI;
      if (nextTurns) rc.right += nextDir == kDown ? -I : WI;
      break;
    case kLeft:
      // Walking left puts the strip above the line, and walking down puts it left of the line, so
      // the corner signs differ from those of the opposite directions.
      rc = CRect(b.x, a.y - w, a.x, a.y);
      if (first) rc.right -= I;
      if (last) rc.left += I;
      if (prevTurns) rc.right += prevDir == kDown ? -WI : I;
      if (nextTurns) rc.left += nextDir == kDown ? -WI : I;
      break;
    case kDown:
      rc = CRect(a.x - w, a.y, a.x, b.y);
      if (first) rc.top += I;
      if (last) rc.bottom -= I;
      if (prevTurns) rc.top += prevDir == kRight ? WI : -I;
      if (nextTurns) rc.bottom += nextDir == kRight ? WI : -I;
      break;
    default:
      rc = CRect(a.x, b.y, a.x + w, a.y);
      if (first) rc.bottom -= I;
      if (last) rc.top += I;
      if (prevTurns) rc.bottom += prevDir == kRight ? I : -WI;
      if (nextTurns) rc.top += nextDir == kRight ? I : -WI;
      break;
  }
  // A segment shorter than its corner cuts can come out with its edges reversed; DrawDashes
  // normalizes the result.
  return rc;
}

std::int32_t AdvancePhase(std::int32_t phase, std::int32_t dashLength, bool reverse) {
  const std::int64_t l = dashLength;
  // The step is a quarter dash. For length 20 the phase runs 5, 10, 15, 20, 25 and then falls back
  // to 5; in reverse it runs 35, 30, 25, 20, 15 and then jumps to 35.
  if (!reverse) return ClampToInt32(phase <= l ? phase + l / 4 : phase - l);
  return ClampToInt32(phase >= l ? phase - l / 4 : phase + l);
}

std::vector<CRect> WalkDashes(const CRect& strip, std::int32_t direction, std::int32_t dashLength,
                              std::int32_t gapLength, std::int32_t& carryDash, std::int32_t& carryGap,
                              std::int64_t visibleFrom, std::int64_t visibleTo) {
  std::vector<CRect> dashes;
  WalkDashes(strip, direction, dashLength, gapLength, carryDash, carryGap, visibleFrom, visibleTo, dashes);
  return dashes;
}

// Both carries are read and updated: carryDash is the length of the first dash, with 0 for a full
// one, and carryGap the space before it. The visible range only lets the walk skip turns, so
// dashes outside it may still be returned and the caller has to clip.
void WalkDashes(const CRect& strip, std::int32_t direction, std::int32_t dashLength, std::int32_t gapLength,
                std::int32_t& carryDash, std::int32_t& carryGap, std::int64_t visibleFrom, std::int64_t visibleTo,
                std::vector<CRect>& dashes) {
  dashes.clear();
  const bool horizontal = direction == kRight || direction == kLeft;
  const std::int64_t length = horizontal ? strip.Width() : strip.Height();
  const std::int64_t thickness = horizontal ? strip.Height() : strip.Width();
  // Without a positive period the walk could not move on: nothing is drawn.
  if (static_cast<std::int64_t>(dashLength) + gapLength <= 0 || length <= 0) return;
  std::int64_t pos = carryGap;
  carryGap = 0;
  if (pos >= length) {
    // A gap of 30 carried into a strip of length 20 leaves 10 for the next one; carryDash stays as
    // it was, because no dash was begun.
    carryGap = static_cast<std::int32_t>(pos - length);
    return;
  }
  // Every turn moves on by at least one pixel, so the walk ends within
  // length + 1 turns.
  const std::int64_t period = static_cast<std::int64_t>(dashLength) + gapLength;
  for (std::int64_t turn = 0; turn <= length + 1; ++turn) {
    if (turn > 0) {
      // From the second turn on every turn moves on by one period: step
      // over those that end before the visible part or start after it,
      // stopping short of the strip's last turn.
      const std::int64_t target = pos < visibleFrom ? visibleFrom - period : (pos > visibleTo ? length : pos);
      // With dash 20, gap 10, length 1000 and visible offsets 600 to 700, the walk jumps from 30
      // to 570, and later from 720 to 960. The second bound keeps the last turn from being
      // skipped, since that turn sets carryDash for the next segment. The first turn is exempt
      // because a carried dash may have another length.
      const std::int64_t skip = std::min((target - pos) / period, (length - 1 - pos - period) / period);
      if (skip > 0) pos += skip * period;
    }
    std::int64_t dash = carryDash != 0 ? carryDash : dashLength;
    carryDash = 0;
    if (dash <= 0) dash = dashLength;
    const std::int64_t plannedEnd = pos + dash;
    // When no room is left after the gap, the dash is stretched to the end. In a strip of length
    // 100, a dash of 20 at 75 with gap 10 covers 75 to 100 and carries nothing; one at 90 is cut
    // at 100 and carries 10.
    if (plannedEnd + gapLength >= length) {
      // The last dash ends at the strip's end; what it overran carries on.
      carryDash = plannedEnd > length ? static_cast<std::int32_t>(plannedEnd - length) : 0;
      std::int64_t start = pos;
      // The closing dash is at least as long as the strip is thick, so that it fills the corner:
      // at thickness 6 and length 100, a start of 97 moves back to 94. On a strip shorter than its
      // thickness the start stops at 0.
      if (length - start < thickness) start = length - thickness;
      if (start < 0) start = 0;
      if (start < length) dashes.push_back(Along(strip, direction, start, length));
      return;
    }
    if (dash > 0) dashes.push_back(Along(strip, direction, pos, plannedEnd));
    const std::int64_t next = plannedEnd + gapLength;
    // A negative gap can outweigh a short carried dash even when the period is positive: carry 5
    // with gap -10 would step backwards, so the walk ends.
    if (next <= pos) return;
    pos = next;
  }
  return;
}

}  // namespace flow

CDrawFlow::CDrawFlow() { m_bDynamic = 1; }  // redrawn on every pass
CDrawFlow::~CDrawFlow() = default;

// Every item, in the order both forms store them, then the after-reading
// steps.
bool CDrawFlow::LoadItems(ctrl::IItems& in) {
  std::uint32_t color = 0;
  std::int32_t flags = 0, n = 0;
  // The pipe width stands between the point count and the points. Colour, flags and points go to
  // locals and are taken over only when the whole read has succeeded; the other fields are
  // overwritten as they are read.
  if (!in.UInt32(color) || !in.Int32(m_nDashLength) || !in.Int32(m_nGapLength) || !in.Int32(m_nInset) ||
      !in.Int32(m_nSpeed) || !in.Int32(m_bReverse) || !in.SkipText() || !in.Int32(flags) || !in.SkipText() ||
      !in.Int32(m_bInvert) || !in.Count(n, 8) || !in.Int32(m_nPipeWidth))
    return false;
  std::vector<POINT> points(static_cast<std::size_t>(n));
  for (POINT& pt : points) {
    std::int32_t x = 0, y = 0;
    if (!in.Int32(x) || !in.Int32(y)) return false;
    pt = POINT{x, y};
  }
  if (!in.ByteBlock(m_flowCondition) || !in.ByteBlock(m_condition)) return false;
  m_crDash = color;
  // Bit 0 is the condition state at which the flow stops, bit 1 keeps the dashes drawn while it
  // stands. Flags 3 thus stop the flow when the condition is true and still show the dashes.
  m_nStopValue = flags & 1;
  m_bDashesWhenStopped = (flags & 2) ? 1 : 0;
  m_arrPoints = std::move(points);
  m_nPhase = m_nInset;
  if (m_nSpeed == 0) m_nListFlags |= LIST_PHASE1;
  if (m_nSpeed == 1) m_nListFlags |= LIST_PHASE2;
  if (m_nSpeed == 2) m_nListFlags |= LIST_PHASE3;
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  // A pipe with a visibility condition starts hidden in both forms, until Update has applied the
  // condition.
  if (m_nCtrlFlag) m_bVisible = 0;
  m_bHasFlowCondition = m_flowCondition.GetSize() > 0 ? 1 : 0;
  return true;
}

bool CDrawFlow::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  return LoadItems(in);
}

// Loading only: the base part, then the same items as the stream.
void CDrawFlow::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  LoadItems(in);
}

// The reason is not looked at, so a call is one step of the animation whatever caused it.
std::int32_t CDrawFlow::Update(CDrawView*, std::int32_t) {
  m_bFlowing = 1;
  if (m_bHasFlowCondition) {
    float v = 0.0f;
    // If the condition cannot be evaluated, the phase stays put, m_bFlowing remains 1 and
    // visibility is not updated in this pass.
    if (!ctrl::EvalFloat(GetRunContext(), m_flowCondition, v)) return 0;
    // The value is truncated before the test, so 0.9 counts as 0; with a stop value of 0 it stops
    // the flow.
    const std::int32_t state = rtdb::TruncateToInt(v) != 0 ? 1 : 0;
    if (state != m_nStopValue)
      AdvancePhase();
    else
      m_bFlowing = 0;
  } else {
    AdvancePhase();
  }
  if (m_nCtrlFlag && ctrl::ApplyCondition(*this, m_condition, m_bInvert) < 0) return 0;
  return 1;
}

void CDrawFlow::GetRect(CRect* pOut) const {
  if (m_arrPoints.empty()) {
    *pOut = CRect();
    return;
  }
  CRect box(m_arrPoints[0].x, m_arrPoints[0].y, m_arrPoints[0].x, m_arrPoints[0].y);
  for (const POINT& p : m_arrPoints) {
    if (p.x < box.left) box.left = p.x;
    if (p.x > box.right) box.right = p.x;
    if (p.y < box.top) box.top = p.y;
    if (p.y > box.bottom) box.bottom = p.y;
  }
  // The band lies on one side of the line, depending on the direction, so the box of the points
  // grows by the full width on all sides.
  const std::int64_t grow = std::int64_t{m_nPipeWidth} + 2;
  *pOut = InflatedClamped(box, grow);
}

void CDrawFlow::GetRegion(CRgn* pRgn) {
  pRgn->DeleteObject();
  // CombineRgn needs an existing region as its target, so an empty one is made first; it is also
  // the result for fewer than two points.
  pRgn->CreateRectRgn(0, 0, 0, 0);
  const std::int64_t grow = std::int64_t{m_nPipeWidth} + 2;
  for (std::size_t i = 0; i + 1 < m_arrPoints.size(); ++i) {
    CRect seg(m_arrPoints[i].x, m_arrPoints[i].y, m_arrPoints[i + 1].x, m_arrPoints[i + 1].y);
    // Segments running left or up have their corners reversed, and growing such a rectangle
    // unsorted would shrink it.
    seg.NormalizeRect();
    CRgn part;
    const CRect grown = InflatedClamped(seg, grow);
    part.CreateRectRgn(grown.left, grown.top, grown.right, grown.bottom);
    pRgn->CombineRgn(pRgn, &part, RGN_OR);
  }
}

// Scaling and RestoreSize change the points without marking the cache, so it is checked by
// comparing them and the width with the copies of the last build. The reference points at m_band,
// whose content changes with the next rebuild.
const std::vector<POINT>& CDrawFlow::Band() {
  const bool same = m_bandPoints.size() == m_arrPoints.size() &&
                    std::equal(m_arrPoints.begin(), m_arrPoints.end(), m_bandPoints.begin(),
                               [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; });
  if (!m_bBandBuilt || !same || m_nBandWidth != m_nPipeWidth) {
    flow::BuildBand(m_arrPoints, m_nPipeWidth, m_band);
    m_bandPoints.assign(m_arrPoints.begin(), m_arrPoints.end());
    m_nBandWidth = m_nPipeWidth;
    m_bBandBuilt = true;
  }
  return m_band;
}

// Sets the object rectangle to the exact outline, offset edge included and without GetRect's
// margin; both scaling methods call it after moving the points.
void CDrawFlow::BandBoundsToRect() {
  const std::vector<POINT>& band = Band();
  if (band.empty()) {
    m_rcPos = CRect();
    return;
  }
  CRect box(band[0].x, band[0].y, band[0].x, band[0].y);
  for (const POINT& p : band) {
    if (p.x < box.left) box.left = p.x;
    if (p.x > box.right) box.right = p.x;
    if (p.y < box.top) box.top = p.y;
    if (p.y > box.bottom) box.bottom = p.y;
  }
  m_rcPos = box;
}

void CDrawFlow::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  for (POINT& p : m_arrPoints) {
    // Stored coordinates are ten-thousandths of the reference rectangle: x = 2500 with left 100
    // and width 800 becomes 300.
    p.x = ClampedSum(rcRef.left, MulDiv(p.x, rcRef.Width(), 10000));
    p.y = ClampedSum(rcRef.top, MulDiv(p.y, rcRef.Height(), 10000));
  }
  // The pipe width changes only under print scaling, and by the height alone: 10 at height 5000
  // becomes 5.
  if (g_bPrintScaling)
    m_nPipeWidth = ClampToInt32(static_cast<std::int64_t>(m_nPipeWidth) * rcRef.Height() / 10000);
  BandBoundsToRect();
}

// The inverse of ScaleTo: with the same rectangle, 300 turns back into 2500. Whole-number results
// mean that repeated scaling can shift a point slightly.
void CDrawFlow::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  for (POINT& p : m_arrPoints) {
    p.x = MulDiv(ClampedSum(p.x, -std::int64_t{rcRef.left}), 10000, rcRef.Width());
    p.y = MulDiv(ClampedSum(p.y, -std::int64_t{rcRef.top}), 10000, rcRef.Height());
  }
  // The width uses a plain division, so a zero height has to be excluded here.
  if (g_bPrintScaling && rcRef.Height() != 0)
    m_nPipeWidth = ClampToInt32(static_cast<std::int64_t>(m_nPipeWidth) * 10000 / rcRef.Height());
  BandBoundsToRect();
}

// The points are written without a count, and RestoreSize reads as many as the object then has, so
// their number must not change in between.
void CDrawFlow::SaveSize(CByteStream& stream) {
  CDrawCtrl::SaveSize(stream);
  for (const POINT& p : m_arrPoints) {
    stream.WriteInt32(p.x);
    stream.WriteInt32(p.y);
  }
}

void CDrawFlow::RestoreSize(CByteStream& stream) {
  CDrawCtrl::RestoreSize(stream);
  for (POINT& p : m_arrPoints) {
    std::int32_t x = 0, y = 0;
    // A stream that ends early leaves the remaining points as they were.
    if (!stream.ReadInt32(x) || !stream.ReadInt32(y)) return;
    p = POINT{x, y};
  }
}

void CDrawFlow::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  const std::vector<POINT>& band = Band();
  {
    // The inner scope ends the pen and brush selection before the dashes are drawn.
    ctrl::CObjectPenBrush selected(pDC, *this);
    if (band.size() > 1) pDC->Polygon(band.data(), static_cast<int>(band.size()));
  }
  DrawDashes(pDC);
}

void CDrawFlow::DrawDashes(CDC* pDC) {
  if (m_arrPoints.size() < 2) return;
  if (!m_bFlowing && !m_bDashesWhenStopped) return;
  // At most half the width, so that the lane cannot turn inside out: width 10 with inset 8 uses 5.
  const std::int32_t inset = Limited(m_nInset < m_nPipeWidth / 2 ? m_nInset : m_nPipeWidth / 2);
  // The phase enters as the length of the first dash, which shifts the whole pattern as it grows.
  // It is copied, so painting twice without an update gives the same picture.
  std::int32_t carryDash = m_nPhase, carryGap = 0;
  CRect clip;
  pDC->GetClipBox(&clip);
  for (std::size_t i = 0; i + 1 < m_arrPoints.size(); ++i) {
    const std::int32_t dir = flow::SegmentDirection(m_arrPoints[i], m_arrPoints[i + 1]);
    CRect strip = flow::SegmentStrip(m_arrPoints, i, m_nPipeWidth, inset).Normalized();
    // SegmentStrip has treated only the ends; here the long sides are inset too.
    if (dir <= 1) {
      strip.top += inset;
      strip.bottom -= inset;
    } else {
      strip.left += inset;
      strip.right -= inset;
    }
    // Fills leave out the right and bottom edges, so one pixel is added; a lane narrowed to
    // nothing by the inset still shows as a line.
    strip.right += 1;
    strip.bottom += 1;
    std::int64_t from = 0, to = 0;
    // This must follow the last change to the strip, because the offsets count from its final
    // edges.
    VisibleAlong(clip, strip, dir, from, to);
    flow::WalkDashes(strip, dir, m_nDashLength, m_nGapLength, carryDash, carryGap, from, to, m_dashes);
    for (const CRect& dash : m_dashes) {
      // With a negative gap a dash may reach past the strip's end before the closing turn, and
      // this cuts it off.
      const CRect clipped = CRect::Intersection(dash.Normalized(), strip);
      if (!clipped.IsRectEmpty()) pDC->FillSolidRect(&clipped, m_crDash);
    }
  }
}
