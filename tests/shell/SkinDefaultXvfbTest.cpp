// The built runtime on a real X server (run under xvfb-run) with the default
// skin that the build placed beside it: the screen shows the panel picture,
// shaped by its colour key. A screenshot of the screen is written as PNG
// (kept when VEXO_KEEP_SCREENSHOT names a file). The X client library is
// loaded at run time, so the test program needs nothing more at link time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "os/GdiTypes.h"
#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "support/ScopedTempDir.h"

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

// Colours of scripts/make-skin.py beside the shared ones.
constexpr COLORREF kButton = RGB(72, 82, 96);
constexpr COLORREF kRunIcon = RGB(60, 200, 90);
constexpr COLORREF kStopIcon = RGB(220, 60, 50);

TEST(SkinDefaultXvfbTest, TheRuntimeShowsTheShapedDefaultPanel) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path build = BuildDir();
  if (!fs::exists(build / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  // The build places the default skin beside the program.
  ASSERT_TRUE(fs::exists(build / "DefaultSkin.ini"));
  ASSERT_TRUE(fs::exists(build / "DefaultSkin.bmp"));
  XClient x;
  ASSERT_TRUE(x.Ready()) << "no X connection";

  const ScopedTempDir temp("skinxvfb");
  const fs::path dir = temp.Path();
  // The program directory is the folder of the program file: run a copy
  // with the skin beside it.
  for (const char* name : {"vexo_runtime", "DefaultSkin.ini", "DefaultSkin.bmp"}) {
    fs::copy_file(build / name, dir / name);
  }
  // The host link on a free port: another runtime may hold the default.
  std::ofstream(dir / "System.ini", std::ios::binary) << "[HostLink]\r\nPort=0\r\n";

  CSurface screen;
  POINT origin{0, 0};
  bool found = false;
  {
    RuntimeProcess runtime;
    ASSERT_TRUE(runtime.Start(dir / "vexo_runtime", {"/I:DefaultSkin.ini"}));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && runtime.Running()) {
      if (x.Shot(&screen) && FindPanel(screen, &origin)) {
        found = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(runtime.Running()) << "the runtime ended early";
    const int status = runtime.Stop();
    EXPECT_EQ(status, 0);
  }
  const std::string png = (dir / "screen.png").string();
  std::string error;
  EXPECT_TRUE(WriteSurfacePng(screen, png, &error)) << error;
  if (const char* keep = getenv("VEXO_KEEP_SCREENSHOT")) WriteSurfacePng(screen, keep);

  ASSERT_TRUE(found) << "no 800 x 600 panel on the screen";
  const auto at = [&](int px, int py) { return screen.GetPixel(origin.x + px, origin.y + py); };
  // The buttons and their signs.
  EXPECT_EQ(at(83, 539), kButton);
  EXPECT_EQ(at(253, 539), kButton);
  EXPECT_EQ(at(298, 558), kRunIcon);
  EXPECT_EQ(at(457, 558), kStopIcon);
  EXPECT_EQ(at(40, 300), kPlate);
  // The key colour is cut away: the corners show what lies below, and
  // nowhere on the screen is a key pixel left.
  EXPECT_NE(at(0, 0), kKey);
  EXPECT_NE(at(kSkinWidth - 1, kSkinHeight - 1), kKey);
  int keyPixels = 0;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int px = 0; px < screen.Width(); ++px) keyPixels += screen.GetPixel(px, y) == kKey ? 1 : 0;
  }
  EXPECT_EQ(keyPixels, 0);
}

}  // namespace
