#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObjects.h"
#include "gdi/SoftArc.h"
#include "gdi/Surface.h"

using namespace dctest;
using Raster = std::vector<std::string>;

namespace {

struct Canvas {
  CSurface surface;
  CDC dc;
  CPen pen{PS_SOLID, 1, kBlack};
  CBrush brush{kRed};
  Canvas(int w, int h) : surface(w, h, 0x00FFFFFF), dc(&surface) {
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
  }
  Raster rows() const { return Rows(surface); }
};

// The box (0, 0)-(8, 6): centre (4, 3), half axes 4 and 3. The walk gives
// the upper points (0,3) (1,1) (2,0) (3,0) (4,0) (5,0) (6,0) (7,1) (8,3) and
// the lower points (0,3) (1,4) (2,5) (3,5) (4,5) (5,5) (6,5) (7,4) (8,3);
// each half is one polyline whose end point (8, 3) is not drawn.
const RECT kBox{0, 0, 8, 6};

TEST(SoftArcTest, SameRayDrawsTheWholeEllipse) {
  Canvas c(9, 6);
  EXPECT_EQ(DrawArcPoints(&c.dc, &kBox, 8, 3, 8, 3), TRUE);
  EXPECT_EQ(c.rows(), (Raster{"..#####..", ".#.....#.", "#......#.", "#........", ".#.....#.", "..#####.."}));
}

TEST(SoftArcTest, SectorAcrossZeroDegreesIsOneRunPerHalf) {
  // From 315 degrees (toward the lower right) to 45 degrees: the columns
  // x = 3 and 4 of each half, both runs ending at (8, 3).
  Canvas c(9, 6);
  EXPECT_EQ(DrawArcPoints(&c.dc, &kBox, 8, 6, 8, 0), TRUE);
  EXPECT_EQ(c.rows(), (Raster{".........", ".......#.", ".......#.", ".........", ".......#.", "........."}));
}

TEST(SoftArcTest, PointsStraightAboveAndBelowGiveNinetyAndTwoSeventy) {
  // From straight above to straight below, counter-clockwise: the left half.
  Canvas c(9, 6);
  EXPECT_EQ(DrawArcPoints(&c.dc, &kBox, 4, -20, 4, 40), TRUE);
  EXPECT_EQ(c.surface.GetPixel(2, 0), kBlack);
  EXPECT_EQ(c.surface.GetPixel(1, 1), kBlack);
  EXPECT_EQ(c.surface.GetPixel(0, 3), kBlack);
  EXPECT_EQ(c.surface.GetPixel(2, 5), kBlack);
  EXPECT_EQ(c.surface.GetPixel(6, 0), kWhite);
  EXPECT_EQ(c.surface.GetPixel(7, 1), kWhite);
  EXPECT_EQ(c.surface.GetPixel(6, 5), kWhite);
  // And back from below to above: the right half.
  Canvas d(9, 6);
  DrawArcPoints(&d.dc, &kBox, 4, 40, 4, -20);
  EXPECT_EQ(d.surface.GetPixel(7, 1), kBlack);
  EXPECT_EQ(d.surface.GetPixel(6, 5), kBlack);
  EXPECT_EQ(d.surface.GetPixel(1, 1), kWhite);
  EXPECT_EQ(d.surface.GetPixel(2, 5), kWhite);
}

TEST(SoftArcTest, NarrowBoxDrawsNothing) {
  Canvas c(9, 9);
  const RECT narrow{0, 0, 1, 8};
  const RECT flat{0, 3, 8, 4};
  const RECT reversed{8, 6, 0, 0};
  EXPECT_EQ(DrawArcPoints(&c.dc, &narrow, 0, 0, 0, 0), FALSE);
  EXPECT_EQ(DrawArcPointsF(&c.dc, &flat, 0, 0, 0, 0), FALSE);
  EXPECT_EQ(CountColor(c.surface, kWhite), 81);
  // A box given corner to corner the other way round is the same ellipse.
  EXPECT_EQ(DrawArcPoints(&c.dc, &reversed, 8, 3, 8, 3), TRUE);
  EXPECT_EQ(c.surface.GetPixel(2, 0), kBlack);
}

TEST(SoftArcTest, PieFillsTheSectorAndRedrawsTheAxisSeam) {
  // The left half as a pie: each half is a polygon with the centre (4, 3).
  // Its first point (0, 3) lies at the left end of the axis and differs from
  // the x of both ray points (4), so the edge to the centre is drawn again
  // in NOT-XOR after each half: black twice over gives white.
  Canvas c(9, 6);
  EXPECT_EQ(DrawArcPointsF(&c.dc, &kBox, 4, -20, 4, 40), TRUE);
  EXPECT_EQ(c.surface.GetPixel(4, 3), kBlack);  // the centre, never redrawn
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.surface.GetPixel(x, 3), kWhite) << x;
  EXPECT_EQ(c.surface.GetPixel(2, 2), kRed);
  EXPECT_EQ(c.surface.GetPixel(2, 4), kRed);
  EXPECT_EQ(c.surface.GetPixel(6, 2), kWhite);  // right half untouched
  EXPECT_EQ(c.dc.GetROP2(), R2_COPYPEN);        // the raster operation is restored
}

TEST(SoftArcTest, PieSeamIsKeptWhereARayMeetsTheRightEnd) {
  // From 0 degrees to 180 degrees: the upper half without its leftmost
  // column (acos(-1) lies just above the rounded 180 degrees). Its run ends
  // at the right end (8, 3), whose x is the start ray's: no NOT-XOR redraw.
  Canvas c(9, 6);
  EXPECT_EQ(DrawArcPointsF(&c.dc, &kBox, 20, 3, -5, 3), TRUE);
  for (int x = 4; x <= 8; ++x) EXPECT_EQ(c.surface.GetPixel(x, 3), kBlack) << x;
  EXPECT_EQ(c.surface.GetPixel(0, 3), kWhite);
  EXPECT_EQ(c.surface.GetPixel(5, 2), kRed);
  EXPECT_EQ(c.surface.GetPixel(4, 5), kWhite);  // nothing of the lower half
}

TEST(SoftArcTest, LargeArcNeverOverflowsTheSharedBuffer) {
  // A half width of 5000 needs 10001 points in one run, more than the 4096
  // the buffer starts with.
  CSurface s(10002, 12, 0x00FFFFFF);
  CDC dc(&s);
  const RECT wide{0, 0, 10000, 10};
  EXPECT_EQ(DrawArcPoints(&dc, &wide, 10000, 5, 10000, 5), TRUE);
  EXPECT_GE(CArcPointBuffer::Shared().Capacity(), 10002u);
  EXPECT_EQ(s.GetPixel(5000, 0), kBlack);   // top of the upper half
  EXPECT_EQ(s.GetPixel(0, 5), kBlack);      // left end
  EXPECT_EQ(s.GetPixel(5000, 9), kBlack);   // bottom of the lower half (-4.5 truncates to -4)
  // The pie from 180 to 360 degrees fills the lower half in one polygon.
  CBrush red(kRed);
  dc.SelectObject(&red);
  EXPECT_EQ(DrawArcPointsF(&dc, &wide, -5, 5, 20000, 5), TRUE);
  EXPECT_EQ(s.GetPixel(9000, 6), kRed);
  EXPECT_EQ(s.GetPixel(1000, 6), kRed);
  EXPECT_EQ(s.GetPixel(5000, 3), kWhite);
}

TEST(SoftArcTest, AbsurdBoxIsRefused) {
  Canvas c(4, 4);
  const RECT huge{-2000000000, 0, 2000000000, 4};
  EXPECT_EQ(DrawArcPoints(&c.dc, &huge, 0, 0, 0, 0), FALSE);
  EXPECT_EQ(DrawArcPoints(nullptr, &kBox, 0, 0, 0, 0), FALSE);
  EXPECT_EQ(DrawArcPoints(&c.dc, nullptr, 0, 0, 0, 0), FALSE);
}

struct PenCase {
  std::uint32_t stored;
  std::uint32_t created;
};

class PenFromLogPenTest : public ::testing::TestWithParam<PenCase> {};

TEST_P(PenFromLogPenTest, DottedAndInsideFrameBecomeSolid) {
  LOGPEN lp;
  lp.lopnStyle = GetParam().stored;
  lp.lopnWidth.x = 3;
  lp.lopnWidth.y = 77;
  lp.lopnColor = RGB(1, 2, 3);
  CPen pen;
  ASSERT_EQ(CreatePenFromLogPen(&pen, &lp), TRUE);
  EXPECT_EQ(pen.LogPen().lopnStyle, GetParam().created);
  EXPECT_EQ(pen.LogPen().lopnWidth.x, 3);
  EXPECT_EQ(pen.LogPen().lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(lp.lopnStyle, GetParam().stored);  // the stored record is not changed
}

INSTANTIATE_TEST_SUITE_P(Styles, PenFromLogPenTest,
                         ::testing::Values(PenCase{PS_SOLID, PS_SOLID}, PenCase{PS_DASH, PS_DASH},
                                           PenCase{PS_DOT, PS_SOLID}, PenCase{PS_DASHDOT, PS_SOLID},
                                           PenCase{PS_DASHDOTDOT, PS_SOLID}, PenCase{PS_NULL, PS_NULL},
                                           PenCase{PS_INSIDEFRAME, PS_SOLID}));

TEST(SoftArcTest, PensFromStoredRecordsDraw) {
  auto drawWith = [](std::uint32_t style) {
    CSurface s(30, 1, 0x00FFFFFF);
    CDC dc(&s);
    LOGPEN lp;
    lp.lopnStyle = style;
    CPen pen;
    EXPECT_EQ(CreatePenFromLogPen(&pen, &lp), TRUE);
    dc.SelectObject(&pen);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 0);
    dc.LineTo(30, 0);
    return Rows(s)[0];
  };
  EXPECT_EQ(drawWith(PS_DOT), std::string(30, '#'));
  EXPECT_EQ(drawWith(PS_DASH), std::string(18, '#') + std::string(6, '.') + std::string(6, '#'));
  EXPECT_EQ(drawWith(PS_NULL), std::string(30, '.'));
  LOGPEN bad;
  bad.lopnStyle = 9;
  CPen pen;
  EXPECT_EQ(CreatePenFromLogPen(&pen, &bad), FALSE);
  EXPECT_EQ(CreatePenFromLogPen(nullptr, &bad), FALSE);
}

TEST(SoftArcTest, SetViewportOrgWrapMovesTheOrigin) {
  CDC dc;
  dc.SetViewportOrg(5, 5);
  EXPECT_EQ(SetViewportOrgWrap(&dc, 0, 0), TRUE);
  EXPECT_EQ(dc.GetViewportOrg(), (POINT{0, 0}));
  EXPECT_EQ(SetViewportOrgWrap(nullptr, 0, 0), FALSE);
}

}  // namespace
