/*
 * Routes the free time functions to the installed clock: g_testClock when one is set,
 * g_systemClock otherwise. CurrentClock chooses anew on each call, so a swap takes effect at the
 * next reading. SystemClock reads the POSIX clocks, while FakeClock answers from three counters of
 * its own. Only a pointer is kept, so an installed clock must live until it is replaced or
 * removed.
 */
#include "os/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// C++ division rounds toward zero; this rounds down. For -1 / 1000 the quotient 0 has a remainder
// and the signs differ, so the result is -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

ClockTime FromMilliseconds(std::int64_t ms) {
  ClockTime t;
  t.seconds = FloorDiv(ms, 1000);
  // Rounding down keeps this in 0..999 before 1970 too: -1 ms becomes second -1 and 999 ms.
  t.milliseconds = static_cast<int>(ms - t.seconds * 1000);
  return t;
}

class SystemClock final : public IClock {
public:
  ClockTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ClockTime t;
    t.seconds = static_cast<std::int64_t>(ts.tv_sec);
    t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
  }

  // The low 32 bits of the steady count, so both advance together until the tick wraps.
  std::uint32_t TickCount() override { return static_cast<std::uint32_t>(SteadyMilliseconds()); }

  std::int64_t SteadyMilliseconds() override {
    // Boot time counts the time the machine was suspended, as the system
    // tick it stands for did; neither clock is ever set.
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + static_cast<std::int64_t>(ts.tv_nsec / 1000000);
  }

  void Sleep(std::uint32_t milliseconds) override {
    if (milliseconds == 0) {
      std::this_thread::yield();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_testClock{nullptr};

IClock& CurrentClock() {
  IClock* c = g_testClock.load(std::memory_order_acquire);
  return c ? *c : g_systemClock;
}

}  // namespace

ClockTime GetClockTime() { return CurrentClock().Now(); }

std::int64_t GetClockSeconds() { return CurrentClock().Now().seconds; }

std::uint32_t GetTickCount() { return CurrentClock().TickCount(); }

std::int64_t GetSteadyMilliseconds() { return CurrentClock().SteadyMilliseconds(); }

std::int64_t GetSteadySeconds() { return FloorDiv(GetSteadyMilliseconds(), 1000); }

void Sleep(std::uint32_t milliseconds) { CurrentClock().Sleep(milliseconds); }

void SetClockForTests(IClock* clock) { g_testClock.store(clock, std::memory_order_release); }

void ResetClockForTests() { SetClockForTests(nullptr); }

FakeClock::FakeClock(std::int64_t seconds, int milliseconds, std::uint32_t tick)
    : m_nowMs(seconds * 1000 + milliseconds), m_tick(tick), m_steadyMs(tick) {}

void FakeClock::SetNow(std::int64_t seconds, int milliseconds) {
  m_nowMs.store(seconds * 1000 + milliseconds);
}

void FakeClock::SetTick(std::uint32_t tick) { m_tick.store(tick); }

void FakeClock::Advance(std::uint32_t milliseconds) {
  m_nowMs.fetch_add(milliseconds);
  m_tick.fetch_add(milliseconds);  // unsigned: wraps like the real tick
  m_steadyMs.fetch_add(milliseconds);
}

void FakeClock::SetSleepMode(SleepMode mode) { m_sleepMode.store(mode); }

ClockTime FakeClock::Now() { return FromMilliseconds(m_nowMs.load()); }

std::uint32_t FakeClock::TickCount() { return m_tick.load(); }

std::int64_t FakeClock::SteadyMilliseconds() { return m_steadyMs.load(); }

void FakeClock::Sleep(std::uint32_t milliseconds) {
  if (m_sleepMode.load() == SleepMode::kReal) {
    // Calls the system clock directly: the free Sleep would come back here while this clock is
    // installed and recurse without end.
    g_systemClock.Sleep(milliseconds);
    return;
  }
  Advance(milliseconds);
  // Gives other threads a chance to run, so a loop that waits by sleeping does not just spin.
  std::this_thread::yield();
}

// exchange swaps and remembers in one step. Nested scopes must end in reverse order, or an older
// clock is put back too early.
ScopedClockForTests::ScopedClockForTests(IClock& clock)
    : m_previous(g_testClock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClockForTests::~ScopedClockForTests() { SetClockForTests(m_previous); }
