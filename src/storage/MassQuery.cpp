#include "storage/MassQuery.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "os/Time.h"

#include "storage/MassColumns.h"
#include "storage/MassDataCentre.h"
#include "storage/MassResult.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

// Seconds from one date-time to another, to the millisecond (the day count
// is a double, so a whole number of seconds may come out a hair below it).
double SecondsBetween(const COleDateTime& from, const COleDateTime& to) {
  const double seconds = (static_cast<DATE>(to) - static_cast<DATE>(from)) * 86400.0;
  return std::round(seconds * 1000.0) / 1000.0;
}

}  // namespace

COleDateTime MassTimeToDate(std::int32_t seconds) {
  return COleDateTime(static_cast<std::int64_t>(seconds));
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
}

COleDateTime CMassTimeCache::ToDate(std::int32_t seconds) {
  const std::int64_t t = seconds;
  if (!m_filled || t < m_start || t >= m_start + m_length) Fill(t);
  if (!m_linear) return MassTimeToDate(seconds);
  const std::int64_t second = m_startSecondOfDay + (t - m_start);
  COleDateTime date;
  date.SetDateTime(m_year, m_month, m_day, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                   static_cast<int>(second % 60));
  return date;
}

CMassQuery::CMassQuery(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                       CQueryResult& result, QuerySettings& settings, const CMassColumns& columns,
                       IMassDataCentre* dataCentre)
    : m_start(start), m_end(end), m_result(result), m_settings(settings), m_columns(columns),
      m_dataCentre(dataCentre) {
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
  m_lastListOfColumn.assign(columns.columns.size(), -1);
  for (int k = 0; k < lists; ++k) {
    const int c = m_listColumn[static_cast<size_t>(k)];
    if (c >= 0) m_lastListOfColumn[static_cast<size_t>(c)] = k;
  }
  m_pageValues.resize(static_cast<size_t>(lists));
}

bool CMassQuery::HasResultLists() const { return m_result.GetSize() > 0; }

bool CMassQuery::LimitReached() const { return QueryLimitReached(m_settings); }

bool CMassQuery::MatchRecord(const BYTE* record, std::int32_t length, COleDateTime& lastAccepted,
                             bool intoPage) {
  if (length < 8) return false;
  const COleDateTime t = m_times.ToDate(MassLoadInt32(record));
  const std::int32_t ms = MassLoadInt32(record + 4);

  if (m_settings.filter) {
    if (!m_settings.filter->Accept(t, ms)) return false;
  } else {
    if (t < m_start || t > m_end) return false;
    if (m_settings.noInterval == 0 &&
        SecondsBetween(lastAccepted, t) < static_cast<double>(m_settings.interval)) {
      return false;
    }
  }
  lastAccepted = t;

  DecodeRow(record, length, t, ms);
  if (!PassesCondition()) return false;
  if (m_settings.filter && !m_settings.filter->AcceptRow(m_row.data(), static_cast<int>(m_row.size()))) {
    return false;
  }
  Deliver(intoPage);
  return true;
}

void CMassQuery::DecodeRow(const BYTE* record, std::int32_t length, const COleDateTime& time,
                           std::int32_t ms) {
  for (COleVariant& v : m_row) v.Clear();
  if (m_row.size() < 2) return;
  m_row[0].SetDate(static_cast<DATE>(time));
  m_row[1].SetLong(ms);

  std::int32_t pos = 8;
  for (size_t c = 2; c < m_row.size(); ++c) {
    const std::int32_t type = m_columns.columns[c].type;
    const std::int32_t left = length - pos;
    if (type == 1 || type == 2) {
      if (left < 4) break;  // a short record leaves the rest of its row empty
      if (type == 1) {
        m_row[c].SetLong(MassLoadInt32(record + pos));
      } else {
        float f = 0.0f;
        std::memcpy(&f, record + pos, 4);
        m_row[c].SetFloat(f);
      }
      pos += 4;
    } else if (type == 3 || type == 4) {
      if (left < 4) break;
      const std::int32_t n = MassLoadInt32(record + pos);
      if (n < 0 || n > left - 4) break;  // a count beyond the record ends the row
      const char* text = reinterpret_cast<const char*>(record + pos + 4);
      const void* zero = std::memchr(text, 0, static_cast<size_t>(n));
      const int textLength = zero ? static_cast<int>(static_cast<const char*>(zero) - text) : n;
      m_row[c].SetString(CString(text, textLength));
      pos += 4 + n;
    }
    // Members of any other type carry no bytes in a record.
  }
}

bool CMassQuery::PassesCondition() {
  if (m_settings.condition.IsEmpty() || !m_dataCentre) return true;
  float value = 0.0f;
  const std::int32_t r = m_dataCentre->EvalExpressionWithArgs(m_settings.condition, value, m_row.data(),
                                                              static_cast<int>(m_row.size()));
  return !(r == 0 && value == 0.0f);
}

void CMassQuery::Deliver(bool intoPage) {
  for (size_t k = 0; k < m_listColumn.size(); ++k) {
    const int c = m_listColumn[k];
    if (c < 0) continue;
    COleVariant& value = m_row[static_cast<size_t>(c)];
    // The row is decoded afresh for every record: a value that no later
    // list of this row takes is handed over rather than copied.
    if (intoPage) {
      if (m_lastListOfColumn[static_cast<size_t>(c)] == static_cast<int>(k)) {
        m_pageValues[k].push_back(std::move(value));
      } else {
        m_pageValues[k].push_back(value);
      }
    } else if (m_lastListOfColumn[static_cast<size_t>(c)] == static_cast<int>(k)) {
      m_result[static_cast<int>(k)].AddTail(std::move(value));
    } else {
      m_result[static_cast<int>(k)].AddTail(value);
    }
  }
  if (intoPage) ++m_pageRows;
}

void CMassQuery::BeginPage() {
  for (std::vector<COleVariant>& values : m_pageValues) values.clear();
  m_pageRows = 0;
}

void CMassQuery::DeliverPage() {
  m_settings.matchCount -= m_pageRows;
  const bool forward = m_settings.flags == QuerySettings::kModeOldestDescending;
  const bool atHead = m_settings.DeliversAtHead();
  for (int step = 0; step < m_pageRows; ++step) {
    const size_t row = static_cast<size_t>(forward ? step : m_pageRows - 1 - step);
    for (size_t k = 0; k < m_listColumn.size(); ++k) {
      if (m_listColumn[k] < 0) continue;
      COleVariant& value = m_pageValues[k][row];
      CQueryValueList& list = m_result[static_cast<int>(k)];
      if (atHead) {
        list.AddHead(std::move(value));
      } else {
        list.AddTail(std::move(value));
      }
    }
    ++m_settings.matchCount;
    if (LimitReached()) break;
  }
  BeginPage();
}
