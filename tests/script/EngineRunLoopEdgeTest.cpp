// The words the run loop runs itself (reads, stores, constants, arithmetic,
// comparisons, jumps) at the edges where they hand over to the checked path:
// operands that run past the block, a full or empty stack, and a loop that
// only the exit flag ends.
#include <atomic>
#include <chrono>
#include <thread>

#include "ScriptTestSupport.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

class RunLoopEdgeTest : public ScriptEngineTest {
protected:
  // Runs `code` as it stands (no mark, no end word needed) from word 0 on an
  // expression stack; the result, and the depth of the stack afterwards.
  ScriptResult RunRaw(const Code& code, int& depth) {
    CExpressionStack storage;
    CScriptTemps temps;
    const ScriptResult r = engine.RunScript(CCodeView(code.Bytes()), 0, storage.Stack(), temps, false);
    depth = storage.Stack().GetDepth();
    return r;
  }
};

struct Truncated {
  const char* name;
  Code words;   // the word and as many operands as the block still holds
  int depth;    // cells left on the stack by the run
};

TEST_F(RunLoopEdgeTest, AWordWhoseOperandsRunPastTheBlockEndsWith7AndStoresNothing) {
  const std::int32_t x = data.AddFloat(3.0f);
  const Truncated cases[] = {
      {"read float, no field", Code().Op(OP_GetFloatObject).Int(x), 1},
      {"read int, no field", Code().Op(OP_GetIntObject).Int(x), 1},
      {"store float, no field", Code().Op(OP_SetFloatObject).Int(x), 1},
      {"store int, no field", Code().Op(OP_SetIntObject).Int(x), 1},
      {"store float, no id", Code().Op(OP_SetFloatObject), 1},
      {"push float, no value", Code().Op(OP_PushFloatAsMode), 1},
      {"push as mode, no value", Code().Op(OP_PushIntAsMode), 1},
      {"push int, no value", Code().Op(OP_PushInt), 1},
      {"jump, no offset", Code().Op(OP_Jump), 1},
      {"jump if false, no offset", Code().Op(OP_JumpIfFalse), 1},
      // Complete words with nothing after them: each runs, then the run
      // finds no next word.
      {"read float, last word", Code().ReadFloat(x), 2},
      {"push float, last word", Code().PushF(2.0f), 2},
      {"add, last word", Code().PushF(2.0f).Op(OP_Add), 1},
      {"compare, last word", Code().PushF(2.0f).Op(OP_Less), 1},
      {"mode, last word", Code().Op(OP_ModeInt), 1},
      {"store float, last word", Code().StoreFloat(x), 0},
      {"jump if true, last word", Code().PushF(1.0f).Op(OP_JumpIfFalse).Int(-3), 1},
  };
  for (const Truncated& c : cases) {
    SCOPED_TRACE(c.name);
    data.At(x).f = 3.0f;
    data.writes = 0;
    Code code;
    code.PushF(1.0f).Append(c.words);
    int depth = -1;
    EXPECT_EQ(SCRIPT_INVALID_CODE, RunRaw(code, depth));
    EXPECT_EQ(c.depth, depth);
    const bool stored = std::string(c.name) == "store float, last word";
    EXPECT_EQ(stored ? 1 : 0, data.writes);
    EXPECT_EQ(stored ? 1.0f : 3.0f, data.At(x).f);
  }
}

TEST_F(RunLoopEdgeTest, AnOperandThatIsTheEndWordIsAnOperandAndTheRunEndsWith7) {
  // The block passes the end-word test, but its last word belongs to the
  // push before it.
  Code c;
  c.Word(SCRIPT_FLOAT_MARK).Op(OP_PushFloatAsMode).Word(SCRIPT_END_WORD);
  float r = -1.0f;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(c.Bytes(), r));
  EXPECT_EQ(-1.0f, r);
}

TEST_F(RunLoopEdgeTest, APushOrReadOntoAFullStackEndsTheRunBeforeTheNextWord) {
  const std::int32_t x = data.AddFloat(5.0f);
  const std::int32_t xi = data.AddInt(5);
  const std::int32_t y = data.AddFloat(0.0f);
  // 510 cells fill an expression stack.
  Code fill;
  for (int i = 0; i < 510; ++i) fill.PushF(1.0f);
  float r = 0.0f;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(fill), r));
  struct Extra {
    Code word;
    int reads;  // the read is made before its push fails
  };
  const Extra extras[] = {{Code().PushF(2.0f), 0}, {Code().PushI(2), 0}, {Code().ReadFloat(x), 1}, {Code().ReadInt(xi), 1}};
  for (const Extra& e : extras) {
    data.reads = 0;
    Code body;
    body.Append(fill).Append(e.word).StoreFloat(y);
    EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(body), r));
    EXPECT_EQ(e.reads, data.reads);
    EXPECT_EQ(0.0f, data.At(y).f);
    EXPECT_EQ(0, data.writes);
  }
}

TEST_F(RunLoopEdgeTest, AWordOnTooFewCellsEndsTheRunBeforeTheNextWord) {
  const std::int32_t y = data.AddFloat(-1.0f);
  const Code cases[] = {
      Code().Op(OP_Add),
      Code().PushF(1.0f).Op(OP_Mul),
      Code().Op(OP_ModeInt).PushI(1).Op(OP_Sub),
      Code().PushF(1.0f).Op(OP_GreaterEqual),
      Code().Op(OP_ModeInt).Op(OP_NotEqual),
      Code().Op(OP_JumpIfFalse).Int(2),
      Code().StoreFloat(y).PushF(1.0f),
      Code().StoreInt(y).PushF(1.0f),
  };
  for (const Code& c : cases) {
    Code body;
    body.Append(c).PushF(4.0f).StoreFloat(y);
    EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(body), false));
    EXPECT_EQ(-1.0f, data.At(y).f);
    EXPECT_EQ(0, data.writes);
  }
}

TEST_F(RunLoopEdgeTest, JumpsOutsideTheBlockEndWith7WhetherForwardOrBackward) {
  const std::int32_t y = data.AddFloat(-1.0f);
  for (std::int32_t offset : {-3, -1000, 100, 0x7FFFFFFF}) {
    Code body;
    body.Op(OP_Jump).Int(offset).PushF(1.0f).StoreFloat(y);
    EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(body), false)) << offset;
    EXPECT_EQ(-1.0f, data.At(y).f);
  }
}

TEST_F(RunLoopEdgeTest, ALoopOfTheRunsOwnWordsEndsOnTheExitFlagAtItsBackwardJump) {
  const std::int32_t x = data.AddFloat(0.0f);
  // x = x + 1 for ever; and a jump onto itself for ever.
  Code counting;
  counting.ReadFloat(x).PushF(1.0f).Op(OP_Add).StoreFloat(x).Op(OP_Jump).Int(-10);
  Code self;
  self.Op(OP_Jump).Int(-1);
  for (const Code* body : {&counting, &self}) {
    g_bStopScripts = 0;
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      g_bStopScripts = 1;
    });
    EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(*body), false));
    stopper.join();
  }
  EXPECT_GT(data.At(x).f, 1.0f);
  EXPECT_EQ(data.At(x).f, static_cast<float>(data.writes));
}

TEST_F(RunLoopEdgeTest, AStoreThatRaisesTheExitFlagEndsTheRunAtOnce) {
  // A data access whose store asks every script to stop.
  struct StoppingData : FakeScriptData {
    std::uint32_t SetFloatValue(std::int32_t id, float v) override {
      g_bStopScripts = 1;
      return FakeScriptData::SetFloatValue(id, v);
    }
  } stopping;
  const std::int32_t x = stopping.AddFloat(0.0f);
  const std::int32_t y = stopping.AddInt(0);
  CScriptEngine stoppingEngine(stopping, builtins);
  Code body;
  body.PushF(1.0f).StoreFloat(x).Op(OP_ModeInt).PushI(2).StoreInt(y);
  EXPECT_EQ(SCRIPT_INVALID_CODE, stoppingEngine.RunStatementBlock(Statements(body), false));
  EXPECT_EQ(1.0f, stopping.At(x).f);
  EXPECT_EQ(0, stopping.At(y).i);
}

}  // namespace
