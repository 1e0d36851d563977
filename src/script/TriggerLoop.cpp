/*
 * Works out when a time-of-day trigger is due. InitTimed must run before the first IsDue, since it
 * records which period counts as already fired; IsDue then fires when the period has changed and
 * the fields are reached. Both use local time and share m_lastFired under the lock.
 */
#include "script/TriggerLoop.h"

#include <ctime>

#include "os/Time.h"
#include "script/StgyStream.h"

namespace {

// The local calendar fields of a time.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

Fields FieldsOf(CTime time) {
  Fields f;
  struct tm t {};
  // All fields stay 0 when the time cannot be converted.
  if (!time.GetLocalTm(&t)) return f;
  // The C library counts years from 1900 and months from 0.
  f.year = t.tm_year + 1900;
  f.month = t.tm_mon + 1;
  f.day = t.tm_mday;
  f.hour = t.tm_hour;
  f.minute = t.tm_min;
  f.second = t.tm_sec;
  return f;
}

// The field that names the period of a unit.
int PeriodOf(const Fields& now, std::int32_t unit) {
  switch (unit) {
    case CTriggerLoop::kYearly: return now.year;
    case CTriggerLoop::kMonthly: return now.month;
    case CTriggerLoop::kDaily: return now.day;
    case CTriggerLoop::kHourly: return now.hour;
    case CTriggerLoop::kEveryMinute: return now.minute;
    default: return 0;
  }
}

// A high word of 0 gives unit -1, which is rejected here. A packed 0x00030001 gives unit 2, daily.
bool IsUnit(std::int32_t unit) { return unit >= CTriggerLoop::kYearly && unit <= CTriggerLoop::kEveryMinute; }

}  // namespace

void CTriggerLoop::LoadFromStream(CByteStream& stream) {
  CTriggerObj::LoadFromStream(stream);
  m_packed = stgy::ReadInt(stream);
  m_period = stgy::ReadInt(stream);
  m_month = stgy::ReadInt(stream);
  m_day = stgy::ReadInt(stream);
  m_hour = stgy::ReadInt(stream);
  m_minute = stgy::ReadInt(stream);
  m_second = stgy::ReadInt(stream);
  m_loopReserved = stgy::ReadInt(stream);
}

void CTriggerLoop::InitTimed() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (std::int32_t* field : {&m_month, &m_day, &m_hour, &m_minute, &m_second}) {
    if (*field < 1) *field = 0;
  }
  const std::int32_t unit = GetUnit();
  if (!IsUnit(unit)) return;
  const CTime now = CTime::GetCurrentTime();
  const Fields f = FieldsOf(now);
  // This period's firing time: the current time with the trigger's fields
  // from the unit's next finer field down.
  Fields at = f;
  // Units run from coarse to fine, so each comparison also covers the coarser ones: daily takes
  // hour, minute and second from the trigger and keeps today's month and day.
  if (unit <= kYearly) at.month = m_month;
  if (unit <= kMonthly) at.day = m_day;
  if (unit <= kDaily) at.hour = m_hour;
  if (unit <= kHourly) at.minute = m_minute;
  at.second = m_second;
  const CTime firing(at.year, at.month, at.day, at.hour, at.minute, at.second);
  m_lastFired = PeriodOf(f, unit);
  // A daily 08:00 trigger started at 07:30 on the 15th records 14 and can fire that day; started
  // at 09:00 it records 15 and waits for the 16th. On the 1st the result is 0, which still differs
  // from the current day.
  if (firing.GetTime() > now.GetTime()) --m_lastFired;
}

std::int32_t CTriggerLoop::IsDue() {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::int32_t unit = GetUnit();
  if (!IsUnit(unit)) return 0;
  const Fields f = FieldsOf(CTime::GetCurrentTime());
  if (PeriodOf(f, unit) == m_lastFired) return 0;
  // Each field must be reached by itself: a daily 08:30 trigger is not due at 09:10, because 10 is
  // below 30, but is at 09:30.
  bool due = f.second >= m_second;
  if (unit <= kHourly) due = due && f.minute >= m_minute;
  if (unit <= kDaily) due = due && f.hour >= m_hour;
  if (unit <= kMonthly) due = due && f.day >= m_day;
  if (unit <= kYearly) due = due && f.month >= m_month;
  if (!due) return 0;
  // Recorded before answering, so later tests in this period return 0.
  m_lastFired = PeriodOf(f, unit);
  return 1;
}

std::int32_t CTriggerLoop::GetLastFired() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lastFired;
}
