/*
 * Hands out save-record blocks against a byte budget, with two maps keyed by block address that
 * must change together under the lock, and forwards the run database's calls to the heap, clock
 * and data centre.
 */
#include "rtdb/SaveRecordHeap.h"

#include "rtdb/CenterData.h"
#include "rtdb/RunClock.h"

BYTE* CSaveRecordHeap::Allocate(size_t size) {
  if (size == 0 || size > kMaximumSize) return nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  const size_t charge = Charge(size);
  // Charge(9) is 16 + 8 = 24, and a single block can have at most 1048568 bytes. The size test
  // above also keeps the rounding from overflowing.
  if (m_bytesInUse + charge > kMaximumSize) return nullptr;
  auto block = std::make_unique<BYTE[]>(size);
  BYTE* p = block.get();
  m_blocks.emplace(p, std::move(block));
  m_sizes.emplace(p, size);
  m_bytesInUse += charge;
  return p;
}

void CSaveRecordHeap::Free(BYTE* block) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  const auto size = m_sizes.find(block);
  if (size == m_sizes.end()) return;
  // The recorded size gives back exactly what Allocate charged.
  m_bytesInUse -= Charge(size->second);
  m_sizes.erase(size);
  m_blocks.erase(block);
}

size_t CSaveRecordHeap::GetBlockCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_blocks.size();
}

size_t CSaveRecordHeap::GetBytesInUse() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bytesInUse;
}

void CCenterDataDbHost::FreeSaveRecord(BYTE* record) { m_heap.Free(record); }

void CCenterDataDbHost::GetRunClock(std::int32_t& seconds, std::int32_t& milliseconds) {
  std::uint32_t ms = 0;
  ::GetRunClock(seconds, ms);
  milliseconds = static_cast<std::int32_t>(ms);
}

bool CCenterDataDbHost::GetObjectName(std::int32_t id, CString& name) { return m_center.GetNameById(id, name) != 0; }
