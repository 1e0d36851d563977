// The storage operations the run database uses, exactly as the storage
// facade (CStorageDiskSet) offers them: the run database talks to the
// container only through this seam, so that its slot processing can be
// tested with a fake and the runtime plugs in the facade.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/StorageManager.h"

class CByteArray;
class COleDateTime;
class CQueryResult;
class CString;
class CStringArray;
class CStorageDiskSet;
struct QuerySettings;

class IRunDatabaseStorage {
public:
  virtual ~IRunDatabaseStorage() = default;

  // Creates (or sets up again) the data-group store from the definitions.
  virtual int CreateDataStore(const CString& name, const CTableDefArray& definitions, std::int32_t size,
                              int diskIndex) = 0;
  // Creates the alarm table; 3 when a usable one exists already.
  virtual int CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t unused, std::int32_t pageSize,
                               std::int32_t secondParameter, int diskIndex) = 0;
  virtual void CommitAll() = 0;
  // Appends a record to the alarm table or to a table of the store.
  virtual int WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record,
                          int diskIndex) = 0;
  // The time-range query of a table under the caller's settings.
  virtual int QueryByTime(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                          const COleDateTime& end, CQueryResult& result, QuerySettings& settings, int diskIndex) = 0;
  // Deletes the stored data of a table of the store.
  virtual int ClearDataTable(const CString& tableName, int diskIndex) = 0;
  virtual int ReadEntry(const CString& name, CByteArray& out, int diskIndex) = 0;
};
