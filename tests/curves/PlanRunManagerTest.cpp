/*
 * Drives the run manager tick by tick under a fake clock and checks what it writes to fake output
 * objects, what it reports and what it keeps in its run log. A test registers a name to get a key,
 * starts a recipe on an output object under that key, then advances the clock and ticks. The
 * manager and the helpers read the same fake clock, so no test waits for real time. The later
 * tests build a manager over a log left by another one or written by hand, to show which state
 * survives a restart or a broken file.
 */
#include <gtest/gtest.h>

#include "curves/CurvesTestSupport.h"
#include "curves/PlanRunManager.h"
#include "os/Clock.h"

namespace {

// 2024-01-01 10:00:00 UTC.
constexpr std::int64_t kTen = 1704103200;

// Counts redraw requests, so a test can show that none comes while a run goes on and one comes
// when it ends.
class CountingOwner : public IPlanRunOwner {
public:
  void RequestRedraw() override { ++redraws; }
  int redraws = 0;
};

class PlanRunManagerTest : public CurvesDirTest {
protected:
  PlanRunManagerTest() : clock(kTen, 0, 5000), scoped(clock) {}
  void SetUp() override {
    CurvesDirTest::SetUp();
    fo = data.Add("fo", 2);
    io = data.Add("io", 1);
    to = data.Add("to", 3);
  }
  static CPlanRunManager::RunClock FakeRunClock() {
    return [](std::int32_t& s, std::uint32_t& ms) {
      const ClockTime now = GetClockTime();
      // The run clock hands out 32-bit seconds, so times after January 2038 wrap to negative here;
      // the 2040 test relies on this cast.
      s = static_cast<std::int32_t>(now.seconds);
      ms = static_cast<std::uint32_t>(now.milliseconds);
    };
  }
  static CPlanRecipe Ramp(float t1, float v0, float v1) {
    CPlanRecipe r;
    r.Times = {0, t1};
    r.Values = {v0, v1};
    // Called once Times and Values are filled, since the valid points are built from them.
    r.RebuildValidPoints();
    return r;
  }
  // Registers a run of that name and starts it on the output object.
  static std::int32_t StartOn(CPlanRunManager& m, const char* name, const CPlanRecipe& r, const char* output,
                              std::int32_t period = 100) {
    // Registers without an owner and leaves the result of StartRun unchecked, so a test can also
    // name an output that does not exist.
    const std::int32_t key = m.Register(name, period, nullptr);
    m.StartRun(key, &r, output);
    return key;
  }
  // Ticks every 100 ms until the fake time reaches seconds.ms after ten.
  void TickUntil(CPlanRunManager& m, int seconds, int ms) {
    // The target is compared in milliseconds. The time is checked before each step, so a target
    // already reached causes no tick, and the loop bound turns a clock that stands still into a
    // failure instead of a hang.
    const std::int64_t target = (kTen + seconds) * 1000 + ms;
    for (int i = 0; i < 100000; ++i) {
      const ClockTime now = GetClockTime();
      if (now.seconds * 1000 + now.milliseconds >= target) return;
      clock.Advance(100);
      m.Tick();
    }
    FAIL() << "fake time did not reach the target";
  }

  // The clock is declared before the scope object that takes it, so it is built first and
  // destroyed last.
  FakeClock clock;
  ScopedClockForTests scoped;
  FakeRecipeData data;
  std::int32_t fo = 0, io = 0, to = 0;
};

TEST_F(PlanRunManagerTest, KeysNamesAndPeriods) {
  CPlanRunManager m(data, FakeRunClock());
  CountingOwner a, b;
  EXPECT_EQ(m.Register("c_1", -5, &a), 0);
  EXPECT_EQ(m.Register("c_2", 300, nullptr), 1);
  EXPECT_EQ(m.Register("c_3", 100, nullptr), 2);
  // Names match without regard to case: "C_1" finds the entry of "c_1" and gets its key 0, so the
  // count stays at 3.
  EXPECT_EQ(m.Register("C_1", 200, &b), 0);
  EXPECT_EQ(m.GetEntryCount(), 3);
  EXPECT_EQ(m.DetachOwner(5), 0);
  EXPECT_EQ(m.DetachOwner(0), 1);
  EXPECT_EQ(m.StartRun(9, nullptr, "fo"), 0);
  EXPECT_EQ(m.StopRun(9), 0);
  EXPECT_EQ(m.SetPeriod(9, 1), 0);
  EXPECT_EQ(m.SetOutput(9, 1), 0);
  EXPECT_EQ(m.SetRecipe(9, nullptr), 0);
  std::int32_t running = 7, output = 7, ms = 123, elapsed = 7;
  CTime start(99);
  // An unknown key returns 0 and clears running, output, start and elapsed, but leaves the
  // milliseconds as the caller had them, here 123.
  EXPECT_EQ(m.GetRunInfo(9, running, output, start, ms, elapsed), 0);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(output, 0);
  EXPECT_EQ(elapsed, 0);
  EXPECT_EQ(start.GetTime(), 0);
  EXPECT_EQ(ms, 123);
}

TEST_F(PlanRunManagerTest, ARunStartedAfter2038KeepsItsStartTime) {
  // 2040-03-01 12:00:00 UTC: the run clock's 32 bits hold it as a negative
  // number, which is still that time.
  constexpr std::int64_t k2040 = 2214216000;
  // 2214216000 does not fit in a signed 32-bit number and reaches the manager as 2214216000 -
  // 4294967296 = -2080751296. The start time must still come back as the full value.
  clock.SetNow(k2040, 0);
  CPlanRunManager m(data, FakeRunClock());
  const CPlanRecipe r = Ramp(10, 0, 100);
  const std::int32_t key = StartOn(m, "late", r, "fo");
  std::int32_t running = 0, output = 0, ms = 0, elapsed = 0;
  CTime start;
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(start.GetTime(), k2040);
}

TEST_F(PlanRunManagerTest, NegativePeriodIsOneHundred) {
  CPlanRunManager m(data, FakeRunClock());
  const std::int32_t key = m.Register("p", -5, nullptr);
  const CPlanRecipe r = Ramp(100, 0, 100);
  m.StartRun(key, &r, "fo");
  // 99 ms is one short of the default period, so this tick writes nothing; the next millisecond
  // makes the period full.
  clock.Advance(99);
  m.Tick();
  EXPECT_EQ(data.writes, 0);
  clock.Advance(1);
  m.Tick();
  EXPECT_EQ(data.writes, 1);
}

TEST_F(PlanRunManagerTest, RunWritesTheRampAndEnds) {
  // Starting at 900 ms makes the run cross second boundaries off the beat. At 5.900 the run is 5.0
  // s old, and the ramp from 0 to 100 over 10 s gives 50.
  clock.SetNow(kTen, 900);
  CPlanRunManager m(data, FakeRunClock());
  CountingOwner owner;
  const std::int32_t key = m.Register("curve_1", 100, &owner);
  const CPlanRecipe r = Ramp(10, 0, 100);
  ASSERT_EQ(m.StartRun(key, &r, "FO"), 1);
  TickUntil(m, 5, 900);
  EXPECT_FLOAT_EQ(data.At(fo).f, 50.0f);
  std::int32_t running = 0, output = 0, ms = 0, elapsed = 0;
  CTime start;
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(output, 1);
  EXPECT_EQ(start.GetTime(), kTen);
  EXPECT_EQ(ms, 900);
  EXPECT_EQ(elapsed, 5);
  TickUntil(m, 10, 900);
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1) << "the last point itself is still inside the profile";
  EXPECT_EQ(owner.redraws, 0);
  // This step takes the run time to 10.1 s, past the last point at 10 s. The tick ends the run,
  // clears both flags and asks the owner for one redraw, while elapsed still reads 10 whole
  // seconds.
  clock.Advance(100);
  m.Tick();
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(output, 0);
  EXPECT_EQ(elapsed, 10);
  EXPECT_EQ(owner.redraws, 1);
  const int writes = data.writes;
  clock.Advance(1000);
  m.Tick();
  EXPECT_EQ(data.writes, writes);
}

TEST_F(PlanRunManagerTest, IntegerOutputIsTruncated) {
  CPlanRunManager m(data, FakeRunClock());
  // Both points hold 49.9, so time plays no part in the value; rounding would give 50, truncation
  // gives 49.
  const CPlanRecipe r = Ramp(10, 49.9f, 49.9f);
  StartOn(m, "i", r, "io");
  clock.Advance(100);
  m.Tick();
  EXPECT_EQ(data.At(io).i, 49);
}

TEST_F(PlanRunManagerTest, FirstPointLaterWritesNothingBefore) {
  CPlanRunManager m(data, FakeRunClock());
  CPlanRecipe r;
  r.Times = {5, 10};
  r.Values = {1, 2};
  r.RebuildValidPoints();
  StartOn(m, "late", r, "fo");
  // The first point lies at 5 s. Up to 4.9 s the run is on but has no value to write.
  TickUntil(m, 4, 900);
  EXPECT_EQ(data.writes, 0);
  TickUntil(m, 5, 100);
  EXPECT_GT(data.writes, 0);
}

TEST_F(PlanRunManagerTest, PeriodGatesTheWrites) {
  CPlanRunManager m(data, FakeRunClock());
  const CPlanRecipe r = Ramp(100, 0, 100);
  StartOn(m, "slow", r, "fo", 1000);
  // 30 ticks of 100 ms cover 3000 ms, which a period of 1000 ms divides into three writes.
  for (int i = 0; i < 30; ++i) {
    clock.Advance(100);
    m.Tick();
  }
  EXPECT_EQ(data.writes, 3);
}

TEST_F(PlanRunManagerTest, UnknownOrTextOutput) {
  CPlanRunManager m(data, FakeRunClock());
  const CPlanRecipe r = Ramp(100, 0, 100);
  const std::int32_t key = StartOn(m, "u", r, "missing");
  std::int32_t running = 0, output = 0, ms = 0, elapsed = 0;
  CTime start;
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(output, 0);
  // With no object behind the run, switching the output on has no effect and the flag stays 0.
  m.SetOutput(key, 1);
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(output, 0);
  // Starting the same key again replaces the run. A text object is accepted as output and the flag
  // reads 1, yet the ticks write nothing to it.
  m.StartRun(key, &r, "to");
  clock.Advance(200);
  m.Tick();
  EXPECT_EQ(data.writes, 0);
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(output, 1);
  m.StopRun(key);
  // A stopped run cannot have its output switched on.
  m.SetOutput(key, 1);
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(output, 0);
}

// The run time goes on at the pace of real time: a calendar clock set back
// an hour neither ends the run nor winds its profile back, and one set forth
// a day does not skip ahead; the start time stays the calendar time it had.
TEST_F(PlanRunManagerTest, ACalendarClockSetBackOrForthKeepsTheRunAtItsPace) {
  CPlanRunManager m(data, FakeRunClock());
  const CPlanRecipe r = Ramp(100, 0, 100);
  const std::int32_t key = StartOn(m, "b", r, "fo");
  // Each case shifts the calendar and then ticks for 2 s. The ramp rises by 1 a second, so the
  // values are 2, 4 and 6 whatever the step was.
  const struct {
    std::int64_t step;
    float value;
  } cases[] = {{-3600, 2.0f}, {86400, 4.0f}, {-60, 6.0f}};
  for (const auto& c : cases) {
    clock.SetNow(GetClockSeconds() + c.step);
    for (int i = 0; i < 20; ++i) {
      clock.Advance(100);
      m.Tick();
    }
    EXPECT_FLOAT_EQ(data.At(fo).f, c.value) << c.step;
  }
  std::int32_t running = 0, output = 0, ms = 0, elapsed = 0;
  CTime start;
  m.GetRunInfo(key, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(output, 1);
  EXPECT_EQ(elapsed, 6);
  EXPECT_EQ(start.GetTime(), kTen);
}

TEST_F(PlanRunManagerTest, RunsGoOnAfterARestartFromTheirStoredStart) {
  const CPlanRecipe r = Ramp(100, 0, 100);
  {
    // The inner block destroys the first manager before the second reads the log. WriteRunLog is
    // not called here: the manager stores its entries by itself.
    CPlanRunManager m(data, FakeRunClock());
    m.Register("a", 100, nullptr);
    m.Register("b", 100, nullptr);
    m.Register("c", 100, nullptr);
    m.StartRun(1, &r, "fo");
  }
  // 20 s pass with no manager alive. The run is resumed from its stored start, not from where it
  // stopped: one more tick of 100 ms gives 20.1 on the ramp, with 20 whole seconds elapsed.
  clock.Advance(20000);
  CPlanRunManager again(data, FakeRunClock());
  ASSERT_EQ(again.ReadRunLog(), 1);
  EXPECT_EQ(again.GetEntryCount(), 3);
  EXPECT_EQ(again.Register("A", 100, nullptr), 0);
  EXPECT_EQ(again.Register("b", 100, nullptr), 1);
  EXPECT_EQ(again.Register("c", 100, nullptr), 2);
  clock.Advance(100);
  again.Tick();
  EXPECT_FLOAT_EQ(data.At(fo).f, 20.1f);
  std::int32_t running = 0, output = 0, ms = 0, elapsed = 0;
  CTime start;
  again.GetRunInfo(1, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(elapsed, 20);
  again.Stop();
  EXPECT_EQ(again.GetEntryCount(), 0);
}

// A log of three entries written by hand: the second runs with a profile.
CTestBytes ThreeEntryLog() {
  CTestBytes b;
  b.I32(3);
  // An entry begins with its output flag and then its running flag: the third entry has 0 and 1,
  // and is read back as running with the output off.
  b.I32(0).I32(0);
  ArStr(b, "w_1");
  b.I32(-1).I32(0).I32(0).I32(100).Byte(0);
  b.I32(1).I32(1);
  ArStr(b, "w_2");
  b.I32(0).I32(static_cast<std::int32_t>(kTen)).I32(250).I32(500).Byte(1);
  ArStr(b, "p");
  b.I32(1).I32(1).I32(2).F32(0).F32(0).F32(100).F32(100);
  b.I32(0).I32(1);
  ArStr(b, "w_3");
  b.I32(2).I32(5).I32(999).I32(1000).Byte(7);
  return b;
}

TEST_F(PlanRunManagerTest, HandWrittenLogLoadsFieldByFieldAndSavesTheSameBytes) {
  WriteNative("DATA/PlanPic/PlanPicRunInfo.log", ThreeEntryLog().vec());
  CPlanRunManager m(data, FakeRunClock());
  ASSERT_EQ(m.ReadRunLog(), 1);
  ASSERT_EQ(m.GetEntryCount(), 3);
  std::int32_t running = 0, output = 0, ms = 0, elapsed = 0;
  CTime start;
  m.GetRunInfo(1, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(output, 1);
  EXPECT_EQ(start.GetTime(), kTen);
  EXPECT_EQ(ms, 250);
  // The stored start lies 250 ms after the fake now, and elapsed reads 0 rather than a negative
  // number.
  EXPECT_EQ(elapsed, 0);
  m.GetRunInfo(2, running, output, start, ms, elapsed);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(output, 0);
  EXPECT_EQ(start.GetTime(), 5);
  // The loaded entry is found without regard to case and keeps its spelling, as the saved bytes
  // still hold "w_2".
  EXPECT_EQ(m.Register("W_2", 500, nullptr), 1);
  ASSERT_EQ(m.WriteRunLog(), 1);
  CTestBytes expected = ThreeEntryLog();
  std::vector<BYTE> bytes = expected.vec();
  ASSERT_FALSE(bytes.empty());
  bytes.back() = 0;  // a flag other than 1 means no profile, written as 0
  EXPECT_EQ(ReadNative("DATA/PlanPic/PlanPicRunInfo.log"), bytes);
}

TEST_F(PlanRunManagerTest, BrokenLogsKeepWhatWasRead) {
  CPlanRunManager m(data, FakeRunClock());
  EXPECT_EQ(m.ReadRunLog(), 0);
  WriteNative("DATA/PlanPic/PlanPicRunInfo.log", {});
  EXPECT_EQ(m.ReadRunLog(), 0);
  std::vector<BYTE> cut = ThreeEntryLog().vec();
  // The last entry ends in four 32-bit numbers and a flag byte, 17 bytes. Cutting 10 leaves it
  // incomplete, so it is dropped and the two entries before it stay.
  cut.resize(cut.size() - 10);
  WriteNative("DATA/PlanPic/PlanPicRunInfo.log", cut);
  EXPECT_EQ(m.ReadRunLog(), 0);
  EXPECT_EQ(m.GetEntryCount(), 2);
  CTestBytes huge;
  // A huge count with no entries behind it must fail cleanly. The count of 0 afterwards shows that
  // a new read first drops the two entries loaded before.
  huge.I32(0x7FFFFFFF);
  WriteNative("DATA/PlanPic/PlanPicRunInfo.log", huge.vec());
  EXPECT_EQ(m.ReadRunLog(), 0);
  EXPECT_EQ(m.GetEntryCount(), 0);
}

TEST_F(PlanRunManagerTest, FailedLogWriteKeepsTheOldLog) {
  CPlanRunManager m(data, FakeRunClock());
  m.Register("a", 100, nullptr);
  // The log is already there without a call of WriteRunLog: Register writes it.
  const std::vector<BYTE> before = ReadNative("DATA/PlanPic/PlanPicRunInfo.log");
  ASSERT_FALSE(before.empty());
  // A folder at the temporary file's path makes the write fail before the real log is touched.
  std::filesystem::create_directory(Native("DATA/PlanPic/PlanPicRunInfo.log.tmp"));
  m.Register("b", 100, nullptr);
  EXPECT_EQ(m.WriteRunLog(), 0);
  EXPECT_EQ(ReadNative("DATA/PlanPic/PlanPicRunInfo.log"), before);
}

}  // namespace
