// Evaluation of blocks, rows and cells with the continue flag, and strategies
// that call strategies.
#include <gtest/gtest.h>

#include "os/Exceptions.h"
#include "script/StgyFuncFlow.h"
#include "script/StrategyConn.h"
#include "script/StrategyFunc.h"
#include "script/StgyTestSupport.h"

namespace {

// A condition with a fixed answer that counts its evaluations.
class FixedConn final : public CStrategyConn {
public:
  // A result other than SCRIPT_OK makes the condition report an error instead of an answer.
  FixedConn(std::int32_t flag, ScriptResult result = SCRIPT_OK) : m_flag(flag), m_result(result) {}
  ScriptResult Evaluate(CStrategyRun&, std::int32_t& result) override {
    ++evaluations;
    // On an error the caller's flag is left as it was, so only the return code tells what
    // happened.
    if (m_result == SCRIPT_OK) result = m_flag;
    return m_result;
  }
  int evaluations = 0;

private:
  std::int32_t m_flag;
  ScriptResult m_result;
};

// A function that records its executions in a shared log.
class LogFunc final : public CStrategyFunc {
public:
  // Only a reference to the log is kept, so the log has to be alive whenever the function is
  // executed.
  LogFunc(std::vector<std::string>& log, std::string name, ScriptResult result = SCRIPT_OK, bool throws = false)
      : m_log(log), m_name(std::move(name)), m_result(result), m_throws(throws) {}
  void SetThread(CThreadStrategy* thread) override { attached = thread; }
  ScriptResult Execute(CStrategyRun&, std::int32_t& flag) override {
    m_log.push_back(m_name);
    // The name is logged before the throw, so a test can see that the function was entered. The
    // flag is not written on this path.
    if (m_throws) throw CFileException(CFileException::hardIO);
    flag = 1;
    return m_result;
  }
  CThreadStrategy* attached = nullptr;

private:
  std::vector<std::string>& m_log;
  std::string m_name;
  ScriptResult m_result;
  bool m_throws;
};

// Builds blocks from small parts with known answers and judges the run by the order of names in
// the log.
class StrategyBlockTest : public StrategyTest {
protected:
  // A row; conditions: -1 no cell, else a cell with those fixed answers.
  std::unique_ptr<CStrategyRow> Row(std::vector<std::int32_t> answers, std::unique_ptr<CStrategyFunc> function,
                                    bool withCell = true) {
    auto row = std::make_unique<CStrategyRow>();
    // Two cases that look alike: without a cell the row has no condition list at all, while an
    // empty answer list still gives it a cell, only with nothing in it.
    if (withCell) {
      auto cell = std::make_unique<CStrategyCell>();
      for (std::int32_t a : answers) cell->Add(std::make_unique<FixedConn>(a));
      row->SetCell(std::move(cell));
    }
    row->SetFunction(std::move(function));
    return row;
  }
  std::unique_ptr<CStrategyFunc> Log(const std::string& name, ScriptResult r = SCRIPT_OK) {
    return std::make_unique<LogFunc>(log, name, r);
  }
  static std::unique_ptr<CStrategyFunc> Call(std::int32_t number) {
    // The call holds a strategy number, not a pointer, so it can be built before the block it
    // names exists.
    auto f = std::make_unique<CStgyFuncCallStgy>();
    f->m_number = number;
    return f;
  }
  CStrategyBlock& NewBlock(std::int32_t number) {
    auto block = std::make_unique<CStrategyBlock>();
    block->SetNumber(number);
    block->SetLoadEnabled(1);
    // Taken before the move, which leaves the unique_ptr null. The block itself stays at its
    // address, so the reference holds as long as the list keeps the block.
    CStrategyBlock& ref = *block;
    blocks.Add(std::move(block));
    return ref;
  }

  std::vector<std::string> log;
};

TEST_F(StrategyBlockTest, BlockWithItsSwitchOffEvaluatesNothing) {
  CStrategyBlock& b = NewBlock(1);
  b.AddRow(Row({1}, Log("A")));
  // This is the run-time switch, separate from the load-time value that NewBlock sets to 1.
  // Switched off, the block still reports SCRIPT_OK, so a caller can't tell it from a normal run
  // by the code.
  b.SetEnabled(false);
  EXPECT_EQ(SCRIPT_OK, RunBlock(b));
  EXPECT_TRUE(log.empty());
  b.SetEnabled(true);
  EXPECT_EQ(SCRIPT_OK, RunBlock(b));
  EXPECT_EQ(std::vector<std::string>{"A"}, log);
}

TEST_F(StrategyBlockTest, RowWhoseConditionsFailIsSkippedAndTheNextIsTried) {
  CStrategyBlock& b = NewBlock(1);
  // Conditions are joined by "and": 1 then 0 fails the row, so A is skipped without ending the
  // block, and 1 then 1 lets B run.
  b.AddRow(Row({1, 0}, Log("A")));
  b.AddRow(Row({1, 1}, Log("B")));
  // Neither possible answer, so the 1 expected below must have been written by the run.
  std::int32_t flag = -1;
  EXPECT_EQ(SCRIPT_OK, RunBlock(b, &flag));
  EXPECT_EQ(std::vector<std::string>{"B"}, log);
  EXPECT_EQ(1, flag);
}

TEST_F(StrategyBlockTest, CellStopsAtTheFirstConditionThatFails) {
  auto cell = std::make_unique<CStrategyCell>();
  auto first = std::make_unique<FixedConn>(0);
  auto second = std::make_unique<FixedConn>(1);
  // The cell takes ownership below; this pointer stays usable because the cell lives to the end of
  // the test.
  FixedConn* secondPtr = second.get();
  cell->Add(std::move(first));
  cell->Add(nullptr);  // absent conditions are skipped
  cell->Add(std::move(second));
  CStrategyRun run(context);
  // Starts at 1 so that the 0 can only come from the first condition.
  std::int32_t flag = 1;
  EXPECT_EQ(SCRIPT_OK, cell->Evaluate(run, flag));
  EXPECT_EQ(0, flag);
  // The flag alone would also be 0 if both were evaluated and combined; the counter proves that
  // the second was never asked.
  EXPECT_EQ(0, secondPtr->evaluations);
}

TEST_F(StrategyBlockTest, ExitInTheSecondRowEndsTheBlock) {
  CStrategyBlock& b = NewBlock(1);
  b.AddRow(Row({1}, Log("A")));
  // A failed condition only skips its row, but a function that runs and leaves the flag at 0 ends
  // the block. This is a normal end, hence SCRIPT_OK and not an error code.
  b.AddRow(Row({1}, std::make_unique<CStgyFuncExit>()));
  b.AddRow(Row({1}, Log("C")));
  b.AddRow(Row({1}, Log("D")));
  std::int32_t flag = -1;
  EXPECT_EQ(SCRIPT_OK, RunBlock(b, &flag));
  EXPECT_EQ(std::vector<std::string>{"A"}, log);
  EXPECT_EQ(0, flag);
}

// Kept as the system has it: an empty cell leaves the flag as it was, so a
// first row without conditions never runs (the flag starts at 0), while a
// later one inherits the 1 left by the row before.
TEST_F(StrategyBlockTest, EmptyConditionListsInheritTheFlag) {
  CStrategyBlock& b = NewBlock(1);
  b.AddRow(Row({}, Log("first")));
  // Runs although its own cell is empty and the row before was skipped, so the flag has to be back
  // at 1 after a skipped row. Without that, "second" would be skipped like "first".
  b.AddRow(Row({}, Log("second")));
  b.AddRow(Row({}, Log("no cell"), false));
  b.AddRow(Row({1}, nullptr));  // no function: nothing runs, the flag stays 1
  b.AddRow(Row({}, Log("last")));
  EXPECT_EQ(SCRIPT_OK, RunBlock(b));
  EXPECT_EQ((std::vector<std::string>{"second", "no cell", "last"}), log);
}

TEST_F(StrategyBlockTest, ErrorCodesEndTheBlockAtOnce) {
  CStrategyBlock& b = NewBlock(1);
  auto row = std::make_unique<CStrategyRow>();
  auto cell = std::make_unique<CStrategyCell>();
  // The answer 1 is never delivered, because the result is 5. The block hands that code on
  // unchanged and does not try row B, as it would after a plain 0.
  cell->Add(std::make_unique<FixedConn>(1, 5));
  row->SetCell(std::move(cell));
  row->SetFunction(Log("A"));
  b.AddRow(std::move(row));
  b.AddRow(Row({1}, Log("B")));
  EXPECT_EQ(5u, RunBlock(b));
  EXPECT_TRUE(log.empty());

  CStrategyBlock& c = NewBlock(2);
  // Here the error comes from the function, so A is already logged when the block ends. The log
  // needs no clearing, as the first half left it empty.
  c.AddRow(Row({1}, Log("A", SCRIPT_INVALID_CODE)));
  c.AddRow(Row({1}, Log("B")));
  EXPECT_EQ(SCRIPT_INVALID_CODE, RunBlock(c));
  EXPECT_EQ(std::vector<std::string>{"A"}, log);
}

TEST_F(StrategyBlockTest, PlatformExceptionInARowIsContained) {
  CStrategyBlock& b = NewBlock(1);
  // The exception costs only its own row: the block goes on with the next one and reports
  // SCRIPT_OK.
  b.AddRow(Row({1}, std::make_unique<LogFunc>(log, "throws", SCRIPT_OK, true)));
  b.AddRow(Row({1}, Log("after")));
  EXPECT_EQ(SCRIPT_OK, RunBlock(b));
  EXPECT_EQ((std::vector<std::string>{"throws", "after"}), log);
}

TEST_F(StrategyBlockTest, AttachThreadTellsEveryFunction) {
  CStrategyBlock& b = NewBlock(1);
  auto f1 = std::make_unique<LogFunc>(log, "a");
  auto f2 = std::make_unique<LogFunc>(log, "b");
  LogFunc* p1 = f1.get();
  LogFunc* p2 = f2.get();
  b.AddRow(Row({1}, std::move(f1)));
  // A row without a function between the two others: the walk has to pass over it and still reach
  // the last row.
  b.AddRow(Row({1}, nullptr));
  b.AddRow(Row({1}, std::move(f2)));
  // Just a distinct non-null address. LogFunc stores and compares it but never uses it as a
  // thread, and no function that does may be added here.
  auto* fake = reinterpret_cast<CThreadStrategy*>(&log);
  b.AttachThread(fake);
  EXPECT_EQ(fake, p1->attached);
  EXPECT_EQ(fake, p2->attached);
}

TEST_F(StrategyBlockTest, CallStrategyRunsTheBlockInPlaceWithTheFlagAtOne) {
  CStrategyBlock& caller = NewBlock(1);
  CStrategyBlock& called = NewBlock(2);
  called.AddRow(Row({}, Log("called")));  // the flag is 1 on entry: an empty cell holds
  caller.AddRow(Row({1}, Call(2)));
  caller.AddRow(Row({1}, Log("after")));
  EXPECT_EQ(SCRIPT_OK, RunBlock(caller));
  EXPECT_EQ((std::vector<std::string>{"called", "after"}), log);
  auto* call = dynamic_cast<CStgyFuncCallStgy*>(caller.GetRow(0)->GetFunction());
  // The position of block 2 in the list, not its number.
  EXPECT_EQ(1, call->GetIndex());
}

TEST_F(StrategyBlockTest, CallStrategyOfAnUnknownOrSwitchedOffBlockDoesNothing) {
  CStrategyBlock& caller = NewBlock(1);
  CStrategyBlock& off = NewBlock(2);
  off.AddRow(Row({1}, Log("off")));
  off.SetEnabled(false);
  // No block has number 99, so the index stays -1 and the caller simply goes on to its next row.
  caller.AddRow(Row({1}, Call(99)));
  caller.AddRow(Row({1}, Call(2)));
  caller.AddRow(Row({1}, Log("after")));
  EXPECT_EQ(SCRIPT_OK, RunBlock(caller));
  EXPECT_EQ(std::vector<std::string>{"after"}, log);
  EXPECT_EQ(-1, dynamic_cast<CStgyFuncCallStgy*>(caller.GetRow(0)->GetFunction())->GetIndex());
}

TEST_F(StrategyBlockTest, ExitInsideACalledBlockEndsTheCaller) {
  CStrategyBlock& caller = NewBlock(1);
  CStrategyBlock& called = NewBlock(2);
  // The 0 left by the exit travels out through the call into the caller's row, which then ends its
  // block in the same way.
  called.AddRow(Row({1}, std::make_unique<CStgyFuncExit>()));
  called.AddRow(Row({1}, Log("rest of called")));
  caller.AddRow(Row({1}, Call(2)));
  caller.AddRow(Row({1}, Log("rest of caller")));
  std::int32_t flag = -1;
  EXPECT_EQ(SCRIPT_OK, RunBlock(caller, &flag));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(0, flag);
}

TEST_F(StrategyBlockTest, StrategiesCallingThemselvesStopAtTheNestingBound) {
  // Directly: block 1 logs and calls itself.
  CStrategyBlock& self = NewBlock(1);
  self.AddRow(Row({1}, Log("self")));
  self.AddRow(Row({1}, Call(1)));
  self.AddRow(Row({1}, Log("never")));
  EXPECT_EQ(STRATEGY_CALL_TOO_DEEP, RunBlock(self));
  // The outermost run logs once and each permitted nested call once more, so a bound of 4 would
  // give 5 entries. The call beyond it fails, and its error ends every level on the way back, so
  // "never" isn't logged.
  EXPECT_EQ(static_cast<size_t>(kMaxStrategyCallDepth + 1), log.size());
  for (const std::string& entry : log) EXPECT_EQ("self", entry);

  // Through another: 2 calls 3, 3 calls 2.
  log.clear();
  CStrategyBlock& two = NewBlock(2);
  CStrategyBlock& three = NewBlock(3);
  two.AddRow(Row({1}, Log("two")));
  two.AddRow(Row({1}, Call(3)));
  three.AddRow(Row({1}, Call(2)));
  EXPECT_EQ(STRATEGY_CALL_TOO_DEEP, RunBlock(two));
  // Only block 2 logs, and it runs at every other depth. With a bound of 10 that is depths 0, 2,
  // 4, 6, 8 and 10: 10 / 2 + 1 = 6 entries.
  EXPECT_EQ(static_cast<size_t>(kMaxStrategyCallDepth / 2 + 1), log.size());

  // A chain exactly at the bound still runs to its end.
  log.clear();
  CStrategyBlocks chain;
  // One block more than the bound, which makes exactly as many calls as are allowed, since the
  // last block logs instead of calling.
  for (int i = 0; i <= kMaxStrategyCallDepth; ++i) {
    auto block = std::make_unique<CStrategyBlock>();
    block->SetNumber(100 + i);
    if (i < kMaxStrategyCallDepth) block->AddRow(Row({1}, Call(100 + i + 1)));
    else block->AddRow(Row({1}, Log("deepest")));
    chain.Add(std::move(block));
  }
  context.blocks = &chain;
  EXPECT_EQ(SCRIPT_OK, RunBlock(*chain.GetAt(0)));
  EXPECT_EQ(std::vector<std::string>{"deepest"}, log);
}

}  // namespace

namespace {

// Number 5 is given twice, first disabled and then enabled, so the two lookups must return
// different positions.
TEST(StrategyBlocksTest, LookupsByNumberAndTheStartExitRule) {
  CStrategyBlocks blocks;
  EXPECT_FALSE(blocks.RunsStartAndExitStrategies());
  for (const auto& [number, enabled] : std::vector<std::pair<int, int>>{{5, 0}, {5, 1}, {6, 1}}) {
    auto block = std::make_unique<CStrategyBlock>();
    block->SetNumber(number);
    block->SetLoadEnabled(enabled);
    blocks.Add(std::move(block));
  }
  EXPECT_EQ(0, blocks.FindIndex(5));         // enabled or not
  EXPECT_EQ(1, blocks.FindEnabledIndex(5));  // load-time enabled only
  EXPECT_EQ(-1, blocks.FindIndex(7));
  // 3 is one past the last block; an index outside the list gives null, so callers have to check.
  EXPECT_EQ(nullptr, blocks.GetAt(3));
  EXPECT_EQ(nullptr, blocks.GetAt(-1));
  // Three blocks and the third enabled: start and exit strategies run.
  EXPECT_TRUE(blocks.RunsStartAndExitStrategies());
  // The count is still three, so the rule depends on the third block's load-time value as well.
  blocks.GetAt(2)->SetLoadEnabled(0);
  EXPECT_FALSE(blocks.RunsStartAndExitStrategies());
  blocks.GetAt(2)->SetLoadEnabled(-4);  // any value other than 0
  EXPECT_TRUE(blocks.RunsStartAndExitStrategies());
}

}  // namespace
