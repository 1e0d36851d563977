/*
 * Loads stored records for a browser: the time range, the columns and the table name become a
 * query on the table source, and the answer becomes buffered rows. LoadRows queries the whole
 * range, finds the time column, cuts a window of up to nine pages out of the result, fills the
 * rows and sorts them. QueryPage instead reads on from the times at the buffer's edges. A result
 * holds one value list per field in column order, without unnamed and sequence columns, so
 * BuildFieldList, FieldListOfColumn and FillBufferedRows must keep counting columns by the same
 * rule.
 */
#include "storage/SavedDataQuery.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "storage/HisQueryValue.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

constexpr std::int32_t kNoMatchLimit = 1000000;
// The full load keeps nine pages and places the reference record at the
// start of the fifth.
constexpr std::int64_t kBufferedPages = 9;
constexpr std::int64_t kPagesBeforeReference = 4;

constexpr int kMaxTrailingBlanks = 10;

bool IsTimeKind(int kind) { return kind == 10 || kind == 2 || kind == 1; }

// A row too short for the column gives a default date instead of an access past its end, so
// SortRows can compare rows of uneven width.
COleDateTime CellDate(const SaveDataRow& row, int column) {
  if (column < 0 || column >= static_cast<int>(row.cells.size())) return COleDateTime();
  return HisVariantToDate(row.cells[static_cast<size_t>(column)]);
}

// An alarm kind read from a cell; false when the cell holds no number or a
// number that no 32-bit kind can be.
bool CellAlarmKind(const COleVariant& cell, std::int32_t& kind) {
  double number = 0.0;
  CString text;
  COleDateTime date;
  int valueKind = kHisValueNone;
  VariantToValue(cell, number, text, date, valueKind);
  if (valueKind != kHisValueNumber) return false;
  // The bounds lie one outside the 32-bit range and are excluded, because the cast cuts off the
  // fraction: 2147483647.5 still becomes 2147483647. Written as a negated test, it also catches
  // NaN, which fails both comparisons.
  if (!(number > -2147483649.0 && number < 2147483648.0)) {
    kind = -1;  // shows the empty text
    return true;
  }
  kind = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

void SaveDataColumn::DeriveFormat() {
  // All three start as copies of the pattern and the branches below replace what they can derive;
  // without a usable bar the on and off texts stay the whole pattern.
  formats[kNumberFormat] = formats[kOnText] = formats[kOffText] = formats[kPattern];
  const CString& pattern = formats[kPattern];
  const int bar = pattern.Find('|');
  if (bar < 0) {
    formats[kNumberFormat] = "%g ";
    return;
  }
  CString left = pattern.Left(bar);
  CString right = pattern.Mid(bar + 1);
  left.Trim();
  right.Trim();
  if (left.IsEmpty() || right.IsEmpty()) {
    formats[kNumberFormat] = "%g ";
    return;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Two digits at the start of the halves mean decimals and trailing blanks; otherwise the halves
  // are the on and off texts. Only the first characters are tested.
  if (isDigit(left[0]) && isDigit(right[0])) {
    const int decimals = std::atoi(left.c_str());
    const int blanks = std::min(std::atoi(right.c_str()), kMaxTrailingBlanks);
    CString format;
    format.Format("%%.%df", decimals);
    // One blank more than the pattern asks for: "2|3" gives "%.2f" followed by four blanks, and
    // "2|50" is capped at ten and gives eleven.
    formats[kNumberFormat] = format + CString(std::string(static_cast<size_t>(blanks) + 1, ' ').c_str());
    return;
  }
  formats[kOnText] = left;
  formats[kOffText] = right;
  formats[kNumberFormat].Empty();
}

int CSavedDataQuery::GetTimeRange(COleDateTime& start, COleDateTime& end) const {
  return GetHisTimeRange(range, HisRangeRules::kBrowser, services.data, start, end);
}

int CSavedDataQuery::ComputeRange() {
  // With rows in the buffer the stored range is used again, so that successive pages move within
  // the same bounds; only an empty buffer has it worked out anew.
  if (!rows.empty()) return 1;
  return GetTimeRange(rangeStart, rangeEnd);
}

// Sizes the result to match the fields, list i for field i. A name that stands in two columns is
// asked for twice and has two lists, which keeps the counting by position right.
void CSavedDataQuery::BuildFieldList(CStringArray& fields, CQueryResult& result) const {
  const CString caption = HisSequenceCaption();
  fields.RemoveAll();
  for (const SaveDataColumn& column : columns) {
    if (column.name.IsEmpty() || column.name == caption) continue;
    fields.Add(column.name);
  }
  result.RemoveAll();
  result.SetSize(fields.GetSize());
}

// Counts the columns before this one that own a list. With a sequence column, Time and Value in
// that order, column 2 gives list 1.
int CSavedDataQuery::FieldListOfColumn(int column) const {
  const CString caption = HisSequenceCaption();
  int list = 0;
  for (int i = 0; i < column && i < static_cast<int>(columns.size()); ++i) {
    const CString& name = columns[static_cast<size_t>(i)].name;
    if (!name.IsEmpty() && name != caption) ++list;
  }
  return list;
}

void CSavedDataQuery::RunQuery(const CString& table, const CStringArray& fields, const COleDateTime& start,
                               const COleDateTime& end, CQueryResult& result, QuerySettings& settings) const {
  // Without a source the lists stay empty and matchCount keeps the 0 the callers have set.
  if (services.tables == nullptr) return;
  services.tables->QueryTable(table, fields, start, end, conditionList, result, settings);
}

int CSavedDataQuery::QueryAll(CQueryResult& result) {
  COleDateTime start;
  COleDateTime end;
  if (GetTimeRange(start, end) == 0) return 0;
  if (sourceKind != 0) return 0;
  CString table = tableName;
  table.Trim();
  if (table.IsEmpty()) return 0;

  CStringArray fields;
  BuildFieldList(fields, result);
  QuerySettings settings;
  // Oldest first is asked for whatever the display order is; LoadRows sorts its window afterwards.
  settings.flags = QuerySettings::kModeOldestFirst;
  settings.noInterval = 1;
  settings.matchCount = 0;
  settings.maxRecords = kNoMatchLimit;
  // The browser's condition applies to its pages only.
  if (!fields.IsEmpty()) RunQuery(table, fields, start, end, result, settings);
  return 1;
}

int CSavedDataQuery::QueryPage(CQueryResult& result) {
  if (ComputeRange() == 0) return 0;
  COleDateTime qs = rangeStart;
  COleDateTime qe = rangeEnd;
  CStringArray fields;
  BuildFieldList(fields, result);

  QuerySettings settings;
  if (pageCommand == kPageNext1 || pageCommand == kPageNext2) {
    if (order == kOrderOldestFirst) {
      // The next page starts at the last buffered time itself, not after it, since more records
      // may share that time. The repeated ones are dropped below.
      qs = lastTime;
      settings.flags = QuerySettings::kModeOldestFirst;
    } else {
      qe = lastTime;
      settings.flags = QuerySettings::kModeNewestFirst;
    }
  } else if (pageCommand == kPagePrevious1 || pageCommand == kPagePrevious2) {
    // Going back, the page must hold the records nearest to the buffer and still come in display
    // order. So oldest-first display asks for the newest records up to firstTime, in ascending
    // order, which puts the repeated boundary records at the tail.
    if (order == kOrderOldestFirst) {
      qe = firstTime;
      settings.flags = QuerySettings::kModeNewestAscending;
    } else {
      qs = firstTime;
      settings.flags = QuerySettings::kModeOldestDescending;
    }
  } else if (order == kOrderNewestFirst && pageCommand == 0) {
    settings.flags = QuerySettings::kModeNewestFirst;
  }
  settings.noInterval = 1;
  settings.matchCount = 0;
  settings.maxRecords = pageRows;
  settings.condition.Copy(condition);
  // An edge time used as the end may lie past the range; the page must not reach beyond it.
  if (rangeEnd < qe) qe = rangeEnd;

  CString table = tableName;
  table.Trim();
  RunQuery(table, fields, qs, qe, result, settings);
  // pageRows goes in as the number of rows wanted and comes out as the number found, so it has to
  // be set again before the next page is asked for.
  pageRows = settings.matchCount;

  // The records at the boundary time come back again: keep one of them (the
  // one the buffer's edge row shows) and drop the others.
  const bool forward = pageDirection == 1;
  const int drop = forward ? equalLastCount : equalFirstCount;
  if (drop > 0) {
    // With 20 matches and a drop of 2, pageRows becomes 18 and each list loses two values at the
    // same end, which keeps the lists in step with one another.
    pageRows = std::max(0, pageRows - drop);
    for (int i = 0; i < result.GetSize(); ++i) {
      CQueryValueList& list = result[i];
      for (int k = 0; k < drop && !list.IsEmpty(); ++k) {
        if (forward) {
          list.RemoveHead();
        } else {
          list.RemoveTail();
        }
      }
    }
  }
  return 1;
}

// An exchange sort in place: after pass i, row i holds the earliest remaining time, or the latest
// when descending. The work grows with the square of the row count, which suits a buffer of a few
// pages.
void CSavedDataQuery::SortRows(std::vector<SaveDataRow>& sortRows, int timeColumn, bool ascending) const {
  if (sortRows.empty()) return;
  // Rows past the end of the result are left out; a negative remainder gives n = 0 and nothing is
  // sorted.
  const std::int64_t remaining = static_cast<std::int64_t>(rowTotal) - firstNumber;
  const int n = static_cast<int>(std::max<std::int64_t>(
      0, std::min<std::int64_t>(static_cast<std::int64_t>(sortRows.size()), remaining)));
  const size_t width = sortRows[0].cells.size();
  for (int i = 0; i < n; ++i) {
    COleDateTime t = CellDate(sortRows[static_cast<size_t>(i)], timeColumn);
    for (int j = i + 1; j < n; ++j) {
      const COleDateTime u = CellDate(sortRows[static_cast<size_t>(j)], timeColumn);
      if ((ascending && t > u) || (!ascending && t < u)) {
        // Only the cells change places: state and index stay with the position, while a sequence
        // number in a cell moves along with its record.
        auto& a = sortRows[static_cast<size_t>(i)].cells;
        auto& b = sortRows[static_cast<size_t>(j)].cells;
        const size_t count = std::min({width, a.size(), b.size()});
        std::swap_ranges(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
        // Row i now holds the other record; with the old time the rest of the pass would compare
        // against a row that has moved down.
        t = u;
      }
    }
  }
}

// Tries the configured name, then the field name of the range, then the first named column of kind
// 10. The first two ignore case and pass over the sequence column. On failure the outputs are
// reset, with index -1.
int CSavedDataQuery::FindTimeColumn(CString& name, int& kind, int& index) const {
  const CString caption = HisSequenceCaption();
  auto findNamed = [&](const CString& wanted) -> int {
    if (wanted.IsEmpty()) return -1;
    for (size_t i = 0; i < columns.size(); ++i) {
      const CString& columnName = columns[i].name;
      if (columnName.CompareNoCase(wanted) == 0 && columnName.CompareNoCase(caption) != 0) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  // The list holds copies, so trimming does not alter the members.
  for (CString wanted : {configuredTimeName, range.timeFieldName}) {
    wanted.Trim();
    const int found = findNamed(wanted);
    if (found >= 0) {
      name = wanted;
      kind = columns[static_cast<size_t>(found)].kind;
      index = found;
      return 1;
    }
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    CString trimmed = columns[i].name;
    trimmed.Trim();
    if (columns[i].kind == 10 && !trimmed.IsEmpty()) {
      name = trimmed;
      kind = columns[i].kind;
      index = static_cast<int>(i);
      return 1;
    }
  }
  name.Empty();
  kind = 0;
  index = -1;
  return 0;
}

// A refused column leaves the kind and texts taken earlier in place.
bool CSavedDataQuery::TakeTimeColumnFormat(int kind, int index) {
  if (!IsTimeKind(kind) || index < 0 || index >= static_cast<int>(columns.size())) return false;
  timeColumnKind = static_cast<std::int16_t>(kind);
  for (int i = 0; i < 4; ++i) timeTexts[i] = columns[static_cast<size_t>(index)].formats[i];
  return true;
}

bool CSavedDataQuery::FirstBufferedTime(int timeColumn, COleVariant& value) const {
  if (timeColumn < 0) return false;
  for (const SaveDataRow& row : rows) {
    if (timeColumn < static_cast<int>(row.cells.size()) && !row.cells[static_cast<size_t>(timeColumn)].IsEmpty()) {
      value = row.cells[static_cast<size_t>(timeColumn)];
      return true;
    }
  }
  return false;
}

// The caller must have sized rows to at least the smaller of count and the records left after
// first.
void CSavedDataQuery::FillBufferedRows(const CQueryResult& result, int first, int count) {
  const CString caption = HisSequenceCaption();
  for (int r = 0; r < count && first + r < rowTotal; ++r) {
    SaveDataRow& row = rows[static_cast<size_t>(r)];
    row.state = 0;
    row.index = r;
    row.cells.assign(columns.size(), COleVariant());
    int list = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      const CString& name = columns[c].name;
      if (name.IsEmpty()) continue;
      if (name.CompareNoCase(caption) == 0) {
        // Numbers count from 1 over the whole result: with first = 40, row 0 shows 41 and takes
        // value 40 of each list. A list that ends earlier leaves its cell empty.
        row.cells[c] = COleVariant(static_cast<std::int32_t>(r + first + 1));
      } else if (list < result.GetSize() && first + r < result[list].GetCount()) {
        row.cells[c] = result[list].GetAt(first + r);
      }
      // Every column with a field owns one list, also one that shows numbers.
      if (name != caption) ++list;
    }
  }
}

// Changes the buffered cells, not the result, so it has to run after FillBufferedRows. Other
// tables, and an alarm table without a Type column, are left alone.
void CSavedDataQuery::ShowAlarmKinds(int first) {
  CString table = tableName;
  table.Trim();
  if (table.CompareNoCase(kHisAlarmTableName) != 0) return;
  size_t typeColumn = columns.size();
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].name.CompareNoCase("Type") == 0) {
      typeColumn = c;
      break;
    }
  }
  if (typeColumn == columns.size()) return;
  // The kind texts are shown as they are, not replaced by a format text.
  columns[typeColumn].formats[1].Empty();
  for (size_t r = 0; r < rows.size() && first + static_cast<std::int64_t>(r) < rowTotal; ++r) {
    if (typeColumn >= rows[r].cells.size()) continue;
    COleVariant& cell = rows[r].cells[typeColumn];
    std::int32_t kind = 0;
    if (CellAlarmKind(cell, kind)) cell = COleVariant(HisAlarmKindText(kind));
  }
}

void CSavedDataQuery::LoadRows() {
  // A page is one row less than the grid, so fewer than two rows would give an empty page.
  if (gridRows < 2) return;
  CQueryResult result;
  // The return value is not needed: when QueryAll gives up, the result has no lists and the load
  // ends at the test below.
  QueryAll(result);

  CString timeName;
  int kind = 0;
  int timeColumn = -1;
  const bool found = FindTimeColumn(timeName, kind, timeColumn) == 1;
  const int timeList = found ? FieldListOfColumn(timeColumn) : -1;
  const CQueryValueList* times = (timeList >= 0 && timeList < result.GetSize()) ? &result[timeList] : nullptr;
  const bool timeKind = found && TakeTimeColumnFormat(kind, timeColumn);
  // Taken from the whole result, not from the window, as is lastValue further down.
  if (timeKind && times != nullptr && !times->IsEmpty()) firstValue = times->GetHead();

  if (result.IsEmpty()) return;
  rowTotal = result[0].GetCount();
  if (rowTotal == 0) return;

  const std::int64_t page = static_cast<std::int64_t>(gridRows) - 1;
  const std::int64_t before = kPagesBeforeReference * page;
  std::int64_t f = 0;
  if (positionMode == 0) {
    // With gridRows = 21 a page has 20 rows and 80 go before the reference: record 200 gives f =
    // 120, and record 50 gives 0 instead of -30.
    f = std::clamp<std::int64_t>(static_cast<std::int64_t>(referenceNumber) - before, 0, rowTotal - 1);
  } else if (positionMode == 1 && times != nullptr) {
    const COleDateTime key = HisVariantToDate(referenceTime);
    for (int k = 0; k < times->GetCount(); ++k) {
      const COleDateTime t = HisVariantToDate(times->GetAt(k));
      if ((order == kOrderOldestFirst) ? (t > key) : !(t > key)) {
        // Oldest first with 80 rows before: a first later record at k = 100 gives f = 101 - 80 =
        // 21. At k = 10 the minimum is 11 and f is 0, not negative.
        f = (k + 1) - std::min<std::int64_t>(k + 1, before);
        break;
      }
    }
  }
  firstNumber = static_cast<std::int32_t>(f);
  // With f = 120 and 20 rows a page, 250 records leave 130 rows, and 1000 records are cut to 180.
  const std::int64_t m = std::min<std::int64_t>(rowTotal - f, kBufferedPages * page);
  rows.resize(static_cast<size_t>(m));
  FillBufferedRows(result, firstNumber, static_cast<int>(m));
  ShowAlarmKinds(firstNumber);

  int sortColumn = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].name == configuredTimeName) {
      sortColumn = static_cast<int>(c);
      break;
    }
  }
  // SortRows limits itself by rowTotal and firstNumber, so both must be set by now.
  SortRows(rows, sortColumn, order == kOrderOldestFirst);

  if (timeKind) {
    TakeTimeColumnFormat(kind, timeColumn);
    if (times != nullptr && !times->IsEmpty()) lastValue = times->GetTail();
    if (firstValue.IsEmpty()) {
      // When the first record carries no time, the first filled time cell of the buffer stands in,
      // and failing that the last value.
      if (FindTimeColumn(timeName, kind, timeColumn) == 1) FirstBufferedTime(timeColumn, firstValue);
      if (firstValue.IsEmpty()) firstValue = lastValue;
    }
  }
}
