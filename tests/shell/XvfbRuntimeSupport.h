// What the real-window tests of the runtime share: the default skin's
// colours and size, an X client loaded at run time (root-window pixels and,
// when the test extension is there, pointer clicks), the panel's place on
// the screen, and the runtime started as a child process (RuntimeProcess.h).
// Include it last: the X headers define macros (True, None, Status ...).
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "RuntimeProcess.h"
#include "os/GdiTypes.h"
#include "os/Path.h"
#include "gdi/Surface.h"
#include "hostlink/HostLinkClient.h"
#include "support/ScopedTempDir.h"
#include "support/WindowEntryWriter.h"

#include <gtest/gtest.h>

#include "support/XClient.h"

namespace xvfb_test {

using namespace runtime_process;

// Colours and size of the default skin (scripts/make-skin.py).
constexpr COLORREF kKey = RGB(255, 0, 0);
constexpr COLORREF kPlate = RGB(58, 66, 78);
constexpr int kSkinWidth = 800;
constexpr int kSkinHeight = 600;
constexpr int kRim = 3;

// The bounding box of the screen's pixels that pass the test (right and
// bottom excluded); false when none does.
template <class PixelTest>
inline bool PixelBounds(const CSurface& screen, PixelTest passes, RECT* bounds) {
  int left = screen.Width();
  int top = screen.Height();
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      if (!passes(x, y)) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return false;
  *bounds = RECT{left, top, right + 1, bottom + 1};
  return true;
}

// The bounding box of the screen's pixels of one colour.
inline bool ColourBounds(const CSurface& screen, COLORREF colour, RECT* bounds) {
  return PixelBounds(screen, [&](int x, int y) { return screen.GetPixel(x, y) == colour; }, bounds);
}

// Where the panel lies on the screen: the bounding box of its plate colour,
// which starts inside a rim of kRim pixels.
inline bool FindPanel(const CSurface& screen, POINT* origin) {
  RECT plate{};
  if (!ColourBounds(screen, kPlate, &plate)) return false;
  if (plate.right - plate.left != kSkinWidth - 2 * kRim || plate.bottom - plate.top != kSkinHeight - 2 * kRim) {
    return false;
  }
  origin->x = plate.left - kRim;
  origin->y = plate.top - kRim;
  return true;
}

// The program directory is the folder of the program file: a copy of the
// runtime with the default skin beside it.
inline void CopyRuntimeWithSkin(const fs::path& build, const fs::path& dir) {
  for (const char* name : {"vexo_runtime", "DefaultSkin.ini", "DefaultSkin.bmp"}) {
    fs::copy_file(build / name, dir / name);
  }
}

// Waits until the panel shows (or the runtime ended); true when it shows.
inline bool WaitForPanel(XClient& x, RuntimeProcess& runtime, CSurface* screen, POINT* origin) {
  return WaitFor([&] { return !runtime.Running() || (x.Shot(screen) && FindPanel(*screen, origin)); },
                 Millis(15000)) &&
         runtime.Running();
}

// The host link's local copy-data channel of the program directory: its
// socket file lies there, so nothing outside the test can reach it. Null
// when it did not open within five seconds.
inline std::unique_ptr<CHostLinkClient> ConnectLocalLink(const fs::path& dir) {
  std::unique_ptr<CHostLinkClient> link;
  const CString socketFile = ToSystemPath((dir / "VexoLink.sock").string());
  WaitFor(
      [&] {
        if (fs::exists(dir / "VexoLink.sock")) link = CHostLinkClient::ConnectLocal(socketFile);
        return link != nullptr;
      },
      Millis(5000));
  return link;
}

// The view rectangle of the default skin, in panel coordinates.
constexpr RECT kViewRect = {80, 40, 720, 520};

// The colour at a point of the view, in the panel found on the screen.
inline COLORREF ViewColour(const CSurface& screen, POINT panel, int x, int y) {
  return screen.GetPixel(panel.x + kViewRect.left + x, panel.y + kViewRect.top + y);
}

// A user window of the id and name filled with the colour.
inline wndrec::Window ColouredWindow(std::int32_t id, const std::string& name, COLORREF background) {
  wndrec::Window w;
  w.id = id;
  w.name = name;
  w.background = background;
  return w;
}

// A test with a program directory of its own under /tmp, removed after it.
class ProgramDirTest : public ::testing::Test {
protected:
  // Skips the test without an X display whose pointer the test can move, or
  // without the runtime built next to the test program (callers look at
  // IsSkipped() afterwards).
  static void SkipWithoutClickableDisplay(const XClient& x) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!fs::exists(BuildDir() / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
    ASSERT_TRUE(x.Ready()) << "no X connection";
    if (!x.HasTestExtension()) GTEST_SKIP() << "the X server has no test extension";
  }
  // Starts a copy of the runtime with the default skin there, waits for its
  // panel, downloads the project over the local channel and starts its run.
  // With a file named, the runtime's output goes there.
  void LaunchWithProject(XClient& x, RuntimeProcess& runtime,
                         const std::vector<std::pair<CString, CByteArray>>& project, CSurface* screen, POINT* panel,
                         std::unique_ptr<CHostLinkClient>* link, const fs::path& output = fs::path()) {
    CopyRuntimeWithSkin(BuildDir(), m_dir);
    ASSERT_TRUE(runtime.Start(m_dir / "vexo_runtime", {"/I:DefaultSkin.ini", "/CE"}, "x11", output));
    ASSERT_TRUE(WaitForPanel(x, runtime, screen, panel)) << "the panel did not show";
    *link = ConnectLocalLink(m_dir);
    ASSERT_NE(*link, nullptr) << "the host link's local channel did not open";
    ASSERT_TRUE((*link)->DownloadProject(project));
    ASSERT_TRUE((*link)->StartRun());
  }

  void SetUp() override { m_temp = std::make_unique<ScopedTempDir>("vexoxvfb"); m_dir = m_temp->Path(); }
  void TearDown() override { m_temp.reset(); }
  fs::path m_dir;

private:
  std::unique_ptr<ScopedTempDir> m_temp;
};

// A test of the runtime started on the X display with a downloaded project
// and its run going, the host link to it open.
class LaunchedRuntimeTest : public ProgramDirTest {
protected:
  // Skips the test as SkipWithoutClickableDisplay does (callers look at
  // IsSkipped() afterwards), else launches the runtime with the project
  // (its output into the file, when one is named).
  void Launch(const std::vector<std::pair<CString, CByteArray>>& project, const fs::path& output = fs::path()) {
    ASSERT_NO_FATAL_FAILURE(SkipWithoutClickableDisplay(x));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LaunchWithProject(x, runtime, project, &screen, &panel, &link, output));
  }
  // The runtime ends before its program directory goes.
  void TearDown() override {
    link.reset();
    runtime.Stop();
    ProgramDirTest::TearDown();
  }

  XClient x;
  RuntimeProcess runtime;
  CSurface screen;
  POINT panel{0, 0};
  std::unique_ptr<CHostLinkClient> link;
};

}  // namespace xvfb_test
