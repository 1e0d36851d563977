// The curve icon list: creation, adding, painting on the screen at the
// centred offset, printing through the 32 x 32 memory bitmap whose 28 x 28
// corner is stretched, and the twelve icon files of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "controls/ControlHarness.h"
#include "curves/CurveImageList.h"
#include "curves/CurvesTestSupport.h"
#include "gdi/Dc.h"

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kBack = 0x404040, kGrey = 0xC8C8C8;

// Red in the top-left 14 x 14, blue at the far corner, transparent else.
CCurveIcon TestIcon() {
  const std::vector<BYTE> file = ctltest::PatternBmp(32, 32, [](int x, int y) {
    if (x < 14 && y < 14) return kRed;
    if (x == 31 && y == 31) return kBlue;
    return kCurveIconKey;
  });
  CCurveIcon icon;
  EXPECT_TRUE(MakeCurveIcon(file.data(), file.size(), icon));
  return icon;
}

class ImageListTest : public ::testing::Test {
protected:
  ImageListTest() : surface(200, 120, 0), dc(&surface) { dc.FillSolidRect(0, 0, 200, 120, kBack); }
  CSurface surface;
  CDC dc;
  CCurveIcon icon = TestIcon();
};

TEST_F(ImageListTest, AddCreatesTheListAndIndexesOutsideItPaintNothing) {
  CCurveImageList list;
  EXPECT_FALSE(list.IsCreated());
  EXPECT_EQ(list.Add(&icon), 0);
  EXPECT_TRUE(list.IsCreated());
  EXPECT_EQ(list.Add(&icon), 1);
  CCurveImageList other;
  EXPECT_EQ(other.Create(32, 32, 1, 0, 1), 1);
  EXPECT_TRUE(other.IsCreated());
  EXPECT_EQ(other.GetImageCount(), 0);
  EXPECT_EQ(list.DrawInRect(&dc, 2, CRect(0, 0, 64, 40)), 0);
  EXPECT_EQ(list.DrawInRect(&dc, -1, CRect(0, 0, 64, 40)), 0);
  EXPECT_EQ(list.DrawAt(&dc, 5, POINT{0, 0}), 0);
  EXPECT_EQ(ctltest::CountOf(dc, kRed, 200, 120), 0);
}

TEST_F(ImageListTest, OnTheScreenA64By40BoxPutsTheIconAtAnOffsetOf16) {
  CCurveImageList list;
  list.Add(&icon);
  EXPECT_EQ(list.DrawInRect(&dc, 0, CRect(10, 20, 74, 60)), 1);
  EXPECT_TRUE(ctltest::RectIs(ctltest::BoxOf(dc, kRed, 200, 120), CRect(26, 36, 40, 50)));
  EXPECT_EQ(dc.GetPixel(26 + 31, 36 + 31), kBlue);
  // Transparent pixels leave what was there.
  EXPECT_EQ(dc.GetPixel(26 + 20, 36 + 5), kBack);
}

TEST_F(ImageListTest, DrawAtPutsTheCornerAtThePointTransparently) {
  CCurveImageList list;
  list.Add(&icon);
  EXPECT_EQ(list.DrawAt(&dc, 0, POINT{100, 3}), 1);
  EXPECT_TRUE(ctltest::RectIs(ctltest::BoxOf(dc, kRed, 200, 120), CRect(100, 3, 114, 17)));
  EXPECT_EQ(dc.GetPixel(120, 10), kBack);
}

TEST_F(ImageListTest, PrintingInto100By60ShowsThe28By28CornerAt60By60OnLightGrey) {
  CCurveImageList list;
  list.Add(&icon);
  dc.SetPrinting(true);
  EXPECT_EQ(list.DrawInRect(&dc, 0, CRect(5, 5, 105, 65)), 1);
  // 14 of 28 source pixels: half of the 60 x 60 square.
  EXPECT_TRUE(ctltest::RectIs(ctltest::BoxOf(dc, kRed, 200, 120), CRect(5, 5, 35, 35)));
  EXPECT_EQ(dc.GetPixel(50, 50), kGrey);
  EXPECT_EQ(dc.GetPixel(64, 64), kGrey);
  EXPECT_EQ(dc.GetPixel(40, 10), kGrey);
  // The far corner of the icon lies outside the 28 x 28 that are printed.
  EXPECT_EQ(ctltest::CountOf(dc, kBlue, 200, 120), 0);
  // Nothing outside the square.
  EXPECT_EQ(dc.GetPixel(65, 10), kBack);
  EXPECT_EQ(dc.GetPixel(10, 65), kBack);
  EXPECT_EQ(ctltest::CountOf(dc, kGrey, 200, 120) + ctltest::CountOf(dc, kRed, 200, 120), 60 * 60);
}

TEST_F(ImageListTest, StretchedDrawScalesTheWholeIconOverTheRectangle) {
  CCurveImageList list;
  list.Add(&icon);
  // 64 x 48: the 14 x 14 red corner becomes 28 x 21, the blue pixel 2 x 1.5.
  EXPECT_EQ(list.DrawStretched(&dc, 0, RECT{10, 20, 74, 68}), 1);
  EXPECT_TRUE(ctltest::RectIs(ctltest::BoxOf(dc, kRed, 200, 120), CRect(10, 20, 38, 41)));
  EXPECT_EQ(dc.GetPixel(73, 67), kBlue);
  EXPECT_EQ(dc.GetPixel(50, 30), kBack);  // transparent
  // The same on a printer: no grey square, no corner crop.
  dc.SetPrinting(true);
  EXPECT_EQ(list.DrawStretched(&dc, 0, RECT{100, 0, 132, 32}), 1);
  EXPECT_EQ(dc.GetPixel(131, 31), kBlue);
  EXPECT_EQ(ctltest::CountOf(dc, kGrey, 200, 120), 0);
  EXPECT_EQ(list.DrawStretched(&dc, 1, RECT{0, 0, 32, 32}), 0);
  EXPECT_EQ(list.DrawStretched(&dc, 0, RECT{150, 0, 150, 32}), 1);  // empty: nothing
  EXPECT_EQ(ctltest::CountOf(dc, kRed, 200, 120), 28 * 21 + 14 * 14);
}

// A button of a wildly scaled curve: the stretch reaches far beyond the
// surface, and what shows is the part of the icon that maps onto it (drawn
// without walking the millions of pixels that are clipped away).
TEST_F(ImageListTest, AStretchFarBeyondTheSurfacePaintsThePartThatShows) {
  CCurveImageList list;
  list.Add(&icon);
  const struct {
    RECT rc;
    COLORREF shown;  // every pixel of the surface maps to this icon pixel
  } rows[] = {
      {RECT{0, 0, 1 << 30, 1 << 30}, kRed},                  // the top-left corner
      {RECT{-(1 << 30), -(1 << 30), 200, 120}, kBlue},       // the far corner
      {RECT{-0x7FFFFFFF - 1, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFFFFF}, kBack},  // the middle: transparent
  };
  for (const auto& row : rows) {
    dc.FillSolidRect(0, 0, 200, 120, kBack);
    EXPECT_EQ(list.DrawStretched(&dc, 0, row.rc), 1);
    EXPECT_EQ(ctltest::CountOf(dc, row.shown, 200, 120), 200 * 120) << row.rc.left << " " << row.rc.right;
  }
}

TEST(CurveIconTest, TheTenDrawnIconsNeedNoFilesAndOtherNumbersGiveNone) {
  std::set<std::vector<BYTE>> masks;
  for (UINT id = 1257; id <= 1266; ++id) {
    HCURVEICON icon = LoadCurveIcon(id);
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(LoadCurveIcon(id), icon);
    int opaque = 0;
    for (BYTE b : icon->opaque) opaque += b;
    EXPECT_GT(opaque, 10) << id;
    masks.insert(icon->opaque);
  }
  EXPECT_EQ(masks.size(), 10u);
  for (UINT id : {0u, 136u, 149u, 1256u, 1267u}) EXPECT_EQ(LoadCurveIcon(id), nullptr) << id;
  // The history curve's list holds them in order.
  CCurveImageList& shared = SharedCurveImageList();
  ASSERT_EQ(shared.GetImageCount(), 10);
  CSurface a(32, 32, 0x00FFFFFF), b(32, 32, 0x00FFFFFF);
  CDC da(&a), db(&b);
  shared.DrawAt(&da, 3, POINT{0, 0});
  DrawCurveIcon(&db, LoadCurveIcon(1260), 0, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(da.GetPixel(x, y), db.GetPixel(x, y)) << x << "," << y;
}

TEST(CurveIconTest, OnlyA32By32BitmapMakesAnIcon) {
  CCurveIcon icon;
  const std::vector<BYTE> small = ctltest::SolidBmp(16, 16, kRed);
  EXPECT_FALSE(MakeCurveIcon(small.data(), small.size(), icon));
  const std::vector<BYTE> junk(100, 0x42);
  EXPECT_FALSE(MakeCurveIcon(junk.data(), junk.size(), icon));
  EXPECT_TRUE(icon.opaque.empty());
}

class ProgramIconsTest : public CurvesDirTest {};

TEST_F(ProgramIconsTest, TheTwelveIconFilesLoadEachWithItsOwnPicture) {
  const std::filesystem::path resources = std::filesystem::path(VEXO_FIXTURES_DIR).parent_path().parent_path() / "resources" / "curves";
  std::filesystem::create_directories(Native("CurveIcons"));
  for (int id = 137; id <= 148; ++id) {
    const std::string name = std::to_string(id) + ".bmp";
    std::filesystem::copy_file(resources / name, Native("CurveIcons/" + name));
  }
  std::set<std::vector<BYTE>> masks;
  for (UINT id = 137; id <= 148; ++id) {
    HCURVEICON icon = LoadCurveIcon(id);
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(LoadCurveIcon(id), icon);  // read once, then shared
    int opaque = 0;
    for (BYTE b : icon->opaque) opaque += b;
    EXPECT_GT(opaque, 40) << id;
    EXPECT_LT(opaque, 32 * 32 - 100) << id;
    masks.insert(icon->opaque);
  }
  EXPECT_EQ(masks.size(), 12u);
  EXPECT_EQ(LoadCurveIcon(200), nullptr);
}

}  // namespace
