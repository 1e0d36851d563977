// The results of the storage container's operations (CStorageDiskSet) and
// of the disks and items beneath it, which the container passes through
// unchanged. Callers, the host link and stored logs compare these numbers:
// they never change.
#pragma once

enum StorageResult : int {
  kStorageOk = 0,
  // The disk index is neither -1 nor the index of a disk.
  kStorageBadDisk = 1,
  // No item of that name on the disk.
  kStorageNoItem = 2,
  // The table exists already.
  kStorageTableExists = 3,
  // The item is of a kind that cannot do this operation.
  kStorageWrongKind = 4,
  // Not enough free sectors.
  kStorageNoSpace = 5,
  // The data could not be read completely (also every read of a disk whose
  // directory could not be read).
  kStorageShortRead = 6,
  // A write did not reach the disk (also every change of such a disk).
  kStorageWriteFailed = 7,
  // The alarm table: a page index outside the ring.
  kStorageBadPage = 8,
  // The alarm table: no page to take the record.
  kStorageNoPage = 9,
  // The alarm table: a record larger than an empty page holds.
  kStorageRecordTooLarge = 10,
  // A made item's parameters are not usable.
  kStorageBadParameters = 13,
  // The item's stored form could not be loaded.
  kStorageNotLoadable = 17,
};
