// A container disk on memory for tests that run documents or the host link
// over the two container disks without files.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/StorageDiskBase.h"

// A container disk on memory; writes fail while failWrites is set.
class MemoryDisk : public CStorageDiskBase {
public:
  MemoryDisk(int index, std::uint32_t sectors)
      : CStorageDiskBase(index), m_sectors(sectors), m_image(static_cast<size_t>(sectors) * kSectorSize, 0) {}
  std::uint32_t GetSectorCount() const override { return m_sectors; }
  bool ReadSector(std::uint32_t sector, void* dest, int count) override {
    if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
    std::memcpy(dest, m_image.data() + static_cast<size_t>(sector) * kSectorSize, static_cast<size_t>(count));
    return true;
  }
  bool WriteSector(std::uint32_t sector, const void* src, int count) override {
    if (sector >= m_sectors || count < 0 || count > kSectorSize || failWrites.load()) return false;
    std::memcpy(m_image.data() + static_cast<size_t>(sector) * kSectorSize, src, static_cast<size_t>(count));
    if (sector == kFirstDirectoryBoot) ++directoryCommits;
    return true;
  }
  bool Flush() override { return true; }

  std::atomic<bool> failWrites{false};
  // Writes of the first directory boot copy: one per directory commit.
  static constexpr std::uint32_t kFirstDirectoryBoot = 2;
  std::atomic<int> directoryCommits{0};

private:
  std::uint32_t m_sectors;
  std::vector<std::uint8_t> m_image;
};
