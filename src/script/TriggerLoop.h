// CTriggerLoop (code 0x30006): the loop trigger, cyclic (mode 0, a period in
// ms for the block's timer thread) or at a time of day of a yearly, monthly,
// daily, hourly or minute period, tested once a second. A time-of-day
// trigger fires at most once per period of its unit; its fields are compared
// one by one, not as a whole time.
#pragma once

#include <cstdint>
#include <mutex>

#include "script/Trigger.h"

class CTriggerLoop final : public CTriggerObj {
public:
  static constexpr std::int32_t kYearly = 0;
  static constexpr std::int32_t kMonthly = 1;
  static constexpr std::int32_t kDaily = 2;
  static constexpr std::int32_t kHourly = 3;
  static constexpr std::int32_t kEveryMinute = 4;

  CTriggerLoop() : CTriggerObj(STGY_KIND_LOOP) {}
  void LoadFromStream(CByteStream& stream) override;

  // Low 16 bits of the packed word; 0 cyclic, any other value time of day.
  std::int32_t GetMode() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_packed) & 0xFFFFu); }
  bool IsCyclic() const { return GetMode() == 0; }
  // High 16 bits minus 1.
  std::int32_t GetUnit() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_packed) >> 16) - 1; }

  // When the once-a-second threads start: fields below 1 become 0; the
  // last-fired value becomes the current period, or the one before when this
  // period's firing time is still ahead.
  void InitTimed();
  // 1 when due now (and the current period is then remembered), else 0.
  std::int32_t IsDue();
  std::int32_t GetLastFired() const;

  // Members in stream order.
  std::int32_t m_packed = 0;
  std::int32_t m_period = 100;
  std::int32_t m_month = 1;
  std::int32_t m_day = 1;
  std::int32_t m_hour = 0;
  std::int32_t m_minute = 0;
  std::int32_t m_second = 0;
  std::int32_t m_loopReserved = 0;

private:
  mutable std::mutex m_lock;
  std::int32_t m_lastFired = 0;
};
