// The set-point curve's geometry from hand-worked numbers.
#include <gtest/gtest.h>

#include "curves/PlanCurveLayout.h"

namespace {

TEST(PlanCurveLayoutTest, EighthsOfA160PixelObject) {
  const PlanCurveLayout l = ComputePlanCurveLayout(CRect(0, 0, 400, 160), 30, 24, false);
  EXPECT_EQ(l.Chart, CRect(0, 0, 400, 120));
  // The status strip lies between 121 and 139.
  for (const CRect* r : {&l.RunBox, &l.OutputBox, &l.TimeBox}) {
    EXPECT_GE(r->top, 121);
    EXPECT_LE(r->bottom, 139);
  }
  EXPECT_EQ(l.RunBox, CRect(30, 124, 54, 137));
  EXPECT_EQ(l.OutputBox, CRect(64, 124, 88, 137));
  // (370 - 144) / 2 = 113 from the strip's left.
  EXPECT_EQ(l.TimeBox, CRect(143, 124, 287, 137));
  // Buttons in the last 20 pixels: bar 143..157, 14 high.
  for (const CRect& b : l.Buttons) {
    EXPECT_GE(b.top, 140);
    EXPECT_LE(b.bottom, 160);
    EXPECT_EQ(b.Width(), 14);
    EXPECT_EQ(b.Height(), 14);
  }
  // Bar 30..395: g = (365 - 168) / 17 = 11.588; x2 = 30 + 84 + 115.88.
  EXPECT_EQ(l.Buttons[0].left, 30);
  EXPECT_EQ(l.Buttons[1].left, 55);  // 30 + 25.588
  EXPECT_EQ(l.Buttons[6].left, 229);
  EXPECT_EQ(l.Buttons[7].left, 254);
  // x3 = 395 - 2 x 25.588 = 343.82.
  EXPECT_EQ(l.Buttons[10].left, 343);
  EXPECT_EQ(l.Buttons[11].left, 368);
}

TEST(PlanCurveLayoutTest, ANarrowBarGivesNarrowButtons) {
  // Bar width 150 (0 + 155 - 5): buttons at most 150 / 15 = 10 wide.
  const PlanCurveLayout l = ComputePlanCurveLayout(CRect(0, 0, 155, 400), 0, 20, false);
  for (const CRect& b : l.Buttons) EXPECT_LE(b.Width(), 10);
  EXPECT_EQ(l.Buttons[0].Width(), 10);
  // The time box is pushed right of the output box.
  EXPECT_EQ(l.TimeBox.left, l.OutputBox.right + 5);
}

TEST(PlanCurveLayoutTest, NoControlBarGivesTheChartTheWholeObject) {
  const PlanCurveLayout l = ComputePlanCurveLayout(CRect(5, 6, 300, 200), 30, 24, true);
  EXPECT_EQ(l.Chart, CRect(5, 6, 300, 200));
  EXPECT_TRUE(l.RunBox.IsRectEmpty());
  for (const CRect& b : l.Buttons) EXPECT_TRUE(b.IsRectEmpty());
}

}  // namespace
