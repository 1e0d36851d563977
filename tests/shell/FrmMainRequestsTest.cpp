// The main frame's requests: the skin's Run and Stop zones by injected
// input, shut-down and restart with their confirmations and commands, the
// run requests while a dialog is open, hot keys and the application's
// services over the frame.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "rtdb/SaveRecordHeap.h"
#include "graphics/DrawShapes.h"
#include "shell/FrmMainObjModel.h"
#include "shell/RuntimeApp.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "storage/HistorySync.h"
#include "storage/RunDatabase.h"

namespace frm_test {
namespace {

void Put32(std::string& v, unsigned x) {
  for (int s = 0; s < 32; s += 8) v.push_back(static_cast<char>((x >> s) & 0xFF));
}

// A grey 24-bit BMP file of the size.
std::string GreyBmp(unsigned w, unsigned h) {
  const unsigned stride = (w * 3 + 3) & ~3u;
  std::string v = "BM";
  Put32(v, 54 + stride * h);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, w);
  Put32(v, h);
  v.push_back(1);
  v.push_back(0);
  v.push_back(24);
  v.push_back(0);
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  v.append(static_cast<size_t>(stride) * h, static_cast<char>(0x80));
  return v;
}

// A top-level window that records the commands it is sent.
class RecordingWindow final : public CWnd {
public:
  BOOL CreateTop() { return CreateEx(0, nullptr, CString("dialog"), WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0); }
  std::vector<WPARAM> commands;
  std::vector<WPARAM> sysCommands;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    if (message == WM_SYSCOMMAND) {
      sysCommands.push_back(wParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class FrmMainRequestsTest : public FrameFixture {
protected:
  bool Pending(UINT message) {
    MSG msg;
    return PeekMessage(&msg, m_frame->GetSafeHwnd(), message, message, PM_NOREMOVE) != FALSE;
  }
  void Click(POINT client) {
    POINT screen = client;
    m_frame->ClientToScreen(&screen);
    InjectMouseMove(screen);
    InjectMouseButton(MouseButton::kLeft, true, screen);
    InjectMouseButton(MouseButton::kLeft, false, screen);
  }
};

TEST_F(FrmMainRequestsTest, SkinRunZoneStartsAnEmptyProjectAndStopZoneStopsIt) {
  WriteFile("panel.ini",
            "[BackGround]\r\nViewRectange=0x20x60x20\r\nBitmapFile=panel.bmp\r\n"
            "[Buttons]\r\nRun=0x0x10x10\r\nStop=20x0x10x10\r\n");
  WriteFile("panel.bmp", GreyBmp(60, 40));
  g_strSkinPath = "panel.ini";
  CreateFrame(/*useOwnScheduler=*/true);
  g_strSkinPath = CString();
  // The empty project: a control entry without windows, and the marker.
  PutProject(CtrlDocSpec{});
  ResetInputStateForTests();

  Click(POINT{5, 5});
  ASSERT_TRUE(PumpUntil([&] { return m_frame->GetRunState() == C0FrmMain::kRunning; }));
  EXPECT_EQ(m_parts->calls, (Calls{"LoadProject", "LoadCenterData", "StartScheduler"}));
  EXPECT_EQ(m_frame->GetWindowCount(), 0);

  Click(POINT{25, 5});
  ASSERT_TRUE(PumpUntil([&] { return m_frame->GetRunState() == C0FrmMain::kIdle; }));
  EXPECT_FALSE(m_frame->IsSecondTimerSet());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrmMainRequestsTest, StartRequestIsIgnoredWhileADownloadIsOpen) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  SetDownloadPending(true);
  m_frame->RequestStartRun();
  EXPECT_FALSE(Pending(WMU_START_RUN));
  SetDownloadPending(false);
  m_frame->RequestStartRun();
  EXPECT_TRUE(Pending(WMU_START_RUN));
  Pump(20);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
}

// A start refused while a download is open says why: on standard error at
// once, and in one message box once the requests have returned (a box
// inside the request would hold up the host link that asked).
TEST_F(FrmMainRequestsTest, AStartRefusedWhileADownloadIsOpenSaysWhyOnStandardErrorAndInOneBox) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  SetDownloadPending(true);
  ::testing::internal::CaptureStderr();
  m_frame->RequestStartRun();
  m_frame->RequestStartRun();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the run was not started: a download from the host link is open"), std::string::npos) << said;
  EXPECT_TRUE(Boxes().empty());
  ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }));
  Pump(20);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, GbkFromUtf8("工程正在下载，下载结束或中断后才能启动运行"));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  SetDownloadPending(false);
}

TEST_F(FrmMainRequestsTest, WithADialogOpenRunRequestsOnlyDismissTheDialogs) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  StartRunning();
  RecordingWindow dialog;
  ASSERT_TRUE(dialog.CreateTop());
  m_frame->EnableWindow(FALSE);

  m_frame->RequestStopRun();
  EXPECT_EQ(dialog.commands, (std::vector<WPARAM>{IDNO, IDCANCEL}));
  EXPECT_FALSE(Pending(WMU_STOP_RUN));
  m_frame->RequestStartRun();
  Pump(20);
  EXPECT_EQ(dialog.sysCommands, (std::vector<WPARAM>{SC_CLOSE}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);

  // Once the dialog is gone a second request stops the run.
  m_frame->EnableWindow(TRUE);
  m_frame->RequestStopRun();
  Pump(20);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
}

// Without a run the start's request asks the dialog to close as well, and
// says that nothing was started (the request was acknowledged to the host
// link that asked).
TEST_F(FrmMainRequestsTest, AStartWithADialogOpenAndNoRunSaysThatItStartedNothing) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  RecordingWindow dialog;
  ASSERT_TRUE(dialog.CreateTop());
  m_frame->EnableWindow(FALSE);
  ::testing::internal::CaptureStderr();
  m_frame->RequestStartRun();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Pending(WMU_START_RUN));
  EXPECT_NE(said.find("vexo_runtime: the run was not started: a dialog was open in front of the main window; it "
                      "was asked to close, and the next start request starts the run"),
            std::string::npos)
      << said;
  ASSERT_TRUE(PumpUntil([&] { return !dialog.sysCommands.empty(); }));
  EXPECT_EQ(dialog.sysCommands, (std::vector<WPARAM>{SC_CLOSE}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
}

// A close (a signal, the window manager) that comes up in a dialog's loop
// is not made under the dialog: the dialog is answered No and Cancel, the
// run goes on while it is up, and the close is made once it has gone.
TEST_F(FrmMainRequestsTest, ACloseWithADialogOpenEndsTheDialogFirstAndClosesOnceItIsGone) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  StartRunning();
  const HWND hwnd = m_frame->GetSafeHwnd();
  auto dialog = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(dialog->CreateTop());
  m_frame->EnableWindow(FALSE);

  m_frame->SendMessage(WM_CLOSE);
  EXPECT_EQ(dialog->commands, (std::vector<WPARAM>{IDNO, IDCANCEL}));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(m_frame->IsClosing());
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_EQ(m_scheduler.stops, 0);

  // The dialog's loop returns; the retried close stops the run and closes.
  dialog.reset();
  m_frame->EnableWindow(TRUE);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_scheduler.stops, 1);
}

// A dialog that ends on neither answer holds the close up for a short while
// only: then the close is made under it, as a signal asks.
TEST_F(FrmMainRequestsTest, ACloseIsMadeUnderADialogThatDoesNotEnd) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  StartRunning();
  const HWND hwnd = m_frame->GetSafeHwnd();
  RecordingWindow dialog;
  ASSERT_TRUE(dialog.CreateTop());
  m_frame->EnableWindow(FALSE);

  m_frame->SendMessage(WM_CLOSE);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_scheduler.stops, 1);
  // Every round asked the dialog to end.
  EXPECT_EQ(dialog.commands.size(), 2u * C0FrmMain::kCloseDialogRounds);
}

// Group records that the run database refused are said by the 1-second
// work, once, with how many since it last said so.
TEST_F(FrmMainRequestsTest, TheSecondWorkSaysTheGroupRecordsTheRunDatabaseRefused) {
  CreateFrame();
  const HWND hwnd = m_frame->GetSafeHwnd();
  CRunDatabase& database = m_frame->GetRunDatabaseMember();
  testing::internal::CaptureStderr();
  ::SendMessage(hwnd, WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, database.QueueSaveRequest(1, nullptr, 0, false, 0, 0));
  ::SendMessage(hwnd, WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  ::SendMessage(hwnd, WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_EQ(0, database.QueueSaveRequest(1, nullptr, 0, false, 0, 0));
  ::SendMessage(hwnd, WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vexo_runtime: data-group records not stored: save requests refused: 3 (the run database's request slots "
            "were all waiting for the screen thread)\n"
            "vexo_runtime: data-group records not stored: save requests refused: 1 (the run database's request slots "
            "were all waiting for the screen thread)\n");
}

TEST_F(FrmMainRequestsTest, ShutDownWhileIdleAsksNothing) {
  CreateFrame();
  m_frame->SendMessage(WMU_SHUTDOWN, 0, 0);
  EXPECT_EQ(m_power.shutDowns, 1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrmMainRequestsTest, RestartWhileRunningAsksAndNoKeepsRunning) {
  CreateFrame();
  PutProject(CtrlDocSpec{});  // mode 2: no exit right
  StartRunning();
  const HWND hwnd = m_frame->GetSafeHwnd();
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  m_frame->ShutdownOrRestart(1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text == GbkFromUtf8("是否重新起动?"));
  EXPECT_TRUE(boxes[0].caption == GbkFromUtf8("重新起动确认"));
  EXPECT_EQ(boxes[0].style & (MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2), MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_EQ(m_power.restarts, 0);

  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  m_frame->ShutdownOrRestart(1);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(m_power.restarts, 1);
}

TEST_F(FrmMainRequestsTest, ShutDownNeedsTheExitRightAndIsRefusedWithoutIt) {
  CreateFrame();
  CtrlDocSpec spec;
  spec.securityMode = 0;
  spec.exitRights = 2;
  PutProject(spec);
  StartRunning();
  m_dialogs.groupMask = 1;
  m_frame->ShutdownOrRestart(0);
  EXPECT_EQ(m_power.shutDowns, 0);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text == GbkFromUtf8("当前用户无权退出系统!"));

  m_dialogs.groupMask = 2;
  m_frame->ShutdownOrRestart(0);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_power.shutDowns, 1);
  // No confirmation was asked with the right checked.
  EXPECT_EQ(Boxes().size(), 1u);
  // Other values do nothing.
  m_frame->ShutdownOrRestart(2);
  EXPECT_EQ(m_power.shutDowns, 1);
}

TEST_F(FrmMainRequestsTest, PowerCommandsComeFromTheSettingsAndAreStartedDirectly) {
  FakeSystem system;
  CSystemServicesScope scope(&system);
  CFrmSettingsPowerControl power;
  // None by default.
  EXPECT_FALSE(power.ShutDown());
  EXPECT_FALSE(power.Restart());
  WriteFile("System.ini", "[Power]\r\nShutDownCommand=  /sbin/poweroff --now  \r\n");
  EXPECT_TRUE(power.ShutDown());
  EXPECT_FALSE(power.Restart());
  EXPECT_EQ(system.started, (std::vector<std::string>{"/sbin/poweroff --now"}));
}

TEST_F(FrmMainRequestsTest, HotKeysCarryTheModifiersAndNeedAControlDocument) {
  CreateFrame();
  EXPECT_FALSE(m_frame->HandleHotKey('A'));  // no control document yet
  PutProject(CtrlDocSpec{});
  StartRunning();
  EXPECT_FALSE(m_frame->HandleHotKey(12));
  EXPECT_TRUE(m_scheduler.keyCodes.empty());

  ResetInputStateForTests();
  m_frame->SetFocus();
  InjectKey(VK_SHIFT, true);
  InjectKey(VK_CONTROL, true);
  InjectKey('A', true);
  MSG msg;
  bool taken = false;
  while (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    if (msg.wParam == 'A') taken = m_frame->HandleHotKey(static_cast<UINT>(msg.wParam));
  }
  EXPECT_TRUE(taken);
  ASSERT_EQ(m_scheduler.keyCodes.size(), 1u);
  EXPECT_EQ(m_scheduler.keyCodes[0], 'A' | (3 << 16));
  InjectKey('A', false);
  InjectKey(VK_CONTROL, false);
  InjectKey(VK_SHIFT, false);
  ResetInputStateForTests();
}

TEST_F(FrmMainRequestsTest, CoverWindowIsClosedByTheFirstPressAndTheKeyIsSwallowed) {
  CreateFrame();
  CRuntimeApp app;
  g_coverWindowId = 5;
  MSG key{};
  key.hwnd = m_frame->GetSafeHwnd();
  key.message = WM_KEYDOWN;
  key.wParam = 'A';
  MSG move = key;
  move.message = WM_MOUSEMOVE;
  EXPECT_FALSE(app.PreTranslateMessage(&move));
  EXPECT_TRUE(app.PreTranslateMessage(&key));
  EXPECT_EQ(g_coverWindowId, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_CLOSE_WINDOW, WMU_CLOSE_WINDOW, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  // Without a cover window and without a frame of its own the key passes.
  EXPECT_FALSE(app.PreTranslateMessage(&key));
}

TEST_F(FrmMainRequestsTest, TheApplicationWiresTheFrameIntoItsServices) {
  const char* argv[] = {"vexo_runtime", "/CE"};
  CRuntimeApp app;
  ASSERT_TRUE(app.InitInstance(2, argv));
  C0FrmMain* frame = app.GetFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetShellServices(), &app);
  EXPECT_EQ(GetMainFrame(), frame);
  EXPECT_NE(std::get_new_handler(), nullptr);
  ASSERT_EQ(0, frame->WriteStorageEntry(CString("VEXO_CTRLDOC"), CtrlDocEntry(CtrlDocSpec{})));
  ASSERT_EQ(0, frame->WriteStorageEntry(CString("VEXO_DEV"), CTestBytes().I32(0).I32(0).Array()));
  ASSERT_EQ(0, frame->WriteStorageEntry(CString(C0FrmMain::kDownloadMarkerEntry), CTestBytes().Byte(0x4F).Array()));
  frame->OnStartRun();
  ASSERT_EQ(frame->GetRunState(), C0FrmMain::kRunning);

  // The memory-shortage handler frees the run database's pending requests,
  // on the UI thread only.
  CRunDatabase& database = frame->GetRunDatabaseMember();
  CSaveRecordHeap& heap = frame->GetCenterData().GetSaveRecordHeap();
  ASSERT_EQ(1, database.QueueSaveRequest(0, heap.Allocate(8), 8, true, 0, 0));
  const int slot = database.GetLastSlot();
  int fromWorker = -1;
  std::thread asker([&] { fromWorker = app.OnMemoryShortage(64); });
  asker.join();
  EXPECT_EQ(fromWorker, 0);
  EXPECT_TRUE(database.IsSlotPending(slot));
  EXPECT_EQ(app.OnMemoryShortage(64), 1);
  EXPECT_FALSE(database.IsSlotPending(slot));
  EXPECT_EQ(app.OnMemoryShortage(64), 0);

  // A worker's stop request reaches the frame through a message.
  std::thread worker([&] { app.RequestStopRun(); });
  worker.join();
  EXPECT_EQ(frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_TRUE(PumpUntil([&] { return frame->GetRunState() == C0FrmMain::kIdle; }));
  EXPECT_FALSE(app.FreeCachedWindows());

  app.ExitInstance();
  EXPECT_EQ(std::get_new_handler(), nullptr);
  EXPECT_EQ(GetMainFrame(), nullptr);
}

// A rectangle that takes every hot key offered to it.
class KeyTaker final : public CDrawRect {
public:
  std::int32_t Update(CDrawView*, std::int32_t reason) override {
    reasons.push_back(reason);
    return reason >= 0x30 ? 1 : 0;
  }
  std::vector<std::int32_t> reasons;
};

TEST_F(FrmMainRequestsTest, TheApplicationsFilterOffersTheViewsKeysToTheWindowsObjectsAndHasTheObjectModel) {
  const char* argv[] = {"vexo_runtime", "/CE"};
  CRuntimeApp app;
  ASSERT_TRUE(app.InitInstance(2, argv));
  C0FrmMain* frame = app.GetFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->GetObjModel(), nullptr);
  C0VwDraw* view = frame->GetView();
  ASSERT_NE(view, nullptr);
  auto taker = std::make_unique<KeyTaker>();
  taker->m_rcPos = CRect(0, 0, 10, 10);
  taker->m_nListFlags = LIST_MOUSE;
  KeyTaker* raw = taker.get();
  frame->GetCurrentDoc()->AddObject(std::move(taker));
  raw->reasons.clear();
  MSG key{};
  key.hwnd = view->GetSafeHwnd();
  key.message = WM_KEYDOWN;
  key.wParam = 'Q';
  // The object takes the key; the message still goes on to the frame's
  // hot-key step (no control document: not taken there).
  EXPECT_FALSE(app.PreTranslateMessage(&key));
  EXPECT_EQ(raw->reasons, (std::vector<std::int32_t>{'Q'}));
  // A key to another window is not the view's.
  key.hwnd = frame->GetSafeHwnd();
  EXPECT_FALSE(app.PreTranslateMessage(&key));
  EXPECT_EQ(raw->reasons.size(), 1u);
  app.ExitInstance();
}

TEST_F(FrmMainRequestsTest, CloseAndHideRequestsChangeTheWindowTable) {
  CreateFrame();
  CtrlDocSpec spec;
  spec.windows = {{1, "One", "VEXO_WND_1"}, {2, "Two", "VEXO_WND_2"}};
  PutProject(spec);
  StartRunning();
  m_frame->SetWindowState(1, CWindowTable::kStateOpen);
  EXPECT_TRUE(m_frame->IsWindowOpen(1));
  m_frame->SendMessage(WMU_HIDE_WINDOW, 1, 0);
  std::int32_t state = -1;
  ASSERT_TRUE(m_frame->GetWindowTableFlag(1, state));
  EXPECT_EQ(state, CWindowTable::kStateHidden);
  // While a dialog is open a close is dropped.
  m_frame->EnableWindow(FALSE);
  m_frame->SendMessage(WMU_CLOSE_WINDOW, 1, 0);
  ASSERT_TRUE(m_frame->GetWindowTableFlag(1, state));
  EXPECT_EQ(state, CWindowTable::kStateHidden);
  m_frame->EnableWindow(TRUE);
  m_frame->SendMessage(WMU_CLOSE_WINDOW, 1, 0);
  ASSERT_TRUE(m_frame->GetWindowTableFlag(1, state));
  EXPECT_EQ(state, CWindowTable::kStateClosed);
  // The data centre asks the frame's table.
  EXPECT_EQ(m_frame->GetCenterData().GetWindowOpenState(2), 0);
  m_frame->SetWindowState(2, CWindowTable::kStateOpen);
  EXPECT_EQ(m_frame->GetCenterData().GetWindowOpenState(2), 1);
}

TEST_F(FrmMainRequestsTest, OpeningAWindowByNameClosesTheOtherOpenOnes) {
  CreateFrame();
  CtrlDocSpec spec;
  spec.windows = {{1, "One", "VEXO_WND_1"}, {2, "Two", "VEXO_WND_2"}, {3, "Three", "VEXO_WND_3"}};
  PutProject(spec);
  StartRunning();
  m_frame->SetWindowState(1, CWindowTable::kStateOpen);
  m_frame->SetWindowState(3, CWindowTable::kStateHidden);
  MSG msg;
  while (PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_OPEN_WINDOW, WMU_CLOSE_WINDOW, PM_REMOVE)) {
  }
  m_frame->OpenWindowsByName(CString("two"));
  std::vector<std::pair<UINT, WPARAM>> posted;
  while (PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_OPEN_WINDOW, WMU_CLOSE_WINDOW, PM_REMOVE)) {
    posted.emplace_back(msg.message, msg.wParam);
  }
  EXPECT_EQ(posted, (std::vector<std::pair<UINT, WPARAM>>{{WMU_CLOSE_WINDOW, 1}, {WMU_OPEN_WINDOW, 2}}));
}

// A synchronisation query that notes its steps and touches no storage.
class StepSyncQuery final : public HisSyncQuery {
public:
  explicit StepSyncQuery(std::vector<std::string>& log) : m_log(log) {}
  ~StepSyncQuery() override { m_log.push_back("deleted"); }
  void Run(HisSyncQueryRecord& record) override {
    record.foundCount = 7;
    m_log.push_back("run");
  }
  void OnQueryDone(HisSyncQueryRecord& record) override { m_log.push_back("done " + std::to_string(record.foundCount)); }

private:
  std::vector<std::string>& m_log;
};

TEST_F(FrmMainRequestsTest, AHistoryQueryRunsOnceCompletesAndIsFreed) {
  CreateFrame();
  std::vector<std::string> log;
  HisSyncQueryRecord record;
  auto request = std::make_unique<HisSyncRequest>();
  request->query = std::make_shared<StepSyncQuery>(log);
  request->record = &record;
  EXPECT_EQ(1, m_frame->SendMessage(WMU_HISTORY_QUERY, reinterpret_cast<WPARAM>(request.release()),
                                    reinterpret_cast<LPARAM>(&record)));
  EXPECT_EQ((std::vector<std::string>{"run", "done 7", "deleted"}), log);
  // Without a request nothing runs and the answer is 0.
  EXPECT_EQ(0, m_frame->SendMessage(WMU_HISTORY_QUERY, 0, reinterpret_cast<LPARAM>(&record)));
}

}  // namespace
}  // namespace frm_test
