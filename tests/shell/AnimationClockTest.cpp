// The animation clock on an injected tick: which phases a pass updates, how
// often the curves sample, the registry of sample buffers and the timers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Messages.h"
#include "script/ScriptFlags.h"
#include "shell/AnimationClock.h"
#include "ui/Window.h"

namespace {

class RecordingTarget final : public IAnimationPassTarget {
public:
  bool UpdatePass(std::uint8_t phase, std::uint32_t tick) override {
    phases.push_back(phase);
    ticks.push_back(tick);
    return false;
  }
  std::vector<int> phases;
  std::vector<std::uint32_t> ticks;
};

// A time-axis buffer without pens whose step is 0: every offered sample is
// stored, so the samples a pass lets it take are its held count.
std::unique_ptr<CurveSampleBuffer> CountingBuffer() {
  const CByteArray noPens[CurveSampleBuffer::kPens];
  return std::make_unique<CurveSampleBuffer>(nullptr, 0, 0.0f, CByteArray(), noPens);
}

std::int32_t Held(const CurveSampleBuffer& b) {
  return b.m_nHead < 0 ? 0 : (b.m_nHead - b.m_nTail + CurveSampleBuffer::kSlots) % CurveSampleBuffer::kSlots;
}

class AnimationClockTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_clock.SetTick(1000);
    m_clock.SetNow(1700000000, 250);
    SetClockForTests(&m_clock);
    m_anim.SetPassTarget(&m_target);
  }
  void TearDown() override {
    g_bStopScripts.store(0);
    ResetClockForTests();
  }
  CurveSampleBuffer* Register(const char* name) {
    return m_anim.RegisterCurveSampleBuffer(CString(name), CountingBuffer());
  }

  FakeClock m_clock;
  RecordingTarget m_target;
  CAnimationClock m_anim;
};

TEST_F(AnimationClockTest, BlinkTimersOnlyMarkTheirPhaseAndTheRefreshTickRunsEachOnceThenPhaseZero) {
  // Blink period 100 under a refresh period of 333: three blink ticks of
  // phase 1 before one refresh tick still update phase 1 once.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m_anim.OnTimer(2));
  EXPECT_TRUE(m_anim.OnTimer(4));
  EXPECT_TRUE(m_target.phases.empty());
  EXPECT_TRUE(m_anim.OnTimer(1));
  EXPECT_EQ(m_target.phases, (std::vector<int>{1, 3, 0}));
  EXPECT_FALSE(m_anim.IsPhaseMarked(1));
  // The next refresh tick has no blink phase left to run.
  m_anim.OnTimer(1);
  EXPECT_EQ(m_target.phases, (std::vector<int>{1, 3, 0, 0}));
  EXPECT_FALSE(m_anim.OnTimer(5));
}

TEST_F(AnimationClockTest, PhasesRunInOrderOneTwoThreeWhateverOrderTheTimersFired) {
  m_anim.OnTimer(4);
  m_anim.OnTimer(3);
  m_anim.OnTimer(2);
  m_anim.OnRefreshTimer();
  EXPECT_EQ(m_target.phases, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(m_target.ticks.front(), 1000u);
}

TEST_F(AnimationClockTest, WithARefreshOfFiftyMillisecondsTheCurvesSampleOnEveryThirdPass) {
  CurveSampleBuffer* t1 = Register("T1");
  ASSERT_EQ(Held(*t1), 1);  // the registration's own first sample
  int sampledPasses = 0;
  for (int pass = 0; pass < 9; ++pass) {
    const std::int32_t before = Held(*t1);
    m_anim.OnRefreshTimer();
    if (Held(*t1) > before) ++sampledPasses;
    m_clock.Advance(50);
  }
  // Ticks 1000, 1050, ... 1400: due at 1000 (more than 100 after 0), 1150
  // and 1300; exactly 100 ms after the last cycle is not yet due.
  EXPECT_EQ(sampledPasses, 3);
  EXPECT_EQ(m_anim.GetLastSampleTick(), 1300u);
}

TEST_F(AnimationClockTest, TheIntervalTestWantsMoreThanThePeriodAndTakesAWrapAtOnce) {
  struct Case {
    std::uint32_t last, now, period;
    bool due;
    std::uint32_t stored;
  } cases[] = {
      {1000, 1100, 100, false, 1000},      // exactly the period
      {1000, 1101, 100, true, 1101},       // one more
      {0xFFFFFF00u, 5, 100, true, 5},      // the tick count wrapped
      {0xFFFFFFF0u, 0xFFFFFFFFu, 100, false, 0xFFFFFFF0u},  // near the top, no wrap of the sum
      {0, 0, 100, false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t last = c.last;
    EXPECT_EQ(IsIntervalDue(&last, c.now, c.period), c.due) << c.last << " " << c.now;
    EXPECT_EQ(last, c.stored);
  }
}

TEST_F(AnimationClockTest, ATickCountThatWrappedSamplesAtOnce) {
  CurveSampleBuffer* t1 = Register("T1");
  m_anim.OnRefreshTimer();  // cycle at 1000
  const std::int32_t before = Held(*t1);
  m_clock.SetTick(20);  // wrapped past zero
  m_anim.OnRefreshTimer();
  EXPECT_EQ(Held(*t1), before + 1);
  EXPECT_EQ(m_anim.GetLastSampleTick(), 20u);
}

TEST_F(AnimationClockTest, TwoCurvesOfOneNameInAnyCaseShareTheFirstBufferAndTheSecondIsDeleted) {
  CurveSampleBuffer* first = Register("Level");
  // The first registration initialises the buffer with millisecond part 0
  // (the clock stands at 250 ms).
  EXPECT_EQ(first->m_nHead, 1);
  EXPECT_EQ(first->m_nTail, 0);
  EXPECT_EQ(first->MillisAt(0), 0);
  EXPECT_EQ(first->TimeAt(0), 1700000000);
  // The second buffer goes (LeakSanitizer watches that it is freed); the
  // first takes no further sample for it.
  CurveSampleBuffer* second = Register("LEVEL");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->m_nHead, 1);
  EXPECT_EQ(m_anim.GetBufferCount(), 1u);
}

TEST_F(AnimationClockTest, ResetEmptiesTheRegistryAndTheNextCurveIsInitialisedAgain) {
  CurveSampleBuffer* a = Register("a");
  m_anim.OnRefreshTimer();
  ASSERT_EQ(Held(*a), 2);
  m_anim.Reset();
  EXPECT_EQ(m_anim.GetBufferCount(), 0u);
  // The name is free again: a new buffer registers and takes its first sample.
  CurveSampleBuffer* again = Register("a");
  EXPECT_EQ(m_anim.GetBufferCount(), 1u);
  EXPECT_EQ(Held(*again), 1);
  EXPECT_EQ(again->m_nHead, 1);
}

TEST_F(AnimationClockTest, APassWhileScriptsStopDoesNothingNotEvenSampling) {
  CurveSampleBuffer* a = Register("a");
  g_bStopScripts.store(1);
  m_anim.OnTimer(2);
  m_anim.OnRefreshTimer();
  EXPECT_EQ(Held(*a), 1);
  EXPECT_TRUE(m_target.phases.empty());
}

TEST_F(AnimationClockTest, APassWithoutAViewSamplesButUpdatesNothing) {
  CurveSampleBuffer* a = Register("a");
  m_anim.SetPassTarget(nullptr);
  m_anim.OnTimer(3);
  m_anim.OnRefreshTimer();
  EXPECT_EQ(Held(*a), 2);
  // The run clock's millisecond part goes with the pass's sample.
  EXPECT_EQ(a->TimeAt(1), 1700000000);
  // The blink mark stays for a pass that has a view.
  EXPECT_TRUE(m_anim.IsPhaseMarked(2));
}

TEST_F(AnimationClockTest, TheRegistryIsTheInstalledOneWhileTheClockLives) {
  // The curves reach the clock as their registry through their documents'
  // run context (the frame's windows test that); the clock's own accessor
  // names it while it lives.
  EXPECT_EQ(GetAnimationClock(), &m_anim);
}

// The four timers are the owner window's; Kick posts the pass to it.
class ClockOwner final : public CWnd {
public:
  CAnimationClock* clock = nullptr;
  int kicks = 0;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == CAnimationClock::kMsgKick) {
      ++kicks;
      clock->OnKick();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST(AnimationClockWindowTest, StartSetsTheFourTimersStopKillsThemAndKickPostsAPass) {
  InitUiThread();
  ClockOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, CString(), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  RecordingTarget target;
  CAnimationClock anim;
  owner.clock = &anim;
  anim.SetOwnerWindow(owner.GetSafeHwnd());
  anim.SetPassTarget(&target);
  anim.Start();
  EXPECT_TRUE(anim.IsRunning());
  anim.Stop();
  for (UINT_PTR id = 1; id <= 4; ++id) EXPECT_FALSE(::KillTimer(owner.GetSafeHwnd(), id)) << id;
  anim.Start();
  for (UINT_PTR id = 1; id <= 4; ++id) EXPECT_TRUE(::KillTimer(owner.GetSafeHwnd(), id)) << id;
  anim.Kick();
  EXPECT_TRUE(target.phases.empty());
  MSG msg;
  while (::PeekMessage(&msg, owner.GetSafeHwnd(), CAnimationClock::kMsgKick, CAnimationClock::kMsgKick, PM_REMOVE)) {
    ::DispatchMessage(&msg);
  }
  EXPECT_EQ(owner.kicks, 1);
  EXPECT_EQ(target.phases, (std::vector<int>{0}));
  owner.DestroyWindow();
}

}  // namespace
