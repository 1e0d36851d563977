// A strategy entry loaded and evaluated against the real data centre through
// the engine's and the strategies' adapters.
#include <gtest/gtest.h>

#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "script/CenterDataAccess.h"
#include "script/StgyCenterDataAccess.h"
#include "script/StrategyEntry.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLists.h"
#include "script/StgyTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace stgyimg;

namespace {

// Joins a real data centre, both adapters and the script engine, so that a strategy's effect can
// be read back from the centre itself.
class StrategyCentreTest : public ::testing::Test {
protected:
  StrategyCentreTest() : access(centre), stgyAccess(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    // A global that outlives each test; cleared so that a stop left by another one does not carry
    // over.
    g_bStopScripts = 0;
    DataCentreBuilder b;
    level = b.AddInteger("Level", 5);
    out = b.AddInteger("Out", 0);
    copy = b.AddFloat("Copy", 0.0f);
    temp = b.AddFloat("Temp", 20.0f);
    DataCentreAlarmSpec alarm;
    alarm.high = 80.0f;
    b.WithAlarm(temp, alarm);
    b.Build(centre);
    context.engine = &engine;
    context.data = &stgyAccess;
    context.blocks = &blocks;
  }
  ~StrategyCentreTest() override {
    // Blocks and triggers go while the engine, the adapters and the centre still exist.
    blocks.RemoveAll();
    lists.RemoveAll();
  }

  // The order of the members matters: the adapters are built on the centre and the engine on an
  // adapter and the table, so each must be declared after what it refers to.
  CCenterData centre;
  CCenterDataAccess access;
  CStgyCenterDataAccess stgyAccess;
  CBuiltinTable builtins;
  CScriptEngine engine;
  CStrategyBlocks blocks;
  CTriggerLists lists;
  CStrategyContext context;
  std::int32_t level = 0, out = 0, copy = 0, temp = 0;
};

TEST_F(StrategyCentreTest, LoadedStrategyReadsAndWritesTheDataCentre) {
  ConnDataSpec isFive;
  isFive.compare = ConstExprBytes(5.0f);
  isFive.dataId = level;
  isFive.dataType = 1;
  isFive.selector = 1;
  isFive.valueTest = 1;
  FuncDataSpec setOut;
  // Level is 5, so the expression gives 5 × 2.0 = 10, stored in the integer Out.
  setOut.value = ToVector(FloatExpr(Code().ReadInt(level).PushF(2.0f).Op(OP_Mul)));
  setOut.dataId = out;
  setOut.dataType = 1;
  setOut.assign = 1;
  FuncDataSpec copyOut;
  // With the indirect flag the value is no expression but the id of the target: Out is read and
  // its value goes to Copy.
  copyOut.value = ToVector(IdBlock(copy));
  copyOut.dataId = out;
  copyOut.dataType = 1;
  copyOut.assign = 1;
  copyOut.indirect = 1;
  FuncDataSpec readHigh;
  readHigh.dataId = temp;
  readHigh.dataType = 2;
  // Each bit selects the limit of the same position: 8 is 1 << 3 for limits[3], 4 is 1 << 2 for
  // limits[2]. Mode 1 turns the latter round, so the limit is read into the object named there.
  readHigh.limitMask = 8 | 4;  // set high-high, read out high
  readHigh.limits[3] = ConstExprBytes(95.0f);
  readHigh.limits[2] = ToVector(IdBlock(out));
  readHigh.limitModes[2] = 1;

  StgyBlockSpec block;
  block.name = "main";
  block.number = 4;
  // The order of the rows counts. Out becomes 10, Copy takes the 10, and only then is Out
  // overwritten with the limit 80; with the last two swapped, Copy would end at 80.
  block.rows = {StgyRow({ConnSpc(), ConnData(isFive)}, FuncData(setOut)), StgyRow({ConnSpc()}, FuncData(copyOut)),
                StgyRow({ConnSpc()}, FuncData(readHigh))};
  StrategyImageWriter w;
  w.AddBlock(block);
  w.AddTrigger(TriggerEvent({1, 4, 4}, "level", 0, 4));  // names are matched without regard to case
  // The data access passed here lets the loader resolve the trigger's name to an id and mark that
  // object for change notices.
  ASSERT_EQ(StrategyLoadStatus::kLoaded, LoadStrategyEntry(ToArray(w.Build()), blocks, lists, &stgyAccess));

  ASSERT_EQ(1u, lists.event.size());
  EXPECT_EQ(level, lists.event[0]->GetDataId());
  {
    // The objects are read directly, so the data lock is held, and the inner scope releases it
    // before the strategy runs.
    CSingleLock guard(&centre.GetDataLock(), TRUE);
    EXPECT_TRUE(centre.GetDataObj(level)->GetChangeNotify());
    EXPECT_FALSE(centre.GetDataObj(out)->GetChangeNotify());
  }

  CStrategyRun run(context);
  std::int32_t flag = 0;
  ASSERT_EQ(SCRIPT_OK, blocks.GetAt(0)->Evaluate(run, flag));
  std::int32_t i = 0;
  float f = 0.0f;
  ASSERT_EQ(0u, centre.GetFloatValue(copy, f));
  EXPECT_FLOAT_EQ(10.0f, f);  // 5 × 2, copied on as a float
  ASSERT_EQ(0u, centre.GetAlarmLimit(temp, 3, f));
  EXPECT_FLOAT_EQ(95.0f, f);
  ASSERT_EQ(0u, centre.GetIntValue(out, i));
  EXPECT_EQ(80, i);  // the high limit read out

  // A value change fires the event trigger through the real lookup.
  EXPECT_EQ(0, lists.event[0]->Fires(level, stgyAccess));
  // The run only read Level, so this step from 5 to 6 is the first change the trigger sees.
  ASSERT_EQ(0u, centre.SetIntValue(level, 6));
  EXPECT_EQ(1, lists.event[0]->Fires(level, stgyAccess));
}

TEST_F(StrategyCentreTest, DataCentreErrorsEndTheBlock) {
  FuncDataSpec wrongType;
  wrongType.value = ConstExprBytes(1.0f);
  wrongType.dataId = level;
  wrongType.dataType = 2;  // the object is an integer
  wrongType.assign = 1;
  FuncDataSpec noAlarm;
  noAlarm.dataId = level;
  noAlarm.dataType = 1;
  // Level was built without an alarm, so there is nothing to acknowledge.
  noAlarm.acknowledge = 1;
  StgyBlockSpec block;
  block.number = 1;
  block.rows = {StgyRow({ConnSpc()}, FuncData(noAlarm)), StgyRow({ConnSpc()}, FuncData(wrongType))};
  StrategyImageWriter w;
  w.AddBlock(block);
  // Without triggers there is no name to resolve, so no data access is passed.
  ASSERT_EQ(StrategyLoadStatus::kLoaded, LoadStrategyEntry(ToArray(w.Build()), blocks, lists, nullptr));
  CStrategyRun run(context);
  std::int32_t flag = 0;
  // The code of the first row that reports an error comes out of the block unchanged.
  EXPECT_EQ(5u, blocks.GetAt(0)->Evaluate(run, flag));
}

}  // namespace
