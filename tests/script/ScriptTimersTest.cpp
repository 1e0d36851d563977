/*
 * Checks numbered script timers, called directly and through the numbered built-ins of the script
 * table. Time comes from a fake clock that moves only when a test advances it, so expected values
 * are exact, and ticks happen only where a test calls Tick. Property writes go to a recording
 * writer, and the timer file lives in a temporary directory that is new for each test. ResetAll
 * loads that file and SaveAll, Save or Tick write it, so a test that needs stored values writes
 * the file first.
 */
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <memory>

#include "DataBuiltinsTestSupport.h"
#include "os/Clock.h"
#include "script/ScriptTimers.h"
#include "script/ScriptTimersBuiltins.h"
#include "support/ScopedTempDir.h"

namespace {

class RecordingWriter : public ITimerPropertyWriter {
public:
  int SetObjectProperty(const CByteArray& path, float f, std::int32_t i, const CString&, int type) override {
    ++writes;
    lastPath = std::string(reinterpret_cast<const char*>(path.GetData()), static_cast<size_t>(path.GetSize()));
    lastF = f;
    lastI = i;
    lastType = type;
    // Runs inside the write, after the arguments are recorded, so a test can look at the timers
    // while their call is still under way.
    if (during) during();
    return answer;
  }
  int writes = 0;
  std::string lastPath;
  float lastF = 0.0f;
  std::int32_t lastI = 0;
  int lastType = 0;
  // 0 reports success to the timers; another value makes the write fail, which ends the binding.
  int answer = 0;
  std::function<void()> during;
};

class ScriptTimersTest : public BuiltinCallTest {
public:
  // The timers get the address of writer and the stop event of data, so both must outlive them:
  // data sits in the base class and writer is declared before timers.
  ScriptTimersTest() : clock(1700000000, 0, 1000), scoped(clock), timers(&writer, data.stopEvent) {
    RegisterScriptTimerBuiltins(table, timers);
  }
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_timers_");
    dir = m_temp->String();
    timers.SetFilePath(CString((dir + "/Plant.Tim").c_str()));
  }
  void TearDown() override {
    m_temp.reset();
  }
  // A file that does not exist also reads as the empty text, so an empty result does not prove
  // that a file was written.
  std::string ReadFile() {
    std::ifstream in(dir + "/Plant.Tim", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& s) { std::ofstream(dir + "/Plant.Tim", std::ios::binary) << s; }

  FakeClock clock;
  ScopedClockForTests scoped;
  RecordingWriter writer;
  CScriptTimers timers;
  std::string dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(ScriptTimersTest, TimerFileNameIsCutAtTheFirstDot) {
  // Everything from the first dot on is replaced: "Plant.v2.mcg" becomes "Plant" and then
  // "Plant.Tim". A name without a dot just gets the ending.
  EXPECT_STREQ("D:\\proj\\Plant.Tim", CScriptTimers::TimerFileName("D:\\proj\\Plant.v2.mcg"));
  EXPECT_STREQ("Plant.Tim", CScriptTimers::TimerFileName("Plant"));
}

TEST_F(ScriptTimersTest, BuiltinsCountRunTimeAndIgnoreBadNumbers) {
  EXPECT_FLOAT_EQ(0.0f, Float(5).CallFloat(67));
  // The number is truncated, not rounded: 5.7 means timer 5, which runs, while timer 6 was never
  // started.
  EXPECT_FLOAT_EQ(1.0f, Float(5.7f).CallFloat(73));
  clock.Advance(2500);
  EXPECT_FLOAT_EQ(2.5f, Float(5).Float(0).CallFloat(71));
  // The second argument picks the unit: 0 gives seconds, 1 gives minutes.
  EXPECT_FLOAT_EQ(2.5f / 60.0f, Float(5).Float(1).CallFloat(71));
  EXPECT_FLOAT_EQ(0.0f, Float(5).CallFloat(68));
  clock.Advance(1000);
  EXPECT_FLOAT_EQ(2.5f, Float(5).Float(0).CallFloat(71)) << "a stopped timer stands";
  EXPECT_FLOAT_EQ(0.0f, Float(5).CallFloat(73));
  EXPECT_FLOAT_EQ(0.0f, Float(5).Float(10).CallFloat(69));
  EXPECT_FLOAT_EQ(12.5f, Float(5).Float(3).CallFloat(71) * 150.0f);
  // Numbers outside the range, here 200, 128 and -1, answer 0 and raise no error.
  EXPECT_FLOAT_EQ(0.0f, Float(200).CallFloat(67));
  EXPECT_FLOAT_EQ(0.0f, Float(128).Float(0).CallFloat(71));
  EXPECT_FLOAT_EQ(0.0f, Float(-1).Float(0).CallFloat(71));
  EXPECT_FLOAT_EQ(0.0f, Float(3).Float(3700).CallFloat(70));
  // Format 0 shows minutes and seconds only: 3700 s is 1 h, 1 min and 40 s, and the hour is
  // dropped.
  EXPECT_EQ("01:40", Float(3).Float(0).CallText(72));
}

TEST_F(ScriptTimersTest, TextFormats) {
  // One day, one hour, one minute and 1.25 s, so each part shows as 1 and the fraction as 250 ms.
  // A float holds this sum exactly.
  timers.SetValue(1, 86400 + 3600 + 60 + 1.25f);
  CString text;
  const char* expected[] = {"01:01", "01:01:01", "1 01:01:01", "1 01:01:01.250"};
  for (int f = 0; f < 4; ++f) {
    timers.GetText(1, f, text);
    EXPECT_STREQ(expected[f], text) << f;
  }
  text = "kept";
  timers.GetText(130, 0, text);
  EXPECT_STREQ("kept", text);
}

TEST_F(ScriptTimersTest, LimitStopsOrWraps) {
  // The last argument chooses what happens at the limit: 1 stops the timer there, 0 lets it go on
  // from zero. After 12 s with a limit of 10, timer 1 stands at 10 and timer 2 shows 12 - 10 = 2.
  timers.SetLimit(1, 10.0f, 1.0f);
  timers.SetLimit(2, 10.0f, 0.0f);
  timers.SetLimit(3, -5.0f, 1.0f);
  for (int n : {1, 2, 3}) timers.Start(n);
  clock.Advance(12000);
  EXPECT_FLOAT_EQ(10.0f, timers.GetValue(1, 0));
  EXPECT_FALSE(timers.IsRunning(1));
  EXPECT_NEAR(2.0f, timers.GetValue(2, 0), 1e-4);
  EXPECT_TRUE(timers.IsRunning(2));
  EXPECT_FLOAT_EQ(12.0f, timers.GetValue(3, 0)) << "a negative limit is no limit";
}

TEST_F(ScriptTimersTest, BoundPropertyFollowsAndIsWrittenWithoutTheLock) {
  Float(4).Out("var").CallFloat(75);
  EXPECT_EQ(1, writer.writes) << "a stopped timer is written once on binding";
  EXPECT_EQ("var", writer.lastPath);
  timers.Start(4);
  clock.Advance(3700);
  writer.during = [this] {
    // The question comes from a second thread, because a lock that its owner may enter again would
    // not be noticed from the writing thread.
    auto other = std::async(std::launch::async, [this] { return timers.IsRunning(4); });
    EXPECT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(5))) << "the timer's lock is held";
  };
  timers.Tick();
  writer.during = nullptr;
  EXPECT_FLOAT_EQ(3.7f, writer.lastF);
  // The integer value is the float cut off: 3.7 gives 3.
  EXPECT_EQ(3, writer.lastI);
  EXPECT_EQ(SCRIPT_PROP_FLOAT, writer.lastType);
  writer.answer = 1;
  timers.Refresh(4);
  const int afterFail = writer.writes;
  timers.Refresh(4);
  EXPECT_EQ(afterFail, writer.writes) << "a failed write unbinds";
  EXPECT_FLOAT_EQ(0.0f, Float(4).CallFloat(77));
}

TEST_F(ScriptTimersTest, FileKeepsValuesAndAllZeroClearsIt) {
  // Each line is number:running:value. Blanks around a line are accepted, while the number 300 and
  // the line without fields are skipped without harm to the lines after them.
  WriteFile("  7:1:12.5\r\n300:1:5\r\nnonsense\n2:0:3 \r\n");
  timers.ResetAll();
  EXPECT_TRUE(timers.IsRunning(7));
  EXPECT_FLOAT_EQ(12.5f, timers.GetValue(7, 0));
  EXPECT_FLOAT_EQ(3.0f, timers.GetValue(2, 0));
  EXPECT_FALSE(timers.IsRunning(2));
  clock.Advance(500);
  timers.SaveAll();
  // Timer 7 was loaded as running, so 500 ms take it from 12.5 to 13. The lines come out in order
  // of timer number, not in the order they were read.
  EXPECT_EQ("2:0:3\r\n7:1:13\r\n", ReadFile());
  timers.SetValue(2, 0.0f);
  timers.SetValue(7, 0.0f);
  timers.Stop(7);
  EXPECT_TRUE(timers.Save());
  EXPECT_EQ("", ReadFile()) << "stale values must not come back at the next start";
}

TEST_F(ScriptTimersTest, TickSavesEveryMinute) {
  timers.ResetAll();
  timers.SetValue(9, 1.5f);
  clock.Advance(60000);
  timers.Tick();
  // Exactly 60000 ms is not enough; the save comes with the first tick after more than a minute.
  EXPECT_EQ("", ReadFile());
  clock.Advance(1);
  timers.Tick();
  EXPECT_EQ("9:0:1.5\r\n", ReadFile());
}

TEST_F(ScriptTimersTest, WaitEndsAtTheValueOrWhenTheRunStops) {
  timers.Start(1);
  // The running timer has already reached 0, so the wait returns at once.
  EXPECT_FLOAT_EQ(0.0f, Float(1).Float(0.0f).CallFloat(76));
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    data.stopEvent.SetEvent();
  });
  // Timer 2 is stopped and can never reach 5, so only the stop event from the other thread ends
  // this wait.
  timers.WaitFor(2, 5.0f, false);
  stopper.join();
  // The event would otherwise stay set and could end the next wait, which is meant to end through
  // the global flag.
  data.stopEvent.ResetEvent();
  g_bStopScripts = 1;
  timers.WaitFor(2, 5.0f, true);
  g_bStopScripts = 0;
  EXPECT_FALSE(timers.IsRunning(2));
}

}  // namespace
