// Reading values from their texts and the float-to-integer truncation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "os/CString.h"
#include "rtdb/ValueText.h"

using namespace rtdb;

namespace {

// Parsing skips leading blanks, takes an optional sign and then reads digits up to the first other
// character, so "\t-17x" gives -17 and "0x1F" stops at the x with 0. A text with no digits gives
// 0. A value past either end of the 32-bit range is clamped to that end, not wrapped.
TEST(ValueTextTest, DecimalIntegers) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"25", 25},       {"  25  ", 25},   {"\t-17x", -17}, {"+8", 8},   {"", 0},
      {"abc", 0},       {"-", 0},         {"1 2", 1},      {"0x1F", 0}, {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},        {"2147483647", INT32_MAX},    {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimalInt(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDecimalInt(nullptr), 0);
}

TEST(ValueTextTest, DecimalNumbers) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"2.5", 2.5},    {"  -3.25e2abc", -325.0}, {"1e", 1.0},   {"1e+", 1.0},  {".5", 0.5},
      {"5.", 5.0},     {"+7", 7.0},              {"abc", 0.0},  {".", 0.0},    {"-.e5", 0.0},
      {"inf", 0.0},    {"nan", 0.0},             {"1E-3", 0.001}, {"12,5", 12.0}, {"0x10", 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseDecimalNumber(c.text), c.value) << c.text;
  // isinf accepts both infinities, so the sign needs its own check on the next line.
  EXPECT_TRUE(std::isinf(ParseDecimalNumber("1e999")));
  EXPECT_GT(ParseDecimalNumber("1e999"), 0.0);
  EXPECT_EQ(ParseDecimalNumber("1e-999"), 0.0);
  // Far below the smallest double, written without an exponent.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  EXPECT_EQ(ParseDecimalNumber(tiny.c_str()), 0.0);
  // 400 nines are about 1e400, past the largest double of about 1.8e308, so the digits alone must
  // overflow to infinity without an exponent.
  const std::string huge = std::string(400, '9') + ".5";
  EXPECT_TRUE(std::isinf(ParseDecimalNumber(huge.c_str())));
}

// Both ends of the 32-bit range convert exactly. 2147483648.0, NaN and minus infinity all give
// INT32_MIN, so a caller cannot tell that result from a real minimum.
TEST(ValueTextTest, TruncationTowardZero) {
  EXPECT_EQ(TruncateToInt(3.9), 3);
  EXPECT_EQ(TruncateToInt(-3.9), -3);
  EXPECT_EQ(TruncateToInt(2147483647.0), INT32_MAX);
  EXPECT_EQ(TruncateToInt(-2147483648.0), INT32_MIN);
  EXPECT_EQ(TruncateToInt(2147483648.0), INT32_MIN);
  EXPECT_EQ(TruncateToInt(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(TruncateToInt(-std::numeric_limits<double>::infinity()), INT32_MIN);
}

TEST(ValueTextTest, NarrowingAndFormats) {
  EXPECT_EQ(NarrowToFloat(2.5), 2.5f);
  EXPECT_TRUE(std::isinf(NarrowToFloat(1e300)));
  EXPECT_LT(NarrowToFloat(-1e300), 0.0f);
  CString s;
  FormatFloatText(s, 2.5f);
  EXPECT_EQ(s, "2.5");
  // The text keeps six significant digits, so 1234567 is rounded to 1.23457e+06 and does not read
  // back as the same number.
  FormatFloatText(s, 1234567.0f);
  EXPECT_EQ(s, "1.23457e+06");
  FormatIntText(s, -12);
  EXPECT_EQ(s, "-12");
}

}  // namespace

#include "os/Encoding.h"
#include "rtdb/AlarmTexts.h"

namespace {

// The names are held in GBK and converted to UTF-8 before they are compared with the literals
// here. Kinds 0x80 and 0x100 share one name, while 0xC, which is 0x4 and 0x8 together, gives an
// empty text like the unnamed 0x40.
TEST(AlarmTextsTest, KindsAndStatesHaveTheSystemsNames) {
  EXPECT_EQ(Utf8FromGbk(AlarmKindName(0x4)), "上限报警");
  EXPECT_EQ(Utf8FromGbk(AlarmKindName(0x80)), "开关量报警");
  EXPECT_EQ(Utf8FromGbk(AlarmKindName(0x100)), "开关量报警");
  EXPECT_EQ(Utf8FromGbk(AlarmKindName(0x800)), "跳变报警");
  EXPECT_EQ(AlarmKindName(0x40), "");
  EXPECT_EQ(AlarmKindName(0xC), "");
  EXPECT_EQ(Utf8FromGbk(AlarmStateName(2)), "报警应答");
  EXPECT_EQ(AlarmStateName(3), "");
}

}  // namespace
