#include "storage/MassIndexOnDiskSet.h"

#include <cstdio>
#include <string>

#include "os/Encoding.h"
#include "storage/StorageDisk.h"
#include "storage/StorageDiskBase.h"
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

void CMassIndexOnDiskSet::ReportIndexFull(const CString& group, int filesDeleted, bool written) {
  const std::string file = CStorageDisk::GetDiskFileName(kIndexDisk).str();
  const std::string name = Utf8FromGbk(group);
  if (written) {
    std::fprintf(stderr,
                 "vexo_runtime: the history index of data group \"%s\" has no room to grow on disk %d (\"%s\"): "
                 "the group's oldest history files are deleted to make room, as on a full drive (%d this first "
                 "time); said once a run\n",
                 name.c_str(), kIndexDisk, file.c_str(), filesDeleted);
  } else {
    std::fprintf(stderr,
                 "vexo_runtime: the history index of data group \"%s\" has no room to grow on disk %d (\"%s\") "
                 "and no more of the group's files can be deleted (%d were): the index is not written, and the "
                 "history stored from now on is lost at a restart; said once a run\n",
                 name.c_str(), kIndexDisk, file.c_str(), filesDeleted);
  }
  std::fflush(stderr);

  CStorageDiskBase* disk = m_container.GetDisk(kIndexDisk);
  if (!disk) return;
  CString text = GbkFromUtf8("磁盘1空间不足，数据组") + group + GbkFromUtf8("的历史索引无法增长");
  if (written) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", filesDeleted);
    text += GbkFromUtf8("：已删除该组最早的历史文件以腾出空间（本次") + count + GbkFromUtf8("个），此后照此删除");
  } else {
    text += GbkFromUtf8("，且已无可删除的历史文件：此后保存的历史数据在重新启动后将丢失");
  }
  disk->RecordNotice(text);
}
