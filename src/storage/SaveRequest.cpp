/*
 * Moves save requests between threads without a lock. A queueing thread goes through Claim, Set
 * and Publish, the taker through Acquire, Take and Release. The request fields are plain members
 * guarded only by this order: they must be written before Publish and read out before Release.
 */
#include "storage/SaveRequest.h"

void CSaveRequest::Set(std::int32_t id, BYTE* block, std::int32_t size, std::int32_t seconds, std::int32_t ms) {
  record = block;
  recordSize = size;
  dataId = id;
  time = seconds;
  milliseconds = ms;
  kind = kKindGroupRecord;
}

void CSaveRequest::Take(std::int32_t& id, BYTE*& block, std::int32_t& size) {
  id = dataId;
  block = record;
  size = recordSize;
  // The slot forgets the block here; from now on the caller must see that it goes back to the
  // heap.
  record = nullptr;
  recordSize = 0;
  kind = kKindFree;
}

CSaveRequestRing::CSaveRequestRing() {
  for (auto& s : m_state) s.store(kFree, std::memory_order_relaxed);
}

int CSaveRequestRing::Claim() {
  const int last = m_lastSlot.load(std::memory_order_relaxed);
  for (int i = 1; i < kSlotCount; ++i) {
    // After slot 1023 the search wraps: (1023 + 1) % 1024 = 0. The start value -1 also begins at
    // 0.
    const int slot = ((last + i) % kSlotCount + kSlotCount) % kSlotCount;
    std::uint8_t expected = kFree;
    // Of two threads that try the same slot one wins, and the other moves on to the next
    // candidate.
    if (m_state[static_cast<size_t>(slot)].compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      m_lastSlot.store(slot, std::memory_order_relaxed);
      return slot;
    }
  }
  return -1;
}

// The release store pairs with the acquire in Acquire, so the taker sees the fields filled before
// it.
void CSaveRequestRing::Publish(int slot) { m_state[static_cast<size_t>(slot)].store(kPending, std::memory_order_release); }

void CSaveRequestRing::Abandon(int slot) { m_state[static_cast<size_t>(slot)].store(kFree, std::memory_order_release); }

bool CSaveRequestRing::Acquire(int slot) {
  if (!IsValidSlot(slot)) return false;
  std::uint8_t expected = kPending;
  return m_state[static_cast<size_t>(slot)].compare_exchange_strong(expected, kTaking, std::memory_order_acquire);
}

void CSaveRequestRing::Restore(int slot) { m_state[static_cast<size_t>(slot)].store(kPending, std::memory_order_release); }

void CSaveRequestRing::Release(int slot) { m_state[static_cast<size_t>(slot)].store(kFree, std::memory_order_release); }

bool CSaveRequestRing::IsPending(int slot) const {
  return IsValidSlot(slot) && m_state[static_cast<size_t>(slot)].load(std::memory_order_acquire) == kPending;
}
