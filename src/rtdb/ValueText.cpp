#include "rtdb/ValueText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "os/CString.h"

namespace rtdb {
namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p) {
  while (*p != '\0' && IsBlank(*p)) ++p;
  return p;
}

// The power of ten of the first significant digit of a number text of digits,
// an optional point and an optional exponent (the text has a non-zero digit
// when its conversion ran out of range): tells overflow from underflow.
long DecimalExponent(const char* p, const char* end) {
  const char* intEnd = p;
  while (intEnd != end && IsDigit(*intEnd)) ++intEnd;
  // The power of ten of the digit looked at, counted from the point.
  long position = static_cast<long>(intEnd - p) - 1;
  bool found = false;
  for (const char* d = p; d != end && *d != 'e' && *d != 'E'; ++d) {
    if (*d == '.') continue;
    if (*d != '0') {
      found = true;
      break;
    }
    --position;
  }
  if (!found) return 0;
  const long first = position;
  const char* e = p;
  while (e != end && *e != 'e' && *e != 'E') ++e;
  long exponent = 0;
  if (e != end) {
    ++e;
    bool negative = false;
    if (*e == '+' || *e == '-') negative = *e++ == '-';
    for (; e != end && IsDigit(*e); ++e) {
      if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
    }
    if (negative) exponent = -exponent;
  }
  return first + exponent;
}

}  // namespace

std::int32_t ParseDecimalInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = SkipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{1} << 32;
  for (; IsDigit(*p); ++p) {
    if (value < kLimit) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

double ParseDecimalNumber(const char* text) {
  if (text == nullptr) return 0.0;
  const char* p = SkipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The longest prefix of digits, an optional point with digits, and an
  // exponent that has at least one digit.
  const char* start = p;
  const char* q = p;
  int mantissaDigits = 0;
  while (IsDigit(*q)) { ++q; ++mantissaDigits; }
  if (*q == '.') {
    ++q;
    while (IsDigit(*q)) { ++q; ++mantissaDigits; }
  }
  if (mantissaDigits == 0) return 0.0;
  const char* end = q;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      end = e;
    }
  }
  double value = 0.0;
  const auto result = std::from_chars(start, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = DecimalExponent(start, end) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::int32_t TruncateToInt(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

float NarrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

void FormatIntText(CString& out, std::int32_t value) { out.Format("%d", value); }

void FormatFloatText(CString& out, float value) { out.Format("%g", static_cast<double>(value)); }

}  // namespace rtdb
