#include "storage/MassQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "os/Time.h"

#include "storage/MassColumns.h"
#include "storage/MassDataCentre.h"
#include "storage/MassResult.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/StoredTime.h"

namespace {

// Seconds from one date-time to another, to the millisecond (the day count
// is a double, so a whole number of seconds may come out a hair below it).
double SecondsBetween(DATE from, DATE to) {
  const double seconds = (to - from) * 86400.0;
  return std::round(seconds * 1000.0) / 1000.0;
}

// A date-time value on a line that grows with the time: days before the
// base day count their fraction of a day away from it, so that the value
// alone does not order them.
double LinearDate(DATE value) {
  if (value >= 0.0) return value;
  const double day = std::trunc(value);
  return day + (day - value);
}

// SecondsBetween(from, to) < 0 without the rounding: the rounded count is
// below 0 exactly when the count before rounding is half a millisecond or
// more below it.
bool EarlierByAMillisecond(DATE from, DATE to) { return (to - from) * 86400.0 * 1000.0 <= -0.5; }

}  // namespace

COleDateTime MassTimeToDate(std::int32_t seconds) { return COleDateTime(StoredSeconds(seconds)); }

// --- the range as instants --------------------------------------------------------

namespace {

// No zone is further than this from UTC; a time the zone cannot convert
// takes it as its offset either way.
constexpr std::int64_t kWidestOffset = 15 * 3600;
// Far beyond every date-time the queries use, and well inside what the
// conversions hold.
constexpr double kFarSeconds = 1.0e14;
constexpr double kUnixBaseDay = 25569.0;

// The least and the most offset east of UTC that the zone has within a
// day of the instant: the offsets an instant showing a local time near it
// may have.
void OffsetsNear(std::int64_t seconds, std::int64_t& least, std::int64_t& most) {
  least = kWidestOffset;
  most = -kWidestOffset;
  for (const std::int64_t at : {seconds - 86400, seconds, seconds + 86400}) {
    std::tm fields{};
    if (!CTime(at).GetLocalTm(&fields)) {
      least = -kWidestOffset;
      most = kWidestOffset;
      return;
    }
    least = std::min<std::int64_t>(least, fields.tm_gmtoff);
    most = std::max<std::int64_t>(most, fields.tm_gmtoff);
  }
}

// The local date-time's fields read as if they were UTC: seconds since 1970.
double FieldSeconds(const COleDateTime& t) {
  const double seconds = (LinearDate(static_cast<DATE>(t)) - kUnixBaseDay) * 86400.0;
  if (!(seconds > -kFarSeconds)) return -kFarSeconds;
  return seconds < kFarSeconds ? seconds : kFarSeconds;
}

}  // namespace

void MassRangeInstants(const COleDateTime& start, const COleDateTime& end, std::int64_t& first,
                       std::int64_t& last) {
  // An instant shows the local time (its seconds + its offset): one that
  // shows start or later is at least start's field seconds less the most
  // offset nearby, one that shows end or earlier at most end's less the
  // least offset.
  const auto from = static_cast<std::int64_t>(std::floor(FieldSeconds(start)));
  const auto to = static_cast<std::int64_t>(std::ceil(FieldSeconds(end)));
  std::int64_t least = 0;
  std::int64_t most = 0;
  OffsetsNear(from, least, most);
  first = from - most;
  OffsetsNear(to, least, most);
  last = to - least;
}

// --- the conversion cache ---------------------------------------------------------

namespace {

// Local fields of a time and its second of the day; false when the time
// has no local form or falls on a leap second.
bool LocalFields(std::int64_t seconds, std::tm& out, std::int64_t& secondOfDay) {
  if (!CTime(seconds).GetLocalTm(&out) || out.tm_sec > 59) return false;
  secondOfDay = out.tm_hour * 3600 + out.tm_min * 60 + out.tm_sec;
  return true;
}

}  // namespace

void CMassTimeCache::Fill(std::int64_t seconds) {
  m_filled = true;
  m_linear = false;
  std::int64_t start = seconds - seconds % 3600;
  if (start > seconds) start -= 3600;
  const std::int64_t hourEnd = start + 3600;
  std::tm first{};
  std::int64_t firstSecond = 0;
  // The stretch is the hour, cut at local midnight; a time behind the cut
  // takes the rest of the hour.
  for (;;) {
    m_start = start;
    m_length = hourEnd - start;
    if (!LocalFields(start, first, firstSecond)) {
      m_length = 1;
      m_start = seconds;
      return;
    }
    if (firstSecond + m_length > 86400) m_length = 86400 - firstSecond;
    if (seconds < start + m_length) break;
    start += m_length;
  }
  std::tm last{};
  std::int64_t lastSecond = 0;
  if (!LocalFields(start + m_length - 1, last, lastSecond)) return;
  if (last.tm_year != first.tm_year || last.tm_mon != first.tm_mon || last.tm_mday != first.tm_mday ||
      lastSecond != firstSecond + m_length - 1) {
    return;
  }
  m_linear = true;
  m_year = first.tm_year + 1900;
  m_month = first.tm_mon + 1;
  m_day = first.tm_mday;
  m_startSecondOfDay = firstSecond;
  COleDateTime midnight;
  midnight.SetDateTime(m_year, m_month, m_day, 0, 0, 0);
  m_dayValue = static_cast<DATE>(midnight);
}

COleDateTime CMassTimeCache::ToDate(std::int32_t seconds) {
  const std::int64_t t = StoredSeconds(seconds);
  if (!m_filled || t < m_start || t >= m_start + m_length) Fill(t);
  if (!m_linear) return MassTimeToDate(seconds);
  const std::int64_t second = m_startSecondOfDay + (t - m_start);
  COleDateTime date;
  date.SetDateTime(m_year, m_month, m_day, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                   static_cast<int>(second % 60));
  return date;
}

DATE CMassTimeCache::ToDateValue(std::int32_t seconds) {
  const std::int64_t t = StoredSeconds(seconds);
  if (!m_filled || t < m_start || t >= m_start + m_length) Fill(t);
  if (!m_linear) return static_cast<DATE>(MassTimeToDate(seconds));
  // As the date-time's own composition: the day, and the second of the day
  // as a fraction of it, counted away from the base day.
  const double fraction = static_cast<double>(m_startSecondOfDay + (t - m_start)) / 86400.0;
  return m_dayValue >= 0.0 ? m_dayValue + fraction : m_dayValue - fraction;
}

CMassQuery::CMassQuery(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                       CQueryResult& result, QuerySettings& settings, const CMassColumns& columns,
                       IMassDataCentre* dataCentre)
    : m_start(start), m_end(end), m_result(result), m_settings(settings), m_dataCentre(dataCentre) {
  MassRangeInstants(start, end, m_firstInstant, m_lastInstant);
  // Result list k belongs to requested field k; a field that no column bears
  // leaves its list empty and does not move the fields after it.
  const int lists = result.GetSize() < fields.GetSize() ? result.GetSize() : fields.GetSize();
  m_listColumn.assign(static_cast<size_t>(lists), -1);
  for (int k = 0; k < lists; ++k) {
    for (size_t c = 0; c < columns.columns.size(); ++c) {
      if (columns.columns[c].name.CompareNoCase(fields[k]) == 0) {
        m_listColumn[static_cast<size_t>(k)] = static_cast<int>(c);
        break;
      }
    }
  }
  m_row.resize(columns.columns.size());
}

bool CMassQuery::HasResultLists() const { return m_result.GetSize() > 0; }

bool CMassQuery::LimitReached() const { return QueryLimitReached(m_settings); }

std::int32_t CMassQuery::SeekFile(const CMassDecodedFile& file) {
  const std::vector<CMassDecodedFile::Page>& pages = file.Pages();
  const bool newestFirst = m_settings.ScansNewestFirst();
  const int count = static_cast<int>(pages.size());
  std::int32_t matched = 0;
  for (int step = 0; step < count; ++step) {
    const CMassDecodedFile::Page& page = pages[static_cast<size_t>(newestFirst ? count - 1 - step : step)];
    if (!SpanMayHold(page.earliest, page.latest)) continue;
    matched += SeekPage(file, page);
    if (LimitReached()) break;
  }
  return matched;
}

std::int32_t CMassQuery::SeekPage(const CMassDecodedFile& file, const CMassDecodedFile::Page& page) {
  if (!HasResultLists() || LimitReached()) return 0;
  const bool sorted = m_settings.SortsPages();
  const bool rowTests = m_settings.filter != nullptr || (!m_settings.condition.IsEmpty() && m_dataCentre);
  // The sampling interval thins the records out: one is left out when it
  // follows the one accepted before it by less than the interval. A record
  // older than that one (the calendar clock was set back while the records
  // were saved) starts the spacing over from itself: every record of the
  // range is found, whatever order their times run in.
  const double interval = static_cast<double>(m_settings.interval);
  const bool intervalTest = m_settings.noInterval == 0 && interval > 0.0;
  const std::int32_t* seconds = file.Seconds();
  const std::int32_t* ms = file.Milliseconds();
  m_rows.clear();
  m_dates.clear();

  // The range test on the dates' linear values, as the date-time's own
  // comparison orders them, without a date-time object per row.
  const double first = LinearDate(static_cast<DATE>(m_start));
  const double last = LinearDate(static_cast<DATE>(m_end));
  double lastAccepted = static_cast<DATE>(m_start);
  for (std::int32_t row = page.firstRow; row < page.firstRow + page.rows; ++row) {
    const double date = m_times.ToDateValue(seconds[row]);
    if (m_settings.filter) {
      if (!m_settings.filter->Accept(m_times.ToDate(seconds[row]), ms[row])) continue;
    } else {
      const double linear = LinearDate(date);
      if (linear < first || linear > last) continue;
      if (intervalTest && !EarlierByAMillisecond(lastAccepted, date) && SecondsBetween(lastAccepted, date) < interval)
        continue;
    }
    lastAccepted = date;
    if (rowTests && !PassesRowTests(file, row, date)) continue;
    m_rows.push_back(row);
    m_dates.push_back(date);
    ++m_settings.matchCount;
    if (!sorted && LimitReached()) break;
  }
  const int matched = static_cast<int>(m_rows.size());
  if (matched == 0) return 0;
  if (!sorted) {
    Deliver(file, matched, false, false);
    return matched;
  }
  // Sorted delivery: the page's rows in the mode's order until the record
  // limit is reached, each counted as it is delivered.
  m_settings.matchCount -= matched;
  // The page was entered below the limit: at least its first row goes.
  const std::int64_t room = static_cast<std::int64_t>(m_settings.maxRecords) - m_settings.matchCount;
  const int count = room < matched ? static_cast<int>(room > 1 ? room : 1) : matched;
  const bool forward = m_settings.flags == QuerySettings::kModeOldestDescending;
  Deliver(file, count, !forward, m_settings.DeliversAtHead());
  m_settings.matchCount += count;
  return matched;
}

bool CMassQuery::PassesRowTests(const CMassDecodedFile& file, std::int32_t row, double date) {
  FillRow(file, row, date);
  if (!PassesCondition()) return false;
  return !m_settings.filter || m_settings.filter->AcceptRow(m_row.data(), static_cast<int>(m_row.size()));
}

void CMassQuery::FillRow(const CMassDecodedFile& file, std::int32_t row, double date) {
  for (COleVariant& v : m_row) v.Clear();
  if (m_row.size() < 2) return;
  m_row[0].SetDate(date);
  m_row[1].SetLong(file.Milliseconds()[row]);
  const std::vector<CMassDecodedFile::Member>& members = file.Members();
  const int present = file.MembersOf(row);
  for (int m = 0; m < present && static_cast<size_t>(m) + 2 < m_row.size(); ++m) {
    const CMassDecodedFile::Member& member = members[static_cast<size_t>(m)];
    COleVariant& v = m_row[static_cast<size_t>(m) + 2];
    if (member.type == 1) v.SetLong(file.Longs(member.slot)[row]);
    if (member.type == 2) v.SetFloat(file.Floats(member.slot)[row]);
    if (member.type == 3 || member.type == 4) v.SetString(file.Text(member.slot, row));
  }
}

bool CMassQuery::PassesCondition() {
  if (m_settings.condition.IsEmpty() || !m_dataCentre) return true;
  float value = 0.0f;
  const std::int32_t r = m_dataCentre->EvalExpressionWithArgs(m_settings.condition, value, m_row.data(),
                                                              static_cast<int>(m_row.size()));
  return !(r == 0 && value == 0.0f);
}

void CMassQuery::Deliver(const CMassDecodedFile& file, int count, bool backwards, bool atHead) {
  for (size_t k = 0; k < m_listColumn.size(); ++k) {
    const int c = m_listColumn[k];
    if (c >= 0) DeliverList(file, m_result[static_cast<int>(k)], c, count, backwards, atHead);
  }
}

void CMassQuery::DeliverList(const CMassDecodedFile& file, CQueryValueList& list, int column, int count,
                             bool backwards, bool atHead) {
  const int matched = static_cast<int>(m_rows.size());
  auto at = [&](int step) { return static_cast<size_t>(backwards ? matched - 1 - step : step); };
  // Forward delivery at the tail of a run of consecutive records copies the
  // run of the decoded array.
  const bool run = !backwards && !atHead && m_rows[static_cast<size_t>(count - 1)] - m_rows[0] == count - 1;
  if (column == 0) {
    if (!backwards && !atHead) {
      list.AddTailDates(m_dates.data(), static_cast<size_t>(count));
      return;
    }
    for (int s = 0; s < count; ++s) {
      const double d = m_dates[at(s)];
      atHead ? list.AddHeadDate(d) : list.AddTailDate(d);
    }
    return;
  }
  const std::int32_t* longs = nullptr;
  const float* floats = nullptr;
  int member = -1;
  if (column == 1) {
    longs = file.Milliseconds();
  } else {
    member = column - 2;
    const CMassDecodedFile::Member& m = file.Members()[static_cast<size_t>(member)];
    if (m.type == 1) longs = file.Longs(m.slot);
    if (m.type == 2) floats = file.Floats(m.slot);
  }
  const bool complete = member < 0 || file.AllRowsComplete();
  if (complete && run && longs) {
    list.AddTailLongs(longs + m_rows[0], static_cast<size_t>(count));
    return;
  }
  if (complete && run && floats) {
    list.AddTailFloats(floats + m_rows[0], static_cast<size_t>(count));
    return;
  }
  for (int s = 0; s < count; ++s) {
    const std::int32_t row = m_rows[at(s)];
    if (member >= 0 && file.MembersOf(row) <= member) {
      // A record cut short before this member: the value is empty.
      atHead ? list.AddHead(COleVariant()) : list.AddTail(COleVariant());
    } else if (longs) {
      atHead ? list.AddHeadLong(longs[row]) : list.AddTailLong(longs[row]);
    } else if (floats) {
      atHead ? list.AddHeadFloat(floats[row]) : list.AddTailFloat(floats[row]);
    } else {
      COleVariant value;
      const CMassDecodedFile::Member& m = file.Members()[static_cast<size_t>(member)];
      if (m.type == 3 || m.type == 4) value.SetString(file.Text(m.slot, row));
      atHead ? list.AddHead(std::move(value)) : list.AddTail(std::move(value));
    }
  }
}
