/*
 * Draws with pens and brushes into small surfaces and compares the pixels, mostly as rows of
 * letters from Rows(), with rasters written out by hand or built by PatternRow. Pen styles,
 * hatches and binary raster operations come from tables, so one test body runs over many cases.
 * Shapes() supplies the drawings both for the matrix of pens and brushes and for the test that
 * draws twice to get a picture back. A drawing test sets up its surface, then the CDC on it, then
 * selects objects and modes before it draws; a few tests check only creation, selection and
 * refusals.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"

using namespace dctest;
using Raster = std::vector<std::string>;

namespace {

// Expands on/off run lengths into a row: '#' on, gap character off.
std::string PatternRow(const std::vector<int>& runs, int length, char gap) {
  // The runs repeat until the row is full and the last one is cut off where the row ends: {18, 6}
  // over 30 columns gives 18 on, 6 off and 6 on. At least one run must be positive, or the row
  // would not grow and the loop would not end.
  std::string row;
  while (static_cast<int>(row.size()) < length) {
    // Each repeat starts on again, whatever the number of runs, so the single run {60} stays solid
    // on a longer row instead of alternating with a gap.
    bool on = true;
    for (int run : runs) {
      for (int k = 0; k < run && static_cast<int>(row.size()) < length; ++k) row += on ? '#' : gap;
      on = !on;
    }
  }
  return row;
}

struct StyleCase {
  std::uint32_t style;
  // One period of the pattern in pixels, beginning with an on run.
  std::vector<int> runs;
};

class PenStyleTest : public ::testing::TestWithParam<StyleCase> {
protected:
  // A line from (0, 0) to (60, 0) on white, background colour blue.
  std::string DrawLine(int bkMode) {
    // Two columns wider than the line is long. LineTo leaves out its end point, so columns 60 and
    // 61 stay white and give the ".." that both tests append.
    CSurface s(62, 1, 0x00FFFFFF);
    CDC dc(&s);
    CPen pen(GetParam().style, 1, kBlack);
    dc.SelectObject(&pen);
    dc.SetBkColor(kBlue);
    dc.SetBkMode(bkMode);
    dc.MoveTo(0, 0);
    dc.LineTo(60, 0);
    return Rows(s)[0];
  }
};

TEST_P(PenStyleTest, GapsTakeTheBackgroundWhenOpaque) {
  EXPECT_EQ(DrawLine(OPAQUE), PatternRow(GetParam().runs, 60, 'b') + "..");
}

// DrawLine sets a blue background colour here too, so a gap painted by mistake would show as 'b'
// and not pass for untouched white.
TEST_P(PenStyleTest, GapsAreLeftAloneWhenTransparent) {
  EXPECT_EQ(DrawLine(TRANSPARENT), PatternRow(GetParam().runs, 60, '.') + "..");
}

// The dash styles with longer runs repeat after 24 pixels, PS_DOT after 6. Sixty columns hold two
// and a half periods of 24, so the repeat is checked along with the first period: PS_DASHDOT ends
// with 9 on and 3 off.
INSTANTIATE_TEST_SUITE_P(Styles, PenStyleTest,
                         ::testing::Values(StyleCase{PS_SOLID, {60}}, StyleCase{PS_INSIDEFRAME, {60}},
                                           StyleCase{PS_DASH, {18, 6}}, StyleCase{PS_DOT, {3, 3}},
                                           StyleCase{PS_DASHDOT, {9, 6, 3, 6}},
                                           StyleCase{PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}}));

// Row 0 is drawn in two pieces, row 1 in one, and both must look alike. Had the pattern restarted
// at x = 10, the dash would run on to column 27 instead of ending at 17. Row 2 starts at x = 5 and
// must begin with a full dash there, so the pattern is counted from the MoveTo point and not from
// column 0.
TEST(DcPenTest, PatternRunsOnAcrossLineToAndRestartsAtMoveTo) {
  CSurface s(32, 3, 0x00FFFFFF);
  CDC dc(&s);
  CPen pen(PS_DASH, 1, kBlack);
  dc.SelectObject(&pen);
  dc.SetBkMode(TRANSPARENT);
  dc.MoveTo(0, 0);
  dc.LineTo(10, 0);
  dc.LineTo(30, 0);
  dc.MoveTo(0, 1);
  dc.LineTo(30, 1);
  dc.MoveTo(5, 2);
  dc.LineTo(30, 2);
  const Raster rows = Rows(s);
  EXPECT_EQ(rows[0], PatternRow({18, 6}, 30, '.') + "..");
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(rows[2], "....." + PatternRow({18, 6}, 25, '.') + "..");
}

// The null brush is needed as well, since Rectangle and Ellipse would otherwise still fill their
// insides. All 64 pixels of the 8 x 8 surface must stay white.
TEST(DcPenTest, NullPenDrawsNothing) {
  CSurface s(8, 8, 0x00FFFFFF);
  CDC dc(&s);
  dc.SelectStockObject(NULL_PEN);
  dc.SelectStockObject(NULL_BRUSH);
  dc.MoveTo(0, 0);
  dc.LineTo(7, 7);
  dc.Rectangle(0, 0, 8, 8);
  dc.Ellipse(0, 0, 8, 8);
  const POINT pts[3] = {{0, 0}, {7, 0}, {0, 7}};
  dc.Polyline(pts, 3);
  EXPECT_EQ(CountColor(s, kWhite), 64);
}

// A wide line reaches past both of its ends, unlike a one-pixel line, which stops before its end
// point. With width 3, the line from x = 2 to 10 at y = 5 covers columns 1 to 11 and rows 4 to 6.
TEST(DcPenTest, WidePenIsAsThickAsItsWidth) {
  CSurface s3(13, 9, 0x00FFFFFF);
  CDC dc3(&s3);
  CPen three(PS_SOLID, 3, kBlack);
  dc3.SelectObject(&three);
  dc3.MoveTo(2, 5);
  dc3.LineTo(10, 5);
  EXPECT_EQ(Rows(s3, 0, 3, 13, 8), (Raster{".............", ".###########.", ".###########.", ".###########.",
                                           "............."}));
  // Even widths keep the top-left edge and leave the bottom-right one.
  CSurface s2(13, 9, 0x00FFFFFF);
  CDC dc2(&s2);
  CPen two(PS_DASH, 2, kBlack);  // styles of wide pens draw solid
  dc2.SelectObject(&two);
  dc2.MoveTo(2, 5);
  dc2.LineTo(10, 5);
  // Width 2 covers rows 4 and 5 only, one row above the line and the line's own. The upper row
  // starts one column later than the lower one, at 2 instead of 1.
  EXPECT_EQ(Rows(s2, 0, 3, 13, 7), (Raster{".............", "..#########..", ".##########..", "............."}));
}

// The outline runs along columns 2 to 9 and rows 2 to 7, and the pen adds one pixel on either side
// of it. Black therefore covers columns 1 to 10 and rows 1 to 8, which leaves the brush columns 4
// to 7 of rows 4 and 5.
TEST(DcPenTest, WideRectangleStraddlesItsOutline) {
  CSurface s(12, 10, 0x00FFFFFF);
  CDC dc(&s);
  CPen pen(PS_SOLID, 3, kBlack);
  CBrush brush(kRed);
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  dc.Rectangle(2, 2, 10, 8);
  EXPECT_EQ(Rows(s), (Raster{"............", ".##########.", ".##########.", ".##########.", ".###rrrr###.",
                             ".###rrrr###.", ".##########.", ".##########.", ".##########.", "............"}));
}

// The whole width goes inward, so nothing is painted outside columns and rows 2 to 11. Three black
// pixels on each side leave columns and rows 5 to 8 for the brush; rows 5 and 8 are the first and
// last red ones.
TEST(DcPenTest, InsideFramePenStaysInsideTheBox) {
  CSurface s(14, 14, 0x00FFFFFF);
  CDC dc(&s);
  CPen pen(PS_INSIDEFRAME, 3, kBlack);
  CBrush brush(kRed);
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  dc.Rectangle(2, 2, 12, 12);
  const Raster rows = Rows(s);
  EXPECT_EQ(rows[1], "..............");
  EXPECT_EQ(rows[2], "..##########..");
  EXPECT_EQ(rows[5], "..###rrrr###..");
  EXPECT_EQ(rows[8], "..###rrrr###..");
  EXPECT_EQ(rows[11], "..##########..");
  EXPECT_EQ(rows[12], "..............");
}

// The line is drawn after the CPen is gone and must still be red, so the DC may not depend on the
// selected object staying alive.
TEST(DcPenTest, PenDestroyedWhileSelectedIsNotRead) {
  CSurface s(5, 1, 0x00FFFFFF);
  CDC dc(&s);
  {
    auto pen = std::make_unique<CPen>(PS_SOLID, 1, kRed);
    dc.SelectObject(pen.get());
  }
  dc.MoveTo(0, 0);
  dc.LineTo(5, 0);
  EXPECT_EQ(Rows(s)[0], "rrrrr");
}

// A refused creation leaves the object empty, so the same CPen can be created afterwards.
// GetLogPen answers the values in effect, not the ones passed in: the width of -4 reads back as 0.
TEST(DcPenTest, CreationRules) {
  CPen pen;
  EXPECT_FALSE(pen.CreatePen(7, 1, 0));  // user styles cannot be made from a LOGPEN
  EXPECT_FALSE(pen.IsCreated());
  LOGPEN lp;
  lp.lopnStyle = PS_DASH;
  lp.lopnWidth.x = -4;
  lp.lopnColor = kBlue;
  ASSERT_TRUE(pen.CreatePenIndirect(&lp));
  LOGPEN back;
  ASSERT_TRUE(pen.GetLogPen(&back));
  EXPECT_EQ(back.lopnStyle, PS_DASH);
  EXPECT_EQ(back.lopnWidth.x, 0);  // a negative width is a one-pixel pen
  EXPECT_EQ(back.lopnColor, kBlue);
}

// ---- brushes ----

struct HatchCase {
  int hatch;
  Raster cell;  // '#' hatch line, 'b' background
};

class HatchTest : public ::testing::TestWithParam<HatchCase> {};

// The background mode is never set here, so the blue gaps also show that a new DC is opaque. With
// the brush origin at (0, 0), the surface holds exactly one cell.
TEST_P(HatchTest, CellAtBrushOriginOpaque) {
  CSurface s(8, 8, 0x00FFFFFF);
  CDC dc(&s);
  CBrush brush(GetParam().hatch, kBlack);
  dc.SetBkColor(kBlue);
  const RECT rc{0, 0, 8, 8};
  dc.FillRect(&rc, &brush);
  EXPECT_EQ(Rows(s), GetParam().cell);
}

TEST_P(HatchTest, TransparentLeavesTheGaps) {
  CSurface s(8, 8, 0x00FFFFFF);
  CDC dc(&s);
  CBrush brush(GetParam().hatch, kBlack);
  dc.SetBkColor(kBlue);
  dc.SetBkMode(TRANSPARENT);
  dc.SelectObject(&brush);
  dc.SelectStockObject(NULL_PEN);
  dc.Rectangle(0, 0, 9, 9);  // fills 0..7 without a pen
  Raster expected = GetParam().cell;
  // In the expected picture the background letters become white ones, because the gaps must show
  // the untouched surface.
  for (std::string& row : expected) {
    for (char& ch : row) ch = ch == 'b' ? '.' : ch;
  }
  EXPECT_EQ(Rows(s), expected);
}

// The origin (3, 2) moves the cell's corner to that pixel. A pixel's cell column is x - 3 and its
// row y - 2, both modulo 8; adding 5 and 6 instead keeps the left side of % from going negative.
// Pixel (3, 2) reads cell (0, 0), and pixel (0, 0) reads column 5 of row 6.
TEST_P(HatchTest, BrushOriginShiftsTheCell) {
  CSurface s(8, 8, 0x00FFFFFF);
  CDC dc(&s);
  CBrush brush(GetParam().hatch, kBlack);
  dc.SetBkColor(kBlue);
  dc.SetBrushOrg(3, 2);
  const RECT rc{0, 0, 8, 8};
  dc.FillRect(&rc, &brush);
  const Raster got = Rows(s);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(got[static_cast<size_t>(y)][static_cast<size_t>(x)],
                GetParam().cell[static_cast<size_t>((y + 6) % 8)][static_cast<size_t>((x + 5) % 8)])
          << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hatches, HatchTest,
    ::testing::Values(
        HatchCase{HS_HORIZONTAL, {"########", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb",
                                  "bbbbbbbb"}},
        HatchCase{HS_VERTICAL, {"#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb",
                                "#bbbbbbb"}},
        HatchCase{HS_FDIAGONAL, {"#bbbbbbb", "b#bbbbbb", "bb#bbbbb", "bbb#bbbb", "bbbb#bbb", "bbbbb#bb", "bbbbbb#b",
                                 "bbbbbbb#"}},
        HatchCase{HS_BDIAGONAL, {"bbbbbbb#", "bbbbbb#b", "bbbbb#bb", "bbbb#bbb", "bbb#bbbb", "bb#bbbbb", "b#bbbbbb",
                                 "#bbbbbbb"}},
        HatchCase{HS_CROSS, {"########", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb", "#bbbbbbb",
                             "#bbbbbbb"}},
        HatchCase{HS_DIAGCROSS, {"#bbbbbb#", "b#bbbb#b", "bb#bb#bb", "bbb##bbb", "bbb##bbb", "bb#bb#bb", "b#bbbb#b",
                                 "#bbbbbb#"}}));

// Hatch 6 lies just past HS_DIAGCROSS, the last of the six hatch styles. Both refusals leave the
// brush uncreated, and the same object then accepts valid values.
TEST(DcBrushTest, CreationRules) {
  CBrush b;
  LOGBRUSH lb;
  lb.lbStyle = 3;  // pattern brushes need a bitmap handle: refused
  EXPECT_FALSE(b.CreateBrushIndirect(&lb));
  lb.lbStyle = BS_HATCHED;
  lb.lbHatch = 6;
  EXPECT_FALSE(b.CreateBrushIndirect(&lb));
  EXPECT_FALSE(b.IsCreated());
  lb.lbHatch = HS_CROSS;
  lb.lbColor = kRed;
  EXPECT_TRUE(b.CreateBrushIndirect(&lb));
  LOGBRUSH back;
  ASSERT_TRUE(b.GetLogBrush(&back));
  EXPECT_EQ(back.lbStyle, BS_HATCHED);
  EXPECT_EQ(back.lbHatch, HS_CROSS);
  EXPECT_EQ(back.lbColor, kRed);
}

TEST(DcBrushTest, StockObjects) {
  auto* nullPen = static_cast<CPen*>(GetStockObject(NULL_PEN));
  ASSERT_NE(nullPen, nullptr);
  EXPECT_EQ(nullPen->GetObjectType(), OBJ_PEN);
  EXPECT_EQ(nullPen->LogPen().lopnStyle, PS_NULL);
  // Stock objects are shared, so deleting one is refused and it stays usable.
  EXPECT_FALSE(nullPen->DeleteObject());
  EXPECT_TRUE(nullPen->IsCreated());
  auto* black = static_cast<CBrush*>(GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(black->LogBrush().lbColor, kBlack);
  EXPECT_EQ(static_cast<CBrush*>(GetStockObject(NULL_BRUSH))->LogBrush().lbStyle, BS_NULL);
  EXPECT_EQ(static_cast<CPen*>(GetStockObject(WHITE_PEN))->LogPen().lopnColor, kWhite);
  EXPECT_EQ(static_cast<CBrush*>(GetStockObject(LTGRAY_BRUSH))->LogBrush().lbColor, kGrey);
  EXPECT_EQ(GetStockObject(99), nullptr);
}

// A new DC holds the white brush and the black pen from the stock. Each selection hands back the
// object it replaces, which is how a caller restores the earlier one; null means that the
// selection failed.
TEST(DcBrushTest, SelectionAnswersThePreviousObject) {
  CDC dc;
  CBrush red(kRed);
  CBrush empty;
  CBrush* first = dc.SelectObject(&red);
  EXPECT_EQ(first, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(dc.SelectObject(&empty), nullptr);  // not created: nothing changes
  EXPECT_EQ(dc.GetCurrentBrush(), &red);
  EXPECT_EQ(dc.SelectObject(first), &red);
  EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
}

// ---- raster operations ----

struct Shape {
  const char* name;
  // Right and bottom are exclusive, and the box is in the coordinates of the draw call, before any
  // viewport origin is added.
  RECT box;  // the pixels a one-pixel pen may touch
  std::function<void(CDC&)> draw;
};

// The boxes end at 29 and 21 at most, so the shapes fit the 30 x 22 surface of the restore test as
// well as the shifted drawing of the matrix test.
std::vector<Shape> Shapes() {
  return {
      {"rectangle", {3, 2, 27, 19}, [](CDC& dc) { dc.Rectangle(3, 2, 27, 19); }},
      {"ellipse", {2, 1, 28, 20}, [](CDC& dc) { dc.Ellipse(2, 1, 28, 20); }},
      {"roundrect", {1, 1, 29, 21}, [](CDC& dc) { dc.RoundRect(1, 1, 29, 21, 9, 7); }},
      {"polygon", {2, 2, 29, 21},
       [](CDC& dc) {
         const POINT pts[5] = {{2, 2}, {25, 4}, {28, 18}, {10, 20}, {5, 11}};
         dc.Polygon(pts, 5);
       }},
      {"pie", {1, 1, 29, 21}, [](CDC& dc) { dc.Pie(1, 1, 29, 21, 29, 20, 0, 0); }},
      {"chord", {1, 1, 29, 21}, [](CDC& dc) { dc.Chord(1, 1, 29, 21, 29, 5, 0, 18); }},
      {"arc", {1, 1, 29, 21}, [](CDC& dc) { dc.Arc(1, 1, 29, 21, 29, 20, 0, 0); }},
      {"polyline", {1, 1, 29, 21},
       [](CDC& dc) {
         const POINT pts[4] = {{1, 1}, {28, 3}, {20, 20}, {3, 15}};
         dc.Polyline(pts, 4);
       }},
      {"line", {2, 3, 28, 19},
       [](CDC& dc) {
         dc.MoveTo(2, 18);
         dc.LineTo(27, 3);
       }},
  };
}

struct PenKind {
  const char* name;
  std::uint32_t style;
  int width;
};

const PenKind kPenKinds[] = {{"solid", PS_SOLID, 1},   {"dash", PS_DASH, 1},      {"dot", PS_DOT, 1},
                             {"dashdot", PS_DASHDOT, 1}, {"null", PS_NULL, 1},    {"wide", PS_SOLID, 4},
                             {"insideframe", PS_INSIDEFRAME, 3}};

struct BrushKind {
  const char* name;
  std::uint32_t style;
  int hatch;
};

const BrushKind kBrushKinds[] = {{"solid", BS_SOLID, 0}, {"null", BS_NULL, 0}, {"hatch", BS_HATCHED, HS_CROSS}};

// Every shape with every pen and brush kind, in both background modes: the
// shape stays inside its box (widened by the pen), a null pen with a null
// brush draws nothing, and exclusive-or drawing gives the copied picture,
// which holds only when no pixel of the shape is painted twice.
TEST(DcShapeMatrixTest, EveryShapePenAndBrush) {
  const COLORREF color = RGB(10, 200, 120);
  // On white, exclusive-or with the inverse gives the colour itself: for red, 255 ^ (255 ^ 10) =
  // 10. A second hit on the same pixel would turn it white again and so differ from the copied
  // picture.
  const COLORREF inverse = color ^ 0x00FFFFFFu;
  for (const Shape& shape : Shapes()) {
    for (const PenKind& pk : kPenKinds) {
      for (const BrushKind& bk : kBrushKinds) {
        for (int mode : {OPAQUE, TRANSPARENT}) {
          const std::string what = std::string(shape.name) + " pen " + pk.name + " brush " + bk.name +
                                   (mode == OPAQUE ? " opaque" : " transparent");
          // Both pictures go through this one routine and differ only in colour and raster
          // operation. The origin (5, 5) leaves a margin in which stray pixels can be seen.
          auto draw = [&](CSurface& target, COLORREF c, int rop) {
            CDC dc(&target);
            dc.SetViewportOrg(5, 5);
            CPen pen(pk.style, pk.width, c);
            LOGBRUSH lb;
            lb.lbStyle = bk.style;
            lb.lbColor = c;
            lb.lbHatch = bk.hatch;
            CBrush brush;
            ASSERT_TRUE(brush.CreateBrushIndirect(&lb));
            dc.SelectObject(&pen);
            dc.SelectObject(&brush);
            // Gaps get the same colour as the pen. They then count as painted in opaque mode, and
            // the exclusive-or comparison holds for them too.
            dc.SetBkColor(c);
            dc.SetBkMode(mode);
            dc.SetROP2(rop);
            shape.draw(dc);
          };
          CSurface copied(40, 32, 0x00FFFFFF);
          CSurface xored(40, 32, 0x00FFFFFF);
          draw(copied, color, R2_COPYPEN);
          draw(xored, inverse, R2_XORPEN);
          EXPECT_TRUE(SamePixels(copied, xored)) << what;
          // Half the pen width plus one pixel of slack: 1 for the thin pens, 2 for width 3 and 3
          // for width 4.
          const int grow = pk.width / 2 + 1;
          int outside = 0;
          int changed = 0;
          for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 40; ++x) {
              if (copied.GetPixel(x, y) == kWhite) continue;
              ++changed;
              const bool in = x >= shape.box.left + 5 - grow && x < shape.box.right + 5 + grow &&
                              y >= shape.box.top + 5 - grow && y < shape.box.bottom + 5 + grow;
              outside += in ? 0 : 1;
            }
          }
          EXPECT_EQ(outside, 0) << what;
          // Arc, polyline and line enclose nothing to fill, so a brush does not make them visible
          // under a null pen.
          const bool brushDraws = bk.style != BS_NULL && std::string(shape.name) != "arc" &&
                                  std::string(shape.name) != "polyline" && std::string(shape.name) != "line";
          if (pk.style == PS_NULL && !brushDraws) {
            EXPECT_EQ(changed, 0) << what;
          } else {
            EXPECT_GT(changed, 0) << what;
          }
        }
      }
    }
  }
}

// The operation undoes itself, since ~(p ^ ~(p ^ d)) = d, provided both drawings put the same
// colour on each pixel. Pen, gap and brush colours differ, so a dash pattern that began at another
// phase the second time would leave traces.
TEST(DcRopTest, NotXorDrawnTwiceRestoresThePicture) {
  for (int width : {1, 4}) {
    for (const Shape& shape : Shapes()) {
      CSurface s(30, 22);
      FillNoise(s);
      const CSurface before = s;
      CDC dc(&s);
      CPen pen(width == 1 ? PS_DASHDOT : PS_SOLID, width, RGB(200, 30, 90));
      CBrush brush(HS_DIAGCROSS, RGB(20, 180, 60));
      dc.SelectObject(&pen);
      dc.SelectObject(&brush);
      dc.SetBkColor(RGB(90, 90, 250));
      EXPECT_EQ(dc.SetROP2(R2_NOTXORPEN), R2_COPYPEN);
      shape.draw(dc);
      EXPECT_FALSE(SamePixels(s, before)) << shape.name << " width " << width;
      shape.draw(dc);
      EXPECT_TRUE(SamePixels(s, before)) << shape.name << " width " << width;
    }
  }
}

struct Rop2Case {
  int rop;
  // Both arguments are native pixel values. Results may have bits above the 24 colour bits, which
  // the test masks off.
  std::uint32_t (*expected)(std::uint32_t p, std::uint32_t d);
};

class Rop2Test : public ::testing::TestWithParam<Rop2Case> {};

// In each colour byte, p and d together contain all four pairs of bits, so no two modes can give
// the same result. R2_XORPEN, for instance, gives 0x00C369C3 and R2_MASKPEN 0x00300618.
TEST_P(Rop2Test, LinePixelCombinesPenAndPicture) {
  const std::uint32_t d = 0x00336699;
  const std::uint32_t p = 0x00F00F5A;
  CSurface s(3, 1, 0);
  s.Row(0)[0] = d;
  s.Row(0)[1] = d;
  s.Row(0)[2] = d;
  CDC dc(&s);
  // The pen takes a COLORREF while the rows hold native pixels; the conversion makes the pen's
  // native value exactly p.
  CPen pen(PS_SOLID, 1, CSurface::FromNative(p));
  dc.SelectObject(&pen);
  dc.SetROP2(GetParam().rop);
  dc.MoveTo(0, 0);
  dc.LineTo(2, 0);
  EXPECT_EQ(s.Row(0)[0], GetParam().expected(p, d) & 0x00FFFFFFu);
  EXPECT_EQ(s.Row(0)[2], d);
}

// The sixteen modes are the sixteen possible functions of one pen bit and one picture bit, so the
// table is complete.
INSTANTIATE_TEST_SUITE_P(
    Modes, Rop2Test,
    ::testing::Values(Rop2Case{R2_BLACK, [](std::uint32_t, std::uint32_t) { return 0u; }},
                      Rop2Case{R2_NOTMERGEPEN, [](std::uint32_t p, std::uint32_t d) { return ~(p | d); }},
                      Rop2Case{R2_MASKNOTPEN, [](std::uint32_t p, std::uint32_t d) { return ~p & d; }},
                      Rop2Case{R2_NOTCOPYPEN, [](std::uint32_t p, std::uint32_t) { return ~p; }},
                      Rop2Case{R2_MASKPENNOT, [](std::uint32_t p, std::uint32_t d) { return p & ~d; }},
                      Rop2Case{R2_NOT, [](std::uint32_t, std::uint32_t d) { return ~d; }},
                      Rop2Case{R2_XORPEN, [](std::uint32_t p, std::uint32_t d) { return p ^ d; }},
                      Rop2Case{R2_NOTMASKPEN, [](std::uint32_t p, std::uint32_t d) { return ~(p & d); }},
                      Rop2Case{R2_MASKPEN, [](std::uint32_t p, std::uint32_t d) { return p & d; }},
                      Rop2Case{R2_NOTXORPEN, [](std::uint32_t p, std::uint32_t d) { return ~(p ^ d); }},
                      Rop2Case{R2_NOP, [](std::uint32_t, std::uint32_t d) { return d; }},
                      Rop2Case{R2_MERGENOTPEN, [](std::uint32_t p, std::uint32_t d) { return ~p | d; }},
                      Rop2Case{R2_COPYPEN, [](std::uint32_t p, std::uint32_t) { return p; }},
                      Rop2Case{R2_MERGEPENNOT, [](std::uint32_t p, std::uint32_t d) { return p | ~d; }},
                      Rop2Case{R2_MERGEPEN, [](std::uint32_t p, std::uint32_t d) { return p | d; }},
                      Rop2Case{R2_WHITE, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFu; }}));

// Zero is not a mode, so it can signal refusal. The values just below and just above the valid
// range 1 to 16 are tried, and the mode in force must survive both.
TEST(DcRopTest, UnknownModeIsRefused) {
  CDC dc;
  EXPECT_EQ(dc.SetROP2(0), 0);
  EXPECT_EQ(dc.SetROP2(17), 0);
  EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
}

}  // namespace
