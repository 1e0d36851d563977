// CStorageDiskSet: the storage container. It owns the disks, serialises
// every access to them with one critical section, keeps a small cache of
// entries read recently and offers the storage operations the rest of the
// system uses. Every subsystem reaches storage only through it.
//
// Disk index argument (always the last one): -1 means disk 0; 0 <= index <
// number of disks selects that disk; anything else is refused with 1.
//
// Results: StorageResult (storage/StorageResult.h), by their numbers in the
// comments below; results of the items are passed through unchanged.
//
// Item names are matched without regard to case; a name that has been
// looked up is stored in upper case from then on.
//
// Messages for the user that the disks record on the way (a damaged disk, a
// bad extent) are shown through the message-box service only after the lock
// has been released, so that no thread waits for a box while holding the
// container.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/Sync.h"
#include "storage/StorageResult.h"

class COleDateTime;
class CQueryResult;
class CStorageDiskBase;
class CStorageItem;
class CTableDefRec;
class CMassIndexOnDiskSet;
struct QuerySettings;

// The run database's table definitions, one per saved group (as the
// data-group store declares it).
using CTableDefArray = std::vector<CTableDefRec>;

class CStorageDiskSet {
public:
  // The read cache holds at most this many entries.
  static constexpr size_t kReadCacheSize = 25;

  CStorageDiskSet();
  virtual ~CStorageDiskSet();
  CStorageDiskSet(const CStorageDiskSet&) = delete;
  CStorageDiskSet& operator=(const CStorageDiskSet&) = delete;

  // --- container management (start-up only: no lock is taken) -------------
  // Appends the disk (its position is its index); with `mount` set, runs the
  // start-up check MountAll.
  void AddDisk(std::unique_ptr<CStorageDiskBase> disk, bool mount);
  // Mounts every disk; when none holds a directory, formats them all and
  // writes the disk table to disk 0.
  void MountAll();
  void BuildDiskTable(CByteArray& out) const;
  int GetDiskCount() const { return static_cast<int>(m_disks.size()); }
  CStorageDiskBase* GetDisk(int index) const;

  // --- entries ----------------------------------------------------------------
  // Reads an entry, unpacked when it is stored packed: 0, 1, 2, 4 (not an
  // entry), 6 (short read, or packed data that does not unpack; the array
  // is then empty).
  int ReadEntry(const CString& name, CByteArray& out, int diskIndex = -1);
  // Creates the entry when absent and writes it: 0, 1, 4, 5, 7.
  int WriteEntry(const CString& name, const CByteArray& data, int diskIndex = -1);
  // Deletes an item of any kind: 0, 1, 2; 5 or 7 when the directory could
  // not be written (the item then stays).
  int DeleteEntry(const CString& name, int diskIndex = -1);
  // Formats the disk in memory (it reaches the file at the next commit): 0, 1.
  int FormatDisk(int diskIndex = -1);
  // Removes every item of the disk but the alarm table, which keeps its
  // records and their numbering: what a project clear leaves. The removed
  // items' sectors go free only with the commit that no longer names them,
  // and inside the calling thread's batch that commit waits for the batch's
  // end, so the disk's file keeps the items until then. A refused disk is
  // formatted. 0, 1; 5 or 7 when the directory could not be written (the
  // items then stay).
  int ClearProjectItems(int diskIndex = -1);
  // Drops every change of the disk since its last commit: the disk reads
  // its directory from its file again, and a commit its batch held is
  // forgotten. The mount's result (0; 6 for a directory that cannot be
  // read), 1.
  int RevertDisk(int diskIndex = -1);
  // How many commits have put a new directory of the disk on its file
  // since it was made; 0 for a bad index.
  std::uint64_t GetCommitSerial(int diskIndex = -1);
  // The room on a disk: its free sectors, and the sectors let go since its
  // last commit, which are free once a commit that no longer names them is
  // in force (inside a batch, such as a download's, at the batch's end).
  struct DiskRoom {
    std::uint64_t freeSectors = 0;
    std::uint64_t releasedSectors = 0;
  };
  // 0, 1.
  int GetDiskRoom(DiskRoom& out, int diskIndex = -1);
  // The disk's room, and the sectors the item of that name holds (0 when
  // there is none): 0, 1.
  int GetItemRoom(const CString& name, DiskRoom& out, std::uint64_t& itemSectors, int diskIndex = -1);
  // Lets every item of the disk write back what it holds: 0, 1.
  int FlushDisk(int diskIndex = -1);
  // Commits every disk's directory, in disk order.
  void CommitAll();

  // --- batches ------------------------------------------------------------------
  // Opens a batch for the calling thread, or nests in the one it holds:
  // until the outermost EndBatch, entry writes of this thread store their
  // bytes but leave their disk's directory uncommitted, and EndBatch then
  // commits each disk they changed once. Writes of other threads, and every
  // other operation, commit as before (carrying the batch's changes with
  // them). False when another thread holds the open batch: this thread's
  // writes then commit one by one.
  bool BeginBatch();
  // Closes a level the thread opened; the outermost commits: 0, or the
  // result of the first disk whose commit failed (5, 7). A disk that could
  // not commit keeps its changes in memory, with the sectors of its last
  // committed directory untouched; they reach the disk with its next
  // successful commit.
  int EndBatch();
  bool IsBatchOpen() const;

  // --- the alarm table and the data-group store -------------------------------
  // Keeps a usable alarm table of that name (3), replaces an unusable one,
  // or creates it over `size` bytes of new sectors: 0, 4 (the name belongs
  // to an item of another kind), 5, 7 (the disk's directory cannot be
  // changed), or the table's own creation result (13).
  int CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t unused, std::int32_t pageSize,
                       std::int32_t secondParameter, int diskIndex = -1);
  // Sets the data-group store up from the definitions, creating it when
  // absent: 0, 4, 5, 6 (the store could not be set up), 7. The tables'
  // index entries are kept on disk 1 of this container.
  int CreateDataStore(const CString& name, const CTableDefArray& definitions, std::int32_t size,
                      int diskIndex = -1);
  // The alarm table (an item of that name) appends the record and gives its
  // number; otherwise the store writes it into its table of that name. 2
  // when neither exists; 4 for an item that takes no records; the table's
  // results pass through (the store answers 3 for an unknown table).
  int WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record,
                  int diskIndex = -1);
  // The time-range query of the alarm table or of a table of the store,
  // under the caller's settings. Another item of that name leaves the
  // result alone (0); 2 when neither the name nor the store exists.
  int QueryByTime(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                  const COleDateTime& end, CQueryResult& result, QuerySettings& settings, int diskIndex = -1);
  // The read-cursor block of a table of the store from `start` on; the
  // alarm table needs none (0); 4 for another item; 2 without a store.
  int GetReadCursor(const CString& tableName, const COleDateTime& start, CByteArray& out, int diskIndex = -1);
  // The time of the table's newest record (`out` unchanged when it holds
  // none): 0; 4 for another item; 3 for a table the store does not have; 2
  // without a store.
  int GetLastRecordTime(const CString& tableName, COleDateTime& out, int diskIndex = -1);
  // The store deletes the stored data of its table of that name: 0; 2 when
  // the disk holds no store.
  int ClearDataTable(const CString& tableName, int diskIndex = -1);

  // --- records of the alarm table ---------------------------------------------
  // The screen thread stores the alarm records it finds queued as one pass:
  // from BeginRecordPass to EndRecordPass every alarm record appended or
  // changed through this container still reaches the disk's file before its
  // call returns (a killed process loses none), but the alarm table's header
  // that counts them is saved, and the disk committed to the device, once at
  // EndRecordPass (see CAlarmTable::BeginRecordPass). A table takes part
  // from its first record of the pass on.
  void BeginRecordPass();
  void EndRecordPass();
  bool IsRecordPassOpen() const;
  // The item must be an alarm table (else 4); 2 when there is no item.
  int ModifyAlarmRecord(const CString& tableName, std::int32_t recordNumber, const CByteArray& record,
                        int diskIndex = -1);
  int ReadAlarmRecord(const CString& tableName, std::int32_t recordNumber, CByteArray& record, int diskIndex = -1);

  // Entries now in the read cache.
  int GetCachedEntryCount() const;

protected:
  // Runs `step` with the container locked and the disk resolved (null for
  // a bad index, then the result is 1 without calling it); shows what the
  // disks recorded for the user once the lock is released.
  template <class Step>
  int RunOnDisk(int diskIndex, Step&& step);

  CStorageDiskBase* ResolveDisk(int diskIndex) const;
  void ClearReadCache();

private:
  struct CacheNode {
    int disk = 0;
    CString name;  // upper case
    CByteArray bytes;
  };

  const CacheNode* FindCached(int disk, const CString& upperName) const;
  void AddToCache(int disk, const CString& upperName, const CByteArray& bytes);
  int ReadEntryOnDisk(CStorageDiskBase& disk, int index, const CString& upperName, CByteArray& out);
  int WriteEntryOnDisk(CStorageDiskBase& disk, const CString& upperName, const CByteArray& data);
  int DeleteItemOnDisk(CStorageDiskBase& disk, const CString& upperName);
  void CollectNotices(std::vector<CString>& out) const;
  // Lets the disk hold its commits when the calling thread holds the open
  // batch; returns what it did before, for RestoreHold.
  bool HoldForBatch(CStorageDiskBase& disk) const;
  static void RestoreHold(CStorageDiskBase& disk, bool before);
  // An alarm table written while a record pass is open takes part in it.
  void JoinRecordPass(CStorageItem& item) const;
  static void ShowNotices(const std::vector<CString>& notices);

  std::deque<CacheNode> m_readCache;  // oldest first
  mutable CCriticalSection m_lock;
  // Operations running on this thread with the lock held: the data-group
  // store reaches its index entries through this container from inside a
  // table operation, and only the outermost operation shows the notices.
  int m_nDepth = 0;
  std::vector<std::unique_ptr<CStorageDiskBase>> m_disks;
  // The index entries of the store's tables, on disk 1 of this container.
  std::unique_ptr<CMassIndexOnDiskSet> m_indexStore;
  // The open batch: its thread and nesting depth (0: none).
  std::thread::id m_batchOwner;
  int m_nBatchDepth = 0;
  bool m_bRecordPass = false;
};

// A batch of container writes for the scope's lifetime (see BeginBatch).
// Commit ends it early and gives the result; otherwise the destructor
// commits, so that a scope left by an error still puts what was stored on
// the disk.
class CStorageBatch {
public:
  explicit CStorageBatch(CStorageDiskSet& set) : m_set(set), m_bOpen(set.BeginBatch()) {}
  ~CStorageBatch();
  CStorageBatch(const CStorageBatch&) = delete;
  CStorageBatch& operator=(const CStorageBatch&) = delete;

  // Ends the batch: EndBatch's result, 0 when this scope opened none (or
  // has committed already).
  int Commit();

private:
  CStorageDiskSet& m_set;
  bool m_bOpen;
};

template <class Step>
int CStorageDiskSet::RunOnDisk(int diskIndex, Step&& step) {
  std::vector<CString> notices;
  int result = 1;  // bad disk index
  try {
    CSingleLock lock(&m_lock, TRUE);
    // Takes what the disks recorded while the lock is still held, on every
    // way out of the outermost step; a nested operation leaves the texts to
    // the operation that holds the lock around it.
    struct Collector {
      CStorageDiskSet& set;
      std::vector<CString>& out;
      const bool outermost = set.m_nDepth++ == 0;
      ~Collector() {
        --set.m_nDepth;
        if (!outermost) return;
        try {
          set.CollectNotices(out);
        } catch (const std::exception&) {
          // Out of memory while collecting texts: the texts are lost, nothing else.
        }
      }
    } collector{*this, notices};
    if (CStorageDiskBase* disk = ResolveDisk(diskIndex)) {
      // Entry writes of the batch's thread hold their commit for the batch.
      struct Hold {
        CStorageDiskBase& disk;
        const bool before;
        ~Hold() { RestoreHold(disk, before); }
      } hold{*disk, HoldForBatch(*disk)};
      result = step(*disk, diskIndex == -1 ? 0 : diskIndex);
    }
  } catch (const std::exception&) {
    ShowNotices(notices);
    throw;
  }
  ShowNotices(notices);
  return result;
}
