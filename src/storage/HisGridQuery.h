// CHisGridQuery: the storage side of a history table cell that lists stored
// records (storage mode 4). It holds the cell's binding (table, columns,
// statistics modes, time range, order, condition), the rows it holds and
// their window, and carries out its two loads: the whole range when the cell
// is filled anew, and a page before or after the held rows when the cell
// scrolls beyond them. Each record is handed to the cell as a row of values
// through the row callbacks, which the history table's cell overrides where
// it keeps statistics.
//
// Each query runs with a settings value of its own. Rows that the page query
// takes off the window to fetch them again are put back when the query
// fails with an exception.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/HisQuerySource.h"
#include "storage/HisQueryTime.h"

class CQueryResult;
struct QuerySettings;

class CHisGridQuery {
public:
  static constexpr std::int32_t kStorageModeRecords = 4;
  static constexpr std::int32_t kStatisticsRecords = 7;
  static constexpr std::int32_t kOrderOldestFirst = 0, kOrderNewestFirst = 1;
  // The column-map entry of a column that shows the record's number.
  static constexpr int kSequenceField = -1;

  CHisGridQuery() = default;
  virtual ~CHisGridQuery() = default;
  CHisGridQuery(const CHisGridQuery&) = default;
  CHisGridQuery& operator=(const CHisGridQuery&) = default;

  // 1 with the configured range (modes 0 to 3; mode 1 ends at now); 0 for
  // an unknown range mode or period kind.
  int GetTimeRange(COleDateTime& start, COleDateTime& end) const;
  // The page after (scroll direction 1) or before the held rows: the held
  // rows at the boundary time are taken off and fetched again with up to
  // 5 x span new records. 1 when the query ran; 0 without a stored table,
  // a table name, a "VEXO_Time" column or held rows.
  int QueryPage(const CString& table, CQueryResult& result);
  // The whole range: up to 9 x span records (raw records) or all of them
  // (statistics). 1 when the query ran; 0 without a stored table or name.
  int QueryAll(const CString& table, CQueryResult& result);
  // The cell scrolls beyond its held rows: a page query handed over through
  // AddRecordRow, then the window cut back to 9 x span rows.
  void QueryHistoryRows();
  // The cell is filled anew for the given area: ClearRows, then the whole
  // range handed over through AddQueryRow.
  void QueryGridRows(std::int32_t areaFirstRow, std::int32_t areaFirstColumn, std::int32_t areaLastRow,
                     std::int32_t areaLastColumn);

  // --- row callbacks (one call per record r >= 0, then one with -count) ---
  // Keeps a copy of the row: in front of the held rows when scrolling
  // backward, after them otherwise. Always true.
  virtual bool AddRecordRow(std::int32_t record, const COleVariant* row, std::int32_t count, COleVariant* work1,
                            COleVariant* work2);
  // Raw records (first statistics mode 7): appends a copy of the row. The
  // statistics modes are folded by the history table's cell, which
  // overrides this; here they keep no rows. Always true.
  virtual bool AddQueryRow(std::int32_t record, const COleVariant* row, std::int32_t count, COleVariant* work1,
                           COleVariant* work2);
  // Deletes every held row.
  virtual void ClearRows();
  // The whole-range result folded field by field in one pass over each
  // list, in place of one AddQueryRow call per record and the final one:
  // lists[c] is the result list of column c (kSequenceField: the record's
  // number as text), records the records delivered (at least 1). True when
  // it folded; false (the default) hands every record over instead.
  virtual bool FoldQueryResult(const CQueryResult& result, const std::vector<int>& lists, std::int32_t records);

  // Rows of the cell's area (last row - first row + 1).
  std::int32_t Span() const { return lastRow - firstRow + 1; }
  std::int32_t FirstStatisticsMode() const { return statisticsModes.empty() ? 0 : statisticsModes.front(); }

  // --- state --------------------------------------------------------------------
  HisQueryServices services;

  // 0 for a stored table.
  std::int32_t sourceKind = 0;
  // A data group's table, or "VEXO_ALARM".
  CString tableName;
  std::int32_t storageMode = kStorageModeRecords;
  CStringArray columns;
  std::vector<std::int32_t> statisticsModes{kStatisticsRecords};
  // The held rows, one value per column.
  std::vector<std::vector<COleVariant>> rows;
  std::int32_t firstRow = 0;
  std::int32_t firstColumn = 0;
  std::int32_t lastRow = 0;
  std::int32_t lastColumn = 0;
  std::int32_t scrollPosition = 0;
  std::int32_t rowOffset = 0;
  // 1 when the user last scrolled forward, 0 backward.
  std::uint8_t scrollDirection = 1;
  COleDateTime firstTime;
  COleDateTime lastTime;
  std::int32_t equalFirstCount = 0;
  std::int32_t equalLastCount = 0;
  std::int32_t timeOrder = kOrderOldestFirst;
  CByteArray condition;
  HisQueryConditionList conditionList;
  // The time range; mode 4 is not one of the cell's.
  HisTimeRangeSettings range;

private:
  enum class Callback { kRecord, kQuery };

  // Checks the source and the table name, builds the field list, the result
  // lists and the time range (zero bounds for an unknown mode). False when
  // the cell has no stored table or table name.
  bool PrepareQuery(const CString& table, CString& trimmed, CStringArray& fields, CQueryResult& result,
                    COleDateTime& qs, COleDateTime& qe) const;
  void BuildFieldList(const CString& table, CStringArray& fields) const;
  // Per column: the result list it shows, or -1 for the sequence.
  std::vector<int> BuildColumnMap(const CString& table, const CStringArray& fields) const;
  void RunQuery(const CString& table, const CStringArray& fields, const COleDateTime& start,
                const COleDateTime& end, CQueryResult& result, QuerySettings& settings) const;
  // Hands every record of the result to the callback, then -count.
  void HandOverRows(const CQueryResult& result, const CStringArray& fields, Callback callback);
  void LoadRows(Callback callback);
  void CutWindow();
};
