// Fixture of the main-frame tests: a fresh program directory with a real
// storage container, the main frame created on it (copy-data link in that
// directory), a project written into the container entry by entry, and
// fakes of the login dialog, the run scheduler, the power commands and the
// system services. Parts put in front of the frame's own record every step
// of a run start and stop and can make one fail.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ShellServices.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "os/StringTable.h"
#include "os/Sync.h"
#include "os/SystemServices.h"
#include "ui/Window.h"
#include "rtdb/UserDialogs.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainPower.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkHost.h"
#include "shell/RuntimeApp.h"
#include "support/ByteBuilder.h"
#include "support/MenuRecordWriter.h"
#include "support/ScopedTempDir.h"

namespace frm_test {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Message boxes through the headless backend, with the application's empty
// caption, as the application shows them.
class TestShell final : public IShellServices {
public:
  bool FreeCachedWindows() override { return false; }
  void RequestStopRun() override {}
  int MessageBoxRes(UINT stringId, UINT style, HWND owner) override {
    return ShowMessageBox(LoadResString(stringId), CString(), style, owner);
  }
  int MessageBoxText(const CString& text, UINT style, HWND owner) override {
    return ShowMessageBox(text, CString(), style, owner);
  }
};

// The login dialog: accepts a user with a group mask, or is cancelled.
class FakeUserDialogs final : public IUserDialogs {
public:
  bool RunLogin(const IUserManagerSession&, CLoginChoice& choice) override {
    ++logins;
    // What comes up in the login dialog's loop.
    if (duringLogin) duringLogin();
    if (!accept) return false;
    choice.userName = CString("operator");
    choice.groupMask = groupMask;
    choice.accepted = 1;
    return true;
  }
  bool RunChangePassword(const CString&, const CUserInfo&, CString&) override { return false; }
  void RunUserManager(IUserManagerSession&) override {}

  bool accept = true;
  std::uint32_t groupMask = 1;
  int logins = 0;
  std::function<void()> duringLogin;
};

// Records each step and hands it to the parts behind it unless it is to fail.
class RecordingParts final : public IFrmRunParts {
public:
  explicit RecordingParts(IFrmRunParts& inner) : m_inner(inner) {}

  bool LoadProject() override { return Ask("LoadProject", [&] { return m_inner.LoadProject(); }); }
  bool LoadCenterData() override { return Ask("LoadCenterData", [&] { return m_inner.LoadCenterData(); }); }
  bool StartScheduler() override { return Ask("StartScheduler", [&] { return m_inner.StartScheduler(); }); }
  bool Login() override { return Ask("Login", [&] { return m_inner.Login(); }); }
  bool CheckRight(std::uint32_t mask) override {
    return Ask("CheckRight", [&] { return m_inner.CheckRight(mask); });
  }
  void Logout(bool quiet) override {
    calls.push_back(quiet ? "Logout(quiet)" : "Logout");
    m_inner.Logout(quiet);
  }
  bool IsStartStrategyDone() override {
    return Ask("IsStartStrategyDone", [&] { return m_inner.IsStartStrategyDone(); });
  }
  void StopScheduler() override {
    calls.push_back("StopScheduler");
    m_inner.StopScheduler();
  }
  void CloseCenterData() override {
    calls.push_back("CloseCenterData");
    m_inner.CloseCenterData();
  }
  void CloseRunDatabase() override {
    calls.push_back("CloseRunDatabase");
    m_inner.CloseRunDatabase();
  }

  Calls calls;
  std::set<std::string> failing;

private:
  bool Ask(const std::string& name, const std::function<bool()>& step) {
    calls.push_back(name);
    if (failing.count(name) != 0) return false;
    return step();
  }
  IFrmRunParts& m_inner;
};

// A scheduler whose start can fail, whose start strategy can be running,
// and which can run something while it starts (a nested loop would).
class FakeScheduler final : public IFrmRunScheduler {
public:
  bool StartRun() override {
    ++starts;
    if (duringStart) duringStart();
    return startResult;
  }
  void StopRun() override {
    ++stops;
    if (duringStop) duringStop();
  }
  bool IsStartStrategyDone() override { return startStrategyDone; }
  bool RunKeyStrategies(std::int32_t code) override {
    keyCodes.push_back(code);
    return takesKeys;
  }

  bool startResult = true;
  bool startStrategyDone = true;
  bool takesKeys = true;
  std::function<void()> duringStart;
  std::function<void()> duringStop;
  int starts = 0;
  int stops = 0;
  std::vector<std::int32_t> keyCodes;
};

class FakePower final : public IFrmPowerControl {
public:
  bool ShutDown() override {
    ++shutDowns;
    return true;
  }
  bool Restart() override {
    ++restarts;
    return true;
  }
  int shutDowns = 0;
  int restarts = 0;
};

// Records program starts and memory questions.
class FakeSystem final : public ISystemServices {
public:
  void SendKeyEvent(BYTE, bool, bool) override {}
  bool StartProgram(const CString& commandLine, int) override {
    started.push_back(commandLine.str());
    return startsSucceed;
  }
  bool FindWindowProcess(const CString&, DWORD&) override { return false; }
  int CloseProcessGently(DWORD, DWORD) override { return CLOSE_PROCESS_FAILED; }
  bool GetMemoryStatus(MemoryStatus& out) override {
    ++memoryQuestions;
    out.availVirtual = availVirtual;
    return true;
  }
  std::vector<std::string> started;
  bool startsSucceed = true;  // false: every start fails, as for a program not found
  int memoryQuestions = 0;
  std::uint64_t availVirtual = 1ull << 32;
};

// The fields of "VEXO_CTRLDOC" the tests vary, and a window-table row.
struct WindowRow {
  std::int32_t id;
  std::string name;
  std::string entry;
};
struct CtrlDocSpec {
  std::int32_t exitRights = 0;
  std::int32_t securityMode = 2;
  std::int32_t coverTime = 0;
  std::int32_t coverWindow = -1;
  std::int32_t refreshPeriod = 333;
  std::int32_t blinkPeriod2 = 888;
  std::vector<std::int32_t> startupIds;
  std::vector<WindowRow> windows;
  std::int32_t menuMode = 0;
  std::vector<MenuItemSpec> menus;
};

// The entry field by field: items 1 to 9, then the window table.
inline CByteArray CtrlDocEntry(const CtrlDocSpec& s) {
  CTestBytes e;
  e.I32(s.exitRights).I32(0);
  e.Str("main").Str("").Str("project").Str("").Str("");
  e.I32(s.menuMode).I32(0).I32(s.coverTime).I32(s.coverWindow).I32(50);
  e.I32(s.refreshPeriod).I32(600).I32(1000).I32(s.blinkPeriod2);
  e.I32(-1).I32(10).I32(0).I32(s.securityMode);
  for (int v : {1, 80, 300, 3, 0, 0}) e.I32(v);
  e.I32(static_cast<std::int32_t>(s.menus.size()));
  for (const MenuItemSpec& menu : s.menus) WriteMenuItem(e, menu);
  e.I32(static_cast<std::int32_t>(s.startupIds.size()));
  for (size_t i = 0; i < s.startupIds.size(); ++i) e.Str("start" + std::to_string(i));
  e.I32(static_cast<std::int32_t>(s.startupIds.size()));
  for (std::int32_t id : s.startupIds) e.I32(id);
  e.I32(0).I32(0);  // preloaded windows
  const auto n = static_cast<std::int32_t>(s.windows.size());
  e.I32(n);
  for (const WindowRow& w : s.windows) e.Str(w.entry);
  e.I32(n);
  for (const WindowRow& w : s.windows) e.Str(w.name);
  e.I32(n);
  for (const WindowRow& w : s.windows) e.I32(w.id);
  return e.Array();
}

class FrameFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("frmmaintest");
    m_dir = m_temp->String();
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    GetHeadlessMessageBoxes().Reset();
    InitUiThread();
    SetDownloadPending(false);
    m_shellScope = std::make_unique<CShellServicesScope>(&m_shell);
  }

  void TearDown() override {
    m_frame.reset();
    m_parts.reset();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    m_shellScope.reset();
    g_coverWindowId = 0;
    SetProgramDirectoryForTests(CString());
    GetHeadlessMessageBoxes().Reset();
    m_temp.reset();
  }

  // Creates the main frame with the fakes in place (own parts behind the
  // recording ones; the fake scheduler unless useOwnScheduler).
  void CreateFrame(bool useOwnScheduler = false) {
    m_frame = std::make_unique<C0FrmMain>();
    CHostLinkSettings link;
    link.linkKind = CHostLinkSettings::kCopyData;
    m_frame->SetLinkSettings(link);
    m_frame->SetUserDialogs(&m_dialogs);
    if (!useOwnScheduler) m_frame->SetScheduler(&m_scheduler);
    m_frame->SetPowerControl(&m_power);
    m_frame->SetThreadWaiter(&m_app);
    m_parts = std::make_unique<RecordingParts>(m_frame->GetOwnRunParts());
    m_frame->SetRunParts(m_parts.get());
    ASSERT_TRUE(m_frame->CreateMainWindow());
    m_frame->ShowWindow(SW_SHOWNORMAL);
  }

  void Put(const char* name, const CByteArray& bytes, int disk = 0) {
    ASSERT_EQ(0, m_frame->WriteStorageEntry(CString(name), bytes, disk));
  }
  void PutMarker() { Put(C0FrmMain::kDownloadMarkerEntry, CTestBytes().Byte(0x4F).Array()); }
  // A complete project: the control entry, an empty device list and the
  // download marker.
  void PutProject(const CtrlDocSpec& spec) {
    Put("VEXO_CTRLDOC", CtrlDocEntry(spec));
    Put("VEXO_DEV", CTestBytes().I32(0).I32(0).Array());
    PutMarker();
  }

  // Runs the UI thread's messages for about this long.
  static void Pump(int milliseconds) {
    CEvent never(FALSE, TRUE);
    WaitWithPump(never, static_cast<DWORD>(milliseconds));
  }
  // Runs messages until the condition holds or two seconds have passed.
  static bool PumpUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump(10);
    }
    return true;
  }

  // Starts a run of the project in the container; the run must come up.
  void StartRunning() {
    m_frame->OnStartRun();
    ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
    m_parts->calls.clear();
  }

  std::vector<CHeadlessMessageBoxes::Record> Boxes() const { return GetHeadlessMessageBoxes().GetRecords(); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream f(m_dir + "/" + name, std::ios::binary);
    f << bytes;
  }

  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
  CRuntimeApp m_app;
  TestShell m_shell;
  std::unique_ptr<CShellServicesScope> m_shellScope;
  FakeUserDialogs m_dialogs;
  FakeScheduler m_scheduler;
  FakePower m_power;
  std::unique_ptr<C0FrmMain> m_frame;
  std::unique_ptr<RecordingParts> m_parts;
};

}  // namespace frm_test
