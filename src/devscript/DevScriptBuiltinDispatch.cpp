// The first built-in stage of the device-script engine: the retained-value
// save and the storage flush, the general built-ins 0-125 (mathematics,
// texts, bits, files, the clock) and the numbers that have no meaning on a
// device thread, which pop their arguments and push a fixed result. Which
// number each function serves is said by the built-in table
// (DevScriptBuiltinTable.cpp).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/MainWindowMessages.h"
#include "devscript/DevScriptBuiltinTable.h"
#include "devscript/DevScriptBuiltins.h"
#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptFirstStage.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"
#include "os/FileSystem.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/MainWindowPost.h"
#include "script/NumericBuiltins.h"
#include "script/ScriptText.h"
#include "script/TimeBuiltins.h"

namespace {

// Results of the fixed-result numbers.
enum class Fixed : std::uint8_t { kZero, kOne, kMinusOne, kEmptyText, kIntZero, kIntOne, kNothing };

struct FixedResult {
  std::uint16_t number;
  std::int8_t pops;  // cells popped; -1: text, integer, N cells, then N
  Fixed result;
};

// One row per number. The pop count must equal the cells the script pushes for the call, or later
// pops read the wrong cells. {24, 3, kZero} removes three cells and pushes 0.0. kZero and kOne
// push floats, kIntZero and kIntOne integers.
constexpr FixedResult kFixedResults[] = {
    {21, 1, Fixed::kZero},      {22, 2, Fixed::kZero},      {23, 1, Fixed::kZero},
    {24, 3, Fixed::kZero},      {25, 1, Fixed::kZero},      {26, 1, Fixed::kEmptyText},
    {27, 1, Fixed::kEmptyText}, {28, 1, Fixed::kEmptyText}, {29, 1, Fixed::kMinusOne},
    {30, 1, Fixed::kZero},      {31, 1, Fixed::kEmptyText}, {32, 1, Fixed::kZero},
    {33, 2, Fixed::kZero},      {34, 1, Fixed::kZero},      {35, 5, Fixed::kZero},
    {36, 3, Fixed::kZero},      {37, 4, Fixed::kZero},      {38, 2, Fixed::kZero},
    {39, 1, Fixed::kZero},      {40, 3, Fixed::kZero},      {41, 5, Fixed::kZero},
    {42, 1, Fixed::kOne},       {43, 0, Fixed::kZero},      {44, 1, Fixed::kZero},
    {45, 1, Fixed::kOne},       {46, 0, Fixed::kZero},      {47, 0, Fixed::kZero},
    {48, 0, Fixed::kZero},      {49, 0, Fixed::kZero},      {50, 0, Fixed::kZero},
    {51, 1, Fixed::kZero},      {52, 2, Fixed::kZero},      {53, 1, Fixed::kZero},
    {56, 0, Fixed::kEmptyText}, {57, 0, Fixed::kEmptyText}, {59, 3, Fixed::kZero},
    {60, 2, Fixed::kZero},      {62, 1, Fixed::kZero},      {63, 1, Fixed::kZero},
    {66, 1, Fixed::kZero},      {67, 1, Fixed::kZero},      {68, 1, Fixed::kZero},
    {69, 2, Fixed::kZero},      {70, 2, Fixed::kZero},      {71, 2, Fixed::kZero},
    {72, 2, Fixed::kEmptyText}, {73, 1, Fixed::kZero},      {74, 3, Fixed::kZero},
    {75, 3, Fixed::kZero},      {76, 2, Fixed::kZero},      {77, 1, Fixed::kZero},
    {78, 2, Fixed::kZero},      {79, 2, Fixed::kZero},      {80, 2, Fixed::kZero},
    {81, 2, Fixed::kZero},      {83, 1, Fixed::kZero},      {84, 1, Fixed::kZero},
    {85, 2, Fixed::kIntZero},   {86, 2, Fixed::kIntZero},   {87, 2, Fixed::kIntZero},
    {105, 2, Fixed::kIntOne},   {106, 3, Fixed::kIntOne},   {108, 1, Fixed::kIntZero},
    {113, 3, Fixed::kIntZero},  {114, 2, Fixed::kIntZero},  {115, 7, Fixed::kIntZero},
    {116, 7, Fixed::kIntZero},  {117, 0, Fixed::kNothing},  {118, 0, Fixed::kNothing},
    {119, 5, Fixed::kIntZero},  {120, 4, Fixed::kIntZero},  {121, -1, Fixed::kIntZero},
    {122, -1, Fixed::kIntZero}, {181, 5, Fixed::kIntZero},  {215, 6, Fixed::kIntZero},
    {216, 7, Fixed::kIntZero},
};

// A linear search; null means the number has no row, which CallFixedBuiltin reports as 1.
const FixedResult* FindFixed(std::uint32_t n) {
  for (const FixedResult& f : kFixedResults) {
    if (f.number == n) return &f;
  }
  return nullptr;
}

// Takes either all the cells or none, since the depth is tested first. The count is 64 bits wide
// because RunFixed adds 2 to a number read from the stack, which could overflow 32 bits.
void PopCells(CScriptStack& stack, std::int64_t count) {
  if (count > stack.GetDepth()) {
    stack.SetFault();  // broken code: more arguments than cells
    return;
  }
  CScriptValue cell;
  for (std::int64_t i = 0; i < count; ++i) stack.Pop(cell);
}

void RunFixed(const FixedResult& f, CScriptStack& stack, CScriptTemps& temps) {
  if (f.pops >= 0) {
    PopCells(stack, f.pops);
  } else {
    // The count N lies on top of its N cells, with the integer and the text below them. For N = 3
    // five more cells go after the count; a negative N is taken as 0, so the two fixed cells still
    // go.
    const std::int32_t n = stack.PopInt();
    PopCells(stack, static_cast<std::int64_t>(std::max(n, 0)) + 2);
  }
  // After a fault no result is pushed, as the arguments may still be on the stack.
  if (stack.HasFault()) return;
  switch (f.result) {
    case Fixed::kZero: stack.PushFloat(0.0f); break;
    case Fixed::kOne: stack.PushFloat(1.0f); break;
    case Fixed::kMinusOne: stack.PushFloat(-1.0f); break;
    case Fixed::kEmptyText: stack.PushString(temps.New()); break;
    case Fixed::kIntZero: stack.PushInt(0); break;
    case Fixed::kIntOne: stack.PushInt(1); break;
    case Fixed::kNothing: break;
  }
}

// Gives callers a reference they can use without a null test; every null text shares the one
// static empty string.
const CString& TextOf(const CString* text) {
  static const CString kEmpty;
  return text ? *text : kEmpty;
}

// Character cuts work on the text up to its first zero byte.
std::size_t CharEnd(const std::string& s) {
  const std::size_t zero = s.find('\0');
  return zero == std::string::npos ? s.size() : zero;
}

// Left, Right and Mid count GBK characters (a double-byte character is one).
void CutText(std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  // The count lies on top; only number 12 has a start position below it, so the others must not
  // pop one.
  std::int32_t count = stack.PopInt();
  const std::int32_t start = n == 12 ? stack.PopInt() : 1;
  CString* text = stack.PopString();
  std::string& s = DevScriptInPlaceText(text, temps).str();
  if (count < 0) count = 0;
  const std::size_t end = CharEnd(s);
  const std::size_t w = GbkCharCount(s, end);
  const auto c = static_cast<std::size_t>(count);
  std::size_t first = 0;
  std::size_t take = 0;
  if (n == 9) {
    take = std::min(c, w);
  } else if (n == 10) {
    take = std::min(c, w);
    // The last `take` characters: with 5 characters and a count of 2, first is 3. A count above
    // the length takes the whole text.
    first = w - take;
  } else if (start >= 1 && static_cast<std::size_t>(start) <= w) {
    // Start counts from 1. For 4 characters, start 2 and count 3, first is 1 and take is 3. A
    // start outside 1 to w leaves both at 0, which gives an empty text.
    first = static_cast<std::size_t>(start) - 1;
    take = std::min(c, w - first);
  }
  // Character positions become byte positions here, so a cut never splits a double-byte character.
  // With two double-byte characters followed by one letter, the first two characters are bytes 0
  // to 4.
  const std::size_t from = GbkCharsToBytes(s, end, first);
  const std::size_t to = GbkCharsToBytes(s, end, first + take);
  s = s.substr(from, to - from);
  stack.PushString(text);
}

void ChangeText(std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  CString* text = stack.PopString();
  CString& s = DevScriptInPlaceText(text, temps);
  switch (n) {
    case 13: s.MakeUpper(); break;
    case 14: s.MakeLower(); break;
    case 15: s.TrimLeft(); break;
    case 16: s.TrimRight(); break;
    // Any number other than 13 to 16 trims both ends, so a new text change needs its own case
    // above.
    default: s.Trim(); break;
  }
  stack.PushString(text);
}

// B compared with A, byte by byte as unsigned values (case matters).
float CompareTexts(const CString& a, const CString& b) {
  // The second argument comes first in the comparison: A = "a" and B = "b" give 1.0. strcmp stops
  // at a zero byte, so whatever follows one is ignored.
  const int r = std::strcmp(b.c_str(), a.c_str());
  return r < 0 ? -1.0f : (r > 0 ? 1.0f : 0.0f);
}

// The byte position (from 1) of P in T at or after `start`; 0 when none.
float FindText(float start, const CString& t, const CString& p) {
  const std::int32_t s = TruncToInt32(start);
  const std::int64_t lt = t.GetLength();
  const std::int64_t lp = p.GetLength();
  // The last test asks whether P still fits when it begins at s. With a text of 5 bytes and P of
  // 2, start 4 passes (4 + 2 - 1 = 5) and start 5 does not. The lengths are 64 bits wide, so the
  // sum cannot overflow.
  if (lt == 0 || lp == 0 || lp > lt || s < 1 || s > lt || s + lp - 1 > lt) return 0.0f;
  const std::size_t at = t.str().find(p.str(), static_cast<std::size_t>(s - 1));
  if (at == std::string::npos) return 0.0f;
  const float pos = static_cast<float>(at + 1);
  // Matters for a fractional start: 2.5 is searched from byte 2, and a match at 2 lies before 2.5
  // and counts as none, while a match at 3 is returned.
  return pos < start ? 0.0f : pos;
}

// Reading stops at the first character that is not a binary digit: "1012" gives 5 and an empty
// text 0. Thirty-two ones give -1, as the result is signed.
std::int32_t BinaryValue(const CString& text) {
  std::uint32_t v = 0;
  for (const char c : text.str()) {
    if (c != '0' && c != '1') break;
    v = (v << 1) | static_cast<std::uint32_t>(c - '0');  // beyond 32 digits the low 32 bits stay
  }
  return static_cast<std::int32_t>(v);
}

// The text has 32 digits, leading zeros included, with bit 0 as the last character: 5 becomes 29
// zeros followed by 101.
CString BinaryText(std::uint32_t v) {
  std::string s(32, '0');
  for (int bit = 0; bit < 32; ++bit) {
    if (v & (1u << bit)) s[static_cast<std::size_t>(31 - bit)] = '1';
  }
  return CString(s);
}

// Bit numbers wrap round at 32, so 33 means bit 1 and -1 means bit 31. This keeps the shifts below
// 32, beyond which C++ leaves a 32-bit shift undefined.
std::uint32_t BitNumber(std::int32_t bit) { return static_cast<std::uint32_t>(bit) % 32; }

std::int32_t BitOperation(std::uint32_t n, CScriptStack& stack) {
  // The complement has a single operand, so it must return before the second pop.
  if (n == 91) return ~stack.PopInt();
  const std::int32_t b = stack.PopInt();
  // Unsigned, so a right shift brings in zeros instead of copies of the sign bit: -1 shifted right
  // by 28 gives 15.
  const auto a = static_cast<std::uint32_t>(stack.PopInt());
  std::uint32_t r = 0;
  switch (n) {
    case 88: r = a & static_cast<std::uint32_t>(b); break;
    case 89: r = a | static_cast<std::uint32_t>(b); break;
    case 90: r = a ^ static_cast<std::uint32_t>(b); break;
    // Reads one bit as 0 or 1, where 92 clears and 93 sets it: for a = 7 and b = 1, 92 gives 5 and
    // this gives 1.
    case 92: r = a & ~(1u << BitNumber(b)); break;
    case 93: r = a | (1u << BitNumber(b)); break;
    case 94: r = (a >> BitNumber(b)) & 1u; break;
    case 95: r = a << BitNumber(b); break;
    default: r = a >> BitNumber(b); break;
  }
  return static_cast<std::int32_t>(r);
}

// SetTime(year, month, day, hour, minute, second): 0.0 when the clock was
// set, 1.0 for a field out of range or a date that does not exist.
float SetClock(CScriptStack& stack, ISystemClockSetter* setter) {
  static const int kLow[6] = {1000, 1, 1, 0, 0, 0};
  static const int kHigh[6] = {9999, 12, 31, 23, 59, 59};
  int f[6];
  bool inRange = true;
  // The second was pushed last and comes off first. The loop goes on after a bad field so that all
  // six cells leave the stack.
  for (int i = 5; i >= 0; --i) {
    const float v = stack.PopFloat();
    f[i] = TruncToInt32(v);
    if (f[i] < kLow[i] || f[i] > kHigh[i]) inRange = false;
  }
  // The ranges alone would let 30 February through, so the whole date is tested too, and only once
  // each field is in range.
  if (!inRange || !IsValidLocalDate(f[0], f[1], f[2], f[3], f[4], f[5])) return 1.0f;
  if (setter) setter->SetLocalTime(f[0], f[1], f[2], f[3], f[4], f[5]);
  return 0.0f;
}

// The limits may come in either order. Equal limits are widened by 1, so 5 and 5 give a value from
// 5 to 6. The draw is held to 0 to 32767 before scaling: 0 gives the lower limit and 32767 the
// upper one.
float RandomBetween(float a, float b, IScriptRandom& random) {
  float lo = std::min(a, b);
  float hi = std::max(a, b);
  if (lo == hi) hi = lo + 1.0f;
  const int r = std::clamp(random.Next(), 0, 32767);
  return lo + static_cast<float>(r) * (hi - lo) / 32767.0f;
}

// The system's simple beep: the bell of the terminal the program runs in,
// when there is one.
void SimpleBeep() {
  // When the error stream is redirected, no bell character is written into its target.
  if (isatty(STDERR_FILENO) == 0) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

// A NaN fails both comparisons and gives 0.
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// Converting a float outside the target's range is undefined in C++, so large values become the
// longest wait. The negated comparison sends a NaN the same way. The caller has already turned
// negative values away; fractions are dropped, 1.9 giving 1.
std::uint32_t SleepMilliseconds(float ms) {
  const double v = ms;
  if (!(v < 4294967295.0)) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// The pattern must hold exactly one unsigned conversion. Negative numbers show their 32-bit
// pattern: -1 with "%X" gives FFFFFFFF.
CString NumberText(const char* pattern, std::int32_t v) {
  CString s;
  s.Format(pattern, static_cast<unsigned>(v));
  return s;
}

// Null when the engine has no owner; each user tests the result before reaching for a single
// service.
const CDevScriptServices* ServicesOf(const CDevScriptEngine& engine) {
  const IDevScriptOwner* owner = engine.GetOwner();
  return owner ? &owner->Services() : nullptr;
}

// Angles are in radians. Arguments outside a function's domain are not caught: the square root of
// -1 reaches the script as a NaN and the logarithm of 0 as minus infinity.
float MathOf(std::uint32_t n, float x) {
  switch (n) {
    case 0: return std::atan(x);
    case 1: return std::cos(x);
    case 2: return std::sin(x);
    case 3: return std::tan(x);
    case 4: return std::exp(x);
    case 5: return std::log(x);
    case 6: return std::sqrt(x);
    case 7: return std::fabs(x);
    default: return Sign(x);
  }
}

// 19, 82 and 100 to 103: a number read from a text.
void PushNumberOfText(std::uint32_t n, const CString& s, CScriptStack& stack) {
  switch (n) {
    // 19 and 82 parse the same decimal prefix; they differ in pushing a float or a truncated
    // integer.
    case 19: stack.PushFloat(static_cast<float>(ParseDecimalPrefix(s.c_str()))); break;
    case 82: stack.PushInt(TruncToInt32(ParseDecimalPrefix(s.c_str()))); break;
    case 100: stack.PushInt(ParseUnsignedPrefix(s.c_str(), 16)); break;
    case 101: stack.PushInt(ParseUnsignedPrefix(s.c_str(), 8)); break;
    case 102: stack.PushInt(BinaryValue(s)); break;
    // The first byte is read as signed whatever the platform's plain char is, so byte 0xB0 gives
    // -80. An empty text has no first byte and gives 0.
    default: stack.PushInt(s.IsEmpty() ? 0 : static_cast<std::int32_t>(static_cast<signed char>(s.GetAt(0)))); break;
  }
}

// 20, 97 to 99 and 104: the text of a number.
CString TextOfNumber(std::uint32_t n, CScriptStack& stack) {
  // Only 20 takes a float, so it is served before the integer pop below. "%g" keeps six
  // significant digits: 1234567 becomes 1.23457e+06.
  if (n == 20) {
    CString text;
    text.Format("%g", static_cast<double>(stack.PopFloat()));
    return text;
  }
  const std::int32_t v = stack.PopInt();
  switch (n) {
    case 97: return NumberText("%X", v);
    case 98: return NumberText("%o", v);
    case 99: return BinaryText(static_cast<std::uint32_t>(v));
    // Only the low 8 bits count: 321 gives the character with code 65, "A".
    default: return CString(static_cast<char>(v & 0xFF), 1);
  }
}

}  // namespace

namespace devscript {

int CallMathBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  // The argument is popped while the call's operand is evaluated, so it is off the stack before
  // the result goes on. Other functions below use the same form.
  stack.PushFloat(MathOf(n, stack.PopFloat()));
  return 0;
}

int CallCutTextBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  CutText(n, stack, temps);
  return 0;
}

int CallTextLengthBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  // The length is in bytes, while CutText counts characters: a text of two double-byte characters
  // has length 4 here.
  stack.PushFloat(static_cast<float>(TextOf(stack.PopString()).GetLength()));
  return 0;
}

int CallChangeTextBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  ChangeText(n, stack, temps);
  return 0;
}

int CallCompareTextBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  // B, the later argument, lies on top of A. CompareTexts is not symmetric, so exchanging the pops
  // would flip the sign of the result.
  const CString& b = TextOf(stack.PopString());
  const CString& a = TextOf(stack.PopString());
  stack.PushFloat(CompareTexts(a, b));
  return 0;
}

int CallFindTextBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  const CString& p = TextOf(stack.PopString());
  const CString& t = TextOf(stack.PopString());
  // The start position is the deepest of the three cells, below the text and the pattern, so it
  // can be popped only now.
  stack.PushFloat(FindText(stack.PopFloat(), t, p));
  return 0;
}

int CallTextToNumberBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  PushNumberOfText(n, TextOf(stack.PopString()), stack);
  return 0;
}

int CallNumberToTextBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  stack.PushString(temps.New(TextOfNumber(n, stack)));
  return 0;
}

int CallFormatBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  // Number 64 has a formatter of its own. Nothing is popped or pushed here; both formatters work
  // on the stack themselves.
  if (n == 64) {
    DevScriptFormatNumber(stack, temps);
  } else {
    DevScriptFormat(stack, temps);
  }
  return 0;
}

int CallBitBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  stack.PushInt(BitOperation(n, stack));
  return 0;
}

int CallFixedBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  const FixedResult* fixed = FindFixed(n);
  // The stack has not been touched at this point, so 1 reports an unhandled number with its
  // arguments still in place.
  if (!fixed) return 1;
  RunFixed(*fixed, stack, temps);
  return 0;
}

int CallBeepBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  SimpleBeep();
  stack.PushFloat(0.0f);
  return 0;
}

int CallSleepBuiltin(CDevScriptEngine& engine, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  const float ms = stack.PopFloat();
  // A negative time is refused with -1.0 and no wait, which also keeps negative values away from
  // SleepMilliseconds.
  if (ms < 0.0f) {
    stack.PushFloat(-1.0f);
    return 0;
  }
  // Ends early when the device's thread is stopping; the run then ends at
  // the check after the call.
  if (IDevScriptOwner* owner = engine.GetOwner()) owner->WaitUnlessStopped(SleepMilliseconds(ms));
  stack.PushFloat(0.0f);
  return 0;
}

// Leaves the stack alone and returns 2, a code apart from the 0 of a finished call and the 1 of an
// unhandled number, so the caller of CallBuiltin has to tell the three apart.
int CallWaitUntilBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack&, CScriptTemps&) { return 2; }

int CallSetClockBuiltin(CDevScriptEngine& engine, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  const CDevScriptServices* services = ServicesOf(engine);
  // SetClock is called even without a setter, because it is what takes the six fields off the
  // stack.
  stack.PushFloat(SetClock(stack, services ? services->clockSetter : nullptr));
  return 0;
}

int CallRandomBuiltin(CDevScriptEngine& engine, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  const float b = stack.PopFloat();
  const float a = stack.PopFloat();
  const CDevScriptServices* services = ServicesOf(engine);
  IScriptRandom* random = services ? services->random : nullptr;
  // Without a generator from the owner's services the process-wide one is used. The order of a and
  // b does not matter, as RandomBetween sorts them.
  stack.PushFloat(RandomBetween(a, b, random ? *random : ProcessScriptRandom()));
  return 0;
}

// 110 copies, 112 moves (destination last), 111 deletes: 1 done, 0 not.
int CallFileBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  // Deleting takes one text, so it must return before the two pops of copy and move.
  if (n == 111) {
    stack.PushInt(DeleteFile(TextOf(stack.PopString())) ? 1 : 0);
    return 0;
  }
  const CString& to = TextOf(stack.PopString());
  const CString& from = TextOf(stack.PopString());
  const bool done = n == 110 ? CopyFile(from, to, false) : MoveFile(from, to);
  stack.PushInt(done ? 1 : 0);
  return 0;
}

int CallWindowTestBuiltin(CDevScriptEngine& engine, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  // The integer is not used, but it lies on top of the title and has to go first.
  stack.PopInt();
  const CString& title = TextOf(stack.PopString());
  const CDevScriptServices* services = ServicesOf(engine);
  const IDevScriptWindows* windows = services ? services->windows : nullptr;
  // The result is inverted: 0.0 means a window with that title exists, 1.0 that none does. With no
  // window service the answer is 1.0.
  stack.PushFloat(windows && windows->HasTopLevelWindow(title) ? 0.0f : 1.0f);
  return 0;
}

int CallTimeTextBuiltin(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  if (n == 124) {
    DevScriptTimeValue(stack, temps);
  } else {
    DevScriptTimeText(stack, temps);
  }
  return 0;
}

int CallSaveRetainedBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  // Uses the program's data centre, not one set on the device with SetCenterData. When there is
  // none the save is skipped, and the script gets 0.0 either way.
  if (CCenterData* center = GetCenterData()) center->SaveRetainedValues();
  stack.PushFloat(0.0f);
  return 0;
}

int CallFlushStorageBuiltin(CDevScriptEngine&, std::uint32_t, CScriptStack& stack, CScriptTemps&) {
  // The flush is only requested by a message to the main window, so the 0.0 pushed next does not
  // tell the script that it has been done.
  rtdb::PostToMainWindow(WMU_FLUSH_STORAGE, 0, 0);
  stack.PushFloat(0.0f);
  return 0;
}

}  // namespace devscript

// Entry point for a built-in call: the table decides whether a function of this stage serves the
// number or the owner's later stages do. The callee's code is passed on unchanged.
int CDevScriptEngine::CallBuiltin(std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) {
  const std::uint32_t n = word - DEVSCRIPT_BUILTIN_BASE;
  const DevScriptBuiltinEntry& entry = DevScriptBuiltinOf(n);
  if (entry.stage == DevScriptStage::kFirst) return entry.fn(*this, n, stack, temps);
  IDevScriptBuiltinStage* later = m_pOwner ? Services().laterStages : nullptr;
  // Later stages receive the full word, not n, and must take off the base themselves. With no
  // owner or no later stages the number counts as unhandled and gives 1.
  return later ? later->Call(*this, word, stack, temps) : 1;
}
