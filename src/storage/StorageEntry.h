// CStorageEntry: a plain named byte entry of a container disk (item kind
// 1): every downloaded project entry, the retained values, the users file,
// the index files of the mass storage and every other blob that is read or
// written whole. Its bytes lie across its extents in order, 1008 per sector.
#pragma once

#include "os/Sync.h"
#include "storage/StorageItem.h"

class CStorageEntry : public CStorageItem {
public:
  explicit CStorageEntry(CStorageDiskBase* disk);
  ~CStorageEntry() override;

  int Attach(const CString& name, const SectorExtentList& extents) override;
  // Reads the entry's length from its extents: 0, or 6 with the bytes that
  // could be read when fewer come back.
  int Read(CByteArray& out) override;
  // Stores new bytes and commits the disk's directory: 0; 5 when there are
  // not enough free sectors (for the bytes or the new directory); 7 when a
  // sector or the directory could not be written. On 5 and 7 the entry keeps its previous length and extents, and
  // no sector that holds its last committed copy is freed.
  // While the disk holds commits (a batch), the directory is committed at
  // the batch's end, and the sectors of the last committed copy are not
  // written over: changed bytes of the same length go to fresh sectors too.
  int Write(const CByteArray& data) override;

private:
  // Whether the entry's sectors were taken since the disk's last commit,
  // so that no directory on the disk names them.
  bool HoldsUncommittedSectors() const;

  CCriticalSection m_lock;  // held by every write
  static constexpr std::uint64_t kCommitted = ~std::uint64_t{0};
  // The disk's commit serial when the entry last took sectors, or kCommitted.
  std::uint64_t m_nTakenAtSerial = kCommitted;
};
