// The bound on code that runs code: nested wait blocks thousands deep, and
// every other way a run starts further runs on its own thread, end with 7 at
// the bound, and so does every run around them; the thread (the UI thread and
// a strategy thread alike) stays alive and runs code again afterwards.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>

#include "ScriptTestSupport.h"
#include "RunSchedulerTestSupport.h"
#include "os/Variant.h"
#include "script/ScriptNesting.h"
#include "script/StrategyEntry.h"
#include "script/ThreadHost.h"
#include "script/ThreadStrategy.h"
#include "script/TriggerLists.h"

namespace {

// Built-ins of the tests.
constexpr std::uint32_t kVisit = 300;    // a run reached its first word
constexpr std::uint32_t kResume = 301;   // a wait ended and its run went on
constexpr std::uint32_t kReenter = 302;  // a visit that starts code of the test's choice
constexpr std::uint32_t kEvalDeep = 303; // evaluates the deep expression, keeps its result code

// Far more levels than any stack could hold when each one takes a run.
constexpr int kThousands = 5000;

struct NestProbe {
  std::atomic<int> visits{0};
  std::atomic<int> resumes{0};
  std::function<void(CBuiltinCall&)> reenter;
  CByteArray deep;  // the expression kEvalDeep evaluates
  std::atomic<ScriptResult> deepResult{SCRIPT_OK};
};

BuiltinResult VisitBuiltin(CBuiltinCall& call) {
  ++static_cast<NestProbe*>(call.context)->visits;
  return BUILTIN_DONE;
}
BuiltinResult ResumeBuiltin(CBuiltinCall& call) {
  ++static_cast<NestProbe*>(call.context)->resumes;
  return BUILTIN_DONE;
}
BuiltinResult ReenterBuiltin(CBuiltinCall& call) {
  auto* probe = static_cast<NestProbe*>(call.context);
  ++probe->visits;
  if (probe->reenter) probe->reenter(call);
  return BUILTIN_DONE;
}
BuiltinResult EvalDeepBuiltin(CBuiltinCall& call) {
  auto* probe = static_cast<NestProbe*>(call.context);
  float value = 0.0f;
  probe->deepResult = call.engine.EvalExpression(probe->deep, value, call.frame.uiThread);
  return BUILTIN_DONE;
}

void RegisterProbe(CBuiltinTable& builtins, NestProbe& probe) {
  builtins.Register(kVisit, VisitBuiltin, &probe);
  builtins.Register(kResume, ResumeBuiltin, &probe);
  builtins.Register(kReenter, ReenterBuiltin, &probe);
  builtins.Register(kEvalDeep, EvalDeepBuiltin, &probe);
}

// The words that start a wait: the condition's present value 0, the time
// limit, then the wait-until.
Code WaitUntilWords(float limit) {
  return std::move(Code().PushF(0.0f).PushF(limit).Op(OP_CallBuiltin).Word(SCRIPT_WAIT_UNTIL_WORD));
}
// The same for the method wait: a method whose object model answers "wait".
Code MethodWaitWords(float limit) {
  return std::move(Code().PushF(0.0f).PushF(limit).Op(OP_CallMethod).Block(PathBytes("wait")));
}

// The words of `waits` waits, each nested in the wait block of the one before,
// generated front to back. With j waits left a level is: a visit, the wait's
// words, the byte count of the level below, the level below, a resume; the
// last level is a visit and `innermost`. Every level's size follows from the
// number below it, so nothing is copied per level.
Code NestedWaits(int waits, const Code& wait, const Code& innermost) {
  Code visit, resume;
  visit.Call(kVisit);
  resume.Call(kResume);
  const std::int32_t last = (visit.WordCount() + innermost.WordCount()) * 4;
  const std::int32_t step = (visit.WordCount() + wait.WordCount() + 1 + resume.WordCount()) * 4;
  Code c;
  for (int j = waits; j >= 1; --j) c.Append(visit).Append(wait).Int(last + (j - 1) * step);
  c.Append(visit).Append(innermost);
  for (int j = 0; j < waits; ++j) c.Append(resume);
  return c;
}

// An object model whose property sets may run code.
class HookedObjectModel : public FakeObjectModel {
public:
  int SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text, int type) override {
    if (onSet) onSet();
    return FakeObjectModel::SetPropertyByRef(path, f, i, text, type);
  }
  std::function<void()> onSet;
};

class NestingTest : public ::testing::Test {
protected:
  NestingTest() : engine(data, builtins, &model) {
    RegisterProbe(builtins, probe);
    model.methods["wait"] = [](CScriptFrame&) { return SCRIPT_METHOD_WAIT; };
    model.properties["p"] = FakeObjectModel::Property{};
    g_bStopScripts = 0;
    result = data.AddFloat(-1.0f);
    after = data.AddFloat(0.0f);
  }
  ~NestingTest() override { g_bStopScripts = 0; }

  // A statement block: the waits, then the pushed result stored and the
  // next word marked.
  CByteArray WaitStatements(int waits, const Code& wait) {
    Code c = NestedWaits(waits, wait, Code().PushF(1.0f));
    c.StoreFloat(result).PushF(1.0f).StoreFloat(after);
    return Statements(c);
  }
  // The thread runs plain code again: the bound was given back.
  void ExpectTheThreadRunsCodeAgain() {
    EXPECT_EQ(0, CScriptNesting::CurrentDepth());
    float v = 0.0f;
    EXPECT_EQ(SCRIPT_OK, engine.EvalExpression(FloatExpr(Code().PushF(2.5f)), v, true));
    EXPECT_EQ(2.5f, v);
  }

  FakeScriptData data;
  HookedObjectModel model;
  CBuiltinTable builtins;
  CScriptEngine engine;
  NestProbe probe;
  std::int32_t result = 0;
  std::int32_t after = 0;
};

TEST_F(NestingTest, NestedWaitUntilsOnTheUiThreadRunUpToTheBoundAndEndWith7Beyond) {
  struct Case {
    int waits;
    ScriptResult expected;
  };
  // Each wait's condition is a run of its own, the statement block is one:
  // kMaxScriptNesting - 1 waits are the deepest that run.
  const Case cases[] = {{1, SCRIPT_OK},
                        {10, SCRIPT_OK},
                        {kMaxScriptNesting - 1, SCRIPT_OK},
                        {kMaxScriptNesting, SCRIPT_INVALID_CODE},
                        {kThousands, SCRIPT_INVALID_CODE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waits);
    probe.visits = 0;
    probe.resumes = 0;
    data.At(result).f = -1.0f;
    data.At(after).f = 0.0f;
    CountingWindow window;
    PostMessage(window.GetSafeHwnd(), WM_APP + 1, 0, 0);
    EXPECT_EQ(c.expected, engine.RunStatementBlock(WaitStatements(c.waits, WaitUntilWords(0.0f)), true));
    // The outermost wait pumped the queue before it went deeper.
    EXPECT_EQ((std::vector<UINT>{WM_APP + 1}), window.seen);
    if (c.expected == SCRIPT_OK) {
      EXPECT_EQ(c.waits + 1, probe.visits.load());
      EXPECT_EQ(c.waits, probe.resumes.load());
      EXPECT_EQ(1.0f, data.At(result).f);
      EXPECT_EQ(1.0f, data.At(after).f);
    } else {
      // Each level up to the bound ran its first word; none went on after
      // its wait, and the statement block stopped too.
      EXPECT_EQ(kMaxScriptNesting, probe.visits.load());
      EXPECT_EQ(0, probe.resumes.load());
      EXPECT_EQ(-1.0f, data.At(result).f);
      EXPECT_EQ(0.0f, data.At(after).f);
    }
    ExpectTheThreadRunsCodeAgain();
  }
}

TEST_F(NestingTest, ABrokenConditionWithinTheBoundStillLeavesItsWaitWaiting) {
  // A condition that breaks (an invalid word, 7 like the bound) leaves its
  // wait's value as it was: each wait ends by its limit with 0.0 (three
  // evaluations on the UI thread) and its run goes on.
  Code broken;
  broken.Word(0xFF000004u);
  Code c = NestedWaits(3, WaitUntilWords(100.0f), broken);
  c.StoreFloat(result).PushF(1.0f).StoreFloat(after);
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(Statements(c), true));
  EXPECT_EQ(0.0f, data.At(result).f);
  EXPECT_EQ(1.0f, data.At(after).f);
  // The outer wait ends once, the middle one after each of the outer's three
  // evaluations, the inner one after each of the middle's nine.
  EXPECT_EQ(1 + 3 + 9, probe.resumes.load());
  EXPECT_EQ(1 + 3 + 9 + 27, probe.visits.load());
}

// Each row starts code from within a run in one more way, and the code it
// starts does the same again without end.
TEST_F(NestingTest, EveryWayCodeRunsCodeIsBoundedAndEndsEveryRunAroundIt) {
  COleVariant args[3];
  CountingWindow window;
  struct Case {
    const char* name;
    std::function<ScriptResult()> run;
  };
  const CByteArray floatExpr = FloatExpr(Code().Call(kReenter));
  const CByteArray textExpr = StringExpr(Code().Call(kReenter));
  const CByteArray statements = Statements(Code().Call(kReenter));
  const CByteArray methodScript = Statements(Code().Op(OP_CallMethod).Block(PathBytes("script")));
  const CByteArray propertyScript = Statements(Code().PushF(1.0f).Op(OP_SetPropertyFloat).Block(PathBytes("p")));
  const CByteArray pumpedScript =
      Statements(Code().Call(kReenter).Append(WaitUntilWords(0.0f)).Block(PathBytes("")).Op(OP_Discard));
  const Case cases[] = {
      {"the method wait nested in its own wait block",
       [&] { return engine.RunStatementBlock(WaitStatements(kThousands, MethodWaitWords(1e9f)), true); }},
      {"a built-in evaluating a float expression",
       [&] {
         probe.reenter = [&](CBuiltinCall& call) {
           float v = 0.0f;
           (void)call.engine.EvalExpression(floatExpr, v, call.frame.uiThread);
         };
         float v = 0.0f;
         return engine.EvalExpression(floatExpr, v, true);
       }},
      {"a built-in evaluating a text expression",
       [&] {
         probe.reenter = [&](CBuiltinCall& call) {
           CString text;
           (void)call.engine.EvalStringExpression(textExpr, text, call.frame.uiThread);
         };
         CString text;
         return engine.EvalStringExpression(textExpr, text, true);
       }},
      {"a built-in evaluating an expression with arguments",
       [&] {
         probe.reenter = [&](CBuiltinCall& call) {
           float v = 0.0f;
           (void)call.engine.EvalExpressionWithArgs(floatExpr, v, call.frame.uiThread, args, 3);
         };
         float v = 0.0f;
         return engine.EvalExpressionWithArgs(floatExpr, v, true, args, 3);
       }},
      {"a built-in running a statement block",
       [&] {
         probe.reenter = [&](CBuiltinCall& call) { (void)call.engine.RunStatementBlock(statements, call.frame.uiThread); };
         return engine.RunStatementBlock(statements, true);
       }},
      {"an object method running an event script",
       [&] {
         model.methods["script"] = [&](CScriptFrame& frame) {
           ++probe.visits;
           (void)engine.RunStatementBlock(methodScript, frame.uiThread);
           return 0;
         };
         return engine.RunStatementBlock(methodScript, true);
       }},
      {"a property set running an event script",
       [&] {
         model.onSet = [&] {
           ++probe.visits;
           (void)engine.RunStatementBlock(propertyScript, true);
         };
         return engine.RunStatementBlock(propertyScript, true);
       }},
      {"a message pumped by a UI-thread wait running a script that waits",
       [&] {
         // The script posts to the window and waits; the wait's pump hands the
         // message to the window, which runs the script again.
         probe.reenter = [&](CBuiltinCall&) { PostMessage(window.GetSafeHwnd(), WM_APP, 0, 0); };
         window.onMessage = [&] { (void)engine.RunStatementBlock(pumpedScript, true); };
         return engine.RunStatementBlock(pumpedScript, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe.visits = 0;
    EXPECT_EQ(SCRIPT_INVALID_CODE, c.run());
    EXPECT_EQ(kMaxScriptNesting, probe.visits.load());
    probe.reenter = nullptr;
    model.onSet = nullptr;
    window.onMessage = nullptr;
    ExpectTheThreadRunsCodeAgain();
  }
  // Every message the pumped row posted was handled; none is left behind.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// --- On the smallest stack a worker thread gets ------------------------------

// Runs `work` on a thread of its own with a stack of `bytes`: the size the
// system gives every thread when the process's stack limit is unlimited.
void RunOnAThreadWithStack(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(0, pthread_attr_init(&attr));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attr, bytes));
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int started = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  ASSERT_EQ(0, started);
  ASSERT_EQ(0, pthread_join(thread, nullptr));
}

TEST_F(NestingTest, TheDeepestNestingOfEachKindFitsTwoMegabytesOfStack) {
  // Statement blocks are the costliest levels; waits on a worker thread take
  // 30 ms a level. Each run reaches the bound on the small stack, also with
  // the sanitizers, and ends with 7.
  const CByteArray statements = Statements(Code().Call(kReenter));
  const CByteArray methodScript = Statements(Code().Op(OP_CallMethod).Block(PathBytes("script")));
  model.methods["script"] = [&](CScriptFrame& frame) {
    ++probe.visits;
    (void)engine.RunStatementBlock(methodScript, frame.uiThread);
    return 0;
  };
  probe.reenter = [&](CBuiltinCall& call) { (void)call.engine.RunStatementBlock(statements, call.frame.uiThread); };
  std::vector<int> visits;
  std::vector<ScriptResult> results;
  RunOnAThreadWithStack(2u << 20, [&] {
    for (const CByteArray* code : {&statements, &methodScript}) {
      probe.visits = 0;
      results.push_back(engine.RunStatementBlock(*code, false));
      visits.push_back(probe.visits.load());
    }
    probe.visits = 0;
    results.push_back(engine.RunStatementBlock(WaitStatements(kThousands, WaitUntilWords(0.0f)), false));
    visits.push_back(probe.visits.load());
  });
  EXPECT_EQ(std::vector<ScriptResult>(3, SCRIPT_INVALID_CODE), results);
  EXPECT_EQ(std::vector<int>(3, kMaxScriptNesting), visits);
}

// --- On a strategy thread --------------------------------------------------

class NestingHost final : public IStrategyThreadHost {
public:
  explicit NestingHost(const CStrategyContext& context) : m_context(context) {}
  void RegisterThread(CThreadStrategy*) override {}
  void UnregisterThread(CThreadStrategy*) override {}
  void SignalThreadDone(CWinThread*) override {}
  const CStrategyContext& GetStrategyContext() override { return m_context; }
  void KickAnimationClock() override {}

private:
  const CStrategyContext& m_context;
};

class NestingStrategyTest : public ::testing::Test, public StrategyEngineFixture {
protected:
  NestingStrategyTest() : host(context) {
    RegisterProbe(builtins, nest);
    g_bStopScripts = 0;
    context.blocks = &blocks;
  }
  ~NestingStrategyTest() override { g_bStopScripts = 0; }

  // Strategy 5 runs `program`, strategy 6 records "run 6".
  void Load(const Code& program) {
    StrategyImageWriter image;
    image.AddBlock(ProgramBlock(5, ToVector(Statements(program))));
    image.AddBlock(ProgramBlock(6, ProbeProgram(kProbeRecord, 6)));
    CByteArray entry = ToArray(image.Build());
    ASSERT_EQ(StrategyLoadStatus::kLoaded, LoadStrategyEntry(entry, blocks, triggers, nullptr));
  }
  // Runs strategy 5 on a pool thread of the script layer, then hands the same
  // thread strategy 6, then stops it.
  void RunOnAPoolThread(const Code& program) {
    Load(program);
    CThreadStrategy thread(host);
    thread.SetRunOnce(false);
    ASSERT_TRUE(thread.TryAssign(0, nullptr));
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    thread.ResumeThread();
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsBusy(); }, kThreadMs));
    ASSERT_TRUE(WaitUntil([&] { return thread.TryAssign(1, nullptr); }, kThreadMs));
    thread.ResumeThread();
    ASSERT_TRUE(WaitUntil([&] { return trace.Count("run 6") == 1 && !thread.IsBusy(); }, kThreadMs));
    thread.RequestStop();
    thread.ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, thread.WaitForEnd(kThreadMs));
  }
  // Records "run <tag>".
  static Code Record(std::int32_t tag) {
    return std::move(Code().PushI(tag).Call(static_cast<std::uint32_t>(kProbeRecord)).Op(OP_Discard));
  }

  // Generous: a worker wait takes 30 ms a level, the bound is reached in
  // about a second.
  static constexpr int kThreadMs = 60000;

  NestProbe nest;
  CStrategyBlocks blocks;
  CTriggerLists triggers;
  NestingHost host;
};

TEST_F(NestingStrategyTest, ThousandsOfNestedWaitsInAProgramEndItAndTheThreadRunsOn) {
  Code program = NestedWaits(kThousands, WaitUntilWords(0.0f), Code().PushF(1.0f));
  program.Op(OP_Discard).Append(Record(5));
  RunOnAPoolThread(program);
  // The program never reached its last words; the thread then ran the next
  // strategy as usual.
  EXPECT_EQ((std::vector<std::string>{"run 6"}), trace.Lines());
  EXPECT_EQ(kMaxScriptNesting, nest.visits.load());
  EXPECT_EQ(0, nest.resumes.load());
}

TEST_F(NestingStrategyTest, ABuiltInEvaluatingThousandsOfNestedWaitsGets7) {
  nest.deep = FloatExpr(NestedWaits(kThousands, WaitUntilWords(0.0f), Code().PushF(1.0f)));
  Code program;
  program.Call(kEvalDeep).Append(Record(5));
  RunOnAPoolThread(program);
  EXPECT_EQ(SCRIPT_INVALID_CODE, nest.deepResult.load());
  // The evaluation is nested in the program's run, which ends with it.
  EXPECT_EQ((std::vector<std::string>{"run 6"}), trace.Lines());
  EXPECT_EQ(kMaxScriptNesting - 1, nest.visits.load());
}

TEST_F(NestingStrategyTest, WaitsNestedWithinTheBoundRunToTheirEnd) {
  Code program = NestedWaits(kMaxScriptNesting - 1, WaitUntilWords(0.0f), Code().PushF(1.0f));
  program.Op(OP_Discard).Append(Record(5));
  RunOnAPoolThread(program);
  EXPECT_EQ((std::vector<std::string>{"run 5", "run 6"}), trace.Lines());
  EXPECT_EQ(kMaxScriptNesting, nest.visits.load());
  EXPECT_EQ(kMaxScriptNesting - 1, nest.resumes.load());
}

}  // namespace
