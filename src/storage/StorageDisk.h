// CStorageDisk: a container disk on a fixed-size file of 1024-byte sectors
// in the program directory: disk 0 "VexoE.Dat" (8 MiB), disk 1 "SysInfo.Dat"
// (1 MiB). A missing file is created with its full length of zeros, so
// that it holds no boot record and is formatted at start-up. An empty file
// is taken as such a new disk. A file cut short below its size is made up to
// its full length with zeros and the bytes it holds are kept; the disk
// records a notice for it.
// The whole length is reserved on the device, so that a file is never left
// sparse.
//
// While the disk lives its file is locked against every other opener (see
// CFile's sharing): a second disk on the same file, in this process or in
// another runtime of the same program directory, cannot open it and fails.
//
// A file error during a sector transfer is reported with "磁盘%u中出现物理损伤，
// 请检查磁盘"; a bad seek, a hardware I/O error or (writing) a full disk fail the
// disk for good: every later sector operation refuses without touching the
// file.
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/File.h"
#include "storage/StorageDiskBase.h"

class CFileException;

class CStorageDisk : public CStorageDiskBase {
public:
  // Opens (or creates) the disk's file; sizeMiB is 8 for disk 0, 1 for disk 1.
  CStorageDisk(int diskIndex, int sizeMiB);
  ~CStorageDisk() override;

  // The file name of a disk index ("VexoE.Dat", "SysInfo.Dat"), empty for
  // an index that has no file.
  static CString GetDiskFileName(int diskIndex);

  void FlushFile() override;
  std::uint32_t GetSectorCount() const override;
  bool ReadSector(std::uint32_t sector, void* dest, int count) override;
  bool WriteSector(std::uint32_t sector, const void* src, int count) override;
  // One positioned transfer for the whole run of sectors.
  bool ReadSectors(std::uint32_t first, std::uint32_t count, void* dest) override;
  bool WriteSectors(std::uint32_t first, const void* src, size_t bytes) override;
  bool Flush() override;
  bool IsFailed() const override { return m_nFailed != 0; }

  int GetSizeMiB() const { return m_nSizeMiB; }
  const CString& GetPath() const { return m_strPath; }

private:
  void OpenOrCreate();
  // Brings the open file to its full length with its space reserved; false
  // when that failed (the file keeps what it holds).
  bool ReserveFullLength(bool created);
  // "磁盘%u的文件%s被截短，已恢复为完整长度，截去的数据已丢失".
  void RecordTruncatedNotice();
  void OnFileError(const CFileException& e, bool writing);
  // Whether the run lies within the disk and its file is usable.
  bool RunFits(std::uint32_t first, std::uint64_t bytes) const;

  CFile m_file;
  std::int32_t m_nSizeMiB;
  std::int32_t m_nFailed = 0;
  CString m_strPath;
};
