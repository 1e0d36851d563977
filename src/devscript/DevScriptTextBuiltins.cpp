// The text built-ins (271, 281 to 283, 285 to 289, 291): blanks, repeats,
// padding, cutting, finding and replacing by byte positions from 1, a
// case-free comparison, and the scan of a reply into several variables.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptEngine.h"
#include "script/ScriptValue.h"

namespace devscript {

namespace {

const std::string& TextOf(const CString* text) {
  static const std::string kEmpty;
  return text ? text->str() : kEmpty;
}

// A length asked for by the code, held to what a built text may take.
std::size_t Wanted(std::int32_t n) { return static_cast<std::size_t>(std::min<std::int64_t>(n, kMaxBuiltText)); }

// 282: s repeated and cut to n bytes.
std::string Repeat(const std::string& s, std::int32_t n) {
  if (n <= 0 || s.empty()) return std::string();
  const std::size_t want = Wanted(n);
  std::string out;
  out.reserve(want + s.size());
  while (out.size() < want) out += s;
  out.resize(want);
  return out;
}

// 286 (left) and 287 (right): s in a field of n bytes filled with copies of
// pad; a longer s keeps its last (left) or first (right) n bytes.
std::string Pad(const std::string& s, const std::string& pad, std::int32_t n, bool left) {
  if (n <= 0) return std::string();
  const std::size_t want = Wanted(n);
  std::string out = s;
  if (!pad.empty()) {
    // At least one pad, then as many as make the text longer than n.
    const std::size_t copies = out.size() >= want ? 1 : (want - out.size()) / pad.size() + 1;
    std::string fill;
    fill.reserve(copies * pad.size());
    for (std::size_t i = 0; i < copies; ++i) fill += pad;
    out = left ? fill + out : out + fill;
  }
  if (out.size() <= want) return out;
  return left ? out.substr(out.size() - want) : out.substr(0, want);
}

// 288: mode 0 the last occurrence, any other mode the first; 0 for none.
std::int32_t Find(std::int32_t mode, const std::string& s, const std::string& part) {
  if (s.empty() || part.empty()) return 0;
  const std::size_t at = mode == 0 ? s.rfind(part) : s.find(part);
  return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

// 289: from byte `start`, at most `count` (-1 all) non-overlapping
// replacements from left to right.
std::string Replace(const std::string& s, const std::string& from, const std::string& to, std::int32_t start,
                    std::int32_t count) {
  if (start > static_cast<std::int64_t>(s.size()) || from.empty() || (count < 0 && count != -1)) return s;
  const std::size_t head = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
  std::string out = s.substr(0, head);
  std::size_t pos = head;
  std::int64_t made = 0;
  while (pos < s.size() && (count == -1 || made < count)) {
    const std::size_t at = s.find(from, pos);
    if (at == std::string::npos) break;
    if (static_cast<std::int64_t>(out.size() + (at - pos) + to.size()) > kMaxBuiltText) break;
    out.append(s, pos, at - pos);
    out += to;
    pos = at + from.size();
    ++made;
  }
  out.append(s, pos, std::string::npos);
  return out;
}

float CompareNoCase(const std::string& s1, const std::string& s2) {
  const int r = CompareNoCaseGbk(s2.c_str(), s1.c_str());
  return r < 0 ? -1.0f : (r > 0 ? 1.0f : 0.0f);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal integer at the start of a field (sign and digits; 0 when
// there are none), held to the 32-bit range.
std::int32_t ReadInteger(const std::string& field) {
  std::size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t v = 0;
  for (; i < field.size() && IsDigit(field[i]); ++i) v = std::min<std::int64_t>(v * 10 + (field[i] - '0'), 1LL << 32);
  v = negative ? -v : v;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The decimal fraction at the start of a field (sign, digits, one point).
double ReadFraction(const std::string& field) {
  std::size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  double v = 0.0;
  for (; i < field.size() && IsDigit(field[i]); ++i) v = v * 10.0 + (field[i] - '0');
  if (i < field.size() && field[i] == '.') {
    double scale = 0.1;
    for (++i; i < field.size() && IsDigit(field[i]); ++i, scale /= 10.0) v += (field[i] - '0') * scale;
  }
  return negative ? -v : v;
}

// The bytes of a field of width 0: a sign allowed first, then digits (and
// for a fraction one point).
std::size_t FieldLength(const std::string& text, bool fraction) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) continue;
    if (fraction && text[i] == '.' && !point) {
      point = true;
      continue;
    }
    break;
  }
  return i;
}

// 271. The text and format are consumed from the front; each directive
// stores into the next target. A last field of one byte is read; a text
// that ends while the format still asks for more answers -1.
std::int32_t Scan(CDevScriptEngine& engine, std::string text, std::string format, const std::vector<DsRef>& targets) {
  std::size_t next = 0;
  std::int32_t r = 0;
  while (r != -1 && format.size() >= 2 && next < targets.size()) {
    if (text.empty()) return -1;
    if (format[0] != '%') {
      if (format[0] != text[0]) return -1;
      format.erase(0, 1);
      text.erase(0, 1);
      continue;
    }
    if (format[1] == '%' && text[0] == '%') {
      format.erase(0, 2);
      text.erase(0, 1);
      continue;
    }
    std::size_t letterAt = 1;
    while (letterAt < format.size() && IsDigit(format[letterAt])) ++letterAt;
    if (letterAt >= format.size()) return -1;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(format[letterAt])));
    if (letter != 'd' && letter != 'f') return -1;
    const std::int64_t width = std::min<std::int64_t>(ReadInteger(format.substr(1, letterAt - 1)), kMaxBuiltText);
    const bool fraction = letter == 'f';
    const std::size_t take =
        width >= 1 ? std::min(static_cast<std::size_t>(width), text.size()) : FieldLength(text, fraction);
    const std::string field = text.substr(0, take);
    const DsRef& ref = targets[next++];
    CDevScriptValue* target = engine.ResolveScalarRef(ref.kind, ref.index);
    if (!target) return -1;
    if (target->m_nType == DSV_INT) {
      target->m_nValue = fraction ? TruncToInt32(ReadFraction(field)) : ReadInteger(field);
    } else if (target->m_nType == DSV_FLOAT) {
      target->m_fValue = fraction ? static_cast<float>(ReadFraction(field)) : static_cast<float>(ReadInteger(field));
    } else {
      r = -1;
    }
    text.erase(0, take);
    format.erase(0, letterAt + 1);
  }
  return r;
}

int CallScanText(CDevScriptEngine& engine, CScriptStack& stack) {
  const std::int32_t count = stack.PopInt();
  const std::int64_t refs = std::max(count, 0);
  if (2 * refs + 2 > stack.GetDepth()) {
    stack.SetFault();  // broken code: more targets than cells
    return 0;
  }
  std::vector<DsRef> targets(static_cast<std::size_t>(refs));
  for (std::size_t i = targets.size(); i-- > 0;) targets[i] = PopRef(stack);
  const CString* format = stack.PopString();
  const CString* text = stack.PopString();
  stack.PushInt(count < 1 ? 0 : Scan(engine, TextOf(text), TextOf(format), targets));
  return 0;
}

}  // namespace

int CallTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  std::string out;
  switch (n) {
    case 271: return CallScanText(engine, stack);
    case 281: {
      const std::int32_t count = stack.PopInt();
      if (count > 0) out.assign(Wanted(count), ' ');
      break;
    }
    case 282: {
      const std::int32_t count = stack.PopInt();
      out = Repeat(TextOf(stack.PopString()), count);
      break;
    }
    case 283: {
      const auto code = static_cast<char>(static_cast<std::uint32_t>(stack.PopInt()) & 0xFFu);
      if (code != 0) out.assign(1, code);
      break;
    }
    case 285: {
      const std::int32_t from = stack.PopInt();
      const std::string& s = TextOf(stack.PopString());
      if (from >= 1 && static_cast<std::size_t>(from) <= s.size()) out = s.substr(static_cast<std::size_t>(from - 1));
      break;
    }
    case 286:
    case 287: {
      const std::int32_t count = stack.PopInt();
      const std::string& pad = TextOf(stack.PopString());
      out = Pad(TextOf(stack.PopString()), pad, count, n == 286);
      break;
    }
    case 288: {
      const std::string& part = TextOf(stack.PopString());
      const std::string& s = TextOf(stack.PopString());
      stack.PushInt(Find(stack.PopInt(), s, part));
      return 0;
    }
    case 289: {
      const std::int32_t count = stack.PopInt();
      const std::int32_t start = stack.PopInt();
      const std::string& to = TextOf(stack.PopString());
      const std::string& from = TextOf(stack.PopString());
      out = Replace(TextOf(stack.PopString()), from, to, start, count);
      break;
    }
    case 291: {
      const std::string& s2 = TextOf(stack.PopString());
      stack.PushFloat(CompareNoCase(TextOf(stack.PopString()), s2));
      return 0;
    }
    default: return 1;
  }
  stack.PushString(temps.New(CString(out)));
  return 0;
}

}  // namespace devscript
