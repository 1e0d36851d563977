#include "script/AutoTaskInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "os/Clock.h"
#include "script/ThreadHost.h"

std::vector<CAutoTaskInfo> g_AutoTaskInfos;
std::atomic<std::int64_t> g_tmSecondTick{0};

namespace {

std::int32_t TruncatedPeriod(double seconds) {
  // A conversion of NaN or of a value outside int32 is undefined: such a
  // period is treated as "no saving".
  if (!std::isfinite(seconds)) return 0;
  const double t = std::trunc(seconds);
  if (t <= 0.0 || t > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return 0;
  return static_cast<std::int32_t>(t);
}

// The calendar time at which the steady count read `steadySeconds` whole
// seconds (a moment in the past): now, less the steady time since then.
ClockTime CalendarTimeOfSteadySecond(std::int64_t steadySeconds) {
  const ClockTime now = GetClockTime();
  const std::int64_t since = GetSteadyMilliseconds() - steadySeconds * 1000;
  const std::int64_t atMs = now.seconds * 1000 + now.milliseconds - since;
  ClockTime at;
  at.seconds = atMs >= 0 ? atMs / 1000 : -((999 - atMs) / 1000);
  at.milliseconds = static_cast<int>(atMs - at.seconds * 1000);
  return at;
}

}  // namespace

CAutoTaskInfo::CAutoTaskInfo(std::int32_t dataId, double storagePeriod)
    : m_dataId(dataId), m_periodSeconds(TruncatedPeriod(storagePeriod)) {}

CAutoTaskInfo::CAutoTaskInfo(const CAutoTaskInfo& other)
    : m_lastSave(other.m_lastSave.load()),
      m_dataId(other.m_dataId),
      m_periodSeconds(other.m_periodSeconds),
      m_periodic(other.m_periodic),
      m_periodSpan(other.m_periodSpan) {}

CAutoTaskInfo& CAutoTaskInfo::operator=(const CAutoTaskInfo& other) {
  m_lastSave.store(other.m_lastSave.load());
  m_dataId = other.m_dataId;
  m_periodSeconds = other.m_periodSeconds;
  m_periodic = other.m_periodic;
  m_periodSpan = other.m_periodSpan;
  return *this;
}

void CAutoTaskInfo::Init() {
  m_lastSave = g_tmSecondTick.load();
  if (m_periodSeconds > 0) {
    m_periodic = true;
    m_periodSpan = m_periodSeconds;
  }
}

void CAutoTaskInfo::SetLastSaveCalendarTime(std::int64_t seconds) {
  const std::int64_t back = GetClockSeconds() - seconds;
  m_lastSave.store(GetSteadySeconds() - back);
}

std::int64_t CAutoTaskInfo::Evaluate(IRunThreadHost& host, std::int64_t previousPass) {
  if (!m_periodic) return 0;
  const std::int64_t now = g_tmSecondTick.load();
  std::int64_t last = m_lastSave.load();
  if (now - last < m_periodSpan) return 0;
  // Period k ends at last + k * span; periods 1 .. due have ended.
  const std::int64_t due = (now - last) / m_periodSpan;
  // Those that ended after the previous pass had no pass of their own (one
  // that ended before it had its pass: its last save was set back since).
  std::int64_t first = std::max<std::int64_t>(1, (previousPass - last) / m_periodSpan + 1);
  std::int64_t skipped = 0;
  if (due - first > kMaxMadeUpPeriods) {
    skipped = due - first - kMaxMadeUpPeriods;
    first += skipped;  // the latest are made up
  }
  for (std::int64_t k = first; k < due; ++k) {
    const ClockTime end = CalendarTimeOfSteadySecond(last + k * m_periodSpan);
    host.SaveDataAtTime(m_dataId, end.seconds, end.milliseconds);
  }
  host.SaveData(m_dataId);
  // A last save that a script set meanwhile is kept.
  m_lastSave.compare_exchange_strong(last, last + due * m_periodSpan);
  return skipped;
}
