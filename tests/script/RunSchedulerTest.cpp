// The run scheduler: the order of a run start and stop, the strategy pool,
// start and exit strategies, cyclic threads, scans, and the bounded stop of
// threads that loop or will not end.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "os/Thread.h"
#include "script/RunScheduler.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/ThreadStrategy.h"
#include "script/ThreadTimer.h"
#include "script/Trigger.h"
#include "RunSchedulerTestSupport.h"
#include "support/FailingThreadStarter.h"
#include "support/ScopedTempDir.h"

namespace {

std::string Hex(UINT value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// A collection thread as the device side makes it: its initialisation tells
// the host and waits for the device start's resume; WM_CLOSE ends it.
class FakeCollectThread final : public CWinThread {
public:
  FakeCollectThread(RunTrace& trace, IRunThreadHost& host, int index) : m_trace(trace), m_host(host), m_index(index) {
    m_bAutoDelete = FALSE;
  }
  BOOL InitInstance() override {
    m_trace.Add("collect.init " + std::to_string(m_index));
    m_host.SignalThreadDone(this);
    SuspendThread();
    m_trace.Add("collect.run " + std::to_string(m_index));
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != WM_CLOSE) return FALSE;
    PostQuitMessage(0);
    return TRUE;
  }
  int ExitInstance() override {
    m_host.SignalThreadDone(this);
    return CWinThread::ExitInstance();
  }

private:
  RunTrace& m_trace;
  IRunThreadHost& m_host;
  int m_index;
};

class FakeDeviceDoc final : public IRunDeviceDoc {
public:
  FakeDeviceDoc(RunTrace& trace, int devices, bool loads) : m_trace(trace), m_devices(devices), m_loads(loads) {}
  bool LoadDevices() override {
    m_trace.Add("dev.load");
    return m_loads;
  }
  int GetTopDeviceCount() const override { return m_devices; }
  CWinThread* CreateCollectThread(int index, IRunThreadHost& host) override {
    auto thread = std::make_unique<FakeCollectThread>(m_trace, host, index);
    if (!thread->CreateThread(CREATE_SUSPENDED, 0, host.GetThreadStarter())) return nullptr;
    thread->SetThreadPriority(THREAD_PRIORITY_HIGHEST);
    m_threads.push_back(std::move(thread));
    return m_threads.back().get();
  }
  void StopDevices() override {
    m_trace.Add("dev.stop");
    for (auto& thread : m_threads) thread->PostThreadMessage(WM_CLOSE, 0, 0);
    // As the device document's stop does: a thread of a start that failed
    // still waits in its initialisation.
    for (auto& thread : m_threads) thread->ResumeThread();
    for (auto& thread : m_threads) thread->WaitForEnd(INFINITE);
    m_threads.clear();
  }

private:
  RunTrace& m_trace;
  int m_devices;
  bool m_loads;
  std::vector<std::unique_ptr<FakeCollectThread>> m_threads;
};

class FakeControlDoc final : public IRunControlDoc {
public:
  std::int32_t GetStartWindow() const override { return startWindow; }
  std::int32_t GetStartWindowTime() const override { return startTime; }
  std::int32_t GetRefreshPeriod() const override { return refresh; }
  void SetRefreshPeriod(std::int32_t ms) override { refresh = ms; }
  std::int32_t GetBlinkPeriod(int which) const override { return blink[which]; }
  void SetBlinkPeriod(int which, std::int32_t ms) override { blink[which] = ms; }

  std::int32_t startWindow = 0;
  std::int32_t startTime = -1;
  std::int32_t refresh = 100;
  std::int32_t blink[3] = {500, 500, 500};
};

std::atomic<int> g_delayedCalls{0};
void DelayedAssignments() { ++g_delayedCalls; }
std::atomic<int> g_planTicks{0};
void PlanTick() { ++g_planTicks; }

class FakePlanManager final : public IPlanRunManager {
public:
  explicit FakePlanManager(RunTrace& trace) : m_trace(trace) {}
  std::int32_t Start(CRunScheduler& scheduler) override {
    m_trace.Add("plan.start");
    scheduler.StartPeriodicCall(&PlanTick, 100, THREAD_PRIORITY_NORMAL);
    return 1;
  }
  void Stop() override { m_trace.Add("plan.stop"); }

private:
  RunTrace& m_trace;
};

class FakeSchedulerHost final : public IRunSchedulerHost {
public:
  FakeSchedulerHost(RunTrace& trace, const CStrategyContext& context) : m_trace(trace), m_context(context) {}

  std::unique_ptr<IRunControlDoc> LoadControlDocument() override {
    m_trace.Add("ctrl.load");
    if (!hasControlDoc) return nullptr;
    auto doc = std::make_unique<FakeControlDoc>(control);
    return doc;
  }
  std::unique_ptr<IRunDeviceDoc> CreateDeviceDocument() override {
    m_trace.Add("dev.create");
    return std::make_unique<FakeDeviceDoc>(m_trace, devices, devicesLoad);
  }
  std::unique_ptr<IPlanRunManager> CreatePlanRunManager() override { return std::make_unique<FakePlanManager>(m_trace); }
  void ReadStorageEntry(const char* name, CByteArray& out) override {
    m_trace.Add(std::string("read ") + name);
    if (std::string(name) == "VEXO_STGY") out = ToArray(entry);
  }
  bool HasUserWindow(std::int32_t window) override { return windows.count(window) != 0; }
  std::int32_t GetShownStartWindow() override { return shownStartWindow; }
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
    m_trace.Add("post " + Hex(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
  }
  void SetMainWindowTimer(UINT_PTR id, UINT elapseMs, TIMERPROC callback) override {
    m_trace.Add("timer " + std::to_string(id) + " " + std::to_string(elapseMs) + (callback ? " cb" : ""));
  }
  void KillMainWindowTimer(UINT_PTR id) override { m_trace.Add("kill " + std::to_string(id)); }
  void StartAnimationClock(const IRunControlDoc& doc) override {
    if (animationOutOfMemory) throw std::bad_alloc();
    m_trace.Add("anim.start " + std::to_string(doc.GetRefreshPeriod()) + " " + std::to_string(doc.GetBlinkPeriod(0)) +
                " " + std::to_string(doc.GetBlinkPeriod(1)) + " " + std::to_string(doc.GetBlinkPeriod(2)));
  }
  void StopAnimationClock() override { m_trace.Add("anim.stop"); }
  void KickAnimationClock() override {
    ++kicks;
    g_evtViewPassDone.SetEvent();
  }
  void SignalThreadDone(CWinThread*) override { ++signals; }
  void RunThreadAndWait(CWinThread* thread, int timeoutMs) override {
    thread->ResumeThread();
    const int limit = timeoutMs < 0 ? waitCapMs : std::min(timeoutMs, waitCapMs);
    WaitUntil([&] { return thread->HasEnded(); }, limit);
    // What a message handled inside the application's wait would do.
    if (duringWait) duringWait();
  }
  void ReportThreadNotEnded(const char* what) override { m_trace.Add(std::string("not-ended ") + what); }
  void ReportRunNotStarted(const CRunStartFailure& failure) override {
    m_trace.Add("not-started " + DescribeRunStartFailure(failure));
    failures.push_back(failure);
  }
  PeriodicCallFunction GetDelayedAssignmentCall() override { return &DelayedAssignments; }
  void SetDataCentreStopEvent() override { m_trace.Add("dc.stop-event"); }
  void ResetScriptEvents() override { m_trace.Add("dc.reset-events"); }
  void OnSecondTick() override { ++secondTicks; }
  CStrategyContext GetStrategyContext() override { return m_context; }
  IStgyRightsCheck* GetRightsCheck() override { return nullptr; }

  StgyByteVector entry;
  bool hasControlDoc = true;
  FakeControlDoc control;
  int devices = 2;
  bool devicesLoad = true;
  std::set<std::int32_t> windows;
  std::int32_t shownStartWindow = 0;
  int waitCapMs = 10000;
  std::function<void()> duringWait;
  bool animationOutOfMemory = false;
  std::atomic<int> kicks{0};
  std::atomic<int> signals{0};
  std::atomic<int> secondTicks{0};
  std::vector<CRunStartFailure> failures;

private:
  RunTrace& m_trace;
  const CStrategyContext& m_context;
};

int CountThreads() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

class RunSchedulerTest : public ::testing::Test, public StrategyEngineFixture {
protected:
  RunSchedulerTest() : host(trace, context), scheduler(host, starter) {
    g_bStopScripts = 0;
    g_bStopDevices = 0;
    g_pRunScheduler = &scheduler;
    CRunScheduler::StopTimeouts t;
    t.threadMs = 3000;
    t.exitStrategyMs = 3000;
    scheduler.SetStopTimeouts(t);
  }
  ~RunSchedulerTest() override {
    probe.gate.SetEvent();
    if (scheduler.IsRunning()) scheduler.StopRun();
    g_pRunScheduler = nullptr;
    g_bStopScripts = 0;
  }

  // Three blocks so that start and exit strategies run; the third is enabled.
  void UseImage(StrategyImageWriter& image) { host.entry = image.Build(); }
  // Block 1 waits at the gate whatever the flags say; no devices.
  void UseStubbornBlock() {
    StrategyImageWriter image;
    image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeStubbornGate, 1)));
    image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 2)));
    image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
    UseImage(image);
    host.devices = 0;
  }

  FakeSchedulerHost host;
  // Starts every thread until a test makes one fail.
  CFailingThreadStarter starter;
  CRunScheduler scheduler;
};

// Positions of the lines in the trace; each must exist.
std::vector<int> Positions(const RunTrace& trace, const std::vector<std::string>& lines) {
  std::vector<int> out;
  for (const std::string& line : lines) {
    out.push_back(trace.First(line));
    EXPECT_GE(out.back(), 0) << "missing: " << line;
  }
  return out;
}

void ExpectInOrder(const RunTrace& trace, const std::vector<std::string>& lines) {
  const std::vector<int> at = Positions(trace, lines);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_LT(at[i - 1], at[i]) << lines[i - 1] << " before " << lines[i];
  }
}

TEST_F(RunSchedulerTest, AStartAndStopFollowTheirStepOrder) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 100)));  // start strategy
  image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 200)));  // cyclic, index 1
  image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 300)));  // exit strategy
  image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
  image.AddTrigger(stgyimg::TriggerLoop(TriggerFor(STGY_KIND_LOOP, 2), CyclicEvery(5)));
  image.AddTrigger(stgyimg::TriggerEnd(TriggerFor(STGY_KIND_EXIT, 3)));
  UseImage(image);
  host.windows = {4};
  host.control.startWindow = 4;
  host.control.startTime = 3;
  host.control.refresh = 20;
  host.control.blink[1] = 99;

  g_planTicks = 0;
  ASSERT_EQ(1, scheduler.StartRun());
  // The collection threads go on once every one of them is set up.
  ASSERT_TRUE(WaitUntil([&] {
    return trace.Count("run 200") >= 2 && g_planTicks > 0 && trace.Count("collect.run 0") == 1 &&
           trace.Count("collect.run 1") == 1;
  }));
  EXPECT_EQ(3, scheduler.GetPeriodicCallCount());  // set-point tick, delayed assignments, keep-alive
  // A cyclic period of 5 ms is raised to 10.
  EXPECT_EQ(10, g_StrategyBlocks.GetAt(1)->GetPeriod());
  EXPECT_GT(host.kicks.load(), 0);
  scheduler.StopRun();

  ExpectInOrder(trace, {"plan.start", "dev.create", "dev.load", "read VEXO_STGY", "ctrl.load", "post 0x8001 4 1",
                        "timer 14342 3000 cb", "collect.init 0", "collect.init 1", "run 100",
                        "anim.start 50 500 100 500", "timer 3113 60000", "post 0x803D 0 0",
                        // the stop
                        "anim.stop", "dc.reset-events", "run 300", "dc.stop-event", "dev.stop", "plan.stop"});
  EXPECT_EQ(-1, trace.First("post 0x8011 0 0"));
  // Start strategies end before the cyclic threads start; exit strategies
  // run after they stopped.
  EXPECT_LT(trace.Last("run 100"), trace.First("run 200"));
  EXPECT_LT(trace.First("anim.start 50 500 100 500"), trace.First("run 200"));
  EXPECT_LT(trace.Last("run 200"), trace.First("run 300"));
  EXPECT_EQ(1, trace.Count("run 100"));
  EXPECT_EQ(1, trace.Count("run 300"));
  // Idle again.
  EXPECT_EQ(0, scheduler.GetPoolSize());
  EXPECT_EQ(0, scheduler.GetPeriodicCallCount());
  EXPECT_EQ(0, g_StrategyBlocks.GetSize());
  EXPECT_TRUE(scheduler.GetTriggerLists().all.empty());
  EXPECT_EQ(1, g_bStopScripts.load());
  EXPECT_EQ(1, g_bStopDevices.load());
}

TEST_F(RunSchedulerTest, WithoutAStartWindowTheStartUpListIsOpenedAfterTheDevices) {
  host.control.startWindow = 9;  // not in the window table
  host.control.startTime = 0;
  ASSERT_EQ(1, scheduler.StartRun());
  scheduler.StopRun();
  ExpectInOrder(trace, {"collect.init 1", "post 0x8011 0 0", "post 0x803D 0 0"});
  EXPECT_EQ(-1, trace.First("post 0x8001 9 1"));

  // A shown start window with display time 0 gets no timer.
  trace.Clear();
  host.windows = {9};
  ASSERT_EQ(1, scheduler.StartRun());
  scheduler.StopRun();
  EXPECT_GE(trace.First("post 0x8001 9 1"), 0);
  EXPECT_EQ(-1, trace.First("timer 14342 0 cb"));
  EXPECT_EQ(-1, trace.First("post 0x8011 0 0"));
}

TEST_F(RunSchedulerTest, AFailedDeviceLoadOrAMissingControlDocumentFailsTheStart) {
  host.devicesLoad = false;
  EXPECT_EQ(0, scheduler.StartRun());
  EXPECT_EQ(-1, trace.First("read VEXO_STGY"));
  scheduler.StopRun();
  EXPECT_EQ(0, scheduler.GetPeriodicCallCount());

  trace.Clear();
  host.devicesLoad = true;
  host.hasControlDoc = false;
  EXPECT_EQ(0, scheduler.StartRun());
  EXPECT_GE(trace.First("collect.init 0"), 0);
  EXPECT_EQ(-1, trace.First("anim.start 50 500 500 500"));
  scheduler.StopRun();
  EXPECT_GE(trace.First("dev.stop"), 0);
}

// A project with a thread of every kind a start makes; they are made in
// this order: the set-point manager's periodic call, the delayed
// assignments, the collection threads of devices 0 and 1, the device timer,
// start strategy 1, cyclic strategy 2, interrupt strategy 3, the two
// once-a-second threads and the keep-alive call.
class RunStartFailureTest : public RunSchedulerTest {
protected:
  void SetUp() override {
    StrategyImageWriter image;
    image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 100)));
    image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 200)));
    image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 300)));
    image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
    image.AddTrigger(stgyimg::TriggerLoop(TriggerFor(STGY_KIND_LOOP, 2), CyclicEvery(10)));
    image.AddTrigger(stgyimg::TriggerInterrupt(TriggerFor(STGY_KIND_INTERRUPT, 3), 1));
    UseImage(image);
    host.devices = 2;
  }
  static constexpr int kRunThreads = 11;
};

TEST_F(RunStartFailureTest, AThreadThatCannotBeMadeFailsTheStartWholeAndSaysWhichOne) {
  struct Case {
    int nth;
    RunPart part;
    std::int32_t index;
  };
  const Case cases[] = {
      {1, RunPart::kPeriodicCall, -1},      {2, RunPart::kDelayedAssignments, -1},
      {3, RunPart::kCollectThread, 0},      {4, RunPart::kCollectThread, 1},
      {5, RunPart::kDeviceTimer, -1},       {6, RunPart::kStartStrategy, 1},
      {7, RunPart::kCyclicStrategy, 2},     {8, RunPart::kInterruptStrategy, 3},
      {9, RunPart::kTimedStrategies, -1},   {10, RunPart::kTimedSaving, -1},
      {11, RunPart::kKeepAlive, -1},
  };
  // Sleeps return at once (the waits on threads and events stay real).
  FakeClock clock(1700000000, 0, 1000);
  ScopedClockForTests scoped(clock);
  const int before = CountThreads();
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.nth) + " fails");
    trace.Clear();
    host.failures.clear();
    starter.FailStart(c.nth, EAGAIN);
    EXPECT_EQ(0, scheduler.StartRun());
    // Told once, before the start returned; nothing after the failure was
    // made or begun.
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(c.part, host.failures[0].part);
    EXPECT_EQ(c.index, host.failures[0].index);
    EXPECT_EQ(EAGAIN, host.failures[0].error);
    EXPECT_EQ(c.nth, starter.Starts());
    EXPECT_EQ(-1, trace.First("post 0x803D 0 0"));
    // The caller's stop ends what was started: no thread is left. A thread
    // that has set its end event may still be leaving the kernel's list,
    // here or (one of the test before) when `before` was counted.
    scheduler.StopRun();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_EQ(0, scheduler.GetPoolSize());
    EXPECT_EQ(0, scheduler.GetPeriodicCallCount());
    EXPECT_EQ(0, scheduler.GetDetachedThreadCount());
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= before; })) << CountThreads();
  }
  // With its threads to be had the next start is whole.
  trace.Clear();
  starter.FailStart(0);
  ASSERT_EQ(1, scheduler.StartRun());
  EXPECT_EQ(kRunThreads, starter.Starts());
  EXPECT_GE(trace.First("post 0x803D 0 0"), 0);
  scheduler.StopRun();
  EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= before; })) << CountThreads();
}

TEST_F(RunStartFailureTest, MemoryThatCannotBeHadFailsTheStartAndTheRuntimeStays) {
  host.animationOutOfMemory = true;
  const int before = CountThreads();
  EXPECT_EQ(0, scheduler.StartRun());
  ASSERT_EQ(1u, host.failures.size());
  EXPECT_EQ(RunPart::kMemory, host.failures[0].part);
  EXPECT_EQ("memory for the run (out of memory)", DescribeRunStartFailure(host.failures[0]));
  // The threads made before the shortage are ended by the stop.
  EXPECT_GT(starter.Starts(), 0);
  EXPECT_EQ(-1, trace.First("post 0x803D 0 0"));
  scheduler.StopRun();
  EXPECT_EQ(0, scheduler.GetPeriodicCallCount());
  EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= before; })) << CountThreads();
}

TEST_F(RunSchedulerTest, StartAndExitStrategiesNeedAThirdEnabledBlock) {
  for (std::int32_t thirdEnabled : {0, 1}) {
    trace.Clear();
    StrategyImageWriter image;
    image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 100)));
    image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 200)));
    image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 300), thirdEnabled));
    image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
    image.AddTrigger(stgyimg::TriggerEnd(TriggerFor(STGY_KIND_EXIT, 2)));
    UseImage(image);
    ASSERT_EQ(1, scheduler.StartRun());
    scheduler.StopRun();
    EXPECT_EQ(thirdEnabled, trace.Count("run 100"));
    EXPECT_EQ(thirdEnabled, trace.Count("run 200"));
  }
}

// A project of only two blocks never runs its start and exit strategies,
// though both blocks are enabled and run when handed to the pool.
TEST_F(RunSchedulerTest, TwoBlocksRunNoStartOrExitStrategy) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 100)));
  image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 200)));
  image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
  image.AddTrigger(stgyimg::TriggerEnd(TriggerFor(STGY_KIND_EXIT, 2)));
  UseImage(image);
  ASSERT_EQ(1, scheduler.StartRun());
  ASSERT_EQ(2, g_StrategyBlocks.GetSize());
  ASSERT_EQ(1u, scheduler.GetTriggerLists().start.size());
  ASSERT_EQ(1u, scheduler.GetTriggerLists().exit.size());
  EXPECT_EQ(0, trace.Count("run 100"));
  scheduler.RunStrategy(0, nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 100") == 1 && scheduler.GetBusyPoolThreadCount() == 0; }));
  scheduler.StopRun();
  EXPECT_EQ(1, trace.Count("run 100"));
  EXPECT_EQ(0, trace.Count("run 200"));
}

class PoolTest : public RunSchedulerTest {
protected:
  void SetUp() override {
    StrategyImageWriter image;
    image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 1)));
    image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeGate, 2)));
    image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
    UseImage(image);
    host.devices = 0;
    ASSERT_EQ(1, scheduler.StartRun());
  }
};

TEST_F(PoolTest, AnIdleThreadIsReusedForTheNextRun) {
  scheduler.RunStrategy(0, nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 1") == 1 && scheduler.GetBusyPoolThreadCount() == 0; }));
  scheduler.RunStrategyByNumber(3);
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 3") == 1 && scheduler.GetBusyPoolThreadCount() == 0; }));
  EXPECT_EQ(0, scheduler.RunStrategyByName(CString("s1")));
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 1") == 2; }));
  EXPECT_EQ(1, scheduler.GetPoolSize());
  EXPECT_EQ(1, scheduler.RunStrategyByName(CString("none")));
  // A handed-over block's period reads 0.
  EXPECT_EQ(0, g_StrategyBlocks.GetAt(0)->GetPeriod());
}

TEST_F(PoolTest, ARunningStrategyIsSkippedUnlessForced) {
  scheduler.RunStrategy(1, nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate.load() == 1; }));
  scheduler.RunStrategy(1, nullptr, 0);
  scheduler.RunStrategyByNumber(2);
  EXPECT_EQ(1, scheduler.GetPoolSize());
  EXPECT_EQ(1, trace.Count("run 2"));
  // Forced (as alarm and event scans do): a second thread.
  scheduler.RunStrategy(1, nullptr, 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate.load() == 2; }));
  EXPECT_EQ(2, scheduler.GetPoolSize());
  EXPECT_EQ(2, scheduler.GetBusyPoolThreadCount());
  probe.gate.SetEvent();
  ASSERT_TRUE(WaitUntil([&] { return scheduler.GetBusyPoolThreadCount() == 0; }));
}

TEST_F(PoolTest, MoreThanTwentyBusyRunsOfOneTriggerNumberDropTheNext) {
  CTriggerUser trigger;
  trigger.m_number = 7;
  CTriggerUser other;
  other.m_number = 8;
  for (int i = 0; i < 20; ++i) scheduler.RunStrategy(1, &trigger, 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate.load() == 20; }));
  // With 20 busy the 21st still runs.
  scheduler.RunStrategy(1, &trigger, 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate.load() == 21; }));
  // With 21 busy a further run of that trigger number is dropped ...
  scheduler.RunStrategy(1, &trigger, 1);
  EXPECT_FALSE(WaitUntil([&] { return probe.atGate.load() > 21; }, 50));
  EXPECT_EQ(21, scheduler.GetPoolSize());
  // ... while another trigger number and a run without trigger still run.
  scheduler.RunStrategy(1, &other, 1);
  scheduler.RunStrategy(1, nullptr, 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate.load() == 23; }));
  EXPECT_EQ(23, scheduler.GetPoolSize());
  probe.gate.SetEvent();
  ASSERT_TRUE(WaitUntil([&] { return scheduler.GetBusyPoolThreadCount() == 0; }));
  probe.gate.ResetEvent();
  // Idle threads earlier in the list take the runs again, no new thread is
  // made; but once 21 threads before the idle ones are busy with the
  // trigger, the walk stops before it reaches them.
  for (int i = 0; i < 22; ++i) scheduler.RunStrategy(1, &trigger, 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate.load() == 21; }));
  EXPECT_FALSE(WaitUntil([&] { return probe.atGate.load() > 21; }, 50));
  EXPECT_EQ(23, scheduler.GetPoolSize());
  probe.gate.SetEvent();
}

TEST_F(RunSchedulerTest, ScansRunTheirTriggersStrategies) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 2)));
  image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
  image.AddTrigger(stgyimg::TriggerKey(TriggerFor(STGY_KIND_KEY, 2), 0x10041, 0));
  UseImage(image);
  host.devices = 0;
  ASSERT_EQ(1, scheduler.StartRun());
  EXPECT_EQ(0, scheduler.RunKeyStrategies(0x41));
  EXPECT_EQ(1, scheduler.RunKeyStrategies(0x10041));
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 2") == 1; }));
  // Disabled at run time: the block evaluates nothing.
  scheduler.EnableStrategy(2, 0);
  ASSERT_TRUE(WaitUntil([&] { return scheduler.GetBusyPoolThreadCount() == 0; }));
  EXPECT_EQ(1, scheduler.RunKeyStrategies(0x10041));
  ASSERT_TRUE(WaitUntil([&] { return scheduler.GetBusyPoolThreadCount() == 0; }));
  EXPECT_EQ(1, trace.Count("run 2"));
  int index = -1;
  EXPECT_TRUE(scheduler.FindStrategyIndex(3, index));
  EXPECT_EQ(2, index);
  EXPECT_FALSE(scheduler.FindStrategyIndex(4, index));
  EXPECT_EQ(-1, scheduler.NotifyServer(5));
}

TEST_F(RunSchedulerTest, SetStrategyPeriodReachesTheCyclicThreadUntilThePoolRanTheBlock) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 2)));
  image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
  image.AddTrigger(stgyimg::TriggerLoop(TriggerFor(STGY_KIND_LOOP, 1), CyclicEvery(60000)));
  UseImage(image);
  host.devices = 0;
  ASSERT_EQ(1, scheduler.StartRun());
  ASSERT_TRUE(WaitUntil([&] { return g_StrategyBlocks.GetAt(0)->GetTimerOwner() != 0; }));
  EXPECT_EQ(0, scheduler.SetStrategyPeriod(1, -1));
  EXPECT_EQ(0, scheduler.SetStrategyPeriod(2, 10));  // no cyclic trigger
  EXPECT_EQ(1, scheduler.SetStrategyPeriod(1, 5));
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 1") >= 2; }));
  // A forced pool run sets the period to 0: the change is refused then, and
  // the cyclic thread keeps its timer.
  scheduler.RunStrategy(0, nullptr, 1);
  EXPECT_EQ(0, g_StrategyBlocks.GetAt(0)->GetPeriod());
  EXPECT_EQ(0, scheduler.SetStrategyPeriod(1, 50));
  const int runs = trace.Count("run 1");
  EXPECT_TRUE(WaitUntil([&] { return trace.Count("run 1") >= runs + 2; }));
}

TEST_F(RunSchedulerTest, AStopEndsEndlessScriptsWithinBoundedTime) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, EndlessProgram(1)));  // pool
  image.AddBlock(ProgramBlock(2, EndlessProgram(2)));  // cyclic
  image.AddBlock(ProgramBlock(3, EndlessProgram(3)));  // exit strategy
  image.AddBlock(ProgramBlock(4, ProbeProgram(kProbeGate, 4)));  // waits at the gate
  image.AddTrigger(stgyimg::TriggerLoop(TriggerFor(STGY_KIND_LOOP, 2), CyclicEvery(10)));
  image.AddTrigger(stgyimg::TriggerEnd(TriggerFor(STGY_KIND_EXIT, 3)));
  UseImage(image);
  CRunScheduler::StopTimeouts t;
  t.threadMs = 3000;
  t.exitStrategyMs = 200;
  scheduler.SetStopTimeouts(t);
  ASSERT_EQ(1, scheduler.StartRun());
  scheduler.RunStrategy(0, nullptr, 0);
  scheduler.RunStrategy(3, nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 1") == 1 && trace.Count("run 2") == 1 && probe.atGate == 1; }));
  const int before = CountThreads();
  const auto start = std::chrono::steady_clock::now();
  scheduler.StopRun();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(ms.count(), 2500);
  EXPECT_EQ(1, trace.Count("run 3"));
  EXPECT_EQ(-1, trace.First("not-ended busy strategy thread"));
  EXPECT_EQ(0, scheduler.GetDetachedThreadCount());
  EXPECT_EQ(0, scheduler.GetPoolSize());
  EXPECT_LT(CountThreads(), before);
}

TEST_F(RunSchedulerTest, AThreadThatWillNotEndIsDetachedAndTheNextStartWaitsForIt) {
  UseStubbornBlock();
  CRunScheduler::StopTimeouts t;
  t.threadMs = 150;
  scheduler.SetStopTimeouts(t);
  ASSERT_EQ(1, scheduler.StartRun());
  scheduler.RunStrategy(0, nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate == 1; }));
  scheduler.StopRun();
  EXPECT_EQ(1, trace.Count("not-ended busy strategy thread"));
  EXPECT_EQ(1, scheduler.GetDetachedThreadCount());
  EXPECT_EQ(0, scheduler.GetPoolSize());
  // Its block is kept while it may still read it.
  EXPECT_EQ(3, g_StrategyBlocks.GetSize());
  EXPECT_FALSE(scheduler.IsRunning());

  // While it still runs, a new start waits the time-out and fails.
  trace.Clear();
  EXPECT_EQ(0, scheduler.StartRun());
  EXPECT_EQ(1, trace.Count("not-ended a thread of the previous run"));
  EXPECT_EQ(-1, trace.First("plan.start"));

  // Once it can end, the next start waits for it and goes ahead.
  probe.gate.SetEvent();
  EXPECT_EQ(1, scheduler.StartRun());
  EXPECT_EQ(0, scheduler.GetDetachedThreadCount());
  EXPECT_EQ(3, g_StrategyBlocks.GetSize());
  scheduler.StopRun();
  EXPECT_EQ(0, g_StrategyBlocks.GetSize());
}

// The scheduler itself goes while a strategy thread it gave up is still
// inside its block: the thread goes on with nothing of the scheduler and
// ends by itself (the address checks see no use of the freed scheduler).
TEST_F(RunSchedulerTest, TheSchedulerMayGoWhileAThreadItGaveUpStillRuns) {
  UseStubbornBlock();
  auto owner = std::make_unique<CRunScheduler>(host);
  g_pRunScheduler = owner.get();
  CRunScheduler::StopTimeouts t;
  t.threadMs = 100;
  owner->SetStopTimeouts(t);
  ASSERT_EQ(1, owner->StartRun());
  owner->RunStrategy(0, nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return probe.atGate == 1; }));
  owner->StopRun();
  ASSERT_EQ(1, owner->GetDetachedThreadCount());
  owner.reset();
  g_pRunScheduler = &scheduler;

  const int before = CountThreads();
  probe.gate.SetEvent();
  EXPECT_TRUE(WaitUntil([&] { return probe.atGate == 0 && CountThreads() < before; }));
  // The blocks it kept go with the next run.
  ASSERT_EQ(1, scheduler.StartRun());
  scheduler.StopRun();
  EXPECT_EQ(0, g_StrategyBlocks.GetSize());
}

// A device whose tick blocks until the gate opens.
class StuckTimerDevice final : public ITimerDevice {
public:
  void OnTick(std::uint32_t) override {
    entered.SetEvent();
    gate.Wait(INFINITE);
  }
  CEvent entered{FALSE, TRUE};
  CEvent gate{FALSE, TRUE};
};

TEST_F(RunSchedulerTest, ADeviceTimerThatWillNotEndIsDetachedWithItsDevices) {
  host.devices = 0;
  CRunScheduler::StopTimeouts t;
  t.deviceTimerMs = 100;
  t.threadMs = 100;
  scheduler.SetStopTimeouts(t);
  StuckTimerDevice device;
  {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.push_back(&device);
  }
  ASSERT_EQ(1, scheduler.StartRun());
  ASSERT_EQ(WAIT_OBJECT_0, device.entered.Wait(5000));
  scheduler.StopRun();
  EXPECT_EQ(1, trace.Count("not-ended device timer thread"));
  EXPECT_EQ(1, scheduler.GetDetachedThreadCount());
  // The rest of the stop went on.
  ExpectInOrder(trace, {"not-ended device timer thread", "dc.stop-event", "dev.stop", "plan.stop"});
  device.gate.SetEvent();
  {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.clear();
  }
  ASSERT_EQ(1, scheduler.StartRun());
  EXPECT_EQ(0, scheduler.GetDetachedThreadCount());
  scheduler.StopRun();
}

TEST_F(RunSchedulerTest, ANeverEndingStartStrategyKeepsTheStartStrategyNotDone) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeGate, 1)));
  image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 2)));
  image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
  image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
  UseImage(image);
  host.devices = 0;
  // The host's wait returns early, as the application's does when the
  // program is closing.
  host.waitCapMs = 100;
  ASSERT_EQ(1, scheduler.StartRun());
  EXPECT_FALSE(scheduler.IsStartStrategyDone());
  scheduler.StopRun();
  EXPECT_EQ(0, scheduler.GetPoolSize());
  EXPECT_EQ(0, scheduler.GetDetachedThreadCount());
}

TEST_F(RunSchedulerTest, AStopOrStartAskedForInsideTheStartsWaitDoesNothingAndTheStartIsNotDone) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(2, ProbeProgram(kProbeRecord, 2)));
  image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
  image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
  UseImage(image);
  host.devices = 0;
  // The start strategy has ended, the start goes on: the frame must not be
  // told that it may stop the run, since the stop would do nothing.
  bool doneInside = true;
  int startInside = -1;
  host.duringWait = [&] {
    doneInside = scheduler.IsStartStrategyDone();
    scheduler.StopRun();
    startInside = scheduler.StartRun();
  };
  ASSERT_EQ(1, scheduler.StartRun());
  host.duringWait = nullptr;
  EXPECT_EQ(1, trace.Count("run 1"));
  EXPECT_FALSE(doneInside);
  EXPECT_EQ(0, startInside);
  EXPECT_TRUE(scheduler.IsRunning());
  EXPECT_TRUE(scheduler.IsStartStrategyDone());
  scheduler.StopRun();
  EXPECT_FALSE(scheduler.IsRunning());
  EXPECT_EQ(0, scheduler.GetPoolSize());
}

TEST_F(RunSchedulerTest, TheStartWindowTimerClosesTheShownStartWindow) {
  host.shownStartWindow = 0;
  scheduler.OnStartWindowTimer();
  EXPECT_EQ(1, trace.Count("kill 14342"));
  EXPECT_EQ(-1, trace.First("post 0x8005 4 0"));
  host.shownStartWindow = 4;
  CRunScheduler::StartWindowTimerProc(nullptr, WM_TIMER, kStartWindowTimerId, 0);
  EXPECT_EQ(1, trace.Count("post 0x8005 4 0"));
}

TEST_F(RunSchedulerTest, TheFlushIntervalIsReadFromTheStorageSettings) {
  const ScopedTempDir temp("vexo_sched_");
  const std::string dir = temp.String();
  SetProgramDirectoryForTests(CString(dir));
  EXPECT_EQ(5, CRunScheduler::ReadStorageFlushInterval());
  const std::string ini = std::string(dir) + "/VexoE.ini";
  struct Case {
    const char* value;
    std::int32_t seconds;
  };
  for (const Case& c : {Case{"7", 7}, Case{"0", 5}, Case{"-3", 5}}) {
    FILE* f = std::fopen(ini.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fprintf(f, "[MassStorage]\nDataStorageFrshIntr=%s\n", c.value);
    std::fclose(f);
    EXPECT_EQ(c.seconds, CRunScheduler::ReadStorageFlushInterval()) << c.value;
  }
  std::remove(ini.c_str());
  SetProgramDirectoryForTests(CString());
}

TEST_F(RunSchedulerTest, TwoHundredStartsAndStopsLeaveNothingBehind) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(1, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(2, EndlessProgram(2)));
  image.AddBlock(ProgramBlock(3, ProbeProgram(kProbeRecord, 3)));
  image.AddTrigger(stgyimg::TriggerStart(TriggerFor(STGY_KIND_START, 1)));
  image.AddTrigger(stgyimg::TriggerLoop(TriggerFor(STGY_KIND_LOOP, 2), CyclicEvery(10)));
  image.AddTrigger(stgyimg::TriggerEnd(TriggerFor(STGY_KIND_EXIT, 3)));
  UseImage(image);
  host.devices = 1;
  // Sleeps return at once (the waits on threads and events stay real).
  FakeClock clock(1700000000, 0, 1000);
  ScopedClockForTests scoped(clock);
  const int before = CountThreads();
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_EQ(1, scheduler.StartRun()) << cycle;
    scheduler.RunStrategy(1, nullptr, 1);
    scheduler.StopRun();
    ASSERT_EQ(0, scheduler.GetPoolSize()) << cycle;
    ASSERT_EQ(0, scheduler.GetPeriodicCallCount()) << cycle;
  }
  EXPECT_EQ(200, trace.Count("run 1"));
  EXPECT_EQ(200, trace.Count("run 3"));
  EXPECT_EQ(-1, trace.First("not-ended busy strategy thread"));
  EXPECT_EQ(0, scheduler.GetDetachedThreadCount());
  EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= before; })) << CountThreads();
}

}  // namespace
