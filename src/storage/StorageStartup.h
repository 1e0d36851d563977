// Start-up of the storage container, as the main frame runs it when it is
// created: disk 0 "VexoE.Dat" of 8 MiB, then disk 1 "SysInfo.Dat" of 1 MiB,
// each built and initialised and added to the container; adding disk 1 runs
// the start-up check (mount, and format when no disk holds a directory).
#pragma once

class CStorageDiskSet;

constexpr int kStorageDisk0SizeMiB = 8;
constexpr int kStorageDisk1SizeMiB = 1;

// Builds both disks into the (empty) container. False when a step raised an
// exception (it is handed to the exception policy), a disk has failed (its
// file could not be opened, locked or sized) or a disk is damaged (refused:
// its notice has been shown); the shell then shows IDS_DISK_INIT_FAILED
// ("磁盘初始化失败，请检查磁盘") and does not start.
bool StartStorageContainer(CStorageDiskSet& disks);
