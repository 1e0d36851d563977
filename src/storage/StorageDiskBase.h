// CStorageDiskBase: one soft disk of the storage container, a fixed number
// of 1024-byte sectors holding framed records. The base keeps the disk's
// directory of named items, its free-sector list and its directory image;
// the sector transport (a file, or memory in tests) is the subclass's.
//
// Fixed sectors:
//   0, 1  disk 0 only: two copies of the disk-table boot record
//   2, 3  two copies of the directory boot record
// These sectors, and the disk table itself, never enter the free list.
//
// A commit writes the new directory image into freshly allocated sectors,
// syncs, switches the boot record of sector 2 to it, syncs again, then
// switches sector 3, and only then gives the previous directory's sectors
// back: whatever part of a commit a power cut lets reach the device, one
// boot copy names a whole directory, the previous or the new one (Mount
// takes sector 3's when the directory sector 2 names does not check). Sectors that items let go
// since the last commit likewise join the free list only once a commit that
// no longer names them is in force, so the directory on the disk always
// describes sectors that still hold what it says.
//
// While a batch holds commits (see CStorageDiskSet::BeginBatch), entry
// writes only note that the directory changed; the batch's end commits it
// once. Each commit is still the same shadow commit, so a cut anywhere
// leaves the previous or the new directory in force.
//
// Errors that the user must see (a damaged disk, a bad extent) are recorded
// as notice texts; the container shows them after it has released its lock.
//
// A disk has no lock of its own: the container serialises all access.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "storage/SectorExtent.h"

class CStorageItem;

class CStorageDiskBase {
public:
  static constexpr std::int32_t kTypeWord = 4;
  static constexpr int kSectorSize = 1024;
  static constexpr int kPayloadSize = 1008;
  static constexpr std::int32_t kBootMagic = 0xFAFB;
  static constexpr std::int32_t kDirectoryMagic = 0xFCFD;
  // Slack allocated beyond the image when the directory moves.
  static constexpr std::uint32_t kDirectorySlack = 256;

  // Mount results.
  static constexpr int kMountOk = 0;
  static constexpr int kMountIncomplete = 6;

  explicit CStorageDiskBase(int diskIndex);
  virtual ~CStorageDiskBase();
  CStorageDiskBase(const CStorageDiskBase&) = delete;
  CStorageDiskBase& operator=(const CStorageDiskBase&) = delete;

  // --- overridable operations ---------------------------------------------
  // Syncs the disk file to the device: in a commit, after the directory
  // and after the first boot copy are written; errors are logged, never
  // fatal.
  virtual void FlushFile();
  // Called once after construction: resets the directory.
  virtual void Initialize();
  // Commits the directory (see the file comment). True when the current
  // directory is on the disk afterwards (also when nothing had changed);
  // false when the previous directory stays in force.
  virtual bool WriteDirectory();
  // Hook after the disk was reset while the container was formatted.
  virtual void OnReset(int diskIndex);
  // Whether the disk holds a directory (also one that could not be read).
  virtual bool HasHeader() const;
  virtual void GetHeader(CByteArray& out) const;
  // Stores the disk-table record in sectors of its own, with its boot
  // record in sectors 0 and 1. False when there is no room or a write fails.
  virtual bool SetHeader(const CByteArray& bytes);
  virtual std::uint32_t GetSectorCount() const = 0;
  virtual int GetSectorSize() const { return kSectorSize; }
  // Hook with 1 when the disk joins the container, 0 when the container is
  // destroyed.
  virtual int OnAttach(int flag);
  // Whole-byte transfers at the start of a sector.
  virtual bool ReadSector(std::uint32_t sector, void* dest, int count) = 0;
  virtual bool WriteSector(std::uint32_t sector, const void* src, int count) = 0;
  virtual bool Flush() = 0;
  // Transfers of whole sectors from `first` on, for an extent at a time.
  // ReadSectors fills count sectors; WriteSectors writes `bytes` bytes
  // (the last sector may be written in part). The defaults go sector by
  // sector; a file disk moves each run with one positioned transfer.
  virtual bool ReadSectors(std::uint32_t first, std::uint32_t count, void* dest);
  virtual bool WriteSectors(std::uint32_t first, const void* src, size_t bytes);
  // A failed disk refuses every sector operation for good.
  virtual bool IsFailed() const { return false; }

  // --- sector records ---------------------------------------------------------
  int GetPayloadSize() const { return GetSectorSize() - 16; }
  // Reads the record of a sector; the array's size is the expected (largest
  // accepted) payload length. Returns the payload length, 0 when the record
  // is missing or invalid (the array is then unchanged) or holds no bytes.
  int ReadSectorRecord(std::uint32_t sector, CByteArray& payload);
  // Reads a sector whose frame of a full payload fails its check alone, as
  // a power cut leaves a full sector whose rewrite reached the disk in part
  // (see sector_record::IsCutFullFrame): true with its 1008 payload bytes,
  // as the disk holds them, in `payload`.
  bool ReadCutFullSector(std::uint32_t sector, std::uint8_t* payload);
  // Writes a record of at most 1008 bytes; false when the write failed.
  bool WriteSectorRecord(std::uint32_t sector, const CByteArray& payload);
  bool WriteSectorRecord(std::uint32_t sector, const std::uint8_t* payload, int length);

  // --- extents ------------------------------------------------------------------
  static constexpr int kTransferFailed = -1;
  bool Allocate(std::uint64_t byteCount, SectorExtentList& out);
  // Returns the extents to the free list at once and empties the list. Only
  // for sectors that no directory on the disk names.
  void FreeExtents(SectorExtentList& list);
  // Moves the extents to the list of sectors that join the free list once
  // the next commit is in force, and empties the list. Returns a mark for
  // CancelDeferredFree.
  size_t DeferFree(SectorExtentList& list);
  // Takes back the extents deferred since the mark (a commit failed).
  void CancelDeferredFree(size_t mark);
  // Writes the bytes over the extents (unchanged sectors are not rewritten).
  // Returns the byte count, or kTransferFailed when the extents are too
  // small or a sector write failed.
  int WriteExtents(const SectorExtentList& list, const CByteArray& bytes);
  // Reads as many bytes as the array is long. Returns the bytes read (the
  // array is cut to them), 0 when the extents are too small or a sector
  // holds no valid record.
  int ReadExtents(const SectorExtentList& list, CByteArray& bytes);
  // Whether the extents hold exactly these bytes.
  bool ExtentsHold(const SectorExtentList& list, const CByteArray& bytes);
  // Writes the sectors of the extents whose flag is set (`changed` holds one
  // flag per sector, in the extents' order) with their 1008 bytes of
  // `bytes`, one transfer per run of such sectors. Nothing is read: the
  // bytes must fill every sector of the extents. False when they do not, an
  // extent lies outside the disk or a write failed.
  bool WriteChangedSectors(const SectorExtentList& list, const CByteArray& bytes,
                           const std::vector<std::uint8_t>& changed);

  // --- directory ------------------------------------------------------------------
  // The commit behind WriteDirectory, with its reason when it fails: 0 done,
  // 5 no room for the new directory, 7 a write failed or the disk is refused.
  int CommitDirectory();
  void BuildDirectoryImage(CByteArray& out) const;
  // Loads the directory. 0, also for a new disk (both boot sectors blank:
  // all zeros, or beyond what the disk holds); 6 when neither boot copy
  // passes its check, or neither names a directory that can be read and
  // parsed: the disk is then damaged and refused (see IsRefused).
  int Mount();
  // Formats the disk in memory: no items, and every sector free but the
  // fixed ones and the disk table. Nothing is written.
  void Reset();
  void ResetAs(int diskIndex);
  // Mounts the disk again, dropping every change since its last commit
  // (a held commit included): Mount's result.
  int Revert();
  // A refused disk holds a directory that could not be read. It keeps its
  // file untouched: it has no items, and every change is refused until the
  // disk is formatted.
  bool IsRefused() const { return m_bRefused; }

  // --- held commits ---------------------------------------------------------------
  void HoldCommits(bool hold) { m_bHoldCommits = hold; }
  bool CommitsHeld() const { return m_bHoldCommits; }
  // Commits the directory, or, while commits are held, notes that it
  // changed and answers 0.
  int CommitOrHold();
  // Whether a held commit waits for the end of its batch.
  bool HasHeldCommit() const { return m_bCommitHeld; }
  // Counts the commits that put a new directory on the disk: sectors taken
  // while it has not moved are named by no directory on the disk.
  std::uint64_t GetCommitSerial() const { return m_nCommitSerial; }

  // --- items ------------------------------------------------------------------------
  // The item of that name (matched without regard to case); a match stores
  // the item's name in upper case. Null when absent.
  CStorageItem* FindItem(const CString& name);
  void AddItem(std::unique_ptr<CStorageItem> item);
  // Takes the item out of the directory; `position` receives its index.
  std::unique_ptr<CStorageItem> RemoveItem(CStorageItem* item, size_t* position = nullptr);
  void InsertItem(size_t position, std::unique_ptr<CStorageItem> item);
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CStorageItem* GetItemAt(int index) const;

  // --- state ------------------------------------------------------------------------
  std::int32_t GetTypeWord() const { return m_nTypeWord; }
  int GetDiskIndex() const { return m_nDiskIndex; }
  const SectorExtentList& GetFreeList() const { return m_freeList; }
  // Sectors let go since the last commit: they join the free list once a
  // commit that no longer names them is in force.
  const SectorExtentList& GetReleasedList() const { return m_deferredFree; }
  const SectorExtentList& GetDirectoryExtents() const { return m_directoryExtents; }
  const SectorExtentList& GetDiskTableExtents() const { return m_diskTableExtents; }

  // --- notices ----------------------------------------------------------------------
  void RecordNotice(const CString& text);
  // "磁盘%u中出现物理损伤，请检查磁盘" with this disk's index.
  void RecordDamageNotice();
  // "磁盘%u的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化":
  // the disk is refused.
  void RecordDirectoryDamageNotice();
  // "错误的扇区信息%u-%u" with the extent's first and last sector.
  void RecordBadExtentNotice(const SectorExtent& extent);
  // The recorded texts, in order, each once; the record is emptied.
  std::vector<CString> TakeNotices();

protected:
  // Subclasses report a file error of a sector transfer here: it is shown as
  // damage of this disk, and a boot record that could not be read because of
  // it is not taken for an absent one.
  void OnTransferError();

private:
  struct BootRecord {
    std::int32_t length = 0;
    SectorExtentList extents;
  };
  // A boot sector is blank (all zeros, or beyond what the disk holds),
  // names data, or is damaged: anything else, a record that fails its
  // check included.
  enum class BootState { Blank, Named, Damaged };

  // Payload length read into m_workBuffer's payload area, or -1.
  int ReadRecordRaw(std::uint32_t sector, int expected);
  const std::uint8_t* WorkPayload() const;

  bool IsReservedSector(std::uint32_t sector) const;
  void RemoveReservedFromFreeList();
  // Whether an extent lies within the disk; a corrupt or out-of-range one is
  // reported and counts as holding nothing.
  bool CheckExtent(const SectorExtent& e);
  bool CheckExtents(const SectorExtentList& list);

  static void BuildBootRecord(std::int32_t length, const SectorExtentList& extents, CByteArray& out);
  BootState ParseBootRecord(const CByteArray& payload, BootRecord& boot) const;
  BootState ReadBootRecord(std::uint32_t sector, BootRecord& boot);
  bool IsBlankSector(std::uint32_t sector);
  // Parses a directory image into items; false when it is not a complete,
  // consistent directory of this program.
  bool ParseDirectoryImage(const CByteArray& image, std::vector<std::unique_ptr<CStorageItem>>& items);
  // Marks the sectors of the list in the map; false when one was marked
  // already.
  bool MarkUsed(std::vector<std::uint8_t>& used, const SectorExtentList& list, bool tolerateOverlap);
  void RebuildFreeList(std::vector<std::uint8_t>& used);
  void LoadDiskTableExtents();
  bool TryMountFrom(const BootRecord& boot);
  int CommitImage(const CByteArray& firstImage);
  // WriteExtents of one extent, the old way: a record per sector.
  bool WriteExtentBySector(const SectorExtent& e, const BYTE* data, int size, int& offset);

  std::int32_t m_nTypeWord = kTypeWord;
  std::int32_t m_nDiskIndex;
  std::array<std::uint8_t, kSectorSize> m_workBuffer{};

  SectorExtentList m_pendingList;          // previous directory during a commit
  std::vector<std::unique_ptr<CStorageItem>> m_items;
  CByteArray m_headerBytes;
  CByteArray m_directoryBytes;
  SectorExtentList m_freeList;
  SectorExtentList m_secondFreeList;       // always empty; stored as a zero count
  SectorExtentList m_directoryExtents;
  SectorExtentList m_deferredFree;         // let go since the last commit
  SectorExtentList m_diskTableExtents;     // disk 0: sectors of the disk-table record
  bool m_bRefused = false;
  std::uint32_t m_nTransferErrors = 0;
  std::vector<CString> m_notices;
  std::vector<std::uint8_t> m_extentBuffer;  // an extent's sectors while it is written
  std::vector<std::uint8_t> m_sectorChanged;
  std::vector<int> m_frameBytes;
  bool m_bHoldCommits = false;
  bool m_bCommitHeld = false;
  std::uint64_t m_nCommitSerial = 0;
};
