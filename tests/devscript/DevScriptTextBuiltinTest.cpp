// The text built-ins and the scan of a reply into variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DsDirect.h"

namespace {

// Checks the engine's text built-ins: scanning a reply into variables, blanks and repeats, single
// characters, cuts and pads, find, compare and replace. A test pushes arguments on a DsDirect's
// stack in the order the built-in takes them, then calls it by number. The call also empties the
// stack, so one DsDirect can serve several calls in a row. Tables of input and expected result
// drive the larger tests. ScanResult carries what Scan gathers for the first test, which compares
// both the returned code and the final value of each target.
struct ScanResult {
  // The integer that 271 leaves on the stack: 0 when the scan is done, -1 when it broke off.
  std::int32_t code;
  std::vector<float> values;  // each target's value after the scan
};

// Scans `text` by `format` into targets of the types (1 integer, 2 float,
// 3 text); each target starts at 99.
ScanResult Scan(const std::string& text, const std::string& format, std::vector<std::int32_t> types) {
  DsDirect d;
  std::vector<std::int32_t> locals;
  for (std::int32_t t : types) {
    locals.push_back(d.Local(t));
    // Both number fields get the marker, so a target the scan did not reach reads 99 whichever
    // field is looked at later.
    d.L(locals.back()).m_nValue = 99;
    d.L(locals.back()).m_fValue = 99.0f;
  }
  d.T(text).T(format);
  // Each target goes on as an index and a kind; the count goes on last, on top of the pairs it
  // describes.
  for (std::int32_t k : locals) d.LocalScalar(k);
  d.I(static_cast<std::int32_t>(locals.size()));
  ScanResult r;
  r.code = d.Int(271);
  for (std::int32_t k : locals) {
    const CDevScriptValue& v = d.L(k);
    // A text target reports its float field, which shows the untouched 99. Integers are compared
    // as floats, so 2147483647 rounds to 2147483648 here and in the table alike.
    r.values.push_back(v.m_nType == DSV_INT ? static_cast<float>(v.m_nValue) : v.m_fValue);
  }
  return r;
}

TEST(DevScriptTextBuiltinTest, ScanTextReadsFieldsByItsFormat) {
  struct Case {
    const char* text;
    const char* format;
    std::vector<std::int32_t> types;
    std::int32_t code;
    std::vector<float> values;
  };
  // The format drives the scan: "%2d%4d" on "123456" takes 12, then 3456. A literal that differs,
  // a field such as %x or %5.2f, or a text target for %d gives -1 and leaves that target at 99. An
  // integer target drops the fraction of a %f field, and a number too large for it is held at
  // 2147483647.
  const Case cases[] = {
      {"12,34", "%d,%d", {1, 1}, 0, {12, 34}},
      {"123456", "%2d%4d", {1, 1}, 0, {12, 3456}},
      {"-3.25V", "%fV", {2}, 0, {-3.25f}},
      {"-3.25V", "%fV", {1}, 0, {-3}},
      {"1.2.3", "%f", {2}, 0, {1.2f}},
      {"50%%", "%d%%", {1}, 0, {50}},
      {"+7;8", "%D;%F", {1, 2}, 0, {7, 8}},
      {"A1", "B%d", {1}, -1, {99}},
      {"x", "%x", {1}, -1, {99}},
      {"1.25", "%5.2f", {2}, -1, {99}},
      {"7", "%d", {3}, -1, {99}},
      {"abc", "%d", {1}, 0, {0}},  // no digits: 0
      {"42", "%d", {1}, 0, {42}},
      {"99999999999", "%d", {1}, 0, {2147483647.0f}},
      // A last field of one character is read.
      {"5", "%d", {1}, 0, {5}},
      {"1,2", "%d,%d", {1, 1}, 0, {1, 2}},
      // The text ends while the format asks for more: -1, earlier targets kept.
      {"12,", "%d,%d", {1, 1}, -1, {12, 99}},
      {"12", "%d,%d", {1, 1}, -1, {12, 99}},
      // Format left shorter than two characters, or targets used up: done.
      {"12V", "%dV", {1}, 0, {12}},
      {"12 34", "%d %d", {1}, 0, {12}},
  };
  for (const Case& k : cases) {
    const ScanResult r = Scan(k.text, k.format, k.types);
    EXPECT_EQ(r.code, k.code) << k.text << " / " << k.format;
    // The loop below indexes both lists, so a size mismatch has to end the test here.
    ASSERT_EQ(r.values.size(), k.values.size());
    for (std::size_t i = 0; i < k.values.size(); ++i) {
      EXPECT_FLOAT_EQ(r.values[i], k.values[i]) << k.text << " / " << k.format << " target " << i;
    }
  }
  // A width takes that many characters whatever they are.
  const ScanResult w = Scan("12ab34", "%4d%d", {1, 1});
  // The %4d consumes "12ab" and converts its leading digits to 12, which leaves "34" for the
  // second field.
  EXPECT_EQ(w.code, 0);
  EXPECT_FLOAT_EQ(w.values[0], 12);
  EXPECT_FLOAT_EQ(w.values[1], 34);
}

TEST(DevScriptTextBuiltinTest, ScanTextTargetsAndCounts) {
  DsDirect d;
  const std::int32_t g = d.Global(DSV_FLOAT);
  const std::int32_t alias = d.Global(DSV_INT);
  // The pushed target is an integer cell that refers to a float one; %f is accepted and 2.5 lands
  // in g, so the type of the cell referred to decides.
  d.G(alias).m_pRef = &d.G(g);
  EXPECT_EQ(d.T("2.5").T("%f").GlobalScalar(alias).I(1).Int(271), 0);
  EXPECT_FLOAT_EQ(d.G(g).m_fValue, 2.5f);
  // A target that does not resolve ends the scan at once.
  const std::int32_t i = d.Local(DSV_INT);
  // The frame holds a single local, so index 30 names no cell. The first field is stored before
  // that target is met, so i holds 1 although the code is -1.
  EXPECT_EQ(d.T("1,2").T("%d,%d").LocalScalar(i).LocalScalar(30).I(2).Int(271), -1);
  EXPECT_EQ(d.L(i).m_nValue, 1);
  EXPECT_EQ(d.T("1").T("%d").GlobalScalar(-5).I(1).Int(271), -1);
  // No targets: 0 and nothing read; absent texts count as empty.
  EXPECT_EQ(d.T("1").T("%d").I(0).Int(271), 0);
  EXPECT_EQ(d.T("1").T("%d").I(-3).Int(271), 0);
  EXPECT_EQ(d.I(1).I(2).LocalScalar(i).I(1).Int(271), 0);  // an empty format asks for nothing
  // More targets than cells is broken code: a stack fault.
  d.T("1").T("%d").I(1000000).Call(271);
  // Call copies the fault flag before it empties the stack and clears the fault, so it can still
  // be read here.
  EXPECT_TRUE(d.fault);
}

TEST(DevScriptTextBuiltinTest, BlanksRepeatsAndCharacters) {
  DsDirect d;
  EXPECT_EQ(d.I(3).Text(281), CString("   "));
  EXPECT_EQ(d.I(0).Text(281), CString());
  EXPECT_EQ(d.I(-4).Text(281), CString());
  // The count is the length of the result, not the number of copies.
  EXPECT_EQ(d.T("ab").I(5).Text(282), CString("ababa"));
  EXPECT_EQ(d.T("ab").I(0).Text(282), CString());
  EXPECT_EQ(d.T("").I(5).Text(282), CString());
  EXPECT_EQ(d.I(7).I(5).Text(282), CString());
  // The low byte of the code decides: 321 is 256 + 65 and -191 is -256 + 65, both "A", while 256
  // leaves a zero byte and gives an empty text.
  EXPECT_EQ(d.I(321).Text(283), CString("A"));
  EXPECT_EQ(d.I(0).Text(283), CString());
  EXPECT_EQ(d.I(256).Text(283), CString());
  EXPECT_EQ(d.I(-191).Text(283), CString("A"));
  // Huge counts from a reply are held to the longest built text.
  EXPECT_EQ(d.I(INT32_MAX).Text(281).GetLength(), 65535);
  EXPECT_EQ(d.T("xyz").I(INT32_MAX).Text(282).GetLength(), 65535);
}

TEST(DevScriptTextBuiltinTest, CutsAndPadsCountBytes) {
  struct Case {
    std::uint32_t n;
    const char* s;
    const char* pad;  // 285: unused
    std::int32_t count;
    const char* expected;
  };
  // 285 cuts from a position counted from 1 to the end, and a position outside the text gives an
  // empty one. 286 keeps the right end and pads on the left, aligning the pad to the text: "7"
  // with "ab" to 4 is the tail of "abab7", "bab7". 287 keeps the left end and pads on the right,
  // starting with the pad's first character.
  const Case cases[] = {
      {285, "abcdef", "", 3, "cdef"},  {285, "abcdef", "", 0, ""},     {285, "abcdef", "", 7, ""},
      {285, "abcdef", "", 6, "f"},     {285, "abcdef", "", INT32_MIN, ""},
      {286, "42", "0", 5, "00042"},    {286, "123456", "0", 5, "23456"}, {286, "42", "0", 0, ""},
      {286, "42", "", 5, "42"},        {286, "123456", "", 3, "456"},   {286, "7", "ab", 4, "bab7"},
      {286, "abcde", "-", 5, "abcde"}, {287, "AB", "*", 4, "AB**"},      {287, "ABCDEF", "*", 4, "ABCD"},
      {287, "7", "ab", 4, "7aba"},     {287, "", "xy", 3, "xyx"},        {287, "AB", "*", -2, ""},
  };
  for (const Case& k : cases) {
    DsDirect d;
    d.T(k.s);
    // 285 takes a text and a position only; a pad cell would shift its arguments.
    if (k.n != 285) d.T(k.pad);
    d.I(k.count);
    EXPECT_EQ(d.Text(k.n), CString(k.expected)) << k.n << " " << k.s << " " << k.count;
  }
  DsDirect d;
  EXPECT_EQ(d.T("x").T("0").I(INT32_MAX).Text(286).GetLength(), 65535);
}

TEST(DevScriptTextBuiltinTest, FindAndCompare) {
  struct Case {
    std::int32_t mode;
    const char* s;
    const char* part;
    std::int32_t expected;
  };
  // Mode 0 finds the last occurrence and the other modes tried find the first. Positions count
  // from 1, and 0 means not found or an empty part. Matches may overlap: the last "aa" in "aaa" is
  // at 2.
  const Case cases[] = {
      {0, "abcabc", "bc", 5}, {1, "abcabc", "bc", 2}, {1, "abc", "x", 0}, {0, "abc", "x", 0},
      {0, "", "a", 0},        {7, "", "a", 0},        {0, "abc", "", 0},  {-1, "aaa", "aa", 1},
      {0, "aaa", "aa", 2},
  };
  for (const Case& k : cases) {
    DsDirect d;
    EXPECT_EQ(d.I(k.mode).T(k.s).T(k.part).Int(288), k.expected) << k.mode << " " << k.s << " " << k.part;
  }
  DsDirect d;
  EXPECT_EQ(d.I(0).T("abc").I(5).Int(288), 0);  // an absent part
  // The result is a float whose sign is checked, not its size; case is ignored.
  const auto compare = [&d](const char* a, const char* b) {
    const CScriptValue v = d.T(a).T(b).Call(291);
    EXPECT_EQ(v.GetType(), SCRIPT_VT_FLOAT);
    return v.AsFloat();
  };
  EXPECT_EQ(compare("abc", "ABC"), 0.0f);
  EXPECT_LT(compare("b", "A"), 0.0f);  // s2 sorts first
  EXPECT_GT(compare("A", "b"), 0.0f);
  EXPECT_GT(compare("", "x"), 0.0f);
}

TEST(DevScriptTextBuiltinTest, ReplaceFromAStartAndUpToACount) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    std::int32_t start, count;
    const char* expected;
  };
  // Text before the start is kept: "aaaa" from 2 with count 2 gives "abba". A count of -1 replaces
  // to the end, while 0 and -2 replace nothing. A start below 1 acts as 1. Inserted text is not
  // searched again, so "a" to "aa" ends after three replacements.
  const Case cases[] = {
      {"aaaa", "a", "b", 2, 2, "abba"},   {"abc", "b", "xx", 1, -1, "axxc"}, {"abc", "b", "xx", 1, 0, "abc"},
      {"abab", "ab", "c", 0, -1, "cc"},   {"abab", "ab", "c", 9, -1, "abab"}, {"abab", "", "c", 1, -1, "abab"},
      {"abab", "ab", "c", 1, -2, "abab"}, {"aaa", "a", "aa", 1, -1, "aaaaaa"}, {"aaa", "aa", "b", 1, -1, "ba"},
      {"abc", "c", "", 3, 1, "ab"},       {"abc", "a", "z", 2, -1, "abc"},   {"abc", "b", "y", INT32_MIN, 1, "ayc"},
  };
  for (const Case& k : cases) {
    DsDirect d;
    EXPECT_EQ(d.T(k.s).T(k.from).T(k.to).I(k.start).I(k.count).Text(289), CString(k.expected))
        << k.s << " " << k.from << " " << k.to << " " << k.start << " " << k.count;
  }
}

}  // namespace
