// The rules of the trend curve's two set-up dialogs, apart from their
// windows: the start-time dialog's fields with their limits, which edit
// belongs to which mode and the window that each mode gives at a moment;
// the properties dialog's fields of one pen and how a pen takes them back.
#pragma once

#include <cstdint>

#include "gdi/GdiObjects.h"
#include "os/CString.h"
#include "os/OleDateTime.h"

struct HisCurveItem;

namespace curvedlg {

// --- start-time dialog --------------------------------------------------------

// Modes of the start-time dialog (the radio button that is on).
enum TimeMode : std::int32_t {
  kModeNone = -1,
  kModeLatest = 0,
  kModeToday = 1,
  kModeYesterday = 2,
  kModeThisMonth = 3,
  kModeLastMonth = 4,
  kModeMoment = 5,
};

// Control ids of the start-time dialog.
enum TimeDlgId : int {
  kIdLatestCount = 1000,
  kIdTodayHour = 1001,
  kIdYesterdayHour = 1002,
  kIdThisMonthDay = 1003,
  kIdLastMonthDay = 1004,
  kIdYear = 1005,
  kIdMonth = 1006,
  kIdDay = 1007,
  kIdHour = 1008,
  kIdMinute = 1009,
  kIdSecond = 1010,
  kIdLatestUnit = 1147,
  kIdRadioLatest = 1069,
  kIdRadioMoment = 1074,
};

struct TimeFields {
  COleDateTimeSpan length;  // end - start as handed in
  COleDateTime start;
  COleDateTime end;
  std::int32_t mode = kModeNone;
  std::int32_t latestCount = 0;
  std::int32_t latestUnit = -1;
  std::int32_t todayHour = 0;
  std::int32_t yesterdayHour = 0;
  std::int32_t thisMonthDay = 0;
  std::int32_t lastMonthDay = 0;
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The six date fields from the start, the length from start and end.
void TakeWindow(TimeFields& f);
// Every field to its limits (the latest count has none).
void ClampTimeFields(TimeFields& f);
// The mode whose edit the control is; kModeNone for another control.
std::int32_t ModeOfControl(int id);
// Seconds of a latest window: count x unit (seconds, minutes, hours, days,
// months of 31 days) truncated to 32 bits; 0 without a unit.
std::int32_t LatestSeconds(std::int32_t count, std::int32_t unit);
// Start and end by the mode at the moment `now`; a day the month does not
// have gives an invalid start (and end). Without a mode both stay.
void ApplyTimeMode(TimeFields& f, const COleDateTime& now);
// The dialog mode of a curve's start mode (modes below 2 show the moment).
std::int32_t DialogModeOf(std::int32_t startMode);

// --- properties dialog --------------------------------------------------------

enum PropDlgId : int {
  kIdUnit = 1000,
  kIdDecimals = 1001,
  kIdMinimum = 1002,
  kIdMaximum = 1004,
  kIdLineStyle = 1009,
  kIdLineColor = 1010,
  kIdContent = 1048,
  kIdPenList = 1054,
};

// What the properties dialog shows of one pen.
struct PenFields {
  CString content;
  CString unit;
  std::int32_t decimals = 0;
  CString minText;
  CString maxText;
  LOGPEN line{};
};

PenFields FieldsOfPen(const HisCurveItem& pen);
// The pen takes the fields; its content is the content text trimmed, or
// the numbered pen name (pen index + 1) when that is empty.
void StorePenFields(const PenFields& fields, std::int32_t index, HisCurveItem& pen);
CString PenNameFor(const CString& content, std::int32_t index);

}  // namespace curvedlg
