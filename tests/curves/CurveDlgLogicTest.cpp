// The rules of the trend curve's set-up dialogs without their windows: the
// window each start mode gives at fixed moments, the limits of the fields,
// the dialog mode of a curve's start mode and the naming of a pen.
#include "curves/CurveDlgLogic.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "curves/DrawHisPic.h"
#include "os/Encoding.h"

namespace {

using namespace curvedlg;

// A date that does not exist comes back as the text "invalid", so the expected columns can hold it
// as plain text beside real moments.
std::string Show(const COleDateTime& t) {
  if (t.GetStatus() != COleDateTime::valid) return "invalid";
  return hiscurve::FormatTime(t).str();
}

// One row of the table below: the moment taken as now, the mode with its number, and the expected
// window as text. A unit of -1 selects no latest unit, and the modes other than the latest give
// their window without it.
struct ModeCase {
  const char* what;
  COleDateTime now;
  std::int32_t mode;
  std::int32_t number;  // the mode's own field (count, hour or day)
  std::int32_t unit;    // latest unit
  const char* start;
  const char* end;
};

class TimeModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TimeModeTest, GivesTheWindowAtTheMoment) {
  const ModeCase& c = GetParam();
  TimeFields f;
  // The window handed in: two hours on 2001-02-03.
  f.start = COleDateTime(2001, 2, 3, 4, 5, 6);
  f.end = COleDateTime(2001, 2, 3, 6, 5, 6);
  // Called once start and end are set, because it reads them. Their two hours return in the
  // expected ends of the day and month modes: today 8 gives 08:00 to 10:00.
  TakeWindow(f);
  f.mode = c.mode;
  f.latestCount = c.number;
  f.latestUnit = c.unit;
  // The same number goes into the field of every mode, so the mode alone decides which one counts.
  // A mode that read another's field would not be noticed here.
  f.todayHour = f.yesterdayHour = f.thisMonthDay = f.lastMonthDay = c.number;
  ApplyTimeMode(f, c.now);
  EXPECT_EQ(c.start, Show(f.start)) << c.what;
  EXPECT_EQ(c.end, Show(f.end)) << c.what;
}

// Fixed, so the expected texts do not depend on the day the tests run. June has 30 days, which
// makes day 31 of this month an impossible date.
const COleDateTime kNow(2021, 6, 16, 12, 34, 56);

// The latest modes count back from now and end at it. The last month is the month of the day 30
// days back: from 31 March 2021 that is 1 March, so day 15 stays in March, while from 10 March it
// is 8 February, which has no day 31.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, TimeModeTest,
    ::testing::Values(
        ModeCase{"3 seconds", kNow, kModeLatest, 3, 0, "2021-06-16 12:34:53", "2021-06-16 12:34:56"},
        ModeCase{"10 minutes", kNow, kModeLatest, 10, 1, "2021-06-16 12:24:56", "2021-06-16 12:34:56"},
        ModeCase{"2 hours", kNow, kModeLatest, 2, 2, "2021-06-16 10:34:56", "2021-06-16 12:34:56"},
        ModeCase{"1 day", kNow, kModeLatest, 1, 3, "2021-06-15 12:34:56", "2021-06-16 12:34:56"},
        ModeCase{"1 month of 31 days", kNow, kModeLatest, 1, 4, "2021-05-16 12:34:56", "2021-06-16 12:34:56"},
        ModeCase{"no unit: an empty window", kNow, kModeLatest, 10, -1, "2021-06-16 12:34:56",
                 "2021-06-16 12:34:56"},
        ModeCase{"today 8", kNow, kModeToday, 8, -1, "2021-06-16 08:00:00", "2021-06-16 10:00:00"},
        ModeCase{"yesterday 8", kNow, kModeYesterday, 8, -1, "2021-06-15 08:00:00", "2021-06-15 10:00:00"},
        ModeCase{"yesterday across the year", COleDateTime(2021, 1, 1, 0, 30, 0), kModeYesterday, 23, -1,
                 "2020-12-31 23:00:00", "2021-01-01 01:00:00"},
        ModeCase{"this month 5", kNow, kModeThisMonth, 5, -1, "2021-06-05 00:00:00", "2021-06-05 02:00:00"},
        ModeCase{"this month 31 in June does not exist", kNow, kModeThisMonth, 31, -1, "invalid", "invalid"},
        ModeCase{"last month 15", kNow, kModeLastMonth, 15, -1, "2021-05-15 00:00:00", "2021-05-15 02:00:00"},
        ModeCase{"last month 15 on 31 March: 30 days back is in March", COleDateTime(2021, 3, 31, 12, 0, 0),
                 kModeLastMonth, 15, -1, "2021-03-15 00:00:00", "2021-03-15 02:00:00"},
        ModeCase{"last month 31 on 10 March: no 31 February", COleDateTime(2021, 3, 10, 12, 0, 0), kModeLastMonth,
                 31, -1, "invalid", "invalid"},
        ModeCase{"no mode: the window as handed in", kNow, kModeNone, 8, 1, "2001-02-03 04:05:06",
                 "2001-02-03 06:05:06"}));

TEST(CurveTimeLogicTest, AGivenMomentKeepsTheLengthAndAnImpossibleDateIsInvalid) {
  TimeFields f;
  f.start = COleDateTime(2021, 6, 16, 10, 0, 0);
  f.end = COleDateTime(2021, 6, 16, 10, 30, 0);
  // Fills the date and time fields from the start. The hour of 10 is not set again below, so the
  // expected 10:20:30 relies on it.
  TakeWindow(f);
  EXPECT_EQ(2021, f.year);
  EXPECT_EQ(6, f.month);
  EXPECT_EQ(16, f.day);
  EXPECT_EQ(10, f.hour);
  f.mode = kModeMoment;
  f.year = 2020;
  f.month = 2;
  f.day = 29;
  f.minute = 20;
  f.second = 30;
  ApplyTimeMode(f, kNow);
  EXPECT_EQ("2020-02-29 10:20:30", Show(f.start));
  EXPECT_EQ("2020-02-29 10:50:30", Show(f.end));
  // 29 February exists in 2020 but not in 2021. Start and end both become invalid; the date does
  // not roll over to 1 March.
  f.year = 2021;  // a common year
  ApplyTimeMode(f, kNow);
  EXPECT_EQ("invalid", Show(f.start));
  EXPECT_EQ("invalid", Show(f.end));
}

TEST(CurveTimeLogicTest, FieldsAreHeldToTheirLimitsButTheLatestCountIsNot) {
  TimeFields f;
  f.year = 1900;
  f.month = 13;
  f.day = 0;
  f.hour = 24;
  f.minute = -5;
  f.second = 60;
  f.todayHour = -1;
  f.yesterdayHour = 99;
  f.thisMonthDay = 0;
  f.lastMonthDay = 32;
  f.latestCount = 999999;
  // Each value outside its range moves to the nearer limit, so month 13 becomes 12 and day 0
  // becomes 1.
  ClampTimeFields(f);
  EXPECT_EQ(1980, f.year);
  EXPECT_EQ(12, f.month);
  EXPECT_EQ(1, f.day);
  EXPECT_EQ(23, f.hour);
  EXPECT_EQ(0, f.minute);
  EXPECT_EQ(59, f.second);
  EXPECT_EQ(0, f.todayHour);
  EXPECT_EQ(23, f.yesterdayHour);
  EXPECT_EQ(1, f.thisMonthDay);
  EXPECT_EQ(31, f.lastMonthDay);
  EXPECT_EQ(999999, f.latestCount);
  // The year needs a second call to reach its upper limit, as one call can show only one end of
  // the range.
  f.year = 3001;
  ClampTimeFields(f);
  EXPECT_EQ(3000, f.year);
}

TEST(CurveTimeLogicTest, LatestSecondsAreHeldTo32BitsInsteadOfWrapping) {
  EXPECT_EQ(600, LatestSeconds(10, 1));
  // Unit 4 is a month of 31 days: 31 * 86400 = 2678400 seconds.
  EXPECT_EQ(2678400, LatestSeconds(1, 4));
  EXPECT_EQ(0, LatestSeconds(5, 5));  // no such unit
  EXPECT_EQ(-120, LatestSeconds(-2, 1));
  // 1000000 * 2678400 is about 2.7e12, far above the 32-bit maximum of 2147483647, so the result
  // stops at the limit of its sign.
  EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), LatestSeconds(1000000, 4));
  EXPECT_EQ(std::numeric_limits<std::int32_t>::min(), LatestSeconds(-1000000, 4));
}

TEST(CurveTimeLogicTest, ControlsBelongToTheirModes) {
  EXPECT_EQ(kModeLatest, ModeOfControl(kIdLatestCount));
  EXPECT_EQ(kModeLatest, ModeOfControl(kIdLatestUnit));
  EXPECT_EQ(kModeToday, ModeOfControl(1001));
  EXPECT_EQ(kModeYesterday, ModeOfControl(1002));
  EXPECT_EQ(kModeThisMonth, ModeOfControl(1003));
  EXPECT_EQ(kModeLastMonth, ModeOfControl(1004));
  for (int id = 1005; id <= 1010; ++id) EXPECT_EQ(kModeMoment, ModeOfControl(id)) << id;
  EXPECT_EQ(kModeNone, ModeOfControl(1011));
  EXPECT_EQ(kModeNone, ModeOfControl(1069));
}

// Modes 2 and 6 map to the latest and the last month; 0, 1 and 7 fall back to the given moment.
TEST(CurveTimeLogicTest, StartModesBelowTwoShowTheGivenMoment) {
  EXPECT_EQ(kModeMoment, DialogModeOf(0));
  EXPECT_EQ(kModeMoment, DialogModeOf(1));
  EXPECT_EQ(kModeLatest, DialogModeOf(2));
  EXPECT_EQ(kModeLastMonth, DialogModeOf(6));
  EXPECT_EQ(kModeMoment, DialogModeOf(7));
}

TEST(CurvePenLogicTest, AnEmptyContentIsNamedByThePenNumber) {
  // The index counts from 0 and the name from 1, so index 2 gives number 3. Content of blanks
  // alone counts as empty.
  EXPECT_EQ(GbkFromUtf8("曲线3"), PenNameFor(" \t ", 2));
  EXPECT_EQ(GbkFromUtf8("曲线1"), PenNameFor("", 0));
  EXPECT_EQ(CString("Temp"), PenNameFor("  Temp ", 5));
}

TEST(CurvePenLogicTest, APenTakesTheFieldsItShows) {
  HisCurveItem pen;
  pen.content = "Temp";
  pen.unit = "C";
  pen.decimals = 2;
  pen.minText = "-5";
  pen.maxText = "50";
  pen.line.lopnStyle = 2;
  pen.line.lopnWidth.x = 1;
  pen.line.lopnColor = 0x123456;
  pen.dataId = 7;
  PenFields f = FieldsOfPen(pen);
  EXPECT_EQ(CString("Temp"), f.content);
  EXPECT_EQ(0x123456u, f.line.lopnColor);
  // Blank content makes the store fall back to the pen's number: index 1 below gives the name
  // ending in 2.
  f.content = "   ";
  f.unit = "K";
  f.decimals = 0;
  f.minText = "1";
  f.maxText = "9";
  f.line.lopnStyle = 6;
  f.line.lopnWidth.x = 3;
  StorePenFields(f, 1, pen);
  EXPECT_EQ(GbkFromUtf8("曲线2"), pen.content);
  EXPECT_EQ(CString("K"), pen.unit);
  EXPECT_EQ(0, pen.decimals);
  EXPECT_EQ(CString("1"), pen.minText);
  EXPECT_EQ(CString("9"), pen.maxText);
  EXPECT_EQ(6u, pen.line.lopnStyle);
  EXPECT_EQ(3, pen.line.lopnWidth.x);
  EXPECT_EQ(7, pen.dataId);  // what the dialog does not show stays
}

}  // namespace
