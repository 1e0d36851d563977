// The run loop: opcode families, the mode rules, jumps, strings, data access
// and the result codes of the entries.
#include <cmath>
#include <limits>

#include "ScriptTestSupport.h"
#include "os/Variant.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

struct FloatOpCase {
  std::uint32_t op;
  float a;
  float b;
  float expected;
};

class FloatOperatorTest : public ScriptEngineTest, public ::testing::WithParamInterface<FloatOpCase> {};

TEST_P(FloatOperatorTest, TakesTheFloatPathInFloatMode) {
  const FloatOpCase& c = GetParam();
  EXPECT_EQ(c.expected, EvalF(Code().PushF(c.a).PushF(c.b).Op(c.op)));
}

INSTANTIATE_TEST_SUITE_P(
    Operators, FloatOperatorTest,
    ::testing::Values(FloatOpCase{OP_Add, 1.5f, 2.25f, 3.75f}, FloatOpCase{OP_Sub, 5.0f, 7.5f, -2.5f},
                      FloatOpCase{OP_Mul, 3.0f, -2.0f, -6.0f}, FloatOpCase{OP_Div, 7.0f, 2.0f, 3.5f},
                      FloatOpCase{OP_Div, 7.0f, 0.0f, 0.0f}, FloatOpCase{OP_IntDiv, 7.0f, 2.0f, 3.0f},
                      FloatOpCase{OP_IntDiv, 7.9f, 2.0f, 3.0f}, FloatOpCase{OP_IntDiv, -7.0f, 2.0f, -3.0f},
                      FloatOpCase{OP_IntDiv, 7.0f, 0.0f, 0.0f},
                      // b is not zero but truncates to zero: defined as 0, no trap.
                      FloatOpCase{OP_IntDiv, 7.0f, 0.5f, 0.0f},
                      FloatOpCase{OP_IntDiv, -2147483648.0f, -1.0f, 2147483648.0f},
                      FloatOpCase{OP_Pow, 2.0f, 10.0f, 1024.0f}, FloatOpCase{OP_Mod, -7.0f, 2.0f, -1.0f},
                      FloatOpCase{OP_Mod, 7.9f, 2.5f, 1.0f}, FloatOpCase{OP_Mod, 7.0f, 0.0f, 0.0f},
                      FloatOpCase{OP_Mod, 7.0f, 0.25f, 0.0f},
                      FloatOpCase{OP_Mod, -2147483648.0f, -1.0f, 0.0f},
                      FloatOpCase{OP_Greater, 1.5f, 1.25f, 1.0f}, FloatOpCase{OP_Greater, 1.25f, 1.5f, 0.0f},
                      FloatOpCase{OP_GreaterEqual, 2.0f, 2.0f, 1.0f}, FloatOpCase{OP_Less, 1.0f, 1.0f, 0.0f},
                      FloatOpCase{OP_LessEqual, 1.0f, 1.0f, 1.0f}, FloatOpCase{OP_Equal, 0.3f, 0.3f, 1.0f},
                      FloatOpCase{OP_Equal, 0.3f, 0.30000001f + 1e-7f, 0.0f},
                      FloatOpCase{OP_NotEqual, 1.0f, 2.0f, 1.0f},
                      // Logic in float mode truncates: 0.4 and 0.3 are both false.
                      FloatOpCase{OP_LogicAnd, 0.4f, 0.3f, 0.0f}, FloatOpCase{OP_LogicAnd, 1.5f, 2.0f, 1.0f},
                      FloatOpCase{OP_LogicOr, 0.0f, 0.9f, 0.0f}, FloatOpCase{OP_LogicOr, 0.0f, -1.0f, 1.0f},
                      FloatOpCase{OP_LogicXor, 1.0f, 0.0f, 1.0f}, FloatOpCase{OP_LogicXor, 1.0f, 3.0f, 0.0f}));

struct IntOpCase {
  std::int32_t mode;  // 1 integer, 3 string: both take the integer path
  std::uint32_t op;
  std::int32_t a;
  std::int32_t b;
  std::int32_t expected;
};

class IntOperatorTest : public ScriptEngineTest, public ::testing::WithParamInterface<IntOpCase> {};

TEST_P(IntOperatorTest, TakesTheIntegerPath) {
  const IntOpCase& c = GetParam();
  const std::int32_t out = data.AddInt(-99);
  Code body;
  body.PushI(c.mode).Op(OP_SetMode).PushConst(c.a).PushConst(c.b).Op(c.op).StoreInt(out);
  float f;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(body), f));
  EXPECT_EQ(c.expected, data.At(out).i);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, IntOperatorTest,
    ::testing::Values(IntOpCase{1, OP_Add, kIntMax, 1, kIntMin}, IntOpCase{1, OP_Sub, 3, 10, -7},
                      IntOpCase{1, OP_Mul, 65536, 65536, 0}, IntOpCase{1, OP_Div, 7, 2, 3},
                      IntOpCase{1, OP_Div, -7, 2, -3}, IntOpCase{1, OP_Div, 7, 0, 0},
                      IntOpCase{1, OP_Div, kIntMin, -1, kIntMin}, IntOpCase{1, OP_IntDiv, 7, 2, 3},
                      IntOpCase{1, OP_IntDiv, 7, 0, 0}, IntOpCase{1, OP_IntDiv, kIntMin, -1, kIntMin},
                      IntOpCase{1, OP_Pow, 2, 10, 1024}, IntOpCase{1, OP_Pow, 2, 40, kIntMin},
                      IntOpCase{1, OP_Mod, -7, 2, -1}, IntOpCase{1, OP_Mod, 7, 0, 0},
                      IntOpCase{1, OP_Mod, kIntMin, -1, 0}, IntOpCase{1, OP_Greater, -1, 1, 0},
                      IntOpCase{1, OP_Less, -1, 1, 1}, IntOpCase{1, OP_Equal, 5, 5, 1},
                      IntOpCase{1, OP_NotEqual, 5, 5, 0}, IntOpCase{1, OP_GreaterEqual, 4, 5, 0},
                      IntOpCase{1, OP_LessEqual, 4, 5, 1}, IntOpCase{1, OP_LogicAnd, 2, 4, 1},
                      IntOpCase{1, OP_LogicOr, 0, 0, 0}, IntOpCase{1, OP_LogicXor, 5, 0, 1},
                      IntOpCase{3, OP_Add, 7, 2, 9}, IntOpCase{3, OP_Div, 7, 0, 0},
                      IntOpCase{3, OP_Mod, 9, 4, 1}, IntOpCase{3, OP_Greater, 2, 1, 1}));

TEST_F(ScriptEngineTest, LogicNotTakesOneOperandInEachPath) {
  EXPECT_EQ(1.0f, EvalF(Code().PushF(0.5f).Op(OP_LogicNot)));
  EXPECT_EQ(0.0f, EvalF(Code().PushF(2.0f).Op(OP_LogicNot)));
  const std::int32_t out = data.AddInt(-1);
  float f;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).PushConst(0).Op(OP_LogicNot).StoreInt(out)), f));
  EXPECT_EQ(1, data.At(out).i);
}

TEST_F(ScriptEngineTest, LogicInStringModeTakesTheFloatPath) {
  // Mode 3 set without a string: the operands are floats, the result a float cell.
  EXPECT_EQ(1.0f, EvalF(Code().PushF(2.0f).PushF(3.0f).PushI(3).Op(OP_SetMode).Op(OP_LogicAnd)));
}

TEST_F(ScriptEngineTest, ConstantsArePushedAsTheMode) {
  EXPECT_EQ(7.0f, EvalF(Code().PushConst(7)));
  const std::int32_t a = data.AddInt(0);
  const std::int32_t b = data.AddInt(0);
  float f;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).PushF(2.9f).StoreInt(a).PushF(-2.9f).StoreInt(b)), f));
  EXPECT_EQ(2, data.At(a).i);
  EXPECT_EQ(-2, data.At(b).i);
  // Opcode 52 pushes an integer cell whatever the mode.
  EXPECT_EQ(0.0f, EvalF(Code().PushI(5)));
}

TEST_F(ScriptEngineTest, AnExpressionEndingOnAnIntegerCellYieldsZero) {
  EXPECT_EQ(0.0f, EvalF(Code().Op(OP_ModeInt).PushConst(5)));
  EXPECT_EQ(0.0f, EvalF(Code()));
}

TEST_F(ScriptEngineTest, ModeConversionOpcodes) {
  // 55: the popped value as an integer converted to the popped mode.
  EXPECT_EQ(42.0f, EvalF(Code().PushI(2).PushI(42).Op(OP_ConvertInt)));
  // 56: the popped float as the popped mode.
  const std::int32_t out = data.AddInt(0);
  float f;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushI(1).PushF(3.7f).Op(OP_ConvertFloat).StoreInt(out)), f));
  EXPECT_EQ(3, data.At(out).i);
  // 62 pushes the mode, 60 sets it from the stack.
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_PushMode).PushI(1).Op(OP_SetMode).StoreInt(out)), f));
  EXPECT_EQ(2, data.At(out).i);
  // 61 drops the top cell.
  EXPECT_EQ(1.0f, EvalF(Code().PushF(1.0f).PushF(2.0f).Op(OP_Discard)));
}

TEST_F(ScriptEngineTest, ReadsDataObjectsAsTheMode) {
  const std::int32_t i = data.AddInt(-3);
  const std::int32_t f = data.AddFloat(2.75f);
  EXPECT_EQ(-3.0f, EvalF(Code().ReadInt(i)));
  EXPECT_EQ(2.75f, EvalF(Code().ReadFloat(f)));
  EXPECT_EQ(2005.0f, EvalF(Code().ReadFloat(-1)));  // a system variable
  const std::int32_t out = data.AddInt(0);
  float r;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).ReadFloat(f).StoreInt(out)), r));
  EXPECT_EQ(2, data.At(out).i);
}

TEST_F(ScriptEngineTest, AlarmFieldsOfDataObjects) {
  const std::int32_t f = data.AddFloat(1.0f);
  data.At(f).hasAlarm = true;
  data.At(f).alarmBits = 0x84;
  data.At(f).limits[2] = 90.0f;
  EXPECT_EQ(132.0f, EvalF(Code().ReadFloat(f, 6)));
  EXPECT_EQ(90.0f, EvalF(Code().ReadFloat(f, 9)));
  // Field 3 pushes nothing: the 9 below stays on top.
  EXPECT_EQ(9.0f, EvalF(Code().PushF(9.0f).ReadFloat(f, 3)));

  const std::int32_t n = data.AddInt(5);
  data.At(n).hasAlarm = true;
  float r;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).PushConst(0x30).StoreInt(n, 6).PushConst(7).StoreInt(n, 13)), r));
  EXPECT_EQ(0x30, data.At(n).alarmBits);
  EXPECT_EQ(7.0f, data.At(n).limits[6]);
  // A float store to field 6, or to field 3, drops the value.
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushF(1.0f).StoreFloat(f, 6).PushF(2.0f).StoreFloat(f, 3)), r));
  EXPECT_EQ(0x84, data.At(f).alarmBits);
  EXPECT_EQ(1.0f, data.At(f).f);
  // No alarm information: the data centre's 5 ends the run.
  const std::int32_t plain = data.AddFloat(0.0f);
  EXPECT_EQ(5u, Eval(FloatExpr(Code().ReadFloat(plain, 7)), r));
}

TEST_F(ScriptEngineTest, AFailedDataAccessEndsTheRunWithItsCode) {
  const std::int32_t f = data.AddFloat(1.0f);
  const std::int32_t later = data.AddInt(0);
  float r = -1.0f;
  // An integer store into a float object: wrong type, the next words do not run.
  EXPECT_EQ(1u, Eval(FloatExpr(Code().Op(OP_ModeInt).PushConst(4).StoreInt(f).PushConst(9).StoreInt(later)), r));
  EXPECT_EQ(0, data.At(later).i);
  EXPECT_EQ(-1.0f, r);
  EXPECT_EQ(2u, Eval(FloatExpr(Code().ReadFloat(77)), r));
  EXPECT_EQ(1.0f, data.At(f).f);
}

TEST_F(ScriptEngineTest, JumpsCountFromTheOffsetWord) {
  // Offset 3 from the offset word skips the two words of the first push.
  EXPECT_EQ(2.0f, EvalF(Code().Op(OP_Jump).Int(3).PushF(1.0f).PushF(2.0f)));
  // Offset 1 continues right after the offset word.
  EXPECT_EQ(1.0f, EvalF(Code().Op(OP_Jump).Int(1).PushF(1.0f)));
}

struct TruthCase {
  Code condition;
  bool jumps;
};

TEST_F(ScriptEngineTest, TheTruthTestTruncatesAFloat) {
  const TruthCase cases[] = {
      {Code().PushF(0.0f), true},
      {Code().PushF(0.5f), true},
      {Code().PushF(-0.99f), true},
      {Code().PushF(1.0f), false},
      {Code().PushF(-3.0f), false},
      // An integer cell 1 reads as 0.0: a condition computed in integer mode is false.
      {Code().PushI(1), true},
  };
  for (const TruthCase& c : cases) {
    Code body;
    body.Append(c.condition).Op(OP_JumpIfFalse).Int(5).PushF(10.0f).Op(OP_Jump).Int(3).PushF(20.0f);
    EXPECT_EQ(c.jumps ? 20.0f : 10.0f, EvalF(body));
  }
}

TEST_F(ScriptEngineTest, ABackwardJumpLoops) {
  const std::int32_t x = data.AddFloat(0.0f);
  Code body;
  const int loop = 1 + body.WordCount();  // word index after the mark
  body.ReadFloat(x).PushF(1.0f).Op(OP_Add).StoreFloat(x).ReadFloat(x).PushF(5.0f).Op(OP_Less);
  body.Op(OP_JumpIfFalse).Int(3);
  const int backAt = 1 + body.WordCount() + 1;  // the offset word of the jump back
  body.Op(OP_Jump).Int(loop - backAt);
  EXPECT_EQ(0.0f, EvalF(body));
  EXPECT_EQ(5.0f, data.At(x).f);
}

TEST_F(ScriptEngineTest, AJumpOutsideTheBlockEndsTheRunWith7) {
  float r;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_Jump).Int(1000)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_Jump).Int(-3)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().PushF(0.0f).Op(OP_JumpIfFalse).Int(kIntMin)), r));
  // A jump that is not taken is not checked.
  EXPECT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushF(1.0f).Op(OP_JumpIfFalse).Int(kIntMax)), r));
}

TEST_F(ScriptEngineTest, EveryNumberOutsideTheOpcodeTableIsInvalid) {
  for (std::uint32_t n = 0; n < 256; ++n) {
    const ScriptOpInfo* op = FindScriptOp(n);
    if (op && !op->argsOnly) continue;
    float r = 1.0f;
    EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(n)), r)) << "opcode " << n;
  }
  float r;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Word(0xFF000004u)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Word(0xFF00004Cu)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Word(0x00000000u)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Word(0xFF000000u)), r));
}

TEST_F(ScriptEngineTest, TheOpcodeTableIsOrderedAndComplete) {
  int count = 0;
  const ScriptOpInfo* ops = GetScriptOps(count);
  ASSERT_EQ(55, count);
  for (int i = 1; i < count; ++i) EXPECT_LT(ops[i - 1].number, ops[i].number);
  EXPECT_EQ(110u, ops[count - 1].number);
  EXPECT_TRUE(ops[count - 1].argsOnly);
}

TEST_F(ScriptEngineTest, EntryResultCodes) {
  const std::int32_t x = data.AddFloat(0.0f);
  float r = -1.0f;
  CByteArray empty;
  EXPECT_EQ(SCRIPT_EMPTY_CODE, Eval(empty, r));
  CByteArray six = FloatExpr(Code());
  six.SetSize(6);
  EXPECT_EQ(SCRIPT_BAD_BLOCK, Eval(six, r));
  // The last word is 0xFF000035: 8, and nothing ran.
  Code noEnd;
  noEnd.Word(SCRIPT_FLOAT_MARK).PushF(3.0f).StoreFloat(x).Word(0xFF000035u);
  EXPECT_EQ(SCRIPT_NO_END_WORD, Eval(noEnd.Bytes(), r));
  EXPECT_EQ(0.0f, data.At(x).f);
  EXPECT_EQ(-1.0f, r);
}

TEST_F(ScriptEngineTest, AWrongMarkRunsFullyThen9) {
  const std::int32_t x = data.AddFloat(0.0f);
  float r = -1.0f;
  Code body;
  body.Op(OP_ModeFloat).PushF(4.0f).StoreFloat(x).PushF(1.0f);
  EXPECT_EQ(SCRIPT_BAD_BLOCK, Eval(StringExpr(body), r));
  EXPECT_EQ(4.0f, data.At(x).f);
  EXPECT_EQ(-1.0f, r);
  CString s("kept");
  EXPECT_EQ(SCRIPT_BAD_BLOCK, engine.EvalStringExpression(FloatExpr(Code().PushF(5.0f).StoreFloat(x)), s, false));
  EXPECT_EQ(5.0f, data.At(x).f);
  EXPECT_EQ(CString("kept"), s);
  // A lone end word runs and then fails the mark test.
  EXPECT_EQ(SCRIPT_BAD_BLOCK, Eval(Code().End().Bytes(), r));
}

TEST_F(ScriptEngineTest, StringExpressionsBuildOneText) {
  const std::int32_t s = data.AddString("world");
  const std::int32_t e = data.AddEvent("05-01-02 03:04:05 fire");
  EXPECT_EQ(CString("hello world"), EvalS(Code().Op(OP_AppendText).Text("hello ").Op(OP_AppendObjectText).Int(s).Int(0)));
  EXPECT_EQ(CString("05-01-02 03:04:05 fire"), EvalS(Code().Op(OP_AppendObjectText).Int(e).Int(0)));
  EXPECT_EQ(CString(""), EvalS(Code()));
  CString out;
  EXPECT_EQ(2u, engine.EvalStringExpression(StringExpr(Code().Op(OP_AppendObjectText).Int(99).Int(0)), out, false));
}

TEST_F(ScriptEngineTest, InlineTextsTakeLengthOverFourPlusOneWords) {
  // Four bytes take two words, three bytes one: the push after each runs.
  EXPECT_EQ(CString("abcdxyz!"), EvalS(Code().Op(OP_AppendText).Text("abcd").Op(OP_AppendText).Text("xyz")
                                          .Op(OP_AppendText).Text("!")));
  Code four;
  four.Op(OP_AppendText).Text("abcd");
  EXPECT_EQ(3, four.WordCount());
  Code three;
  three.Op(OP_AppendText).Text("abc");
  EXPECT_EQ(2, three.WordCount());
}

TEST_F(ScriptEngineTest, StringConversionAppendsToTheStringBelow) {
  // The mark's string S1, then mode 3, a second string "xy": 57 appends it to S1.
  EXPECT_EQ(CString("xy!"), EvalS(Code().PushI(3).Op(OP_ModeString2).Op(OP_AppendText).Text("xy")
                                      .Op(OP_ConvertString).Op(OP_AppendText).Text("!")));
  // Not in string mode: the popped cell goes back.
  EXPECT_EQ(2.5f, EvalF(Code().PushI(2).PushF(2.5f).Op(OP_ConvertString)));
}

TEST_F(ScriptEngineTest, StringOpcodesWithoutAStringOnTopChangeNothing) {
  EXPECT_EQ(6.0f, EvalF(Code().PushF(6.0f).Op(OP_AppendText).Text("abc")));
  EXPECT_EQ(0.0f, EvalF(Code().Op(OP_AppendText).Text("abc")));
}

TEST_F(ScriptEngineTest, StoringAStringFreesItsTemporary) {
  const std::int32_t s = data.AddString("");
  const std::int32_t e = data.AddEvent("");
  CStatementStack storage;
  CScriptTemps temps;
  const CByteArray code = Statements(Code().NewString().Op(OP_AppendText).Text("abc").StoreString(s)
                                         .NewString().Op(OP_AppendText).Text("evt").Op(OP_SetEventObject).Int(e).Int(0)
                                         .NewString());
  EXPECT_EQ(SCRIPT_OK, engine.RunScript(CCodeView(code), 1, storage.Stack(), temps, false));
  EXPECT_EQ(CString("abc"), data.At(s).text);
  EXPECT_EQ(CString("evt"), data.At(e).text);
  EXPECT_EQ(0, data.lastStamp);
  EXPECT_EQ(1, temps.GetCount());  // only the last, unstored string remains
}

TEST_F(ScriptEngineTest, StatementBlocksStartAtWordOne) {
  const std::int32_t x = data.AddFloat(0.0f);
  // The header word would be invalid if it ran.
  Code block;
  block.Word(0).PushF(8.0f).StoreFloat(x).End();
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(block.Bytes(), false));
  EXPECT_EQ(8.0f, data.At(x).f);
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(CByteArray(), false));
  CByteArray odd(5);
  EXPECT_EQ(SCRIPT_BAD_BLOCK, engine.RunStatementBlock(odd, false));
  Code noEnd;
  noEnd.Word(0).PushF(9.0f).StoreFloat(x).Word(0);
  EXPECT_EQ(SCRIPT_NO_END_WORD, engine.RunStatementBlock(noEnd.Bytes(), false));
  EXPECT_EQ(8.0f, data.At(x).f);
}

TEST_F(ScriptEngineTest, StackBoundsEndTheRunWith7) {
  float r = -1.0f;
  // A pop from the empty stack.
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_Add)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_Discard)), r));
  // 510 cells fit an expression's stack, 511 do not.
  Code full;
  for (int i = 0; i < 510; ++i) full.PushF(static_cast<float>(i));
  EXPECT_EQ(509.0f, EvalF(full));
  full.PushF(1.0f);
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(full), r));
  // A statement block has 2040 cells.
  Code many;
  for (int i = 0; i < 2040; ++i) many.PushI(i);
  EXPECT_EQ(SCRIPT_OK, engine.RunStatementBlock(Statements(many), false));
  many.PushI(1);
  EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(many), false));
  // A store with nothing to store writes nothing.
  const std::int32_t x = data.AddFloat(3.0f);
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().StoreFloat(x)), r));
  EXPECT_EQ(3.0f, data.At(x).f);
}

TEST_F(ScriptEngineTest, TruncatedOperandsEndTheRunWith7) {
  float r;
  // The operand of the last opcode is the end word; then the run has no end.
  Code c;
  c.Word(SCRIPT_FLOAT_MARK).Op(OP_PushIntAsMode).End();
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(c.Bytes(), r));
  Code idField;
  idField.Word(SCRIPT_FLOAT_MARK).Op(OP_GetFloatObject).Int(0).End();
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(idField.Bytes(), r));
  // A byte block longer than the rest of the block, or negative.
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_PushObjectPath).Int(4000)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_PushObjectPath).Int(-4)), r));
}

TEST_F(ScriptEngineTest, TheExitFlagEndsTheRunWith7) {
  const std::int32_t x = data.AddFloat(0.0f);
  g_bStopScripts = 1;
  float r;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().PushF(1.0f).StoreFloat(x)), r));
  EXPECT_EQ(0.0f, data.At(x).f);
}

// A run object that reports its destruction.
class CountedRunObject : public CScriptRunObject {
public:
  explicit CountedRunObject(int& alive) : m_alive(alive) { ++m_alive; }
  ~CountedRunObject() override { --m_alive; }

private:
  int& m_alive;
};

struct LoopProbe {
  int calls = 0;
  int alive = 0;
  int stopAfter = 0;
};

// Built-in 21 of this test: makes a run object, and sets the exit flag after
// a number of calls.
BuiltinResult ProbeBuiltin(CBuiltinCall& call) {
  auto* probe = static_cast<LoopProbe*>(call.context);
  call.frame.resources.RunObjects().push_back(std::make_unique<CountedRunObject>(probe->alive));
  call.frame.resources.Names().Add("file.ini");
  if (++probe->calls == probe->stopAfter) g_bStopScripts = 1;
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

TEST_F(ScriptEngineTest, TheExitFlagStopsALoopAtItsNextWordAndReleasesTheRunObjects) {
  LoopProbe probe;
  probe.stopAfter = 3;
  builtins.Register(21, ProbeBuiltin, &probe);
  // An endless loop: call, drop, jump back.
  Code body;
  body.Call(21).Op(OP_Discard).Op(OP_Jump).Int(-4);
  EXPECT_EQ(SCRIPT_INVALID_CODE, engine.RunStatementBlock(Statements(body), false));
  EXPECT_EQ(3, probe.calls);
  EXPECT_EQ(0, probe.alive);
}

TEST_F(ScriptEngineTest, RunObjectsAreReleasedOnEveryExit) {
  LoopProbe probe;
  builtins.Register(21, ProbeBuiltin, &probe);
  const std::int32_t f = data.AddFloat(0.0f);
  float r;
  EXPECT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Call(21)), r));
  EXPECT_EQ(1u, Eval(FloatExpr(Code().Call(21).Op(OP_ModeInt).StoreInt(f)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Call(21).Word(0)), r));
  EXPECT_EQ(3, probe.calls);
  EXPECT_EQ(0, probe.alive);
}

TEST_F(ScriptEngineTest, TheArgumentRunPushesCallerArguments) {
  std::vector<COleVariant> args(6);
  args[2] = COleVariant(static_cast<std::int32_t>(5));
  args[3] = COleVariant(2.5f);
  args[4] = COleVariant("abc");
  args[5] = COleVariant(1.0);  // a double: pushes nothing
  float r = -1.0f;
  auto run = [&](const Code& body) {
    r = -1.0f;
    const ScriptResult res = engine.EvalExpressionWithArgs(FloatExpr(body), r, false, args.data(), 6);
    EXPECT_EQ(SCRIPT_OK, res);
    return r;
  };
  EXPECT_EQ(2.5f, run(Code().Op(OP_PushArgument).Int(1)));
  // No mode conversion: an integer argument stays an integer cell.
  EXPECT_EQ(0.0f, run(Code().Op(OP_PushArgument).Int(0)));
  EXPECT_EQ(6.0f, run(Code().PushF(6.0f).Op(OP_PushArgument).Int(3)));
  EXPECT_EQ(6.0f, run(Code().PushF(6.0f).Op(OP_PushArgument).Int(4)));
  EXPECT_EQ(6.0f, run(Code().PushF(6.0f).Op(OP_PushArgument).Int(-2)));
  // A text argument: its length through Len.
  EXPECT_EQ(3.0f, run(Code().Op(OP_PushArgument).Int(2).Call(11)));
  // The argument-taking opcode is invalid in the plain run.
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().Op(OP_PushArgument).Int(1)), r));
}

TEST_F(ScriptEngineTest, TheRunsTextsBelongToItsOwnersTemporaries) {
  CExpressionStack storage;
  CScriptTemps temps;
  const CByteArray code = StringExpr(Code().Op(OP_AppendText).Text("x").PushF(2.0f).Call(20));
  EXPECT_EQ(SCRIPT_OK, engine.RunScript(CCodeView(code), 0, storage.Stack(), temps, false));
  EXPECT_EQ(2, temps.GetCount());  // the mark's text and Str's result
  temps.Clear();
  EXPECT_EQ(0, temps.GetCount());
}

}  // namespace
