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

class CountingBuffer final : public CurveSampleBuffer {
public:
  CountingBuffer(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  ~CountingBuffer() override { m_log.push_back(m_name + " deleted"); }
  void Sample(std::int32_t, std::int32_t milliseconds) override {
    m_log.push_back(m_name + " sample " + std::to_string(milliseconds));
  }

private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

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
  std::unique_ptr<CurveSampleBuffer> Buffer(const std::string& name) {
    return std::make_unique<CountingBuffer>(m_log, name);
  }

  // The log outlives the clock, whose buffers write to it when deleted.
  std::vector<std::string> m_log;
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
  m_anim.RegisterCurveSampleBuffer(CString("T1"), Buffer("t1"));
  m_log.clear();
  int sampledPasses = 0;
  for (int pass = 0; pass < 9; ++pass) {
    const std::size_t before = m_log.size();
    m_anim.OnRefreshTimer();
    if (m_log.size() > before) ++sampledPasses;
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
  m_anim.RegisterCurveSampleBuffer(CString("T1"), Buffer("t1"));
  m_anim.OnRefreshTimer();  // cycle at 1000
  m_log.clear();
  m_clock.SetTick(20);  // wrapped past zero
  m_anim.OnRefreshTimer();
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_EQ(m_log[0].rfind("t1 sample ", 0), 0u);
  EXPECT_EQ(m_anim.GetLastSampleTick(), 20u);
}

TEST_F(AnimationClockTest, TwoCurvesOfOneNameInAnyCaseShareTheFirstBufferAndTheSecondIsDeleted) {
  CurveSampleBuffer* first = m_anim.RegisterCurveSampleBuffer(CString("Level"), Buffer("first"));
  // The first registration initialises the buffer with millisecond part 0.
  EXPECT_EQ(m_log, (std::vector<std::string>{"first sample 0"}));
  CurveSampleBuffer* second = m_anim.RegisterCurveSampleBuffer(CString("LEVEL"), Buffer("second"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(m_log, (std::vector<std::string>{"first sample 0", "second deleted"}));
  EXPECT_EQ(m_anim.GetBufferCount(), 1u);
}

TEST_F(AnimationClockTest, ResetEmptiesTheRegistryAndTheNextCurveIsInitialisedAgain) {
  m_anim.RegisterCurveSampleBuffer(CString("a"), Buffer("a"));
  m_anim.Reset();
  EXPECT_EQ(m_anim.GetBufferCount(), 0u);
  EXPECT_EQ(m_log.back(), "a deleted");
  m_log.clear();
  m_anim.RegisterCurveSampleBuffer(CString("a"), Buffer("again"));
  EXPECT_EQ(m_log, (std::vector<std::string>{"again sample 0"}));
}

TEST_F(AnimationClockTest, APassWhileScriptsStopDoesNothingNotEvenSampling) {
  m_anim.RegisterCurveSampleBuffer(CString("a"), Buffer("a"));
  m_log.clear();
  g_bStopScripts.store(1);
  m_anim.OnTimer(2);
  m_anim.OnRefreshTimer();
  EXPECT_TRUE(m_log.empty());
  EXPECT_TRUE(m_target.phases.empty());
}

TEST_F(AnimationClockTest, APassWithoutAViewSamplesButUpdatesNothing) {
  m_anim.RegisterCurveSampleBuffer(CString("a"), Buffer("a"));
  m_log.clear();
  m_anim.SetPassTarget(nullptr);
  m_anim.OnTimer(3);
  m_anim.OnRefreshTimer();
  EXPECT_EQ(m_log.size(), 1u);
  // The blink mark stays for a pass that has a view.
  EXPECT_TRUE(m_anim.IsPhaseMarked(2));
}

TEST_F(AnimationClockTest, TheRegistryIsTheInstalledOneWhileTheClockLives) {
  EXPECT_EQ(GetCurveSampleRegistry(), &m_anim);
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
