// Helpers of the strategy tests: a fake data centre that serves both the
// engine and the strategies, a fixture with an engine and a strategy context
// over it, and conversions between the image writer's bytes and the
// runtime's byte arrays and streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "rtdb/AlmEvent.h"
#include "script/StgyDataAccess.h"
#include "script/StgyTickList.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/StrategyContext.h"
#include "script/ScriptTestSupport.h"
#include "support/StrategyImageWriter.h"

inline StgyByteVector ToVector(const CByteArray& bytes) { return bytes.vec(); }

inline CByteArray ToArray(const StgyByteVector& bytes) {
  CByteArray out;
  out.vec() = bytes;
  return out;
}

// A float expression that pushes a constant.
inline CByteArray ConstExpr(float value) { return FloatExpr(Code().PushF(value)); }
inline StgyByteVector ConstExprBytes(float value) { return ToVector(ConstExpr(value)); }
// A float expression that reads an integer or float object.
inline CByteArray IntObjExpr(std::int32_t id) { return FloatExpr(Code().ReadInt(id)); }
inline CByteArray FloatObjExpr(std::int32_t id) { return FloatExpr(Code().ReadFloat(id)); }
// A string expression of a constant text.
inline CByteArray TextExpr(const std::string& text) {
  return StringExpr(Code().Op(OP_AppendText).Text(text));
}

// 4 bytes holding a target data id.
inline CByteArray IdBlock(std::int32_t id) {
  CByteArray out;
  for (int i = 0; i < 4; ++i) out.Add(static_cast<BYTE>(static_cast<std::uint32_t>(id) >> (8 * i)));
  return out;
}

// A stream in reading mode over the bytes, as the entry reader makes it.
inline std::unique_ptr<CByteStream> ReadingStream(const StgyByteVector& bytes) {
  auto stream = std::make_unique<CByteStream>();
  CByteArray array = ToArray(bytes);
  stream->WriteBytes(array);
  stream->Finish();
  stream->SetMode(0);
  return stream;
}

// The engine's fake data centre with what strategies read beyond it.
class FakeStgyData : public FakeScriptData, public IStgyDataAccess {
public:
  struct Extra {
    std::int32_t alarmCount = 0;
    std::int32_t acked = 0;
    std::int32_t changeCount = 0;
    std::vector<std::int32_t> members;  // a group's members
  };

  std::int32_t AddNamed(const std::string& name, std::int32_t type, std::int32_t i = 0, float f = 0.0f) {
    const std::int32_t id = Add(type, i, f, "");
    names[name] = id;
    return id;
  }
  std::int32_t AddGroup(const std::vector<std::int32_t>& members) {
    const std::int32_t id = Add(-1, 0, 0.0f, "");
    extra[id].members = members;
    return id;
  }
  void SetAlarm(std::int32_t id, std::int32_t bits) {
    At(id).hasAlarm = true;
    At(id).alarmBits = bits;
  }
  void SetEvent(std::int32_t id, const CString& text) {
    At(id).text = text;
    ++extra[id].changeCount;
  }
  void PutAlarmEvent(std::int32_t serial, std::int32_t dataId, std::int32_t state) {
    CAlmEvent e;
    e.serial = serial;
    e.dataId = dataId;
    e.state = state;
    events[serial] = e;
  }

  // Shared with the engine's access.
  std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) override { return FakeScriptData::GetTypeById(id, type); }
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) override { return FakeScriptData::GetIntValue(id, v); }
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override { return FakeScriptData::GetFloatValue(id, v); }
  std::uint32_t GetStringValue(std::int32_t id, CString& v) override { return FakeScriptData::GetStringValue(id, v); }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t v) override {
    intSets.push_back({id, v});
    return FakeScriptData::SetIntValue(id, v);
  }
  std::uint32_t SetFloatValue(std::int32_t id, float v) override { return FakeScriptData::SetFloatValue(id, v); }
  std::uint32_t SetStringValue(std::int32_t id, const CString& v) override {
    return FakeScriptData::SetStringValue(id, v);
  }
  std::uint32_t SetEventValue(std::int32_t id, const CString& v, std::int32_t stamp) override {
    const std::uint32_t r = FakeScriptData::SetEventValue(id, v, stamp);
    if (r == 0) ++extra[id].changeCount;
    return r;
  }
  std::uint32_t GetAlarmLimit(std::int32_t id, std::int32_t sel, float& v) override {
    return FakeScriptData::GetAlarmLimit(id, sel, v);
  }
  std::uint32_t SetAlarmLimit(std::int32_t id, float v, std::int32_t sel) override {
    limitSets.push_back(sel);
    return FakeScriptData::SetAlarmLimit(id, v, sel);
  }

  // The strategies' own.
  std::uint32_t GetEventValue(std::int32_t id, CString& text, std::int32_t& count) override {
    if (id < 0 || id >= static_cast<std::int32_t>(objects.size())) return 2;
    if (At(id).type != 4) return 1;
    text = At(id).text;
    count = extra[id].changeCount;
    return 0;
  }
  std::uint32_t GetAlarmBits(std::int32_t id, std::uint32_t& bits) override {
    std::int32_t b = 0;
    const std::uint32_t r = GetActiveAlarms(id, b);
    if (r == 0) bits = static_cast<std::uint32_t>(b);
    return r;
  }
  std::uint32_t GetAlarmCount(std::int32_t id, std::int32_t& count) override {
    if (std::uint32_t r = AlarmObject(id)) return r;
    count = extra[id].alarmCount;
    return 0;
  }
  std::uint32_t GetAlarmAcked(std::int32_t id, std::int32_t& flag) override {
    if (std::uint32_t r = AlarmObject(id)) return r;
    flag = extra[id].acked;
    return 0;
  }
  std::uint32_t AckAlarm(std::int32_t id) override {
    if (std::uint32_t r = AlarmObject(id)) return r;
    ++acks;
    return 0;
  }
  std::uint32_t SaveData(std::int32_t id) override {
    if (id < 0 || id >= static_cast<std::int32_t>(objects.size())) return 2;
    ++saves;
    return 1;
  }
  std::uint32_t SaveDataAtTime(std::int32_t id, std::int64_t, std::int32_t) override { return SaveData(id); }
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    auto it = names.find(name.str());
    if (it == names.end()) return -1;
    type = At(it->second).type;
    return it->second;
  }
  std::uint32_t IsGroupMember(std::int32_t group, std::int32_t member, std::int32_t& flag) override {
    if (group < 0 || group >= static_cast<std::int32_t>(objects.size())) return 2;
    if (At(group).type != -1) return 1;
    const std::vector<std::int32_t>& m = extra[group].members;
    flag = std::find(m.begin(), m.end(), member) != m.end() ? 1 : 0;
    return 0;
  }
  void MarkChangeNotify(const std::vector<std::int32_t>& ids) override { marked = ids; }
  std::int32_t FindAlarmEvent(CAlmEvent& event) override {
    auto it = events.find(event.serial);
    if (it == events.end()) return 0x10002;
    event = it->second;
    return 0;
  }

  std::map<std::int32_t, Extra> extra;
  std::map<std::string, std::int32_t> names;
  std::map<std::int32_t, CAlmEvent> events;
  std::vector<std::int32_t> marked;
  std::vector<std::pair<std::int32_t, std::int32_t>> intSets;
  std::vector<std::int32_t> limitSets;
  int saves = 0;
  int acks = 0;

private:
  std::uint32_t AlarmObject(std::int32_t id) {
    if (id < 0 || id >= static_cast<std::int32_t>(objects.size())) return 2;
    return At(id).hasAlarm ? 0 : 5;
  }
};

// An engine over the fake data centre and a strategy context with blocks of
// its own. Empties the timer and counter lists around each test.
class StrategyTest : public ::testing::Test {
protected:
  StrategyTest() : engine(data, builtins, nullptr) {
    RegisterStandardBuiltins(builtins);
    g_bStopScripts = 0;
    context.engine = &engine;
    context.data = &data;
    context.blocks = &blocks;
    g_TimerFuncs.RemoveAll();
    g_CounterFuncs.RemoveAll();
  }
  ~StrategyTest() override {
    g_TimerFuncs.RemoveAll();
    g_CounterFuncs.RemoveAll();
    g_bStopScripts = 0;
  }

  // Evaluates a condition: its result code; `flag` is its result flag.
  template <typename Condition>
  ScriptResult Eval(Condition& condition, std::int32_t& flag) {
    CStrategyRun run(context);
    return condition.Evaluate(run, flag);
  }
  // Whether the condition holds; expects result 0.
  template <typename Condition>
  bool Holds(Condition& condition) {
    std::int32_t flag = -7;
    EXPECT_EQ(SCRIPT_OK, Eval(condition, flag));
    EXPECT_TRUE(flag == 0 || flag == 1) << flag;
    return flag == 1;
  }
  template <typename Condition>
  ScriptResult Eval(std::unique_ptr<Condition>& condition, std::int32_t& flag) {
    return Eval(*condition, flag);
  }
  template <typename Condition>
  bool Holds(std::unique_ptr<Condition>& condition) {
    return Holds(*condition);
  }
  // Executes a function with the continue flag starting at 1.
  template <typename Function>
  ScriptResult Exec(Function& function, std::int32_t& flag) {
    CStrategyRun run(context);
    flag = 1;
    return function.Execute(run, flag);
  }
  template <typename Function>
  ScriptResult Exec(std::unique_ptr<Function>& function, std::int32_t& flag) {
    return Exec(*function, flag);
  }
  // Evaluates a block as a pool thread does: the flag starts at 0.
  ScriptResult RunBlock(CStrategyBlock& block, std::int32_t* flagOut = nullptr) {
    CStrategyRun run(context);
    std::int32_t flag = 0;
    const ScriptResult r = block.Evaluate(run, flag);
    if (flagOut) *flagOut = flag;
    return r;
  }

  FakeStgyData data;
  CBuiltinTable builtins;
  CScriptEngine engine;
  CStrategyBlocks blocks;
  CStrategyContext context;
};
