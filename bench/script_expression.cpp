// The engine against Lua 5.4 on the same work, in one program run:
// - a float expression of twenty words (eight data reads, ten operations, two
//   constants) evaluated once per iteration from the host, through the data
//   centre's typed access and over a plain array of values (the engine's own
//   cost), against a Lua function over a table called with lua_pcall;
// - a statement block looping 1,000 times over two values of the plain array,
//   against the same while loop in Lua over a table.
// At the end the ratios are printed as Lua's time over the engine's (above 1:
// the engine is faster), in processor time, each measured in interleaved
// turns of the two sides (InterleavedRatio.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "InterleavedRatio.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/Sync.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/CodeBlock.h"
#include "script/OpCodes.h"
#include "script/ScriptEngine.h"
#include "script/StandardBuiltins.h"

#ifdef VEXO_BENCH_WITH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

// Every allocation of the program is counted, so that a benchmark can report
// how many one evaluation makes.
namespace {
std::atomic<std::int64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The compiler sees the free of what the replaced new returned and takes the
// pair for mismatched; they are the same allocator here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kObjects = 8;
constexpr std::int32_t kLoopCounter = 8;  // ids of the statement loop's values
constexpr std::int32_t kLoopSum = 9;
constexpr float kLoopCount = 1000.0f;

// Code words kept as words until the block is made, so that jumps can be
// aimed by index.
class Code {
public:
  Code& Word(std::uint32_t w) {
    m_words.push_back(w);
    return *this;
  }
  Code& Op(std::uint32_t n) { return Word(ScriptOpWord(n)); }
  Code& Read(std::int32_t id) { return Op(OP_GetFloatObject).Word(static_cast<std::uint32_t>(id)).Word(0); }
  Code& Store(std::int32_t id) { return Op(OP_SetFloatObject).Word(static_cast<std::uint32_t>(id)).Word(0); }
  Code& Const(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return Op(OP_PushFloatAsMode).Word(b);
  }
  // A jump word and a placeholder offset; answers the offset word's index.
  std::uint32_t Jump(std::uint32_t op) {
    Op(op).Word(0);
    return Words() - 1;
  }
  // Aims the jump whose offset word is at `at` at word `target`.
  void Aim(std::uint32_t at, std::uint32_t target) { m_words[at] = target - at; }
  std::uint32_t Words() const { return static_cast<std::uint32_t>(m_words.size()); }
  // The block: each word little-endian.
  CByteArray Bytes() const {
    CByteArray bytes;
    for (std::uint32_t w : m_words) {
      const BYTE le[4] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8), static_cast<BYTE>(w >> 16),
                          static_cast<BYTE>(w >> 24)};
      bytes.Append(le, 4);
    }
    return bytes;
  }

private:
  std::vector<std::uint32_t> m_words;
};

// ((v0 + v1) * v2 - v3 / v4) * 2 + v5 - v6 * 0.5 + sqrt(v7)
CByteArray MakeExpression() {
  Code c;
  c.Word(SCRIPT_FLOAT_MARK);
  c.Read(0).Read(1).Op(OP_Add).Read(2).Op(OP_Mul);
  c.Read(3).Read(4).Op(OP_Div).Op(OP_Sub);
  c.Const(2.0f).Op(OP_Mul).Read(5).Op(OP_Add);
  c.Read(6).Const(0.5f).Op(OP_Mul).Op(OP_Sub);
  c.Read(7).Op(OP_CallBuiltin).Word(SCRIPT_BUILTIN_BASE + 6);  // Sqrt
  c.Op(OP_Add).Word(SCRIPT_END_WORD);
  return c.Bytes();
}

// i = 0; s = 0; while (i < 1000) { s = s + i * 0.5; i = i + 1; }
CByteArray MakeStatementLoop() {
  Code c;
  c.Word(0);  // the header word; a statement block runs from word 1
  c.Const(0.0f).Store(kLoopCounter).Const(0.0f).Store(kLoopSum);
  const std::uint32_t top = c.Words();
  c.Read(kLoopCounter).Const(kLoopCount).Op(OP_Less);
  const std::uint32_t exit = c.Jump(OP_JumpIfFalse);
  c.Read(kLoopSum).Read(kLoopCounter).Const(0.5f).Op(OP_Mul).Op(OP_Add).Store(kLoopSum);
  c.Read(kLoopCounter).Const(1.0f).Op(OP_Add).Store(kLoopCounter);
  c.Aim(c.Jump(OP_Jump), top);
  c.Aim(exit, c.Words());
  c.Word(SCRIPT_END_WORD);
  return c.Bytes();
}

float ExpectedExpression() { return ((1.0f + 2.0f) * 3.0f - 4.0f / 5.0f) * 2.0f + 6.0f - 7.0f * 0.5f + std::sqrt(8.0f); }
constexpr float kExpectedLoopSum = 0.5f * (kLoopCount - 1.0f) * kLoopCount / 2.0f;

void FillCentre(CCenterData& centre) {
  CSingleLock guard(&centre.GetDataLock(), TRUE);
  centre.CreateObjects(kObjects);
  for (std::int32_t id = 0; id < kObjects; ++id) {
    CDataObj& o = *centre.GetDataObj(id);
    o.SetType(rtdb::kTypeFloat);
    o.SetName(CString("v") + CString(std::string(1, static_cast<char>('0' + id))));
    o.SetFloatRange(-1.0e30f, 1.0e30f);
    o.LoadFloatValue(1.0f + static_cast<float>(id));
  }
}

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::fmax(1.0f, std::fabs(b)); }

void RunExpression(benchmark::State& state, IScriptDataAccess& data) {
  CBuiltinTable builtins;
  RegisterStandardBuiltins(builtins);
  CScriptEngine engine(data, builtins);
  const CByteArray code = MakeExpression();
  float out = 0.0f;
  if (engine.EvalExpression(code, out, false) != SCRIPT_OK || !Near(out, ExpectedExpression())) {
    state.SkipWithError("wrong value");
    return;
  }
  const std::int64_t allocationsBefore = g_allocations.load();
  for (auto _ : state) {
    if (engine.EvalExpression(code, out, false) != SCRIPT_OK) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(g_allocations.load() - allocationsBefore),
                                                     benchmark::Counter::kAvgIterations);
  state.SetLabel("evaluations");
}

void BM_FloatExpressionOverDataCentre(benchmark::State& state) {
  CCenterData centre;
  FillCentre(centre);
  CCenterDataAccess access(centre);
  RunExpression(state, access);
}
BENCHMARK(BM_FloatExpressionOverDataCentre);

// Data objects in a plain array: what the engine itself costs.
class ArrayData final : public IScriptDataAccess {
public:
  std::uint32_t GetIntValue(std::int32_t, std::int32_t&) override { return 1; }
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override {
    if (id < 0 || id >= static_cast<std::int32_t>(values.size())) return 2;
    v = values[static_cast<size_t>(id)];
    return 0;
  }
  std::uint32_t GetStringValue(std::int32_t, CString&) override { return 1; }
  std::uint32_t GetActiveAlarms(std::int32_t, std::int32_t&) override { return 5; }
  std::uint32_t GetAlarmLimit(std::int32_t, std::int32_t, float&) override { return 5; }
  std::uint32_t SetIntValue(std::int32_t, std::int32_t) override { return 1; }
  std::uint32_t SetFloatValue(std::int32_t id, float v) override {
    if (id < 0 || id >= static_cast<std::int32_t>(values.size())) return 2;
    values[static_cast<size_t>(id)] = v;
    return 0;
  }
  std::uint32_t SetStringValue(std::int32_t, const CString&) override { return 1; }
  std::uint32_t SetEventValue(std::int32_t, const CString&, std::int32_t) override { return 1; }
  std::uint32_t SetActiveAlarms(std::int32_t, std::int32_t) override { return 5; }
  std::uint32_t SetAlarmLimit(std::int32_t, float, std::int32_t) override { return 5; }
  std::uint32_t GetTypeById(std::int32_t, std::int32_t& type) override {
    type = rtdb::kTypeFloat;
    return 0;
  }
  CEvent& GetStopEvent() override { return stop; }

  std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
  CEvent stop{FALSE, TRUE};
};

void BM_FloatExpressionEngineOnly(benchmark::State& state) {
  ArrayData data;
  RunExpression(state, data);
}
BENCHMARK(BM_FloatExpressionEngineOnly);

// The fixed cost of one evaluation: the mark, one constant, the end word.
void BM_FixedCostPerEvaluation(benchmark::State& state) {
  ArrayData data;
  CBuiltinTable builtins;
  CScriptEngine engine(data, builtins);
  Code c;
  c.Word(SCRIPT_FLOAT_MARK).Const(1.0f).Word(SCRIPT_END_WORD);
  const CByteArray code = c.Bytes();
  float out = 0.0f;
  for (auto _ : state) {
    if (engine.EvalExpression(code, out, false) != SCRIPT_OK) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FixedCostPerEvaluation);

void BM_StatementLoopEngineOnly(benchmark::State& state) {
  ArrayData data;
  CBuiltinTable builtins;
  RegisterStandardBuiltins(builtins);
  CScriptEngine engine(data, builtins);
  const CByteArray code = MakeStatementLoop();
  if (engine.RunStatementBlock(code, false) != SCRIPT_OK || !Near(data.values[kLoopSum], kExpectedLoopSum)) {
    state.SkipWithError("wrong value");
    return;
  }
  for (auto _ : state) {
    if (engine.RunStatementBlock(code, false) != SCRIPT_OK) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(data.values[kLoopSum]);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetLabel("runs of 1000 turns");
}
BENCHMARK(BM_StatementLoopEngineOnly);

#ifdef VEXO_BENCH_WITH_LUA

// A Lua state with the table d = {1, ..., 8, 0, 0} and one compiled function
// made by `chunk` from (d, math.sqrt).
class LuaFunction {
public:
  explicit LuaFunction(const char* chunk) : m_state(luaL_newstate()) {
    if (!m_state) return;
    luaL_openlibs(m_state);
    if (luaL_loadstring(m_state, chunk) != LUA_OK) return;
    lua_createtable(m_state, 10, 0);
    for (int i = 1; i <= 10; ++i) {
      lua_pushnumber(m_state, i <= kObjects ? static_cast<lua_Number>(i) : 0.0);
      lua_rawseti(m_state, -2, i);
    }
    lua_getglobal(m_state, "math");
    lua_getfield(m_state, -1, "sqrt");
    lua_remove(m_state, -2);
    if (lua_pcall(m_state, 2, 1, 0) != LUA_OK || !lua_isfunction(m_state, -1)) return;
    m_ref = luaL_ref(m_state, LUA_REGISTRYINDEX);
  }
  ~LuaFunction() {
    if (m_state) lua_close(m_state);
  }
  LuaFunction(const LuaFunction&) = delete;
  LuaFunction& operator=(const LuaFunction&) = delete;

  bool Ok() const { return m_ref != LUA_NOREF; }
  // Calls the function; its first result as a number.
  bool Call(double& out) {
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_ref);
    if (lua_pcall(m_state, 0, 1, 0) != LUA_OK) {
      lua_pop(m_state, 1);
      return false;
    }
    out = lua_tonumber(m_state, -1);
    lua_pop(m_state, 1);
    return true;
  }

private:
  lua_State* m_state;
  int m_ref = LUA_NOREF;
};

void RunLua(benchmark::State& state, const char* chunk, float expected) {
  LuaFunction f(chunk);
  double out = 0.0;
  if (!f.Ok() || !f.Call(out) || !Near(static_cast<float>(out), expected)) {
    state.SkipWithError("Lua gave no or a wrong value");
    return;
  }
  for (auto _ : state) {
    if (!f.Call(out)) state.SkipWithError("Lua call failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

const char* const kLuaExpression =
    "local d, sqrt = ...\n"
    "return function()\n"
    "  return ((d[1] + d[2]) * d[3] - d[4] / d[5]) * 2 + d[6] - d[7] * 0.5 + sqrt(d[8])\n"
    "end\n";
const char* const kLuaStatementLoop =
    "local d = ...\n"
    "return function()\n"
    "  d[9] = 0; d[10] = 0\n"
    "  while d[9] < 1000 do\n"
    "    d[10] = d[10] + d[9] * 0.5\n"
    "    d[9] = d[9] + 1\n"
    "  end\n"
    "  return d[10]\n"
    "end\n";

void BM_LuaFloatExpression(benchmark::State& state) { RunLua(state, kLuaExpression, ExpectedExpression()); }
BENCHMARK(BM_LuaFloatExpression);

void BM_LuaStatementLoop(benchmark::State& state) { RunLua(state, kLuaStatementLoop, kExpectedLoopSum); }
BENCHMARK(BM_LuaStatementLoop);

// The ratio lines: each pair of sides in interleaved turns of about 2 ms of
// processor time, 201 pairs (some 2.5 s for the three lines).
constexpr int kPairs = 201;
constexpr double kTurnSeconds = 0.002;

void PrintRatios() {
  std::printf("\nLua time / engine time (above 1: the engine is faster), interleaved turns\n");
  CBuiltinTable builtins;
  RegisterStandardBuiltins(builtins);
  CCenterData centre;
  FillCentre(centre);
  CCenterDataAccess access(centre);
  ArrayData data;
  CScriptEngine overCentre(access, builtins);
  CScriptEngine alone(data, builtins);
  const CByteArray expression = MakeExpression();
  const CByteArray loop = MakeStatementLoop();
  LuaFunction luaExpression(kLuaExpression);
  LuaFunction luaLoop(kLuaStatementLoop);
  float out = 0.0f;
  double luaOut = 0.0;
  const bool right = overCentre.EvalExpression(expression, out, false) == SCRIPT_OK && Near(out, ExpectedExpression()) &&
                     alone.EvalExpression(expression, out, false) == SCRIPT_OK && Near(out, ExpectedExpression()) &&
                     alone.RunStatementBlock(loop, false) == SCRIPT_OK && Near(data.values[kLoopSum], kExpectedLoopSum) &&
                     luaExpression.Ok() && luaExpression.Call(luaOut) &&
                     Near(static_cast<float>(luaOut), ExpectedExpression()) && luaLoop.Ok() && luaLoop.Call(luaOut) &&
                     Near(static_cast<float>(luaOut), kExpectedLoopSum);
  if (!right) {
    benchratio::PrintNotMeasured("the ratios", "a side gave no or a wrong value");
    return;
  }
  bool failed = false;
  const auto evaluate = [&](CScriptEngine& engine) {
    return [&failed, &expression, &out, e = &engine] {
      failed |= e->EvalExpression(expression, out, false) != SCRIPT_OK;
      benchmark::DoNotOptimize(out);
    };
  };
  const auto call = [&](LuaFunction& function) {
    return [&failed, &luaOut, f = &function] {
      failed |= !f->Call(luaOut);
      benchmark::DoNotOptimize(luaOut);
    };
  };
  const auto runLoop = [&] {
    failed |= alone.RunStatementBlock(loop, false) != SCRIPT_OK;
    benchmark::DoNotOptimize(data.values[kLoopSum]);
  };
  const auto line = [&](const char* what, benchratio::Spread spread, double target) {
    if (failed) spread = benchratio::Spread();
    benchratio::PrintLine(what, spread, target);
  };
  line("expression over data objects",
       benchratio::MeasureCpuPairs(kPairs, kTurnSeconds, evaluate(overCentre), call(luaExpression)), 1.5);
  line("expression, engine alone", benchratio::MeasureCpuPairs(kPairs, kTurnSeconds, evaluate(alone), call(luaExpression)),
       2.0);
  line("statement loop, engine alone", benchratio::MeasureCpuPairs(kPairs, kTurnSeconds, runLoop, call(luaLoop)), 1.5);
}

#else

void PrintRatios() { std::printf("\nLua 5.4 not found: no comparison\n"); }

#endif

}  // namespace

int main(int argc, char** argv) {
  return benchratio::RunBenchmarksThenRatios(argc, argv, PrintRatios);
}
