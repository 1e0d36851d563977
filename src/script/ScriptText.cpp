/*
 * Reads numbers from the front of a text and measures GBK text in characters, by plain byte scans
 * that do not consult the process locale. The number scans stop at the first byte that does not
 * fit and treat a null text as zero.
 */
#include "script/ScriptText.h"

#include <cstdlib>
#include <locale.h>

#include "os/CString.h"

namespace {

bool IsSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than either base, so any other character, the terminating zero included, ends the digit
  // loop.
  return 99;
}

}  // namespace

double ParseDecimalPrefix(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (IsSpaceByte(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (IsDigit(*p)) {
    ++p;
    digits = true;
  }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) {
      ++p;
      digits = true;
    }
  }
  if (!digits) return 0.0;
  // The exponent is taken only if a digit follows: "12e+" gives 12, "12e+1" gives 120.
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  // Only the scanned prefix goes to the conversion, in the C locale.
  const std::string number(start, static_cast<std::size_t>(p - start));
  locale_t loc = CLocale();
  if (loc == static_cast<locale_t>(nullptr)) return std::strtod(number.c_str(), nullptr);
  return strtod_l(number.c_str(), nullptr, loc);
}

std::int32_t ParseUnsignedPrefix(const char* text, int base) {
  if (!text) return 0;
  const char* p = text;
  while (IsSpaceByte(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The prefix is skipped only before a hex digit; "0xg" reads as the digit 0 and stops at the x.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
  std::uint32_t value = 0;
  while (DigitValue(*p) < base) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(DigitValue(*p));
    ++p;
  }
  // Negated while unsigned, where wrapping is well defined: "-1" becomes 0xFFFFFFFF and is
  // returned as -1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::size_t GbkCharsToBytes(const std::string& s, std::size_t end, std::size_t count) {
  std::size_t i = 0;
  while (count > 0 && i < end) {
    // A lead byte with no partner before `end` counts as one character, so the offset never passes
    // `end`. For the bytes 61 B0 A1, two characters end at offset 3, or at 2 when `end` is 2.
    i += (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < end) ? 2 : 1;
    --count;
  }
  return i;
}

std::size_t GbkCharCount(const std::string& s, std::size_t end) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < end; ++n) {
    i += (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < end) ? 2 : 1;
  }
  return n;
}
