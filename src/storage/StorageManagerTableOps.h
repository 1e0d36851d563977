// The per-disk steps of the storage facade's table operations: finding the
// alarm table or the data-group store on a disk, creating them, and handing
// records, queries, read cursors and last-time requests to them by name.
// The facade runs each step with its lock held and the disk resolved; the
// steps themselves do not lock.
//
// Results as the facade gives them: 0 done, 2 no item of that name (for
// table operations: neither the name nor the data-group store exists), 3
// the alarm table exists already and is usable, 4 the item cannot do this,
// 5 not enough free sectors, 6 the store could not be set up, 7 the disk's
// directory cannot be changed; the items' own results pass through.
#pragma once

#include <cstdint>

#include "storage/StorageManager.h"

class CByteArray;
class COleDateTime;
class CQueryResult;
class CString;
class CStringArray;
class CStorageDiskBase;
class CAlarmTable;
class IMassIndexStore;
struct QuerySettings;

namespace table_ops {

// The alarm table or the data-group store of that name on the disk; null
// when there is no item of that name or it is of another kind.
CAlarmTable* FindAlarmTable(CStorageDiskBase& disk, const CString& name);
CStorageManager* FindDataStore(CStorageDiskBase& disk);

// Keeps a usable alarm table of that name (3); replaces an unusable one and
// creates a missing one over `size` bytes of new sectors (0, 5, or the
// table's creation result, after which no item is left behind). 4 when the
// name belongs to an item of another kind.
int CreateAlarmTable(CStorageDiskBase& disk, const CString& name, std::int32_t size, std::int32_t unused,
                     std::int32_t pageSize, std::int32_t secondParameter);
// Sets the existing store up again, or creates it (5 when the disk cannot
// give `size` bytes). The tables' index entries go through `indexStore`.
int CreateDataStore(CStorageDiskBase& disk, const CString& name, const CTableDefArray& definitions,
                    std::int32_t size, IMassIndexStore* indexStore);
// An item of that name appends the record (the alarm table; an entry answers
// 4); otherwise the store writes it into its table of that name; 2 when
// neither exists.
int WriteRecord(CStorageDiskBase& disk, const CString& tableName, std::int32_t& recordNumber,
                const CByteArray& record);
// The alarm table (by kind or by the name "VEXO_ALARM") answers its query;
// another item leaves the result alone (0); otherwise the store queries its
// table of that name; 2 without a store.
int QueryByTime(CStorageDiskBase& disk, const CString& tableName, const CStringArray& fields,
                const COleDateTime& start, const COleDateTime& end, CQueryResult& result, QuerySettings& settings);
int GetReadCursor(CStorageDiskBase& disk, const CString& tableName, const COleDateTime& start, CByteArray& out);
int GetLastRecordTime(CStorageDiskBase& disk, const CString& tableName, COleDateTime& out);
// The store deletes the stored data of its table of that name; 2 without a
// store.
int ClearDataTable(CStorageDiskBase& disk, const CString& tableName);

}  // namespace table_ops
