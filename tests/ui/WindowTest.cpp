/*
 * Exercises the window core by creating windows, changing them through Win32-style calls and
 * comparing the resulting messages, stacking, focus and pixels with exact values. A TestWnd
 * records the messages it gets, and its hook can answer one itself by setting the result and
 * returning true. Painting happens only when messages are pumped, so picture tests invalidate,
 * pump with PumpAll and then read the composed pixels with GetWindowPicture. Focus, capture, input
 * state and the message queue are shared by the tests, so the fixture clears them around each one.
 * One test installs a recording screen backend and takes it out again at its end.
 */
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "os/Clock.h"
#include "gdi/Dc.h"
#include "os/MessageTestSupport.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "ui/WindowDc.h"
#include "ui/WindowTestSupport.h"

using testsupport::DrainQueue;
using testsupport::Pt;
using testsupport::Rect;
using testsupport::TestWnd;

namespace {

// An id in the application range, so a posted ping in a pumped list cannot be mistaken for one of
// the system messages.
constexpr UINT kPing = WM_APP + 0x200;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The windows are locals of the test bodies, so they are already destroyed when TearDown runs;
// what it drains and clears is what their end left behind.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    ResetInputStateForTests();
    DrainQueue();
  }
  void TearDown() override {
    DrainQueue();
    SetFocus(nullptr);
    ReleaseCapture();
  }
};

// Takes every queued message and dispatches it; the ids in order.
std::vector<UINT> PumpAll() {
  std::vector<UINT> ids;
  MSG msg;
  // WM_PAINT is made anew as long as a window has an invalid part, so a window that never
  // validates would keep this loop going; the limit of 1000 ends it and lets the comparison fail
  // instead.
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    // The id is noted before the dispatch, so the list shows the order of retrieval, not that of
    // messages sent directly from inside a handler.
    ids.push_back(msg.message);
    DispatchMessage(&msg);
  }
  return ids;
}

// A window that paints its whole client area in one colour.
void PaintIn(TestWnd& wnd, COLORREF color, std::vector<RECT>* painted = nullptr) {
  // The hook keeps the pointer, not a copy of the list, so the list has to outlive the window's
  // painting. Setting a new hook invalidates nothing: the new colour shows only where a later
  // paint reaches.
  wnd.hook = [color, painted](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    // The paint DC validates the window when it goes out of scope, and it clips to the invalid
    // region. Filling the whole client area below therefore changes only the invalid pixels.
    CPaintDC dc(w.GetSafeHwnd());
    // The bounding box of the invalid region, which can cover more than the region itself.
    if (painted != nullptr) painted->push_back(dc.m_ps.rcPaint);
    RECT client;
    w.GetClientRect(&client);
    CBrush brush(color);
    dc.FillRect(&client, &brush);
    *result = 0;
    return true;
  };
}

}  // namespace

// The front of the list is the top of the stack. Raising an owner has to raise what it owns too,
// or a dialog could end up hidden behind its frame.
TEST_F(WindowTest, TopLevelWindowsStackNewestFirstAndOwnedWindowsStayAboveTheirOwner) {
  TestWnd frame;
  TestWnd dialog;
  TestWnd other;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 100, 100));
  const HWND hDialog = dialog.MakeTop(Rect(10, 10, 50, 50), WS_POPUP | WS_VISIBLE, hFrame);
  const HWND hOther = other.MakeTop(Rect(20, 20, 60, 60));
  std::vector<HWND> order = GetTopLevelWindows();
  // Guards the three indexed reads below and in the second round.
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], hOther);
  EXPECT_EQ(GetWindow(hDialog, GW_OWNER), hFrame);
  EXPECT_EQ(GetParent(hDialog), hFrame);  // a top-level window's parent is its owner

  BringWindowToTop(hFrame);  // the owner comes up with its owned window above it
  order = GetTopLevelWindows();
  EXPECT_EQ(order[0], hDialog);
  EXPECT_EQ(order[1], hFrame);
  EXPECT_EQ(order[2], hOther);
  // Previous means one step nearer the top and next one step nearer the bottom, so the frame
  // between the dialog and the other window sees one on each side.
  EXPECT_EQ(GetWindow(hFrame, GW_HWNDPREV), hDialog);
  EXPECT_EQ(GetWindow(hFrame, GW_HWNDNEXT), hOther);
}

// Children are added at the back of their list, the reverse of top-level windows, where the newest
// comes first.
TEST_F(WindowTest, ChildrenStackInCreationOrderAndAreFoundById) {
  TestWnd parent;
  TestWnd first;
  TestWnd second;
  const HWND hParent = parent.MakeTop(Rect(0, 0, 100, 100));
  const HWND h1 = first.MakeChild(hParent, Rect(0, 0, 10, 10), 101);
  const HWND h2 = second.MakeChild(hParent, Rect(0, 0, 10, 10), 102);
  EXPECT_EQ(GetChildWindows(hParent), (std::vector<HWND>{h1, h2}));
  EXPECT_EQ(GetWindow(hParent, GW_CHILD), h1);
  EXPECT_EQ(GetWindow(h1, GW_HWNDNEXT), h2);
  EXPECT_EQ(GetDlgItem(hParent, 102), h2);
  EXPECT_EQ(GetDlgCtrlID(h1), 101);
  EXPECT_EQ(GetParent(h2), hParent);
  EXPECT_EQ(GetAncestor(h2, GA_ROOT), hParent);
  EXPECT_TRUE(IsChild(hParent, h2));
  EXPECT_FALSE(IsChild(h1, h2));
  // The two flags make the zero position and size ignored, so only the order changes: {h1, h2}
  // becomes {h2, h1}.
  SetWindowPos(h2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetChildWindows(hParent), (std::vector<HWND>{h2, h1}));
}

TEST_F(WindowTest, CreationSendsCreateSizeMoveAndCanBeRefused) {
  TestWnd wnd;
  // Without WS_VISIBLE there is no showing, activation or focus, so the list holds just the
  // creation messages. The size is 25 - 5 = 20 by 46 - 6 = 40.
  wnd.MakeTop(Rect(5, 6, 25, 46), WS_POPUP);
  EXPECT_EQ(wnd.Seen(), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(wnd.Of(WM_SIZE)[0].lParam, MAKELPARAM(20, 40));
  EXPECT_FALSE(IsWindowVisible(wnd.GetSafeHwnd()));

  TestWnd refused;
  refused.hook = [](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT* result) {
    // A result of -1 from WM_CREATE refuses the window: the caller gets null, and the half-made
    // window still receives its two destroy messages, but no size or move.
    if (message != WM_CREATE) return false;
    *result = -1;
    return true;
  };
  EXPECT_EQ(refused.MakeTop(Rect(0, 0, 10, 10)), nullptr);
  EXPECT_EQ(refused.Seen(), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

// A handler of WM_DESTROY can still reach the window's children, and WM_NCDESTROY is the last
// message, sent when they are gone.
TEST_F(WindowTest, DestroyingTellsTheWindowBeforeItsChildrenAndEndsOwnedWindowsFirst) {
  std::vector<std::pair<int, UINT>> log;
  // Makes a hook that only watches: it returns false, so the normal handling still runs. The
  // number is copied into each hook, while the log is shared so that the order across windows can
  // be seen.
  auto record = [&log](int who) {
    return [&log, who](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message == WM_DESTROY || message == WM_NCDESTROY) log.emplace_back(who, message);
      return false;
    };
  };
  TestWnd frame;
  TestWnd child;
  TestWnd owned;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 100, 100));
  const HWND hChild = child.MakeChild(hFrame, Rect(0, 0, 10, 10));
  const HWND hOwned = owned.MakeTop(Rect(0, 0, 10, 10), WS_POPUP | WS_VISIBLE, hFrame);
  frame.hook = record(1);
  child.hook = record(2);
  owned.hook = record(3);
  EXPECT_TRUE(DestroyWindow(hFrame));
  EXPECT_FALSE(IsWindow(hFrame));
  EXPECT_FALSE(IsWindow(hChild));
  EXPECT_FALSE(IsWindow(hOwned));
  EXPECT_EQ(frame.GetSafeHwnd(), nullptr);
  // The owned window (3) ends completely before the frame (1) hears anything. The frame's
  // WM_DESTROY then comes before the child's pair (2), and its WM_NCDESTROY closes the sequence.
  const std::vector<std::pair<int, UINT>> expected{
      {3, WM_DESTROY}, {3, WM_NCDESTROY}, {1, WM_DESTROY}, {2, WM_DESTROY}, {2, WM_NCDESTROY}, {1, WM_NCDESTROY}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(std::find(GetTopLevelWindows().begin(), GetTopLevelWindows().end(), hFrame),
            GetTopLevelWindows().end());
}

TEST_F(WindowTest, DeletingTheObjectDestroysTheWindow) {
  // Kept outside the block so that the handle can still be asked about once its object is gone; a
  // dead handle answers false and is no error.
  HWND hwnd = nullptr;
  {
    TestWnd wnd;
    hwnd = wnd.MakeTop(Rect(0, 0, 10, 10));
    ASSERT_TRUE(IsWindow(hwnd));
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

// Each window's rectangle is relative to its parent's client area, so a screen position is the sum
// of the origins up the tree: for the grandchild 100 + 10 + 5 = 115 and 50 + 20 + 5 = 75.
TEST_F(WindowTest, ClientAndScreenCoordinatesFollowTheTree) {
  TestWnd top;
  TestWnd child;
  TestWnd grandChild;
  const HWND hTop = top.MakeTop(Rect(100, 50, 400, 350));
  const HWND hChild = child.MakeChild(hTop, Rect(10, 20, 110, 120));
  const HWND hGrand = grandChild.MakeChild(hChild, Rect(5, 5, 25, 15));
  POINT p = Pt(1, 2);
  ClientToScreen(hGrand, &p);
  EXPECT_EQ(p.x, 100 + 10 + 5 + 1);
  EXPECT_EQ(p.y, 50 + 20 + 5 + 2);
  // The point now holds screen coordinates (116, 77); less the child's origin (110, 70) that gives
  // (6, 7).
  ScreenToClient(hChild, &p);
  EXPECT_EQ(p.x, 5 + 1);
  EXPECT_EQ(p.y, 5 + 2);
  RECT rc;
  GetWindowRect(hGrand, &rc);
  EXPECT_EQ(rc, Rect(115, 75, 135, 85));
  GetClientRect(hGrand, &rc);
  EXPECT_EQ(rc, Rect(0, 0, 20, 10));
  POINT pts[1] = {Pt(0, 0)};
  // Mapping to an ancestor adds only the origins in between: 10 + 5 = 15 and 20 + 5 = 25.
  MapWindowPoints(hGrand, hTop, pts, 1);
  EXPECT_EQ(pts[0].x, 15);
  EXPECT_EQ(pts[0].y, 25);
  // A null window is the screen.
  POINT onScreen[1] = {Pt(1, 2)};
  MapWindowPoints(hGrand, nullptr, onScreen, 1);
  EXPECT_EQ(onScreen[0].x, 100 + 10 + 5 + 1);
  EXPECT_EQ(onScreen[0].y, 50 + 20 + 5 + 2);
  POINT fromScreen[1] = {Pt(116, 77)};
  MapWindowPoints(nullptr, hChild, fromScreen, 1);
  EXPECT_EQ(fromScreen[0].x, 6);
  EXPECT_EQ(fromScreen[0].y, 7);
}

TEST_F(WindowTest, PaintComesAfterOtherMessagesOnceWithTheUnionOfTheInvalidatedParts) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 100, 100));
  PumpAll();  // the first paint after showing
  // Forgets the creation and first paint, so that the check for erasing at the end sees only what
  // follows.
  wnd.messages.clear();
  std::vector<bool> visible;
  std::vector<RECT> painted;
  wnd.hook = [&](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    CPaintDC dc(w.GetSafeHwnd());
    painted.push_back(dc.m_ps.rcPaint);
    // Asked while painting, since the clip belongs to this DC. The point (30, 30) lies inside the
    // bounding box but in neither invalidated square, so it must be clipped away.
    visible = {dc.PtVisible(15, 15) != 0, dc.PtVisible(30, 30) != 0, dc.PtVisible(55, 55) != 0};
    *result = 0;
    return true;
  };
  const RECT a = Rect(10, 10, 20, 20);
  const RECT b = Rect(50, 50, 60, 60);
  InvalidateRect(hwnd, &a, FALSE);
  PostMessage(hwnd, kPing, 1, 0);
  InvalidateRect(hwnd, &b, FALSE);
  InjectMouseMove(Pt(-50, -50));  // over nothing: no input message
  PostMessage(hwnd, kPing, 2, 0);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update));
  EXPECT_EQ(update, Rect(10, 10, 60, 60));

  // The first invalidation came before both pings, yet the paint comes last and once: it is made
  // from the invalid region when no posted message is left.
  EXPECT_EQ(PumpAll(), (std::vector<UINT>{kPing, kPing, WM_PAINT}));
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0], Rect(10, 10, 60, 60));
  EXPECT_EQ(visible, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(wnd.Of(WM_ERASEBKGND).empty());  // nothing asked for erasing
  EXPECT_FALSE(GetUpdateRect(hwnd, &update));
}

// Unlike a posted message, a paint is not used up by PM_REMOVE. It goes away only when the invalid
// region does, which is why the second peek finds it again.
TEST_F(WindowTest, PeekingLeavesThePaintUntilThePaintingValidates) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 40, 40));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  ASSERT_TRUE(PeekMessage(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  DispatchMessage(&msg);  // the default painting validates
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowTest, AHandlerThatDoesNotPaintIsValidatedInsteadOfLoopingForever) {
  TestWnd wnd;
  wnd.hook = [](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    *result = 0;
    return true;
  };
  wnd.MakeTop(Rect(0, 0, 40, 40));
  // The hook claims the message without opening a paint DC, so the window stays invalid unless the
  // core validates it after the dispatch. A paint that kept coming back would use up the limit of
  // 100.
  EXPECT_EQ(PumpMessages(100), 1);
}

TEST_F(WindowTest, EraseIsAskedForWhenInvalidatedWithErase) {
  WNDCLASS wc;
  wc.lpszClassName = "WindowTestGrey";
  wc.hasBackground = true;
  // The grey comes only from the class's background, as no hook paints here; finding it in the
  // last pixel (29, 29) shows that erasing covers the whole client area.
  wc.hbrBackground = RGB(0x80, 0x80, 0x80);
  ASSERT_TRUE(RegisterWindowClass(wc));
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 30, 30), WS_POPUP | WS_VISIBLE, nullptr, "WindowTestGrey");
  PumpAll();
  EXPECT_EQ(wnd.Of(WM_ERASEBKGND).size(), 1u);  // showing erases
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(hwnd, &picture));
  EXPECT_EQ(picture.GetPixel(29, 29), RGB(0x80, 0x80, 0x80));

  const RECT r = Rect(0, 0, 5, 5);
  InvalidateRect(hwnd, &r, TRUE);
  PumpAll();
  // The recorded messages were not cleared, so this is the erase of the showing plus the one asked
  // for with TRUE.
  EXPECT_EQ(wnd.Of(WM_ERASEBKGND).size(), 2u);
}

// A window whose picture cannot grow (its pixels cannot be had) keeps its
// size and its picture; one that cannot have a picture at all stays hidden.
TEST_F(WindowTest, AWindowWhosePictureCannotBeHadKeepsItsSizeAndPictureOrStaysHidden) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 40, 30));
  PaintIn(wnd, kRed);
  PumpAll();
  // The new picture would need 10,000,000,000 pixels. The exception has to leave the window as it
  // was: the checks below find the old size, the old picture and its red corner pixel.
  EXPECT_THROW(SetWindowPos(hwnd, nullptr, 0, 0, 100000, 100000, SWP_NOMOVE | SWP_NOZORDER), std::bad_alloc);
  RECT client;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 40);
  EXPECT_EQ(client.bottom, 30);
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(hwnd, &picture));
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.Height(), 30);
  EXPECT_EQ(picture.GetPixel(39, 29), kRed);

  TestWnd huge;
  // Created hidden, the window needs no picture yet, so creation succeeds and the failure comes
  // when it is shown.
  const HWND hHuge = huge.MakeTop(Rect(0, 0, 100000, 100000), WS_POPUP);
  EXPECT_THROW(ShowWindow(hHuge, SW_SHOW), std::bad_alloc);
  EXPECT_FALSE(IsWindowVisible(hHuge));
}

TEST_F(WindowTest, PixelsOutsideThePaintedRegionAreKept) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 50, 50));
  PaintIn(wnd, kRed);
  PumpAll();
  // Only the hook changes here; the red pixels stay until something is invalidated.
  PaintIn(wnd, kBlue);
  const RECT small = Rect(10, 10, 20, 20);
  InvalidateRect(hwnd, &small, FALSE);
  PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(hwnd, &picture));
  EXPECT_EQ(picture.GetPixel(15, 15), kBlue);
  // The rectangle includes its left and top edges but not its right and bottom ones, so (9, 9) and
  // (20, 20) are the nearest diagonal neighbours outside it and keep the red.
  EXPECT_EQ(picture.GetPixel(9, 9), kRed);
  EXPECT_EQ(picture.GetPixel(20, 20), kRed);
  EXPECT_EQ(picture.GetPixel(49, 49), kRed);
}

TEST_F(WindowTest, ThePictureComposesVisibleChildrenOverTheirParent) {
  TestWnd top;
  TestWnd child;
  TestWnd hidden;
  const HWND hTop = top.MakeTop(Rect(0, 0, 60, 60));
  const HWND hChild = child.MakeChild(hTop, Rect(10, 10, 30, 30));
  // Passing WS_CHILD alone leaves out WS_VISIBLE, so this child exists but takes no part in the
  // picture.
  hidden.MakeChild(hTop, Rect(40, 40, 50, 50), 0, WS_CHILD);
  PaintIn(top, kRed);
  PaintIn(child, kBlue);
  PaintIn(hidden, kWhite);
  PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(hTop, &picture));
  EXPECT_EQ(picture.GetPixel(5, 5), kRed);
  EXPECT_EQ(picture.GetPixel(10, 10), kBlue);
  // The child covers 10 up to but not including 30, so (29, 29) is its last pixel and (30, 30) is
  // the parent's again.
  EXPECT_EQ(picture.GetPixel(29, 29), kBlue);
  EXPECT_EQ(picture.GetPixel(30, 30), kRed);
  EXPECT_EQ(picture.GetPixel(45, 45), kRed);  // the hidden child is not shown

  // Invalidating the parent does not paint over the child.
  InvalidateRect(hTop, nullptr, FALSE);
  PumpAll();
  ASSERT_TRUE(GetWindowPicture(hTop, &picture));
  EXPECT_EQ(picture.GetPixel(15, 15), kBlue);
  // Moving the child uncovers the parent's own pixels.
  MoveWindow(hChild, 0, 40, 20, 20);
  PumpAll();
  ASSERT_TRUE(GetWindowPicture(hTop, &picture));
  // The point (15, 15) was under the child's old place, while (5, 45) lies in its new one, from
  // (0, 40) to (20, 60).
  EXPECT_EQ(picture.GetPixel(15, 15), kRed);
  EXPECT_EQ(picture.GetPixel(5, 45), kBlue);
}

TEST_F(WindowTest, HiddenWindowsAreNotPaintedAndShowingInvalidatesAll) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 20, 20), WS_POPUP);
  InvalidateRect(hwnd, nullptr, TRUE);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // ShowWindow returns whether the window was visible before, not whether the call worked: false
  // here, true for the hiding below.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_EQ(wnd.Of(WM_SHOWWINDOW).size(), 1u);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update));
  EXPECT_EQ(update, Rect(0, 0, 20, 20));
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowTest, ResizingInvalidatesTheNewPartOrAllWithRedrawStyles) {
  TestWnd plain;
  const HWND hPlain = plain.MakeTop(Rect(0, 0, 20, 20));
  PumpAll();
  // Growing from 20 to 30 wide leaves the old pixels valid, so only the strip from x = 20 to 30
  // needs painting. The class with the redraw styles below gets its whole area invalidated by the
  // same change.
  SetWindowPos(hPlain, nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hPlain, &update));
  EXPECT_EQ(update, Rect(20, 0, 30, 20));

  WNDCLASS wc;
  wc.lpszClassName = "WindowTestRedraw";
  wc.style = CS_HREDRAW | CS_VREDRAW;
  RegisterWindowClass(wc);
  TestWnd redraw;
  const HWND hRedraw = redraw.MakeTop(Rect(0, 0, 20, 20), WS_POPUP | WS_VISIBLE, nullptr, "WindowTestRedraw");
  PumpAll();
  SetWindowPos(hRedraw, nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(GetUpdateRect(hRedraw, &update));
  EXPECT_EQ(update, Rect(0, 0, 30, 20));
}

TEST_F(WindowTest, PositionChangesReachTheWindowAsMoveAndSize) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 20, 20));
  wnd.messages.clear();
  // The size is the same as before, so a move is reported but no WM_SIZE.
  MoveWindow(hwnd, 5, 6, 20, 20);
  EXPECT_EQ(wnd.Seen(), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_MOVE}));
  wnd.messages.clear();
  // Nothing moves or resizes, but the frame-changed flag still makes the window hear its unchanged
  // size. The same call without that flag, below, sends nothing.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(wnd.Seen(), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_SIZE}));
  EXPECT_EQ(wnd.Of(WM_SIZE)[0].lParam, MAKELPARAM(20, 20));
  wnd.messages.clear();
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(wnd.Seen().empty());
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocusAndActivatesTheTopLevelWindow) {
  TestWnd a;
  TestWnd b;
  TestWnd child;
  const HWND hA = a.MakeTop(Rect(0, 0, 10, 10));
  const HWND hB = b.MakeTop(Rect(0, 0, 10, 10));
  const HWND hChild = child.MakeChild(hA, Rect(0, 0, 5, 5));
  EXPECT_EQ(GetActiveWindow(), hB);  // shown last
  EXPECT_EQ(GetFocus(), hB);
  a.messages.clear();
  b.messages.clear();
  // Focus on a child works on its whole top-level window: that window is activated and raised to
  // the front, and the formerly active one is told it lost both focus and activation.
  SetFocus(hChild);
  EXPECT_EQ(GetActiveWindow(), hA);
  EXPECT_EQ(GetFocus(), hChild);
  ASSERT_EQ(b.Of(WM_KILLFOCUS).size(), 1u);
  ASSERT_EQ(b.Of(WM_ACTIVATE).size(), 1u);
  EXPECT_EQ(LOWORD(b.Of(WM_ACTIVATE)[0].wParam), WA_INACTIVE);
  ASSERT_EQ(child.Of(WM_SETFOCUS).size(), 1u);
  EXPECT_EQ(GetTopLevelWindows().front(), hA);

  // Destroying the focus hands it to the parent.
  child.DestroyWindow();
  EXPECT_EQ(GetFocus(), hA);
  // Disabling a window with the focus takes the focus away.
  EXPECT_FALSE(EnableWindow(hA, FALSE));
  EXPECT_EQ(GetFocus(), nullptr);
  // EnableWindow returns whether the window was disabled before, hence false for the earlier call
  // and true for this one.
  EXPECT_TRUE(EnableWindow(hA, TRUE));
  ASSERT_EQ(a.Of(WM_ENABLE).size(), 2u);
  EXPECT_EQ(a.Of(WM_ENABLE)[0].wParam, static_cast<WPARAM>(FALSE));
}

// Activation follows the owner link, so closing a dialog leaves the keyboard with the frame it
// belongs to.
TEST_F(WindowTest, HidingTheActiveWindowActivatesItsOwner) {
  TestWnd frame;
  TestWnd dialog;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 10, 10));
  const HWND hDialog = dialog.MakeTop(Rect(0, 0, 10, 10), WS_POPUP | WS_VISIBLE, hFrame);
  EXPECT_EQ(GetActiveWindow(), hDialog);
  ShowWindow(hDialog, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), hFrame);
  EXPECT_EQ(GetFocus(), hFrame);
}

// What the core tells a screen backend about activation and focus.
class FocusRecordingBackend final : public testsupport::QuietBackend {
public:
  // Both notices go into one list because either one hands over the keyboard; the tests can tell
  // which window got it and in what order, but not by which call.
  void OnTopLevelActivated(HWND hwnd) override { keyboardTo.push_back(hwnd); }
  void OnTopLevelFocused(HWND hwnd) override { keyboardTo.push_back(hwnd); }
  // The top-level windows handed the display's keyboard, in order.
  std::vector<HWND> keyboardTo;
};

TEST_F(WindowTest, TheWindowThatTakesTheFocusAgainIsHandedTheDisplaysKeyboard) {
  FocusRecordingBackend backend;
  SetWindowBackend(&backend);
  TestWnd frame;
  TestWnd view;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 100, 100));
  const HWND hView = view.MakeChild(hFrame, Rect(0, 0, 50, 50));
  SetFocus(hView);
  // The first SetFocus did change the focus and was recorded; clearing here leaves only what the
  // repeated call does.
  backend.keyboardTo.clear();
  view.messages.clear();
  // A press on the view that has our focus already: nothing changes for the
  // windows, but the display's keyboard, which a closed pop-up may have taken
  // along, comes back.
  SetFocus(hView);
  EXPECT_TRUE(view.Of(WM_SETFOCUS).empty());
  // The display knows only top-level windows, so the frame is named, although the view inside it
  // has the focus.
  EXPECT_EQ(backend.keyboardTo, std::vector<HWND>{hFrame});

  // A box that ended while its owner was still disabled: the owner enabled
  // again takes the activation and the keyboard, as nothing else is active.
  EnableWindow(hFrame, FALSE);
  // With no active window, enabling the frame may claim the activation; the second half of the
  // test shows that it may not while another window has it.
  SetActiveWindow(nullptr);
  backend.keyboardTo.clear();
  EnableWindow(hFrame, TRUE);
  EXPECT_EQ(GetActiveWindow(), hFrame);
  EXPECT_EQ(GetFocus(), hFrame);
  // Only the first entry is checked, since activation and focus may each add one.
  EXPECT_EQ(backend.keyboardTo.front(), hFrame);
  // While another window is active, enabling takes nothing from it.
  TestWnd other;
  const HWND hOther = other.MakeTop(Rect(0, 0, 10, 10));
  EnableWindow(hFrame, FALSE);
  EnableWindow(hFrame, TRUE);
  EXPECT_EQ(GetActiveWindow(), hOther);
  // The backend is a local, so the core has to let go of it before it goes out of scope.
  SetWindowBackend(nullptr);
}

TEST_F(WindowTest, CaptureChangesAreAnnounced) {
  TestWnd a;
  TestWnd b;
  const HWND hA = a.MakeTop(Rect(0, 0, 10, 10));
  const HWND hB = b.MakeTop(Rect(0, 0, 10, 10));
  // SetCapture returns the window that had the capture before, null at first. The loser is told,
  // with the new holder in lParam.
  EXPECT_EQ(SetCapture(hA), nullptr);
  EXPECT_EQ(SetCapture(hB), hA);
  ASSERT_EQ(a.Of(WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(a.Of(WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(hB));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(b.Of(WM_CAPTURECHANGED).size(), 1u);
  // A window that is hidden loses the capture.
  SetCapture(hA);
  ShowWindow(hA, SW_HIDE);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, WindowsAboveAreListedTopmostFirstForTheUiThreadOnly) {
  TestWnd frame;
  TestWnd popup1;
  TestWnd popup2;
  TestWnd below;
  const HWND hBelow = below.MakeTop(Rect(0, 0, 10, 10));
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 10, 10));
  const HWND h1 = popup1.MakeTop(Rect(0, 0, 10, 10), WS_POPUP | WS_VISIBLE, hFrame);
  const HWND h2 = popup2.MakeTop(Rect(0, 0, 10, 10), WS_POPUP, hFrame);  // hidden ones count too
  // A window of another thread above the frame is left out.
  CEvent made(FALSE, TRUE);
  CEvent release(FALSE, TRUE);
  std::atomic<HWND> foreign{nullptr};
  // A window belongs to the thread that creates it. The worker keeps its window until released and
  // destroys it on its own thread, so the window is still there when the list is taken.
  std::thread worker([&] {
    TestWnd wnd;
    foreign = wnd.MakeTop(Rect(0, 0, 10, 10), WS_POPUP);
    made.SetEvent();
    release.Wait();
  });
  ASSERT_EQ(made.Wait(5000), WAIT_OBJECT_0);
  // Has to come before the release: afterwards the foreign window may be gone, and its absence
  // from the list would prove nothing.
  const std::vector<HWND> above = GetWindowsAbove(hFrame, GetCurrentThreadId());
  release.SetEvent();
  worker.join();
  ASSERT_NE(foreign.load(), nullptr);
  // Newest first: h2 was created after h1, so it lies above it.
  EXPECT_EQ(above, (std::vector<HWND>{h2, h1}));
  EXPECT_EQ(std::find(above.begin(), above.end(), hBelow), above.end());
  EXPECT_TRUE(GetWindowsAbove(h2, GetCurrentThreadId()).empty());
}

// What a press on a frame disabled by a modal pop-up brings up: the topmost
// visible, enabled window the frame owns, also through a dialog it owns (a
// keypad over a dialog over the frame); the frame itself without one.
TEST_F(WindowTest, TheLastActivePopupIsTheTopmostUsableWindowTheFrameOwns) {
  TestWnd other;
  TestWnd frame;
  TestWnd dialog;
  TestWnd keypad;
  TestWnd hidden;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 100, 100));
  const HWND hOther = other.MakeTop(Rect(0, 0, 10, 10));
  EXPECT_EQ(GetLastActivePopup(hFrame), hFrame) << "a frame that owns nothing";
  const HWND hDialog = dialog.MakeTop(Rect(10, 10, 50, 50), WS_POPUP | WS_VISIBLE, hFrame);
  const HWND hKeypad = keypad.MakeTop(Rect(20, 20, 40, 40), WS_POPUP | WS_VISIBLE, hDialog);
  const HWND hHidden = hidden.MakeTop(Rect(0, 0, 10, 10), WS_POPUP, hFrame);
  // Puts the hidden window at the very top, so a search that ignored visibility would return it.
  BringWindowToTop(hHidden);
  TestWnd child;
  const HWND hChild = child.MakeChild(hFrame, Rect(0, 0, 10, 10));
  // The steps run in table order and their effects stay: the keypad disabled in one row is still
  // disabled in the next ones, so rows cannot be reordered freely.
  struct Case {
    const char* what;
    std::function<void()> step;
    HWND asked;
    HWND expected;
  };
  const Case cases[] = {
      {"the keypad over the dialog, a hidden window above both", [] {}, hFrame, hKeypad},
      {"asked through a child of the frame", [] {}, hChild, hKeypad},
      {"the dialog asked for its own", [] {}, hDialog, hKeypad},
      {"the keypad disabled by a pop-up of its own", [&] { EnableWindow(hKeypad, FALSE); }, hFrame, hDialog},
      {"the window of another owner is not the frame's", [&] { BringWindowToTop(hOther); }, hFrame, hDialog},
      {"no usable owned window", [&] { ShowWindow(hDialog, SW_HIDE); ShowWindow(hKeypad, SW_HIDE); }, hFrame, hFrame},
  };
  for (const Case& c : cases) {
    c.step();
    EXPECT_EQ(GetLastActivePopup(c.asked), c.expected) << c.what;
  }
  // Asking with null gives null.
  EXPECT_EQ(GetLastActivePopup(nullptr), nullptr);
}

TEST_F(WindowTest, WindowFromPointHonoursTheRegionAndSkipsHiddenAndDisabledChildren) {
  TestWnd top;
  TestWnd enabledChild;
  TestWnd disabledChild;
  const HWND hTop = top.MakeTop(Rect(100, 100, 200, 200));
  const HWND hEnabled = enabledChild.MakeChild(hTop, Rect(0, 0, 50, 50));
  disabledChild.MakeChild(hTop, Rect(50, 50, 100, 100), 0, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  // Screen (110, 110) is client (10, 10), inside the enabled child. Screen (160, 160) is client
  // (60, 60), inside the disabled child, which is passed over in favour of its parent.
  EXPECT_EQ(WindowFromPoint(Pt(110, 110)), hEnabled);
  EXPECT_EQ(WindowFromPoint(Pt(160, 160)), hTop);
  CRgn shape;
  shape.CreateRectRgn(0, 0, 100, 50);  // the lower half is cut away
  // The region is in the window's own coordinates and keeps rows 0 to 49. Client (60, 60) falls
  // outside, so nothing is hit there, while client (60, 20) still hits the window.
  SetWindowRgn(hTop, &shape, FALSE);
  EXPECT_EQ(WindowFromPoint(Pt(160, 160)), nullptr);
  EXPECT_EQ(WindowFromPoint(Pt(160, 120)), hTop);
  CRgn copy;
  EXPECT_EQ(GetWindowRgn(hTop, &copy), SIMPLEREGION);
  ShowWindow(hEnabled, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(Pt(110, 110)), hTop);
}

TEST_F(WindowTest, WindowTextGoesThroughItsMessages) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 10, 10));
  EXPECT_TRUE(SetWindowText(hwnd, "VEXO"));
  EXPECT_EQ(GetWindowText(hwnd), CString("VEXO"));
  EXPECT_EQ(GetWindowTextLength(hwnd), 4);
  EXPECT_EQ(wnd.Of(WM_SETTEXT).size(), 1u);
  EXPECT_EQ(FindWindowByText("VEXO"), hwnd);
  char small[3];
  // The buffer size counts the terminator: three bytes hold two characters and the zero, and the
  // returned length leaves the zero out.
  EXPECT_EQ(SendMessage(hwnd, WM_GETTEXT, sizeof(small), reinterpret_cast<LPARAM>(small)), 2);
  EXPECT_STREQ(small, "VE");
}

TEST_F(WindowTest, ScrollingMovesThePixelsAndInvalidatesWhatIsUncovered) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 40, 40));
  wnd.hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_PAINT) return false;
    CPaintDC dc(w.GetSafeHwnd());
    CBrush red(kRed);
    CBrush blue(kBlue);
    const RECT top = Rect(0, 0, 40, 10);
    const RECT rest = Rect(0, 10, 40, 40);
    dc.FillRect(&top, &red);
    dc.FillRect(&rest, &blue);
    *result = 0;
    return true;
  };
  PumpAll();
  // Moves everything down by 10, so rows 0 to 9 have no source pixels and become the invalid part.
  ScrollWindow(hwnd, 0, 10);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update));
  EXPECT_EQ(update, Rect(0, 0, 40, 10));
  // Drops the pending paint, so the picture read below shows the scrolled pixels and no
  // repainting. The band of rows 0 to 9 is now at 10 to 19, and the blue begins at 20.
  ValidateRect(hwnd, nullptr);
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(hwnd, &picture));
  EXPECT_EQ(picture.GetPixel(5, 15), kRed);  // the red band moved down by 10
  EXPECT_EQ(picture.GetPixel(5, 25), kBlue);
}

TEST_F(WindowTest, InvalidationFromAnotherThreadWakesTheOwner) {
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 10, 10));
  PumpAll();
  std::thread other([hwnd] {
    // Gives the owner time to be blocked in GetMessage, so that the invalidation has to wake it;
    // the expected message is the same if the invalidation comes first.
    Sleep(5);
    InvalidateRect(hwnd, nullptr, FALSE);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessage(&msg);
  // Joined while the window is still alive, as the thread uses its handle.
  other.join();
}

TEST_F(WindowTest, CursorsAreSetByTheClassOnMouseMessages) {
  WNDCLASS wc;
  wc.lpszClassName = "WindowTestIBeam";
  wc.hCursor = LoadCursor(IDC_IBEAM);
  RegisterWindowClass(wc);
  TestWnd top;
  TestWnd edit;
  const HWND hTop = top.MakeTop(Rect(0, 0, 100, 100));
  edit.MakeChild(hTop, Rect(0, 0, 50, 50), 0, WS_CHILD | WS_VISIBLE, "WindowTestIBeam");
  PumpAll();
  // The cursor is chosen by the window under the pointer: here the child with the I-beam class,
  // and at (70, 70) the top window, which ends up with the arrow.
  InjectMouseMove(Pt(10, 10));
  PumpAll();
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_IBEAM);
  InjectMouseMove(Pt(70, 70));
  PumpAll();
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_ARROW);
  {
    CWaitCursor wait;
    EXPECT_EQ(GetCursorId(GetCursor()), IDC_WAIT);
  }
  // The wait cursor lasts only as long as its object; leaving the block puts back the arrow that
  // was set before.
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_ARROW);
}

TEST_F(WindowTest, SystemMetricsFollowTheScreen) {
  SetScreenSize(800, 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  RECT work;
  SetWorkArea(Rect(0, 0, 800, 570));
  GetWorkArea(&work);
  EXPECT_EQ(work, Rect(0, 0, 800, 570));
  // Screen size and work area outlive the test, so it leaves both at 1024 x 768 for the tests that
  // follow.
  SetScreenSize(1024, 768);
  SetWorkArea(Rect(0, 0, 1024, 768));
}

TEST_F(WindowTest, ClipboardKeepsText) {
  EXPECT_TRUE(SetClipboardText("abc"));
  CString text;
  EXPECT_TRUE(GetClipboardText(&text));
  EXPECT_EQ(text, CString("abc"));
}

TEST_F(WindowTest, PaintingComesBeforeATimerThatIsDue) {
  FakeClock clock{0, 0, 100};
  // Timers read the fake clock while this object lives, so advancing by the timer's full 10 makes
  // it due at once, without waiting.
  ScopedClockForTests useClock{clock};
  TestWnd wnd;
  const HWND hwnd = wnd.MakeTop(Rect(0, 0, 10, 10));
  PumpAll();
  SetTimer(hwnd, 1, 10);
  clock.Advance(10);
  InvalidateRect(hwnd, nullptr, FALSE);
  PostMessage(hwnd, kPing, 0, 0);
  // The timer was due before the invalidation and the post, yet it comes last: posted messages go
  // first, then painting, then timers.
  EXPECT_EQ(PumpAll(), (std::vector<UINT>{kPing, WM_PAINT, WM_TIMER}));
  KillTimer(hwnd, 1);
}
