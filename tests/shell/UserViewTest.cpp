// The user-window view on a headless window: opening and closing a window's
// presentation, the cyclic timer, the update pass and its pending regions,
// painting by pixels, the picture cache, scrolling and printing.
#include <gtest/gtest.h>

#include <filesystem>

#include "FrmMainTestSupport.h"
#include "UserWindowTestSupport.h"
#include "ViewTestFixture.h"
#include "gdi/Dc.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "graphics/EventDispatch.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "os/SystemServices.h"
#include "script/ThreadStrategy.h"
#include "shell/FrmMainStartup.h"
#include "shell/HisGridViewFace.h"
#include "shell/UserView.h"
#include "shell/WndDCCache.h"
#include "ui/Window.h"
#include "widgets/CtrlScroll.h"
#include "support/ScopedTempDir.h"

namespace {

using namespace uw_test;
namespace fs = std::filesystem;

// Drives one view through opening, updating, painting, scrolling, printing and closing, with
// scripted objects placed in m_doc. OnInitialUpdate opens the document's window, and
// ResetForWindow must come before the same view opens again, whether on that document or another.
// Results are read back from the update reasons an object recorded, the script counter in m_env,
// the pending region counts, or pixels of the composed window. The centre pointer and the
// remembered scroll positions are shared beyond one test, so the fixture sets or clears them
// around each one.
class UserViewTest : public ViewFixture {
protected:
  // The remembered positions are cleared here because windows are matched by name: a position left
  // by an earlier test would otherwise decide where a window of the same name opens.
  void SetUp() override {
    ViewFixture::SetUp();
    m_doc.SetRunContext(m_env.Context());
    SetCenterData(&m_env.centre);
    GetWndScrollPositions().clear();
  }
  // The global centre pointer is dropped here, while m_env still exists. The centre it points to
  // is destroyed with the fixture.
  void TearDown() override {
    SetCenterData(nullptr);
    GetWndScrollPositions().clear();
    ViewFixture::TearDown();
  }
  // Giving the window a name changes how it is painted: with one, its static picture goes into
  // m_cache and its objects appear; without one, just the background colour is painted and the
  // cache stays empty.
  void Named(const char* name, COLORREF background = RGB(0, 0, 255)) {
    m_doc.m_settings.nWindowId = 1;
    m_doc.m_settings.strName = CString(name);
    m_doc.m_settings.crBackground = background;
  }
  // Paints what is invalid and answers the composed pixel at a client point
  // of the view.
  COLORREF ViewPixel(int x, int y) {
    ::UpdateWindow(m_view.GetSafeHwnd());
    CSurface picture;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and so
    // cannot be used in a function that returns a colour.
    EXPECT_TRUE(GetWindowPicture(m_parent.GetSafeHwnd(), &picture));
    // The picture is the parent's, so the view's offset is added. With the view at (10, 20),
    // client point (5, 5) is read at (15, 25).
    return picture.GetPixel(g_rcViewArea.left + x, g_rcViewArea.top + y);
  }

  RunEnvironment m_env;
};

TEST_F(UserViewTest, TheViewLiesAtTheViewRectangleAndGoesBackThereWhenMoved) {
  RECT rc;
  m_view.GetWindowRect(&rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right - rc.left, 200);
  EXPECT_EQ(rc.bottom - rc.top, 150);
  // Both the position and the size asked for here are refused: the view ends at left 10 and width
  // 200 again, not at 0 and 50.
  m_view.MoveWindow(0, 0, 50, 50);
  m_view.GetWindowRect(&rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.right - rc.left, 200);
  EXPECT_EQ(GetUserView(), &m_view);
}

TEST_F(UserViewTest, AResizeRunsTheWindowHandlerOfEventTen) {
  auto resized = std::make_unique<CEventDispatch>();
  resized->m_nEvent = 10;
  resized->m_script = m_env.AddToCounter(1);
  m_doc.m_arrWndEvents.push_back(std::move(resized));
  // The message is sent directly, so the handler has run by the time the counter is read. The zero
  // size in its parameters does not keep the handler from running.
  m_view.SendMessage(WM_SIZE, 0, 0);
  EXPECT_EQ(m_env.Counter(), 1);
}

TEST_F(UserViewTest, AWindowWithoutANameIsPaintedInItsBackgroundColourOnly) {
  m_doc.m_settings.crBackground = RGB(0, 128, 0);
  Place(m_doc, MakeRect(0, 0, 50, 50, RGB(255, 0, 0)));
  m_view.OnInitialUpdate();
  // This point lies inside the red rectangle, so reading the background colour shows that the
  // object was not painted.
  EXPECT_EQ(ViewPixel(5, 5), RGB(0, 128, 0));
  EXPECT_EQ(ViewPixel(150, 100), RGB(0, 128, 0));
  EXPECT_EQ(m_cache.GetCount(), 0);
}

TEST_F(UserViewTest, ANamedWindowRendersItsStaticPictureOnceAndPaintsItsObjectsOverTheBackground) {
  Named("Main");
  Place(m_doc, MakeRect(0, 0, 50, 50, RGB(255, 0, 0)));
  ScriptedRect* refreshed = Place(m_doc, MakeRect(60, 0, 80, 20, RGB(0, 255, 0), LIST_REFRESH));
  // Reset first, so that the wait further down can be satisfied only by a signal given after this
  // point. That wait has a timeout of 0 and does not block.
  g_evtViewPassDone.ResetEvent();
  m_view.OnInitialUpdate();
  EXPECT_EQ(m_cache.GetCount(), 1);
  EXPECT_EQ(refreshed->m_bRedraw, 1);
  EXPECT_EQ(ViewPixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(ViewPixel(65, 5), RGB(0, 255, 0));
  EXPECT_EQ(ViewPixel(120, 100), RGB(0, 0, 255));
  // The paint is the hand-over to a waiting strategy thread.
  EXPECT_EQ(g_evtViewPassDone.Wait(0), WAIT_OBJECT_0);
  // The static picture holds the static objects on the background.
  CBitmap* picture = nullptr;
  // The window is called "Main" but is looked up as "main": the cache's names do not depend on
  // case.
  ASSERT_TRUE(m_cache.Lookup("main", &picture));
  EXPECT_EQ(picture->GetSurface()->GetPixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(picture->GetSurface()->GetPixel(120, 100), RGB(0, 0, 255));
  // Opening the same window a second time must find the cached entry rather than add another, so
  // the count stays at 1.
  m_view.ResetForWindow();
  m_view.OnInitialUpdate();
  EXPECT_EQ(m_cache.GetCount(), 1);
}

TEST_F(UserViewTest, ANamedWindowWhosePictureWasClearedRendersItAgainWhenPainted) {
  Named("Main");
  Place(m_doc, MakeRect(0, 0, 50, 50, RGB(255, 0, 0)));
  m_view.OnInitialUpdate();
  // Carries out the paint still due from the opening. The red pixel checked later then has to come
  // from a paint that began with an empty cache.
  ViewPixel(0, 0);
  m_cache.Clear();
  // UpdateWindow paints only if something is invalid, so without this call ViewPixel would read
  // the old picture.
  m_view.Invalidate(TRUE);
  EXPECT_EQ(ViewPixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(m_cache.GetCount(), 1);
}

TEST_F(UserViewTest, TheOffscreenPictureCoversAClientAreaLargerThan1024By768) {
  // The view rectangle has to change before the view is moved, because a move puts the view back
  // at this rectangle. The parent is enlarged as well so that the whole view fits inside it.
  g_rcViewArea = RECT{0, 0, 1100, 800};
  m_parent.MoveWindow(0, 0, 1200, 900);
  m_view.MoveWindow(g_rcViewArea);
  Named("Big");
  // The object lies beyond both 1024 across and 768 down, so a picture of that size would lose it
  // entirely.
  Place(m_doc, MakeRect(1040, 770, 1090, 790, RGB(255, 0, 0)));
  m_view.OnInitialUpdate();
  EXPECT_EQ(ViewPixel(1050, 780), RGB(255, 0, 0));
  EXPECT_EQ(ViewPixel(1095, 795), RGB(0, 0, 255));
  const SIZE size = m_view.GetOffscreenSize();
  EXPECT_GE(size.cx, 1100);
  EXPECT_GE(size.cy, 800);
}

TEST_F(UserViewTest, OpeningRunsTheFirstUpdatesScriptsAndHandlersInOrder) {
  Named("Main");
  ScriptedRect* refresh = Place(m_doc, MakeRect(0, 0, 10, 10, 0, LIST_REFRESH));
  ScriptedRect* blink = Place(m_doc, MakeRect(0, 0, 10, 10, 0, LIST_PHASE2));
  m_doc.m_openScript = m_env.AddToCounter(1);
  auto shown = std::make_unique<CEventDispatch>();
  shown->m_nEvent = 8;
  shown->m_script = m_env.AddToCounter(10);
  m_doc.m_arrWndEvents.push_back(std::move(shown));
  m_view.OnInitialUpdate();
  // An object in the refresh list is updated twice on opening, first with reason -1 and then with
  // 0. The blinking object below gets the 0 alone.
  EXPECT_EQ(refresh->reasons, (std::vector<std::int32_t>{-1, 0}));
  EXPECT_EQ(blink->reasons, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(refresh->lastView, static_cast<CDrawView*>(&m_view));
  // 11 is 1 from the open script plus 10 from the window's handler of event 8.
  EXPECT_EQ(m_env.Counter(), 11);
}

TEST_F(UserViewTest, KeyHandlersOfTheWindowAndItsObjectsAreCollectedOnce) {
  auto keyDown = std::make_unique<CEventDispatch>();
  keyDown->m_nEvent = 6;
  // The bare pointer is taken before the move, because the document owns the handler afterwards.
  // The key arrays checked at the end hold such non-owning pointers.
  CEventDispatch* windowKey = keyDown.get();
  m_doc.m_arrWndEvents.push_back(std::move(keyDown));
  auto rect = MakeRect(0, 0, 1, 1, 0);
  rect->m_arrEvents.push_back(std::make_unique<CEventDispatch>());
  rect->m_arrEvents.back()->m_nEvent = 7;
  CEventDispatch* objectKeyUp = rect->m_arrEvents.back().get();
  Place(m_doc, std::move(rect));
  m_view.OnInitialUpdate();
  m_view.ResetForWindow();
  // The second opening would double the entries if collecting simply appended. Each array must
  // still hold one handler.
  m_view.OnInitialUpdate();
  EXPECT_EQ(m_doc.m_arrKeyDown, (std::vector<CEventDispatch*>{windowKey}));
  EXPECT_EQ(m_doc.m_arrKeyUp, (std::vector<CEventDispatch*>{objectKeyUp}));
}

TEST_F(UserViewTest, TheCyclicPeriodIsAtLeastFiftyAndTheTimerRunsTheScriptWhenDue) {
  struct Case {
    std::int32_t period, expected;
  } cases[] = {{-1, 50}, {0, 50}, {50, 50}, {51, 51}};
  for (const Case& c : cases) {
    C0DocUser doc;
    doc.m_nCyclicPeriod = c.period;
    doc.m_cyclicScript = m_env.AddToCounter(1);
    m_view.SetDocument(&doc);
    m_view.OnInitialUpdate();
    EXPECT_EQ(doc.m_nCyclicPeriod, c.expected);
    EXPECT_EQ(doc.m_nViewTimerPeriod, c.expected);
    EXPECT_EQ(doc.m_bCyclicPresent, 1);
    m_view.ResetForWindow();
    // The view must let go of the local document before the loop body ends and destroys it.
    m_view.SetDocument(&m_doc);
  }
  m_doc.m_nCyclicPeriod = 200;
  m_doc.m_cyclicScript = m_env.AddToCounter(1);
  m_view.OnInitialUpdate();
  // The count is compared with this value because the cases above share the same counter.
  const int before = m_env.Counter();
  // With a period of 200, a timer message after 199 ms is too early and runs nothing; one more
  // millisecond makes the script due. A timer message alone is therefore not enough, as the view
  // also compares the clock.
  m_clock.Advance(199);
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), before);
  m_clock.Advance(1);
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), before + 1);
  // The time of the run is stored, not the time since opening: the window opened at 5000 and the
  // script ran 200 ms later.
  EXPECT_EQ(m_doc.m_dwLastCyclicRun, 5200u);
}

TEST_F(UserViewTest, AWindowWithoutCyclicScriptHasNoScriptPresentAndKeepsItsTimerPeriod) {
  m_doc.m_nCyclicPeriod = 300;
  m_view.OnInitialUpdate();
  EXPECT_EQ(m_doc.m_bCyclicPresent, 0);
  // The 300 set above is not taken over as a timer period when there is no script to run; -1
  // stands for no period.
  EXPECT_EQ(m_doc.m_nViewTimerPeriod, -1);
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), 0);
}

// Nothing could run on the view's timer while neither the window nor a
// sub-window has a cyclic script: no timer wakes the thread for it.
TEST_F(UserViewTest, AWindowWithoutAnyCyclicScriptSetsNoViewTimer) {
  ASSERT_NE(m_view.GetSafeHwnd(), nullptr);
  m_view.OnInitialUpdate();
  // 1000 ms is far beyond the smallest period of 50, so a timer that had been set would be due by
  // now.
  m_clock.Advance(1000);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, m_view.GetSafeHwnd(), WM_TIMER, WM_TIMER, PM_REMOVE));
  // The counter-check: with a script, the same wait and the same peek do find a timer message, so
  // the empty result above is not due to the way of looking.
  m_doc.m_cyclicScript = m_env.AddToCounter(1);
  m_view.ResetForWindow();
  m_view.OnInitialUpdate();
  m_clock.Advance(1000);
  EXPECT_TRUE(PeekMessage(&msg, m_view.GetSafeHwnd(), WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(UserViewTest, ClosingRunsTheHandlerOfEventNineAndTheCloseScriptOnceAndClearsTheCyclicState) {
  // Adds 1000 so that a stray cyclic run would stand out in the total. The expected 11 is 10 from
  // the handler of event 9 plus 1 from the close script.
  m_doc.m_cyclicScript = m_env.AddToCounter(1000);
  m_doc.m_closeScript = m_env.AddToCounter(1);
  auto closing = std::make_unique<CEventDispatch>();
  closing->m_nEvent = 9;
  closing->m_script = m_env.AddToCounter(10);
  m_doc.m_arrWndEvents.push_back(std::move(closing));
  m_view.OnInitialUpdate();
  m_view.CloseWindowView();
  // The second close must do nothing; running the handler and script again would give 22.
  m_view.CloseWindowView();
  EXPECT_EQ(m_env.Counter(), 11);
  EXPECT_FALSE(m_view.IsWindowOpen());
  EXPECT_EQ(m_doc.m_bCyclicPresent, 0);
  EXPECT_EQ(m_doc.m_nViewTimerPeriod, -1);
  m_view.ResetForWindow();
  EXPECT_TRUE(m_view.IsWindowOpen());
}

TEST_F(UserViewTest, ObjectUpdatesQueueTheUnionOfTheOldAndNewRegionsInClientCoordinates) {
  C0DocUser doc;
  ScriptedRect* moved = Place(doc, MakeRect(0, 0, 10, 10, 0));
  moved->onUpdate = [](ScriptedRect& r, std::int32_t) {
    r.m_rcPos.OffsetRect(20, 0);
    return 1;
  };
  ScriptedRect* same = Place(doc, MakeRect(50, 50, 60, 60, 0));
  std::deque<std::unique_ptr<CRgn>> pending;
  // The list may contain null entries, which are skipped. The answer is true because one object
  // reported a change.
  EXPECT_TRUE(m_view.UpdateList(pending, {moved, same, nullptr}, 0));
  // The unchanged object queues no region, so the one entry belongs to the moved object.
  ASSERT_EQ(pending.size(), 1u);
  RECT box;
  pending.front()->GetRgnBox(&box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 10);
  EXPECT_TRUE(pending.front()->PtInRegion(5, 5));
  // The region is a true union and not its bounding box. The object went from x 0..10 to 20..30,
  // so the box spans 0..30 while x = 15 lies in the gap and is not repainted.
  EXPECT_FALSE(pending.front()->PtInRegion(15, 5));
  EXPECT_EQ(moved->m_bRedraw, 1);
  EXPECT_EQ(same->m_bRedraw, 0);
  // The answer speaks for this call alone; the region queued by the call before does not make it
  // true.
  EXPECT_FALSE(m_view.UpdateList(pending, {same}, 0));
}

TEST_F(UserViewTest, APassWithPendingRegionsOnlyFlushesThemAndTheObjectsWaitForTheNextPass) {
  ScriptedRect* refresh = Place(m_doc, MakeRect(0, 0, 10, 10, 0, LIST_REFRESH));
  ScriptedRect* blink = Place(m_doc, MakeRect(0, 0, 10, 10, 0, LIST_PHASE1));
  blink->onUpdate = [](ScriptedRect&, std::int32_t) { return 1; };
  m_view.OnInitialUpdate();
  // The blink change of the opening is still pending.
  EXPECT_EQ(m_view.PendingBlinkCount(), 1u);
  refresh->reasons.clear();
  blink->reasons.clear();
  // Regions are waiting, so this pass invalidates them, answers true and asks no object for an
  // update. That is why the refresh object's list of reasons is still empty.
  EXPECT_TRUE(m_view.UpdatePass(0, 0));
  EXPECT_TRUE(refresh->reasons.empty());
  EXPECT_EQ(m_view.PendingBlinkCount(), 0u);
  // With nothing pending, the refresh object is asked, with reason 0. It reports no change, so the
  // pass answers false.
  EXPECT_FALSE(m_view.UpdatePass(0, 0));
  EXPECT_EQ(refresh->reasons, (std::vector<std::int32_t>{0}));
  // The first argument selects the blink phase. The LIST_PHASE1 object was left alone in the two
  // passes with 0 and is asked here for the first time since the lists were cleared.
  EXPECT_TRUE(m_view.UpdatePass(1, 0));
  EXPECT_EQ(blink->reasons, (std::vector<std::int32_t>{0}));
  // False also shows that the pass before flushed its own change: a region left over would have
  // made this one answer true.
  EXPECT_FALSE(m_view.UpdatePass(2, 0));
  m_view.SetDocument(nullptr);
  EXPECT_FALSE(m_view.UpdatePass(0, 0));
}

TEST_F(UserViewTest, AnUpdatePassRepaintsWhatChanged) {
  Named("Main", RGB(255, 255, 255));
  ScriptedRect* lamp = Place(m_doc, MakeRect(0, 0, 20, 20, RGB(255, 0, 0), LIST_REFRESH));
  lamp->m_bDynamic = 1;
  m_view.OnInitialUpdate();
  EXPECT_EQ(ViewPixel(5, 5), RGB(255, 0, 0));
  // Set after the opening, so that the opening's own updates do not already move the lamp.
  lamp->onUpdate = [](ScriptedRect& r, std::int32_t) {
    r.m_logBrush.lbColor = RGB(0, 255, 0);
    r.m_rcPos.OffsetRect(30, 0);
    return 1;
  };
  EXPECT_TRUE(m_view.UpdatePass(0, 0));
  // The lamp moves from x 0..20 to 30..50. Its old place must be repainted too, or the red would
  // remain here.
  EXPECT_EQ(ViewPixel(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(ViewPixel(35, 5), RGB(0, 255, 0));
}

TEST_F(UserViewTest, ResetDropsPendingRegionsWithoutInvalidating) {
  ScriptedRect* blink = Place(m_doc, MakeRect(0, 0, 10, 10, 0, LIST_PHASE3));
  blink->onUpdate = [](ScriptedRect&, std::int32_t) { return 1; };
  m_view.OnInitialUpdate();
  ASSERT_EQ(m_view.PendingBlinkCount(), 1u);
  // The regions belong to the window being left, so they are thrown away and not carried into the
  // next one.
  m_view.ResetForWindow();
  EXPECT_EQ(m_view.PendingBlinkCount(), 0u);
  EXPECT_EQ(m_view.PendingRefreshCount(), 0u);
}

TEST_F(UserViewTest, QueuedMouseInputIsDiscardedButAQuitRequestSurvives) {
  m_view.PostMessage(WM_LBUTTONDOWN, 0, 0);
  m_parent.PostMessage(WM_MOUSEMOVE, 0, 0);
  m_view.PostMessage(WM_KEYDOWN, 0x41, 0);
  // Mouse messages are removed for the parent as well as for the view, while the key message
  // between them in the queue stays.
  C0VwDraw::FlushMouseInput();
  MSG msg;
  EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_MOUSEFIRST, 0x209, PM_NOREMOVE));
  EXPECT_TRUE(::PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  ::PostQuitMessage(3);
  // PeekMessage hands out WM_QUIT even when a message range is given, so a loop that removes mouse
  // input can pull out the quit request. It must still be in the queue afterwards, with its exit
  // code 3.
  C0VwDraw::FlushMouseInput();
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(UserViewTest, AScrolledWindowGetsScrollBarsAndKeepsItsPositionByName) {
  Named("Tall");
  m_doc.m_settings.SetScrollFlag(1);
  m_doc.m_settings.nWidth = 150;
  m_doc.m_settings.nHeight = 600;
  Place(m_doc, MakeRect(0, 300, 100, 320, RGB(255, 0, 0)));
  m_view.OnInitialUpdate();
  EXPECT_EQ(m_view.GetTotalSize().cy, 600);
  // The document is 150 x 600 and the view 200 x 150, so the width fits and just the height needs
  // a bar.
  EXPECT_EQ(GetChildWindows(m_view.GetSafeHwnd()).size(), 1u);  // vertical only
  m_view.ScrollToPosition(POINT{0, 290});
  EXPECT_EQ(m_view.GetScrollPosition().y, 290);
  // Client y 15 shows document y 305 at scroll position 290, which lies inside the object's
  // 300..320.
  EXPECT_EQ(ViewPixel(5, 15), RGB(255, 0, 0));
  RECT rc{0, 300, 10, 310};
  m_view.DocToClient(&rc);
  EXPECT_EQ(rc.top, 10);
  POINT pt{5, 15};
  m_view.ClientToDoc(&pt);
  EXPECT_EQ(pt.y, 305);
  // Scrolling beyond the end stops at the end.
  m_view.ScrollToPosition(POINT{0, 10000});
  // The last position still fills the view: 600 of document height less 150 of view height gives
  // 450.
  EXPECT_EQ(m_view.GetScrollPosition().y, 600 - 150);
  m_view.ScrollToPosition(POINT{0, 290});
  ViewPixel(0, 0);
  m_view.ResetForWindow();
  // Moved to the top after the reset, so the 290 found on reopening can only come from the
  // position remembered for the window, not from where the view happened to stand.
  m_view.ScrollToPosition(POINT{0, 0});
  m_view.OnInitialUpdate();
  EXPECT_EQ(m_view.GetScrollPosition().y, 290);
  // Without the scroll flag: no bars, no scrolling.
  C0DocUser flat;
  m_view.ResetForWindow();
  m_view.SetDocument(&flat);
  m_view.OnInitialUpdate();
  EXPECT_TRUE(GetChildWindows(m_view.GetSafeHwnd()).empty());
  EXPECT_EQ(m_view.GetScrollPosition().y, 0);
  // `flat` is destroyed when the test body ends, before TearDown uses the view again.
  m_view.SetDocument(&m_doc);
}

TEST_F(UserViewTest, TheScrollBarsMessagesMoveTheScrollPosition) {
  m_doc.m_settings.SetScrollFlag(1);
  m_doc.m_settings.nWidth = 500;
  m_doc.m_settings.nHeight = 600;
  m_view.OnInitialUpdate();
  // 500 x 600 exceeds the 200 x 150 view in both directions, so there are two bars.
  EXPECT_EQ(GetChildWindows(m_view.GetSafeHwnd()).size(), 2u);
  m_view.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(m_view.GetScrollPosition().y, 10);
  m_view.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(m_view.GetScrollPosition().y, 10);
  m_view.SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(m_view.GetScrollPosition().y, 0);
  // The thumb position travels in the high word of the parameter and is taken as the new scroll
  // position directly.
  m_view.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 120), 0);
  EXPECT_EQ(m_view.GetScrollPosition().x, 120);
  // One line is 10 units horizontally too, from 120 back to 110. SB_LINEUP has the same value as
  // SB_LINELEFT.
  m_view.SendMessage(WM_HSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(m_view.GetScrollPosition().x, 110);
}

TEST_F(UserViewTest, PrintingCountsPagesWhileATableAsksForMoreAndWritesEachPageAsAPicture) {
  const ScopedTempDir spool("uwprint");
  const std::string pattern = spool.String();
  CPrintSettings settings;
  settings.spoolFolder = std::string(pattern) + "/spool";
  settings.dpi = 20;
  m_view.SetPrintSettings(settings);
  Named("Report", RGB(255, 255, 255));
  std::vector<std::int32_t> pages;
  ScriptedRect* table = Place(m_doc, MakeRect(0, 0, 100, 50, RGB(255, 0, 0), LIST_REFRESH));
  table->onUpdate = [this, &pages](ScriptedRect&, std::int32_t) {
    pages.push_back(m_env.centre.GetPageNumber());
    // Setting the print mode during a page's update asks for another page. Pages 1 and 2 do so and
    // page 3 does not, which ends the job at three.
    if (m_env.centre.GetPageNumber() < 3) m_doc.SetPrintMode(1);
    return 0;
  };
  // A leftover page number must not matter: the job counts from 1 and leaves 0 behind.
  m_env.centre.SetPageNumber(7);
  EXPECT_EQ(m_view.OnFilePrint(), 3);
  EXPECT_EQ(pages, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(m_env.centre.GetPageNumber(), 0);
  ASSERT_EQ(m_view.GetPrintedFiles().size(), 3u);
  for (const std::string& file : m_view.GetPrintedFiles()) EXPECT_TRUE(fs::exists(file)) << file;
  // Screen pixels print at 100 per inch: at 20 dots per inch a 100-pixel
  // wide object is 20 dots wide on a 200 x 200 page.
  EXPECT_EQ(fs::path(m_view.GetPrintedFiles()[0]).filename().string(), "page-1.png");
  CRect rc;
  table->GetRect(&rc);
  EXPECT_EQ(rc.right, 100);  // back to its screen rectangle
}

}  // namespace

namespace {

TEST_F(UserViewTest, TheEndCommandRunsOnceAJobHasPrinted) {
  const ScopedTempDir spool("uwprint");
  const std::string pattern = spool.String();
  frm_test::FakeSystem programs;
  // While this scope lives, programs are started through the fake, which records the command line
  // instead of running it.
  CSystemServicesScope scope(&programs);
  CPrintSettings settings;
  settings.spoolFolder = pattern;
  settings.dpi = 10;
  settings.endCommand = CString("lp-send spool");
  m_view.SetPrintSettings(settings);
  // No object asks for more, so the job is one page long.
  EXPECT_EQ(m_view.OnFilePrint(), 1);
  EXPECT_EQ(programs.started, (std::vector<std::string>{"lp-send spool"}));
}

TEST_F(UserViewTest, AnEndCommandThatCannotBeStartedIsSaidWithTheFolderThePagesStayIn) {
  const ScopedTempDir spool("uwprint");
  frm_test::FakeSystem programs;
  programs.startsSucceed = false;
  CSystemServicesScope scope(&programs);
  CPrintSettings settings;
  settings.spoolFolder = spool.String();
  settings.dpi = 10;
  settings.endCommand = CString("lp-send spool");
  m_view.SetPrintSettings(settings);
  ::testing::internal::CaptureStderr();
  // The pages are already written when the command fails, so the job still answers its page count
  // and the failure is reported on stderr alone.
  EXPECT_EQ(m_view.OnFilePrint(), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vexo_runtime: the print's end command \"lp-send spool\" could not be started"), std::string::npos)
      << err;
  EXPECT_NE(err.find("the 1 page(s) stay in " + spool.String()), std::string::npos) << err;
}

TEST_F(UserViewTest, AnObjectAddedAtRunTimeGetsItsFirstUpdatesAndKeyHandlers) {
  m_view.OnInitialUpdate();
  auto rect = MakeRect(0, 0, 10, 10, RGB(1, 2, 3), LIST_REFRESH);
  rect->m_arrEvents.push_back(std::make_unique<CEventDispatch>());
  rect->m_arrEvents.back()->m_nEvent = 6;
  ScriptedRect* raw = rect.get();
  m_doc.AddObject(std::move(rect));
  // Adding to an open window gives one update with reason 0 before the -1 and 0 that an object
  // gets when the window opens.
  EXPECT_EQ(raw->reasons, (std::vector<std::int32_t>{0, -1, 0}));
  EXPECT_EQ(raw->m_nIndex, 0);
  EXPECT_EQ(m_doc.m_arrRefresh, (CDrawObjPtrArray{raw}));
  ASSERT_EQ(m_doc.m_arrKeyDown.size(), 1u);
  m_doc.DeleteObject(raw);
  // The array holds bare pointers to handlers, so deleting the object must also take its handler
  // out; a later key press would otherwise reach a handler whose object is gone.
  EXPECT_TRUE(m_doc.m_arrKeyDown.empty());
  EXPECT_EQ(m_doc.GetDrawObjectCount(), 0);
}

TEST_F(UserViewTest, APrintedPageScalesScreenPixelsToAHundredPerInch) {
  Named("Report", RGB(255, 255, 255));
  Place(m_doc, MakeRect(0, 0, 100, 50, RGB(255, 0, 0)));
  CSurface page(200, 200, 0x00000000);
  CDC dc(&page);
  dc.SetPrinting(true);
  // The scale is 20 / 100, so the 100 x 50 object covers 20 x 10 dots. The points checked below
  // lie inside it at (10, 5), to its right at (25, 5) and beneath it at (10, 12).
  dc.SetLogPixels(20);
  m_env.centre.SetPageNumber(0);
  m_view.OnDraw(&dc);
  // Drawing to a printing context moves the page number on by itself, here from 0 to 1.
  EXPECT_EQ(m_env.centre.GetPageNumber(), 1);
  EXPECT_EQ(page.GetPixel(10, 5), RGB(255, 0, 0));
  EXPECT_EQ(page.GetPixel(25, 5), RGB(255, 255, 255));
  EXPECT_EQ(page.GetPixel(10, 12), RGB(255, 255, 255));
  // The surface started out as zeros, so white in the last corner shows that the background fills
  // the whole page and not just the window's area.
  EXPECT_EQ(page.GetPixel(199, 199), RGB(255, 255, 255));
}

}  // namespace

namespace {

// A view that is not the user view and has no window, with overrides that do nothing. It gives the
// lookup below something to turn down.
class OtherView final : public CDrawView {
public:
  void ClientToDoc(POINT*) const override {}
  void ClientToDocRect(RECT*) const override {}
  void DocToClient(RECT*) const override {}
  void OffsetByScroll(POINT*) const override {}
  void InvalidateObject(CDrawObj*) override {}
  void InvalidateClient(const RECT*, BOOL) override {}
  HWND GetViewWindow() const override { return nullptr; }
};

TEST_F(UserViewTest, HistoryTablesReachTheUserViewsEditorWindowAndItsDocumentsPrintMode) {
  CHisGridViewFace face;
  OtherView other;
  EXPECT_EQ(nullptr, face.Find(nullptr));
  // Being a CDrawView is not enough: for any view but the user view the answer is null, as it is
  // for a null pointer.
  EXPECT_EQ(nullptr, face.Find(&other));
  IHisGridView* view = face.Find(&m_view);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(&m_view, view->GetEditorParent());
  const POINT scroll = view->GetScrollPosition();
  EXPECT_EQ(m_view.GetScrollPosition().x, scroll.x);
  EXPECT_EQ(m_view.GetScrollPosition().y, scroll.y);
  // Starts from 0 so that the 1 read back can only have come through the interface, which passes
  // the mode on to the view's document.
  m_doc.SetPrintMode(0);
  view->SetPrintMode(1);
  EXPECT_EQ(1, m_doc.GetPrintMode());
  view->SetPrintMode(0);
  EXPECT_EQ(0, m_doc.GetPrintMode());
}

}  // namespace
