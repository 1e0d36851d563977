// The save-request slots of the run database. Any thread queues a group
// save record into one of 1024 slots and posts the slot number to the main
// window; the UI thread builds the history record from it and frees the
// slot. A slot is owned by whoever holds its state:
//
//   free     -> filling  a queueing thread claimed it and fills it
//   filling  -> pending  published for the UI thread
//   pending  -> taking   the UI thread (or a memory release) took it
//   taking   -> free     done; the record went back to the data centre's heap
//
// Every change is one atomic exchange, so a slot is never filled by two
// threads or processed twice, whatever thread queues or frees.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "os/Collections.h"

// One request slot: the group save record (a block of the data centre's
// private heap, see the run database for its layout), the group's data id,
// the time of the request and its kind.
struct CSaveRequest {
  static constexpr std::int32_t kKindFree = -1;
  static constexpr std::int32_t kKindGroupRecord = 3;

  BYTE* record = nullptr;        // not owned by the slot: handed back to the heap
  std::int32_t recordSize = 0;   // bytes of the block
  std::int32_t dataId = -1;
  std::int32_t time = 0;         // seconds since 1970
  std::int32_t milliseconds = 0;
  std::int32_t kind = kKindFree;

  // Fills the slot with a group record.
  void Set(std::int32_t id, BYTE* block, std::int32_t size, std::int32_t seconds, std::int32_t ms);
  // Hands out id and record and marks the slot free.
  void Take(std::int32_t& id, BYTE*& block, std::int32_t& size);
};

class CSaveRequestRing {
public:
  static constexpr int kSlotCount = 1024;

  enum State : std::uint8_t { kFree = 0, kPending = 1, kFilling = 2, kTaking = 3 };

  CSaveRequestRing();

  // Claims a free slot for filling: the candidates are the 1023 slots after
  // the one taken last (that one is never considered). -1 when all of them
  // are busy.
  int Claim();
  // Publishes a filled slot for the UI thread.
  void Publish(int slot);
  // Gives a claimed slot back unfilled.
  void Abandon(int slot);
  // Takes a pending slot for processing; false when it is not pending.
  bool Acquire(int slot);
  // Puts an acquired slot back as pending (it was not for this taker).
  void Restore(int slot);
  // Frees an acquired slot.
  void Release(int slot);

  bool IsPending(int slot) const;
  int GetLastSlot() const { return m_lastSlot.load(std::memory_order_relaxed); }
  CSaveRequest& Slot(int slot) { return m_slots[static_cast<size_t>(slot)]; }
  const CSaveRequest& Slot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
  static bool IsValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

private:
  std::array<CSaveRequest, kSlotCount> m_slots;
  std::array<std::atomic<std::uint8_t>, kSlotCount> m_state;
  std::atomic<int> m_lastSlot{-1};
};
