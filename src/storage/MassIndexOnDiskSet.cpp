/*
 * Passes reads, writes and deletes of named index entries to one disk of the container and returns
 * the container's result codes unchanged. The room query gathers sector counts for a planned write
 * and leaves the comparison to the caller. The report puts a shortage on standard error first,
 * then records a notice on the disk.
 */
#include "storage/MassIndexOnDiskSet.h"

#include <cstdio>
#include <string>

#include "os/Encoding.h"
#include "storage/SectorExtent.h"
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

bool CMassIndexOnDiskSet::GetIndexRoom(const CString& name, std::int32_t bytes, Room& out) {
  CStorageDiskSet::DiskRoom room;
  std::uint64_t held = 0;
  // On failure out stays untouched, so its counts mean nothing after false.
  if (m_container.GetItemRoom(name, room, held, kIndexDisk) != 0) return false;
  out.freeSectors = room.freeSectors;
  out.releasedSectors = room.releasedSectors;
  out.heldSectors = held;
  // The sign is tested before the cast: -1 made unsigned would ask for an enormous number of
  // sectors.
  out.neededSectors = SectorsForBytes(bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0);
  return true;
}

// Keeps no memory of earlier calls, so the caller must hold to the "once a run" that the text
// promises.
void CMassIndexOnDiskSet::ReportIndexFull(const CString& group, int filesDeleted, bool written) {
  const std::string file = CStorageDisk::GetDiskFileName(kIndexDisk).str();
  const std::string name = Utf8FromGbk(group);
  if (written) {
    std::fprintf(stderr,
                 "vexo_runtime: disk %d (\"%s\") keeps too little room for the history indexes of the data groups "
                 "(the largest: data group \"%s\"): each group's oldest tenth of history files is deleted, as on a "
                 "full drive, until a new copy of the largest index fits (%d files this first time); said once a "
                 "run\n",
                 kIndexDisk, file.c_str(), name.c_str(), filesDeleted);
  } else {
    std::fprintf(stderr,
                 "vexo_runtime: disk %d (\"%s\") has no room for the history index of data group \"%s\" and no "
                 "more history files can be deleted (%d were): the index is not written, and the history stored "
                 "from now on is lost at a restart; said once a run\n",
                 kIndexDisk, file.c_str(), name.c_str(), filesDeleted);
  }
  std::fflush(stderr);

  CStorageDiskBase* disk = m_container.GetDisk(kIndexDisk);
  // Without the disk object the standard error line is the whole report.
  if (!disk) return;
  CString text;
  if (written) {
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so 16 bytes
    // suffice.
    char count[16];
    std::snprintf(count, sizeof count, "%d", filesDeleted);
    // The group name is already GBK, so the UTF-8 literals are converted to match it before
    // joining.
    text = GbkFromUtf8("磁盘1空间不足，无法容纳各数据组的历史索引（最大的为数据组") + group +
           GbkFromUtf8("）：已按满盘规则删除各组最早的十分之一历史文件（本次") + count +
           GbkFromUtf8("个），此后照此删除");
  } else {
    text = GbkFromUtf8("磁盘1空间不足，数据组") + group +
           GbkFromUtf8("的历史索引无法写入，且已无可删除的历史文件：此后保存的历史数据在重新启动后将丢失");
  }
  disk->RecordNotice(text);
}
