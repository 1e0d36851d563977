// The SDL backend on SDL's offscreen driver: no display needed.
#include "ui/SdlBackend.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <memory>
#include <string>

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "gdi/GdiObjects.h"
#include "ui/Input.h"
#include "ui/ModalLoop.h"
#include "os/MessageTestSupport.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"
#include "ui/WindowDc.h"
#include "ui/WindowTestSupport.h"

using testsupport::DrainQueue;
using testsupport::Rect;
using testsupport::TestWnd;
using testsupport::WindowMessage;

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// SDL makes no window wider than 16384 pixels, on every driver.
constexpr int kWiderThanSdlMakes = 17000;
// Posted to a modal window before its loop: ends a loop that runs with this.
constexpr UINT kEndLoop = WM_APP + 0x310;
// Differs from -1, the result when no loop ran, so a test can tell the two outcomes apart.
constexpr int kLoopResult = 77;

// Makes a window end its own modal loop on kEndLoop. The message is posted before the loop starts
// and taken inside it; if no loop runs, it stays queued until the test drains it.
void EndLoopOnRequest(TestWnd& w) {
  w.hook = [](TestWnd& self, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != kEndLoop) return false;
    EndModalLoop(self.GetSafeHwnd(), kLoopResult);
    *result = 0;
    return true;
  };
}

// Answers each box by running a window of its own modally, which the
// screen cannot show either.
class UnshownBoxes final : public IMessageBoxBackend {
public:
  // Show runs inside the failed RunModalWindow of another window, and its own box fails as well.
  // If that second failure asked for a box too, Show would be entered again and shown would pass
  // 1.
  int Show(const MessageBoxRequest& request) override {
    ++shown;
    TestWnd box;
    EndLoopOnRequest(box);
    const HWND hBox = box.MakeTop(Rect(0, 0, kWiderThanSdlMakes, 50), WS_POPUP, request.owner);
    PostMessage(hBox, kEndLoop, 0, 0);
    const int answer = RunModalWindow(hBox);
    // A box that could not run gives -1, which is no button, so the default button of the request
    // stands in as the answer.
    return answer > 0 ? answer : GetDefaultButton(request.style);
  }
  int shown = 0;
};

// Gives a test a fresh installed backend and, through MakePaintedWindow, one window with a known
// picture. Tests push SDL events and read window messages, or change the window and read SDL's
// state.
class SdlBackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    // SDL picks its driver when video starts, so this has to be set before the backend is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    InitUiThread();
    ResetInputStateForTests();
    DrainQueue();
    std::string error;
    backend = CSdlBackend::Create(&error);
    // A fatal failure here leaves SetUp before Install uses the null pointer, and the test body is
    // skipped.
    ASSERT_NE(backend, nullptr) << error;
    backend->Install();
  }
  void TearDown() override {
    // The window goes first, while the backend is still there to close its SDL window.
    wnd.reset();
    DrainQueue();
    backend.reset();
    ResetInputStateForTests();
  }

  // A top-level window at (40, 30), 120 x 80: blue with a green square at
  // (10, 10)-(30, 30).
  HWND MakePaintedWindow(const CRgn* shape = nullptr) {
    wnd = std::make_unique<TestWnd>();
    wnd->hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
      if (message != WM_PAINT) return false;
      // Constructing the paint DC begins the paint and limits drawing to the invalidated part; its
      // end completes the paint, so the same area is not asked for again.
      CPaintDC dc(w.GetSafeHwnd());
      RECT all;
      w.GetClientRect(&all);
      CBrush blue(kBlue);
      CBrush green(kGreen);
      dc.FillRect(&all, &blue);
      const RECT square = Rect(10, 10, 30, 30);
      dc.FillRect(&square, &green);
      *result = 0;
      return true;
    };
    const HWND hwnd = wnd->MakeTop(Rect(40, 30, 160, 110), WS_POPUP);
    // The region is set while the window is still hidden, so the window is shaped from its first
    // showing and needs no redraw here.
    if (shape != nullptr) SetWindowRgn(hwnd, shape, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    return hwnd;
  }

  void Pump() {
    // Work in one half of a round can create work for the other: an SDL event becomes a message,
    // and a handled message may change the picture. The last PumpNow takes up what the final batch
    // of messages left.
    for (int i = 0; i < 5; ++i) {
      backend->PumpNow();
      PumpMessages(1000);
    }
    backend->PumpNow();
  }

  // SDL copies the event, so the address of the parameter is enough. A result of 1 means it was
  // queued; 0 means filtered out and a negative value an error. The assertion leaves Push but not
  // the calling test.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  // Coordinates are relative to the SDL window. The event is addressed to wnd, so
  // MakePaintedWindow must have run. The click count stays 1 even for a second press, so a double
  // click has to be recognised without it.
  SDL_Event Button(Uint32 type, Uint8 button, int x, int y) const {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = backend->NativeWindowId(wnd->GetSafeHwnd());
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }

  // No window is named here; the window ID stays zero from the initialisation.
  static SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scan) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    return e;
  }

  // The event holds its text in a fixed array; the copy is cut to fit and is terminated.
  static SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    return e;
  }

  std::unique_ptr<CSdlBackend> backend;
  std::unique_ptr<TestWnd> wnd;
};

}  // namespace

TEST_F(SdlBackendTest, AVisibleTopLevelWindowGetsABorderlessSdlWindowShowingItsPicture) {
  EXPECT_EQ(backend->VideoDriver(), "offscreen");
  const HWND hwnd = MakePaintedWindow();
  ASSERT_TRUE(backend->HasNativeWindow(hwnd));
  SDL_Window* native = SDL_GetWindowFromID(backend->NativeWindowId(hwnd));
  ASSERT_NE(native, nullptr);
  EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_BORDERLESS, 0u);
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(native, &x, &y);
  SDL_GetWindowSize(native, &w, &h);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  CSurface shown;
  ASSERT_TRUE(backend->ReadNativePixels(hwnd, &shown));
  EXPECT_EQ(shown.GetPixel(5, 5), kBlue);
  EXPECT_EQ(shown.GetPixel(20, 20), kGreen);
  // The last pixel of a 120 x 80 picture, which shows that it is complete to its edges.
  EXPECT_EQ(shown.GetPixel(119, 79), kBlue);

  // Moving and hiding follow the core; destroying closes the SDL window.
  MoveWindow(hwnd, 50, 60, 100, 70);
  // The pointer taken before the move is used again, so the window has to be moved and resized in
  // place, not replaced. Hiding keeps it as well; after wnd.reset() below it must not be used.
  SDL_GetWindowPosition(native, &x, &y);
  SDL_GetWindowSize(native, &w, &h);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 70);
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN, 0u);
  wnd.reset();
  EXPECT_FALSE(backend->HasNativeWindow(hwnd));
}

TEST_F(SdlBackendTest, OnlyWhatChangedIsPresentedAgain) {
  const HWND hwnd = MakePaintedWindow();
  // Paint a corner red straight into the retained picture, through a paint.
  wnd->hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    CPaintDC dc(w.GetSafeHwnd());
    RECT all;
    w.GetClientRect(&all);
    CBrush red(RGB(255, 0, 0));
    dc.FillRect(&all, &red);  // clipped to the invalidated corner
    *result = 0;
    return true;
  };
  // Covers x from 100 to 119 and y from 60 to 79. The handler fills the whole client area red, so
  // green at (20, 20) shows that the rest was left alone.
  const RECT corner = Rect(100, 60, 120, 80);
  InvalidateRect(hwnd, &corner, FALSE);
  Pump();
  CSurface shown;
  ASSERT_TRUE(backend->ReadNativePixels(hwnd, &shown));
  EXPECT_EQ(shown.GetPixel(110, 70), RGB(255, 0, 0));
  EXPECT_EQ(shown.GetPixel(20, 20), kGreen);
  // Lies diagonally just outside the corner, so a rectangle one pixel too large would turn it red.
  EXPECT_EQ(shown.GetPixel(99, 59), kBlue);
}

TEST_F(SdlBackendTest, SdlMouseEventsBecomeButtonMessagesWithADoubleClick) {
  const HWND hwnd = MakePaintedWindow();
  wnd->messages.clear();
  // Both left clicks carry a click count of 1 and the same position, yet the second press is
  // expected as WM_LBUTTONDBLCLK.
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 20, 10));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 10));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 20, 10));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 10));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 30, 40));
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = backend->NativeWindowId(hwnd);
  move.motion.x = 31;
  move.motion.y = 41;
  Push(move);
  Pump();
  EXPECT_EQ(wnd->Seen(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                            WM_RBUTTONDOWN, WM_MOUSEMOVE}));
  EXPECT_EQ(wnd->Of(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(20, 10));
  EXPECT_EQ(wnd->Of(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(31, 41));
  // The right button is still held from the event before the move.
  EXPECT_EQ(wnd->Of(WM_MOUSEMOVE)[0].wParam, MK_RBUTTON);
  POINT cursor;
  GetCursorPos(&cursor);
  // The window stands at (40, 30), so the client position (31, 41) is (71, 71) on the screen.
  EXPECT_EQ(cursor.x, 40 + 31);
  EXPECT_EQ(cursor.y, 30 + 41);
  // Ends the press that the test left open.
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 31, 41));
  Pump();
}

TEST_F(SdlBackendTest, SdlKeysAndTextBecomeKeyAndCharacterMessages) {
  const HWND hwnd = MakePaintedWindow();
  SetFocus(hwnd);
  wnd->messages.clear();
  Push(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A));
  // The character of a letter key comes from SDL's text event, not from the key event. Enter sends
  // no such event here, so its WM_CHAR has to come from the key itself.
  Push(Text("a"));
  Push(Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A));
  Push(Key(SDL_KEYDOWN, SDLK_F5, SDL_SCANCODE_F5));
  Push(Key(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER));
  Push(Text("\xE4\xB8\xAD"));  // one Chinese character in UTF-8
  Pump();
  EXPECT_EQ(wnd->Seen(), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_KEYDOWN, WM_CHAR,
                                            WM_CHAR, WM_CHAR}));
  const std::vector<WindowMessage> downs = wnd->Of(WM_KEYDOWN);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>('A'));
  // Repeat count 1 and scan code 0x1E, with the extended, previous-state and release bits clear.
  EXPECT_EQ(static_cast<std::uint32_t>(downs[0].lParam), 0x001E0001u);
  EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>(VK_F5));
  EXPECT_EQ(downs[2].wParam, static_cast<WPARAM>(VK_RETURN));
  EXPECT_NE(static_cast<std::uint32_t>(downs[2].lParam) & (1u << 24), 0u);  // keypad Enter is extended
  const std::vector<WindowMessage> chars = wnd->Of(WM_CHAR);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(chars[1].wParam, 0x0Du);  // from keypad Enter
  const CString gbk = GbkFromUtf8("\xE4\xB8\xAD");
  ASSERT_EQ(gbk.GetLength(), 2);
  // A plain char may be signed, and a byte such as 0xD6 would then widen to a huge value. The cast
  // keeps it comparable with wParam.
  EXPECT_EQ(chars[2].wParam, static_cast<unsigned char>(gbk[0]));
  EXPECT_EQ(chars[3].wParam, static_cast<unsigned char>(gbk[1]));
}

TEST_F(SdlBackendTest, AWindowWithARegionKeepsItForHitTestsWithoutAShapeDriver) {
  CRgn shape;
  // The window is 120 wide, so the region keeps x from 0 to 59 and the press at x = 100 falls
  // outside it. The SDL window remains a full rectangle, so the event does arrive and the hit test
  // has to reject it.
  shape.CreateRectRgn(0, 0, 60, 80);  // the right half is cut away
  const HWND hwnd = MakePaintedWindow(&shape);
  ASSERT_TRUE(backend->HasNativeWindow(hwnd));
  EXPECT_FALSE(backend->IsNativeWindowShaped(hwnd));  // the offscreen driver cannot shape
  wnd->messages.clear();
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 10));  // in the cut-away part
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 10));
  Pump();
  EXPECT_TRUE(wnd->Of(WM_LBUTTONDOWN).empty());
}

TEST_F(SdlBackendTest, ClipboardTextTravelsAsUtf8) {
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \xAD escape.
  const CString text = GbkFromUtf8("\xE4\xB8\xAD" "abc");
  ASSERT_TRUE(SetClipboardText(text));
  char* raw = SDL_GetClipboardText();
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(raw, "\xE4\xB8\xAD" "abc");
  // SDL hands over ownership of the returned string, which has to be released with SDL_free.
  SDL_free(raw);
  CString back;
  ASSERT_TRUE(GetClipboardText(&back));
  EXPECT_EQ(back, text);
}

TEST_F(SdlBackendTest, TheBackendIsReadInsideTheMessageCoresWaits) {
  MakePaintedWindow();
  wnd->messages.clear();
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
  MSG msg;
  // GetMessage polls SDL itself: no explicit pump.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  // The message carries the screen position: 40 + 5 and 30 + 5.
  EXPECT_EQ(msg.pt.x, 45);
  EXPECT_EQ(msg.pt.y, 35);
  DispatchMessage(&msg);
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 5));
  Pump();
}

TEST_F(SdlBackendTest, OnTheOffscreenDriverASleepingThreadWaitsForItsNextMessageWithoutPolling) {
  MakePaintedWindow();
  // INFINITE means that no timer brings the thread back to look at SDL, so an arriving event has
  // to wake it.
  EXPECT_EQ(backend->PollInterval(), INFINITE);
}

// The UI thread sleeps in GetMessage with no timer; another thread's SDL
// event (a click arriving) must end that sleep.
TEST_F(SdlBackendTest, AnEventThatAnotherThreadPushesWakesTheSleepingUiThread) {
  MakePaintedWindow();
  wnd->messages.clear();
  // The kernel's task number names the directory under /proc; the ID on the next line is the one
  // PostThreadMessage takes.
  const pid_t uiTask = static_cast<pid_t>(syscall(SYS_gettid));
  const DWORD uiThread = GetCurrentThreadId();
  const UINT kGiveUp = WM_APP + 0x300;
  std::atomic<bool> clicked{false};
  // Both events are built on the UI thread, so the pusher does not touch the window or the
  // backend.
  const SDL_Event down = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5);
  const SDL_Event up = Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 5);
  std::thread pusher([&] {
    // Once the UI thread is asleep.
    const std::string stat = "/proc/self/task/" + std::to_string(uiTask) + "/stat";
    testsupport::WaitUntil([&] {
      std::ifstream in(stat);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      // The state letter follows the thread name in parentheses. The name may itself contain a
      // parenthesis, so the last one counts: in "77 (test) S 1" it is at index 8 and the state at
      // index 10. S means sleeping.
      const size_t close = text.rfind(')');
      return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    });
    SDL_Event e = down;
    SDL_PushEvent(&e);
    e = up;
    SDL_PushEvent(&e);
    // If the click does not wake the UI thread, this message does, so the test fails instead of
    // hanging in GetMessage.
    if (!testsupport::WaitUntil([&] { return clicked.load(); })) PostThreadMessage(uiThread, kGiveUp, 0, 0);
  });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) && msg.message != kGiveUp) {
    if (msg.message == WM_LBUTTONDOWN) {
      // Releases the pusher from its wait, so that it sends no give-up message and the join below
      // returns soon.
      clicked = true;
      break;
    }
    DispatchMessage(&msg);
  }
  // The thread refers to locals of this test, so it must end before they do.
  pusher.join();
  EXPECT_TRUE(clicked.load());
  Pump();
}

TEST_F(SdlBackendTest, AModalWindowWhoseSdlWindowCannotBeMadeRunsNoLoopAndSaysWhy) {
  CHeadlessMessageBoxes& boxes = GetHeadlessMessageBoxes();
  TestWnd owner;
  const HWND hOwner = owner.MakeTop(Rect(0, 0, 200, 100));
  Pump();
  struct Case {
    const char* name;
    int width;
    bool made;
  };
  // Both cases take the same path apart from the width: 200 pixels can be made, 17000 exceeds
  // SDL's limit.
  for (const Case& c : {Case{"made", 200, true}, Case{"too wide for SDL", kWiderThanSdlMakes, false}}) {
    SCOPED_TRACE(c.name);
    boxes.Reset();
    TestWnd dialog;
    EndLoopOnRequest(dialog);
    const HWND hDialog = dialog.MakeTop(Rect(10, 10, 10 + c.width, 80), WS_POPUP, hOwner);
    SetWindowText(hDialog, GbkFromUtf8("配方编辑"));
    PostMessage(hDialog, kEndLoop, 0, 0);
    const int result = RunModalWindow(hDialog);
    // Holds either way: the owner is enabled again whether the loop ran or was refused.
    EXPECT_TRUE(IsWindowEnabled(hOwner));
    EXPECT_FALSE(IsWindowVisible(hDialog));
    const auto records = boxes.GetRecords();
    CString reason;
    if (c.made) {
      EXPECT_EQ(result, kLoopResult);
      EXPECT_TRUE(records.empty());
      EXPECT_FALSE(GetNativeWindowFailure(hDialog, &reason));
      EXPECT_TRUE(backend->HasNativeWindow(hDialog));
    } else {
      EXPECT_EQ(result, -1) << "no loop ran";
      EXPECT_FALSE(backend->HasNativeWindow(hDialog));
      // The reason kept for the window is the same text that ends the message in the box.
      ASSERT_TRUE(GetNativeWindowFailure(hDialog, &reason));
      EXPECT_STREQ(reason, "Window is too large.");
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].owner, hOwner);
      EXPECT_TRUE(records[0].ownerDisabled) << "modal over the owner";
      EXPECT_EQ(records[0].style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
      EXPECT_STREQ(records[0].text, GbkFromUtf8("窗口打开失败!\n配方编辑: Window is too large."));
    }
    // The end request that no loop took.
    DrainQueue();
  }
}

TEST_F(SdlBackendTest, ABoxThatCannotBeShownEitherIsAskedForOnce) {
  UnshownBoxes unshown;
  SetMessageBoxBackend(&unshown);
  TestWnd owner;
  const HWND hOwner = owner.MakeTop(Rect(0, 0, 200, 100));
  TestWnd dialog;
  EndLoopOnRequest(dialog);
  const HWND hDialog = dialog.MakeTop(Rect(0, 0, kWiderThanSdlMakes, 80), WS_POPUP, hOwner);
  PostMessage(hDialog, kEndLoop, 0, 0);
  // The dialog fails and Show is called; its box fails too and is answered with the default
  // button. Control returns here with -1, since the answer to the box does not become the dialog's
  // result.
  EXPECT_EQ(RunModalWindow(hDialog), -1);
  // Has to come before unshown goes out of scope, as the backend was registered by address.
  SetMessageBoxBackend(nullptr);
  EXPECT_EQ(unshown.shown, 1);
  EXPECT_TRUE(IsWindowEnabled(hOwner));
  // Removes the end request posted to the dialog, which no loop took.
  DrainQueue();
}
