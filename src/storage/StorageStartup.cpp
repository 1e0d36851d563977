#include "storage/StorageStartup.h"

#include <memory>

#include "common/ExceptionPolicy.h"
#include "os/Exceptions.h"
#include "storage/StorageDisk.h"
#include "storage/StorageDiskSet.h"

bool StartStorageContainer(CStorageDiskSet& disks) {
  try {
    auto disk0 = std::make_unique<CStorageDisk>(0, kStorageDisk0SizeMiB);
    disk0->Initialize();
    disks.AddDisk(std::move(disk0), false);
    auto disk1 = std::make_unique<CStorageDisk>(1, kStorageDisk1SizeMiB);
    disk1->Initialize();
    disks.AddDisk(std::move(disk1), true);
  } catch (const CException& e) {
    LogException(e);
    return false;
  }
  // A damaged disk keeps its file as it is: the program does not run on it
  // (nor format it) until the user has seen to the file.
  for (int i = 0; i < disks.GetDiskCount(); ++i) {
    if (disks.GetDisk(i)->IsFailed() || disks.GetDisk(i)->IsRefused()) return false;
  }
  return disks.GetDiskCount() == 2;
}
