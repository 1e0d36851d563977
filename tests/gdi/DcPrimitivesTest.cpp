/*
 * Checks the exact pixels that a CDC leaves behind for lines, outlines, fills, edges, controls and
 * block transfers. Many tests draw through Canvas, which joins a white surface with a DC, a pen
 * and a brush, and compare its rows with a raster in letters; others read single pixels or count a
 * colour. Two tables drive the line and raster operation tests. The transfer tests use a second
 * surface as source, or the same one to check overlapping copies. The last tests deal with bitmaps
 * selected into memory DCs: who holds them, how creation fails and what is left once they are
 * destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"

using namespace dctest;
using Raster = std::vector<std::string>;

namespace {

// A white picture with a DC drawing into it: black one-pixel pen, red brush.
struct Canvas {
  // The surface is declared before the DC because members are built in that order and the DC's
  // constructor takes its address. Pen and brush exist by the time the constructor's body selects
  // them.
  CSurface surface;
  CDC dc;
  CPen pen{PS_SOLID, 1, kBlack};
  CBrush brush{kRed};
  Canvas(int w, int h) : surface(w, h, 0x00FFFFFF), dc(&surface) {
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
  }
  Raster rows() const { return Rows(surface); }
  // Dropping the pen also changes the extent of a filled shape, which then ends one pixel earlier
  // at the right and bottom.
  void NoPen() { dc.SelectStockObject(NULL_PEN); }
  void NoBrush() { dc.SelectStockObject(NULL_BRUSH); }
};

struct LineCase {
  POINT from;
  POINT to;
  Raster expected;
};

class LineTest : public ::testing::TestWithParam<LineCase> {};

// The rounding makes a line and its reverse differ. From (0, 0) to (4, 2) the ideal height at x =
// 1 is 0.5 and goes to row 0; drawn from (4, 2) it goes to row 1. Every case also moves the
// current position to the end point, even the one of no length, which paints nothing.
TEST_P(LineTest, EndPointIsNotDrawn) {
  Canvas c(5, 3);
  c.dc.MoveTo(GetParam().from);
  c.dc.LineTo(GetParam().to);
  EXPECT_EQ(c.rows(), GetParam().expected);
  EXPECT_EQ(c.dc.GetCurrentPosition(), GetParam().to);
}

// Minor steps are the ideal ones rounded, halves toward the start point.
INSTANTIATE_TEST_SUITE_P(Lines, LineTest,
                         ::testing::Values(LineCase{{0, 1}, {4, 1}, {".....", "####.", "....."}},
                                           LineCase{{4, 1}, {0, 1}, {".....", ".####", "....."}},
                                           LineCase{{0, 0}, {4, 2}, {"##...", "..##.", "....."}},
                                           LineCase{{4, 2}, {0, 0}, {".....", ".##..", "...##"}},
                                           LineCase{{0, 0}, {2, 2}, {"#....", ".#...", "....."}},
                                           LineCase{{2, 0}, {2, 3}, {"..#..", "..#..", "..#.."}},
                                           LineCase{{1, 1}, {1, 1}, {".....", ".....", "....."}}));

// White on white under exclusive-or gives black, so each pixel hit once prints as '#'. The corner
// (3, 0) ends one segment and begins the next and must be painted by one of them only. A single
// point makes no segment and is refused.
TEST(DcPrimitivesTest, PolylineDrawsEachVertexOnceAndLeavesTheLast) {
  Canvas c(5, 4);
  const POINT pts[3] = {{0, 0}, {3, 0}, {3, 3}};
  c.dc.SetROP2(R2_XORPEN);  // a vertex drawn twice would come out white
  CPen white(PS_SOLID, 1, kWhite);
  c.dc.SelectObject(&white);
  EXPECT_TRUE(c.dc.Polyline(pts, 3));
  EXPECT_EQ(c.rows(), (Raster{"####.", "...#.", "...#.", "....."}));
  EXPECT_FALSE(c.dc.Polyline(pts, 1));
  EXPECT_EQ(c.dc.GetCurrentPosition(), (POINT{0, 0}));  // polylines leave the position alone
}

// The right and bottom coordinates are exclusive: the box (1, 1)-(6, 5) has its outline on columns
// 1 and 5 and on rows 1 and 4.
TEST(DcPrimitivesTest, RectangleWithPenCoversRightMinusOne) {
  Canvas c(7, 6);
  c.dc.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(c.rows(), (Raster{".......", ".#####.", ".#rrr#.", ".#rrr#.", ".#####.", "......."}));
}

// Without a pen, the box (1, 1)-(6, 5) fills columns 1 to 4 and rows 1 to 3, one less each way
// than the outlined rectangle covers. Swapped corners are put in order first and give the same
// pixels.
TEST(DcPrimitivesTest, RectangleWithoutPenLeavesRightAndBottomEdge) {
  Canvas c(7, 6);
  c.NoPen();
  c.dc.Rectangle(6, 5, 1, 1);  // corners given the other way round
  EXPECT_EQ(c.rows(), (Raster{".......", ".rrrr..", ".rrrr..", ".rrrr..", ".......", "......."}));
}

TEST(DcPrimitivesTest, RectangleWithNullBrushDrawsOutlineOnly) {
  Canvas c(5, 4);
  c.NoBrush();
  c.dc.Rectangle(0, 0, 5, 4);
  EXPECT_EQ(c.rows(), (Raster{"#####", "#...#", "#...#", "#####"}));
}

TEST(DcPrimitivesTest, EllipseRaster) {
  Canvas c(7, 7);
  c.dc.Ellipse(0, 0, 7, 7);
  EXPECT_EQ(c.rows(),
            (Raster{"..###..", ".#rrr#.", "#rrrrr#", "#rrrrr#", "#rrrrr#", ".#rrr#.", "..###.."}));
}

// The result is the ellipse of a 6 x 6 box: the last column and the last row of the 7 x 7 box stay
// white.
TEST(DcPrimitivesTest, EllipseWithoutPenIsOneSmaller) {
  Canvas c(7, 7);
  c.NoPen();
  c.dc.Ellipse(0, 0, 7, 7);
  EXPECT_EQ(c.rows(),
            (Raster{".rrrr..", "rrrrrr.", "rrrrrr.", "rrrrrr.", "rrrrrr.", ".rrrr..", "......."}));
}

// The last two arguments are the full width and height of the corner ellipse. A size of 4 x 4
// means a radius of 2, which here takes away just the one pixel in each corner.
TEST(DcPrimitivesTest, RoundRectRaster) {
  Canvas c(8, 6);
  c.dc.RoundRect(0, 0, 8, 6, 4, 4);
  EXPECT_EQ(c.rows(), (Raster{".######.", "#rrrrrr#", "#rrrrrr#", "#rrrrrr#", "#rrrrrr#", ".######."}));
}

TEST(DcPrimitivesTest, RoundRectWithTinyCornersIsARectangle) {
  Canvas a(6, 5);
  Canvas b(6, 5);
  a.dc.RoundRect(0, 0, 6, 5, 1, 1);
  b.dc.Rectangle(0, 0, 6, 5);
  EXPECT_EQ(a.rows(), b.rows());
}

// A corner's size counts without its sign and is held to the box: the most
// negative int as well.
TEST(DcPrimitivesTest, RoundRectCornersOfAnySizeAndSignAreHeldToTheBox) {
  // Corners as large as the box leave no straight sides, and this picture is the reference for all
  // the rows below.
  Canvas full(12, 10);
  full.dc.RoundRect(0, 0, 12, 10, 12, 10);
  const struct {
    int w, h;
  } rows[] = {{-12, -10}, {100, 100}, {0x7FFFFFFF, 0x7FFFFFFF}, {-0x7FFFFFFF - 1, -0x7FFFFFFF - 1}};
  for (const auto& row : rows) {
    Canvas c(12, 10);
    c.dc.RoundRect(0, 0, 12, 10, row.w, row.h);
    EXPECT_EQ(c.rows(), full.rows()) << row.w << " x " << row.h;
  }
}

// The slanted edge is x + y = 6. Pixels on it are left out and those before it are filled, so row
// 0 has six pixels, row 5 has one and row 6 none.
TEST(DcPrimitivesTest, PolygonWithoutPenFillsLeftAndTopEdges) {
  Canvas c(7, 7);
  c.NoPen();
  const POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
  c.dc.Polygon(tri, 3);
  EXPECT_EQ(c.rows(),
            (Raster{"rrrrrr.", "rrrrr..", "rrrr...", "rrr....", "rr.....", "r......", "......."}));
}

// The pen paints the vertices and the slanted edge itself, which the fill alone leaves out: row 0
// now has seven pixels and row 6 has one.
TEST(DcPrimitivesTest, PolygonOutlineAndFill) {
  Canvas c(7, 7);
  const POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
  c.dc.Polygon(tri, 3);
  EXPECT_EQ(c.rows(),
            (Raster{"#######", "#rrrr#.", "#rrr#..", "#rr#...", "#r#....", "##.....", "#......"}));
}

// Two squares drawn in the same direction overlap around (3, 3). A ray from there crosses two
// edges, an even number, so ALTERNATE leaves a hole; the winding number is 2, not zero, so WINDING
// fills it. Points (1, 1) and (5, 5) lie in one square each. The counts array splits the eight
// points into two closed figures, and a figure of one point is refused.
TEST(DcPrimitivesTest, PolygonFillModes) {
  const POINT pts[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
  const int counts[2] = {4, 4};
  Canvas alt(7, 7);
  alt.NoPen();
  alt.dc.PolyPolygon(pts, counts, 2);
  EXPECT_EQ(alt.surface.GetPixel(3, 3), kWhite);
  EXPECT_EQ(alt.surface.GetPixel(1, 1), kRed);
  EXPECT_EQ(alt.surface.GetPixel(5, 5), kRed);
  Canvas wind(7, 7);
  wind.NoPen();
  EXPECT_EQ(wind.dc.SetPolyFillMode(WINDING), ALTERNATE);
  wind.dc.PolyPolygon(pts, counts, 2);
  EXPECT_EQ(wind.surface.GetPixel(3, 3), kRed);
  EXPECT_FALSE(wind.dc.Polygon(pts, 1));
}

// The circle in (0, 0)-(9, 9), from the ray to the right (0 degrees) to the
// ray upward (90 degrees).
TEST(DcPrimitivesTest, PieQuarter) {
  Canvas c(9, 9);
  c.dc.Pie(0, 0, 9, 9, 9, 4, 4, 0);
  EXPECT_EQ(c.rows(), (Raster{"....##...", "....#r##.", "....#rr#.", "....#rrr#", "....#####", ".........",
                              ".........", ".........", "........."}));
}

TEST(DcPrimitivesTest, ArcQuarterIsThePieCurveOnly) {
  Canvas c(9, 9);
  c.dc.Arc(0, 0, 9, 9, 9, 4, 4, 0);
  EXPECT_EQ(c.rows(), (Raster{"....##...", "......##.", ".......#.", "........#", "........#", ".........",
                              ".........", ".........", "........."}));
}

TEST(DcPrimitivesTest, ChordJoinsTheEnds) {
  Canvas c(9, 9);
  c.NoBrush();
  c.dc.Chord(0, 0, 9, 9, 9, 4, 4, 0);
  // The curve of the quarter, and the straight line back from its end.
  EXPECT_EQ(c.surface.GetPixel(6, 2), kBlack);
  EXPECT_EQ(c.surface.GetPixel(5, 1), kBlack);
  EXPECT_EQ(c.surface.GetPixel(4, 4), kWhite);  // not through the centre
  // The curve has 7 pixels, as in the arc test. The chord from (8, 4) to (4, 0) adds (7, 3), (6,
  // 2) and (5, 1); its two ends already belong to the curve.
  EXPECT_EQ(CountColor(c.surface, kBlack), 7 + 3);
}

// Equal rays could mean an empty sweep or a full turn; the full turn is expected. The null brush
// leaves only the outline of the ellipse, so that the two pictures can be compared.
TEST(DcPrimitivesTest, ArcWithSameRaysIsTheWholeEllipse) {
  Canvas arc(7, 7);
  Canvas ellipse(7, 7);
  arc.dc.Arc(0, 0, 7, 7, 7, 3, 7, 3);
  ellipse.NoBrush();
  ellipse.dc.Ellipse(0, 0, 7, 7);
  EXPECT_EQ(arc.rows(), ellipse.rows());
}

// R2_NOT would turn the white pixels black, so blue shows that the operation is not used. An
// inverted rectangle is empty here and paints nothing, whereas Rectangle puts its corners in
// order.
TEST(DcPrimitivesTest, FillRectUsesTheBrushAndIgnoresTheRasterOperation) {
  Canvas c(4, 3);
  c.dc.SetROP2(R2_NOT);
  CBrush blue(kBlue);
  const RECT rc{1, 0, 3, 2};
  c.dc.FillRect(&rc, &blue);
  EXPECT_EQ(c.rows(), (Raster{".bb.", ".bb.", "...."}));
  const RECT inverted{3, 0, 1, 2};
  c.dc.FillRect(&inverted, &c.brush);
  EXPECT_EQ(c.rows(), (Raster{".bb.", ".bb.", "...."}));
}

// The frame is one pixel thick and lies inside the rectangle. The inverted strip covers columns 1
// to 4 of row 1 and so crosses both white and red pixels. Inverting it again restores them.
TEST(DcPrimitivesTest, FrameAndInvertRect) {
  Canvas c(5, 4);
  const RECT rc{0, 0, 4, 3};
  c.dc.FrameRect(&rc, &c.brush);
  EXPECT_EQ(c.rows(), (Raster{"rrrr.", "r..r.", "rrrr.", "....."}));
  const RECT inner{1, 1, 5, 2};
  c.dc.InvertRect(&inner);
  // Red inverts to cyan, white to black.
  EXPECT_EQ(c.surface.GetPixel(3, 1), RGB(0, 255, 255));
  EXPECT_EQ(c.surface.GetPixel(1, 1), kBlack);
  c.dc.InvertRect(&inner);
  EXPECT_EQ(c.rows(), (Raster{"rrrr.", "r..r.", "rrrr.", "....."}));
}

TEST(DcPrimitivesTest, FillSolidRectLeavesItsColourAsBackground) {
  Canvas c(4, 3);
  c.dc.SetROP2(R2_XORPEN);
  // Height -2 from y = 2 covers rows 0 and 1. Under the exclusive-or mode set above, blue on white
  // would come out yellow, so the mode must not apply.
  c.dc.FillSolidRect(1, 2, 2, -2, kBlue);  // negative sizes count from the far corner
  EXPECT_EQ(c.rows(), (Raster{".bb.", ".bb.", "...."}));
  EXPECT_EQ(c.dc.GetBkColor(), kBlue);
}

// The second colour owns both corners where the colours meet: the top row is red on columns 1 to 4
// only, and the left column stops at row 3. Red painted along the full length would change the
// corners (5, 1) and (1, 4).
TEST(DcPrimitivesTest, Draw3dRectTopLeftStopsShort) {
  Canvas c(7, 6);
  c.dc.Draw3dRect(1, 1, 5, 4, kRed, kBlue);
  EXPECT_EQ(c.rows(), (Raster{".......", ".rrrrb.", ".r...b.", ".r...b.", ".bbbbb.", "......."}));
}

// Two nested one-pixel rings are drawn, each with a light top and left and a dark bottom and
// right. BF_MIDDLE fills what is left, and BF_ADJUST moves the rectangle in by two pixels on each
// side, from (0, 0)-(6, 5) to (2, 2)-(4, 3).
TEST(DcPrimitivesTest, DrawEdgeRaisedWithMiddle) {
  CSurface s(6, 5, 0x000000FF);  // blue background
  CDC dc(&s);
  RECT rc{0, 0, 6, 5};
  EXPECT_TRUE(dc.DrawEdge(&rc, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
  const Legend legend{{GetSysColor(COLOR_3DLIGHT), 'g'}, {GetSysColor(COLOR_3DDKSHADOW), '#'},
                      {GetSysColor(COLOR_3DHILIGHT), 'W'}, {GetSysColor(COLOR_3DSHADOW), 's'}};
  EXPECT_EQ(Rows(s, legend), (Raster{"ggggg#", "gWWWs#", "gWggs#", "gssss#", "######"}));
  EXPECT_EQ(rc, (RECT{2, 2, 4, 3}));
}

// This style has a single ring, dark above and light below. With the left and right sides not
// asked for, the two lines run the full width, and without BF_MIDDLE the rows between keep the
// blue.
TEST(DcPrimitivesTest, DrawEdgeSunkenSidesOnly) {
  CSurface s(4, 4, 0x000000FF);
  CDC dc(&s);
  RECT rc{0, 0, 4, 4};
  dc.DrawEdge(&rc, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM);
  const Legend legend{{GetSysColor(COLOR_3DSHADOW), 's'}, {GetSysColor(COLOR_3DHILIGHT), 'W'}, {kBlue, 'b'}};
  EXPECT_EQ(Rows(s, legend), (Raster{"ssss", "bbbb", "bbbb", "WWWW"}));
}

// The dots follow the parity of x + y, so a second call inverts the same pixels and gives the
// picture back.
TEST(DcPrimitivesTest, FocusRectDrawnTwiceRestores) {
  CSurface s(9, 7);
  FillNoise(s);
  const CSurface before = s;
  CDC dc(&s);
  const RECT rc{1, 1, 8, 6};
  dc.DrawFocusRect(&rc);
  EXPECT_FALSE(SamePixels(s, before));
  EXPECT_EQ(s.Row(1)[2], before.Row(1)[2]);                  // (2, 1): odd, left alone
  EXPECT_EQ(s.Row(1)[1], ~before.Row(1)[1] & 0x00FFFFFFu);   // (1, 1): even, inverted
  EXPECT_EQ(s.Row(3)[4], before.Row(3)[4]);                  // inside: untouched
  dc.DrawFocusRect(&rc);
  EXPECT_TRUE(SamePixels(s, before));
}

// The pushed button is drawn over the raised one in the same rectangle, so the two checked corners
// must be repainted: light and dark change sides. A control type that is not supported answers
// false.
TEST(DcPrimitivesTest, FrameControlPushButtonRaisedAndPushed) {
  CSurface s(10, 8, 0x000000FF);
  CDC dc(&s);
  RECT rc{0, 0, 10, 8};
  EXPECT_TRUE(dc.DrawFrameControl(&rc, DFC_BUTTON, DFCS_BUTTONPUSH));
  EXPECT_EQ(s.GetPixel(9, 7), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(s.GetPixel(0, 0), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(s.GetPixel(5, 4), GetSysColor(COLOR_3DFACE));
  EXPECT_TRUE(dc.DrawFrameControl(&rc, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED));
  EXPECT_EQ(s.GetPixel(0, 0), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(s.GetPixel(9, 7), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_FALSE(dc.DrawFrameControl(&rc, DFC_CAPTION, 0));
}

TEST(DcPrimitivesTest, FrameControlCheckBoxShowsTheMarkOnlyWhenChecked) {
  CSurface s(13, 13, 0x000000FF);
  CDC dc(&s);
  RECT rc{0, 0, 13, 13};
  dc.DrawFrameControl(&rc, DFC_BUTTON, DFCS_BUTTONCHECK);
  // The light part of the outer ring is 13 + 12 = 25 pixels. It is counted together with the
  // inside because both have the window colour's value.
  EXPECT_EQ(CountColor(s, GetSysColor(COLOR_WINDOW)), 81 + 25);  // 9 x 9 inside and the outer light edge
  // The inner ring measures 11 x 11, so its dark top and left sides have 10 + 9 pixels and stop
  // short of the light corners.
  EXPECT_EQ(CountColor(s, kBlack), 9 + 10);                       // inner dark edge
  dc.DrawFrameControl(&rc, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_EQ(CountColor(s, kBlack), 9 + 10 + 21);  // and the 21 pixels of the mark
}

TEST(DcPrimitivesTest, FrameControlScrollArrowPointsUp) {
  CSurface s(16, 16, 0x000000FF);
  CDC dc(&s);
  RECT rc{0, 0, 16, 16};
  dc.DrawFrameControl(&rc, DFC_SCROLL, DFCS_SCROLLUP);
  // The arrow's rows widen downward.
  int first = -1;
  // first keeps the count of the topmost row with black in it, while last is overwritten by each
  // later one. If no black is found, first stays -1 and the check below fails.
  int last = -1;
  for (int y = 0; y < 16; ++y) {
    int n = 0;
    // Two columns on either side are skipped so that the dark right edge of the button is not
    // counted as part of the arrow.
    for (int x = 2; x < 14; ++x) n += s.GetPixel(x, y) == kBlack ? 1 : 0;
    if (n > 0 && first < 0) first = n;
    if (n > 0) last = n;
  }
  EXPECT_EQ(first, 1);
  EXPECT_GT(last, first);
}

// ---- block transfers ----

struct RopCase {
  std::uint32_t rop;
  std::uint32_t (*expected)(std::uint32_t p, std::uint32_t s, std::uint32_t d);
};

class BitBltRopTest : public ::testing::TestWithParam<RopCase> {};

// The green bytes 0xAA, 0x0F and 0x33 of pattern, source and destination run through all eight
// combinations of three bits, so that byte of the result spells out the whole truth table.
// SRCINVERT, for example, gives 0x3C there. The copy covers only (1, 0) and (2, 0); the pixel to
// the left and the row below must keep their colour.
TEST_P(BitBltRopTest, CombinesPatternSourceAndDestination) {
  const COLORREF d = RGB(0x0F, 0x33, 0x55);
  const COLORREF sc = RGB(0xF0, 0x0F, 0x3C);
  const COLORREF p = RGB(0xAA, 0xAA, 0x00);
  CSurface dst(3, 2, CSurface::ToNative(d));
  CSurface src(3, 2, CSurface::ToNative(sc));
  CDC ddc(&dst);
  CDC sdc(&src);
  CBrush brush(p);
  ddc.SelectObject(&brush);
  EXPECT_TRUE(ddc.BitBlt(1, 0, 2, 1, &sdc, 0, 0, GetParam().rop));
  const std::uint32_t want =
      GetParam().expected(CSurface::ToNative(p), CSurface::ToNative(sc), CSurface::ToNative(d)) & 0x00FFFFFFu;
  EXPECT_EQ(dst.Row(0)[1], want);
  EXPECT_EQ(dst.Row(0)[2], want);
  EXPECT_EQ(dst.Row(0)[0], CSurface::ToNative(d));
  EXPECT_EQ(dst.Row(1)[1], CSurface::ToNative(d));
}

INSTANTIATE_TEST_SUITE_P(
    Rops, BitBltRopTest,
    ::testing::Values(RopCase{SRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return s; }},
                      RopCase{SRCPAINT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s | d; }},
                      RopCase{SRCAND, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & d; }},
                      RopCase{SRCINVERT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s ^ d; }},
                      RopCase{SRCERASE, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & ~d; }},
                      RopCase{NOTSRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return ~s; }},
                      RopCase{MERGECOPY, [](std::uint32_t p, std::uint32_t s, std::uint32_t) { return p & s; }},
                      RopCase{PATCOPY, [](std::uint32_t p, std::uint32_t, std::uint32_t) { return p; }},
                      RopCase{PATINVERT, [](std::uint32_t p, std::uint32_t, std::uint32_t d) { return p ^ d; }},
                      RopCase{DSTINVERT, [](std::uint32_t, std::uint32_t, std::uint32_t d) { return ~d; }},
                      RopCase{BLACKNESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0u; }},
                      RopCase{WHITENESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0xFFFFFFu; }},
                      // Codes without a fast path: pattern where the source is set, and
                      // source where the pattern is set.
                      RopCase{0x00E20746, [](std::uint32_t p, std::uint32_t s, std::uint32_t d) {
                                // In the green byte this gives 0x0A | 0x30 = 0x3A.
                                return (s & p) | (~s & d);
                              }},
                      RopCase{0x00CA0749, [](std::uint32_t p, std::uint32_t s, std::uint32_t d) {
                                // Here the pattern selects instead of the source, and the green
                                // byte becomes 0x0A | 0x11 = 0x1B, so mixing up the two codes
                                // would show.
                                return (p & s) | (~p & d);
                              }}));

TEST(DcPrimitivesTest, SrcInvertTwiceRestores) {
  CSurface dst(8, 8);
  CSurface src(8, 8);
  FillNoise(dst);
  FillNoise(src);
  // Mirroring the rows keeps the source from equalling the destination should both fills give the
  // same noise; the exclusive-or of equal pictures is plain black.
  for (int y = 0; y < 8; ++y) std::reverse(src.Row(y), src.Row(y) + 8);
  const CSurface before = dst;
  CDC ddc(&dst);
  CDC sdc(&src);
  ddc.BitBlt(0, 0, 8, 8, &sdc, 0, 0, SRCINVERT);
  EXPECT_FALSE(SamePixels(dst, before));
  ddc.BitBlt(0, 0, 8, 8, &sdc, 0, 0, SRCINVERT);
  EXPECT_TRUE(SamePixels(dst, before));
}

// Source and destination overlap, so pixels must be read before they are overwritten. Copied
// naively from left to right, the first shift would spread the 1 over the whole row. The shift
// back needs the opposite order, and the one-column picture puts the same demand on the order of
// rows.
TEST(DcPrimitivesTest, BitBltWithinOnePictureScrolls) {
  CSurface s(6, 1);
  for (int x = 0; x < 6; ++x) s.Row(0)[x] = static_cast<std::uint32_t>(x + 1);
  CDC dc(&s);
  dc.BitBlt(1, 0, 5, 1, &dc, 0, 0, SRCCOPY);
  EXPECT_EQ(std::vector<std::uint32_t>(s.Row(0), s.Row(0) + 6), (std::vector<std::uint32_t>{1, 1, 2, 3, 4, 5}));
  dc.BitBlt(0, 0, 5, 1, &dc, 1, 0, SRCCOPY);
  EXPECT_EQ(std::vector<std::uint32_t>(s.Row(0), s.Row(0) + 6), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 5}));
  CSurface t(1, 4);
  for (int y = 0; y < 4; ++y) t.Row(y)[0] = static_cast<std::uint32_t>(y + 1);
  CDC tdc(&t);
  tdc.BitBlt(0, 1, 1, 3, &tdc, 0, 0, SRCCOPY);
  EXPECT_EQ((std::vector<std::uint32_t>{t.Row(0)[0], t.Row(1)[0], t.Row(2)[0], t.Row(3)[0]}),
            (std::vector<std::uint32_t>{1, 1, 2, 3}));
}

// Destination columns 0 to 3 read source columns -1 to 2, of which only 0 and 1 exist, so just the
// middle two turn black. A null source is refused for an operation that reads one and accepted for
// BLACKNESS, which does not.
TEST(DcPrimitivesTest, BitBltSourceOutsideItsPictureLeavesDestination) {
  CSurface dst(4, 1, 0x00FFFFFF);
  CSurface src(2, 1, 0);
  CDC ddc(&dst);
  CDC sdc(&src);
  ddc.BitBlt(0, 0, 4, 1, &sdc, -1, 0, SRCCOPY);
  EXPECT_EQ(Rows(dst), (Raster{".##."}));
  EXPECT_FALSE(ddc.BitBlt(0, 0, 4, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(ddc.BitBlt(0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
}

// Four different colours, so that a swapped row, column or mirror image can be told apart.
CSurface Quad() {
  CSurface q(2, 2);
  q.SetPixel(0, 0, kRed);
  q.SetPixel(1, 0, kGreen);
  q.SetPixel(0, 1, kBlue);
  q.SetPixel(1, 1, kBlack);
  return q;
}

TEST(DcPrimitivesTest, StretchBltNearestPixel) {
  CSurface q = Quad();
  CDC src(&q);
  CSurface up(4, 4, 0x00FFFFFF);
  CDC dc(&up);
  EXPECT_EQ(dc.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
  // Each source pixel becomes a 2 x 2 block.
  dc.StretchBlt(0, 0, 4, 4, &src, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Rows(up), (Raster{"rrgg", "rrgg", "bb##", "bb##"}));
  // Mirrored by a negative destination width.
  dc.StretchBlt(4, 0, -4, 2, &src, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Rows(up), (Raster{"ggrr", "##bb", "bb##", "bb##"}));
  // Shrinking keeps every second source column.
  CSurface wide(4, 1);
  wide.SetPixel(0, 0, kRed);
  wide.SetPixel(1, 0, kGreen);
  wide.SetPixel(2, 0, kBlue);
  wide.SetPixel(3, 0, kBlack);
  CDC wdc(&wide);
  CSurface half(2, 1, 0x00FFFFFF);
  CDC hdc(&half);
  // This DC was left in its default stretch mode. Columns 0 and 2 survive, and green and black are
  // dropped without being blended in.
  hdc.StretchBlt(0, 0, 2, 1, &wdc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(Rows(half), (Raster{"rb"}));
}

TEST(DcPrimitivesTest, StretchDIBitsFromAPicture) {
  const CSurface q = Quad();
  CSurface out(6, 4, 0x00FFFFFF);
  CDC dc(&out);
  // The result counts source rows, not painted ones: 2 for four rows on the destination, 1 for the
  // single row below and 0 for an empty picture.
  EXPECT_EQ(dc.StretchDIBits(1, 0, 4, 4, 0, 0, 2, 2, q, SRCCOPY), 2);
  EXPECT_EQ(Rows(out), (Raster{".rrgg.", ".rrgg.", ".bb##.", ".bb##."}));
  // The same size copies pixel for pixel, here only the lower row.
  EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 1, 0, 1, 2, 1, q, SRCCOPY), 1);
  EXPECT_EQ(Rows(out, 0, 0, 6, 1), (Raster{"b#rgg."}));
  const CSurface empty;
  EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, empty, SRCCOPY), 0);
}

// CLR_INVALID answers for pixels outside the surface and also for those outside the clip region:
// (1, 2) can no longer be read once the clip is cut down to the single pixel (0, 0).
TEST(DcPrimitivesTest, SetPixelAndGetPixel) {
  Canvas c(3, 3);
  c.dc.SetROP2(R2_XORPEN);  // not applied to single pixels
  EXPECT_EQ(c.dc.SetPixel(1, 2, kBlue), kBlue);
  EXPECT_EQ(c.dc.GetPixel(1, 2), kBlue);
  EXPECT_EQ(c.dc.GetPixel(3, 0), CLR_INVALID);
  EXPECT_EQ(c.dc.SetPixel(-1, 0, kBlue), CLR_INVALID);
  c.dc.IntersectClipRect(0, 0, 1, 1);
  EXPECT_EQ(c.dc.GetPixel(1, 2), CLR_INVALID);
}

// Until a bitmap is selected, the memory DC holds the stock bitmap and has no surface. A new
// bitmap starts out black, hence the '#' around the 2 x 2 red fill. The bitmap must be replaced in
// the first DC before the second accepts it.
TEST(DcPrimitivesTest, MemoryDcDrawsIntoTheSelectedBitmap) {
  CDC screen;
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  EXPECT_EQ(mem.GetSurface(), nullptr);
  mem.Rectangle(0, 0, 4, 4);  // no picture yet: nothing happens
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 5, 4));
  EXPECT_EQ(bmp.GetSize().cx, 5);
  CBitmap* old = mem.SelectObject(&bmp);
  EXPECT_EQ(old, GetStockBitmap());
  CBrush red(kRed);
  mem.SelectObject(&red);
  mem.SelectStockObject(NULL_PEN);
  mem.Rectangle(0, 0, 3, 3);
  EXPECT_EQ(Rows(*bmp.GetSurface()), (Raster{"rr###", "rr###", "#####", "#####"}));
  EXPECT_EQ(mem.GetDeviceCaps(HORZRES), 5);
  // A bitmap is in one DC at a time.
  CDC other;
  other.CreateCompatibleDC(nullptr);
  EXPECT_EQ(other.SelectObject(&bmp), nullptr);
  mem.SelectObject(old);
  EXPECT_NE(other.SelectObject(&bmp), nullptr);
}

// A bitmap larger than memory allows fails and leaves the one there was;
// each side up to 32767 is fine while the whole stays small.
TEST(DcPrimitivesTest, AHugeBitmapFailsAndKeepsTheOneThereWas) {
  const struct {
    int w, h;
    // The limits on side and total are separate: 32768 x 1 is small but has too long a side, while
    // 20000 x 20000 has allowed sides but 400 million pixels.
    bool made;
  } rows[] = {{32767, 1, true}, {1, 32767, true}, {32767, 32767, false}, {20000, 20000, false}, {32768, 1, false}};
  for (const auto& row : rows) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(3, 2));
    EXPECT_EQ(bmp.CreateBitmap(row.w, row.h), row.made) << row.w << " x " << row.h;
    const SIZE size = bmp.GetSize();
    EXPECT_EQ(size.cx, row.made ? row.w : 3) << row.w << " x " << row.h;
    EXPECT_EQ(size.cy, row.made ? row.h : 2) << row.w << " x " << row.h;
  }
}

// Destroying a selected bitmap puts the stock bitmap back in the DC, and drawing then does
// nothing. The state saved while the bitmap was alive must be cleared of it too: RestoreDC
// succeeds but does not bring back the destroyed surface.
TEST(DcPrimitivesTest, DestroyedBitmapLeavesTheDcWithoutPicture) {
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  {
    CBitmap bmp;
    bmp.CreateBitmap(4, 4);
    mem.SelectObject(&bmp);
    mem.SaveDC();
    EXPECT_NE(mem.GetSurface(), nullptr);
  }
  EXPECT_EQ(mem.GetSurface(), nullptr);
  EXPECT_EQ(mem.GetCurrentBitmap(), GetStockBitmap());
  mem.Rectangle(0, 0, 4, 4);
  EXPECT_TRUE(mem.RestoreDC(-1));
  EXPECT_EQ(mem.GetSurface(), nullptr);
}

}  // namespace
