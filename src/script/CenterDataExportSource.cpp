/*
 * Builds the export's list of data groups from the data centre and reads index entries from the
 * storage container. No list is kept between calls: GetGroups walks the object ids anew each time.
 */
#include "script/CenterDataExportSource.h"

#include "common/ShellServices.h"
#include "rtdb/CenterData.h"
#include "storage/MassIndexOnDiskSet.h"
#include "storage/StorageDiskSet.h"

namespace {

constexpr std::int32_t kGroupType = -1;

}  // namespace

void CCenterDataExportSource::GetGroups(std::vector<CExportGroup>& out) {
  out.clear();
  const std::int32_t count = m_centre.GetObjectCount();
  for (std::int32_t id = 0; id < count; ++id) {
    std::int32_t type = 0;
    // The lookup's result is tested first, so an id whose type cannot be had is skipped before the
    // type is compared.
    if (m_centre.GetTypeById(id, type) != 0 || type != kGroupType) continue;
    CExportGroup group;
    // A group whose name cannot be fetched is left out whole, members included.
    if (!m_centre.GetNameById(id, group.name)) continue;
    std::vector<std::int32_t> members;
    m_centre.GetGroupMembers(id, members);
    for (const std::int32_t member : members) {
      CExportMember m;
      m_centre.GetTypeById(member, m.type);
      m_centre.GetNameById(member, m.name);
      group.members.push_back(std::move(m));
    }
    out.push_back(std::move(group));
  }
}

void CCenterDataExportSource::FlushDataDisk() { m_container.FlushDisk(0); }

int CCenterDataExportSource::ReadIndexEntry(const CString& name, CByteArray& out) {
  return m_container.ReadEntry(name, out, CMassIndexOnDiskSet::kIndexDisk);
}

CString CCenterDataExportSource::GetProgramDirectory() { return GetAppDirectory(); }
