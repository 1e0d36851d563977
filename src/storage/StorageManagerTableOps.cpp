/*
 * Carries out table operations on a container disk by item name. The record, query, cursor and
 * last-time calls try the disk's own items first, and a name found there never reaches the data
 * store; a name not found is passed to the store, which looks it up among its group tables. The
 * create calls work the other way round: they reserve sectors, build the item and only then hand
 * it to the disk.
 */
#include "storage/StorageManagerTableOps.h"

#include <memory>

#include "os/CString.h"
#include "storage/AlarmTable.h"
#include "storage/StorageDiskBase.h"

namespace table_ops {

namespace {

CString Upper(const CString& name) {
  CString upper = name;
  upper.MakeUpper();
  return upper;
}

// Takes an item out of the directory and commits the disk; its sectors join
// the free list with that commit. On a failed commit the item stays.
bool DeleteItem(CStorageDiskBase& disk, CStorageItem* item) {
  size_t position = 0;
  std::unique_ptr<CStorageItem> taken = disk.RemoveItem(item, &position);
  // Read while the item is still held here, since its sectors must be queued before the directory
  // is written.
  SectorExtentList extents = taken->GetExtents();
  // The directory on disk names these sectors until the write succeeds, so they may not be handed
  // out earlier.
  const size_t mark = disk.DeferFree(extents);
  if (disk.WriteDirectory()) return true;
  // Undone before the item returns to its old position; otherwise a later commit would free
  // sectors the item still uses.
  disk.CancelDeferredFree(mark);
  disk.InsertItem(position, std::move(taken));
  return false;
}

}  // namespace

CAlarmTable* FindAlarmTable(CStorageDiskBase& disk, const CString& name) {
  CStorageItem* item = disk.FindItem(name);
  // Null means either no such item or one of another kind; callers that must tell these apart call
  // FindItem first.
  return item && item->GetKind() == kItemKindAlarmTable ? dynamic_cast<CAlarmTable*>(item) : nullptr;
}

CStorageManager* FindDataStore(CStorageDiskBase& disk) {
  CStorageItem* item = disk.FindItem(CString(CStorageManager::kStoreName));
  return item && item->GetKind() == kItemKindDataStore ? dynamic_cast<CStorageManager*>(item) : nullptr;
}

int CreateAlarmTable(CStorageDiskBase& disk, const CString& name, std::int32_t size, std::int32_t unused,
                     std::int32_t pageSize, std::int32_t secondParameter) {
  // Tested before anything is removed or allocated, so a refused disk is left as it was.
  if (disk.IsRefused()) return kStorageWriteFailed;
  const CString upper = Upper(name);
  if (CStorageItem* existing = disk.FindItem(upper)) {
    CAlarmTable* table = existing->GetKind() == kItemKindAlarmTable ? dynamic_cast<CAlarmTable*>(existing) : nullptr;
    if (!table) return kStorageWrongKind;
    // A table whose definition still matches is kept with its records; an outdated one is deleted
    // and made anew below.
    if (table->IsDefinitionCurrent(upper)) return kStorageTableExists;
    if (!DeleteItem(disk, existing)) return kStorageWriteFailed;
  }
  // The cast below would turn -1 into 18446744073709551615 bytes.
  if (size < 0) return kStorageBadParameters;
  SectorExtentList extents;
  if (!disk.Allocate(static_cast<std::uint64_t>(size), extents)) return kStorageNoSpace;
  auto table = std::make_unique<CAlarmTable>(&disk);
  const int result = table->Create(upper, extents, size, unused, pageSize, secondParameter);
  if (result != kStorageOk) {
    // No directory names these sectors: they go back at once.
    disk.FreeExtents(extents);
    return result;
  }
  disk.AddItem(std::move(table));
  return kStorageOk;
}

int CreateDataStore(CStorageDiskBase& disk, const CString& name, const CTableDefArray& definitions,
                    std::int32_t size, IMassIndexStore* indexStore) {
  if (disk.IsRefused()) return kStorageWriteFailed;
  const CString upper = Upper(name);
  // The name serves only this lookup: SetUp names the store kStoreName, which is how FindDataStore
  // finds it later. An existing store is set up again in place, and size is then ignored.
  if (CStorageItem* existing = disk.FindItem(upper)) {
    CStorageManager* store =
        existing->GetKind() == kItemKindDataStore ? dynamic_cast<CStorageManager*>(existing) : nullptr;
    if (!store) return kStorageWrongKind;
    return store->SetUp(definitions, indexStore) == kStorageOk ? kStorageOk : kStorageShortRead;
  }
  // The store keeps no sectors of its own: the disk only shows that it could
  // give the configured size, and the sectors go back at once.
  SectorExtentList extents;
  // A negative size counts as 0 here.
  if (!disk.Allocate(static_cast<std::uint64_t>(size > 0 ? size : 0), extents)) return kStorageNoSpace;
  disk.FreeExtents(extents);
  auto store = std::make_unique<CStorageManager>(&disk);
  if (store->SetUp(definitions, indexStore) != kStorageOk) return kStorageShortRead;
  disk.AddItem(std::move(store));
  return kStorageOk;
}

int WriteRecord(CStorageDiskBase& disk, const CString& tableName, std::int32_t& recordNumber,
                const CByteArray& record) {
  // Only an item can set recordNumber; the store's path leaves it untouched.
  if (CStorageItem* item = disk.FindItem(tableName)) return item->AppendRecord(recordNumber, record);
  if (CStorageManager* store = FindDataStore(disk)) return store->WriteTableRecord(tableName, record);
  return kStorageNoItem;
}

int QueryByTime(CStorageDiskBase& disk, const CString& tableName, const CStringArray& fields,
                const COleDateTime& start, const COleDateTime& end, CQueryResult& result, QuerySettings& settings) {
  if (CStorageItem* item = disk.FindItem(tableName)) {
    if (CAlarmTable* table = FindAlarmTable(disk, tableName)) {
      return table->QueryByTime(fields, start, end, result, settings);
    }
    // An item of another kind is asked only under the alarm table's name, and without the
    // settings; under other names the result stays as it was and the call still succeeds.
    if (tableName.CompareNoCase(CAlarmTable::kTableName) == 0) return item->QueryByTime(fields, start, end, result);
    return kStorageOk;
  }
  if (CStorageManager* store = FindDataStore(disk)) {
    return store->QueryTable(tableName, fields, start, end, result, settings);
  }
  return kStorageNoItem;
}

int GetReadCursor(CStorageDiskBase& disk, const CString& tableName, const COleDateTime& start, CByteArray& out) {
  if (disk.FindItem(tableName)) {
    CAlarmTable* table = FindAlarmTable(disk, tableName);
    // The start time applies only to the store's tables; an alarm table's cursor takes none.
    return table ? table->OpenReadCursor() : kStorageWrongKind;
  }
  if (CStorageManager* store = FindDataStore(disk)) return store->OpenReadCursor(tableName, start, out);
  return kStorageNoItem;
}

int GetLastRecordTime(CStorageDiskBase& disk, const CString& tableName, COleDateTime& out) {
  if (disk.FindItem(tableName)) {
    CAlarmTable* table = FindAlarmTable(disk, tableName);
    return table ? table->GetLastRecordTime(out) : kStorageWrongKind;
  }
  if (CStorageManager* store = FindDataStore(disk)) return store->GetLastRecordTime(tableName, out);
  return kStorageNoItem;
}

int ClearDataTable(CStorageDiskBase& disk, const CString& tableName) {
  // Disk items are not consulted, so an alarm table cannot be cleared this way. A table name
  // unknown to the store still gives kStorageOk.
  if (CStorageManager* store = FindDataStore(disk)) return store->DeleteTableData(tableName);
  return kStorageNoItem;
}

}  // namespace table_ops
