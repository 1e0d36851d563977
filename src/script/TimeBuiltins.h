// The built-ins of the computer's clock and of time values (seconds since
// 1970-01-01 00:00 UTC in a 32-bit integer): Sleep (55), SetTime (61),
// StrToTime (124) and TimeToStr (125), the calendar fields, the current
// time and the time-span arithmetic (126-141, 179).
#pragma once

class CBuiltinTable;

// Sets the computer's local date and time; a refusal of the operating system
// is not reported.
class ISystemClockSetter {
public:
  virtual ~ISystemClockSetter() = default;
  virtual void SetLocalTime(int year, int month, int day, int hour, int minute, int second) = 0;
  // The same, telling whether the clock took the time; a setter that cannot
  // tell answers true.
  virtual bool TrySetLocalTime(int year, int month, int day, int hour, int minute, int second) {
    SetLocalTime(year, month, day, hour, minute, second);
    return true;
  }
};

class CTimeBuiltins {
public:
  explicit CTimeBuiltins(ISystemClockSetter& clockSetter) : m_clockSetter(clockSetter) {}

  void Register(CBuiltinTable& table);

  ISystemClockSetter& ClockSetter() const { return m_clockSetter; }

private:
  ISystemClockSetter& m_clockSetter;
};

// The time value of a text of up to six digit runs (year, month, day, hour,
// minute, second of local time), clamped and rolled over; -1 beyond the
// 32-bit range.
int TimeValueFromText(const char* text);
// True when the local fields form a real date and time.
bool IsValidLocalDate(int year, int month, int day, int hour, int minute, int second);
