/*
 * Calls the script's time builtins by number and checks setting the clock, parsing and formatting,
 * sleeping, calendar fields and span arithmetic. The fixture registers them over a recording clock
 * setter and puts a fake clock standing at 1700000000 in place of the real one. Arguments are
 * pushed by chained calls, and the closing CallFloat or CallInt names the builtin. The time zone
 * belongs to the whole process: the fixture sets UTC, and a test that needs another zone sets it
 * before its first call.
 */
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "DataBuiltinsTestSupport.h"
#include "os/Clock.h"
#include "os/Time.h"
#include "script/TimeBuiltins.h"

namespace {

class FakeClockSetter : public ISystemClockSetter {
public:
  void SetLocalTime(int y, int mo, int d, int h, int mi, int s) override {
    ++sets;
    last = {y, mo, d, h, mi, s};
  }
  int sets = 0;
  std::vector<int> last;
};

class TimeBuiltinsTest : public BuiltinCallTest {
public:
  TimeBuiltinsTest() : builtins(setter), clock(1700000000), scoped(clock) {
    setenv("TZ", "UTC", 1);
    tzset();
    builtins.Register(table);
  }
  // Order of declaration matters: the setter must exist before the builtins that take it, and the
  // scoped replacement must be destroyed before the clock it refers to.
  FakeClockSetter setter;
  CTimeBuiltins builtins;
  FakeClock clock;
  ScopedClockForTests scoped;
};

TEST_F(TimeBuiltinsTest, SetTimeChecksEveryFieldAndTheDate) {
  // 1 means refused and 0 accepted. February 30, month 13 and February 29 of a common year are
  // turned down without reaching the setter; the fraction of 29.9 is cut off, giving the 29th.
  EXPECT_FLOAT_EQ(1.0f, Float(2024).Float(2).Float(30).Float(10).Float(0).Float(0).CallFloat(61));
  EXPECT_FLOAT_EQ(1.0f, Float(2024).Float(13).Float(1).Float(0).Float(0).Float(0).CallFloat(61));
  EXPECT_FLOAT_EQ(1.0f, Float(2023).Float(2).Float(29).Float(0).Float(0).Float(0).CallFloat(61));
  EXPECT_EQ(0, setter.sets);
  EXPECT_FLOAT_EQ(0.0f, Float(2024).Float(2).Float(29.9f).Float(23).Float(59).Float(59).CallFloat(61));
  EXPECT_EQ((std::vector<int>{2024, 2, 29, 23, 59, 59}), setter.last);
}

TEST_F(TimeBuiltinsTest, StrToTimeReadsDigitRunsAsLocalTime) {
  // In the POSIX notation a negative offset lies east of Greenwich, so this is UTC+8.
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_EQ(CTime(2008, 8, 8, 20, 8, 8).GetTime(), Text("2008-8-8 20:08:08").CallInt(124));
  EXPECT_EQ(1199116800, Text("2008").CallInt(124)) << "2008-01-01 00:00 at UTC+8";
  EXPECT_EQ(1199116800, Text("2007/12/32 24:00:00").CallInt(124)) << "day clamped to 31, hour 24 rolls over";
  EXPECT_EQ(-1, Text("2039-1-1").CallInt(124));
}

TEST_F(TimeBuiltinsTest, TimeToStrFormatsThePatternInPlace) {
  CString* pattern = temps.New(CString("%Y-%m-%d %H:%M:%S"));
  // The time is pushed first and the pattern on top. The result is the same string object, its
  // text overwritten.
  frame.stack.PushInt(1700000000);
  frame.stack.PushString(pattern);
  CScriptValue r = Result(125);
  EXPECT_EQ(pattern, r.AsString());
  EXPECT_STREQ("2023-11-14 22:13:20", *pattern);
}

TEST_F(TimeBuiltinsTest, SleepIsBoundedByTheStopEvent) {
  clock.SetSleepMode(FakeClock::SleepMode::kAdvance);
  const std::uint32_t before = GetTickCount();
  // In this mode the sleep moves the fake clock, so the tick count shows the length used: 499.9 is
  // cut to 499 ms.
  EXPECT_FLOAT_EQ(0.0f, Float(499.9f).CallFloat(55));
  EXPECT_EQ(499u, GetTickCount() - before);
  EXPECT_FLOAT_EQ(-1.0f, Float(-1.0f).CallFloat(55));
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    data.stopEvent.SetEvent();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FLOAT_EQ(0.0f, Float(20000.0f).CallFloat(55));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace

namespace {

TEST_F(TimeBuiltinsTest, CalendarFieldsAreLocal) {
  setenv("TZ", "CST-8", 1);
  tzset();
  const std::int32_t t = 1700000000;  // 2023-11-15 06:13:20 at UTC+8, a Wednesday
  // Builtins 126 to 132 in order: year, month, weekday, day, hour, minute, second. Weekdays count
  // from Sunday as 1, so Wednesday is 4, and the Thursday of time 0 below is 5.
  const std::int32_t expected[] = {2023, 11, 4, 15, 6, 13, 20};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], Int(t).CallInt(126 + i)) << 126 + i;
  EXPECT_EQ(5, Int(0).CallInt(128));
  EXPECT_EQ(1700000000, CallInt(133));
}

TEST_F(TimeBuiltinsTest, SpanArithmeticTruncatesTowardZero) {
  struct Case {
    std::int32_t n, span, result;
  };
  // 136, 139, 140 and 141 give whole days, hours, minutes and seconds; 135 and 138 give the hours
  // and seconds left over. -90000 s is -25 h: -1 day and -1 hour, where rounding down would give
  // -2 days.
  const Case cases[] = {{136, 90000, 1}, {139, 90000, 25}, {137, 3599, 59}, {135, -90000, -1}, {136, -90000, -1},
                        {138, 3661, 1},  {140, 3661, 61},  {141, -5, -5}};
  for (const Case& c : cases) EXPECT_EQ(c.result, Int(c.span).CallInt(c.n)) << c.n << " " << c.span;
  EXPECT_EQ(0, Int(77).Int(77).CallInt(134));
  EXPECT_EQ(-10, Int(100).Int(110).CallInt(134));
  EXPECT_EQ(90, Int(100).Int(-10).CallInt(179));
}

TEST_F(TimeBuiltinsTest, NumbersWithoutBuiltinLeaveTheStack) {
  for (std::int32_t n : {148, 308}) {
    frame.stack.PushInt(3);
    EXPECT_EQ(BUILTIN_UNKNOWN, engine.CallBuiltin(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n), frame));
    // The argument must still be there after a refused call; it is dropped so that the next number
    // also starts from an empty stack.
    EXPECT_EQ(1, frame.stack.GetDepth());
    frame.stack.Drop();
  }
}

}  // namespace
