// The factory of the storage items: the one place that knows every kind of
// item, kept beside the item base so the base depends on none of them.
#include "storage/AlarmTable.h"
#include "storage/StorageEntry.h"
#include "storage/StorageItem.h"
#include "storage/StorageManager.h"

std::unique_ptr<CStorageItem> CreateStorageItem(int kind, CStorageDiskBase* disk, int* status) {
  int result = kStorageOk;
  std::unique_ptr<CStorageItem> item;
  switch (kind) {
    case kItemKindEntry:
      item = std::make_unique<CStorageEntry>(disk);
      break;
    case kItemKindAlarmTable:
      item = std::make_unique<CAlarmTable>(disk);
      break;
    case kItemKindDataStore:
      item = std::make_unique<CStorageManager>(disk);
      break;
    default:
      result = kStorageBadParameters;
      break;
  }
  if (status) *status = result;
  return item;
}
