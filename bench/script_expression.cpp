// Evaluations per second of a compiled float expression of about twenty
// operations over data objects: through the data centre's typed access, and
// over a plain array (the engine's own cost).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

namespace {

constexpr int kObjects = 8;

void Put(CByteArray& code, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) code.Add(static_cast<BYTE>(word >> (8 * i)));
}
void Op(CByteArray& code, std::uint32_t n) { Put(code, ScriptOpWord(n)); }
void Read(CByteArray& code, std::int32_t id) {
  Op(code, OP_GetFloatObject);
  Put(code, static_cast<std::uint32_t>(id));
  Put(code, 0);
}
void Const(CByteArray& code, float f) {
  Op(code, OP_PushFloatAsMode);
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  Put(code, b);
}

// ((v0 + v1) * v2 - v3 / v4) * 2 + v5 - v6 * 0.5 + sqrt(v7), then > 10 and
// the truth folded in: 21 operations, 8 data object reads.
CByteArray MakeExpression() {
  CByteArray c;
  Put(c, SCRIPT_FLOAT_MARK);
  Read(c, 0);
  Read(c, 1);
  Op(c, OP_Add);
  Read(c, 2);
  Op(c, OP_Mul);
  Read(c, 3);
  Read(c, 4);
  Op(c, OP_Div);
  Op(c, OP_Sub);
  Const(c, 2.0f);
  Op(c, OP_Mul);
  Read(c, 5);
  Op(c, OP_Add);
  Read(c, 6);
  Const(c, 0.5f);
  Op(c, OP_Mul);
  Op(c, OP_Sub);
  Read(c, 7);
  Op(c, OP_CallBuiltin);
  Put(c, SCRIPT_BUILTIN_BASE + 6);  // Sqrt
  Op(c, OP_Add);
  Put(c, SCRIPT_END_WORD);
  return c;
}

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

void BM_FloatExpressionOverDataCentre(benchmark::State& state) {
  CCenterData centre;
  FillCentre(centre);
  CCenterDataAccess access(centre);
  CBuiltinTable builtins;
  RegisterStandardBuiltins(builtins);
  CScriptEngine engine(access, builtins);
  const CByteArray code = MakeExpression();
  float out = 0.0f;
  for (auto _ : state) {
    if (engine.EvalExpression(code, out, false) != SCRIPT_OK) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetLabel("evaluations");
}
BENCHMARK(BM_FloatExpressionOverDataCentre);

// Data objects in a plain array: what the engine itself costs.
class ArrayData final : public IScriptDataAccess {
public:
  std::uint32_t GetIntValue(std::int32_t, std::int32_t&) override { return 1; }
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override {
    if (id < 0 || id >= kObjects) return 2;
    v = values[static_cast<size_t>(id)];
    return 0;
  }
  std::uint32_t GetStringValue(std::int32_t, CString&) override { return 1; }
  std::uint32_t GetActiveAlarms(std::int32_t, std::int32_t&) override { return 5; }
  std::uint32_t GetAlarmLimit(std::int32_t, std::int32_t, float&) override { return 5; }
  std::uint32_t SetIntValue(std::int32_t, std::int32_t) override { return 1; }
  std::uint32_t SetFloatValue(std::int32_t, float) override { return 1; }
  std::uint32_t SetStringValue(std::int32_t, const CString&) override { return 1; }
  std::uint32_t SetEventValue(std::int32_t, const CString&, std::int32_t) override { return 1; }
  std::uint32_t SetActiveAlarms(std::int32_t, std::int32_t) override { return 5; }
  std::uint32_t SetAlarmLimit(std::int32_t, float, std::int32_t) override { return 5; }
  std::uint32_t GetTypeById(std::int32_t, std::int32_t& type) override {
    type = rtdb::kTypeFloat;
    return 0;
  }
  CEvent& GetStopEvent() override { return stop; }

  std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8};
  CEvent stop{FALSE, TRUE};
};

void BM_FloatExpressionEngineOnly(benchmark::State& state) {
  ArrayData data;
  CBuiltinTable builtins;
  RegisterStandardBuiltins(builtins);
  CScriptEngine engine(data, builtins);
  const CByteArray code = MakeExpression();
  float out = 0.0f;
  for (auto _ : state) {
    if (engine.EvalExpression(code, out, false) != SCRIPT_OK) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetLabel("evaluations");
}
BENCHMARK(BM_FloatExpressionEngineOnly);

}  // namespace

BENCHMARK_MAIN();
