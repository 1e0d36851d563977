// The stored-data browser's paging: the decision whether the row cache still
// covers the wanted page, the refresh through the storage query, the page
// texts, the comparison of key values, the output of the selected record to
// data objects, the first and reset updates and the button actions.
#include <algorithm>
#include <cstring>
#include <exception>

#include "os/OleDateTime.h"
#include "script/ScriptValue.h"
#include "storage/HisQueryValue.h"
#include "tables/DrawSaveData.h"
#include "tables/HisCellText.h"
#include "tables/TableData.h"

namespace {

// The cache holds up to nine pages.
constexpr std::int32_t kCachePages = 9;
// The text of the OLE zero date. FillPage cuts it out of the page, so an unset time shows as
// blank.
constexpr const char kZeroDate[] = "1899-12-30 00:00:00";
// The variant type of a null value.
constexpr VARTYPE kVariantNull = 1;

// Scroll actions the decision looks at.
bool IsForwardAction(std::int32_t action) { return action == 7 || action == 8; }
bool IsBackwardAction(std::int32_t action) { return action == 5 || action == 6; }

// True when digits and dots span the whole text. An empty text passes as well, while "-5" does
// not, because the minus sign is not in the set.
bool IsNumericText(const CString& text) {
  return std::strspn(text.c_str(), "1234567890.") == static_cast<size_t>(text.GetLength());
}

template <class T>
std::int32_t Sign(const T& a, const T& b) {
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

void RemoveAll(CString& text, const char* what) {
  const int length = static_cast<int>(std::strlen(what));
  // The search starts again from the front after each cut, so a match formed by joining the two
  // remaining pieces is removed too. Each pass shortens the text, which ends the loop.
  for (int at = text.Find(what); at >= 0; at = text.Find(what)) text = text.Left(at) + text.Mid(at + length);
}

}  // namespace

// Chooses between two ways of paging: for these fields CheckCache works out the window to read
// itself, for others it hands over to LocateInCache.
bool CDrawSaveData::IsTimeSource() const {
  const CString& field = m_query.configuredTimeName;
  return field == kHisTimeField || field == kHisAlarmTimeField;
}

// The -1 is what forces the next read; with it, both cache checks ask for a reload whatever the
// reference number is.
void CDrawSaveData::ClearCache() {
  m_query.rows.clear();
  m_query.rowTotal = 0;
  m_query.firstNumber = -1;
}

// Trims the two stored names in place before the lookup, which is why neither this method nor its
// callers are const. Callers may use the index only after a true result, since it starts at -1.
bool CDrawSaveData::FindTimeColumn(CString& name, std::int32_t& kind, std::int32_t& index) {
  m_query.configuredTimeName.Trim();
  m_query.range.timeFieldName.Trim();
  int k = 0;
  int i = -1;
  const bool found = m_query.FindTimeColumn(name, k, i) == 1;
  kind = k;
  index = i;
  return found;
}

// Returns the position in the cached rows where the page starts, or -1 when rows must be read
// first. In that case it has also written the window to read into top, bottom and pageRows of the
// query, so calling it is not free of side effects.
std::int32_t CDrawSaveData::CheckCache(bool& reload) {
  if (!IsTimeSource()) return LocateInCache(reload);
  CSavedDataQuery& q = m_query;
  reload = true;
  const std::int32_t page = PageRows();
  const std::int32_t n = static_cast<std::int32_t>(q.rows.size());
  const std::int32_t target = q.referenceNumber;
  // A refill places the cache at the target record (mode 0) or key (mode 1).
  auto refill = [&]() {
    // With 20 rows to a page this asks for 180 rows, from 0 to 179.
    q.pageRows = page * kCachePages;
    q.top = 0;
    q.bottom = q.pageRows - 1;
    return -1;
  };
  if (q.positionMode != 0) {
    // The page starts at the first cached record at or past the key; a key
    // outside the cache (records before it or after it not cached) refills.
    const std::int32_t at = KeyInCache();
    // If the very first cached row is already at or past the key and records precede the cache,
    // one of those may be the true first match, so the position cannot be trusted.
    const bool before = at == 0 && q.firstNumber > 0;
    const bool after = at < 0 && q.firstNumber + static_cast<std::int64_t>(n) < q.rowTotal;
    if (q.firstNumber < 0 || before || after) return refill();
    reload = false;
    // The key lies past the last record of the result, so the page starts at the last cached row,
    // or at 0 when there are none.
    return at < 0 ? std::max(n - 1, 0) : at;
  }
  if (q.firstNumber < 0 || target < q.firstNumber) return refill();
  // A cache of less than nine pages is used as it is. If the target lies past its rows, FillPage
  // finds nothing to copy and blanks the page.
  if (n < page * kCachePages) {
    reload = false;
    return target - q.firstNumber;
  }
  // A jump (the last page, a record number) whose page runs past the cache
  // while records follow it, or a step that starts past it, refills there:
  // the cache's end is not the result's.
  const std::int64_t cacheEnd = static_cast<std::int64_t>(q.firstNumber) + n;
  // With 20 rows to a page and records 100 to 279 cached, target 270 needs rows up to 289. That
  // runs past the cache if the result has more than 280 records.
  const bool runsPast = static_cast<std::int64_t>(target) + page > cacheEnd && cacheEnd < q.rowTotal;
  if (target >= cacheEnd || (runsPast && !IsForwardAction(q.pageCommand))) return refill();
  // The same case reached by a forward step reads on from the cache's end. For 180 cached rows and
  // a page of 20, top is 179, bottom is 179 + 90 - 20 = 249, and pageRows is 72 plus
  // equalLastCount.
  if (IsForwardAction(q.pageCommand) && q.firstNumber - 1 + n < target - 1 + page) {
    if (page < q.pageRows || q.firstNumber == 0) {
      q.top = n - 1;
      q.bottom = (n - 1 + n / 2) - page;
      q.pageRows = q.bottom - q.top + 2 + q.equalLastCount;
      q.pageDirection = 1;
      return -1;
    }
    reload = false;
    return target - q.firstNumber;
  }
  // Reads backwards while the target is still cached, as soon as less than a page lies before it.
  // With records 100 to 279 cached, a page of 20 and target 110, top becomes 20 - 90 = -70, bottom
  // 0, and pageRows 72 plus equalFirstCount.
  if (IsBackwardAction(q.pageCommand) && target - page < q.firstNumber && q.firstNumber > 0) {
    q.top = page - n / 2;
    q.bottom = 0;
    q.pageRows = q.bottom - q.top + 2 + q.equalFirstCount;
    q.pageDirection = 0;
    return -1;
  }
  reload = false;
  return target - q.firstNumber;
}

// Unlike CheckCache it sets no window, and it can return a usable position together with a reload
// request. Refresh therefore looks at both results.
std::int32_t CDrawSaveData::LocateInCache(bool& reload) {
  const CSavedDataQuery& q = m_query;
  reload = true;
  if (q.columns.empty()) return 0;
  const std::int32_t page = PageRows();
  const std::int64_t n = static_cast<std::int64_t>(q.rows.size());
  if (q.positionMode == 0) {
    if (q.firstNumber < 0 || q.referenceNumber < q.firstNumber) return -1;
    const std::int64_t end = static_cast<std::int64_t>(q.referenceNumber) + page;
    // Reloads only if the page runs past the cache and the result goes on beyond the page. With
    // 100 rows cached from 0, reference 90 and a page of 20, a total of 500 reloads, while a total
    // of 105 shows the short page.
    reload = q.firstNumber + n < end && end < q.rowTotal;
    return q.referenceNumber - q.firstNumber;
  }
  CString name;
  std::int32_t kind = 0;
  std::int32_t column = -1;
  if (!FindTimeColumn(name, kind, column)) return -1;
  bool earlier = false;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(q.rows.size()); ++i) {
    const std::vector<COleVariant>& cells = q.rows[static_cast<size_t>(i)].cells;
    // A row too short to have the column yields an empty value, which CompareKey ranks before the
    // key.
    const COleVariant value = column < static_cast<std::int32_t>(cells.size()) ? cells[static_cast<size_t>(column)]
                                                                              : COleVariant();
    const std::int32_t order = CompareKey(value, q.referenceTime);
    if (order < 0) {
      earlier = true;
    } else if (order == 0) {
      reload = false;
      return i;
    } else {
      // The key lies within the cache only if some row came before it. With rows at 10:00 and
      // 10:05, the key 10:02 gives row 1 without a reload, but 09:00 gives row 0 with one. This
      // expects rows in ascending order.
      reload = !earlier;
      return i;
    }
  }
  return 0;
}

std::int32_t CDrawSaveData::KeyInCache() {
  CSavedDataQuery& q = m_query;
  CString name;
  std::int32_t kind = 0;
  std::int32_t column = -1;
  if (!FindTimeColumn(name, kind, column)) column = -1;
  // The rows carry the record time in the time column, or after the column
  // values when the query added it.
  const bool newestFirst = q.order == CSavedDataQuery::kOrderNewestFirst;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(q.rows.size()); ++i) {
    const std::vector<COleVariant>& cells = q.rows[static_cast<size_t>(i)].cells;
    // When no time column is found, the time is the cell right after the column values: with 4
    // columns that is cell 4.
    const size_t at = column >= 0 ? static_cast<size_t>(column) : q.columns.size();
    if (at >= cells.size()) return -1;
    const std::int32_t order = CompareKey(cells[at], q.referenceTime);
    // Newest-first rows descend, so the test is reversed. For times 12, 11, 10 and the key 11 both
    // the order and the test lead to row 1.
    if (newestFirst ? order <= 0 : order >= 0) return i;
  }
  return -1;
}

void CDrawSaveData::Refresh() {
  bool reload = true;
  const std::int32_t offset = CheckCache(reload);
  if (reload || offset < 0) {
    // Brings table name and condition up to date before the query reads with them.
    SyncQuery();
    // A failing read leaves the cache as it was; the page shows what it holds.
    try {
      m_query.mfSwapDBToSrcEx();
    } catch (const std::exception&) {
    }
  }
  // FillPage asks CheckCache again, because a read may have moved the cached rows and made the
  // offset above stale. The output comes last, since it looks up the record of the selected row
  // that FillPage has just set.
  FillPage(0);
  OutputSelectedRow();
}

void CDrawSaveData::FillPage(std::int32_t /*mode*/) {
  // Row 0 is the caption row, so fewer than two rows leave no room for a record.
  if (m_query.sourceKind == 3 || RowCount() < 2 || m_query.columns.empty()) return;
  if (!SizePage(false)) return;
  bool reload = false;
  // The reload answer is ignored here, as this method never reads. Only a negative offset counts,
  // and it leaves all record rows blank.
  const std::int32_t offset = CheckCache(reload);
  const std::int32_t columns = ColumnCount();
  for (std::int32_t c = 0; c < columns; ++c) PageText(0, c) = m_query.columns[static_cast<size_t>(c)].caption;
  m_rowStates[0] = 0;
  m_rowRecords[0] = -1;
  std::int32_t row = 1;
  if (offset >= 0) {
    const std::int32_t n = static_cast<std::int32_t>(m_query.rows.size());
    for (std::int32_t i = offset; row < RowCount() && i < n && i < m_query.rowTotal; ++i, ++row) {
      const SaveDataRow& cached = m_query.rows[static_cast<size_t>(i)];
      const std::int32_t shown = std::min(columns, static_cast<std::int32_t>(cached.cells.size()));
      for (std::int32_t c = 0; c < columns; ++c)
        PageText(row, c) = c < shown ? FormatCell(c, cached.cells[static_cast<size_t>(c)]) : CString();
      m_rowStates[static_cast<size_t>(row)] = 0;
      m_rowRecords[static_cast<size_t>(row)] = cached.index;
    }
    // Runs after the units were appended, so a cell with a zero date and a unit keeps the unit.
    for (std::int32_t i = 0; i < m_pageTexts.GetSize(); ++i) RemoveAll(m_pageTexts[i], kZeroDate);
    m_nFirstShown = m_query.firstNumber + offset;
    UpdateThumbs();
  }
  for (; row < RowCount(); ++row) {
    for (std::int32_t c = 0; c < columns; ++c) PageText(row, c).Empty();
    // Rows without a record get state 4 and record -1, and the latter makes OutputSelectedRow skip
    // them. With 20 record rows, 180 rows cached and offset 170, rows 1 to 10 are filled and 11 to
    // 20 end up here.
    m_rowStates[static_cast<size_t>(row)] = 4;
    m_rowRecords[static_cast<size_t>(row)] = -1;
  }
}

CString CDrawSaveData::FormatCell(std::int32_t column, const COleVariant& value) const {
  const SaveDataColumn& c = m_query.columns[static_cast<size_t>(column)];
  CString text;
  bool isNumber = false;
  double number = 0.0;
  VariantToColumnText(value, text, isNumber, number, c.NumberFormat(), c.OnText(), c.OffText());
  return text + c.unit;
}

std::int32_t CDrawSaveData::CompareKey(const COleVariant& a, const COleVariant& b) {
  // An empty or null value ranks before every key, so a search by time does not take it for a
  // match in ascending rows.
  if (a.IsEmpty() || a.GetType() == kVariantNull) return -1;
  double na = 0.0, nb = 0.0;
  CString ta, tb;
  COleDateTime da, db;
  int kind = kHisValueNone, kindB = kHisValueNone;
  VariantToValue(a, na, ta, da, kind);
  VariantToValue(b, nb, tb, db, kindB);
  // Numbers stored as text are compared by value; as plain text "9" would come after "10".
  if (kind == kHisValueText && IsNumericText(ta) && IsNumericText(tb)) {
    kind = kHisValueNumber;
    na = std::atof(ta.c_str());
    nb = std::atof(tb.c_str());
  }
  switch (kind) {
    case 1:
    case kHisValueNumber:
      return Sign(na, nb);
    case kHisValueText: {
      const int order = std::strcmp(ta.c_str(), tb.c_str());
      return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    case kHisValueDate:
      return Sign(da, db);
    default:
      // Kinds without an order count as equal, which a search takes as a match.
      return 0;
  }
}

void CDrawSaveData::OutputSelectedRow() {
  // The caption row and a missing selection put out nothing.
  if (m_nSelRow <= 0 || m_nSelRow >= static_cast<std::int32_t>(m_rowRecords.size())) return;
  const std::int32_t record = m_rowRecords[static_cast<size_t>(m_nSelRow)];
  if (record < 0 || record >= static_cast<std::int32_t>(m_query.rows.size()) || m_pData == nullptr) return;
  // The copy keeps the cells valid even if a write below should lead to the cache being read anew.
  const SaveDataRow row = m_query.rows[static_cast<size_t>(record)];
  for (size_t c = 0; c < m_query.columns.size() && c < row.cells.size(); ++c) {
    const SaveDataColumn& column = m_query.columns[c];
    if (column.outputId < 0) continue;
    CString text;
    bool isNumber = false;
    double number = 0.0;
    // The text goes out without the unit that FormatCell adds. The isNumber result is not
    // consulted: types 1 and 2 write whatever number holds, which starts at 0.
    VariantToColumnText(row.cells[c], text, isNumber, number, column.NumberFormat(), column.OnText(),
                        column.OffText());
    switch (column.outputType) {
      case 1: m_pData->SetIntValue(column.outputId, TruncToInt32(number)); break;
      case 2: m_pData->SetFloatValue(column.outputId, static_cast<float>(number)); break;
      case 3: m_pData->SetStringValue(column.outputId, text); break;
      default: break;
    }
  }
}

void CDrawSaveData::FirstUpdate() {
  m_bFirstUpdated = 1;
  m_query.positionMode = 0;
  m_query.pageRows = PageRows() * kCachePages;
  Refresh();
}

void CDrawSaveData::ResetUpdate() {
  m_query.referenceNumber = 0;
  m_nFirstShown = 0;
  // Must come before Refresh, which otherwise could serve the page from the rows still cached.
  ClearCache();
  m_query.positionMode = 0;
  Refresh();
  FillPage(0);
  OutputSelectedRow();
}

void CDrawSaveData::ButtonAction(std::int32_t position) {
  // Uses the same index as the captions: edit mode 0 covers cases 0 to 2, edit mode 1 covers 3 to
  // 5.
  switch (m_nEditMode * 3 + position) {
    case 0:
      if (m_bModifyButton != 0) m_nEditMode = 1;
      break;
    case 2: {
      CString name;
      std::int32_t kind = 0;
      std::int32_t index = -1;
      if (m_bSettingsButton == 0 || !FindTimeColumn(name, kind, index) || kind != 10) break;
      HisTimeRangeSettings& range = m_query.range;
      const COleDateTime now = COleDateTime::GetCurrentTime();
      const std::int32_t moment[6] = {now.GetYear(), now.GetMonth(),  now.GetDay(),
                                      now.GetHour(), now.GetMinute(), now.GetSecond()};
      std::copy(moment, moment + 6, range.fixedStart);
      SaveDataRangeChoice choice;
      choice.flags = m_timeFlags;
      choice.period = range.periodKind;
      // The dialog knows the fixed start as choice 3, whatever the mode's own value is. The other
      // modes pass unchanged, and the result is mapped back the same way below.
      choice.choice = range.rangeMode == HisTimeRangeSettings::kModeFixedStart ? 3 : range.rangeMode;
      choice.minutes = range.minutes;
      choice.divisionHour = range.periodOffset;
      std::copy(moment, moment + 6, choice.moment.begin());
      ISaveDataHost* host = SaveDataHost(GetRunContext());
      if (host == nullptr || !host->RunRangeDialog(choice)) break;
      // Rows and counts belong to the old range. The counts would otherwise enlarge the next
      // window that CheckCache works out.
      m_query.equalFirstCount = 0;
      m_query.equalLastCount = 0;
      ClearCache();
      // The flags must be stored before BuildTimePattern runs below, since it reads them from the
      // member.
      m_timeFlags = choice.flags;
      range.periodKind = choice.period;
      range.rangeMode = choice.choice == 3 ? HisTimeRangeSettings::kModeFixedStart : choice.choice;
      range.minutes = choice.minutes;
      range.periodOffset = choice.divisionHour;
      std::copy(choice.moment.begin(), choice.moment.end(), range.fixedStart);
      const CString pattern = BuildTimePattern();
      if (FindTimeColumn(name, kind, index) && kind == 10) {
        SaveDataColumn& column = m_query.columns[static_cast<size_t>(index)];
        column.Pattern() = pattern;
        column.DeriveFormat();
      }
      if (!IsTimeSource()) {
        SyncQuery();
        try {
          m_query.LoadRows();
        } catch (const std::exception&) {
        }
      }
      // The new range is shown from its first record, as the old position has no meaning in it.
      m_query.referenceNumber = 0;
      m_query.positionMode = 0;
      Refresh();
      break;
    }
    case 3:
      m_nEditMode = 0;
      break;
    case 5:
      if (m_nSelRow >= 1 && m_nSelRow <= PageRows()) {
        m_query.referenceNumber = m_nFirstShown;
        Refresh();
      }
      break;
    default:
      break;
  }
}
