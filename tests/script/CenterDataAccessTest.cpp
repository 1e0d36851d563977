// The engine over the real data centre: typed access, result codes, system
// variables and the stop event through the adapter.
#include <thread>

#include "ScriptTestSupport.h"
#include "rtdb/CenterData.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptStack.h"
#include "support/DataCentreBuilder.h"

namespace {

// Each test runs against its own data centre with an integer, a float, a string and an event
// object, whose ids come from the builder as they are added. The access is constructed over the
// centre and the engine over the access and the table, so the members must stay declared in that
// order. The stop flag is global and is cleared here so that a value left by an earlier test
// cannot end a run.
class CenterDataScriptTest : public ::testing::Test {
protected:
  CenterDataScriptTest() : access(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    g_bStopScripts = 0;
    DataCentreBuilder b;
    count = b.AddInteger("count", 5);
    level = b.AddFloat("level", 1.5f, 0.0f, 100.0f);
    name = b.AddString("name", "pump");
    log = b.AddEvent("log", "");
    DataCentreAlarmSpec alarm;
    // No alarm kind is set, yet the high limit of 80 can still be read through field 9 in a later
    // test.
    alarm.kinds = 0;
    alarm.high = 80.0f;
    b.WithAlarm(level, alarm);
    b.Build(centre);
  }

  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::int32_t count = 0, level = 0, name = 0, log = 0;
};

TEST_F(CenterDataScriptTest, ReadsAndWritesDataObjects) {
  Code body;
  // The level becomes 1.5 * 5 = 7.5. The next line switches to integer mode and makes the count 5
  // + 3 = 8, and the last one joins "pump" and "-2".
  body.ReadFloat(level).ReadInt(count).Op(OP_Mul).StoreFloat(level);
  body.Op(OP_ModeInt).ReadInt(count).PushConst(3).Op(OP_Add).StoreInt(count);
  body.NewString().Op(OP_AppendObjectText).Int(name).Int(0).Op(OP_AppendText).Text("-2").StoreString(name);
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(Statements(body), false));
  float f = 0.0f;
  std::int32_t i = 0;
  CString s;
  ASSERT_EQ(0u, centre.GetFloatValue(level, f));
  EXPECT_EQ(7.5f, f);
  ASSERT_EQ(0u, centre.GetIntValue(count, i));
  EXPECT_EQ(8, i);
  ASSERT_EQ(0u, centre.GetStringValue(name, s));
  EXPECT_EQ(CString("pump-2"), s);
}

TEST_F(CenterDataScriptTest, TheDataCentresCodesEndTheRun) {
  float out = -1.0f;
  EXPECT_EQ(1u, engine.EvalExpression(FloatExpr(Code().ReadFloat(count)), out, false));
  EXPECT_EQ(2u, engine.EvalExpression(FloatExpr(Code().ReadFloat(1000)), out, false));
  EXPECT_EQ(5u, engine.EvalExpression(FloatExpr(Code().ReadInt(count, 6)), out, false));
  EXPECT_EQ(-1.0f, out);
  // The high limit through field 9.
  EXPECT_EQ(SCRIPT_OK, engine.EvalExpression(FloatExpr(Code().ReadFloat(level, 9)), out, false));
  EXPECT_EQ(80.0f, out);
}

TEST_F(CenterDataScriptTest, ThePageNumberIsTheOneWritableSystemVariable) {
  float out = 0.0f;
  // The page number holds a whole number: 3.9 is stored and 3.0 is read back. The store to -3
  // further down is refused with code 2.
  EXPECT_EQ(SCRIPT_OK, engine.EvalExpression(FloatExpr(Code().PushF(3.9f).StoreFloat(-10).ReadFloat(-10)), out, false));
  EXPECT_EQ(3.0f, out);
  EXPECT_EQ(2u, engine.EvalExpression(FloatExpr(Code().PushF(1.0f).StoreFloat(-3)), out, false));
}

TEST_F(CenterDataScriptTest, EventTextsAreStoredWithoutAStamp) {
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(
                           Statements(Code().NewString().Op(OP_AppendText).Text("alarm on").Op(OP_SetEventObject).Int(log).Int(0)),
                           false));
  CString s;
  ASSERT_EQ(0u, centre.GetEventValue(log, s));
  EXPECT_EQ(CString("alarm on"), s);
}

TEST_F(CenterDataScriptTest, FormatReadsDataIdsThroughTheCentre) {
  CString out;
  // The values follow the format text and their number, 3, comes last. Each value is an object id,
  // not the value to print: %s fetches "pump", %d fetches 5 and %.1f fetches 1.5.
  ASSERT_EQ(SCRIPT_OK, engine.EvalStringExpression(
                           StringExpr(Code().Op(OP_AppendText).Text("%s:%d:%.1f").PushI(name).PushI(count).PushI(level)
                                          .PushI(3).Call(107)),
                           out, false));
  EXPECT_EQ(CString("pump:5:1.5"), out);
}

TEST_F(CenterDataScriptTest, WorkerWaitsEndOnTheCentresStopEvent) {
  // The event is set before the run starts, so the wait, whose condition block is empty, ends with
  // 1.0 in place of blocking the test. The run itself still counts as successful.
  centre.GetStopEvent().SetEvent();
  float out = 0.0f;
  Code c;
  c.PushF(0.0f).PushF(0.0f).Op(OP_CallBuiltin).Word(SCRIPT_WAIT_UNTIL_WORD).Block({});
  EXPECT_EQ(SCRIPT_OK, engine.EvalExpression(FloatExpr(c), out, false));
  EXPECT_EQ(1.0f, out);
  centre.GetStopEvent().ResetEvent();
}

TEST_F(CenterDataScriptTest, DataMethodsSeeTheRunsStack) {
  CExpressionStack storage;
  CScriptDataMethodStack methodStack(storage.Stack());
  storage.Stack().PushInt(12);
  EXPECT_EQ(12, methodStack.PopInteger());
  methodStack.PushFloat(2.5f);
  EXPECT_EQ(2.5f, storage.Stack().PopFloat());
}

// Whether another thread can take the data lock now.
bool DataLockIsFree(CCenterData& centre) {
  bool free = false;
  // The try is made on a second thread because the calling thread may be the one that holds the
  // lock, and a recursive lock would let it in again. The join comes before the return, since the
  // thread writes to a local variable by reference.
  std::thread other([&] {
    free = centre.GetDataLock().TryLock() == TRUE;
    if (free) centre.GetDataLock().Unlock();
  });
  other.join();
  return free;
}

// Passed as the handler's context, so it must live as long as calls can reach the handler. Each
// call adds one entry.
struct LockProbe {
  CCenterData* centre = nullptr;
  std::vector<bool> freeAtCall;
};

// Built-in 21 of these tests: notes whether the data lock is free while it
// runs, and pushes 0.
BuiltinResult ProbeDataLock(CBuiltinCall& call) {
  auto* probe = static_cast<LockProbe*>(call.context);
  probe->freeAtCall.push_back(DataLockIsFree(*probe->centre));
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

TEST_F(CenterDataScriptTest, AStretchOfReadsHoldsTheDataLockOnlyUntilTheNextCallAndTheEnd) {
  LockProbe probe;
  probe.centre = &centre;
  // Number 21 must not be taken by the standard set: the table refuses a second registration, and
  // the probe would then never run.
  builtins.Register(21, ProbeDataLock, &probe);
  Code body;
  // The probe adds 0 each time, so the sum runs 3.0, 3.0, 4.5, 4.5, 6.0. The calls sit between
  // reads to show that the lock is given back before a handler runs and that reading goes on
  // correctly afterwards.
  body.ReadFloat(level).ReadFloat(level).Op(OP_Add).Call(21).Op(OP_Add);
  body.ReadFloat(level).Op(OP_Add).Call(21).Op(OP_Add).ReadFloat(level).Op(OP_Add);
  float out = 0.0f;
  ASSERT_EQ(SCRIPT_OK, engine.EvalExpression(FloatExpr(body), out, false));
  EXPECT_EQ(6.0f, out);
  EXPECT_EQ((std::vector<bool>{true, true}), probe.freeAtCall);
  EXPECT_TRUE(DataLockIsFree(centre));
  // A failed read ends the run with the lock given back too.
  ASSERT_EQ(1u, engine.EvalExpression(FloatExpr(Code().ReadFloat(level).ReadFloat(count)), out, false));
  EXPECT_TRUE(DataLockIsFree(centre));
}

TEST_F(CenterDataScriptTest, ReadsOfSystemVariablesAndObjectsMixInOneStretch) {
  // $Year (-1) goes through the access, the objects straight to the centre.
  float out = 0.0f;
  // The year is subtracted and added again, so the result does not depend on the date: 1.5 - year
  // + year + 5 = 6.5. Numbers of this size with a half are exact in a float, so nothing is lost on
  // the way.
  ASSERT_EQ(SCRIPT_OK, engine.EvalExpression(FloatExpr(Code().ReadFloat(level).ReadFloat(-1).Op(OP_Sub)
                                                           .ReadFloat(-1).Op(OP_Add).ReadInt(count).Op(OP_Add)),
                                             out, false));
  EXPECT_EQ(6.5f, out);
  EXPECT_TRUE(DataLockIsFree(centre));
}

}  // namespace
