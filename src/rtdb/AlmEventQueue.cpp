/*
 * Keeps alarm events in a fixed ring in which m_oldest marks the next slot to overwrite and the
 * slot before it holds the newest event. Post sends the main window only the serial and data id,
 * so a receiver can fetch the rest with FindBySerial, until 256 newer events have replaced it.
 * Every access to the slots happens under m_lock.
 */
#include "rtdb/AlmEventQueue.h"

#include "common/MainWindowMessages.h"
#include "rtdb/CenterData.h"
#include "rtdb/MainWindowPost.h"

CAlmEventQueue::CAlmEventQueue(CCenterData& center) : m_center(center) {}

std::int32_t CAlmEventQueue::GetNewestSerial() const {
  CSingleLock guard(&m_lock, TRUE);
  return SlotFromOldest(kSlotCount - 1).serial;
}

std::int32_t CAlmEventQueue::Post(const CAlmEvent& event) {
  CSingleLock guard(&m_lock, TRUE);
  // Serials grow by one per event and wrap only with 32-bit overflow.
  const auto newest = static_cast<std::uint32_t>(SlotFromOldest(kSlotCount - 1).serial);
  // The unsigned sum keeps the wrap well defined. A fresh ring holds serial 0, so its first event
  // gets 1.
  const auto serial = static_cast<std::int32_t>(newest + 1u);
  CAlmEvent& slot = m_slots[static_cast<size_t>(m_oldest)];
  slot = event;
  slot.serial = serial;
  m_oldest = (m_oldest + 1) % kSlotCount;
  rtdb::PostToMainWindow(WMU_ALARM_CHANGED, static_cast<WPARAM>(static_cast<std::uint32_t>(serial)),
                         static_cast<LPARAM>(slot.dataId));
  return 0;
}

std::int32_t CAlmEventQueue::FindBySerial(CAlmEvent& event) const {
  CSingleLock guard(&m_lock, TRUE);
  for (int i = 0; i < kSlotCount; ++i) {
    const CAlmEvent& slot = SlotFromOldest(i);
    // A fresh or reset slot holds no event, whatever its serial.
    if (slot.dataId < 0) continue;
    if (slot.serial == event.serial) {
      event = slot;
      return 0;
    }
  }
  return kNotFound;
}

void CAlmEventQueue::CollectRecent(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) const {
  // Post runs under the data lock and then takes the queue lock; the opposite order here could
  // deadlock with it.
  CSingleLock dataGuard(&m_center.GetDataLock(), TRUE);
  CSingleLock guard(&m_lock, TRUE);
  list.SetDone(false);
  // Positions 156 to 255, so the newest event is added last.
  for (int i = kSlotCount - kRecentCount; i < kSlotCount; ++i) {
    const CAlmEvent& slot = SlotFromOldest(i);
    if (slot.serial < 0 || slot.dataId < 0) continue;
    bool keep = false;
    if (groupMode == 1) {
      std::int32_t member = 0;
      keep = m_center.IsGroupMember(id, slot.dataId, member) == 0 && member == 1;
    } else {
      keep = slot.dataId == id;
    }
    if (keep) list.AddAlarmRow(slot);
  }
  list.SetDone(true);
}

void CAlmEventQueue::Reset() {
  CSingleLock guard(&m_lock, TRUE);
  for (CAlmEvent& slot : m_slots) {
    // With -1 in every slot, m_oldest can stay where it is: the next Post finds -1 as newest
    // wherever it writes.
    slot.serial = -1;
    slot.dataId = -1;
  }
}
