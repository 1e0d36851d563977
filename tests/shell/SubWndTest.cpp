// Sub-windows of the shown window: built from a window entry through a
// scratch document, named in turn, sized and placed, scrolled by the code
// table, drawn clipped (pixels), their children mapped exactly, their cyclic
// period, and the click road through them, transient and modal ones
// included.
#include <gtest/gtest.h>

#include "UserWindowTestSupport.h"
#include "ViewTestFixture.h"
#include "common/MainWindowMessages.h"
#include "gdi/Surface.h"
#include "graphics/ObjModelInst.h"
#include "graphics/ObjRecords.h"
#include "os/Encoding.h"
#include "script/ScriptRun.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "shell/SubWnd.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlScroll.h"

namespace {

using namespace uw_test;

// SetUp files the "panel" window under this id, Open uses it as the default window, and the close
// test expects it back as the message's wParam.
constexpr std::int32_t kPanel = 5;

// The host document is window 1 with a blue background. The panel is green with one child
// rectangle, so a pixel's colour tells which layer was drawn there.
class SubWndTest : public ViewFixture {
protected:
  void SetUp() override {
    // Input state is reset before the base set-up and again after the base tear-down, because some
    // tests end with the left button still down and the next one must not start that way.
    ResetInputStateForTests();
    ViewFixture::SetUp();
    // The run context has to be in the document before a sub-window's script runs; the script's
    // AddToCounter then reaches the counter that tests read from m_env.
    m_doc.SetRunContext(m_env.Context());
    wndrec::Window w;
    w.id = kPanel;
    w.name = "panel";
    w.background = 0x00FF00;
    // Chosen below the 50 ms floor, so the cyclic test can see the period being raised.
    w.cyclicPeriod = 30;
    w.cyclicScript = Bytes(m_env.AddToCounter(1));
    // Child coordinates are relative to the sub-window's origin: in a sub-window opened at (20,
    // 20) this rectangle lies at (30, 40)-(60, 70) of the host.
    w.objects = {wndrec::Rect(10, 20, 40, 50, "r", LIST_MOUSE)};
    // A window is found in two steps, id to entry name and entry name to bytes. Both maps need a
    // line for it; id 99 has none and opens empty.
    m_source.names[kPanel] = "VEXO_WND_5";
    m_source.entries["VEXO_WND_5"] = w.Bytes().Array();
    m_doc.m_settings.nWindowId = 1;
    m_doc.m_settings.strName = "host";
    m_doc.m_settings.crBackground = RGB(0, 0, 255);
  }
  void TearDown() override {
    ViewFixture::TearDown();
    ResetInputStateForTests();
  }
  // The document takes ownership of the new object. The returned pointer is borrowed from its list
  // and ends with the sub-window, for instance when a transient one closes.
  CDrawSubWnd* Open(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h, std::uint32_t options = 0,
                    std::int32_t window = kPanel) {
    m_doc.AddObject(std::make_unique<CDrawSubWnd>(&m_doc, window, l, t, w, h, options));
    return m_doc.m_arrSubWnds.empty() ? nullptr : AsSubWnd(m_doc.m_arrSubWnds.back());
  }
  // Takes view client coordinates. Pending painting is finished first, then the parent window is
  // pictured, so the view's place in the parent is added. Tests also call it just to force the
  // first draw.
  COLORREF ViewPixel(int x, int y) {
    ::UpdateWindow(m_view.GetSafeHwnd());
    CSurface picture;
    EXPECT_TRUE(GetWindowPicture(m_parent.GetSafeHwnd(), &picture));
    return picture.GetPixel(g_rcViewArea.left + x, g_rcViewArea.top + y);
  }
  void Pump() {
    MSG msg;
    // The null window handle fetches messages for all windows of the thread, the scroll bars'
    // included. The limit of 1000 ends the loop even if handling a message keeps posting another.
    for (int guard = 0; guard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
      // The view sees its own messages before dispatch, as in an MFC message loop; one that it
      // consumes is not dispatched.
      if (msg.hwnd == m_view.GetSafeHwnd() && m_view.PreTranslateMessage(&msg)) continue;
      ::DispatchMessage(&msg);
    }
  }
  static POINT Screen(POINT client) { return POINT{g_rcViewArea.left + client.x, g_rcViewArea.top + client.y}; }
  void Button(bool down, POINT client) {
    // A second between button events is longer than the usual 500 ms double-click time, so two
    // clicks of a test stay two single clicks.
    m_clock.Advance(1000);
    InjectMouseButton(MouseButton::kLeft, down, Screen(client));
    Pump();
  }
  // A recording child put into the sub-window's lists in place of the
  // loaded one.
  RecordingObj* RecordingChild(CDrawSubWnd* sub, const CRect& rc) {
    auto child = std::make_unique<RecordingObj>("c", &m_log);
    child->m_rcPos = rc;
    child->m_pDocument = &m_doc;
    RecordingObj* raw = child.get();
    // The front of the input list is hit first, so the newest child wins. This list holds a plain
    // pointer while m_arrDraw owns the child. A loaded child still takes clicks unless the caller
    // cleared m_arrInput before.
    sub->m_arrInput.insert(sub->m_arrInput.begin(), raw);
    sub->m_arrDraw.push_back(std::move(child));
    return raw;
  }
  // Host objects write to the same log as the children, so one string shows the order in which
  // both were asked.
  RecordingObj* HostObject(const CRect& rc) { return AddRecording("H", rc, &m_log); }
  std::string Log() const {
    std::string out;
    for (const std::string& s : m_log) {
      // Move entries are dropped, so the expected strings need not count mouse moves.
      if (s.find(":move") != std::string::npos) continue;
      out += (out.empty() ? "" : " ") + s;
    }
    return out;
  }

  RunEnvironment m_env;
  FakeWindowSource m_source;
  std::vector<std::string> m_log;
};

TEST_F(SubWndTest, TwoSubWindowsOfOneWindowAreIndependentCopiesNamedInTurn) {
  // Taken before the opens, to compare with the published document after two windows have been
  // loaded.
  C0DocUser* shown = GetCurWindowDoc();
  CDrawSubWnd* first = Open(10, 10, 60, 40);
  CDrawSubWnd* second = Open(80, 10, 60, 40);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  EXPECT_TRUE(first->m_strName == GbkFromUtf8("子窗口0"));
  EXPECT_TRUE(second->m_strName == GbkFromUtf8("子窗口1"));
  ASSERT_EQ(first->m_arrDraw.size(), 1u);
  ASSERT_EQ(second->m_arrDraw.size(), 1u);
  // Both come from the same entry bytes, yet each holds its own child object; the children still
  // name the host as their document.
  EXPECT_NE(first->m_arrDraw[0].get(), second->m_arrDraw[0].get());
  EXPECT_EQ(first->m_arrDraw[0]->m_pDocument, &m_doc);
  EXPECT_EQ(first->m_arrDraw[0]->m_nIndex, -1);
  EXPECT_TRUE(first->m_settings.strName == "panel");
  EXPECT_EQ(first->m_bDynamic, 1);
  // Filed as one object standing for its children.
  EXPECT_EQ(m_doc.m_arrSubWnds.size(), 2u);
  // The newest sub-window goes to the front for input and to the back of the dynamic list, so it
  // is the first to get a click.
  EXPECT_EQ(m_doc.m_arrInput.front(), second);
  EXPECT_EQ(m_doc.m_arrDynamic.back(), second);
  EXPECT_TRUE(m_doc.m_arrRefresh.empty());
  // The scratch documents never became the published one.
  EXPECT_EQ(GetCurWindowDoc(), shown);
}

TEST_F(SubWndTest, SizesComeFromTheCallOrTheWindowAndAnUnknownWindowGivesAnEmptySubWindow) {
  CDrawSubWnd* given = Open(5, 6, 60, 40);
  EXPECT_EQ(given->m_rcPos.Width(), 60);
  EXPECT_EQ(given->m_rcPos.Height(), 40);
  // With this option the 10 x 10 of the call is ignored and the window entry's own size counts,
  // here the record's default 750 x 550. The position still comes from the call.
  CDrawSubWnd* own = Open(5, 6, 10, 10, SUBWND_OWN_SIZE);
  EXPECT_EQ(own->m_rcPos.Width(), 750);
  EXPECT_EQ(own->m_rcPos.Height(), 550);
  EXPECT_EQ(own->m_ptOrigin.x, 5);
  // No entry exists for id 99: the sub-window gets no children and no name but keeps the rectangle
  // it was given.
  CDrawSubWnd* none = Open(7, 8, 20, 30, SUBWND_HSCROLL, 99);
  EXPECT_TRUE(none->m_arrDraw.empty());
  EXPECT_TRUE(none->m_strName.IsEmpty());
  EXPECT_EQ(none->m_rcPos.left, 7);
  EXPECT_EQ(none->m_rcPos.Height(), 30);
  // Bars are made by the first draw, so the null check below says something only after one.
  ViewPixel(0, 0);
  EXPECT_EQ(none->GetScrollBar(false), nullptr);
}

TEST_F(SubWndTest, AtTheCursorNearTheViewsCornerTheRectangleMovesInsideTheVisibleView) {
  InjectMouseMove(Screen(POINT{190, 140}));
  Pump();
  // At the cursor (190, 140) a 60 x 40 rectangle would end at (250, 180). The view is 200 x 150,
  // so it is moved back to left 200 - 60 = 140 and top 150 - 40 = 110.
  CDrawSubWnd* sub = Open(0, 0, 60, 40, SUBWND_AT_CURSOR);
  EXPECT_EQ(sub->m_rcPos.left, 140);
  EXPECT_EQ(sub->m_rcPos.top, 110);
  EXPECT_EQ(sub->m_rcPos.right, 200);
  EXPECT_EQ(sub->m_rcPos.bottom, 150);
  // Scrolled: the cursor and the visible part both in document coordinates,
  // the scroll position added once.
  m_doc.m_settings.SetScrollFlag(1);
  m_doc.m_settings.nWidth = 1000;
  m_doc.m_settings.nHeight = 1000;
  // The view has to take over the new scroll settings before it can be scrolled.
  m_view.OnInitialUpdate();
  m_view.ScrollToPosition(POINT{30, 40});
  InjectMouseMove(Screen(POINT{20, 10}));
  Pump();
  CDrawSubWnd* scrolled = Open(0, 0, 60, 40, SUBWND_AT_CURSOR);
  // Client (20, 10) plus the scroll position (30, 40) gives (50, 50); adding the scroll position
  // twice would give (80, 90).
  EXPECT_EQ(scrolled->m_rcPos.left, 50);
  EXPECT_EQ(scrolled->m_rcPos.top, 50);
  InjectMouseMove(Screen(POINT{190, 140}));
  Pump();
  RECT client{};
  // The client size is read here and not assumed to be 200 x 150, because the view's own scroll
  // bars may take part of it.
  m_view.GetClientRect(&client);
  CDrawSubWnd* corner = Open(0, 0, 60, 40, SUBWND_AT_CURSOR);
  EXPECT_EQ(corner->m_rcPos.right, 30 + client.right);
  EXPECT_EQ(corner->m_rcPos.bottom, 40 + client.bottom);
  EXPECT_EQ(corner->m_rcPos.Width(), 60);
}

// One OnScroll call and the position the bar must show afterwards. The thumb value counts for
// codes 4 and 5; the rows with codes 8 and 9 pass one to show that it is ignored.
struct ScrollStep {
  bool vertical;
  UINT code;
  int thumb;
  int position;
};

TEST_F(SubWndTest, TheScrollBarsFollowTheCodeTableAndMoveTheOrigin) {
  CDrawSubWnd* sub = Open(20, 10, 100, 80, SUBWND_HSCROLL | SUBWND_VSCROLL);
  m_view.OnInitialUpdate();
  ViewPixel(0, 0);  // the first draw makes the bars
  ASSERT_NE(sub->GetScrollBar(false), nullptr);
  ASSERT_NE(sub->GetScrollBar(true), nullptr);
  // The window is not scrolled itself: the range is its width and height.
  EXPECT_EQ(sub->m_szScrollRange.cx, 750);
  EXPECT_EQ(sub->m_szScrollRange.cy, 550);
  // What can be seen of the 100 x 80 rectangle beside the other bar (17
  // wide): 83 x 63, the bars' pages.
  EXPECT_EQ(sub->GetScrollBar(false)->GetPage(), 83u);
  EXPECT_EQ(sub->GetScrollBar(true)->GetPage(), 63u);
  // The rows run in order, each from the position the last one left. A line is a tenth of the page
  // (83 gives 8, 63 gives 6) and a page is the whole page. The ends are 750 - 83 + 1 = 668 and 550
  // - 63 + 1 = 488. Code 6 brings the vertical bar to 0 but leaves the horizontal one where it is.
  const ScrollStep steps[] = {
      // The bar's largest position is the range less its page, plus one.
      {false, 1, 0, 8},     {false, 3, 0, 91},    {false, 0, 0, 83},    {false, 2, 0, 0},
      {false, 2, 0, 0},     {false, 7, 0, 668},   {false, 6, 0, 668},   {false, 5, 300, 300},
      {false, 4, 120, 120}, {false, 5, 9000, 668}, {false, 8, 5, 668},  {true, 1, 0, 6},
      {true, 3, 0, 69},     {true, 6, 0, 0},      {true, 7, 0, 488},    {true, 0, 0, 482},
      {true, 5, 40, 40},    {true, 9, 200, 40},
  };
  for (const ScrollStep& s : steps) {
    SCOPED_TRACE(std::to_string(s.code) + (s.vertical ? " vertical" : " horizontal"));
    sub->OnScroll(s.vertical, s.code, s.thumb);
    EXPECT_EQ(sub->GetScrollBar(s.vertical)->GetScrollPos(), s.position);
    // The origin is the opening position less the scroll position: at horizontal position 8 it is
    // 20 - 8 = 12.
    if (s.vertical) {
      EXPECT_EQ(sub->m_ptOrigin.y, 10 - s.position);
    } else {
      EXPECT_EQ(sub->m_ptOrigin.x, 20 - s.position);
    }
  }
  // The bar's own messages reach its sub-window through the view.
  CScrollBar* bar = sub->GetScrollBar(false);
  ::SendMessage(m_view.GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(2, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  // The loop left the horizontal bar at 668; one page back is 668 - 83 = 585.
  EXPECT_EQ(bar->GetScrollPos(), 585);
  ::SendMessage(m_view.GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(4, 250), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  EXPECT_EQ(bar->GetScrollPos(), 250);
  // The message named the sub-window's bar in its lParam, so the view must not have scrolled
  // itself.
  EXPECT_EQ(m_view.GetScrollPosition().x, 0);
}

TEST_F(SubWndTest, DraggingAThumbWithTheMouseScrollsTheContentAndItStaysAtTheRelease) {
  CDrawSubWnd* sub = Open(20, 10, 100, 80, SUBWND_HSCROLL | SUBWND_VSCROLL);
  m_view.OnInitialUpdate();
  ViewPixel(0, 0);
  for (const bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    CScrollBar* bar = sub->GetScrollBar(vertical);
    ASSERT_NE(bar, nullptr);
    // The part's rectangle is in the bar's client coordinates; its middle is turned into screen
    // coordinates because the injected mouse works in those.
    const RECT thumb = bar->GetPartRect(CScrollBar::Part::kThumb);
    POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    bar->ClientToScreen(&at);
    m_clock.Advance(1000);
    InjectMouseMove(at);
    InjectMouseButton(MouseButton::kLeft, true, at);
    Pump();
    const POINT along = vertical ? POINT{at.x, at.y + 12} : POINT{at.x + 12, at.y};
    InjectMouseMove(along);
    Pump();
    // While the thumb is held the content follows it.
    const int tracked = bar->GetScrollPos();
    // How far 12 pixels scroll depends on the bar's length, so the test asks for some movement and
    // then for an origin that agrees with it.
    EXPECT_GT(tracked, 0);
    EXPECT_EQ(vertical ? sub->m_ptOrigin.y : sub->m_ptOrigin.x, (vertical ? 10 : 20) - tracked);
    InjectMouseButton(MouseButton::kLeft, false, along);
    Pump();
    // Let go, it stays there.
    EXPECT_EQ(bar->GetScrollPos(), tracked);
    EXPECT_EQ(vertical ? sub->m_ptOrigin.y : sub->m_ptOrigin.x, (vertical ? 10 : 20) - tracked);
  }
}

TEST_F(SubWndTest, AtTheEndOfTheRangeTheWindowsLastLinesShowAboveAndLeftOfTheBars) {
  // A yellow strip along the window's bottom and right edges (750 x 550).
  wndrec::Window w;
  w.id = kPanel;
  w.background = 0x00FF00;
  // Colours are COLORREF values with red in the lowest byte, so 0x00FFFF is yellow, RGB(255, 255,
  // 0).
  w.objects = {wndrec::Rect(0, 545, 750, 550, "bottom", 0, 0x00FFFF),
               wndrec::Rect(745, 0, 750, 550, "right", 0, 0x00FFFF)};
  // The entry is replaced before Open, which loads the window from these bytes.
  m_source.entries["VEXO_WND_5"] = w.Bytes().Array();
  CDrawSubWnd* sub = Open(20, 10, 100, 80, SUBWND_HSCROLL | SUBWND_VSCROLL);
  m_view.OnInitialUpdate();
  ViewPixel(0, 0);
  // At the bottom the origin is y = 10 - 488 = -478, so window row 545 shows at 67 and row 548 at
  // 70. To the right it is x = 20 - 668 = -648, so column 745 shows at 97. A last position smaller
  // by one would shift both strips by a pixel.
  sub->OnScroll(true, SB_BOTTOM);
  sub->OnScroll(false, SB_RIGHT);
  // The bars cover x 103 to 120 and y 73 to 90: the strips' filled parts
  // (545 to 548, 745 to 748) end just before them, the background lies
  // before the strips.
  for (int y = 67; y <= 70; ++y) EXPECT_EQ(ViewPixel(40, y), RGB(255, 255, 0)) << y;
  EXPECT_EQ(ViewPixel(40, 66), RGB(0, 255, 0));
  for (int x = 97; x <= 100; ++x) EXPECT_EQ(ViewPixel(x, 40), RGB(255, 255, 0)) << x;
  EXPECT_EQ(ViewPixel(96, 40), RGB(0, 255, 0));
}

TEST_F(SubWndTest, AChildIsMappedIntoHostCoordinatesAndReturnsWithItsExactSize) {
  CDrawSubWnd* sub = Open(100, 50, 120, 90);
  CDrawObj* child = sub->m_arrDraw[0].get();
  sub->m_ptOrigin = POINT{70, 50};  // scrolled by 30 horizontally
  // A hundred rounds make even a one-pixel error in mapping back add up and show.
  for (int round = 0; round < 100; ++round) {
    // While this object lives the child reports host coordinates, 10 + 70 = 80 and 20 + 50 = 70;
    // its destructor at the end of the round puts the child's own coordinates back.
    CSubWndCoordContext context(child, &sub->m_ptOrigin);
    CRect rc;
    child->GetRect(&rc);
    ASSERT_EQ(rc.left, 80);
    ASSERT_EQ(rc.top, 70);
    ASSERT_EQ(rc.Width(), 30);
    ASSERT_EQ(rc.Height(), 30);
  }
  EXPECT_EQ(child->m_rcPos.left, 10);
  EXPECT_EQ(child->m_rcPos.top, 20);
  EXPECT_EQ(child->m_rcPos.right, 40);
  EXPECT_EQ(child->m_rcPos.bottom, 50);
}

TEST_F(SubWndTest, ASubWindowDrawsItsBackgroundAndChildrenClippedToItsRectangleAndItsFrame) {
  Open(20, 20, 50, 40, SUBWND_FRAME);
  m_view.OnInitialUpdate();
  // The child (10, 20)-(40, 50) lies at (30, 40)-(60, 70); the sub-window
  // ends at y 60.
  EXPECT_EQ(ViewPixel(35, 45), RGB(255, 0, 0));
  EXPECT_EQ(ViewPixel(25, 25), RGB(0, 255, 0));
  // This point lies inside the child's mapped rectangle but below the sub-window's bottom edge, so
  // clipping must leave the host's blue.
  EXPECT_EQ(ViewPixel(35, 65), RGB(0, 0, 255));
  EXPECT_EQ(ViewPixel(20, 30), RGB(0, 0, 0));
  EXPECT_EQ(ViewPixel(100, 100), RGB(0, 0, 255));
}

TEST_F(SubWndTest, TheCyclicScriptRunsAtItsOwnPeriodOfAtLeastFiftyMilliseconds) {
  m_view.OnInitialUpdate();
  CDrawSubWnd* sub = Open(0, 0, 50, 50);
  // The entry asks for 30 ms and gets the floor of 50; the view's timer period follows it.
  EXPECT_EQ(sub->m_nCyclicPeriod, 50);
  EXPECT_EQ(sub->m_bCyclicPresent, 1);
  EXPECT_EQ(m_doc.m_nViewTimerPeriod, 50);
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), 0);
  m_clock.Advance(49);
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), 0);
  m_clock.Advance(1);
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), 1);
  // The clock has not moved since the last run, so another timer message must not run the script
  // again.
  m_view.SendMessage(WM_TIMER, C0VwDraw::kCyclicTimerId, 0);
  EXPECT_EQ(m_env.Counter(), 1);
}

// A window without a script of its own sets no view timer; its sub-window's
// script brings the timer, at the sub-window's period.
TEST_F(SubWndTest, ASubWindowScriptStartsTheViewTimerOfAWindowWithoutScript) {
  m_view.OnInitialUpdate();
  // A full second without a timer message shows that the host alone has set no timer.
  m_clock.Advance(1000);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, m_view.GetSafeHwnd(), WM_TIMER, WM_TIMER, PM_REMOVE));
  Open(0, 0, 50, 50);
  m_clock.Advance(49);
  EXPECT_FALSE(PeekMessage(&msg, m_view.GetSafeHwnd(), WM_TIMER, WM_TIMER, PM_REMOVE));
  m_clock.Advance(1);
  ASSERT_TRUE(PeekMessage(&msg, m_view.GetSafeHwnd(), WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(msg.wParam, C0VwDraw::kCyclicTimerId);
}

TEST_F(SubWndTest, OnlyTheFirstHitChildReactsAndTheSubWindowsEmptyAreaEndsTheSearch) {
  RecordingObj* host = HostObject(CRect(0, 0, 200, 150));
  CDrawSubWnd* sub = Open(100, 50, 80, 60);
  // Takes the loaded child out of hit testing, though m_arrDraw still owns it.
  sub->m_arrInput.clear();
  RecordingChild(sub, CRect(10, 20, 40, 50));
  // Two children share one rectangle and one name, so a reaction from the second would show as a
  // repeated entry in the log.
  RecordingChild(sub, CRect(10, 20, 40, 50));
  ASSERT_EQ(m_doc.m_arrInput.front(), sub);
  // On the children (host (110, 70) to (140, 100)): the first hit child only.
  Button(true, POINT{120, 80});
  EXPECT_EQ(Log(), "c:22222");
  m_log.clear();
  Button(false, POINT{120, 80});
  // The release pass asks the children, not the sub-window; the click goes
  // to the first hit child.
  EXPECT_EQ(Log(), "c:33333 c:55555 c:33333 c:55555 H:33333 H:55555 c:11111");
  m_log.clear();
  // The sub-window's empty area ends the search: the host object below is
  // neither pressed nor clicked.
  Button(true, POINT{170, 100});
  Button(false, POINT{170, 100});
  // Compared with the release on a child, just the closing "c:11111" is absent: the release pass
  // still asks the children and the host, but nothing is clicked.
  EXPECT_EQ(Log(), "c:33333 c:55555 c:33333 c:55555 H:33333 H:55555");
  m_log.clear();
  Button(true, POINT{20, 20});
  EXPECT_EQ(Log(), "H:22222");
  EXPECT_NE(host, nullptr);
}

TEST_F(SubWndTest, EscapeOrAClickOutsideClosesATransientSubWindowAndTheClickGoesOn) {
  RecordingObj* host = HostObject(CRect(0, 0, 90, 150));
  // Key messages go to the window with the focus, so the view needs it before Escape is injected.
  m_view.SetFocus();
  Pump();
  Open(100, 50, 80, 60, SUBWND_TRANSIENT);
  InjectKey(VK_ESCAPE, true);
  Pump();
  EXPECT_TRUE(m_doc.m_arrSubWnds.empty());
  InjectKey(VK_ESCAPE, false);
  Open(100, 50, 80, 60, SUBWND_TRANSIENT);
  // A move outside keeps it, a click inside keeps it.
  InjectMouseMove(Screen(POINT{20, 20}));
  Pump();
  // The point (120, 60) is inside the sub-window (100, 50)-(180, 110) but above its child, so even
  // a click on its empty area keeps it open.
  Button(true, POINT{120, 60});
  Button(false, POINT{120, 60});
  EXPECT_EQ(m_doc.m_arrSubWnds.size(), 1u);
  m_log.clear();
  // The press alone closes the sub-window, and the same press still reaches the host object below.
  Button(true, POINT{20, 20});
  EXPECT_TRUE(m_doc.m_arrSubWnds.empty());
  EXPECT_EQ(Log(), "H:22222");
  EXPECT_NE(host, nullptr);
}

TEST_F(SubWndTest, AModalSubWindowSwallowsMouseInputOutsideItAndShowsTheArrowThere) {
  HostObject(CRect(0, 0, 90, 150));
  CDrawSubWnd* sub = Open(100, 50, 80, 60, SUBWND_MODAL);
  sub->m_arrInput.clear();
  RecordingChild(sub, CRect(10, 20, 40, 50));
  Button(true, POINT{20, 20});
  Button(false, POINT{20, 20});
  // Not even the release pass, which otherwise asks the host object and the children, may leave an
  // entry here.
  EXPECT_EQ(Log(), "");
  ::SetCursor(::LoadCursor(IDC_WAIT));
  // The cursor was set to the wait shape just before, so finding the arrow afterwards shows that
  // this move set it.
  InjectMouseMove(Screen(POINT{30, 30}));
  Pump();
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_ARROW);
  Button(true, POINT{120, 80});
  EXPECT_EQ(Log(), "c:22222");
}

TEST_F(SubWndTest, WindowMethodSixOpensASubWindowAndMethodEightClosesTheWindowsTheyShow) {
  // Names the window that receives the posted close message, so the test can take it from that
  // window's queue.
  SetMainWindowTarget(m_parent.GetSafeHwnd());
  CObjModelInst window;
  window.m_nKind = OBJKIND_WINDOW;
  window.m_strName = "host";
  CScriptStackStorage<32, 4> storage;
  CScriptTemps temps;
  // Pushed in the order window, left, top, width, height, options; 20 + 40 gives the bottom of 60
  // checked below.
  for (std::int32_t v : {kPanel, 10, 20, 60, 40, static_cast<std::int32_t>(SUBWND_FRAME)}) storage.Stack().PushInt(v);
  CObjMethodRecord open;
  open.pTarget = &window;
  open.nMethod = 6;
  open.pStack = &storage.Stack();
  open.pTemps = &temps;
  EXPECT_TRUE(m_doc.CallMethod(&open));
  EXPECT_EQ(open.bHandled, 1);
  ASSERT_EQ(m_doc.m_arrSubWnds.size(), 1u);
  CDrawSubWnd* sub = AsSubWnd(m_doc.m_arrSubWnds[0]);
  EXPECT_EQ(sub->m_rcPos.left, 10);
  EXPECT_EQ(sub->m_rcPos.bottom, 60);
  EXPECT_TRUE(sub->HasOption(SUBWND_FRAME));
  CString* name = storage.Stack().PopString();
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(*name == sub->m_strName);
  // The result string on the script stack is held by the temporaries, so the test reads it and
  // does not delete it.
  EXPECT_TRUE(temps.Contains(name));
  CObjMethodRecord close;
  close.pTarget = &window;
  close.nMethod = 8;
  close.pStack = &storage.Stack();
  EXPECT_TRUE(m_doc.CallMethod(&close));
  EXPECT_EQ(close.bHandled, 1);
  EXPECT_EQ(storage.Stack().PopFloat(), 0.0f);
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, m_parent.GetSafeHwnd(), WMU_CLOSE_WINDOW, WMU_CLOSE_WINDOW, PM_REMOVE));
  // The message carries the id of the window shown in the sub-window, 5, and not the host's id 1.
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(kPanel));
  SetMainWindowTarget(nullptr);
}

TEST_F(SubWndTest, ADocumentResetOrAReleaseForTheCacheDeletesItsSubWindows) {
  Open(0, 0, 50, 50);
  Open(60, 0, 50, 50);
  // Releasing must clear the input list along with the owning list, since it holds plain pointers
  // to the same objects.
  EXPECT_TRUE(m_doc.ReleaseForCache());
  EXPECT_TRUE(m_doc.m_arrSubWnds.empty());
  EXPECT_TRUE(m_doc.m_arrInput.empty());
  EXPECT_EQ(m_doc.GetDrawObjectCount(), 0);
}

TEST_F(SubWndTest, TheViewsPassesUpdateTheChildrenInHostCoordinatesAndInvalidateTheirRegions) {
  CDrawSubWnd* sub = Open(100, 50, 80, 60);
  auto child = std::make_unique<RecordingObj>("c", &m_log);
  child->m_rcPos = CRect(10, 20, 40, 50);
  // The child answers 1 to update code 0, which makes UpdatePass return true and invalidate the
  // child's region.
  child->answers[0] = 1;
  RecordingObj* raw = child.get();
  // The refresh list has a plain pointer, so the child must also go into m_arrDraw, which owns it.
  sub->m_arrRefresh.push_back(raw);
  sub->m_arrDraw.push_back(std::move(child));
  m_view.InitialUpdatePass();
  EXPECT_EQ(Log(), "c:-1");
  m_log.clear();
  ::ValidateRect(m_view.GetSafeHwnd(), nullptr);
  EXPECT_TRUE(m_view.UpdatePass(0, 0));
  EXPECT_EQ(Log(), "c:0");
  RECT dirty{};
  // The view was validated just before the pass, so this rectangle holds what the pass itself
  // invalidated.
  ASSERT_TRUE(::GetUpdateRect(m_view.GetSafeHwnd(), &dirty));
  // The child's region, mapped to (110, 70)-(140, 100).
  EXPECT_EQ(dirty.left, 110);
  EXPECT_EQ(dirty.top, 70);
  EXPECT_EQ(dirty.right, 140);
  EXPECT_EQ(dirty.bottom, 100);
  // The mapping to host coordinates is undone after the pass.
  EXPECT_EQ(raw->m_rcPos.left, 10);
}

}  // namespace
