/*
 * Turns group save records handed in by other threads into history records, and routes history
 * queries and deletions to the storage. A run starts with AllocIndexTable and AddObjectEntry,
 * whose results SetUpDataTables joins into the map from object to table; Close undoes this at the
 * end. In between, QueueSaveRequest puts a record into a ring slot and posts the slot number, and
 * ProcessSaveRequest takes the slot, encodes the record and writes it. Map, flags and definitions
 * share one lock, and what a host or storage call needs is copied out before that lock is
 * released.
 */
#include "storage/RunDatabase.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "os/Variant.h"
#include "storage/AlarmTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseHost.h"
#include "storage/RunDatabaseStorage.h"
#include "storage/StorageResult.h"

namespace {

constexpr int kDisk0 = 0;
constexpr std::int32_t kTypeInteger = 1;
constexpr std::int32_t kTypeFloat = 2;
constexpr std::int32_t kTypeString = 3;
constexpr std::int32_t kTypeEvent = 4;

std::atomic<CRunDatabase*> g_pRunDatabase{nullptr};

// Copies the bytes instead of casting the pointer, because a value in a record may lie at any
// offset, for example at 27 right after a text, where an aligned read is not assured.
std::int32_t Int32At(const BYTE* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

// A request for the main window; false when there is none to take it (a
// null target would send it to the calling thread's own queue instead).
bool PostToMainWindow(UINT message, WPARAM wParam) {
  const HWND target = GetMainWindowTarget();
  return target && PostMessage(target, message, wParam, 0);
}

CString Trimmed(const CString& text) {
  CString t = text;
  t.Trim();
  return t;
}

// A key under which two names are equal when CompareNoCase finds them equal:
// the text up to its first zero byte with its single-byte letters lowered.
std::string NoCaseKey(const CString& text) {
  CString key(text.c_str());
  key.MakeLower();
  return key.str();
}

}  // namespace

// The acquire load pairs with the release store in SetRunDatabase: a thread that sees the pointer
// also sees everything written to the object before it was published.
CRunDatabase* GetRunDatabase() { return g_pRunDatabase.load(std::memory_order_acquire); }
void SetRunDatabase(CRunDatabase* database) { g_pRunDatabase.store(database, std::memory_order_release); }

CRunDatabase::CRunDatabase() = default;

CRunDatabase::~CRunDatabase() { FreeKind3Requests(); }

// --- run start ----------------------------------------------------------------

int CRunDatabase::AllocIndexTable(std::int32_t objectCount, std::int32_t tableCount) {
  CSingleLock lock(&m_lock, TRUE);
  m_nObjectCount = objectCount > 0 ? objectCount : 0;
  m_nTableCount = tableCount > 0 ? tableCount : 0;
  m_tableFlags.assign(static_cast<size_t>(m_nTableCount), 0);
  m_objectTable.assign(static_cast<size_t>(m_nObjectCount), -1);
  m_bHasMap = true;
  return 1;
}

// The position at which a definition is appended becomes its table index in the map and in the
// flags, so definitions must not be reordered or removed while a map exists. Call this before
// SetUpDataTables, which reads the finished list.
void CRunDatabase::AddObjectEntry(const CString& groupName, const CStringArray& memberNames,
                                  const std::vector<std::int32_t>& memberTypes) {
  CTableDefRec definition;
  definition.name = groupName;
  for (int i = 0; i < memberNames.GetSize(); ++i) {
    // A type list shorter than the name list is allowed; the members beyond its end get type 0.
    const std::int32_t type = static_cast<size_t>(i) < memberTypes.size() ? memberTypes[static_cast<size_t>(i)] : 0;
    definition.AddMember(memberNames[i], type, -1);
  }
  CSingleLock lock(&m_lock, TRUE);
  m_definitions.push_back(std::move(definition));
}

// Works in three steps: size the name list under the lock, fetch the names without it, then take
// it again to build the map and copy the definitions for the storage call. The smaller count wins:
// with objectCount 5 and 3 allocated entries, 3 names are fetched.
int CRunDatabase::SetUpDataTables(std::int32_t objectCount) {
  // The names come from the data centre before the lock is taken: its data
  // lock must never be taken while this one is held.
  std::vector<CString> names;
  {
    CSingleLock lock(&m_lock, TRUE);
    const std::int32_t n = objectCount < m_nObjectCount ? objectCount : m_nObjectCount;
    names.resize(static_cast<size_t>(n > 0 ? n : 0));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // The return value is not needed: a name left empty is mapped to -1 below.
    if (m_pHost) m_pHost->GetObjectName(static_cast<std::int32_t>(i), names[i]);
    names[i].Trim();
  }

  CTableDefArray definitions;
  {
    CSingleLock lock(&m_lock, TRUE);
    std::fill(m_tableFlags.begin(), m_tableFlags.end(), 1);
    // A definition beyond the allocated table count has no flag, so it must not be mapped. With 4
    // definitions and a table count of 3, only indexes 0 to 2 are keyed.
    const size_t usable = std::min(m_definitions.size(), static_cast<size_t>(m_nTableCount));
    // An object takes the first table whose name is its own (trimmed, case
    // ignored); the tables are keyed once, so that the map is linear in
    // the project.
    std::unordered_map<std::string, std::int32_t> tables;
    for (size_t j = 0; j < usable; ++j) {
      // emplace leaves an existing key alone, which makes the first definition win: with " Tank"
      // at index 0 and "TANK" at index 2, both give the key "tank" and it keeps 0.
      tables.emplace(NoCaseKey(Trimmed(m_definitions[j].name)), static_cast<std::int32_t>(j));
    }
    // The map size is tested again because the lock was free while the names were fetched.
    for (size_t i = 0; i < names.size() && i < m_objectTable.size(); ++i) {
      std::int32_t table = -1;
      if (!names[i].IsEmpty()) {
        const auto found = tables.find(NoCaseKey(names[i]));
        if (found != tables.end()) table = found->second;
      }
      m_objectTable[i] = table;
    }
    definitions = m_definitions;
  }
  if (m_pStorage) m_pStorage->CreateDataStore(CString(kDataStoreName), definitions, GetDBEXInfoSize(), kDisk0);
  return 1;
}

void CRunDatabase::SetUpAlarmTable() {
  if (!m_pStorage) return;
  m_pStorage->CreateAlarmTable(CString(kAlarmTableName), CAlarmTable::kDefaultAreaSize, 0,
                               CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, kDisk0);
  m_pStorage->CommitAll();
}

void CRunDatabase::PreloadWindowEntries(const CStringArray& windowNames) {
  // Cleared before the storage test, so entries of an earlier preload are gone even when there is
  // no storage.
  m_cache.clear();
  if (!m_pStorage) return;
  for (int i = 0; i < windowNames.GetSize(); ++i) {
    const CString name = Trimmed(windowNames[i]);
    if (name.IsEmpty()) continue;
    CachedEntry entry;
    entry.name = name;
    if (m_pStorage->ReadEntry(name, entry.bytes, -1) == kStorageOk) m_cache.push_back(std::move(entry));
  }
}

bool CRunDatabase::FindCachedEntry(const CString& name, CByteArray& out) const {
  // The cached names are trimmed but the argument is compared as passed, so the caller must trim
  // it. When a window was listed twice, the first entry is returned.
  for (const CachedEntry& e : m_cache) {
    if (e.name.CompareNoCase(name) == 0) {
      out = e.bytes;
      return true;
    }
  }
  return false;
}

// --- map and flags --------------------------------------------------------------

std::int32_t CRunDatabase::GetTableOf(std::int32_t dataId) {
  // Gives -1 alike for an id out of range and for an object without a table, so callers need one
  // test only. The index is a snapshot and may be outdated once the lock is released, for example
  // by Close.
  CSingleLock lock(&m_lock, TRUE);
  if (dataId < 0 || static_cast<size_t>(dataId) >= m_objectTable.size()) return -1;
  const std::int32_t table = m_objectTable[static_cast<size_t>(dataId)];
  return table >= 0 && table < m_nTableCount ? table : -1;
}

int CRunDatabase::IsIndexValid(std::int32_t dataId) { return GetTableOf(dataId) >= 0 ? 1 : 0; }

// The flag belongs to the table, not to the object: objects mapped to the same table are switched
// together.
void CRunDatabase::SetObjectFlag(std::int32_t dataId, std::int32_t enable) {
  CSingleLock lock(&m_lock, TRUE);
  if (dataId < 0 || static_cast<size_t>(dataId) >= m_objectTable.size()) return;
  const std::int32_t table = m_objectTable[static_cast<size_t>(dataId)];
  if (table < 0 || static_cast<size_t>(table) >= m_tableFlags.size()) return;
  m_tableFlags[static_cast<size_t>(table)] = enable != 0 ? 1 : 0;
}

void CRunDatabase::ClearTableFlags() {
  CSingleLock lock(&m_lock, TRUE);
  std::fill(m_tableFlags.begin(), m_tableFlags.end(), 0);
}

bool CRunDatabase::GetTableFlag(std::int32_t table) {
  CSingleLock lock(&m_lock, TRUE);
  return table >= 0 && static_cast<size_t>(table) < m_tableFlags.size() && m_tableFlags[static_cast<size_t>(table)] == 1;
}

// Tests map, definition and flag under one lock, so they belong to the same state of the run. The
// name is copied out, which lets the caller go on to the storage without the lock. The flag access
// needs no size test, since m_tableFlags always has m_nTableCount entries.
bool CRunDatabase::WritableTableOf(std::int32_t dataId, CString& tableName) {
  CSingleLock lock(&m_lock, TRUE);
  if (dataId < 0 || static_cast<size_t>(dataId) >= m_objectTable.size()) return false;
  const std::int32_t table = m_objectTable[static_cast<size_t>(dataId)];
  if (table < 0 || table >= m_nTableCount || static_cast<size_t>(table) >= m_definitions.size()) return false;
  if (m_tableFlags[static_cast<size_t>(table)] != 1) return false;
  tableName = m_definitions[static_cast<size_t>(table)].name;
  return true;
}

int CRunDatabase::GetDefinitionCount() const {
  CSingleLock lock(&m_lock, TRUE);
  return static_cast<int>(m_definitions.size());
}

CTableDefArray CRunDatabase::GetDefinitions() const {
  CSingleLock lock(&m_lock, TRUE);
  return m_definitions;
}

// --- save requests ----------------------------------------------------------------

void CRunDatabase::FreeRecord(BYTE* record) {
  if (record && m_pHost) m_pHost->FreeSaveRecord(record);
}

// Takes ownership of the record in every case: it ends up in a slot or is freed here, so the
// caller must not touch it after the call, even when 0 is returned.
int CRunDatabase::QueueSaveRequest(std::int32_t dataId, BYTE* record, std::int32_t recordSize, bool hasTime,
                                   std::int32_t seconds, std::int32_t milliseconds) {
  // Four bytes are the least a record can have, because it begins with its member count.
  if (!record || recordSize < 4) {
    FreeRecord(record);
    m_nRefused.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  const int slot = m_ring.Claim();
  if (slot < 0) {
    // A refused record goes back to the heap at once, so that lost requests
    // never fill the bounded heap.
    FreeRecord(record);
    m_nRefused.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  // Without hasTime the passed seconds and milliseconds are overwritten. The stamp is taken now,
  // not when the main window gets to the slot, so a busy UI thread does not shift the record time.
  if (!hasTime) {
    if (m_pHost) {
      m_pHost->GetRunClock(seconds, milliseconds);
    } else {
      const ClockTime now = GetClockTime();
      seconds = static_cast<std::int32_t>(now.seconds);
      milliseconds = now.milliseconds;
    }
  }
  m_ring.Slot(slot).Set(dataId, record, recordSize, seconds, milliseconds);
  // The slot must be filled before it is published and published before the message is posted;
  // otherwise the handler could find it half written or not yet pending, and its only message
  // would be spent.
  m_ring.Publish(slot);
  if (!PostToMainWindow(WMU_SAVE_REQUEST, static_cast<WPARAM>(slot))) {
    // Nobody will process the slot: withdraw it.
    if (m_ring.Acquire(slot)) TakeAndFree(slot);
    m_nRefused.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  return 1;
}

// The caller must have acquired the slot. Release comes last, because from then on another thread
// may claim the slot and fill it.
void CRunDatabase::TakeAndFree(int slot) {
  std::int32_t id = -1;
  BYTE* record = nullptr;
  std::int32_t size = 0;
  m_ring.Slot(slot).Take(id, record, size);
  FreeRecord(record);
  m_ring.Release(slot);
}

// Once the slot is acquired, each path releases it. A group record is freed whether it was
// written, refused for its table or count, or failed to encode.
void CRunDatabase::ProcessSaveRequest(int slot) {
  if (!CSaveRequestRing::IsValidSlot(slot)) return;
  {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_bHasMap) return;  // before set-up the slot stays pending
  }
  if (!m_ring.Acquire(slot)) return;
  CSaveRequest& request = m_ring.Slot(slot);
  if (request.kind != CSaveRequest::kKindGroupRecord) {
    m_ring.Release(slot);
    return;
  }
  // The time is read before Take, which hands over only the id, the record and its size.
  const std::int32_t seconds = request.time;
  const std::int32_t milliseconds = request.milliseconds;
  std::int32_t id = -1;
  BYTE* record = nullptr;
  std::int32_t size = 0;
  request.Take(id, record, size);

  CString table;
  if (record && size >= 4 && WritableTableOf(id, table)) {
    const std::int32_t count = Int32At(record);
    if (count >= 0 && count <= kMaxMemberCount) {
      try {
        CByteArray work;
        BuildSaveRecord(id, seconds, milliseconds, record, size, work);
      } catch (const std::exception&) {
        // A record that cannot be built is dropped; the slot is freed below.
      }
    }
  }
  FreeRecord(record);
  m_ring.Release(slot);
}

// Checks each offset against the record size before reading. On false, out is left as it was,
// because it is filled only after the last member has been encoded.
bool CRunDatabase::EncodeSaveRecord(std::int32_t seconds, std::int32_t milliseconds, const BYTE* record,
                                    std::int32_t recordSize, CByteArray& out) {
  if (!record || recordSize < 4) return false;
  const std::int32_t count = Int32At(record);
  // The count, the types and the offsets must fit before they are read: 2 members need 4 + 8 * 2 =
  // 20 bytes, so a record of 19 is refused.
  if (count < 0 || count > kMaxMemberCount || 4 + 8 * static_cast<std::int64_t>(count) > recordSize) return false;
  CByteStream stream(1);
  stream.WriteInt32(seconds);
  stream.WriteInt32(milliseconds);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t type = Int32At(record + 4 + 4 * i);
    const std::int32_t offset = Int32At(record + 4 + 4 * count + 4 * i);
    switch (type) {
      case kTypeInteger:
      case kTypeFloat:
        // A four-byte value must end inside the record: with a size of 28 the last valid offset is
        // 24. The subtraction cannot go negative, as sizes below 4 were refused above.
        if (offset < 0 || offset > recordSize - 4) return false;
        stream.Write(record + offset, 4);
        break;
      case kTypeString:
      case kTypeEvent: {
        if (offset < 0 || offset >= recordSize) return false;
        // The search stops at the end of the record, so a text without its zero byte is refused
        // instead of being read past the end. With size 27 and offset 24, the bytes "AB" and zero
        // give length 2.
        const void* zero = std::memchr(record + offset, 0, static_cast<size_t>(recordSize - offset));
        if (!zero) return false;
        const std::int32_t length = static_cast<std::int32_t>(static_cast<const BYTE*>(zero) - (record + offset));
        const CString text = length > 0 ? CString(reinterpret_cast<const char*>(record + offset), length) : CString(" ");
        stream.WriteString(text);
        break;
      }
      default:
        break;  // members of other types add nothing
    }
  }
  // The size is taken before Finish, so exactly the bytes written up to here are copied.
  const std::int32_t size = stream.GetPosition();
  stream.Finish();
  out.SetSize(size);
  std::memcpy(out.GetData(), stream.GetDataOrNull()->GetData(), static_cast<size_t>(size));
  return true;
}

// True means that the record was encoded and handed to the storage, not that it was stored, since
// the result of the write is not looked at. The table is looked up again here because the method
// is public and can be called without ProcessSaveRequest.
bool CRunDatabase::BuildSaveRecord(std::int32_t dataId, std::int32_t seconds, std::int32_t milliseconds,
                                   const BYTE* record, std::int32_t recordSize, CByteArray& work) {
  CString table;
  if (!m_pStorage || !WritableTableOf(dataId, table)) return false;
  if (!EncodeSaveRecord(seconds, milliseconds, record, recordSize, work)) return false;
  std::int32_t number = 0;
  // A record the store refuses (drive full, no table) is lost without a
  // message, as every history write.
  m_pStorage->WriteRecord(table, number, work, kDisk0);
  return true;
}

// Takes pending slots of every kind, unlike FreeKind3Requests. The posted messages stay in the
// queue; when one arrives later, Acquire fails for the emptied slot and the handler returns.
bool CRunDatabase::FreeDoneRequests() {
  bool any = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!m_ring.Acquire(slot)) continue;
    TakeAndFree(slot);
    any = true;
  }
  return any;
}

void CRunDatabase::FreeKind3Requests() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!m_ring.Acquire(slot)) continue;
    if (m_ring.Slot(slot).kind == CSaveRequest::kKindGroupRecord) {
      TakeAndFree(slot);
    } else {
      // The slot was acquired only to read its kind, so a request of another kind is put back
      // rather than released.
      m_ring.Restore(slot);
    }
  }
}

// --- history deletion ---------------------------------------------------------------

int CRunDatabase::RequestHistoryDelete(std::int32_t dataId, float hours) {
  // Written as a negated comparison so that NaN is refused along with negative hours.
  if (!(hours >= 0.0f) || GetTableOf(dataId) < 0) return 0;
  auto request = std::make_unique<CReadRequest>(dataId, CReadRequest::kKindDeleteHistory, hours);
  // The unique_ptr keeps the request until the post has succeeded, so a failed post deletes it on
  // return.
  if (!PostToMainWindow(WMU_READ_REQUEST, reinterpret_cast<WPARAM>(request.get()))) return 0;
  request.release();  // the receiver owns it now
  return 1;
}

// Takes the request by value, so it is deleted on return whatever its kind; a null request is
// ignored.
int CRunDatabase::OnHistoryRequest(std::unique_ptr<CReadRequest> request) {
  if (request && request->m_nKind == CReadRequest::kKindDeleteHistory) {
    DeleteHistory(request->m_nDataId, request->m_fValue);
  }
  return 1;
}

// Clears the whole table for 0 hours. Otherwise it deletes from the oldest record up to the age
// limit, and gives up without deleting when the table has no record or its first value is not a
// date.
void CRunDatabase::DeleteHistory(std::int32_t dataId, float hours) {
  if (dataId < 0 || !m_pHost || !m_pStorage) return;
  CString name;
  if (!m_pHost->GetObjectName(dataId, name)) return;
  name.Trim();
  if (name.IsEmpty()) return;
  if (hours <= 0.0f) {
    m_pStorage->ClearDataTable(name, kDisk0);
    return;
  }
  std::vector<COleVariant> first;
  if (!ReadFirstGroupRecord(name, first) || first.empty() || first[0].GetType() != VT_DATE) return;
  const COleDateTime from(first[0].GetDate());
  // Dates count in days, so hours are divided by 24: 36 hours give 1.5 days, and the range ends a
  // day and a half before now.
  const COleDateTime to = COleDateTime::GetCurrentTime() - COleDateTimeSpan(static_cast<double>(hours) / 24.0);
  // The table deletes its data files that lie wholly inside [from, to].
  QuerySettings settings;
  settings.flags = QuerySettings::kModeDelete;
  CStringArray fields;
  fields.Add(CString("VEXO_Time"));
  CQueryResult result(1);
  QueryTable(name, fields, from, to, nullptr, result, settings);
}

// Sets the limit to 1 on an oldest-first scan over a range from 1971 to 3000, so the single row
// delivered is the oldest in it. If no definition has this name, only the time is asked for.
int CRunDatabase::ReadFirstGroupRecord(const CString& groupName, std::vector<COleVariant>& values) {
  CStringArray fields;
  fields.Add(CString("VEXO_Time"));
  {
    CSingleLock lock(&m_lock, TRUE);
    for (const CTableDefRec& d : m_definitions) {
      if (d.name.CompareNoCase(groupName) != 0) continue;
      for (int i = 0; i < d.memberNames.GetSize(); ++i) fields.Add(d.memberNames[i]);
      break;
    }
  }
  QuerySettings settings;
  settings.flags = QuerySettings::kModeOldestFirst;
  settings.maxRecords = 1;
  settings.matchCount = 0;
  CQueryResult result(fields.GetSize());
  QueryTable(groupName, fields, COleDateTime(1971, 1, 1, 0, 0, 0), COleDateTime(3000, 1, 1, 0, 0, 0), nullptr, result,
             settings);
  if (result[0].IsEmpty()) return 0;
  // An empty column still adds an empty variant, which keeps the positions in values in step with
  // the fields.
  for (int i = 0; i < result.GetSize(); ++i) values.push_back(result[i].IsEmpty() ? COleVariant() : result[i].GetHead());
  return 1;
}

// --- queries ------------------------------------------------------------------------------

int CRunDatabase::QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                             const COleDateTime& end, const CStringArray*, CQueryResult& result,
                             QuerySettings& settings) {
  // Without a storage the result is left untouched and 1 is still returned, so callers must look
  // at the result to learn whether anything was found.
  if (m_pStorage) m_pStorage->QueryByTime(tableName, fields, start, end, result, settings, kDisk0);
  return 1;
}

int CRunDatabase::QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                             const COleDateTime& end, const CStringArray* conditions, CQueryResult& result) {
  // The settings are local, so the match count is lost on return; callers that need it use the
  // other overload.
  QuerySettings settings;
  return QueryTable(tableName, fields, start, end, conditions, result, settings);
}

// --- run stop ---------------------------------------------------------------------------------

int CRunDatabase::AllocExchangeSlot() {
  CSingleLock lock(&m_lock, TRUE);
  for (int i = 0; i < kExchangeSlotCount; ++i) {
    CExchangeSlot& slot = m_exchange[i];
    if (slot.inUse != 0) continue;
    // Wiping the slot and marking it happen under one lock, so two threads cannot get the same
    // slot and no data of the previous user remains.
    slot = CExchangeSlot();
    slot.inUse = 1;
    return i;
  }
  return -1;
}

void CRunDatabase::FreeExchangeSlot(int index) {
  CSingleLock lock(&m_lock, TRUE);
  // Only the mark is cleared; the buffers keep their contents until the slot is allocated again.
  if (index >= 0 && index < kExchangeSlotCount) m_exchange[index].inUse = 0;
}

void CRunDatabase::Close() {
  try {
    {
      // This lock ends before FreeKind3Requests is called, because freeing records calls the host.
      // With m_bHasMap false, save messages that arrive late return before touching their slot.
      CSingleLock lock(&m_lock, TRUE);
      // The run database outlives the run: the next run's devices take the
      // slots afresh.
      for (CExchangeSlot& slot : m_exchange) slot.inUse = 0;
      m_tableFlags.clear();
      m_objectTable.clear();
      m_definitions.clear();
      m_nObjectCount = 0;
      m_nTableCount = 0;
      m_bHasMap = false;
    }
    // Requests of the ended run that no handler took are released now
    // instead of holding their slots and heap blocks for good.
    FreeKind3Requests();
  } catch (const CException& e) {
    LogException(e);
  }
}
