// The piece printer of the printf-like Format built-ins: one piece of a
// format text (literal text, one %-conversion, literal text) printed from
// one value. Every conversion is parsed here and printed from a value of the
// type it needs; the format text itself never reaches printf, "%n" and "*"
// widths are refused, widths and precisions are bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/CString.h"

// One value of the list, as its cell gives it.
struct FormatValue {
  enum class Kind { kNone, kInt, kDouble, kText } kind = Kind::kNone;
  std::int32_t i = 0;
  double d = 0.0;
  CString text;
};

class CScriptValue;

// The value a cell holds: an integer cell its integer, a float cell a
// double, a text cell its text; any other cell none.
FormatValue FormatValueOfCell(const CScriptValue& cell);

// How a value that does not match its conversion is treated.
enum class FormatFit {
  kConvert,  // converted to what the conversion needs (a text read as a number...)
  kStrict,   // integers only for d i o u x X c, doubles only for e f g a, texts only for s
};

// Appends the printed piece to `out`. A value that is none, a piece without
// a conversion, a refused conversion and (kStrict) a conversion that does not
// fit the value append nothing: the whole piece is lost.
void PrintFormatPiece(const std::string& piece, const FormatValue& value, std::string& out,
                      FormatFit fit = FormatFit::kConvert);

// The Format rule over a whole format text: the values 0 .. count - 1 in
// order fill its pieces one by one; "%%" before a conversion becomes "%"
// while values remain; what is left when the values run out (or at a "%"
// that ends the text) is appended unchanged.
std::string FormatByPieces(const std::string& format, int count, const std::function<FormatValue(int)>& valueOf,
                           FormatFit fit = FormatFit::kConvert);
