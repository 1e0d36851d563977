// The run's table with no services at all: every family is registered, each
// number pops its arguments and pushes one cell of its kind, and the value is
// the family's own answer for an object that does not exist. And the
// platform adapters: the main-window target and the clock setter.
#include <stdlib.h>

#include <memory>
#include <string>

#include "DataBuiltinsTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/Time.h"
#include "rtdb/RtdbTestSupport.h"
#include "script/LibraryCall.h"
#include "script/RunBuiltins.h"
#include "script/RunServicesOnPlatform.h"
#include "support/ScopedTempDir.h"

namespace {

class RunBuiltinsAbsentTest : public BuiltinCallTest {
public:
  RunBuiltinsAbsentTest() { run = RegisterRunBuiltins(table, CRunBuiltinServices{}); }
  std::unique_ptr<CRunBuiltins> run;
};

TEST_F(RunBuiltinsAbsentTest, DataObjectsAreAbsent) {
  const std::int32_t real = data.AddFloat(1.0f);
  EXPECT_EQ(-1.0f, Int(real).CallFloat(29));
  EXPECT_EQ(-1.0f, Int(real).CallFloat(30));
  EXPECT_EQ("", Int(real).CallText(31));
  EXPECT_EQ(1.0f, Int(real).Float(1.0f).Float(3.0f).CallFloat(36));
  EXPECT_EQ(1.0f, Int(real).Out("v").Float(3.0f).CallFloat(37));
  EXPECT_EQ(0.0f, Var("v").f) << "a failed read writes 0.0";
  EXPECT_EQ(1.0f, Int(real).Float(1.0f).CallFloat(38));
  EXPECT_EQ(0.0f, Int(real).CallFloat(42)) << "an invalid id is no failure of a save";
  EXPECT_EQ(2.0f, Int(real).CallFloat(44));
  EXPECT_EQ(0.0f, Int(real).Float(1.0f).CallFloat(60));
  EXPECT_EQ(0, Int(1).Int(2).Int(real).CallInt(106));
}

TEST_F(RunBuiltinsAbsentTest, NobodyIsLoggedIn) {
  EXPECT_EQ(1.0f, Text("admin").CallFloat(45));
  EXPECT_EQ("", CallText(56));
  EXPECT_EQ("", CallText(57));
  EXPECT_EQ(0.0f, Float(1.0f).CallFloat(84));
  EXPECT_EQ(1.0f, Float(0.0f).CallFloat(84));
}

TEST_F(RunBuiltinsAbsentTest, TimersAreBadNumbers) {
  EXPECT_EQ(0.0f, Float(1.0f).CallFloat(67));
  EXPECT_EQ(0.0f, Float(1.0f).Float(5.0f).CallFloat(70));
  EXPECT_EQ(0.0f, Float(1.0f).Float(0.0f).CallFloat(71));
  EXPECT_EQ("", Float(1.0f).Float(0.0f).CallText(72));
  EXPECT_EQ(0.0f, Float(1.0f).CallFloat(73));
  EXPECT_EQ(0.0f, Float(1.0f).Float(10.0f).Float(1.0f).CallFloat(74));
  EXPECT_EQ(0.0f, Float(1.0f).Out("t").CallFloat(75));
  EXPECT_EQ(0, model.sets) << "nothing is bound";
  EXPECT_EQ(0.0f, Float(1.0f).Float(100.0f).CallFloat(76)) << "no wait on a timer that is not there";
}

TEST_F(RunBuiltinsAbsentTest, ArraysAndTheLibraryAreAbsent) {
  const std::int32_t d = data.AddFloat(1.0f);
  EXPECT_EQ(1, Int(0).Int(4).CallInt(218));
  EXPECT_EQ(0.0f, Int(0).Int(0).CallFloat(219));
  EXPECT_EQ(1, Int(0).Int(0).Float(1.0f).CallInt(220));
  // The array files go to a folder of the test's own, not the working folder.
  const ScopedTempDir temp("vexo_absent_");
  const std::string file = temp.File("a.arr").string();
  EXPECT_EQ(0, Int(0).Text(file).CallInt(223));
  EXPECT_EQ(0, Int(0).Text(file).CallInt(224));
  EXPECT_EQ(CDllFuncTable::kUnresolved, Int(d).Int(d).Int(d).Int(d).CallInt(222));
  EXPECT_EQ(0, data.writes);
  EXPECT_EQ(0, Int(3).CallInt(214));
}

TEST_F(RunBuiltinsAbsentTest, WindowsStrategiesAndDevicesAreAbsent) {
  EXPECT_EQ(0.0f, Int(1).CallFloat(21));
  EXPECT_EQ(0.0f, Text("pump").CallFloat(23));
  EXPECT_EQ(0.0f, Text("pump").Int(6).Text("cmd").CallFloat(24));
  EXPECT_EQ(0.0f, Int(1).CallFloat(25));
  EXPECT_EQ("", Int(0).CallText(26));
  EXPECT_EQ("", Int(0).CallText(27));
  EXPECT_EQ("", Int(0).CallText(28));
  EXPECT_EQ(1.0f, Int(1).Float(100.0f).CallFloat(79));
  EXPECT_EQ(0, Text(" main ").CallInt(108));
}

TEST_F(RunBuiltinsAbsentTest, RecipesNeverLoadAndPortsHaveNoManager) {
  EXPECT_EQ(-1, Text("r").CallInt(142));
  EXPECT_EQ(-1, Text("r").CallInt(143));
  EXPECT_EQ(-1, Text("r").CallInt(144));
  EXPECT_EQ("", Text("r").CallText(306));
  EXPECT_EQ(-1, Text("r").Text("t").CallInt(309));
  EXPECT_EQ(-1, Int(1).Int(9600).CallInt(197));
  EXPECT_EQ(-1, Int(1).CallInt(201));
  EXPECT_EQ(0, Int(1).CallInt(206));
  EXPECT_EQ("", Int(1).CallText(208));
}

TEST_F(RunBuiltinsAbsentTest, TheStandardFamiliesAndTimeValuesAreThere) {
  EXPECT_EQ(4.0f, Float(16.0f).CallFloat(6)) << "square root";
  EXPECT_EQ(89970, Int(90000).Int(30).CallInt(134));
  EXPECT_EQ(25, Int(90000).CallInt(139));
  // SetTime's own checks still answer; the clock change is refused silently.
  EXPECT_EQ(0.0f, Float(2024).Float(2).Float(29).Float(1).Float(0).Float(0).CallFloat(61));
  EXPECT_EQ(1.0f, Float(2024).Float(13).Float(1).Float(0).Float(0).Float(0).CallFloat(61));
}

TEST_F(RunBuiltinsAbsentTest, WithoutAMainWindowTargetNothingIsQueued) {
  ASSERT_EQ(nullptr, GetMainWindowTarget());
  EXPECT_EQ(0.0f, Int(0).CallFloat(66));
  EXPECT_EQ(0.0f, CallFloat(43));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "no request lands in the caller's own queue";
}

TEST_F(RunBuiltinsAbsentTest, TheMainWindowTargetReceivesTheRequests) {
  MainWindowRecorder target;
  EXPECT_EQ(0.0f, Int(7).CallFloat(66));
  EXPECT_EQ(0.0f, CallFloat(801));
  EXPECT_EQ(0.0f, Int(2).Float(3.0f).CallFloat(22));
  const std::vector<PostedMessage> posted = target.Take();
  ASSERT_EQ(3u, posted.size());
  EXPECT_EQ((PostedMessage{WMU_RETAIN_VALUE, 7, 0}), posted[0]);
  EXPECT_EQ((PostedMessage{WMU_FLUSH_STORAGE, 0, 0}), posted[1]);
  EXPECT_EQ((PostedMessage{WMU_CLOSE_WINDOW, 2, 0}), posted[2]);
}

std::int64_t g_applied = -1;
int Apply(std::int64_t seconds) {
  g_applied = seconds;
  return 0;
}

TEST(SystemClockSetterTest, LocalFieldsBecomeTheCalendarTimeOfTheZone) {
  setenv("TZ", "CST-8", 1);
  tzset();
  CSystemClockSetter setter(&Apply);
  setter.SetLocalTime(2024, 2, 29, 23, 59, 59);
  EXPECT_EQ(1709222399, g_applied);
  setenv("TZ", "UTC0", 1);
  tzset();
  setter.SetLocalTime(1970, 1, 2, 0, 0, 0);
  EXPECT_EQ(86400, g_applied);
}

}  // namespace

namespace {

// Every number of the language has its handler in the run's table; the gaps
// are the wait-until (the engine's own) and the numbers without a built-in.
TEST(RunBuiltinsTableTest, EveryNumberOfTheLanguageIsRegistered) {
  CBuiltinTable table;
  const std::unique_ptr<CRunBuiltins> run = RegisterRunBuiltins(table, CRunBuiltinServices{});
  std::string missing;
  for (std::int32_t n = 0; n < CBuiltinTable::kDirectCount; ++n) {
    if (table.Find(n) == nullptr) missing += std::to_string(n) + " ";
  }
  for (std::int32_t n : {800, 801, 812}) {
    if (table.Find(n) == nullptr) missing += std::to_string(n) + " ";
  }
  std::string expected = "58 148 150 ";
  for (int n = 160; n <= 178; ++n) expected += std::to_string(n) + " ";
  expected += "212 213 ";
  for (int n = 226; n <= 301; ++n) expected += std::to_string(n) + " ";
  expected += "308 ";
  EXPECT_EQ(expected, missing);
}

// Every family registers numbers of its own: assembling the run's table
// refuses none (a second registration of a number would be refused).
TEST_F(RunBuiltinsAbsentTest, TheAssembledTableRefusedNoRegistration) {
  std::string fault;
  EXPECT_TRUE(table.CheckComplete(&fault)) << fault;
}

}  // namespace
