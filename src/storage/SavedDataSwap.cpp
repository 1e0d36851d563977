// The page swap of the stored-data browser: query the next page and move the
// buffered window of rows forward or backward through it.
#include <algorithm>
#include <climits>
#include <optional>

#include "storage/HisQueryValue.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/SavedDataQuery.h"

namespace {

// Adds the browser's time field as a temporary last column for one query and
// takes it off again when the swap ends, whichever way it ends.
class TemporaryTimeColumn {
public:
  TemporaryTimeColumn(std::vector<SaveDataColumn>& columns, const CString& name) : m_columns(columns) {
    SaveDataColumn column;
    column.name = name;
    m_columns.push_back(column);
    m_name = name;
  }
  ~TemporaryTimeColumn() {
    if (!m_columns.empty() && m_columns.back().name == m_name) m_columns.pop_back();
  }
  TemporaryTimeColumn(const TemporaryTimeColumn&) = delete;
  TemporaryTimeColumn& operator=(const TemporaryTimeColumn&) = delete;

private:
  std::vector<SaveDataColumn>& m_columns;
  CString m_name;
};

// The first window reads the whole range; without a capacity it buffers
// nine pages, from four pages before the reference.
constexpr std::int32_t kSwapNoMatchLimit = 1000000;
constexpr std::int64_t kSwapBufferedPages = 9;
constexpr std::int64_t kSwapPagesBefore = 4;

COleDateTime CellDate(const SaveDataRow& row, int column) {
  if (column < 0 || column >= static_cast<int>(row.cells.size())) return COleDateTime();
  return HisVariantToDate(row.cells[static_cast<size_t>(column)]);
}

}  // namespace

void CSavedDataQuery::mfSwapDBToSrcEx() {
  if (configuredTimeName != kHisTimeField && configuredTimeName != kHisAlarmTimeField) {
    LoadRows();
    return;
  }
  std::optional<TemporaryTimeColumn> temporary;
  if (showTime != 0 && !columns.empty() && !range.timeFieldName.IsEmpty()) {
    temporary.emplace(columns, range.timeFieldName);
  }

  // A first window is counted and placed at the reference (RefillAt); a
  // move goes on from the edge times. Neither changes anything when it
  // finds no records.
  if (top == 0) {
    RefillAt();
    return;
  }
  CQueryResult result;
  QueryPage(result);

  CString timeName;
  int kind = 0;
  int timeColumn = -1;
  const bool found = FindTimeColumn(timeName, kind, timeColumn) == 1;
  if (result.IsEmpty() || result[0].IsEmpty() || rowTotal == 0) return;
  if (ShiftRowWindow(result) == 0) return;
  if (found) TakeTimeColumnFormat(kind, timeColumn);
  // Records stored since the window was counted.
  const std::int64_t end = static_cast<std::int64_t>(firstNumber) + static_cast<std::int64_t>(rows.size());
  if (end > rowTotal) rowTotal = static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX));
}

int CSavedDataQuery::RefillAt() {
  if (ComputeRange() == 0) return 0;
  const int timeColumn = TimeFieldColumn();
  if (timeColumn < 0) return 0;
  CString table = tableName;
  table.Trim();
  const bool oldestFirst = order == kOrderOldestFirst;
  auto settingsFor = [&](std::int32_t limit) {
    QuerySettings settings;
    settings.flags = oldestFirst ? QuerySettings::kModeOldestFirst : QuerySettings::kModeNewestFirst;
    settings.noInterval = 1;
    settings.matchCount = 0;
    settings.maxRecords = limit;
    settings.condition.Copy(condition);
    return settings;
  };

  // The whole range in the key order; its time list places the window.
  CStringArray fields;
  CQueryResult all;
  BuildFieldList(fields, all);
  const int timeList = FieldListOfColumn(timeColumn);
  if (timeList < 0 || timeList >= all.GetSize()) return 0;
  QuerySettings whole = settingsFor(kSwapNoMatchLimit);
  RunQuery(table, fields, rangeStart, rangeEnd, all, whole);
  const CQueryValueList& times = all[timeList];
  const std::int32_t total = times.GetCount();
  if (total == 0) return 0;

  const std::int64_t page = std::max<std::int64_t>(1, static_cast<std::int64_t>(gridRows) - 1);
  std::int64_t wanted = referenceNumber;
  if (positionMode == 1) {
    const COleDateTime key = HisVariantToDate(referenceTime);
    wanted = total - 1;
    for (std::int32_t k = 0; k < total; ++k) {
      const COleDateTime t = HisVariantToDate(times.GetAt(k));
      if (oldestFirst ? !(t < key) : !(t > key)) {
        wanted = k;
        break;
      }
    }
  }
  const std::int64_t start = std::clamp<std::int64_t>(wanted - kSwapPagesBefore * page, 0, total - 1);
  const std::int64_t capacity = pageRows > 0 ? pageRows : kSwapBufferedPages * page;
  const int n = static_cast<int>(std::min<std::int64_t>(capacity, total - start));
  // The buffered records only.
  CQueryResult result;
  result.SetSize(all.GetSize());
  for (int list = 0; list < all.GetSize(); ++list) {
    const CQueryValueList& from = all[list];
    for (int k = 0; k < n && start + k < from.GetCount(); ++k)
      result[list].AddTail(from.GetAt(static_cast<int>(start) + k));
  }
  rows.assign(static_cast<size_t>(n), SaveDataRow());
  // Backward numbering from the last filled row: row r gets r + start + 1.
  FillSwapRows(result, rows, 0, n - 1, 0, static_cast<std::int32_t>(start) + n - 1);
  firstNumber = static_cast<std::int32_t>(start);
  rowTotal = total;
  for (int r = 0; r < n; ++r) rows[static_cast<size_t>(r)].index = r;
  NoteEdges(timeColumn);

  CString timeName;
  int kind = 0;
  int column = -1;
  if (FindTimeColumn(timeName, kind, column) == 1 && TakeTimeColumnFormat(kind, column)) {
    firstValue = times.GetHead();
    lastValue = times.GetTail();
  }
  return 1;
}

int CSavedDataQuery::TimeFieldColumn() const {
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].name.CompareNoCase(range.timeFieldName) == 0) return static_cast<int>(c);
  }
  return -1;
}

void CSavedDataQuery::NoteEdges(int timeColumn) {
  if (rows.empty()) return;
  const int rowCount = static_cast<int>(rows.size());
  firstTime = CellDate(rows.front(), timeColumn);
  lastTime = CellDate(rows.back(), timeColumn);
  equalFirstCount = 0;
  for (int r = 1; r < rowCount; ++r) {
    if (CellDate(rows[static_cast<size_t>(r)], timeColumn) == firstTime) ++equalFirstCount;
  }
  equalLastCount = 0;
  for (int r = rowCount - 2; r >= 0; --r) {
    if (CellDate(rows[static_cast<size_t>(r)], timeColumn) == lastTime) ++equalLastCount;
  }
}

int CSavedDataQuery::ShiftRowWindow(const CQueryResult& result) {
  const int n = result.IsEmpty() ? 0 : result[0].GetCount();
  if (n < 1) return 0;
  const int timeColumn = TimeFieldColumn();
  if (timeColumn < 0) return 0;
  if (rows.empty() || top == 0) rows.resize(static_cast<size_t>(n));
  const int rowCount = static_cast<int>(rows.size());

  // The rows to bring in: at most the page's records less the one at the
  // boundary time that the buffer already shows, and fewer than the buffer.
  auto rowsToMove = [&]() {
    int d = bottom - top + 1;
    if (d + 1 > n) d = n - 1;
    return std::clamp(d, 0, rowCount - 1);
  };

  if (top == 0) {
    // The first window: the buffer shows the result from its first record,
    // numbered from 1 whatever the first number was before; rows of an
    // earlier, longer window do not stay behind it.
    FillSwapRows(result, rows, 0, std::min(rowCount, n) - 1, 1, -1);
    firstNumber = 0;
  } else {
    std::vector<SaveDataRow> work = rows;
    if (top >= rowCount - 1) {
      // The view reached the end of the buffer: drop d rows at the front
      // and append the page.
      const int d = rowsToMove();
      for (int k = 0; k < rowCount - d; ++k) work[static_cast<size_t>(k)] = rows[static_cast<size_t>(d + k)];
      mfSwapDBToSrcEx1(result, work, rowCount - d - 1, rowCount - 1, 0, 1);
      firstNumber += d;
    } else if (bottom <= 0 && firstNumber != 0) {
      // The view reached the start: drop d rows at the end and put the page
      // in front.
      const int d = rowsToMove();
      for (int k = 0; k < rowCount - d; ++k) work[static_cast<size_t>(d + k)] = rows[static_cast<size_t>(k)];
      mfSwapDBToSrcEx1(result, work, 0, d, 0, 0);
      firstNumber = std::max(0, firstNumber - d);
    }
    rows.swap(work);
  }

  // Every row's index is its place in the buffer, also after a move.
  for (int r = 0; r < rowCount; ++r) rows[static_cast<size_t>(r)].index = r;
  NoteEdges(timeColumn);
  return 1;
}

void CSavedDataQuery::mfSwapDBToSrcEx1(const CQueryResult& result, std::vector<SaveDataRow>& target, int first,
                                       int last, int /*unused*/, int direction) const {
  FillSwapRows(result, target, first, last, direction, firstNumber);
}

void CSavedDataQuery::FillSwapRows(const CQueryResult& result, std::vector<SaveDataRow>& target, int first, int last,
                                   int direction, std::int32_t number) const {
  const CString caption = HisSequenceCaption();
  int serialColumn = -1;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (!columns[c].name.IsEmpty() && columns[c].name.CompareNoCase(caption) == 0) {
      serialColumn = static_cast<int>(c);
      break;
    }
  }

  // The result list of every column; -1 for none, -2 for the serial column.
  const int columnCount = static_cast<int>(columns.size());
  std::vector<int> listOf(columns.size(), -1);
  int skipped = 0;
  for (int c = 0; c < columnCount; ++c) {
    const SaveDataColumn& column = columns[static_cast<size_t>(c)];
    if (column.name.IsEmpty()) {
      ++skipped;
      continue;
    }
    int list = -1;
    if (c == serialColumn) {
      list = -2;
    } else if (showTime != 0 && column.name == range.timeFieldName) {
      list = result.GetSize() - 1;
    } else if (serialColumn < 0 || c < serialColumn) {
      list = c - skipped;
    } else {
      list = c - 1 - skipped;
    }
    if (list != -2 && (list < 0 || list >= result.GetSize())) list = -1;
    listOf[static_cast<size_t>(c)] = list;
  }

  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(target.size()) - 1);
  const int count = last - first + 1;
  for (int r = first; r <= last; ++r) {
    SaveDataRow& row = target[static_cast<size_t>(r)];
    row.state = 0;
    row.index = r;
    row.cells.assign(columns.size(), COleVariant());
    for (int c = 0; c < columnCount; ++c) {
      const int list = listOf[static_cast<size_t>(c)];
      if (list == -2) {
        std::int32_t serial = 0;
        if (number == -1) {
          serial = r + number + 2;
        } else if (direction == 1) {
          serial = r + number + count;
        } else {
          serial = r + number - count + 2;
        }
        row.cells[static_cast<size_t>(c)] = COleVariant(serial);
      } else if (list >= 0 && r - first < result[list].GetCount()) {
        row.cells[static_cast<size_t>(c)] = result[list].GetAt(r - first);
      }
    }
  }
}
