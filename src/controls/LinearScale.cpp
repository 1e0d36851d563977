/*
 * Measures and draws a straight scale in steps that share one rectangle and one State. Layout sets
 * the orientation and margin, DrawLabels cuts off the label strip, DrawMajorTicks aligns the rest
 * into the track and records it, and DrawMinorTicks reuses that record before cutting off the tick
 * strip. Tick positions are functions of an index, and WalkVisible searches them so that only
 * those in or next to the visible span become lines. Positions are worked out in 64 bits and pass
 * through DeviceCoord when they become points or rectangle edges.
 */
#include "controls/LinearScale.h"

#include <algorithm>

#include "controls/CtrlItems.h"
#include "controls/CircularScale.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawObj.h"
#include "controls/ValueControl.h"
#include "graphics/GraphReader.h"

namespace linscale {

namespace {

// Position 3 satisfies both tests. Ticks then appear on both sides, but the labels test the first
// side first and are drawn only there.
bool OnFirstSide(const Settings& s) { return s.nPosition == 1 || s.nPosition == 3; }
bool OnSecondSide(const Settings& s) { return s.nPosition == 2 || s.nPosition == 3; }

void DrawLines(CDC* pDC, const Lines& lines, std::int32_t width, COLORREF color) {
  if (lines.empty()) return;
  CPen pen(PS_SOLID, width, color);
  CGdiSelector selectPen;
  selectPen.Select(pDC, &pen);
  for (const auto& line : lines) {
    pDC->MoveTo(line.first);
    pDC->LineTo(line.second);
  }
}

// A tick across the track at along coordinate a, from across coordinate b0
// to b1.
std::pair<POINT, POINT> Tick(const State& st, std::int32_t a, std::int32_t b0, std::int32_t b1) {
  if (st.bHorizontal) return {POINT{a, b0}, POINT{a, b1}};
  return {POINT{b0, a}, POINT{b1, a}};
}

std::int32_t Larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

}  // namespace

// The numbers are read straight into the object, so a failed read leaves the earlier ones changed.
bool Settings::LoadSettings(ctrl::IItems& in) {
  if (!valuectl::ReadColours(in, crMajor, crMinor, crLabel) || !in.Int32(nMajor) || !in.Int32(nMinor) ||
      !in.Int32(nMajorLength) || !in.Int32(nMinorLength) || !in.Int32(nMajorPen) || !in.Int32(nMinorPen) ||
      !in.Int32(nLabelInterval) || !in.Int32(nDecimals) || !in.Int32(nPosition))
    return false;
  // Both counts are used as divisors. Only 0 is replaced here; a negative count is kept and turned
  // away by the checks in the drawing functions.
  if (nMajor == 0) nMajor = 1;
  if (nMinor == 0) nMinor = 1;
  return true;
}

void Layout(CDC* pDC, const Settings& s, Kind kind, float minimum, float maximum, std::int32_t thumbThickness,
            const CRect& rc, State& st) {
  // A square rectangle counts as vertical.
  st.bHorizontal = rc.Width() > rc.Height() ? 1 : 0;
  st.labelBox = SIZE{0, 0};
  if (s.nPosition != 0) {
    CFont font;
    font.CreateFontIndirect(&s.font);
    CGdiSelector selectFont;
    selectFont.Select(pDC, &font);
    const SIZE low = pDC->GetTextExtent(circscale::FormatLabel(s.nDecimals, minimum, true));
    const SIZE high = pDC->GetTextExtent(circscale::FormatLabel(s.nDecimals, maximum, true));
    // The slider combines the larger width and the larger height, which may come from different
    // labels. The fill takes one label's size whole: the wider when horizontal, the higher when
    // vertical, and the maximum's on a tie.
    if (kind == Kind::kSlider)
      st.labelBox = SIZE{Larger(low.cx, high.cx), Larger(low.cy, high.cy)};
    else if (st.bHorizontal)
      st.labelBox = low.cx > high.cx ? low : high;
    else
      st.labelBox = low.cy > high.cy ? low : high;
  }
  const std::int32_t label = st.bHorizontal ? st.labelBox.cx : st.labelBox.cy;
  // AlignTrack leaves half of this margin before the track, so a label centred on an end tick has
  // room. The slider also needs space for its thumb, and at least 4.
  st.nMargin = kind == Kind::kSlider ? Larger(label, Larger(4, thumbThickness)) : label;
}

namespace {

// Walks the distinct values of the monotonic pos(0) .. pos(count - 1) that
// lie in the span, with the nearest value on either side of it, calling
// visit(value) for each in the order of t: a binary search finds each next
// value, so the walk costs the values seen, not the count. A descending
// sequence (a track of negative length) is walked as its negation.
template <class Pos, class Visit>
void WalkVisible(std::int64_t count, bool descending, const Pos& pos, const Span& visible, const Visit& visit) {
  const std::int64_t sign = descending ? -1 : 1;
  // The ascending key of t, and the span in keys: [lo, hi) becomes
  // (-hi, -lo], that is [1 - hi, 1 - lo).
  const auto key = [&](std::int64_t t) { return sign * pos(t); };
  // For example, [10, 20) holds 10 to 19, whose negations -19 to -10 are the span [-19, -9).
  const Span keys = descending ? Span{1 - visible.hi, 1 - visible.lo} : visible;
  // Returns the first index from the given one whose key reaches value, or count if none does. It
  // relies on the keys never decreasing.
  const auto firstAtLeast = [&](std::int64_t from, std::int64_t value) {
    std::int64_t lo = from, hi = count;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (key(mid) < value)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  std::int64_t t = firstAtLeast(0, keys.lo);
  // Steps back to the nearest value before the span, then to the first index holding it. With
  // positions 0, 10, 20, 30 and the span [15, 25), the search gives index 2, this line moves to 1,
  // and the walk visits 10, 20 and 30.
  if (t > 0) t = firstAtLeast(0, key(t - 1));
  while (t < count) {
    const std::int64_t value = key(t);
    visit(sign * value);
    // Tested after the visit, so the first value beyond the span is still listed.
    if (value >= keys.hi) break;
    // Asking for value + 1 skips every further index at the same place.
    t = firstAtLeast(t + 1, value + 1);
  }
}

// A tick across the track at along coordinate a, from across coordinate b0
// to b1, each cut to the device range.
std::pair<POINT, POINT> DeviceTick(const State& st, std::int64_t a, std::int64_t b0, std::int64_t b1) {
  return Tick(st, DeviceCoord(a), DeviceCoord(b0), DeviceCoord(b1));
}

}  // namespace

Span VisibleSpan(CDC* pDC, const State& st) {
  CRect clip;
  pDC->GetClipBox(&clip);
  return st.bHorizontal ? Span{clip.left, clip.right} : Span{clip.top, clip.bottom};
}

void DrawLabels(CDC* pDC, const Settings& s, Kind kind, float minimum, float maximum, const State& st, CRect& rc) {
  // Leaving here keeps rc whole: without labels no strip is cut off.
  if (s.nLabelInterval < 1 || s.nMajor <= 0) return;
  if (s.nPosition < 1 || s.nPosition > 3) return;
  CFont font;
  font.CreateFontIndirect(&s.font);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  const COLORREF oldColor = pDC->SetTextColor(s.crLabel);
  // In 64 bits: the margin and the label box may come from a damaged record.
  const std::int64_t n = s.nMajor, lw = st.labelBox.cx, lh = st.labelBox.cy;
  const std::int64_t W = rc.Width(), H = rc.Height(), margin = st.nMargin;
  std::int64_t x = 0, y = 0, step = 0;
  if (!st.bHorizontal) {
    // Label i has its top at division * (n - i), so the minimum is lowest. With a height of 212, a
    // margin of 12 and 10 divisions, the first top is 200 below rc.top and each next one 20
    // higher.
    const std::int64_t division = (H - margin) / n;
    x = OnFirstSide(s) ? rc.left : rc.right - lw;
    y = rc.top + division * n;
    step = -division;
  } else {
    x = rc.left + (margin - lw) / 2;
    y = OnFirstSide(s) ? rc.top : rc.bottom - lh;
    step = (W - margin) / n;
  }
  // The labels go along the track from the minimum; there are no more of
  // them than pixels along the scale, and the walk ends once they have
  // passed what can be seen.
  const Span visible = VisibleSpan(pDC, st);
  const std::int64_t size = st.bHorizontal ? lw : lh;
  const std::int64_t last = std::min<std::int64_t>(n, std::max<std::int64_t>(1, Along(st, rc)));
  const float valueStep = (maximum - minimum) / static_cast<float>(n);
  float v = minimum;
  for (std::int64_t i = 0; i <= last; ++i) {
    const std::int64_t a = st.bHorizontal ? x + i * step : y + i * step;
    // The size can be negative in a damaged record, hence the ordering of both ends.
    const std::int64_t low = std::min(a, a + size), high = std::max(a, a + size);
    const bool seen = low < visible.hi && high > visible.lo;
    // A label not yet in view does not end the walk, only one that the step can no longer bring
    // into view.
    if (!seen && (step == 0 || (step > 0 && low >= visible.hi) || (step < 0 && high <= visible.lo))) break;
    if (seen && i % s.nLabelInterval == 0) {
      const std::int64_t left = st.bHorizontal ? a : x, top = st.bHorizontal ? y : a;
      RECT box{DeviceCoord(left), DeviceCoord(top), DeviceCoord(left + lw), DeviceCoord(top + lh)};
      pDC->DrawText(circscale::FormatLabel(s.nDecimals, v), &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    // The value advances for labels that are skipped as well. The fill sets its last label to the
    // maximum itself, because repeated float additions may miss it; the slider keeps the sum.
    if (kind == Kind::kFill && i == n - 1)
      v = maximum;
    else
      v += valueStep;
  }
  pDC->SetTextColor(oldColor);
  if (OnFirstSide(s)) {
    if (st.bHorizontal)
      rc.top = DeviceCoord(rc.top + lh);
    else
      rc.left = DeviceCoord(rc.left + lw);
  } else if (st.bHorizontal) {
    rc.bottom = DeviceCoord(rc.bottom - lh);
  } else {
    rc.right = DeviceCoord(rc.right - lw);
  }
}

void AlignTrack(const Settings& s, State& st, CRect& rc) {
  if (s.nMajor <= 0) return;
  // A height of 215 with a margin of 12 and 10 divisions leaves 203, of which 200 are used.
  const std::int64_t usable = ((std::int64_t{Along(st, rc)} - st.nMargin) / s.nMajor) * s.nMajor;
  if (st.bHorizontal) {
    rc.left = DeviceCoord(rc.left + st.nMargin / 2);
    // Measured from the left edge just moved, so the two assignments cannot be swapped.
    rc.right = DeviceCoord(rc.left + usable);
    st.nTrackStart = rc.left;
    st.nTrackEnd = rc.right;
  } else {
    rc.top = DeviceCoord(rc.top + st.nMargin / 2);
    rc.bottom = DeviceCoord(rc.top + usable);
    st.nTrackStart = rc.top;
    st.nTrackEnd = rc.bottom;
  }
  st.nTrackLength = Along(st, rc);
}

void MajorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible, Lines& lines) {
  lines.clear();
  if (s.nMajor <= 0) return;
  const std::int64_t first = st.bHorizontal ? rc.top : rc.left;
  const std::int64_t second = st.bHorizontal ? rc.bottom : rc.right;
  const std::int64_t L = s.nMajorLength;
  const std::int64_t spacing = st.nTrackLength / s.nMajor;
  const auto pos = [&](std::int64_t i) { return st.nTrackStart + i * spacing; };
  // One more tick than divisions, so that both ends of the track get one.
  WalkVisible(std::int64_t{s.nMajor} + 1, spacing < 0, pos, visible, [&](std::int64_t a) {
    // Ticks start at the rectangle's edge and run inward on either side.
    if (OnFirstSide(s)) lines.push_back(DeviceTick(st, a, first, first + L));
    if (OnSecondSide(s)) lines.push_back(DeviceTick(st, a, second, second - L));
  });
}

Lines MajorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible) {
  Lines lines;
  MajorTickLines(s, st, rc, visible, lines);
  return lines;
}

void MinorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible, Lines& lines) {
  lines.clear();
  if (s.nMajor <= 0 || s.nMinor <= 1) return;
  const std::int64_t first = st.bHorizontal ? rc.top : rc.left;
  const std::int64_t second = st.bHorizontal ? rc.bottom : rc.right;
  const std::int64_t ML = s.nMajorLength, mL = s.nMinorLength;
  const std::int64_t spacing = st.nTrackLength / s.nMajor;
  // Kept in 1024ths of a pixel so that the remainder is not lost at each tick. A spacing of 27 in
  // 4 parts gives 6912 and ticks at 6, 13 and 20, where whole pixels would give 6, 12 and 18.
  const std::int64_t sub = (spacing * 1024) / s.nMinor;
  // Tick t is the (t mod (minor - 1) + 1)-th of division t / (minor - 1).
  const std::int64_t perDivision = std::int64_t{s.nMinor} - 1;
  // With 4 parts there are 3 ticks per division, so t = 4 is the second tick of division 1.
  const auto pos = [&](std::int64_t t) {
    return st.nTrackStart + (t / perDivision) * spacing + (sub * (t % perDivision + 1)) / 1024;
  };
  WalkVisible(s.nMajor * perDivision, spacing < 0, pos, visible, [&](std::int64_t a) {
    // Minor ticks end level with the inner ends of the major ones: lengths 10 and 4 give a line
    // from 6 to 10.
    if (OnFirstSide(s)) lines.push_back(DeviceTick(st, a, first + ML - mL, first + ML));
    if (OnSecondSide(s)) lines.push_back(DeviceTick(st, a, second - ML + mL, second - ML));
  });
}

Lines MinorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible) {
  Lines lines;
  MinorTickLines(s, st, rc, visible, lines);
  return lines;
}

void DrawMajorTicks(CDC* pDC, const Settings& s, State& st, CRect& rc, Lines& buffer) {
  if (s.nMajor <= 0) return;
  // Must precede the tick lines, which read the recorded track. It takes the margin off rc, so
  // aligning the same rectangle twice would shorten it again.
  AlignTrack(s, st, rc);
  MajorTickLines(s, st, rc, VisibleSpan(pDC, st), buffer);
  DrawLines(pDC, buffer, s.nMajorPen, s.crMajor);
}

void DrawMajorTicks(CDC* pDC, const Settings& s, State& st, CRect& rc) {
  Lines buffer;
  DrawMajorTicks(pDC, s, st, rc, buffer);
}

void DrawMinorTicks(CDC* pDC, const Settings& s, const State& st, CRect& rc, Lines& buffer) {
  if (s.nMajor <= 0 || s.nMinor <= 0) return;
  MinorTickLines(s, st, rc, VisibleSpan(pDC, st), buffer);
  DrawLines(pDC, buffer, s.nMinorPen, s.crMinor);
  // The strip is removed even when nMinor is 1 and no minor tick is drawn, because the major ticks
  // occupy it.
  const std::int64_t shrink = std::int64_t{s.nMajorLength} + 2;
  if (OnFirstSide(s)) {
    if (st.bHorizontal)
      rc.top = DeviceCoord(rc.top + shrink);
    else
      rc.left = DeviceCoord(rc.left + shrink);
  }
  // A separate test, not an else: position 3 loses a strip on both sides.
  if (OnSecondSide(s)) {
    if (st.bHorizontal)
      rc.bottom = DeviceCoord(rc.bottom - shrink);
    else
      rc.right = DeviceCoord(rc.right - shrink);
  }
}

void DrawMinorTicks(CDC* pDC, const Settings& s, const State& st, CRect& rc) {
  Lines buffer;
  DrawMinorTicks(pDC, s, st, rc, buffer);
}

}  // namespace linscale
