#include "storage/TimeRangeCursor.h"

namespace {

constexpr double kMillisecondsPerDay = 24.0 * 3600.0 * 1000.0;

// A date-time moved forward by a number of milliseconds, on the linear day
// count (record times lie after 1970, where the stored and the linear count
// agree).
double WithMilliseconds(const COleDateTime& time, std::int32_t ms) {
  return static_cast<DATE>(time) + static_cast<double>(ms) / kMillisecondsPerDay;
}

}  // namespace

CTimeRangeCursor::CTimeRangeCursor(const COleDateTime& start, const COleDateTime& end,
                                   std::int32_t startMs, std::int32_t endMs, std::int32_t flags)
    : m_start(start), m_end(end), m_startMs(startMs), m_endMs(endMs), m_lastAccepted(start),
      m_flags(flags) {}

bool CTimeRangeCursor::Accept(const COleDateTime& time, std::int32_t milliseconds) {
  if (time < m_start || time > m_end) return false;
  if ((m_flags & kWithMilliseconds) != 0) {
    const double t = WithMilliseconds(time, milliseconds);
    if (t < WithMilliseconds(m_start, m_startMs) || t > WithMilliseconds(m_end, m_endMs)) {
      return false;
    }
  }
  m_lastAccepted = time;
  return true;
}

bool CTimeRangeCursor::AcceptRow(const COleVariant* /*row*/, int /*count*/) { return true; }
