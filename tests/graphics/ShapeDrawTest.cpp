// Shapes drawn on real surfaces: the pixels of the pen and brush rules, the
// failures that draw nothing, the half box, cube, cell and bitmap cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/Dib.h"
#include "gdi/Surface.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawShapes.h"

using namespace dctest;
using Raster = std::vector<std::string>;

namespace {

// The surface must stay declared before the dc, because members are initialised in declaration
// order and the dc is given the surface's address.
struct Canvas {
  CSurface surface;
  CDC dc;
  Canvas(int w, int h) : surface(w, h, 0x00FFFFFF), dc(&surface) {}
  Raster rows() const { return Rows(surface); }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) n += surface.GetPixel(x, y) == c;
    return n;
  }
};

// Pen and brush are filled in even when their flags are off, so black or red on the canvas gives
// away a shape that ignores a flag. A test that needs a broken pen or brush overwrites the fields
// after this call.
template <class T>
void Style(T& obj, CRect rc, bool pen, bool brush) {
  obj.m_rcPos = rc;
  obj.m_bUsePen = pen;
  obj.m_logPen.lopnStyle = PS_SOLID;
  obj.m_logPen.lopnWidth.x = 1;
  obj.m_logPen.lopnColor = kBlack;
  obj.m_bUseBrush = brush;
  obj.m_logBrush.lbStyle = BS_SOLID;
  obj.m_logBrush.lbColor = kRed;
}

// With a pen the box covers columns left..right-1 and rows top..bottom-1;
// without one the fill leaves out the right and bottom edge as well.
TEST(ShapeDraw, RectangleCoversThePixelsOfThePenRule) {
  // For (1, 1, 6, 5) the pen case covers columns 1 to 5 and rows 1 to 4, with red left in the
  // middle. Without a pen the fill covers columns 1 to 4 and rows 1 to 3, so the shape is one
  // pixel smaller each way and not just without its border.
  const struct {
    bool pen;
    Raster expected;
  } rows[] = {
      {true, {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"}},
      {false, {"........", ".rrrr...", ".rrrr...", ".rrrr...", "........", "........"}},
  };
  for (const auto& row : rows) {
    Canvas c(8, 6);
    CDrawRect r;
    Style(r, CRect(1, 1, 6, 5), row.pen, true);
    r.Draw(&c.dc, nullptr);
    EXPECT_EQ(c.rows(), row.expected) << row.pen;
  }
}

TEST(ShapeDraw, DiamondOutlineIsDrawnAsPolygon) {
  Canvas c(7, 7);
  CDrawDiamond d;
  Style(d, CRect(0, 0, 7, 7), true, false);
  d.Draw(&c.dc, nullptr);
  // hw = hh = 3: (3,0) (6,3) (3,6) (0,3).
  EXPECT_EQ(c.rows(), (Raster{"...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..."}));
}

// The check compares addresses, so the caller's own objects must be selected again and an equal
// copy would not do. The black and red counts show that the shape's own pen and brush were in use
// in between.
TEST(ShapeDraw, SelectedObjectsComeBackAfterDrawing) {
  Canvas c(8, 8);
  CPen pen(PS_SOLID, 1, kBlue);
  CBrush brush(kGreen);
  c.dc.SelectObject(&pen);
  c.dc.SelectObject(&brush);
  CDrawEllipse e;
  Style(e, CRect(0, 0, 8, 8), true, true);
  e.Draw(&c.dc, nullptr);
  EXPECT_EQ(&pen, c.dc.GetCurrentPen());
  EXPECT_EQ(&brush, c.dc.GetCurrentBrush());
  EXPECT_GT(c.Count(kBlack), 0);
  EXPECT_GT(c.Count(kRed), 0);
}

TEST(ShapeDraw, FailedPenOrBrushDrawsNothing) {
  Canvas c(8, 8);
  CDrawRect badPen;
  Style(badPen, CRect(0, 0, 8, 8), true, true);
  // Style 9 isn't a defined pen style, so creating the pen fails. The brush of this shape is fine,
  // yet no red may appear: one failed object cancels the whole shape.
  badPen.m_logPen.lopnStyle = 9;
  badPen.Draw(&c.dc, nullptr);
  CDrawRect badBrush;
  Style(badBrush, CRect(0, 0, 8, 8), true, true);
  badBrush.m_logBrush.lbStyle = BS_HATCHED;
  // 77 is none of the hatch patterns, so here the brush fails while the pen is good.
  badBrush.m_logBrush.lbHatch = 77;
  badBrush.Draw(&c.dc, nullptr);
  // The half box makes both objects even with both flags clear.
  CDrawHalfBox half;
  Style(half, CRect(0, 0, 8, 8), false, false);
  half.m_logPen.lopnStyle = 9;
  half.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.Count(kWhite), 64);
}

TEST(ShapeDraw, OutsideTheClipDcNothingIsDrawn) {
  Canvas c(8, 8);
  Canvas clip(8, 8);
  // The second dc isn't drawn on; it supplies the clip area (6, 6, 8, 8), which the shape at (0,
  // 0, 4, 4) doesn't touch.
  clip.dc.IntersectClipRect(6, 6, 8, 8);
  CDrawRect r;
  Style(r, CRect(0, 0, 4, 4), true, true);
  r.Draw(&c.dc, &clip.dc);
  EXPECT_EQ(c.Count(kWhite), 64);
  r.Draw(&c.dc, nullptr);
  // The same shape without a clip dc does draw, so the empty canvas before was due to the clip.
  // The outline of a 4 x 4 box has 16 - 4 = 12 pixels.
  EXPECT_EQ(c.Count(kBlack), 12);
}

// The two shapes try a value past the top and one below 0, with pen and brush both on, so a
// fallback to some default direction would leave ink.
TEST(ShapeDraw, UnknownDirectionDrawsNothing) {
  Canvas c(10, 10);
  CDrawTrapezoid t;
  Style(t, CRect(0, 0, 10, 10), true, true);
  t.m_nDirection = 4;
  t.Draw(&c.dc, nullptr);
  CDrawStar s;
  Style(s, CRect(0, 0, 10, 10), true, true);
  s.m_nDirection = -1;
  s.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.Count(kWhite), 100);
}

// Draw writes the sorted rectangle back into the object, so the position changes for later users
// of m_rcPos too and not just for this painting.
TEST(ShapeDraw, NormalisingShapesKeepTheirRectangleNormalised) {
  Canvas c(20, 20);
  CDrawPentagon p;
  Style(p, CRect(15, 18, 2, 1), true, true);
  p.Draw(&c.dc, nullptr);
  EXPECT_EQ(CRect(2, 1, 15, 18), p.m_rcPos);
  EXPECT_GT(c.Count(kRed), 0);
}

TEST(ShapeDraw, PolygonByPointCountAndClosedFlag) {
  Canvas c(8, 4);
  CDrawPoly poly;
  Style(poly, CRect(0, 0, 8, 4), true, true);
  poly.m_pPoints = {POINT{0, 1}, POINT{6, 1}};
  poly.m_nPoints = 2;
  // Two points can't enclose an area, so the closed form draws nothing at all, not even a line.
  poly.m_bClosed = 1;
  poly.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.Count(kWhite), 32);
  poly.m_bClosed = 0;
  poly.Draw(&c.dc, nullptr);
  // The open form is a polyline: from x = 0 to x = 6 it paints columns 0 to 5 and leaves out the
  // last point. The brush is on but has no part in it.
  EXPECT_EQ(c.rows(), (Raster{"........", "######..", "........", "........"}));
}

TEST(ShapeDraw, LineUsesThePenOnlyAndLeavesOutItsEnd) {
  Canvas c(6, 3);
  CBrush brush(kGreen);
  c.dc.SelectObject(&brush);
  CDrawLine line;
  // The rectangle holds start and end, not sorted corners: the line goes from (5, 1) left to (0,
  // 1). It is therefore column 0 that stays white; sorting the rectangle would leave out column 5
  // instead.
  Style(line, CRect(5, 1, 0, 1), true, true);
  line.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.rows(), (Raster{"......", ".#####", "......"}));
  EXPECT_EQ(&brush, c.dc.GetCurrentBrush());
}

TEST(ShapeDraw, HalfBoxFillsItsHalfEvenWithTheBrushFlagClear) {
  Canvas c(8, 8);
  CDrawHalfBox h;
  Style(h, CRect(0, 0, 8, 8), false, false);
  h.m_nHalf = 0;  // the lower half
  h.Draw(&c.dc, nullptr);
  // The split is at row 4. The fill has no pen, so it also leaves out the last column and the last
  // row.
  EXPECT_EQ(c.rows(), (Raster{"........", "........", "........", "........", "rrrrrrr.", "rrrrrrr.", "rrrrrrr.",
                              "........"}));
}

TEST(ShapeDraw, HalfBoxVerticalRightHalfWithOutlineAndDividingLine) {
  Canvas c(8, 8);
  CDrawHalfBox h;
  Style(h, CRect(0, 0, 8, 8), true, false);
  // With the vertical split, half 1 is the right one: columns 5 and 6 turn red between the
  // dividing line at column 4 and the outline at column 7. The left half stays white.
  h.m_bVerticalSplit = 1;
  h.m_nHalf = 1;
  h.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.rows(), (Raster{"########", "#...#rr#", "#...#rr#", "#...#rr#", "#...#rr#", "#...#rr#", "#...#rr#",
                              "########"}));
}

TEST(ShapeDraw, CubeWithoutPenShowsNoEdges) {
  Canvas c(20, 20);
  CDrawCube cube;
  Style(cube, CRect(0, 0, 20, 20), false, true);
  cube.m_nPercent = 60;
  cube.m_bDepthUp = 1;
  cube.m_bDepthRight = 1;
  cube.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.Count(kBlack), 0);
  EXPECT_GT(c.Count(kRed), 100);
  // Draws over the first picture, which had no black in it, so the black counted next comes from
  // the edges of this second drawing.
  cube.m_bUsePen = 1;
  cube.Draw(&c.dc, nullptr);
  EXPECT_GT(c.Count(kBlack), 40);
}

// A cell with the override set lends its brush to its children while it draws. The child's own
// flags are off and its colour is blue, so red can only come from the cell.
TEST(ShapeDraw, CellBrushOverridePaintsChildrenAndRestoresTheirColours) {
  Canvas c(10, 10);
  CDrawCell cell;
  Style(cell, CRect(0, 0, 10, 10), false, true);
  cell.m_bOverrideBrush = 1;
  auto child = std::make_unique<CDrawRect>();
  // Child coordinates run from 0 to 10000 across the cell, so this child fills it whatever the
  // cell's size in pixels.
  Style(*child, CRect(0, 0, 10000, 10000), false, false);
  child->m_logBrush.lbColor = kBlue;
  // The cell takes over ownership on the next line; this pointer stays valid as long as the cell
  // keeps the child.
  CDrawRect* raw = child.get();
  cell.m_arrChildren.push_back(std::move(child));
  cell.Draw(&c.dc, nullptr);
  // The child covers the 10 x 10 cell, and a fill without a pen leaves out one column and one row:
  // 9 * 9 = 81.
  EXPECT_EQ(c.Count(kRed), 81);
  // Flag, colour and rectangle must all be back after drawing; otherwise the next draw would start
  // from the cell's values.
  EXPECT_EQ(0, raw->m_bUseBrush);
  EXPECT_EQ(kBlue, raw->m_logBrush.lbColor);
  EXPECT_EQ(CRect(0, 0, 10000, 10000), raw->m_rcPos);
  // Without an override the child's own flags apply: nothing is filled.
  Canvas plain(10, 10);
  cell.m_bOverrideBrush = 0;
  cell.Draw(&plain.dc, nullptr);
  EXPECT_EQ(plain.Count(kWhite), 100);
  // A hidden cell draws nothing.
  cell.m_bOverrideBrush = 1;
  // The override is on again, so visibility is the one thing that can keep the canvas white.
  cell.m_bVisible = 0;
  cell.Draw(&plain.dc, nullptr);
  EXPECT_EQ(plain.Count(kWhite), 100);
}

// A 2 x 2 24-bit bottom-up BMP: top row red, green; bottom row blue, white.
std::vector<BYTE> TwoByTwoBmp() {
  // Two pixels of 3 bytes make 6, and BMP rows are padded to a multiple of four, hence 8 bytes per
  // row. Changing the picture's size means changing the sizes in the header as well.
  std::vector<BYTE> v = {0x42, 0x4D, 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                         40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                         0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         // bottom row: blue, white, padding
                         0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,
                         // top row: red, green, padding
                         0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  return v;
}

TEST(ShapeDraw, BitmapOfEqualSizeIsCopiedAndOtherSizesStretched) {
  CDrawBitmap bmp;
  const std::vector<BYTE> file = TwoByTwoBmp();
  ASSERT_TRUE(bmp.m_Bitmap.LoadFileForm(file.data(), file.size()));
  Canvas c(6, 6);
  // The width is reversed but measures 2 once sorted, equal to the picture, so it is copied one to
  // one and not mirrored: red stays on the left. The white pixel at (2, 2) can't be told from the
  // background.
  bmp.m_rcPos = CRect(3, 1, 1, 3);  // drawn normalised
  bmp.Draw(&c.dc, nullptr);
  EXPECT_EQ(c.rows(), (Raster{"......", ".rg...", ".b....", "......", "......", "......"}));
  Canvas s(6, 6);
  // Twice the size each way, so each source pixel becomes a 2 x 2 block.
  bmp.m_rcPos = CRect(0, 0, 4, 4);
  bmp.Draw(&s.dc, nullptr);
  EXPECT_EQ(s.rows(), (Raster{"rrgg..", "rrgg..", "bb....", "bb....", "......", "......"}));
}

TEST(ShapeDraw, PlaneFillsWithTheBrushAndDrawsItsEdge) {
  Canvas c(8, 8);
  CDrawPlane2 plane;
  Style(plane, CRect(0, 0, 8, 8), true, true);
  plane.Draw(&c.dc, nullptr);
  // A sunken edge is two pixels wide on each side; the middle keeps the brush.
  EXPECT_EQ(kRed, c.surface.GetPixel(3, 3));
  EXPECT_NE(kRed, c.surface.GetPixel(0, 0));
  EXPECT_NE(kRed, c.surface.GetPixel(7, 7));
  // 8 - 2 * 2 = 4 pixels remain each way, so 16 are red.
  EXPECT_EQ(c.Count(kRed), 16);
  Canvas noBrush(8, 8);
  plane.m_bUseBrush = 0;
  plane.Draw(&noBrush.dc, nullptr);
  EXPECT_EQ(noBrush.Count(kRed), 0);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) EXPECT_EQ(kWhite, noBrush.surface.GetPixel(x, y)) << x << "," << y;
  // The edge must look the same with the brush off, so its colours don't depend on the brush.
  EXPECT_EQ(c.surface.GetPixel(0, 0), noBrush.surface.GetPixel(0, 0));
}

TEST(ShapeDraw, BalloonNarrowerThanSixPixelsStillDrawsItsSides) {
  Canvas c(5, 12);
  CDrawBalloon b;
  // A width of 5 divided by 6 in whole numbers is 0, which leaves the corners no horizontal
  // extent.
  Style(b, CRect(0, 0, 5, 12), true, false);
  b.m_nTailSide = 0;
  b.m_nTailPercent = 50;
  b.Draw(&c.dc, nullptr);
  // w6 = 0: the top edge runs corner to corner.
  EXPECT_EQ(c.rows()[0], "####.");
}

}  // namespace
