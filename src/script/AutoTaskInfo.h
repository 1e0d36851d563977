// Automatic data-save records: one per data object with a storage period,
// evaluated on the once-a-second clock. Periods are measured on the steady
// count of the clock (seconds that never step), so that a calendar clock
// set back or forth neither holds the saving up nor hurries it; the records
// saved are stamped with the calendar time as always.
//
// The periods follow one another from the last save on the steady count, and
// every period gets its record: a pass that comes late (the once-a-second
// thread held up under load) makes up the periods that ended since the pass
// before it. A made-up record carries the calendar time at which its period
// ended and the group's values at the moment it is made (the values of that
// moment are not kept anywhere); the latest period's record is saved as an
// on-time one, stamped by the run clock.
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
  // Saves the data object once for each whole period that has passed since
  // the last save and ended after the previous pass, the once-a-second time
  // `previousPass` (at most kMaxMadeUpPeriods made up besides the latest);
  // the last save moves on by those periods. Answers how many periods were
  // left without a record (more than a pass makes up), 0 normally.
  std::int64_t Evaluate(IRunThreadHost& host, std::int64_t previousPass);

  // A pass makes up at most a minute of one-second periods per record; a
  // longer hold-up (the machine suspended) is said rather than poured into
  // the run database's request slots.
  static constexpr std::int64_t kMaxMadeUpPeriods = 60;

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
// (GetSteadySeconds): the clock the save periods are measured on. A pass
// skipped while scripts stop moves it on too: no period of a stop is made up.
extern std::atomic<std::int64_t> g_tmSecondTick;
