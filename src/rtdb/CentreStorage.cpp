/*
 * Forwards each storage call of the data centre to the disk set it holds by reference, with no
 * check, conversion or locking of its own.
 */
#include "rtdb/CentreStorage.h"

#include "os/Collections.h"
#include "os/CString.h"
#include "storage/StorageDiskSet.h"

int CDiskSetCentreStorage::ReadEntry(const CString& name, CByteArray& out, int diskIndex) {
  // The index goes through unchecked, including the -1 that LoadUsers passes for the user tables.
  return m_diskSet.ReadEntry(name, out, diskIndex);
}

int CDiskSetCentreStorage::WriteEntry(const CString& name, const CByteArray& data, int diskIndex) {
  // SaveRetainedValues compares this result with kStorageOk, so it must come back untranslated.
  return m_diskSet.WriteEntry(name, data, diskIndex);
}

int CDiskSetCentreStorage::FlushDisk(int diskIndex) { return m_diskSet.FlushDisk(diskIndex); }

int CDiskSetCentreStorage::WriteRecord(const CString& tableName, std::int32_t& recordNumber,
                                       const CByteArray& record, int diskIndex) {
  // recordNumber is a reference, so a number the disk set assigns lands directly in the caller's
  // variable.
  return m_diskSet.WriteRecord(tableName, recordNumber, record, diskIndex);
}

int CDiskSetCentreStorage::ReadAlarmRecord(const CString& tableName, std::int32_t recordNumber, CByteArray& record,
                                           int diskIndex) {
  return m_diskSet.ReadAlarmRecord(tableName, recordNumber, record, diskIndex);
}

int CDiskSetCentreStorage::ModifyAlarmRecord(const CString& tableName, std::int32_t recordNumber,
                                             const CByteArray& record, int diskIndex) {
  return m_diskSet.ModifyAlarmRecord(tableName, recordNumber, record, diskIndex);
}

// No state is kept here to pair the calls; whoever begins a pass must end it.
void CDiskSetCentreStorage::BeginRecordPass() { m_diskSet.BeginRecordPass(); }

void CDiskSetCentreStorage::EndRecordPass() { m_diskSet.EndRecordPass(); }
