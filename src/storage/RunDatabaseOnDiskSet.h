// The run database's storage seam over the storage container: every
// operation goes to the container's facade unchanged, under its lock.
#pragma once

#include "storage/RunDatabaseStorage.h"

class CStorageDiskSet;

class CRunDatabaseOnDiskSet : public IRunDatabaseStorage {
public:
  // The container is not owned; it must outlive this adapter.
  explicit CRunDatabaseOnDiskSet(CStorageDiskSet& container) : m_container(container) {}

  int CreateDataStore(const CString& name, const CTableDefArray& definitions, std::int32_t size,
                      int diskIndex) override;
  int CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t unused, std::int32_t pageSize,
                       std::int32_t secondParameter, int diskIndex) override;
  void CommitAll() override;
  int WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record,
                  int diskIndex) override;
  int QueryByTime(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                  const COleDateTime& end, CQueryResult& result, QuerySettings& settings, int diskIndex) override;
  int ClearDataTable(const CString& tableName, int diskIndex) override;
  int ReadEntry(const CString& name, CByteArray& out, int diskIndex) override;

private:
  CStorageDiskSet& m_container;
};
