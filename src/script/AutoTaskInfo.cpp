#include "script/AutoTaskInfo.h"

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

void CAutoTaskInfo::Evaluate(IRunThreadHost& host) {
  if (!m_periodic) return;
  const std::int64_t now = g_tmSecondTick.load();
  if (now - m_lastSave.load() >= m_periodSpan) {
    host.SaveData(m_dataId);
    m_lastSave.store(now);
  }
}
