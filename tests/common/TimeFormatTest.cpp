/*
 * Checks FormatTime and FormatDateTime, which expand percent codes in a pattern, and
 * PeriodsOverlap, which compares two time spans. One table of patterns serves both formatters,
 * since equal calendar fields must give equal text. CTime counts seconds and is shown in local
 * time, so tests with exact local results set a zone first; COleDateTime holds its calendar fields
 * itself and needs none.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/TimeFormat.h"
#include "os/CString.h"
#include "os/OleDateTime.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"

namespace {

// 2004-03-07 08:05:09 in the project's zone.
constexpr std::int64_t kSample = 1078617909;

CString TimeText(const CTime& t, const char* pattern) {
  // The old text shows that the formatter replaces the output and does not append to it, even when
  // the result is empty.
  CString out("stale");
  FormatTime(out, t, pattern);
  return out;
}

CString DateTimeText(const COleDateTime& t, const char* pattern) {
  CString out("stale");
  FormatDateTime(out, t, pattern);
  return out;
}

// The letters have their own meaning here: %y gives the full year like %Y, and %D, %h and %s
// repeat %d, %H and %S, while %M is the minute and %m the month. An unknown code is copied with
// its percent sign. "%%" is no escape: in "%%Y" the first sign stays and the second starts %Y,
// which gives "%2004".
struct PatternCase {
  const char* pattern;
  const char* expected;
};

// Both formatters give the same text for the same calendar fields.
const PatternCase kCases[] = {
    {"%Y", "2004"},
    {"%y", "2004"},
    {"%m", "03"},
    {"%D", "07"},
    {"%d", "07"},
    {"%H", "08"},
    {"%h", "08"},
    {"%M", "05"},
    {"%S", "09"},
    {"%s", "09"},
    {"%X", " 8: 5: 9"},
    {"%Y-%m-%d %H:%M:%S", "2004-03-07 08:05:09"},
    {"%H%M%S%Y%m%D", "08050920040307"},
    {"100%", "100%"},
    {"%q", "%q"},
    {"%", "%"},
    {"%%Y", "%2004"},
    {"%%", "%%"},
    {"a%Bc", "a%Bc"},
    {"%I%p%j", "%I%p%j"},
    {"", ""},
    {"\xC4\xEA%Y\xC4\xEA", "\xC4\xEA" "2004\xC4\xEA"},  // GBK text around a code
};

TEST(TimeFormatTest, FormatTimeCodes) {
  ScopedTimeZone tz(kTzShanghai);
  for (const auto& c : kCases) {
    EXPECT_EQ(TimeText(CTime(kSample), c.pattern), CString(c.expected)) << c.pattern;
  }
}

TEST(TimeFormatTest, FormatDateTimeCodes) {
  const COleDateTime t(2004, 3, 7, 8, 5, 9);
  for (const auto& c : kCases) {
    EXPECT_EQ(DateTimeText(t, c.pattern), CString(c.expected)) << c.pattern;
  }
}

// %X pads with blanks to two places, where %H, %M and %S pad with zeros.
TEST(TimeFormatTest, ClockCodeUsesTwoPlacesWithoutZeros) {
  EXPECT_EQ(DateTimeText(COleDateTime(2004, 3, 7, 12, 34, 56), "%X"), "12:34:56");
  EXPECT_EQ(DateTimeText(COleDateTime(2004, 3, 7, 0, 0, 0), "%X"), " 0: 0: 0");
  EXPECT_EQ(DateTimeText(COleDateTime(2004, 3, 7, 23, 10, 5), "[%X]"), "[23:10: 5]");
}

TEST(TimeFormatTest, YearKeepsFourDigits) {
  EXPECT_EQ(DateTimeText(COleDateTime(100, 1, 1, 0, 0, 0), "%Y/%y"), "0100/0100");
  EXPECT_EQ(DateTimeText(COleDateTime(9999, 12, 31, 23, 59, 59), "%Y%m%d%H%M%S"), "99991231235959");
}

TEST(TimeFormatTest, DateTimeIsRoundedToTheSecond) {
  // 0.6 seconds, as a fraction of a day, round up to the next full second. The carry must run
  // through all fields, here into the new year.
  const COleDateTime t(COleDateTime(2004, 12, 31, 23, 59, 59).m_dt + 0.6 / 86400.0);
  EXPECT_EQ(DateTimeText(t, "%Y-%m-%d %H:%M:%S"), "2005-01-01 00:00:00");
}

// February 30 does not exist, so the fields are -1. Padded to four places the year becomes "-001",
// the others "-1"; the doubled hyphens are the pattern's own plus the minus sign.
TEST(TimeFormatTest, InvalidDateTimeShowsTheErrorFields) {
  const COleDateTime bad(2004, 2, 30, 0, 0, 0);
  EXPECT_EQ(DateTimeText(bad, "%Y-%m-%d %H:%M:%S"), "-001--1--1 -1:-1:-1");
  EXPECT_EQ(DateTimeText(bad, "%X"), "-1:-1:-1");
}

// Shanghai is 8 hours ahead of UTC, so one second before the epoch is already 07:59:59 on January
// 1, 1970. Negative counts must convert like others.
TEST(TimeFormatTest, TimesBefore1970ShowTheirLocalDate) {
  ScopedTimeZone tz(kTzShanghai);
  EXPECT_EQ(TimeText(CTime(-1), "%Y-%m-%d %H:%M:%S"), "1970-01-01 07:59:59");
  EXPECT_EQ(TimeText(CTime(-86400 * 365), "%Y-%m-%d %H:%M:%S"), "1969-01-01 08:00:00");
}

// The largest 64-bit count lies in a year that the calendar fields cannot hold. The conversion
// fails, and zeros appear instead of leftover values.
TEST(TimeFormatTest, TimeWithoutLocalFieldsShowsZeros) {
  EXPECT_EQ(TimeText(CTime(std::numeric_limits<std::int64_t>::max()), "%Y-%m-%d %H:%M:%S"),
            "0000-00-00 00:00:00");
  EXPECT_EQ(TimeText(CTime(std::numeric_limits<std::int64_t>::max()), "%X"), " 0: 0: 0");
}

// The two times are one second apart, on either side of the change at 01:00 UTC, when Berlin
// clocks jump from 02:00 to 03:00.
TEST(TimeFormatTest, FormatTimeFollowsDaylightSaving) {
  ScopedTimeZone tz(kTzBerlin);
  EXPECT_EQ(TimeText(CTime(1616893199), "%Y-%m-%d %H:%M:%S"), "2021-03-28 01:59:59");
  EXPECT_EQ(TimeText(CTime(1616893200), "%Y-%m-%d %H:%M:%S"), "2021-03-28 03:00:00");
}

TEST(TimeFormatTest, NullPatternGivesEmptyText) {
  EXPECT_EQ(TimeText(CTime(kSample), nullptr), "");
  EXPECT_EQ(DateTimeText(COleDateTime(2004, 3, 7, 8, 5, 9), nullptr), "");
}

// The pattern may be the out text itself, as when a script formats its own
// pattern text in place.
TEST(TimeFormatTest, PatternMayBeTheOutText) {
  ScopedTimeZone tz(kTzShanghai);
  CString text("%Y-%m-%d");
  // Pattern and output are the same object, so the pattern must be fully read before the output is
  // overwritten.
  FormatTime(text, CTime(kSample), text);
  EXPECT_EQ(text, "2004-03-07");
  CString other("%H:%M:%S");
  FormatDateTime(other, COleDateTime(2004, 3, 7, 8, 5, 9), other);
  EXPECT_EQ(other, "08:05:09");
}

// Hour and minute of the start and end of both periods; At puts them on one day, so the time alone
// decides.
struct OverlapCase {
  int s1h, s1m, e1h, e1m, s2h, s2m, e2h, e2m;
  bool overlap;
};

COleDateTime At(int hour, int minute) { return COleDateTime(2004, 3, 7, hour, minute, 0); }

// The ends belong to the periods: 11:00 against 11:00 overlaps, 11:00 against 11:01 does not. The
// order in which the two periods are passed makes no difference.
TEST(TimeFormatTest, PeriodsOverlapIncludesBothEnds) {
  const OverlapCase cases[] = {
      {10, 0, 11, 0, 11, 0, 12, 0, true},    // shared end point
      {10, 0, 11, 0, 11, 1, 12, 0, false},
      {11, 1, 12, 0, 10, 0, 11, 0, false},   // the same, other order
      {11, 0, 12, 0, 10, 0, 11, 0, true},
      {10, 0, 12, 0, 10, 30, 11, 0, true},   // containment
      {10, 30, 11, 0, 10, 0, 12, 0, true},
      {10, 0, 10, 0, 10, 0, 10, 0, true},    // two equal instants
      {10, 0, 10, 30, 10, 15, 11, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodsOverlap(At(c.s1h, c.s1m), At(c.e1h, c.e1m), At(c.s2h, c.s2m), At(c.e2h, c.e2m)), c.overlap)
        << c.s1h << ":" << c.s1m << "-" << c.e1h << ":" << c.e1m << " / " << c.s2h << ":" << c.s2m << "-" << c.e2h
        << ":" << c.e2m;
  }
}

// Before the base day the whole part of the stored value counts days backwards, while the fraction
// still counts forward from midnight. 06:00 is -1.25 and 09:00 is -1.375, so the later time has
// the smaller number and the raw values cannot be compared directly.
TEST(TimeFormatTest, PeriodsOverlapBeforeTheBaseDay) {
  // 1899-12-29 06:00-09:00 and 1899-12-29 10:00-12:00 lie apart on the time
  // line although their stored values interleave (-1.25 > -1.5).
  EXPECT_FALSE(PeriodsOverlap(COleDateTime(1899, 12, 29, 6, 0, 0), COleDateTime(1899, 12, 29, 9, 0, 0),
                              COleDateTime(1899, 12, 29, 10, 0, 0), COleDateTime(1899, 12, 29, 12, 0, 0)));
  // This period runs into the base day, from -1.25 to 0.25. It contains 10:00 to 12:00 on the
  // 29th, although both of those values lie below -1.25.
  EXPECT_TRUE(PeriodsOverlap(COleDateTime(1899, 12, 29, 6, 0, 0), COleDateTime(1899, 12, 30, 6, 0, 0),
                             COleDateTime(1899, 12, 29, 10, 0, 0), COleDateTime(1899, 12, 29, 12, 0, 0)));
}

}  // namespace
