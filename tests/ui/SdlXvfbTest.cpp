// The SDL backend on a real X server (run under xvfb-run): a shaped
// borderless window opens, input made by the X server reaches the core as the
// runtime's messages, and a screenshot of the screen shows the window's
// picture. The X client library and its test extension are loaded at run
// time, so the test program needs nothing more at link time.
#include "ui/SdlBackend.h"

#include <SDL.h>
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
#include "os/Encoding.h"
#include "ui/Input.h"
#include "os/MessageTestSupport.h"
#include "gdi/PngWriter.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"
#include "ui/WindowDc.h"
#include "ui/WindowTestSupport.h"
#include "support/ScopedTempDir.h"

// Last: the X headers define macros (True, None, Status ...).
#include "support/XClient.h"
#include "support/WindowManagerProcess.h"

#include <SDL_syswm.h>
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

  // The three ways the X server is told where the pointer goes: an absolute
  // position from an input device (the test extension), a warp (what a touch
  // screen's or a tablet's driver and `xdotool mousemove` do: no input device
  // reports the motion) and a distance (a mouse, `xdotool
  // mousemove_relative`). `from` is where the pointer is.
  enum class Motion { kAbsolute, kWarp, kRelative };
  void MovePointer(Motion kind, POINT from, POINT to) {
    switch (kind) {
      case Motion::kAbsolute: x.Move(to.x, to.y); break;
      case Motion::kWarp: x.Warp(to.x, to.y); break;
      case Motion::kRelative: ASSERT_TRUE(x.MoveBy(to.x - from.x, to.y - from.y)); break;
    }
  }
  static const char* NameOf(Motion kind) {
    switch (kind) {
      case Motion::kAbsolute: return "absolute positions";
      case Motion::kWarp: return "warps";
      default: return "relative moves";
    }
  }

  // A window at (kLeft, kTop), 100 x 80, that drags itself as the main
  // frame does it: press notes the point and takes the capture, moves while
  // captured move the window by the way the pointer went.
  HWND MakeSelfDraggingWindow() {
    wnd = std::make_unique<TestWnd>();
    wnd->hook = [this](TestWnd& w, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
      if (message == WM_LBUTTONDOWN) {
        dragStart.x = GET_X_LPARAM(lParam);
        dragStart.y = GET_Y_LPARAM(lParam);
        w.SetCapture();
      } else if (message == WM_MOUSEMOVE && GetCapture() == w.GetSafeHwnd()) {
        RECT rc;
        w.GetWindowRect(&rc);
        w.SetWindowPos(nullptr, rc.left + GET_X_LPARAM(lParam) - dragStart.x,
                       rc.top + GET_Y_LPARAM(lParam) - dragStart.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else if (message == WM_LBUTTONUP) {
        ReleaseCapture();
      }
      return false;
    };
    return wnd->MakeTop(Rect(kLeft, kTop, kLeft + 100, kTop + 80));
  }

  // Whether the core window's top left corner is there.
  static bool CoreAt(HWND hwnd, int left, int top) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    return rc.left == left && rc.top == top;
  }

  // The X window behind a core window's SDL window; 0 for none.
  Window XWindowOf(HWND hwnd) const {
    SDL_Window* native = SDL_GetWindowFromID(backend->NativeWindowId(hwnd));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (native == nullptr || SDL_GetWindowWMInfo(native, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
  }

  XClient x{kLeft, kTop};
  POINT dragStart{0, 0};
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
  ScopedTempDir dir("vexo-xvfb-");
  ASSERT_FALSE(dir.Path().empty());
  const std::string png = dir.File("screen.png").string();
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
  const HWND hwnd = MakeSelfDraggingWindow();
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

// A press that takes the capture, as the view does for its sliders, knobs
// and the curves' handles, then ten moves 4 pixels apart with the button
// held, then the release: every move reaches the window with the button's
// flag and the pointer's place, whichever way the X server was told of it.
TEST_F(SdlXvfbTest, EveryKindOfPointerMotionReachesTheCapturingWindowDuringADrag) {
  if (!x.HasTestExtension()) GTEST_SKIP() << "the X server has no test extension";
  wnd = std::make_unique<TestWnd>();
  wnd->hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == WM_LBUTTONDOWN) w.SetCapture();
    if (message == WM_LBUTTONUP) ReleaseCapture();
    return false;
  };
  const HWND hwnd = wnd->MakeTop(Rect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
  ASSERT_TRUE(PumpUntil([&] { return backend->HasNativeWindow(hwnd); }));
  int row = 0;
  for (Motion kind : {Motion::kAbsolute, Motion::kWarp, Motion::kRelative}) {
    SCOPED_TRACE(NameOf(kind));
    // Each drag starts elsewhere: its press makes no double click.
    const POINT start{kLeft + 20, kTop + 20 + 30 * row++};
    x.Move(start.x, start.y);
    ASSERT_TRUE(PumpUntil([&] {
      POINT at;
      GetCursorPos(&at);
      return at.x == start.x && at.y == start.y;
    }));
    wnd->messages.clear();
    x.Button(true);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == hwnd; }));
    POINT at = start;
    for (int step = 1; step <= 10; ++step) {
      const POINT to{start.x + 4 * step, start.y};
      ASSERT_NO_FATAL_FAILURE(MovePointer(kind, at, to));
      at = to;
      EXPECT_TRUE(PumpUntil([&] {
        for (const WindowMessage& m : wnd->Of(WM_MOUSEMOVE)) {
          if (m.lParam == MAKELPARAM(to.x - kLeft, to.y - kTop) && (m.wParam & MK_LBUTTON) != 0) return true;
        }
        return false;
      })) << "step " << step;
    }
    x.Button(false);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
    const std::vector<WindowMessage> moves = wnd->Of(WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    // No move goes back to where the drag started.
    EXPECT_EQ(moves.back().lParam, MAKELPARAM(start.x + 40 - kLeft, start.y - kTop));
    ASSERT_EQ(wnd->Of(WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(wnd->Of(WM_LBUTTONUP)[0].lParam, MAKELPARAM(start.x + 40 - kLeft, start.y - kTop));
  }
}

// The main frame's drag of the borderless window: it moves with the pointer
// whichever way the X server was told where the pointer went.
TEST_F(SdlXvfbTest, ABorderlessWindowThatMovesItselfFollowsWarpsAndRelativeMoves) {
  if (!x.HasTestExtension()) GTEST_SKIP() << "the X server has no test extension";
  const HWND hwnd = MakeSelfDraggingWindow();
  ASSERT_TRUE(PumpUntil([&] { return backend->HasNativeWindow(hwnd); }));
  POINT origin{kLeft, kTop};
  for (Motion kind : {Motion::kWarp, Motion::kRelative}) {
    SCOPED_TRACE(NameOf(kind));
    POINT at{origin.x + 20, origin.y + 20};
    x.Move(at.x, at.y);
    x.Button(true);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == hwnd; }));
    for (int step = 1; step <= 5; ++step) {
      const POINT to{at.x + 10, at.y + 6};
      ASSERT_NO_FATAL_FAILURE(MovePointer(kind, at, to));
      at = to;
      EXPECT_TRUE(PumpUntil([&] { return CoreAt(hwnd, origin.x + 10 * step, origin.y + 6 * step); })) << "step " << step;
    }
    x.Button(false);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, origin.x + 50);
    EXPECT_EQ(rc.top, origin.y + 30);
    SDL_Window* native = SDL_GetWindowFromID(backend->NativeWindowId(hwnd));
    ASSERT_NE(native, nullptr);
    int nx = 0;
    int ny = 0;
    SDL_GetWindowPosition(native, &nx, &ny);
    EXPECT_EQ(nx, origin.x + 50);
    EXPECT_EQ(ny, origin.y + 30);
    origin = POINT{rc.left, rc.top};
  }
}

// Dialogs and pop-ups are owned windows: for a window manager each is a
// transient of its owner's window and of the dialog type; the owner and the
// tool windows (menus, drop-down lists) are of the normal type, and a tool
// window is no transient of the owner.
TEST_F(SdlXvfbTest, AnOwnedWindowIsATransientDialogOfItsOwnersWindowForTheWindowManager) {
  TestWnd frame;
  TestWnd dialog;
  TestWnd menu;
  const HWND hFrame = frame.MakeTop(Rect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
  const HWND hDialog = dialog.MakeTop(Rect(kLeft + 20, kTop + 20, kLeft + 80, kTop + 60), WS_POPUP | WS_VISIBLE, hFrame);
  menu.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, "", WS_POPUP | WS_VISIBLE,
                Rect(kLeft + 90, kTop + 20, kLeft + 130, kTop + 60), hFrame, 0);
  const HWND hMenu = menu.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return XWindowOf(hFrame) != 0 && XWindowOf(hDialog) != 0 && XWindowOf(hMenu) != 0; }));
  const Window xFrame = XWindowOf(hFrame);
  EXPECT_EQ(x.PropertyItem(XWindowOf(hDialog), "WM_TRANSIENT_FOR"), xFrame);
  EXPECT_EQ(x.AtomName(x.PropertyItem(XWindowOf(hDialog), "_NET_WM_WINDOW_TYPE")), "_NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_EQ(x.AtomName(x.PropertyItem(xFrame, "_NET_WM_WINDOW_TYPE")), "_NET_WM_WINDOW_TYPE_NORMAL");
  EXPECT_NE(x.PropertyItem(XWindowOf(hMenu), "WM_TRANSIENT_FOR"), xFrame);
  EXPECT_EQ(x.AtomName(x.PropertyItem(XWindowOf(hMenu), "_NET_WM_WINDOW_TYPE")), "_NET_WM_WINDOW_TYPE_NORMAL");
}

namespace {

// A text property's bytes read as its type says: STRING is Latin-1, the
// UTF-8 types are UTF-8; anything else reads as nothing.
std::string PropertyAsUtf8(const std::string& bytes, const std::string& type) {
  if (type == "UTF8_STRING" || type == "UTF-8") return bytes;
  if (type != "STRING") return "<" + type + ">";
  std::string out;
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace

// A window's title (GBK in the core) reaches the window system as the same
// text in both title properties: the newer one (_NET_WM_NAME) and the legacy
// one (WM_NAME) that window managers and tools without the newer one read;
// for the panel and for a dialog owned by it.
TEST_F(SdlXvfbTest, WindowTitlesReadRightInBothTitleProperties) {
  struct Case {
    const char* titleUtf8;
    bool owned;
  };
  const Case cases[] = {{"VEXO模拟运行环境", false}, {"请选择分段点配方", true}, {"选择配方 Select a recipe", true},
                        {"Plain title", true}};
  TestWnd frame;
  const HWND hFrame = frame.MakeTop(Rect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleUtf8);
    TestWnd window;
    window.CreateEx(0, nullptr, GbkFromUtf8(c.titleUtf8), WS_POPUP | WS_VISIBLE,
                    Rect(kLeft + 20, kTop + 20, kLeft + 80, kTop + 60), c.owned ? hFrame : nullptr, 0);
    const HWND hwnd = window.GetSafeHwnd();
    ASSERT_TRUE(PumpUntil([&] { return XWindowOf(hwnd) != 0; }));
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
      std::string bytes;
      std::string type;
      ASSERT_TRUE(x.TextProperty(XWindowOf(hwnd), property, &bytes, &type)) << property;
      EXPECT_EQ(PropertyAsUtf8(bytes, type), c.titleUtf8) << property << " of type " << type;
    }
  }
}

namespace {

// The same on the bare display and under a window manager (openbox).
class SdlMovedXvfbTest : public SdlXvfbTest, public ::testing::WithParamInterface<bool> {
protected:
  // The manager runs before the backend starts, as on a desktop.
  void SetUp() override {
    if (GetParam()) {
      if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
      if (!WindowManagerProcess::Installed()) GTEST_SKIP() << WindowManagerProcess::kProgram << " is not installed";
      ASSERT_TRUE(manager.Start(x)) << "the window manager did not start";
    }
    SdlXvfbTest::SetUp();
  }
  void TearDown() override {
    SdlXvfbTest::TearDown();
    manager.Stop(&x);
  }

  WindowManagerProcess manager;
};

enum class Kind { kPanel, kDialog, kToolWindow };

}  // namespace

// A window that the window system moves (a window manager's drag, another
// client's XMoveWindow as `xdotool windowmove` does it) takes its clicks at
// its new place: the panel, a dialog it owns and a tool window (the run-time
// menu strip, a drop-down list) alike.
TEST_P(SdlMovedXvfbTest, AWindowMovedByTheWindowSystemTakesClicksAtItsNewPlace) {
  constexpr int kDx = 100;
  constexpr int kDy = 50;
  const RECT place = Rect(kLeft, kTop, kLeft + 100, kTop + 80);
  for (Kind kind : {Kind::kPanel, Kind::kDialog, Kind::kToolWindow}) {
    SCOPED_TRACE(kind == Kind::kPanel ? "the panel" : kind == Kind::kDialog ? "a dialog" : "a tool window");
    // The owner lies apart, left of where the window goes.
    TestWnd owner;
    TestWnd moved;
    const HWND hOwner = owner.MakeTop(Rect(10, 10, 110, 90));
    HWND hwnd = nullptr;
    if (kind == Kind::kPanel) {
      hwnd = moved.MakeTop(place);
    } else if (kind == Kind::kDialog) {
      hwnd = moved.MakeTop(place, WS_POPUP | WS_VISIBLE, hOwner);
    } else {
      moved.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, "", WS_POPUP | WS_VISIBLE, place, hOwner, 0);
      hwnd = moved.GetSafeHwnd();
    }
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return XWindowOf(hwnd) != 0 && XWindowOf(hOwner) != 0; }));
    SDL_Window* native = SDL_GetWindowFromID(backend->NativeWindowId(hwnd));
    ASSERT_NE(native, nullptr);
    // A window manager may place a new window a little later.
    ASSERT_TRUE(PumpUntil([&] {
      int nx = 0;
      int ny = 0;
      SDL_GetWindowPosition(native, &nx, &ny);
      return nx == kLeft && ny == kTop;
    }));
    ASSERT_TRUE(x.MoveWindow(XWindowOf(hwnd), kLeft + kDx, kTop + kDy));
    EXPECT_TRUE(PumpUntil([&] { return CoreAt(hwnd, kLeft + kDx, kTop + kDy); }))
        << "the core window stayed where it was";
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 100);
    EXPECT_EQ(rc.bottom - rc.top, 80);
    int nx = 0;
    int ny = 0;
    SDL_GetWindowPosition(native, &nx, &ny);
    EXPECT_EQ(nx, kLeft + kDx);
    EXPECT_EQ(ny, kTop + kDy);

    // A click at the window's new place, right of and below its old one.
    moved.messages.clear();
    owner.messages.clear();
    x.Click(kLeft + kDx + 70, kTop + kDy + 60);
    ASSERT_TRUE(PumpUntil([&] { return !moved.Of(WM_LBUTTONUP).empty(); })) << "the click did not reach the window";
    ASSERT_EQ(moved.Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(moved.Of(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(70, 60));
    EXPECT_EQ(moved.Of(WM_LBUTTONUP)[0].lParam, MAKELPARAM(70, 60));
    EXPECT_TRUE(owner.Of(WM_LBUTTONDOWN).empty());
    moved.DestroyWindow();
    owner.DestroyWindow();
    backend->PumpNow();
    DrainQueue();
  }
}

// After the window system moved it, the window drags itself from its new
// place, and the reports of the places it asked for on the way do not take
// it back.
TEST_P(SdlMovedXvfbTest, AWindowMovedByTheWindowSystemThenDragsItselfFromItsNewPlace) {
  const HWND hwnd = MakeSelfDraggingWindow();
  ASSERT_TRUE(PumpUntil([&] { return XWindowOf(hwnd) != 0; }));
  SDL_Window* native = SDL_GetWindowFromID(backend->NativeWindowId(hwnd));
  ASSERT_NE(native, nullptr);
  auto nativeAt = [native](int left, int top) {
    int nx = 0;
    int ny = 0;
    SDL_GetWindowPosition(native, &nx, &ny);
    return nx == left && ny == top;
  };
  ASSERT_TRUE(PumpUntil([&] { return nativeAt(kLeft, kTop); }));
  const POINT origin{kLeft + 100, kTop + 50};
  ASSERT_TRUE(x.MoveWindow(XWindowOf(hwnd), origin.x, origin.y));
  ASSERT_TRUE(PumpUntil([&] { return CoreAt(hwnd, origin.x, origin.y); })) << "the core window stayed where it was";
  x.Move(origin.x + 20, origin.y + 20);
  x.Button(true);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == hwnd; })) << "the press missed the window";
  for (int step = 1; step <= 5; ++step) {
    x.Move(origin.x + 20 + 10 * step, origin.y + 20 + 6 * step);
    EXPECT_TRUE(PumpUntil([&] { return CoreAt(hwnd, origin.x + 10 * step, origin.y + 6 * step); })) << "step " << step;
  }
  x.Button(false);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
  // Reports still on their way come in; the window stays at the drag's end.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  PumpUntil([&] { return std::chrono::steady_clock::now() >= settle; });
  RECT rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.left, origin.x + 50);
  EXPECT_EQ(rc.top, origin.y + 30);
  EXPECT_TRUE(nativeAt(origin.x + 50, origin.y + 30));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SdlMovedXvfbTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("UnderOpenbox") : std::string("WithoutWindowManager");
                         });
