// The wait-until and the method wait: worker threads wait on the stop event
// in 30 ms steps, the UI thread pumps its messages.
#include <atomic>
#include <chrono>
#include <thread>

#include "ScriptTestSupport.h"
#include "os/Clock.h"
#include "os/Messages.h"

namespace {

// A data centre whose object `trigger` reads 0.0 until it has been read
// `trueAfter` times, then 1.0.
class CountingData : public FakeScriptData {
public:
  // The read is counted before the comparison, so with trueAfter = 3 the reads give 0.0, 0.0 and
  // then 1.0. Other ids go straight to the base class, which keeps the stores into the result
  // variables out of the count.
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override {
    if (id != trigger) return FakeScriptData::GetFloatValue(id, v);
    ++triggerReads;
    v = (trueAfter > 0 && triggerReads >= trueAfter) ? 1.0f : 0.0f;
    return 0;
  }
  std::int32_t trigger = -100;
  int trueAfter = 0;  // 0: never
  std::atomic<int> triggerReads{0};
};

// Runs hand-built statement blocks and judges each wait by two variables. `result` starts at -1.0,
// a value none of the waits here push, so finding it unchanged proves that the store after the
// wait never ran.
class WaitTest : public ::testing::Test {
protected:
  WaitTest() : engine(data, builtins, &model) {
    RegisterStandardBuiltins(builtins);
    g_bStopScripts = 0;
    data.trigger = data.AddFloat(0.0f);
    result = data.AddFloat(-1.0f);
    after = data.AddFloat(0.0f);
  }
  // The flag is global, so leaving it raised would end the runs of whatever test comes next.
  ~WaitTest() override { g_bStopScripts = 0; }

  // cond, limit, wait-until on `trigger`, store the pushed result, then mark
  // that the next word ran.
  CByteArray WaitUntilBlock(float condition, float limit) {
    Code c;
    // The condition lies below the limit on the stack, and the block to evaluate follows the
    // built-in's word in the code. The wait takes both operands and leaves one value, which the
    // StoreFloat below picks up.
    c.PushF(condition).PushF(limit).Op(OP_CallBuiltin).Word(SCRIPT_WAIT_UNTIL_WORD).Block(WaitCondition());
    c.StoreFloat(result).PushF(1.0f).StoreFloat(after);
    return Statements(c);
  }
  CByteArray MethodWaitBlock(float condition, float limit) {
    // The fake method does no waiting itself. Its return code hands the wait over to the engine,
    // which is why a second block with the condition follows the path block.
    model.methods["wait"] = [](CScriptFrame&) { return SCRIPT_METHOD_WAIT; };
    Code c;
    c.PushF(condition).PushF(limit).Op(OP_CallMethod).Block(PathBytes("wait")).Block(WaitCondition());
    c.StoreFloat(result).PushF(1.0f).StoreFloat(after);
    return Statements(c);
  }
  // The condition's words: read `trigger` (no mark, no end word).
  std::vector<BYTE> WaitCondition() const {
    Code w;
    w.ReadFloat(data.trigger);
    const CByteArray& b = w.Bytes();
    return std::vector<BYTE>(b.GetData(), b.GetData() + b.GetSize());
  }
  float Result() { return data.At(result).f; }
  bool NextWordRan() { return data.At(after).f == 1.0f; }

  // Members are constructed in this order, and the engine is built on the three above it, so it
  // has to stay below them.
  CountingData data;
  FakeObjectModel model;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::int32_t result = 0;
  std::int32_t after = 0;
};

// steady_clock never runs backwards, so a change of the system time during a wait cannot falsify
// the measurement.
std::uint32_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

TEST_F(WaitTest, AConditionAlreadyTrueEvaluatesNothing) {
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(1.0f, 100.0f), false));
  EXPECT_EQ(1.0f, Result());
  // The 1.0 pushed as the condition decides on its own: the block is not run even once before the
  // wait ends.
  EXPECT_EQ(0, data.triggerReads);
  EXPECT_TRUE(NextWordRan());
}

TEST_F(WaitTest, AWorkerWaitWithALimitEndsAfterItsPassesWithZero) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, 100.0f), false));
  EXPECT_EQ(0.0f, Result());
  // Four passes of 30 ms (100, 70, 40, 10, then -20): three evaluations.
  EXPECT_EQ(3, data.triggerReads);
  // Four steps of 30 ms make 120 ms; the bound leaves 10 ms for timer inaccuracy. There is no
  // upper bound, so a slow machine cannot fail the test.
  EXPECT_GE(ElapsedMs(start), 110u);
  EXPECT_TRUE(NextWordRan());
}

TEST_F(WaitTest, AWorkerWaitWithoutALimitEndsWhenTheConditionHolds) {
  data.trueAfter = 3;
  // A limit of 0 means no limit here; only the third read, which gives 1.0, ends the wait.
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), false));
  EXPECT_EQ(1.0f, Result());
  EXPECT_EQ(3, data.triggerReads);
}

TEST_F(WaitTest, TheStopEventEndsAWorkerWaitWithOne) {
  std::thread stopper([this] {
    // 80 ms leaves room for two 30 ms steps, so the block has normally been read before the event
    // is set. The trigger never becomes true in this test, hence the 1.0 comes from the stop event
    // alone. The limit of -5 acts like 0: no limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    data.stopEvent.SetEvent();
  });
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, -5.0f), false));
  stopper.join();
  EXPECT_EQ(1.0f, Result());
  EXPECT_GE(data.triggerReads, 1);
  // Once set, every later wait ends at its first step.
  data.triggerReads = 0;
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), false));
  EXPECT_EQ(0, data.triggerReads);
}

TEST_F(WaitTest, TheExitFlagEndsTheWaitAndThenTheRun) {
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    g_bStopScripts = 1;
  });
  // Unlike the stop event, which lets the block go on with a 1.0, the exit flag ends the whole
  // run: no result is stored and the next word is not reached.
  EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), false));
  stopper.join();
  EXPECT_FALSE(NextWordRan());
  EXPECT_EQ(-1.0f, Result());
}

TEST_F(WaitTest, TheUiThreadPumpsWhileItWaitsAndHoldsBackClose) {
  CountingWindow window;
  PostMessage(window.GetSafeHwnd(), WM_APP + 1, 0, 0);
  PostMessage(window.GetSafeHwnd(), WM_APP + 2, 0, 0);
  // The close request sits between ordinary messages, to show that holding it back does not hold
  // up the one queued behind it.
  PostMessage(window.GetSafeHwnd(), WM_CLOSE, 7, 8);
  PostMessage(window.GetSafeHwnd(), WM_APP + 3, 0, 0);
  data.trueAfter = 3;
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), true));
  EXPECT_EQ(1.0f, Result());
  EXPECT_EQ((std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_APP + 3}), window.seen);
  // The close request is still queued, with its parameters.
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(WM_CLOSE, msg.message);
  EXPECT_EQ(7u, msg.wParam);
  EXPECT_EQ(8, msg.lParam);
  // Nothing else is left, so the close request was kept exactly once and the other messages were
  // used up by the wait.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WaitTest, AUiWaitKeepsTheQuitRequestForTheThreadsLoop) {
  CountingWindow window;
  PostMessage(window.GetSafeHwnd(), WM_APP + 1, 0, 0);
  // The exit code 3 travels as the wParam of WM_QUIT. If the wait swallowed the request, the
  // thread's own message loop would never learn that it has to end.
  PostQuitMessage(3);
  data.trueAfter = 2;
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), true));
  EXPECT_EQ((std::vector<UINT>{WM_APP + 1}), window.seen);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(WM_QUIT, msg.message);
  EXPECT_EQ(3u, msg.wParam);
}

TEST_F(WaitTest, AUiWaitCountsThirtyMillisecondsPerPass) {
  const auto start = std::chrono::steady_clock::now();
  // The limit falls 100, 70, 40, 10, -20 as on a worker, which again gives three evaluations, but
  // it is counted per pass and not measured.
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(WaitUntilBlock(0.0f, 100.0f), true));
  EXPECT_EQ(0.0f, Result());
  EXPECT_EQ(3, data.triggerReads);
  // The passes do not sleep.
  EXPECT_LT(ElapsedMs(start), 100u);
}

TEST_F(WaitTest, AUiWaitEndsOnTheExitFlag) {
  // The flag is raised by a message handled inside the wait.
  struct Raiser : CMessageTarget {
    Raiser() { Create(); }
    ~Raiser() override { Destroy(); }
    // The wait itself dispatches this message, so the flag goes up on the waiting thread and no
    // second thread or timing is needed.
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override {
      g_bStopScripts = 1;
      return 0;
    }
  } raiser;
  PostMessage(raiser.GetSafeHwnd(), WM_APP, 0, 0);
  EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), true));
  EXPECT_FALSE(NextWordRan());
}

TEST_F(WaitTest, AMethodWaitOnTheUiThreadMeasuresTheTick) {
  FakeClock clock(0, 0, 1000);
  // From here the tick and the sleep come from the fake clock, so the number of passes does not
  // depend on the machine.
  ScopedClockForTests scoped(clock);
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(MethodWaitBlock(0.0f, 100.0f), true));
  EXPECT_EQ(0.0f, Result());
  // Each pass sleeps 10 ms of the fake clock: the limit reaches 10 at the
  // tenth pass, after nine evaluations.
  EXPECT_EQ(9, data.triggerReads);
  EXPECT_TRUE(NextWordRan());
  // A limit of 10 or less, 0 included, ends at once.
  data.triggerReads = 0;
  // This differs from the wait-until, where a limit of 0 waits without end.
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(MethodWaitBlock(0.0f, 0.0f), true));
  EXPECT_EQ(0.0f, Result());
  EXPECT_EQ(0, data.triggerReads);
}

TEST_F(WaitTest, AMethodWaitOnAWorkerThreadWaitsLikeTheWaitUntil) {
  data.trueAfter = 2;
  // On a worker a limit of 0 means no limit again, so the wait runs until the second read gives
  // 1.0.
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(MethodWaitBlock(0.0f, 0.0f), false));
  EXPECT_EQ(1.0f, Result());
  EXPECT_EQ(2, data.triggerReads);
  data.trueAfter = 0;
  data.triggerReads = 0;
  // The limit goes 50, 20, -10: one evaluation after the first step, and the second step ends the
  // wait.
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(MethodWaitBlock(0.0f, 50.0f), false));
  EXPECT_EQ(0.0f, Result());
  EXPECT_EQ(1, data.triggerReads);
}

TEST_F(WaitTest, AWaitWorksOnAThreadOfItsOwn) {
  data.trueAfter = 2;
  ScriptResult r = 99;
  std::thread worker([&] { r = engine.RunStatementBlock(WaitUntilBlock(0.0f, 0.0f), false); });
  // The join also makes the worker's writes to `r` and to the data visible here, so the checks
  // below must stay after it.
  worker.join();
  EXPECT_EQ(SCRIPT_OK, r);
  EXPECT_EQ(1.0f, Result());
}

TEST_F(WaitTest, ABrokenWaitBlockEndsTheRunWith7) {
  Code c;
  // Int(1000) stands where the condition block belongs, and no block bytes follow it. Both
  // operands are present, so the block is the only thing wrong.
  c.PushF(0.0f).PushF(0.0f).Op(OP_CallBuiltin).Word(SCRIPT_WAIT_UNTIL_WORD).Int(1000);
  EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(c), false));
  // The wait's two operands missing.
  Code d;
  // Here the block is present but empty, and nothing has been pushed for the wait to take.
  d.Op(OP_CallBuiltin).Word(SCRIPT_WAIT_UNTIL_WORD).Block({});
  EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(d), false));
}

}  // namespace
