/*
 * Passes each data operation of a strategy on to the data centre and hands the centre's result
 * back unchanged. No id, type or result is checked here, so a caller sees exactly the codes that
 * the centre gives. The calls differ from the interface in form only: a reference becomes a
 * pointer, the arguments of the timed save change places, and the alarm event lookup goes through
 * the centre's event queue.
 */
#include "script/StgyCenterDataAccess.h"

#include "os/CString.h"
#include "rtdb/AlmEvent.h"
#include "rtdb/CenterData.h"

std::uint32_t CStgyCenterDataAccess::GetTypeById(std::int32_t id, std::int32_t& type) {
  return m_centre.GetTypeById(id, type);
}

std::uint32_t CStgyCenterDataAccess::GetIntValue(std::int32_t id, std::int32_t& value) {
  return m_centre.GetIntValue(id, value);
}

std::uint32_t CStgyCenterDataAccess::GetFloatValue(std::int32_t id, float& value) {
  return m_centre.GetFloatValue(id, value);
}

std::uint32_t CStgyCenterDataAccess::GetStringValue(std::int32_t id, CString& value) {
  return m_centre.GetStringValue(id, value);
}

std::uint32_t CStgyCenterDataAccess::GetEventValue(std::int32_t id, CString& text, std::int32_t& changeCount) {
  // The centre takes the counter by pointer. It comes from a reference, so the pointer is not
  // null.
  return m_centre.GetEventValue(id, text, &changeCount);
}

std::uint32_t CStgyCenterDataAccess::SetIntValue(std::int32_t id, std::int32_t value) {
  return m_centre.SetIntValue(id, value);
}

std::uint32_t CStgyCenterDataAccess::SetFloatValue(std::int32_t id, float value) {
  return m_centre.SetFloatValue(id, value);
}

std::uint32_t CStgyCenterDataAccess::SetStringValue(std::int32_t id, const CString& value) {
  return m_centre.SetStringValue(id, value);
}

std::uint32_t CStgyCenterDataAccess::SetEventValue(std::int32_t id, const CString& value, std::int32_t stamp) {
  return m_centre.SetEventValue(id, value, stamp);
}

std::uint32_t CStgyCenterDataAccess::GetAlarmBits(std::int32_t id, std::uint32_t& bits) {
  // CStgyConnData::AlarmTest masks single bits out of this value, so the bit layout listed at the
  // interface has to hold here too.
  return m_centre.GetActiveAlarms(id, bits);
}

std::uint32_t CStgyCenterDataAccess::GetAlarmCount(std::int32_t id, std::int32_t& count) {
  return m_centre.GetAlarmCount(id, count);
}

std::uint32_t CStgyCenterDataAccess::GetAlarmAcked(std::int32_t id, std::int32_t& flag) {
  return m_centre.GetAlarmAcked(id, flag);
}

std::uint32_t CStgyCenterDataAccess::GetAlarmLimit(std::int32_t id, std::int32_t selector, float& value) {
  return m_centre.GetAlarmLimit(id, selector, value);
}

std::uint32_t CStgyCenterDataAccess::SetAlarmLimit(std::int32_t id, float value, std::int32_t selector) {
  // The value comes before the selector here, but after it in GetAlarmLimit. Both are numbers and
  // convert implicitly, so a swapped pair would still compile.
  return m_centre.SetAlarmLimit(id, value, selector);
}

std::uint32_t CStgyCenterDataAccess::AckAlarm(std::int32_t id) { return m_centre.AckAlarm(id); }

std::uint32_t CStgyCenterDataAccess::SaveData(std::int32_t id) { return m_centre.SaveDataById(id); }

// The centre wants the time first and the id last, the reverse of this signature. All three are
// integers, so the compiler would not notice a wrong order.
std::uint32_t CStgyCenterDataAccess::SaveDataAtTime(std::int32_t id, std::int64_t seconds, std::int32_t milliseconds) {
  // The stored record time is a 32-bit field.
  return m_centre.SaveDataAtTime(static_cast<std::int32_t>(seconds), milliseconds, id);
}

std::int32_t CStgyCenterDataAccess::FindDataIdAndType(const CString& name, std::int32_t& type) {
  // The return value is the id itself, not a result code, so callers must not compare it with 0
  // for success.
  return m_centre.FindDataIdAndType(name, type);
}

std::uint32_t CStgyCenterDataAccess::IsGroupMember(std::int32_t groupId, std::int32_t memberId,
                                                   std::int32_t& flag) {
  return m_centre.IsGroupMember(groupId, memberId, flag);
}

void CStgyCenterDataAccess::MarkChangeNotify(const std::vector<std::int32_t>& ids) {
  m_centre.MarkChangeNotify(ids);
}

std::int32_t CStgyCenterDataAccess::FindAlarmEvent(CAlmEvent& event) {
  // The caller sets the serial in `event` before the call, since the same object carries the key
  // in and the copy out.
  return m_centre.GetAlarmEventQueue().FindBySerial(event);
}
