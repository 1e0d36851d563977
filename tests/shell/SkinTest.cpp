/*
 * Checks how a skin ini file and its bitmap become a view rectangle, mouse zones, a window region
 * and a text naming what went wrong, and how mouse input on that skin turns into calls on the
 * frame. The file tests build BMP bytes in memory, write them and an ini into a temporary program
 * directory, and then load the skin by its bare file name, so the files must exist before Load.
 * The region tests go on from the loaded skin to CreateSkinRegion with pure red as the key colour.
 * The zone tests need no files: they set rectangles directly and read back what the fake frame and
 * window recorded.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <memory>

#include "os/CString.h"
#include "os/Path.h"
#include "gdi/Region.h"
#include "ui/Window.h"
#include "shell/Skin.h"
#include "support/ScopedTempDir.h"

namespace {


// Rectangles are compared as text, so a failed check prints all four edges of both sides.
std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Writes the lowest byte first whatever the host's byte order, as BMP headers need: 54 becomes 36
// 00 00 00 in hex.
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 0; s < 32; s += 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// A bottom-up 24-bit BMP file; rows given top row first as "R" (red) and
// "." (grey) characters.
std::vector<std::uint8_t> Bmp24(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and all rows must be equally
  // long; otherwise the padding below no longer fits.
  const int w = static_cast<int>(rows[0].size());
  const int h = static_cast<int>(rows.size());
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> v{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels written below. A 5 x 4 picture gives 54 + 16 * 4 = 118 bytes.
  Put32(v, static_cast<std::uint32_t>(54 + stride * h));
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, static_cast<std::uint32_t>(w));
  // A positive height marks the rows as stored bottom-up, which the loop from h - 1 down to 0 must
  // match.
  Put32(v, static_cast<std::uint32_t>(h));
  Put16(v, 1);
  Put16(v, 24);
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (char c : rows[static_cast<size_t>(y)]) {
      if (c == 'R') {
        v.insert(v.end(), {0x00, 0x00, 0xFF});  // blue, green, red
      } else {
        v.insert(v.end(), {0x80, 0x80, 0x80});
      }
    }
    for (int p = w * 3; p < stride; ++p) v.push_back(0);
  }
  return v;
}

// The same as a 16-bit BMP without masks (5-5-5: red 0x7C00).
std::vector<std::uint8_t> Bmp16(const std::vector<std::string>& rows) {
  const int w = static_cast<int>(rows[0].size());
  const int h = static_cast<int>(rows.size());
  // Three pixels take 6 bytes, rounded up to 8, so each such row ends in two padding bytes.
  const int stride = (w * 2 + 3) & ~3;
  std::vector<std::uint8_t> v{'B', 'M'};
  Put32(v, static_cast<std::uint32_t>(54 + stride * h));
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, static_cast<std::uint32_t>(w));
  Put32(v, static_cast<std::uint32_t>(h));
  Put16(v, 1);
  Put16(v, 16);
  // The first of these zeros is the compression field: no mask table follows the header, so the
  // pixels still start at 54.
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  for (int y = h - 1; y >= 0; --y) {
    // 0x4210 holds 16 in each of the three 5-bit channels, a grey; 0x7C00 holds 31 in red alone.
    for (char c : rows[static_cast<size_t>(y)]) Put16(v, c == 'R' ? 0x7C00 : 0x4210);
    for (int p = w * 2; p < stride; ++p) v.push_back(0);
  }
  return v;
}

// Gives each test its own directory and a small screen. The program directory, screen size and
// work area are set through free functions and outlive the fixture, so TearDown must set them
// again for the tests that follow.
class SkinTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("skintest");
    m_dir = m_temp->String();
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    SetScreenSize(640, 480);
    // The work area is 30 rows shorter than the screen, so a result of 450 rows can only come from
    // it and not from the screen height.
    SetWorkArea(RECT{0, 0, 640, 450});
  }
  void TearDown() override {
    SetProgramDirectoryForTests("");
    SetScreenSize(1024, 768);
    SetWorkArea(RECT{0, 0, 1024, 768});
    m_temp.reset();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // following Load.
  void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir + "/" + name) << text; }
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps bytes that happen to equal a line feed from being translated on platforms
    // that do so.
    std::ofstream f(m_dir + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// Appends each call to one string, so a single comparison checks which calls came, how often and
// in what order.
struct FakeFrame : ISkinFrame {
  void PostCloseRequest() override { calls += "close;"; }
  void RequestStartRun() override { calls += "start;"; }
  void RequestStopRun() override { calls += "stop;"; }
  void SetZoneCursor(bool hand) override { calls += hand ? "hand;" : "arrow;"; }
  void InvalidateWindow() override { calls += "invalidate;"; }
  std::string calls;
};

// MoveTo changes the corner that GetScreenTopLeft returns, so a drag sees its own earlier moves as
// it would with a real window.
struct FakeWindow : CSkinDrag::IWindow {
  void SetCapture() override { captured = true; }
  void ReleaseCapture() override { captured = false; }
  POINT GetScreenTopLeft() override { return topLeft; }
  void MoveTo(POINT p) override { topLeft = p; }
  void SetDragCursor() override { dragCursor = true; }
  bool captured = false;
  bool dragCursor = false;
  POINT topLeft{100, 100};
};

}  // namespace

// The four numbers are left, top, width and height, while the result holds edges: 10x20x30x40
// gives right 10 + 30 = 40 and bottom 20 + 40 = 60.
TEST(SkinParseRectTest, Cases) {
  const struct {
    const char* text;
    RECT expected;
  } cases[] = {
      {"0x0x640x480", {0, 0, 640, 480}},
      {" 10 x 20 x 30 x 40 ", {10, 20, 40, 60}},
      {"5X6X7X8", {5, 6, 12, 14}},
      {"10x20x30", {-7, -7, -7, -7}},   // three numbers: unchanged
      {"", {-7, -7, -7, -7}},
      {"10x20x30x", {-7, -7, -7, -7}},
  };
  for (const auto& c : cases) {
    // No case yields -7, so a rectangle left alone can be told from one that was reset to zero.
    RECT out{-7, -7, -7, -7};
    CSkinInfo::ParseRect(c.text, &out);
    EXPECT_EQ(Str(out), Str(c.expected)) << c.text;
  }
}

TEST_F(SkinTest, DefaultsWithoutSkinFile) {
  CSkinInfo skin;
  skin.Load("missing.ini");
  EXPECT_EQ(Str(skin.GetViewRect()), "0,0,640,480");
  EXPECT_EQ(Str(skin.GetWindowRect()), "0,0,640,480");
  EXPECT_EQ(Str(skin.GetRunRect()), "-1,-1,-1,-1");
  EXPECT_TRUE(skin.IsEmpty());
}

TEST_F(SkinTest, LoadsZonesAndBitmapSize) {
  WriteBytes("panel.bmp", Bmp24({"RRRRR", "R...R", "R.R.R", "RRRRR"}));
  // The key must stay spelt ViewRectange: the view expected below is not the default, so it is
  // read under this spelling. ResetContext has only three numbers and keeps its default of -1s.
  Write("skin.ini",
        "[BackGround]\r\nViewRectange=1x1x3x2\r\nBitmapFile=panel.bmp\r\n[Buttons]\r\n"
        "ShutDown = 10 x 20 x 30 x 40\r\nRun=0x0x2x2\r\nStop=2x0x2x2\r\nResetContext=10x20x30\r\n");
  CSkinInfo skin;
  skin.Load("skin.ini");
  EXPECT_EQ(Str(skin.GetViewRect()), "1,1,4,3");
  EXPECT_EQ(Str(skin.GetWindowRect()), "0,0,5,4");
  EXPECT_EQ(Str(skin.GetShutDownRect()), "10,20,40,60");
  EXPECT_EQ(Str(skin.GetRunRect()), "0,0,2,2");
  EXPECT_EQ(Str(skin.GetResetContextRect()), "-1,-1,-1,-1");
  ASSERT_FALSE(skin.IsEmpty());

  CRgn region;
  int w = 0, h = 0;
  // The size returned is that of the whole bitmap, with the red border still counted, not that of
  // the region left over.
  ASSERT_TRUE(CreateSkinRegion(skin, RGB(255, 0, 0), region, w, h));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 4);
  RECT box{};
  region.GetRgnBox(&box);
  EXPECT_EQ(Str(box), "1,1,4,3");  // the red border is cut away
  EXPECT_TRUE(region.PtInRegion(1, 1));
  EXPECT_TRUE(region.PtInRegion(3, 2));
  // This also checks the row order: with the rows upside down the hole would lie at 2,1 while the
  // box stayed the same.
  EXPECT_FALSE(region.PtInRegion(2, 2));  // a red pixel inside is a hole
  EXPECT_FALSE(region.PtInRegion(0, 0));
}

// The 5-bit red of 31 must widen to exactly 255 to equal the key; a plain shift by three would
// give 248. Only the grey pixel at 1,1 remains.
TEST_F(SkinTest, SixteenBitRedBorderIsCutAway) {
  WriteBytes("panel.bmp", Bmp16({"RRR", "R.R", "RRR"}));
  Write("skin.ini", "[BackGround]\r\nBitmapFile=panel.bmp\r\n");
  CSkinInfo skin;
  skin.Load("skin.ini");
  ASSERT_FALSE(skin.IsEmpty());
  CRgn region;
  int w = 0, h = 0;
  ASSERT_TRUE(CreateSkinRegion(skin, RGB(255, 0, 0), region, w, h));
  RECT box{};
  region.GetRgnBox(&box);
  EXPECT_EQ(Str(box), "1,1,2,2");
}

// A picture with nothing but key pixels still counts as success, so a true result does not mean
// that the window has a visible pixel.
TEST_F(SkinTest, AllKeyPixelsGiveAnEmptyRegion) {
  WriteBytes("red.bmp", Bmp24({"RR", "RR"}));
  Write("skin.ini", "[BackGround]\r\nBitmapFile=red.bmp\r\n");
  CSkinInfo skin;
  skin.Load("skin.ini");
  CRgn region;
  int w = 0, h = 0;
  ASSERT_TRUE(CreateSkinRegion(skin, RGB(255, 0, 0), region, w, h));
  RECT box{1, 1, 1, 1};
  region.GetRgnBox(&box);
  EXPECT_EQ(Str(box), "0,0,0,0");
}

// The ini itself is readable here, yet its valid view and Run zone are dropped together with the
// picture.
TEST_F(SkinTest, MissingBitmapResetsEverythingTheIniGave) {
  Write("skin.ini", "[BackGround]\r\nViewRectange=5x5x100x100\r\nBitmapFile=none.bmp\r\n[Buttons]\r\nRun=0x0x2x2\r\n");
  CSkinInfo skin;
  skin.Load("skin.ini");
  EXPECT_EQ(Str(skin.GetViewRect()), "0,0,640,480");
  EXPECT_EQ(Str(skin.GetRunRect()), "-1,-1,-1,-1");
}

// Unlike a missing bitmap, which leaves the 640 x 480 default, a file that opens but is no BMP
// leaves a window of no size.
TEST_F(SkinTest, NotABmpLeavesAnEmptyWindowRect) {
  Write("bad.bmp", "this is no bitmap");
  Write("skin.ini", "[BackGround]\r\nBitmapFile=bad.bmp\r\n");
  CSkinInfo skin;
  skin.Load("skin.ini");
  EXPECT_TRUE(skin.IsEmpty());
  EXPECT_EQ(Str(skin.GetWindowRect()), "0,0,0,0");
}

// A view of 800 x 600 exceeds the 640 x 480 screen, so view and window both become the work area.
// The bitmap and the Run zone are then ignored, although both are valid.
TEST_F(SkinTest, ViewLargerThanScreenIsFullScreen) {
  WriteBytes("panel.bmp", Bmp24({"..", ".."}));
  Write("skin.ini", "[BackGround]\r\nViewRectange=0X0X800X600\r\nBitmapFile=panel.bmp\r\n[Buttons]\r\nRun=0x0x2x2\r\n");
  CSkinInfo skin;
  skin.Load("skin.ini");
  EXPECT_EQ(Str(skin.GetViewRect()), "0,0,640,450");
  EXPECT_EQ(Str(skin.GetWindowRect()), "0,0,640,450");
  EXPECT_EQ(Str(skin.GetRunRect()), "-1,-1,-1,-1");
  EXPECT_TRUE(skin.IsEmpty());
}

// A skin that cannot be read as written is named, with the reason and the
// window that results, once; a skin read whole (or a full-screen one, which
// has no picture by design) has nothing to say.
TEST_F(SkinTest, WhatKeepsTheSkinFromItsPanelIsNamedWithTheReason) {
  WriteBytes("panel.bmp", Bmp24({"...", "..."}));
  Write("bad.bmp", "this is no bitmap");
  Write("good.ini", "[BackGround]\r\nBitmapFile=panel.bmp\r\n[Buttons]\r\nRun=0x0x2x2\r\n");
  Write("nokey.ini", "[BackGround]\r\nViewRectange=0x0x100x100\r\n");
  Write("nobmp.ini", "[BackGround]\r\nBitmapFile=none.bmp\r\n[Buttons]\r\nRun=0x0x2x2\r\n");
  Write("badbmp.ini", "[BackGround]\r\nBitmapFile=bad.bmp\r\n[Buttons]\r\nRun=0x0x2x2\r\n");
  Write("full.ini", "[BackGround]\r\nViewRectange=0X0X800X600\r\n");
  // Expected where the zones are lost. The nobmp.ini case gives a Run zone and still gets this
  // ending, while badbmp.ini with the same zone does not.
  const std::string noZones = " and without Run, Stop and ShutDown zones (runs start and stop over the host link)";
  const struct {
    const char* skin;
    std::string problem;
  } cases[] = {
      {"good.ini", ""},
      {"full.ini", ""},
      {"missing.ini", "the skin file \"" + m_dir + "/missing.ini\" cannot be read (No such file or directory): "
                      "the window is a plain 640 x 480 panel without its picture" + noZones},
      {"nokey.ini", "the skin's picture cannot be read (the skin file names none: no key BitmapFile in "
                    "[BackGround]): the window is a plain 640 x 480 panel without its picture" + noZones},
      {"nobmp.ini", "the skin picture \"" + m_dir + "/none.bmp\" cannot be read (No such file or directory): "
                    "the window is a plain 640 x 480 panel without its picture" + noZones},
      {"badbmp.ini", "the skin picture \"" + m_dir + "/bad.bmp\" cannot be read (it is no BMP file this program "
                     "reads: bad bitmap header): the window is a plain 0 x 0 panel without its picture"},
  };
  for (const auto& c : cases) {
    // A new object for each case keeps one file's problem text from showing up in the next.
    CSkinInfo skin;
    skin.Load(c.skin);
    EXPECT_EQ(skin.GetLoadProblem(), c.problem) << c.skin;
  }
}

TEST(SkinZoneTest, ReleaseAndHover) {
  CSkinInfo skin;
  skin.m_rcShutDown = RECT{0, 0, 10, 10};
  // This zone and Run overlap from x 25 up to 30, so the release at 27 tests which of them
  // decides.
  skin.m_rcResetContext = RECT{20, 0, 30, 10};
  skin.m_rcRun = RECT{25, 0, 40, 10};
  skin.m_rcStop = RECT{40, 0, 50, 10};
  FakeFrame frame;
  skin.OnZoneRelease(frame, 0, 5, 5);
  skin.OnZoneRelease(frame, 0, 27, 5);  // in both reset and run: nothing
  skin.OnZoneRelease(frame, 0, 35, 5);
  skin.OnZoneRelease(frame, 0, 45, 5);
  skin.OnZoneRelease(frame, 0, 45, 50);
  EXPECT_EQ(frame.calls, "close;start;stop;");

  // The cursor is set on every move, but the window is redrawn only when the zone under the mouse
  // changes: on entering Run and on leaving it, not on the move from 35 to 36.
  frame.calls.clear();
  skin.OnZoneHover(frame, 0, 35, 5);
  skin.OnZoneHover(frame, 0, 36, 5);
  skin.OnZoneHover(frame, 0, 100, 100);
  EXPECT_EQ(frame.calls, "hand;invalidate;hand;arrow;invalidate;");

  frame.calls.clear();
  // Once closing is set, a release at the same point that started a run above does nothing.
  skin.SetClosing();
  skin.OnZoneRelease(frame, 0, 35, 5);
  EXPECT_EQ(frame.calls, "");
}

TEST(SkinZoneTest, DragThenReleaseOverRunStartsARun) {
  CSkinInfo skin;
  skin.m_rcRun = RECT{50, 50, 60, 60};
  FakeFrame frame;
  FakeWindow window;
  CSkinDrag drag;
  drag.OnLButtonDown(window, POINT{10, 10});
  EXPECT_TRUE(window.captured);
  // The mouse went 5 right and 3 down from the press point, so the window goes from 100,100 to
  // 105,103.
  drag.OnMouseMove(window, skin, frame, 0, POINT{15, 13});
  EXPECT_EQ(window.topLeft.x, 105);
  EXPECT_EQ(window.topLeft.y, 103);
  EXPECT_TRUE(window.dragCursor);
  EXPECT_EQ(frame.calls, "");  // no hover while dragging
  // Only the release point counts: the press at 10,10 was outside Run, and the drag neither
  // swallows the release nor stops the zone from acting.
  drag.OnLButtonUp(window, skin, frame, 0, POINT{55, 55});
  EXPECT_FALSE(window.captured);
  EXPECT_FALSE(drag.IsDragging());
  EXPECT_EQ(frame.calls, "start;");
}
