// COleDateTime: a date and time of day as the platform's DATE, a double that
// counts days since 1899-12-30 00:00:00 with the time of day as its fraction,
// plus a status (valid, invalid, null). Values before the base day have a
// negative day part while the fraction still counts forward from midnight
// (-1.25 is 1899-12-29 06:00); all arithmetic and ordering work on the linear
// day count, so such values compare and add correctly.
//
// Valid values lie in the years 100 to 9999. The calendar field getters round
// to the nearest second (23:59:59.6 reads as 00:00:00 of the next day) and,
// for a value that is not valid, answer -1 (kDateTimeError), as the platform
// type does.
//
// COleDateTimeSpan: a difference of two date-times in days (double).
#pragma once

#include <cstdint>

struct tm;

using DATE = double;

// What the field getters of a date-time that is not valid answer.
constexpr int kDateTimeError = -1;

class COleDateTimeSpan {
public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double days) : m_span(days) {}  // NOLINT: implicit like the platform type
  COleDateTimeSpan(long days, int hours, int minutes, int seconds);

  void SetDateTimeSpan(long days, int hours, int minutes, int seconds);
  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  // The exact length in days.
  double GetTotalDays() const { return m_span; }
  // The length to the nearest whole second, in hours, minutes or seconds.
  double GetTotalHours() const;
  double GetTotalMinutes() const;
  double GetTotalSeconds() const;

  // Parts of the length rounded to the nearest second; each truncates toward
  // zero and carries the span's sign (-1.5 days: -1 day, -12 hours).
  long GetDays() const;
  int GetHours() const;
  int GetMinutes() const;
  int GetSeconds() const;

  explicit operator double() const { return m_span; }

  // A span that is not valid makes the result not valid.
  COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
  COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
  COleDateTimeSpan operator-() const;
  COleDateTimeSpan& operator+=(const COleDateTimeSpan& other) { return *this = *this + other; }
  COleDateTimeSpan& operator-=(const COleDateTimeSpan& other) { return *this = *this - other; }

  bool operator==(const COleDateTimeSpan& o) const { return m_status == o.m_status && m_span == o.m_span; }
  bool operator!=(const COleDateTimeSpan& o) const { return !(*this == o); }
  bool operator<(const COleDateTimeSpan& o) const { return m_span < o.m_span; }
  bool operator>(const COleDateTimeSpan& o) const { return m_span > o.m_span; }
  bool operator<=(const COleDateTimeSpan& o) const { return m_span <= o.m_span; }
  bool operator>=(const COleDateTimeSpan& o) const { return m_span >= o.m_span; }

  double m_span = 0.0;
  DateTimeSpanStatus m_status = valid;

private:
  std::int64_t RoundedSeconds() const;
};

class COleDateTime {
public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  // 1899-12-30 00:00:00, valid.
  COleDateTime() = default;
  // Valid when the value lies in the years 100 to 9999 (and is a number).
  COleDateTime(DATE dt);  // NOLINT: implicit like the platform type
  // Seconds since 1970-01-01 00:00:00 UTC shown in local time; invalid when
  // the local time cannot be had or lies outside the years 100 to 9999.
  // (A plain int argument is ambiguous between this and DATE on purpose:
  // say which one is meant.)
  COleDateTime(std::int64_t secondsSince1970);  // NOLINT
  COleDateTime(int year, int month, int day, int hour, int minute, int second);

  // The clock's current local time in whole seconds.
  static COleDateTime GetCurrentTime();

  COleDateTime& operator=(DATE dt);
  COleDateTime& operator=(std::int64_t secondsSince1970);

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  explicit operator DATE() const { return m_dt; }

  // 0 on success; otherwise 1, the status becomes invalid and the value 0.0.
  // Year 100..9999, month 1..12, day 1..length of the month, hour 0..23,
  // minute 0..59, second 0..59.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day);
  // The time of day on 1899-12-30.
  int SetTime(int hour, int minute, int second);

  int GetYear() const;
  int GetMonth() const;      // 1..12
  int GetDay() const;        // 1..31
  int GetHour() const;       // 0..23
  int GetMinute() const;     // 0..59
  int GetSecond() const;     // 0..59
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
  int GetDayOfYear() const;  // 1..366

  // All calendar fields at once, rounded as the getters (tm_isdst = -1, for
  // mktime). False, with out untouched, when the value is not valid.
  bool GetAsTm(struct tm& out) const;

  // A value or span that is not valid makes the result not valid, and so
  // does a result outside the years 100 to 9999.
  COleDateTime operator+(const COleDateTimeSpan& span) const;
  COleDateTime operator-(const COleDateTimeSpan& span) const;
  COleDateTimeSpan operator-(const COleDateTime& other) const;
  COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
  COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }

  // Ordering is by the point in time and ignores the status; equality also
  // asks for the same status.
  bool operator==(const COleDateTime& o) const;
  bool operator!=(const COleDateTime& o) const { return !(*this == o); }
  bool operator<(const COleDateTime& o) const;
  bool operator>(const COleDateTime& o) const { return o < *this; }
  bool operator<=(const COleDateTime& o) const { return !(o < *this); }
  bool operator>=(const COleDateTime& o) const { return !(*this < o); }

  DATE m_dt = 0.0;
  DateTimeStatus m_status = valid;
};
