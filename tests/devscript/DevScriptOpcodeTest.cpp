// The instruction set: case tables per opcode family in the float, integer
// and byte modes, locals and globals, arrays, texts, jumps and the wait-until.
#include <gtest/gtest.h>

#include <climits>

#include "DsTestOwner.h"

namespace {

// The cell the probe saw on top after the code ran, with the run's result.
struct Outcome {
  int result;
  DsProbe::Seen seen;
};

// The code is taken by value, so the probe call and END are added without changing the caller's
// sequence. The probe leaves the cells in place, which lets a test call it several times in one
// run; the last record then shows the stack as the code left it.
Outcome RunAndPeek(DsTestOwner& owner, DsCode code) {
  code.CALLB(300).END();
  const int result = owner.Run(code);
  // A run that ended before any probe call has recorded nothing, and -1 cannot be mistaken for a
  // real depth.
  if (owner.probe.seen.empty()) return {result, {-1, CScriptValue(), CString(), -1, {}}};
  return {result, owner.Last()};
}

// The values are the mode words themselves: tests further down see PUSHMODE leave 2 after MODEF,
// and PUSHMODE2 leave 17 after MODEB.
enum Mode { kF = 2, kI = 1, kB = 17 };

const char* ModeOp(Mode m) { return m == kF ? "MODEF" : (m == kI ? "MODEI" : "MODEB"); }

// Operands and results are doubles because a double holds each 32-bit integer exactly, so INT_MIN
// and INT_MAX share one table with the floats.
struct ArithCase {
  Mode mode;
  const char* op;
  double a, b;
  std::int32_t type;
  double expected;  // float, integer or byte value
};

// Bytes go through LDCI as well; the mode set before decides what kind of cell is pushed.
void PushOperand(DsCode& c, Mode m, double v) {
  if (m == kF) {
    c.LDCF(static_cast<float>(v));
  } else {
    c.LDCI(static_cast<std::int32_t>(v));
  }
}

// Integer rows wrap: INT_MAX + 1 is INT_MIN and 65536 * 65536 is 0. INT_MIN / -1 does not fit and
// stays INT_MIN with remainder 0, while 2 to the power 40 gives INT_MIN, not the 0 that wrapping
// would give. Division cuts toward zero, so -7 / 2 is -3 with remainder -1. Byte rows keep the low
// eight bits, as in 200 + 100 = 300 - 256 = 44, and compare unsigned, so 200 is greater than 100.
TEST(DevScriptOpcodeTest, ArithmeticAndComparisonsByMode) {
  // Dividing by zero is an ordinary result, not a fault: DIV and IDIV give 0 and MOD gives -1,
  // which is 0xFF as a byte. In the float mode IDIV, MOD, LAND and LOR count 0.5 as zero, so 7
  // IDIV 0.5 is 0, 7 MOD 0.5 is -1 and 0.5 LAND 1 is 0. LXOR asks whether exactly one side is
  // true, hence 1 LXOR 2 is 0 and not 3.
  const ArithCase cases[] = {
      {kF, "ADD", 1.5, 2.25, SCRIPT_VT_FLOAT, 3.75},
      {kF, "SUB", 1.5, 2.25, SCRIPT_VT_FLOAT, -0.75},
      {kF, "MUL", 1.5, 2, SCRIPT_VT_FLOAT, 3},
      {kF, "DIV", 7, 2, SCRIPT_VT_FLOAT, 3.5},
      {kF, "IDIV", 7, 2, SCRIPT_VT_FLOAT, 3},
      {kF, "MOD", 7, 2, SCRIPT_VT_FLOAT, 1},
      {kF, "DIV", 7, 0, SCRIPT_VT_FLOAT, 0},
      {kF, "IDIV", 7, 0, SCRIPT_VT_FLOAT, 0},
      {kF, "MOD", 7, 0, SCRIPT_VT_FLOAT, -1},
      {kF, "IDIV", 7, 0.5, SCRIPT_VT_FLOAT, 0},
      {kF, "MOD", 7, 0.5, SCRIPT_VT_FLOAT, -1},
      {kF, "MOD", -7, 2, SCRIPT_VT_FLOAT, -1},
      {kF, "POW", 2, 10, SCRIPT_VT_FLOAT, 1024},
      {kF, "LAND", 0.5, 1, SCRIPT_VT_FLOAT, 0},
      {kF, "LOR", 0.5, 0, SCRIPT_VT_FLOAT, 0},
      {kF, "LOR", 1.5, 0, SCRIPT_VT_FLOAT, 1},
      {kF, "LXOR", 1, 0, SCRIPT_VT_FLOAT, 1},
      {kF, "LXOR", 1, 2, SCRIPT_VT_FLOAT, 0},
      {kF, "GT", 2, 1.5, SCRIPT_VT_FLOAT, 1},
      {kF, "GE", 1.5, 1.5, SCRIPT_VT_FLOAT, 1},
      {kF, "LT", 2, 1.5, SCRIPT_VT_FLOAT, 0},
      {kF, "LE", 1.5, 2, SCRIPT_VT_FLOAT, 1},
      {kF, "EQ", 0.5, 0.5, SCRIPT_VT_FLOAT, 1},
      {kF, "NE", 0.5, 0.5, SCRIPT_VT_FLOAT, 0},
      {kI, "ADD", INT_MAX, 1, SCRIPT_VT_INT, INT_MIN},
      {kI, "SUB", INT_MIN, 1, SCRIPT_VT_INT, INT_MAX},
      {kI, "MUL", 65536, 65536, SCRIPT_VT_INT, 0},
      {kI, "DIV", -7, 2, SCRIPT_VT_INT, -3},
      {kI, "DIV", 7, 0, SCRIPT_VT_INT, 0},
      {kI, "DIV", INT_MIN, -1, SCRIPT_VT_INT, INT_MIN},
      {kI, "IDIV", INT_MIN, -1, SCRIPT_VT_INT, INT_MIN},
      {kI, "MOD", INT_MIN, -1, SCRIPT_VT_INT, 0},
      {kI, "MOD", -7, 2, SCRIPT_VT_INT, -1},
      {kI, "MOD", 7, 0, SCRIPT_VT_INT, -1},
      {kI, "POW", 2, 10, SCRIPT_VT_INT, 1024},
      {kI, "POW", 2, 40, SCRIPT_VT_INT, INT_MIN},
      {kI, "GT", -1, 1, SCRIPT_VT_INT, 0},
      {kI, "LAND", 2, 3, SCRIPT_VT_INT, 1},
      {kI, "LNOT", 0, 5, SCRIPT_VT_INT, 0},
      {kB, "ADD", 200, 100, SCRIPT_VT_BYTE, 44},
      {kB, "SUB", 10, 20, SCRIPT_VT_BYTE, 246},
      {kB, "MUL", 16, 16, SCRIPT_VT_BYTE, 0},
      {kB, "DIV", 7, 0, SCRIPT_VT_BYTE, 0},
      {kB, "DIV", 200, 3, SCRIPT_VT_BYTE, 66},
      {kB, "MOD", 7, 0, SCRIPT_VT_BYTE, 0xFF},
      {kB, "POW", 2, 9, SCRIPT_VT_BYTE, 0},
      {kB, "GT", 200, 100, SCRIPT_VT_BYTE, 1},
      {kB, "LE", 200, 100, SCRIPT_VT_BYTE, 0},
  };
  for (const ArithCase& c : cases) {
    // A new owner for each row keeps cells and probe records of one case out of the next.
    DsTestOwner owner;
    DsCode code = DsCode::Procedure();
    code.I(ModeOp(c.mode));
    // The left operand goes first and ends up below the right one: 1.5 SUB 2.25 is -0.75.
    PushOperand(code, c.mode, c.a);
    PushOperand(code, c.mode, c.b);
    // LNOT works on the top cell, so the row with 0 and 5 negates the 5 and gives 0.
    code.I(c.op);
    const Outcome out = RunAndPeek(owner, code);
    const std::string what = std::string(c.op) + " mode " + std::to_string(c.mode);
    ASSERT_EQ(out.result, DEVSCRIPT_DONE) << what;
    // LNOT takes one operand: the first stays below.
    EXPECT_EQ(out.seen.depth, std::string(c.op) == "LNOT" ? 2 : 1) << what;
    EXPECT_EQ(out.seen.top.GetType(), c.type) << what;
    if (c.type == SCRIPT_VT_FLOAT) {
      EXPECT_FLOAT_EQ(out.seen.top.AsFloat(), static_cast<float>(c.expected)) << what;
    } else if (c.type == SCRIPT_VT_INT) {
      EXPECT_EQ(out.seen.top.AsInt(), static_cast<std::int32_t>(c.expected)) << what;
    } else {
      EXPECT_EQ(out.seen.top.AsByte(), static_cast<std::uint8_t>(c.expected)) << what;
    }
  }
}

TEST(DevScriptOpcodeTest, ConstantsArePushedByMode) {
  struct Case {
    const char* mode;
    bool isFloat;
    float f;
    std::int32_t i;
    std::int32_t type;
    std::uint32_t raw;
  };
  // The mode decides the type of the cell, not the opcode: LDCI 300 becomes a float after MODEF
  // and the byte 300 - 256 = 44 after MODEB. LDCF loses its fraction outside the float mode, so
  // 2.7 becomes 2, and -1.5 becomes -1, which is 255 as a byte. Floats are compared by their bits.
  const Case cases[] = {
      {"MODEF", false, 0, 300, SCRIPT_VT_FLOAT, FloatToBits(300.0f)},
      {"MODEI", false, 0, 300, SCRIPT_VT_INT, 300},
      {"MODEB", false, 0, 300, SCRIPT_VT_BYTE, 44},
      {"MODEI", true, 2.7f, 0, SCRIPT_VT_INT, 2},
      {"MODEB", true, -1.5f, 0, SCRIPT_VT_BYTE, 255},
      {"MODEF", true, 2.7f, 0, SCRIPT_VT_FLOAT, FloatToBits(2.7f)},
  };
  for (const Case& c : cases) {
    DsTestOwner owner;
    DsCode code = DsCode::Procedure();
    code.I(c.mode);
    if (c.isFloat) {
      code.LDCF(c.f);
    } else {
      code.LDCI(c.i);
    }
    const Outcome out = RunAndPeek(owner, code);
    EXPECT_EQ(out.seen.top.GetType(), c.type) << c.mode;
    EXPECT_EQ(out.seen.top.Raw(), c.raw) << c.mode;
  }
  // The text mode pushes bytes too; LDCINT an integer in every mode.
  DsTestOwner owner;
  DsCode code = DsCode::Procedure();
  // MODES opens a text on the stack, which DROP takes off again. LDCI 258 then leaves the byte 258
  // - 256 = 2.
  code.I("MODES").I("DROP").LDCI(258).CALLB(300).LDCINT(-5);
  const Outcome out = RunAndPeek(owner, code);
  EXPECT_EQ(owner.probe.seen[0].top.GetType(), SCRIPT_VT_BYTE);
  EXPECT_EQ(owner.probe.seen[0].top.AsByte(), 2);
  EXPECT_EQ(out.seen.top.GetType(), SCRIPT_VT_INT);
  EXPECT_EQ(out.seen.top.AsInt(), -5);
}

TEST(DevScriptOpcodeTest, LocalsLoadByTheirTypeAndStoreThroughReferences) {
  DsTestOwner owner;
  // Each argument fills just the field that its parameter's declared type reads.
  std::vector<CDevScriptValue> args(4);
  args[0].m_nValue = 9;
  args[1].m_fValue = 1.25f;
  args[2].m_byValue = 200;
  args[3].m_strValue = "t";
  DsCode c = DsCode::Procedure({{DSV_INT}, {DSV_FLOAT}, {DSV_BYTE}, {DSV_STRING}});
  // The integer 9 and the byte 200 arrive as float cells, because a load converts to the current
  // mode.
  c.I("MODEF").I("LDLOC", 0).CALLB(300).I("LDLOC", 1).CALLB(300).I("LDLOCB", 2).CALLB(300);
  // Text and byte locals push nothing through LDLOC.
  c.I("LDLOC", 3).I("LDLOC2", 2).CALLB(300);
  c.I("MODES").I("APPLOC", 3).APPSTR("!").CALLB(300);
  ASSERT_EQ(owner.Run(c.END().Bytes(), args), DEVSCRIPT_DONE);
  ASSERT_EQ(owner.probe.seen.size(), 5u);
  EXPECT_FLOAT_EQ(owner.probe.seen[0].top.AsFloat(), 9.0f);
  EXPECT_FLOAT_EQ(owner.probe.seen[1].top.AsFloat(), 1.25f);
  EXPECT_FLOAT_EQ(owner.probe.seen[2].top.AsFloat(), 200.0f);
  // Three loads came before this probe, so a depth of 3 proves that neither LDLOC 3 nor LDLOC2 2
  // pushed a cell.
  EXPECT_EQ(owner.probe.seen[3].depth, 3);
  EXPECT_EQ(owner.probe.seen[4].text, "t!");
}

TEST(DevScriptOpcodeTest, ALocalIndexOutsideTheFrameIsAFault) {
  for (const char* op : {"LDLOC", "APPLOC", "LDLOCB", "STLOCI", "STLOCF", "STLOCS", "STLOCB", "STLAI", "LDLAI"}) {
    DsTestOwner owner;
    DsCode c = DsCode::Procedure({{DSV_INT}});
    // With one local, index 1 is the first outside the frame. The text and the three integers give
    // every opcode cells to take, so the fault comes from the index and not from an empty stack.
    c.I("MODES").LDCINT(1).LDCINT(1).LDCINT(1).I(op, 1).END();
    EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT) << op;
  }
}

TEST(DevScriptOpcodeTest, StoresIntoLocalsAndGlobals) {
  DsTestOwner owner;
  // The four share one name because the instructions reach globals by index, here 0 to 3 in this
  // order.
  for (std::int32_t t : {DSV_INT, DSV_FLOAT, DSV_STRING, DSV_BYTE}) owner.globals.Add("g", t);
  DsCode c = DsCode::Procedure({{DSV_INT}, {DSV_FLOAT}, {DSV_STRING}, {DSV_BYTE}});
  c.I("MODEI").LDCI(-4).I("STLOCI", 0).I("MODEF").LDCF(0.5f).I("STLOCF", 1).Text("xy").I("STLOCS", 2);
  // 0x1FF is cut to 0xFF in the byte mode; this is the 255 in the sum checked at the end.
  c.I("MODEB").LDCI(0x1FF).I("STLOCB", 3);
  c.I("MODEI").I("LDLOC", 0).I("STGLBI", 0).I("MODEF").I("LDLOC", 1).I("STGLBF", 1);
  c.I("MODES").I("APPLOC", 2).I("STGLBS", 2).I("MODEB").I("LDLOCB", 3).I("STGLBB", 3);
  // Loads of the globals, and of a global that does not exist (nothing).
  c.I("MODEF").I("LDGLBI", 0).I("LDGLBF", 1).I("LDGLBB", 3).I("LDGLBI", 9).I("ADD").I("ADD");
  // The sum is -4 + 0.5 + 255 = 251.5. Two ADDs are enough for it only because the load of the
  // missing global 9 pushed nothing. In the same way APPGLBS 9 adds nothing to the text, which
  // stays "xy".
  c.I("STGLBF", 1).I("MODES").I("APPGLBS", 2).I("APPGLBS", 9).I("STGLBS", 2);
  ASSERT_EQ(owner.Run(c.END()), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_nValue, -4);
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, -4.0f + 0.5f + 255.0f);
  EXPECT_EQ(owner.G(2).m_strValue, "xy");
  EXPECT_EQ(owner.G(3).m_byValue, 0xFF);
}

TEST(DevScriptOpcodeTest, LocalArraysCountFromOneAndOnlyTheIntegerStoreSkips) {
  struct Case {
    const char* store;
    std::int32_t type;
    std::int32_t index;
    int result;
  };
  // With 5 elements counted from one, 0, 6 and -1 are all outside. STLAI drops the value and the
  // run goes on, while the float, byte and text stores end it with a fault.
  const Case cases[] = {
      {"STLAI", DSV_INT_ARRAY, 0, DEVSCRIPT_DONE},    {"STLAI", DSV_INT_ARRAY, 6, DEVSCRIPT_DONE},
      {"STLAF", DSV_FLOAT_ARRAY, 0, DEVSCRIPT_FAULT}, {"STLAB", DSV_BYTE_ARRAY, 6, DEVSCRIPT_FAULT},
      {"STLAS", DSV_STRING_ARRAY, -1, DEVSCRIPT_FAULT},
  };
  for (const Case& k : cases) {
    DsTestOwner owner;
    owner.globals.Add("after", DSV_INT);
    DsCode c = DsCode::Procedure({{static_cast<std::uint32_t>(k.type), 5}});
    c.I("MODEI");
    // The value goes below the index, and a text has to be built in the text mode first.
    if (k.type == DSV_STRING_ARRAY) {
      c.Text("s").I("MODEI");
    } else {
      c.LDCI(3);
    }
    c.LDCINT(k.index).I(k.store, 0).LDCINT(1).I("STGLBI", 0).END();
    EXPECT_EQ(owner.Run(c), k.result) << k.store << " " << k.index;
    // Global 0 is a marker set by the instructions after the store, so 1 means the run got past
    // it.
    EXPECT_EQ(owner.G(0).m_nValue, k.result == DEVSCRIPT_DONE ? 1 : 0);
  }
  // Elements 1 and 5 of each kind are the first and the last.
  DsTestOwner owner;
  owner.globals.Add("sum", DSV_FLOAT);
  owner.globals.Add("text", DSV_STRING);
  DsCode c = DsCode::Procedure({{DSV_INT_ARRAY, 5}, {DSV_FLOAT_ARRAY, 5}, {DSV_BYTE_ARRAY, 5}, {DSV_STRING_ARRAY, 5}});
  c.I("MODEI").LDCI(10).LDCINT(1).I("STLAI", 0).I("MODEF").LDCF(0.5f).LDCINT(5).I("STLAF", 1);
  c.I("MODEB").LDCI(7).LDCINT(5).I("STLAB", 2).Text("e5").LDCINT(5).I("STLAS", 3);
  // An array load takes the index and the mode word below it and leaves the element, so PUSHMODE
  // has to come before the index. If the mode words stayed, ADD would add them in; the expected
  // sum is 10 + 0.5 + 7 = 17.5.
  c.I("MODEF").I("PUSHMODE").LDCINT(1).I("LDLAI", 0).I("PUSHMODE").LDCINT(5).I("LDLAF", 1).I("ADD");
  c.I("PUSHMODE").LDCINT(5).I("LDLAB", 2).I("ADD").I("STGLBF", 0);
  c.I("MODES").I("PUSHMODE").LDCINT(5).I("APPLAS", 3).I("STGLBS", 1).END();
  ASSERT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  EXPECT_FLOAT_EQ(owner.G(0).m_fValue, 17.5f);
  EXPECT_EQ(owner.G(1).m_strValue, "e5");
}

TEST(DevScriptOpcodeTest, GlobalArraysCountFromZeroAndFaultOutsideTheirBound) {
  // For a bound of 5 the indices 0 and 4 are the ends. Outside them even the integer store faults,
  // unlike on a local array.
  for (std::int32_t index : {0, 4, 5, -1}) {
    DsTestOwner owner;
    owner.globals.Add("a", DSV_INT_ARRAY, 5);
    owner.globals.Add("done", DSV_INT);
    DsCode c = DsCode::Procedure();
    c.I("MODEI").LDCI(42).LDCINT(index).I("STGAI", 0).LDCINT(1).I("STGLBI", 1).END();
    const bool inside = index >= 0 && index < 5;
    EXPECT_EQ(owner.Run(c), inside ? DEVSCRIPT_DONE : DEVSCRIPT_FAULT) << index;
    if (inside) {
      EXPECT_EQ(owner.G(0).m_arrInts[static_cast<std::size_t>(index)], 42);
    }
  }
  DsTestOwner owner;
  owner.globals.Add("f", DSV_FLOAT_ARRAY, 2);
  owner.globals.Add("b", DSV_BYTE_ARRAY, 2);
  owner.globals.Add("s", DSV_STRING_ARRAY, 2);
  owner.globals.Add("out", DSV_FLOAT);
  owner.globals.Add("text", DSV_STRING);
  DsCode c = DsCode::Procedure();
  c.I("MODEF").LDCF(2.5f).LDCINT(1).I("STGAF", 0).I("MODEB").LDCI(9).LDCINT(0).I("STGAB", 1);
  c.Text("q").LDCINT(1).I("STGAS", 2);
  c.I("MODEF").I("PUSHMODE").LDCINT(1).I("LDGAF", 0).I("PUSHMODE").LDCINT(0).I("LDGAB", 1).I("ADD").I("STGLBF", 3);
  c.I("MODES").I("PUSHMODE").LDCINT(1).I("APPGAS", 2).I("STGLBS", 4);
  // Index 2 is the first outside a bound of 2, and it comes last so that everything before it has
  // run.
  c.I("MODEF").I("PUSHMODE").LDCINT(2).I("LDGAF", 0).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);  // the last load is outside
  // What was stored before the fault stays in place: 2.5 + 9 = 11.5 is still in global 3.
  EXPECT_FLOAT_EQ(owner.G(3).m_fValue, 11.5f);
  EXPECT_EQ(owner.G(4).m_strValue, "q");
}

TEST(DevScriptOpcodeTest, ArrayInstructionsActOnTheLocalsOwnCell) {
  // A by-reference local: the array store does not follow the reference.
  DsTestOwner owner;
  CDevScriptValue target(DSV_INT_ARRAY);
  target.m_nBound = 2;
  // Without storage of its own the target would have no element 0 to look at after the run.
  target.InitStorage();
  std::vector<CDevScriptValue> args(1);
  args[0].m_pRef = &target;
  DsCode c = DsCode::Procedure({{DSV_INT_ARRAY, 2}});
  c.I("MODEI").LDCI(5).LDCINT(1).I("STLAI", 0).END();
  EXPECT_EQ(owner.Run(c.Bytes(), args), DEVSCRIPT_DONE);
  EXPECT_EQ(target.m_arrInts[0], 0);
}

TEST(DevScriptOpcodeTest, InlineTextsTakeTheirWordsAndAppend) {
  // The lengths sit on the edges of four-byte words: with its terminator "abc" fills one word,
  // "abcd" needs a second and "abcdefg" fills two. The empty text still takes one word for its
  // terminator.
  for (const char* text : {"", "abc", "abcd", "abcdefg"}) {
    DsTestOwner owner;
    owner.globals.Add("s", DSV_STRING);
    DsCode c = DsCode::Procedure();
    // The appended "+" shows that the run went on at the right word behind the text.
    c.Text(text).APPSTR("+").I("STGLBS", 0).END();
    EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE) << text;
    EXPECT_EQ(owner.G(0).m_strValue, std::string(text) + "+");
  }
  // "abcd": the opcode, then two words; "abc": one word (hand-written).
  DsCode c = DsCode::Procedure();
  // Characters lie low byte first, so 0x64636261 is "abcd". All four bytes are used, and the
  // terminator needs the zero word that follows.
  c.I("MODES").I("APPSTR").Word(0x64636261).Word(0).I("APPSTR").Word(0x00636261).I("STGLBS", 0).END();
  DsTestOwner owner;
  owner.globals.Add("s", DSV_STRING);
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_strValue, "abcdabc");
  // A text without its terminator before the end of the code.
  DsCode open = DsCode::Procedure();
  open.I("MODES").I("APPSTR").Word(0x64636261).Word(DEVSCRIPT_END);
  EXPECT_EQ(owner.Run(open), DEVSCRIPT_FAULT);
}

TEST(DevScriptOpcodeTest, AppendsWithoutATextOnTopEndTheRunAsItStands) {
  for (const char* op : {"APPSTRC", "APPLAS", "APPGAS"}) {
    DsTestOwner owner;
    owner.constants.push_back("c");
    owner.globals.Add("a", DSV_STRING_ARRAY, 2);
    owner.globals.Add("after", DSV_INT);
    DsCode c = DsCode::Procedure({{DSV_STRING_ARRAY, 2}});
    // The float on top is the wrong kind of cell to append to.
    c.I("MODEF").LDCF(1);
    // The array forms also take a mode word and an index, which must lie above the float; the
    // constant form carries its index in the code.
    if (std::string(op) != "APPSTRC") c.I("PUSHMODE").LDCINT(1);
    c.I(op, 0).LDCINT(1).I("STGLBI", 1).END();
    EXPECT_EQ(owner.Run(c), 0) << op;
    // The marker global is still 0, so nothing behind the append was executed.
    EXPECT_EQ(owner.G(1).m_nValue, 0) << op;
  }
}

TEST(DevScriptOpcodeTest, RestoresGoBackToTheSavedMode) {
  DsTestOwner owner;
  owner.globals.Add("t", DSV_STRING);
  DsCode c = DsCode::Procedure();
  // RESTI takes the value and the saved mode word below it, returns to that mode and pushes the
  // value converted: the integer 5 comes back as 5.0. Going the other way, 2.5 comes back to the
  // integer mode as 2. Each DROP empties the stack for the next group, which the depth checked
  // further down relies on.
  c.I("MODEF").I("PUSHMODE").I("MODEI").LDCI(5).I("RESTI").CALLB(300).I("DROP");
  c.I("MODEI").I("PUSHMODE").I("MODEF").LDCF(2.5f).I("RESTF").CALLB(300).I("DROP");
  c.I("MODEF").I("PUSHMODE").I("MODEB").LDCI(7).I("RESTB").CALLB(300).I("DROP");
  // Text mode: S joins the text below it.
  c.Text("x").I("PUSHMODE").I("MODES").APPSTR("y").I("RESTS").CALLB(300).I("STGLBS", 0);
  // Another mode: S stays on top.
  c.I("MODEF").I("PUSHMODE").I("MODES").APPSTR("z").I("RESTS").CALLB(300).I("PUSHMODE");
  const Outcome out = RunAndPeek(owner, c);
  ASSERT_EQ(out.result, DEVSCRIPT_DONE);
  const auto& s = owner.probe.seen;
  EXPECT_FLOAT_EQ(s[0].top.AsFloat(), 5.0f);
  EXPECT_EQ(s[1].top.AsInt(), 2);
  EXPECT_FLOAT_EQ(s[2].top.AsFloat(), 7.0f);
  EXPECT_EQ(s[3].text, "xy");
  // A depth of 1 shows that the mode word and the second text are gone and only the joined text is
  // left.
  EXPECT_EQ(s[3].depth, 1);
  EXPECT_EQ(owner.G(0).m_strValue, "xy");
  EXPECT_EQ(s[4].text, "z");
  // The closing PUSHMODE gives 2, so RESTS returned to the float mode although it left its text
  // alone.
  EXPECT_EQ(out.seen.top.AsInt(), 2);
}

TEST(DevScriptOpcodeTest, StringConstantsAreReadAsNumbersOrAppended) {
  DsTestOwner owner;
  owner.constants = {"12.5abc", "ff"};
  owner.globals.Add("t", DSV_STRING);
  DsCode c = DsCode::Procedure();
  // LDSTRC reads the leading number and stops at the first character that does not belong to it,
  // so "12.5abc" gives 12.5. LDSTRCX reads hexadecimal, so "ff" gives 255.
  c.I("MODEF").I("LDSTRC", 0).CALLB(300).I("MODEI").I("LDSTRCX", 1).CALLB(300);
  c.I("MODEF").I("LDSTRC2", 9).CALLB(300).I("LDSTRC3", 0).CALLB(300);
  c.I("MODES").I("APPSTRC", 0).I("APPSTRC", 7).I("STGLBS", 0);
  ASSERT_EQ(RunAndPeek(owner, c).result, DEVSCRIPT_DONE);
  const auto& s = owner.probe.seen;
  EXPECT_FLOAT_EQ(s[0].top.AsFloat(), 12.5f);
  EXPECT_EQ(s[1].top.AsInt(), 255);
  EXPECT_FLOAT_EQ(s[2].top.AsFloat(), 0.0f);
  EXPECT_FLOAT_EQ(s[3].top.AsFloat(), 12.5f);
  // The last character comes from APPSTRC 7: a constant that does not exist is appended as "0",
  // just as constant 9 was loaded as 0.0.
  EXPECT_EQ(owner.G(0).m_strValue, "12.5abc0");
}

TEST(DevScriptOpcodeTest, DataObjectWordsReachNoData) {
  DsTestOwner owner;
  DsCode c = DsCode::Procedure();
  c.I("MODEI").I("LDDATA", {5, 0}).I("LDDATAF", {5, 6}).I("LDDATA", {5, 13}).I("LDDATA", {5, 5});
  c.I("LDDATA", {5, 14}).CALLB(300).I("STDATAI", {1, 0}).I("STDATAF", {1, 0});
  c.Text("x").I("APPDATA", {1, 0}).I("STDATAS", {1, 0}).CALLB(300);
  ASSERT_EQ(RunAndPeek(owner, c).result, DEVSCRIPT_DONE);
  // Five loads left three cells, so two of them pushed nothing.
  EXPECT_EQ(owner.probe.seen[0].depth, 3);
  // The integer store and the float store took one cell each, 3 - 2 = 1, and the text store took
  // its own text.
  EXPECT_EQ(owner.probe.seen[1].depth, 1);
  EXPECT_EQ(owner.probe.seen[1].temps, 0);  // the stored text was freed
}

TEST(DevScriptOpcodeTest, PairsReferencesMarksAndModeWords) {
  DsTestOwner owner;
  DsCode c = DsCode::Procedure();
  c.I("PAIR", {3, 4}).I("PAIR4", {5, 6}).I("MARK", 77).I("REFLOC", 2).I("REFGLB", 8);
  // SETMODE takes the 1 just pushed as the new mode, and the PUSHMODE after it reads that mode
  // back.
  c.I("MODEB").I("PUSHMODE2").LDCINT(1).I("SETMODE").I("PUSHMODE");
  const Outcome out = RunAndPeek(owner, c);
  ASSERT_EQ(out.result, DEVSCRIPT_DONE);
  // Cells are listed from the top down. A pair pushes its first word first, a reference puts its
  // index below its scope word, and MARK 77 leaves no cell, which is why 77 is not in the list.
  const std::vector<std::uint32_t> expected = {1, 17, DEVSCRIPT_REF_GLOBAL, 8, DEVSCRIPT_REF_LOCAL, 2, 6, 5, 4, 3};
  ASSERT_EQ(out.seen.cells.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out.seen.cells[i].GetType(), SCRIPT_VT_INT) << i;
    EXPECT_EQ(out.seen.cells[i].Raw(), expected[i]) << i;
  }
}

}  // namespace
