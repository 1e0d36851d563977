/*
 * Works out time windows and pen values for the curve dialogs without touching a window. For the
 * time dialog, TakeWindow splits the given window into fields and keeps its length,
 * ClampTimeFields limits the entries, and ApplyTimeMode builds the new window from them.
 * TakeWindow has to come before ApplyTimeMode, since all modes that set a start, except the latest
 * one, reuse the stored length.
 */
#include "curves/CurveDlgLogic.h"

#include <cmath>
#include <limits>

#include "curves/DrawHisPic.h"
#include "os/StringTable.h"

namespace curvedlg {

namespace {

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Midnight-based moment of a day; an impossible date gives an invalid time.
COleDateTime At(int year, int month, int day, int hour) { return COleDateTime(year, month, day, hour, 0, 0); }

}  // namespace

void TakeWindow(TimeFields& f) {
  f.year = f.start.GetYear();
  f.month = f.start.GetMonth();
  f.day = f.start.GetDay();
  f.hour = f.start.GetHour();
  f.minute = f.start.GetMinute();
  f.second = f.start.GetSecond();
  f.length = f.end - f.start;
}

// Each field is limited by itself, so day 31 with month 4 passes here and gives an invalid start
// only in ApplyTimeMode. The latest unit is not limited either; LatestSeconds answers 0 for one
// outside 0 to 4.
void ClampTimeFields(TimeFields& f) {
  f.year = Clamp(f.year, 1980, 3000);
  f.month = Clamp(f.month, 1, 12);
  f.day = Clamp(f.day, 1, 31);
  f.hour = Clamp(f.hour, 0, 23);
  f.minute = Clamp(f.minute, 0, 59);
  f.second = Clamp(f.second, 0, 59);
  f.todayHour = Clamp(f.todayHour, 0, 23);
  f.yesterdayHour = Clamp(f.yesterdayHour, 0, 23);
  f.thisMonthDay = Clamp(f.thisMonthDay, 1, 31);
  f.lastMonthDay = Clamp(f.lastMonthDay, 1, 31);
}

// Takes ids of the start-time dialog only, as the properties dialog uses some of the same numbers.
// The six date edits are matched as one range, so their ids must stay consecutive.
std::int32_t ModeOfControl(int id) {
  switch (id) {
    case kIdLatestCount:
    case kIdLatestUnit: return kModeLatest;
    case kIdTodayHour: return kModeToday;
    case kIdYesterdayHour: return kModeYesterday;
    case kIdThisMonthDay: return kModeThisMonth;
    case kIdLastMonthDay: return kModeLastMonth;
    default: return id >= kIdYear && id <= kIdSecond ? kModeMoment : kModeNone;
  }
}

// The product is formed in double so that it can be compared with the 32-bit limits before the
// cast. Count 2 with unit 3 gives 172800; 802 months of 2678400 seconds exceed the maximum and are
// held at 2147483647.
std::int32_t LatestSeconds(std::int32_t count, std::int32_t unit) {
  static constexpr double kUnitSeconds[] = {1.0, 60.0, 3600.0, 3600.0 * 24, 3600.0 * 24 * 31};
  if (unit < 0 || unit > 4) return 0;
  const double seconds = std::trunc(static_cast<double>(count) * kUnitSeconds[unit]);
  // A product beyond 32 bits is held at the limit instead of wrapping.
  if (seconds >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (seconds <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(seconds);
}

void ApplyTimeMode(TimeFields& f, const COleDateTime& now) {
  switch (f.mode) {
    case kModeLatest: {
      const std::int32_t s = LatestSeconds(f.latestCount, f.latestUnit);
      // Splits the seconds into days, hours, minutes and seconds: 90061 becomes 1, 1, 1 and 1.
      const COleDateTimeSpan span(s / 86400, (s / 3600) % 24, (s / 60) % 60, s % 60);
      f.start = now - span;
      f.end = now;
      return;
    }
    case kModeToday: f.start = At(now.GetYear(), now.GetMonth(), now.GetDay(), f.todayHour); break;
    case kModeYesterday: {
      const COleDateTime before = now - COleDateTimeSpan(1, 0, 0, 0);
      f.start = At(before.GetYear(), before.GetMonth(), before.GetDay(), f.yesterdayHour);
      break;
    }
    case kModeThisMonth: f.start = At(now.GetYear(), now.GetMonth(), f.thisMonthDay, 0); break;
    case kModeLastMonth: {
      const COleDateTime before = now - COleDateTimeSpan(30, 0, 0, 0);
      f.start = At(before.GetYear(), before.GetMonth(), f.lastMonthDay, 0);
      break;
    }
    case kModeMoment: f.start = COleDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second); break;
    default: return;
  }
  // Keeps the window as long as it was and moves it to the new start. The latest mode has returned
  // already, because its end is the present moment.
  f.end = f.start + f.length;
}

// Start mode 2 becomes 0 (latest) and 3 becomes 1 (today), while 1 would give -1 and so becomes
// kModeMoment.
std::int32_t DialogModeOf(std::int32_t startMode) {
  const std::int32_t mode = startMode - 2;
  return mode < 0 ? kModeMoment : mode;
}

PenFields FieldsOfPen(const HisCurveItem& pen) {
  PenFields f;
  f.content = pen.content;
  f.unit = pen.unit;
  f.decimals = pen.decimals;
  f.minText = pen.minText;
  f.maxText = pen.maxText;
  f.line = pen.line;
  return f;
}

// The index counts from 0 and the name from 1, so a blank content of pen 0 gets number 1.
CString PenNameFor(const CString& content, std::int32_t index) {
  CString name = content;
  name.Trim();
  if (name.IsEmpty()) name.Format(LoadResString(IDS_CURVE_PEN_NAME).c_str(), index + 1);
  return name;
}

void StorePenFields(const PenFields& fields, std::int32_t index, HisCurveItem& pen) {
  pen.content = PenNameFor(fields.content, index);
  pen.unit = fields.unit;
  pen.decimals = fields.decimals;
  pen.maxText = fields.maxText;
  pen.minText = fields.minText;
  pen.line = fields.line;
}

}  // namespace curvedlg
