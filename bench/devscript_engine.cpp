// The device-script engine: instructions per second over a loop of local
// loads and stores, arithmetic, compares, jumps, array elements and a nested
// call (budget: 50 million per second in the optimised build), and the cost
// of building one engine for one run, as the script device does for every
// collection.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"

namespace {

class BenchOwner : public IDevScriptOwner {
public:
  CDevScriptGlobals& Globals() override { return m_globals; }
  int CallProcedure(CDevScriptEngine& engine, std::int32_t index, CScriptStack& stack) override {
    return m_globals.CallProcedure(engine, procs, index, stack);
  }
  bool GetStringConstant(std::int32_t, CString&) const override { return false; }
  const std::atomic<bool>& StopToken() const override { return m_stop; }
  bool WaitUnlessStopped(std::uint32_t) override { return false; }
  const CDevScriptServices& Services() const override { return m_services; }

  std::vector<CDevScriptProc> procs;

private:
  CDevScriptGlobals m_globals;
  std::atomic<bool> m_stop{false};
  CDevScriptServices m_services;
};

class Words {
public:
  Words& W(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) m_bytes.Add(static_cast<BYTE>(w >> (8 * i)));
    return *this;
  }
  Words& Op(std::uint32_t n) { return W(DevScriptOpWord(n)); }
  Words& Op(std::uint32_t n, std::uint32_t k) { return Op(n).W(k); }
  Words& F(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return W(b);
  }
  std::uint32_t Here() const { return static_cast<std::uint32_t>(m_bytes.GetSize() / 4); }
  void PatchJump(std::uint32_t operandAt, std::uint32_t target) {
    const std::uint32_t k = target - operandAt;
    for (int i = 0; i < 4; ++i) m_bytes[static_cast<int>(operandAt * 4) + i] = static_cast<BYTE>(k >> (8 * i));
  }
  CByteArray m_bytes;
};

// Locals: 0 counter (float), 1 accumulator (integer), 2 array of 16
// integers, 3 element read back. Each pass stores acc + i, writes and reads
// an array element, calls a procedure that returns its argument plus one,
// and counts to `passes`.
CByteArray LoopProcedure(float passes) {
  Words c;
  c.W(4).W(DSV_FLOAT).W(DSV_INT).W(DSV_INT_ARRAY).W(16).W(DSV_INT).W(0);
  const std::uint32_t top = c.Here();
  c.Op(DSOP_MODEI).Op(DSOP_LDLOC, 1).Op(DSOP_LDLOC, 0).Op(DSOP_ADD).Op(DSOP_STLOCI, 1);
  c.Op(DSOP_LDLOC, 1).Op(DSOP_LDLOC, 0).Op(DSOP_LDCI, 16).Op(DSOP_MOD).Op(DSOP_LDCI, 1).Op(DSOP_ADD);
  c.Op(DSOP_STLAI, 2);
  c.Op(DSOP_PUSHMODE).Op(DSOP_LDCI, 16).Op(DSOP_LDLAI, 2).Op(DSOP_STLOCI, 3);
  c.Op(DSOP_LDLOC, 3).Op(DSOP_CALLREF, 12).W(3).W(0).W(0).Op(DSOP_STLOCI, 3);
  c.Op(DSOP_MODEF).Op(DSOP_LDLOC, 0).Op(DSOP_LDCF).F(1.0f).Op(DSOP_ADD).Op(DSOP_STLOCF, 0);
  c.Op(DSOP_LDLOC, 0).Op(DSOP_LDCF).F(passes).Op(DSOP_LT).Op(DSOP_JZ, 0);
  const std::uint32_t exitOperand = c.Here() - 1;
  c.Op(DSOP_JMP, 0);
  c.PatchJump(c.Here() - 1, top);
  c.PatchJump(exitOperand, c.Here());
  c.Op(DSOP_END);
  return c.m_bytes;
}

// Returns its integer parameter plus one.
CDevScriptProc IncrementProcedure() {
  Words c;
  c.W(2).W(DSV_INT).W(DSV_INT).W(0);
  c.Op(DSOP_MODEI).Op(DSOP_LDLOC, 1).Op(DSOP_LDCI, 1).Op(DSOP_ADD).Op(DSOP_STLOCI, 0).Op(DSOP_END);
  CDevScriptProc p;
  p.m_strName = "Inc";
  p.m_nReturnType = DS_VT_I4;
  CDevScriptParam param;
  param.m_nVarType = DS_VT_I4;
  p.m_params.push_back(param);
  p.m_code = c.m_bytes;
  return p;
}

void BM_DevScriptLoop(benchmark::State& state) {
  BenchOwner owner;
  owner.procs.push_back(IncrementProcedure());
  const CByteArray code = LoopProcedure(10000.0f);
  std::uint64_t steps = 0;
  for (auto _ : state) {
    CDevScriptEngine engine(&owner);
    engine.Run(code);
    if (engine.LastResult() != DEVSCRIPT_DONE) state.SkipWithError("the loop did not end normally");
    steps += engine.LastStepCount();
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DevScriptLoop)->Unit(benchmark::kMillisecond);

void BM_DevScriptEnginePerRun(benchmark::State& state) {
  BenchOwner owner;
  Words c;
  c.W(0).W(0).Op(DSOP_END);
  const CByteArray code = c.m_bytes;
  for (auto _ : state) {
    CDevScriptEngine engine(&owner);
    engine.Run(code);
    benchmark::DoNotOptimize(engine.LastResult());
  }
}
BENCHMARK(BM_DevScriptEnginePerRun);

}  // namespace

BENCHMARK_MAIN();
