/*
 * Converts between the stored DATE, a linear day count and calendar fields. Setters check their
 * fields, turn the date into a day number and attach the time as a fraction. Getters go the other
 * way through Decompose, which checks status and range, rounds to whole seconds and splits the
 * total. Arithmetic and comparisons first pass through ToLinear, because the stored form of a time
 * before the base day does not grow with time; sums are folded back and range-checked before they
 * are returned.
 */
#include "os/OleDateTime.h"

#include <cmath>
#include <ctime>

#include "os/Clock.h"
#include "os/Time.h"

namespace {

// Day numbers (days since 1899-12-30) of 0100-01-01 and 9999-12-31.
constexpr double kMinDay = -657434.0;
constexpr double kMaxDay = 2958465.0;
// 1899-12-30 lies this many days before 1970-01-01.
constexpr std::int64_t kBaseToUnixDays = 25569;
constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward minus infinity where plain division truncates: -1 second over 86400 gives day -1,
// not 0, which leaves the remainder 86399 and so the last second of the day before.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, since it indexes the table unchecked.
int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar. Years
// are counted from March so that the leap day ends a year; 400-year eras of
// 146097 days keep the arithmetic in non-negative numbers.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // January and February belong to the previous March-based year.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yearOfEra = y - era * 400;                                  // 0..399
  const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;          // 0..11
  // The formula gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May. For 1970-01-01 the year is 1969, the era 4, yearOfEra 369 and dayOfYear 306, so
  // dayOfEra is 135080 and the result 584388 + 135080 - 719468 = 0.
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;        // 0..365
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;  // 719468: days from 0000-03-01 to 1970-01-01
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;  // 0..146096
  // Takes out the leap days before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999 and gives year 399; a plain division would give 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula of DaysFromCivil: day 305 gives 9 (December), day 306 gives 10
  // (January).
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The bounds are a day wider and exclusive so that times within the first and last day pass:
// -657434.75 is 18:00 on 0100-01-01. NaN and infinities fail.
bool IsInRange(DATE dt) { return std::isfinite(dt) && dt > kMinDay - 1.0 && dt < kMaxDay + 1.0; }

// The stored form to a linear day count: the negative day part with a
// forward-counting fraction becomes an ordinary number on the time line.
double ToLinear(DATE dt) {
  if (dt >= 0.0) return dt;
  // For -1.25 the day part is -1 and the result -1 + 0.25 = -0.75. Values between -1 and 0 have
  // day part 0, so -0.25 means the same moment as 0.25.
  const double dayPart = std::trunc(dt);
  return dayPart + (dayPart - dt);
}

DATE FromLinear(double linear) {
  if (linear >= 0.0) return linear;
  // Floor, not trunc, finds the day that contains the moment: -0.75 lies in day -1 with fraction
  // 0.25 and is stored as -1.25.
  const double dayPart = std::floor(linear);
  const double fraction = linear - dayPart;
  // A fraction that rounds up to a whole day belongs to the next day.
  if (fraction >= 1.0) return dayPart + 1.0;
  return dayPart - fraction;
}

DATE FromDayAndSeconds(std::int64_t day, int secondOfDay) {
  const double fraction = static_cast<double>(secondOfDay) / static_cast<double>(kSecondsPerDay);
  const double d = static_cast<double>(day);
  // On a negative day the time is subtracted to get the stored form: day -1 at 21600 seconds is
  // -1.25.
  return day >= 0 ? d + fraction : d - fraction;
}

struct Fields {
  int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

bool Decompose(const COleDateTime& t, Fields& f) {
  if (t.m_status != COleDateTime::valid || !IsInRange(t.m_dt)) return false;
  // Rounding the total before it is split lets a carry run on into the minute, hour, day and year;
  // rounding the seconds alone could yield 60.
  const auto total = static_cast<std::int64_t>(std::floor(ToLinear(t.m_dt) * kSecondsPerDay + 0.5));
  const std::int64_t day = FloorDiv(total, kSecondsPerDay);
  // Lies in 0..86399 also before the base day, thanks to FloorDiv.
  const auto secondOfDay = static_cast<int>(total - day * kSecondsPerDay);
  CivilFromDays(day - kBaseToUnixDays, f.year, f.month, f.day);
  f.hour = secondOfDay / 3600;
  f.minute = secondOfDay / 60 % 60;
  f.second = secondOfDay % 60;
  // Day 1, 1899-12-31, gives 7 - 7 + 1 = 1, a Sunday; FloorDiv keeps negative days in 1..7 too.
  f.dayOfWeek = static_cast<int>(day + 6 - FloorDiv(day + 6, 7) * 7) + 1;  // day 0 was a Saturday
  f.dayOfYear = static_cast<int>(day - kBaseToUnixDays - DaysFromCivil(f.year, 1, 1)) + 1;
  return true;
}

// Each call decomposes the value afresh; GetAsTm gets its fields from a single pass.
template <typename Pick>
int Field(const COleDateTime& t, Pick pick) {
  Fields f{};
  return Decompose(t, f) ? pick(f) : kDateTimeError;
}

COleDateTime InvalidDateTime() {
  COleDateTime t;
  t.m_status = COleDateTime::invalid;
  return t;
}

COleDateTime FromLinearChecked(double linear) {
  COleDateTime t;
  t.m_dt = FromLinear(linear);
  // The check runs on the stored form, which is what IsInRange expects.
  if (!IsInRange(t.m_dt)) return InvalidDateTime();
  return t;
}

}  // namespace

// ---- COleDateTimeSpan ----

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds) {
  SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
  // Parts may have either sign and exceed their usual range: 36 hours make 1.5 days. Computing in
  // double keeps large hour counts from overflowing int.
  const double secs = static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 + seconds;
  m_span = static_cast<double>(days) + secs / static_cast<double>(kSecondsPerDay);
  m_status = valid;
}

std::int64_t COleDateTimeSpan::RoundedSeconds() const {
  // llround has no defined result for NaN or infinity, so such spans count as 0 seconds.
  if (!std::isfinite(m_span)) return 0;
  return static_cast<std::int64_t>(std::llround(m_span * kSecondsPerDay));
}

double COleDateTimeSpan::GetTotalHours() const { return static_cast<double>(RoundedSeconds()) / 3600.0; }
double COleDateTimeSpan::GetTotalMinutes() const { return static_cast<double>(RoundedSeconds()) / 60.0; }
double COleDateTimeSpan::GetTotalSeconds() const { return static_cast<double>(RoundedSeconds()); }
long COleDateTimeSpan::GetDays() const { return static_cast<long>(RoundedSeconds() / kSecondsPerDay); }
// Division truncates and the remainder keeps the dividend's sign, so the parts add up again: -5430
// seconds read as -1 hour, -30 minutes and -30 seconds.
int COleDateTimeSpan::GetHours() const { return static_cast<int>(RoundedSeconds() / 3600 % 24); }
int COleDateTimeSpan::GetMinutes() const { return static_cast<int>(RoundedSeconds() / 60 % 60); }
int COleDateTimeSpan::GetSeconds() const { return static_cast<int>(RoundedSeconds() % 60); }

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
  COleDateTimeSpan r(m_span + other.m_span);
  // The constructor leaves the result valid, so a bad operand must be carried over here; a null
  // one gives invalid, not null.
  if (m_status != valid || other.m_status != valid) r.m_status = invalid;
  return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const {
  COleDateTimeSpan r(m_span - other.m_span);
  if (m_status != valid || other.m_status != valid) r.m_status = invalid;
  return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
  COleDateTimeSpan r(-m_span);
  // Unlike the binary operators, this keeps a null status as null.
  r.m_status = m_status;
  return r;
}

// ---- COleDateTime ----

COleDateTime::COleDateTime(DATE dt) { *this = dt; }

COleDateTime::COleDateTime(std::int64_t secondsSince1970) { *this = secondsSince1970; }

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
  SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(GetClockSeconds()); }

COleDateTime& COleDateTime::operator=(DATE dt) {
  // An out-of-range value is kept as given and only marked invalid, whereas SetDateTime resets it
  // to 0.0.
  m_dt = dt;
  m_status = IsInRange(dt) ? valid : invalid;
  return *this;
}

COleDateTime& COleDateTime::operator=(std::int64_t secondsSince1970) {
  std::tm local{};
  if (!CTime(secondsSince1970).GetLocalTm(&local)) {
    *this = InvalidDateTime();
    return *this;
  }
  // A leap second of a "right/" zone shows as the last second of its minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // The return value can be ignored: a local year outside the range leaves the status invalid.
  SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
  return *this;
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month test must come before DaysInMonth, which relies on short-circuiting to stay within
  // its table.
  const bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                  day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                  minute <= 59 && second >= 0 && second <= 59;
  if (!ok) {
    m_dt = 0.0;
    m_status = invalid;
    return 1;
  }
  const std::int64_t day0 = DaysFromCivil(year, month, day) + kBaseToUnixDays;
  m_dt = FromDayAndSeconds(day0, hour * 3600 + minute * 60 + second);
  m_status = valid;
  return 0;
}

int COleDateTime::SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

int COleDateTime::SetTime(int hour, int minute, int second) {
  // This date is day 0, so the value is the bare fraction: 06:00 gives 0.25.
  return SetDateTime(1899, 12, 30, hour, minute, second);
}

int COleDateTime::GetYear() const { return Field(*this, [](const Fields& f) { return f.year; }); }
int COleDateTime::GetMonth() const { return Field(*this, [](const Fields& f) { return f.month; }); }
int COleDateTime::GetDay() const { return Field(*this, [](const Fields& f) { return f.day; }); }
int COleDateTime::GetHour() const { return Field(*this, [](const Fields& f) { return f.hour; }); }
int COleDateTime::GetMinute() const { return Field(*this, [](const Fields& f) { return f.minute; }); }
int COleDateTime::GetSecond() const { return Field(*this, [](const Fields& f) { return f.second; }); }
int COleDateTime::GetDayOfWeek() const { return Field(*this, [](const Fields& f) { return f.dayOfWeek; }); }
int COleDateTime::GetDayOfYear() const { return Field(*this, [](const Fields& f) { return f.dayOfYear; }); }

bool COleDateTime::GetAsTm(struct tm& out) const {
  Fields f{};
  if (!Decompose(*this, f)) return false;
  out = std::tm{};
  out.tm_year = f.year - 1900;
  out.tm_mon = f.month - 1;
  out.tm_mday = f.day;
  out.tm_hour = f.hour;
  out.tm_min = f.minute;
  out.tm_sec = f.second;
  out.tm_wday = f.dayOfWeek - 1;
  out.tm_yday = f.dayOfYear - 1;
  out.tm_isdst = -1;
  return true;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) return InvalidDateTime();
  // Adding 0.5 to -1.25 gives -0.75 + 0.5 = -0.25, stored as -1.75: 18:00 on the same day. Adding
  // to the stored number would give -0.75, which reads as 18:00 a day later.
  return FromLinearChecked(ToLinear(m_dt) + span.m_span);
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) return InvalidDateTime();
  return FromLinearChecked(ToLinear(m_dt) - span.m_span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
  // The difference is computed even when an operand is not valid; only the status tells.
  COleDateTimeSpan r(ToLinear(m_dt) - ToLinear(other.m_dt));
  if (m_status != valid || other.m_status != valid) r.m_status = COleDateTimeSpan::invalid;
  return r;
}

bool COleDateTime::operator==(const COleDateTime& o) const {
  // Comparing linear values makes -0.25 and 0.25 equal.
  return m_status == o.m_status && ToLinear(m_dt) == ToLinear(o.m_dt);
}

bool COleDateTime::operator<(const COleDateTime& o) const { return ToLinear(m_dt) < ToLinear(o.m_dt); }
