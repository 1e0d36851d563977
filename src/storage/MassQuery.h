// CMassQuery: one running time-range query of a mass-storage table. It holds
// what the table, its files and their pages share while they look for
// records: the range, the caller's settings and result lists, the table's
// columns, which column fills which result list, and the scratch space for
// decoding a record and for the rows a page collects before it delivers them
// in the mode's order. Built once per query, so the record loop allocates
// nothing of its own beyond the values it delivers.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"

struct CMassColumns;
struct QuerySettings;
class CQueryResult;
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

  // Tests one record (its bytes without the length word) and, when it
  // matches, delivers it: to the result lists, or with intoPage to the rows
  // the current page keeps for sorted delivery. lastAccepted is the time of
  // the record accepted before (the page's start time for its first record).
  bool MatchRecord(const BYTE* record, std::int32_t length, COleDateTime& lastAccepted, bool intoPage);

  // Sorted delivery of one page: BeginPage empties the page's rows;
  // DeliverPage hands them to the result lists in the mode's order until the
  // record limit is reached, counting each delivered row in the match count.
  void BeginPage();
  void DeliverPage();

  // The decoded row of the last matched record, one value per column.
  const std::vector<COleVariant>& Row() const { return m_row; }

private:
  // Fills m_row from the record (at least its 8 bytes of time); values that
  // the record is too short for stay empty.
  void DecodeRow(const BYTE* record, std::int32_t length, const COleDateTime& time, std::int32_t ms);
  bool PassesCondition();
  void Deliver(bool intoPage);

  COleDateTime m_start;
  COleDateTime m_end;
  CQueryResult& m_result;
  QuerySettings& m_settings;
  const CMassColumns& m_columns;
  IMassDataCentre* m_dataCentre;
  // Per result list: the column that fills it, -1 when its field has none.
  std::vector<int> m_listColumn;
  // Per column: the last result list it fills, -1 for none.
  std::vector<int> m_lastListOfColumn;
  std::vector<COleVariant> m_row;
  // Sorted delivery: per result list the values of the page's matched rows.
  std::vector<std::vector<COleVariant>> m_pageValues;
  int m_pageRows = 0;
  CMassTimeCache m_times;
};

// A record time (seconds since 1970) as a local date-time.
COleDateTime MassTimeToDate(std::int32_t seconds);
