/*
 * Converts between a count of seconds since 1970 and calendar fields by way of mktime, localtime_r
 * and gmtime_r. The calendar constructor goes from local fields to seconds, and the field getters
 * go back through GetLocalTm. Each getter converts anew, so code that needs several fields of one
 * time can call GetLocalTm once instead.
 */
#include "os/Time.h"

#include <ctime>
#include <limits>

#include "os/Clock.h"

// Each part is widened to 64 bits before it is multiplied, since a plain int product would
// overflow from 596524 hours on. The parts are simply summed, without range checks: (1, 2, 3, 4)
// gives 86400 + 7200 + 180 + 4 = 93784.
CTimeSpan::CTimeSpan(long days, int hours, int minutes, int seconds)
    : m_span(static_cast<std::int64_t>(days) * 86400 + static_cast<std::int64_t>(hours) * 3600 +
             static_cast<std::int64_t>(minutes) * 60 + seconds) {}

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
  // mktime answers -1 both for failure and for 1969-12-31 23:59:59 UTC; a
  // successful call always fills in the day of the week.
  fields.tm_wday = -1;
  const std::time_t t = std::mktime(&fields);
  m_time = fields.tm_wday < 0 ? -1 : static_cast<std::int64_t>(t);
}

CTime CTime::GetCurrentTime() { return CTime(GetClockSeconds()); }

struct tm* CTime::GetLocalTm(struct tm* out) const {
  if (!out) return nullptr;
  // With a 32-bit time_t the cast below would turn an out-of-range time into some other date, so
  // such times are refused first.
  if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
    if (m_time < std::numeric_limits<std::time_t>::min() || m_time > std::numeric_limits<std::time_t>::max())
      return nullptr;
  }
  const std::time_t t = static_cast<std::time_t>(m_time);
  return localtime_r(&t, out);
}

struct tm* CTime::GetGmtTm(struct tm* out) const {
  if (!out) return nullptr;
  if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
    if (m_time < std::numeric_limits<std::time_t>::min() || m_time > std::numeric_limits<std::time_t>::max())
      return nullptr;
  }
  const std::time_t t = static_cast<std::time_t>(m_time);
  return gmtime_r(&t, out);
}

namespace {

// The field is picked only after a successful conversion; otherwise the year of a failed one would
// read 1900 instead of 0.
template <typename Field>
int LocalField(const CTime& t, Field field) {
  std::tm fields{};
  return t.GetLocalTm(&fields) ? field(fields) : 0;
}

}  // namespace

int CTime::GetYear() const { return LocalField(*this, [](const std::tm& f) { return f.tm_year + 1900; }); }
int CTime::GetMonth() const { return LocalField(*this, [](const std::tm& f) { return f.tm_mon + 1; }); }
int CTime::GetDay() const { return LocalField(*this, [](const std::tm& f) { return f.tm_mday; }); }
int CTime::GetHour() const { return LocalField(*this, [](const std::tm& f) { return f.tm_hour; }); }
int CTime::GetMinute() const { return LocalField(*this, [](const std::tm& f) { return f.tm_min; }); }
int CTime::GetSecond() const { return LocalField(*this, [](const std::tm& f) { return f.tm_sec; }); }
int CTime::GetDayOfWeek() const { return LocalField(*this, [](const std::tm& f) { return f.tm_wday + 1; }); }
