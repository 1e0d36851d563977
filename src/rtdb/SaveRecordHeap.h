// The data centre's private heap for group save records, and the data
// centre's side of the run database (IRunDatabaseHost): records are taken
// from the heap under the data lock on any thread and given back by the run
// database on the UI thread (or at once when it refuses a request).
//
// The heap starts with 1024 bytes and never holds more than 1 MiB: each
// block counts its size rounded up to 8 bytes plus an 8-byte header, as a
// platform heap keeps them. Allocation and release are serialised by the
// heap's own lock, so two threads may use it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "os/Collections.h"
#include "storage/RunDatabaseHost.h"

class CCenterData;

class CSaveRecordHeap {
public:
  static constexpr size_t kInitialSize = 1024;
  static constexpr size_t kMaximumSize = 0x100000;

  CSaveRecordHeap() = default;
  CSaveRecordHeap(const CSaveRecordHeap&) = delete;
  CSaveRecordHeap& operator=(const CSaveRecordHeap&) = delete;

  // A block of `size` bytes, or null when the heap cannot hold it.
  BYTE* Allocate(size_t size);
  // Gives a block back; a pointer the heap did not hand out is ignored.
  void Free(BYTE* block);
  // Blocks handed out and not given back, and the bytes they count.
  size_t GetBlockCount() const;
  size_t GetBytesInUse() const;

private:
  static size_t Charge(size_t size) { return ((size + 7) & ~static_cast<size_t>(7)) + 8; }

  mutable std::mutex m_lock;
  std::unordered_map<const BYTE*, std::unique_ptr<BYTE[]>> m_blocks;
  std::unordered_map<const BYTE*, size_t> m_sizes;
  size_t m_bytesInUse = 0;
};

// What the run database asks of the data centre.
class CCenterDataDbHost : public IRunDatabaseHost {
public:
  CCenterDataDbHost(CCenterData& center, CSaveRecordHeap& heap) : m_center(center), m_heap(heap) {}
  void FreeSaveRecord(BYTE* record) override;
  void GetRunClock(std::int32_t& seconds, std::int32_t& milliseconds) override;
  bool GetObjectName(std::int32_t id, CString& name) override;

private:
  CCenterData& m_center;
  CSaveRecordHeap& m_heap;
};
