#include <gtest/gtest.h>

#include <string>

#include "os/CString.h"
#include "os/Encoding.h"

namespace {

const char kShujuUtf8[] = "\xE6\x95\xB0\xE6\x8D\xAE";  // 数据
const char kShujuGbk[] = "\xCA\xFD\xBE\xDD";
const char kReplacement[] = "\xEF\xBF\xBD";

TEST(EncodingTest, ChineseTextConvertsBothWays) {
  EXPECT_EQ(Utf8ToGbk(kShujuUtf8), kShujuGbk);
  EXPECT_EQ(GbkToUtf8(kShujuGbk), kShujuUtf8);
  EXPECT_EQ(GbkFromUtf8(kShujuUtf8), CString(kShujuGbk));
  EXPECT_EQ(Utf8FromGbk(CString(kShujuGbk)), kShujuUtf8);
}

TEST(EncodingTest, MixedTextKeepsAsciiAndTrailBytes) {
  // 乗 is 81 5C in GBK: its trail byte is "\" and must stay part of it.
  const std::string gbk = std::string("a\\") + "\x81\x5C" + "b";
  const std::string utf8 = std::string("a\\") + "\xE4\xB9\x97" + "b";
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
}

TEST(EncodingTest, UndecodableGbkBytesBecomeReplacementCharacters) {
  struct Case {
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"A\xFF" "B", std::string("A") + kReplacement + "B"},
      {"\x81 x", std::string(kReplacement) + " x"},            // lead byte with a bad trail
      {"ok\xCA", std::string("ok") + kReplacement},            // cut-off character at the end
      {"\xCA\xFD\xFE", std::string("\xE6\x95\xB0") + kReplacement},  // lone lead byte at the end
  };
  for (const Case& c : cases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.gbk;
}

TEST(EncodingTest, UnmappableOrMalformedUtf8BecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string gbk;
  } cases[] = {
      {"x\xF0\x9F\x98\x80y", "x?y"},                      // emoji: no GBK form, one '?'
      {"\xC3", "?"},                                      // truncated sequence
      {"\x80" "abc", "?abc"},                             // stray continuation byte
      {std::string(kShujuUtf8) + "\xFF" + kShujuUtf8, std::string(kShujuGbk) + "?" + kShujuGbk},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
}

TEST(EncodingTest, Byte80IsTheEuroSignAsInCodePage936) {
  EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8ToGbk("\xE2\x82\xAC"), "\x80");
}

TEST(EncodingTest, EmptyAndNullInputs) {
  EXPECT_EQ(GbkToUtf8(""), "");
  EXPECT_EQ(Utf8ToGbk(""), "");
  EXPECT_TRUE(GbkFromUtf8(nullptr).IsEmpty());
}

TEST(EncodingTest, LongTextIsConvertedWhole) {
  // Longer than the converter's output chunk.
  std::string utf8;
  std::string gbk;
  for (int i = 0; i < 2000; ++i) {
    utf8 += kShujuUtf8;
    gbk += kShujuGbk;
  }
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

}  // namespace
