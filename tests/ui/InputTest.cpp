/*
 * Drives the injected-input functions and checks which window messages come out, in what order and
 * with what parameters. A test makes a window whose hook records mouse and keyboard messages,
 * injects input, which is queued, and then pumps the queue so that the hook runs. The records are
 * compared with the expected sequence. Queue, focus, capture and key state are shared by the
 * thread, so the fixture resets them around a test. A fake clock decides how far apart two clicks
 * are.
 */
#include "ui/Input.h"

#include <gtest/gtest.h>

#include <vector>

#include "os/Clock.h"
#include "os/MessageTestSupport.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

using testsupport::DrainQueue;
using testsupport::Pt;
using testsupport::Rect;
using testsupport::TestWnd;
using testsupport::WindowMessage;

namespace {

// What a handler saw of a message and of the thread's state while it ran.
struct Handled {
  UINT message;
  WPARAM wParam;
  // For mouse messages this packs the position in client coordinates, while pt holds it in screen
  // coordinates.
  LPARAM lParam;
  POINT pt;         // GetMessagePos
  bool shiftDown;   // GetKeyState(VK_SHIFT)
};

// Owns the clock and the records. The hook set by MakeWindow points back at this fixture, so
// windows are locals of the test body and are gone before the fixture is.
class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    ResetInputStateForTests();
    DrainQueue();
  }
  // Focus, capture, key state and queued messages belong to the thread and would otherwise leak
  // into the next test.
  void TearDown() override {
    DrainQueue();
    SetFocus(nullptr);
    ReleaseCapture();
    ResetInputStateForTests();
  }

  // A visible top-level window at (100, 50), 200 x 100, that records input.
  HWND MakeWindow(TestWnd& wnd, const char* className = nullptr) {
    // The hook only watches: it returns false, so the message is not claimed as handled and
    // activation and other processing still take place.
    wnd.hook = [this](TestWnd&, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
      // The key range includes WM_CHAR and the WM_SYSKEY messages, so these appear in the records
      // too.
      if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST)) {
        const DWORD pos = GetMessagePos();
        // The halves of the packed position are read as signed 16-bit values, since screen
        // coordinates can be negative. GetKeyState sets the high bit for a key that is down, which
        // makes the result negative.
        handled.push_back({message, wParam, lParam, Pt(static_cast<std::int16_t>(LOWORD(pos)),
                                                       static_cast<std::int16_t>(HIWORD(pos))),
                           GetKeyState(static_cast<int>(VK_SHIFT)) < 0});
      }
      return false;
    };
    const HWND hwnd = wnd.MakeTop(Rect(100, 50, 300, 150), WS_POPUP | WS_VISIBLE, nullptr, className);
    // Creating and showing the window may queue messages of its own. They are delivered and
    // forgotten here, so a test sees just the input it injects.
    Pump();
    handled.clear();
    return hwnd;
  }

  static void Pump() {
    // Runs until the queue is empty, including messages that handlers add meanwhile.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // Comparing the whole list also catches extra messages and a wrong order, not just missing ones.
  std::vector<UINT> Messages() const {
    std::vector<UINT> ids;
    for (const Handled& h : handled) ids.push_back(h.message);
    return ids;
  }

  // Queues a press and a release at the same clock time; handlers run at the next Pump.
  void Click(POINT at) {
    InjectMouseButton(MouseButton::kLeft, true, at);
    InjectMouseButton(MouseButton::kLeft, false, at);
  }

  // useClock refers to clock, so clock has to be declared first: members are destroyed in reverse
  // order.
  FakeClock clock{0, 0, 5000};
  ScopedClockForTests useClock{clock};
  std::vector<Handled> handled;
};

// CS_DBLCLKS is what makes a window of this class eligible for WM_LBUTTONDBLCLK. A test must
// register the class before it names it in MakeWindow.
WNDCLASS DoubleClickClass() {
  WNDCLASS wc;
  wc.lpszClassName = "InputTestDbl";
  wc.style = CS_DBLCLKS;
  return wc;
}

// The counterpart without CS_DBLCLKS.
WNDCLASS SingleClickClass() {
  WNDCLASS wc;
  wc.lpszClassName = "InputTestNoDbl";
  wc.style = 0;
  return wc;
}

}  // namespace

TEST_F(InputTest, AClickReachesTheWindowUnderTheCursorInClientCoordinates) {
  TestWnd wnd;
  MakeWindow(wnd);
  InjectMouseMove(Pt(150, 70));
  Click(Pt(150, 70));
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // The window's origin is (100, 50), so screen (150, 70) becomes client (50, 20).
  EXPECT_EQ(handled[1].lParam, MAKELPARAM(50, 20));
  EXPECT_EQ(handled[1].wParam, MK_LBUTTON);
  EXPECT_EQ(handled[2].wParam, 0u);  // the button is up in its own release
  EXPECT_EQ(handled[1].pt.x, 150);   // the message's screen position
  EXPECT_EQ(handled[1].pt.y, 70);
  // Nothing under the cursor: nothing queued.
  Click(Pt(10, 10));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(InputTest, ADoubleClickArrivesAsDownUpDoubleClickUp) {
  RegisterWindowClass(DoubleClickClass());
  TestWnd wnd;
  MakeWindow(wnd, "InputTestDbl");
  // The presses are 200 ms and one pixel each way apart, so the second one becomes the double
  // click.
  Click(Pt(120, 60));
  clock.Advance(200);
  Click(Pt(121, 61));  // within the time and the distance
  Pump();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // A third press starts a new click; a late or distant second press too.
  handled.clear();
  // Three plain presses follow. The first comes 100 ms after a completed double click, the second
  // one millisecond past the limit, and the third in time but 9 pixels away (130 - 121).
  clock.Advance(100);
  Click(Pt(121, 61));
  clock.Advance(GetDoubleClickTime() + 1);
  Click(Pt(121, 61));
  clock.Advance(100);
  Click(Pt(130, 61));
  Pump();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                           WM_LBUTTONDOWN, WM_LBUTTONUP}));

  // The right button has its own double click.
  handled.clear();
  InjectMouseButton(MouseButton::kRight, true, Pt(150, 100));
  InjectMouseButton(MouseButton::kRight, false, Pt(150, 100));
  InjectMouseButton(MouseButton::kRight, true, Pt(150, 100));
  InjectMouseButton(MouseButton::kRight, false, Pt(150, 100));
  Pump();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}));
}

// Both clicks share one position and one clock time, so the missing class style is the sole reason
// for the second plain press.
TEST_F(InputTest, WindowsWithoutDoubleClicksGetTwoPresses) {
  RegisterWindowClass(SingleClickClass());
  TestWnd wnd;
  MakeWindow(wnd, "InputTestNoDbl");
  Click(Pt(120, 60));
  Click(Pt(120, 60));
  Pump();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(InputTest, MouseInputGoesToTheCaptureWindowWherever) {
  TestWnd wnd;
  TestWnd other;
  const HWND hwnd = MakeWindow(wnd);
  other.MakeTop(Rect(400, 400, 500, 500));
  Pump();
  // With the capture set, the window at (400, 400) gets nothing although the cursor is over it.
  // The position is still relative to the capture window: 450 - 100 = 350 and 450 - 50 = 400.
  SetCapture(hwnd);
  InjectMouseMove(Pt(450, 450));
  InjectMouseButton(MouseButton::kLeft, false, Pt(450, 450));
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
  EXPECT_EQ(handled[1].lParam, MAKELPARAM(350, 400));  // outside the client area
  EXPECT_TRUE(other.Of(WM_MOUSEMOVE).empty());
}

TEST_F(InputTest, MouseMovesStillQueuedAreMerged) {
  TestWnd wnd;
  MakeWindow(wnd);
  InjectMouseMove(Pt(110, 60));
  InjectMouseMove(Pt(120, 60));
  InjectMouseMove(Pt(130, 60));
  // The first three moves collapse into the last, (130, 60). The press stands between them and the
  // fourth move, which therefore stays separate and keeps its place after the press.
  InjectMouseButton(MouseButton::kLeft, true, Pt(130, 60));
  InjectMouseMove(Pt(140, 60));
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE}));
  EXPECT_EQ(handled[0].lParam, MAKELPARAM(30, 10));
  EXPECT_EQ(handled[2].wParam, MK_LBUTTON);
}

TEST_F(InputTest, KeyMessagesCarryTheScanCodeAndTransitionBits) {
  TestWnd wnd;
  const HWND hwnd = MakeWindow(wnd);
  SetFocus(hwnd);
  InjectKey('A', true);
  InjectKey('A', true);  // auto-repeat
  InjectKey('A', false);
  InjectKey(VK_LEFT, true);
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN}));
  EXPECT_EQ(handled[0].wParam, static_cast<WPARAM>('A'));
  // The low word is the repeat count 1 and bits 16 to 23 are the scan code 0x1E. Bit 30 is added
  // when the key was already down (0x401E0001), bit 31 as well on release (0xC01E0001), and bit 24
  // marks an extended key (0x014B0001).
  EXPECT_EQ(static_cast<std::uint32_t>(handled[0].lParam), 0x001E0001u);
  EXPECT_EQ(static_cast<std::uint32_t>(handled[1].lParam), 0x401E0001u);
  EXPECT_EQ(static_cast<std::uint32_t>(handled[2].lParam), 0xC01E0001u);
  EXPECT_EQ(static_cast<std::uint32_t>(handled[3].lParam), 0x014B0001u);  // extended key
}

TEST_F(InputTest, EachKeyMessageKeepsTheKeyStateOfItsMoment) {
  TestWnd wnd;
  SetFocus(MakeWindow(wnd));
  InjectKey(VK_LSHIFT, true);
  InjectKey('B', true);
  InjectKey('B', false);
  InjectKey(VK_LSHIFT, false);
  InjectKey('C', true);
  // All of it is queued before anything is handled.
  Pump();
  ASSERT_EQ(handled.size(), 5u);
  // The left Shift key arrives under the general code VK_SHIFT.
  EXPECT_EQ(handled[0].wParam, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_TRUE(handled[1].shiftDown);
  EXPECT_TRUE(handled[2].shiftDown);
  // The release of Shift already sees the key as up. GetAsyncKeyState below tells the present
  // state rather than that of the message being handled.
  EXPECT_FALSE(handled[3].shiftDown);
  EXPECT_FALSE(handled[4].shiftDown);
  EXPECT_EQ(GetAsyncKeyState(static_cast<int>(VK_SHIFT)), 0);
}

TEST_F(InputTest, MouseKeyFlagsReportShiftAndControl) {
  TestWnd wnd;
  MakeWindow(wnd);
  InjectKey(VK_CONTROL, true);
  InjectMouseButton(MouseButton::kRight, true, Pt(110, 60));
  // Control is up again before the click is handled, yet the click reports it as held, because the
  // flags belong to the moment of injection.
  InjectKey(VK_CONTROL, false);
  Pump();
  ASSERT_EQ(wnd.Of(WM_RBUTTONDOWN).size(), 1u);
  EXPECT_EQ(wnd.Of(WM_RBUTTONDOWN)[0].wParam, MK_RBUTTON | MK_CONTROL);
}

TEST_F(InputTest, AltKeysAreSystemKeysAndControlKeysQueueTheirCharacters) {
  TestWnd wnd;
  SetFocus(MakeWindow(wnd));
  InjectKey(VK_MENU, true);
  InjectKey('X', true);
  InjectKey('X', false);
  InjectKey(VK_MENU, false);
  // F10 is a system key even without Alt. Enter and Ctrl+C bring a WM_CHAR right after their
  // key-down, while Alt+X brings no character.
  InjectKey(VK_F10, true);
  InjectKey(VK_RETURN, true);
  InjectKey(VK_CONTROL, true);
  InjectKey('C', true);
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYUP, WM_SYSKEYDOWN,
                                           WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_KEYDOWN, WM_CHAR}));
  EXPECT_NE(static_cast<std::uint32_t>(handled[1].lParam) & (1u << 29), 0u);  // Alt down
  EXPECT_EQ(handled[6].wParam, 0x0Du);
  EXPECT_EQ(handled[9].wParam, 3u);  // Ctrl+C
}

TEST_F(InputTest, KeysWithoutAFocusGoToTheActiveWindowAsSystemKeys) {
  TestWnd wnd;
  MakeWindow(wnd);
  SetFocus(nullptr);
  InjectKey('Q', true);
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_SYSKEYDOWN}));
  // Bit 29 stays clear, which tells this system key from one pressed with Alt.
  EXPECT_EQ(static_cast<std::uint32_t>(handled[0].lParam) & (1u << 29), 0u);
}

TEST_F(InputTest, TypedDoubleByteCharactersComeAsTwoCharacterMessages) {
  TestWnd wnd;
  SetFocus(MakeWindow(wnd));
  const char text[] = "a\xD6\xD0";  // "a" and one GBK character
  // The length counts bytes without the terminator. Bytes above 0x7F must arrive as 0xD6 and 0xD0,
  // not sign-extended.
  InjectChars(text, 3);
  Pump();
  const std::vector<WindowMessage> chars = wnd.Of(WM_CHAR);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(chars[1].wParam, 0xD6u);
  EXPECT_EQ(chars[2].wParam, 0xD0u);
}

TEST_F(InputTest, InputForADisabledWindowIsDropped) {
  TestWnd wnd;
  const HWND hwnd = MakeWindow(wnd);
  EnableWindow(hwnd, FALSE);
  Click(Pt(150, 70));
  MSG msg;
  // The click is dropped when injected, so enabling the window later does not bring it back.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EnableWindow(hwnd, TRUE);
  Click(Pt(150, 70));
  Pump();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(InputTest, APressActivatesAnInactiveWindow) {
  TestWnd below;
  TestWnd above;
  const HWND hBelow = MakeWindow(below);
  above.MakeTop(Rect(400, 400, 500, 500));
  Pump();
  // Guards the premise: the window made last has taken the activation, and it lies clear of the
  // click.
  ASSERT_NE(GetActiveWindow(), hBelow);
  Click(Pt(150, 70));
  Pump();
  EXPECT_EQ(GetActiveWindow(), hBelow);
  EXPECT_EQ(GetTopLevelWindows().front(), hBelow);
}

TEST_F(InputTest, ScanCodesOfTheStandardKeyboard) {
  struct Case {
    UINT vk;
    UINT scan;
    bool extended;
  };
  const Case cases[] = {{'A', 0x1E, false},       {'Z', 0x2C, false},         {'1', 0x02, false},
                        {'0', 0x0B, false},       {VK_RETURN, 0x1C, false},   {VK_ESCAPE, 0x01, false},
                        {VK_F1, 0x3B, false},     {VK_F12, 0x58, false},      {VK_DELETE, 0x53, true},
                        {VK_RCONTROL, 0x1D, true}, {VK_NUMPAD5, 0x4C, false}, {VK_SPACE, 0x39, false}};
  for (const Case& c : cases) {
    // Starts with the wrong answer, so a function that leaves the flag unwritten fails the check.
    bool extended = !c.extended;
    EXPECT_EQ(ScanCodeFromVirtualKey(c.vk, &extended), c.scan) << c.vk;
    EXPECT_EQ(extended, c.extended) << c.vk;
  }
}

// A queue that posts have filled (a storm of requests to the window) still
// takes a click: it is handled after what was posted before it.
TEST_F(InputTest, AQueueFullOfPostsStillTakesAClickBehindThem) {
  TestWnd wnd;
  const HWND hwnd = MakeWindow(wnd);
  constexpr UINT kFiller = WM_APP + 7;
  // Posting stops when the queue refuses a message, expected after 10000. The bound of 20000 ends
  // the loop if there is no limit.
  int posted = 0;
  while (posted < 20000 && PostMessage(hwnd, kFiller, 0, 0)) ++posted;
  ASSERT_EQ(posted, 10000);
  Click(Pt(150, 100));
  int fillersBefore = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A filler counts just while no click has been handled. Equality with posted below thus proves
    // that none was overtaken by the click.
    if (msg.message == kFiller && handled.empty()) ++fillersBefore;
    DispatchMessage(&msg);
  }
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(fillersBefore, posted) << "in the order queued";
}
