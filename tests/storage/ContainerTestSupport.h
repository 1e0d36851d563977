// Helpers of the container tests: a disk on memory (with write counting
// and injected write failures), a fresh temporary program directory, and
// byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "os/Path.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageDiskSet.h"
#include "support/ScopedProgramDirectory.h"

namespace container_test {

using Bytes = std::vector<std::uint8_t>;

inline CByteArray ToArray(const Bytes& b) {
  CByteArray a;
  a.vec() = b;
  return a;
}

inline CByteArray ToArray(const std::string& s) {
  CByteArray a;
  a.vec().assign(s.begin(), s.end());
  return a;
}

inline Bytes Pattern(size_t n, std::uint32_t seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<std::uint8_t>(x);
  }
  return b;
}

// Little-endian int32 values as bytes, for hand-written records.
inline Bytes I32s(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (std::uint32_t v : values) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v >> 16));
    b.push_back(static_cast<std::uint8_t>(v >> 24));
  }
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline std::uint8_t Xor(const Bytes& b) {
  std::uint8_t x = 0;
  for (std::uint8_t v : b) x ^= v;
  return x;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A framed sector record written by hand: FA FA, two zero bytes, the length
// twice, the given check byte twice, the payload, FB FB.
inline Bytes HandFrame(const Bytes& payload, std::uint8_t check) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  return Cat({{0xFA, 0xFA, 0x00, 0x00}, I32s({n, n}), {check, check}, payload, {0xFB, 0xFB}});
}

// A disk on memory. The image may be shorter than the disk (a truncated
// file): sectors beyond it read as absent and are added when written.
class CMemoryDisk : public CStorageDiskBase {
public:
  CMemoryDisk(int diskIndex, std::uint32_t sectors)
      : CStorageDiskBase(diskIndex), m_sectors(sectors), image(static_cast<size_t>(sectors) * kSectorSize, 0),
        writes(sectors, 0), sectorReads(sectors, 0) {}
  CMemoryDisk(int diskIndex, std::uint32_t sectors, Bytes content)
      : CStorageDiskBase(diskIndex), m_sectors(sectors), image(std::move(content)), writes(sectors, 0),
        sectorReads(sectors, 0) {}

  std::uint32_t GetSectorCount() const override { return m_sectors; }

  bool ReadSector(std::uint32_t sector, void* dest, int count) override {
    ++reads;
    if (sector >= m_sectors || count < 0) return false;
    ++sectorReads[sector];
    const size_t offset = static_cast<size_t>(sector) * kSectorSize;
    if (offset + static_cast<size_t>(count) > image.size()) return false;
    std::memcpy(dest, image.data() + offset, static_cast<size_t>(count));
    return true;
  }

  bool WriteSector(std::uint32_t sector, const void* src, int count) override {
    if (sector >= m_sectors || count < 0) return false;
    if (failWritesAfter == 0) {
      OnTransferError();
      return false;
    }
    if (failWritesAfter > 0) --failWritesAfter;
    const size_t offset = static_cast<size_t>(sector) * kSectorSize;
    if (offset + static_cast<size_t>(count) > image.size()) image.resize(offset + static_cast<size_t>(count), 0);
    std::memcpy(image.data() + offset, src, static_cast<size_t>(count));
    ++writes[sector];
    return true;
  }

  bool Flush() override {
    ++flushes;
    return true;
  }

  Bytes SectorBytes(std::uint32_t sector, size_t count) const {
    const size_t offset = static_cast<size_t>(sector) * kSectorSize;
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + count));
  }
  void PutSector(std::uint32_t sector, const Bytes& bytes) {
    const size_t offset = static_cast<size_t>(sector) * kSectorSize;
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
    std::memcpy(image.data() + offset, bytes.data(), bytes.size());
  }
  void ClearWriteCounts() { std::fill(writes.begin(), writes.end(), 0); }
  void ClearReadAndFlushCounts() {
    std::fill(sectorReads.begin(), sectorReads.end(), 0);
    reads = 0;
    flushes = 0;
  }

  std::uint32_t m_sectors;
  Bytes image;
  std::vector<int> writes;
  // Reads of each sector, and commits to the device (Flush).
  std::vector<int> sectorReads;
  int flushes = 0;
  long reads = 0;
  // Writes that still succeed before every further write fails; -1 never.
  int failWritesAfter = -1;
};

// A container of two disks on memory, built as the shell builds the real
// one: disk 0 added without mounting, disk 1 with the start-up check.
struct MemoryContainer {
  std::unique_ptr<CStorageDiskSet> set;
  CMemoryDisk* disk0 = nullptr;
  CMemoryDisk* disk1 = nullptr;

  static MemoryContainer Open(std::unique_ptr<CMemoryDisk> d0, std::unique_ptr<CMemoryDisk> d1) {
    MemoryContainer c;
    c.set = std::make_unique<CStorageDiskSet>();
    c.disk0 = d0.get();
    c.disk1 = d1.get();
    d0->Initialize();
    d1->Initialize();
    c.set->AddDisk(std::move(d0), false);
    c.set->AddDisk(std::move(d1), true);
    return c;
  }
  static MemoryContainer Fresh(std::uint32_t sectors0 = 512, std::uint32_t sectors1 = 256) {
    return Open(std::make_unique<CMemoryDisk>(0, sectors0), std::make_unique<CMemoryDisk>(1, sectors1));
  }
  // The same images opened again, as after a restart.
  MemoryContainer Reopen() const {
    return Open(std::make_unique<CMemoryDisk>(0, disk0->m_sectors, disk0->image),
                std::make_unique<CMemoryDisk>(1, disk1->m_sectors, disk1->image));
  }
};

inline Bytes ReadBack(CStorageDiskSet& set, const char* name, int disk, int* result = nullptr) {
  CByteArray out;
  const int r = set.ReadEntry(CString(name), out, disk);
  if (result) *result = r;
  return out.vec();
}

// The program directory (where the disk files lie) of the test; the folder
// goes when the test ends.
using ScopedProgramDirectory = ::ScopedProgramDirectory;

}  // namespace container_test
