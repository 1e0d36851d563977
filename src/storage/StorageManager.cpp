#include "storage/StorageManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/ByteStream.h"
#include "common/IniFile.h"
#include "common/PathUtil.h"
#include "common/ShellServices.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "storage/FullDriveNotice.h"
#include "storage/MassIndexOnDiskSet.h"
#include "storage/MassIndexStore.h"
#include "storage/MassPathRules.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/StorageDiskSet.h"

namespace {

constexpr const char* kSettingsFile = "VexoE.ini";
// A schema file larger than this is not one this program wrote.
constexpr std::uint64_t kMaxSchemaBytes = 64u * 1024u * 1024u;
// Stored form of the smallest definition: an empty name and no members.
constexpr std::int32_t kMinDefinitionBytes = 8;

bool LoadSettings(CIniFile& ini) { return ini.Load(GetAppFilePath(CString(kSettingsFile))); }

bool SameMembers(const CTableDefRec& a, const CTableDefRec& b) {
  if (a.GetMemberCount() != b.GetMemberCount() || a.memberTypes != b.memberTypes || a.reserved != b.reserved) {
    return false;
  }
  for (int i = 0; i < a.GetMemberCount(); ++i) {
    if (a.memberNames[i] != b.memberNames[i]) return false;
  }
  return true;
}

const CTableDefRec* FindDefinition(const CTableDefArray& definitions, const CString& name) {
  for (const CTableDefRec& d : definitions) {
    if (d.name.CompareNoCase(name) == 0) return &d;
  }
  return nullptr;
}

}  // namespace

// --- settings ------------------------------------------------------------------

std::int32_t GetDBEXInfoSize() {
  std::int32_t size = CStorageManager::kDefaultInfoSize;
  CIniFile ini;
  if (LoadSettings(ini)) ini.GetLong(CString("RootStorage"), CString("DBEXInfoSize"), size);
  return size;
}

void SayUnreadableStorageSettings() {
  const CString path = GetAppFilePath(CString(kSettingsFile));
  const std::string why = IniFileUnreadableReason(path);
  if (why.empty()) return;
  std::fprintf(stderr, "vexo_runtime: the settings file %s cannot be read (%s): the run goes on with the default "
                       "storage settings\n",
               ToNativePath(path).c_str(), why.c_str());
  std::fflush(stderr);
}

CString GetMassStoragePath() {
  CString path = GetAppDirectory() + "\\Data\\";
  CIniFile ini;
  CString configured;
  if (LoadSettings(ini) && ini.GetString(CString("MassStorage"), CString("MassStoragePath"), configured) &&
      !configured.IsEmpty()) {
    path = configured;
  }
  return path;
}

void DeleteFolderTree(const CString& folder) {
  CString path = folder;
  while (path.GetLength() > 1 && path.Right(1) == "\\") path = path.Left(path.GetLength() - 1);
  if (path.IsEmpty()) return;
  std::error_code ec;
  // remove_all takes symbolic links away without entering them.
  std::filesystem::remove_all(std::filesystem::path(ToNativePath(path)), ec);
}

// --- the item ---------------------------------------------------------------------

CStorageManager::CStorageManager(CStorageDiskBase* disk) : CStorageItem(kItemKindDataStore, disk) {}

CStorageManager::~CStorageManager() { ClearStorageSettingsListener(this); }

void CStorageManager::OnStorageSettingsWritten() { m_bSettingsWritten.store(true, std::memory_order_release); }

int CStorageManager::Attach(const CString& name, const SectorExtentList& extents) {
  m_strName = name;
  m_extents = extents;
  return kStorageOk;
}

int CStorageManager::Create(const CString&, const SectorExtentList&, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t) {
  return kStorageOk;
}

int CStorageManager::SetDefinition(const CByteArray&) { return kStorageOk; }
int CStorageManager::GetDefinition(CByteArray&) { return kStorageOk; }

int CStorageManager::QueryByTime(const CStringArray&, const COleDateTime&, const COleDateTime&, CQueryResult&) {
  return kStorageOk;
}

int CStorageManager::AppendRecord(std::int32_t&, const CByteArray&) { return kStorageOk; }
int CStorageManager::GetPageCount(std::int32_t&) { return kStorageOk; }
int CStorageManager::GetPageData(std::int32_t, CByteArray&) { return kStorageOk; }

CMassTable* CStorageManager::GetTable(int index) const {
  if (index < 0 || index >= GetTableCount()) return nullptr;
  return m_tables[static_cast<size_t>(index)].get();
}

int CStorageManager::FindTableIndex(const CString& tableName) const {
  for (size_t i = 0; i < m_tables.size(); ++i) {
    if (m_tables[i]->Definition().name.CompareNoCase(tableName) == 0) return static_cast<int>(i);
  }
  return -1;
}

CMassTable* CStorageManager::FindTable(const CString& tableName) const { return GetTable(FindTableIndex(tableName)); }

CString CStorageManager::IndexPathFor(const CString& groupName) const {
  return m_strMassStoragePath + groupName + ".inf";
}

std::unique_ptr<CMassTable> CStorageManager::MakeTable(const CTableDefRec& definition) const {
  auto table = std::make_unique<CMassTable>(IndexPathFor(definition.name), m_pIndexStore);
  table->Definition() = definition;
  return table;
}

// --- set-up at a run start ---------------------------------------------------------------

int CStorageManager::SetUp(const CTableDefArray& definitions, CStorageDiskSet* container) {
  m_tables.clear();
  m_ownedIndexStore.reset();
  if (container) m_ownedIndexStore = std::make_unique<CMassIndexOnDiskSet>(*container);
  return SetUp(definitions, m_ownedIndexStore.get());
}

int CStorageManager::SetUp(const CTableDefArray& definitions, IMassIndexStore* indexStore) {
  m_strName = kStoreName;
  m_tables.clear();
  if (indexStore != m_ownedIndexStore.get()) m_ownedIndexStore.reset();
  m_pIndexStore = indexStore;
  m_bIndexRoomReported = false;
  SetStorageSettingsListener(this);
  m_bRoomCheckDue = true;
  if (m_strMassStoragePath.IsEmpty()) m_strMassStoragePath = GetMassStoragePath();
  MakeFullPath(m_strMassStoragePath);

  bool changed = true;
  std::vector<std::unique_ptr<CMassTable>> stored;
  if (ReadSchemaFile(stored)) {
    m_tables = std::move(stored);
    changed = false;
  }
  Reconcile(definitions, changed);
  for (const CTableDefRec& d : definitions) {
    if (FindTableIndex(d.name) >= 0) continue;
    m_tables.push_back(MakeTable(d));
    changed = true;
  }
  if (changed) WriteSchemaFile();

  for (size_t i = 0; i < m_tables.size();) {
    if (m_tables[i]->LoadIndex() == kMassOk) {
      ++i;
      continue;
    }
    // A table whose index cannot be had is dropped for this run; its files
    // stay where they are.
    m_tables[i]->EmptyFileList();
    m_tables.erase(m_tables.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return kStorageOk;
}

bool CStorageManager::ReadSchemaFile(std::vector<std::unique_ptr<CMassTable>>& tables) const {
  const CString path = m_strMassStoragePath + kSchemaFileName;
  std::vector<BYTE> raw;
  if (ReadRegularFile(path, kMaxSchemaBytes, raw) != ReadWholeFileStatus::ok) return false;
  CByteArray bytes;
  bytes.SetSize(static_cast<int>(raw.size()));
  if (!raw.empty()) std::memcpy(bytes.GetData(), raw.data(), raw.size());

  CByteStream stream(1);
  stream.WriteBytes(bytes);
  stream.Finish();
  stream.SetMode(0);
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || count < 0 || count > (bytes.GetSize() - 4) / kMinDefinitionBytes) return false;
  tables.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    CTableDefRec definition;
    if (!definition.Serialize(stream)) {
      // A damaged schema counts as none: every table is then made anew and
      // finds its history again through its index entry.
      tables.clear();
      return false;
    }
    bool duplicate = false;
    for (const auto& t : tables) duplicate = duplicate || t->Definition().name.CompareNoCase(definition.name) == 0;
    if (!duplicate) tables.push_back(MakeTable(definition));
  }
  return true;
}

void CStorageManager::WriteSchemaFile() const {
  CByteStream stream(1);
  stream.WriteInt32(static_cast<std::int32_t>(m_tables.size()));
  for (const auto& t : m_tables) {
    CTableDefRec definition = t->Definition();
    definition.Serialize(stream);
  }
  const std::int32_t size = stream.GetPosition();
  stream.Finish();
  try {
    CFile file;
    if (!file.Open(m_strMassStoragePath + kSchemaFileName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
      return;
    }
    if (size > 0) file.Write(stream.GetDataOrNull()->GetData(), static_cast<unsigned>(size));
    file.Close();
  } catch (const CException&) {
    // A schema file that cannot be written is written again at the next
    // run start that changes a table.
  }
}

void CStorageManager::Reconcile(const CTableDefArray& definitions, bool& changed) {
  bool removed = true;
  while (removed) {
    removed = false;
    for (size_t i = 0; i < m_tables.size(); ++i) {
      const CTableDefRec* definition = FindDefinition(definitions, m_tables[i]->Definition().name);
      if (definition && SameMembers(*definition, m_tables[i]->Definition())) continue;
      // A changed group loses its history; a vanished one only its index.
      DropTable(i, definition != nullptr);
      changed = true;
      removed = true;
      break;
    }
  }
}

void CStorageManager::DropTable(size_t index, bool deleteData) {
  std::unique_ptr<CMassTable> table = std::move(m_tables[index]);
  m_tables.erase(m_tables.begin() + static_cast<std::ptrdiff_t>(index));
  const CString& group = table->Definition().name;
  // The group's name comes from the download: only a plain folder name may
  // lead to a deletion inside the mass-storage folder.
  if (IsSafeMassName(group)) {
    DeleteFile(table->GetIndexPath());
    if (deleteData && table->UsesSafePaths()) DeleteFolderTree(table->GetDataFolder());
  }
  if (m_pIndexStore) m_pIndexStore->DeleteIndexEntry(table->GetIndexEntryName());
  // Nothing of the table may be written again into a folder just deleted.
  table->EmptyFileList();
}

// --- writes, queries, flushing --------------------------------------------------------------

int CStorageManager::WriteTableRecord(const CString& tableName, const CByteArray& record) {
  if (MakeRoomWhenDue() != kStorageOk) {
    // Said once a spell on standard error; never in a box (a full drive
    // would otherwise stop the screen with a box every second).
    NoteRefusedForSpace(m_strSpacePath, tableName);
    return kDriveFull;
  }
  CMassTable* table = FindTable(tableName);
  if (!table) return kNoSuchTable;
  if (record.GetSize() < 4) return kStorageBadParameters;
  std::int32_t t = 0;
  std::memcpy(&t, record.GetData(), 4);
  const std::int32_t rotations = table->GetRotationCount();
  // Only this record's writes count for the notice below.
  table->TakeNoSpace();
  const int r = table->AddRecord(t, record);
  // A new data file took its room on the drive: the next write looks. Its
  // index, written with it, took its room on disk 1.
  if (table->GetRotationCount() != rotations) {
    m_bRoomCheckDue = true;
    KeepIndexRoom();
  }
  if (r == kMassOk) {
    NoteStoredAfterSpace(tableName);
  } else if (table->TakeNoSpace()) {
    NoteRefusedForSpace(table->GetDataFolder(), tableName);
  }
  return r;
}

void CStorageManager::NoteRefusedForSpace(const CString& folder, const CString& tableName) {
  if (!m_driveFull.IsFull()) m_driveFull.NoteFull(folder, CString("group \"") + tableName + "\"");
  for (const CString& name : m_spaceRefusedTables) {
    if (name.CompareNoCase(tableName) == 0) return;
  }
  m_spaceRefusedTables.push_back(tableName);
}

void CStorageManager::NoteStoredAfterSpace(const CString& tableName) {
  if (!m_driveFull.IsFull()) return;
  // Another group may still write into room its files already hold while
  // the drive has none for new blocks: the spell ends when a group that
  // was refused in it stores again.
  for (const CString& name : m_spaceRefusedTables) {
    if (name.CompareNoCase(tableName) != 0) continue;
    m_spaceRefusedTables.clear();
    m_driveFull.NoteStored();
    return;
  }
}

int CStorageManager::MakeRoomWhenDue() {
  // A plain load first: the exchange, a locked write, runs only when the
  // settings were written, not for every record.
  if (m_bSettingsWritten.load(std::memory_order_acquire) &&
      m_bSettingsWritten.exchange(false, std::memory_order_acq_rel)) {
    m_nFreeSpaceThreshold = 0;
    m_strSpacePath = GetMassStoragePath();
    m_bRoomCheckDue = true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!m_bRoomCheckDue && now - m_lastRoomCheck < std::chrono::seconds(1)) return kStorageOk;
  const int r = MakeRoom();
  // While the drive is full every write looks again.
  m_bRoomCheckDue = r != kStorageOk;
  m_lastRoomCheck = now;
  return r;
}

int CStorageManager::QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                                const COleDateTime& end, CQueryResult& result, QuerySettings& settings) {
  if (CMassTable* table = FindTable(tableName)) table->Query(tableName, fields, start, end, result, settings);
  return kStorageOk;
}

int CStorageManager::Flush() {
  if (MakeRoom() != kStorageOk) return kDriveFull;
  for (const auto& t : m_tables) t->Flush();
  KeepIndexRoom();
  return kStorageOk;
}

int CStorageManager::GetLastRecordTime(const CString& tableName, COleDateTime& out) {
  CMassTable* table = FindTable(tableName);
  return table ? table->GetLatestTime(out) : kNoSuchTable;
}

int CStorageManager::OpenReadCursor(const CString& tableName, const COleDateTime& start, CByteArray& out) {
  CMassTable* table = FindTable(tableName);
  return table ? table->ReadCursor(tableName, start, out) : kNoSuchTable;
}

int CStorageManager::DeleteTableData(const CString& tableName) {
  CMassTable* table = FindTable(tableName);
  if (!table) return kStorageOk;
  // The writer is dropped before anything is deleted, so that no page of it
  // is written back into the deleted folder.
  table->EmptyFileList();
  table->Reset();
  if (IsSafeMassName(table->Definition().name)) {
    DeleteFile(table->GetIndexPath());
    if (table->UsesSafePaths()) DeleteFolderTree(table->GetDataFolder());
  }
  // The index names no file from now on.
  table->SaveIndex();
  return kStorageOk;
}

// --- free space ------------------------------------------------------------------------------

int CStorageManager::IsDiskFull() {
  if (m_strMassStoragePath.IsEmpty()) m_strMassStoragePath = GetMassStoragePath();
  if (m_strSpacePath.IsEmpty()) m_strSpacePath = GetMassStoragePath();
  DiskSpace space;
  if (!GetDiskFreeSpaceEx(m_strSpacePath, space)) return 0;
  // The room this process may write into: a drive keeps blocks for the
  // administrator that a runtime not run as root never gets, so its writes
  // fail for want of space while the drive's total free space still looks
  // ample, and no file would ever be deleted to make room.
  const std::uint64_t freeKilobytes = space.freeBytesAvailable / 1024;

  if (m_nFreeSpaceThreshold == 0) {
    std::int32_t setting = 0;
    CIniFile ini;
    if (LoadSettings(ini)) ini.GetLong(CString("MassStorage"), CString("DataStorageFreeSpace"), setting);
    std::uint64_t threshold = static_cast<std::uint32_t>(setting);
    if (threshold < static_cast<std::uint64_t>(kMinimumFreeKilobytes) || threshold > 0xFFFFFFFFull - 99) {
      threshold = kMinimumFreeKilobytes;
    }
    const std::uint64_t tenth = space.totalBytes / 1024 / 10;
    if (threshold > tenth) threshold = tenth;
    if (threshold > static_cast<std::uint64_t>(INT32_MAX)) threshold = INT32_MAX;
    // A drive too small for any threshold still keeps one kilobyte.
    m_nFreeSpaceThreshold = threshold > 0 ? static_cast<std::int32_t>(threshold) : 1;
  }
  return freeKilobytes <= static_cast<std::uint64_t>(m_nFreeSpaceThreshold) ? 1 : 0;
}

int CStorageManager::DeleteOldestFraction(float fraction) {
  if (m_tables.empty()) return kNothingDeleted;
  bool any = false;
  for (const auto& t : m_tables) any = t->DeleteOldestFraction(fraction) != kNothingDeleted || any;
  return any ? kStorageOk : kNothingDeleted;
}

int CStorageManager::MakeRoom() {
  while (IsDiskFull() == 1) {
    if (DeleteOldestFraction(0.1f) == kNothingDeleted) return kNothingDeleted;
  }
  return kStorageOk;
}

bool CStorageManager::IndexRoomIsShort(CString& group) const {
  if (!m_pIndexStore) return false;
  std::uint64_t reserve = 0;
  std::uint64_t room = 0;
  bool pending = false;
  for (const auto& t : m_tables) {
    IMassIndexStore::Room r;
    if (!m_pIndexStore->GetIndexRoom(t->GetIndexEntryName(), t->GetIndexEntrySize(), r)) return false;
    room = r.freeSectors + r.releasedSectors;
    pending = pending || t->IsIndexPending();
    // A pending index has only its older, shorter copy on the disk.
    const std::uint64_t copy = t->IsIndexPending() ? std::max(r.heldSectors, r.neededSectors) : r.heldSectors;
    if (copy > reserve || group.IsEmpty()) {
      reserve = std::max(reserve, copy);
      group = t->GroupName();
    }
  }
  return pending || room < reserve;
}

size_t CStorageManager::CountFiles() const {
  size_t n = 0;
  for (const auto& t : m_tables) n += t->GetFileRefs().size();
  return n;
}

void CStorageManager::KeepIndexRoom() {
  CString group;
  if (!IndexRoomIsShort(group)) return;
  const size_t before = CountFiles();
  CString unused;
  do {
    std::vector<size_t> counts;
    for (const auto& t : m_tables) counts.push_back(t->GetFileRefs().size());
    if (DeleteOldestFraction(0.1f) == kNothingDeleted) break;
    for (size_t i = 0; i < m_tables.size(); ++i) {
      CMassTable& t = *m_tables[i];
      if (t.GetFileRefs().size() != counts[i] || t.IsIndexPending()) t.SaveIndex();
    }
  } while (IndexRoomIsShort(unused));
  bool written = true;
  for (const auto& t : m_tables) {
    if (!t->IsIndexPending()) continue;
    if (written) group = t->GroupName();
    written = false;
  }
  const size_t deleted = before - CountFiles();
  // Short of the reserve with nothing to delete, every index written: there
  // is nothing to say.
  if (m_bIndexRoomReported || (written && deleted == 0)) return;
  m_bIndexRoomReported = true;
  m_pIndexStore->ReportIndexFull(group, static_cast<int>(deleted), written);
}

int CStorageManager::DeleteOldestFile() {
  CMassTable* most = nullptr;
  for (const auto& t : m_tables) {
    if (!most || t->GetFileRefs().size() > most->GetFileRefs().size()) most = t.get();
  }
  return most && most->DeleteFirstFile() == 1 ? kStorageOk : kStorageNoSpace;
}
