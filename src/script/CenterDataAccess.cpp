/*
 * Passes script data access on to the data centre and hands its result codes back unchanged, so a
 * caller sees the centre's own answer. Only the alarm bits change type on the way. The second
 * class lets a data object's methods pop and push on the run's own operand stack, not on a copy.
 */
#include "script/CenterDataAccess.h"

#include "rtdb/CenterData.h"
#include "script/ScriptStack.h"

std::uint32_t CCenterDataAccess::GetIntValue(std::int32_t id, std::int32_t& value) {
  return m_centre.GetIntValue(id, value);
}

std::uint32_t CCenterDataAccess::GetFloatValue(std::int32_t id, float& value) {
  return m_centre.GetFloatValue(id, value);
}

std::uint32_t CCenterDataAccess::GetStringValue(std::int32_t id, CString& value) {
  return m_centre.GetStringValue(id, value);
}

std::uint32_t CCenterDataAccess::GetActiveAlarms(std::int32_t id, std::int32_t& bits) {
  // The centre fills an unsigned word; the caller's bits are written only on result 0 and
  // otherwise keep their old value.
  std::uint32_t b = 0;
  const std::uint32_t r = m_centre.GetActiveAlarms(id, b);
  if (r == 0) bits = static_cast<std::int32_t>(b);
  return r;
}

std::uint32_t CCenterDataAccess::GetAlarmLimit(std::int32_t id, std::int32_t selector, float& value) {
  return m_centre.GetAlarmLimit(id, selector, value);
}

std::uint32_t CCenterDataAccess::SetIntValue(std::int32_t id, std::int32_t value) {
  return m_centre.SetIntValue(id, value);
}

std::uint32_t CCenterDataAccess::SetFloatValue(std::int32_t id, float value) {
  return m_centre.SetFloatValue(id, value);
}

std::uint32_t CCenterDataAccess::SetStringValue(std::int32_t id, const CString& value) {
  return m_centre.SetStringValue(id, value);
}

std::uint32_t CCenterDataAccess::SetEventValue(std::int32_t id, const CString& value, std::int32_t stamp) {
  return m_centre.SetEventValue(id, value, stamp);
}

// The cast keeps the bit pattern: -1 arrives as 0xFFFFFFFF, with every bit set.
std::uint32_t CCenterDataAccess::SetActiveAlarms(std::int32_t id, std::int32_t bits) {
  return m_centre.SetActiveAlarms(id, static_cast<std::uint32_t>(bits));
}

// The value comes before the selector here, while GetAlarmLimit takes the selector first; swapped
// arguments could still compile, as int and float convert implicitly.
std::uint32_t CCenterDataAccess::SetAlarmLimit(std::int32_t id, float value, std::int32_t selector) {
  return m_centre.SetAlarmLimit(id, value, selector);
}

std::uint32_t CCenterDataAccess::GetTypeById(std::int32_t id, std::int32_t& type) {
  return m_centre.GetTypeById(id, type);
}

CEvent& CCenterDataAccess::GetStopEvent() { return m_centre.GetStopEvent(); }

std::int32_t CScriptDataMethodStack::PopInteger() { return m_stack.PopInt(); }

void CScriptDataMethodStack::PushFloat(float value) { m_stack.PushFloat(value); }
