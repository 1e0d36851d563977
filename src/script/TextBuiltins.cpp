/*
 * Implements the script language's text functions as handlers that pop their arguments from the
 * call, last argument first, push one result and return BUILTIN_DONE. Handlers that change a text
 * take its writable form from InPlaceText and hand the popped pointer back through PushInPlace;
 * the others push a number or a newly built text. The handlers keep no state between calls, and a
 * script reaches them by the numbers that RegisterTextBuiltins enters in the table.
 */
#include "script/TextBuiltins.h"

#include <algorithm>
#include <cstdint>

#include "os/CString.h"
#include "script/BuiltinTable.h"
#include "script/FormatBuiltin.h"
#include "script/ScriptRun.h"
#include "script/ScriptText.h"

namespace {

// Lets the reading handlers treat a null text as empty. The fallback is static because the
// returned reference must outlive this call.
const CString& TextOrEmpty(const CString* text) {
  static const CString kEmpty;
  return text ? *text : kEmpty;
}

// Character cuts work on the text up to its first zero byte, as the
// conversion to wide characters that defines them sees it.
std::size_t CharEnd(const std::string& s) {
  const std::size_t zero = s.find('\0');
  return zero == std::string::npos ? s.size() : zero;
}

BuiltinResult Left(CBuiltinCall& call) {
  const std::int32_t count = call.PopInt();
  CString* text = call.PopString();
  std::string& s = call.InPlaceText(text).str();
  const std::size_t end = CharEnd(s);
  // The sign test comes before the cast, since a negative count would turn into a huge size. The
  // resize also drops everything from the first zero byte on.
  s.resize(count <= 0 ? 0 : GbkCharsToBytes(s, end, static_cast<std::size_t>(count)));
  call.PushInPlace(text);
  return BUILTIN_DONE;
}

BuiltinResult Right(CBuiltinCall& call) {
  const std::int32_t count = call.PopInt();
  CString* text = call.PopString();
  std::string& s = call.InPlaceText(text).str();
  const std::size_t end = CharEnd(s);
  const std::size_t chars = GbkCharCount(s, end);
  const std::size_t keep = count <= 0 ? 0 : std::min<std::size_t>(chars, static_cast<std::size_t>(count));
  // Skips the leading characters that are not kept: with 5 characters and a count of 2, the cut
  // starts at the byte where the fourth character begins. Counting from the front keeps
  // double-byte characters whole.
  const std::size_t from = GbkCharsToBytes(s, end, chars - keep);
  s = s.substr(from, end - from);
  call.PushInPlace(text);
  return BUILTIN_DONE;
}

// Mid(text, start, count): `count` characters from the 1-based `start`.
// w counts the characters and the terminator; a start before the text gives
// the empty text, a start or count beyond it is cut back to the text.
BuiltinResult Mid(CBuiltinCall& call) {
  const std::int32_t count = call.PopInt();
  const std::int32_t start = call.PopInt();
  CString* text = call.PopString();
  std::string& s = call.InPlaceText(text).str();
  const std::size_t end = CharEnd(s);
  // The arithmetic is 64-bit so that start - 1 and first + n cannot overflow for extreme script
  // arguments.
  const std::int64_t w = static_cast<std::int64_t>(GbkCharCount(s, end)) + 1;
  std::int64_t first = static_cast<std::int64_t>(start) - 1;
  std::int64_t n = count < 0 ? 0 : count;
  if (first < 0) {
    s.clear();
  } else {
    if (first >= w) first = w - 1;
    // For "ABCDE" with start 4 and count 9, w is 6 and first is 3, so n becomes 2 and the result
    // is "DE". With start 9, first is cut to 5 and n to 0, which gives an empty text.
    if (first + n >= w) n = w - 1 - first;
    const std::size_t from = GbkCharsToBytes(s, end, static_cast<std::size_t>(first));
    const std::size_t to = GbkCharsToBytes(s, end, static_cast<std::size_t>(first + n));
    s = s.substr(from, to - from);
  }
  call.PushInPlace(text);
  return BUILTIN_DONE;
}

BuiltinResult Len(CBuiltinCall& call) {
  const CString* text = call.PopString();
  call.PushFloat(static_cast<float>(TextOrEmpty(text).GetLength()));
  return BUILTIN_DONE;
}

// The CString method is a template argument, so one body serves the case and trim functions; the
// reference that method returns is not needed.
template <CString& (CString::*Change)()>
BuiltinResult ChangeInPlace(CBuiltinCall& call) {
  CString* text = call.PopString();
  (call.InPlaceText(text).*Change)();
  call.PushInPlace(text);
  return BUILTIN_DONE;
}

BuiltinResult StrComp(CBuiltinCall& call) {
  const CString* b = call.PopString();
  const CString* a = call.PopString();
  const int c = CompareNoCaseGbk(TextOrEmpty(a).c_str(), TextOrEmpty(b).c_str());
  // Reduces the comparison to exactly -1, 0 or 1, so scripts never see the size of the difference.
  call.PushFloat(c < 0 ? -1.0f : (c > 0 ? 1.0f : 0.0f));
  // The argument text of the argument-taking run is done with once compared.
  call.frame.resources.ClearArgumentText();
  return BUILTIN_DONE;
}

BuiltinResult Val(CBuiltinCall& call) {
  const CString* text = call.PopString();
  // A float holds whole numbers exactly only up to 16777216; larger ones may be rounded here.
  // StrToInt pushes an int and avoids this narrowing.
  call.PushFloat(static_cast<float>(ParseDecimalPrefix(TextOrEmpty(text).c_str())));
  return BUILTIN_DONE;
}

BuiltinResult StrToInt(CBuiltinCall& call) {
  const CString* text = call.PopString();
  call.PushInt(TruncToInt32(ParseDecimalPrefix(TextOrEmpty(text).c_str())));
  return BUILTIN_DONE;
}

BuiltinResult Str(CBuiltinCall& call) {
  const double x = call.PopFloat();
  CString s;
  // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 1234567 gives
  // "1.23457e+06".
  s.Format("%g", x);
  call.PushNewString(s);
  return BUILTIN_DONE;
}

BuiltinResult FormatNumber(CBuiltinCall& call) {
  CString* picture = call.PopString();
  const double value = call.PopFloat();
  CString& target = call.InPlaceText(picture);
  // The picture's own text is overwritten by the result, which is complete before the assignment
  // because the function works on a copy.
  target = FormatNumberByPicture(value, target);
  call.PushInPlace(picture);
  return BUILTIN_DONE;
}

// InStr(start, text, part): the 1-based byte position of part in text at or
// after start; 0 when absent or when the arguments leave no room for it.
BuiltinResult InStr(CBuiltinCall& call) {
  const CString& part = TextOrEmpty(call.PopString());
  const CString& text = TextOrEmpty(call.PopString());
  std::int64_t start = TruncToInt32(call.PopFloat());
  const std::int64_t len = text.GetLength();
  const std::int64_t partLen = part.GetLength();
  float result = 0.0f;
  // The last test asks whether part still fits from start on: with 6 bytes of text and a 2-byte
  // part, start 5 passes and start 6 gives 0. An empty text or part also gives 0.
  if (len > 0 && partLen > 0 && partLen <= len && start <= len && start + partLen - 1 <= len) {
    // A start of zero or below searches from the first byte, which keeps the offset passed to Find
    // from going negative.
    if (start < 1) start = 1;
    const int found = text.Find(part.c_str(), static_cast<int>(start - 1));
    result = found < 0 ? 0.0f : static_cast<float>(found + 1);
  }
  call.PushFloat(result);
  return BUILTIN_DONE;
}

template <char kConversion>
BuiltinResult PrintWord(CBuiltinCall& call) {
  // Negative values print as their 32-bit pattern: -1 gives FFFFFFFF in hexadecimal.
  const auto v = static_cast<unsigned>(call.PopInt());
  CString s;
  if (kConversion == 'X') s.Format("%X", v);
  else s.Format("%o", v);
  call.PushNewString(s);
  return BUILTIN_DONE;
}

BuiltinResult Bin(CBuiltinCall& call) {
  const auto v = static_cast<std::uint32_t>(call.PopInt());
  char digits[32];
  // Writes the highest bit first and keeps leading zeros, so 5 becomes 29 zeros followed by 101.
  // The buffer has no terminator, hence the explicit length below.
  for (int i = 0; i < 32; ++i) digits[i] = ((v >> (31 - i)) & 1u) ? '1' : '0';
  call.PushNewString(CString(digits, 32));
  return BUILTIN_DONE;
}

template <int kBase>
BuiltinResult ParseInBase(CBuiltinCall& call) {
  const CString* text = call.PopString();
  call.PushInt(ParseUnsignedPrefix(TextOrEmpty(text).c_str(), kBase));
  return BUILTIN_DONE;
}

// The leading run of 0 and 1, its last digit being bit 0; beyond 32 digits
// the last 32 count.
BuiltinResult BinToInt(CBuiltinCall& call) {
  const CString& text = TextOrEmpty(call.PopString());
  std::uint32_t v = 0;
  for (const char c : text.str()) {
    if (c != '0' && c != '1') break;
    // "101x1" goes through 1, 2 and 5 and stops at the x. Being unsigned, the shift simply drops
    // bits pushed out at the top.
    v = (v << 1) | static_cast<std::uint32_t>(c - '0');
  }
  call.PushInt(static_cast<std::int32_t>(v));
  return BUILTIN_DONE;
}

BuiltinResult Asc(CBuiltinCall& call) {
  const CString& text = TextOrEmpty(call.PopString());
  // Bytes from 0x80 up come out negative: 0xB0 gives -80. For a double-byte character this is its
  // first byte alone.
  call.PushInt(text.IsEmpty() ? 0 : static_cast<std::int32_t>(static_cast<signed char>(text.str()[0])));
  return BUILTIN_DONE;
}

BuiltinResult Chr(CBuiltinCall& call) {
  const std::int32_t code = call.PopInt();
  // Only the low eight bits count, so the negative codes from Asc lead back to their byte: -80
  // gives 0xB0.
  call.PushNewString(CString(static_cast<char>(code & 0xFF), 1));
  return BUILTIN_DONE;
}

}  // namespace

// Prints the value with the picture's decimals first, then fits the integer part to the number of
// leading zeros: none, one, or several.
CString FormatNumberByPicture(double value, const CString& pictureIn) {
  CString picture(pictureIn);
  picture.Trim();
  const std::string& p = picture.str();
  std::size_t lead = 0;
  while (lead < p.size() && p[lead] == '0') ++lead;
  int decimals = 0;
  const std::size_t point = p.find('.');
  if (point != std::string::npos) {
    for (std::size_t i = point + 1; i < p.size() && p[i] == '0'; ++i) ++decimals;
  }
  CString printed;
  printed.Format("%.*f", decimals, value);
  // A single leading zero sets no width: "0.00" prints 12345.678 as "12345.68".
  if (lead == 1) return printed;
  const std::string& s = printed.str();
  const std::size_t dot = s.find('.');
  if (lead == 0) {
    // Without a leading zero the integer part is left out: ".00" turns 5.678 into ".68".
    if (dot != std::string::npos && dot > 0) return CString(s.substr(dot));
    return printed;
  }
  // The zeros in front let one cut both pad and shorten. With "000.00", 5.678 becomes "005.68",
  // while 12345.678 keeps just its last three integer digits, "345.68".
  const std::string padded = std::string(32, '0') + s;
  const std::size_t integerEnd = dot == std::string::npos ? padded.size() : dot + 32;
  // The test prevents an unsigned wrap when the picture asks for more digits than the padded text
  // has; the whole padded text is then returned.
  const std::size_t from = integerEnd > lead ? integerEnd - lead : 0;
  return CString(padded.substr(from));
}

void RegisterTextBuiltins(CBuiltinTable& table) {
  table.Register(9, Left);
  table.Register(10, Right);
  table.Register(11, Len);
  table.Register(12, Mid);
  table.Register(13, ChangeInPlace<&CString::MakeUpper>);
  table.Register(14, ChangeInPlace<&CString::MakeLower>);
  table.Register(15, ChangeInPlace<&CString::TrimLeft>);
  table.Register(16, ChangeInPlace<&CString::TrimRight>);
  table.Register(17, ChangeInPlace<&CString::Trim>);
  table.Register(18, StrComp);
  table.Register(19, Val);
  table.Register(20, Str);
  table.Register(64, FormatNumber);
  table.Register(65, InStr);
  table.Register(82, StrToInt);
  table.Register(97, PrintWord<'X'>);
  table.Register(98, PrintWord<'o'>);
  table.Register(99, Bin);
  table.Register(100, ParseInBase<16>);
  table.Register(101, ParseInBase<8>);
  table.Register(102, BinToInt);
  table.Register(103, Asc);
  table.Register(104, Chr);
  table.Register(107, FormatValues);
}
