// Automatic data-save records, the once-a-second threads and the
// periodic-call threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Exceptions.h"
#include "script/AutoSaveTimes.h"
#include "script/AutoTaskInfo.h"
#include "script/ScriptFlags.h"
#include "script/ThreadAutoTask.h"
#include "script/ThreadAutoTaskOnSecond.h"
#include "ThreadTestSupport.h"

namespace {

constexpr DWORD kEndMs = 5000;  // generous bound; a correct stop takes a few ms

class AutoTaskTest : public ::testing::Test {
protected:
  AutoTaskTest() : clock(1700000000, 0, 1000), scoped(clock) {
    g_AutoTaskInfos.clear();
    g_tmSecondTick = 0;
    g_bStopScripts = 0;
  }
  ~AutoTaskTest() override {
    g_AutoTaskInfos.clear();
    g_bStopScripts = 0;
  }
  FakeClock clock;
  ScopedClockForTests scoped;
  FakeRunThreadHost host;
};

TEST_F(AutoTaskTest, StoragePeriodIsTruncatedAndBadValuesMeanNoSaving) {
  struct Case {
    double period;
    std::int32_t seconds;
    bool periodic;
  };
  const Case cases[] = {{10.9, 10, true}, {1.0, 1, true}, {0.99, 0, false}, {0.0, 0, false},
                        {-3.5, 0, false}, {std::nan(""), 0, false}, {1e12, 0, false}};
  for (const Case& c : cases) {
    CAutoTaskInfo info(7, c.period);
    info.Init();
    EXPECT_EQ(info.PeriodSeconds(), c.seconds) << c.period;
    EXPECT_EQ(info.IsPeriodic(), c.periodic) << c.period;
  }
}

TEST_F(AutoTaskTest, PeriodTenSavesEveryTenSecondsOfTheSecondClock) {
  g_tmSecondTick = 1000;
  CAutoTaskInfo info(42, 10.0);
  info.Init();
  EXPECT_EQ(info.LastSave(), 1000);
  int saves = 0;
  for (std::int64_t t = 1001; t <= 1025; ++t) {
    g_tmSecondTick = t;
    info.Evaluate(host, t - 1);
    if (t == 1009) {
      EXPECT_TRUE(host.Saved().empty());
    }
    if (t == 1010 || t == 1020) ++saves;
    EXPECT_EQ(static_cast<int>(host.Saved().size()), saves) << t;
  }
  EXPECT_EQ(info.LastSave(), 1020);
  EXPECT_EQ(host.Saved(), (std::vector<std::int32_t>{42, 42}));
}

TEST_F(AutoTaskTest, PeriodZeroAndUninitialisedRecordsNeverSave) {
  CAutoTaskInfo never(1, 0.0);
  never.Init();
  CAutoTaskInfo notInit(2, 5.0);
  for (std::int64_t t = 0; t < 100; t += 7) {
    g_tmSecondTick = t;
    never.Evaluate(host, t - 7);
    notInit.Evaluate(host, t - 7);
  }
  EXPECT_TRUE(host.Saved().empty());
}

TEST_F(AutoTaskTest, SecondPassInModeZeroStampsNowAndEvaluatesRecordsInOrder) {
  g_AutoTaskInfos.emplace_back(5, 2.0);
  g_AutoTaskInfos.emplace_back(6, 3.0);
  CThreadAutoTaskOnSecond t(host);
  t.m_bAutoDelete = FALSE;
  t.SetMode(CThreadAutoTaskOnSecond::kAutoSave);
  ASSERT_TRUE(t.InitInstance());  // the set-up, run here on the test thread
  EXPECT_EQ(g_tmSecondTick.load(), 1) << "the steady count: 1000 ms";
  EXPECT_EQ(host.timedInit.load(), 1);
  for (int s = 0; s < 3; ++s) {
    clock.Advance(1000);
    t.OnSecond();
  }
  EXPECT_EQ(g_tmSecondTick.load(), 4);
  EXPECT_EQ(host.Saved(), (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(host.timedRuns.load(), 0);
}

TEST_F(AutoTaskTest, SetLastSaveTimeMovesTheFirstRecordOfTheIdAndDelaysItsNextSave) {
  // The calendar reads 1700000000 and the steady count 1000 s.
  clock.Advance(999000);
  g_tmSecondTick = GetSteadySeconds();
  ASSERT_EQ(g_tmSecondTick.load(), 1000);
  g_AutoTaskInfos.emplace_back(5, 10.0);
  g_AutoTaskInfos.emplace_back(5, 10.0);
  g_AutoTaskInfos.emplace_back(6, 10.0);
  for (CAutoTaskInfo& info : g_AutoTaskInfos) info.Init();
  CAutoSaveTimesOnRecords times;
  times.SetLastSaveTime(5, GetClockSeconds() + 8);  // a calendar time 8 s ahead
  times.SetLastSaveTime(99, 5000);  // no record: nothing changes
  EXPECT_EQ(g_AutoTaskInfos[0].LastSave(), 1008);
  EXPECT_EQ(g_AutoTaskInfos[1].LastSave(), 1000);
  EXPECT_EQ(g_AutoTaskInfos[2].LastSave(), 1000);
  g_tmSecondTick = 1010;
  for (CAutoTaskInfo& info : g_AutoTaskInfos) info.Evaluate(host, 1009);
  EXPECT_EQ(host.Saved(), (std::vector<std::int32_t>{5, 6}));  // the second 5 and 6, not the first
  g_tmSecondTick = 1018;
  for (CAutoTaskInfo& info : g_AutoTaskInfos) info.Evaluate(host, 1017);
  EXPECT_EQ(host.Saved(), (std::vector<std::int32_t>{5, 6, 5}));
}

// The once-a-second thread saves on the steady count: a calendar clock set
// back an hour, forth a day, back ten minutes keeps every period, with no
// hold-up and no extra save at a step. Each step is taken between passes.
TEST_F(AutoTaskTest, TimedSavingKeepsItsPeriodsWhenTheCalendarClockStepsBackAndForth) {
  g_AutoTaskInfos.emplace_back(1, 1.0);
  g_AutoTaskInfos.emplace_back(2, 10.0);
  CThreadAutoTaskOnSecond t(host);
  t.SetMode(CThreadAutoTaskOnSecond::kAutoSave);
  ASSERT_TRUE(t.InitInstance());
  const std::int64_t steps[] = {-3600, 86400, -600, -86400};
  std::vector<std::int32_t> expected;
  int pass = 0;
  auto seconds = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1000);
      t.OnSecond();
      ++pass;
      expected.push_back(1);
      if (pass % 10 == 0) expected.push_back(2);
      ASSERT_EQ(host.Saved(), expected) << "pass " << pass;
    }
  };
  seconds(15);
  for (std::int64_t step : steps) {
    clock.SetNow(GetClockSeconds() + step, GetClockTime().milliseconds);
    seconds(25);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(pass, 115);
}

// A pass held up under load (here 25 s) makes up every period that ended
// since the pass before it: each record carries the calendar time its period
// ended (the values are those of the moment it is made), the latest one is
// saved as on time, and the periods go on from the last period's end.
TEST_F(AutoTaskTest, ALatePassMakesUpThePeriodsThatEndedSinceThePassBefore) {
  using Stamp = FakeRunThreadHost::Stamp;
  constexpr std::int64_t kT0 = 1700000000;  // the calendar at steady second 1
  g_AutoTaskInfos.emplace_back(1, 1.0);
  g_AutoTaskInfos.emplace_back(2, 10.0);
  CThreadAutoTaskOnSecond t(host);
  t.SetMode(CThreadAutoTaskOnSecond::kAutoSave);
  ASSERT_TRUE(t.InitInstance());
  std::vector<Stamp> expected;
  for (int s = 2; s <= 10; ++s) {
    clock.Advance(1000);
    t.OnSecond();
    expected.push_back(Stamp{1, -1, -1});
  }
  ASSERT_EQ(host.Stamps(), expected);
  // The next pass comes at steady 35.3 s instead of 11.
  clock.Advance(25300);
  testing::internal::CaptureStderr();
  t.OnSecond();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing was lost";
  for (std::int64_t end = 11; end <= 34; ++end) expected.push_back(Stamp{1, kT0 + end - 1, 0});
  expected.push_back(Stamp{1, -1, -1});
  expected.push_back(Stamp{2, kT0 + 10, 0});
  expected.push_back(Stamp{2, kT0 + 20, 0});
  expected.push_back(Stamp{2, -1, -1});
  ASSERT_EQ(host.Stamps(), expected);
  EXPECT_EQ(g_AutoTaskInfos[0].LastSave(), 35);
  EXPECT_EQ(g_AutoTaskInfos[1].LastSave(), 31) << "the third period ended at 31";
  // On time again: the 10-s record keeps its periods, due at 41, not 45.
  for (int s = 36; s <= 45; ++s) {
    clock.Advance(1000);
    t.OnSecond();
    expected.push_back(Stamp{1, -1, -1});
    if (s == 41) expected.push_back(Stamp{2, -1, -1});
  }
  EXPECT_EQ(host.Stamps(), expected);
}

// A last save that a script set a day back is one save now, not a day of
// made-up records; the periods then count from that time.
TEST_F(AutoTaskTest, ALastSaveSetFarBackGivesOneSaveNotAFlood) {
  clock.Advance(999000);
  g_tmSecondTick = GetSteadySeconds();
  CAutoTaskInfo info(3, 10.0);
  info.Init();
  info.SetLastSaveCalendarTime(GetClockSeconds() - 86400 - 4);
  clock.Advance(1000);
  g_tmSecondTick = GetSteadySeconds();
  EXPECT_EQ(info.Evaluate(host, 1000), 0);
  EXPECT_EQ(host.Stamps(), (std::vector<FakeRunThreadHost::Stamp>{{3, -1, -1}}));
  EXPECT_EQ(info.LastSave(), 1001 - 5) << "the period ended 5 s ago";
  clock.Advance(4000);
  g_tmSecondTick = GetSteadySeconds();
  info.Evaluate(host, 1004);
  EXPECT_EQ(host.Saved().size(), 1u);
  clock.Advance(1000);
  g_tmSecondTick = GetSteadySeconds();
  info.Evaluate(host, 1005);
  EXPECT_EQ(host.Saved().size(), 2u);
}

// A pass held up longer than a pass makes up (a suspended machine) makes up
// the latest periods and says how many have no record.
TEST_F(AutoTaskTest, APassHeldUpLongerThanItMakesUpSaysWhatHasNoRecord) {
  g_AutoTaskInfos.emplace_back(7, 1.0);
  CThreadAutoTaskOnSecond t(host);
  t.SetMode(CThreadAutoTaskOnSecond::kAutoSave);
  ASSERT_TRUE(t.InitInstance());
  clock.Advance(100000);
  testing::internal::CaptureStderr();
  t.OnSecond();
  const std::string said = testing::internal::GetCapturedStderr();
  const std::vector<FakeRunThreadHost::Stamp> stamps = host.Stamps();
  ASSERT_EQ(stamps.size(), static_cast<size_t>(CAutoTaskInfo::kMaxMadeUpPeriods + 1));
  EXPECT_EQ(stamps.front().seconds, 1700000000 + 100 - CAutoTaskInfo::kMaxMadeUpPeriods) << "the latest are made up";
  EXPECT_EQ(stamps.back().seconds, -1);
  EXPECT_NE(said.find("the timed saving was held up for 100 s: 39 periods of the saved groups have no record"),
            std::string::npos)
      << said;
  EXPECT_EQ(g_AutoTaskInfos[0].LastSave(), 101);
}

TEST_F(AutoTaskTest, SecondPassDoesNothingWhileScriptsStop) {
  g_AutoTaskInfos.emplace_back(5, 1.0);
  CThreadAutoTaskOnSecond timed(host);
  CThreadAutoTaskOnSecond saves(host);
  saves.SetMode(CThreadAutoTaskOnSecond::kAutoSave);
  saves.InitInstance();
  g_bStopScripts = 1;
  clock.Advance(5000);
  timed.OnSecond();
  saves.OnSecond();
  EXPECT_EQ(host.timedRuns.load(), 0);
  EXPECT_TRUE(host.Saved().empty());
  g_bStopScripts = 0;
  timed.OnSecond();
  saves.OnSecond();
  EXPECT_EQ(host.timedRuns.load(), 1);
  EXPECT_EQ(host.Saved(), (std::vector<std::int32_t>{5}));
}

TEST_F(AutoTaskTest, SecondThreadEndsAtOnceOnStopAndSignalsTheApplication) {
  auto t = std::make_unique<CThreadAutoTaskOnSecond>(host);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(host.initEvent.Wait(kEndMs), WAIT_OBJECT_0);
  t->SignalStop();
  EXPECT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(host.done.load(), 1);
}

TEST_F(AutoTaskTest, StopSignalledBeforeTheThreadBeginsIsNotLost) {
  auto t = std::make_unique<CThreadAutoTaskOnSecond>(host);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread(CREATE_SUSPENDED));
  t->SignalStop();
  t->ResumeThread();
  EXPECT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(host.timedRuns.load(), 0);
}

// State of the periodic functions below (plain functions have no context).
std::atomic<int> g_calls{0};
CEvent* g_threeCalls = nullptr;

void CountCall() {
  if (++g_calls == 3 && g_threeCalls != nullptr) g_threeCalls->SetEvent();
}
void ThrowingCall() {
  ++g_calls;
  throw CFileException(CFileException::hardIO);
}

class PeriodicCallTest : public ::testing::Test {
protected:
  PeriodicCallTest() { g_calls = 0; }
  ~PeriodicCallTest() override { g_threeCalls = nullptr; }
  std::unique_ptr<CThreadAutoTask> Make(CThreadAutoTask::Function f, DWORD period) {
    auto t = std::make_unique<CThreadAutoTask>(&host);
    t->m_bAutoDelete = FALSE;
    t->SetFunction(f);
    t->SetPeriod(period);
    return t;
  }
  FakeRunThreadHost host;
};

TEST_F(PeriodicCallTest, CallsTheFunctionEachPeriodUntilStopped) {
  CEvent three(FALSE, TRUE);
  g_threeCalls = &three;
  auto t = Make(&CountCall, 1);
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(three.Wait(kEndMs), WAIT_OBJECT_0);
  t->SignalStop();
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  const int after = g_calls.load();
  EXPECT_GE(after, 3);
  EXPECT_EQ(host.periodicAdded.load(), 1);
  EXPECT_EQ(host.done.load(), 1);
  EXPECT_EQ(g_calls.load(), after);
}

TEST_F(PeriodicCallTest, WithoutAFunctionTheThreadEndsWithoutJoiningTheList) {
  auto t = Make(nullptr, 1);
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(host.periodicAdded.load(), 0);
  EXPECT_EQ(host.done.load(), 1);
}

TEST_F(PeriodicCallTest, APlatformExceptionFromTheFunctionStopsTheCalls) {
  auto t = Make(&ThrowingCall, 1);
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);  // ended without a stop
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_EQ(host.done.load(), 1);
}

TEST_F(PeriodicCallTest, ALongPeriodStillEndsAtOnceOnStop) {
  auto t = Make(&CountCall, 275892);
  ASSERT_TRUE(t->CreateThread());
  t->SignalStop();
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(g_calls.load(), 0);
}

TEST_F(PeriodicCallTest, EndByForceEndsAThreadWhoseStopEventWasNeverSet) {
  CEvent three(FALSE, TRUE);
  g_threeCalls = &three;
  auto t = Make(&CountCall, 1);
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(three.Wait(kEndMs), WAIT_OBJECT_0);  // the loop is running
  EXPECT_TRUE(t->EndByForce(kEndMs));
  EXPECT_EQ(host.done.load(), 1);
}

}  // namespace
