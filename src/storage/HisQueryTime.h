// The time range that a stored-data browser or a history table cell is
// configured for, and the date helpers of the history clients.
//
// A range is computed at the moment of the query from the process clock
// (COleDateTime::GetCurrentTime, so tests fix "now" with a fake clock):
//   mode 0  no range;
//   mode 1  the last N minutes;
//   mode 2  a calendar period (today, this month, this week, yesterday, last
//           month, last week), shifted by an offset;
//   mode 3  the texts of two string data objects, read as dates;
//   mode 4  (browser only) from a fixed moment on.
// Bounds that are not set become 1971-01-01 00:00:00 and 3000-01-01 00:00:00.
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/OleDateTime.h"

class COleVariant;
class IHisDataSource;

struct HisTimeRangeSettings {
  // Range modes and period kinds.
  enum : std::int32_t { kModeNone = 0, kModeLastMinutes = 1, kModePeriod = 2, kModeObjects = 3, kModeFixedStart = 4 };
  enum : std::int32_t {
    kToday = 0, kThisMonth = 1, kThisWeek = 2, kYesterday = 3, kLastMonth = 4, kLastWeek = 5
  };

  // The record time field; when empty there is no range at all.
  CString timeFieldName;
  std::int32_t rangeMode = kModeNone;
  // Mode 1: the length of the range.
  std::int32_t minutes = 0;
  // Mode 2: the period and its shift (hours for today, this week, yesterday
  // and last week; days for this month and last month).
  std::int32_t periodKind = kToday;
  std::int32_t periodOffset = 0;
  // Mode 3: names of the string objects whose texts give the end and the start.
  CString endObjectName;
  CString startObjectName;
  // Mode 4: year, month, day, hour, minute, second of the start.
  std::int32_t fixedStart[6] = {0, 0, 0, 0, 0, 0};
};

// The two users of the computation differ in two points.
enum class HisRangeRules {
  kBrowser,   // modes 0 to 4; mode 1 ends one second before now
  kGridCell,  // modes 0 to 3 (4 is unknown); mode 1 ends at now
};

// 1 with the range in start and end; 0 for an unknown range mode or period
// kind, with start and end untouched. data may be null (mode 3 then finds
// no object).
int GetHisTimeRange(const HisTimeRangeSettings& settings, HisRangeRules rules, IHisDataSource* data,
                    COleDateTime& start, COleDateTime& end);

// The bounds of a range that is not set.
COleDateTime HisRangeStartDefault();  // 1971-01-01 00:00:00
COleDateTime HisRangeEndDefault();    // 3000-01-01 00:00:00

// Reads a date with an optional time of day: year, month and day separated
// by '-', '/' or '.', then optionally blanks (or 'T') and hh:mm or hh:mm:ss;
// blanks around the whole are allowed. False, with out untouched, for any
// other text or a date that does not exist.
bool ParseHisDateText(const CString& text, COleDateTime& out);

// A cell value as a date-time: a date as it is, a number as its day count, a
// text through ParseHisDateText; anything else (and an empty value) is the
// zero date-time 1899-12-30 00:00:00.
COleDateTime HisVariantToDate(const COleVariant& value);

// The value moved to the nearest whole second (so that computed bounds match
// stored record times exactly); a value that is not valid stays as it is.
COleDateTime HisRoundToSecond(const COleDateTime& value);
