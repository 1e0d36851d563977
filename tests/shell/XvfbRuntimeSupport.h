// What the real-window tests of the runtime share: the default skin's
// colours and size, an X client loaded at run time (root-window pixels and,
// when the test extension is there, pointer clicks), the panel's place on
// the screen, and the runtime started as a child process (RuntimeProcess.h).
// Include it last: the X headers define macros (True, None, Status ...).
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "RuntimeProcess.h"
#include "os/GdiTypes.h"
#include "os/Path.h"
#include "gdi/Surface.h"
#include "hostlink/HostLinkClient.h"
#include "support/WindowEntryWriter.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xvfb_test {

using namespace runtime_process;

// Colours and size of the default skin (scripts/make-skin.py).
constexpr COLORREF kKey = RGB(255, 0, 0);
constexpr COLORREF kPlate = RGB(58, 66, 78);
constexpr int kSkinWidth = 800;
constexpr int kSkinHeight = 600;
constexpr int kRim = 3;

// The X calls the tests make, through the client libraries loaded at run
// time (the test programs link nothing of X).
class XClient {
public:
  XClient() {
    m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (m_x11 == nullptr) return;
    Load(m_x11, "XOpenDisplay", &m_open);
    Load(m_x11, "XCloseDisplay", &m_close);
    Load(m_x11, "XGetImage", &m_getImage);
    Load(m_x11, "XDefaultRootWindow", &m_root);
    Load(m_x11, "XDisplayWidth", &m_width);
    Load(m_x11, "XDisplayHeight", &m_height);
    Load(m_x11, "XSync", &m_sync);
    Load(m_x11, "XKeysymToKeycode", &m_keycode);
    if (m_xtst != nullptr) {
      Load(m_xtst, "XTestFakeMotionEvent", &m_fakeMotion);
      Load(m_xtst, "XTestFakeButtonEvent", &m_fakeButton);
      Load(m_xtst, "XTestFakeKeyEvent", &m_fakeKey);
    }
    if (m_open != nullptr && m_getImage != nullptr && m_root != nullptr && m_width != nullptr &&
        m_height != nullptr && m_sync != nullptr) {
      // The server may refuse a connection for a moment (a client of the
      // previous test still going away): try again for up to five seconds.
      m_display = m_open(nullptr);
      for (int attempt = 0; m_display == nullptr && getenv("DISPLAY") != nullptr && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_display = m_open(nullptr);
      }
    }
  }
  ~XClient() {
    if (m_display != nullptr) m_close(m_display);
    if (m_xtst != nullptr) dlclose(m_xtst);
    if (m_x11 != nullptr) dlclose(m_x11);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Ready() const { return m_display != nullptr; }
  bool HasTestExtension() const { return m_fakeMotion != nullptr && m_fakeButton != nullptr; }
  bool CanPressKeys() const { return m_fakeKey != nullptr && m_keycode != nullptr; }

  bool Shot(CSurface* out) {
    const int width = m_width(m_display, 0);
    const int height = m_height(m_display, 0);
    XImage* image = m_getImage(m_display, m_root(m_display), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Resize(width, height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        out->Row(y)[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0x00FFFFFFul);
      }
    }
    XDestroyImage(image);
    return true;
  }

  // Needs the test extension. The pointer goes there first and is then
  // pressed and released without moving: a press followed by motion would
  // drag the panel instead.
  void Click(int x, int y) {
    m_fakeMotion(m_display, -1, x, y, 0);
    m_sync(m_display, False);
    m_fakeButton(m_display, 1, True, 0);
    m_sync(m_display, False);
    m_fakeButton(m_display, 1, False, 0);
    m_sync(m_display, False);
  }

  // Needs the test extension. Moves the pointer there first: without a
  // window manager the keyboard follows the pointer.
  void PressKey(int x, int y, KeySym key) {
    m_fakeMotion(m_display, -1, x, y, 0);
    const unsigned code = m_keycode(m_display, key);
    m_fakeKey(m_display, code, True, 0);
    m_fakeKey(m_display, code, False, 0);
    m_sync(m_display, False);
  }
  int Width() const { return m_width(m_display, 0); }
  int Height() const { return m_height(m_display, 0); }

private:
  template <class F>
  static void Load(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
  }

  void* m_x11 = nullptr;
  void* m_xtst = nullptr;
  Display* m_display = nullptr;
  Display* (*m_open)(const char*) = nullptr;
  int (*m_close)(Display*) = nullptr;
  XImage* (*m_getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  Window (*m_root)(Display*) = nullptr;
  int (*m_width)(Display*, int) = nullptr;
  int (*m_height)(Display*, int) = nullptr;
  int (*m_sync)(Display*, Bool) = nullptr;
  int (*m_fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
  int (*m_fakeButton)(Display*, unsigned, Bool, unsigned long) = nullptr;
  int (*m_fakeKey)(Display*, unsigned, Bool, unsigned long) = nullptr;
  KeyCode (*m_keycode)(Display*, KeySym) = nullptr;
};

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
  void LaunchWithProject(XClient& x, RuntimeProcess& runtime,
                         const std::vector<std::pair<CString, CByteArray>>& project, CSurface* screen, POINT* panel,
                         std::unique_ptr<CHostLinkClient>* link) {
    CopyRuntimeWithSkin(BuildDir(), m_dir);
    ASSERT_TRUE(runtime.Start(m_dir / "vexo_runtime", {"/I:DefaultSkin.ini", "/CE"}));
    ASSERT_TRUE(WaitForPanel(x, runtime, screen, panel)) << "the panel did not show";
    *link = ConnectLocalLink(m_dir);
    ASSERT_NE(*link, nullptr) << "the host link's local channel did not open";
    ASSERT_TRUE((*link)->DownloadProject(project));
    ASSERT_TRUE((*link)->StartRun());
  }

  void SetUp() override {
    char pattern[] = "/tmp/vexoxvfbXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  fs::path m_dir;
};

// A test of the runtime started on the X display with a downloaded project
// and its run going, the host link to it open.
class LaunchedRuntimeTest : public ProgramDirTest {
protected:
  // Skips the test as SkipWithoutClickableDisplay does (callers look at
  // IsSkipped() afterwards), else launches the runtime with the project.
  void Launch(const std::vector<std::pair<CString, CByteArray>>& project) {
    ASSERT_NO_FATAL_FAILURE(SkipWithoutClickableDisplay(x));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LaunchWithProject(x, runtime, project, &screen, &panel, &link));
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
