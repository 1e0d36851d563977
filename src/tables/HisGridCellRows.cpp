// The storage side of a history-table cell at run time: the statistics that
// the whole-range query folds into one row, the paging of a block through
// its held rows (with follow-up queries when a raw-record page leaves the
// held window) and the texts shown for stored values.
#include <algorithm>
#include <limits>

#include "os/OleDateTime.h"
#include "storage/HisQueryValue.h"
#include "storage/QueryResult.h"
#include "tables/HisCellText.h"
#include "tables/HisGrid.h"
#include "tables/HisGridCell.h"

namespace {

// Statistics modes of a field.
enum : std::int32_t {
  kStatSum = 0,
  kStatAverage = 1,
  kStatMaximum = 2,
  kStatMinimum = 3,
  kStatFirst = 4,
  kStatLast = 5,
  kStatIncrement = 6
};

// The number an accumulator holds; 0 for one that holds no number.
double AccNumber(const COleVariant& acc) {
  if (acc.GetType() == VT_R4) return acc.GetFloat();
  if (acc.GetType() == VT_R8) return acc.GetDouble();
  return 0.0;
}

// One statistics step in the precision of the accumulators (float when the
// first one is a float, double otherwise).
template <class T>
void FoldNumber(std::int32_t mode, T number, T& first, T& second) {
  switch (mode) {
    case kStatMaximum:
      if (first < number) first = number;
      break;
    case kStatMinimum:
      if (number <= first) first = number;
      break;
    case kStatFirst:
      break;
    case kStatLast:
      first = number;
      break;
    case kStatIncrement:
      // A value below half the previous one is a restart: it counts whole.
      if (number < first * static_cast<T>(0.5)) {
        second = second + number;
      } else {
        second = second + (number - first);
      }
      first = number;
      break;
    default:
      first = first + number;
      break;
  }
}

void StartNumber(const COleVariant& value, double number, COleVariant& first, COleVariant& second) {
  if (value.Dereference().GetType() == VT_R4) {
    first.SetFloat(static_cast<float>(number));
    second.SetFloat(0.0f);
  } else {
    first.SetDouble(number);
    second.SetDouble(0.0);
  }
}

void FoldNumber(std::int32_t mode, double number, COleVariant& first, COleVariant& second) {
  if (first.GetType() == VT_R4) {
    float a = first.GetFloat();
    float b = second.GetType() == VT_R4 ? second.GetFloat() : 0.0f;
    FoldNumber<float>(mode, static_cast<float>(number), a, b);
    first.SetFloat(a);
    second.SetFloat(b);
  } else {
    double a = AccNumber(first);
    double b = AccNumber(second);
    FoldNumber<double>(mode, number, a, b);
    first.SetDouble(a);
    second.SetDouble(b);
  }
}

// The field's result at the end of the range over `records` records.
COleVariant FieldResult(std::int32_t mode, std::int32_t records, COleVariant& first, const COleVariant& second) {
  double number = 0.0;
  CString text;
  COleDateTime date;
  int kind = kHisValueNone;
  VariantToValue(first, number, text, date, kind);
  if (kind == kHisValueNumber) {
    if (mode == kStatAverage && records > 0) {
      if (first.GetType() == VT_R4) {
        first.SetFloat(first.GetFloat() / static_cast<float>(records));
      } else {
        first.SetDouble(AccNumber(first) / static_cast<double>(records));
      }
    }
    return mode == kStatIncrement ? second : first;
  }
  if (kind == kHisValueText || kind == kHisValueDate) return first;
  return COleVariant();
}

// Folds one value of a field into its accumulators: record 0, or the first
// number after texts, starts the field; a text or a date is taken as it is
// (only the first one in mode "first").
void FoldValue(std::int32_t mode, std::int32_t record, const COleVariant& value, COleVariant& first,
               COleVariant& second) {
  double number = 0.0;
  CString text;
  COleDateTime date;
  int kind = kHisValueNone;
  VariantToValue(value, number, text, date, kind);
  const bool numericAcc = first.GetType() == VT_R4 || first.GetType() == VT_R8;
  if (kind == kHisValueNumber) {
    if (record == 0 || !numericAcc) {
      StartNumber(value, number, first, second);
    } else {
      FoldNumber(mode, number, first, second);
    }
  } else if (kind == kHisValueText) {
    if (record == 0 || mode != kStatFirst) first.SetString(text);
  } else if (kind == kHisValueDate) {
    if (record == 0 || mode != kStatFirst) first = COleVariant(date);
  }
}

// A field's whole list of records values, folded as FoldValue folds them one
// by one: floats in float and longs in double precision straight from the
// list; dates, which only replace one another, by the first and the last
// value; other lists value by value. Values past `records` are not folded.
void FoldList(std::int32_t mode, const CQueryValueList& list, std::int32_t records, COleVariant& first,
              COleVariant& second) {
  const std::int32_t count = std::min(list.GetCount(), records);
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  float fa = 0.0f, fb = 0.0f;
  bool started = false;
  if (list.ForEachFloat(n, [&](float v) {
        if (started) {
          FoldNumber<float>(mode, v, fa, fb);
        } else {
          fa = v;
          started = true;
        }
      })) {
    first.SetFloat(fa);
    second.SetFloat(fb);
    return;
  }
  double da = 0.0, db = 0.0;
  if (list.ForEachLong(n, [&](std::int32_t v) {
        if (started) {
          FoldNumber<double>(mode, static_cast<double>(v), da, db);
        } else {
          da = static_cast<double>(v);
          started = true;
        }
      })) {
    first.SetDouble(da);
    second.SetDouble(db);
    return;
  }
  if (list.HoldsDates()) {
    FoldValue(mode, 0, list.GetAt(0), first, second);
    if (count > 1) FoldValue(mode, count - 1, list.GetAt(count - 1), first, second);
    return;
  }
  for (std::int32_t r = 0; r < count; ++r) FoldValue(mode, r, list.GetAt(r), first, second);
}

// The record-number column: texts, which only replace one another, so the
// first and the last record decide.
void FoldSequence(std::int32_t mode, std::int32_t records, COleVariant& first, COleVariant& second) {
  CString text;
  text.Format("%d", 0);
  FoldValue(mode, 0, COleVariant(text), first, second);
  if (records <= 1) return;
  text.Format("%d", records - 1);
  FoldValue(mode, records - 1, COleVariant(text), first, second);
}

std::int64_t WindowRows(std::int32_t span) { return 9 * static_cast<std::int64_t>(span); }

}  // namespace

std::int32_t CHisGridCell::StatisticsModeOf(std::int32_t field) const {
  // A field without a mode of its own sums, as an unlisted mode does.
  if (field < 0 || field >= static_cast<std::int32_t>(statisticsModes.size())) return kStatSum;
  return statisticsModes[static_cast<size_t>(field)];
}

bool CHisGridCell::AddQueryRow(std::int32_t record, const COleVariant* row, std::int32_t count, COleVariant* work1,
                               COleVariant* work2) {
  if (FirstStatisticsMode() == kStatisticsRecords) return CHisGridQuery::AddQueryRow(record, row, count, work1, work2);
  if (count < 0 || work1 == nullptr || work2 == nullptr) return true;
  if (record < 0) {
    std::vector<COleVariant> result(static_cast<size_t>(count));
    for (std::int32_t f = 0; f < count; ++f)
      result[static_cast<size_t>(f)] = FieldResult(StatisticsModeOf(f), -record, work1[f], work2[f]);
    rows.push_back(std::move(result));
    return true;
  }
  if (row == nullptr) return true;
  for (std::int32_t f = 0; f < count; ++f) FoldValue(StatisticsModeOf(f), record, row[f], work1[f], work2[f]);
  return true;
}

bool CHisGridCell::FoldQueryResult(const CQueryResult& result, const std::vector<int>& lists, std::int32_t records) {
  if (FirstStatisticsMode() == kStatisticsRecords || records <= 0) return false;
  const std::int32_t count = static_cast<std::int32_t>(lists.size());
  std::vector<COleVariant> first(lists.size());
  std::vector<COleVariant> second(lists.size());
  for (std::int32_t f = 0; f < count; ++f) {
    const int list = lists[static_cast<size_t>(f)];
    const std::int32_t mode = StatisticsModeOf(f);
    COleVariant& a = first[static_cast<size_t>(f)];
    COleVariant& b = second[static_cast<size_t>(f)];
    if (list == kSequenceField) {
      FoldSequence(mode, records, a, b);
    } else if (list >= 0 && list < result.GetSize()) {
      FoldList(mode, result[list], records, a, b);
    }
  }
  return AddQueryRow(-records, nullptr, count, first.data(), second.data());
}

void CHisGridCell::SetVariant(const COleVariant* value) {
  if (value == nullptr) {
    SetValue(nullptr, false, 0.0);
    return;
  }
  CString text;
  bool isNumber = false;
  double number = 0.0;
  VariantToCellText(*value, text, isNumber, number, m_strFormat, m_parts);
  SetValue(&text, isNumber, number);
}

std::int32_t CHisGridCell::PageSize() const {
  return m_bRecordsDown == 1 ? lastRow - firstRow + 1 : lastColumn - firstColumn + 1;
}

bool CHisGridCell::ShowsRawRecords() const { return FirstStatisticsMode() == kStatisticsRecords; }

bool CHisGridCell::HoldsWindow() const {
  const std::int64_t window = WindowRows(Span());
  return ShowsRawRecords() && static_cast<std::int64_t>(rows.size()) >= window && window > 0;
}

bool CHisGridCell::PrepareWindow(std::int64_t& offset, bool setDirection, std::int32_t step) {
  if (!HoldsWindow()) return false;
  const std::int64_t base = rowOffset;
  const bool before = offset < base;
  m_bReloadNeeded = (before || offset >= base + 8 * static_cast<std::int64_t>(Span())) ? 1 : 0;
  if (setDirection) {
    if (step > 0) scrollDirection = 1;
    if (step < 0) scrollDirection = 0;
  } else {
    scrollDirection = before ? 0 : 1;
  }
  if (m_bReloadNeeded) {
    try {
      QueryHistoryRows();
    } catch (...) {
      // A storage fault keeps the window as it was (the query puts back the
      // rows it took off); the page is shown from what is held.
    }
  }
  offset -= rowOffset;
  return true;
}

void CHisGridCell::FillBlock(CHisGrid& model, std::int64_t offset, bool hideAddedTime) {
  if (firstRow < 0 || firstColumn < 0) return;
  const bool down = m_bRecordsDown == 1;
  for (std::int32_t r = firstRow; r <= lastRow; ++r) {
    for (std::int32_t c = firstColumn; c <= lastColumn; ++c) {
      CHisGridCell* cell = model.GetCell(r, c);
      if (cell == nullptr) continue;
      const std::int64_t record = (down ? r - firstRow : c - firstColumn) + offset;
      const std::int64_t field = down ? c - firstColumn : r - firstRow;
      const COleVariant* value = nullptr;
      if (record >= 0 && record < static_cast<std::int64_t>(rows.size())) {
        const std::vector<COleVariant>& held = rows[static_cast<size_t>(record)];
        std::int64_t shown = static_cast<std::int64_t>(held.size());
        if (hideAddedTime && m_bTimeFieldAdded) --shown;
        if (field < shown) value = &held[static_cast<size_t>(field)];
      }
      cell->SetVariant(value);
    }
  }
}

void CHisGridCell::ScrollRows(CHisGrid& model, std::int32_t step) {
  ShowFrom(model, step == 0 ? 0 : static_cast<std::int64_t>(scrollPosition) + step, true, step);
}

// The direction of a reload follows where the page lies, as for a printed
// page: a job may have moved the held window past it.
void CHisGridCell::ShowScrolledPage(CHisGrid& model) { ShowFrom(model, scrollPosition, false, 0); }

void CHisGridCell::ShowFrom(CHisGrid& model, std::int64_t offset, bool setDirection, std::int32_t step) {
  const bool relative = PrepareWindow(offset, setDirection, step);
  const std::int64_t page = PageSize();
  const std::int64_t most = static_cast<std::int64_t>(rows.size()) - page;
  offset = std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(0, most));
  FillBlock(model, offset, true);
  if (relative) offset += rowOffset;
  scrollPosition =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, std::numeric_limits<std::int32_t>::max()));
}

void CHisGridCell::KeepScreenPage() {
  if (m_pScreenPage) return;
  m_pScreenPage = std::make_unique<ScreenPage>(ScreenPage{rows, scrollPosition, rowOffset, scrollDirection,
                                                          m_bReloadNeeded});
}

bool CHisGridCell::RestoreScreenPage(CHisGrid& model) {
  if (!m_pScreenPage) return false;
  ScreenPage kept = std::move(*m_pScreenPage);
  m_pScreenPage.reset();
  rows = std::move(kept.rows);
  scrollPosition = kept.scrollPosition;
  rowOffset = kept.rowOffset;
  scrollDirection = kept.scrollDirection;
  m_bReloadNeeded = kept.reloadNeeded;
  // The page lies in the window it was shown from: no query.
  std::int64_t offset = scrollPosition;
  if (HoldsWindow()) offset -= rowOffset;
  const std::int64_t most = static_cast<std::int64_t>(rows.size()) - PageSize();
  FillBlock(model, std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(0, most)), true);
  return true;
}

bool CHisGridCell::ShowPage(CHisGrid& model, std::int32_t page) {
  const std::int64_t size = PageSize();
  std::int64_t offset = (static_cast<std::int64_t>(page) - 1) * size;
  PrepareWindow(offset, false, 0);
  FillBlock(model, offset, false);
  return offset + size < static_cast<std::int64_t>(rows.size());
}
