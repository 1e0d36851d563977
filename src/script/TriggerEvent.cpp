/*
 * Turns readings of one data object into firing decisions. Watch resolves the name and takes the
 * starting value; Fires then reads the object, reduces it to a truth value and compares that with
 * the previous one. The two kinds about becoming false use the same helpers with inverted truth.
 * Fires holds the lock while the helpers change the armed, fired and stamp state.
 */
#include "script/TriggerEvent.h"

#include <algorithm>

#include "os/Clock.h"
#include "script/ScriptValue.h"
#include "script/StgyDataAccess.h"
#include "script/StgyStream.h"

namespace {

constexpr std::int32_t kTypeInteger = 1;
constexpr std::int32_t kTypeFloat = 2;

// The value of an integer or float object as a float; false for any other
// type or a failed read.
bool ReadNumber(IStgyDataAccess& data, std::int32_t id, std::int32_t type, float& value) {
  if (type == kTypeInteger) {
    std::int32_t i = 0;
    if (data.GetIntValue(id, i) != 0) return false;
    value = static_cast<float>(i);
    return true;
  }
  if (type == kTypeFloat) return data.GetFloatValue(id, value) == 0;
  return false;
}

// The fraction is dropped first, so 0.9 counts as false and -1.5 as true.
std::int32_t TruthOf(float value) { return TruncToInt32(value) != 0 ? 1 : 0; }

// Inverts a truth value; an unknown one (-1) stays unknown.
std::int32_t Invert(std::int32_t truth) { return truth < 0 ? truth : 1 - truth; }

}  // namespace

void CTriggerEvent::LoadFromStream(CByteStream& stream) {
  CTriggerObj::LoadFromStream(stream);
  stgy::ReadBlock(stream, m_extra);
  stgy::ReadText(stream, m_name);
  m_delay = stgy::ReadInt(stream);
  m_eventKind = stgy::ReadInt(stream);
}

// Neither waits nor reads the object again, since Fires has already dealt with the delay.
std::int32_t CTriggerEvent::Confirm(IStgyDataAccess&) {
  return m_eventKind >= kBecomesTrue && m_eventKind <= kValueChanged ? 1 : 0;
}

std::int32_t CTriggerEvent::GetDataId() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dataId;
}

void CTriggerEvent::Watch(std::vector<std::int32_t>& watched, IStgyDataAccess& data) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::int32_t type = 0;
  const std::int32_t id = data.FindDataIdAndType(m_name, type);
  if (id >= 0) {
    m_dataId = id;
    m_watched.push_back(id);
    watched.push_back(id);
  }
  m_initialised = true;
  // DelayOver converts the delay to unsigned, where a negative one would become a huge wait.
  if (m_delay < 0) m_delay = 0;
  if (id < 0) return;
  float value = 0.0f;
  // The last truth then stays -1, so the first successful test of a truth kind only records the
  // value.
  if (!ReadNumber(data, id, type, value)) return;
  m_lastValue = value;
  m_lastTruth = TruthOf(value);
  m_stamp = GetTickCount();
}

// With a stamp of 4294967290 and a current tick of 10, the difference is 16.
bool CTriggerEvent::DelayOver(std::uint32_t now) const {
  // Unsigned subtraction counts the ticks across a wrap of the tick count.
  return now - m_stamp >= static_cast<std::uint32_t>(m_delay);
}

// With a delay of 3000, a rise seen at tick 10000 arms the trigger, and the first test from 13000
// on fires. Because the previous truth is checked, the test that sees the release can still fire;
// if it comes too early, a new rise is needed.
bool CTriggerEvent::FiresOnLevel(std::int32_t truth, std::int32_t last, std::uint32_t now) {
  const bool delayed = m_delay > 0;
  if (truth == 1 && last == 0) {
    if (!delayed) return true;
    m_armed = true;
    m_fired = false;
    m_stamp = now;
    return false;
  }
  // Still held, or released again, while a delay runs: fire once it is over.
  if (last == 1 && delayed && m_armed && !m_fired) return DelayOver(now);
  return false;
}

// Fires on a rise only after a fall was seen, and the delay is the least time between the two:
// with 2000, a fall at tick 5000 and a rise at 6000 do nothing, while a rise at 7000 fires.
bool CTriggerEvent::FiresOnEdge(std::int32_t truth, std::int32_t last, std::uint32_t now) {
  if (last < 0 || truth == last) return false;
  if (truth == 0) {
    m_armed = true;
    m_fired = false;
    m_stamp = now;
    return false;
  }
  if (!m_armed) return false;
  if (m_delay == 0) return true;
  return !m_fired && DelayOver(now);
}

std::int32_t CTriggerEvent::Fires(std::int32_t dataId, IStgyDataAccess& data) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (dataId != -1) {
    if (std::find(m_watched.begin(), m_watched.end(), dataId) == m_watched.end()) return 0;
  } else if (!m_initialised) {
    return 0;
  }
  if (m_dataId < 0) return 0;
  std::int32_t type = 0;
  // A failed read leaves before any state changes, so the next test still compares with the last
  // good value.
  if (data.GetTypeById(m_dataId, type) != 0) return 0;
  float value = 0.0f;
  if (!ReadNumber(data, m_dataId, type, value)) return 0;
  const std::int32_t truth = TruthOf(value);
  const std::uint32_t now = GetTickCount();
  bool fire = false;
  switch (m_eventKind) {
    case kBecomesTrue: fire = FiresOnLevel(truth, m_lastTruth, now); break;
    case kBecomesFalse: fire = FiresOnLevel(1 - truth, Invert(m_lastTruth), now); break;
    case kTrueAfterFalse: fire = FiresOnEdge(truth, m_lastTruth, now); break;
    case kFalseAfterTrue: fire = FiresOnEdge(1 - truth, Invert(m_lastTruth), now); break;
    case kValueChanged:
      if (value != m_lastValue) {
        m_lastValue = value;
        fire = true;
      }
      break;
    default: break;
  }
  // Must follow the switch, which needs the previous truth, and is done even when nothing fires.
  m_lastTruth = truth;
  if (fire) {
    m_fired = true;
    // Disarming makes the delayed and edge kinds wait for a new change before they fire again.
    m_armed = false;
  }
  return fire ? 1 : 0;
}
