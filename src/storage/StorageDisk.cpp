#include "storage/StorageDisk.h"

#include <cstdio>

#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool FailsDisk(int cause, bool writing) {
  return cause == CFileException::badSeek || cause == CFileException::hardIO ||
         (writing && cause == CFileException::diskFull);
}

}  // namespace

CStorageDisk::CStorageDisk(int diskIndex, int sizeMiB) : CStorageDiskBase(diskIndex), m_nSizeMiB(sizeMiB) {
  OpenOrCreate();
}

CStorageDisk::~CStorageDisk() { m_file.Abort(); }

CString CStorageDisk::GetDiskFileName(int diskIndex) {
  switch (diskIndex) {
    case 0: return CString("VexoE.Dat");
    case 1: return CString("SysInfo.Dat");
    default: return CString();
  }
}

void CStorageDisk::OpenOrCreate() {
  const CString name = GetDiskFileName(GetDiskIndex());
  if (name.IsEmpty()) return;  // only disks 0 and 1 have a file
  if (m_nSizeMiB <= 0) {
    m_nFailed = 1;
    return;
  }
  m_strPath = GetAppFilePath(name);

  CFileFind find;
  const bool exists = find.FindFile(m_strPath);
  find.Close();
  // Deny-write: the file stays locked against every other opener (another
  // runtime in this program directory, or a second disk on the same file)
  // for as long as this disk has it open. A new file is made empty and then
  // reserved at its full length, so that it holds zeros only: no boot record.
  unsigned flags = CFile::modeReadWrite | CFile::shareDenyWrite | CFile::typeBinary;
  if (!exists) flags |= CFile::modeCreate | CFile::modeNoTruncate;
  // A disk whose file cannot be opened is as unusable as one that cannot
  // be created.
  if (!m_file.Open(m_strPath, flags) || !ReserveFullLength(!exists)) m_nFailed = 1;
}

bool CStorageDisk::ReserveFullLength(bool created) {
  const std::uint64_t size = static_cast<std::uint64_t>(m_nSizeMiB) * kMiB;
  std::uint64_t length = 0;
  try {
    length = m_file.GetLength();
    if (length >= size) {
      // Space for a file that may have been left sparse; a full disk is
      // left to the writes that would need it.
      try {
        m_file.Reserve(size);
      } catch (const CFileException&) {
      }
      return true;
    }
    // Cut short (or emptied) since it was written: its bytes are kept and
    // the rest of the disk reads as zeros, with its space on the device.
    m_file.Reserve(size);
  } catch (const CFileException& e) {
    LogException(e);
    return false;
  }
  // An empty file never held a sector (a first start that stopped before
  // the length was reserved, on a full drive, leaves one): it is a new disk,
  // and nothing was lost.
  if (!created && length > 0) RecordTruncatedNotice();
  return true;
}

void CStorageDisk::RecordTruncatedNotice() {
  char text[160];
  std::snprintf(text, sizeof text, "磁盘%u的文件%s被截短，已恢复为完整长度，截去的数据已丢失",
                static_cast<unsigned>(GetDiskIndex()), GetDiskFileName(GetDiskIndex()).c_str());
  RecordNotice(GbkFromUtf8(text));
}

void CStorageDisk::OnFileError(const CFileException& e, bool writing) {
  if (FailsDisk(e.m_cause, writing)) m_nFailed = 1;
  OnTransferError();
}

std::uint32_t CStorageDisk::GetSectorCount() const {
  return m_nSizeMiB > 0 ? static_cast<std::uint32_t>(m_nSizeMiB) * 1024u : 0u;
}

bool CStorageDisk::ReadSector(std::uint32_t sector, void* dest, int count) {
  if (m_nFailed) return false;
  if (sector >= GetSectorCount() || !m_file.IsOpen() || count < 0 || count > kSectorSize) return false;
  const std::uint64_t offset = static_cast<std::uint64_t>(sector) * kSectorSize;
  try {
    if (m_file.GetLength() < offset + static_cast<std::uint64_t>(count)) return false;
    m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    return m_file.Read(dest, static_cast<unsigned>(count)) == static_cast<unsigned>(count);
  } catch (const CFileException& e) {
    OnFileError(e, false);
    return false;
  }
}

bool CStorageDisk::WriteSector(std::uint32_t sector, const void* src, int count) {
  if (m_nFailed) return false;
  if (sector >= GetSectorCount() || !m_file.IsOpen() || count < 0 || count > kSectorSize) return false;
  const std::uint64_t offset = static_cast<std::uint64_t>(sector) * kSectorSize;
  try {
    m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    m_file.Write(src, static_cast<unsigned>(count));
    return true;
  } catch (const CFileException& e) {
    OnFileError(e, true);
    return false;
  }
}

bool CStorageDisk::RunFits(std::uint32_t first, std::uint64_t bytes) const {
  if (m_nFailed || !m_file.IsOpen()) return false;
  const std::uint64_t end = static_cast<std::uint64_t>(first) * kSectorSize + bytes;
  return bytes > 0 && bytes <= 0xFFFFFFFFu && end <= static_cast<std::uint64_t>(GetSectorCount()) * kSectorSize;
}

bool CStorageDisk::ReadSectors(std::uint32_t first, std::uint32_t count, void* dest) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * kSectorSize;
  if (!RunFits(first, bytes)) return false;
  try {
    const auto want = static_cast<unsigned>(bytes);
    return m_file.ReadAt(static_cast<std::uint64_t>(first) * kSectorSize, dest, want) == want;
  } catch (const CFileException& e) {
    OnFileError(e, false);
    return false;
  }
}

bool CStorageDisk::WriteSectors(std::uint32_t first, const void* src, size_t bytes) {
  if (!RunFits(first, bytes)) return false;
  try {
    m_file.WriteAt(static_cast<std::uint64_t>(first) * kSectorSize, src, static_cast<unsigned>(bytes));
    return true;
  } catch (const CFileException& e) {
    OnFileError(e, true);
    return false;
  }
}

bool CStorageDisk::Flush() {
  if (m_nFailed) return false;
  try {
    m_file.Flush();
  } catch (const CFileException&) {
    // A flush error never fails the disk.
  }
  return true;
}

void CStorageDisk::FlushFile() {
  if (m_nFailed) return;
  try {
    m_file.Flush();
  } catch (const CFileException& e) {
    LogException(e);
  }
}
