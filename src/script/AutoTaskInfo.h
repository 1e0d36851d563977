// Automatic data-save records: one per data object with a storage period,
// evaluated on the once-a-second clock. Periods are measured on the steady
// count of the clock (seconds that never step), so that a calendar clock
// set back or forth neither holds the saving up nor hurries it; the records
// saved are stamped with the calendar time as always.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class IRunThreadHost;

class CAutoTaskInfo {
public:
  // storagePeriod is the data object's storage period in seconds; it is
  // truncated toward zero (NaN and out-of-range values count as 0: no saving).
  CAutoTaskInfo(std::int32_t dataId, double storagePeriod);
  // Records live in a vector: copies carry the last save time over.
  CAutoTaskInfo(const CAutoTaskInfo& other);
  CAutoTaskInfo& operator=(const CAutoTaskInfo& other);

  // The last save becomes the current once-a-second time; the record becomes
  // periodic when its period is above 0.
  void Init();
  // Saves the data object when a whole period has passed since the last save.
  void Evaluate(IRunThreadHost& host);

  std::int32_t DataId() const { return m_dataId; }
  std::int32_t PeriodSeconds() const { return m_periodSeconds; }
  bool IsPeriodic() const { return m_periodic; }
  // The last save in steady seconds (g_tmSecondTick's count).
  std::int64_t LastSave() const { return m_lastSave.load(); }
  // Sets the last save to a calendar time (seconds since 1970): the steady
  // time that lies as far back from the steady now as the calendar time
  // lies back from the calendar now. A script thread does this while the
  // once-a-second thread evaluates the record, hence atomic.
  void SetLastSaveCalendarTime(std::int64_t seconds);

private:
  std::atomic<std::int64_t> m_lastSave{0};  // steady seconds
  std::int32_t m_dataId;
  std::int32_t m_periodSeconds;
  bool m_periodic = false;
  std::int64_t m_periodSpan = 0;  // seconds
};

// The run's records, made by the data centre load and read by the
// once-a-second thread of the automatic saves.
extern std::vector<CAutoTaskInfo> g_AutoTaskInfos;
// The time of the current once-a-second pass, in steady seconds
// (GetSteadySeconds): the clock the save periods are measured on.
extern std::atomic<std::int64_t> g_tmSecondTick;
