// CTriggerAlarm (code 0x30008): runs its strategy for an alarm event of its
// data object (or of any member of its group) in the wanted state, after a
// confirmation delay that checks the alarm is still raised (or still ended).
#pragma once

#include <cstdint>
#include <mutex>

#include "os/CString.h"
#include "script/Trigger.h"

class CTriggerAlarm final : public CTriggerObj {
public:
  static constexpr std::int32_t kGroupMode = -1;
  static constexpr std::int32_t kRaised = 0;
  static constexpr std::int32_t kEnded = 1;
  static constexpr std::int32_t kAcknowledged = 2;

  CTriggerAlarm() : CTriggerObj(STGY_KIND_ALARM) {}
  void LoadFromStream(CByteStream& stream) override;
  // On the user-interface thread: 1 when the alarm event of that serial
  // belongs to the trigger's object (or a member of its group, which is then
  // remembered) and is in the wanted state.
  std::int32_t Accepts(std::int32_t serial, std::int32_t dataId, IStgyDataAccess& data);
  // On the strategy thread: waits the confirmation delay and answers 1 when
  // the object is still in alarm (state 0) or still without (state 1).
  std::int32_t Confirm(IStgyDataAccess& data) override;

  std::int32_t GetMember() const;

  // Members in stream order.
  std::int32_t m_dataId = -1;
  std::int32_t m_groupFlag = 0;
  CString m_name;  // kept, not used
  std::int32_t m_state = 0;
  std::int32_t m_delay = 100;  // ms

private:
  mutable std::mutex m_lock;
  std::int32_t m_member = -1;
};
