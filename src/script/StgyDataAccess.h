// IStgyDataAccess: what run strategies need of the data centre beyond the
// engine's own access: typed get and set by data id, an event object's change
// counter, the alarm state of an object (bits, count, acknowledged flag,
// limits), acknowledging and saving, the name lookup, the group membership
// test, the change marks of watched objects and the alarm event queue.
//
// Results are the data centre's: 0 success, 1 wrong type, 2 bad id, 5 no
// alarm information. CStgyCenterDataAccess forwards to the data centre; tests
// install a fake.
#pragma once

#include <cstdint>
#include <vector>

class CString;
struct CAlmEvent;

class IStgyDataAccess {
public:
  virtual ~IStgyDataAccess() = default;

  // 0 with the type code (1 integer, 2 float, 3 string, 4 event, -1 group).
  virtual std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) = 0;

  virtual std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value) = 0;
  virtual std::uint32_t GetFloatValue(std::int32_t id, float& value) = 0;
  virtual std::uint32_t GetStringValue(std::int32_t id, CString& value) = 0;
  // An event object's whole text (stamp included) and its change counter.
  virtual std::uint32_t GetEventValue(std::int32_t id, CString& text, std::int32_t& changeCount) = 0;

  virtual std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) = 0;
  virtual std::uint32_t SetFloatValue(std::int32_t id, float value) = 0;
  virtual std::uint32_t SetStringValue(std::int32_t id, const CString& value) = 0;
  // stamp non-zero: the current time stamp goes in front of the text.
  virtual std::uint32_t SetEventValue(std::int32_t id, const CString& value, std::int32_t stamp) = 0;

  // The active alarm bits (1 low-low, 2 low, 4 high, 8 high-high, 16 low
  // deviation, 32 high deviation).
  virtual std::uint32_t GetAlarmBits(std::int32_t id, std::uint32_t& bits) = 0;
  // How many alarms the object has raised.
  virtual std::uint32_t GetAlarmCount(std::int32_t id, std::int32_t& count) = 0;
  // 1 while the object's alarms are acknowledged, else 0.
  virtual std::uint32_t GetAlarmAcked(std::int32_t id, std::int32_t& flag) = 0;
  // Selector 0 low-low, 1 low, 2 high, 3 high-high, 4 base, 5 low deviation,
  // 6 high deviation.
  virtual std::uint32_t GetAlarmLimit(std::int32_t id, std::int32_t selector, float& value) = 0;
  virtual std::uint32_t SetAlarmLimit(std::int32_t id, float value, std::int32_t selector) = 0;
  // A group acknowledges each member.
  virtual std::uint32_t AckAlarm(std::int32_t id) = 0;

  // Queues a save of the object's record, stamped now or with the given
  // calendar time; 2 for a bad id.
  virtual std::uint32_t SaveData(std::int32_t id) = 0;
  virtual std::uint32_t SaveDataAtTime(std::int32_t id, std::int64_t seconds, std::int32_t milliseconds) = 0;

  // The id and type of a data object by name; -1 (type untouched) for an
  // empty or unknown name.
  virtual std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) = 0;
  // 2 bad id, 1 not a group; else 0 with flag 1 when the group holds the
  // member.
  virtual std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) = 0;
  // Marks the objects so that a change of their value is announced to the
  // main window.
  virtual void MarkChangeNotify(const std::vector<std::int32_t>& ids) = 0;
  // Copies the alarm event with the serial that `event` holds: 0, or
  // non-zero when the queue no longer holds it.
  virtual std::int32_t FindAlarmEvent(CAlmEvent& event) = 0;
};
