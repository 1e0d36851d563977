/*
 * Checks how a device context limits drawing to its clip, and how origins and saved states change
 * that. Most tests fill far past a small white picture in red and compare the pixels as rows of
 * letters, where a dot is an untouched pixel. The picture is not cleared between fills, so a later
 * comparison also shows what earlier fills left. Rectangles leave out their right and bottom edges
 * throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"

using namespace dctest;
using Raster = std::vector<std::string>;

namespace {

// The surface is declared before the DC because members are built in that order and the DC is
// given its address.
struct Picture {
  CSurface surface;
  CDC dc;
  CBrush red{kRed};
  Picture(int w, int h) : surface(w, h, 0x00FFFFFF), dc(&surface) {}
  // The rectangle is logical and reaches far enough to cover the picture even after a test has
  // moved the origin, so only the clip decides what stays white.
  void FillAll() {
    const RECT all{-100, -100, 100, 100};
    dc.FillRect(&all, &red);
  }
  Raster rows() const { return Rows(surface); }
};

TEST(DcClipTest, IntersectClipRectLimitsDrawing) {
  Picture p(6, 4);
  EXPECT_EQ(p.dc.IntersectClipRect(2, 1, 5, 3), SIMPLEREGION);
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"......", "..rrr.", "..rrr.", "......"}));
  RECT box{};
  EXPECT_EQ(p.dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{2, 1, 5, 3}));
  // A second intersection narrows the first.
  p.dc.IntersectClipRect(0, 0, 3, 2);
  p.dc.GetClipBox(&box);
  // {2, 1, 5, 3} cut with {0, 0, 3, 2} leaves the single pixel at (2, 1).
  EXPECT_EQ(box, (RECT{2, 1, 3, 2}));
}

TEST(DcClipTest, ExcludeClipRectCutsAHole) {
  Picture p(6, 4);
  // With no clip set, the hole is cut out of the whole picture. What remains is not one rectangle,
  // hence COMPLEXREGION, while its box is still the full 6 x 4.
  EXPECT_EQ(p.dc.ExcludeClipRect(2, 1, 4, 3), COMPLEXREGION);
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"rrrrrr", "rr..rr", "rr..rr", "rrrrrr"}));
  RECT box{};
  EXPECT_EQ(p.dc.GetClipBox(&box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 6, 4}));
}

TEST(DcClipTest, ClipRegionIsCopiedAndCanBeRemoved) {
  Picture p(6, 3);
  CRgn a;
  CRgn b;
  CRgn both;
  a.CreateRectRgn(0, 0, 2, 3);
  b.CreateEllipticRgn(3, 0, 6, 3);
  both.CreateRectRgn(0, 0, 0, 0);
  both.CombineRgn(&a, &b, RGN_OR);
  EXPECT_EQ(p.dc.SelectClipRgn(&both), COMPLEXREGION);
  both.SetRectRgn(0, 0, 0, 0);  // the DC keeps its own copy
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"rr..r.", "rr.rrr", "rr..r."}));
  CRgn copy;
  ASSERT_TRUE(p.dc.GetClipRgn(&copy));
  EXPECT_TRUE(copy.PtInRegion(4, 1));
  EXPECT_FALSE(copy.PtInRegion(2, 1));
  // A null region removes the clip: GetClipRgn then has nothing to give, and the next fill reaches
  // all 6 x 3 = 18 pixels.
  EXPECT_EQ(p.dc.SelectClipRgn(nullptr), SIMPLEREGION);
  EXPECT_FALSE(p.dc.GetClipRgn(&copy));
  p.FillAll();
  EXPECT_EQ(CountColor(p.surface, kRed), 18);
  CRgn uncreated;
  EXPECT_EQ(p.dc.SelectClipRgn(&uncreated), RGN_ERROR);
}

TEST(DcClipTest, AdoptedRegionIsTheClipUntilReleased) {
  Picture p(6, 3);
  CBandedRegion region;
  const RECT parts[2] = {{0, 0, 2, 3}, {4, 1, 9, 2}};  // the second crosses the right edge
  region.SetRects(parts, 2);
  // Adopting takes the rectangles out of the caller's region instead of copying them, so the
  // region is empty until ReleaseClipRgn hands them back.
  EXPECT_EQ(p.dc.AdoptClipRgn(region), COMPLEXREGION);
  EXPECT_TRUE(region.IsEmpty());
  RECT box{};
  EXPECT_EQ(p.dc.GetClipBox(&box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 6, 3}));
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"rr....", "rr..rr", "rr...."}));
  CBandedRegion back;
  p.dc.ReleaseClipRgn(back);
  // The part past the picture's edge (right = 9) comes back uncut, although the clip box stopped
  // at 6. The first rectangle returns in three pieces because the region is kept in bands, split
  // at the second one's top and bottom, y = 1 and 2.
  EXPECT_EQ(back.Rects(), (std::vector<RECT>{{0, 0, 2, 1}, {0, 1, 2, 2}, {4, 1, 9, 2}, {0, 2, 2, 3}}));
  CRgn none;
  EXPECT_FALSE(p.dc.GetClipRgn(&none));
  p.FillAll();
  EXPECT_EQ(CountColor(p.surface, kRed), 18);
}

TEST(DcClipTest, CopyThroughAClipRegionFromAPictureThatEndsEarly) {
  CSurface src(3, 3, 0);
  for (int y = 0; y < 3; ++y) {
    // Each source pixel gets its own non-zero value, 1 to 3, 11 to 13 and 21 to 23, so a result
    // shows exactly where it was copied from.
    for (int x = 0; x < 3; ++x) src.Row(y)[x] = static_cast<std::uint32_t>(10 * y + x + 1);
  }
  CSurface dst(6, 4, 0x00FFFFFF);
  CDC sdc(&src);
  CDC ddc(&dst);
  CRgn clip;
  clip.CreateRectRgn(0, 0, 0, 0);
  const RECT parts[2] = {{0, 0, 2, 4}, {3, 1, 6, 3}};
  clip.Data().SetRects(parts, 2);
  ddc.SelectClipRgn(&clip);
  // Destination (0, 0) takes source (-1, -1): column 0 and row 0 have no source.
  ASSERT_TRUE(ddc.BitBlt(0, 0, 6, 4, &sdc, -1, -1, SRCCOPY));
  const std::uint32_t w = 0x00FFFFFF;
  EXPECT_EQ((std::vector<std::uint32_t>(dst.Row(0), dst.Row(0) + 6)), (std::vector<std::uint32_t>{w, w, w, w, w, w}));
  // Columns 1 and 3 take source columns 0 and 2. Column 2 has a source pixel but lies between the
  // clip's two rectangles, and columns 4 and 5 lie past the end of the source.
  EXPECT_EQ((std::vector<std::uint32_t>(dst.Row(1), dst.Row(1) + 6)), (std::vector<std::uint32_t>{w, 1, w, 3, w, w}));
  EXPECT_EQ((std::vector<std::uint32_t>(dst.Row(2), dst.Row(2) + 6)), (std::vector<std::uint32_t>{w, 11, w, 13, w, w}));
  // Only column 1 is written, since the clip's second rectangle ends above this row.
  EXPECT_EQ((std::vector<std::uint32_t>(dst.Row(3), dst.Row(3) + 6)), (std::vector<std::uint32_t>{w, 21, w, w, w, w}));
}

TEST(DcClipTest, CombiningWithoutAClipStartsFromThePicture) {
  Picture p(4, 2);
  CRgn r;
  r.CreateRectRgn(1, 0, 3, 1);
  EXPECT_EQ(p.dc.SelectClipRgn(&r, RGN_DIFF), COMPLEXREGION);
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"r..r", "rrrr"}));
  // The OR gives the cut-out pixels back to the clip, so the fill now covers all 4 x 2 = 8.
  p.dc.SelectClipRgn(&r, RGN_OR);
  p.FillAll();
  EXPECT_EQ(CountColor(p.surface, kRed), 8);
}

TEST(DcClipTest, ClipRegionIsInDevicePixelsAndRectanglesAreLogical) {
  Picture p(8, 2);
  p.dc.SetViewportOrg(3, 0);
  CRgn r;
  r.CreateRectRgn(0, 0, 2, 2);
  // The viewport origin does not move the region: columns 0 and 1 are filled, not 3 and 4.
  p.dc.SelectClipRgn(&r);
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"rr......", "rr......"}));
  p.dc.SelectClipRgn(nullptr);
  p.dc.IntersectClipRect(0, 0, 2, 1);  // logical: device columns 3 and 4
  p.FillAll();
  EXPECT_EQ(p.rows(), (Raster{"rr.rr...", "rr......"}));
  RECT box{};
  p.dc.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{0, 0, 2, 1}));
  p.dc.OffsetClipRgn(2, 1);
  p.dc.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{2, 1, 4, 2}));
}

TEST(DcClipTest, ClipBoxWithoutClipIsThePictureInLogicalUnits) {
  Picture p(6, 4);
  p.dc.SetViewportOrg(2, 1);
  RECT box{};
  EXPECT_EQ(p.dc.GetClipBox(&box), SIMPLEREGION);
  // Device (0, 0) is logical (-2, -1) under this origin, so the 6 x 4 picture ends at (4, 3).
  EXPECT_EQ(box, (RECT{-2, -1, 4, 3}));
  CDC noPicture;
  EXPECT_EQ(noPicture.GetClipBox(&box), NULLREGION);
  const RECT any{0, 0, 10, 10};
  EXPECT_FALSE(noPicture.RectVisible(&any));
}

TEST(DcClipTest, RectVisible) {
  Picture p(10, 10);
  p.dc.IntersectClipRect(2, 2, 6, 6);
  const RECT partly{5, 5, 20, 20};
  // Its left edge, 6, is the first column outside the clip.
  const RECT outside{6, 0, 9, 9};
  const RECT empty{3, 3, 3, 5};
  const RECT widened{3, 3, 4, 5};
  // The corners are put in order before the test: it counts as 4 to 9 and so overlaps the clip at
  // 4 and 5.
  const RECT inverted{9, 9, 4, 4};
  EXPECT_TRUE(p.dc.RectVisible(&partly));
  EXPECT_FALSE(p.dc.RectVisible(&outside));
  EXPECT_FALSE(p.dc.RectVisible(&empty));
  EXPECT_TRUE(p.dc.RectVisible(&widened));
  EXPECT_TRUE(p.dc.RectVisible(&inverted));
  EXPECT_TRUE(p.dc.PtVisible(2, 5));
  EXPECT_FALSE(p.dc.PtVisible(6, 5));
}

TEST(DcClipTest, SaveAndRestoreBringBackTheState) {
  Picture p(6, 3);
  CPen pen(PS_SOLID, 1, kBlue);
  CBrush brush(kGreen);
  EXPECT_EQ(p.dc.SaveDC(), 1);
  p.dc.SelectObject(&pen);
  p.dc.SelectObject(&brush);
  p.dc.SetTextColor(kRed);
  p.dc.SetBkColor(kBlue);
  p.dc.SetBkMode(TRANSPARENT);
  p.dc.SetROP2(R2_XORPEN);
  p.dc.SetViewportOrg(2, 1);
  p.dc.SetBrushOrg(3, 3);
  p.dc.MoveTo(4, 4);
  p.dc.IntersectClipRect(0, 0, 1, 1);
  EXPECT_EQ(p.dc.SaveDC(), 2);
  p.dc.SetViewportOrg(9, 9);
  // -1 means the latest save, here number 2, which was made after the origin went to (2, 1). The
  // pen selected before that save is therefore still in place.
  EXPECT_TRUE(p.dc.RestoreDC(-1));
  EXPECT_EQ(p.dc.GetViewportOrg(), (POINT{2, 1}));
  EXPECT_EQ(p.dc.GetCurrentPen(), &pen);
  // A positive number names a save directly; going back to the first one must undo every setting
  // made since, down to the current position.
  EXPECT_TRUE(p.dc.RestoreDC(1));
  EXPECT_EQ(p.dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
  EXPECT_EQ(p.dc.GetCurrentBrush(), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(p.dc.GetTextColor(), kBlack);
  EXPECT_EQ(p.dc.GetBkColor(), kWhite);
  EXPECT_EQ(p.dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(p.dc.GetROP2(), R2_COPYPEN);
  EXPECT_EQ(p.dc.GetViewportOrg(), (POINT{0, 0}));
  EXPECT_EQ(p.dc.GetBrushOrg(), (POINT{0, 0}));
  EXPECT_EQ(p.dc.GetCurrentPosition(), (POINT{0, 0}));
  p.FillAll();
  EXPECT_EQ(CountColor(p.surface, kRed), 18);  // the clip went with the save
  EXPECT_FALSE(p.dc.RestoreDC(-1));              // nothing saved any more
}

TEST(DcClipTest, RestoreLevelsAreChecked) {
  CDC dc;
  EXPECT_FALSE(dc.RestoreDC(0));
  EXPECT_FALSE(dc.RestoreDC(1));
  dc.SaveDC();
  dc.SaveDC();
  EXPECT_EQ(dc.SaveDC(), 3);
  // With three saves, 4 and -4 both lie outside the stack. They fail and leave it as it was, as
  // the next restore shows.
  EXPECT_FALSE(dc.RestoreDC(4));
  EXPECT_FALSE(dc.RestoreDC(-4));
  EXPECT_TRUE(dc.RestoreDC(-2));  // back to the state of save 2
  // Restoring save 2 dropped saves 2 and 3, so only one is left and the next is number 2 again.
  EXPECT_EQ(dc.SaveDC(), 2);
}

TEST(DcClipTest, SavedClipAroundOneObject) {
  // The layer drawing's pattern: save, narrow the clip, draw, restore.
  Picture p(6, 2);
  p.dc.SaveDC();
  p.dc.IntersectClipRect(0, 0, 2, 2);
  p.FillAll();
  // Without this restore the blue rectangle in columns 4 and 5 would fall outside the clip and
  // leave no trace.
  p.dc.RestoreDC(-1);
  CBrush blue(kBlue);
  const RECT rc{4, 0, 6, 2};
  p.dc.FillRect(&rc, &blue);
  EXPECT_EQ(p.rows(), (Raster{"rr..bb", "rr..bb"}));
}

TEST(DcClipTest, ViewportAndWindowOrigins) {
  Picture p(8, 6);
  CBrush red(kRed);
  p.dc.SelectObject(&red);
  // With no outline drawn, the rectangle fills one pixel less on the right and at the bottom: 3 x
  // 3 paints 2 x 2, and the 2 x 2 one below paints a single pixel.
  p.dc.SelectStockObject(NULL_PEN);
  EXPECT_EQ(p.dc.SetViewportOrg(4, 2), (POINT{0, 0}));
  p.dc.Rectangle(0, 0, 3, 3);  // device (4, 2)-(6, 4)
  EXPECT_EQ(p.dc.OffsetViewportOrg(-4, -2), (POINT{4, 2}));
  p.dc.SetWindowOrg(-1, 0);  // logical 0 is device 1
  p.dc.Rectangle(0, 0, 2, 2);
  EXPECT_EQ(p.rows(), (Raster{".r......", "........", "....rr..", "....rr..", "........", "........"}));
  POINT pt{3, 3};
  p.dc.LPtoDP(&pt);
  // The viewport origin is back at (0, 0), so only the window origin counts: x is 3 - (-1) = 4 and
  // y stays 3.
  EXPECT_EQ(pt, (POINT{4, 3}));
  p.dc.DPtoLP(&pt);
  EXPECT_EQ(pt, (POINT{3, 3}));
}

TEST(DcClipTest, BrushOriginIsInDevicePixels) {
  Picture a(8, 8);
  Picture b(8, 8);
  CBrush hatch(HS_BDIAGONAL, kBlack);
  // Large enough to cover the 8 x 8 picture with or without the shift of (3, 1), so a difference
  // could only come from the hatch's position.
  const RECT all{-8, -8, 16, 16};
  a.dc.FillRect(&all, &hatch);
  b.dc.SetViewportOrg(3, 1);  // moves the drawing, not the pattern
  b.dc.FillRect(&all, &hatch);
  EXPECT_EQ(a.rows(), b.rows());
}

}  // namespace
