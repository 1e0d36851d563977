/*
 * Joins several soft disks into one container and offers named entries, alarm tables and data
 * stores on them, picked by disk index. Work on a chosen disk is a callback that RunOnDisk gets,
 * taking the disk and its index and answering with a status code. Entry reads pass through a small
 * cache shared by the disks; writing, deleting, clearing, formatting or reverting empties it.
 * Table work goes on to table_ops or to the item itself. A batch, owned by one thread, puts held
 * directory commits off until its outermost end, and a record pass similarly spans many alarm
 * record writes and is closed on each alarm table at the end.
 */
#include "storage/StorageDiskSet.h"

#include <utility>

#include "common/ByteStream.h"
#include "common/ShellServices.h"
#include "os/MessageBox.h"
#include "storage/AlarmTable.h"
#include "storage/MassIndexOnDiskSet.h"
#include "storage/PackedEntry.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageItem.h"
#include "storage/StorageManagerTableOps.h"

namespace {

// Cached names are compared with ==, so callers fold the case first: "Tag1" and "TAG1" must lead
// to the same cache node.
CString UpperName(const CString& name) {
  CString upper = name;
  upper.MakeUpper();
  return upper;
}

}  // namespace

CStorageDiskSet::CStorageDiskSet() : m_indexStore(std::make_unique<CMassIndexOnDiskSet>(*this)) {}

// The disks hear that the container is going while all of them still exist; only then are they
// destroyed.
CStorageDiskSet::~CStorageDiskSet() {
  for (auto& disk : m_disks) disk->OnAttach(0);
  m_disks.clear();
  m_readCache.clear();
}

// --- locking and notices ------------------------------------------------------

void CStorageDiskSet::CollectNotices(std::vector<CString>& out) const {
  // Taking the texts empties each disk's record, so a notice is handed out once and the caller
  // must show what it collected.
  for (const auto& disk : m_disks) {
    std::vector<CString> texts = disk->TakeNotices();
    for (CString& t : texts) out.push_back(std::move(t));
  }
}

// The try block sits inside the loop, so a box that fails costs only its own text and the later
// ones are still shown. Without shell services a plain message box is used.
void CStorageDiskSet::ShowNotices(const std::vector<CString>& notices) {
  for (const CString& text : notices) {
    try {
      if (IShellServices* shell = GetShellServices()) {
        shell->MessageBoxText(text, MB_OK, nullptr);
      } else {
        ShowMessageBox(text, CString(), MB_OK);
      }
    } catch (const std::exception&) {
      // A box that cannot be shown must not undo the storage operation.
    }
  }
}

// --- container management -------------------------------------------------------

void CStorageDiskSet::AddDisk(std::unique_ptr<CStorageDiskBase> disk, bool mount) {
  // With `mount` set, every disk added so far is mounted, not just this one. MountAll may format
  // the set when it finds no directory, so a container of several disks should ask for the mount
  // with its last disk: asking earlier would judge the set before it is complete.
  if (!disk) return;
  disk->OnAttach(1);
  m_disks.push_back(std::move(disk));
  if (!mount) return;
  MountAll();
  std::vector<CString> notices;
  CollectNotices(notices);
  ShowNotices(notices);
}

void CStorageDiskSet::MountAll() {
  for (auto& disk : m_disks) disk->Mount();
  // One disk with a directory is enough to leave the whole set as it is. HasHeader also answers
  // true for a directory that could not be read, so a damaged disk is not mistaken for a new one
  // and formatted.
  for (const auto& disk : m_disks) {
    if (disk->HasHeader()) return;
  }
  for (size_t i = 0; i < m_disks.size(); ++i) {
    m_disks[i]->ResetAs(static_cast<int>(i));
    m_disks[i]->OnReset(static_cast<int>(i));
  }
  if (m_disks.empty()) return;
  CByteArray table;
  // The table records the type word and index of each disk, so it is built after the loop above
  // has reset the disks under their final indexes. Disk 0 alone stores it.
  BuildDiskTable(table);
  m_disks[0]->SetHeader(table);
}

// The record is the boot magic twice, the disk count, then two values per disk: two disks give 3 +
// 2 * 2 = 7 values. The size is taken before Finish, while the position still marks the end of
// what was written.
void CStorageDiskSet::BuildDiskTable(CByteArray& out) const {
  CByteStream s(1);
  s.WriteInt32(CStorageDiskBase::kBootMagic);
  s.WriteInt32(CStorageDiskBase::kBootMagic);
  s.WriteInt32(static_cast<std::int32_t>(m_disks.size()));
  for (const auto& disk : m_disks) {
    s.WriteInt32(disk->GetTypeWord());
    s.WriteInt32(disk->GetDiskIndex());
  }
  const std::int32_t size = s.GetPosition();
  s.Finish();
  out.SetSize(size);
  s.ReadBytes(out);
}

CStorageDiskBase* CStorageDiskSet::GetDisk(int index) const {
  if (index < 0 || index >= GetDiskCount()) return nullptr;
  return m_disks[static_cast<size_t>(index)].get();
}

// Index -1 stands for disk 0. Other values outside the range, -2 for instance, give null through
// GetDisk.
CStorageDiskBase* CStorageDiskSet::ResolveDisk(int diskIndex) const {
  if (diskIndex == -1) diskIndex = 0;
  return GetDisk(diskIndex);
}

// --- read cache ----------------------------------------------------------------------

const CStorageDiskSet::CacheNode* CStorageDiskSet::FindCached(int disk, const CString& upperName) const {
  // The key is the disk and the upper-case name, as two disks may hold entries of the same name.
  // The returned pointer lies inside the cache and must not be kept across a change to it.
  for (const CacheNode& node : m_readCache) {
    if (node.disk == disk && node.name == upperName) return &node;
  }
  return nullptr;
}

// The node that was loaded first makes room when the cache is full; a hit does not renew a node.
// Nothing looks for a duplicate here, since ReadEntryOnDisk adds a name only after missing it.
void CStorageDiskSet::AddToCache(int disk, const CString& upperName, const CByteArray& bytes) {
  if (m_readCache.size() >= kReadCacheSize) m_readCache.pop_front();
  m_readCache.push_back(CacheNode{disk, upperName, bytes});
}

void CStorageDiskSet::ClearReadCache() { m_readCache.clear(); }

int CStorageDiskSet::GetCachedEntryCount() const {
  CSingleLock lock(&m_lock, TRUE);
  return static_cast<int>(m_readCache.size());
}

// --- entries -----------------------------------------------------------------------------

int CStorageDiskSet::ReadEntry(const CString& name, CByteArray& out, int diskIndex) {
  const CString upper = UpperName(name);
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int index) {
    return ReadEntryOnDisk(disk, index, upper, out);
  });
}

int CStorageDiskSet::ReadEntryOnDisk(CStorageDiskBase& disk, int index, const CString& upperName, CByteArray& out) {
  // A hit needs neither the disk nor unpacking, because nodes hold the bytes as they were after
  // UnpackEntry.
  if (const CacheNode* hit = FindCached(index, upperName)) {
    out = hit->bytes;
    return kStorageOk;
  }
  // A refused disk has no items, so the lookup below would report a missing entry. The separate
  // result lets the caller tell unreadable data from an entry that was never there.
  if (disk.IsRefused()) {
    out.RemoveAll();
    return kStorageShortRead;
  }
  CStorageItem* item = disk.FindItem(upperName);
  if (!item) return kStorageNoItem;
  if (item->GetKind() != kItemKindEntry) return kStorageWrongKind;
  const int result = item->Read(out);
  if (result != kStorageOk) return result;
  // Unpacking works on `out` in place and comes before caching. Entries that fail to read or
  // unpack are not cached, so the next call tries the disk again.
  if (UnpackEntry(out) == UnpackResult::Corrupt) return kStorageShortRead;
  AddToCache(index, upperName, out);
  return kStorageOk;
}

int CStorageDiskSet::WriteEntry(const CString& name, const CByteArray& data, int diskIndex) {
  const CString upper = UpperName(name);
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    const int result = WriteEntryOnDisk(disk, upper, data);
    // The cache is emptied whether or not the write succeeded, so a later read asks the disk what
    // it now holds instead of trusting the older bytes.
    ClearReadCache();
    return result;
  });
}

int CStorageDiskSet::WriteEntryOnDisk(CStorageDiskBase& disk, const CString& upperName, const CByteArray& data) {
  if (disk.IsRefused()) return kStorageWriteFailed;
  CStorageItem* item = disk.FindItem(upperName);
  bool created = false;
  if (!item) {
    SectorExtentList extents;
    if (!disk.Allocate(static_cast<std::uint64_t>(data.GetSize()), extents)) return kStorageNoSpace;
    std::unique_ptr<CStorageItem> entry = CreateStorageItem(kItemKindEntry, &disk);
    entry->Attach(upperName, extents);
    // The raw pointer is taken before ownership moves to the disk; it stays good because the item
    // itself does not move.
    item = entry.get();
    disk.AddItem(std::move(entry));
    created = true;
  }
  // A name already used by a table is turned down here, so an entry write cannot overwrite a
  // table's contents.
  if (item->GetKind() != kItemKindEntry) return kStorageWrongKind;
  const int result = item->Write(data);
  if (result != kStorageOk && created) {
    // The first write of a new entry did not take: no empty entry is left
    // behind, and the sectors taken for it go back (no directory names them).
    std::unique_ptr<CStorageItem> taken = disk.RemoveItem(item);
    SectorExtentList extents = taken->GetExtents();
    disk.FreeExtents(extents);
  }
  return result;
}

int CStorageDiskSet::DeleteEntry(const CString& name, int diskIndex) {
  const CString upper = UpperName(name);
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    ClearReadCache();
    return DeleteItemOnDisk(disk, upper);
  });
}

int CStorageDiskSet::DeleteItemOnDisk(CStorageDiskBase& disk, const CString& upperName) {
  if (disk.IsRefused()) return kStorageWriteFailed;
  CStorageItem* item = disk.FindItem(upperName);
  if (!item) return kStorageNoItem;
  size_t position = 0;
  std::unique_ptr<CStorageItem> taken = disk.RemoveItem(item, &position);
  // The item's sectors join the free list with the commit that drops it.
  SectorExtentList extents = taken->GetExtents();
  // DeferFree empties the list it gets, so it works on a copy and the item keeps its extents for a
  // rollback. Deferring comes before the commit, because that commit is what lets the sectors join
  // the free list. Here CommitDirectory is called directly, so a delete is committed at once even
  // inside a batch.
  const size_t mark = disk.DeferFree(extents);
  const int committed = disk.CommitDirectory();
  if (committed != kStorageOk) {
    disk.CancelDeferredFree(mark);
    // The saved index puts the item back in its old place, so a failed delete leaves the directory
    // order unchanged.
    disk.InsertItem(position, std::move(taken));
  }
  return committed;
}

int CStorageDiskSet::FormatDisk(int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    ClearReadCache();
    // The reset happens in memory only. The old directory stays in force on the disk until a later
    // commit, and RevertDisk before that brings it back.
    disk.Reset();
    return kStorageOk;
  });
}

namespace {

// Both the kind and the name must match: another alarm table, or an entry that happens to use this
// name, is cleared.
bool IsKeptByClear(const CStorageItem& item) {
  return item.GetKind() == kItemKindAlarmTable && item.GetName().CompareNoCase(CAlarmTable::kTableName) == 0;
}

}  // namespace

int CStorageDiskSet::ClearProjectItems(int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    ClearReadCache();
    if (disk.IsRefused()) {
      // No item of it can be read: only a format makes it usable again.
      disk.Reset();
      return kStorageOk;
    }
    struct Taken {
      size_t position;
      std::unique_ptr<CStorageItem> item;
    };
    std::vector<Taken> taken;
    SectorExtentList none;
    // Deferring an empty list releases nothing but yields the mark from before the first removal,
    // so one cancel can undo all the deferrals below.
    const size_t mark = disk.DeferFree(none);
    // Going from the end down keeps the indexes still to be visited valid, and each saved position
    // equals the item's original index.
    for (int i = disk.GetItemCount() - 1; i >= 0; --i) {
      CStorageItem* item = disk.GetItemAt(i);
      if (IsKeptByClear(*item)) continue;
      Taken t{static_cast<size_t>(i), disk.RemoveItem(item)};
      SectorExtentList extents = t.item->GetExtents();
      disk.DeferFree(extents);
      taken.push_back(std::move(t));
    }
    // Inside a batch this only notes the change and answers 0. The removed items are then
    // destroyed on return, so undoing the clear afterwards takes RevertDisk.
    const int committed = disk.CommitOrHold();
    if (committed != kStorageOk) {
      disk.CancelDeferredFree(mark);
      // Items go back in the reverse order of removal, lowest index first. With A, B, C, D and B
      // kept, D, C and A were taken from 3, 2 and 0; inserting at 0, 2 and 3 restores the original
      // order.
      for (auto it = taken.rbegin(); it != taken.rend(); ++it) disk.InsertItem(it->position, std::move(it->item));
    }
    return committed;
  });
}

int CStorageDiskSet::RevertDisk(int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    // Cached bytes may come from changes that the revert drops.
    ClearReadCache();
    return disk.Revert();
  });
}

std::uint64_t CStorageDiskSet::GetCommitSerial(int diskIndex) {
  std::uint64_t serial = 0;
  RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    serial = disk.GetCommitSerial();
    return kStorageOk;
  });
  return serial;
}

int CStorageDiskSet::GetDiskRoom(DiskRoom& out, int diskIndex) {
  std::uint64_t none = 0;
  return GetItemRoom(CString(), out, none, diskIndex);
}

int CStorageDiskSet::GetItemRoom(const CString& name, DiskRoom& out, std::uint64_t& itemSectors, int diskIndex) {
  const CString upper = UpperName(name);
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    // Released sectors are counted apart because they cannot be allocated until a commit that no
    // longer names them is in force.
    out.freeSectors = CountSectors(disk.GetFreeList());
    out.releasedSectors = CountSectors(disk.GetReleasedList());
    const CStorageItem* item = upper.IsEmpty() ? nullptr : disk.FindItem(upper);
    itemSectors = item ? CountSectors(item->GetExtents()) : 0;
    return kStorageOk;
  });
}

int CStorageDiskSet::FlushDisk(int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    for (int i = 0; i < disk.GetItemCount(); ++i) disk.GetItemAt(i)->Flush();
    return kStorageOk;
  });
}

void CStorageDiskSet::CommitAll() {
  for (int i = 0; i < GetDiskCount(); ++i) {
    RunOnDisk(i, [](CStorageDiskBase& disk, int) {
      disk.WriteDirectory();
      return kStorageOk;
    });
  }
}

// --- batches ---------------------------------------------------------------------------

bool CStorageDiskSet::HoldForBatch(CStorageDiskBase& disk) const {
  const bool before = disk.CommitsHeld();
  // The hold applies only to the thread that opened the batch; work by another thread commits at
  // once. The previous flag is returned for RestoreHold, so nested calls on one disk leave it as
  // they found it.
  disk.HoldCommits(m_nBatchDepth > 0 && m_batchOwner == std::this_thread::get_id());
  return before;
}

void CStorageDiskSet::RestoreHold(CStorageDiskBase& disk, bool before) { disk.HoldCommits(before); }

bool CStorageDiskSet::BeginBatch() {
  CSingleLock lock(&m_lock, TRUE);
  const std::thread::id self = std::this_thread::get_id();
  // Batches nest on their own thread, while a second thread is refused and must not call EndBatch
  // for it.
  if (m_nBatchDepth > 0 && m_batchOwner != self) return false;
  m_batchOwner = self;
  ++m_nBatchDepth;
  return true;
}

int CStorageDiskSet::EndBatch() {
  {
    CSingleLock lock(&m_lock, TRUE);
    if (m_nBatchDepth == 0 || m_batchOwner != std::this_thread::get_id()) return kStorageOk;
    // With two nested batches the first EndBatch lowers the depth from 2 to 1 and commits nothing;
    // the second reaches 0 and goes on to the commits.
    if (--m_nBatchDepth > 0) return kStorageOk;
    m_batchOwner = std::thread::id();
  }
  int first = kStorageOk;
  for (int i = 0; i < GetDiskCount(); ++i) {
    const int result = RunOnDisk(i, [](CStorageDiskBase& disk, int) {
      return disk.HasHeldCommit() ? disk.CommitDirectory() : kStorageOk;
    });
    // The first failure is kept as the result, yet the remaining disks still get their commits.
    if (first == kStorageOk) first = result;
  }
  return first;
}

bool CStorageDiskSet::IsBatchOpen() const {
  CSingleLock lock(&m_lock, TRUE);
  return m_nBatchDepth > 0;
}

CStorageBatch::~CStorageBatch() {
  try {
    Commit();
  } catch (const std::exception&) {
    // Out of memory while committing: the changes stay held in memory and
    // go with the disk's next commit.
  }
}

int CStorageBatch::Commit() {
  if (!m_bOpen) return 0;
  // Cleared before EndBatch, so the destructor after an explicit Commit, or after one that threw,
  // does not lower the depth twice and close an enclosing batch early.
  m_bOpen = false;
  return m_set.EndBatch();
}

// --- alarm records --------------------------------------------------------------------------

void CStorageDiskSet::BeginRecordPass() {
  CSingleLock lock(&m_lock, TRUE);
  m_bRecordPass = true;
}

void CStorageDiskSet::EndRecordPass() {
  {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_bRecordPass) return;
    // The flag drops before the tables are visited, so a table closed by the loop is not drawn
    // into the pass again by a later write.
    m_bRecordPass = false;
  }
  for (int i = 0; i < GetDiskCount(); ++i) {
    RunOnDisk(i, [](CStorageDiskBase& disk, int) {
      for (int k = 0; k < disk.GetItemCount(); ++k) {
        CStorageItem* item = disk.GetItemAt(k);
        if (item->GetKind() != kItemKindAlarmTable) continue;
        if (auto* table = dynamic_cast<CAlarmTable*>(item)) table->EndRecordPass();
      }
      return kStorageOk;
    });
  }
}

bool CStorageDiskSet::IsRecordPassOpen() const {
  CSingleLock lock(&m_lock, TRUE);
  return m_bRecordPass;
}

void CStorageDiskSet::JoinRecordPass(CStorageItem& item) const {
  // Tables join a pass when a record is first written or modified, not when the pass begins.
  // Callers run this before the record operation so that the operation already belongs to the
  // pass.
  if (!m_bRecordPass || item.GetKind() != kItemKindAlarmTable) return;
  if (auto* table = dynamic_cast<CAlarmTable*>(&item)) table->BeginRecordPass();
}

int CStorageDiskSet::ModifyAlarmRecord(const CString& tableName, std::int32_t recordNumber, const CByteArray& record,
                                       int diskIndex) {
  const CString upper = UpperName(tableName);
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    CStorageItem* item = disk.FindItem(upper);
    if (!item) return kStorageNoItem;
    if (item->GetKind() != kItemKindAlarmTable) return kStorageWrongKind;
    JoinRecordPass(*item);
    return item->ModifyRecord(recordNumber, record);
  });
}

int CStorageDiskSet::ReadAlarmRecord(const CString& tableName, std::int32_t recordNumber, CByteArray& record,
                                     int diskIndex) {
  const CString upper = UpperName(tableName);
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    CStorageItem* item = disk.FindItem(upper);
    if (!item) return kStorageNoItem;
    if (item->GetKind() != kItemKindAlarmTable) return kStorageWrongKind;
    return item->ReadRecord(recordNumber, record);
  });
}

// --- the alarm table and the data-group store ------------------------------------------------

int CStorageDiskSet::CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t unused,
                                      std::int32_t pageSize, std::int32_t secondParameter, int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    return table_ops::CreateAlarmTable(disk, name, size, unused, pageSize, secondParameter);
  });
}

int CStorageDiskSet::CreateDataStore(const CString& name, const CTableDefArray& definitions, std::int32_t size,
                                     int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    // The index store is lent as a raw pointer; the container keeps ownership, and the one store
    // serves all its disks.
    return table_ops::CreateDataStore(disk, name, definitions, size, m_indexStore.get());
  });
}

int CStorageDiskSet::WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record,
                                 int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    // Outside a pass (history records, most alarm records) the table is
    // looked up once, by the write itself.
    if (m_bRecordPass) {
      // The name goes in as given, without folding, since FindItem ignores case. A missing table
      // is left for the write below to report.
      if (CStorageItem* item = disk.FindItem(tableName)) JoinRecordPass(*item);
    }
    return table_ops::WriteRecord(disk, tableName, recordNumber, record);
  });
}

int CStorageDiskSet::QueryByTime(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                                 const COleDateTime& end, CQueryResult& result, QuerySettings& settings,
                                 int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    return table_ops::QueryByTime(disk, tableName, fields, start, end, result, settings);
  });
}

int CStorageDiskSet::GetReadCursor(const CString& tableName, const COleDateTime& start, CByteArray& out,
                                   int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    return table_ops::GetReadCursor(disk, tableName, start, out);
  });
}

int CStorageDiskSet::GetLastRecordTime(const CString& tableName, COleDateTime& out, int diskIndex) {
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int {
    return table_ops::GetLastRecordTime(disk, tableName, out);
  });
}

int CStorageDiskSet::ClearDataTable(const CString& tableName, int diskIndex) {
  // The read cache needs no clearing here, because ReadEntryOnDisk caches only items of the entry
  // kind.
  return RunOnDisk(diskIndex, [&](CStorageDiskBase& disk, int) -> int { return table_ops::ClearDataTable(disk, tableName); });
}
