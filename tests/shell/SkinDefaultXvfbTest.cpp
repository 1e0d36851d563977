// The built runtime on a real X server (run under xvfb-run) with the default
// skin that the build placed beside it: the screen shows the panel picture,
// shaped by its colour key. A screenshot of the screen is written as PNG
// (kept when VEXO_KEEP_SCREENSHOT names a file). The X client library is
// loaded at run time, so the test program needs nothing more at link time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/GdiTypes.h"
#include "platform/PngWriter.h"
#include "platform/Surface.h"

// Last: the X headers define macros (True, None, Status ...).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Colours of scripts/make-skin.py.
constexpr COLORREF kKey = RGB(255, 0, 0);
constexpr COLORREF kPlate = RGB(58, 66, 78);
constexpr COLORREF kButton = RGB(72, 82, 96);
constexpr COLORREF kRunIcon = RGB(60, 200, 90);
constexpr COLORREF kStopIcon = RGB(220, 60, 50);
constexpr int kSkinWidth = 800;
constexpr int kSkinHeight = 600;
constexpr int kRim = 3;

// The root window's pixels through the client library.
class XScreen {
public:
  XScreen() {
    m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (m_x11 == nullptr) return;
    Load("XOpenDisplay", &m_open);
    Load("XCloseDisplay", &m_close);
    Load("XGetImage", &m_getImage);
    Load("XDefaultRootWindow", &m_root);
    Load("XDisplayWidth", &m_width);
    Load("XDisplayHeight", &m_height);
    if (m_open != nullptr && m_getImage != nullptr && m_root != nullptr && m_width != nullptr &&
        m_height != nullptr) {
      m_display = m_open(nullptr);
    }
  }
  ~XScreen() {
    if (m_display != nullptr) m_close(m_display);
    if (m_x11 != nullptr) dlclose(m_x11);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool Ready() const { return m_display != nullptr; }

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

private:
  template <class F>
  void Load(const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(m_x11, name));
  }

  void* m_x11 = nullptr;
  Display* m_display = nullptr;
  Display* (*m_open)(const char*) = nullptr;
  int (*m_close)(Display*) = nullptr;
  XImage* (*m_getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  Window (*m_root)(Display*) = nullptr;
  int (*m_width)(Display*, int) = nullptr;
  int (*m_height)(Display*, int) = nullptr;
};

// Where the panel's plate lies on the screen: the bounding box of its
// colour; the plate starts inside a rim of kRim pixels.
bool FindPanel(const CSurface& screen, POINT* origin) {
  int left = screen.Width();
  int top = screen.Height();
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      if (screen.GetPixel(x, y) != kPlate) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right - left + 1 != kSkinWidth - 2 * kRim || bottom - top + 1 != kSkinHeight - 2 * kRim) return false;
  origin->x = left - kRim;
  origin->y = top - kRim;
  return true;
}

fs::path BuildDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

class RuntimeProcess {
public:
  ~RuntimeProcess() { Stop(); }
  bool Start(const fs::path& program, const char* skinArg) {
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      setenv("SDL_VIDEODRIVER", "x11", 1);
      execl(program.c_str(), program.c_str(), skinArg, static_cast<char*>(nullptr));
      _exit(127);
    }
    return true;
  }
  bool Running() {
    int status = 0;
    return m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == 0;
  }
  // SIGTERM, then the exit status (-1 when it had to be killed).
  int Stop() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && (ended = waitpid(m_pid, &status, WNOHANG)) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const pid_t pid = m_pid;
    m_pid = -1;
    if (ended != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  pid_t m_pid = -1;
};

TEST(SkinDefaultXvfbTest, TheRuntimeShowsTheShapedDefaultPanel) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path build = BuildDir();
  if (!fs::exists(build / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  // The build places the default skin beside the program.
  ASSERT_TRUE(fs::exists(build / "DefaultSkin.ini"));
  ASSERT_TRUE(fs::exists(build / "DefaultSkin.bmp"));
  XScreen x;
  ASSERT_TRUE(x.Ready()) << "no X connection";

  char pattern[] = "/tmp/skinxvfbXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // The program directory is the folder of the program file: run a copy
  // with the skin beside it.
  for (const char* name : {"vexo_runtime", "DefaultSkin.ini", "DefaultSkin.bmp"}) {
    fs::copy_file(build / name, dir / name);
  }

  CSurface screen;
  POINT origin{0, 0};
  bool found = false;
  {
    RuntimeProcess runtime;
    ASSERT_TRUE(runtime.Start(dir / "vexo_runtime", "/I:DefaultSkin.ini"));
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

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
