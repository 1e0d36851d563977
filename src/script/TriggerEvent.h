// CTriggerEvent (code 0x30007): fires when a watched numeric data object
// becomes true or false (with a delay), turns true after being false or false
// after being true, or changes its value. Tested on the user-interface thread
// when the object changed and on the once-a-second thread; the tests of one
// trigger never overlap.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "script/Trigger.h"

class CTriggerEvent final : public CTriggerObj {
public:
  static constexpr std::int32_t kBecomesTrue = 0;
  static constexpr std::int32_t kBecomesFalse = 1;
  static constexpr std::int32_t kTrueAfterFalse = 2;
  static constexpr std::int32_t kFalseAfterTrue = 3;
  static constexpr std::int32_t kValueChanged = 4;

  CTriggerEvent() : CTriggerObj(STGY_KIND_EVENT) {}
  void LoadFromStream(CByteStream& stream) override;
  // 1 for event kinds 0 to 4, else 0.
  std::int32_t Confirm(IStgyDataAccess& data) override;

  // Resolves the name; a data id of 0 or more goes into the trigger's list
  // and `watched`. Takes the first value of an integer or float object.
  void Watch(std::vector<std::int32_t>& watched, IStgyDataAccess& data);
  // For a data id: only when it is watched; for -1 (the once-a-second pass):
  // only when the trigger is initialised. 1 fires, 0 not.
  std::int32_t Fires(std::int32_t dataId, IStgyDataAccess& data);

  std::int32_t GetDataId() const;

  // Members in stream order.
  CByteArray m_extra;  // kept, not used
  CString m_name;
  std::int32_t m_delay = 0;  // ms
  std::int32_t m_eventKind = 0;

private:
  bool DelayOver(std::uint32_t now) const;
  bool FiresOnLevel(std::int32_t truth, std::int32_t last, std::uint32_t now);
  bool FiresOnEdge(std::int32_t truth, std::int32_t last, std::uint32_t now);

  mutable std::mutex m_lock;
  std::int32_t m_dataId = -1;
  std::vector<std::int32_t> m_watched;
  float m_lastValue = 0.0f;
  std::int32_t m_lastTruth = -1;
  std::uint32_t m_stamp = 0;
  bool m_fired = false;
  bool m_armed = false;
  bool m_initialised = false;
};
