/*
 * Decides in two steps whether an alarm event runs a strategy. Accepts matches the event's object
 * and state; Confirm later waits and looks at the alarm again. In group mode m_member, guarded by
 * the lock, carries the matched object from one thread to the other.
 */
#include "script/TriggerAlarm.h"

#include "os/Clock.h"
#include "rtdb/AlmEvent.h"
#include "script/StgyDataAccess.h"
#include "script/StgyStream.h"

void CTriggerAlarm::LoadFromStream(CByteStream& stream) {
  CTriggerObj::LoadFromStream(stream);
  m_dataId = stgy::ReadInt(stream);
  m_groupFlag = stgy::ReadInt(stream);
  stgy::ReadText(stream, m_name);
  m_state = stgy::ReadInt(stream);
  m_delay = stgy::ReadInt(stream);
}

std::int32_t CTriggerAlarm::GetMember() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_member;
}

std::int32_t CTriggerAlarm::Accepts(std::int32_t serial, std::int32_t dataId, IStgyDataAccess& data) {
  if (m_groupFlag == kGroupMode) {
    std::int32_t member = 0;
    // A failed query counts as not being a member.
    if (data.IsGroupMember(m_dataId, dataId, member) != 0 || member == 0) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    m_member = dataId;
  } else if (dataId != m_dataId) {
    return 0;
  }
  CAlmEvent event;
  event.serial = serial;
  if (data.FindAlarmEvent(event) != 0) return 0;
  if (m_state < kRaised || m_state > kAcknowledged) return 0;
  return event.state == m_state ? 1 : 0;
}

std::int32_t CTriggerAlarm::Confirm(IStgyDataAccess& data) {
  // Without a delay the second look at the alarm is skipped too.
  if (m_delay < 1) return 1;
  std::int32_t object = m_dataId;
  if (m_groupFlag == kGroupMode) {
    object = GetMember();
    std::int32_t member = 0;
    if (data.IsGroupMember(m_dataId, object, member) != 0 || member == 0) return 0;
  }
  // Acknowledgement has no alarm condition to recheck, so it runs without waiting.
  if (m_state != kRaised && m_state != kEnded) return 1;
  Sleep(static_cast<std::uint32_t>(m_delay));
  std::uint32_t bits = 0;
  if (data.GetAlarmBits(object, bits) != 0) return 0;
  // Raised needs some bit set, ended needs none.
  return (m_state == kRaised) == (bits != 0) ? 1 : 0;
}
