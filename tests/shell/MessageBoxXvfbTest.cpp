// The runtime's message boxes on a real X display: a start on a damaged
// container shows its boxes as windows centred on the screen, each waits for
// its answer (its line is on standard error before), Enter answers it, and
// the program then ends with 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "RuntimeProcess.h"
#include "gdi/Surface.h"
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kBoxFace = RGB(192, 192, 192);
constexpr char kDamageLine[] =
    "vexo_runtime: message box: 磁盘0的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化\n";
constexpr char kFailureLine[] = "vexo_runtime: message box: 磁盘初始化失败，请检查磁盘\n";

// The box: the bounding box of its face colour, of a box's size at least.
bool FindBox(const CSurface& screen, RECT* box) {
  return ColourBounds(screen, kBoxFace, box) && box->right - box->left > 50 && box->bottom - box->top > 30;
}

// Pixels of the text colour between the caption bar and the middle of the
// box, inside its frame: where its text lies, above the buttons.
int TextPixels(const CSurface& screen, const RECT& box) {
  int n = 0;
  for (int y = box.top + 26; y < (box.top + box.bottom) / 2; ++y) {
    for (int x = box.left + 6; x < box.right - 6; ++x) n += screen.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
  }
  return n;
}

// Both boot sectors of disk 0 hold bytes that are no boot record: the start
// shows two boxes and fails.
void WriteDamagedDisk0(const ProgramDirectory& dir) {
  std::string disk0(8388608, '\0');
  std::fill(disk0.begin() + 2048, disk0.begin() + 4096, '\x5A');
  std::ofstream(dir.File("VexoE.Dat"), std::ios::binary).write(disk0.data(), static_cast<std::streamsize>(disk0.size()));
}

TEST(MessageBoxXvfbTest, StartUpFailureBoxesAreWindowsThatWaitForEnter) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ProgramDirectory dir;
  if (!dir.Ready()) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  XClient x;
  ASSERT_TRUE(x.Ready()) << "no X connection";
  ASSERT_TRUE(x.HasTestExtension() && x.CanPressKeys()) << "libXtst.so.6 with the X test extension is needed";

  WriteDamagedDisk0(dir);
  const fs::path errFile = dir.File("run.err");
  RuntimeProcess runtime;
  ASSERT_TRUE(runtime.Start(dir.Program(), {}, "x11", errFile));

  const int cx = x.Width() / 2;
  const int cy = x.Height() / 2;
  for (const std::string& line : {std::string(kDamageLine), std::string(kFailureLine)}) {
    ASSERT_TRUE(WaitFor([&] { return ReadWhole(errFile).find(line) != std::string::npos || !runtime.Running(); },
                        Millis(15000)))
        << ReadWhole(errFile);
    CSurface screen;
    RECT box{};
    ASSERT_TRUE(WaitFor([&] { return !runtime.Running() || (x.Shot(&screen) && FindBox(screen, &box)); },
                        Millis(30000)))
        << "no box on the screen";
    ASSERT_TRUE(runtime.Running()) << "the runtime did not wait for the box: " << ReadWhole(errFile);
    EXPECT_LE(std::abs((box.left + box.right) / 2 - cx), 2);
    EXPECT_LE(std::abs((box.top + box.bottom) / 2 - cy), 2);
    EXPECT_GT(TextPixels(screen, box), 100) << "the box shows no text";
    // The box is up and waits: nothing after its line yet.
    const std::string err = ReadWhole(errFile);
    EXPECT_EQ(err.substr(err.size() - line.size()), line);
    x.PressKey(cx, cy, XK_Return);
  }
  EXPECT_EQ(runtime.WaitExit(Millis(15000)), 1);
  // What the program wrote (a sanitizer build may add its report after it).
  const std::string told = std::string(kDamageLine) + kFailureLine + "vexo_runtime: the program did not start\n";
  const std::string err = ReadWhole(errFile);
  EXPECT_EQ(err.substr(0, told.size()), told);
}

// A close (SIGTERM, as a service manager sends) that comes while a start
// refused before its main window exists waits for the answer of its box
// ends the start: the box is closed as Escape would close it, and the
// program ends with 1 (the close used to wait for a main window that never
// came, so only SIGKILL ended it).
TEST(MessageBoxXvfbTest, ACloseWhileARefusedStartsBoxWaitsEndsTheStart) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ProgramDirectory dir;
  if (!dir.Ready()) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  // The first runtime holds the program directory; the second is refused.
  RuntimeProcess first;
  ASSERT_TRUE(first.Start(dir.Program(), {}, "offscreen", dir.File("first.err")));
  ASSERT_TRUE(WaitFor([&] { return ReadWhole(dir.File("first.err")).find("vexo_runtime: host link on ") != std::string::npos; },
                      Millis(30000)))
      << ReadWhole(dir.File("first.err"));
  const fs::path errFile = dir.File("second.err");
  RuntimeProcess second;
  ASSERT_TRUE(second.Start(dir.Program(), {}, "x11", errFile));
  const std::string box = "vexo_runtime: message box: RIVAN.exe正在运行!\n";
  ASSERT_TRUE(WaitFor([&] { return ReadWhole(errFile).find(box) != std::string::npos || !second.Running(); },
                      Millis(15000)))
      << ReadWhole(errFile);
  ASSERT_TRUE(second.Running()) << "the refused runtime did not wait for its box: " << ReadWhole(errFile);
  EXPECT_EQ(second.Stop(Millis(15000)), 1) << ReadWhole(errFile);
  EXPECT_NE(ReadWhole(errFile).find("vexo_runtime: the program did not start\n"), std::string::npos) << ReadWhole(errFile);
  EXPECT_EQ(first.Stop(), 0) << ReadWhole(dir.File("first.err"));
}

}  // namespace
