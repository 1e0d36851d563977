/*
 * Converts between numbers and text independently of the process locale. Parsing passes the "C"
 * locale to strtod_l directly, while formatting switches the calling thread to it for one call.
 * ParseDecimalText checks the characters itself before handing them to ParseDoublePrefix.
 */
#include "tables/TableText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace tables {

namespace {

// The "C" locale, made once and never changed.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double ParseDoublePrefix(const char* text, int* consumed) {
  char* end = nullptr;
  const double value = strtod_l(text, &end, CLocale());
  if (consumed) *consumed = static_cast<int>(end - text);
  return value;
}

// The scan turns away forms that strtod would accept, such as "1e5", "0x10" or "inf". On false,
// value is left untouched.
bool ParseDecimalText(const CString& text, double& value) {
  CString t(text);
  t.Trim();
  const char* s = t.c_str();
  int i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  int digits = 0, points = 0;
  for (; s[i]; ++i) {
    if (IsDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  value = ParseDoublePrefix(s);
  return true;
}

std::int32_t LeadingDigitsValue(const CString& text, std::int32_t limit) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  std::int64_t value = 0;
  for (; IsDigit(*s); ++s) {
    value = value * 10 + (*s - '0');
    // Checked after each digit, so value stays below a 32-bit limit before the next
    // multiplication. With limit 30, "45" goes 4, then 45, and returns 30.
    if (value >= limit) return limit;
  }
  return static_cast<std::int32_t>(value);
}

CString FixedFormat(std::int32_t decimals, std::int32_t blanks) {
  CString format;
  format.Format("%%.%df", decimals < 0 ? 0 : decimals);
  if (blanks > 0) format += CString(' ', blanks);
  return format;
}

CString FormatNumber(const CString& format, double value) {
  // uselocale affects only the calling thread; the previous locale must be put back before
  // returning.
  const locale_t previous = uselocale(CLocale());
  CString text;
  text.Format(format.c_str(), value);
  uselocale(previous);
  return text;
}

CString TrimBlanks(const CString& text) {
  CString t(text);
  t.TrimRight(' ');
  t.TrimLeft(' ');
  return t;
}

}  // namespace tables
