// The data centre's load at a run start and its close at a run stop: the
// data objects of "VEXO_DATACENTRE", the alarm settings of
// "VEXO_ALARMINFO", the retained values of "SaveInfo.bin", the type
// information, and the set-up of the run database.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"
#include "os/MessageBox.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataRunHooks.h"
#include "rtdb/CentreStorage.h"
#include "rtdb/DataObj.h"
#include "rtdb/EntryReader.h"
#include "rtdb/ObjModelInstance.h"
#include "rtdb/ObjModelLoader.h"
#include "rtdb/StartLookupProbe.h"
#include "rtdb/UserInfo.h"
#include "rtdb/ValueText.h"
#include "storage/PackedEntry.h"
#include "storage/RunDatabase.h"
#include "storage/StorageResult.h"

using namespace rtdb;

namespace {

constexpr char kDataCentreEntry[] = "VEXO_DATACENTRE";
constexpr char kAlarmInfoEntry[] = "VEXO_ALARMINFO";
constexpr char kTypeInfoEntry[] = "VEXO_DSTYPEINFO";
constexpr char kRetainedName[] = "SaveInfo.bin";
// The longest file the whole-file reader takes: its length must fit a byte array.
constexpr std::size_t kMaxWholeFileBytes = 0x7FFFFFFF;
constexpr int kProjectDisk = -1;
constexpr int kRetainedDisk = 1;
// The storage facade's result for an entry whose data could not be read
// completely (damaged sectors, or a damaged disk).
constexpr int kEntryUnreadable = 6;

// An entry that asks for more objects than this is damaged: the object
// array would not fit any panel's memory.
constexpr std::int32_t kMaxObjectCount = 1 << 20;
// The least bytes an object record takes: 26 int32 fields and five texts
// of at least their length word, with no members.
constexpr std::int64_t kMinRecordBytes = 30 * 4;
// An alarm settings entry: its id and a body of at least 48 bytes.
constexpr std::int64_t kMinAlarmEntryBytes = 52;

bool IsStoredType(std::int32_t type) {
  return type == kTypeGroup || type == kTypeInteger || type == kTypeFloat || type == kTypeString ||
         type == kTypeEvent;
}

// The 31 fields of an object record.
struct ObjectRecord {
  std::int32_t databaseId = 0;
  CString name;
  CString secondText;
  CString firstText;
  std::int32_t type = 0;
  std::int32_t savePeriod = 0;
  std::int32_t saveMode = 0;
  CString initialText;
  float bound1 = 0.0f;
  float bound2 = 0.0f;
  std::int32_t extraWord = 0;
  std::int32_t dataId = 0;
  std::vector<std::int32_t> members;
  std::int32_t alarmInfoId = -1;
};

bool ReadInt(CByteStream& s, std::int32_t& v) { return s.ReadInt32(v); }

bool ReadRecord(CByteStream& s, ObjectRecord& r) {
  CString unused;
  std::int32_t memberCount = 0;
  if (!(ReadInt(s, r.databaseId) && ReadText(s, r.name) && ReadText(s, r.secondText) && ReadText(s, r.firstText) &&
        ReadInt(s, r.type) && SkipInt32(s, 1) && ReadInt(s, r.savePeriod) && SkipInt32(s, 2) &&
        ReadInt(s, r.saveMode) && SkipInt32(s, 3) && ReadText(s, unused) && SkipInt32(s, 7) &&
        ReadText(s, r.initialText) && ReadF32(s, r.bound1) && ReadF32(s, r.bound2) && ReadInt(s, r.extraWord) &&
        ReadInt(s, r.dataId) && SkipInt32(s, 2) && ReadInt(s, memberCount)))
    return false;
  // The member count is bounded by the bytes left before the array is made.
  if (memberCount < 0 || static_cast<std::int64_t>(memberCount) * 4 > BytesLeft(s)) return false;
  r.members.resize(static_cast<size_t>(memberCount));
  for (std::int32_t& member : r.members) {
    if (!ReadInt(s, member)) return false;
  }
  return ReadInt(s, r.alarmInfoId);
}

// A count of elements of at least minimumBytes each, limited to what the
// bytes left can hold.
std::int32_t BoundedCount(const CByteStream& s, std::int32_t count, std::int64_t minimumBytes) {
  if (count <= 0) return 0;
  const std::int64_t fit = BytesLeft(s) / minimumBytes;
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, fit));
}

}  // namespace

// --- load --------------------------------------------------------------------------

int CCenterData::Load() {
  ClearNameCache();
  if (m_runHooks != nullptr) m_runHooks->ClearScriptExitFlag();
  m_stopEvent.ResetEvent();
  {
    CSingleLock guard(&m_dataLock, TRUE);
    DestroyObjects();
    m_saveModes.clear();
    ClearTimedSaveMembers();
    m_oversizedGroups.clear();
  }
  {
    std::lock_guard<std::mutex> guard(m_userLock);
    m_groupMask = 0xFFFFFFFFu;
  }
  SetPageNumber(0);

  // Each step reads what it needs of the storage before it takes the data
  // lock: the storage holds its own lock while it asks the data centre
  // (a query's names and conditions), so the data lock is never held while
  // the storage's is taken.
  LoadUsers();
  LoadTypeInfo(1);
  if (LoadDataObjects() == 0) {
    ReportLoadFailure();
    return 0;
  }
  ReportDamage();
  SetUpRunDatabase();
  FindOversizedGroups();
  if (m_runHooks != nullptr) m_runHooks->ResetScriptTimers();
  if (m_runDatabase != nullptr) {
    CStringArray windows;
    if (m_runHooks != nullptr) m_runHooks->GetPreloadWindowNames(windows);
    m_runDatabase->PreloadWindowEntries(windows);
  }
  if (m_runHooks != nullptr) {
    m_runHooks->ClearScriptExitFlag();
    m_runHooks->ClearLibraryTable();
  }
  return 1;
}

void CCenterData::SetUpRunDatabase() {
  // What the run database is told is gathered under the data lock and
  // handed over after it: setting up the tables takes the storage's lock.
  struct SavedGroup {
    CString name;
    CStringArray memberNames;
    std::vector<std::int32_t> memberTypes;
  };
  std::vector<std::pair<std::int32_t, std::int32_t>> autoTasks;  // id, period
  std::vector<SavedGroup> groups;
  std::int32_t count = 0;
  {
    CSingleLock guard(&m_dataLock, TRUE);
    count = GetObjectCount();
    for (std::int32_t id = 0; id < count; ++id) {
      const CDataObj& object = *m_objects[static_cast<size_t>(id)];
      const std::int32_t mode = GetSaveMode(id);
      if (mode == 0) continue;
      autoTasks.emplace_back(id, TruncateToInt(object.GetSavePeriod()));
      if (mode != 1 || object.GetType() != kTypeGroup || m_runDatabase == nullptr) continue;
      SavedGroup group{object.GetName(), CStringArray(), object.GetMemberTypes()};
      for (std::int32_t member : object.GetMemberIds()) {
        const CDataObj* m = ObjectAt(member);
        group.memberNames.Add(m != nullptr ? m->GetName() : CString());
      }
      groups.push_back(std::move(group));
    }
  }
  if (m_runHooks != nullptr) {
    for (const auto& task : autoTasks) m_runHooks->AddAutoTask(task.first, task.second);
  }
  for (const SavedGroup& group : groups) m_runDatabase->AddObjectEntry(group.name, group.memberNames, group.memberTypes);
  if (m_runDatabase != nullptr) {
    m_runDatabase->SetUpDataTables(count);
    m_runDatabase->SetUpAlarmTable();
  }
}

std::int32_t CCenterData::GetSaveMode(std::int32_t id) const {
  CSingleLock guard(&m_dataLock, TRUE);
  if (id < 0 || static_cast<size_t>(id) >= m_saveModes.size()) return 0;
  return m_saveModes[static_cast<size_t>(id)];
}

void CCenterData::NoteLoadFailure(LoadFailure failure, const char* entry) {
  m_loadFailure = failure;
  m_strUnreadableEntry = entry;
}

void CCenterData::ReportLoadFailure() const {
  const std::string entry = Utf8FromGbk(m_strUnreadableEntry);
  std::string box;
  switch (m_loadFailure) {
    case LoadFailure::none:
      return;
    case LoadFailure::unreadable:
      std::fprintf(stderr,
                   "vexo_runtime: the run was not started: the project entry %s cannot be read (it is damaged); "
                   "download the project again\n",
                   entry.c_str());
      box = "工程数据" + entry + "无法读出（已损坏），运行不能启动，请重新下载工程";
      break;
    case LoadFailure::pastPackedLimit:
      std::fprintf(stderr,
                   "vexo_runtime: the run was not started: the project entry %s is stored packed with an unpacked "
                   "size of %u bytes, not below the %u bytes a packed entry may have, so it cannot be read; "
                   "download a project with fewer data objects\n",
                   entry.c_str(), m_nPackedLength, kPackedEntryLimit);
      box = "工程数据" + entry + "解压后有" + std::to_string(m_nPackedLength) + "字节，不小于压缩数据的上限" +
            std::to_string(kPackedEntryLimit) + "字节，无法读出，运行不能启动，请减少数据对象后重新下载工程";
      break;
    case LoadFailure::noMemory:
      std::fprintf(stderr, "vexo_runtime: the run was not started: there is not enough memory to load the project "
                           "entry %s\n", entry.c_str());
      box = "内存不足，无法装入工程数据" + entry + "，运行不能启动";
      break;
  }
  const CString text = GbkFromUtf8(box.c_str());
  if (IShellServices* shell = GetShellServices()) {
    shell->MessageBoxText(text, MB_OK | MB_ICONSTOP, nullptr);
  } else {
    ShowMessageBox(text, CString(), MB_OK | MB_ICONSTOP);
  }
}

void CCenterData::NoteDamage(DamagedPart part) {
  if (m_damage.part == DamagedPart::none) m_damage.part = part;
}

std::string CCenterData::DamageConsequence(bool chinese) const {
  const EntryDamage& d = m_damage;
  const std::string read = std::to_string(d.recordsRead);
  const std::string counted = std::to_string(d.recordCount);
  switch (d.part) {
    case DamagedPart::none: break;
    case DamagedPart::counts:
      return chinese ? "其计数无法读出，运行中没有数据对象" : "its counts cannot be read; the run goes on without data objects";
    case DamagedPart::objectIds:
      if (chinese) return "其最大对象编号与数据不符，运行中只有" + std::to_string(d.objectsMade) + "个数据对象";
      return "its highest object id, " + std::to_string(d.objectCount - 1) +
             (d.objectCount < 0 ? ", is below -1" : ", asks for more objects than its bytes can hold") +
             "; the run goes on with " + std::to_string(d.objectsMade) +
             " data objects (the records of higher ids are dropped)";
    case DamagedPart::records:
      if (d.recordCount < 0) {
        return chinese ? "其数据对象记录数" + counted + "为负，运行中没有数据对象记录和对象模型"
                       : "its record count, " + counted +
                             ", is negative; the run goes on without data object records and without the entry's "
                             "object model";
      }
      return chinese ? "其" + counted + "个数据对象记录只读出" + read + "个，其余的数据对象和对象模型缺失"
                     : "only " + read + " of its " + counted +
                           " data object records can be read; the run goes on without the other records' data "
                           "objects (their ids stay empty) and without the entry's object model";
    case DamagedPart::objectModel:
      return chinese ? "其对象模型无法读出，运行中没有对象模型"
                     : "its object model cannot be read; the run goes on with its " + read +
                           " data object records and without the object model";
    case DamagedPart::tail:
      return chinese ? "其末尾部分无法读出（运行不使用该部分）"
                     : "its last part cannot be read; the run goes on with all its data objects and object model "
                       "(it does not use that part)";
  }
  return std::string();
}

void CCenterData::ReportDamage() const {
  if (m_damage.part == DamagedPart::none) return;
  std::fprintf(stderr, "vexo_runtime: the project entry %s is damaged: %s; download the project again\n",
               kDataCentreEntry, DamageConsequence(false).c_str());
}

CString CCenterData::DamagedEntryNotice() const {
  if (m_damage.part == DamagedPart::none) return CString();
  return GbkFromUtf8((std::string("工程数据") + kDataCentreEntry + "已损坏：" + DamageConsequence(true) +
                      "；运行继续，请重新下载工程")
                         .c_str());
}

int CCenterData::LoadDataObjects() {
  NoteLoadFailure(LoadFailure::none, "");
  m_damage = EntryDamage{};
  try {
    // The entries are read before the data lock is taken (see Load).
    CByteArray bytes;
    // A missing entry is an empty project; one that is there but cannot be
    // read is not: no run starts on part of a project.
    if (m_storage != nullptr &&
        m_storage->ReadEntry(CString(kDataCentreEntry), bytes, kProjectDisk) == kEntryUnreadable) {
      NoteLoadFailure(LoadFailure::unreadable, kDataCentreEntry);
      return 0;
    }
    // An entry stored packed with an unpacked length past the limit comes
    // as its packed bytes (every reader takes it so): it cannot be read.
    if (ClaimsPackedLength(bytes, m_nPackedLength) && m_nPackedLength >= kPackedEntryLimit) {
      NoteLoadFailure(LoadFailure::pastPackedLimit, kDataCentreEntry);
      return 0;
    }
    CByteArray alarmBytes;
    bool alarmsReadable = true;
    CByteArray retainedBytes;
    bool retained = false;
    if (!bytes.IsEmpty()) {
      alarmsReadable = ReadAlarmSettings(alarmBytes);
      retained = ReadRetainedBytes(retainedBytes);
    }
    CSingleLock guard(&m_dataLock, TRUE);
    if (!bytes.IsEmpty()) {
      CByteStream stream(1);
      OpenForReading(stream, bytes);
      std::int32_t recordCount = 0;
      std::int32_t highestId = -1;
      std::int32_t tableCount = 0;
      if (!(stream.ReadInt32(recordCount) && stream.ReadInt32(highestId) && stream.ReadInt32(tableCount))) {
        NoteDamage(DamagedPart::counts);
      } else {
        const std::int64_t objectCount = static_cast<std::int64_t>(highestId) + 1;
        if (objectCount > kMaxObjectCount) {
          NoteLoadFailure(LoadFailure::unreadable, kDataCentreEntry);
          return 0;
        }
        // The objects are made before their records are read, so their
        // count must be backed by the entry: ids without a record (holes)
        // are taken, but no more ids than the entry has bytes left (every
        // object a project keeps has a record of kMinRecordBytes or more).
        // A count beyond that is cut there, as a short entry ends.
        const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(objectCount, 0, BytesLeft(stream)));
        m_damage.objectCount = objectCount;
        m_damage.objectsMade = n;
        m_damage.recordCount = recordCount;
        if (objectCount < 0 || n < objectCount) NoteDamage(DamagedPart::objectIds);
        CreateObjects(n);
        m_saveModes.assign(static_cast<size_t>(n), 0);
        // A table belongs to a saved group, so there are never more tables
        // than objects.
        if (m_runDatabase != nullptr) m_runDatabase->AllocIndexTable(n, std::clamp(tableCount, 0, n));

        bool whole = true;
        const std::int32_t records = BoundedCount(stream, recordCount, kMinRecordBytes);
        for (std::int32_t i = 0; i < records && whole; ++i) {
          whole = ReadDataObject(stream, n);
          if (whole) ++m_damage.recordsRead;
        }
        whole = whole && records == recordCount;
        if (!whole) NoteDamage(DamagedPart::records);

        // Member types as they are now known.
        for (std::int32_t id = 0; id < n; ++id) {
          CDataObj& object = *m_objects[static_cast<size_t>(id)];
          if (object.GetType() != kTypeGroup || !object.HasMemberArrays()) continue;
          std::vector<std::int32_t> types;
          types.reserve(object.GetMemberIds().size());
          for (std::int32_t member : object.GetMemberIds()) {
            const CDataObj* m = ObjectAt(member);
            types.push_back(m != nullptr ? m->GetType() : 0);
          }
          object.SetMemberTypes(std::move(types));
        }

        // One text per record, read and not used.
        CString ignored;
        for (std::int32_t i = 0; i < records && whole; ++i) whole = ReadText(stream, ignored);
        if (whole) {
          std::unique_ptr<IObjModelInstance> root;
          whole = m_objModelLoader->LoadInstanceTree(stream, root);
          if (root) m_objModelRoot = std::move(root);
        }
        if (whole) whole = m_objModelLoader->LoadTypeNode(stream);
        if (!whole) NoteDamage(DamagedPart::objectModel);
        if (whole) {
          std::int32_t triples = 0;
          whole = stream.ReadInt32(triples);
          const std::int32_t count = BoundedCount(stream, triples, 12);
          whole = whole && count == triples;
          for (std::int32_t i = 0; i < count && whole; ++i) whole = ReadText(stream, ignored) && SkipInt32(stream, 2);
          if (whole) whole = SkipInt32(stream, 1);
          if (!whole) NoteDamage(DamagedPart::tail);
        }
        if (!alarmsReadable) {
          NoteLoadFailure(LoadFailure::unreadable, kAlarmInfoEntry);
          return 0;
        }
        LoadAlarmSettings(alarmBytes);
        if (retained) ApplyRetainedBytes(retainedBytes);
        EvaluateLoadedAlarms();
      }
    }
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    NoteLoadFailure(LoadFailure::noMemory, kDataCentreEntry);
    return 0;
  } catch (const CException& e) {
    LogException(e);
    NoteLoadFailure(LoadFailure::unreadable, kDataCentreEntry);
    return 0;
  }
  SetRunStartTime(GetClockSeconds());
  return 1;
}

bool CCenterData::ReadDataObject(CByteStream& stream, std::int32_t count) {
  ObjectRecord r;
  // A record cut short is dropped and ends the reading of the entry.
  if (!ReadRecord(stream, r)) return false;
  if (r.dataId < 0 || r.dataId >= count) return true;
  CDataObj& object = *m_objects[static_cast<size_t>(r.dataId)];
  object.SetType(r.type);
  object.SetName(r.name);
  object.SetRetainedText(r.initialText);
  object.SetFirstText(r.firstText);
  object.SetExtraWord(r.extraWord);
  object.SetDatabaseId(r.databaseId);
  object.SetSecondText(r.secondText);
  if (r.alarmInfoId >= 0) object.CreateAlarmInfo(r.alarmInfoId);
  object.SetSavePeriod(static_cast<float>(r.savePeriod));
  m_saveModes[static_cast<size_t>(r.dataId)] = r.type == kTypeGroup ? r.saveMode : 0;
  if (!IsStoredType(r.type)) return true;

  if (r.type == kTypeGroup) {
    if (r.saveMode != 0) {
      for (std::int32_t member : r.members) AddTimedSaveMember(member);
    }
    object.SetMembers(std::move(r.members));
    return true;
  }
  CString text(r.initialText);
  text.Trim();
  switch (r.type) {
    case kTypeInteger: {
      const std::int32_t minimum = TruncateToInt(std::min(r.bound1, r.bound2));
      const std::int32_t maximum = TruncateToInt(std::max(r.bound1, r.bound2));
      object.SetIntRange(minimum, maximum);
      object.LoadIntValue(std::clamp(ParseDecimalInt(text.c_str()), minimum, maximum));
      break;
    }
    case kTypeFloat: {
      const float minimum = std::min(r.bound1, r.bound2);
      const float maximum = std::max(r.bound1, r.bound2);
      object.SetFloatRange(minimum, maximum);
      float value = NarrowToFloat(ParseDecimalNumber(text.c_str()));
      if (value < minimum) value = minimum;
      if (value > maximum) value = maximum;
      object.LoadFloatValue(value);
      break;
    }
    case kTypeString:
    case kTypeEvent: object.LoadText(text); break;
    default: break;
  }
  return true;
}

bool CCenterData::ReadAlarmSettings(CByteArray& bytes) {
  return m_storage == nullptr || m_storage->ReadEntry(CString(kAlarmInfoEntry), bytes, 0) != kEntryUnreadable;
}

void CCenterData::LoadAlarmSettings(const CByteArray& bytes) {
  if (bytes.IsEmpty()) return;
  CByteStream stream(1);
  OpenForReading(stream, bytes);
  std::int32_t entries = 0;
  if (!stream.ReadInt32(entries)) return;
  const std::int32_t count = BoundedCount(stream, entries, kMinAlarmEntryBytes);
  // Each entry goes to the first object in id order whose alarm information
  // carries its id: the owners are keyed once, so that the load stays
  // linear in the project when every object has alarms.
  std::unordered_map<std::int32_t, CDataObj*> owners;
  const std::int32_t objects = GetObjectCount();
  for (std::int32_t id = 0; id < objects; ++id) {
    CDataObj* object = m_objects[static_cast<size_t>(id)].get();
    if (object->GetAlarmInfo() != nullptr) owners.emplace(object->GetAlarmInfo()->GetAlarmInfoId(), object);
  }
  if (m_startLookupProbe != nullptr) m_startLookupProbe->Examined(static_cast<std::size_t>(objects));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t alarmInfoId = 0;
    if (!stream.ReadInt32(alarmInfoId)) return;
    if (m_startLookupProbe != nullptr) m_startLookupProbe->Examined(1);
    const auto found = owners.find(alarmInfoId);
    CDataObj* owner = found != owners.end() ? found->second : nullptr;
    if (owner == nullptr) {
      CAlmInfo scratch;
      if (!scratch.LoadFromStream(stream)) return;
      continue;
    }
    CAlmInfo& info = *owner->GetAlarmInfo();
    if (!info.LoadFromStream(stream)) return;
    info.Attach(owner, owner->GetName(), owner->GetId());
  }
  return;
}

void CCenterData::EvaluateLoadedAlarms() {
  const std::int32_t count = GetObjectCount();
  for (std::int32_t id = 0; id < count; ++id) {
    CDataObj& object = *m_objects[static_cast<size_t>(id)];
    CAlmInfo* info = object.GetAlarmInfo();
    if (info == nullptr) continue;
    switch (object.GetType()) {
      case kTypeInteger: info->EvalInt(); break;
      case kTypeFloat: info->EvalFloat(); break;
      case kTypeEvent: info->EvalEvent(); break;
      default: break;
    }
  }
}

void CCenterData::LoadTypeInfo(int flag) {
  if (flag != 1) return;
  CByteArray bytes;
  if (m_storage != nullptr) m_storage->ReadEntry(CString(kTypeInfoEntry), bytes, 0);
  CSingleLock guard(&m_dataLock, TRUE);
  m_objModelLoader->CheckTypeRootIds();
  if (bytes.IsEmpty()) return;
  CByteStream stream(1);
  OpenForReading(stream, bytes);
  m_objModelLoader->LoadDeviceScriptTypes(stream);
}

// --- retained values -----------------------------------------------------------------

int CCenterData::ReadWholeFile(const CString& path, CByteArray& out) {
  std::vector<BYTE> bytes;
  if (ReadRegularFile(path, kMaxWholeFileBytes, bytes) != ReadWholeFileStatus::ok) return 0;
  out.vec().swap(bytes);
  return 1;
}

bool CCenterData::ReadRetainedBytes(CByteArray& bytes) {
  if (m_storage != nullptr && m_storage->ReadEntry(CString(kRetainedName), bytes, kRetainedDisk) == kStorageOk) return true;
  bytes.RemoveAll();
  return ReadWholeFile(GetAppFilePath(CString(kRetainedName)), bytes) == 1;
}

int CCenterData::LoadRetainedValues() {
  CByteArray bytes;
  if (!ReadRetainedBytes(bytes)) return 1;
  CSingleLock guard(&m_dataLock, TRUE);
  ApplyRetainedBytes(bytes);
  return 1;
}

void CCenterData::ApplyRetainedBytes(const CByteArray& bytes) {
  CByteStream stream(1);
  OpenForReading(stream, bytes);
  ApplyRetainedValues(stream);
}

void CCenterData::ApplyRetainedValues(CByteStream& stream) {
  const std::int32_t count = GetObjectCount();
  std::int32_t stored = 0;
  if (!stream.ReadInt32(stored) || stored != count) return;
  if (static_cast<std::int64_t>(count) * 4 > BytesLeft(stream)) return;
  // Read whole or not at all: a cut file changes no value.
  std::vector<CString> texts(static_cast<size_t>(count));
  for (CString& text : texts) {
    if (!ReadText(stream, text)) return;
    text.Trim();
  }
  for (std::int32_t id = 0; id < count; ++id) {
    CDataObj& object = *m_objects[static_cast<size_t>(id)];
    const CString& text = texts[static_cast<size_t>(id)];
    switch (object.GetType()) {
      case kTypeInteger: object.LoadIntValue(ParseDecimalInt(text.c_str())); break;
      case kTypeFloat: object.LoadFloatValue(NarrowToFloat(ParseDecimalNumber(text.c_str()))); break;
      case kTypeString:
      case kTypeEvent: object.LoadText(text); break;
      default: break;
    }
  }
}

// --- close -------------------------------------------------------------------------------

void CCenterData::Close() {
  ClearNameCache();
  if (m_runHooks != nullptr) m_runHooks->FreeLibraries();
  if (m_storage != nullptr) m_storage->FlushDisk(0);
  if (m_runHooks != nullptr) m_runHooks->SaveScriptTimers();
  {
    CSingleLock guard(&m_dataLock, TRUE);
    try {
      DestroyObjects();
    } catch (const CException& e) {
      LogException(e);
    }
    m_saveModes.clear();
    ClearTimedSaveMembers();
    m_oversizedGroups.clear();
  }
  {
    CSingleLock guard(&m_dataLock, TRUE);
    CSingleLock users(&m_userTablesLock, TRUE);
    m_userTables->Clear();
  }
  // The recipes take their own lock and the storage's: not under the data
  // lock (see Load).
  if (m_runHooks != nullptr) m_runHooks->CloseRecipes();
  CSingleLock guard(&m_dataLock, TRUE);
  m_alarmEvents.Reset();
}
