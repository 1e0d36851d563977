// Queries in and around the hour that the autumn change of summer time
// repeats: a page or a data file that starts in the first pass of the hour
// and ends in the second still gives its records, a local range inside the
// hour finds the records of both passes, and ranges away from the change
// find what they always found.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "MassTestHelpers.h"
#include "os/OleDateTime.h"
#include "storage/MassQuery.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

using namespace masstest;

namespace {

// 2020-10-24 23:30:00 UTC, 01:30 summer time in Berlin. The summer time
// ends at 01:00 UTC (03:00 summer time becomes 02:00): local 02:00-02:59
// is shown first from 00:00 to 00:59 UTC, then again from 01:00 to 01:59.
constexpr std::int32_t kT0 = 1603582200;
// Seconds after kT0 of 00:00 and 01:00 UTC.
constexpr std::int32_t kFirstPass = 1800;
constexpr std::int32_t kSecondPass = 5400;

struct Layout {
  const char* name;
  std::int32_t step;  // seconds between records
  size_t pad;         // bytes of the text member
  int count;
};
// Small records: about 200 a page, all in one file; the third page runs
// from 02:37 summer time to 02:11 standard time. Large records: three a
// page, 24 a file of 24 minutes; the fourth file runs from 02:42 to 02:05.
constexpr Layout kPages{"pages", 10, 0, 721};
constexpr Layout kFiles{"files", 60, 1300, 121};

struct Window {
  std::int32_t from;  // seconds after kT0, both ends included
  std::int32_t to;
};

struct HourCase {
  Layout layout;
  std::uint16_t flags;
  int startHour, startMinute, startSecond;
  int endHour, endMinute, endSecond;
  std::vector<Window> windows;  // the records' instants the local range covers
};

void PrintTo(const HourCase& c, std::ostream* os) {
  *os << c.layout.name << ", mode " << c.flags << ", " << c.startHour << ":" << c.startMinute << ":" << c.startSecond
      << " to " << c.endHour << ":" << c.endMinute << ":" << c.endSecond;
}

class MassRepeatedHourTest : public MassDiskTest, public ::testing::WithParamInterface<HourCase> {
protected:
  void Fill(CMassTable& table, const Layout& layout) {
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    for (int i = 0; i < layout.count; ++i) {
      const std::int32_t t = kT0 + layout.step * i;
      m_clock.SetNow(t);  // new files get new names
      ASSERT_EQ(table.AddRecord(t, Bytes().I32(t).I32(0).I32(i).Str(std::string(layout.pad, 'p')).Array()),
                kMassOk);
    }
  }

  ScopedTimeZone m_tz{kTzBerlin};
  FakeClock m_clock;
  ScopedClockForTests m_useClock{m_clock};
  FakeIndexStore m_store;
  FakeDataCentre m_centre{{{"v", 1}, {"pad", 3}}};
  ScopedDataCentre m_useCentre{&m_centre};
};

TEST_P(MassRepeatedHourTest, ALocalRangeFindsTheRecordsOfEveryInstantThatShowsATimeInIt) {
  const HourCase& c = GetParam();
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, c.layout);
  if (c.layout.step == kFiles.step) {
    // The fixture holds a file whose span, read as local times, ends before it starts.
    bool inverted = false;
    for (const CStoreFileRef& ref : table.GetFileRefs()) {
      inverted = inverted || MassTimeToDate(ref.latest) < MassTimeToDate(ref.earliest);
    }
    ASSERT_TRUE(inverted);
  }

  std::vector<int> expected;
  for (int i = 0; i < c.layout.count; ++i) {
    for (const Window& w : c.windows) {
      if (c.layout.step * i >= w.from && c.layout.step * i <= w.to) expected.push_back(i);
    }
  }
  ASSERT_FALSE(expected.empty());
  if (c.flags == QuerySettings::kModeNewestFirst) std::reverse(expected.begin(), expected.end());

  QuerySettings settings;
  settings.flags = c.flags;
  CStringArray fields;
  fields.Add(CString("v"));
  CQueryResult result(1);
  const COleDateTime start(2020, 10, 25, c.startHour, c.startMinute, c.startSecond);
  const COleDateTime end(2020, 10, 25, c.endHour, c.endMinute, c.endSecond);
  ASSERT_EQ(table.Query(CString("G"), fields, start, end, result, settings), kMassOk);
  std::vector<int> values;
  for (const COleVariant& v : result[0]) values.push_back(v.GetLong());
  EXPECT_EQ(values, expected);
}

const std::vector<Window> kTwoToTwoOhOne = {{kFirstPass, kFirstPass + 60}, {kSecondPass, kSecondPass + 60}};
const std::vector<Window> kHalfPastTwo = {{kFirstPass + 1740, kFirstPass + 1850},
                                          {kSecondPass + 1740, kSecondPass + 1850}};

INSTANTIATE_TEST_SUITE_P(
    Berlin, MassRepeatedHourTest,
    ::testing::Values(
        // Inside the repeated hour: both passes.
        HourCase{kPages, QuerySettings::kModeOldestFirst, 2, 0, 0, 2, 1, 0, kTwoToTwoOhOne},
        HourCase{kFiles, QuerySettings::kModeOldestFirst, 2, 0, 0, 2, 1, 0, kTwoToTwoOhOne},
        HourCase{kPages, QuerySettings::kModeOldestFirst, 2, 29, 0, 2, 30, 50, kHalfPastTwo},
        HourCase{kFiles, QuerySettings::kModeOldestFirst, 2, 29, 0, 2, 30, 50, kHalfPastTwo},
        HourCase{kFiles, QuerySettings::kModeNewestFirst, 2, 0, 0, 2, 1, 0, kTwoToTwoOhOne},
        // Away from the change, and across it whole: as always.
        HourCase{kPages, QuerySettings::kModeOldestFirst, 1, 40, 0, 1, 45, 0, {{600, 900}}},
        HourCase{kFiles, QuerySettings::kModeOldestFirst, 1, 40, 0, 1, 45, 0, {{600, 900}}},
        HourCase{kFiles, QuerySettings::kModeOldestFirst, 1, 59, 0, 3, 0, 0, {{1740, 9000}}},
        HourCase{kFiles, QuerySettings::kModeNewestFirst, 1, 40, 0, 1, 45, 0, {{600, 900}}}),
    [](const ::testing::TestParamInfo<HourCase>& info) {
      return std::string(info.param.layout.name) + std::to_string(info.index);
    });

// The instants a local range stands for: exact where the offset is steady,
// both passes of a repeated local time, and nothing missed on the spring
// night whose 02:xx never shows.
TEST(MassRangeInstantsTest, BoundsTheInstantsThatShowTheRange) {
  ScopedTimeZone tz(kTzBerlin);
  std::int64_t first = 0;
  std::int64_t last = 0;
  MassRangeInstants(COleDateTime(2020, 7, 1, 12, 0, 0), COleDateTime(2020, 7, 1, 13, 0, 0), first, last);
  EXPECT_EQ(1593597600, first);  // 10:00 UTC
  EXPECT_EQ(1593601200, last);
  MassRangeInstants(COleDateTime(2020, 10, 25, 2, 0, 0), COleDateTime(2020, 10, 25, 2, 1, 0), first, last);
  EXPECT_EQ(kT0 + kFirstPass, first);
  EXPECT_EQ(kT0 + kSecondPass + 60, last);
  // 2020-03-29: 02:00 standard time is 03:00 summer time (01:00 UTC).
  MassRangeInstants(COleDateTime(2020, 3, 29, 1, 59, 0), COleDateTime(2020, 3, 29, 3, 0, 0), first, last);
  EXPECT_LE(first, 1585443540);  // 01:59 standard time
  EXPECT_GE(last, 1585443600);   // 03:00 summer time
}

}  // namespace
