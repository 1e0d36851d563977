// The strategy thread: run-once and pooled runs, the hand-off of a new run,
// trigger confirmation, cyclic runs on a thread timer, the interrupt mode and
// the stop.
#include <gtest/gtest.h>

#include <memory>

#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "script/StgyTickList.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/StrategyEntry.h"
#include "script/ThreadHost.h"
#include "script/ThreadStrategy.h"
#include "script/Trigger.h"
#include "script/TriggerLists.h"
#include "RunSchedulerTestSupport.h"

namespace {

constexpr DWORD kEndMs = 5000;  // generous bound; a correct end takes a few ms

class FakeStrategyHost : public IStrategyThreadHost {
public:
  explicit FakeStrategyHost(const CStrategyContext& context) : m_context(context) {}
  void RegisterThread(CThreadStrategy* thread) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    pool.push_back(thread);
  }
  void UnregisterThread(CThreadStrategy* thread) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The erase-remove form drops each entry for this thread, keeps the order of the rest and does
    // nothing when the thread is not in the pool.
    pool.erase(std::remove(pool.begin(), pool.end(), thread), pool.end());
  }
  void SignalThreadDone(CWinThread*) override { ++done; }
  const CStrategyContext& GetStrategyContext() override { return m_context; }
  void KickAnimationClock() override {
    ++kicks;
    // Setting the event here answers a kick at once, so the cyclic thread of index 1 does not have
    // to sit out its wait for the view.
    if (setViewPass) g_evtViewPassDone.SetEvent();
  }
  size_t PoolSize() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return pool.size();
  }

  std::atomic<int> done{0};
  std::atomic<int> kicks{0};
  // A plain bool, so it has to be changed before a thread that may kick is resumed.
  bool setViewPass = true;

private:
  // Held by reference: the context has to outlive the host. In the fixture it comes from a base
  // class, which is built before the members and destroyed after them.
  const CStrategyContext& m_context;
  std::mutex m_mutex;
  std::vector<CThreadStrategy*> pool;
};

// A trigger whose confirmation answers what the test says.
class ConfirmTrigger final : public CTriggerObj {
public:
  explicit ConfirmTrigger(std::int32_t answer) : CTriggerObj(STGY_KIND_ALARM), m_answer(answer) {}
  std::int32_t Confirm(IStgyDataAccess&) override {
    ++asked;
    return m_answer;
  }
  std::atomic<int> asked{0};

private:
  std::int32_t m_answer;
};

// A timer or counter function that counts its ticks.
class CountingTickFunc final : public CStgyTickFunc {
public:
  // The object joins the list on construction and leaves it on destruction, so a list has to be
  // emptied before the function is created, not after, or its ticks are lost.
  explicit CountingTickFunc(CStgyTickList& list) { JoinList(list); }
  ~CountingTickFunc() override { LeaveList(); }
  // Atomic because several cyclic threads tick the same object.
  std::atomic<int> ticks{0};

protected:
  ScriptResult DoTick(const CStrategyContext&) override {
    ++ticks;
    return SCRIPT_OK;
  }
};

// Holds the blocks, triggers and host that the threads of a test work on. A test's own threads are
// locals of its body, so they are gone before these members are destroyed and can still unregister
// from the host.
class ThreadStrategyTest : public ::testing::Test, public StrategyEngineFixture {
protected:
  ThreadStrategyTest() : host(context) {
    // The flag is global and outlives a test; one left at 1 would keep the cyclic threads of the
    // next test from doing anything on their ticks.
    g_bStopScripts = 0;
    context.blocks = &blocks;
  }
  ~ThreadStrategyTest() override {
    probe.gate.SetEvent();
    g_bStopScripts = 0;
  }

  // Blocks get their indexes in the order they were added, from 0. A failed ASSERT here returns
  // from this helper only; the test body goes on.
  void Load(StrategyImageWriter& image) {
    CByteArray entry = ToArray(image.Build());
    ASSERT_EQ(StrategyLoadStatus::kLoaded, LoadStrategyEntry(entry, blocks, triggers, nullptr));
  }
  // A thread made suspended with the index; not yet resumed.
  std::unique_ptr<CThreadStrategy> Make(int index, bool runOnce, CTriggerObj* trigger = nullptr) {
    auto thread = std::make_unique<CThreadStrategy>(host);
    // Has to come before TryAssign: a new thread is run-once by default and would refuse the
    // hand-off.
    thread->SetRunOnce(runOnce);
    // A run-once thread refuses TryAssign, so its index is set directly; a pool thread with a
    // valid index takes the same hand-off as later runs and is busy from then on.
    if (runOnce || index < 0) {
      thread->SetStrategy(index, trigger);
    } else {
      EXPECT_TRUE(thread->TryAssign(index, trigger));
    }
    // Suspended, so that a test can still set the cyclic or interrupt mode before the thread reads
    // it.
    EXPECT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    return thread;
  }

  CStrategyBlocks blocks;
  CTriggerLists triggers;
  FakeStrategyHost host;
};

TEST_F(ThreadStrategyTest, ARunOnceThreadRunsItsBlockOnceAndEnds) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  Load(image);
  auto thread = Make(0, true);
  EXPECT_EQ(1u, host.PoolSize());
  thread->ResumeThread();
  ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
  EXPECT_EQ(1, trace.Count("run 1"));
  EXPECT_EQ(1, host.done.load());
  EXPECT_FALSE(thread->IsBusy());
  EXPECT_EQ(-1, thread->GetStrategyIndex());
  thread.reset();
  EXPECT_EQ(0u, host.PoolSize());
}

TEST_F(ThreadStrategyTest, AnInvalidIndexEndsTheThreadWithoutRunningAnything) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  Load(image);
  // With one block loaded only index 0 is valid: -1 lies below the range, 1 is the first index
  // past its end and 99 is far beyond.
  for (int index : {-1, 1, 99}) {
    auto thread = Make(index, true);
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs)) << index;
  }
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(ThreadStrategyTest, APoolThreadWaitsForItsNextRunAndIsHandedItWithoutLoss) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(6, ProbeProgram(kProbeRecord, 2)));
  Load(image);
  auto thread = Make(0, false);
  // Busy from the hand-off on: a second hand-off is refused.
  EXPECT_TRUE(thread->IsBusy());
  EXPECT_FALSE(thread->TryAssign(1, nullptr));
  thread->ResumeThread();
  ASSERT_TRUE(WaitUntil([&] { return !thread->IsBusy(); }));
  // Many hand-offs in a row, each resumed at once: none is lost, even when
  // the resume comes before the thread has suspended itself.
  for (int i = 0; i < 50; ++i) {
    // The condition is itself the hand-off: it is refused while the thread is busy, and the first
    // call that returns true has already given it the run.
    ASSERT_TRUE(WaitUntil([&] { return thread->TryAssign(i % 2, nullptr); })) << i;
    thread->ResumeThread();
  }
  // One run from Make plus 50 from the loop gives 51. Index 0 gets the first run and the 25 even
  // values of i, so 26; index 1 gets the 25 odd ones.
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 1") + trace.Count("run 2") == 51 && !thread->IsBusy(); }));
  EXPECT_EQ(26, trace.Count("run 1"));
  EXPECT_EQ(25, trace.Count("run 2"));
  EXPECT_FALSE(thread->HasEnded());
  // Stopping an idle pool thread: stop request and a resume end it.
  thread->RequestStop();
  thread->ResumeThread();
  ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
  // A thread that has ended refuses a run, which nobody would carry out.
  EXPECT_FALSE(thread->TryAssign(0, nullptr));
}

TEST_F(ThreadStrategyTest, ATriggerThatRefusesTheConfirmationLeavesNoTrace) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  Load(image);
  // Declared before the threads, which hold pointers to them, and so destroyed after them.
  ConfirmTrigger refuse(0), accept(1);
  auto first = Make(0, true, &refuse);
  first->ResumeThread();
  ASSERT_EQ(WAIT_OBJECT_0, first->WaitForEnd(kEndMs));
  EXPECT_EQ(1, refuse.asked.load());
  EXPECT_TRUE(trace.Lines().empty());
  auto second = Make(0, true, &accept);
  second->ResumeThread();
  ASSERT_EQ(WAIT_OBJECT_0, second->WaitForEnd(kEndMs));
  EXPECT_EQ(1, accept.asked.load());
  EXPECT_EQ(1, trace.Count("run 1"));
}

TEST_F(ThreadStrategyTest, AnEndlessProgramEndsOnTheExitFlag) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, EndlessProgram(7)));
  Load(image);
  auto thread = Make(0, false);
  thread->ResumeThread();
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 7") == 1; }));
  // The timeout shows that the program is still running after its one trace line.
  EXPECT_EQ(WAIT_TIMEOUT, thread->WaitForEnd(20));
  // The flag ends the program; the stop request and the resume then end the pool thread, even if
  // it has suspended itself by then.
  g_bStopScripts = 1;
  thread->RequestStop();
  thread->ResumeThread();
  EXPECT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
}

TEST_F(ThreadStrategyTest, AnInterruptThreadEndsAtOnceWithoutRunning) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  Load(image);
  auto thread = Make(0, true);
  thread->SetInterrupt(true);
  thread->ResumeThread();
  ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
  EXPECT_TRUE(trace.Lines().empty());
  // The end is reported to the host even though no block ran.
  EXPECT_EQ(1, host.done.load());
}

TEST_F(ThreadStrategyTest, ACyclicThreadRunsOnItsTimerUntilWmClose) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(6, ProbeProgram(kProbeRecord, 2)));
  Load(image);
  struct Case {
    int index;
    bool kicks;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    trace.Clear();
    // Trace and counter are shared by both cases; the thread of the previous case has ended, so
    // nothing raises them during the reset.
    host.kicks = 0;
    CStrategyBlock* block = blocks.GetAt(c.index);
    block->SetPeriod(10);
    auto thread = Make(c.index, true);
    thread->SetCyclic(true);
    thread->ResumeThread();
    const std::string line = "run " + std::to_string(c.index + 1);
    ASSERT_TRUE(WaitUntil([&] { return trace.Count(line) >= 3; })) << c.index;
    // The block names the thread whose timer drives it, and goes back to 0 when that thread ends.
    EXPECT_EQ(thread->m_nThreadID, block->GetTimerOwner());
    // A cyclic thread stays busy between its ticks too, so it is not free for pool runs.
    EXPECT_TRUE(thread->IsBusy());
    // Only the cyclic thread of index 1 asks for an animation pass.
    EXPECT_EQ(c.kicks, host.kicks.load() > 0) << c.index;
    thread->PostThreadMessage(WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
    EXPECT_EQ(0u, block->GetTimerOwner());
  }
}

TEST_F(ThreadStrategyTest, TheCyclicThreadOfIndexOneWaitsForTheViewPass) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(6, ProbeProgram(kProbeRecord, 2)));
  Load(image);
  host.setViewPass = false;  // the view never reports its pass
  blocks.GetAt(1)->SetPeriod(10);
  auto thread = Make(1, true);
  thread->SetCyclic(true);
  const auto start = std::chrono::steady_clock::now();
  thread->ResumeThread();
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 2") >= 2; }));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Two evaluations need at least one full wait of 300 ms between them.
  EXPECT_GE(ms.count(), 290);
  // The stop event ends a wait for the view at once.
  const auto stopAt = std::chrono::steady_clock::now();
  thread->RequestStop();
  ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
  // The bound is below 300 ms, so a wait that had just begun and ran its full time would fail
  // here.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count(),
            250);
}

TEST_F(ThreadStrategyTest, ANewPeriodRestartsTheCyclicTimer) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  Load(image);
  // A minute is far longer than the test waits, so the runs seen later can only come from the new
  // period.
  blocks.GetAt(0)->SetPeriod(60000);
  auto thread = Make(0, true);
  thread->SetCyclic(true);
  thread->ResumeThread();
  // The message below is posted to the timer owner, which is 0 until the thread has set its timer.
  ASSERT_TRUE(WaitUntil([&] { return blocks.GetAt(0)->GetTimerOwner() != 0; }));
  EXPECT_FALSE(WaitUntil([&] { return trace.Count("run 1") > 0; }, 100));
  ::PostThreadMessage(blocks.GetAt(0)->GetTimerOwner(), 0x8046, 0, 10);
  EXPECT_TRUE(WaitUntil([&] { return trace.Count("run 1") >= 2; }));
  thread->RequestStop();
  ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
}

TEST_F(ThreadStrategyTest, EveryCyclicThreadTicksEveryTimerAndCounterOnItsOwnTicks) {
  StrategyImageWriter image;
  image.AddBlock(ProgramBlock(5, ProbeProgram(kProbeRecord, 1)));
  image.AddBlock(ProgramBlock(6, ProbeProgram(kProbeRecord, 2)));
  image.AddBlock(ProgramBlock(7, ProbeProgram(kProbeRecord, 3)));
  Load(image);
  g_TimerFuncs.RemoveAll();
  g_CounterFuncs.RemoveAll();
  CountingTickFunc timer(g_TimerFuncs);
  CountingTickFunc counter(g_CounterFuncs);
  std::vector<std::unique_ptr<CThreadStrategy>> threads;
  // Index 1 is left out because its thread also waits for the view pass.
  for (int index : {0, 2}) {
    blocks.GetAt(index)->SetPeriod(index == 0 ? 10 : 25);
    threads.push_back(Make(index, true));
    threads.back()->SetCyclic(true);
    threads.back()->ResumeThread();
  }
  ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 1") >= 3 && trace.Count("run 3") >= 3; }));
  for (auto& thread : threads) thread->RequestStop();
  // The counts are compared only after both threads have ended; a tick in between would upset
  // them. With 5 runs of one block and 3 of the other, each function must show 8 ticks.
  for (auto& thread : threads) ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
  // One tick of each function per timer tick of each thread.
  const int runs = trace.Count("run 1") + trace.Count("run 3");
  EXPECT_EQ(runs, timer.ticks.load());
  EXPECT_EQ(runs, counter.ticks.load());
  // While the exit flag is set a timer tick does nothing.
  g_bStopScripts = 1;
  threads.clear();
  blocks.GetAt(0)->SetPeriod(10);
  auto thread = Make(0, true);
  thread->SetCyclic(true);
  thread->ResumeThread();
  // 100 ms cover about ten periods of 10 ms, so a tick that ignored the flag would show up as a
  // count above runs.
  EXPECT_FALSE(WaitUntil([&] { return timer.ticks.load() > runs; }, 100));
  thread->RequestStop();
  ASSERT_EQ(WAIT_OBJECT_0, thread->WaitForEnd(kEndMs));
  g_TimerFuncs.RemoveAll();
  g_CounterFuncs.RemoveAll();
}

}  // namespace
