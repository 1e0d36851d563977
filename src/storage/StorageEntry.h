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
  int Write(const CByteArray& data) override;

private:
  CCriticalSection m_lock;  // held by every write
};
