// CStorageManager: the data-group store "VEXO_DB", item kind 2 of container
// disk 0. The history of data groups is not kept in the container: each
// saved group has a mass-storage table (CMassTable) whose data files lie in
// a folder of its own under the mass-storage folder and whose index is the
// entry "<group>.inf" on disk 1. The store holds those tables, keeps their
// definitions in the schema file "VEXO_DB.inf" in the mass-storage folder,
// drops or resets tables whose group vanished or changed at every run start,
// routes record writes and time-range queries by table name, and keeps free
// space on the mass-storage drive by deleting the oldest files.
//
// Settings ("VexoE.ini" in the program directory):
//   [RootStorage]  DBEXInfoSize          bytes the disk allocates for the store (65536)
//   [MassStorage]  MassStoragePath       the mass-storage path P, used as a prefix
//                                        (default: program directory + "\Data\")
//   [MassStorage]  DataStorageFreeSpace  kilobytes the drive must keep free (500)
//
// Group names come from the downloaded project: a name that is not a plain
// folder name never reaches a file or folder deletion.
//
// A record write looks at the free space only when it is due: at the first
// write, at most once a second, after a table started a new data file, while
// the drive is full, and after the settings were written anew (the notice
// of StorageSettingsNotice.h; the store set up last listens for it). The
// free-space threshold and the drive to look at are read from the settings
// once and again after such a notice.
//
// A record refused for want of space (the drive stays full after making
// room, or a data file cannot be written for it) is said on standard error
// once until a record is stored again, which is said too; no box.
//
// Every operation runs under the storage facade's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "storage/FullDriveNotice.h"
#include "storage/MassTableDef.h"
#include "storage/StorageItem.h"
#include "storage/StorageSettingsNotice.h"

class CMassTable;
class CStorageDiskSet;
class IMassIndexStore;
struct QuerySettings;

// The run database's table definitions, one per saved group.
using CTableDefArray = std::vector<CTableDefRec>;

class CStorageManager : public CStorageItem, public IStorageSettingsListener {
public:
  static constexpr const char* kStoreName = "VEXO_DB";
  static constexpr const char* kSchemaFileName = "VEXO_DB.inf";
  static constexpr std::int32_t kDefaultInfoSize = 65536;
  static constexpr std::int32_t kMinimumFreeKilobytes = 500;

  // Results of its own operations (the mass-storage codes pass through).
  static constexpr int kNoSuchTable = 3;
  static constexpr int kDriveFull = 5;
  static constexpr int kNothingDeleted = 16;

  explicit CStorageManager(CStorageDiskBase* disk);
  ~CStorageManager() override;

  // --- common item operations ---------------------------------------------
  int Attach(const CString& name, const SectorExtentList& extents) override;
  int Create(const CString& name, const SectorExtentList& extents, std::int32_t length, std::int32_t unused,
             std::int32_t pageSize, std::int32_t secondParameter) override;
  int SetDefinition(const CByteArray& definition) override;
  int GetDefinition(CByteArray& definition) override;
  int QueryByTime(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                  CQueryResult& result) override;
  int AppendRecord(std::int32_t& recordNumber, const CByteArray& record) override;
  int GetPageCount(std::int32_t& count) override;
  int GetPageData(std::int32_t pageIndex, CByteArray& page) override;
  // Makes room on the drive, then flushes every table: 0, or 5 when the
  // drive is full (nothing is flushed).
  int Flush() override;

  // --- the store's own operations ---------------------------------------------
  // 0 when the drive has room (after deleting old files when needed), 16
  // when it is full and nothing more can be deleted.
  virtual int MakeRoom();
  // Deletes the oldest file of the table with the most files: 0, or 5 when
  // there is none.
  virtual int DeleteOldestFile();
  // 1 when the free space of the mass-storage drive is at or below the
  // threshold, else 0 (also when the free space cannot be read: nothing is
  // deleted on a guess).
  virtual int IsDiskFull();
  // Writes a save record into the table of that name: 0 or the table's
  // result; 5 when the drive is full (free space looked at when due, see
  // above); 3 when no table has that name; 13 for a record without its time.
  virtual int WriteTableRecord(const CString& tableName, const CByteArray& record);
  // The time-range query of the table of that name under the caller's
  // settings; nothing for an unknown name. Always 0.
  virtual int QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                         const COleDateTime& end, CQueryResult& result, QuerySettings& settings);

  // Sets the store up for a run from the run database's definitions: reads
  // the schema file, reconciles the stored tables with the definitions
  // (unchanged ones keep their history, changed ones lose it, vanished ones
  // lose their index), writes the schema file when anything changed and
  // loads every table's index. The tables' index entries are read and
  // written through `indexStore` (not owned; it must outlive the tables).
  // Always 0.
  int SetUp(const CTableDefArray& definitions, IMassIndexStore* indexStore);
  // As above, with the index entries kept on disk 1 of the container.
  int SetUp(const CTableDefArray& definitions, CStorageDiskSet* container);

  // The table's result, 3 when no table has that name.
  int GetLastRecordTime(const CString& tableName, COleDateTime& out);
  int OpenReadCursor(const CString& tableName, const COleDateTime& start, CByteArray& out);
  // Deletes every stored file of the table and empties its file list. 0.
  int DeleteTableData(const CString& tableName);
  // Every table deletes its oldest fraction of files: 0, or 16 when none
  // could delete anything (also with no tables).
  int DeleteOldestFraction(float fraction);
  // The room rule of disk 1, where the tables' indexes live. An index is
  // written anew into fresh sectors before its old copy is let go, so disk
  // 1 keeps a reserve: room for a fresh copy of the largest index. While
  // its free sectors (those the old copies give back counted) are fewer,
  // or an index found no room at all, every table deletes its oldest tenth
  // of files, as on a full drive, and writes its shorter index. Said once
  // a run through the index store. Runs after every index write of a table.
  void KeepIndexRoom();

  // Notes that the settings were written; they are read again, and the free
  // space looked at, by the next record write.
  void OnStorageSettingsWritten() override;

  // --- state -------------------------------------------------------------------
  int GetTableCount() const { return static_cast<int>(m_tables.size()); }
  CMassTable* GetTable(int index) const;
  CMassTable* FindTable(const CString& tableName) const;
  // The free-space threshold in kilobytes; 0 until the first check.
  std::int32_t GetFreeSpaceThreshold() const { return m_nFreeSpaceThreshold; }
  const CString& GetPath() const { return m_strMassStoragePath; }

private:
  int FindTableIndex(const CString& tableName) const;
  bool ReadSchemaFile(std::vector<std::unique_ptr<CMassTable>>& tables) const;
  void WriteSchemaFile() const;
  void Reconcile(const CTableDefArray& definitions, bool& changed);
  void DropTable(size_t index, bool deleteData);
  std::unique_ptr<CMassTable> MakeTable(const CTableDefRec& definition) const;
  CString IndexPathFor(const CString& groupName) const;
  // MakeRoom when a free-space check is due (see above), else 0.
  int MakeRoomWhenDue();
  // A record of the table was refused for want of space on the drive of
  // the folder.
  void NoteRefusedForSpace(const CString& folder, const CString& tableName);
  // A record of the table was stored: ends the spell of a full drive when
  // the table was refused in it.
  void NoteStoredAfterSpace(const CString& tableName);

  // Whether disk 1 lacks its reserve (see KeepIndexRoom); `group` is then
  // the group of the largest index.
  bool IndexRoomIsShort(CString& group) const;
  size_t CountFiles() const;

  std::vector<std::unique_ptr<CMassTable>> m_tables;
  // The room rule of disk 1 has been said this run.
  bool m_bIndexRoomReported = false;
  std::int32_t m_nFreeSpaceThreshold = 0;
  CString m_strMassStoragePath;
  // The drive whose free space is looked at: the configured mass-storage
  // path, read once and after a settings notice.
  CString m_strSpacePath;
  bool m_bRoomCheckDue = true;
  std::chrono::steady_clock::time_point m_lastRoomCheck;
  std::atomic<bool> m_bSettingsWritten{false};
  IMassIndexStore* m_pIndexStore = nullptr;
  std::unique_ptr<IMassIndexStore> m_ownedIndexStore;
  // Records refused for want of space on the mass-storage drive.
  CFullDriveNotice m_driveFull{"history records of the data groups"};
  // The tables refused in the spell (names, as written to).
  std::vector<CString> m_spaceRefusedTables;
};

// Settings of the store, read from "VexoE.ini" in the program directory.
std::int32_t GetDBEXInfoSize();
CString GetMassStoragePath();
// Says on standard error when "VexoE.ini" is there but cannot give its
// settings (IniFileUnreadableReason): every reader of it then takes its
// defaults, as for a missing file. A run start calls it once.
void SayUnreadableStorageSettings();

// Deletes a folder with every file and sub-folder in it; failures are not
// reported. Symbolic links are removed, never followed.
void DeleteFolderTree(const CString& folder);
