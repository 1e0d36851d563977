// The configured time ranges of the browser and the history table cell at
// fixed clocks, and the date helpers.
#include "storage/HisQueryTime.h"

#include "HisQueryFakes.h"
#include "os/Variant.h"

namespace {

using hisq::Dt;
using hisq::FakeDataSource;
using hisq::Show;

// Checks how configured ranges become start and end dates, and how date texts, cell values and
// fractions of a second are turned into dates. The range tests set the fake clock, build settings
// through the fixture and compare the bounds that GetHisTimeRange returns under the browser's or
// the grid cell's rules. The tests of the date helpers need no clock and use plain suites.
// Rounding is compared with a slower reference that takes the date apart into calendar fields.
struct RangeCase {
  const char* what;
  int now[6];
  // Modes: 0 no range, 1 last minutes, 2 period, 3 times from objects, 4 fixed start. Period
  // kinds: 0 today, 1 this month, 2 this week, 3 yesterday, 4 last month, 5 last week. The offset
  // counts hours for days and weeks but days for months.
  std::int32_t mode, minutes, kind, offset;
  const char* start;
  const char* end;
};

class HisQueryTimeTest : public hisq::HisQueryClockTest {
protected:
  HisTimeRangeSettings Settings(std::int32_t mode, std::int32_t minutes = 0, std::int32_t kind = 0,
                                std::int32_t offset = 0) {
    HisTimeRangeSettings s;
    // Needed for the mode to count: with an empty time field the whole range is used.
    s.timeFieldName = "VEXO_Time";
    s.rangeMode = mode;
    s.minutes = minutes;
    s.periodKind = kind;
    s.periodOffset = offset;
    return s;
  }
};

// Weeks start on Sunday, so Wednesday 2021-06-16 gives the 13th to the 19th. An offset moves both
// bounds: February 2021 shifted by 2 days runs from the 3rd to 2 March. The cases on the 31st
// cover months that lack that day: last month on 31 March must be 1 to 28 February. The browser
// ends "last minutes" one second before now, so 12:00:00 gives 11:59:59.
TEST_F(HisQueryTimeTest, BrowserRangesAtFixedClocks) {
  const RangeCase cases[] = {
      {"no range", {2021, 6, 16, 12, 0, 0}, 0, 0, 0, 0, "1971-01-01 00:00:00", "3000-01-01 00:00:00"},
      {"last 10 minutes", {2021, 6, 16, 12, 0, 0}, 1, 10, 0, 0, "2021-06-16 11:50:00", "2021-06-16 11:59:59"},
      {"last 90 minutes over midnight", {2021, 1, 1, 0, 30, 0}, 1, 90, 0, 0, "2020-12-31 23:00:00",
       "2021-01-01 00:29:59"},
      {"today", {2021, 6, 16, 12, 0, 0}, 2, 0, 0, 0, "2021-06-16 00:00:00", "2021-06-16 23:59:59"},
      {"today shifted 8 hours", {2021, 6, 16, 12, 0, 0}, 2, 0, 0, 8, "2021-06-16 08:00:00", "2021-06-17 07:59:59"},
      {"this month, February", {2021, 2, 10, 9, 0, 0}, 2, 0, 1, 0, "2021-02-01 00:00:00", "2021-02-28 23:59:59"},
      {"this month, February shifted 2 days", {2021, 2, 10, 9, 0, 0}, 2, 0, 1, 2, "2021-02-03 00:00:00",
       "2021-03-02 23:59:59"},
      {"this month, leap February", {2020, 2, 29, 23, 0, 0}, 2, 0, 1, 0, "2020-02-01 00:00:00",
       "2020-02-29 23:59:59"},
      {"this month, April", {2021, 4, 30, 1, 0, 0}, 2, 0, 1, 0, "2021-04-01 00:00:00", "2021-04-30 23:59:59"},
      {"this month, December", {2021, 12, 31, 23, 59, 59}, 2, 0, 1, 0, "2021-12-01 00:00:00",
       "2021-12-31 23:59:59"},
      {"this week, a Wednesday", {2021, 6, 16, 12, 0, 0}, 2, 0, 2, 0, "2021-06-13 00:00:00", "2021-06-19 23:59:59"},
      {"this week, a Sunday", {2021, 6, 13, 0, 0, 0}, 2, 0, 2, 0, "2021-06-13 00:00:00", "2021-06-19 23:59:59"},
      {"this week, a Saturday across the year", {2022, 1, 1, 18, 0, 0}, 2, 0, 2, 0, "2021-12-26 00:00:00",
       "2022-01-01 23:59:59"},
      {"this week shifted -24 hours", {2021, 6, 16, 12, 0, 0}, 2, 0, 2, -24, "2021-06-12 00:00:00",
       "2021-06-18 23:59:59"},
      {"yesterday on 1 March", {2021, 3, 1, 0, 0, 5}, 2, 0, 3, 0, "2021-02-28 00:00:00", "2021-02-28 23:59:59"},
      {"yesterday on 1 March of a leap year", {2020, 3, 1, 8, 0, 0}, 2, 0, 3, 0, "2020-02-29 00:00:00",
       "2020-02-29 23:59:59"},
      {"last month on the 31st", {2021, 3, 31, 10, 0, 0}, 2, 0, 4, 0, "2021-02-01 00:00:00", "2021-02-28 23:59:59"},
      {"last month on 1 March", {2021, 3, 1, 10, 0, 0}, 2, 0, 4, 0, "2021-02-01 00:00:00", "2021-02-28 23:59:59"},
      {"last month on 2 March of a leap year", {2020, 3, 2, 10, 0, 0}, 2, 0, 4, 0, "2020-02-01 00:00:00",
       "2020-02-29 23:59:59"},
      {"last month in January", {2021, 1, 15, 10, 0, 0}, 2, 0, 4, 0, "2020-12-01 00:00:00", "2020-12-31 23:59:59"},
      {"last month on 31 July", {2021, 7, 31, 10, 0, 0}, 2, 0, 4, 0, "2021-06-01 00:00:00", "2021-06-30 23:59:59"},
      {"last month shifted 1 day", {2021, 3, 31, 10, 0, 0}, 2, 0, 4, 1, "2021-02-02 00:00:00",
       "2021-03-01 23:59:59"},
      {"last week", {2021, 6, 16, 12, 0, 0}, 2, 0, 5, 0, "2021-06-06 00:00:00", "2021-06-12 23:59:59"},
      {"last week on a Sunday", {2021, 6, 13, 0, 0, 0}, 2, 0, 5, 0, "2021-06-06 00:00:00", "2021-06-12 23:59:59"},
      {"last week shifted 6 hours", {2021, 6, 16, 12, 0, 0}, 2, 0, 5, 6, "2021-06-06 06:00:00",
       "2021-06-13 05:59:59"},
  };
  for (const RangeCase& c : cases) {
    SetNow(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4], c.now[5]);
    COleDateTime start;
    COleDateTime end;
    // No data source is needed, since only mode 3 reads objects and no case uses it.
    ASSERT_EQ(GetHisTimeRange(Settings(c.mode, c.minutes, c.kind, c.offset), HisRangeRules::kBrowser, nullptr,
                              start, end),
              1)
        << c.what;
    EXPECT_EQ(Show(start), c.start) << c.what;
    EXPECT_EQ(Show(end), c.end) << c.what;
    // The bounds are whole seconds, so they equal stored record times.
    EXPECT_EQ(start, COleDateTime(start.GetYear(), start.GetMonth(), start.GetDay(), start.GetHour(),
                                  start.GetMinute(), start.GetSecond()))
        << c.what;
  }
}

TEST_F(HisQueryTimeTest, WithoutTimeFieldTheWholeRangeIsQueried) {
  // The mode asks for today, which shows that an empty time field overrides it.
  HisTimeRangeSettings s = Settings(2, 0, 0, 0);
  s.timeFieldName.Empty();
  COleDateTime start;
  COleDateTime end;
  ASSERT_EQ(GetHisTimeRange(s, HisRangeRules::kBrowser, nullptr, start, end), 1);
  EXPECT_EQ(start, Dt(1971, 1, 1));
  EXPECT_EQ(end, Dt(3000, 1, 1));
  // Even an unknown mode is no error then.
  s.rangeMode = 9;
  EXPECT_EQ(GetHisTimeRange(s, HisRangeRules::kGridCell, nullptr, start, end), 1);
}

// Mode 4 is in the list for the grid cell only; the browser knows it as the fixed start.
TEST_F(HisQueryTimeTest, UnknownModeOrKindAnswersZeroAndLeavesTheOuts) {
  const struct {
    std::int32_t mode, kind;
    HisRangeRules rules;
  } cases[] = {{5, 0, HisRangeRules::kBrowser},
               {-1, 0, HisRangeRules::kBrowser},
               {2, 6, HisRangeRules::kBrowser},
               {2, -1, HisRangeRules::kGridCell},
               {4, 0, HisRangeRules::kGridCell}};
  for (const auto& c : cases) {
    // Arbitrary preset dates, which show that a refused call writes neither bound. A caller that
    // ignores the answer goes on with whatever it had put there.
    COleDateTime start = Dt(2001, 2, 3);
    COleDateTime end = Dt(2001, 2, 4);
    EXPECT_EQ(GetHisTimeRange(Settings(c.mode, 0, c.kind), c.rules, nullptr, start, end), 0) << c.mode;
    EXPECT_EQ(start, Dt(2001, 2, 3));
    EXPECT_EQ(end, Dt(2001, 2, 4));
  }
}

// The cell's range ends at the current second, 12:00:00, where the browser stops at 11:59:59.
TEST_F(HisQueryTimeTest, TheCellEndsLastMinutesAtNowAndKnowsNoFixedStart) {
  COleDateTime start;
  COleDateTime end;
  ASSERT_EQ(GetHisTimeRange(Settings(1, 10), HisRangeRules::kGridCell, nullptr, start, end), 1);
  EXPECT_EQ(Show(start), "2021-06-16 11:50:00");
  EXPECT_EQ(Show(end), "2021-06-16 12:00:00");
  // The periods are the browser's, the fixed month rule included.
  SetNow(2021, 3, 31, 10, 0, 0);
  ASSERT_EQ(GetHisTimeRange(Settings(2, 0, 4), HisRangeRules::kGridCell, nullptr, start, end), 1);
  EXPECT_EQ(Show(start), "2021-02-01 00:00:00");
  EXPECT_EQ(Show(end), "2021-02-28 23:59:59");
}

TEST_F(HisQueryTimeTest, FixedStartRunsToTheDefaultEnd) {
  HisTimeRangeSettings s = Settings(4);
  const std::int32_t fixed[6] = {2019, 7, 8, 9, 10, 11};
  std::copy(fixed, fixed + 6, s.fixedStart);
  COleDateTime start;
  COleDateTime end;
  ASSERT_EQ(GetHisTimeRange(s, HisRangeRules::kBrowser, nullptr, start, end), 1);
  EXPECT_EQ(Show(start), "2019-07-08 09:10:11");
  EXPECT_EQ(end, Dt(3000, 1, 1));
  // A fixed start that is no date is not set.
  s.fixedStart[1] = 13;
  ASSERT_EQ(GetHisTimeRange(s, HisRangeRules::kBrowser, nullptr, start, end), 1);
  EXPECT_EQ(start, Dt(1971, 1, 1));
}

// Each bound is resolved by itself and keeps its default if that fails. StartInt is found but is
// no string, Missing is not found, and the text of Garbage is no date. Names are matched without
// regard to case, as "starttext" shows.
TEST_F(HisQueryTimeTest, ObjectTimesComeFromStringObjectsOnly) {
  FakeDataSource data;
  data.Add("EndText", 3, "2021-05-02 10:00:00");
  data.Add("StartText", 3, "2021/05/01 08:30");
  data.Add("StartInt", 1);
  data.Add("Garbage", 3, "yesterday");
  const struct {
    const char* startObject;
    const char* endObject;
    const char* start;
    const char* end;
  } cases[] = {
      {"StartText", "EndText", "2021-05-01 08:30:00", "2021-05-02 10:00:00"},
      {"StartInt", "EndText", "1971-01-01 00:00:00", "2021-05-02 10:00:00"},
      {"Missing", "Garbage", "1971-01-01 00:00:00", "3000-01-01 00:00:00"},
      {"starttext", "", "2021-05-01 08:30:00", "3000-01-01 00:00:00"},
  };
  for (const auto& c : cases) {
    HisTimeRangeSettings s = Settings(3);
    s.startObjectName = c.startObject;
    s.endObjectName = c.endObject;
    COleDateTime start;
    COleDateTime end;
    ASSERT_EQ(GetHisTimeRange(s, HisRangeRules::kBrowser, &data, start, end), 1);
    EXPECT_EQ(Show(start), c.start) << c.startObject;
    EXPECT_EQ(Show(end), c.end) << c.endObject;
  }
  // Without a data centre nothing is found.
  HisTimeRangeSettings s = Settings(3);
  s.startObjectName = "StartText";
  COleDateTime start;
  COleDateTime end;
  ASSERT_EQ(GetHisTimeRange(s, HisRangeRules::kGridCell, nullptr, start, end), 1);
  EXPECT_EQ(start, Dt(1971, 1, 1));
}

// The date separator may be a hyphen, a slash or a dot but must be the same in both places, so
// "2021-05/02" fails. A time needs hour and minute, while seconds may be left out. Blanks around
// the text are ignored; other trailing text, impossible dates and a time without a date are
// refused.
TEST(HisQueryDateTextTest, AcceptsDatesWithOptionalTimesAndRejectsTheRest) {
  const struct {
    const char* text;
    bool ok;
    const char* value;
  } cases[] = {
      {"2021-05-02 10:00:00", true, "2021-05-02 10:00:00"},
      {"  2021/5/2 7:05  ", true, "2021-05-02 07:05:00"},
      {"2021.12.31", true, "2021-12-31 00:00:00"},
      {"2020-02-29T23:59:59", true, "2020-02-29 23:59:59"},
      {"2021-02-29", false, ""},
      {"2021-13-01", false, ""},
      {"2021-05-02 25:00", false, ""},
      {"2021-05/02", false, ""},
      {"2021-05-02 10", false, ""},
      {"2021-05-02 10:00:00 x", false, ""},
      {"", false, ""},
      {"12:00:00", false, ""},
  };
  for (const auto& c : cases) {
    // A preset date that must survive a refused text, as checked in the else branch.
    COleDateTime value = Dt(1999, 9, 9);
    EXPECT_EQ(ParseHisDateText(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Show(value), c.value) << c.text;
    } else {
      EXPECT_EQ(value, Dt(1999, 9, 9)) << c.text;
    }
  }
}

// A number is taken as a day count and a text is parsed. An empty value and an unreadable text
// both give the zero date, so the result alone does not tell a failure from a real zero date.
TEST(HisQueryDateTextTest, CellValuesAsDates) {
  EXPECT_EQ(HisVariantToDate(COleVariant(Dt(2020, 5, 1, 10))), Dt(2020, 5, 1, 10));
  EXPECT_EQ(HisVariantToDate(COleVariant(2.5)), COleDateTime(2.5));
  EXPECT_EQ(HisVariantToDate(COleVariant("2020-05-01 10:00:00")), Dt(2020, 5, 1, 10));
  EXPECT_EQ(HisVariantToDate(COleVariant()), COleDateTime());
  EXPECT_EQ(HisVariantToDate(COleVariant("not a date")), COleDateTime());
}

// Rounding to the second as taking the date apart and putting it together
// again does it: the same stored number and the same status.
COleDateTime RoundedByFields(const COleDateTime& value) {
  struct tm f {};
  // A date that cannot be taken apart is returned as it came, with its status, and
  // HisRoundToSecond must do the same.
  if (!value.GetAsTm(f)) return value;
  return COleDateTime(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}

// Compares the stored doubles exactly, without a tolerance, because a rounded time has to equal a
// date built from calendar fields. The input is printed on failure.
void ExpectSameRounding(const COleDateTime& value) {
  const COleDateTime got = HisRoundToSecond(value);
  const COleDateTime want = RoundedByFields(value);
  EXPECT_EQ(got.GetStatus(), want.GetStatus()) << static_cast<DATE>(value);
  EXPECT_EQ(static_cast<DATE>(got), static_cast<DATE>(want)) << static_cast<DATE>(value);
}

TEST(HisQueryDateTextTest, RoundingToTheSecondKeepsTheCalendarResult) {
  constexpr double kSecond = 1.0 / 86400.0;
  const double leapDay = static_cast<DATE>(Dt(2020, 2, 29, 23, 59, 59));
  // In a negative OLE date the whole part is the day and the size of the fraction is the time of
  // day: -1.5 is noon on 1899-12-29, and -0.3 is the same moment as 0.3. The list adds halves of a
  // second, both ends of the calendar and values beyond them.
  const double cases[] = {0.0, -0.0, 0.3, -0.3, -1.0, -1.5, -1.0 - 0.4 * kSecond, -1.9999999, -0.9999999,
                          0.5 * kSecond, -0.5 * kSecond, 1.5 * kSecond, -1.0 - 0.5 * kSecond,
                          leapDay + 0.4 * kSecond, leapDay + 0.6 * kSecond, leapDay + 0.5 * kSecond,
                          static_cast<DATE>(Dt(1900, 2, 28, 23, 59, 59)) + 0.7 * kSecond,
                          static_cast<DATE>(Dt(2021, 1, 1, 0, 0, 0)) + 12345 * kSecond,
                          -657434.0, -657434.9999999, -657434.5, -657433.0000001, 2958465.0, 2958465.5,
                          2958465.0 + 86399.4 * kSecond, 2958465.0 + 86399.6 * kSecond, 2958465.9999999,
                          -657435.0, 2958466.0, 1e300};
  for (const double d : cases) ExpectSameRounding(COleDateTime(d));
  COleDateTime invalid(2.25);
  // 2.25 would be a good date by its number, so this checks that the status decides and is passed
  // on.
  invalid.SetStatus(COleDateTime::invalid);
  ExpectSameRounding(invalid);
  // A spread over the whole calendar, negative days included.
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    // An xorshift generator with a fixed start value: each run tests the same 20000 dates, so a
    // failure can be repeated.
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    // The shift leaves 53 bits, as many as a double holds exactly. Dividing by 2 to the power of
    // 53 gives a value from 0 up to but not including 1.
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // Stretches the value over the calendar: 0 gives -657434.99, and values near 1 come close to
    // 2958465.99.
    ExpectSameRounding(COleDateTime(-657434.99 + unit * (2958465.99 + 657434.99)));
  }
}

TEST(HisQueryDateTextTest, RoundingToTheSecondCrossesDaysBothWays) {
  constexpr double kSecond = 1.0 / 86400.0;
  EXPECT_EQ(HisRoundToSecond(COleDateTime(static_cast<DATE>(Dt(2020, 2, 29, 23, 59, 59)) + 0.6 * kSecond)),
            Dt(2020, 3, 1, 0, 0, 0));
  // 1899-12-29 23:59:59.9 is stored as -1.99999...: it rounds to the zero date.
  EXPECT_EQ(HisRoundToSecond(COleDateTime(-1.0 - (86399.9 * kSecond))), COleDateTime(0.0));
  // The time of day here is 12:00:00.3, which rounds down to noon although the stored number is
  // negative.
  EXPECT_EQ(HisRoundToSecond(COleDateTime(-1.0 - (43200.3 * kSecond))), Dt(1899, 12, 29, 12, 0, 0));
  // 23:59:59.7 on the last day of the calendar rounds into the year 10000, which the type cannot
  // hold, so the result is marked invalid.
  EXPECT_EQ(HisRoundToSecond(COleDateTime(2958465.0 + 86399.7 * kSecond)).GetStatus(), COleDateTime::invalid);
}

}  // namespace
