// Strategy timers and counters ticked with an injected tick count.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/Clock.h"
#include "script/StgyFuncTimer.h"
#include "script/StgyTestSupport.h"

namespace {

// Runs timers and counters against a fake clock and the fake data centre of the base fixture. The
// helpers build each object from a stream image, and the tests then set the clock or source values
// and call Tick by hand, so no real time passes. Elapsed time starts at the load: a timer loaded
// and ticked 1,500 ms later shows 1,500.
class StgyFuncTimerTest : public StrategyTest {
protected:
  StgyFuncTimerTest() : clock(1700000000, 0, 5000), scoped(clock) {}

  // A timer loaded from its stream form, so that it joins g_TimerFuncs.
  std::unique_ptr<CStgyFuncTimer> Timer(const CByteArray& preset, const CByteArray& run, const CByteArray& reset,
                                        std::int32_t elapsedId, std::int32_t outputId) {
    auto t = std::make_unique<CStgyFuncTimer>();
    auto s = ReadingStream(stgyimg::FuncTimer(ToVector(preset), ToVector(run), ToVector(reset), elapsedId, outputId).data);
    t->LoadFromStream(*s);
    return t;
  }
  // Loading puts the counter into g_CounterFuncs. An empty array means no reset condition or no
  // preset, and -1 stands for an object that is not connected.
  std::unique_ptr<CStgyFuncCounter> Counter(const CByteArray& reset, const CByteArray& preset, std::int32_t source,
                                            std::int32_t kind, std::int32_t countId, std::int32_t mode,
                                            std::int32_t outputId) {
    auto c = std::make_unique<CStgyFuncCounter>();
    auto s = ReadingStream(
        stgyimg::FuncCounter(ToVector(reset), ToVector(preset), source, kind, countId, mode, outputId).data);
    c->LoadFromStream(*s);
    return c;
  }
  // The values written to one object, in order.
  std::vector<std::int32_t> WritesTo(std::int32_t id) const {
    std::vector<std::int32_t> out;
    // intSets gets an entry for every SetIntValue call before the fake data centre stores the
    // value, so a repeated write of the same value shows up here too. This lets a test tell
    // "written once" from "written each tick".
    for (const auto& w : data.intSets) {
      if (w.first == id) out.push_back(w.second);
    }
    return out;
  }

  // Must stay declared before scoped, because members are built in this order and scoped is
  // constructed from clock. Destruction runs the other way round, so scoped goes first.
  FakeClock clock;
  ScopedClockForTests scoped;
};

// The reset expression is present but yields 0, and its presence alone makes the timer run on past
// its preset instead of restarting. With a preset of 2 s the tick at 2,000 ms still leaves the
// output at 0, and the one at 3,000 ms turns it on.
TEST_F(StgyFuncTimerTest, TimerWithResetConditionCountsOnAndTurnsItsOutputOn) {
  const std::int32_t elapsed = data.AddInt(-1);
  const std::int32_t output = data.AddInt(-1);
  auto timer = Timer(ConstExpr(2.0f), ConstExpr(1.0f), ConstExpr(0.0f), elapsed, output);
  std::vector<std::int32_t> shown;
  for (int second = 0; second <= 4; ++second) {
    // The first tick comes without an advance, so the series begins with an elapsed time of 0.
    if (second > 0) clock.Advance(1000);
    ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
    shown.push_back(data.At(elapsed).i);
  }
  EXPECT_EQ((std::vector<std::int32_t>{0, 1, 2, 3, 4}), shown);
  EXPECT_EQ(2000, timer->GetPresetMs());
  // Written only on a change: 0 at once, 1 once the elapsed time exceeded 2,000 ms.
  EXPECT_EQ((std::vector<std::int32_t>{0, 1}), WritesTo(output));
  EXPECT_EQ(1, data.At(output).i);

  // A reset condition that holds clears the elapsed time.
  timer->m_resetCondition = ConstExpr(1.0f);
  clock.Advance(1000);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  // The shown value is 5 although the elapsed time is 0 after the same tick: the seconds are
  // written before the reset condition clears the time. The object would show the cleared time
  // from the next tick on.
  EXPECT_EQ(5, data.At(elapsed).i);
  EXPECT_EQ(0u, timer->GetElapsedMs());
  EXPECT_EQ(0, data.At(output).i);
}

// Without a reset expression the timer restarts by itself. The tick at 2,000 ms still writes 2,
// then the time goes back to 0, so the next second shows 1. As the time never gets beyond the
// preset at a tick, the output stays at its first 0.
TEST_F(StgyFuncTimerTest, TimerWithoutResetConditionRestartsAtItsPreset) {
  const std::int32_t elapsed = data.AddInt(-1);
  const std::int32_t output = data.AddInt(-1);
  auto timer = Timer(ConstExpr(2.0f), ConstExpr(1.0f), CByteArray(), elapsed, output);
  std::vector<std::int32_t> shown;
  for (int second = 0; second <= 5; ++second) {
    if (second > 0) clock.Advance(1000);
    ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
    shown.push_back(data.At(elapsed).i);
  }
  EXPECT_EQ((std::vector<std::int32_t>{0, 1, 2, 1, 2, 1}), shown);
  EXPECT_EQ(std::vector<std::int32_t>{0}, WritesTo(output));
}

// A held tick must still move the timer's reference tick forward. If it did not, the 5,000 ms of
// standstill would be added once the condition holds again, giving 6,750 instead of 1,750.
TEST_F(StgyFuncTimerTest, TimerHoldsWhileItsRunConditionIsZero) {
  const std::int32_t run = data.AddInt(1);
  auto timer = Timer(ConstExpr(100.0f), IntObjExpr(run), ConstExpr(0.0f), -1, -1);
  clock.Advance(1500);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  EXPECT_EQ(1500u, timer->GetElapsedMs());
  data.At(run).i = 0;
  clock.Advance(5000);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  EXPECT_EQ(1500u, timer->GetElapsedMs());
  data.At(run).i = 1;
  clock.Advance(250);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  EXPECT_EQ(1750u, timer->GetElapsedMs());  // the stopped time does not count
}

// An empty run condition lets the timer run. The large preset keeps it from mattering here, so the
// cap alone limits the elapsed time.
TEST_F(StgyFuncTimerTest, ElapsedTimeIsCappedAndSurvivesATickWrap) {
  auto timer = Timer(ConstExpr(100000.0f), CByteArray(), ConstExpr(0.0f), -1, -1);
  clock.Advance(70000000);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  EXPECT_EQ(CStgyFuncTimer::kMaxElapsedMs, timer->GetElapsedMs());
  // This step is larger than a signed 32-bit number can hold, so the tick difference has to be
  // handled as unsigned. The time already stands at the cap and must stay there.
  clock.Advance(4000000000u);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  EXPECT_EQ(CStgyFuncTimer::kMaxElapsedMs, timer->GetElapsedMs());

  // Set before the timer is loaded, since the load takes the starting tick. The later tick value
  // is then smaller than the starting one.
  clock.SetTick(0xFFFFFF00u);
  auto wrapped = Timer(ConstExpr(100.0f), CByteArray(), ConstExpr(0.0f), -1, -1);
  clock.SetTick(0x100u);
  ASSERT_EQ(SCRIPT_OK, wrapped->Tick(context));
  EXPECT_EQ(0xFFu + 0x100u, wrapped->GetElapsedMs());
}

// The elapsed object may be an integer or a float. An integer gets whole seconds, while the float
// fallback keeps the fraction, so 1,500 ms reads 1.5.
TEST_F(StgyFuncTimerTest, ElapsedFallsBackToAFloatAndErrorsEndTheTick) {
  const std::int32_t seconds = data.AddFloat(0.0f);
  auto timer = Timer(ConstExpr(10.0f), CByteArray(), ConstExpr(0.0f), seconds, -1);
  clock.Advance(1500);
  ASSERT_EQ(SCRIPT_OK, timer->Tick(context));
  EXPECT_FLOAT_EQ(1.5f, data.At(seconds).f);

  const std::int32_t untouched = data.AddInt(42);
  // The ten-byte run condition is not a valid block. Tick returns the error before it adds time or
  // writes, hence the 42 and the elapsed time of 0 below.
  auto broken = Timer(ConstExpr(10.0f), CByteArray(10), ConstExpr(0.0f), untouched, -1);
  clock.Advance(1000);
  EXPECT_EQ(SCRIPT_BAD_BLOCK, broken->Tick(context));
  EXPECT_EQ(42, data.At(untouched).i);
  EXPECT_EQ(0u, broken->GetElapsedMs());
}

// Time passes only through Tick. Executing the timer as a row function leaves the 5,000 ms
// uncounted and the continue flag at the 1 that Exec sets.
TEST_F(StgyFuncTimerTest, ExecutingTheRowOnlyGoesOn) {
  auto timer = Timer(ConstExpr(1.0f), CByteArray(), CByteArray(), -1, -1);
  clock.Advance(5000);
  std::int32_t flag = 0;
  EXPECT_EQ(SCRIPT_OK, Exec(*timer, flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(0u, timer->GetElapsedMs());
}

TEST_F(StgyFuncTimerTest, CounterEdgeModes) {
  // Values are fed one per tick, and the first is merely the start value. An edge needs an exact
  // change between 0 and 1, so 0, 2, 0 counts nothing. The paired modes count when the second edge
  // arrives: 0, 1, 0, 1, 0, 1 gives two rises followed by a fall, and the last rise stays open. An
  // unknown mode such as 7 counts nothing but is no error.
  struct Case {
    std::int32_t mode;
    std::vector<std::int32_t> values;
    std::uint32_t count;
  } cases[] = {
      {CStgyFuncCounter::kModeRise, {0, 1, 0, 1}, 2},
      {CStgyFuncCounter::kModeRise, {0, 2, 0}, 0},
      {CStgyFuncCounter::kModeRise, {1, 1, 1}, 0},  // no edge from the start value
      {CStgyFuncCounter::kModeFall, {1, 0, 1, 0, 0}, 2},
      {CStgyFuncCounter::kModeRiseThenFall, {0, 1, 0, 1, 0, 1}, 2},
      {CStgyFuncCounter::kModeRiseThenFall, {1, 0, 1}, 0},  // a fall without a rise before
      {CStgyFuncCounter::kModeFallThenRise, {1, 0, 1, 0, 1}, 2},
      {7, {0, 1, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    const std::int32_t source = data.AddInt(0);
    const std::int32_t count = data.AddInt(-1);
    auto counter = Counter(CByteArray(), CByteArray(), source, CStgyFuncCounter::kSourceEdges, count, c.mode, -1);
    for (std::int32_t v : c.values) {
      data.At(source).i = v;
      ASSERT_EQ(SCRIPT_OK, counter->Tick(context));
    }
    EXPECT_EQ(c.count, counter->GetCount());
    // The object started at -1, so the cases with no edges also prove that a count of 0 is
    // written.
    EXPECT_EQ(static_cast<std::int32_t>(c.count), data.At(count).i);
  }
}

// The count stays at the preset for one tick, and the following tick restarts it. The third pulse
// therefore gives 3 with the output on, then 0 with it off, and the fourth pulse begins again at
// 1.
TEST_F(StgyFuncTimerTest, CounterWithPresetAndResetRestartsAtThePreset) {
  const std::int32_t source = data.AddInt(0);
  const std::int32_t count = data.AddInt(-1);
  const std::int32_t output = data.AddInt(-1);
  auto counter = Counter(ConstExpr(0.0f), ConstExpr(3.0f), source, 1, count, CStgyFuncCounter::kModeRise, output);
  ASSERT_EQ(SCRIPT_OK, counter->Tick(context));  // sees the source at 0 first
  std::vector<std::int32_t> counts;
  std::vector<std::int32_t> outputs;
  for (int pulse = 0; pulse < 4; ++pulse) {
    for (std::int32_t v : {1, 0}) {
      data.At(source).i = v;
      ASSERT_EQ(SCRIPT_OK, counter->Tick(context));
      counts.push_back(data.At(count).i);
      outputs.push_back(data.At(output).i);
    }
  }
  EXPECT_EQ((std::vector<std::int32_t>{1, 1, 2, 2, 3, 0, 1, 1}), counts);
  EXPECT_EQ((std::vector<std::int32_t>{0, 0, 0, 0, 1, 0, 0, 0}), outputs);
}

// A source of -1 is no error. The tick returns SCRIPT_OK and still writes 0 over the output's
// initial -1.
TEST_F(StgyFuncTimerTest, CounterWithoutSourceOrPresetKeepsItsOutputOff) {
  const std::int32_t output = data.AddInt(-1);
  auto noSource = Counter(CByteArray(), ConstExpr(1.0f), -1, 1, -1, 2, output);
  ASSERT_EQ(SCRIPT_OK, noSource->Tick(context));
  EXPECT_EQ(0, data.At(output).i);
}

// Both counters read the same event, and the reset expression is their only difference. Even one
// that yields 0 brings in the limit, while the counter without it goes on to 65,540.
TEST_F(StgyFuncTimerTest, CounterHeldByAResetConditionStopsAt65535) {
  const std::int32_t source = data.AddEvent("");
  auto held = Counter(ConstExpr(0.0f), CByteArray(), source, CStgyFuncCounter::kSourceEvents, -1, 1, -1);
  auto free = Counter(CByteArray(), CByteArray(), source, CStgyFuncCounter::kSourceEvents, -1, 1, -1);
  for (int i = 0; i < 65540; ++i) {
    ++data.extra[source].changeCount;
    ASSERT_EQ(SCRIPT_OK, held->Tick(context));
    ASSERT_EQ(SCRIPT_OK, free->Tick(context));
  }
  EXPECT_EQ(CStgyFuncCounter::kMaxHeldCount, held->GetCount());
  EXPECT_EQ(65540u, free->GetCount());
}

// Alarm counting needs mode 0 and active alarm bits. Once bits are set, a change of the object's
// alarm count adds one: 3 is counted, the repeated 3 is not, and 4 makes the total 2.
TEST_F(StgyFuncTimerTest, CounterOfAlarmsAndEvents) {
  const std::int32_t level = data.AddInt(0);
  data.SetAlarm(level, 0);
  auto alarms = Counter(CByteArray(), CByteArray(), level, CStgyFuncCounter::kSourceAlarms, -1, 0, -1);
  auto wrongMode = Counter(CByteArray(), CByteArray(), level, CStgyFuncCounter::kSourceAlarms, -1, 1, -1);
  ASSERT_EQ(SCRIPT_OK, alarms->Tick(context));
  EXPECT_EQ(0u, alarms->GetCount());  // no alarm bits
  data.SetAlarm(level, 4);
  data.extra[level].alarmCount = 3;
  ASSERT_EQ(SCRIPT_OK, alarms->Tick(context));
  ASSERT_EQ(SCRIPT_OK, alarms->Tick(context));
  data.extra[level].alarmCount = 4;
  ASSERT_EQ(SCRIPT_OK, alarms->Tick(context));
  ASSERT_EQ(SCRIPT_OK, wrongMode->Tick(context));
  EXPECT_EQ(2u, alarms->GetCount());
  EXPECT_EQ(0u, wrongMode->GetCount());

  const std::int32_t event = data.AddEvent("x");
  auto events = Counter(CByteArray(), CByteArray(), event, CStgyFuncCounter::kSourceEvents, -1, 1, -1);
  ASSERT_EQ(SCRIPT_OK, events->Tick(context));  // the first look counts the counter it finds
  ASSERT_EQ(SCRIPT_OK, events->Tick(context));
  data.SetEvent(event, "y");
  ASSERT_EQ(SCRIPT_OK, events->Tick(context));
  EXPECT_EQ(2u, events->GetCount());

  // Object 99 does not exist, and the failed read ends the tick with code 2.
  auto badSource = Counter(CByteArray(), CByteArray(), 99, CStgyFuncCounter::kSourceEdges, -1, 2, -1);
  EXPECT_EQ(2u, badSource->Tick(context));
}

TEST_F(StgyFuncTimerTest, CountFallsBackToAFloatObject) {
  const std::int32_t source = data.AddInt(0);
  const std::int32_t count = data.AddFloat(0.0f);
  auto counter = Counter(CByteArray(), CByteArray(), source, 1, count, CStgyFuncCounter::kModeRise, -1);
  // Takes 0 as the start value. Without this tick the 1 below would be the start value and no rise
  // would be seen.
  ASSERT_EQ(SCRIPT_OK, counter->Tick(context));
  data.At(source).i = 1;
  ASSERT_EQ(SCRIPT_OK, counter->Tick(context));
  EXPECT_FLOAT_EQ(1.0f, data.At(count).f);
}

// The base fixture empties both global lists beforehand, so the sizes are exact. Objects join
// their list on loading and leave it in their destructors, which means the lists hold no dead
// pointers after the resets.
TEST_F(StgyFuncTimerTest, ListsTickTheirObjectsAndLoseThemWhenDestroyed) {
  const std::int32_t source = data.AddEvent("");
  auto timer = Timer(ConstExpr(10.0f), CByteArray(), ConstExpr(0.0f), -1, -1);
  auto counter = Counter(CByteArray(), CByteArray(), source, CStgyFuncCounter::kSourceEvents, -1, 1, -1);
  ASSERT_EQ(1, g_TimerFuncs.GetSize());
  ASSERT_EQ(1, g_CounterFuncs.GetSize());
  clock.Advance(300);
  g_TimerFuncs.TickAll(context);
  g_CounterFuncs.TickAll(context);
  EXPECT_EQ(300u, timer->GetElapsedMs());
  EXPECT_EQ(1u, counter->GetCount());
  timer.reset();
  counter.reset();
  EXPECT_EQ(0, g_TimerFuncs.GetSize());
  EXPECT_EQ(0, g_CounterFuncs.GetSize());
  g_TimerFuncs.TickAll(context);  // nothing left to touch
}

// A tick function that notices when two of its ticks overlap.
class OverlapProbe final : public CStgyTickFunc {
public:
  explicit OverlapProbe(CStgyTickList& list) { JoinList(list); }
  // Leaves the list here, while the probe's members and its DoTick still exist. Left to a base
  // class destructor, a walk on another thread could call into an object that is already partly
  // gone.
  ~OverlapProbe() override { LeaveList(); }
  std::atomic<int> overlaps{0};
  std::atomic<int> ticks{0};

protected:
  ScriptResult DoTick(const CStrategyContext&) override {
    // exchange returns the previous value, so true means that another thread is inside at this
    // moment.
    if (inside.exchange(true)) ++overlaps;
    // Keeps the tick open for a while, which gives an overlap a real chance to happen.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    inside = false;
    ++ticks;
    return SCRIPT_OK;
  }

private:
  std::atomic<bool> inside{false};
};

// One thread ticks through the list and the other calls Tick directly, so the exclusion has to sit
// in the object's tick and not just in the list walk. The total of 600 also shows that a tick
// meeting a busy object waits instead of being dropped.
TEST(StgyTickListTest, TicksOfOneObjectNeverOverlap) {
  CStrategyContext context;
  CStgyTickList list;
  OverlapProbe probe(list);
  std::thread walker([&] {
    for (int i = 0; i < 300; ++i) list.TickAll(context);
  });
  std::thread direct([&] {
    for (int i = 0; i < 300; ++i) probe.Tick(context);
  });
  walker.join();
  direct.join();
  EXPECT_EQ(0, probe.overlaps.load());
  EXPECT_EQ(600, probe.ticks.load());
}

TEST(StgyTickListTest, AnObjectDestroyedWhileItsListIsWalkedLeavesItFirst) {
  CStrategyContext context;
  CStgyTickList list;
  auto probe = std::make_unique<OverlapProbe>(list);
  std::atomic<bool> stop{false};
  std::thread walker([&] {
    while (!stop) list.TickAll(context);
  });
  while (probe->ticks < 20) std::this_thread::yield();
  probe.reset();  // waits for the walk that may be ticking it
  EXPECT_EQ(0, list.GetSize());
  // Set only after the reset, so that the object is destroyed while the walker is still running.
  stop = true;
  walker.join();
}

}  // namespace
