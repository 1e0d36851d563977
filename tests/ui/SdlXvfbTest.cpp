// The SDL backend on a real X server (run under xvfb-run): a shaped
// borderless window opens, input made by the X server reaches the core as the
// runtime's messages, and a screenshot of the screen shows the window's
// picture. The X client library and its test extension are loaded at run
// time, so the test program needs nothing more at link time.
#include "ui/SdlBackend.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "gdi/GdiObjects.h"
#include "ui/Input.h"
#include "os/MessageTestSupport.h"
#include "gdi/PngWriter.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"
#include "ui/WindowDc.h"
#include "ui/WindowTestSupport.h"

// Last: the X headers define macros (True, None, Status ...).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using testsupport::DrainQueue;
using testsupport::Rect;
using testsupport::TestWnd;
using testsupport::WindowMessage;

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr int kLeft = 200;
constexpr int kTop = 150;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The few X calls the test makes, looked up in the client library.
class XClient {
public:
  XClient() {
    m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (m_x11 == nullptr) return;
    Load(m_x11, "XOpenDisplay", &openDisplay);
    Load(m_x11, "XCloseDisplay", &closeDisplay);
    Load(m_x11, "XGetImage", &getImage);
    Load(m_x11, "XSync", &sync);
    Load(m_x11, "XKeysymToKeycode", &keysymToKeycode);
    Load(m_x11, "XDefaultRootWindow", &defaultRootWindow);
    Load(m_x11, "XWarpPointer", &warpPointer);
    Load(m_x11, "XSendEvent", &sendEvent);
    Load(m_x11, "XQueryPointer", &queryPointer);
    if (m_xtst != nullptr) {
      Load(m_xtst, "XTestFakeMotionEvent", &fakeMotion);
      Load(m_xtst, "XTestFakeButtonEvent", &fakeButton);
      Load(m_xtst, "XTestFakeKeyEvent", &fakeKey);
    }
    if (openDisplay != nullptr) display = openDisplay(nullptr);
  }
  ~XClient() {
    if (display != nullptr) closeDisplay(display);
    if (m_xtst != nullptr) dlclose(m_xtst);
    if (m_x11 != nullptr) dlclose(m_x11);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Ready() const { return display != nullptr && getImage != nullptr; }
  bool HasTestExtension() const { return fakeMotion != nullptr && fakeButton != nullptr && fakeKey != nullptr; }

  // Reads the screen's pixels inside the rectangle.
  bool Screenshot(int x, int y, int width, int height, CSurface* out) {
    XImage* image = getImage(display, defaultRootWindow(display), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Resize(width, height, 0);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const unsigned long pixel = XGetPixel(image, col, row);
        out->Row(row)[col] = static_cast<std::uint32_t>(pixel & 0x00FFFFFFul);
      }
    }
    XDestroyImage(image);
    return true;
  }

  // Pointer moves, button presses and key presses as the X server sees real
  // input: through the test extension, else as pointer warps and events sent
  // to the window under the pointer.
  void Move(int x, int y) {
    if (HasTestExtension()) {
      fakeMotion(display, -1, x, y, 0);
    } else {
      warpPointer(display, None, defaultRootWindow(display), 0, 0, 0, 0, x, y);
    }
    sync(display, False);
  }

  void Button(bool press) {
    if (HasTestExtension()) {
      fakeButton(display, 1, press ? True : False, 0);
    } else {
      SendButton(press ? ButtonPress : ButtonRelease);
    }
    sync(display, False);
  }

  void Click(int x, int y) {
    Move(x, y);
    Button(true);
    Button(false);
  }

  void Key(KeySym sym) {
    const unsigned keycode = keysymToKeycode(display, sym);
    if (HasTestExtension()) {
      fakeKey(display, keycode, True, 0);
      fakeKey(display, keycode, False, 0);
    } else {
      SendKey(KeyPress, keycode);
      SendKey(KeyRelease, keycode);
    }
    sync(display, False);
  }

  Display* display = nullptr;

private:
  template <class F>
  static void Load(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
  }

  Window WindowUnderPointer(int* x, int* y) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned mask = 0;
    queryPointer(display, defaultRootWindow(display), &root, &child, &rootX, &rootY, x, y, &mask);
    return child;
  }

  void SendButton(int type) {
    int wx = 0;
    int wy = 0;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned mask = 0;
    queryPointer(display, defaultRootWindow(display), &root, &child, &rootX, &rootY, &wx, &wy, &mask);
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = child;
    e.xbutton.root = defaultRootWindow(display);
    e.xbutton.x = rootX - kLeft;
    e.xbutton.y = rootY - kTop;
    e.xbutton.x_root = rootX;
    e.xbutton.y_root = rootY;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    sendEvent(display, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }

  void SendKey(int type, unsigned keycode) {
    int wx = 0;
    int wy = 0;
    const Window target = WindowUnderPointer(&wx, &wy);
    XEvent e{};
    e.xkey.type = type;
    e.xkey.window = target;
    e.xkey.root = defaultRootWindow(display);
    e.xkey.keycode = keycode;
    e.xkey.same_screen = True;
    sendEvent(display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }

  void* m_x11 = nullptr;
  void* m_xtst = nullptr;
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  KeyCode (*keysymToKeycode)(Display*, KeySym) = nullptr;
  Window (*defaultRootWindow)(Display*) = nullptr;
  int (*warpPointer)(Display*, Window, Window, int, int, unsigned, unsigned, int, int) = nullptr;
  Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  Bool (*queryPointer)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned*) = nullptr;
  int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
  int (*fakeButton)(Display*, unsigned, Bool, unsigned long) = nullptr;
  int (*fakeKey)(Display*, unsigned, Bool, unsigned long) = nullptr;
};

// A fresh temporary directory, removed with what it holds.
class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/vexo-xvfb-XXXXXX";
    if (mkdtemp(pattern) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    if (!m_path.empty()) {
      std::remove((m_path + "/screen.png").c_str());
      rmdir(m_path.c_str());
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

class SdlXvfbTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    InitUiThread();
    ResetInputStateForTests();
    DrainQueue();
    ASSERT_TRUE(x.Ready()) << "no X connection";
    std::string error;
    backend = CSdlBackend::Create(&error);
    ASSERT_NE(backend, nullptr) << error;
    backend->Install();
  }
  void TearDown() override {
    wnd.reset();
    DrainQueue();
    backend.reset();
    ResetInputStateForTests();
  }

  // Pumps the core and the backend until the condition holds (5 s at most).
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      backend->PumpNow();
      PumpMessages(1000);
      if (condition()) return true;
      usleep(2000);
    }
    return condition();
  }

  XClient x;
  std::unique_ptr<CSdlBackend> backend;
  std::unique_ptr<TestWnd> wnd;
};

}  // namespace

TEST_F(SdlXvfbTest, AShapedBorderlessWindowShowsItsPictureAndTakesAClickAndAKey) {
  EXPECT_EQ(backend->VideoDriver(), "x11");
  // Blue with a yellow square at (10, 10)-(40, 40), and a hole cut into the
  // region at (100, 60)-(140, 100).
  wnd = std::make_unique<TestWnd>();
  wnd->hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    CPaintDC dc(w.GetSafeHwnd());
    RECT all;
    w.GetClientRect(&all);
    CBrush blue(kBlue);
    CBrush yellow(kYellow);
    dc.FillRect(&all, &blue);
    const RECT square = Rect(10, 10, 40, 40);
    dc.FillRect(&square, &yellow);
    *result = 0;
    return true;
  };
  const HWND hwnd = wnd->MakeTop(Rect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), WS_POPUP);
  CRgn shape;
  shape.CreateRectRgn(0, 0, kWidth, kHeight);
  CRgn hole;
  hole.CreateRectRgn(100, 60, 140, 100);
  shape.CombineRgn(&shape, &hole, RGN_DIFF);
  SetWindowRgn(hwnd, &shape, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(backend->HasNativeWindow(hwnd));
  EXPECT_TRUE(backend->IsNativeWindowShaped(hwnd));

  // The screen shows the window's picture where the region is, and what lies
  // below it in the hole.
  CSurface screen;
  const COLORREF below = [&] {
    CSurface outside;
    x.Screenshot(kLeft + kWidth + 50, kTop + kHeight + 50, 1, 1, &outside);
    return outside.GetPixel(0, 0);
  }();
  ASSERT_TRUE(PumpUntil([&] {
    return x.Screenshot(0, 0, 640, 480, &screen) && screen.GetPixel(kLeft + 5, kTop + 5) == kBlue &&
           screen.GetPixel(kLeft + 20, kTop + 20) == kYellow;
  }));
  EXPECT_EQ(screen.GetPixel(kLeft + kWidth - 1, kTop + kHeight - 1), kBlue);
  EXPECT_NE(screen.GetPixel(kLeft + 120, kTop + 80), kBlue);  // the hole
  EXPECT_EQ(screen.GetPixel(kLeft - 1, kTop - 1), below);     // no border around it
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string png = dir.Path() + "/screen.png";
  std::string error;
  ASSERT_TRUE(WriteSurfacePng(screen, png, &error)) << error;
  if (const char* keep = getenv("VEXO_KEEP_SCREENSHOT")) WriteSurfacePng(screen, keep);

  // A click made by the X server arrives as press and release in client
  // coordinates.
  wnd->messages.clear();
  x.Click(kLeft + 20, kTop + 30);
  ASSERT_TRUE(PumpUntil([&] { return !wnd->Of(WM_LBUTTONUP).empty(); }));
  ASSERT_EQ(wnd->Of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(wnd->Of(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(20, 30));
  EXPECT_EQ(wnd->Of(WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON);
  EXPECT_EQ(wnd->Of(WM_LBUTTONUP)[0].lParam, MAKELPARAM(20, 30));

  // A key arrives as key-down, its character and key-up.
  SetFocus(hwnd);
  wnd->messages.clear();
  x.Key(XK_a);
  ASSERT_TRUE(PumpUntil([&] { return !wnd->Of(WM_KEYUP).empty(); }));
  const std::vector<WindowMessage> downs = wnd->Of(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ((static_cast<std::uint32_t>(downs[0].lParam) >> 16) & 0xFFu, 0x1Eu);
  const std::vector<WindowMessage> chars = wnd->Of(WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
  std::vector<UINT> order;
  for (UINT m : wnd->Seen()) {
    if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_KEYUP) order.push_back(m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(SdlXvfbTest, MovingTheCoreWindowMovesTheScreenWindow) {
  wnd = std::make_unique<TestWnd>();
  wnd->hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    CPaintDC dc(w.GetSafeHwnd());
    RECT all;
    w.GetClientRect(&all);
    CBrush yellow(kYellow);
    dc.FillRect(&all, &yellow);
    *result = 0;
    return true;
  };
  const HWND hwnd = wnd->MakeTop(Rect(50, 50, 110, 90));
  CSurface screen;
  ASSERT_TRUE(PumpUntil([&] { return x.Screenshot(0, 0, 400, 300, &screen) && screen.GetPixel(60, 60) == kYellow; }));
  MoveWindow(hwnd, 250, 200, 60, 40);
  ASSERT_TRUE(PumpUntil([&] {
    return x.Screenshot(0, 0, 400, 300, &screen) && screen.GetPixel(260, 210) == kYellow &&
           screen.GetPixel(60, 60) != kYellow;
  }));
}

TEST_F(SdlXvfbTest, ABorderlessWindowThatMovesItselfIsDraggedByThePointer) {
  // As the main frame does it: press notes the point and takes the capture,
  // moves while captured move the window by the way the pointer went.
  wnd = std::make_unique<TestWnd>();
  POINT start;
  wnd->hook = [&start](TestWnd& w, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (message == WM_LBUTTONDOWN) {
      start.x = GET_X_LPARAM(lParam);
      start.y = GET_Y_LPARAM(lParam);
      w.SetCapture();
    } else if (message == WM_MOUSEMOVE && GetCapture() == w.GetSafeHwnd()) {
      RECT rc;
      w.GetWindowRect(&rc);
      w.SetWindowPos(nullptr, rc.left + GET_X_LPARAM(lParam) - start.x, rc.top + GET_Y_LPARAM(lParam) - start.y, 0,
                     0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (message == WM_LBUTTONUP) {
      ReleaseCapture();
    }
    return false;
  };
  const HWND hwnd = wnd->MakeTop(Rect(kLeft, kTop, kLeft + 100, kTop + 80));
  ASSERT_TRUE(PumpUntil([&] { return backend->HasNativeWindow(hwnd); }));
  x.Move(kLeft + 20, kTop + 20);
  x.Button(true);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == hwnd; }));
  for (int step = 1; step <= 5; ++step) {
    x.Move(kLeft + 20 + 10 * step, kTop + 20 + 6 * step);
    EXPECT_TRUE(PumpUntil([&] {
      RECT rc;
      GetWindowRect(hwnd, &rc);
      return rc.left == kLeft + 10 * step;
    })) << "step " << step;
  }
  x.Button(false);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
  RECT rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.left, kLeft + 50);
  EXPECT_EQ(rc.top, kTop + 30);
  SDL_Window* native = SDL_GetWindowFromID(backend->NativeWindowId(hwnd));
  ASSERT_NE(native, nullptr);
  int nx = 0;
  int ny = 0;
  SDL_GetWindowPosition(native, &nx, &ny);
  EXPECT_EQ(nx, kLeft + 50);
  EXPECT_EQ(ny, kTop + 30);
}
