// CTime: a point in time as seconds since 1970-01-01 00:00:00 UTC (64-bit, so
// record times of 32 bits and dates after 2038 both fit), with its calendar
// fields in local time (TZ, via localtime_r). CTimeSpan: a difference of two
// such times in whole seconds.
#pragma once

#include <cstdint>

struct tm;

class CTimeSpan {
public:
  CTimeSpan() = default;
  CTimeSpan(std::int64_t seconds) : m_span(seconds) {}  // NOLINT: implicit like the platform type
  CTimeSpan(long days, int hours, int minutes, int seconds);

  // Parts truncate toward zero: -90000 s gives -1 day and -1 hour.
  std::int64_t GetDays() const { return m_span / 86400; }
  int GetHours() const { return static_cast<int>(m_span / 3600 % 24); }
  int GetMinutes() const { return static_cast<int>(m_span / 60 % 60); }
  int GetSeconds() const { return static_cast<int>(m_span % 60); }
  std::int64_t GetTotalHours() const { return m_span / 3600; }
  std::int64_t GetTotalMinutes() const { return m_span / 60; }
  std::int64_t GetTotalSeconds() const { return m_span; }
  std::int64_t GetTimeSpan() const { return m_span; }

  CTimeSpan operator+(CTimeSpan other) const { return CTimeSpan(m_span + other.m_span); }
  CTimeSpan operator-(CTimeSpan other) const { return CTimeSpan(m_span - other.m_span); }
  CTimeSpan operator-() const { return CTimeSpan(-m_span); }
  CTimeSpan& operator+=(CTimeSpan other) { m_span += other.m_span; return *this; }
  CTimeSpan& operator-=(CTimeSpan other) { m_span -= other.m_span; return *this; }

  bool operator==(CTimeSpan o) const { return m_span == o.m_span; }
  bool operator!=(CTimeSpan o) const { return m_span != o.m_span; }
  bool operator<(CTimeSpan o) const { return m_span < o.m_span; }
  bool operator>(CTimeSpan o) const { return m_span > o.m_span; }
  bool operator<=(CTimeSpan o) const { return m_span <= o.m_span; }
  bool operator>=(CTimeSpan o) const { return m_span >= o.m_span; }

private:
  std::int64_t m_span = 0;
};

class CTime {
public:
  CTime() = default;
  CTime(std::int64_t seconds) : m_time(seconds) {}  // NOLINT: implicit like the platform type

  // From local calendar fields, through mktime: fields beyond their ranges
  // roll over into the next unit (hour 24, second 60, 31 April), and dst -1
  // lets the time-zone rules decide daylight saving (0 standard, 1 summer
  // time). A local time that cannot be represented gives the value -1.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  // The clock's current time in whole seconds.
  static CTime GetCurrentTime();

  std::int64_t GetTime() const { return m_time; }

  // Local (and UTC) calendar fields; nullptr when the time cannot be
  // converted (a year outside what struct tm holds).
  struct tm* GetLocalTm(struct tm* out) const;
  struct tm* GetGmtTm(struct tm* out) const;

  // Local calendar fields; 0 when the time cannot be converted.
  int GetYear() const;
  int GetMonth() const;      // 1..12
  int GetDay() const;        // 1..31
  int GetHour() const;       // 0..23
  int GetMinute() const;     // 0..59
  int GetSecond() const;     // 0..59 (60 for a leap second in a right/ zone)
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday

  CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTimeSpan()); }
  CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTimeSpan()); }
  CTimeSpan operator-(CTime other) const { return CTimeSpan(m_time - other.m_time); }
  CTime& operator+=(CTimeSpan span) { m_time += span.GetTimeSpan(); return *this; }
  CTime& operator-=(CTimeSpan span) { m_time -= span.GetTimeSpan(); return *this; }

  bool operator==(CTime o) const { return m_time == o.m_time; }
  bool operator!=(CTime o) const { return m_time != o.m_time; }
  bool operator<(CTime o) const { return m_time < o.m_time; }
  bool operator>(CTime o) const { return m_time > o.m_time; }
  bool operator<=(CTime o) const { return m_time <= o.m_time; }
  bool operator>=(CTime o) const { return m_time >= o.m_time; }

private:
  std::int64_t m_time = 0;
};
