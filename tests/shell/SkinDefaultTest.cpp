// The default skin that ships in resources/skin, loaded by the real skin
// reader from a program directory of its own: its view, its four zones, its
// bitmap and the window shape cut from it by the red colour key. The
// coordinates are the ones scripts/make-skin.py draws, checked by hand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <memory>

#include "os/CString.h"
#include "os/GdiTypes.h"
#include "os/Path.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/Window.h"
#include "shell/Skin.h"
#include "support/ScopedTempDir.h"

namespace {

namespace fs = std::filesystem;

// The source tree, found from the fixtures folder by name alone (an empty
// fixtures folder does not exist in a clone).
const fs::path kShippedSkin = fs::path(VEXO_FIXTURES_DIR).parent_path().parent_path() / "resources" / "skin";

bool Equal(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class SkinDefaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("skindefault");
    m_dir = m_temp->String();
    for (const char* name : {"DefaultSkin.ini", "DefaultSkin.bmp"}) {
      ASSERT_TRUE(fs::exists(kShippedSkin / name)) << kShippedSkin / name;
      fs::copy_file(kShippedSkin / name, fs::path(m_dir) / name);
    }
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    // The screen of SDL's offscreen driver.
    SetScreenSize(1024, 768);
    SetWorkArea(RECT{0, 0, 1024, 768});
    m_skin.Load("DefaultSkin.ini");
  }
  void TearDown() override {
    SetProgramDirectoryForTests("");
    m_temp.reset();
  }
  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
  CSkinInfo m_skin;
};

}  // namespace

TEST_F(SkinDefaultTest, ViewWindowAndZones) {
  EXPECT_TRUE(m_skin.m_strBitmapFile == "DefaultSkin.bmp");
  EXPECT_EQ(m_skin.GetLoadProblem(), "");  // the shipped skin loads as written
  const struct {
    const char* what;
    RECT got;
    RECT want;
  } cases[] = {
      {"view", m_skin.GetViewRect(), RECT{80, 40, 720, 520}},
      {"window", m_skin.GetWindowRect(), RECT{0, 0, 800, 600}},
      {"shut down", m_skin.GetShutDownRect(), RECT{80, 536, 210, 580}},
      {"run", m_skin.GetRunRect(), RECT{250, 536, 380, 580}},
      {"stop", m_skin.GetStopRect(), RECT{420, 536, 550, 580}},
      {"reset", m_skin.GetResetContextRect(), RECT{590, 536, 720, 580}},
  };
  for (const auto& c : cases) EXPECT_TRUE(Equal(c.got, c.want)) << c.what << ": " << Str(c.got);

  // The zones lie inside the picture, below the view, apart from each other.
  const RECT zones[] = {m_skin.m_rcShutDown, m_skin.m_rcRun, m_skin.m_rcStop, m_skin.m_rcResetContext};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(zones[i].top, m_skin.m_rcView.bottom);
    EXPECT_LE(zones[i].bottom, 600);
    if (i > 0) {
      EXPECT_LT(zones[i - 1].right, zones[i].left);
    }
  }
}

TEST_F(SkinDefaultTest, BitmapIsA24BitPanel) {
  ASSERT_FALSE(m_skin.IsEmpty());
  EXPECT_EQ(m_skin.GetLayout().bitCount, 24);
  CSurface pixels;
  ASSERT_TRUE(m_skin.Decode(pixels));
  ASSERT_EQ(pixels.Width(), 800);
  ASSERT_EQ(pixels.Height(), 600);
  const struct {
    int x, y;
    COLORREF colour;
  } points[] = {
      {0, 0, RGB(255, 0, 0)},        // corners: the key
      {799, 599, RGB(255, 0, 0)},
      {400, 300, RGB(0, 0, 0)},      // the view's screen
      {40, 300, RGB(58, 66, 78)},    // the plate
      {83, 539, RGB(72, 82, 96)},    // a button's face
      {80, 536, RGB(124, 136, 152)}, // its light edge
      {298, 558, RGB(60, 200, 90)},  // the run triangle
      {457, 558, RGB(220, 60, 50)},  // the stop square
  };
  for (const auto& p : points) {
    EXPECT_EQ(pixels.GetPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

TEST_F(SkinDefaultTest, KeyColourCutsTheRoundedCornersOnly) {
  CRgn region;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(CreateSkinRegion(m_skin, RGB(255, 0, 0), region, width, height));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  RECT box{0, 0, 0, 0};
  region.GetRgnBox(&box);
  EXPECT_TRUE(Equal(box, RECT{0, 0, 800, 600})) << Str(box);

  // Corner radius 36: the top row runs from x 36 to 763, the rows between
  // the corners span the whole width, and the corner pixels are cut.
  const struct {
    int x, y;
    bool in;
  } points[] = {
      {35, 0, false},  {36, 0, true},    {763, 0, true},   {764, 0, false},  {0, 35, false},
      {0, 36, true},   {0, 300, true},   {799, 300, true}, {0, 0, false},    {799, 599, false},
      {10, 10, false}, {11, 11, true},   {36, 599, true},  {35, 599, false}, {400, 300, true},
      {145, 558, true}, {655, 558, true},
  };
  for (const auto& p : points) EXPECT_EQ(region.PtInRegion(p.x, p.y), p.in) << p.x << "," << p.y;
}

TEST_F(SkinDefaultTest, TooSmallAScreenMakesItFullScreen) {
  // On a 640 x 480 screen the view's right edge (720) lies outside: the skin
  // then fills the work area without zones.
  SetScreenSize(640, 480);
  SetWorkArea(RECT{0, 0, 640, 450});
  CSkinInfo small;
  small.Load("DefaultSkin.ini");
  SetScreenSize(1024, 768);
  SetWorkArea(RECT{0, 0, 1024, 768});
  EXPECT_TRUE(Equal(small.GetViewRect(), RECT{0, 0, 640, 450}));
  EXPECT_TRUE(Equal(small.GetRunRect(), RECT{-1, -1, -1, -1}));
  EXPECT_TRUE(small.IsEmpty());
}
