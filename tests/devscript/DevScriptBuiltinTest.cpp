// The first built-in stage: the fixed-result numbers, the general built-ins
// and the dispatch to the later stages.
#include <gtest/gtest.h>

#include <cmath>

#include "DsTestOwner.h"
#include "common/MainWindowMessages.h"
#include "os/Encoding.h"
#include "rtdb/RtdbTestSupport.h"

namespace {

// Runs `args`, calls built-in n and returns what the probe saw after it.
DsProbe::Seen CallAndPeek(DsTestOwner& owner, std::uint32_t n, const DsCode& args, int* result = nullptr) {
  // The arguments are copied into a new program, so the caller's code can be used again.
  DsCode c(args);
  // Number 300 follows n directly, so the probe sees the stack just as n left it, before the
  // program ends.
  c.CALLB(n).CALLB(300).END();
  const int r = owner.Run(c);
  if (result) *result = r;
  // A fatal assertion cannot be used in a function that returns a value. When the probe saw
  // nothing, the failure is recorded here and the caller gets a depth of -1, which no real stack
  // has.
  EXPECT_FALSE(owner.probe.seen.empty()) << n;
  return owner.probe.seen.empty() ? DsProbe::Seen{-1, CScriptValue(), CString(), 0, {}} : owner.Last();
}

// The first three results are floats, kEmptyText is a string and the kInt ones are integers. The
// type is part of the expected result: a float 0 does not pass for an integer 0. kNothing means
// that no cell is pushed.
enum class Res { kZero, kOne, kMinusOne, kEmptyText, kIntZero, kIntOne, kNothing };

// The cells hold different numbers, 100 to 111, so the cell left under the result tells how many
// were popped, and the depth confirms it. Number 35 pops five: 100 to 106 stay, the result makes
// the depth 8, and the cell below it is 106 = 100 + 12 - 5 - 1.
TEST(DevScriptBuiltinTest, FixedResultNumbersPopTheirCellsAndPushTheirResult) {
  struct Case {
    std::uint32_t n;
    int pops;
    Res result;
  };
  const Case cases[] = {
      {21, 1, Res::kZero},      {22, 2, Res::kZero},      {23, 1, Res::kZero},      {24, 3, Res::kZero},
      {25, 1, Res::kZero},      {26, 1, Res::kEmptyText}, {27, 1, Res::kEmptyText}, {28, 1, Res::kEmptyText},
      {29, 1, Res::kMinusOne},  {30, 1, Res::kZero},      {31, 1, Res::kEmptyText}, {32, 1, Res::kZero},
      {33, 2, Res::kZero},      {34, 1, Res::kZero},      {35, 5, Res::kZero},      {36, 3, Res::kZero},
      {37, 4, Res::kZero},      {38, 2, Res::kZero},      {39, 1, Res::kZero},      {40, 3, Res::kZero},
      {41, 5, Res::kZero},      {42, 1, Res::kOne},       {43, 0, Res::kZero},      {44, 1, Res::kZero},
      {45, 1, Res::kOne},       {46, 0, Res::kZero},      {47, 0, Res::kZero},      {48, 0, Res::kZero},
      {49, 0, Res::kZero},      {50, 0, Res::kZero},      {51, 1, Res::kZero},      {52, 2, Res::kZero},
      {53, 1, Res::kZero},      {56, 0, Res::kEmptyText}, {57, 0, Res::kEmptyText}, {59, 3, Res::kZero},
      {60, 2, Res::kZero},      {62, 1, Res::kZero},      {63, 1, Res::kZero},      {66, 1, Res::kZero},
      {67, 1, Res::kZero},      {68, 1, Res::kZero},      {69, 2, Res::kZero},      {70, 2, Res::kZero},
      {71, 2, Res::kZero},      {72, 2, Res::kEmptyText}, {73, 1, Res::kZero},      {74, 3, Res::kZero},
      {75, 3, Res::kZero},      {76, 2, Res::kZero},      {77, 1, Res::kZero},      {78, 2, Res::kZero},
      {79, 2, Res::kZero},      {80, 2, Res::kZero},      {81, 2, Res::kZero},      {83, 1, Res::kZero},
      {84, 1, Res::kZero},      {85, 2, Res::kIntZero},   {86, 2, Res::kIntZero},   {87, 2, Res::kIntZero},
      {105, 2, Res::kIntOne},   {106, 3, Res::kIntOne},   {108, 1, Res::kIntZero},  {113, 3, Res::kIntZero},
      {114, 2, Res::kIntZero},  {115, 7, Res::kIntZero},  {116, 7, Res::kIntZero},  {117, 0, Res::kNothing},
      {118, 0, Res::kNothing},  {119, 5, Res::kIntZero},  {120, 4, Res::kIntZero},  {181, 5, Res::kIntZero},
      {215, 6, Res::kIntZero},  {216, 7, Res::kIntZero},
  };
  // This must stay larger than the highest pop count in the table, which is 7, or there would be
  // no cell left to look at below the result.
  constexpr int kCells = 12;
  for (const Case& k : cases) {
    // Each row gets a new owner, so what the probe recorded for one number cannot be taken for the
    // next.
    DsTestOwner owner;
    DsCode args = DsCode::Procedure();
    for (int i = 0; i < kCells; ++i) args.LDCINT(100 + i);
    const DsProbe::Seen seen = CallAndPeek(owner, k.n, args);
    // When nothing is pushed, the last cell not popped is itself the top, so it is read at index 0
    // instead of 1.
    const bool pushes = k.result != Res::kNothing;
    EXPECT_EQ(seen.depth, kCells - k.pops + (pushes ? 1 : 0)) << k.n;
    // The cell below the result is the last one not popped.
    const CScriptValue below = seen.cells[pushes ? 1 : 0];
    EXPECT_EQ(below.AsInt(), 100 + kCells - k.pops - 1) << k.n;
    const CScriptValue& top = seen.top;
    switch (k.result) {
      case Res::kZero:
      case Res::kOne:
      case Res::kMinusOne:
        EXPECT_EQ(top.GetType(), SCRIPT_VT_FLOAT) << k.n;
        EXPECT_FLOAT_EQ(top.AsFloat(), k.result == Res::kZero ? 0.0f : (k.result == Res::kOne ? 1.0f : -1.0f));
        break;
      case Res::kEmptyText:
        EXPECT_EQ(top.GetType(), SCRIPT_VT_STRING) << k.n;
        EXPECT_TRUE(seen.text.IsEmpty()) << k.n;
        break;
      case Res::kIntZero:
      case Res::kIntOne:
        EXPECT_EQ(top.GetType(), SCRIPT_VT_INT) << k.n;
        EXPECT_EQ(top.AsInt(), k.result == Res::kIntOne ? 1 : 0) << k.n;
        break;
      case Res::kNothing: break;
    }
  }
}

// The top cell is a count. Here 3 takes the cells 7, 8 and 9, and the 2 and the text below them go
// too, so of seven cells only the first 1 stays under the result and the depth is 2.
TEST(DevScriptBuiltinTest, TheFileListNumbersPopTheirCountOfCells) {
  for (std::uint32_t n : {121u, 122u}) {
    DsTestOwner owner;
    DsCode args = DsCode::Procedure();
    args.LDCINT(1).Text("file").LDCINT(2).LDCINT(7).LDCINT(8).LDCINT(9).LDCINT(3);
    const DsProbe::Seen seen = CallAndPeek(owner, n, args);
    EXPECT_EQ(seen.depth, 2) << n;
    EXPECT_EQ(seen.cells[1].AsInt(), 1) << n;
    EXPECT_EQ(seen.top.AsInt(), 0) << n;
    // A count beyond the stack is a stack fault.
    DsTestOwner broken;
    // The program is run directly and not through CallAndPeek, because a run that faults at n
    // never reaches the probe and would fail the check made there.
    DsCode c = DsCode::Procedure();
    c.LDCINT(1).LDCINT(1000000).CALLB(n).END();
    EXPECT_EQ(broken.Run(c), DEVSCRIPT_FAULT) << n;
  }
}

// With laterStages null there is no later stage to pass a number on to. The second unserved call
// and the end are reached only if the first call let the run go on.
TEST(DevScriptBuiltinTest, ANumberNoStageHandlesLeavesTheStackAndTheRunGoesOn) {
  DsTestOwner owner;
  owner.services.laterStages = nullptr;
  DsCode c = DsCode::Procedure();
  c.LDCINT(5).CALLB(999).CALLB(142).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE);
}

// Float results of the one-argument functions.
TEST(DevScriptBuiltinTest, MathematicalFunctions) {
  struct Case {
    std::uint32_t n;
    float x, expected;
  };
  // Number 8 has three rows because it reduces its argument to a sign: 3 gives 1, -3 gives -1 and
  // a zero gives 0. The float comparison takes 0 and -0 as equal, so the -0.0 row passes with
  // either zero.
  const Case cases[] = {
      {0, 1.0f, std::atan(1.0f)}, {1, 0.0f, 1.0f},  {2, 0.0f, 0.0f}, {3, 0.0f, 0.0f},  {4, 1.0f, std::exp(1.0f)},
      {5, 1.0f, 0.0f},            {6, 16.0f, 4.0f}, {7, -2.5f, 2.5f}, {8, -0.0f, 0.0f}, {8, 3.0f, 1.0f},
      {8, -3.0f, -1.0f},
  };
  for (const Case& k : cases) {
    DsTestOwner owner;
    DsCode args = DsCode::Procedure();
    args.LDCF(k.x);
    const DsProbe::Seen seen = CallAndPeek(owner, k.n, args);
    EXPECT_EQ(seen.depth, 1) << k.n;
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT) << k.n;
    EXPECT_FLOAT_EQ(seen.top.AsFloat(), k.expected) << k.n;
  }
}

// A text-valued call: a text argument, optional integer arguments.
CString TextCall(std::uint32_t n, const std::string& text, std::vector<std::int32_t> ints = {}) {
  DsTestOwner owner;
  DsCode args = DsCode::Procedure();
  // The text goes on the stack first and the integers follow in the order given, so the last
  // integer is the top cell. A depth of 1 afterwards means that all of them were consumed.
  args.Text(text);
  for (std::int32_t i : ints) args.LDCINT(i);
  const DsProbe::Seen seen = CallAndPeek(owner, n, args);
  EXPECT_EQ(seen.depth, 1) << n;
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_STRING) << n;
  return seen.text;
}

TEST(DevScriptBuiltinTest, CharacterCutsCountGbkCharacters) {
  // A Chinese character takes two bytes in GBK, so this text has four characters in six bytes. A
  // cut that counted bytes would split a character.
  const std::string abZhWen = std::string("ab") + GbkFromUtf8("中文").str();
  // Number 9 keeps characters from the left and number 10 from the right. Three from the left are
  // "ab" and one Chinese character, four bytes in all.
  EXPECT_EQ(TextCall(9, abZhWen, {3}).str(), std::string("ab") + GbkFromUtf8("中").str());
  EXPECT_EQ(TextCall(10, abZhWen, {1}).str(), GbkFromUtf8("文").str());
  // Counts are limited instead of refused: a negative one gives an empty text, and one beyond the
  // length gives the whole text.
  EXPECT_EQ(TextCall(9, "abc", {-2}), "");
  EXPECT_EQ(TextCall(10, "abc", {10}), "abc");
  // The start of number 12 counts from 1. A start of 0 gives an empty text although the count is
  // 2, a count past the end is cut to what is there, and 7 lies behind the six characters.
  EXPECT_EQ(TextCall(12, "abcdef", {0, 2}), "");
  EXPECT_EQ(TextCall(12, "abcdef", {5, 10}), "ef");
  EXPECT_EQ(TextCall(12, "abcdef", {7, 1}), "");
  EXPECT_EQ(TextCall(12, abZhWen, {3, 1}).str(), GbkFromUtf8("中").str());
  EXPECT_EQ(TextCall(13, "aB1"), "AB1");
  EXPECT_EQ(TextCall(14, "aB1"), "ab1");
  // Number 15 strips blanks on the left, 16 on the right and 17 on both sides.
  EXPECT_EQ(TextCall(15, "  x  "), "x  ");
  EXPECT_EQ(TextCall(16, "  x  "), "  x");
  EXPECT_EQ(TextCall(17, "  x  "), "x");
}

float FloatCall(std::uint32_t n, const DsCode& args) {
  DsTestOwner owner;
  const DsProbe::Seen seen = CallAndPeek(owner, n, args);
  // The type is checked before the value is read, so every test that goes through this helper also
  // fails when the right number comes back as another type. IntCall does the same for integers.
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT) << n;
  return seen.top.AsFloat();
}

std::int32_t IntCall(std::uint32_t n, const DsCode& args) {
  DsTestOwner owner;
  const DsProbe::Seen seen = CallAndPeek(owner, n, args);
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT) << n;
  return seen.top.AsInt();
}

DsCode Texts(std::initializer_list<const char*> texts) {
  DsCode c = DsCode::Procedure();
  for (const char* t : texts) c.Text(t);
  return c;
}

TEST(DevScriptBuiltinTest, TextMeasuresComparisonsAndNumbers) {
  const std::string abZhWen = std::string("ab") + GbkFromUtf8("中文").str();
  // The measure is in bytes, 2 + 2 * 2 = 6, although the cuts above see four characters in the
  // same text.
  EXPECT_FLOAT_EQ(FloatCall(11, Texts({abZhWen.c_str()})), 6.0f);
  // The result is positive when the first text pushed sorts before the second. That is the
  // opposite sign of strcmp called with the texts in that order.
  EXPECT_GT(FloatCall(18, Texts({"a", "b"})), 0.0f);
  EXPECT_LT(FloatCall(18, Texts({"b", "a"})), 0.0f);
  EXPECT_FLOAT_EQ(FloatCall(18, Texts({"A", "A"})), 0.0f);
  EXPECT_GT(FloatCall(18, Texts({"A", "a"})), 0.0f);  // case matters
  // Leading blanks are skipped, a sign and an exponent are accepted, and reading stops at the
  // first character that does not belong to the number. A text that does not start with a number
  // gives 0.
  EXPECT_FLOAT_EQ(FloatCall(19, Texts({"  -1.5e2x"})), -150.0f);
  EXPECT_FLOAT_EQ(FloatCall(19, Texts({"x1"})), 0.0f);
  // The fraction is cut off toward zero; rounding down would give -8.
  EXPECT_EQ(IntCall(82, Texts({"-7.9"})), -7);
  // Numbers 100, 101 and 102 read base 16, 8 and 2: 1F is 16 + 15, octal 17 is 8 + 7, and "10x1"
  // ends at the x and gives binary 10.
  EXPECT_EQ(IntCall(100, Texts({"1F"})), 31);
  EXPECT_EQ(IntCall(101, Texts({"17"})), 15);
  EXPECT_EQ(IntCall(102, Texts({"10x1"})), 2);
  EXPECT_EQ(IntCall(102, Texts({"x"})), 0);
  const std::string b0 = "\xB0\xA1";
  // Only the first byte counts, and it is taken as signed: 0xB0 is 176, and 176 - 256 is -80. An
  // empty text gives 0.
  EXPECT_EQ(IntCall(103, Texts({b0.c_str()})), -80);
  EXPECT_EQ(IntCall(103, Texts({""})), 0);
  EXPECT_EQ(IntCall(103, Texts({"A"})), 65);
}

// Positions count from 1, and 0 means not found. The position found is given from the start of the
// text and not from the search start: from 4 the next c in "abcabc" is at 6.
TEST(DevScriptBuiltinTest, InStrFindsBytePositionsFromTheStart) {
  struct Case {
    float start;
    const char *t, *p;
    float expected;
  };
  // Starts below 1 or behind the text find nothing, nor does an empty pattern. From 6 only one
  // character is left, too few for "bc". The start is not simply rounded: b stands at 2 and 5, yet
  // 2.5 gives 0, where rounding down would find 2 and rounding up 5.
  const Case cases[] = {
      {1, "abcabc", "c", 3}, {4, "abcabc", "c", 6}, {0, "abcabc", "c", 0}, {7, "abcabc", "c", 0},
      {1, "abc", "abcd", 0}, {1, "", "a", 0},       {1, "abc", "", 0},     {5, "abcabc", "bc", 5},
      {6, "abcabc", "bc", 0}, {2.5f, "abcabc", "b", 0}, {1.5f, "abcabc", "c", 3}, {1, "abc", "x", 0},
  };
  for (const Case& k : cases) {
    DsCode args = DsCode::Procedure();
    args.I("MODEF").LDCF(k.start).Text(k.t).Text(k.p);
    EXPECT_FLOAT_EQ(FloatCall(65, args), k.expected) << k.start << " " << k.t << " " << k.p;
  }
}

TEST(DevScriptBuiltinTest, StrHexOctBinAndChrMakeNewTexts) {
  auto newText = [](std::uint32_t n, bool isFloat, std::int32_t v) {
    DsTestOwner owner;
    DsCode args = DsCode::Procedure();
    if (isFloat) {
      // The helper takes only integers, so a float argument is passed as four times its value: 10
      // stands for 2.5.
      args.LDCF(static_cast<float>(v) / 4.0f);
    } else {
      args.LDCINT(v);
    }
    const DsProbe::Seen seen = CallAndPeek(owner, n, args);
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_STRING);
    // The result is a newly made text, and it has to be the only temporary one after the call.
    EXPECT_EQ(seen.temps, 1);
    return seen.text.str();
  };
  EXPECT_EQ(newText(20, true, 10), "2.5");
  EXPECT_EQ(newText(97, false, 255), "FF");
  // The value is written as unsigned 32 bits, so -1 becomes eight F digits and gets no minus sign.
  EXPECT_EQ(newText(97, false, -1), "FFFFFFFF");
  EXPECT_EQ(newText(98, false, 8), "10");
  // Binary is padded to 32 digits, here 29 zeros and 101, while hexadecimal and octal come without
  // leading zeros.
  EXPECT_EQ(newText(99, false, 5), std::string(29, '0') + "101");
  EXPECT_EQ(newText(99, false, INT32_MIN), "1" + std::string(31, '0'));
  // Only the low byte makes the character: 0x141 is cut to 0x41, the letter A.
  EXPECT_EQ(newText(104, false, 0x141), "A");
}

TEST(DevScriptBuiltinTest, BitOperationsTakeBitNumbersModulo32) {
  struct Case {
    std::uint32_t n;
    std::int32_t a, b, expected;
  };
  // Bit number 33 counts as 1, so 92 clears bit 1 of 0xFF and leaves 0xFD. A shift by 32 counts as
  // 0 and leaves the 1 as it is; in plain C++ it would be undefined. Number 96 shifts zeros in
  // from the left: -1 by 28 gives 0xF, where a shift that kept the sign would give -1.
  const Case cases[] = {
      {88, 0xF0, 0x3C, 0x30}, {89, 0xF0, 0x0F, 0xFF}, {90, 0xFF, 0x0F, 0xF0}, {92, 0xFF, 33, 0xFD},
      {93, 0, 31, INT32_MIN}, {94, 4, 2, 1},          {94, 4, 34, 1},         {94, 4, 1, 0},
      {95, 1, 4, 16},         {96, -1, 28, 0xF},      {95, 1, 32, 1},
  };
  for (const Case& k : cases) {
    DsCode args = DsCode::Procedure();
    args.LDCINT(k.a).LDCINT(k.b);
    EXPECT_EQ(IntCall(k.n, args), k.expected) << k.n;
  }
  DsCode one = DsCode::Procedure();
  one.LDCINT(0x0F0F0F0F);
  EXPECT_EQ(IntCall(91, one), static_cast<std::int32_t>(0xF0F0F0F0u));
}

TEST(DevScriptBuiltinTest, RandStaysBetweenItsBounds) {
  struct Case {
    float a, b;
    int r;
    float expected;
  };
  // The two bounds may come in either order, and the draw from 0 to 32767 is spread over the
  // distance between them: with 10 and 0, a draw of 32767 gives 10. Equal bounds count as a
  // distance of 1, so 2 and 2 reach 3 at the highest draw.
  const Case cases[] = {{10, 0, 0, 0}, {10, 0, 32767, 10}, {2, 2, 32767, 3}, {-1, 1, 16383, -1 + 16383 * 2 / 32767.0f}};
  for (const Case& k : cases) {
    DsTestOwner owner;
    FixedRandom random;
    random.value = k.r;
    // The owner is given only an address, so the object must stay alive until the run is over.
    owner.services.random = &random;
    DsCode args = DsCode::Procedure();
    args.LDCF(k.a).LDCF(k.b);
    EXPECT_FLOAT_EQ(CallAndPeek(owner, 109, args).top.AsFloat(), k.expected);
  }
}

// Both calls go to one owner. The list of waits must be empty after the refused time, so the
// single entry at the end belongs to the second call. Its 12.9 is cut to 12, not rounded.
TEST(DevScriptBuiltinTest, SleepWaitsOnTheOwnerAndRefusesNegativeTimes) {
  DsTestOwner owner;
  DsCode neg = DsCode::Procedure();
  neg.LDCF(-5);
  EXPECT_FLOAT_EQ(CallAndPeek(owner, 55, neg).top.AsFloat(), -1.0f);
  EXPECT_TRUE(owner.waits.empty());
  DsCode wait = DsCode::Procedure();
  wait.LDCF(12.9f);
  EXPECT_FLOAT_EQ(CallAndPeek(owner, 55, wait).top.AsFloat(), 0.0f);
  ASSERT_EQ(owner.waits.size(), 1u);
  EXPECT_EQ(owner.waits[0], 12u);
}

// The result 0 means that the time was set and 1 that it was refused. Each refused row has one
// wrong part. 29 February passes in 2024 and fails in 2023, and 31 April fails although 31 is a
// valid day elsewhere, so day, month and year are judged together.
TEST(DevScriptBuiltinTest, SetTimeChecksEveryFieldAndTheDate) {
  struct Case {
    float y, mo, d, h, mi, s;
    float expected;
  };
  const Case cases[] = {
      {2024, 2, 29, 23, 59, 59, 0}, {2023, 2, 29, 0, 0, 0, 1}, {2024, 13, 1, 0, 0, 0, 1},
      {999, 1, 1, 0, 0, 0, 1},      {2024, 1, 1, 24, 0, 0, 1}, {2024, 4, 31, 0, 0, 0, 1},
      {2024, 1, 1, 0, 0, 60, 1},
  };
  for (const Case& k : cases) {
    DsTestOwner owner;
    RecordingClock clock;
    owner.services.clockSetter = &clock;
    DsCode args = DsCode::Procedure();
    args.LDCF(k.y).LDCF(k.mo).LDCF(k.d).LDCF(k.h).LDCF(k.mi).LDCF(k.s);
    const DsProbe::Seen seen = CallAndPeek(owner, 61, args);
    EXPECT_EQ(seen.depth, 1);
    EXPECT_FLOAT_EQ(seen.top.AsFloat(), k.expected) << k.mo << "/" << k.d;
    // A refused time must not reach the clock at all, so the number of calls to the setter is
    // checked and not just the result.
    EXPECT_EQ(clock.sets.size(), k.expected == 0.0f ? 1u : 0u);
  }
}

class FakeWindows : public IDevScriptWindows {
public:
  // The comparison ignores case, which is why the test can ask for "PANEL" and still find the
  // window.
  bool HasTopLevelWindow(const CString& title) const override { return title.CompareNoCase("Panel") == 0; }
};

// The result answers whether the window is gone: 0 while it exists and 1 when there is none with
// that title.
TEST(DevScriptBuiltinTest, WindowGoneAsksForATopLevelWindow) {
  DsTestOwner owner;
  FakeWindows windows;
  owner.services.windows = &windows;
  DsCode there = Texts({"PANEL"});
  there.LDCINT(5);
  EXPECT_FLOAT_EQ(CallAndPeek(owner, 123, there).top.AsFloat(), 0.0f);
  DsCode gone = Texts({"Other"});
  gone.LDCINT(5);
  EXPECT_FLOAT_EQ(CallAndPeek(owner, 123, gone).top.AsFloat(), 1.0f);
}

TEST(DevScriptBuiltinTest, RetainedSaveAndStorageFlushPushZero) {
  // The recorder is made before the loop and read after it, so it collects the messages of both
  // numbers. One message in total means that the other number posted none.
  MainWindowRecorder mainWindow;
  for (std::uint32_t n : {0x320u, 0x321u}) {
    DsTestOwner owner;
    const DsProbe::Seen seen = CallAndPeek(owner, n, DsCode::Procedure());
    EXPECT_EQ(seen.depth, 1);
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT);
    EXPECT_FLOAT_EQ(seen.top.AsFloat(), 0.0f);
  }
  // Only the flush is a request to the main window.
  const std::vector<PostedMessage> posted = mainWindow.Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (PostedMessage{WMU_FLUSH_STORAGE, 0, 0}));
}

TEST(DevScriptBuiltinTest, BeepTakesNothingAndPushesZero) {
  DsTestOwner owner;
  DsCode args = DsCode::Procedure();
  args.LDCINT(4);
  const DsProbe::Seen seen = CallAndPeek(owner, 54, args);
  // The 4 stays where it was and the result lies above it, so the depth is 2. A call that popped
  // an argument would leave 1.
  EXPECT_EQ(seen.depth, 2);
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT);
  EXPECT_FLOAT_EQ(seen.top.AsFloat(), 0.0f);
}

TEST(DevScriptBuiltinTest, WaitUntilByNumberRequestsTheWait) {
  DsTestOwner owner;
  CDevScriptEngine engine(&owner);
  // CallBuiltin is called directly here because its return value is what counts: 58 gives 2 and
  // 302 gives 3, while the unserved 999 gives 1. The stack check at the end shows that none of the
  // three leaves a cell behind.
  EXPECT_EQ(engine.CallBuiltin(DEVSCRIPT_BUILTIN_BASE + 58, engine.Stack(), engine.Temps()), 2);
  EXPECT_EQ(engine.CallBuiltin(DEVSCRIPT_BUILTIN_BASE + 302, engine.Stack(), engine.Temps()), 3);
  EXPECT_EQ(engine.CallBuiltin(DEVSCRIPT_BUILTIN_BASE + 999, engine.Stack(), engine.Temps()), 1);
  EXPECT_TRUE(engine.Stack().IsEmpty());
}

}  // namespace
