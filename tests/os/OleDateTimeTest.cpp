/*
 * Checks a date-time held as a double, m_dt, with a status beside it. The whole part counts days
 * from 1899-12-30 and the fraction is the time of day, counted forward from midnight even for
 * negative days, so before the base day the plain number does not follow the time line. The tests
 * go from fields to number and back, then through rounding, error answers, arithmetic and order.
 * The last ones need the TZ setting or the clock, which scoped objects install before the first
 * conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "os/Clock.h"
#include "os/OleDateTime.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"

namespace {

// One second in days, the unit of m_dt. It has no exact binary form, so the rounding tests use
// offsets well away from half a second.
constexpr double kSecond = 1.0 / 86400.0;

void ExpectFields(const COleDateTime& t, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_EQ(t.GetYear(), y);
  EXPECT_EQ(t.GetMonth(), mo);
  EXPECT_EQ(t.GetDay(), d);
  EXPECT_EQ(t.GetHour(), h);
  EXPECT_EQ(t.GetMinute(), mi);
  EXPECT_EQ(t.GetSecond(), s);
}

struct FieldCase {
  int y, mo, d, h, mi, s;
  bool valid;
};

// Rows sit on both sides of a limit: 1900 is no leap year but 2000 is, year 100 passes and 99 does
// not, 9999 passes and 10000 does not.
TEST(OleDateTimeTest, SetDateTimeAcceptsExactlyValidFields) {
  const FieldCase cases[] = {
      {2004, 2, 29, 13, 5, 9, true},   {2003, 2, 29, 0, 0, 0, false}, {1900, 2, 29, 0, 0, 0, false},
      {2000, 2, 29, 0, 0, 0, true},    {2004, 4, 31, 0, 0, 0, false}, {0, 0, 0, 0, 0, 0, false},
      {100, 1, 1, 0, 0, 0, true},      {99, 12, 31, 23, 59, 59, false}, {9999, 12, 31, 23, 59, 59, true},
      {10000, 1, 1, 0, 0, 0, false},   {2004, 0, 1, 0, 0, 0, false},  {2004, 13, 1, 0, 0, 0, false},
      {2004, 1, 0, 0, 0, 0, false},    {2004, 1, 1, 24, 0, 0, false}, {2004, 1, 1, 0, 60, 0, false},
      {2004, 1, 1, 0, 0, 60, false},   {2004, 1, 1, -1, 0, 0, false}, {1899, 12, 29, 6, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s);
    // Starts from a valid, non-zero value, so a refused call has to clear m_dt and change the
    // status; an empty object could hide a call that did nothing.
    COleDateTime t(2010, 5, 5, 5, 5, 5);
    EXPECT_EQ(t.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.valid ? 0 : 1);
    EXPECT_EQ(t.GetStatus(), c.valid ? COleDateTime::valid : COleDateTime::invalid);
    if (c.valid) {
      ExpectFields(t, c.y, c.mo, c.d, c.h, c.mi, c.s);
    } else {
      EXPECT_EQ(t.m_dt, 0.0);
      EXPECT_EQ(t.GetYear(), kDateTimeError);
    }
  }
}

// Worked number: 2000-01-01 is 36526, four years add 1461 and 31 + 28 days more reach 2004-02-29
// at 38046; 18:00 is 18/24, hence .75.
TEST(OleDateTimeTest, DayNumbersCountFromTheBaseDay) {
  EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).m_dt, 0.0);
  EXPECT_EQ(COleDateTime(1900, 1, 1, 0, 0, 0).m_dt, 2.0);
  EXPECT_EQ(COleDateTime(2000, 1, 1, 0, 0, 0).m_dt, 36526.0);
  EXPECT_EQ(COleDateTime(2004, 2, 29, 18, 0, 0).m_dt, 38046.75);
  // Before the base day the fraction still counts forward from midnight.
  EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
  EXPECT_EQ(COleDateTime(100, 1, 1, 0, 0, 0).m_dt, -657434.0);
  EXPECT_EQ(COleDateTime(9999, 12, 31, 0, 0, 0).m_dt, 2958465.0);
  // Reading splits the number by truncation: -1.25 is day -1 plus a quarter day, 06:00. -0.25
  // truncates to day 0, so it is 06:00 on the base day itself.
  ExpectFields(COleDateTime(-1.25), 1899, 12, 29, 6, 0, 0);
  ExpectFields(COleDateTime(-0.25), 1899, 12, 30, 6, 0, 0);
}

// Calendar conversion against the C library's own UTC calendar over the
// whole valid range.
TEST(OleDateTimeTest, CalendarMatchesTheCLibraryOverTheWholeRange) {
  const long first = -657434, last = 2958465;
  for (long day = first; day <= last; day += 17) {
    // Day 25569 is 1970-01-01, so that day gives 13 * 3600 + 7 = 46807, which is 13:00:07 UTC.
    const std::time_t unix = static_cast<std::time_t>(day - 25569) * 86400 + 13 * 3600 + 7;
    std::tm ref{};
    ASSERT_NE(gmtime_r(&unix, &ref), nullptr);
    COleDateTime t;
    // tm_year counts from 1900 and tm_mon, tm_wday and tm_yday from 0, hence the offsets. ASSERT
    // ends the long loop at the first wrong day.
    ASSERT_EQ(t.SetDateTime(ref.tm_year + 1900, ref.tm_mon + 1, ref.tm_mday, 13, 0, 7), 0) << day;
    ASSERT_EQ(std::trunc(t.m_dt), static_cast<double>(day));
    ASSERT_EQ(t.GetYear(), ref.tm_year + 1900) << day;
    ASSERT_EQ(t.GetMonth(), ref.tm_mon + 1) << day;
    ASSERT_EQ(t.GetDay(), ref.tm_mday) << day;
    ASSERT_EQ(t.GetDayOfWeek(), ref.tm_wday + 1) << day;
    ASSERT_EQ(t.GetDayOfYear(), ref.tm_yday + 1) << day;
    ASSERT_EQ(t.GetHour(), 13);
    ASSERT_EQ(t.GetSecond(), 7);
  }
}

TEST(OleDateTimeTest, GettersRoundToTheNearestSecond) {
  const double midnight = COleDateTime(2004, 3, 7, 0, 0, 0).m_dt;
  ExpectFields(COleDateTime(midnight - 0.4 * kSecond), 2004, 3, 7, 0, 0, 0);
  // This is 23:59:59.4 on the day before: the second rounds down, so the date has to stay on the
  // 6th.
  ExpectFields(COleDateTime(midnight - 0.6 * kSecond), 2004, 3, 6, 23, 59, 59);
  ExpectFields(COleDateTime(midnight - 1.6 * kSecond), 2004, 3, 6, 23, 59, 58);
  const double noon = COleDateTime(2004, 3, 7, 12, 0, 0).m_dt;
  ExpectFields(COleDateTime(noon + 0.4 * kSecond), 2004, 3, 7, 12, 0, 0);
  ExpectFields(COleDateTime(noon + 0.6 * kSecond), 2004, 3, 7, 12, 0, 1);
  // 1899-12-29 23:59:59.6 (day -1, fraction near 1) reads as the base day.
  ExpectFields(COleDateTime(-1.0 - (86399.6 * kSecond)), 1899, 12, 30, 0, 0, 0);
}

TEST(OleDateTimeTest, RoundingCarriesIntoTheNextDayOfWeekAndYear) {
  // 23:59:59.6 rounds up to midnight. Weekday and day of year must come from the same rounded time
  // as the date, or they would still say Friday and 366.
  const COleDateTime t(COleDateTime(2004, 12, 31, 23, 59, 59).m_dt + 0.6 * kSecond);
  ExpectFields(t, 2005, 1, 1, 0, 0, 0);
  EXPECT_EQ(t.GetDayOfYear(), 1);
  EXPECT_EQ(t.GetDayOfWeek(), 7);  // 2005-01-01 was a Saturday
}

TEST(OleDateTimeTest, DayOfWeekAndDayOfYear) {
  EXPECT_EQ(COleDateTime(2004, 3, 7, 0, 0, 0).GetDayOfWeek(), 1);  // Sunday
  // Day 0 is a Saturday, 7 when Sunday is 1. The next check is day -1, where a plain remainder of
  // a negative number could leave 1 to 7.
  EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).GetDayOfWeek(), 7);
  EXPECT_EQ(COleDateTime(1899, 12, 29, 0, 0, 0).GetDayOfWeek(), 6);
  EXPECT_EQ(COleDateTime(2004, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
  EXPECT_EQ(COleDateTime(2005, 3, 1, 0, 0, 0).GetDayOfYear(), 60);
}

TEST(OleDateTimeTest, ValuesThatAreNotValidAnswerErrorFromEveryGetter) {
  COleDateTime nullTime;
  nullTime.SetStatus(COleDateTime::null);
  // Refused fields, a null status, a day outside either end of the range, then NaN and infinity.
  // Those two must be caught before a conversion to an integer, which C++ leaves undefined for
  // them.
  const COleDateTime cases[] = {COleDateTime(2004, 2, 30, 0, 0, 0), nullTime, COleDateTime(-657435.5),
                                COleDateTime(2958466.0), COleDateTime(std::numeric_limits<double>::quiet_NaN()),
                                COleDateTime(std::numeric_limits<double>::infinity())};
  for (const auto& t : cases) {
    EXPECT_NE(t.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(t.GetYear(), -1);
    EXPECT_EQ(t.GetMonth(), -1);
    EXPECT_EQ(t.GetDay(), -1);
    EXPECT_EQ(t.GetHour(), -1);
    EXPECT_EQ(t.GetMinute(), -1);
    EXPECT_EQ(t.GetSecond(), -1);
    EXPECT_EQ(t.GetDayOfWeek(), -1);
    EXPECT_EQ(t.GetDayOfYear(), -1);
    std::tm out{};
    // A marker value: GetAsTm has to leave the caller's struct alone when it returns false.
    out.tm_year = 55;
    EXPECT_FALSE(t.GetAsTm(out));
    EXPECT_EQ(out.tm_year, 55);
  }
  // Smaller than -657434.0 as a number, yet still inside the first valid day, since the fraction
  // counts forward. The lower limit is therefore -657435, itself excluded.
  EXPECT_EQ(COleDateTime(-657434.99).GetStatus(), COleDateTime::valid);  // 0100-01-01 23:45
  EXPECT_EQ(COleDateTime(2958465.99).GetStatus(), COleDateTime::valid);  // 9999-12-31 23:45
}

TEST(OleDateTimeTest, GetAsTmGivesAllFieldsForMktime) {
  std::tm out{};
  ASSERT_TRUE(COleDateTime(2004, 2, 29, 13, 5, 9).GetAsTm(out));
  EXPECT_EQ(out.tm_year, 104);
  EXPECT_EQ(out.tm_mon, 1);
  EXPECT_EQ(out.tm_mday, 29);
  EXPECT_EQ(out.tm_hour, 13);
  EXPECT_EQ(out.tm_min, 5);
  EXPECT_EQ(out.tm_sec, 9);
  EXPECT_EQ(out.tm_wday, 0);  // a Sunday
  EXPECT_EQ(out.tm_yday, 59);
  // -1 leaves it to mktime to work out whether daylight saving applies.
  EXPECT_EQ(out.tm_isdst, -1);
}

TEST(OleDateTimeTest, ArithmeticWorksAcrossTheBaseDay) {
  const COleDateTime morning(1899, 12, 30, 6, 0, 0);
  // 0.25 - 0.5 is -0.25, which read as m_dt would be 06:00 on the base day. The result has to be
  // worked out on the time line and encoded again, as day -1 with fraction 0.75: -1.75.
  const COleDateTime evening = morning - COleDateTimeSpan(0.5);
  ExpectFields(evening, 1899, 12, 29, 18, 0, 0);
  EXPECT_EQ(evening.m_dt, -1.75);
  // The stored numbers are -1.25 and 0.25, whose plain difference is -1.5; the real distance is
  // one day.
  const COleDateTimeSpan back = COleDateTime(1899, 12, 29, 6, 0, 0) - morning;
  EXPECT_EQ(back.GetTotalDays(), -1.0);
  ExpectFields(evening + COleDateTimeSpan(2, 0, 0, 30), 1899, 12, 31, 18, 0, 30);
  COleDateTime t(2004, 2, 28, 23, 0, 0);
  t += COleDateTimeSpan(0, 2, 0, 0);
  ExpectFields(t, 2004, 2, 29, 1, 0, 0);
  t -= COleDateTimeSpan(1, 0, 0, 0);
  ExpectFields(t, 2004, 2, 28, 1, 0, 0);
}

TEST(OleDateTimeTest, OrderFollowsTheTimeLineAlsoBeforeTheBaseDay) {
  const COleDateTime six(1899, 12, 29, 6, 0, 0);     // -1.25
  const COleDateTime noon(1899, 12, 29, 12, 0, 0);   // -1.5
  const COleDateTime base(1899, 12, 30, 0, 0, 0);
  // Compared as plain numbers, -1.25 is greater than -1.5, the reverse of the true order.
  EXPECT_TRUE(six < noon);
  EXPECT_TRUE(noon > six);
  EXPECT_TRUE(noon < base);
  EXPECT_TRUE(six <= six);
  EXPECT_FALSE(noon <= six);
  EXPECT_TRUE(noon >= six);
  EXPECT_TRUE(COleDateTime(-0.25) == COleDateTime(0.25));  // the same instant, two spellings
  COleDateTime bad(six);
  bad.SetStatus(COleDateTime::invalid);
  EXPECT_FALSE(bad == six);
  EXPECT_TRUE(bad != six);
}

TEST(OleDateTimeTest, ArithmeticWithInvalidOperandsOrResultsIsInvalid) {
  const COleDateTime bad(2004, 2, 30, 0, 0, 0);
  EXPECT_EQ((bad + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
  COleDateTimeSpan badSpan(1.0);
  badSpan.SetStatus(COleDateTimeSpan::invalid);
  const COleDateTime good(2004, 3, 1, 0, 0, 0);
  EXPECT_EQ((good + badSpan).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ((good - bad).GetStatus(), COleDateTimeSpan::invalid);
  // Both operands are valid here; the sum falls in the year 10000, and the difference below in the
  // year 99.
  EXPECT_EQ((COleDateTime(9999, 12, 31, 12, 0, 0) + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ((COleDateTime(100, 1, 1, 12, 0, 0) - COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTimeTest, SpanPartsAreRoundedToTheSecondAndTruncateTowardZero) {
  const COleDateTimeSpan s(1, 2, 3, 4);
  EXPECT_EQ(s.GetDays(), 1);
  EXPECT_EQ(s.GetHours(), 2);
  EXPECT_EQ(s.GetMinutes(), 3);
  EXPECT_EQ(s.GetSeconds(), 4);
  EXPECT_EQ(s.GetTotalSeconds(), 93784.0);
  EXPECT_EQ(s.GetTotalMinutes(), 93784.0 / 60.0);
  EXPECT_EQ(s.GetTotalHours(), 93784.0 / 3600.0);

  const COleDateTimeSpan neg(-1.5);
  EXPECT_EQ(neg.GetDays(), -1);
  // Truncation gives both parts the sign of the span; rounding down would give -2 days and 12
  // hours.
  EXPECT_EQ(neg.GetHours(), -12);
  EXPECT_EQ(neg.GetMinutes(), 0);

  // A hair under one day is one day, not 0 days and 24 hours.
  const COleDateTimeSpan almost(1.0 - 1e-9);
  // 1e-9 day is 86.4 microseconds, so the span must be rounded to 86400 seconds before it is
  // split.
  EXPECT_EQ(almost.GetDays(), 1);
  EXPECT_EQ(almost.GetHours(), 0);
  EXPECT_EQ(almost.GetTotalSeconds(), 86400.0);
}

TEST(OleDateTimeTest, SpanOfComputedTimesGivesWholeSeconds) {
  const COleDateTime a(2004, 3, 7, 8, 5, 9);
  const COleDateTime b(2004, 3, 7, 9, 5, 9);
  // Neither time of day is exact in binary, so the raw difference may miss 3600 slightly. Exact
  // equality holds because the total is rounded to whole seconds.
  EXPECT_EQ((b - a).GetTotalSeconds(), 3600.0);
  EXPECT_EQ((a - b).GetTotalSeconds(), -3600.0);
  const COleDateTimeSpan sum = (b - a) + COleDateTimeSpan(0, 0, 0, 1);
  EXPECT_EQ(sum.GetTotalSeconds(), 3601.0);
  EXPECT_EQ((-sum).GetTotalSeconds(), -3601.0);
  EXPECT_TRUE(COleDateTimeSpan(0.5) > COleDateTimeSpan(0.25));
  EXPECT_TRUE((b - a) == COleDateTimeSpan(b.m_dt - a.m_dt));
}

TEST(OleDateTimeTest, SecondsSince1970AreShownInLocalTime) {
  ScopedTimeZone tz(kTzShanghai);
  // The int64 type picks the conversion from seconds; a double 0 would mean the base day
  // 1899-12-30.
  ExpectFields(COleDateTime(std::int64_t{0}), 1970, 1, 1, 8, 0, 0);
  ExpectFields(COleDateTime(std::int64_t{1078617909}), 2004, 3, 7, 8, 5, 9);
  ExpectFields(COleDateTime(std::int64_t{-1}), 1970, 1, 1, 7, 59, 59);
  COleDateTime t;
  t = std::int64_t{1106805909};
  ExpectFields(t, 2005, 1, 27, 14, 5, 9);
  // Beyond the year 9999: no valid date-time.
  EXPECT_EQ(COleDateTime(std::int64_t{253402300800}).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(COleDateTime(std::numeric_limits<std::int64_t>::max()).GetStatus(), COleDateTime::invalid);
}

// The clocks go forward at 2021-03-28 01:00 UTC and back at 2021-10-31 01:00
// UTC in Central Europe; conversions both ways follow the zone's rules.
TEST(OleDateTimeTest, LocalTimeFollowsDaylightSavingBothWays) {
  ScopedTimeZone tz(kTzBerlin);
  ExpectFields(COleDateTime(std::int64_t{1616893199}), 2021, 3, 28, 1, 59, 59);
  ExpectFields(COleDateTime(std::int64_t{1616893200}), 2021, 3, 28, 3, 0, 0);
  // The repeated hour in autumn: 02:30 summer time, then 02:30 standard time.
  ExpectFields(COleDateTime(std::int64_t{1635640200}), 2021, 10, 31, 2, 30, 0);
  // 3600 seconds after the value above, yet with the same fields: the fields alone do not tell the
  // two hours apart.
  ExpectFields(COleDateTime(std::int64_t{1635643800}), 2021, 10, 31, 2, 30, 0);

  const COleDateTime local(2021, 3, 28, 3, 0, 0);
  EXPECT_EQ(CTime(local.GetYear(), local.GetMonth(), local.GetDay(), local.GetHour(), local.GetMinute(),
                  local.GetSecond())
                .GetTime(),
            1616893200);
  // The last argument chooses between the two: 1 is summer time, 00:30 UTC, and 0 is standard
  // time, 01:30 UTC.
  EXPECT_EQ(CTime(2021, 10, 31, 2, 30, 0, 1).GetTime(), 1635640200);
  EXPECT_EQ(CTime(2021, 10, 31, 2, 30, 0, 0).GetTime(), 1635643800);
  // A local midnight on the day after the switch is a whole day of 23 hours
  // after the midnight before it.
  EXPECT_EQ(CTime(2021, 3, 29, 0, 0, 0) - CTime(2021, 3, 28, 0, 0, 0), CTimeSpan(23 * 3600));
}

TEST(OleDateTimeTest, GetCurrentTimeReadsTheInstalledClock) {
  ScopedTimeZone tz(kTzShanghai);
  // Locals are destroyed in reverse order, so the override ends before the clock it was given goes
  // away.
  FakeClock clock(1078617909, 900);
  ScopedClockForTests use(clock);
  const COleDateTime now = COleDateTime::GetCurrentTime();
  ExpectFields(now, 2004, 3, 7, 8, 5, 9);  // whole seconds: the 900 ms are not rounded up
  // Moves from 9.9 to 10.9 seconds past the minute; rounding would show 11.
  clock.Advance(1000);
  ExpectFields(COleDateTime::GetCurrentTime(), 2004, 3, 7, 8, 5, 10);
}

}  // namespace
