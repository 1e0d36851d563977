#include "controls/CircularScale.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawObj.h"
#include "controls/ValueControl.h"
#include "graphics/GraphReader.h"
#include "rtdb/ValueText.h"

namespace circscale {

namespace {

void Shrink(CRect& rc, std::int32_t d) {
  rc.left += d;
  rc.top += d;
  rc.right -= d;
  rc.bottom -= d;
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

bool Settings::LoadSettings(CGraphReader& in) {
  if (!valuectl::ReadColours(in, crMajor, crMinor, crLabel) || !in.LogFont(font) || !in.Int32(nMajor) ||
      !in.Int32(nMinor) || !in.Int32(nMajorLength) || !in.Int32(nMinorLength) || !in.Int32(nMajorPen) ||
      !in.Int32(nMinorPen) || !in.Int32(nLabelInterval) || !in.Int32(nDecimals) || !in.Int32(nStyle))
    return false;
  if (nMajor == 0) nMajor = 1;
  if (nMinor == 0) nMinor = 1;
  return true;
}

bool Settings::LoadAngles(CGraphReader& in) {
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
  float theta = s.fStart;
  float v = c.minimum;
  for (std::int32_t i = 0; i <= s.nMajor; ++i) {
    if (i % s.nLabelInterval == 0) {
      const POINT p = PointAt(e.cx, e.cy, e.rx - hx, e.ry - hx, theta);
      RECT box{p.x - hx, p.y - hy, p.x + hx, p.y + hy};
      pDC->DrawText(FormatLabel(s.nDecimals, v), &box, DT_CENTER);
    }
    theta += angleStep;
    v += valueStep;
  }
  pDC->SetTextColor(oldColor);
  Shrink(rc, 2 * hx + 1);
}

namespace {

// Calls tick(inner, outer) for each major tick on the ellipse of rc, in the
// order they are drawn.
template <class Tick>
void ForEachMajorTick(const Settings& s, const CRect& rc, const Tick& tick) {
  if (s.nMajor <= 0) return;
  const Ellipse e = EllipseOf(rc);
  const float step = (s.fEnd - s.fStart) / static_cast<float>(s.nMajor);
  const std::int32_t L = s.nMajorLength;
  float theta = s.fStart;
  for (std::int32_t i = 0; i <= s.nMajor; ++i) {
    tick(PointAt(e.cx, e.cy, e.rx - L, e.ry - L, theta), PointAt(e.cx, e.cy, e.rx, e.ry, theta));
    theta += step;
  }
}

bool HasMinorTicks(const Settings& s) { return s.nMinor >= 2 && s.nMajor > 0; }

// The same for the minor ticks of the style.
template <class Tick>
void ForEachMinorTick(const Settings& s, const CRect& rc, const Tick& tick) {
  if (!HasMinorTicks(s)) return;
  const Ellipse e = EllipseOf(rc);
  const float sub = ((s.fEnd - s.fStart) / static_cast<float>(s.nMajor)) / static_cast<float>(s.nMinor);
  const std::int32_t ML = s.nMajorLength, mL = s.nMinorLength;
  float theta = s.fStart;
  for (std::int32_t k = 0; k < s.nMajor; ++k) {
    theta += sub;
    for (std::int32_t j = 1; j < s.nMinor; ++j) {
      if (s.nStyle == 1)
        tick(PointAt(e.cx, e.cy, e.rx - ML, e.ry - ML, theta),
             PointAt(e.cx, e.cy, e.rx - ML + mL, e.ry - ML + mL, theta));
      else
        tick(PointAt(e.cx, e.cy, e.rx, e.ry, theta), PointAt(e.cx, e.cy, e.rx - mL, e.ry - mL, theta));
      theta += sub;
    }
  }
}

}  // namespace

TickLines MajorTickLines(const Settings& s, const CRect& rc) {
  TickLines lines;
  ForEachMajorTick(s, rc, [&](POINT a, POINT b) { lines.emplace_back(a, b); });
  return lines;
}

TickLines MinorTickLines(const Settings& s, const CRect& rc) {
  TickLines lines;
  ForEachMinorTick(s, rc, [&](POINT a, POINT b) { lines.emplace_back(a, b); });
  return lines;
}

// The draws walk the ticks straight onto the device context: no list.
void DrawMajorTicks(CDC* pDC, const Settings& s, const Context& c, const CRect& rc) {
  if (s.nMajor == 0 || Skipped(c, rc)) return;
  CPen pen(PS_SOLID, s.nMajorPen, s.crMajor);
  CGdiSelector selectPen;
  selectPen.Select(pDC, &pen);
  ForEachMajorTick(s, rc, [&](POINT a, POINT b) { Line(pDC, a, b); });
}

void DrawMinorTicks(CDC* pDC, const Settings& s, const Context& c, CRect& rc) {
  if (Skipped(c, rc)) return;
  if (HasMinorTicks(s)) {
    CPen pen(PS_SOLID, s.nMinorPen, s.crMinor);
    CGdiSelector selectPen;
    selectPen.Select(pDC, &pen);
    ForEachMinorTick(s, rc, [&](POINT a, POINT b) { Line(pDC, a, b); });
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
