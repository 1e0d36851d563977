#include "storage/StorageEntry.h"

#include "storage/StorageDiskBase.h"

CStorageEntry::CStorageEntry(CStorageDiskBase* disk) : CStorageItem(kItemKindEntry, disk) {}

CStorageEntry::~CStorageEntry() = default;

int CStorageEntry::Attach(const CString& name, const SectorExtentList& extents) {
  m_strName = name;
  m_extents = extents;
  m_nTakenAtSerial = m_pDisk->GetCommitSerial();
  return kStorageOk;
}

bool CStorageEntry::HoldsUncommittedSectors() const { return m_nTakenAtSerial == m_pDisk->GetCommitSerial(); }

int CStorageEntry::Read(CByteArray& out) {
  // A length the extents cannot carry is not read at all (and sizes no
  // buffer from a damaged directory).
  if (static_cast<std::uint64_t>(m_nLength) > GetCapacity()) {
    out.RemoveAll();
    return kStorageShortRead;
  }
  out.SetSize(m_nLength);
  const int got = m_pDisk->ReadExtents(m_extents, out);
  out.SetSize(got);
  return got == m_nLength ? kStorageOk : kStorageShortRead;
}

int CStorageEntry::Write(const CByteArray& data) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock()) return kStorageWriteFailed;
  if (m_pDisk->IsRefused()) return kStorageWriteFailed;

  const int n = data.GetSize();
  const bool held = m_pDisk->CommitsHeld();
  const bool uncommitted = HoldsUncommittedSectors();
  // The sectors a new entry was created with (no directory names them yet)
  // take its first bytes when they are as many as the bytes need: a new
  // entry never needs room for its bytes twice.
  const bool firstBytes = uncommitted && m_nLength == 0 &&
                          CountSectors(m_extents) == SectorsForBytes(static_cast<std::uint64_t>(n));
  const bool reusable = n == m_nLength || firstBytes;
  if (reusable && GetCapacity() >= static_cast<std::uint64_t>(n)) {
    // Rewrite in place (unchanged sectors are skipped), but inside a batch
    // only over sectors that no committed directory names.
    if (!held || uncommitted) {
      if (m_pDisk->WriteExtents(m_extents, data) != n) return kStorageWriteFailed;
      const std::int32_t before = m_nLength;
      m_nLength = n;
      const int committed = m_pDisk->CommitOrHold();
      if (committed != kStorageOk) m_nLength = before;
      return committed;
    }
    if (m_pDisk->ExtentsHold(m_extents, data)) return m_pDisk->CommitOrHold();
  }

  // Another length (or, inside a batch, other bytes over committed
  // sectors): the bytes go to fresh sectors; the old ones are let go only
  // once a directory that no longer names them is on the disk.
  SectorExtentList fresh;
  if (!m_pDisk->Allocate(static_cast<std::uint64_t>(n), fresh)) return kStorageNoSpace;
  if (m_pDisk->WriteExtents(fresh, data) != n) {
    m_pDisk->FreeExtents(fresh);
    return kStorageWriteFailed;
  }

  SectorExtentList old = m_extents;
  const std::int32_t oldLength = m_nLength;
  m_extents = fresh;
  m_nLength = n;
  if (held) {
    // Sectors taken earlier in the batch were never committed: they are
    // free again at once. The commit is the batch's.
    if (uncommitted) m_pDisk->FreeExtents(old);
    else m_pDisk->DeferFree(old);
    m_nTakenAtSerial = m_pDisk->GetCommitSerial();
    return m_pDisk->CommitOrHold();
  }
  SectorExtentList released = old;
  const size_t mark = m_pDisk->DeferFree(released);
  const int committed = m_pDisk->CommitDirectory();
  if (committed != kStorageOk) {
    m_pDisk->CancelDeferredFree(mark);
    m_extents = old;
    m_nLength = oldLength;
    m_pDisk->FreeExtents(fresh);
  }
  return committed;
}
