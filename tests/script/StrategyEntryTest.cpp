// Reading the strategy entry into blocks and trigger lists.
#include <gtest/gtest.h>

#include "script/StgyCond.h"
#include "script/StgyFuncData.h"
#include "script/StgyFuncDev.h"
#include "script/StgyFuncFlow.h"
#include "script/StgyFuncTimer.h"
#include "script/StgyFuncWnd.h"
#include "script/StrategyEntry.h"
#include "script/Trigger.h"
#include "script/TriggerAlarm.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLists.h"
#include "script/TriggerLoop.h"
#include "script/StgyTestSupport.h"

using namespace stgyimg;

namespace {

class StrategyEntryTest : public StrategyTest {
protected:
  StrategyLoadStatus Load(const StgyByteVector& bytes, IStgyDataAccess* watch = nullptr) {
    return LoadStrategyEntry(ToArray(bytes), blocks, lists, watch);
  }

  static StgyBlockSpec Block(std::int32_t number, std::vector<StgyRowSpec> rows = {}, std::int32_t enabled = 1) {
    StgyBlockSpec b;
    b.rows = std::move(rows);
    b.name = "S" + std::to_string(number);
    b.number = number;
    b.enabled = enabled;
    return b;
  }

  CTriggerLists lists;
};

TEST_F(StrategyEntryTest, HandWrittenEntryLoadsItsBlockAndTrigger) {
  const StgyByteVector bytes = {
      0x01, 0x00, 0x00, 0x00,  // block count
      0x01, 0x00, 0x00, 0x00,  // row count
      0x01, 0x00, 0x00, 0x00,  // has conditions
      0x01, 0x00, 0x00, 0x00,  // condition count
      0x02, 0x00, 0x02, 0x00,  // 0x20002 always true
      0x01, 0x00, 0x00, 0x00,  // has function
      0x07, 0x00, 0x01, 0x00,  // 0x10007 exit
      0x02, 0x00, 0x00, 0x00, 'A', 'B',  // name
      0x07, 0x00, 0x00, 0x00,  // number
      0x01, 0x00, 0x00, 0x00,  // load-time enabled
      0x01, 0x00, 0x00, 0x00,  // trigger count
      0x03, 0x00, 0x03, 0x00,  // 0x30003 start
      0x05, 0x00, 0x00, 0x00,  // trigger number
      0x07, 0x00, 0x00, 0x00,  // strategy number
      0x00, 0x00, 0x00, 0x00,  // kind
      0x00, 0x00, 0x00, 0x00,  // reserved
  };
  ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(bytes));
  ASSERT_EQ(1, blocks.GetSize());
  const CStrategyBlock& block = *blocks.GetAt(0);
  EXPECT_EQ(CString("AB"), block.GetName());
  EXPECT_EQ(7, block.GetNumber());
  EXPECT_EQ(1, block.GetLoadEnabled());
  EXPECT_TRUE(block.IsEnabled());
  ASSERT_EQ(1, block.GetRowCount());
  ASSERT_NE(nullptr, block.GetRow(0)->GetCell());
  ASSERT_EQ(1, block.GetRow(0)->GetCell()->GetCount());
  EXPECT_NE(nullptr, dynamic_cast<CStrategyConnSpc*>(block.GetRow(0)->GetCell()->GetAt(0)));
  EXPECT_NE(nullptr, dynamic_cast<CStgyFuncExit*>(block.GetRow(0)->GetFunction()));

  ASSERT_EQ(1u, lists.all.size());
  ASSERT_EQ(1u, lists.start.size());
  EXPECT_EQ(5, lists.start[0]->m_number);
  EXPECT_EQ(0, lists.start[0]->m_strategy);  // the block's index now
}

TEST_F(StrategyEntryTest, TriggersAreTiedToTheirBlocksAndSortedByKind) {
  const std::int32_t level = data.AddNamed("Level", 1, 1);
  StrategyImageWriter w;
  w.AddBlock(Block(10)).AddBlock(Block(20, {}, 0)).AddBlock(Block(30));
  w.AddTrigger(TriggerStart({1, 10, 0}))
      .AddTrigger(TriggerEnd({2, 20, 1}))
      .AddTrigger(TriggerUser({3, 30, 3}))
      .AddTrigger(TriggerKey({4, 10, 6}, 0x10041, 0))
      .AddTrigger(TriggerLoop({5, 20, 2}, TriggerLoopSpec{0, 0, 250}))
      .AddTrigger(TriggerLoop({6, 30, 2}, TriggerLoopSpec{1, CTriggerLoop::kDaily}))
      .AddTrigger(TriggerEvent({7, 10, 4}, "Level", 0, 0))
      .AddTrigger(TriggerAlarm({8, 20, 5}, level, 0, 0, 100))
      .AddTrigger(TriggerInterrupt({9, 10, 7}, 3))
      .AddTrigger(TriggerInterrupt({10, 10, 7}, 11))
      .AddTrigger(TriggerInterrupt({11, 10, 7}, 2))
      .AddTrigger(TriggerStart({12, 7, 0}));  // no block has number 7
  ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(w.Build(), &data));

  ASSERT_EQ(3, blocks.GetSize());
  EXPECT_EQ(0, blocks.GetAt(1)->GetLoadEnabled());
  EXPECT_TRUE(blocks.GetAt(1)->IsEnabled());  // the run-time switch starts at 1 whatever the entry says
  ASSERT_EQ(11u, lists.all.size());           // the one naming strategy 7 is dropped
  for (const auto& t : lists.all) EXPECT_NE(12, t->m_number);

  ASSERT_EQ(1u, lists.start.size());
  EXPECT_EQ(0, lists.start[0]->m_strategy);
  ASSERT_EQ(1u, lists.exit.size());
  EXPECT_EQ(1, lists.exit[0]->m_strategy);  // enabled or not, the block is found
  ASSERT_EQ(1u, lists.user.size());
  EXPECT_EQ(2, lists.user[0]->m_strategy);
  ASSERT_EQ(1u, lists.key.size());
  EXPECT_EQ(0x10041, lists.key[0]->m_keyCode);
  ASSERT_EQ(1u, lists.cyclic.size());
  EXPECT_EQ(250, lists.cyclic[0]->m_period);
  ASSERT_EQ(1u, lists.timed.size());
  EXPECT_EQ(CTriggerLoop::kDaily, lists.timed[0]->GetUnit());
  ASSERT_EQ(1u, lists.event.size());
  ASSERT_EQ(1u, lists.alarm.size());
  ASSERT_EQ(1u, lists.interrupt.size());  // numbers 2 and 11 get no thread
  EXPECT_EQ(3, lists.interrupt[0]->m_interrupt);

  // The event trigger resolved its object and the object is marked.
  EXPECT_EQ(level, lists.event[0]->GetDataId());
  EXPECT_EQ(std::vector<std::int32_t>{level}, data.marked);
}

TEST_F(StrategyEntryTest, KindsThatAskForAnotherClassStayInTheAllList) {
  StrategyImageWriter w;
  w.AddBlock(Block(1));
  w.AddTrigger(TriggerStart({1, 1, 5}))   // a start trigger claiming the alarm kind
      .AddTrigger(TriggerUser({2, 1, 2}))  // a user trigger claiming the loop kind
      .AddTrigger(TriggerEnd({3, 1, 9}))   // a kind outside the table
      .AddTrigger(TriggerLoop({4, 1, 0}, TriggerLoopSpec{}));  // a loop trigger claiming the start kind
  ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(w.Build()));
  EXPECT_EQ(4u, lists.all.size());
  EXPECT_TRUE(lists.alarm.empty());
  EXPECT_TRUE(lists.cyclic.empty());
  EXPECT_TRUE(lists.timed.empty());
  EXPECT_TRUE(lists.exit.empty());
  ASSERT_EQ(1u, lists.start.size());  // start lists take any class
  EXPECT_EQ(4, lists.start[0]->m_number);
}

TEST_F(StrategyEntryTest, EveryElementReadsItsOwnData) {
  const CByteArray expr = ConstExpr(2.0f);
  ConnDataSpec cd;
  cd.compare = ToVector(expr);
  cd.dataId = 3;
  cd.dataType = 2;
  cd.selector = 2;
  cd.valueTest = 1;
  cd.thirdTest = 4;
  cd.alarmTest = 1;
  cd.reserved = 99;
  cd.alarmKind = 16;
  FuncDataSpec fd;
  fd.value = {1, 2, 3, 4};
  fd.second = {9};
  fd.limits[6] = {7, 7};
  fd.dataId = 5;
  fd.dataType = 1;
  fd.indirect = 1;
  fd.assign = 1;
  fd.save = 1;
  fd.acknowledge = 1;
  fd.limitMask = 96;
  fd.limitModes[4] = 1;

  StgyBlockSpec b = Block(1);
  b.rows = {
      StgyRow({ConnSpc(), ConnData(cd), ConnIF(3, ToVector(expr))}, FuncCallStgy(42)),
      StgyRow({}, FuncDev("  Dev 1  ", 4, 300, "cmd")),
      StgyRow({}, FuncWnd({3, 4}, {1, 1, 0}, {"a", "", "c"})),
      StgyRow({}, FuncProg({1, 2, 3, 4, 5, 6, 7, 8})),
      StgyRow({}, FuncData(fd)),
      StgyRow({}, FuncTimer(ToVector(expr), {}, ToVector(expr), 6, 7)),
      StgyRow({}, FuncCounter({}, ToVector(expr), 8, 1, 9, 4, 10)),
      StgyRow({}, FuncAddin()),
      StgyRowWithoutCell(FuncSvr()),
  };
  StgyRowSpec noFunction;
  noFunction.hasConditions = true;
  b.rows.push_back(noFunction);
  StrategyImageWriter w;
  w.AddBlock(b);
  ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(w.Build()));
  ASSERT_EQ(1, blocks.GetSize());
  const CStrategyBlock& block = *blocks.GetAt(0);
  ASSERT_EQ(10, block.GetRowCount());

  const CStrategyCell& cell = *block.GetRow(0)->GetCell();
  ASSERT_EQ(3, cell.GetCount());
  auto* data0 = dynamic_cast<CStgyConnData*>(cell.GetAt(1));
  ASSERT_NE(nullptr, data0);
  EXPECT_EQ(expr, data0->m_compare);
  EXPECT_EQ(3, data0->m_dataId);
  EXPECT_EQ(2, data0->m_dataType);
  EXPECT_EQ(2, data0->m_selector);
  EXPECT_EQ(1, data0->m_valueTest);
  EXPECT_EQ(4, data0->m_thirdTest);
  EXPECT_EQ(1, data0->m_alarmTest);
  EXPECT_EQ(99, data0->m_reserved);
  EXPECT_EQ(16, data0->m_alarmKind);
  EXPECT_EQ(-1, data0->GetLastSeen());
  auto* cif = dynamic_cast<CStgyConnIF*>(cell.GetAt(2));
  ASSERT_NE(nullptr, cif);
  EXPECT_EQ(3, cif->m_mode);
  EXPECT_EQ(expr, cif->m_expression);

  auto* call = dynamic_cast<CStgyFuncCallStgy*>(block.GetRow(0)->GetFunction());
  ASSERT_NE(nullptr, call);
  EXPECT_EQ(42, call->m_number);
  EXPECT_EQ(-1, call->GetIndex());

  auto* dev = dynamic_cast<CStgyFuncDev*>(block.GetRow(1)->GetFunction());
  ASSERT_NE(nullptr, dev);
  EXPECT_EQ(CString("Dev 1"), dev->m_device);
  EXPECT_EQ(4, dev->m_operation);
  EXPECT_EQ(300, dev->m_argument);
  EXPECT_EQ(CString("cmd"), dev->m_text);

  auto* wnd = dynamic_cast<CStgyFuncWnd*>(block.GetRow(2)->GetFunction());
  ASSERT_NE(nullptr, wnd);
  EXPECT_EQ((std::vector<std::int32_t>{3, 4}), wnd->m_windows);
  EXPECT_EQ((std::vector<std::int32_t>{1, 1, 0}), wnd->m_flags);
  ASSERT_EQ(3u, wnd->m_texts.size());
  EXPECT_EQ(CString("c"), wnd->m_texts[2]);

  auto* prog = dynamic_cast<CStgyFuncProg*>(block.GetRow(3)->GetFunction());
  ASSERT_NE(nullptr, prog);
  EXPECT_EQ(8, prog->m_program.GetSize());

  auto* fdata = dynamic_cast<CStgyFuncData*>(block.GetRow(4)->GetFunction());
  ASSERT_NE(nullptr, fdata);
  EXPECT_EQ(ToArray({1, 2, 3, 4}), fdata->m_value);
  EXPECT_EQ(ToArray({9}), fdata->m_second);
  EXPECT_EQ(ToArray({7, 7}), fdata->m_limits[6]);
  EXPECT_TRUE(fdata->m_limits[0].IsEmpty());
  EXPECT_EQ(5, fdata->m_dataId);
  EXPECT_EQ(1, fdata->m_indirect);
  EXPECT_EQ(1, fdata->m_assign);
  EXPECT_EQ(1, fdata->m_save);
  EXPECT_EQ(1, fdata->m_acknowledge);
  EXPECT_EQ(96, fdata->m_limitMask);
  EXPECT_EQ(1, fdata->m_limitModes[4]);
  EXPECT_EQ(0, fdata->m_limitModes[6]);

  auto* timer = dynamic_cast<CStgyFuncTimer*>(block.GetRow(5)->GetFunction());
  ASSERT_NE(nullptr, timer);
  EXPECT_TRUE(timer->m_runCondition.IsEmpty());
  EXPECT_EQ(6, timer->m_elapsedId);
  EXPECT_EQ(7, timer->m_outputId);
  EXPECT_TRUE(g_TimerFuncs.Contains(timer));
  auto* counter = dynamic_cast<CStgyFuncCounter*>(block.GetRow(6)->GetFunction());
  ASSERT_NE(nullptr, counter);
  EXPECT_EQ(8, counter->m_sourceId);
  EXPECT_EQ(1, counter->m_sourceKind);
  EXPECT_EQ(9, counter->m_countId);
  EXPECT_EQ(4, counter->m_mode);
  EXPECT_EQ(10, counter->m_outputId);
  EXPECT_TRUE(g_CounterFuncs.Contains(counter));

  EXPECT_NE(nullptr, dynamic_cast<CStgyFuncAddin*>(block.GetRow(7)->GetFunction()));
  EXPECT_EQ(nullptr, block.GetRow(8)->GetCell());
  EXPECT_NE(nullptr, dynamic_cast<CStgyFuncSvr*>(block.GetRow(8)->GetFunction()));
  EXPECT_NE(nullptr, block.GetRow(9)->GetCell());
  EXPECT_EQ(nullptr, block.GetRow(9)->GetFunction());

  // Deleting the blocks takes the timer and the counter out of their lists.
  blocks.RemoveAll();
  EXPECT_EQ(0, g_TimerFuncs.GetSize());
  EXPECT_EQ(0, g_CounterFuncs.GetSize());
}

// An unknown code misaligns the rest: the reading stops, the complete blocks
// before it stay, the block it was met in and everything after are dropped.
// The bytes after each unknown code would read as the rest of a valid block
// if the reading went on.
TEST_F(StrategyEntryTest, UnknownConditionOrFunctionCodeStopsTheReading) {
  for (const bool inCondition : {true, false}) {
    SCOPED_TRACE(inCondition ? "condition" : "function");
    StgyBytes b;
    b.Int(3);
    b.Int(1).Int(1).Int(1).Int(0x20002).Int(1).Int(0x10007).Text("S1").Int(1).Int(1);
    if (inCondition) b.Int(1).Int(1).Int(2).Int(0x20002).Int(0x20077).Int(0).Text("").Int(2).Int(1);
    else b.Int(1).Int(1).Int(1).Int(0x20002).Int(1).Int(0x10077).Text("").Int(2).Int(1);
    b.Int(0).Text("S3").Int(3).Int(1);
    b.Int(1).Raw(StgyBytes().Int(0x30003).Int(1).Int(1).Int(0).Int(0).Bytes());
    ASSERT_EQ(StrategyLoadStatus::kUnknownCode, Load(b.Bytes()));
    ASSERT_EQ(1, blocks.GetSize());
    EXPECT_EQ(1, blocks.GetAt(0)->GetNumber());
    EXPECT_TRUE(lists.all.empty());
    EXPECT_TRUE(lists.start.empty());
  }
}

TEST_F(StrategyEntryTest, UnknownTriggerCodeKeepsTheTriggersBeforeIt) {
  StrategyImageWriter w;
  w.AddBlock(Block(1)).AddBlock(Block(2));
  w.AddTrigger(TriggerStart({1, 1, 0})).AddTrigger(StgyElement{0x30077, {0, 0, 0, 0}}).AddTrigger(TriggerEnd({3, 2, 1}));
  ASSERT_EQ(StrategyLoadStatus::kUnknownCode, Load(w.Build()));
  EXPECT_EQ(2, blocks.GetSize());
  ASSERT_EQ(1u, lists.all.size());
  EXPECT_EQ(1u, lists.start.size());
  EXPECT_TRUE(lists.exit.empty());
}

TEST_F(StrategyEntryTest, EmptyEntryAndEmptyListsLoadToNothing) {
  // What a previous run left is emptied first.
  blocks.Add(std::make_unique<CStrategyBlock>());
  lists.all.push_back(std::make_unique<CTriggerStart>());
  lists.start.push_back(lists.all.back().get());
  EXPECT_EQ(StrategyLoadStatus::kEmpty, Load({}));
  EXPECT_TRUE(blocks.IsEmpty());
  EXPECT_TRUE(lists.all.empty());
  EXPECT_TRUE(lists.start.empty());

  EXPECT_EQ(StrategyLoadStatus::kLoaded, Load(StgyBytes().Int(0).Int(0).Bytes()));
  EXPECT_TRUE(blocks.IsEmpty());
  EXPECT_TRUE(lists.all.empty());
}

// Every prefix of a valid entry loads without harm; what is read stays
// within what the whole entry holds.
TEST_F(StrategyEntryTest, CutEntriesLoadWhatTheyHold) {
  StrategyImageWriter w;
  w.AddBlock(Block(1, {StgyRow({ConnIF(0, ConstExprBytes(1.0f))}, FuncWnd({1}, {1}, {"x"}))}));
  w.AddBlock(Block(2, {StgyRow({}, FuncTimer(ConstExprBytes(1.0f), {}, {}, -1, -1))}));
  w.AddTrigger(TriggerStart({1, 1, 0})).AddTrigger(TriggerEvent({2, 2, 4}, "none", 5, 0));
  const StgyByteVector full = w.Build();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const StgyByteVector part(full.begin(), full.begin() + static_cast<long>(cut));
    const StrategyLoadStatus status = Load(part);
    EXPECT_TRUE(status == StrategyLoadStatus::kLoaded || status == StrategyLoadStatus::kEmpty ||
                status == StrategyLoadStatus::kUnknownCode);
    EXPECT_LE(blocks.GetSize(), 2);
    EXPECT_LE(lists.all.size(), 2u);
  }
  ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(full));
  EXPECT_EQ(2, blocks.GetSize());
  EXPECT_EQ(2u, lists.all.size());
}

TEST_F(StrategyEntryTest, HugeCountsAndLengthsEndAtTheEntry) {
  // A block count far beyond the entry makes no phantom blocks.
  EXPECT_EQ(StrategyLoadStatus::kLoaded, Load(StgyBytes().Int(0x7FFFFFFF).Bytes()));
  EXPECT_TRUE(blocks.IsEmpty());

  // A byte block that claims 2 GB: read as empty, the rest of the entry is
  // consumed rather than taken as values.
  StgyBytes b;
  b.Int(1).Int(1).Int(1).Int(1).Int(0x20004).Int(2).Int(0x7FFFFFF0).Raw({0x01, 0x00, 0x01, 0x00});
  EXPECT_EQ(StrategyLoadStatus::kLoaded, Load(b.Bytes()));
  ASSERT_EQ(1, blocks.GetSize());
  const CStrategyRow& row = *blocks.GetAt(0)->GetRow(0);
  auto* cif = dynamic_cast<CStgyConnIF*>(row.GetCell()->GetAt(0));
  ASSERT_NE(nullptr, cif);
  EXPECT_TRUE(cif->m_expression.IsEmpty());
  EXPECT_EQ(nullptr, row.GetFunction());
  EXPECT_EQ(0, blocks.GetAt(0)->GetNumber());

  // A negative count reads nothing.
  EXPECT_EQ(StrategyLoadStatus::kLoaded, Load(StgyBytes().Int(-5).Int(-1).Bytes()));
  EXPECT_TRUE(blocks.IsEmpty());
}

}  // namespace

// A stored count followed by 1 to 3 bytes: the short read of the next value
// ends the entry as a cut does, so the loop makes at most one (empty) element
// instead of running to the count.
TEST_F(StrategyEntryTest, ACountFollowedByTooFewBytesForAValueEndsTheLoop) {
  // The 9-byte entry: one block whose row count is 2^31-1, then one byte.
  ASSERT_EQ(StrategyLoadStatus::kLoaded, Load({0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}));
  ASSERT_EQ(1, blocks.GetSize());
  EXPECT_LE(blocks.GetAt(0)->GetRowCount(), 1);

  for (const StgyByteVector& tail : {StgyByteVector{0x00}, StgyByteVector{0x00, 0x00}, StgyByteVector{1, 0, 0}}) {
    SCOPED_TRACE(tail.size());
    // The block loop.
    ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(StgyBytes().Int(1000).Raw(tail).Bytes()));
    EXPECT_LE(blocks.GetSize(), 1);
    // The row loop.
    ASSERT_EQ(StrategyLoadStatus::kLoaded, Load(StgyBytes().Int(1).Int(1000).Raw(tail).Bytes()));
    ASSERT_EQ(1, blocks.GetSize());
    EXPECT_LE(blocks.GetAt(0)->GetRowCount(), 1);
    // The window function's three lists.
    for (int list = 0; list < 3; ++list) {
      StgyBytes b;
      for (int i = 0; i < list; ++i) b.Int(0);
      b.Int(1000).Raw(tail);
      CStgyFuncWnd function;
      function.LoadFromStream(*ReadingStream(b.Bytes()));
      EXPECT_LE(function.m_windows.size() + function.m_flags.size() + function.m_texts.size(), 1u) << list;
    }
  }
}
