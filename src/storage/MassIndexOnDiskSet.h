// The index entries of the mass-storage tables on disk 1 of the storage
// container, through the container's facade.
#pragma once

#include "storage/MassIndexStore.h"

class CStorageDiskSet;

class CMassIndexOnDiskSet : public IMassIndexStore {
public:
  // The container disk that holds the index entries ("SysInfo.Dat").
  static constexpr int kIndexDisk = 1;

  explicit CMassIndexOnDiskSet(CStorageDiskSet& container) : m_container(container) {}

  std::int32_t ReadIndexEntry(const CString& name, CByteArray& out) override;
  std::int32_t WriteIndexEntry(const CString& name, const CByteArray& bytes) override;
  std::int32_t DeleteIndexEntry(const CString& name) override;
  bool GetIndexRoom(const CString& name, std::int32_t bytes, Room& out) override;
  // Says on standard error, and in a message box that the container shows
  // once it has released its lock, that the group's index outgrew disk 1.
  void ReportIndexFull(const CString& group, int filesDeleted, bool written) override;

private:
  CStorageDiskSet& m_container;
};
