// The time, time-span and system-figure built-ins of the second stage, in
// set time zones.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "DsDeviceOwner.h"
#include "DsZone.h"
#include "os/FileSystem.h"
#include "os/SystemServices.h"
#include "os/Time.h"

namespace {

// Checks the built-ins for calendar fields, time spans, the current time and free memory and disk
// figures by running small scripts on a DsDeviceOwner. Call pushes integer arguments as script
// code, and the owner appends the built-in and a peek that records the stack; Int also insists on
// exactly one integer cell. Calendar results depend on the zone set at the time of the call, so
// those tests switch it between cases. The system figures come from the two fakes below, which
// must be installed before the script runs.
class DevScriptTimeBuiltinTest : public ::testing::Test {
protected:
  static void SetZone(const char* zone) { DsZone::Set(zone); }

  // The built-in's result for integer arguments.
  DsProbe::Seen Call(std::uint32_t n, std::initializer_list<std::int32_t> args) {
    DsCode c = DsCode::Procedure();
    for (std::int32_t a : args) c.LDCINT(a);
    return m_owner.CallAndPeek(n, c);
  }
  std::int32_t Int(std::uint32_t n, std::initializer_list<std::int32_t> args) {
    const DsProbe::Seen seen = Call(n, args);
    EXPECT_EQ(seen.depth, 1) << n;
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT) << n;
    return seen.top.AsInt();
  }

  // Each test gets a new fixture and so starts in UTC; a test that needs another zone sets it
  // itself.
  DsZone m_zone{"UTC0"};
  DsDeviceOwner m_owner;
};

TEST_F(DevScriptTimeBuiltinTest, CalendarFieldsInLocalTime) {
  // In zone strings the sign counts westward: CST-8 is eight hours ahead of UTC, EST5 five behind.
  // XYZ-5:30 turns 13:45 into 19:15, which moves both the hour and the minute.
  const std::int32_t t = 1709214330;  // 2024-02-29 13:45:30 UTC, a Thursday
  struct Case {
    const char* zone;
    std::uint32_t n;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"UTC0", 126, 2024}, {"UTC0", 127, 2}, {"UTC0", 128, 5},   {"UTC0", 129, 29},  {"UTC0", 130, 13},
      {"UTC0", 131, 45},   {"UTC0", 132, 30}, {"CST-8", 129, 29}, {"CST-8", 130, 21}, {"EST5", 130, 8},
      {"XYZ-5:30", 131, 15}, {"XYZ-5:30", 130, 19},
  };
  for (const Case& k : cases) {
    SetZone(k.zone);
    EXPECT_EQ(Int(k.n, {t}), k.expected) << k.zone << " " << k.n;
  }
}

TEST_F(DevScriptTimeBuiltinTest, CalendarRangeEdges) {
  struct Case {
    const char* zone;
    std::int32_t t;
    std::int32_t year;
  };
  // The range test applies to the raw seconds, before the zone: 0 is accepted in EST5 although the
  // local year is 1969. The last accepted value, 2147270400, is 16 January 2038 16:00 UTC.
  const Case cases[] = {
      {"UTC0", 0, 1970},           {"CST-8", 0, 1970},          {"EST5", 0, 1969},
      {"UTC0", -1, -1},            {"UTC0", INT_MIN, -1},       {"UTC0", 2147270400, 2038},
      {"UTC0", 2147270401, -1},    {"UTC0", INT_MAX, -1},       {"EST5", 2147270400, 2038},
  };
  for (const Case& k : cases) {
    SetZone(k.zone);
    EXPECT_EQ(Int(126, {k.t}), k.year) << k.zone << " " << k.t;
  }
  // Every calendar field answers -1 outside the range.
  for (std::uint32_t n = 126; n <= 132; ++n) {
    EXPECT_EQ(Int(n, {-1}), -1) << n;
    EXPECT_EQ(Int(n, {2147270401}), -1) << n;
  }
  // The last accepted value east of UTC is already 17 January.
  SetZone("CST-8");
  EXPECT_EQ(Int(129, {2147270400}), 17);
  EXPECT_EQ(Int(130, {2147270400}), 0);
}

TEST_F(DevScriptTimeBuiltinTest, WeekDaysRunFromSundayToSaturday) {
  // Day 0, 1 January 1970, was a Thursday, so three days later is a Sunday, numbered 1.
  EXPECT_EQ(Int(128, {3 * 86400}), 1);  // Sunday 4 January 1970
  EXPECT_EQ(Int(128, {2 * 86400}), 7);  // Saturday 3 January 1970
  // Local time decides: Sunday 00:30 in UTC is Saturday west of it.
  SetZone("EST5");
  // Five hours before Sunday 00:30 is Saturday 19:30, hence 7.
  EXPECT_EQ(Int(128, {3 * 86400 + 1800}), 7);
}

TEST_F(DevScriptTimeBuiltinTest, SpansTruncateAndDifferencesWrap) {
  struct Case {
    std::uint32_t n;
    // The values behind this list live as long as the table that is initialized with them; a Case
    // copied out of the table would not keep them alive.
    std::initializer_list<std::int32_t> args;
    std::int32_t expected;
  };
  // Division truncates toward zero: -90000 seconds is -1 day, where rounding down would give -2.
  // 136 gives the hours left after whole days, so 90000 - 86400 = 3600 gives 1, and INT_MIN gives
  // -596523 + 24855 * 24 = -3. 134 subtracts and 179 adds, both wrapping at 32 bits.
  const Case cases[] = {
      {134, {100, 160}, -60},         {134, {INT_MIN, 1}, INT_MAX},  {134, {INT_MAX, -1}, INT_MIN},
      {135, {-90000}, -1},            {136, {-90000}, -1},           {135, {90000}, 1},
      {136, {90000}, 1},              {137, {3599}, 59},             {138, {3599}, 59},
      {140, {3599}, 59},              {137, {-3599}, -59},           {138, {-61}, -1},
      {139, {7199}, 1},               {139, {INT_MIN}, INT_MIN / 3600}, {141, {-5}, -5},
      {136, {INT_MIN}, INT_MIN / 3600 - (INT_MIN / 86400) * 24},
      {179, {1000, -3600}, -2600},    {179, {INT_MAX, 1}, INT_MIN},  {179, {-5, -5}, -10},
  };
  for (const Case& k : cases) EXPECT_EQ(Int(k.n, k.args), k.expected) << k.n << " " << *k.args.begin();
}

TEST_F(DevScriptTimeBuiltinTest, CurrentTimeIsTheClocks) {
  // The clock is read on both sides of the call, so a second that ticks over during the run does
  // not fail the test.
  const std::int64_t before = CTime::GetCurrentTime().GetTime();
  const std::int32_t now = Int(133, {});
  const std::int64_t after = CTime::GetCurrentTime().GetTime();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

// Answers memory queries with a figure the test sets and counts them; on failure it leaves the
// output untouched. The other services do nothing or report failure.
class FixedMemory : public ISystemServices {
public:
  void SendKeyEvent(BYTE, bool, bool) override {}
  bool StartProgram(const CString&, int) override { return false; }
  bool FindWindowProcess(const CString&, DWORD&) override { return false; }
  int CloseProcessGently(DWORD, DWORD) override { return CLOSE_PROCESS_FAILED; }
  bool GetMemoryStatus(MemoryStatus& out) override {
    ++reads;
    if (fail) return false;
    out.availPhys = availPhys;
    return true;
  }
  std::uint64_t availPhys = 0;
  bool fail = false;
  int reads = 0;
};

class FixedDisk : public IDiskSpaceProvider {
public:
  // Installs itself for as long as it lives. The destructor passes null instead of restoring an
  // earlier provider, so two of these should not overlap.
  FixedDisk() { SetDiskSpaceProvider(this); }
  ~FixedDisk() override { SetDiskSpaceProvider(nullptr); }
  bool Query(const std::string&, DiskSpace& out) override {
    ++queries;
    if (fail) return false;
    out.totalFreeBytes = freeBytes;
    return true;
  }
  std::uint64_t freeBytes = 0;
  bool fail = false;
  int queries = 0;
};

TEST_F(DevScriptTimeBuiltinTest, SystemFiguresAreWholeMebibytesAskedAtEachCall) {
  // Declared before the scope that points to it, so it is destroyed after that scope.
  FixedMemory memory;
  CSystemServicesScope scope(&memory);
  FixedDisk disk;
  memory.availPhys = 3u * 1024 * 1024 + 1024 * 1024 - 1;  // just under 4 MiB
  // The figure needs more than 32 bits: 5 * 2^32 bytes are 5 * 4096 MiB, plus 3 MiB, and the 17
  // odd bytes are dropped, giving 20483.
  disk.freeBytes = (5ull << 32) + 3u * 1024 * 1024 + 17;   // high word 5, low word 3 MiB and a bit
  DsProbe::Seen seen = Call(210, {});
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT);
  EXPECT_FLOAT_EQ(seen.top.AsFloat(), 3.0f);
  seen = Call(211, {});
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT);
  EXPECT_FLOAT_EQ(seen.top.AsFloat(), 5.0f * 4096.0f + 3.0f);
  // One query for one call shows that neither built-in asks twice.
  EXPECT_EQ(memory.reads, 1);
  EXPECT_EQ(disk.queries, 1);
  // Figures that cannot be read give 0.
  memory.fail = true;
  disk.fail = true;
  EXPECT_FLOAT_EQ(Call(210, {}).top.AsFloat(), 0.0f);
  EXPECT_FLOAT_EQ(Call(211, {}).top.AsFloat(), 0.0f);
}

}  // namespace
