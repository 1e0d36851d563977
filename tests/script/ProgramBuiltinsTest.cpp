// The program and key built-ins: SendKeys (51), Exec (52), CloseProgram (123).
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "FakeSystemServices.h"
#include "FileBuiltinTestSupport.h"
#include "os/LinuxSystemServices.h"

namespace {

// Polls a condition that another process fulfils. It is tested before the deadline, so one that
// already holds returns at once, and one that comes true during the last sleep still counts. The
// steady clock keeps the 5 seconds independent of changes to the system time.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ProgramTest : public FileBuiltinTest {
public:
  // The fake is passed by address and belongs to the fixture, so tests can set its answers and
  // read its records between calls.
  ProgramTest() { RegisterProgramBuiltins(table, &services); }
  RecordingSystemServices services;
};

TEST_F(ProgramTest, SendKeysTypesTheStringAndAnswersZero) {
  EXPECT_EQ(0.0f, Text("%{F4}").CallFloat(51));
  // The modifier encloses the key: 18 comes first and last, with both events of 115 between them.
  // The second field is false for the first event of a key and true for the second.
  const std::vector<RecordingSystemServices::Key> expected = {
      {18, false, true}, {115, false, true}, {115, true, true}, {18, true, true}};
  EXPECT_EQ(expected, services.keys);
  // An unclosed brace types nothing but still answers 0.0, so the count stays at the four events
  // from before.
  EXPECT_EQ(0.0f, Text("{").CallFloat(51));
  EXPECT_EQ(4u, services.keys.size());
}

TEST_F(ProgramTest, ExecMapsTheShowValueToAShowCommand) {
  // Hidden, restored, minimised, maximised, not activated, normal,
  // minimised without activation: the show commands 0, 9, 2, 3, 4, 1, 6.
  const std::pair<float, int> shows[] = {{0.0f, 0}, {1.0f, 9}, {2.9f, 2}, {3.0f, 3}, {4.0f, 4}, {5.0f, 1}, {6.5f, 6}};
  for (const auto& s : shows) {
    // Emptied in each round, so that entry 0 belongs to this call.
    services.started.clear();
    EXPECT_EQ(0.0f, Text("notepad.exe c:\\a.txt").Float(s.first).CallFloat(52)) << s.first;
    ASSERT_EQ(1u, services.started.size());
    EXPECT_EQ("notepad.exe c:\\a.txt", services.started[0].commandLine);
    EXPECT_EQ(s.second, services.started[0].show);
  }
  services.started.clear();
  // Values outside 0 to 6 answer 1.0 and are refused before the service is asked to start
  // anything.
  EXPECT_EQ(1.0f, Text("notepad.exe").Float(7.0f).CallFloat(52));
  EXPECT_EQ(1.0f, Text("notepad.exe").Float(-1.0f).CallFloat(52));
  EXPECT_EQ(1.0f, Text("notepad.exe").Float(-0.5f - 1.0f).CallFloat(52));
  EXPECT_TRUE(services.started.empty());
  // The show value below is valid, so the 1.0 can only come from the failed start.
  services.startResult = false;
  EXPECT_EQ(1.0f, Text("missing.exe").Float(1.0f).CallFloat(52));
}

TEST_F(ProgramTest, CloseProgramWaitsBetweenFiftyMillisecondsAndAMinute) {
  // Seconds become milliseconds, held between 50 and 60000: 1 gives 1000 and 100 gives 60000. The
  // largest integer must reach the upper limit too, although 2147483647 * 1000 does not fit in 32
  // bits.
  EXPECT_EQ(50u, CloseProgramTimeout(0));
  EXPECT_EQ(50u, CloseProgramTimeout(-3));
  EXPECT_EQ(1000u, CloseProgramTimeout(1));
  EXPECT_EQ(60000u, CloseProgramTimeout(60));
  EXPECT_EQ(60000u, CloseProgramTimeout(100));
  EXPECT_EQ(60000u, CloseProgramTimeout(2147483647));
  services.windowTitle = "Report";
  EXPECT_EQ(0.0f, Text("Report").Int(0).CallFloat(123));
  EXPECT_EQ(0.0f, Text("Report").Int(100).CallFloat(123));
  ASSERT_EQ(2u, services.timeouts.size());
  EXPECT_EQ(50u, services.timeouts[0]);
  EXPECT_EQ(60000u, services.timeouts[1]);
  EXPECT_EQ(4242u, services.closed[0]);
}

TEST_F(ProgramTest, CloseProgramAnswersZeroOnlyWhenTheProgramEndedByItself) {
  services.windowTitle = "Report";
  const std::pair<int, float> results[] = {
      {CLOSE_PROCESS_ENDED, 0.0f}, {CLOSE_PROCESS_TERMINATED, 1.0f}, {CLOSE_PROCESS_FAILED, 1.0f}};
  for (const auto& r : results) {
    services.closeResult = r.first;
    EXPECT_EQ(r.second, Text("Report").Int(1).CallFloat(123)) << r.first;
  }
  // Drops the three closes recorded above, so that the empty list below speaks for the last call
  // alone.
  services.closed.clear();
  EXPECT_EQ(1.0f, Text("Nobody").Int(1).CallFloat(123));
  EXPECT_TRUE(services.closed.empty());  // no window: nothing closed, no wait
}

// With the real services: programs start without a shell and close as the
// system's rules say.
class RealProgramTest : public FileBuiltinTest {
public:
  RealProgramTest() { RegisterProgramBuiltins(table); }
  // Children belong to the process-wide services and would outlive a failed test. Each round
  // closes by the two names the tests start, with 0 seconds to wait, and the limit of five rounds
  // keeps a child that won't end from hanging the run.
  ~RealProgramTest() override {
    for (int i = 0; i < 5 && GetLinuxSystemServices().GetChildCount() > 0; ++i) {
      for (const char* name : {"sleep", "sh"}) CloseProgram(CString(name), 0, GetLinuxSystemServices());
    }
  }
};

TEST_F(RealProgramTest, ExecStartsARealProgramAndReportsAMissingOne) {
  const std::string out = Native("exec.out");
  // The redirection needs a shell, so the command line names sh itself, and the quoted part
  // reaches it as one argument.
  EXPECT_EQ(0.0f, Text("sh -c \"echo started > " + out + "\"").Float(5.0f).CallFloat(52));
  // Exec does not wait for the program to end, so the file is polled. Comparing the whole line
  // keeps a file that is created but still empty from passing.
  EXPECT_TRUE(WaitFor([&] { return Read("exec.out") == "started\n"; }));
  EXPECT_EQ(1.0f, Text("C:\\no\\such\\program.exe").Float(5.0f).CallFloat(52));
  // The program exists; the show value 7 alone causes the refusal.
  EXPECT_EQ(1.0f, Text("/bin/true").Float(7.0f).CallFloat(52));
}

TEST_F(RealProgramTest, CloseProgramEndsAChildGentlyOrByForce) {
  ASSERT_EQ(0.0f, Text("sleep 30").Float(0.0f).CallFloat(52));
  EXPECT_EQ(0.0f, Text("sleep").Int(10).CallFloat(123));

  const std::string ready = Native("ready");
  // An ignored TERM stays ignored across exec, so the sleep can't be closed gently. The file is
  // touched after the trap is set, and waiting for it keeps the close from arriving too early.
  ASSERT_EQ(0.0f, Text("sh -c \"trap '' TERM; touch " + ready + "; exec sleep 30\"").Float(0.0f).CallFloat(52));
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); }));
  // 0 seconds: 50 ms for the gentle close, then the child is terminated.
  EXPECT_EQ(1.0f, Text("sh").Int(0).CallFloat(123));
  // The terminated child must also leave the services' list, which is why the next close finds
  // nothing.
  EXPECT_EQ(0, GetLinuxSystemServices().GetChildCount());
  EXPECT_EQ(1.0f, Text("sh").Int(0).CallFloat(123));  // gone
}

}  // namespace
