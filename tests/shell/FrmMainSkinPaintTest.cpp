// The main frame's skin picture while the window is grown by the run's menu
// strip: the bitmap is drawn unscaled where the skin lies (below the strip
// when a bar shows), the window's shape stays the skin's, and nothing of the
// key colour shows inside it; after the stop the window is the skin again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FrmMainTestSupport.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "support/MenuRecordWriter.h"
#include "ui/Window.h"
#include "widgets/Menu.h"

namespace frm_test {
namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;
// The view of the skin file below, in skin coordinates.
constexpr RECT kView = {10, 10, 30, 20};
constexpr COLORREF kKey = RGB(255, 0, 0);

// Every pixel of the skin its own colour, so that a stretched or shifted
// picture differs; the top-left 2 x 2 corner is of the key colour.
COLORREF SkinPixel(int x, int y) {
  if (x < 2 && y < 2) return kKey;
  return RGB(x * 4, y * 6, 100);
}

void Put32(std::string& v, std::uint32_t x) {
  for (int s = 0; s < 32; s += 8) v.push_back(static_cast<char>((x >> s) & 0xFF));
}

// The skin as a bottom-up 24-bit BMP file.
std::string SkinBmp() {
  const int stride = (kWidth * 3 + 3) & ~3;
  std::string v = "BM";
  for (std::uint32_t word : {std::uint32_t(54 + stride * kHeight), 0u, 54u, 40u, std::uint32_t(kWidth),
                             std::uint32_t(kHeight), 1u | (24u << 16), 0u, 0u, 0u, 0u, 0u, 0u}) {
    Put32(v, word);
  }
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF c = SkinPixel(x, y);
      v.push_back(static_cast<char>(GetBValue(c)));
      v.push_back(static_cast<char>(GetGValue(c)));
      v.push_back(static_cast<char>(GetRValue(c)));
    }
    v.append(static_cast<size_t>(stride - kWidth * 3), '\0');
  }
  return v;
}

class FrmMainSkinPaintTest : public FrameFixture {
protected:
  void CreateSkinnedFrame() {
    WriteFile("panel.ini", "[BackGround]\r\nViewRectange=10x10x20x10\r\nBitmapFile=panel.bmp\r\n");
    WriteFile("panel.bmp", SkinBmp());
    g_strSkinPath = "panel.ini";
    CreateFrame();
    g_strSkinPath = CString();
    ASSERT_TRUE(m_frame->IsShaped());
  }

  int WindowHeight() const {
    RECT rc;
    m_frame->GetWindowRect(&rc);
    return rc.bottom - rc.top;
  }

  // The skin's pixels outside the view and its key pixels, with its top-left
  // corner `top` rows down in the frame's picture; the picture has no key
  // pixel inside the window's shape, which is the skin's.
  void ExpectSkinAt(int top, const char* when) {
    Pump(50);
    m_frame->UpdateWindow();
    CSurface picture;
    ASSERT_TRUE(GetWindowPicture(m_frame->GetSafeHwnd(), &picture)) << when;
    CRgn shape;
    ASSERT_NE(GetWindowRgn(m_frame->GetSafeHwnd(), &shape), RGN_ERROR) << when;
    int wrong = 0;
    int shapeWrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool key = SkinPixel(x, y) == kKey;
        shapeWrong += shape.PtInRegion(x, y + top) == key ? 1 : 0;
        const bool inView = x >= kView.left && x < kView.right && y >= kView.top && y < kView.bottom;
        if (!key && !inView) wrong += picture.GetPixel(x, y + top) != SkinPixel(x, y) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << when << ": pixels that are not the skin's";
    EXPECT_EQ(shapeWrong, 0) << when << ": pixels whose shape is not the skin's";
    int keyShown = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        keyShown += shape.PtInRegion(x, y) && picture.GetPixel(x, y) == kKey ? 1 : 0;
      }
    }
    EXPECT_EQ(keyShown, 0) << when << ": key-colour pixels inside the shape";
    // Nothing but the strip lies in the shape above the skin, and nothing
    // below it.
    RECT box{};
    shape.GetRgnBox(&box);
    EXPECT_EQ(box.bottom, top + kHeight) << when;
  }
};

TEST_F(FrmMainSkinPaintTest, TheGrownWindowShowsTheSkinUnscaledWhereItLiesAndAfterTheStopAgain) {
  const struct {
    const char* what;
    std::vector<MenuItemSpec> menus;
    int top;
  } cases[] = {
      {"menu mode 0 without items (no bar)", {}, 0},
      {"with a bar", {MenuOf("Bar", {MenuOf("File", {MenuCommand("Open")})})}, kMenuBarHeight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(CreateSkinnedFrame());
    ExpectSkinAt(0, "idle");
    CtrlDocSpec spec;
    spec.menus = c.menus;
    PutProject(spec);
    StartRunning();
    ASSERT_TRUE(m_frame->BuildRunMenus());
    ASSERT_EQ(WindowHeight(), kHeight + kMenuBarHeight);
    EXPECT_EQ(m_frame->GetMenuBar() != nullptr, c.top != 0);
    ExpectSkinAt(c.top, "running");
    m_frame->OnStopRun();
    ASSERT_EQ(WindowHeight(), kHeight);
    ExpectSkinAt(0, "stopped");
    m_frame.reset();
    m_parts.reset();
  }
}

}  // namespace
}  // namespace frm_test
