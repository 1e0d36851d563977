// The text built-ins, double-byte texts included.
#include "ScriptTestSupport.h"
#include "os/Encoding.h"
#include "script/TextBuiltins.h"

namespace {

// Pushes a new string cell holding `s` (mode becomes 3).
Code Str(const std::string& s) {
  Code c;
  c.Op(OP_ModeString2).Op(OP_AppendText).Text(s);
  return c;
}

// Lets the tests spell Chinese text as UTF-8 literals while the built-ins receive GBK, where each
// of these characters takes two bytes.
std::string Gbk(const char* utf8) { return GbkFromUtf8(utf8).str(); }

class TextTest : public ScriptEngineTest {
protected:
  // Runs the body as a float expression whose last cell is the built-in's text
  // result and hands that text back.
  CString Text(const Code& body) {
    // This value survives when the run leaves no text on top, so a missing result cannot pass for
    // an empty one.
    CString out("<unset>");
    Code c;
    c.Word(SCRIPT_FLOAT_MARK).Append(body).End();
    // The text entry expects its own mark; run the block directly instead.
    CExpressionStack storage;
    CScriptTemps temps;
    EXPECT_EQ(SCRIPT_OK, engine.RunScript(CCodeView(c.Bytes()), 0, storage.Stack(), temps, false));
    CScriptValue top;
    // The text is copied out while the stack and the temporaries of the run are still in scope.
    if (storage.Stack().Top(top) && top.AsString()) out = *top.AsString();
    return out;
  }
  std::int32_t Int(const Code& body) {
    // The script stores its integer in this object. If the store never happens, -777 comes back
    // instead of a plausible 0.
    const std::int32_t out = data.AddInt(-777);
    float r;
    EXPECT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Append(body).StoreInt(out)), r));
    return data.At(out).i;
  }
};

struct CutCase {
  std::uint32_t n;  // 9 Left, 10 Right
  std::string text;
  std::int32_t count;
  std::string expected;
};

TEST_F(TextTest, LeftAndRightCountCharacters) {
  const std::string three = Gbk("中文字");
  ASSERT_EQ(6u, three.size());
  // A count above the length gives the whole text and a negative one gives nothing. With the
  // three-character text, a Left of 2 keeps 4 bytes, so a character is never split in these cases.
  const CutCase cases[] = {
      {9, "abc", 100, "abc"}, {9, "abc", 2, "ab"},  {9, "abc", 0, ""},  {9, "abc", -5, ""},
      {10, "abc", 0, ""},     {10, "abc", 2, "bc"}, {10, "abc", 3, "abc"}, {10, "abc", -1, ""},
      {9, three, 2, Gbk("中文")}, {10, three, 1, Gbk("字")}, {9, "a" + Gbk("中") + "b", 2, "a" + Gbk("中")},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(CString(c.expected), Text(Str(c.text).PushI(c.count).Call(c.n))) << c.n << " " << c.count;
  }
  // Unlike the cuts above, 11 counts bytes: three characters give 6.
  EXPECT_EQ(6.0f, EvalF(Str(three).Call(11)));
}

struct MidCase {
  std::string text;
  std::int32_t start;
  std::int32_t count;
  std::string expected;
};

TEST_F(TextTest, MidCutsByCharacterFromAOneBasedStart) {
  // A start of 0 is not moved up to 1 but gives an empty text, as does a start past the end. A
  // count that runs over is cut: "abc" from 2 for 10 gives "bc".
  const MidCase cases[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 3, ""},   {"abc", 2, 10, "bc"},  {"abc", 4, 1, ""},
      {"abc", 9, 2, ""},       {"abc", 1, 0, ""},      {"abc", 2, -3, ""},    {"abc", 1, 3, "abc"},
      {Gbk("一二三四"), 2, 2, Gbk("二三")},
  };
  for (const MidCase& c : cases) {
    EXPECT_EQ(CString(c.expected), Text(Str(c.text).PushI(c.start).PushI(c.count).Call(12)))
        << c.text << " " << c.start << " " << c.count;
  }
}

TEST_F(TextTest, CaseAndWhiteSpaceChangeTheTextInPlace) {
  // The double-byte character in the middle must come through both case changes with its bytes
  // untouched.
  const std::string mixed = "ab" + Gbk("中") + "Cd";
  EXPECT_EQ(CString("AB" + Gbk("中") + "CD"), Text(Str(mixed).Call(13)));
  EXPECT_EQ(CString("ab" + Gbk("中") + "cd"), Text(Str(mixed).Call(14)));
  EXPECT_EQ(CString("x y \t"), Text(Str(" \t x y \t").Call(15)));
  EXPECT_EQ(CString(" \t x y"), Text(Str(" \t x y \t").Call(16)));
  EXPECT_EQ(CString("x y"), Text(Str(" \t x y \t").Call(17)));
  // In place: the result is the argument's own text object.
  EXPECT_EQ(CString("ABC!"), Text(Str("abc").Call(13).Op(OP_AppendText).Text("!")));
}

TEST_F(TextTest, StrCompIgnoresCase) {
  EXPECT_EQ(0.0f, EvalF(Str("ABC").Append(Str("abc")).Call(18)));
  // Only the sign is checked, not the size of the difference.
  EXPECT_GT(EvalF(Str("abd").Append(Str("ABC")).Call(18)), 0.0f);
  EXPECT_LT(EvalF(Str("ab").Append(Str("abc")).Call(18)), 0.0f);
}

struct NumberCase {
  std::string text;
  float val;
  std::int32_t strToInt;
};

TEST_F(TextTest, ValAndStrToIntReadTheLongestDecimalPrefix) {
  // An exponent without digits is dropped, so "1e" reads as 1, and "0x1A" stops after its 0. The
  // integer form cuts towards zero, -3.75 giving -3, and 3e10 does not fit in 32 bits, for which
  // the lowest integer is expected.
  const NumberCase cases[] = {
      {"12.5abc", 12.5f, 12},  {"  -3.75", -3.75f, -3}, {"+2e3x", 2000.0f, 2000}, {"1e", 1.0f, 1},
      {".5", 0.5f, 0},         {"abc", 0.0f, 0},        {"", 0.0f, 0},           {"-", 0.0f, 0},
      {"0x1A", 0.0f, 0},       {"inf", 0.0f, 0},        {"5.", 5.0f, 5},
      {"3e10", 3e10f, std::numeric_limits<std::int32_t>::min()},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(c.val, EvalF(Str(c.text).Call(19))) << c.text;
    EXPECT_EQ(c.strToInt, Int(Str(c.text).Call(82))) << c.text;
  }
}

TEST_F(TextTest, StrPrintsWithG) {
  EXPECT_EQ(CString("3.5"), Text(Code().PushF(3.5f).Call(20)));
  // The g format keeps six significant digits and turns to an exponent once the number needs more,
  // hence 1e+07.
  EXPECT_EQ(CString("1e+07"), Text(Code().PushF(1e7f).Call(20)));
  EXPECT_EQ(CString("0.333333"), Text(Code().PushF(1.0f / 3.0f).Call(20)));
}

struct PictureCase {
  float value;
  const char* picture;
  const char* expected;
};

TEST_F(TextTest, FormatNumberFollowsThePicture) {
  // The digits after the point set the decimals and those before it set the exact width of the
  // lead part. So 5.5 with "000.00" becomes "5.50" and is padded to "005.50", while 1234.5 with
  // "00.0" loses its front digits and leaves "34.5". A minus sign takes one of the lead places,
  // and the padding goes before it.
  const PictureCase cases[] = {
      {5.5f, "000.00", "005.50"}, {1234.5f, "00.0", "34.5"}, {12.3f, ".00", ".30"},
      {12.3f, "0.00", "12.30"},   {7.0f, "0", "7"},           {-5.5f, "000.00", "0-5.50"},
      {3.0f, "  00  ", "03"},     {2.0f, "#", "2"},
  };
  for (const PictureCase& c : cases) {
    EXPECT_EQ(CString(c.expected), Text(Code().PushF(c.value).Append(Str(c.picture)).Call(64)))
        << c.value << " " << c.picture;
  }
  // More lead digits than the padding holds keep the whole text.
  EXPECT_EQ(CString(std::string(32, '0') + "5"), FormatNumberByPicture(5.0, CString(std::string(40, '0').c_str())));
}

struct InStrCase {
  float start;
  std::string text;
  std::string part;
  float expected;
};

TEST_F(TextTest, InStrFindsAOneBasedBytePosition) {
  // Starts below 1 act as 1, and the answer counts from the beginning of the text, not from the
  // start: "bc" sought from 3 in "abcabc" is at 5. In the last case a plain byte search would
  // report 2, where the trail byte lies.
  const InStrCase cases[] = {
      {1.0f, "abcabc", "bc", 2.0f}, {3.0f, "abcabc", "bc", 5.0f}, {0.5f, "abc", "c", 3.0f},
      {5.0f, "abc", "c", 0.0f},     {1.0f, "abc", "", 0.0f},      {1.0f, "", "a", 0.0f},
      {1.0f, "ab", "abc", 0.0f},    {3.0f, "abc", "bc", 0.0f},    {-7.0f, "abc", "a", 1.0f},
      {1.0f, "abc", "x", 0.0f},
      // Double-byte aware: the trail byte of a character does not start a match.
      {1.0f, Gbk("中") + "a", std::string(1, Gbk("中")[1]) + "a", 0.0f},
  };
  for (const InStrCase& c : cases) {
    EXPECT_EQ(c.expected, EvalF(Code().PushF(c.start).Append(Str(c.text)).Append(Str(c.part)).Call(65)))
        << c.start << " " << c.text << " " << c.part;
  }
}

TEST_F(TextTest, NumbersInOtherBases) {
  EXPECT_EQ(CString("FF"), Text(Code().PushI(255).Call(97)));
  // Negative numbers print as their 32-bit pattern. Only the binary form is padded, to 32 digits,
  // as the 29 zeros before "101" show.
  EXPECT_EQ(CString("FFFFFFFF"), Text(Code().PushI(-1).Call(97)));
  EXPECT_EQ(CString("10"), Text(Code().PushI(8).Call(98)));
  EXPECT_EQ(CString("37777777777"), Text(Code().PushI(-1).Call(98)));
  EXPECT_EQ(CString(std::string(29, '0') + "101"), Text(Code().PushI(5).Call(99)));
  EXPECT_EQ(CString("1" + std::string(31, '0')), Text(Code().PushI(std::numeric_limits<std::int32_t>::min()).Call(99)));

  struct ParseCase {
    std::uint32_t n;
    std::string text;
    std::int32_t expected;
  };
  // Parsing stops at the first character that is no digit of the base, so binary "1012" reads
  // "101" and gives 5. Base 16 skips leading blanks and takes a sign, while " 1" in base 2 gives
  // 0. Of 33 ones the low 32 bits remain, which is -1.
  const ParseCase cases[] = {
      {100, "0x1f", 31},      {100, "  ff", 255},  {100, "1fz", 31},    {100, "zz", 0},
      {100, "0x", 0},         {100, "-10", -16},   {100, "FFFFFFFF", -1}, {101, "17", 15},
      {101, " 8", 0},         {101, "777x", 511},  {102, "1012", 5},    {102, "2", 0},
      {102, " 1", 0},         {102, "", 0},        {102, std::string(33, '1'), -1},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(c.expected, Int(Str(c.text).Call(c.n))) << c.n << " " << c.text;
}

TEST_F(TextTest, AscAndChrWorkOnBytes) {
  EXPECT_EQ(97, Int(Str("abc").Call(103)));
  // The first byte is 0xD6, which as a signed char is -42, so the code of a double-byte character
  // comes out negative.
  EXPECT_EQ(static_cast<signed char>(Gbk("中")[0]), Int(Str(Gbk("中")).Call(103)));
  EXPECT_LT(Int(Str(Gbk("中")).Call(103)), 0);
  EXPECT_EQ(0, Int(Str("").Call(103)));
  // Only the low byte counts: 0x141 leaves 0x41, the letter A.
  EXPECT_EQ(CString("A"), Text(Code().PushI(0x141).Call(104)));
  // Chr(0): one zero byte.
  EXPECT_EQ(1.0f, EvalF(Code().PushI(0).Call(104).Call(11)));
}

TEST_F(TextTest, ATextArgumentThatIsNoTextIsTakenAsEmpty) {
  // A float cell stands where the text should be. The call must still take its arguments and
  // answer as for an empty text.
  EXPECT_EQ(CString(""), Text(Code().PushF(1.0f).PushI(2).Call(9)));
  EXPECT_EQ(CString(""), Text(Code().PushF(1.0f).Call(13)));
  EXPECT_EQ(0.0f, EvalF(Code().PushF(1.0f).Call(11)));
  EXPECT_EQ(0, Int(Code().PushF(1.0f).Call(100)));
}

}  // namespace
