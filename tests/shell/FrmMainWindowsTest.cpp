// The main frame's user windows on a real container: the window switch, the
// open-window history of 20, the cache of documents on a fake memory
// provider, the preloaded copy, the close of the shown window and the run
// stop's clean-up.
#include <array>
#include <atomic>
#include <map>
#include <thread>

#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "curves/PlanRunManager.h"
#include "os/SystemServices.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "support/WindowEntryWriter.h"
#include "controls/CtrlSupport.h"
#include "graphics/ObjModelInst.h"
#include "graphics/ObjRecords.h"
#include "curves/DrawPic.h"
#include "curves/RtCurveTestSupport.h"
#include "script/ScriptStack.h"
#include "graphics/DrawShapes.h"
#include "rtdb/ObjModelNode.h"
#include "script/ScriptEngine.h"
#include "script/ThreadStrategy.h"
#include "shell/FrmMainObjModel.h"
#include "shell/SubWnd.h"
#include "ui/ModalLoop.h"
#include "support/CodeWords.h"

namespace frm_test {
namespace {

// Runs the frame against a fake system service whose availVirtual a test can set, so that cache
// decisions do not depend on the machine. A test starts a project, then either calls the frame
// directly or posts a request and pumps until the current window id changes.
class FrmMainWindowsTest : public FrameFixture {
protected:
  // No frame exists yet at this point: each test creates its own through CreateFrame, so the fake
  // system is already installed when the frame comes up.
  void SetUp() override {
    FrameFixture::SetUp();
    m_systemScope = std::make_unique<CSystemServicesScope>(&m_system);
  }
  // The base tears down first, while the fake system is still installed; only then is the scope
  // dropped.
  void TearDown() override {
    FrameFixture::TearDown();
    m_systemScope.reset();
  }
  // A running project with windows 1 to n ("w1" ...) in entries
  // "VEXO_WND_<id>", each with one rectangle.
  void StartWithWindows(int n, std::vector<std::int32_t> startup = {}) {
    CreateFrame();
    PutWindows(n, std::move(startup));
    StartRunning();
  }
  // The project of windows 1..n, the start-up windows given.
  void PutWindows(int n, std::vector<std::int32_t> startup = {}) {
    CtrlDocSpec spec;
    spec.startupIds = std::move(startup);
    // For id 2 the row is {2, "w2", "VEXO_WND_2"}. The row only names the entry; the window's
    // content is written separately by PutWindow.
    for (int id = 1; id <= n; ++id) spec.windows.push_back({id, "w" + std::to_string(id), Entry(id)});
    PutProject(spec);
    for (int id = 1; id <= n; ++id) PutWindow(id, "w" + std::to_string(id));
  }
  static std::string Entry(int id) { return "VEXO_WND_" + std::to_string(id); }
  // A second call for the same id rewrites the entry but not the project's row. Tests do this with
  // the name "changed" to tell a document kept in memory from one loaded again.
  void PutWindow(int id, const std::string& name) {
    wndrec::Window w;
    w.id = id;
    w.name = name;
    // Later tests rely on this single object: they expect an object count of 1, find it by the
    // name "r" and compute repaint bounds from its size.
    w.objects = {wndrec::Rect(0, 0, 10, 10, "r")};
    Put(Entry(id).c_str(), w.Bytes().Array());
  }
  // Without a document the answer is -99, because -1 is already the id of the empty window and the
  // two must not be confused.
  std::int32_t CurrentId() const {
    C0DocUser* doc = m_frame->GetCurrentDoc();
    return doc != nullptr ? doc->m_settings.nWindowId : -99;
  }
  // Needs a current document; unlike CurrentId it does not check for null.
  std::string CurrentName() const { return m_frame->GetCurrentDoc()->m_settings.strName.str(); }
  // Takes the close requests off the queue, so the frame never carries them out and a second call
  // reports only newer ones. The message filter leaves other requests queued.
  std::vector<WPARAM> PostedCloses() {
    std::vector<WPARAM> ids;
    MSG msg;
    while (::PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_CLOSE_WINDOW, WMU_CLOSE_WINDOW, PM_REMOVE)) {
      ids.push_back(msg.wParam);
    }
    return ids;
  }
  // The tests expect 0 for an open window, 1 for one that is not open and 2 for a hidden one. The
  // start value -1 remains if the call writes no state.
  std::int32_t State(std::int32_t id) {
    std::int32_t state = -1;
    m_frame->GetWindowTableFlag(id, state);
    return state;
  }

  // Declared before the scope that is given its address, so it is also destroyed after it.
  FakeSystem m_system;
  std::unique_ptr<CSystemServicesScope> m_systemScope;
};

TEST_F(FrmMainWindowsTest, TheFrameShowsTheEmptyWindowInTheViewRectangleFromTheStart) {
  CreateFrame();
  ASSERT_NE(m_frame->GetView(), nullptr);
  ASSERT_NE(m_frame->GetCurrentDoc(), nullptr);
  EXPECT_EQ(GetCurWindowDoc(), m_frame->GetCurrentDoc());
  EXPECT_EQ(CurrentId(), -1);
  RECT rc;
  m_frame->GetView()->GetWindowRect(&rc);
  // GetWindowRect answers in screen coordinates. The corner is converted to the frame's client
  // coordinates, or the frame's place on the desktop would enter the comparison.
  POINT origin{rc.left, rc.top};
  m_frame->ScreenToClient(&origin);
  EXPECT_EQ(origin.x, g_rcViewArea.left);
  EXPECT_EQ(origin.y, g_rcViewArea.top);
  EXPECT_EQ(rc.right - rc.left, g_rcViewArea.right - g_rcViewArea.left);
}

TEST_F(FrmMainWindowsTest, OpeningAWindowLoadsItMarksItOpenAndLeavesTheOneBeforeInTheCache) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(CurrentName(), "w1");
  EXPECT_EQ(m_frame->GetCurrentDoc()->GetDrawObjectCount(), 1);
  EXPECT_EQ(State(1), 0);
  // The second argument decides the mark: with 0 the window is shown but its state stays 1.
  m_frame->OpenUserWindow(2, 0);
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(State(2), 1);  // not marked open
  // Four GiB free: the window is cached (a signed 32-bit figure would be 0).
  EXPECT_TRUE(m_frame->IsWindowCached(1));
  // Back to window 1: from the cache, even though its entry changed.
  PutWindow(1, "changed");
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(CurrentName(), "w1");
  // A document is moved out of the cache when it is shown, and the one it replaces goes in, so the
  // two windows swap places here.
  EXPECT_FALSE(m_frame->IsWindowCached(1));
  EXPECT_TRUE(m_frame->IsWindowCached(2));
  // The history goes 1, then 1 2, then 2 1. Window 2 is listed although it was opened without the
  // mark.
  EXPECT_EQ(m_frame->GetOpenWindows(), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(FrmMainWindowsTest, OpeningTheShownWindowDoesNothing) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  C0DocUser* doc = m_frame->GetCurrentDoc();
  PutWindow(1, "changed");
  m_frame->OpenUserWindow(1, 1);
  // Pointer and name are both checked: a newly loaded document could happen to get the same
  // address, but it would carry the name "changed".
  EXPECT_EQ(m_frame->GetCurrentDoc(), doc);
  EXPECT_EQ(CurrentName(), "w1");
}

TEST_F(FrmMainWindowsTest, WithoutMemoryAWindowLeftIsDeletedAndTheCacheEmptied) {
  StartWithWindows(3);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  ASSERT_TRUE(m_frame->IsWindowCached(1));
  // 8 MiB and 100 bytes: less than 8 MiB above the need (the document's size).
  m_system.availVirtual = 8 * 1024 * 1024 + 100;
  // Leaving window 2 finds too little memory. Window 2 is not kept, and window 1, cached earlier,
  // goes too, so the count is 0 and not 1.
  m_frame->OpenUserWindow(3, 1);
  EXPECT_EQ(m_frame->GetCachedWindowCount(), 0u);
  EXPECT_FALSE(m_frame->HasMemoryForWindow(*m_frame->GetCurrentDoc()));
  // 3 GiB is 3221225472 bytes, more than a signed 32-bit number holds (2147483647). The value is
  // widened before the shift because 3 << 30 would overflow an int.
  m_system.availVirtual = std::uint64_t{3} << 30;
  EXPECT_TRUE(m_frame->HasMemoryForWindow(*m_frame->GetCurrentDoc()));
}

TEST_F(FrmMainWindowsTest, TwentyOneWindowsPostOneCloseForTheFirstAndAReopenMovesToTheEnd) {
  StartWithWindows(21);
  for (int id = 1; id <= 20; ++id) m_frame->OpenUserWindow(id, 1);
  EXPECT_TRUE(PostedCloses().empty());
  // Window 5 is already in the full history, so this moves it to the end instead of adding a 21st
  // entry, and no close is due.
  m_frame->OpenUserWindow(5, 1);
  EXPECT_TRUE(PostedCloses().empty());
  EXPECT_EQ(m_frame->GetOpenWindows().back(), 5);
  EXPECT_EQ(m_frame->GetOpenWindows().size(), 20u);
  m_frame->OpenUserWindow(21, 1);
  EXPECT_EQ(PostedCloses(), (std::vector<WPARAM>{1}));
  EXPECT_EQ(m_frame->GetOpenWindows().size(), 20u);
  // The close of window 1 was only posted, and PostedCloses took it off the queue, yet the list
  // already starts at 2. The history drops the oldest entry at once, without waiting for the close
  // to run.
  EXPECT_EQ(m_frame->GetOpenWindows().front(), 2);
}

TEST_F(FrmMainWindowsTest, OpeningWindowMinusOneShowsTheEmptyWindowAndChangesNoState) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  // The mark argument is 1 here too, yet the empty window does not enter the history, and window 1
  // keeps its open state and its place.
  m_frame->OpenUserWindow(-1, 1);
  EXPECT_EQ(CurrentId(), -1);
  EXPECT_TRUE(m_frame->GetCurrentDoc()->m_settings.strName.IsEmpty());
  EXPECT_EQ(State(1), 0);
  EXPECT_EQ(m_frame->GetOpenWindows(), (std::vector<std::int32_t>{1}));
}

TEST_F(FrmMainWindowsTest, AWindowWithoutEntryOrRowShowsAsAnEmptyWindow) {
  StartWithWindows(1);
  // Id 42 has neither a row in the project nor an entry. The frame falls back to the empty window
  // with id -1, not to a document numbered 42.
  m_frame->OpenUserWindow(42, 1);
  EXPECT_EQ(CurrentId(), -1);
  EXPECT_EQ(m_frame->GetCurrentDoc()->GetDrawObjectCount(), 0);
}

TEST_F(FrmMainWindowsTest, APreloadedWindowOpensFromItsCopyInMemory) {
  StartWithWindows(1);
  CStringArray names;
  names.Add(CString(Entry(1)));
  // The preload has to come before the entry is rewritten. The copy taken here still says "w1",
  // and the open reads that copy and not the stored entry.
  m_frame->GetRunDatabaseMember().PreloadWindowEntries(names);
  PutWindow(1, "changed");
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(CurrentName(), "w1");
}

TEST_F(FrmMainWindowsTest, TheOpenRequestSwitchesTheViewAndACloseShowsTheWindowBefore) {
  StartWithWindows(2);
  m_frame->PostMessage(WMU_OPEN_WINDOW, 1, 0);
  m_frame->PostMessage(WMU_OPEN_WINDOW, 2, 0);
  // Both requests are handled in the order they were posted, so waiting for window 2 also means
  // that window 1 was opened before it.
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 2; }));
  EXPECT_EQ(State(1), 0);
  EXPECT_EQ(State(2), 0);
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 2, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 1; }));
  EXPECT_EQ(State(2), 1);
  // With the history at 1 2, closing 2 removes the last entry and shows the new last one, window
  // 1.
  EXPECT_EQ(m_frame->GetOpenWindows(), (std::vector<std::int32_t>{1}));
  // Closing the last open window leaves the view empty.
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 1, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == -1; }));
  EXPECT_TRUE(m_frame->GetOpenWindows().empty());
  EXPECT_EQ(State(1), 1);
}

TEST_F(FrmMainWindowsTest, HidingTheShownWindowMarksItHidden) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  // Hiding goes back to the window before, as a close does, but leaves state 2 instead of 1.
  m_frame->PostMessage(WMU_HIDE_WINDOW, 2, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 1; }));
  EXPECT_EQ(State(2), 2);
}

TEST_F(FrmMainWindowsTest, TheStartUpWindowsOpenThroughTheRequests) {
  StartWithWindows(2, {2});
  // The request carries no id; the windows come from the project's start-up list. Using 2 rather
  // than 1 shows that the list is read and not simply the first window opened.
  m_frame->PostMessage(WMU_OPEN_START_WINDOW);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 2; }));
}

TEST_F(FrmMainWindowsTest, TheStopResetsTheShownWindowAndEmptiesTheCaches) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  ASSERT_TRUE(m_frame->IsWindowCached(1));
  // Added by hand so that there is something for the stop to clear; otherwise the check for an
  // empty list below would prove nothing.
  GetWndScrollPositions().push_back(CWndScrollPos{CString("w1"), POINT{0, 5}});
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  EXPECT_EQ(m_frame->GetCachedWindowCount(), 0u);
  // The view still has a document after the stop: it is reset to id -1 with no objects, not
  // removed.
  EXPECT_EQ(CurrentId(), -1);
  EXPECT_EQ(m_frame->GetCurrentDoc()->GetDrawObjectCount(), 0);
  EXPECT_TRUE(GetWndScrollPositions().empty());
  EXPECT_EQ(m_frame->GetWndDCCache().GetCount(), 0);
  EXPECT_TRUE(m_frame->GetOpenWindows().empty());
}

TEST_F(FrmMainWindowsTest, FreeingTheCacheOffTheUiThreadFreesNothing) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  bool freed = true;
  std::thread worker([&] { freed = m_frame->FreeCachedWindows(); });
  // The join makes the worker's write to the plain bool visible here, so no atomic is needed.
  worker.join();
  EXPECT_FALSE(freed);
  EXPECT_TRUE(m_frame->IsWindowCached(1));
  // The result tells whether anything was freed: true while window 2's predecessor is cached,
  // false on the next call, when the cache is already empty.
  EXPECT_TRUE(m_frame->FreeCachedWindows());
  EXPECT_FALSE(m_frame->FreeCachedWindows());
}

TEST_F(FrmMainWindowsTest, TheCoverWindowIsRecordedUnlessItIsTheFirstStartUpWindow) {
  CreateFrame();
  // PutWindows has no parameter for a cover window, so the project is built here: window 2 is the
  // cover and window 1 the start-up window.
  CtrlDocSpec spec;
  spec.coverWindow = 2;
  spec.startupIds = {1};
  spec.windows = {{1, "w1", Entry(1)}, {2, "w2", Entry(2)}};
  PutProject(spec);
  PutWindow(1, "w1");
  PutWindow(2, "w2");
  StartRunning();
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(g_coverWindowId, 0);
  m_frame->OpenUserWindow(2, 1);
  EXPECT_EQ(g_coverWindowId, 2);
  // Closing the cover window opens the start-up windows.
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 2, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 1; }));
  // The close also clears the record of the cover window back to 0.
  EXPECT_EQ(g_coverWindowId, 0);
  EXPECT_EQ(State(2), 1);
}

TEST_F(FrmMainWindowsTest, AKickFromAnyThreadRunsAPassOnTheUiThread) {
  StartWithWindows(1);
  // A time-axis buffer of step 0 stores every sample it is offered.
  const CByteArray noPens[CurveSampleBuffer::kPens];
  // The clock receives ownership of the buffer. The raw pointer is kept only to watch m_nHead,
  // which grows with each stored sample.
  CurveSampleBuffer* buffer = m_frame->GetAnimationClock().RegisterCurveSampleBuffer(
      CString("level"), std::make_unique<CurveSampleBuffer>(nullptr, 0, 0.0f, CByteArray(), noPens));
  ASSERT_EQ(buffer->m_nHead, 1);  // the first sample initialises the buffer
  std::thread worker([this] { m_frame->GetRunWiring().KickAnimationClock(); });
  worker.join();
  // Still 1 although the worker has finished: the kick itself takes no sample. The pass needs this
  // thread to pump its messages, which happens only in the next line.
  EXPECT_EQ(buffer->m_nHead, 1);
  ASSERT_TRUE(PumpUntil([buffer] { return buffer->m_nHead >= 2; }));
}

TEST_F(FrmMainWindowsTest, ThePrintRequestOfTheShownWindowSpoolsItsPage) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(m_frame->SendMessage(WMU_PRINT_WINDOW, 1, 0), 0);
  ASSERT_TRUE(PumpUntil([this] { return fs::exists(m_dir + "/PrintSpool/page-1.png"); }));
  // Removed so that the check at the end can only find a page spooled by the second request.
  fs::remove(m_dir + "/PrintSpool/page-1.png");
  // A request for a window that is not shown does nothing.
  m_frame->SendMessage(WMU_PRINT_WINDOW, 7, 0);
  // There is no event to wait for when nothing should happen, so the queue is pumped for a while
  // before looking.
  Pump(50);
  EXPECT_FALSE(fs::exists(m_dir + "/PrintSpool/page-1.png"));
}

TEST_F(FrmMainWindowsTest, TheThirtiethSecondWithLittleMemoryFreesTheWindowsAndTrimsThePictures) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  ASSERT_TRUE(m_frame->IsWindowCached(1));
  ASSERT_EQ(m_frame->GetWndDCCache().GetCount(), 2);
  // Lowered only after both windows are open. With this little memory at the switch, window 1
  // would not have been cached in the first place.
  m_system.availVirtual = 5 * 1024 * 1024;
  // The ticks are sent directly and the queue is not pumped in between, so no real timer message
  // adds to the count. After 29 the cache must be untouched; the 30th frees it.
  for (int i = 0; i < 29; ++i) m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_TRUE(m_frame->IsWindowCached(1));
  m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_FALSE(m_frame->IsWindowCached(1));
  // The shown window's picture is spared.
  ASSERT_EQ(m_frame->GetWndDCCache().GetCount(), 1);
  // A picture's key is the window's name followed by "_MWNDDC", so this is the picture of window
  // 2, the one shown.
  EXPECT_EQ(m_frame->GetWndDCCache().GetKeyAt(0), CString("w2_MWNDDC"));
}

}  // namespace

// --- requests with the view's windows and objects -----------------------------------

TEST_F(FrmMainWindowsTest, TwoClosesOfTheShownWindowDropTheSecondAndKeepACloseOfAnotherWindow) {
  StartWithWindows(3);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  m_frame->OpenUserWindow(3, 1);
  // The queue now holds closes for 3, 3 and 1. The first shows window 2 and takes the history from
  // 1 2 3 to 1 2; the repeated one must not close anything more; the last leaves only 2.
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 3, 0);
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 3, 0);
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 1, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 2; }));
  // The wait above ends as soon as window 2 is shown, perhaps before the remaining requests have
  // run. This gives them time to do so.
  Pump(20);
  EXPECT_EQ(State(3), 1);
  // The close of window 1 met while the queue was emptied still ran.
  EXPECT_EQ(State(1), 1);
  EXPECT_EQ(m_frame->GetOpenWindows(), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(CurrentId(), 2);
}

TEST_F(FrmMainWindowsTest, ClosingAWindowDeletesTheSubWindowsOfTheShownWindowThatShowIt) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  C0DocUser* doc = m_frame->GetCurrentDoc();
  // The shown window 1 gets two sub-windows, one showing window 2 and one showing window 1, so
  // that the close has one to delete and one to spare.
  doc->AddObject(std::make_unique<CDrawSubWnd>(doc, 2, 0, 0, 50, 50, 0));
  doc->AddObject(std::make_unique<CDrawSubWnd>(doc, 1, 60, 0, 50, 50, 0));
  ASSERT_EQ(doc->m_arrSubWnds.size(), 2u);
  EXPECT_EQ(AsSubWnd(doc->m_arrSubWnds[0])->m_arrDraw.size(), 1u);
  m_frame->SendMessage(WMU_CLOSE_WINDOW, 2, 0);
  // Window 2 is not the shown window, so the view stays on window 1. The second sub-window has
  // moved up to index 0.
  ASSERT_EQ(doc->m_arrSubWnds.size(), 1u);
  EXPECT_EQ(AsSubWnd(doc->m_arrSubWnds[0])->m_settings.nWindowId, 1);
  EXPECT_EQ(CurrentId(), 1);
}

TEST_F(FrmMainWindowsTest, TheCurvesOfAWindowAndOfItsSubWindowsSampleOnTheFramesAnimationClock) {
  StartWithWindows(2);
  rtcurve::PicRecord level;
  level.penText[0] = "Level";
  wndrec::Window w;
  w.id = 1;
  w.name = "w1";
  w.objects = {level.Bytes()};
  // Replaces the entry with its rectangle before window 1 is first opened, so the first load
  // already finds the curve.
  Put(Entry(1).c_str(), w.Bytes().Array());
  m_frame->OpenUserWindow(1, 1);
  C0DocUser* doc = m_frame->GetCurrentDoc();
  ASSERT_EQ(doc->GetDrawObjectCount(), 1);
  auto* curve = dynamic_cast<CDrawPic*>(doc->GetDrawObjectAt(0));
  ASSERT_NE(curve, nullptr);
  ASSERT_NE(curve->GetBuffer(), nullptr);
  EXPECT_EQ(m_frame->GetAnimationClock().GetBufferCount(), 1u);
  // Window 1 as a sub-window of window 2: its curve, numbered from 0 again,
  // shares the buffer on the same clock.
  m_frame->OpenUserWindow(2, 1);
  // The switch changed the current document, so it is fetched again. The pointer to the first
  // curve stays usable because window 1's document went into the cache.
  doc = m_frame->GetCurrentDoc();
  doc->AddObject(std::make_unique<CDrawSubWnd>(doc, 1, 0, 0, 50, 50, 0));
  ASSERT_EQ(doc->m_arrSubWnds.size(), 1u);
  const auto& children = AsSubWnd(doc->m_arrSubWnds[0])->m_arrDraw;
  ASSERT_EQ(children.size(), 1u);
  auto* inner = dynamic_cast<CDrawPic*>(children[0].get());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetBuffer(), curve->GetBuffer());
  // Still one buffer: the second curve found the existing one instead of registering its own.
  EXPECT_EQ(m_frame->GetAnimationClock().GetBufferCount(), 1u);
}

// An instance tree as a project's would be: the system object, and per
// window a window node with its graphic object "r".
class FrmMainObjectRequestTest : public FrmMainWindowsTest {
protected:
  void SetUp() override {
    FrmMainWindowsTest::SetUp();
    m_cells.resize(16);
    // The stack works on the memory of m_cells. The vector must have its final size before this
    // call, since a later resize could move the cells away from under the stack.
    m_stack.Init(m_cells.data(), static_cast<int>(m_cells.size()), 0);
    for (int id = 1; id <= 2; ++id) {
      auto window = std::make_unique<CObjModelInst>();
      window->m_nKind = OBJKIND_WINDOW;
      window->m_nId = id;
      window->m_strName = CString(("w" + std::to_string(id)).c_str());
      auto rect = std::make_unique<CObjModelInst>();
      rect->m_nKind = 0x101;
      rect->m_strName = "r";
      // The tree owns the nodes. AddChild gives back a plain pointer, and the two maps only borrow
      // from m_root, keyed by window id.
      m_objects[id] = window->AddChild(std::move(rect));
      m_windows[id] = m_root.AddChild(std::move(window));
    }
    auto data = std::make_unique<CObjModelInst>();
    data->m_nKind = OBJKIND_DATA_FIRST;
    m_data = m_root.AddChild(std::move(data));
  }
  // Sends a property change and returns the frame's answer. The record lives on this stack frame,
  // which works because SendMessage returns only after handling; a posted message would arrive
  // with a dead address. The type decides whether f or i counts.
  BYTE Set(CObjModelInst* target, std::uint32_t prop, std::int32_t type, float f, std::int32_t i = 0) {
    CObjPropRecord record;
    record.pTarget = target;
    record.nPropId = prop;
    record.nType = type;
    record.fValue = f;
    record.nValue = i;
    // Neither 0 nor 1, so either answer must have been written by the frame.
    record.bHandled = 7;
    m_frame->SendMessage(WMU_OBJ_SET_PROPERTY, 0, reinterpret_cast<LPARAM>(&record));
    return record.bHandled;
  }
  struct Got {
    BYTE bHandled;
    std::int32_t nType;
    std::int32_t nValue;
    CString strValue;
  };
  // Copies the answer out before the record goes out of scope. A bHandled of 0 means the property
  // was not served, and the other fields then say nothing.
  Got Get(CObjModelInst* target, std::uint32_t prop) {
    CObjPropRecord record;
    record.pTarget = target;
    record.nPropId = prop;
    m_frame->SendMessage(WMU_OBJ_GET_PROPERTY, 0, reinterpret_cast<LPARAM>(&record));
    return Got{record.bHandled, record.nType, record.nValue, record.strValue};
  }
  // Arguments must be pushed on m_stack before the call. A handled method leaves its result there,
  // and the test has to pop it, or it would be taken for the result of the next call.
  BYTE Call(CObjModelInst* target, std::int32_t method) {
    CObjMethodRecord record;
    record.pTarget = target;
    record.nMethod = method;
    record.pStack = &m_stack;
    record.bHandled = 7;
    m_frame->SendMessage(WMU_OBJ_CALL_METHOD, 0, reinterpret_cast<LPARAM>(&record));
    return record.bHandled;
  }
  // Whole-number answers are floats on the stack too, which is why the tests compare with 0.0f and
  // 1.0f.
  float PopFloat() {
    CScriptValue cell;
    EXPECT_TRUE(m_stack.Pop(cell));
    EXPECT_EQ(cell.GetType(), SCRIPT_VT_FLOAT);
    return cell.AsFloat();
  }
  // Like PostedCloses, for a given message: the requests are removed and so never run. A test can
  // call the open method on window 2 without the view changing.
  std::vector<WPARAM> Posted(UINT message) {
    std::vector<WPARAM> ids;
    MSG msg;
    while (::PeekMessage(&msg, m_frame->GetSafeHwnd(), message, message, PM_REMOVE)) ids.push_back(msg.wParam);
    return ids;
  }

  CObjModelInst m_root;
  std::map<int, CObjModelInst*> m_windows;
  std::map<int, CObjModelInst*> m_objects;
  CObjModelInst* m_data = nullptr;
  std::vector<CScriptValue> m_cells;
  CScriptStack m_stack;
};

TEST_F(FrmMainObjectRequestTest, TheFrameRunsWindowMethodsZeroToFourForAnyWindowTheTableKnows) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  // Each of the three methods only posts its request, with the id of the target window, and
  // answers 0 at once.
  struct Case {
    std::int32_t method;
    UINT posted;
  } cases[] = {{0, WMU_OPEN_WINDOW}, {1, WMU_CLOSE_WINDOW}, {2, WMU_HIDE_WINDOW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(Call(m_windows[2], c.method), 1);
    EXPECT_EQ(PopFloat(), 0.0f);
    EXPECT_EQ(Posted(c.posted), (std::vector<WPARAM>{2}));
  }
  // Print and refresh are sent: of a window not shown they do nothing.
  EXPECT_EQ(Call(m_windows[2], 3), 1);
  EXPECT_EQ(PopFloat(), 0.0f);
  EXPECT_EQ(Call(m_windows[1], 4), 1);
  EXPECT_EQ(PopFloat(), 0.0f);
  // A method number above 8 does nothing at all.
  EXPECT_EQ(Call(m_windows[1], 9), 0);
  // Method 9 left no result on the stack either, and every earlier result was popped.
  EXPECT_TRUE(m_stack.IsEmpty());
  // A window the table does not know goes to the document, which does not
  // know it either.
  CObjModelInst stranger;
  stranger.m_nKind = OBJKIND_WINDOW;
  stranger.m_strName = "nowhere";
  EXPECT_EQ(Call(&stranger, 0), 0);
  // An instance outside every window is not served.
  EXPECT_EQ(Set(m_data, 0, OBJPROP_INT, 0, 5), 0);
}

TEST_F(FrmMainObjectRequestTest, TheShownWindowAnswersItsPropertiesAndItsObjectsByName) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  C0DocUser* doc = m_frame->GetCurrentDoc();
  // Written straight into the document, so that the value read back must come from the live
  // settings and not from the stored entry.
  doc->m_settings.nLeft = 12;
  Got left = Get(m_windows[1], 1);
  EXPECT_EQ(left.bHandled, 1);
  EXPECT_EQ(left.nType, OBJPROP_INT);
  EXPECT_EQ(left.nValue, 12);
  Got name = Get(m_windows[1], 0);
  EXPECT_EQ(name.nType, OBJPROP_TEXT);
  EXPECT_TRUE(name.strValue == "w1");
  EXPECT_EQ(Get(m_windows[1], 5).nValue, 1);
  EXPECT_EQ(Get(m_windows[1], 7).bHandled, 0);
  // A float is truncated toward zero.
  EXPECT_EQ(Set(m_windows[1], 3, OBJPROP_FLOAT, -321.7f), 1);
  // Truncation turns -321.7 into -321, where rounding down would give -322.
  EXPECT_EQ(doc->m_settings.nWidth, -321);
  // The object of that name in the shown window: moved and redrawn.
  ::ValidateRect(m_frame->GetView()->GetSafeHwnd(), nullptr);
  EXPECT_EQ(Set(m_objects[1], OBJPROP_LEFT, OBJPROP_INT, 0, 40), 1);
  CDrawObj* rect = doc->FindObjectByName("r");
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->m_rcPos.left, 40);
  RECT dirty{};
  ASSERT_TRUE(::GetUpdateRect(m_frame->GetView()->GetSafeHwnd(), &dirty));
  // Old and new rectangles, each widened by a pixel, clipped to the client.
  EXPECT_EQ(dirty.left, 0);
  // The old rectangle spans 0 to 10 and the new one 40 to 50 across. Widened by a pixel they reach
  // from -1 to 51, and clipping turns the left edge into 0. The bottom is 10 plus 1.
  EXPECT_EQ(dirty.right, 51);
  EXPECT_EQ(dirty.bottom, 11);
  // The same names in a window that is not shown: nothing happens.
  EXPECT_EQ(Set(m_objects[2], OBJPROP_LEFT, OBJPROP_INT, 0, 70), 0);
  EXPECT_EQ(Get(m_windows[2], 1).bHandled, 0);
  EXPECT_EQ(rect->m_rcPos.left, 40);
}

TEST_F(FrmMainObjectRequestTest, WindowMethodSevenPostsACloseAndPropertyFiveHidesTheWindowAtOnce) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  // The argument is the id of the window to close, which need not be the window the method is
  // called on. The close of 2 is posted even though window 2 was never opened.
  m_stack.Push(CScriptValue::Int(2));
  EXPECT_EQ(Call(m_windows[1], 7), 1);
  EXPECT_EQ(PopFloat(), 1.0f);
  EXPECT_EQ(Posted(WMU_CLOSE_WINDOW), (std::vector<WPARAM>{2}));
  // Method 8 without sub-windows closes nothing and answers 0.
  EXPECT_EQ(Call(m_windows[1], 8), 1);
  EXPECT_EQ(PopFloat(), 0.0f);
  EXPECT_TRUE(Posted(WMU_CLOSE_WINDOW).empty());
  EXPECT_EQ(Set(m_windows[1], 5, OBJPROP_INT, 0, 0), 1);
  // No pumping is needed: the window is hidden before the send returns. With no other window in
  // the history, the empty window follows.
  EXPECT_EQ(State(1), 2);
  EXPECT_EQ(CurrentId(), -1);
  // Window 1 is no longer shown, so the property is not served at all instead of reading as 0.
  EXPECT_EQ(Get(m_windows[1], 5).bHandled, 0);
}

TEST_F(FrmMainObjectRequestTest, AWorkerThreadsPropertySetRunsOnTheUiThreadWhileTheWorkerWaits) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  // Means "not answered yet"; a BYTE result can never become -1.
  std::atomic<int> handled{-1};
  CObjModelInst* target = m_objects[1];
  // Fetched on the UI thread, so the worker uses only the handle and not the frame object.
  const HWND main = m_frame->GetSafeHwnd();
  std::thread worker([&] {
    CObjPropRecord record;
    record.pTarget = target;
    record.nPropId = OBJPROP_TOP;
    record.nType = OBJPROP_FLOAT;
    record.fValue = 33.0f;
    ::SendMessage(main, WMU_OBJ_SET_PROPERTY, 0, reinterpret_cast<LPARAM>(&record));
    handled = record.bHandled;
  });
  // A send from another thread blocks until this thread handles it, so the queue is pumped before
  // the join; joining first would leave both waiting. The assert follows the join because leaving
  // the test with a joinable thread would end the process.
  const bool done = PumpUntil([&] { return handled.load() != -1; });
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(handled.load(), 1);
  EXPECT_EQ(m_frame->GetCurrentDoc()->FindObjectByName("r")->m_rcPos.top, 33);
}

TEST_F(FrmMainWindowsTest, ADeviceMessageIsShownFreedAndOpensTheStartUpWindows) {
  StartWithWindows(1);
  // The string passes to the frame, which frees it; the test must not delete it.
  m_frame->SendMessage(WMU_DEVICE_MESSAGE, reinterpret_cast<WPARAM>(new CString("port 3 failed")), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text == "port 3 failed");
  MSG msg;
  // The start-up request is only posted, so it is still in the queue and the peek can find it.
  EXPECT_TRUE(::PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_OPEN_START_WINDOW, WMU_OPEN_START_WINDOW, PM_REMOVE));
}

TEST_F(FrmMainWindowsTest, TheLinkRowsAnswerOneTheEmptyRowsZeroAndADeviceStorageSlotOutOfRangeIsLeftAlone) {
  StartWithWindows(1);
  EXPECT_EQ(m_frame->SendMessage(0x0701, 0, 0), 1);
  EXPECT_EQ(m_frame->SendMessage(0x0708, 0, 0), 1);
  EXPECT_EQ(m_frame->SendMessage(0x8025, 0, 0), 0);
  // A device edit for a value no device of the run carries does nothing.
  EXPECT_EQ(m_frame->SendMessage(WMU_EDIT_DEVICE, 0x1234, 0), 1);
  EXPECT_EQ(m_frame->SendMessage(WMU_EDIT_DEVICE, 0, 0), 1);
  // A storage request for a slot outside the five is refused.
  EXPECT_EQ(m_frame->SendMessage(WMU_STORAGE_READ, 5, 0), 0);
  // As a WPARAM, -1 becomes the largest unsigned value, so it lies above the slot range, as 5
  // does.
  EXPECT_EQ(m_frame->SendMessage(WMU_STORAGE_LAST_TIME, static_cast<WPARAM>(-1), 0), 0);
  // A read of a table the store does not have leaves an empty answer.
  CExchangeSlot& slot = m_frame->GetRunDatabaseMember().GetExchangeSlot(2);
  slot.tableName = "none";
  // Puts one byte into the answer buffer, so that an empty buffer afterwards is the work of the
  // read. The request still answers 1, because slot 2 itself is valid.
  slot.buffer2.Add(1);
  EXPECT_EQ(m_frame->SendMessage(WMU_STORAGE_READ, 2, 0), 1);
  EXPECT_EQ(slot.buffer2.GetSize(), 0);
}

TEST_F(FrmMainWindowsTest, RequestHexEightZeroThreeNineEndsTheFramesModalLoopWithZero) {
  StartWithWindows(1);
  // Posted before the loop starts: RunModalLoop does not return until something ends it, so the
  // request must already be waiting.
  m_frame->PostMessage(0x8039, 0, 0);
  EXPECT_EQ(RunModalLoop(m_frame->GetSafeHwnd()), 0);
}

TEST_F(FrmMainWindowsTest, TheControlHostIsTheViewsWhileARunIsOn) {
  CreateFrame();
  // A reference to the live context, so the later lookups see the host appear with the start and
  // vanish with the stop.
  const CRunContext& run = m_frame->GetRunWiring().GetRunContext();
  EXPECT_EQ(run.faces.Get<IControlHost>(), nullptr);
  // The data centre, the strategies and the set-point managers are there
  // for the wiring's life.
  EXPECT_EQ(run.pCenterData, &m_frame->GetCenterData());
  EXPECT_NE(run.pStrategies, nullptr);
  EXPECT_NE(run.faces.Get<IPlanRunManagerSource>(), nullptr);
  PutWindows(2);
  StartRunning();
  IControlHost* host = run.faces.Get<IControlHost>();
  ASSERT_NE(host, nullptr);
  C0VwDraw* view = m_frame->GetView();
  EXPECT_EQ(host->GetViewWindow(view), view->GetSafeHwnd());
  // The lookup ignores case, since the window is named "w2". An unknown name gives -1.
  EXPECT_EQ(host->FindWindowIdByName("W2"), 2);
  EXPECT_EQ(host->FindWindowIdByName("none"), -1);
  RECT client{};
  ASSERT_TRUE(host->GetClientRect(view, &client));
  RECT viewClient{};
  view->GetClientRect(&viewClient);
  EXPECT_EQ(client.right, viewClient.right);
  POINT last{};
  EXPECT_TRUE(host->GetLastMousePoint(view, &last));
  EXPECT_FALSE(host->GetLastMousePoint(nullptr, &last));
  m_frame->OnStopRun();
  EXPECT_EQ(run.faces.Get<IControlHost>(), nullptr);
}


// A compiled reference from its steps in walking order.
CByteArray Reference(const std::vector<std::array<std::int32_t, 3>>& steps) {
  CTestBytes b;
  // The steps are written from last to first, each as three 32-bit numbers: steps A, B, C give the
  // bytes of C, B, A, 36 in all.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) b.I32((*it)[0]).I32((*it)[1]).I32((*it)[2]);
  return b.Array();
}

std::vector<BYTE> Bytes(const CByteArray& a) { return std::vector<BYTE>(a.GetData(), a.GetData() + a.GetSize()); }

TEST_F(FrmMainObjectRequestTest, AScriptOnTheRunsEngineSetsALabelsTextByReference) {
  StartWithWindows(1);
  CObjModelNode types, dsTypes;
  // The frame is given the addresses of two local nodes, so it has to be told to let go of them
  // before the test ends. The object model exists only while the roots are set.
  m_frame->SetTypeRoots(&types, &dsTypes);
  ASSERT_NE(m_frame->GetObjModel(), nullptr);
  m_frame->OpenUserWindow(1, 1);
  auto label = std::make_unique<CDrawLabel>();
  label->m_strName = "lbl";
  label->m_rcPos = CRect(0, 0, 40, 20);
  // Kept for the checks, because the document takes over the label.
  CDrawLabel* raw = label.get();
  m_frame->GetCurrentDoc()->AddObject(std::move(label));
  // root -> "w1" -> "lbl".
  auto tree = std::make_unique<CObjModelInst>();
  auto window = std::make_unique<CObjModelInst>();
  window->m_nKind = OBJKIND_WINDOW;
  window->m_nId = 1;
  window->m_strName = "w1";
  auto object = std::make_unique<CObjModelInst>();
  object->m_nKind = 0x108;
  // Upper case on purpose: the instance "LBL" must still find the label "lbl" in the shown window.
  object->m_strName = "LBL";
  window->AddChild(std::move(object));
  tree->AddChild(std::move(window));
  tree->SetContext(&m_frame->GetObjModel()->Context());
  m_frame->GetCenterData().SetObjModelRoot(std::move(tree));

  const CByteArray text = Reference({{2, 0, 0}, {2, 1, 0}, {0, 0, OBJPROP_LABEL_TEXT}});
  Code body;
  // The script builds the text in two steps, an empty string and then the append, and sets it on
  // the property that the reference block leads to.
  body.NewString().Op(OP_AppendText).Text("pump on").Op(OP_SetPropertyString).Block(Bytes(text));
  // The window's own cyclic script, run as the view's timer runs it.
  C0DocUser* doc = m_frame->GetCurrentDoc();
  doc->m_cyclicScript = Statements(body);
  EXPECT_TRUE(doc->RunCyclicScript());
  EXPECT_TRUE(raw->m_strText == "pump on");

  // The same set from a worker thread runs on the UI thread while the
  // worker waits, and the label is redrawn.
  const CByteArray top = Reference({{2, 0, 0}, {2, 1, 0}, {0, 0, OBJPROP_TOP}});
  Code move;
  move.Op(OP_ModeInt).PushConst(33).Op(OP_SetPropertyInt).Block(Bytes(top));
  const CByteArray code = Statements(move);
  std::atomic<int> result{-1};
  std::atomic<bool> onUi{true};
  // An earlier view pass may have left the event set, and the wait at the end would then succeed
  // without any redraw.
  g_evtViewPassDone.ResetEvent();
  std::thread worker([&] {
    onUi = IsUiThread();
    // The statement block runs on the worker itself, as onUi shows; only the property set crosses
    // to the UI thread. The worker blocks there, so the queue is again pumped before the join.
    result = m_frame->GetRunWiring().Engine().RunStatementBlock(code, false);
  });
  const bool done = PumpUntil([&] { return result.load() != -1; });
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_FALSE(onUi.load());
  EXPECT_EQ(result.load(), SCRIPT_OK);
  EXPECT_EQ(raw->m_rcPos.top, 33);
  // Polls with a timeout of 0. A blocking wait would stop this thread from pumping, and the view
  // pass it waits for could not run.
  EXPECT_TRUE(PumpUntil([] { return g_evtViewPassDone.Wait(0) == WAIT_OBJECT_0; }));
  // Takes back the pointers to the local type nodes before they are destroyed, which also removes
  // the object model.
  m_frame->SetTypeRoots(nullptr, nullptr);
  EXPECT_EQ(m_frame->GetObjModel(), nullptr);
}

}  // namespace frm_test
