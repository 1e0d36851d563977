// CSavedDataQuery: the storage side of the stored-data browser, the display
// object that shows the records of one stored table (a data group's table or
// the alarm table) as rows of a grid. It holds the browser's query state (its
// columns, its time range, its paging and its row buffer) and carries out
// the browser's reads: the time range, the query of the whole range, the
// query of one page, the full load into the row buffer and the page swap
// that moves the buffered window forward or backward. The browser object
// holds one of these; drawing, scrolling and the range dialog are its own.
//
// Every query runs with a settings value of its own (QuerySettings), built
// from the defaults; nothing the browser sets reaches another query. State
// of the browser that a read changes only for the time of its query (the
// temporary time column of the page swap) is put back on every path, an
// exception included.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/HisQuerySource.h"
#include "storage/HisQueryTime.h"

class CQueryResult;

// A column of the browser: its name (the field it shows), its kind (10 a
// date-time; 2 and 1 also carry times) and its four format texts: the
// display pattern, the on text (shown in place of a text value when it is
// not empty), the off text and the number format. The browser's own fields
// (width, alignment, caption, unit, note and the output of the selected
// record) travel with it.
struct SaveDataColumn {
  enum : int { kPattern = 0, kOnText = 1, kOffText = 2, kNumberFormat = 3 };

  // Sets the number format and the on and off texts from the pattern:
  // "d | s" gives "%.df" and min(s, 10) + 1 blanks; a pattern without a
  // bar, or with an empty side, "%g "; two other texts are the on and off
  // texts with an empty number format.
  void DeriveFormat();

  CString& Pattern() { return formats[kPattern]; }
  const CString& Pattern() const { return formats[kPattern]; }
  const CString& OnText() const { return formats[kOnText]; }
  const CString& OffText() const { return formats[kOffText]; }
  const CString& NumberFormat() const { return formats[kNumberFormat]; }

  std::int32_t width = 0;
  std::int32_t alignment = 0;
  CString name;
  std::int16_t kind = 0;
  CString caption;
  CString unit;
  CString note;
  // 1 integer, 2 float, 3 text; the data id -1 writes nothing.
  std::int32_t outputType = 0;
  std::int32_t outputId = -1;
  CString formats[4];
};

// A buffered row: its index in the buffer, its state (0 once filled) and one
// cell per column.
struct SaveDataRow {
  std::int32_t index = 0;
  std::int32_t state = 0;
  std::vector<COleVariant> cells;
};

class CSavedDataQuery {
public:
  // Page commands and orders.
  static constexpr std::int32_t kPagePrevious1 = 5, kPagePrevious2 = 6, kPageNext1 = 7, kPageNext2 = 8;
  static constexpr std::int32_t kOrderOldestFirst = 0, kOrderNewestFirst = 1;

  CSavedDataQuery() = default;

  // --- the time range (modes 0 to 4) -----------------------------------------
  // 1 with the configured range; 0 for an unknown mode or period kind (start
  // and end untouched).
  int GetTimeRange(COleDateTime& start, COleDateTime& end) const;
  // While the row buffer holds rows the range computed for its first window
  // is kept (1); otherwise the range is computed anew into range start and
  // range end (GetTimeRange's answer).
  int ComputeRange();

  // --- queries ------------------------------------------------------------------
  // The whole range: one list per field into result. 1 when the query ran
  // (also with no fields, which queries nothing); 0 without a range, a stored
  // table or a table name.
  int QueryAll(CQueryResult& result);
  // One page, continuing after the last or before the first buffered time
  // as the page command says, limited to page rows records; the records at
  // the boundary time that the buffer already holds are trimmed off and
  // page rows becomes the number of new records. The row total is the first
  // window's count (RefillAt); a window moved forward past it (records
  // stored since) raises it. 1 when the query ran, 0 without a range.
  int QueryPage(CQueryResult& result);

  // --- the full load ----------------------------------------------------------
  // Sorts the first min(rows, row total - first number) rows by the time in
  // cell timeColumn (exchanging their cells, not their index and state).
  void SortRows(std::vector<SaveDataRow>& rows, int timeColumn, bool ascending) const;
  // Queries the whole range and buffers up to nine pages of it around the
  // reference record or time, with sequence numbers, the alarm-kind texts of
  // the alarm table and the first and last time values.
  void LoadRows();

  // --- the page swap ----------------------------------------------------------
  // The browser asks for its next window of rows (a full load unless the
  // configured time name is "VEXO_Time" or "TIMES").
  void mfSwapDBToSrcEx();
  // Arranges a page result in the row buffer: the first window, a window
  // moved forward (view at the end of the buffer) or backward (view at its
  // start). 1 when rows were arranged; 0 for an empty result or without a
  // time column.
  int ShiftRowWindow(const CQueryResult& result);
  // The first window of the page swap: the whole range is read (the row
  // total is the range's count, not the buffer's), and up to page rows
  // records (nine pages when it is 0) are buffered from four pages before
  // the reference record (position mode 0) or before the first record at or
  // past the reference time in the key order (mode 1); the first number is
  // the first buffered record's, the first and last time values those of
  // the range. 1 when rows were buffered; 0 (nothing changed) for an empty
  // range or without a time column.
  int RefillAt();
  // Fills rows first..last of rows from the result, values in list order,
  // with sequence numbers for the direction (1 forward, 0 backward).
  void mfSwapDBToSrcEx1(const CQueryResult& result, std::vector<SaveDataRow>& rows, int first, int last,
                        int unused, int direction) const;

  // --- columns ----------------------------------------------------------------
  // 1 with the name, kind and index of the column that carries the record
  // time: the configured time name, else the time field name (neither
  // matching the sequence column), else the first named column of kind 10.
  // 0 with an empty name, kind 0 and index -1 when there is none.
  int FindTimeColumn(CString& name, int& kind, int& index) const;

  // --- state --------------------------------------------------------------------
  HisQueryServices services;

  std::vector<SaveDataColumn> columns;
  // The configured range; its time field name is the browser's time field.
  HisTimeRangeSettings range;
  COleDateTime rangeStart;
  COleDateTime rangeEnd;
  // 0 for a stored table; other sources are not queried here.
  std::int32_t sourceKind = 0;
  CString tableName;
  // Compiled record condition, applied by the page query only.
  CByteArray condition;
  HisQueryConditionList conditionList;

  std::int32_t pageCommand = 0;
  std::int32_t order = kOrderOldestFirst;
  // The record limit of the page query; afterwards the number of its records.
  std::int32_t pageRows = 0;
  // 1 when the browser pages forward, 0 backward.
  std::int32_t pageDirection = 1;
  std::int32_t rowTotal = 0;
  // Number (0-based) of the record in the first buffered row; -1 unknown.
  std::int32_t firstNumber = -1;
  // Rows of the browser's grid; a page holds grid rows - 1 records.
  std::int32_t gridRows = 0;
  // How the full load places its window: 0 by reference number, 1 by time.
  std::int32_t positionMode = 0;
  std::int32_t referenceNumber = 0;
  // The key the full load places its window by: a time, or any value that
  // converts to one.
  COleVariant referenceTime;
  // The column by which the full load sorts and the page swap finds times.
  CString configuredTimeName;
  // The page swap adds the time field to its query when set.
  std::int32_t showTime = 0;

  std::vector<SaveDataRow> rows;
  // Indices of the first and last visible rows of the buffer.
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  // Record times of the first and last buffered rows, and the number of
  // other buffered rows that share each of them.
  COleDateTime firstTime;
  COleDateTime lastTime;
  std::int32_t equalFirstCount = 0;
  std::int32_t equalLastCount = 0;

  // Taken from the time column: its kind and four format texts, and the time
  // values of the first and last records.
  std::int16_t timeColumnKind = 0;
  CString timeTexts[4];
  COleVariant firstValue;
  COleVariant lastValue;

private:
  // The field list (named columns other than the sequence column, in column
  // order) and one empty result list per field.
  void BuildFieldList(CStringArray& fields, CQueryResult& result) const;
  // The result list of the column's field: the named columns with a field
  // that stand before it.
  int FieldListOfColumn(int column) const;
  // Copies kind and format texts of a time column of kind 10, 2 or 1; false
  // for another column.
  bool TakeTimeColumnFormat(int kind, int index);
  // The time value of the first buffered row whose time cell holds one.
  bool FirstBufferedTime(int timeColumn, COleVariant& value) const;
  // Runs the table query (when there is a table source).
  void RunQuery(const CString& table, const CStringArray& fields, const COleDateTime& start,
                const COleDateTime& end, CQueryResult& result, QuerySettings& settings) const;
  void FillBufferedRows(const CQueryResult& result, int first, int count);
  // mfSwapDBToSrcEx1 with the first number the serial numbers count from
  // (-1: from 1).
  void FillSwapRows(const CQueryResult& result, std::vector<SaveDataRow>& target, int first, int last,
                    int direction, std::int32_t number) const;
  void ShowAlarmKinds(int first);
  // The column named by the time field, or -1.
  int TimeFieldColumn() const;
  // The edge times of the buffer and the counts of rows that share them.
  void NoteEdges(int timeColumn);
};
