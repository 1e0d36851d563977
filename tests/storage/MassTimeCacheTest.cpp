// The query's cache of local date-times: every record time comes out exactly
// as the zone's own conversion gives it, across changes of offset (whole and
// half hours, forward and back), local midnights and zones whose offset is
// not a whole hour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "os/OleDateTime.h"
#include "os/ScopedTimeZone.h"
#include "storage/MassQuery.h"

namespace {

struct ZoneCase {
  const char* tz;
  std::int32_t from;  // first second looked at (UTC)
};

class MassTimeCacheTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(MassTimeCacheTest, GivesTheConversionsOwnDateForEverySecond) {
  const ZoneCase& c = GetParam();
  ScopedTimeZone tz(c.tz);
  CMassTimeCache cache;
  // Two days, one second apart, then back and forth across them.
  for (std::int32_t t = c.from; t < c.from + 2 * 86400; ++t) {
    const COleDateTime expected = MassTimeToDate(t);
    const COleDateTime got = cache.ToDate(t);
    ASSERT_EQ(expected.m_dt, got.m_dt) << c.tz << " at " << t;
    ASSERT_EQ(expected.GetStatus(), got.GetStatus());
  }
  for (std::int32_t step = 0; step < 2000; ++step) {
    const std::int32_t t = c.from + (step * 7919) % (2 * 86400);
    ASSERT_EQ(MassTimeToDate(t).m_dt, cache.ToDate(t).m_dt) << c.tz << " at " << t;
  }
}

// The day count alone, as the query takes it for its typed time column.
TEST_P(MassTimeCacheTest, GivesTheSameDayCountAsTheDate) {
  const ZoneCase& c = GetParam();
  ScopedTimeZone tz(c.tz);
  CMassTimeCache cache;
  CMassTimeCache values;
  for (std::int32_t t = c.from; t < c.from + 2 * 86400; ++t) {
    const double expected = MassTimeToDate(t).m_dt;
    const double got = values.ToDateValue(t);
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << c.tz << " at " << t;
  }
  for (std::int32_t step = 0; step < 2000; ++step) {
    const std::int32_t t = c.from + (step * 7919) % (2 * 86400);
    ASSERT_EQ(cache.ToDate(t).m_dt, values.ToDateValue(t)) << c.tz << " at " << t;
  }
}

// 2020-03-29 and 2020-10-25 are the Berlin changes; the Lord Howe rule moves
// by half an hour (2020-04-05); the Indian and Nepalese offsets are not whole
// hours; a time before 1970 counts down to its hour.
INSTANTIATE_TEST_SUITE_P(
    Zones, MassTimeCacheTest,
    ::testing::Values(ZoneCase{kTzShanghai, 1588291200}, ZoneCase{kTzUtc, 1588291200},
                      ZoneCase{kTzBerlin, 1585440000 - 86400}, ZoneCase{kTzBerlin, 1603584000 - 86400},
                      ZoneCase{"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 1585958400 - 86400},
                      ZoneCase{"IST-5:30", 1588291200}, ZoneCase{"NPT-5:45", 1588291200},
                      ZoneCase{kTzShanghai, -3 * 86400 - 1234}));

}  // namespace
