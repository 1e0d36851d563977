/*
 * Passes the run database's storage calls straight to the container, with the arguments unchanged,
 * and hands the container's return codes back without looking at them. The adapter keeps no state
 * but the reference, so whatever the container writes to a reference parameter, such as the record
 * number or the query result, lands directly in the caller's object.
 */
#include "storage/RunDatabaseOnDiskSet.h"

#include "storage/StorageDiskSet.h"

int CRunDatabaseOnDiskSet::CreateDataStore(const CString& name, const CTableDefArray& definitions,
                                           std::int32_t size, int diskIndex) {
  return m_container.CreateDataStore(name, definitions, size, diskIndex);
}

int CRunDatabaseOnDiskSet::CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t unused,
                                            std::int32_t pageSize, std::int32_t secondParameter, int diskIndex) {
  return m_container.CreateAlarmTable(name, size, unused, pageSize, secondParameter, diskIndex);
}

void CRunDatabaseOnDiskSet::CommitAll() { m_container.CommitAll(); }

int CRunDatabaseOnDiskSet::WriteRecord(const CString& tableName, std::int32_t& recordNumber,
                                       const CByteArray& record, int diskIndex) {
  return m_container.WriteRecord(tableName, recordNumber, record, diskIndex);
}

// The settings go down by non-const reference, not as a copy, so a value the container changes in
// them is seen by the caller after the query.
int CRunDatabaseOnDiskSet::QueryByTime(const CString& tableName, const CStringArray& fields,
                                       const COleDateTime& start, const COleDateTime& end, CQueryResult& result,
                                       QuerySettings& settings, int diskIndex) {
  return m_container.QueryByTime(tableName, fields, start, end, result, settings, diskIndex);
}

int CRunDatabaseOnDiskSet::ClearDataTable(const CString& tableName, int diskIndex) {
  return m_container.ClearDataTable(tableName, diskIndex);
}

int CRunDatabaseOnDiskSet::ReadEntry(const CString& name, CByteArray& out, int diskIndex) {
  return m_container.ReadEntry(name, out, diskIndex);
}
