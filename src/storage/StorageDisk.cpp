#include "storage/StorageDisk.h"

#include <array>

#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// The first five sectors (boot sectors 0 to 3 among them) of a new file.
constexpr unsigned kZeroedBytes = 5120;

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
  if (!exists && !CreateDiskFile()) m_nFailed = 1;

  // A disk whose file cannot be opened is as unusable as one that cannot
  // be created.
  if (!m_file.Open(m_strPath, CFile::modeReadWrite | CFile::shareDenyWrite | CFile::typeBinary)) m_nFailed = 1;
}

bool CStorageDisk::CreateDiskFile() {
  CFile file;
  if (!file.Open(m_strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
  try {
    file.SetLength(static_cast<std::uint64_t>(m_nSizeMiB) * kMiB);
    file.SeekToBegin();
    const std::array<std::uint8_t, kZeroedBytes> zeros{};
    file.Write(zeros.data(), kZeroedBytes);
    file.Close();
  } catch (const CFileException&) {
    return false;
  }
  return true;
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
