// Paging, zooming and the profile-line points of the set-point curve.
#include "curves/PlanCurveView.h"

#include <cmath>
#include <limits>

#include "curves/PlanCurveRun.h"
#include "curves/PlanRecipe.h"

namespace {

// Zooms are floats moved in steps of 1 and may miss 0 by a rounding error, so anything this close
// counts as 0.
constexpr float kZoomSnap = 0.001f;

// The line's value at a set point v.
float LineValue(int line, float v, const PlanLineStyle& s) {
  // The bands depend on the sign of v so that a positive percentage puts the upper band above the
  // set point for negative values too: at 10 percent, 50 gives 55 and 45, and -50 gives -45 and
  // -55.
  switch (line) {
    case 1: return v >= 0 ? v * (1 + s.UpperBandPercent / 100) : v * (1 - s.UpperBandPercent / 100);
    case 2: return v >= 0 ? v * (1 - s.LowerBandPercent / 100) : v * (1 + s.LowerBandPercent / 100);
    case 3: return s.UpperLimit;
    case 4: return s.LowerLimit;
    default: return v;
  }
}

// i - 1 for the segment t[i] <= x < t[i + 1] (at least 0); 0 when none.
int FirstIndex(const std::vector<float>& t, double x) {
  // Starting one point early lets the line enter the plot from outside: with times 0, 10, 20, 30
  // and x = 25 the result is 1.
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] <= x && x < t[i + 1]) return i > 0 ? static_cast<int>(i) - 1 : 0;
  return 0;
}

// i + 1 for the segment holding x (at most n - 1); n - 1 when none.
int LastIndex(const std::vector<float>& t, double x) {
  // An x before the first time also gives n - 1, so BuildLinePoints first rules out a view that
  // ends before the profile begins.
  const int n = static_cast<int>(t.size());
  for (int i = 0; i + 1 < n; ++i)
    if (t[static_cast<size_t>(i)] <= x && x < t[static_cast<size_t>(i) + 1]) return i + 1 < n ? i + 1 : n - 1;
  return n - 1;
}

}  // namespace

// The limits are tested before the cast because converting a double outside the int range is
// undefined in C++.
std::int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// A positive zoom lengthens the stretch and a negative one shortens it: a span of 600 shows 1200
// at zoom 2 and 300 at -2. Zoom 0 has no meaning here; StepTimeZoom and ZoomFromScript both avoid
// it.
float PlanCurveView::VisibleSpan() const { return XZoom > 0 ? Span * XZoom : Span / -XZoom; }

// Keeps the view's bottom and works out its height from the zoom, then slides the view down if its
// top passes YMax. With a range of 0 to 100, zoom 2 and a bottom of 70, the top would be 120, so
// the view becomes 50 to 100.
void PlanCurveView::ClampViewY() {
  if (!(YZoom != 0) || std::isnan(YZoom)) YZoom = 1.0f;
  ViewYRange = (YMax - YMin) / YZoom;
  ViewYMax = ViewYMin + ViewYRange;
  if (ViewYMax > YMax) {
    ViewYMax = YMax;
    ViewYMin = YMax - ViewYRange;
    if (ViewYMin < YMin) {
      ViewYMin = YMin;
      YZoom = 1.0f;
    }
  }
}

int PlanCurveView::ScrollView(int axis, int step, const PlanRunInfo* run) {
  if (axis == 0) {
    // Pages count back from the newest: offset 0 is the latest page and PageCount - 1 the first of
    // the run.
    if (step == 0 || step == 2) PageOffset = 0;
    if (step == 1 && PageOffset > 0) --PageOffset;
    if (step == -1 && PageOffset < PageCount - 1) ++PageOffset;
    if (step == -2) PageOffset = PageCount - 1;
    const double s = VisibleSpan();
    // Only a stopped run is placed here; FollowRun places one that goes on. With start 1000,
    // elapsed 250 and a visible span of 100 there are 3 pages: offset 1 begins at 1050, and offset
    // 2 would begin at 950 but is held at the start, 1000.
    if (run != nullptr && run->Running == 0 && s > 0) {
      PageCount = TruncToInt(run->Elapsed / s) + 1;
      const double origin = static_cast<double>(run->Start) + run->Elapsed - std::trunc(s) - std::trunc(s * PageOffset);
      Origin = TruncToInt(origin < static_cast<double>(run->Start) ? static_cast<double>(run->Start) : origin);
    }
    return 1;
  }
  if (axis == 1 && (step == -1 || step == 1)) {
    // Brings ViewYRange up to date with the zoom first, since it is the distance moved.
    ClampViewY();
    const float move = step < 0 ? ViewYRange : -ViewYRange;
    ViewYMin += move;
    ViewYMax += move;
    if (ViewYMax > YMax) {
      ViewYMax = YMax;
      ViewYMin = YMax - ViewYRange;
    }
    if (ViewYMin < YMin) {
      ViewYMin = YMin;
      ViewYMax = YMin + ViewYRange;
    }
  }
  return 1;
}

void PlanCurveView::StepTimeZoom(int dir) {
  XZoom += dir > 0 ? 1.0f : -1.0f;
  if (std::fabs(XZoom) < kZoomSnap) XZoom = dir > 0 ? 2.0f : -2.0f;
  // A new zoom changes the length of a page, so the old offset would point at another stretch.
  PageOffset = 0;
}

void PlanCurveView::StepValueZoom(int dir) {
  YZoom += dir > 0 ? 1.0f : -1.0f;
  if (std::fabs(YZoom) < kZoomSnap) YZoom = 1.0f;
}

void PlanCurveView::Reset(const PlanRunInfo* run) {
  XZoom = 1.0f;
  YZoom = 1.0f;
  ViewYMin = YMin;
  ViewYMax = YMax;
  // Comes after the zooms are set, because paging measures with VisibleSpan.
  ScrollView(0, 0, run);
}

void PlanCurveView::FollowRun(std::int32_t now, std::int32_t start) {
  const double s = VisibleSpan();
  if (!(s > 0)) return;
  PageCount = TruncToInt((static_cast<double>(now) - start) / s) + 1;
  // The left edge moves only once now has passed the right edge. With start and Origin 1000, now
  // 1250 and a span of 100 it goes to 1150; an offset of one page then takes it to 1050.
  if (static_cast<double>(now) - Origin > s) Origin = TruncToInt(now - std::trunc(s));
  Origin = TruncToInt(static_cast<double>(Origin) - std::trunc(PageOffset * s));
  if (Origin < start) Origin = start;
}

// Script value 0 means unzoomed, zoom 1. Results are 1 or more, or below -1, so a script cannot
// set zoom 0.
float ZoomFromScript(float z) { return z >= 0 ? z + 1 : z - 1; }

float ZoomToScript(float zoom) {
  if (zoom >= 1) return zoom - 1;
  if (zoom < -1) return zoom + 1;
  return zoom;
}

bool BuildLinePoints(const PlanCurveView& view, const RECT& plot, int line, const CPlanRecipe& recipe,
                     std::int32_t start, const PlanLineStyle& style, POINT* points, int maxPoints, int& count) {
  count = 0;
  const double s = view.VisibleSpan();
  const double w = static_cast<double>(plot.right) - plot.left;
  const double h = static_cast<double>(plot.bottom) - plot.top;
  const double range = static_cast<double>(view.ViewYMax) - view.ViewYMin;
  // A zero span or value range has no scale to draw with.
  if (!(s > 0) || range == 0 || !std::isfinite(range)) return false;
  const double p = w / s;
  const double q = h / range;
  // tL and tR are the view's edges in seconds since the run's start, the scale the recipe's times
  // use.
  double tL = (static_cast<double>(view.Origin) - start) - view.OriginFraction;
  const double tR = ((static_cast<double>(view.Origin) + std::trunc(s)) - start) - view.OriginFraction;
  // When the view begins before the run, the profile starts part way into the plot. With a left
  // edge of 100, a width of 400, a span of 200 and tL = -50, xs is 200; tL is then set to 0 so
  // that time 0 falls on xs.
  const double xs = tL < 0 ? std::trunc(plot.left - w * tL / s) : plot.left;
  const std::vector<float>& t = recipe.ValidTimes;
  const std::vector<float>& v = recipe.ValidValues;
  if (t.empty() || v.size() < t.size()) return false;
  if (t.front() > tR || tL > t.back()) return false;
  if (tL < 0) tL = 0;
  const int first = FirstIndex(t, tL);
  const int last = LastIndex(t, tR);
  // A line needs at least two points.
  if (last <= first) return false;
  for (int i = first; i <= last && count < maxPoints; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double value = LineValue(line, v[k], style);
    // Points beyond the view keep their true positions outside the plot, so the segments crossing
    // its edges keep their slope.
    points[count].x = TruncToInt((t[k] - tL) * p + xs);
    points[count].y = TruncToInt(plot.bottom - (value - view.ViewYMin) * q);
    ++count;
  }
  return count > 0;
}
