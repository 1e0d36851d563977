/*
 * Loads a trend curve's requested window from a stored table. LoadHistory copies the requested
 * window to the shown one, lets the target or GetTimeWindow adjust it, moves it to the earliest
 * record when the curve is set so, then queries it and hands the result to the target or to
 * LoadCurveData. The shown window doubles as the query's bounds and is set back to the requested
 * one after the query; the next call compares the two to see whether anything changed.
 */
#include "storage/HisCurveQuery.h"

#include <cmath>
#include <cstdlib>

#include "os/Collections.h"
#include "storage/HisQueryTime.h"
#include "storage/HisQueryValue.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

constexpr std::int32_t kNoMatchLimit = 1000000;

bool IsLoadedPen(const HisCurveQueryPen& pen) { return pen.enabled != 0 && !pen.fieldName.IsEmpty(); }

COleDateTime EarliestSearchEnd() { return COleDateTime(9999, 1, 1, 0, 0, 0); }

// Puts the shown window back to the requested one when the load ends,
// whichever way it ends: the widened end of the earliest-record search never
// outlives the load.
class ShownWindowReset {
public:
  explicit ShownWindowReset(CHisCurveQuery& curve) : m_curve(curve) {}
  // Reads the requested window only at destruction, so a start moved by the earliest-record search
  // or by LoadCurveData is taken over and the next LoadHistory sees no change.
  ~ShownWindowReset() {
    m_curve.shownStart = m_curve.requestedStart;
    m_curve.shownEnd = m_curve.requestedEnd;
  }
  ShownWindowReset(const ShownWindowReset&) = delete;
  ShownWindowReset& operator=(const ShownWindowReset&) = delete;

private:
  CHisCurveQuery& m_curve;
};

std::int64_t WholeSeconds(const COleDateTimeSpan& span) {
  return static_cast<std::int64_t>(std::llround(span.GetTotalDays() * 86400.0));
}

std::int32_t IntervalSeconds(float interval) {
  if (!std::isfinite(interval) || std::fabs(interval) > 2147483647.0f) return -1;
  return static_cast<std::int32_t>(interval);
}

}  // namespace

void CHisCurveQuery::GetTimeWindow(COleDateTime& start, COleDateTime& end) {
  if (spanMode != kSpanApplies) {
    pendingSpan = COleDateTimeSpan(0.0);
    return;
  }
  const std::int64_t pending = WholeSeconds(pendingSpan);
  // The absolute value lets a negative span match too: a window that already has the pending
  // length stays where it is.
  if (pending == 0 || std::llabs(pending) == WholeSeconds(end - start)) return;
  // Whole seconds, as stored record times are.
  if (pending > 0) {
    start = HisRoundToSecond(end - pendingSpan);
  } else {
    // Subtracting a negative span moves the end later: -60 seconds puts the end 60 seconds after
    // the start.
    end = HisRoundToSecond(start - pendingSpan);
  }
}

void CHisCurveQuery::LoadCurveData(int /*reserved*/, const CQueryResult& result, const QuerySettings& settings) {
  if (result.IsEmpty() || result[0].IsEmpty()) return;
  const int count = result[0].GetCount();
  for (int i = 1; i < result.GetSize(); ++i) {
    if (result[i].GetCount() != count) return;
  }

  pointTimes.clear();
  pointTimes.reserve(static_cast<size_t>(count));
  for (const COleVariant& value : result[0]) pointTimes.push_back(static_cast<DATE>(HisVariantToDate(value)));
  int list = 1;
  for (HisCurveQueryPen& pen : pens) {
    pen.values.clear();
    // The list index advances only for loaded pens, in the order LoadHistory added their fields.
    // With pens on, off, on, the third pen takes list 2 and the second is left without values.
    if (!IsLoadedPen(pen) || list >= result.GetSize()) continue;
    pen.values.reserve(static_cast<size_t>(count));
    for (const COleVariant& value : result[list]) {
      double number = 0.0;
      // A value that does not convert is stored as 0, so that the pen's points stay aligned with
      // pointTimes.
      if (!value.ToDouble(number)) number = 0.0;
      pen.values.push_back(number);
    }
    ++list;
  }

  sampleSeconds = IntervalSeconds(settings.interval);
  if (requestedStart == HisRangeStartDefault()) {
    // The length is taken before the start is overwritten; the end is then derived from it, so the
    // window moves without changing size.
    const COleDateTimeSpan length = requestedEnd - requestedStart;
    requestedStart = HisVariantToDate(result[0].GetHead());
    requestedEnd = HisRoundToSecond(requestedStart + length);
  }
}

int CHisCurveQuery::OnSourceNamesChanged() {
  if (TestSourceChange() != 0) {
    sourceFailed = 1;
    return -1;
  }
  ApplySourceChange();
  sourceFailed = 0;
  return 0;
}

void CHisCurveQuery::RunQuery(const CString& table, const CStringArray& fields, const COleDateTime& start,
                              const COleDateTime& end, CQueryResult& result, QuerySettings& settings) const {
  const HisQueryConditionList noConditions;
  services.tables->QueryTable(table, fields, start, end, noConditions, result, settings);
}

void CHisCurveQuery::FindEarliestRecord(const CString& table, const CStringArray& fields, QuerySettings& settings) {
  // With the oldest-first order the caller has set, a limit of one record makes the query deliver
  // the earliest one.
  settings.maxRecords = 1;
  // The search reaches to the end of time; the load that follows queries
  // the window itself, also when nothing was found.
  const COleDateTime queriedEnd = shownEnd;
  CQueryResult first(fields.GetSize());
  RunQuery(table, fields, shownStart, EarliestSearchEnd(), first, settings);
  if (settings.matchCount != 1 || first.IsEmpty() || first[0].IsEmpty()) {
    shownEnd = queriedEnd;
    return;
  }
  const COleDateTimeSpan length = requestedEnd - requestedStart;
  requestedStart = HisRoundToSecond(HisVariantToDate(first[0].GetHead()));
  requestedEnd = HisRoundToSecond(requestedStart + length);
  shownStart = requestedStart;
  shownEnd = requestedEnd;
}

int CHisCurveQuery::LoadHistory() {
  if (sourceFailed != 0) return 0;
  if (shownStart == requestedStart && shownEnd == requestedEnd && reload == 0) return 0;
  shownStart = requestedStart;
  shownEnd = requestedEnd;
  if (target != nullptr) {
    target->GetTimeWindow(shownStart, shownEnd);
  } else {
    GetTimeWindow(shownStart, shownEnd);
  }
  reload = 0;

  if (sourceKind != 0) return 1;
  CString table = tableName;
  table.Trim();
  if (table.IsEmpty() || services.tables == nullptr || !services.tables->IsReady()) return 1;
  if (timeFieldName.IsEmpty()) return 1;
  if (timeFieldName.CompareNoCase(kHisTimeField) != 0) return 0;

  CStringArray fields;
  // The time field goes in first, so list 0 of the result holds the times and the pens' lists
  // start at 1, as LoadCurveData expects.
  fields.Add(timeFieldName);
  for (const HisCurveQueryPen& pen : pens) {
    if (IsLoadedPen(pen)) fields.Add(pen.fieldName);
  }

  const ShownWindowReset reset(*this);
  QuerySettings settings;
  settings.noInterval = 0;
  settings.interval = static_cast<float>(services.tables->GetQueryInterval());
  settings.flags = QuerySettings::kModeOldestFirst;
  settings.matchCount = 0;
  if (startMode == 0 && requestedStart == HisRangeStartDefault()) FindEarliestRecord(table, fields, settings);

  // The search may have advanced the count and lowered the limit to one, so both are set anew for
  // the load.
  settings.matchCount = 0;
  settings.maxRecords = kNoMatchLimit;
  CQueryResult result(fields.GetSize());
  RunQuery(table, fields, shownStart, shownEnd, result, settings);
  if (target != nullptr) {
    target->LoadCurveData(0, result);
  } else {
    LoadCurveData(0, result, settings);
  }
  // Reached only when the query did not throw; after an exception the pending span is still there
  // for a later load.
  pendingSpan = COleDateTimeSpan(0.0);
  return 1;
}
