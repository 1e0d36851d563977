#include "storage/HisQueryTime.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "os/Variant.h"
#include "storage/HisQuerySource.h"

namespace {

constexpr std::int32_t kStringType = 3;

COleDateTime DayStart(const COleDateTime& day) {
  return COleDateTime(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
}

COleDateTime DayEnd(const COleDateTime& day) {
  return COleDateTime(day.GetYear(), day.GetMonth(), day.GetDay(), 23, 59, 59);
}

// 23:59:59 of the last day of a month: day 31, else 30, 29, 28.
COleDateTime MonthEnd(int year, int month) {
  COleDateTime end;
  for (int day = 31; day >= 28; --day) {
    if (end.SetDateTime(year, month, day, 23, 59, 59) == 0) break;
  }
  return end;
}

// Sunday 00:00:00 to Saturday 23:59:59 of the week that holds the day.
void WeekOf(const COleDateTime& day, COleDateTime& s, COleDateTime& e) {
  const COleDateTime sunday = day - COleDateTimeSpan(static_cast<double>(day.GetDayOfWeek() - 1));
  s = DayStart(sunday);
  e = DayEnd(sunday + COleDateTimeSpan(6.0));
}

void MonthOf(int year, int month, COleDateTime& s, COleDateTime& e) {
  s = COleDateTime(year, month, 1, 0, 0, 0);
  e = MonthEnd(year, month);
}

// Mode 2. False for an unknown period kind.
bool PeriodRange(std::int32_t kind, std::int32_t offset, COleDateTime& s, COleDateTime& e) {
  const COleDateTime now = COleDateTime::GetCurrentTime();
  const COleDateTimeSpan oneDay(1.0);
  switch (kind) {
    case HisTimeRangeSettings::kToday:
      s = DayStart(now);
      e = DayEnd(now);
      break;
    case HisTimeRangeSettings::kThisMonth:
      MonthOf(now.GetYear(), now.GetMonth(), s, e);
      break;
    case HisTimeRangeSettings::kThisWeek:
      WeekOf(now, s, e);
      break;
    case HisTimeRangeSettings::kYesterday: {
      const COleDateTime yesterday = now - oneDay;
      s = DayStart(yesterday);
      e = DayEnd(yesterday);
      break;
    }
    case HisTimeRangeSettings::kLastMonth: {
      // The calendar month before the current one (not the month that holds
      // now - 30 days, which is the current month on every 31st and can skip
      // February on 1 and 2 March).
      const int year = now.GetMonth() == 1 ? now.GetYear() - 1 : now.GetYear();
      const int month = now.GetMonth() == 1 ? 12 : now.GetMonth() - 1;
      MonthOf(year, month, s, e);
      break;
    }
    case HisTimeRangeSettings::kLastWeek:
      WeekOf(now - COleDateTimeSpan(7.0), s, e);
      break;
    default:
      return false;
  }
  const bool inDays = kind == HisTimeRangeSettings::kThisMonth || kind == HisTimeRangeSettings::kLastMonth;
  const COleDateTimeSpan shift(inDays ? static_cast<double>(offset) : static_cast<double>(offset) / 24.0);
  s += shift;
  e += shift;
  return true;
}

// Mode 3: the date in the text of a string data object; untouched when the
// object is missing, no string object or its text is no date.
void DateFromObject(IHisDataSource* data, const CString& name, COleDateTime& value) {
  if (data == nullptr) return;
  std::int32_t type = 0;
  const std::int32_t id = data->FindDataIdAndType(name, type);
  if (id < 0 || type != kStringType) return;
  CString text;
  if (data->GetStringValue(id, text) != 0) return;
  ParseHisDateText(text, value);
}

bool IsSetBound(const COleDateTime& value) {
  return value.GetStatus() == COleDateTime::valid && value > COleDateTime();
}

// A run of 1 to maxDigits decimal digits at pos.
bool ReadNumber(const std::string& s, size_t& pos, size_t maxDigits, int& value) {
  const size_t begin = pos;
  value = 0;
  while (pos < s.size() && pos - begin < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > begin;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

COleDateTime HisRangeStartDefault() { return COleDateTime(1971, 1, 1, 0, 0, 0); }
COleDateTime HisRangeEndDefault() { return COleDateTime(3000, 1, 1, 0, 0, 0); }

int GetHisTimeRange(const HisTimeRangeSettings& settings, HisRangeRules rules, IHisDataSource* data,
                    COleDateTime& start, COleDateTime& end) {
  COleDateTime s;
  COleDateTime e;
  if (!settings.timeFieldName.IsEmpty()) {
    switch (settings.rangeMode) {
      case HisTimeRangeSettings::kModeNone:
        break;
      case HisTimeRangeSettings::kModeLastMinutes: {
        e = COleDateTime::GetCurrentTime();
        s = e - COleDateTimeSpan(0, 0, settings.minutes, 0);
        if (rules == HisRangeRules::kBrowser) e -= COleDateTimeSpan(0, 0, 0, 1);
        break;
      }
      case HisTimeRangeSettings::kModePeriod:
        if (!PeriodRange(settings.periodKind, settings.periodOffset, s, e)) return 0;
        break;
      case HisTimeRangeSettings::kModeObjects:
        DateFromObject(data, settings.endObjectName, e);
        DateFromObject(data, settings.startObjectName, s);
        break;
      case HisTimeRangeSettings::kModeFixedStart:
        if (rules != HisRangeRules::kBrowser) return 0;
        s = COleDateTime(settings.fixedStart[0], settings.fixedStart[1], settings.fixedStart[2],
                         settings.fixedStart[3], settings.fixedStart[4], settings.fixedStart[5]);
        break;
      default:
        return 0;
    }
  }
  start = IsSetBound(s) ? HisRoundToSecond(s) : HisRangeStartDefault();
  end = IsSetBound(e) ? HisRoundToSecond(e) : HisRangeEndDefault();
  return 1;
}

bool ParseHisDateText(const CString& text, COleDateTime& out) {
  const std::string& s = text.str();
  size_t pos = 0;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(s, pos, 4, year) || pos >= s.size()) return false;
  const char sep = s[pos];
  if (sep != '-' && sep != '/' && sep != '.') return false;
  ++pos;
  if (!ReadNumber(s, pos, 2, month) || pos >= s.size() || s[pos] != sep) return false;
  ++pos;
  if (!ReadNumber(s, pos, 2, day)) return false;
  size_t afterDate = pos;
  while (pos < s.size() && (IsBlank(s[pos]) || (pos == afterDate && s[pos] == 'T'))) ++pos;
  if (pos < s.size() && pos > afterDate) {
    if (!ReadNumber(s, pos, 2, hour) || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!ReadNumber(s, pos, 2, minute)) return false;
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!ReadNumber(s, pos, 2, second)) return false;
    }
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
  }
  if (pos != s.size()) return false;
  COleDateTime value;
  if (value.SetDateTime(year, month, day, hour, minute, second) != 0) return false;
  out = value;
  return true;
}

COleDateTime HisVariantToDate(const COleVariant& value) {
  switch (value.GetType()) {
    case VT_DATE:
      return COleDateTime(value.GetDate());
    case VT_I4:
    case VT_R4:
    case VT_R8: {
      double days = 0.0;
      value.ToDouble(days);
      return COleDateTime(days);
    }
    case VT_BSTR: {
      COleDateTime date;
      ParseHisDateText(value.GetString(), date);
      return date;
    }
    default:
      return COleDateTime();
  }
}

// The rounding works on the day count and the second of the day alone: the
// calendar date is the same before and after, so it is never taken apart.
// A stored time before 1899-12-30 keeps its day part negative and counts
// its fraction forwards from that day; on the time line it is the day part
// plus the fraction.
COleDateTime HisRoundToSecond(const COleDateTime& value) {
  constexpr std::int64_t kSecondsPerDay = 86400;
  constexpr std::int64_t kFirstDay = -657434;  // 0100-01-01
  constexpr std::int64_t kLastDay = 2958465;   // 9999-12-31
  if (value.GetStatus() != COleDateTime::valid) return value;
  const DATE stored = static_cast<DATE>(value);
  if (!std::isfinite(stored) || stored <= static_cast<double>(kFirstDay - 1) ||
      stored >= static_cast<double>(kLastDay + 1))
    return value;
  const double dayPart = std::trunc(stored);
  const double linear = stored >= 0.0 ? stored : dayPart + (dayPart - stored);
  const auto total = static_cast<std::int64_t>(std::floor(linear * static_cast<double>(kSecondsPerDay) + 0.5));
  std::int64_t day = total / kSecondsPerDay;
  if (total % kSecondsPerDay != 0 && total < 0) --day;
  const auto secondOfDay = static_cast<double>(total - day * kSecondsPerDay);
  // Rounding up past the last second of 9999-12-31 leaves the calendar.
  if (day > kLastDay) {
    COleDateTime outside;
    outside.SetStatus(COleDateTime::invalid);
    return outside;
  }
  const double fraction = secondOfDay / static_cast<double>(kSecondsPerDay);
  const auto whole = static_cast<double>(day);
  return COleDateTime(day >= 0 ? whole + fraction : whole - fraction);
}
