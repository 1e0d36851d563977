/*
 * Starts the runtime application inside the test process, with recorded message boxes and a
 * temporary program directory, and checks what it leaves behind: container files, windows, global
 * pointers, services, object roots and boxes. The fixture writes the settings first; a test then
 * constructs CRuntimeApp, usually calls InitInstance and inspects the result. Shell services, the
 * main window, the serial port table and the box records are shared by the whole process, so state
 * left by one test would reach the next. The last tests skip InitInstance and drive
 * RunThreadAndWait with a suspended worker and a message target, which answer each other through a
 * posted message and an event.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>
#include <memory>

#include "curves/CurveDialogs.h"
#include "rtdb/CenterData.h"
#include "devscript/DevScriptOwner.h"
#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Path.h"
#include "gdi/Region.h"
#include "os/SerialPort.h"
#include "os/Socket.h"
#include "os/StringTable.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "ui/Window.h"
#include "rtdb/ObjModelNode.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainStartup.h"
#include "shell/UserDoc.h"
#include "graphics/RunContext.h"
#include "shell/RuntimeApp.h"
#include "shell/ShellInputDialogs.h"
#include "support/ScopedTempDir.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/LoginDlgLogic.h"
#include "userdlg/UserDlgTestSupport.h"
#include "widgets/CtrlCommon.h"

namespace {

namespace fs = std::filesystem;

// Appends the value lowest byte first, as BMP headers need it whatever the machine's byte order:
// 54 becomes 36 00 00 00 in hex.
void Put32(std::string& v, unsigned x) {
  for (int s = 0; s < 32; s += 8) v.push_back(static_cast<char>((x >> s) & 0xFF));
}
void Put16(std::string& v, unsigned x) {
  v.push_back(static_cast<char>(x & 0xFF));
  v.push_back(static_cast<char>((x >> 8) & 0xFF));
}

// A bottom-up 24-bit BMP file; rows top first, 'R' pure red, '.' grey.
std::string Bmp24(const std::vector<std::string>& rows) {
  // The first row sets the width for the whole picture, so there must be at least one row and all
  // rows must have the same length; otherwise the pixel data no longer matches the stride.
  const unsigned w = static_cast<unsigned>(rows[0].size());
  const unsigned h = static_cast<unsigned>(rows.size());
  // A BMP row takes a multiple of four bytes. Four pixels need 12 bytes and stay at 12; three
  // pixels need 9 and are rounded up to 12.
  const unsigned stride = (w * 3 + 3) & ~3u;
  std::string v = "BM";
  // The pixels start after a 14-byte file header and a 40-byte info header, 54 bytes in all. A 4
  // by 3 picture has three rows of 12 bytes, so the file size is 90.
  Put32(v, 54 + stride * h);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, w);
  // A positive height marks the rows as stored bottom-up, which the loop below has to match.
  Put32(v, h);
  Put16(v, 1);
  Put16(v, 24);
  // The six remaining header fields are compression, image size, the two resolutions and the two
  // colour counts. Zero means uncompressed, and an uncompressed picture may leave its image size
  // at zero.
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  // The test compares before it decrements, so the unsigned y runs from h - 1 down to 0 and the
  // loop ends without using a wrapped value.
  for (unsigned y = h; y-- > 0;) {
    for (char c : rows[y]) {
      // The bytes of a pixel are stored blue, green, red, so 'R' becomes 00 00 FF and any other
      // character 80 80 80.
      const char b = c == 'R' ? 0 : char(0x80), g = c == 'R' ? 0 : char(0x80), r = c == 'R' ? char(0xFF) : char(0x80);
      v.push_back(b);
      v.push_back(g);
      v.push_back(r);
    }
    for (unsigned p = w * 3; p < stride; ++p) v.push_back(0);
  }
  return v;
}

class RuntimeAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("runtimeapptest");
    m_dir = m_temp->String();
    // This has to come before an application starts: the settings, skins and container files of
    // the tests are looked for in this folder.
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    GetHeadlessMessageBoxes().Reset();
    // The host link listens on a free port of the system's choice: a
    // runtime elsewhere on the machine may hold the default one.
    WriteSystemIni("");
  }
  void TearDown() override {
    // A main window that went away asked the loop to end; no loop runs here.
    MSG msg;
    // Without this, a leftover quit message would reach the next test that pumps messages in this
    // process.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetProgramDirectoryForTests(CString());
    GetHeadlessMessageBoxes().Reset();
    // The test body's locals, the application among them, are already destroyed when TearDown
    // runs, so the folder is not removed under a living application.
    m_temp.reset();
  }

  // "System.ini" with the host-link port 0 and the lines given.
  void WriteSystemIni(const std::string& lines) const {
    // Opening the file empties it, so a later call replaces the settings written by SetUp. The
    // port line is written again each time, and binary mode keeps the line ends as given.
    std::ofstream f(m_dir + "/System.ini", std::ios::binary);
    f << "[HostLink]\r\nPort=0\r\n" << lines;
  }

  static int CountTitledWindows() {
    // Window titles are held in GBK, so the UTF-8 constant is converted before the comparison.
    const CString title = GbkFromUtf8(CFrmMainStartup::kWindowTitleUtf8);
    int n = 0;
    for (HWND h : GetTopLevelWindows()) {
      if (GetWindowText(h) == title) ++n;
    }
    return n;
  }

  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(RuntimeAppTest, StartUpOpensDisksShowsIdleWindowAndReadsSettings) {
  // COM3 is mapped to blanks only and COM5 to a device. The checks below expect the blank entry to
  // count as no mapping at all.
  WriteSystemIni(GbkFromUtf8("[串口映射表]").str() + "\r\nCOM3=  \r\nCOM5=/dev/ttyUSB0\r\n");
  // Both switches arrive in one argument, with a blank after "/I:". The skin path must come out
  // without that blank and without the switch that follows it.
  const char* argv[] = {"vexo_runtime", "/I: panel.ini /CE"};
  CRuntimeApp app;
  ASSERT_TRUE(app.InitInstance(2, argv));

  // The container files are created at full size during start-up: 8 MiB and 1 MiB.
  EXPECT_EQ(fs::file_size(m_dir + "/VexoE.Dat"), 8388608u);
  EXPECT_EQ(fs::file_size(m_dir + "/SysInfo.Dat"), 1048576u);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());

  CFrmMainStartup* frame = app.GetMainFrame();
  ASSERT_NE(frame, nullptr);
  const HWND hwnd = frame->GetSafeHwnd();
  EXPECT_EQ(g_hMainWnd, hwnd);
  EXPECT_EQ(GetMainWindowTarget(), hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(frame->GetStyle() & (WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(frame->GetStyle() & WS_CLIPCHILDREN, 0u);
  EXPECT_EQ(CountTitledWindows(), 1);
  EXPECT_NE(frame->GetDiskSet(), nullptr);
  EXPECT_EQ(GetShellServices(), &app);

  EXPECT_TRUE(g_strSkinPath == "panel.ini");
  EXPECT_EQ(app.GetCommandLine().m_nLinkMode, CRunCommandLineInfo::kLinkCopyData);
  CString mapped;
  // The lower-case name shows that the lookup ignores case.
  app.MapPortName("com5", mapped);
  EXPECT_TRUE(mapped == "/dev/ttyUSB0");
  app.MapPortName("COM3", mapped);
  EXPECT_TRUE(mapped == "COM3");
  // The table is installed for the serial lines the program opens by name.
  EXPECT_EQ(ResolveSerialDevice("\\\\.\\COM5"), "/dev/ttyUSB0");
  // Without a usable mapping, COMn falls back to the device numbered n - 1, so COM3 is /dev/ttyS2.
  EXPECT_EQ(ResolveSerialDevice("COM3"), "/dev/ttyS2");

  // The ticker reaches the window while the UI thread waits.
  CEvent never(FALSE, TRUE);
  // Nothing sets this event, so the wait lasts its full 450 ms and the ticks can only arrive
  // through the pumping.
  WaitWithPump(never, 450);
  EXPECT_GE(frame->GetTickCount(), 2u);

  // A close ends the window and the loop; the services go away with the app.
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  // The close is already queued, so Run handles it and returns. The checks that follow run while
  // app is still in scope: the window, services and port table go with Run, not with the
  // destructor.
  EXPECT_EQ(app.Run(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetShellServices(), nullptr);
  EXPECT_EQ(CountTitledWindows(), 0);
  EXPECT_EQ(ResolveSerialDevice("COM5"), "/dev/ttyS4");
}

TEST_F(RuntimeAppTest, SkinShapesAndCentresTheWindow) {
  {
    // The inner block closes both streams, which puts their contents on disk before the
    // application reads them.
    std::ofstream ini(m_dir + "/panel.ini", std::ios::binary);
    ini << "[BackGround]\r\nViewRectange=1x1x2x1\r\nBitmapFile=panel.bmp\r\n";
    std::ofstream bmp(m_dir + "/panel.bmp", std::ios::binary);
    bmp << Bmp24({"R..R", "....", "R..R"});
  }
  const char* argv[] = {"vexo_runtime", "/I:panel.ini"};
  CRuntimeApp app;
  ASSERT_TRUE(app.InitInstance(2, argv));
  CFrmMainStartup* frame = app.GetMainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsShaped());
  RECT rc{0, 0, 0, 0};
  frame->GetWindowRect(&rc);
  EXPECT_EQ(rc.right - rc.left, 4);
  EXPECT_EQ(rc.bottom - rc.top, 3);
  RECT work{0, 0, 0, 0};
  GetWorkArea(&work);
  // The window takes the picture's size and is centred with whole-number division. In a work area
  // 1080 high, the top offset would be (1080 - 3) / 2 = 538.
  EXPECT_EQ(rc.left, work.left + ((work.right - work.left) - 4) / 2);
  EXPECT_EQ(rc.top, work.top + ((work.bottom - work.top) - 3) / 2);
  EXPECT_EQ(g_rcViewArea.left, 1);
  // The third number of the view rectangle is a width, not a right edge: 1 + 2 = 3.
  EXPECT_EQ(g_rcViewArea.right, 3);
  CRgn region;
  // With its corners cut out the window is no longer one rectangle, hence a complex region.
  EXPECT_EQ(GetWindowRgn(frame->GetSafeHwnd(), &region), COMPLEXREGION);
  // The red corners lie outside the window.
  EXPECT_FALSE(region.PtInRegion(0, 0));
  EXPECT_TRUE(region.PtInRegion(1, 0));
  // Coordinates count from zero, so (3, 2) is the bottom right corner of the 4 by 3 picture.
  // Testing a bottom corner as well would reveal rows read upside down or cut short.
  EXPECT_FALSE(region.PtInRegion(3, 2));
}

TEST_F(RuntimeAppTest, SecondInstanceIsToldAndEndsWithoutWindow) {
  const char* argv[] = {"vexo_runtime"};
  // Held by pointer so that the first instance can be ended in the middle of the test.
  auto first = std::make_unique<CRuntimeApp>();
  ASSERT_TRUE(first->InitInstance(1, argv));
  {
    CRuntimeApp second;
    EXPECT_FALSE(second.InitInstance(1, argv));
    EXPECT_EQ(second.GetMainFrame(), nullptr);
  }
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, GbkFromUtf8("RIVAN.exe正在运行!"));
  EXPECT_EQ(CountTitledWindows(), 1);
  // The second instance has been refused and destroyed by now; neither step may take the services
  // away from the first.
  EXPECT_EQ(GetShellServices(), first.get());

  // Once the first has ended, the program starts again.
  first.reset();
  // The first instance ended through its destructor alone, without Run or ExitInstance, so the
  // destructor has to give up the single-instance hold.
  CRuntimeApp third;
  EXPECT_TRUE(third.InitInstance(1, argv));
}

TEST_F(RuntimeAppTest, DiskFailureShowsMessageAndDoesNotStart) {
  // A folder where the first container file belongs cannot be opened as a disk.
  fs::create_directory(m_dir + "/VexoE.Dat");
  const char* argv[] = {"vexo_runtime"};
  CRuntimeApp app;
  EXPECT_FALSE(app.InitInstance(1, argv));
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].text == GbkFromUtf8("磁盘初始化失败，请检查磁盘"));
  // The literal and the string table must agree, so a change to either text shows up here.
  EXPECT_TRUE(records[0].text == LoadResString(IDS_DISK_INIT_FAILED));
  EXPECT_EQ(app.GetMainFrame(), nullptr);
  EXPECT_EQ(CountTitledWindows(), 0);
  EXPECT_EQ(g_hMainWnd, nullptr);
}

TEST_F(RuntimeAppTest, ATakenHostLinkPortShowsMessageAndDoesNotStart) {
  // Another program listens on the port of the settings.
  CSocket holder;
  ASSERT_TRUE(holder.CreateTcp());
  ASSERT_TRUE(holder.SetReuseAddress(true));
  // Port 0 lets the system pick a free port; GetLocalAddress then reads which one it was, for the
  // settings and the expected message.
  ASSERT_TRUE(holder.Bind({kLoopbackIPv4, 0}));
  ASSERT_TRUE(holder.Listen(1));
  SocketAddress taken;
  ASSERT_TRUE(holder.GetLocalAddress(taken));
  {
    std::ofstream f(m_dir + "/System.ini", std::ios::binary);
    // Replaces the fixture's settings, whose port 0 could never collide.
    f << "[HostLink]\r\nPort=" << taken.port << "\r\n";
  }
  const char* argv[] = {"vexo_runtime"};
  {
    CRuntimeApp app;
    EXPECT_FALSE(app.InitInstance(1, argv));
    const auto records = GetHeadlessMessageBoxes().GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text.str(),
              GbkFromUtf8(("网络端口" + std::to_string(taken.port) + "已被占用，不能与组态计算机通讯!").c_str()).str());
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(CountTitledWindows(), 0);
    EXPECT_EQ(g_hMainWnd, nullptr);
  }
  // Once the port is free the same start succeeds and listens there.
  holder.Close();
  GetHeadlessMessageBoxes().Reset();
  // A new application is used; the refused one was destroyed with its block, before the port was
  // freed.
  CRuntimeApp app;
  ASSERT_TRUE(app.InitInstance(1, argv));
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  CSocket peer;
  ASSERT_TRUE(peer.CreateTcp());
  // The system completes a TCP connection for a listening socket, so this succeeds although no
  // message loop runs.
  EXPECT_TRUE(peer.Connect(taken, 2000));
}

TEST_F(RuntimeAppTest, ObjectModelRootsLiveFromTheirBuildUntilExit) {
  const char* argv[] = {"vexo_runtime"};
  CRuntimeApp app;
  // The project's type root comes with the application, empty.
  ASSERT_NE(app.GetTypeRoot(), nullptr);
  EXPECT_EQ(app.GetTypeRoot()->m_nId, -1);
  EXPECT_TRUE(app.GetTypeRoot()->m_arrChildren.empty());
  EXPECT_EQ(app.GetDsTypeRoot(), nullptr);
  {
    // A second instance ends before the device-script root is built.
    CRuntimeApp running;
    ASSERT_TRUE(running.InitInstance(1, argv));
    // The refused start must leave app usable, since the same object is started successfully
    // further down.
    EXPECT_FALSE(app.InitInstance(1, argv));
    EXPECT_EQ(app.GetDsTypeRoot(), nullptr);
    ASSERT_NE(running.GetDsTypeRoot(), nullptr);
    EXPECT_NE(running.GetDsTypeRoot(), running.GetTypeRoot());
    EXPECT_EQ(running.GetDsTypeRoot()->m_nId, -1);
  }
  ASSERT_TRUE(app.InitInstance(1, argv));
  ASSERT_NE(app.GetDsTypeRoot(), nullptr);
  ASSERT_NE(app.GetTypeRoot(), nullptr);
  // Both roots are changed before the exit, so their release is tried with contents and not just
  // in the empty state.
  app.GetTypeRoot()->m_nId = 16;
  app.GetDsTypeRoot()->m_arrChildren.resize(2);
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(app.GetTypeRoot(), nullptr);
  EXPECT_EQ(app.GetDsTypeRoot(), nullptr);
}

TEST_F(RuntimeAppTest, TheTrendCurvesGetTheirSetUpDialogsFromStartUpToExit) {
  const char* argv[] = {"vexo_runtime"};
  CRuntimeApp app;
  EXPECT_EQ(app.GetFrame(), nullptr);
  ASSERT_TRUE(app.InitInstance(1, argv));
  ASSERT_NE(app.GetFrame(), nullptr);
  // The shown document hands its curves the dialogs in its run context.
  const C0DocUser* doc = app.GetFrame()->GetCurrentDoc();
  ASSERT_NE(doc, nullptr);
  const CRunContext* run = doc->GetRunContext();
  ASSERT_NE(run, nullptr);
  // The cast checks for the shell's own class; a non-null pointer alone could also be some other
  // implementation of the interface.
  EXPECT_NE(dynamic_cast<CHisCurveDialogs*>(run->faces.Get<IHisCurveDialogs>()), nullptr);
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(app.GetFrame(), nullptr);
}

// The run context of the document a started application shows; null
// without a frame, a document or a context.
const CRunContext* ShownRunContext(const CRuntimeApp& app) {
  const C0FrmMain* frame = app.GetFrame();
  const C0DocUser* doc = frame != nullptr ? frame->GetCurrentDoc() : nullptr;
  return doc != nullptr ? doc->GetRunContext() : nullptr;
}

TEST_F(RuntimeAppTest, TheShownDocumentsInputConnectionsOpenTheShellsDialogs) {
  const char* argv[] = {"vexo_runtime"};
  CRuntimeApp app;
  ASSERT_TRUE(app.InitInstance(1, argv));
  const CRunContext* run = ShownRunContext(app);
  ASSERT_NE(run, nullptr);
  EXPECT_NE(dynamic_cast<CShellInputDialogs*>(run->pInputDialogs), nullptr);
  EXPECT_NE(dynamic_cast<CShellInputDialogs*>(run->pPopupInput), nullptr);
  CStandInInputDialogs standIn(run);
  EXPECT_NE(dynamic_cast<CShellInputDialogs*>(&GetInputDialogs(run, standIn)), nullptr);
  EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(RuntimeAppTest, DeviceScriptsCallTheMethodIdsOfTheDeviceScriptRoot) {
  const char* argv[] = {"vexo_runtime"};
  CRuntimeApp app;
  EXPECT_EQ(app.GetDsMethodList(), nullptr);
  ASSERT_TRUE(app.InitInstance(1, argv));
  const IDevScriptMethodList* methods = app.GetDsMethodList();
  ASSERT_NE(methods, nullptr);
  std::uint32_t word = 0;
  // The list exists right after start-up, but the root has no methods yet, so even index 0 is
  // refused.
  EXPECT_FALSE(methods->GetMethodWord(0, word));
  app.GetDsTypeRoot()->m_arrMethods.resize(1);
  // The method is added after the list was fetched, so the list has to read the root's current
  // state. The id does not fit a positive 32-bit integer and is stored as -268435449; it must come
  // back with its top bits intact.
  app.GetDsTypeRoot()->m_arrMethods[0].m_nId = static_cast<std::int32_t>(0xF0000007u);
  ASSERT_TRUE(methods->GetMethodWord(0, word));
  EXPECT_EQ(word, 0xF0000007u);
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(app.GetDsMethodList(), nullptr);
}

TEST_F(RuntimeAppTest, MessageBoxToStaleOwnerShowsNothing) {
  CRuntimeApp app;
  HWND stale = nullptr;
  {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, CString("x"), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    // The handle outlives its window, which is destroyed with wnd at the end of the block.
    stale = wnd.GetSafeHwnd();
  }
  EXPECT_EQ(app.MessageBoxText("gone", MB_OK, stale), -1);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  // The answer must be queued before the box is raised, as no user is there to give one. A null
  // owner, unlike a stale one, is accepted.
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  EXPECT_EQ(app.MessageBoxRes(IDS_DISK_INIT_FAILED, MB_YESNO, nullptr), IDNO);
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].text == LoadResString(IDS_DISK_INIT_FAILED));
  EXPECT_TRUE(records[0].caption.IsEmpty());
}

// The boxes of the login dialog and of the data centre's user routines
// carry the application's title, as every box of the application does.
TEST_F(RuntimeAppTest, TheUserBoxesCarryTheApplicationsTitle) {
  CRuntimeApp app;
  // The application is not started in this test, so the scope is what makes it the shell the
  // raised boxes go through.
  CShellServicesScope scope(&app);
  userdlgtest::FakeSession session;
  userdlgtest::FillTwoUsers(session);
  CCenterData centre;
  const struct {
    const char* textUtf8;
    std::function<void()> raise;
  } boxes[] = {
      {"密码输入错误，是否重新输入?",
       [&] {
         CLoginDlg dlg(session);
         // DoModal does not return until the dialog is closed, so the hook plays the user: it
         // queues the answer "no", enters a wrong password and presses OK. Declining the retry
         // ends the dialog as cancelled.
         dlg.SetInitHook([](CDialog& d) {
           GetHeadlessMessageBoxes().QueueAnswer(IDNO);
           d.SetDlgItemText(logindlg::kPasswordEdit, CString("WRONG"));
           ::SendMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
         });
         EXPECT_EQ(dlg.DoModal(), IDCANCEL);
       }},
      {"用户\"admin\"确实要退出登录?",
       [&] {
         centre.SetLoginState(CString("admin"), 1);
         centre.Logout(FALSE);
       }},
      {"权限不足，不能修改用户权限设置！",
       [&] {
         centre.SetLoginState(CString("op"), 4);
         centre.OpenUserManager();
       }},
  };
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.textUtf8);
    // Clears the previous case's record, so that exactly one box is expected from each case.
    GetHeadlessMessageBoxes().Reset();
    box.raise();
    const auto records = GetHeadlessMessageBoxes().GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text == GbkFromUtf8(box.textUtf8));
    EXPECT_TRUE(records[0].caption == GbkFromUtf8(kApplicationTitleUtf8));
  }
}

// The boxes of the curves', recipes' and tables' dialogs carry the
// application's title and keep the shell's owner rules.
TEST_F(RuntimeAppTest, ATitledBoxCarriesTheApplicationsTitleThroughTheShell) {
  CRuntimeApp app;
  CShellServicesScope scope(&app);
  HWND stale = nullptr;
  {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, CString("x"), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    stale = wnd.GetSafeHwnd();
  }
  EXPECT_EQ(ShowTitledMessageBox("gone", MB_OK, stale), -1);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  EXPECT_EQ(ShowTitledMessageBox("save?", MB_YESNO | MB_ICONQUESTION, nullptr), IDYES);
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].caption == GbkFromUtf8("VEXO模拟运行环境"));
  EXPECT_EQ(records[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
}

// A worker that asks the UI thread for something and reports its end.
class CAskingWorker final : public CWinThread {
public:
  // The tests keep the worker on the stack, so the thread must not delete the object when it ends.
  CAskingWorker(CRuntimeApp& app, HWND uiTarget) : m_app(app), m_uiTarget(uiTarget) { m_bAutoDelete = FALSE; }
  int Run() override {
    ::PostMessage(m_uiTarget, WM_USER + 7, 0, 0);
    // Lasts until the UI thread has handled the posted message. If nothing pumps messages there,
    // it gives up after 5 seconds.
    m_answered.Wait(5000);
    if (m_signal) m_app.SignalThreadDone(this);
    // Keeps the thread alive after its signal, so that a returning RunThreadAndWait proves the
    // signal was seen and not merely the end of the thread.
    m_release.Wait(5000);
    return 0;
  }
  CEvent m_answered{FALSE, TRUE};
  CEvent m_release{FALSE, TRUE};
  // Read by the worker thread without a lock, so it must be set before the thread is started.
  bool m_signal = true;

private:
  CRuntimeApp& m_app;
  HWND m_uiTarget;
};

class CUiTarget final : public CMessageTarget {
public:
  LRESULT OnMessage(UINT message, WPARAM, LPARAM) override {
    if (message != WM_USER + 7) return 0;
    if (m_app != nullptr && m_worker != nullptr) {
      // A nested wait for the same thread returns at once.
      const auto start = std::chrono::steady_clock::now();
      // The worker is waiting for this very handler to set m_answered. A nested wait that really
      // waited would hold both up until the worker's 5 second limit.
      m_app->RunThreadAndWait(m_worker, -1);
      m_nestedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                       .count();
    }
    m_handled = true;
    if (m_worker != nullptr) m_worker->m_answered.SetEvent();
    return 0;
  }
  CRuntimeApp* m_app = nullptr;
  CAskingWorker* m_worker = nullptr;
  bool m_handled = false;
  // Stays at -1 until a nested wait has been measured, so a value of zero or more proves that it
  // took place.
  long long m_nestedMs = -1;
};

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(RuntimeAppTest, RunThreadAndWaitPumpsUntilTheWorkerSignals) {
  CRuntimeApp app;
  CUiTarget ui;
  const HWND uiHwnd = ui.Create();
  CAskingWorker worker(app, uiHwnd);
  // Created suspended, so the request cannot arrive before ui knows the application and the
  // worker; RunThreadAndWait sets the thread going.
  ASSERT_TRUE(worker.CreateThread(CREATE_SUSPENDED));
  ui.m_app = &app;
  ui.m_worker = &worker;
  const auto start = std::chrono::steady_clock::now();
  app.RunThreadAndWait(&worker, 10000);
  // Under 5 seconds means that the request was answered by pumping, not given up by the worker's
  // own time limit.
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_TRUE(ui.m_handled);
  EXPECT_GE(ui.m_nestedMs, 0);
  EXPECT_LT(ui.m_nestedMs, 1000);
  worker.m_release.SetEvent();
  // The thread uses the worker object, so it must have ended before the object goes out of scope.
  EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
}

TEST_F(RuntimeAppTest, RunThreadAndWaitEndsOnTimeOutAndOnClose) {
  CRuntimeApp app;
  CUiTarget ui;
  const HWND uiHwnd = ui.Create();
  {
    CAskingWorker worker(app, uiHwnd);
    // Without a signal, and with the thread held by m_release, only the 200 ms limit can end the
    // wait. ui.m_app stays null here, so no nested wait takes place.
    worker.m_signal = false;
    ASSERT_TRUE(worker.CreateThread(CREATE_SUSPENDED));
    ui.m_worker = &worker;
    const auto start = std::chrono::steady_clock::now();
    app.RunThreadAndWait(&worker, 200);
    const long long spent = MsSince(start);
    EXPECT_GE(spent, 200);
    EXPECT_LT(spent, 3000);
    EXPECT_TRUE(ui.m_handled);
    worker.m_release.SetEvent();
    EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
  }
  // A close of the main window ends an unlimited wait and stays queued.
  CUiTarget mainTarget;
  const HWND mainHwnd = mainTarget.Create();
  SetMainWindowTarget(mainHwnd);
  CAskingWorker worker(app, uiHwnd);
  worker.m_signal = false;
  // ui still points at the worker of the block above, which is gone; this must be replaced before
  // the new thread can post its request.
  ui.m_worker = &worker;
  ASSERT_TRUE(worker.CreateThread(CREATE_SUSPENDED));
  // Queued before the wait begins, so the wait finds the close at once although its own limit of
  // -1 never runs out.
  PostMessage(mainHwnd, WM_CLOSE, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  app.RunThreadAndWait(&worker, -1);
  EXPECT_LT(MsSince(start), 3000);
  MSG msg;
  // Takes out just the close of this window; finding it shows that the wait noticed the message
  // without consuming it.
  EXPECT_TRUE(PeekMessage(&msg, mainHwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  SetMainWindowTarget(nullptr);
  // The wait may have ended before ui handled the request, so the test sets the event itself and
  // spares the worker its 5 second time-out.
  worker.m_answered.SetEvent();
  worker.m_release.SetEvent();
  EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
  // Delivers a request that may still be queued while ui and worker both exist, since the handler
  // uses the worker.
  PumpMessages(100);
}

}  // namespace
