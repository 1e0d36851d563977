/*
 * Checks calendar times, time spans and the replaceable clock that the free functions such as
 * GetClockSeconds, GetTickCount and GetSteadyMilliseconds read. Cases whose expected fields depend
 * on a time zone pin it with a ScopedTimeZone first. Most clock cases install a FakeClock through
 * ScopedClockForTests, move it, and read it back through those functions; the cases on the system
 * clock reset the clock first and compare bounds instead of exact values. The calendar time, the
 * 32-bit tick and the steady count move together on an advance, but can be stepped apart.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "os/Clock.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"

namespace {

void ExpectLocal(const CTime& t, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_EQ(t.GetYear(), y);
  EXPECT_EQ(t.GetMonth(), mo);
  EXPECT_EQ(t.GetDay(), d);
  EXPECT_EQ(t.GetHour(), h);
  EXPECT_EQ(t.GetMinute(), mi);
  EXPECT_EQ(t.GetSecond(), s);
}

TEST(TimeTest, FieldsAreLocalTime) {
  ScopedTimeZone tz(kTzShanghai);
  ExpectLocal(CTime(1078617909), 2004, 3, 7, 8, 5, 9);
  // The way back from fields to seconds must use the same zone: 1078617909 is 00:05:09 UTC, and
  // eight hours more give 08:05:09.
  EXPECT_EQ(CTime(2004, 3, 7, 8, 5, 9).GetTime(), 1078617909);
  ExpectLocal(CTime(0), 1970, 1, 1, 8, 0, 0);
  // Second -1 is an ordinary time here, one second before the epoch, and not an error mark.
  ExpectLocal(CTime(-1), 1970, 1, 1, 7, 59, 59);
}

TEST(TimeTest, DayOfWeekCountsFromSunday) {
  ScopedTimeZone tz(kTzUtc);
  EXPECT_EQ(CTime(0).GetDayOfWeek(), 5);  // 1970-01-01 was a Thursday
  EXPECT_EQ(CTime(2004, 3, 7, 12, 0, 0).GetDayOfWeek(), 1);
  EXPECT_EQ(CTime(2004, 3, 6, 12, 0, 0).GetDayOfWeek(), 7);
}

TEST(TimeTest, FieldsBeyondTheirRangesRollOver) {
  ScopedTimeZone tz(kTzShanghai);
  // April has 30 days, so day 31 becomes 1 May. The case of second 60 carries furthest: through
  // minute, hour, day and month into the next year.
  EXPECT_EQ(CTime(2008, 4, 31, 0, 0, 0), CTime(2008, 5, 1, 0, 0, 0));
  EXPECT_EQ(CTime(2008, 8, 8, 24, 0, 0), CTime(2008, 8, 9, 0, 0, 0));
  EXPECT_EQ(CTime(2008, 12, 31, 23, 59, 60), CTime(2009, 1, 1, 0, 0, 0));
  EXPECT_EQ(CTime(2008, 1, 1, 0, 60, 0), CTime(2008, 1, 1, 1, 0, 0));
}

TEST(TimeTest, TimesBefore1970CountBackFromZero) {
  ScopedTimeZone tz(kTzUtc);
  // mktime also returns -1 for failure, so a constructor that took this result as an error would
  // lose a valid second.
  EXPECT_EQ(CTime(1969, 12, 31, 23, 59, 59).GetTime(), -1);
  EXPECT_EQ(CTime(1969, 12, 31, 0, 0, 0).GetTime(), -86400);
  ExpectLocal(CTime(-86400), 1969, 12, 31, 0, 0, 0);
}

TEST(TimeTest, ATimeWithoutLocalFieldsAnswersZero) {
  // The year of this second count is far too large for the int in std::tm, so the conversion has
  // no result. The getters then answer 0, which is no valid month or weekday and so can be told
  // from a real one.
  const CTime huge(std::numeric_limits<std::int64_t>::max());
  std::tm out{};
  EXPECT_EQ(huge.GetLocalTm(&out), nullptr);
  EXPECT_EQ(huge.GetYear(), 0);
  EXPECT_EQ(huge.GetMonth(), 0);
  EXPECT_EQ(huge.GetDayOfWeek(), 0);
  EXPECT_EQ(CTime(0).GetLocalTm(nullptr), nullptr);
}

TEST(TimeTest, GmtFieldsIgnoreTheZone) {
  ScopedTimeZone tz(kTzShanghai);
  std::tm out{};
  ASSERT_NE(CTime(1078617909).GetGmtTm(&out), nullptr);
  // 1078617909 lies 309 seconds into its UTC day, hence 0 hours and 5 minutes; the Shanghai hour
  // would be 8.
  EXPECT_EQ(out.tm_hour, 0);
  EXPECT_EQ(out.tm_min, 5);
}

TEST(TimeTest, SpanPartsTruncateTowardZero) {
  // 90000 s is 86400 + 3600: one day and one hour left over. The total counts the whole span
  // instead, 25 hours.
  const CTimeSpan s(90000);
  EXPECT_EQ(s.GetDays(), 1);
  EXPECT_EQ(s.GetHours(), 1);
  EXPECT_EQ(s.GetTotalHours(), 25);
  EXPECT_EQ(s.GetTotalMinutes(), 1500);
  EXPECT_EQ(CTimeSpan(3599).GetMinutes(), 59);
  EXPECT_EQ(CTimeSpan(3599).GetSeconds(), 59);
  // Both parts carry the sign: -90000 s is -1 day and -1 hour. Rounding down would give -2 days
  // and 23 hours.
  EXPECT_EQ(CTimeSpan(-90000).GetDays(), -1);
  EXPECT_EQ(CTimeSpan(-90000).GetHours(), -1);
  // Days, hours, minutes, seconds: 86400 + 7200 + 180 + 4 = 93784.
  EXPECT_EQ(CTimeSpan(1, 2, 3, 4).GetTotalSeconds(), 93784);
}

TEST(TimeTest, ArithmeticAndOrder) {
  const CTime a(1000), b(1600);
  EXPECT_EQ((b - a).GetTotalSeconds(), 600);
  EXPECT_EQ((a - b).GetTotalSeconds(), -600);
  EXPECT_EQ(a + CTimeSpan(600), b);
  EXPECT_EQ(b - CTimeSpan(600), a);
  CTime c(a);
  c += CTimeSpan(-100);
  EXPECT_EQ(c.GetTime(), 900);
  c -= CTimeSpan(100);
  EXPECT_EQ(c.GetTime(), 800);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a <= a);
  EXPECT_FALSE(a != a);
}

TEST(ClockTest, FakeClockFixesNowAndTheTick) {
  ScopedTimeZone tz(kTzShanghai);
  // The arguments are the calendar second, its milliseconds and the tick.
  FakeClock clock(1078617909, 250, 4000);
  ScopedClockForTests use(clock);
  EXPECT_EQ(GetClockSeconds(), 1078617909);
  EXPECT_EQ(GetClockTime().milliseconds, 250);
  EXPECT_EQ(GetTickCount(), 4000u);
  EXPECT_EQ(CTime::GetCurrentTime().GetTime(), 1078617909);

  // 250 + 1800 = 2050 ms, so two seconds are carried and 50 ms remain, while the tick goes to 4000
  // + 1800.
  clock.Advance(1800);
  EXPECT_EQ(GetClockTime().seconds, 1078617911);
  EXPECT_EQ(GetClockTime().milliseconds, 50);
  EXPECT_EQ(GetTickCount(), 5800u);

  // The milliseconds stay positive beside a negative second, so they count forward from it.
  clock.SetNow(-1, 500);
  EXPECT_EQ(GetClockTime().seconds, -1);
  EXPECT_EQ(GetClockTime().milliseconds, 500);
}

// A calendar clock that is set back or forth leaves the steady count alone,
// which goes on with every advance; the tick may be set alone as well.
TEST(ClockTest, TheFakeSteadyCountIgnoresStepsOfTheCalendarTime) {
  FakeClock clock(1700000000, 0, 0xFFFFFF00u);
  ScopedClockForTests use(clock);
  EXPECT_EQ(GetSteadyMilliseconds(), 0xFFFFFF00LL);
  // 0xFFFFFF00 + 0x200 passes 32 bits: the steady count keeps the full 0x100000100, and the tick
  // keeps the low part, 0x100.
  clock.Advance(0x200);
  EXPECT_EQ(GetSteadyMilliseconds(), 0x100000100LL) << "the steady count does not wrap with the tick";
  EXPECT_EQ(GetTickCount(), 0x100u);
  clock.SetNow(1700000000 - 3600);
  clock.SetTick(5);
  EXPECT_EQ(GetSteadyMilliseconds(), 0x100000100LL);
  // The 1500 ms go to both counts. The calendar started at 0 ms, so it gains one whole second,
  // which is the + 1 below.
  clock.Advance(1500);
  EXPECT_EQ(GetClockSeconds(), 1700000000 - 3600 + 1);
  EXPECT_EQ(GetSteadyMilliseconds(), 0x100000100LL + 1500);
  EXPECT_EQ(GetSteadySeconds(), (0x100000100LL + 1500) / 1000);
  Sleep(500);
  EXPECT_EQ(GetSteadyMilliseconds(), 0x100000100LL + 2000);
}

TEST(ClockTest, TheSystemSteadyCountCarriesTheTickAndNeverGoesBack) {
  ResetClockForTests();
  const std::int64_t first = GetSteadyMilliseconds();
  const std::uint32_t tick = GetTickCount();
  const std::int64_t second = GetSteadyMilliseconds();
  EXPECT_LE(first, second);
  EXPECT_GE(first, 0);
  // The tick is the steady count's low 32 bits, read between the two.
  EXPECT_LE(static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(first)),
            static_cast<std::uint32_t>(second - first));
  // The earlier reading was taken before the sleep, so 5 ms is a sure lower bound. There is no
  // upper one, as a busy machine may sleep longer.
  Sleep(5);
  EXPECT_GE(GetSteadyMilliseconds() - second, 5);
}

TEST(ClockTest, FakeTickWrapsAt32Bits) {
  FakeClock clock(0, 0, 0xFFFFFFF0u);
  ScopedClockForTests use(clock);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the tick keeps 0x10.
  clock.Advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
}

TEST(ClockTest, SleepAdvancesTheFakeClockOrSleepsForReal) {
  FakeClock clock(100, 0, 0);
  ScopedClockForTests use(clock);
  Sleep(2500);
  EXPECT_EQ(GetClockTime().seconds, 102);
  EXPECT_EQ(GetClockTime().milliseconds, 500);
  EXPECT_EQ(GetTickCount(), 2500u);

  // In this mode Sleep leaves the fake clock where it is, so the readings stay at 102 s and 2500
  // ms.
  clock.SetSleepMode(FakeClock::SleepMode::kReal);
  Sleep(1);
  EXPECT_EQ(GetTickCount(), 2500u);
  EXPECT_EQ(GetClockTime().seconds, 102);
}

TEST(ClockTest, ScopesRestoreThePreviousClock) {
  FakeClock outer(10), inner(20);
  {
    ScopedClockForTests useOuter(outer);
    {
      ScopedClockForTests useInner(inner);
      EXPECT_EQ(GetClockSeconds(), 20);
    }
    EXPECT_EQ(GetClockSeconds(), 10);
    // Replaces the clock inside the running scope. The reset that follows goes to the system
    // clock, not back to the outer fake one.
    SetClockForTests(&inner);
    EXPECT_EQ(GetClockSeconds(), 20);
    ResetClockForTests();
    EXPECT_GT(GetClockSeconds(), 1600000000);  // the system clock again
  }
  EXPECT_GT(GetClockSeconds(), 1600000000);
}

TEST(ClockTest, SystemClockAgreesWithTheCLibrary) {
  ResetClockForTests();
  // time() reads the coarse clock, which may lag the fine one by a tick;
  // timespec_get reads the same clock as the runtime.
  auto seconds = [] {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<std::int64_t>(ts.tv_sec);
  };
  // The reading is held between two readings of the C library, so the check stands even if the
  // second turns in the middle.
  const std::int64_t before = seconds();
  const ClockTime now = GetClockTime();
  const std::int64_t after = seconds();
  EXPECT_GE(now.seconds, before);
  EXPECT_LE(now.seconds, after);
  EXPECT_GE(now.milliseconds, 0);
  EXPECT_LE(now.milliseconds, 999);
  EXPECT_EQ(CTime::GetCurrentTime().GetTime() - now.seconds <= 1, true);
}

TEST(ClockTest, SystemSleepLetsTheTickAdvance) {
  ResetClockForTests();
  const std::uint32_t start = GetTickCount();
  Sleep(20);
  // The unsigned difference stays right even if the tick wraps between the two readings.
  EXPECT_GE(static_cast<std::uint32_t>(GetTickCount() - start), 20u);
}

// Readers on other threads see whole, never-decreasing readings while the
// clock moves.
TEST(ClockTest, ReadingsFromManyThreadsAreConsistent) {
  FakeClock clock(0, 0, 0);
  ScopedClockForTests use(clock);
  std::atomic<bool> stop{false};
  std::atomic<int> faults{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      std::uint32_t lastTick = 0;
      std::int64_t lastMs = 0;
      while (!stop.load()) {
        const std::uint32_t tick = GetTickCount();
        const ClockTime now = GetClockTime();
        const std::int64_t ms = now.seconds * 1000 + now.milliseconds;
        // A torn reading would show up as a step back: going from 994 ms to 1 s 1 ms, the old
        // second with the new milliseconds would read as 1 ms. The plain comparison of ticks works
        // because the tick ends at 140000 and does not wrap.
        if (tick < lastTick || ms < lastMs || now.milliseconds < 0 || now.milliseconds > 999) ++faults;
        lastTick = tick;
        lastMs = ms;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) clock.Advance(7);
  // Must come before the joins, since the readers loop until they see it.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(GetTickCount(), 140000u);
}

}  // namespace
