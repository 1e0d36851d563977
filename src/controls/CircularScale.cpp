#include "controls/CircularScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "controls/CtrlItems.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawObj.h"
#include "graphics/DrawRect.h"
#include "controls/ValueControl.h"
#include "graphics/GraphReader.h"
#include "rtdb/ValueText.h"

namespace circscale {

namespace {

// Any inset of a damaged record stays within the coordinate range.
void Shrink(CRect& rc, std::int32_t d) {
  rc.left = ClampToInt32(std::int64_t{rc.left} + d);
  rc.top = ClampToInt32(std::int64_t{rc.top} + d);
  rc.right = ClampToInt32(std::int64_t{rc.right} - d);
  rc.bottom = ClampToInt32(std::int64_t{rc.bottom} - d);
}

// More tick positions than pixels around the ring cannot be told apart, and
// a walk of more than kExactWalk positions is not made one by one: such
// scales (a damaged record) are drawn as evenly spaced samples, one per
// pixel of the ring at most, and only where they can be seen.
constexpr std::int64_t kExactWalk = 1 << 16;

// A bound of the ring's circumference in pixels.
std::int64_t RingPixels(const Ellipse& e) {
  return 4 * (std::llabs(std::int64_t{e.rx}) + std::llabs(std::int64_t{e.ry})) + 4;
}

bool Skipped(const Context& c, const CRect& rc) { return c.skipEmpty && rc.IsRectEmpty(); }

void Line(CDC* pDC, POINT a, POINT b) {
  pDC->MoveTo(a);
  pDC->LineTo(b);
}

}  // namespace

float Pi() {
  const std::uint32_t bits = 0x40490FD0u;
  float pi = 0.0f;
  std::memcpy(&pi, &bits, sizeof pi);
  return pi;
}

float StartAngle(std::int32_t a) { return static_cast<float>(std::int64_t{a} + 90) * Pi() / 180.0f; }
float EndAngle(std::int32_t b) { return static_cast<float>(90 - std::int64_t{b}) * Pi() / 180.0f; }

Ellipse EllipseOf(const CRect& rc) {
  // Halves of 64-bit sums and differences: each fits in 32 bits again.
  const auto half = [](std::int64_t v) { return static_cast<std::int32_t>(v / 2); };
  return Ellipse{half(std::int64_t{rc.left} + rc.right), half(std::int64_t{rc.top} + rc.bottom),
                 half(std::int64_t{rc.right} - rc.left), half(std::int64_t{rc.bottom} - rc.top)};
}

POINT PointAt(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry, float theta) {
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  return POINT{cx + rtdb::TruncateToInt(static_cast<float>(rx) * c),
               cy - rtdb::TruncateToInt(static_cast<float>(ry) * s)};
}

CString FormatLabel(std::int32_t decimals, float value, bool trailingBlank) {
  // Precisions beyond what a float can show are cut, so that the format
  // stays a valid one.
  const int digits = decimals < 0 ? 0 : (decimals > 30 ? 30 : decimals);
  char text[512];
  std::snprintf(text, sizeof text, trailingBlank ? "%0.*f " : "%0.*f", digits, static_cast<double>(value));
  return CString(text);
}

bool Settings::LoadSettings(ctrl::IItems& in) {
  if (!valuectl::ReadColours(in, crMajor, crMinor, crLabel) || !in.LogFont(font) || !in.Int32(nMajor) ||
      !in.Int32(nMinor) || !in.Int32(nMajorLength) || !in.Int32(nMinorLength) || !in.Int32(nMajorPen) ||
      !in.Int32(nMinorPen) || !in.Int32(nLabelInterval) || !in.Int32(nDecimals) || !in.Int32(nStyle))
    return false;
  if (nMajor == 0) nMajor = 1;
  if (nMinor == 0) nMinor = 1;
  return true;
}

bool Settings::LoadAngles(ctrl::IItems& in) {
  std::int32_t a = 0, b = 0;
  if (!in.Int32(a) || !in.Int32(b)) return false;
  fStart = StartAngle(a);
  fEnd = EndAngle(b);
  return true;
}

void DrawLabels(CDC* pDC, const Settings& s, const Context& c, CRect& rc) {
  if (s.nLabelInterval == 0 || s.nMajor == 0 || Skipped(c, rc)) return;
  const float angleStep = (s.fEnd - s.fStart) / static_cast<float>(s.nMajor);
  const float valueStep = (c.maximum - c.minimum) / static_cast<float>(s.nMajor);
  CFont font;
  font.CreateFontIndirect(&s.font);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  const COLORREF oldColor = pDC->SetTextColor(s.crLabel);
  const SIZE low = pDC->GetTextExtent(FormatLabel(s.nDecimals, c.minimum));
  const SIZE high = pDC->GetTextExtent(FormatLabel(s.nDecimals, c.maximum));
  const SIZE wide = low.cx > high.cx ? low : high;
  const std::int32_t hx = wide.cx / 2, hy = wide.cy / 2;
  const Ellipse e = EllipseOf(rc);
  // No more labels than pixels around the ring (or kExactWalk) are walked;
  // only those that can be seen are drawn.
  const std::int64_t last = std::min<std::int64_t>({s.nMajor, RingPixels(e), kExactWalk});
  float theta = s.fStart;
  float v = c.minimum;
  for (std::int64_t i = 0; i <= last; ++i) {
    if (i % s.nLabelInterval == 0) {
      const POINT p = PointAt(e.cx, e.cy, e.rx - hx, e.ry - hx, theta);
      RECT box{p.x - hx, p.y - hy, p.x + hx, p.y + hy};
      if (pDC->RectVisible(&box)) pDC->DrawText(FormatLabel(s.nDecimals, v), &box, DT_CENTER);
    }
    theta += angleStep;
    v += valueStep;
  }
  pDC->SetTextColor(oldColor);
  Shrink(rc, 2 * hx + 1);
}

namespace {

// The box that can be seen: the clip box, or everything without a DC.
RECT SeenBox(CDC* pDC) {
  RECT box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  if (pDC != nullptr) pDC->GetClipBox(&box);
  return box;
}

// A tick at angle theta from the ellipse shrunk by `from` to the one shrunk
// by `to`, with the half axes in 64 bits cut to the int range.
struct TickRing {
  Ellipse e;
  std::int32_t from = 0, to = 0;

  static std::int32_t Cut(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  }
  POINT At(std::int32_t shrink, float theta) const {
    return PointAt(e.cx, e.cy, Cut(std::int64_t{e.rx} - shrink), Cut(std::int64_t{e.ry} - shrink), theta);
  }
  std::pair<POINT, POINT> Tick(float theta) const { return {At(from, theta), At(to, theta)}; }
};

// Visits the sampled ticks j = j0 .. j1 at angle(j) whose lines can reach
// the seen box: a range whose arc cannot (its end ticks' box, widened by how
// far the arc bulges from them) is left out whole, so the walk costs the
// ticks seen times the depth, not the count.
template <class Angle, class Tick>
void WalkSeen(const TickRing& ring, const RECT& seen, std::int64_t j0, std::int64_t j1, const Angle& angle,
              const Tick& tick) {
  const float a0 = angle(j0), a1 = angle(j1);
  const double width = std::fabs(static_cast<double>(a1) - a0);
  if (j0 == j1) {
    const auto line = ring.Tick(a0);
    tick(line.first, line.second);
    return;
  }
  if (width <= 1.0) {
    const auto l0 = ring.Tick(a0), l1 = ring.Tick(a1);
    const double reach = static_cast<double>(std::max(std::llabs(std::int64_t{ring.e.rx}),
                                                      std::llabs(std::int64_t{ring.e.ry}))) +
                         std::max(std::abs(static_cast<double>(ring.from)), std::abs(static_cast<double>(ring.to)));
    // The arc's bulge beyond its chord, and the single-precision rounding
    // of the points between (a few units in the last place of the radius).
    const double bulge = reach * (1.0 - std::cos(width / 2.0)) + reach * 1.0e-6 + 2.0;
    const double left = std::min({l0.first.x, l0.second.x, l1.first.x, l1.second.x}) - bulge;
    const double right = std::max({l0.first.x, l0.second.x, l1.first.x, l1.second.x}) + bulge;
    const double top = std::min({l0.first.y, l0.second.y, l1.first.y, l1.second.y}) - bulge;
    const double bottom = std::max({l0.first.y, l0.second.y, l1.first.y, l1.second.y}) + bulge;
    if (right < seen.left || left > seen.right || bottom < seen.top || top > seen.bottom) return;
  }
  const std::int64_t mid = j0 + (j1 - j0) / 2;
  WalkSeen(ring, seen, j0, mid, angle, tick);
  WalkSeen(ring, seen, mid + 1, j1, angle, tick);
}

// The positions 0 .. count - 1 from `first` in steps of `step`: one by one
// with the angle summed in single precision when there are few, else as
// samples over the same sweep.
template <class Tick>
void WalkTicks(const TickRing& ring, const RECT& seen, std::int64_t count, float first, float step, bool skipMajor,
               std::int64_t perMajor, const Tick& tick) {
  if (count <= 0) return;
  if (count <= std::min(kExactWalk, RingPixels(ring.e))) {
    float theta = first;
    for (std::int64_t k = 0; k < count; ++k) {
      if (!skipMajor || k % perMajor != 0) {
        const auto line = ring.Tick(theta);
        tick(line.first, line.second);
      }
      theta += step;
    }
    return;
  }
  const std::int64_t samples = std::min(count - 1, RingPixels(ring.e));
  const double sweep = static_cast<double>(step) * static_cast<double>(count - 1);
  const auto angle = [&](std::int64_t j) {
    return static_cast<float>(first + sweep * static_cast<double>(j) / static_cast<double>(samples));
  };
  WalkSeen(ring, seen, 0, samples, angle, tick);
}

// Calls tick(inner, outer) for each major tick on the ellipse of rc, in the
// order they are drawn.
template <class Tick>
void ForEachMajorTick(const Settings& s, const CRect& rc, const RECT& seen, const Tick& tick) {
  if (s.nMajor <= 0) return;
  const float step = (s.fEnd - s.fStart) / static_cast<float>(s.nMajor);
  const TickRing ring{EllipseOf(rc), s.nMajorLength, 0};
  WalkTicks(ring, seen, std::int64_t{s.nMajor} + 1, s.fStart, step, false, 1, tick);
}

bool HasMinorTicks(const Settings& s) { return s.nMinor >= 2 && s.nMajor > 0; }

// The same for the minor ticks of the style: every sub-division but those
// on a major tick.
template <class Tick>
void ForEachMinorTick(const Settings& s, const CRect& rc, const RECT& seen, const Tick& tick) {
  if (!HasMinorTicks(s)) return;
  const float sub = ((s.fEnd - s.fStart) / static_cast<float>(s.nMajor)) / static_cast<float>(s.nMinor);
  const std::int32_t ML = s.nMajorLength, mL = s.nMinorLength;
  const TickRing ring = s.nStyle == 1 ? TickRing{EllipseOf(rc), ML, TickRing::Cut(std::int64_t{ML} - mL)}
                                      : TickRing{EllipseOf(rc), 0, mL};
  // The last major interval's sub-divisions end before the end angle.
  const std::int64_t count = std::int64_t{s.nMajor} * s.nMinor;
  WalkTicks(ring, seen, count, s.fStart, sub, true, s.nMinor, tick);
}

}  // namespace

TickLines MajorTickLines(const Settings& s, const CRect& rc) {
  TickLines lines;
  ForEachMajorTick(s, rc, SeenBox(nullptr), [&](POINT a, POINT b) { lines.emplace_back(a, b); });
  return lines;
}

TickLines MinorTickLines(const Settings& s, const CRect& rc) {
  TickLines lines;
  ForEachMinorTick(s, rc, SeenBox(nullptr), [&](POINT a, POINT b) { lines.emplace_back(a, b); });
  return lines;
}

// The draws walk the ticks straight onto the device context: no list.
void DrawMajorTicks(CDC* pDC, const Settings& s, const Context& c, const CRect& rc) {
  if (s.nMajor == 0 || Skipped(c, rc)) return;
  CPen pen(PS_SOLID, s.nMajorPen, s.crMajor);
  CGdiSelector selectPen;
  selectPen.Select(pDC, &pen);
  ForEachMajorTick(s, rc, SeenBox(pDC), [&](POINT a, POINT b) { Line(pDC, a, b); });
}

void DrawMinorTicks(CDC* pDC, const Settings& s, const Context& c, CRect& rc) {
  if (Skipped(c, rc)) return;
  if (HasMinorTicks(s)) {
    CPen pen(PS_SOLID, s.nMinorPen, s.crMinor);
    CGdiSelector selectPen;
    selectPen.Select(pDC, &pen);
    ForEachMinorTick(s, rc, SeenBox(pDC), [&](POINT a, POINT b) { Line(pDC, a, b); });
  }
  Shrink(rc, s.nMajorLength);
}

namespace {

// The arc from the start angle clockwise to the end angle on box, the
// points taken on the ellipse of onEllipse.
void DrawArc(CDC* pDC, const Settings& s, const Context& c, const CRect& box, const CRect& onEllipse) {
  CPen pen;
  const bool usePen = c.arcPen && CreatePenFromLogPen(&pen, c.arcPen);
  CGdiSelector selectPen;
  selectPen.SelectOrStock(pDC, usePen, &pen, NULL_PEN);
  const Ellipse e = EllipseOf(onEllipse);
  const POINT from = PointAt(e.cx, e.cy, e.rx, e.ry, s.fEnd);
  const POINT to = PointAt(e.cx, e.cy, e.rx, e.ry, s.fStart);
  DrawArcPoints(pDC, &box, from.x, from.y, to.x, to.y);
}

}  // namespace

void DrawArcAndTicks(CDC* pDC, const Settings& s, const Context& c, CRect& rc) {
  if (s.nStyle == 1) {
    const CRect unshrunk = rc;
    DrawMajorTicks(pDC, s, c, rc);
    DrawMinorTicks(pDC, s, c, rc);
    DrawArc(pDC, s, c, rc, unshrunk);
  } else if (s.nStyle == 2) {
    DrawArc(pDC, s, c, rc, rc);
    Shrink(rc, c.arcPen ? c.arcPen->lopnWidth.x : 0);
    DrawMajorTicks(pDC, s, c, rc);
    DrawMinorTicks(pDC, s, c, rc);
  }
}

void DrawScale(CDC* pDC, const Settings& s, const Context& c, CRect& rc) {
  if (s.nStyle == 0) return;
  if (s.nStyle == 1) {
    DrawLabels(pDC, s, c, rc);
    DrawArcAndTicks(pDC, s, c, rc);
  } else {
    DrawArcAndTicks(pDC, s, c, rc);
    DrawLabels(pDC, s, c, rc);
  }
}

}  // namespace circscale
