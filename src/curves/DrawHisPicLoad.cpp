// The history curve's loading from the stored data group: the window is
// queried only where it is new after a move by less than its length, and the
// records become points of the sample lists.
#include <algorithm>
#include <cmath>

#include "curves/DrawHisPic.h"
#include "os/Variant.h"
#include "storage/HisQueryTime.h"
#include "storage/QueryResult.h"
#include "ui/Window.h"

namespace {

// A stored member's value as the curve plots it, by the value's own type.
float VariantToFloat(const COleVariant& v) {
  switch (v.GetType()) {
    case VT_I4: return static_cast<float>(v.GetLong());
    case VT_R4: return v.GetFloat();
    case VT_R8: return static_cast<float>(v.GetDouble());
    default: {
      double d = 0.0;
      return v.ToDouble(d) ? static_cast<float>(d) : 0.0f;
    }
  }
}

// Record times are whole seconds; comparisons with the window allow for the
// rounding of the day fraction.
constexpr double kHalfSecond = 0.5 / 86400.0;

// A record's value from its result list: straight from the plain numbers
// when the list keeps floats or longs, else through its variant.
float ValueAt(const CQueryValueList& list, int record) {
  const auto at = static_cast<std::size_t>(record);
  if (list.HoldsFloats()) return list.FloatAt(at);
  if (list.HoldsLongs()) return static_cast<float>(list.LongAt(at));
  return VariantToFloat(list.GetAt(record));
}

// A record's time rounded to the second, read without a variant when the
// list keeps dates.
COleDateTime TimeAt(const CQueryValueList& list, int record) {
  if (list.HoldsDates()) return HisRoundToSecond(COleDateTime(list.DateAt(static_cast<std::size_t>(record))));
  return HisRoundToSecond(HisVariantToDate(list.GetAt(record)));
}

bool IsQueriedPen(const HisCurveItem& pen) { return pen.shown != 0 && !pen.content.IsEmpty(); }

}  // namespace

int CDrawHisPic::QueryGridRecords() {
  CWaitCursor wait;
  m_query.pens.clear();
  for (const HisCurveItem& pen : m_arrPens) {
    HisCurveQueryPen q;
    q.enabled = pen.shown;
    q.fieldName = pen.content;
    m_query.pens.push_back(q);
  }
  return m_query.LoadHistory();
}

void CDrawHisPic::GetTimeWindow(COleDateTime& start, COleDateTime& end) {
  if (m_nChangeKind == 1 || m_nChangeKind == 2) {
    m_pendingShift = COleDateTimeSpan(0.0);
    return;
  }
  if (m_nChangeKind != 0) return;
  const std::int64_t span = hiscurve::SecondsBetween(start, end);
  const std::int64_t shift = static_cast<std::int64_t>(std::llround(m_pendingShift.GetTotalDays() * 86400.0));
  if (shift > 0 && shift <= span) {
    start = hiscurve::AddSeconds(end, -shift);
  } else if (shift < 0 && -shift <= span) {
    end = hiscurve::AddSeconds(start, -shift);
  }
}

void CDrawHisPic::LoadCurveData(int /*reserved*/, const CQueryResult& result) {
  if (result.IsEmpty() || result[0].IsEmpty()) return;
  const int count = result[0].GetCount();
  for (int i = 1; i < result.GetSize(); ++i)
    if (result[i].GetCount() != count) return;

  if (m_tStart == hiscurve::FirstRecordStart()) {
    const std::int64_t length = hiscurve::SecondsBetween(m_tStart, m_tEnd);
    m_tStart = TimeAt(result[0], 0);
    m_tEnd = hiscurve::AddSeconds(m_tStart, length);
  }
  // A query of the whole window replaces what was held (after an edge moved,
  // a zoom, a forced reload): loading it on top would hold records twice.
  const bool whole = m_tQueriedStart == m_tStart && m_tQueriedEnd == m_tEnd;
  if (m_nChangeKind == 1 || m_nChangeKind == 2 || (m_nChangeKind == 0 && whole)) ClearCurveData();
  if (m_arrValues.size() != m_arrPens.size()) m_arrValues.resize(m_arrPens.size());

  // The result list of each queried pen.
  std::vector<std::pair<std::int32_t, int>> lists;
  int list = 1;
  for (std::size_t p = 0; p < m_arrPens.size() && list < result.GetSize(); ++p)
    if (IsQueriedPen(m_arrPens[p])) lists.emplace_back(static_cast<std::int32_t>(p), list++);

  const bool held = !m_arrTimes.empty();
  const DATE firstHeld = held ? m_arrTimes.front() : 0.0;
  const DATE lastHeld = held ? m_arrTimes.back() : 0.0;
  const double shift = m_pendingShift.GetTotalDays();
  m_nLoadHead = m_arrTimes.size();
  const DATE windowEnd = static_cast<DATE>(m_tEnd) + kHalfSecond;
  const auto room = static_cast<std::size_t>(count);
  m_arrTimes.reserve(m_arrTimes.size() + room);
  for (const auto& pl : lists) {
    auto& values = m_arrValues[static_cast<std::size_t>(pl.first)];
    values.reserve(values.size() + room);
  }
  DATE previous = static_cast<DATE>(COleDateTime(1980, 1, 1, 1, 1, 1));
  for (int r = 0; r < count; ++r) {
    const DATE t = static_cast<DATE>(TimeAt(result[0], r));
    if (t > windowEnd) break;
    // What the window held before the move is not loaded twice.
    if (m_nChangeKind == 0 && held && ((shift > 0 && t <= lastHeld + kHalfSecond) || (shift < 0 && t >= firstHeld - kHalfSecond))) continue;
    if (t < previous) continue;
    for (const auto& pl : lists)
      InsertPoint(t, pl.first, ValueAt(result[pl.second], r), false);
    InsertPoint(t, -1, 0.0f, true);
    previous = t;
  }
  if (m_nChangeKind == 0 && shift < 0 && m_nLoadHead > 0) {
    // The earlier records were added behind the old ones: they go to the head.
    auto toHead = [this](auto& v) {
      if (v.size() >= m_nLoadHead) std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m_nLoadHead), v.end());
    };
    toHead(m_arrTimes);
    for (const auto& pl : lists) toHead(m_arrValues[static_cast<std::size_t>(pl.first)]);
  }
  TrimToWindow();
}

void CDrawHisPic::InsertPoint(DATE time, std::int32_t pen, float value, bool isTime) {
  if (time < static_cast<DATE>(m_tQueriedStart) - kHalfSecond || time > static_cast<DATE>(m_tQueriedEnd) + kHalfSecond)
    return;
  // Every kind appends here; a load of earlier records (negative shift) is
  // moved to the head of the lists when the walk ends.
  if (isTime) {
    m_arrTimes.push_back(time);
  } else if (IsValidPen(pen)) {
    m_arrValues[static_cast<std::size_t>(pen)].push_back(value);
  }
}

void CDrawHisPic::TrimToWindow() {
  if (m_nChangeKind != 0) return;
  const DATE start = static_cast<DATE>(m_tStart) - kHalfSecond, end = static_cast<DATE>(m_tEnd) + kHalfSecond;
  const auto first = std::lower_bound(m_arrTimes.begin(), m_arrTimes.end(), start);
  const auto last = std::upper_bound(first, m_arrTimes.end(), end);
  const std::size_t head = static_cast<std::size_t>(first - m_arrTimes.begin());
  const std::size_t keep = static_cast<std::size_t>(last - first);
  if (head == 0 && keep == m_arrTimes.size()) return;
  auto cut = [head, keep](auto& v) {
    const std::size_t tail = std::min(v.size(), head + keep);
    if (tail < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(tail), v.end());
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(head, v.size())));
  };
  cut(m_arrTimes);
  for (std::size_t p = 0; p < m_arrValues.size(); ++p)
    if (p < m_arrPens.size() && m_arrPens[p].shown) cut(m_arrValues[p]);
}
