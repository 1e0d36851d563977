// The Linux system services: programs started without a shell, closing only
// the runtime's own windows and children, key events to the runtime's
// window, memory figures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "MessageTestSupport.h"
#include "os/CString.h"
#include "os/LinuxSystemServices.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

namespace fs = std::filesystem;

namespace {

// Answers window queries from public fields that each test fills in. The services get only a
// pointer to it, so a test detaches it with SetOwnWindows(nullptr) before the local object goes.
class FakeOwnWindows : public IOwnWindows {
public:
  HWND GetKeyboardWindow() override { return keyboard; }
  HWND FindTopLevelWindow(const CString& title) override { return title == CString(ownTitle) ? window : nullptr; }
  void GetTopLevelWindows(std::vector<HWND>& out) override { out = all; }

  HWND keyboard = nullptr;
  HWND window = nullptr;
  std::string ownTitle;
  std::vector<HWND> all;
};

// Gives each test its own services object and temporary directory, so children, scripts and output
// files of one test do not show up in another.
class SystemServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_sys_");
    m_root = m_temp->String();
  }
  // Ends leftover children by the names the tests start them under, with 50 ms of grace each. Five
  // rounds limit the time if one cannot be found or closed.
  void TearDown() override {
    // Nothing started by a test may outlive it.
    for (int i = 0; i < 5 && services.GetChildCount() > 0; ++i) {
      DWORD pid = 0;
      for (const char* name : {"sh", "sleep"}) {
        if (services.FindWindowProcess(CString(name), pid)) services.CloseProcessGently(pid, 50);
      }
    }
    m_temp.reset();
    // Messages still in the queue would otherwise be delivered during the next test.
    testsupport::DrainQueue();
  }
  std::string Path(const std::string& name) const { return m_root + "/" + name; }
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // A file that does not exist yet reads as an empty string, which lets a test poll for output.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteScript(const std::string& name, const std::string& body) {
    // The temporary stream closes at the end of this statement. That has to happen before the
    // script runs, because Linux refuses to execute a file that is open for writing.
    std::ofstream(Path(name)) << "#!/bin/sh\n" << body;
    ::chmod(Path(name).c_str(), 0755);
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }

  CLinuxSystemServices services;
  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(SystemServicesTest, ArgumentsArriveAsTheWindowsRulesSplitThem) {
  // The script writes to a temporary name and renames it at the end, so the polling test never
  // reads half of the output.
  WriteScript("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.tmp\"; mv \"$0.tmp\" \"$(dirname \"$0\")/args.out\"\n");
  // Written with "\" separators, as a script writes it; shell characters
  // reach the program as plain text.
  CString line(ToSystemPath(Path("args.sh")));
  line += " \"a b\" c\\\"d ;touch\\ x $(id) 'q'";
  ASSERT_TRUE(services.StartProgram(line, 1));
  // StartProgram returns while the script is still running, so the result has to be polled for.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Contents("args.out").size() > 0; }));
  EXPECT_EQ("[a b][c\"d][;touch\\][x][$(id)]['q']", Contents("args.out"));
  EXPECT_FALSE(Exists("x"));
}

TEST_F(SystemServicesTest, AProgramThatCannotBeFoundIsNotStarted) {
  EXPECT_FALSE(services.StartProgram(CString(ToSystemPath(Path("missing.exe"))), 1));
  EXPECT_FALSE(services.StartProgram(CString("no-such-program-anywhere-4711"), 1));
  EXPECT_FALSE(services.StartProgram(CString("   "), 1));
  // A file that is not executable is no program.
  std::ofstream(Path("plain.txt")) << "x";
  EXPECT_FALSE(services.StartProgram(CString(ToSystemPath(Path("plain.txt"))), 1));
  // A refused start must leave no entry behind in the count of children.
  EXPECT_EQ(0, services.GetChildCount());
}

TEST_F(SystemServicesTest, ProgramNamesAreResolvedLikeTheSystemDid) {
  WriteScript("tool", "exit 0\n");
  const std::string tool = ToSystemPath(Path("tool")).str();
  // A path with system separators is turned back into the Linux path of the same file.
  EXPECT_EQ(Path("tool"), ResolveProgramPath(CString(tool)));
  // The ".exe" of a command line written for the system finds the Linux file.
  EXPECT_EQ(Path("tool"), ResolveProgramPath(CString(tool + ".EXE")));
  // Only the .exe ending is dropped, in upper or lower case. With .bat nothing is found, although
  // tool itself exists.
  EXPECT_EQ("", ResolveProgramPath(CString(tool + ".bat")));
  // A bare name is looked for in PATH.
  EXPECT_NE("", ResolveProgramPath(CString("sh")));
  EXPECT_NE("", ResolveProgramPath(CString("sh.exe")));
  EXPECT_EQ("", ResolveProgramPath(CString("")));
}

TEST_F(SystemServicesTest, AChildThatHonoursTheGentleCloseEndsByItself) {
  // sleep does not handle the TERM signal, so the gentle request ends it long before its 30
  // seconds are over.
  ASSERT_TRUE(services.StartProgram(CString("sleep 30"), 5));
  EXPECT_EQ(1, services.GetChildCount());
  DWORD pid = 0;
  ASSERT_TRUE(services.FindWindowProcess(CString("sleep"), pid));
  // The id must be the child's own; the runtime's id is the answer for its own windows only.
  EXPECT_NE(static_cast<DWORD>(::getpid()), pid);
  // The result tells a child that went by itself from one that had to be killed. The long limit
  // keeps a slow machine from turning the first into the second.
  EXPECT_EQ(CLOSE_PROCESS_ENDED, services.CloseProcessGently(pid, 10000));
  EXPECT_EQ(0, services.GetChildCount());
  // Reaped: the id is no longer one of ours.
  EXPECT_FALSE(services.FindWindowProcess(CString("sleep"), pid));
  EXPECT_EQ(CLOSE_PROCESS_FAILED, services.CloseProcessGently(pid, 50));
}

TEST_F(SystemServicesTest, AChildThatIgnoresTheGentleCloseIsTerminated) {
  const std::string ready = Path("ready");
  // The shell ignores TERM, creates the file and then becomes sleep. An ignored signal stays
  // ignored across exec, so sleep does not react to it either.
  CString line("sh -c \"trap '' TERM; touch ");
  line += ready.c_str();
  line += "; exec sleep 30\"";
  ASSERT_TRUE(services.StartProgram(line, 0));
  // The file proves that the trap is in place. Without this wait the request could arrive earlier
  // and end the shell normally.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Exists("ready"); }));
  DWORD pid = 0;
  // The child is looked up by the name it was started with, even though sleep may have replaced
  // the shell by now.
  ASSERT_TRUE(services.FindWindowProcess(CString("sh"), pid));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CLOSE_PROCESS_TERMINATED, services.CloseProcessGently(pid, 200));
  // The child must get its full 200 ms before it is killed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(0, services.GetChildCount());
}

TEST_F(SystemServicesTest, NothingButOwnWindowsAndChildrenIsClosed) {
  DWORD pid = 0;
  // The parent of the test, init, and an unknown id are never touched.
  EXPECT_EQ(CLOSE_PROCESS_FAILED, services.CloseProcessGently(static_cast<DWORD>(::getppid()), 50));
  EXPECT_EQ(CLOSE_PROCESS_FAILED, services.CloseProcessGently(1, 50));
  EXPECT_EQ(CLOSE_PROCESS_FAILED, services.CloseProcessGently(0, 50));
  // The lookup by name is limited in the same way: a name that fits neither an own window nor a
  // child gives no process id.
  EXPECT_FALSE(services.FindWindowProcess(CString("init"), pid));
  EXPECT_FALSE(services.FindWindowProcess(CString(""), pid));
}

TEST_F(SystemServicesTest, OwnWindowsAreAskedToCloseAndTheRuntimeIsNeverKilled) {
  testsupport::RecordingTarget first;
  testsupport::RecordingTarget second;
  FakeOwnWindows windows;
  windows.window = first.Create();
  windows.ownTitle = "Main";
  windows.all = {first.GetSafeHwnd(), second.Create()};
  services.SetOwnWindows(&windows);
  DWORD pid = 0;
  ASSERT_TRUE(services.FindWindowProcess(CString("Main"), pid));
  EXPECT_EQ(static_cast<DWORD>(::getpid()), pid);
  // For its own process id the call posts WM_CLOSE to every window in the list, not just the one
  // found by title. It reports a failure because the process goes on running.
  EXPECT_EQ(CLOSE_PROCESS_FAILED, services.CloseProcessGently(pid, 1000));
  // The posted messages reach the recording windows only when this thread pumps its queue.
  PumpMessages(1000);
  ASSERT_EQ(1u, first.seen.size());
  EXPECT_EQ(WM_CLOSE, first.seen[0].message);
  ASSERT_EQ(1u, second.seen.size());
  EXPECT_EQ(WM_CLOSE, second.seen[0].message);
  // windows is about to be destroyed, while the services object lives on into TearDown and must
  // not keep the pointer.
  services.SetOwnWindows(nullptr);
}

TEST_F(SystemServicesTest, KeyEventsArePostedToTheKeyboardWindow) {
  testsupport::RecordingTarget target;
  FakeOwnWindows windows;
  windows.keyboard = target.Create();
  services.SetOwnWindows(&windows);
  // The second argument says whether the key goes up, the third sets the extended flag, bit 24 of
  // lParam. The low 1 in the expected values is the repeat count.
  services.SendKeyEvent(65, false, true);
  services.SendKeyEvent(65, true, true);
  // Key 18 is Alt. From its press on, the system variants 0x0104 and 0x0105 are expected, with bit
  // 29 set in lParam.
  services.SendKeyEvent(18, false, true);
  services.SendKeyEvent(115, false, true);
  services.SendKeyEvent(115, true, true);
  services.SendKeyEvent(18, true, true);
  PumpMessages(1000);
  struct Expected {
    UINT message;
    WPARAM key;
    std::uint32_t lParam;
  };
  const Expected expected[] = {
      {0x0100, 65, 0x01000001u},  {0x0101, 65, 0xC1000001u},  {0x0104, 18, 0x21000001u},
      {0x0104, 115, 0x21000001u}, {0x0105, 115, 0xE1000001u}, {0x0105, 18, 0xE1000001u},
  };
  ASSERT_EQ(6u, target.seen.size());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(expected[i].message, target.seen[i].message) << i;
    EXPECT_EQ(expected[i].key, target.seen[i].wParam) << i;
    // A release adds bits 30 and 31: 0x01000001 becomes 0xC1000001, and with Alt 0x21000001
    // becomes 0xE1000001. The cast cuts a wider lParam to the 32 bits compared here.
    EXPECT_EQ(expected[i].lParam, static_cast<std::uint32_t>(target.seen[i].lParam)) << i;
  }
  services.SetOwnWindows(nullptr);
}

TEST_F(SystemServicesTest, MemoryFiguresAreConsistent) {
  MemoryStatus m;
  ASSERT_TRUE(services.GetMemoryStatus(m));
  EXPECT_GT(m.totalPhys, 0u);
  EXPECT_LE(m.availPhys, m.totalPhys);
  EXPECT_LE(m.memoryLoad, 100u);
  // The page file total includes the physical memory, so it cannot be smaller, even without swap
  // space.
  EXPECT_GE(m.totalPageFile, m.totalPhys);
  EXPECT_LE(m.availVirtual, m.totalVirtual);
  EXPECT_GT(m.availVirtual, 0u);
}

TEST(SystemServicesInstallTest, InstalledServicesReplaceTheLinuxOnes) {
  EXPECT_EQ(&GetLinuxSystemServices(), &GetSystemServices());
  CLinuxSystemServices other;
  {
    // The scope object installs the replacement and puts the former services back when the block
    // ends.
    CSystemServicesScope scope(&other);
    EXPECT_EQ(&other, &GetSystemServices());
  }
  EXPECT_EQ(&GetLinuxSystemServices(), &GetSystemServices());
}

}  // namespace
