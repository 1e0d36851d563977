// Conversions between data-object values and their texts, as the load, the
// retained values and the delayed assignments read them, and the truncation
// of a float to an integer that every numeric property uses.
#pragma once

#include <cstdint>

class CString;

namespace rtdb {

// The text read as a decimal integer: leading white space skipped, an
// optional sign, then the digits up to the first other character; 0 when
// there are none. Values beyond 32 bits saturate.
std::int32_t ParseDecimalInt(const char* text);

// The text read as a decimal number: leading white space skipped, then the
// longest valid prefix of sign, digits, point and exponent; 0 when there is
// none.
double ParseDecimalNumber(const char* text);

// A float truncated toward zero. A value that has no 32-bit integer (NaN,
// infinity, out of range) gives 0x80000000, what the processor's conversion
// answers for it.
std::int32_t TruncateToInt(double value);

// A double narrowed to float; beyond the float range it becomes an infinity.
float NarrowToFloat(double value);

// "%d" and "%g" of a value into the text.
void FormatIntText(CString& out, std::int32_t value);
void FormatFloatText(CString& out, float value);

}  // namespace rtdb
