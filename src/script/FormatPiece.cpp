#include "script/FormatPiece.h"

#include <cstdio>
#include <string>

#include "script/ScriptText.h"
#include "script/ScriptValue.h"

namespace {

// Widths and precisions above this are refused: a display text needs no more,
// and a larger one only serves to exhaust memory.
constexpr int kMaxWidth = 4096;

std::int32_t AsInteger(const FormatValue& v) {
  switch (v.kind) {
    case FormatValue::Kind::kInt: return v.i;
    case FormatValue::Kind::kDouble: return TruncToInt32(v.d);
    default: return TruncToInt32(ParseDecimalPrefix(v.text.c_str()));
  }
}

double AsDouble(const FormatValue& v) {
  switch (v.kind) {
    case FormatValue::Kind::kInt: return v.i;
    case FormatValue::Kind::kDouble: return v.d;
    default: return ParseDecimalPrefix(v.text.c_str());
  }
}

CString AsText(const FormatValue& v) {
  CString s;
  switch (v.kind) {
    case FormatValue::Kind::kInt: s.Format("%d", v.i); break;
    case FormatValue::Kind::kDouble: s.Format("%g", v.d); break;
    default: s = v.text; break;
  }
  return s;
}

// A parsed conversion: flags, width, precision and the conversion letter.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char letter = 0;
  std::size_t end = 0;  // offset just after the conversion in the piece
};

bool ReadNumber(const std::string& s, std::size_t& i, int& out) {
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    if (v > kMaxWidth) return false;
    ++i;
  }
  out = static_cast<int>(v);
  return true;
}

// Parses the conversion that starts at the '%' at `at`. False for a
// conversion this formatter does not print: "%n", "*" widths, "%p", an
// unknown letter, a piece that ends inside the conversion, an oversized
// width or precision.
bool ParseConversion(const std::string& s, std::size_t at, Conversion& c) {
  std::size_t i = at + 1;
  while (i < s.size() && std::string("-+ #0").find(s[i]) != std::string::npos) c.flags += s[i++];
  if (i < s.size() && s[i] == '*') return false;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9' && !ReadNumber(s, i, c.width)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i < s.size() && s[i] == '*') return false;
    c.precision = 0;
    if (!ReadNumber(s, i, c.precision)) return false;
  }
  // Length modifiers are read and dropped: the value is converted to what
  // the letter needs instead.
  if (s.compare(i, 3, "I64") == 0 || s.compare(i, 3, "I32") == 0) {
    i += 3;
  } else {
    while (i < s.size() && std::string("hlLqjztIw").find(s[i]) != std::string::npos) ++i;
  }
  if (i >= s.size()) return false;
  c.letter = s[i];
  c.end = i + 1;
  return std::string("diouxXcCeEfFgGaAsS").find(c.letter) != std::string::npos;
}

// The flags that have a meaning for the letter; the others are dropped so
// that the built format is always a defined one.
const char* FlagsFor(char letter) {
  switch (letter) {
    case 'd':
    case 'i': return "-+ 0";
    case 'o':
    case 'x':
    case 'X': return "-#0";
    case 'u': return "-0";
    case 'c':
    case 'C':
    case 's':
    case 'S': return "-";
    default: return "-+ #0";
  }
}

// The conversion printed from the value, with a format this code built.
void PrintConversion(const Conversion& c, const FormatValue& v, std::string& out) {
  std::string fmt = "%";
  for (const char f : c.flags) {
    if (std::string(FlagsFor(c.letter)).find(f) != std::string::npos && fmt.find(f) == std::string::npos)
      fmt += f;
  }
  if (c.width >= 0) fmt += std::to_string(c.width);
  if (c.precision >= 0 && c.letter != 'c' && c.letter != 'C') fmt += "." + std::to_string(c.precision);
  CString printed;
  switch (c.letter) {
    case 'd':
    case 'i':
      fmt += 'd';
      printed.Format(fmt.c_str(), AsInteger(v));
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      fmt += c.letter;
      printed.Format(fmt.c_str(), static_cast<unsigned>(AsInteger(v)));
      break;
    case 'c':
    case 'C':
      fmt += 'c';
      printed.Format(fmt.c_str(), AsInteger(v) & 0xFF);
      break;
    case 's':
    case 'S': {
      fmt += 's';
      const CString text = AsText(v);
      printed.Format(fmt.c_str(), text.c_str());
      break;
    }
    default:  // e E f F g G a A
      fmt += c.letter;
      printed.Format(fmt.c_str(), AsDouble(v));
      break;
  }
  out += printed.str();
}

// True when the conversion letter takes the value's own type.
bool Fits(char letter, FormatValue::Kind kind) {
  switch (kind) {
    case FormatValue::Kind::kInt: return std::string("diouxXcC").find(letter) != std::string::npos;
    case FormatValue::Kind::kDouble: return std::string("eEfFgGaA").find(letter) != std::string::npos;
    case FormatValue::Kind::kText: return letter == 's' || letter == 'S';
    default: return false;
  }
}

}  // namespace

FormatValue FormatValueOfCell(const CScriptValue& cell) {
  FormatValue v;
  switch (cell.GetType()) {
    case SCRIPT_VT_INT:
      v.kind = FormatValue::Kind::kInt;
      v.i = cell.AsInt();
      break;
    case SCRIPT_VT_FLOAT:
      v.kind = FormatValue::Kind::kDouble;
      v.d = cell.AsFloat();
      break;
    case SCRIPT_VT_STRING:
      if (const CString* s = cell.AsString()) {
        v.kind = FormatValue::Kind::kText;
        v.text = *s;
      }
      break;
    default: break;
  }
  return v;
}

void PrintFormatPiece(const std::string& piece, const FormatValue& value, std::string& out, FormatFit fit) {
  if (value.kind == FormatValue::Kind::kNone) return;
  const std::size_t at = piece.find('%');
  Conversion c;
  if (at == std::string::npos || !ParseConversion(piece, at, c)) return;
  if (fit == FormatFit::kStrict && !Fits(c.letter, value.kind)) return;
  std::string printed(piece, 0, at);
  PrintConversion(c, value, printed);
  printed.append(piece, c.end, std::string::npos);
  out += printed;
}

std::string FormatByPieces(const std::string& rest, int count, const std::function<FormatValue(int)>& valueOf,
                           FormatFit fit) {
  std::string result;
  std::size_t pos = 0;
  int used = 0;
  while (used < count && pos < rest.size()) {
    const std::size_t p = rest.find('%', pos);
    if (p == std::string::npos || p + 1 >= rest.size()) break;
    if (rest[p + 1] == '%') {
      result.append(rest, pos, p + 1 - pos);
      pos = p + 2;
      continue;
    }
    const std::size_t next = rest.find('%', p + 1);
    const std::size_t pieceEnd = next == std::string::npos ? rest.size() : next;
    const std::string piece(rest, pos, pieceEnd - pos);
    pos = pieceEnd;
    PrintFormatPiece(piece, valueOf(used), result, fit);
    ++used;
  }
  result.append(rest, pos, std::string::npos);
  return result;
}
