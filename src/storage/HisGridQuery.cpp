/*
 * Fills a grid's rows from a stored table, either as a page joined to one end of the held rows
 * (QueryHistoryRows) or as a fresh load (QueryGridRows). Both go through LoadRows, which runs
 * QueryPage or QueryAll and then HandOverRows, where the query's lists are mapped to grid columns
 * and each record is passed to a row callback. A page query takes its time bound from the first or
 * last held row, so rows must have been loaded before it. scrollDirection decides at which end
 * rows are taken out, added and cut.
 */
#include "storage/HisGridQuery.h"

#include <algorithm>
#include <limits>

#include "storage/HisQueryValue.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

constexpr std::int32_t kNoMatchLimit = 1000000;
// A page query asks for five pages; the held window keeps at most nine.
constexpr std::int64_t kPagePages = 5;
constexpr std::int64_t kWindowPages = 9;
// Marks a sequence column in the column map; HandOverRows writes the record's number there instead
// of reading a list.
constexpr std::int32_t kSequenceList = CHisGridQuery::kSequenceField;

const char* const kAlarmFields[] = {"VEXO_Time", "VEXO_TimeMS", "TIMES", "TIMESMS", "TIMEE",
                                    "TIMEMS",    "TIMEA",       "TIMEAMS", "ID",    "TYPE",
                                    "VALUE",     "LIMITVALUE",  "STANDVALUE", "ALMNAME", "INFO"};

// Limits are computed in 64 bits, and a product too large for 32 bits stops at the bound instead
// of wrapping.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool IsAlarmTable(const CString& table) { return table.CompareNoCase(kHisAlarmTableName) == 0; }

const COleVariant& CellOf(const std::vector<COleVariant>& row, int column) {
  // Static, because the function returns a reference that must outlive the call.
  static const COleVariant kEmpty;
  return column >= 0 && column < static_cast<int>(row.size()) ? row[static_cast<size_t>(column)] : kEmpty;
}

}  // namespace

int CHisGridQuery::GetTimeRange(COleDateTime& start, COleDateTime& end) const {
  return GetHisTimeRange(range, HisRangeRules::kGridCell, services.data, start, end);
}

// The order built here fixes the list numbers of the result: for a group table 0 is the time, 1
// its milliseconds, and members start at 2. A name that resolves to no group keeps just the two
// time fields.
void CHisGridQuery::BuildFieldList(const CString& table, CStringArray& fields) const {
  fields.RemoveAll();
  if (IsAlarmTable(table)) {
    for (const char* name : kAlarmFields) fields.Add(name);
    return;
  }
  fields.Add(kHisTimeField);
  fields.Add(kHisTimeMsField);
  if (services.data == nullptr) return;
  std::int32_t type = 0;
  const std::int32_t group = services.data->FindDataIdAndType(table, type);
  std::vector<std::int32_t> members;
  if (group < 0 || services.data->GetGroupMembers(group, members) != 0) return;
  for (const std::int32_t member : members) {
    CString name;
    if (services.data->GetNameById(member, name) == 1) fields.Add(name);
  }
}

std::vector<int> CHisGridQuery::BuildColumnMap(const CString& table, const CStringArray& fields) const {
  const CString caption = HisSequenceCaption();
  // Group members follow the two time fields; every field of the alarm table
  // is one of its columns.
  const int firstNamed = IsAlarmTable(table) ? 0 : 2;
  // Starts at 0 for each column, and a name that matches no field keeps that value, which is the
  // time list. Where two fields share a name, the first one wins.
  std::vector<int> map(static_cast<size_t>(columns.GetSize()), 0);
  for (int c = 0; c < columns.GetSize(); ++c) {
    CString name = columns[c];
    name.Trim();
    int list = 0;
    if (name == kHisTimeField) {
      list = 0;
    } else if (name == kHisTimeMsField) {
      list = 1;
    } else if (name.CompareNoCase(caption) == 0) {
      list = kSequenceList;
    } else {
      for (int f = firstNamed; f < fields.GetSize(); ++f) {
        if (name.CompareNoCase(fields[f]) == 0) {
          list = f;
          break;
        }
      }
    }
    map[static_cast<size_t>(c)] = list;
  }
  return map;
}

// Answers false, with the result untouched, when the source is not a stored table or the name is
// blank. Otherwise the result gets one list per field, so its indexes match those of the field
// list.
bool CHisGridQuery::PrepareQuery(const CString& table, CString& trimmed, CStringArray& fields, CQueryResult& result,
                                 COleDateTime& qs, COleDateTime& qe) const {
  if (sourceKind != 0) return false;
  trimmed = table;
  trimmed.Trim();
  if (trimmed.IsEmpty()) return false;
  BuildFieldList(trimmed, fields);
  result.RemoveAll();
  result.SetSize(fields.GetSize());
  qs = COleDateTime();
  qe = COleDateTime();
  // An unknown mode leaves both bounds at the zero date-time.
  GetTimeRange(qs, qe);
  return true;
}

void CHisGridQuery::RunQuery(const CString& table, const CStringArray& fields, const COleDateTime& start,
                             const COleDateTime& end, CQueryResult& result, QuerySettings& settings) const {
  if (services.tables == nullptr) return;
  services.tables->QueryTable(table, fields, start, end, conditionList, result, settings);
}

int CHisGridQuery::QueryPage(const CString& table, CQueryResult& result) {
  CString trimmed;
  CStringArray fields;
  COleDateTime qs;
  COleDateTime qe;
  if (!PrepareQuery(table, trimmed, fields, result, qs, qe)) return 0;

  QuerySettings settings;
  settings.noInterval = 2;
  settings.matchCount = 0;
  equalFirstCount = 0;
  equalLastCount = 0;
  std::int64_t limit = kPagePages * Span();

  int timeColumn = -1;
  for (int c = 0; c < columns.GetSize(); ++c) {
    if (columns[c] == kHisTimeField) {
      timeColumn = c;
      break;
    }
  }
  // The query's bound comes from a held row's time, so without a time column or rows there is
  // nothing to page from; the 0 makes LoadRows stop before handing over rows.
  if (timeColumn < 0 || rows.empty()) return 0;

  const int n = static_cast<int>(rows.size());
  // Both references point into the held rows and must not be used once rows are taken out below;
  // firstTime and lastTime keep the values.
  const COleVariant& firstCell = CellOf(rows.front(), timeColumn);
  const COleVariant& lastCell = CellOf(rows.back(), timeColumn);
  firstTime = HisVariantToDate(firstCell);
  lastTime = HisVariantToDate(lastCell);
  // Counts equal times among all held rows, not just the run at the edge. The two agree as long as
  // the rows are in time order, which the drop below relies on.
  for (int r = 1; r < n; ++r) {
    if (CellOf(rows[static_cast<size_t>(r)], timeColumn) == firstCell) ++equalFirstCount;
  }
  for (int r = n - 2; r >= 0; --r) {
    if (CellOf(rows[static_cast<size_t>(r)], timeColumn) == lastCell) ++equalLastCount;
  }

  // The held rows at the boundary time are fetched again with the page; they
  // come back if the query does not finish.
  const bool forward = scrollDirection == 1;
  // The count leaves out the boundary row itself, hence the one more. Rows ending 10:00, 10:01,
  // 10:01, 10:01 give a count of 2 and a drop of 3.
  const int drop = std::min(n, (forward ? equalLastCount : equalFirstCount) + 1);
  // Makes up for the refetched rows: with a span of 20 and a count of 2 the limit is 102, which
  // covers the three dropped rows and 99 further ones.
  limit += forward ? equalLastCount : equalFirstCount;
  settings.maxRecords = ClampToInt32(limit);
  std::vector<std::vector<COleVariant>> taken;
  if (forward) {
    taken.assign(std::make_move_iterator(rows.end() - drop), std::make_move_iterator(rows.end()));
    rows.erase(rows.end() - drop, rows.end());
  } else {
    taken.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.begin() + drop));
    rows.erase(rows.begin(), rows.begin() + drop);
  }

  if (timeOrder == kOrderOldestFirst) {
    if (forward) {
      qs = lastTime;
      settings.flags = QuerySettings::kModeOldestFirst;
    } else {
      // Reading backwards from the first held time makes the limit keep the records nearest the
      // held rows. They arrive as 10:05, 10:04, 10:03, and AddRecordRow puts each in front of the
      // last, which restores the ascending order.
      qe = firstTime;
      settings.flags = QuerySettings::kModeNewestFirst;
    }
  } else if (timeOrder == kOrderNewestFirst) {
    // The mirror case: the rows run from new to old, so scrolling forward reads on towards older
    // records from the last held time.
    if (forward) {
      qe = lastTime;
      settings.flags = QuerySettings::kModeNewestFirst;
    } else {
      qs = firstTime;
      settings.flags = QuerySettings::kModeOldestFirst;
    }
  }
  if (!condition.IsEmpty()) settings.condition.Copy(condition);

  try {
    RunQuery(trimmed, fields, qs, qe, result, settings);
  } catch (...) {
    if (forward) {
      rows.insert(rows.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    } else {
      rows.insert(rows.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }
    throw;
  }
  return 1;
}

int CHisGridQuery::QueryAll(const CString& table, CQueryResult& result) {
  CString trimmed;
  CStringArray fields;
  COleDateTime qs;
  COleDateTime qe;
  if (!PrepareQuery(table, trimmed, fields, result, qs, qe)) return 0;

  QuerySettings settings;
  const bool records = FirstStatisticsMode() == kStatisticsRecords;
  if (timeOrder == kOrderOldestFirst) {
    settings.flags = QuerySettings::kModeOldestFirst;
  } else if (timeOrder == kOrderNewestFirst) {
    // For plain records the newest must come first, so that the limit cuts off the oldest; the
    // other statistics modes read oldest first under either order.
    settings.flags = records ? QuerySettings::kModeNewestFirst : QuerySettings::kModeOldestFirst;
  }
  settings.noInterval = 2;
  settings.matchCount = 0;
  if (records) {
    // The same size that CutWindow keeps: with a span of 20, 180 rows.
    settings.maxRecords = ClampToInt32(kWindowPages * Span());
    scrollPosition = 0;
    rowOffset = 0;
  } else {
    settings.maxRecords = kNoMatchLimit;
  }
  if (!condition.IsEmpty()) settings.condition.Copy(condition);
  RunQuery(trimmed, fields, qs, qe, result, settings);
  return 1;
}

void CHisGridQuery::HandOverRows(const CQueryResult& result, const CStringArray& fields, Callback callback) {
  CString table = tableName;
  table.Trim();
  const std::vector<int> map = BuildColumnMap(table, fields);
  const int n = columns.GetSize();
  // One row buffer serves all records, so a callback has to copy the cells it wants to keep.
  std::vector<COleVariant> row(static_cast<size_t>(n));
  std::vector<COleVariant> work1(static_cast<size_t>(n));
  std::vector<COleVariant> work2(static_cast<size_t>(n));
  auto hand = [&](std::int32_t record) {
    return callback == Callback::kRecord ? AddRecordRow(record, row.data(), n, work1.data(), work2.data())
                                         : AddQueryRow(record, row.data(), n, work1.data(), work2.data());
  };

  const int records = result.IsEmpty() ? 0 : result[0].GetCount();
  // A true answer means the fold has consumed the whole result, and no record is handed over
  // singly.
  if (callback == Callback::kQuery && records > 0 && FoldQueryResult(result, map, records)) return;
  std::int32_t handed = 0;
  for (int r = 0; r < records; ++r) {
    for (int c = 0; c < n; ++c) {
      const int list = map[static_cast<size_t>(c)];
      COleVariant& cell = row[static_cast<size_t>(c)];
      if (list == kSequenceList) {
        CString text;
        text.Format("%d", r);
        cell = COleVariant(text);
      } else if (list < result.GetSize() && r < result[list].GetCount()) {
        cell = result[list].GetAt(r);
      } else {
        // Without this a list shorter than the first would leave the previous record's value in
        // the reused buffer.
        cell.Clear();
      }
    }
    ++handed;
    if (!hand(r)) break;
  }
  // Closes the run with the negated count: three records give calls with 0, 1, 2 and then -3. It
  // also follows an early stop, and is left out for an empty result, where it would look like
  // record 0.
  if (handed > 0) hand(-handed);
}

void CHisGridQuery::LoadRows(Callback callback) {
  CQueryResult result;
  const int ran = callback == Callback::kRecord ? QueryPage(tableName, result) : QueryAll(tableName, result);
  if (ran == 0) return;
  CString table = tableName;
  table.Trim();
  CStringArray fields;
  // Must give the same order as the list the query was run with, because the column map turns
  // these positions into list numbers.
  BuildFieldList(table, fields);
  HandOverRows(result, fields, callback);
}

void CHisGridQuery::CutWindow() {
  const std::int64_t limit = std::max<std::int64_t>(0, kWindowPages * Span());
  const std::int64_t held = static_cast<std::int64_t>(rows.size());
  if (held <= limit) return;
  const std::int64_t excess = held - limit;
  // New rows went in at the front, so the surplus leaves at the far end. With a limit of 180 and
  // 200 rows held, 20 go and rowOffset shifts by 20.
  if (scrollDirection == 0) {
    rows.erase(rows.end() - excess, rows.end());
    rowOffset = ClampToInt32(static_cast<std::int64_t>(rowOffset) - excess);
  } else {
    rows.erase(rows.begin(), rows.begin() + excess);
    rowOffset = ClampToInt32(static_cast<std::int64_t>(rowOffset) + excess);
  }
}

void CHisGridQuery::QueryHistoryRows() {
  if (storageMode == kStorageModeRecords && columns.GetSize() >= 1) LoadRows(Callback::kRecord);
  CutWindow();
}

void CHisGridQuery::QueryGridRows(std::int32_t areaFirstRow, std::int32_t areaFirstColumn, std::int32_t areaLastRow,
                                  std::int32_t areaLastColumn) {
  // Cleared before the checks, so a grid that is not in record mode or has no columns ends up
  // empty.
  ClearRows();
  firstRow = areaFirstRow;
  firstColumn = areaFirstColumn;
  lastRow = areaLastRow;
  lastColumn = areaLastColumn;
  if (storageMode != kStorageModeRecords || columns.IsEmpty()) return;
  LoadRows(Callback::kQuery);
}

bool CHisGridQuery::AddRecordRow(std::int32_t record, const COleVariant* row, std::int32_t count,
                                 COleVariant* /*work1*/, COleVariant* /*work2*/) {
  // Negative numbers are the closing call of HandOverRows, which carries no new record; answering
  // true adds nothing.
  if (record < 0 || row == nullptr || count < 0) return true;
  std::vector<COleVariant> copy(row, row + count);
  if (scrollDirection == 0) {
    rows.insert(rows.begin(), std::move(copy));
  } else {
    rows.push_back(std::move(copy));
  }
  return true;
}

bool CHisGridQuery::AddQueryRow(std::int32_t record, const COleVariant* row, std::int32_t count,
                                COleVariant* /*work1*/, COleVariant* /*work2*/) {
  // In the other statistics modes single records are not kept as rows.
  if (FirstStatisticsMode() != kStatisticsRecords) return true;
  if (record < 0 || row == nullptr || count < 0) return true;
  rows.emplace_back(row, row + count);
  return true;
}

// False tells HandOverRows that nothing was folded, so it goes on to hand over the records one by
// one.
bool CHisGridQuery::FoldQueryResult(const CQueryResult&, const std::vector<int>&, std::int32_t) { return false; }

void CHisGridQuery::ClearRows() { rows.clear(); }
