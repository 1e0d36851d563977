// The storage operations the data centre uses: project entries, the retained
// values on disk 1, the flush at the close and the records of the alarm
// table. CDiskSetCentreStorage carries them to the storage facade; tests
// may install their own.
#pragma once

#include <cstdint>

class CByteArray;
class CString;
class CStorageDiskSet;

class ICentreStorage {
public:
  virtual ~ICentreStorage() = default;
  // Results as the storage facade gives them (0 done).
  virtual int ReadEntry(const CString& name, CByteArray& out, int diskIndex) = 0;
  virtual int WriteEntry(const CString& name, const CByteArray& data, int diskIndex) = 0;
  virtual int FlushDisk(int diskIndex) = 0;
  // Appends a record to the alarm table: 0 with its number.
  virtual int WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record,
                          int diskIndex) = 0;
  virtual int ReadAlarmRecord(const CString& tableName, std::int32_t recordNumber, CByteArray& record,
                              int diskIndex) = 0;
  virtual int ModifyAlarmRecord(const CString& tableName, std::int32_t recordNumber, const CByteArray& record,
                                int diskIndex) = 0;
  // A pass of alarm records: the records written and changed between the
  // two reach the storage at once, the commit to the device follows once at
  // the end.
  virtual void BeginRecordPass() = 0;
  virtual void EndRecordPass() = 0;
};

// The storage facade behind the data centre: every operation goes to the
// container's facade unchanged, under its lock.
class CDiskSetCentreStorage : public ICentreStorage {
public:
  // The container is not owned; it must outlive this adapter.
  explicit CDiskSetCentreStorage(CStorageDiskSet& diskSet) : m_diskSet(diskSet) {}

  int ReadEntry(const CString& name, CByteArray& out, int diskIndex) override;
  int WriteEntry(const CString& name, const CByteArray& data, int diskIndex) override;
  int FlushDisk(int diskIndex) override;
  int WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record,
                  int diskIndex) override;
  int ReadAlarmRecord(const CString& tableName, std::int32_t recordNumber, CByteArray& record,
                      int diskIndex) override;
  int ModifyAlarmRecord(const CString& tableName, std::int32_t recordNumber, const CByteArray& record,
                        int diskIndex) override;
  void BeginRecordPass() override;
  void EndRecordPass() override;

private:
  CStorageDiskSet& m_diskSet;
};
