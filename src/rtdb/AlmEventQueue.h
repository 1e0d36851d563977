// CAlmEventQueue: the last 256 alarm events in a ring. Posting reuses the
// oldest slot, gives the event the next serial number and tells the main
// window; alarm displays and alarm strategies fetch events by serial number
// or collect the newest ones of a data object or group.
//
// Lock order: the data centre's data lock first, then the queue lock. Post is
// called under the data lock; CollectRecent takes the data lock itself before
// the queue lock; FindBySerial takes only the queue lock.
#pragma once

#include <array>
#include <cstdint>

#include "os/Sync.h"
#include "rtdb/AlmEvent.h"

class CCenterData;

// The alarm display's list that CollectRecent fills.
class IAlarmEventList {
public:
  virtual ~IAlarmEventList() = default;
  // Appends a copy of the event.
  virtual void AddAlarmRow(const CAlmEvent& event) = 0;
  // The list's done flag: cleared when a collection starts, set when it ends.
  virtual void SetDone(bool done) = 0;
};

class CAlmEventQueue {
public:
  static constexpr int kSlotCount = 256;
  static constexpr int kRecentCount = 100;
  static constexpr std::int32_t kNotFound = 0x10002;

  explicit CAlmEventQueue(CCenterData& center);
  CAlmEventQueue(const CAlmEventQueue&) = delete;
  CAlmEventQueue& operator=(const CAlmEventQueue&) = delete;

  // Copies the event into the oldest slot, gives it the serial of the newest
  // slot plus 1, makes it the newest and posts WMU_ALARM_CHANGED (serial,
  // data id) to the main window. Answers 0.
  std::int32_t Post(const CAlmEvent& event);

  // Finds the event with the serial the argument holds and copies it into the
  // argument: 0; 0x10002 when no event of the ring has that serial.
  std::int32_t FindBySerial(CAlmEvent& event) const;

  // Appends the events of the newest 100 slots, older first, whose data id is
  // the id (group mode 0) or a member of the group id (group mode 1).
  void CollectRecent(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) const;

  // Every slot gets serial -1 and data id -1; the next event gets serial 0.
  void Reset();

  // The serial of the newest slot.
  std::int32_t GetNewestSerial() const;

private:
  const CAlmEvent& SlotFromOldest(int i) const { return m_slots[static_cast<size_t>((m_oldest + i) % kSlotCount)]; }

  CCenterData& m_center;
  mutable CCriticalSection m_lock;
  std::array<CAlmEvent, kSlotCount> m_slots;
  int m_oldest = 0;  // index of the oldest slot; the newest is the one before it
};
