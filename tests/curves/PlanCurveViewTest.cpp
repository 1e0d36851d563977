// The set-point curve's view: paging through a run, zoom steps, value
// scrolling and the screen points of the profile lines.
#include <gtest/gtest.h>

#include <limits>

#include "curves/PlanCurveRun.h"
#include "curves/PlanCurveView.h"
#include "curves/PlanRecipe.h"

namespace {

// Builds a profile whose times count from the run start, not from the previous point: the line
// tests find times 0, 50, 100 at x 0, 50, 100. RebuildValidPoints comes last, once both lists are
// filled.
CPlanRecipe Absolute(const std::vector<float>& times, const std::vector<float>& values) {
  CPlanRecipe r;
  r.EntryMode = 0;
  r.Times = times;
  r.Values = values;
  r.RebuildValidPoints();
  return r;
}

// Gives a view whose visible value range equals the full one; zooms and page offset keep their
// defaults, so a test sets just what it is about.
PlanCurveView View(float span, std::int32_t origin, float yMin, float yMax) {
  PlanCurveView v;
  v.Span = span;
  v.Origin = origin;
  v.YMin = v.ViewYMin = yMin;
  v.YMax = v.ViewYMax = yMax;
  v.ViewYRange = yMax - yMin;
  return v;
}

TEST(PlanCurveViewTest, VisibleSpanByZoom) {
  PlanCurveView v = View(100, 0, 0, 1);
  EXPECT_FLOAT_EQ(v.VisibleSpan(), 100);
  v.XZoom = 3;
  EXPECT_FLOAT_EQ(v.VisibleSpan(), 300);
  // A positive zoom multiplies the span and a negative one divides it: 100 * 3 = 300, but 100 / 2
  // = 50 for -2.
  v.XZoom = -2;
  EXPECT_FLOAT_EQ(v.VisibleSpan(), 50);
}

TEST(PlanCurveViewTest, ZoomStepsSkipZero) {
  PlanCurveView v;
  v.XZoom = -1;
  v.PageOffset = 3;
  // Steps jump over 0 and over the other unit zoom: -1 goes up to 2 and 1 goes down to -2, since 1
  // and -1 stand for the same span. A zoom step also drops the page offset.
  v.StepTimeZoom(1);
  EXPECT_FLOAT_EQ(v.XZoom, 2.0f);
  EXPECT_EQ(v.PageOffset, 0);
  v.XZoom = 1;
  v.StepTimeZoom(-1);
  EXPECT_FLOAT_EQ(v.XZoom, -2.0f);
  v.YZoom = 1;
  // The value zoom has no negative side, so a step down from 1 stays at 1.
  v.StepValueZoom(-1);
  EXPECT_FLOAT_EQ(v.YZoom, 1.0f);
  v.StepValueZoom(1);
  EXPECT_FLOAT_EQ(v.YZoom, 2.0f);
  // Scripts count from 0 where the view counts from 1: 0 stands for 1 and -2 for -3. A fraction
  // between the unit zooms, such as 0.5, passes through unchanged.
  EXPECT_FLOAT_EQ(ZoomFromScript(0), 1.0f);
  EXPECT_FLOAT_EQ(ZoomToScript(ZoomFromScript(0)), 0.0f);
  EXPECT_FLOAT_EQ(ZoomFromScript(-2), -3.0f);
  EXPECT_FLOAT_EQ(ZoomToScript(-3), -2.0f);
  EXPECT_FLOAT_EQ(ZoomToScript(0.5f), 0.5f);
}

TEST(PlanCurveViewTest, PagingThroughARunThatGoesOn) {
  PlanCurveView v = View(100, 1000, 0, 1);
  v.FollowRun(1250, 1000);  // 2.5 spans after the start
  EXPECT_EQ(v.PageCount, 3);
  // The newest page ends at the current time: 1250 - 100 = 1150.
  EXPECT_EQ(v.Origin, 1150);
  PlanRunInfo running;
  running.Running = 1;
  running.Start = 1000;
  running.Elapsed = 250;
  // The first argument 0 picks the time axis, and a negative step goes back towards the run start.
  v.ScrollView(0, -2, &running);
  EXPECT_EQ(v.PageOffset, 2);
  EXPECT_EQ(v.Origin, 1150);  // the next advance applies it
  v.FollowRun(1251, 1000);
  // Two pages back would be 1251 - 100 - 200 = 951, before the start, so the origin is held at
  // 1000.
  EXPECT_EQ(v.Origin, 1000);
  v.ScrollView(0, 1, &running);
  EXPECT_EQ(v.PageOffset, 1);
  v.ScrollView(0, -1, &running);
  v.ScrollView(0, -1, &running);
  // The offset is limited to PageCount - 1, here 3 - 1 = 2.
  EXPECT_EQ(v.PageOffset, 2);  // not beyond the first page
  v.ScrollView(0, 2, &running);
  EXPECT_EQ(v.PageOffset, 0);
}

TEST(PlanCurveViewTest, PagingAStoppedRunPlacesTheViewAtOnce) {
  PlanCurveView v = View(100, 0, 0, 1);
  // FollowRun is not called here, so the page count it would work out is set by hand.
  v.PageCount = 3;
  PlanRunInfo stopped;
  stopped.Start = 1000;
  stopped.Elapsed = 250;
  v.ScrollView(0, -1, &stopped);
  EXPECT_EQ(v.PageCount, 3);
  // Start plus elapsed time is the end of the run; one span is taken off for the window and one
  // for the page offset, giving 1050.
  EXPECT_EQ(v.Origin, 1000 + 250 - 100 - 100);
  v.ScrollView(0, -2, &stopped);
  // The offset would be 3 but stops at 2, and 1250 - 100 - 200 = 950 is then raised to the run
  // start.
  EXPECT_EQ(v.Origin, 1000);
}

TEST(PlanCurveViewTest, ValueScrollStopsAtTheFullRange) {
  PlanCurveView v = View(100, 0, 0, 100);
  v.YZoom = 2;
  // At zoom 2 half of the full range is visible, 50 units. A step of -1 moves towards higher
  // values, and the repeat below must not push the window past 100.
  v.ScrollView(1, -1, nullptr);
  EXPECT_FLOAT_EQ(v.ViewYMin, 50);
  EXPECT_FLOAT_EQ(v.ViewYMax, 100);
  v.ScrollView(1, -1, nullptr);
  EXPECT_FLOAT_EQ(v.ViewYMin, 50);
  EXPECT_FLOAT_EQ(v.ViewYMax, 100);
  v.ScrollView(1, 1, nullptr);
  v.ScrollView(1, 1, nullptr);
  EXPECT_FLOAT_EQ(v.ViewYMin, 0);
  EXPECT_FLOAT_EQ(v.ViewYMax, 50);
  v.Reset(nullptr);
  EXPECT_FLOAT_EQ(v.YZoom, 1);
  EXPECT_FLOAT_EQ(v.ViewYMax, 100);
}

TEST(PlanCurveViewTest, LinePointsInsideTheView) {
  const PlanCurveView v = View(100, 0, 0, 100);
  const RECT plot{0, 0, 100, 100};
  const CPlanRecipe r = Absolute({0, 50, 100}, {0, 50, 100});
  POINT pts[301];
  int n = 0;
  // Screen y grows downwards, so the value 100 lands on y 0 and the value 0 on y 100.
  ASSERT_TRUE(BuildLinePoints(v, plot, 0, r, 0, PlanLineStyle(), pts, 301, n));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(pts[0].x, 0);
  EXPECT_EQ(pts[0].y, 100);
  EXPECT_EQ(pts[1].x, 50);
  EXPECT_EQ(pts[1].y, 50);
  EXPECT_EQ(pts[2].x, 100);
  EXPECT_EQ(pts[2].y, 0);
  PlanLineStyle limits;
  limits.UpperLimit = 80;
  ASSERT_TRUE(BuildLinePoints(v, plot, 3, r, 0, limits, pts, 301, n));
  EXPECT_EQ(pts[0].y, 20);
  EXPECT_EQ(pts[2].y, 20);
}

TEST(PlanCurveViewTest, ARunStartInsideThePlotShiftsTheLine) {
  const PlanCurveView v = View(100, 0, 0, 100);
  const RECT plot{0, 0, 100, 100};
  POINT pts[301];
  int n = 0;
  // The run starts 20 after the view's origin, so the times 0 and 40 are drawn at x 20 and 60.
  ASSERT_TRUE(BuildLinePoints(v, plot, 0, Absolute({0, 40}, {0, 100}), 20, PlanLineStyle(), pts, 301, n));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(pts[0].x, 20);
  EXPECT_EQ(pts[1].x, 60);
}

TEST(PlanCurveViewTest, AProfileWhollyAfterTheViewIsNotDrawn) {
  const PlanCurveView v = View(100, 0, 0, 100);
  POINT pts[301];
  // The stale 7 shows that a refused call still sets the count to 0, so a caller cannot draw old
  // points.
  int n = 7;
  EXPECT_FALSE(BuildLinePoints(v, RECT{0, 0, 100, 100}, 0, Absolute({200, 300}, {1, 2}), 0, PlanLineStyle(), pts,
                               301, n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(BuildLinePoints(v, RECT{0, 0, 100, 100}, 0, CPlanRecipe(), 0, PlanLineStyle(), pts, 301, n));
}

TEST(PlanCurveViewTest, BandsOfANegativeSetPoint) {
  const PlanCurveView v = View(100, 0, -200, 0);
  // The band is a share of the set point's size, not of its signed value: 10 percent of -100 is a
  // width of 10. With the sign kept, the upper band would fall below the set point and the two
  // expected rows would swap.
  const CPlanRecipe r = Absolute({0, 100}, {-100, -100});
  PlanLineStyle bands;
  bands.UpperBandPercent = 10;
  bands.LowerBandPercent = 10;
  POINT pts[301];
  int n = 0;
  // -90 and -110 on a 0.5 px per unit scale from -200 at the bottom.
  ASSERT_TRUE(BuildLinePoints(v, RECT{0, 0, 100, 100}, 1, r, 0, bands, pts, 301, n));
  EXPECT_EQ(pts[0].y, 45);
  ASSERT_TRUE(BuildLinePoints(v, RECT{0, 0, 100, 100}, 2, r, 0, bands, pts, 301, n));
  EXPECT_EQ(pts[0].y, 55);
}

TEST(PlanCurveViewTest, ZeroRangesAndHugeScalesAreGuarded) {
  const CPlanRecipe r = Absolute({0, 100}, {1, 2});
  POINT pts[301];
  int n = 0;
  // An empty value range, and below it an empty time span, would be a divisor of 0, so both calls
  // must refuse.
  PlanCurveView flat = View(100, 0, 5, 5);
  EXPECT_FALSE(BuildLinePoints(flat, RECT{0, 0, 100, 100}, 0, r, 0, PlanLineStyle(), pts, 301, n));
  PlanCurveView noSpan = View(0, 0, 0, 10);
  EXPECT_FALSE(BuildLinePoints(noSpan, RECT{0, 0, 100, 100}, 0, r, 0, PlanLineStyle(), pts, 301, n));
  // One unit over a range of 1e-30 lies about 1e32 pixels above the plot, far outside a 32-bit
  // integer. Converting such a double directly is undefined in C++, so the result is held at the
  // smallest integer.
  PlanCurveView tiny = View(100, 0, 0, 1e-30f);
  ASSERT_TRUE(BuildLinePoints(tiny, RECT{0, 0, 100, 100}, 0, r, 0, PlanLineStyle(), pts, 301, n));
  EXPECT_EQ(pts[0].y, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(TruncToInt(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(TruncToInt(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(TruncToInt(-2.7), -2);
  PlanCurveView zeroZoom = View(100, 0, 0, 10);
  // Dividing the range by a zoom of 0 would give an infinite window; the full range of 10 must
  // stay.
  zeroZoom.YZoom = 0;
  zeroZoom.ClampViewY();
  EXPECT_FLOAT_EQ(zeroZoom.ViewYRange, 10);
}

// The 500 times run from 0 to 99.8 and all lie inside the span of 100, so nothing but the buffer
// size cuts the line. The call still succeeds with the first 301 slots filled.
TEST(PlanCurveViewTest, AtMostTheBufferIsFilled) {
  std::vector<float> t, v;
  for (int i = 0; i < 500; ++i) {
    t.push_back(static_cast<float>(i) / 5);
    v.push_back(1);
  }
  POINT pts[301];
  int n = 0;
  ASSERT_TRUE(BuildLinePoints(View(100, 0, 0, 10), RECT{0, 0, 100, 100}, 0, Absolute(t, v), 0, PlanLineStyle(),
                              pts, 301, n));
  EXPECT_EQ(n, 301);
}

}  // namespace
