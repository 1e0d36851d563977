/*
 * Checks a byte string that knows GBK: lengths and positions count bytes, while searching and case
 * changes must not mistake the second byte of a character for an ASCII one. The remaining tests
 * cover trimming, formatting, slicing and replacing.
 */
#include <gtest/gtest.h>

#include "os/CString.h"

namespace {

// "中A" in GBK: D6 D0 41; the GBK character 0x8161 has a trail byte 'a'.
const char kLeadTrailA[] = "\x81\x61" "a";
const char kLeadTrailZ[] = "\xB0\x5A" "z";

TEST(CStringTest, LengthCountsBytes) {
  // The literal is split because A and B are hex digits and would otherwise extend the escape
  // before them.
  CString s("\xD6\xD0\xCE\xC4" "AB");  // two Chinese characters then AB
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(s.Right(2), "AB");
  EXPECT_EQ(s.Mid(2, 2), CString("\xCE\xC4"));
}

TEST(CStringTest, MakeUpperLeavesTrailBytesUnchanged) {
  CString s(kLeadTrailA);
  s.MakeUpper();
  EXPECT_EQ(s, CString("\x81\x61" "A"));
  CString t(kLeadTrailZ);
  t.MakeLower();
  EXPECT_EQ(t, CString("\xB0\x5A" "z"));
  CString u("\xB0\x5A" "Z");
  u.MakeLower();
  EXPECT_EQ(u, CString("\xB0\x5A" "z"));
}

TEST(CStringTest, CompareNoCaseFoldsOnlySingleBytes) {
  EXPECT_EQ(CString("AbC").CompareNoCase("aBc"), 0);
  // Folding the trail bytes as letters would make these equal. Kept as they are, 0x61 is greater
  // than 0x41, hence 1.
  EXPECT_EQ(CString("\x81\x61" "x").CompareNoCase("\x81\x41" "X"), 1);  // trail 'a' vs 'A' differ
  EXPECT_EQ(CString("\x81\x61" "x").CompareNoCase("\x81\x61" "X"), 0);
  EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
}

TEST(CStringTest, FindSkipsTrailBytes) {
  // 0x5C ('\') as a GBK trail byte must not be found as a separator.
  CString s("\x81\x5C" "\\x");
  EXPECT_EQ(s.Find('\\'), 2);
  EXPECT_EQ(s.ReverseFind('\\'), 2);
  EXPECT_EQ(CString("a\\b\\c").ReverseFind('\\'), 3);
  EXPECT_EQ(CString("abcabc").Find("ca"), 2);
  // The search starts at 2 and so passes the match at 1, but the result still counts from the
  // start of the string.
  EXPECT_EQ(CString("abcabc").Find("bc", 2), 4);
  EXPECT_EQ(CString("abc").Find("zz"), -1);
}

TEST(CStringTest, TrimAndFormat) {
  CString s("  x = 1 \t\r\n");
  s.Trim();
  EXPECT_EQ(s, "x = 1");
  CString f;
  f.Format("%s = %d", "k", -5);
  EXPECT_EQ(f, "k = -5");
  CString big;
  big.Format("%0300d", 7);
  EXPECT_EQ(big.GetLength(), 300);
  EXPECT_EQ(big.Right(1), "7");
}

TEST(CStringTest, MidLeftRightClampOutOfRange) {
  CString s("abc");
  EXPECT_EQ(s.Mid(5), "");
  // A negative start becomes 0 and the count stays 2.
  EXPECT_EQ(s.Mid(-1, 2), "ab");
  EXPECT_EQ(s.Left(10), "abc");
  EXPECT_EQ(s.Right(-1), "");
}

TEST(CStringTest, ReplaceAndRemove) {
  CString s("a\\b\\c");
  EXPECT_EQ(s.Replace('\\', '/'), 2);
  EXPECT_EQ(s, "a/b/c");
  CString t("xxabxx");
  EXPECT_EQ(t.Replace("xx", "y"), 2);
  // Two pairs shrink to one byte each, so six bytes become four.
  EXPECT_EQ(t, "yaby");
  CString u("a b c");
  EXPECT_EQ(u.Remove(' '), 2);
  EXPECT_EQ(u, "abc");
}

}  // namespace
