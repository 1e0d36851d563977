// The two container disks on memory, for the document readers' tests.
#pragma once

#include <memory>

#include "storage/StorageDiskSet.h"
#include "support/MemoryDisk.h"

namespace doctest_support {

struct Container {
  Container() {
    auto d0 = std::make_unique<MemoryDisk>(0, 1024);
    auto d1 = std::make_unique<MemoryDisk>(1, 256);
    d0->Initialize();
    d1->Initialize();
    disks.AddDisk(std::move(d0), false);
    disks.AddDisk(std::move(d1), true);
  }
  CStorageDiskSet disks;
};

}  // namespace doctest_support
