// The run-time clock with an injected calendar time and tick count.
#include <gtest/gtest.h>

#include "os/Clock.h"
#include "rtdb/RunClock.h"

namespace {

class RunClockTest : public ::testing::Test {
protected:
  // One reading at calendar second t with the tick count at `tick`.
  std::uint32_t At(std::int64_t t, std::uint32_t tick, std::int32_t* time = nullptr) {
    clock.SetNow(t);
    clock.SetTick(tick);
    std::int32_t seconds = 0;
    std::uint32_t ms = 0;
    runClock.Read(seconds, ms);
    if (time != nullptr) *time = seconds;
    EXPECT_EQ(seconds, t);
    return ms;
  }
  static constexpr std::int64_t kT = 1700000000;
  FakeClock clock{kT, 0, 0};
  ScopedClockForTests installed{clock};
  CRunClock runClock;
};

TEST_F(RunClockTest, WithinASecondTheMillisecondsNeverRunBackwards) {
  EXPECT_EQ(At(kT, 10700), 700u);
  EXPECT_EQ(At(kT, 10650), 700u);
  EXPECT_EQ(At(kT, 10720), 770u);  // and go on from there
  EXPECT_EQ(At(kT, 10800), 850u);
}

TEST_F(RunClockTest, TheNextSecondRestartsNearZero) {
  EXPECT_EQ(At(kT, 5300), 300u);
  EXPECT_EQ(At(kT + 1, 5820), 0u);
  EXPECT_EQ(At(kT + 1, 5900), 80u);
  EXPECT_EQ(At(kT + 2, 6100), 280u);  // at most 500: kept
}

TEST_F(RunClockTest, OnlyOneSecondLaterModuloAMinuteIsAligned) {
  EXPECT_EQ(At(kT, 100), 100u);
  EXPECT_EQ(At(kT + 2, 820), 820u);
  EXPECT_EQ(At(kT + 63, 1830), 0u);
  EXPECT_EQ(At(kT + 183, 2700), 870u);  // 120 seconds on: not aligned
  EXPECT_EQ(At(kT + 184, 3400), 0u);  // 3400 + offset 170 gives 570: aligned
}

TEST_F(RunClockTest, TheFirstCallTakesTheTickAsItIs) {
  std::int32_t time = 0;
  EXPECT_EQ(At(kT + 5, 123456, &time), 456u);
  EXPECT_EQ(time, kT + 5);
}

TEST_F(RunClockTest, TheProgramsClockReadsThePlatformClock) {
  std::int32_t time = 0;
  std::uint32_t ms = 1000;
  GetRunClock(time, ms);
  EXPECT_EQ(time, kT);
  EXPECT_LT(ms, 1000u);
}

}  // namespace
