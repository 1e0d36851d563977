/*
 * Gathers distinct data ids under a lock until the list is full, then only remembers that all
 * objects need a look, until Take resets it.
 */
#include "rtdb/UnpostedAlarmRecords.h"

void CUnpostedAlarmRecords::Note(std::int32_t dataId) {
  CSingleLock guard(&m_lock, TRUE);
  m_any.store(true, std::memory_order_release);
  if (m_all) return;
  for (int i = 0; i < m_count; ++i) {
    if (m_ids[static_cast<size_t>(i)] == dataId) return;
  }
  if (m_count == kMaxIds) {
    m_all = true;
    return;
  }
  m_ids[static_cast<size_t>(m_count++)] = dataId;
}

void CUnpostedAlarmRecords::Take(Taken& out) {
  CSingleLock guard(&m_lock, TRUE);
  out.ids = m_ids;
  // With m_all set the ids are incomplete, so none are counted.
  out.count = m_all ? 0 : m_count;
  out.all = m_all;
  m_count = 0;
  m_all = false;
  m_any.store(false, std::memory_order_release);
}
