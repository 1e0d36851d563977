/*
 * Handles the script calls that read, set and compute with the clock and time values. Register
 * ties the handlers to their numbers and passes the CTimeBuiltins object as context, which Self
 * recovers for SetTime. A handler pops its arguments last one first, pushes one result and returns
 * BUILTIN_DONE, so refusals reach the script as a pushed value. IsValidLocalDate and
 * TimeValueFromText need no call and can be used from other code.
 */
#include "script/TimeBuiltins.h"

#include <algorithm>
#include <cstdint>

#include "common/TimeFormat.h"
#include "os/CString.h"
#include "os/Clock.h"
#include "os/Sync.h"
#include "os/Time.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"

namespace {

// In milliseconds: 499 still sleeps plainly, 500 already waits on the stop event.
constexpr std::int32_t kPlainSleepBelow = 500;

// The cast holds only because Register passes a CTimeBuiltins pointer as context; a handler
// registered with another context must not use this.
CTimeBuiltins& Self(CBuiltinCall& call) { return *static_cast<CTimeBuiltins*>(call.context); }

// Short sleeps are plain; longer ones wait on the stop event so that stopping
// the run ends them at once.
BuiltinResult SleepBuiltin(CBuiltinCall& call) {
  const float t = call.PopFloat();
  // Tested before the conversion to an integer, so -0.5 gives -1 as well instead of being cut to
  // 0.
  if (t < 0.0f) {
    call.PushFloat(-1.0f);
    return BUILTIN_DONE;
  }
  const std::int32_t n = TruncateArgument(t);
  if (n < kPlainSleepBelow)
    Sleep(static_cast<std::uint32_t>(n));
  else
    call.engine.Data().GetStopEvent().Wait(static_cast<DWORD>(n));
  // The outcome of the wait is not looked at: the script gets 0 whether the time ran out or the
  // stop event ended it.
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

// Checks the float before converting it. The upper bound is high + 1, exclusive, so for 0 to 59 a
// 59.9 passes and 60.0 does not. The negated condition also refuses NaN, and a refusal leaves the
// field unchanged.
bool TakeField(float argument, int low, int high, int& field) {
  if (!(argument >= static_cast<float>(low) && argument < static_cast<float>(high) + 1.0f)) return false;
  field = TruncateArgument(argument);
  return true;
}

BuiltinResult SetTime(CBuiltinCall& call) {
  float args[6];
  // The last argument is popped first, so the array is filled from the second back to the year.
  for (int i = 5; i >= 0; --i) args[i] = call.PopFloat();
  const CTime now = CTime::GetCurrentTime();
  // The current time only gives the fields a starting value: a field that keeps it was refused,
  // and then the clock is not set.
  int fields[6] = {now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond()};
  static constexpr int kLow[6] = {1000, 1, 1, 0, 0, 0};
  static constexpr int kHigh[6] = {9999, 12, 31, 23, 59, 59};
  bool refused = false;
  for (int i = 0; i < 6; ++i)
    if (!TakeField(args[i], kLow[i], kHigh[i], fields[i])) refused = true;
  // The ranges alone would let 31 April through; the calendar test catches it.
  if (!refused && !IsValidLocalDate(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5])) refused = true;
  if (!refused) Self(call).ClockSetter().SetLocalTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  // SetLocalTime returns nothing, so 0 means that the fields were valid and handed over.
  call.PushFloat(refused ? 1.0f : 0.0f);
  return BUILTIN_DONE;
}

BuiltinResult StrToTime(CBuiltinCall& call) {
  CString* text = call.PopString();
  call.PushInt(TimeValueFromText(text ? static_cast<const char*>(*text) : ""));
  return BUILTIN_DONE;
}

BuiltinResult TimeToStr(CBuiltinCall& call) {
  CString* pattern = call.PopString();
  const std::int32_t seconds = call.PopInt();
  CString& target = call.InPlaceText(pattern);
  // The target is both the pattern and the place for the result, so FormatTime needs a copy to
  // read while it writes.
  const CString copy = target;
  FormatTime(target, CTime(seconds), copy);
  call.PushInPlace(pattern);
  return BUILTIN_DONE;
}

// Unlike isdigit, this does not depend on the locale and accepts negative char values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Calendar fields in local time; 0 when the platform cannot convert the time.
template <int (CTime::*Field)() const>
BuiltinResult TimeField(CBuiltinCall& call) {
  const CTime t(call.PopInt());
  call.PushInt((t.*Field)());
  return BUILTIN_DONE;
}

BuiltinResult TimeNow(CBuiltinCall& call) {
  call.PushInt(static_cast<std::int32_t>(GetClockSeconds()));
  return BUILTIN_DONE;
}

// 32-bit wrapping arithmetic, as the 32-bit time values have.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

BuiltinResult TimeSpan(CBuiltinCall& call) {
  const std::int32_t b = call.PopInt();
  const std::int32_t a = call.PopInt();
  // Subtracting in 64 bits avoids signed overflow: 2147483647 - (-1) gives 2147483648, which wraps
  // to -2147483648.
  call.PushInt(Wrap(static_cast<std::int64_t>(a) - b));
  return BUILTIN_DONE;
}

BuiltinResult TimeAdd(CBuiltinCall& call) {
  const std::int32_t span = call.PopInt();
  const std::int32_t time = call.PopInt();
  call.PushInt(Wrap(static_cast<std::int64_t>(time) + span));
  return BUILTIN_DONE;
}

// The part is a template argument, so each one yields a separate handler of the signature the
// table takes.
template <std::int32_t (*Part)(std::int32_t)>
BuiltinResult SpanPart(CBuiltinCall& call) {
  call.PushInt(Part(call.PopInt()));
  return BUILTIN_DONE;
}

// For 93784 seconds the parts are 1 day, 2 hours (26 - 24), 3 minutes (1563 - 1560) and 4 seconds;
// the totals are 26 hours and 1563 minutes. Division truncates towards zero, so a negative span
// has negative parts: -90 gives -1 minute and -30 seconds.
std::int32_t Days(std::int32_t s) { return s / 86400; }
std::int32_t Hours(std::int32_t s) { return s / 3600 - (s / 86400) * 24; }
std::int32_t Minutes(std::int32_t s) { return s / 60 - (s / 3600) * 60; }
std::int32_t Seconds(std::int32_t s) { return s - (s / 60) * 60; }
std::int32_t TotalHours(std::int32_t s) { return s / 3600; }
std::int32_t TotalMinutes(std::int32_t s) { return s / 60; }
std::int32_t TotalSeconds(std::int32_t s) { return s; }

}  // namespace

bool IsValidLocalDate(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must come first, because the month indexes kDays below.
  if (month < 1 || month > 12 || day < 1) return false;
  // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

int TimeValueFromText(const char* text) {
  int fields[6] = {0, 0, 0, 0, 0, 0};
  const char* p = text;
  for (int& field : fields) {
    while (*p && !IsDigit(*p)) ++p;
    // Fields without digits stay 0, and the clamps below lift year, month and day to their
    // minimum: "2024" means 1 January 2024, 00:00:00.
    if (!*p) break;
    std::int64_t v = 0;
    // The cap keeps the value within an int while the loop still consumes the whole run, so a very
    // long number remains one field.
    for (; IsDigit(*p); ++p) v = std::min<std::int64_t>(v * 10 + (*p - '0'), 100000000);
    field = static_cast<int>(v);
  }
  const int year = std::clamp(fields[0], 1970, 3000);
  const int month = std::clamp(fields[1], 1, 12);
  const int day = std::clamp(fields[2], 1, 31);
  // The limits 24 and 60 are deliberately one past the clock's range; such values carry over,
  // 24:00 becoming midnight of the next day.
  const int hour = std::clamp(fields[3], 0, 24);
  const int minute = std::clamp(fields[4], 0, 60);
  const int second = std::clamp(fields[5], 0, 60);
  const std::int64_t t = CTime(year, month, day, hour, minute, second).GetTime();
  // Years up to 3000 pass the clamp, but a 32-bit count ends in January 2038.
  if (t < 0 || t > 2147483647) return -1;
  return static_cast<int>(t);
}

// The object is passed as a bare pointer that SetTime dereferences, so it must outlive every call
// made through the table.
void CTimeBuiltins::Register(CBuiltinTable& table) {
  table.Register(55, SleepBuiltin, this);
  table.Register(61, SetTime, this);
  table.Register(124, StrToTime, this);
  table.Register(125, TimeToStr, this);
  table.Register(126, TimeField<&CTime::GetYear>, this);
  table.Register(127, TimeField<&CTime::GetMonth>, this);
  table.Register(128, TimeField<&CTime::GetDayOfWeek>, this);
  table.Register(129, TimeField<&CTime::GetDay>, this);
  table.Register(130, TimeField<&CTime::GetHour>, this);
  table.Register(131, TimeField<&CTime::GetMinute>, this);
  table.Register(132, TimeField<&CTime::GetSecond>, this);
  table.Register(133, TimeNow, this);
  table.Register(134, TimeSpan, this);
  table.Register(135, SpanPart<Days>, this);
  table.Register(136, SpanPart<Hours>, this);
  table.Register(137, SpanPart<Minutes>, this);
  table.Register(138, SpanPart<Seconds>, this);
  table.Register(139, SpanPart<TotalHours>, this);
  table.Register(140, SpanPart<TotalMinutes>, this);
  table.Register(141, SpanPart<TotalSeconds>, this);
  table.Register(179, TimeAdd, this);
}
