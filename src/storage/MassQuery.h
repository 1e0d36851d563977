// CMassQuery: one running time-range query of a mass-storage table. It holds
// what the table and its files share while they look for records: the range,
// the caller's settings and result lists, which of the table's columns
// fills which result list, and the scratch space for the rows a page matches
// before it delivers them in the mode's order. It works on files decoded
// into typed columns (CMassDecodedFile) and hands their values to the result
// lists as plain numbers; a row of variants is made only for a condition or
// a filter object that asks for the row. Built once per query, so the record
// loop allocates nothing of its own beyond the values it delivers.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/MassDecodedFile.h"
#include "storage/StoredTime.h"

struct CMassColumns;
struct QuerySettings;
class CQueryResult;
class CQueryValueList;
class CStringArray;
class IMassDataCentre;

// Local date-times of record times with the zone's conversion done about
// once an hour: in a stretch of up to an hour within one local day whose
// two ends convert exactly that far apart (no change of offset, no leap
// second in between), the times inside follow by arithmetic and come out
// as the conversion gives them. Other stretches are converted time by time.
class CMassTimeCache {
public:
  COleDateTime ToDate(std::int32_t seconds);
  // The same date-time's day count, the value ToDate's date holds.
  DATE ToDateValue(std::int32_t seconds);

private:
  void Fill(std::int64_t seconds);

  bool m_filled = false;
  bool m_linear = false;
  std::int64_t m_start = 0;
  std::int64_t m_length = 0;
  int m_year = 0;
  int m_month = 0;
  int m_day = 0;
  std::int64_t m_startSecondOfDay = 0;
  // The day count of the stretch's local day at midnight.
  DATE m_dayValue = 0.0;
};

class CMassQuery {
public:
  CMassQuery(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
             CQueryResult& result, QuerySettings& settings, const CMassColumns& columns,
             IMassDataCentre* dataCentre);

  const COleDateTime& Start() const { return m_start; }
  const COleDateTime& End() const { return m_end; }
  QuerySettings& Settings() { return m_settings; }
  const QuerySettings& Settings() const { return m_settings; }
  bool HasResultLists() const;
  bool LimitReached() const;
  // Whether a stored span (its earliest and latest record times, seconds
  // since 1970) may hold a record of the range. The span is compared as the
  // instants it holds, never as local date-times: a span that starts in the
  // first pass of a repeated hour and ends in the second would seem to end
  // before it starts.
  bool SpanMayHold(std::int32_t earliest, std::int32_t latest) const {
    return StoredSeconds(latest) >= m_firstInstant && StoredSeconds(earliest) <= m_lastInstant;
  }

  // Queries the pages of a decoded file whose span overlaps the range, the
  // newest first when the mode scans so, until the record limit is reached:
  // the number of records matched.
  std::int32_t SeekFile(const CMassDecodedFile& file);

  // The row of the last record a condition or filter object looked at, one
  // value per column.
  const std::vector<COleVariant>& Row() const { return m_row; }

private:
  // One page: its records are tested in file order (the first time
  // accepted is the start), the matches delivered in the mode's order.
  std::int32_t SeekPage(const CMassDecodedFile& file, const CMassDecodedFile::Page& page);
  // The tests after the time tests, on the row of record `row`.
  bool PassesRowTests(const CMassDecodedFile& file, std::int32_t row, double date);
  void FillRow(const CMassDecodedFile& file, std::int32_t row, double date);
  bool PassesCondition();
  // Delivers the first `count` of the page's matches (m_rows, m_dates), in
  // file order or backwards, at the tail of the lists or at their head.
  void Deliver(const CMassDecodedFile& file, int count, bool backwards, bool atHead);
  void DeliverList(const CMassDecodedFile& file, CQueryValueList& list, int column, int count, bool backwards,
                   bool atHead);

  COleDateTime m_start;
  COleDateTime m_end;
  // The instants whose local date-times may lie in the range: a local time
  // of a repeated hour stands for both of its instants.
  std::int64_t m_firstInstant = 0;
  std::int64_t m_lastInstant = 0;
  CQueryResult& m_result;
  QuerySettings& m_settings;
  IMassDataCentre* m_dataCentre;
  // Per result list: the column that fills it, -1 when its field has none.
  std::vector<int> m_listColumn;
  std::vector<COleVariant> m_row;
  // The page's matched records and their date-times.
  std::vector<std::int32_t> m_rows;
  std::vector<double> m_dates;
  // Scratch for the values of one list when they are not one run of a
  // decoded array.
  std::vector<float> m_floats;
  std::vector<std::int32_t> m_longs;
  CMassTimeCache m_times;
};

// A record time (seconds since 1970, unsigned: see StoredTime.h) as a local
// date-time.
COleDateTime MassTimeToDate(std::int32_t seconds);
// The first instant (seconds since 1970) that can show a local date-time
// at or after `start`, and the last that can show one at or before `end`:
// every instant whose local date-time lies in [start, end] lies between
// them. Where the zone's offset changes nearby, the bounds take the offset
// that widens them, so that both instants of a repeated local time are in.
void MassRangeInstants(const COleDateTime& start, const COleDateTime& end, std::int64_t& first,
                       std::int64_t& last);
