// The one clock of the process: the calendar time (seconds and milliseconds
// since 1970-01-01 00:00:00 UTC), a 32-bit millisecond tick count that wraps
// after about 49.7 days, a 64-bit steady millisecond count, and Sleep.
//
// The calendar time is the wall clock: an NTP client, an operator or a
// script may set it back or forth at any moment. Times that are stored or
// shown are read from it; periods and time-outs are measured on the steady
// count (or the tick), which never steps and never wraps.
//
// Every reader of "now" in the runtime goes through these functions, so that
// a test can install a clock of its own (FakeClock, ScopedClockForTests) and
// fix the time. The installed clock is read through an atomic pointer: the
// functions may be called from any thread; install and remove a test clock
// while no other thread is using the clock.
#pragma once

#include <cstdint>
#include <atomic>

// A reading of the calendar clock.
struct ClockTime {
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC
  int milliseconds = 0;      // 0..999 within that second
};

// The source of time behind the free functions below.
class IClock {
public:
  virtual ~IClock() = default;
  virtual ClockTime Now() = 0;
  virtual std::uint32_t TickCount() = 0;
  // Milliseconds since an arbitrary origin (system start); never decreases.
  virtual std::int64_t SteadyMilliseconds() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// Current calendar time, and its whole seconds.
ClockTime GetClockTime();
std::int64_t GetClockSeconds();

// Milliseconds since system start, truncated to 32 bits (wraps after about
// 49.7 days; callers compute elapsed times with unsigned subtraction).
std::uint32_t GetTickCount();

// The steady count: milliseconds since system start, not wrapping, never set
// back with the calendar time. Elapsed times are differences of readings.
std::int64_t GetSteadyMilliseconds();
// The steady count in whole seconds (rounded down).
std::int64_t GetSteadySeconds();

// Suspends the calling thread for the given milliseconds (0 yields).
void Sleep(std::uint32_t milliseconds);

// Test seam. The clock is not owned; nullptr restores the system clock.
void SetClockForTests(IClock* clock);
void ResetClockForTests();

// A clock that stands still until told otherwise. Each reading is atomic;
// Advance moves the calendar time, the tick and the steady count one after
// the other. SetNow steps the calendar time alone, as a clock that is set
// does; SetTick sets the 32-bit tick alone. The steady count starts at the
// tick given to the constructor.
class FakeClock final : public IClock {
public:
  // kAdvance: Sleep moves the fake time and tick forward by the milliseconds
  // and returns at once (after a yield), so code that waits by sleeping runs
  // without delay. kReal: Sleep really sleeps and the fake time stays.
  enum class SleepMode { kAdvance, kReal };

  explicit FakeClock(std::int64_t seconds = 0, int milliseconds = 0, std::uint32_t tick = 0);

  void SetNow(std::int64_t seconds, int milliseconds = 0);
  void SetTick(std::uint32_t tick);
  // Moves the calendar time, the tick and the steady count forward.
  void Advance(std::uint32_t milliseconds);
  void SetSleepMode(SleepMode mode);

  ClockTime Now() override;
  std::uint32_t TickCount() override;
  std::int64_t SteadyMilliseconds() override;
  void Sleep(std::uint32_t milliseconds) override;

private:
  std::atomic<std::int64_t> m_nowMs;  // milliseconds since 1970
  std::atomic<std::uint32_t> m_tick;
  std::atomic<std::int64_t> m_steadyMs;
  std::atomic<SleepMode> m_sleepMode{SleepMode::kAdvance};
};

// Installs a clock for the lifetime of this object and restores the clock
// that was installed before.
class ScopedClockForTests {
public:
  explicit ScopedClockForTests(IClock& clock);
  ~ScopedClockForTests();
  ScopedClockForTests(const ScopedClockForTests&) = delete;
  ScopedClockForTests& operator=(const ScopedClockForTests&) = delete;

private:
  IClock* m_previous;
};
