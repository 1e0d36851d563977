// The two container disks on memory, for the document readers' tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "storage/StorageDiskBase.h"
#include "storage/StorageDiskSet.h"

namespace doctest_support {

class MemDisk : public CStorageDiskBase {
public:
  MemDisk(int index, std::uint32_t sectors)
      : CStorageDiskBase(index), m_sectors(sectors), m_image(static_cast<size_t>(sectors) * kSectorSize, 0) {}
  std::uint32_t GetSectorCount() const override { return m_sectors; }
  bool ReadSector(std::uint32_t sector, void* dest, int count) override {
    if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
    std::memcpy(dest, m_image.data() + static_cast<size_t>(sector) * kSectorSize, static_cast<size_t>(count));
    return true;
  }
  bool WriteSector(std::uint32_t sector, const void* src, int count) override {
    if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
    std::memcpy(m_image.data() + static_cast<size_t>(sector) * kSectorSize, src, static_cast<size_t>(count));
    return true;
  }
  bool Flush() override { return true; }

private:
  std::uint32_t m_sectors;
  std::vector<std::uint8_t> m_image;
};

struct Container {
  Container() {
    auto d0 = std::make_unique<MemDisk>(0, 1024);
    auto d1 = std::make_unique<MemDisk>(1, 256);
    d0->Initialize();
    d1->Initialize();
    disks.AddDisk(std::move(d0), false);
    disks.AddDisk(std::move(d1), true);
  }
  CStorageDiskSet disks;
};

}  // namespace doctest_support
