// Number texts of the tables: what counts as a decimal number, the digit
// values of patterns and their bound, and the formats made from them.
#include <gtest/gtest.h>

#include "tables/TableText.h"

namespace {

// Checks both directions between text and numbers: strict parsing, bounded digit counts, and the
// printf-style formats that turn a value back into padded text. The strict parser takes spaces
// around the number but no exponent, inner space or trailing sign.
TEST(TableText, DecimalNumbersParseWholeWithAnOptionalSign) {
  const struct {
    const char* text;
    bool number;
    double value;
  } rows[] = {
      {"12.5", true, 12.5}, {"-5", true, -5.0}, {"+3", true, 3.0},   {" 7 ", true, 7.0},   {".5", true, 0.5},
      {"12.", true, 12.0},  {"0", true, 0.0},   {"1.2.3", false, 0}, {"12a", false, 0},   {"", false, 0},
      {"-", false, 0},      {".", false, 0},    {"1e5", false, 0},   {"--1", false, 0},   {"1 2", false, 0},
      {"5-", false, 0},
  };
  for (const auto& row : rows) {
    // The sentinel shows that a refused text leaves the output untouched: after "12a", v must
    // still be -99.
    double v = -99.0;
    EXPECT_EQ(tables::ParseDecimalText(row.text, v), row.number) << row.text;
    EXPECT_DOUBLE_EQ(v, row.number ? row.value : -99.0) << row.text;
  }
}

TEST(TableText, DigitValuesSaturateAtTheirBound) {
  EXPECT_EQ(tables::LeadingDigitsValue("2", 30), 2);
  EXPECT_EQ(tables::LeadingDigitsValue("  17x", 30), 17);
  EXPECT_EQ(tables::LeadingDigitsValue("31", 30), 30);
  // Too long for a 64-bit integer, so the bound has to hold while digits are gathered, not after.
  EXPECT_EQ(tables::LeadingDigitsValue("99999999999999999999999", 30), 30);
  EXPECT_EQ(tables::LeadingDigitsValue("x5", 30), 0);
}

TEST(TableText, FormatsAreMadeFromNumbersAndApplied) {
  EXPECT_EQ(tables::FixedFormat(2, 3), "%.2f   ");
  EXPECT_EQ(tables::FixedFormat(0, 0), "%.0f");
  EXPECT_EQ(tables::FormatNumber(tables::FixedFormat(2, 1), 3.14159), "3.14 ");
  EXPECT_EQ(tables::FormatNumber("%g", 0.5), "0.5");
  // One digit, the point and 30 decimals make 32, so this length moves with kMaxDecimals.
  EXPECT_EQ(tables::FormatNumber(tables::FixedFormat(tables::kMaxDecimals, 0), 1.0).GetLength(), 32);
  int used = 0;
  // Unlike the strict parser, this one stops at the second point and reports three characters
  // used.
  EXPECT_DOUBLE_EQ(tables::ParseDoublePrefix("1.2.3", &used), 1.2);
  EXPECT_EQ(used, 3);
}

}  // namespace
