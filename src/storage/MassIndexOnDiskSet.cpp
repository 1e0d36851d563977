#include "storage/MassIndexOnDiskSet.h"

#include "storage/StorageDiskSet.h"

std::int32_t CMassIndexOnDiskSet::ReadIndexEntry(const CString& name, CByteArray& out) {
  return m_container.ReadEntry(name, out, kIndexDisk);
}

std::int32_t CMassIndexOnDiskSet::WriteIndexEntry(const CString& name, const CByteArray& bytes) {
  return m_container.WriteEntry(name, bytes, kIndexDisk);
}

std::int32_t CMassIndexOnDiskSet::DeleteIndexEntry(const CString& name) {
  return m_container.DeleteEntry(name, kIndexDisk);
}
