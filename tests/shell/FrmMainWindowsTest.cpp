// The main frame's user windows on a real container: the window switch, the
// open-window history of 20, the cache of documents on a fake memory
// provider, the preloaded copy, the close of the shown window and the run
// stop's clean-up.
#include <thread>

#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/SystemServices.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "support/WindowEntryWriter.h"

namespace frm_test {
namespace {

class FrmMainWindowsTest : public FrameFixture {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    m_systemScope = std::make_unique<CSystemServicesScope>(&m_system);
  }
  void TearDown() override {
    FrameFixture::TearDown();
    m_systemScope.reset();
  }
  // A running project with windows 1 to n ("w1" ...) in entries
  // "VEXO_WND_<id>", each with one rectangle.
  void StartWithWindows(int n, std::vector<std::int32_t> startup = {}) {
    CreateFrame();
    CtrlDocSpec spec;
    spec.startupIds = std::move(startup);
    for (int id = 1; id <= n; ++id) spec.windows.push_back({id, "w" + std::to_string(id), Entry(id)});
    PutProject(spec);
    for (int id = 1; id <= n; ++id) PutWindow(id, "w" + std::to_string(id));
    StartRunning();
  }
  static std::string Entry(int id) { return "VEXO_WND_" + std::to_string(id); }
  void PutWindow(int id, const std::string& name) {
    wndrec::Window w;
    w.id = id;
    w.name = name;
    w.objects = {wndrec::Rect(0, 0, 10, 10, "r")};
    Put(Entry(id).c_str(), w.Bytes().Array());
  }
  std::int32_t CurrentId() const {
    C0DocUser* doc = m_frame->GetCurrentDoc();
    return doc != nullptr ? doc->m_settings.nWindowId : -99;
  }
  std::string CurrentName() const { return m_frame->GetCurrentDoc()->m_settings.strName.str(); }
  std::vector<WPARAM> PostedCloses() {
    std::vector<WPARAM> ids;
    MSG msg;
    while (::PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_CLOSE_WINDOW, WMU_CLOSE_WINDOW, PM_REMOVE)) {
      ids.push_back(msg.wParam);
    }
    return ids;
  }
  std::int32_t State(std::int32_t id) {
    std::int32_t state = -1;
    m_frame->GetWindowTableFlag(id, state);
    return state;
  }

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
  m_frame->OpenUserWindow(2, 0);
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(State(2), 1);  // not marked open
  // Four GiB free: the window is cached (a signed 32-bit figure would be 0).
  EXPECT_TRUE(m_frame->IsWindowCached(1));
  // Back to window 1: from the cache, even though its entry changed.
  PutWindow(1, "changed");
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(CurrentName(), "w1");
  EXPECT_FALSE(m_frame->IsWindowCached(1));
  EXPECT_TRUE(m_frame->IsWindowCached(2));
  EXPECT_EQ(m_frame->GetOpenWindows(), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(FrmMainWindowsTest, OpeningTheShownWindowDoesNothing) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  C0DocUser* doc = m_frame->GetCurrentDoc();
  PutWindow(1, "changed");
  m_frame->OpenUserWindow(1, 1);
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
  m_frame->OpenUserWindow(3, 1);
  EXPECT_EQ(m_frame->GetCachedWindowCount(), 0u);
  EXPECT_FALSE(m_frame->HasMemoryForWindow(*m_frame->GetCurrentDoc()));
  m_system.availVirtual = std::uint64_t{3} << 30;
  EXPECT_TRUE(m_frame->HasMemoryForWindow(*m_frame->GetCurrentDoc()));
}

TEST_F(FrmMainWindowsTest, TwentyOneWindowsPostOneCloseForTheFirstAndAReopenMovesToTheEnd) {
  StartWithWindows(21);
  for (int id = 1; id <= 20; ++id) m_frame->OpenUserWindow(id, 1);
  EXPECT_TRUE(PostedCloses().empty());
  m_frame->OpenUserWindow(5, 1);
  EXPECT_TRUE(PostedCloses().empty());
  EXPECT_EQ(m_frame->GetOpenWindows().back(), 5);
  EXPECT_EQ(m_frame->GetOpenWindows().size(), 20u);
  m_frame->OpenUserWindow(21, 1);
  EXPECT_EQ(PostedCloses(), (std::vector<WPARAM>{1}));
  EXPECT_EQ(m_frame->GetOpenWindows().size(), 20u);
  EXPECT_EQ(m_frame->GetOpenWindows().front(), 2);
}

TEST_F(FrmMainWindowsTest, OpeningWindowMinusOneShowsTheEmptyWindowAndChangesNoState) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(-1, 1);
  EXPECT_EQ(CurrentId(), -1);
  EXPECT_TRUE(m_frame->GetCurrentDoc()->m_settings.strName.IsEmpty());
  EXPECT_EQ(State(1), 0);
  EXPECT_EQ(m_frame->GetOpenWindows(), (std::vector<std::int32_t>{1}));
}

TEST_F(FrmMainWindowsTest, AWindowWithoutEntryOrRowShowsAsAnEmptyWindow) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(42, 1);
  EXPECT_EQ(CurrentId(), -1);
  EXPECT_EQ(m_frame->GetCurrentDoc()->GetDrawObjectCount(), 0);
}

TEST_F(FrmMainWindowsTest, APreloadedWindowOpensFromItsCopyInMemory) {
  StartWithWindows(1);
  CStringArray names;
  names.Add(CString(Entry(1)));
  m_frame->GetRunDatabaseMember().PreloadWindowEntries(names);
  PutWindow(1, "changed");
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(CurrentName(), "w1");
}

TEST_F(FrmMainWindowsTest, TheOpenRequestSwitchesTheViewAndACloseShowsTheWindowBefore) {
  StartWithWindows(2);
  m_frame->PostMessage(WMU_OPEN_WINDOW, 1, 0);
  m_frame->PostMessage(WMU_OPEN_WINDOW, 2, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 2; }));
  EXPECT_EQ(State(1), 0);
  EXPECT_EQ(State(2), 0);
  m_frame->PostMessage(WMU_CLOSE_WINDOW, 2, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 1; }));
  EXPECT_EQ(State(2), 1);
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
  m_frame->PostMessage(WMU_HIDE_WINDOW, 2, 0);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 1; }));
  EXPECT_EQ(State(2), 2);
}

TEST_F(FrmMainWindowsTest, TheStartUpWindowsOpenThroughTheRequests) {
  StartWithWindows(2, {2});
  m_frame->PostMessage(WMU_OPEN_START_WINDOW);
  ASSERT_TRUE(PumpUntil([this] { return CurrentId() == 2; }));
}

TEST_F(FrmMainWindowsTest, TheStopResetsTheShownWindowAndEmptiesTheCaches) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  ASSERT_TRUE(m_frame->IsWindowCached(1));
  GetWndScrollPositions().push_back(CWndScrollPos{CString("w1"), POINT{0, 5}});
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  EXPECT_EQ(m_frame->GetCachedWindowCount(), 0u);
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
  worker.join();
  EXPECT_FALSE(freed);
  EXPECT_TRUE(m_frame->IsWindowCached(1));
  EXPECT_TRUE(m_frame->FreeCachedWindows());
  EXPECT_FALSE(m_frame->FreeCachedWindows());
}

TEST_F(FrmMainWindowsTest, TheCoverWindowIsRecordedUnlessItIsTheFirstStartUpWindow) {
  CreateFrame();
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
  EXPECT_EQ(g_coverWindowId, 0);
  EXPECT_EQ(State(2), 1);
}

TEST_F(FrmMainWindowsTest, AKickFromAnyThreadRunsAPassOnTheUiThread) {
  StartWithWindows(1);
  // A time-axis buffer of step 0 stores every sample it is offered.
  const CByteArray noPens[CurveSampleBuffer::kPens];
  CurveSampleBuffer* buffer = m_frame->GetAnimationClock().RegisterCurveSampleBuffer(
      CString("level"), std::make_unique<CurveSampleBuffer>(0, 0.0f, CByteArray(), noPens));
  ASSERT_EQ(buffer->m_nHead, 1);  // the first sample initialises the buffer
  std::thread worker([this] { m_frame->GetRunWiring().KickAnimationClock(); });
  worker.join();
  EXPECT_EQ(buffer->m_nHead, 1);
  ASSERT_TRUE(PumpUntil([buffer] { return buffer->m_nHead >= 2; }));
}

TEST_F(FrmMainWindowsTest, ThePrintRequestOfTheShownWindowSpoolsItsPage) {
  StartWithWindows(1);
  m_frame->OpenUserWindow(1, 1);
  EXPECT_EQ(m_frame->SendMessage(WMU_PRINT_WINDOW, 1, 0), 0);
  ASSERT_TRUE(PumpUntil([this] { return fs::exists(m_dir + "/PrintSpool/page-1.png"); }));
  fs::remove(m_dir + "/PrintSpool/page-1.png");
  // A request for a window that is not shown does nothing.
  m_frame->SendMessage(WMU_PRINT_WINDOW, 7, 0);
  Pump(50);
  EXPECT_FALSE(fs::exists(m_dir + "/PrintSpool/page-1.png"));
}

TEST_F(FrmMainWindowsTest, TheThirtiethSecondWithLittleMemoryFreesTheWindowsAndTrimsThePictures) {
  StartWithWindows(2);
  m_frame->OpenUserWindow(1, 1);
  m_frame->OpenUserWindow(2, 1);
  ASSERT_TRUE(m_frame->IsWindowCached(1));
  ASSERT_EQ(m_frame->GetWndDCCache().GetCount(), 2);
  m_system.availVirtual = 5 * 1024 * 1024;
  for (int i = 0; i < 29; ++i) m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_TRUE(m_frame->IsWindowCached(1));
  m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_FALSE(m_frame->IsWindowCached(1));
  // The shown window's picture is spared.
  ASSERT_EQ(m_frame->GetWndDCCache().GetCount(), 1);
  EXPECT_EQ(m_frame->GetWndDCCache().GetKeyAt(0), CString("w2_MWNDDC"));
}

}  // namespace
}  // namespace frm_test
