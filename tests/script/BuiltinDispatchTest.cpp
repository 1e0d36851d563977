// The built-in dispatcher: numbering, routing to the extended numbers, the
// result codes, and how argument cells of another kind arrive.
#include <cmath>
#include <limits>

#include "ScriptTestSupport.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

struct Seen {
  std::uint32_t word = 0;
  std::int32_t number = -1;
  int calls = 0;
};

BuiltinResult Record(CBuiltinCall& call) {
  auto* seen = static_cast<Seen*>(call.context);
  seen->word = call.word;
  seen->number = call.number;
  ++seen->calls;
  call.PushInt(call.number);
  return BUILTIN_DONE;
}

class DispatchTest : public ::testing::Test {
protected:
  DispatchTest() : engine(data, table), frame{storage.Stack(), temps, resources, false} {}

  BuiltinResult Call(std::uint32_t word) { return engine.CallBuiltin(word, frame); }

  FakeScriptData data;
  CBuiltinTable table;
  CScriptEngine engine;
  CExpressionStack storage;
  CScriptTemps temps;
  CScriptRunResources resources;
  CScriptFrame frame;
  Seen seen;
};

TEST_F(DispatchTest, NumberFiftyEightIsTheCallersWait) {
  table.Register(58, Record, &seen);
  frame.stack.PushFloat(1.0f);
  frame.stack.PushFloat(2.0f);
  EXPECT_EQ(BUILTIN_WAIT_UNTIL, Call(SCRIPT_WAIT_UNTIL_WORD));
  EXPECT_EQ(0, seen.calls);
  EXPECT_EQ(2, frame.stack.GetDepth());
  EXPECT_EQ(2.0f, frame.stack.Peek(0).AsFloat());
}

TEST_F(DispatchTest, NumbersAreSelectedFromTheWord) {
  for (std::int32_t n : {0, 57, 59, 125, 126, 180, 181, 182, 214, 215, 216, 217, 312, 800, 801, 812}) {
    table.Register(n, Record, &seen);
    seen = Seen{};
    EXPECT_EQ(BUILTIN_DONE, Call(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n))) << n;
    EXPECT_EQ(n, seen.number);
    EXPECT_EQ(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n), seen.word);
    EXPECT_EQ(n, frame.stack.PopInt());
  }
}

TEST_F(DispatchTest, TheExtendedEntryServesOnlyItsOwnNumbers) {
  table.Register(128, Record, &seen);
  table.Register(181, Record, &seen);
  table.Register(5, Record, &seen);
  EXPECT_EQ(BUILTIN_DONE, engine.CallBuiltinFunctionEx(0xF0000080u, frame));
  EXPECT_EQ(0xF0000080u, seen.word);
  // 181, 215 and 216 belong to the first dispatcher, 0 to 125 too.
  EXPECT_EQ(BUILTIN_UNKNOWN, engine.CallBuiltinFunctionEx(0xF00000B5u, frame));
  EXPECT_EQ(BUILTIN_UNKNOWN, engine.CallBuiltinFunctionEx(0xF0000005u, frame));
  EXPECT_EQ(BUILTIN_DONE, Call(0xF00000B5u));
  EXPECT_EQ(181, seen.number);
}

TEST_F(DispatchTest, AnUnknownNumberLeavesTheStackAlone) {
  frame.stack.PushInt(7);
  for (std::uint32_t word : {0xF0000015u, 0xF0000080u, 0xF00000D9u, 0xF0000139u, 0xF0000320u, 0xF0001000u,
                             0x00000000u, 0xFFFFFFFFu, 0xEFFFFFFFu}) {
    EXPECT_EQ(BUILTIN_UNKNOWN, Call(word)) << std::hex << word;
  }
  EXPECT_EQ(1, frame.stack.GetDepth());
  EXPECT_EQ(7, frame.stack.PopInt());
}

TEST_F(DispatchTest, TheTableHoldsOnlyItsNumbers) {
  EXPECT_TRUE(table.Register(0, Record));
  EXPECT_TRUE(table.Register(312, Record));
  EXPECT_TRUE(table.Register(812, Record));
  EXPECT_FALSE(table.Register(313, Record));
  EXPECT_FALSE(table.Register(802, Record));
  EXPECT_FALSE(table.Register(-1, Record));
  EXPECT_EQ(nullptr, table.Find(313));
  EXPECT_EQ(nullptr, table.Find(1));
  ASSERT_NE(nullptr, table.Find(312));
}

TEST_F(DispatchTest, AHandlersResultCodeIsPassedOn) {
  table.Register(217, [](CBuiltinCall&) { return BUILTIN_DROP_TWO_PUSH_ONE; });
  EXPECT_EQ(BUILTIN_DROP_TWO_PUSH_ONE, Call(SCRIPT_BUILTIN_BASE + 217));
}

// A second registration of a number is refused and the first stays; the
// table names every refusal, for the one who assembles it to check.
TEST_F(DispatchTest, ASecondRegistrationIsRefusedAndTheFirstStays) {
  std::string fault;
  EXPECT_TRUE(table.CheckComplete(&fault));
  ASSERT_TRUE(table.RegisterLeaf(5, Record));
  ASSERT_NE(nullptr, table.Find(5));
  EXPECT_TRUE(table.Find(5)->leaf);
  EXPECT_FALSE(table.Register(5, Record, &seen));
  EXPECT_TRUE(table.Find(5)->leaf);
  EXPECT_EQ(nullptr, table.Find(5)->context);
  EXPECT_FALSE(table.RegisterLeaf(313, Record));
  EXPECT_TRUE(table.RegisterLeaf(812, Record));
  EXPECT_FALSE(table.RegisterFloatLeaf(812, Record, nullptr));
  EXPECT_TRUE(table.Find(812)->leaf);
  EXPECT_EQ((std::vector<std::int32_t>{5, 313, 812}), table.Refusals());
  EXPECT_FALSE(table.CheckComplete(&fault));
  EXPECT_EQ("built-in 5 refused: already registered; built-in 313 refused: no such number; built-in 812 refused: "
            "already registered",
            fault);
}

// Overriding is said in so many words: Replace takes the number's place
// whether it was registered or not.
TEST_F(DispatchTest, ReplaceOverridesInSoManyWords) {
  ASSERT_TRUE(table.RegisterLeaf(5, Record));
  EXPECT_TRUE(table.Replace(5, Record, &seen));
  EXPECT_FALSE(table.Find(5)->leaf);
  EXPECT_EQ(&seen, table.Find(5)->context);
  EXPECT_TRUE(table.Replace(6, Record));
  EXPECT_NE(nullptr, table.Find(6));
  EXPECT_FALSE(table.Replace(313, Record));
  EXPECT_EQ(std::vector<std::int32_t>{313}, table.Refusals());
}

TEST(BuiltinTableDeathTest, AnIncompleteTableStopsTheProgramSayingWhich) {
  EXPECT_DEATH(StopOnIncompleteBuiltins("built-in 5 refused: already registered"),
               "could not all be registered \\(built-in 5 refused: already registered\\)");
}

// Leaf built-ins run inside the loop; what follows a call is as after any
// other call: a broken stack or a stop request ends the run with 7 before
// the next word.
TEST_F(ScriptEngineTest, ALeafCallThatBreaksTheStackEndsTheRun) {
  const std::int32_t x = data.AddFloat(0.0f);
  float r = -1.0f;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Call(6).PushF(3.0f).StoreFloat(x)), r));
  EXPECT_EQ(0.0f, data.At(x).f);
  EXPECT_EQ(-1.0f, r);
}

TEST_F(ScriptEngineTest, AStopRequestedDuringALeafCallEndsTheRun) {
  builtins.RegisterLeaf(217, [](CBuiltinCall& call) {
    g_bStopScripts = 1;
    call.PushFloat(1.0f);
    return BUILTIN_DONE;
  });
  const std::int32_t x = data.AddFloat(0.0f);
  float r = -1.0f;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Call(217).PushF(3.0f).StoreFloat(x)), r));
  EXPECT_EQ(0.0f, data.At(x).f);
}

TEST_F(ScriptEngineTest, LeafCallsGiveTheirResultsAmongOtherWords) {
  // sqrt(16) + abs(-2) * 3, then the bit and of 12 and 10 in integer mode.
  EXPECT_EQ(10.0f, EvalF(Code().PushF(16.0f).Call(6).PushF(-2.0f).Call(7).PushF(3.0f).Op(OP_Mul).Op(OP_Add)));
  const std::int32_t out = data.AddInt(0);
  float r;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).PushI(12).PushI(10).Call(88).StoreInt(out)), r));
  EXPECT_EQ(8, data.At(out).i);
}

// The square root, which the loop computes on the top cell when the table
// holds the numeric family's own handler: the argument cell of each kind and
// the result as the handler gives it.
TEST_F(ScriptEngineTest, TheSquareRootTakesItsArgumentAsItsHandlerDoes) {
  EXPECT_EQ(1.5f, EvalF(Code().PushF(2.25f).Call(6)));
  EXPECT_EQ(0.0f, EvalF(Code().PushI(9).Call(6)));  // an integer cell is 0.0
  EXPECT_TRUE(std::isnan(EvalF(Code().PushF(-4.0f).Call(6))));
  // Over the float limit in double precision, back to float: infinity.
  EXPECT_TRUE(std::isinf(EvalF(Code().PushF(std::numeric_limits<float>::infinity()).Call(6))));
  EXPECT_EQ(7.0f, EvalF(Code().PushF(1.0f).PushF(49.0f).Call(6).Op(OP_Mul)));
}

// An entry put over the square root runs through the table, as a leaf and
// as any other handler.
TEST_F(ScriptEngineTest, AReplacedSquareRootRunsItsOwnHandler) {
  ASSERT_TRUE(builtins.Replace(
      6,
      [](CBuiltinCall& call) {
        call.PushFloat(call.PopFloat() + 1.0f);
        return BUILTIN_DONE;
      },
      nullptr, true));
  EXPECT_EQ(17.0f, EvalF(Code().PushF(16.0f).Call(6)));
  Seen seen;
  builtins.Replace(
      6,
      [](CBuiltinCall& call) {
        ++static_cast<Seen*>(call.context)->calls;
        call.PushFloat(call.PopFloat() * 2.0f);
        return BUILTIN_DONE;
      },
      &seen);
  EXPECT_EQ(32.0f, EvalF(Code().PushF(16.0f).Call(6)));
  EXPECT_EQ(1, seen.calls);
}

TEST_F(ScriptEngineTest, TheCallOpcodeIgnoresAnUnknownBuiltin) {
  const std::int32_t x = data.AddFloat(0.0f);
  float r;
  EXPECT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushF(2.0f).Call(150).PushF(3.0f).StoreFloat(x)), r));
  EXPECT_EQ(3.0f, data.At(x).f);
  EXPECT_EQ(2.0f, r);  // the argument is still there
}

TEST_F(ScriptEngineTest, ArgumentCellsOfAnotherKindFollowThePopRules) {
  // An integer argument given as the float cell 1.0 arrives as its bit pattern.
  const std::int32_t out = data.AddInt(0);
  float r;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushF(1.0f).PushI(-1).Call(88).StoreInt(out)), r));
  EXPECT_EQ(1065353216, data.At(out).i);
  // A float argument given as the integer cell 5 arrives as 0.0: cos 0 is 1.
  EXPECT_EQ(1.0f, EvalF(Code().PushI(5).Call(1)));
}

}  // namespace
