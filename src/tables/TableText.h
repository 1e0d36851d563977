// Number texts of the tables, read and written under the "C" locale whatever
// the process locale is: a decimal point is always '.'.
#pragma once

#include <cstdint>

#include "os/CString.h"

namespace tables {

// Decimals (and blanks) that a pattern's digits can ask for at most.
constexpr std::int32_t kMaxDecimals = 30;

// The longest prefix of the text that reads as a floating-point number
// (strtod's rule: leading white space, sign, digits, '.', exponent); 0 when
// there is none. *consumed (when given) receives the bytes taken.
double ParseDoublePrefix(const char* text, int* consumed = nullptr);

// True when the whole text, trimmed of white space, is a decimal number with
// an optional leading sign: digits with at most one '.', at least one digit
// ("-5", "+.5", "12."), and value receives it. "1.2.3", "12a", "" and "-"
// are no numbers.
bool ParseDecimalText(const CString& text, double& value);

// The value of the decimal digits at the start of the text (blanks skipped
// first), at most `limit`: a long digit string saturates instead of
// overflowing.
std::int32_t LeadingDigitsValue(const CString& text, std::int32_t limit);

// A fixed-point format with `decimals` decimals ("%.<d>f") followed by
// `blanks` blanks. Both come from our own numbers, never from project text.
CString FixedFormat(std::int32_t decimals, std::int32_t blanks);

// The value through a format made by FixedFormat or "%g"/"%g " (exactly one
// numeric conversion).
CString FormatNumber(const CString& format, double value);

// Trimmed of blanks (' ') at both ends.
CString TrimBlanks(const CString& text);

}  // namespace tables
