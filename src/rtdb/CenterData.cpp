// The data centre: construction, the object array, typed get and set, the
// property access by id and the channel links.
#include "rtdb/CenterData.h"

#include "rtdb/AlmEvent.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/DataObj.h"
#include "rtdb/ObjModelInstance.h"
#include "rtdb/ObjModelLoader.h"
#include "rtdb/SaveRecordHeap.h"
#include "rtdb/StartLookupProbe.h"
#include "rtdb/UserInfo.h"
#include "rtdb/ValueText.h"
#include "storage/RunDatabase.h"

using namespace rtdb;

namespace {

// The pointer does not own the data centre; it stays null until SetCenterData runs, so callers of
// GetCenterData must expect null.
std::atomic<CCenterData*> g_pCenterData{nullptr};

// Names of the system variables; entry i is id -(i+1).
constexpr const char* kSystemVariableNames[kSystemVariableCount] = {
    "$Year", "$Month", "$Day",  "$Hour", "$Minute", "$Second",  "$Week",
    "$Timer", "$RunTime", "$PageNum", "$Date", "$Time", "$UserName",
};

// The data lock held for a scope, taken on the section itself: the typed
// accesses are the most frequent callers, and a CSingleLock adds a call on
// each side.
class CDataLockHold {
public:
  // The lock is taken here and given back in the destructor, so every return path releases it.
  // Copying is deleted because a copy would unlock the section a second time.
  explicit CDataLockHold(CCriticalSection& section) : m_section(section) { m_section.Lock(); }
  ~CDataLockHold() { m_section.Unlock(); }
  CDataLockHold(const CDataLockHold&) = delete;
  CDataLockHold& operator=(const CDataLockHold&) = delete;

private:
  CCriticalSection& m_section;
};

}  // namespace

CCenterData* GetCenterData() { return g_pCenterData.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in GetCenterData: a thread that sees the new
// pointer also sees everything written to the object before this call.
void SetCenterData(CCenterData* center) { g_pCenterData.store(center, std::memory_order_release); }

CCenterData::CCenterData()
    : m_userTables(std::make_unique<CUserTables>()),
      m_stopEvent(FALSE, TRUE),
      m_alarmEvents(*this),
      m_saveHeap(std::make_unique<CSaveRecordHeap>()),
      m_skipLoader(std::make_unique<CObjModelSkipLoader>()) {
  m_systemNames.reserve(kSystemVariableCount);
  // The order of the table is kept, because the position gives the id: "$Year" at index 0 is -1
  // and "$UserName" at index 12 is -13.
  for (const char* name : kSystemVariableNames) m_systemNames.emplace_back(name);
  // The host is built on a reference to the heap, so m_saveHeap must exist first and must not be
  // replaced while the host is in use.
  m_dbHost = std::make_unique<CCenterDataDbHost>(*this, *m_saveHeap);
  m_objModelLoader = m_skipLoader.get();
}

CCenterData::~CCenterData() {
  // The database holds a pointer to m_dbHost and its pending requests use m_saveHeap, so it is
  // detached while both members still exist.
  AttachRunDatabase(nullptr);
  DestroyObjects();
}

// Attaching the same database again changes nothing, so its pending requests are kept. Otherwise
// the old one is released completely before the new one gets the host; null only detaches.
void CCenterData::AttachRunDatabase(CRunDatabase* database) {
  if (m_runDatabase == database) return;
  if (m_runDatabase != nullptr) {
    // The records of pending requests live in this data centre's heap.
    m_runDatabase->FreeKind3Requests();
    m_runDatabase->SetHost(nullptr);
  }
  m_runDatabase = database;
  if (m_runDatabase != nullptr) m_runDatabase->SetHost(m_dbHost.get());
}

IRunDatabaseHost& CCenterData::GetRunDatabaseHost() { return *m_dbHost; }

void CCenterData::SetObjModelLoader(IObjModelLoader* loader) {
  // Null selects the built-in skip loader, so m_objModelLoader always points at a loader. A loader
  // passed in stays the caller's and must outlive its use here.
  m_objModelLoader = loader != nullptr ? loader : m_skipLoader.get();
}

// --- Object array ------------------------------------------------------------

void CCenterData::CreateObjects(std::int32_t count) {
  // DestroyObjects takes m_dataLock again on the same thread, so the lock has to be recursive.
  // Holding it across both steps keeps other holders from seeing the array half rebuilt.
  CSingleLock guard(&m_dataLock, TRUE);
  DestroyObjects();
  // A negative count would become a huge size in the cast below. The old objects are already gone
  // by now, so such a call leaves an empty array.
  if (count < 0) count = 0;
  m_objects.reserve(static_cast<size_t>(count));
  for (std::int32_t id = 0; id < count; ++id) {
    auto object = std::make_unique<CDataObj>(this);
    object->SetType(0);
    // The id equals the object's index in m_objects: a count of 3 gives ids 0, 1 and 2.
    object->SetId(id);
    m_objects.push_back(std::move(object));
  }
  // The count is published last, after the array is filled, so it does not announce objects that
  // are still being made.
  m_count.store(count, std::memory_order_release);
}

void CCenterData::DestroyObjects() {
  CSingleLock guard(&m_dataLock, TRUE);
  // Cached names refer to the old set of objects, so they are dropped with it. The count falls to
  // 0 before the objects are freed, the reverse of the order in CreateObjects.
  m_nameCache.clear();
  m_count.store(0, std::memory_order_release);
  m_objects.clear();
}

// The object remains owned by m_objects, so the pointer is invalid after the next CreateObjects or
// DestroyObjects.
CDataObj* CCenterData::GetDataObj(std::int32_t id) const { return ObjectAt(id); }

void CCenterData::ClearNameCache() {
  CSingleLock guard(&m_dataLock, TRUE);
  m_nameCache.clear();
}

void CCenterData::AddTimedSaveMember(std::int32_t id) {
  CSingleLock guard(&m_dataLock, TRUE);
  // Only the id is recorded, without checking that an object has it. DestroyObjects leaves this
  // set alone; entries stay until ClearTimedSaveMembers.
  m_timedSaveMembers.insert(id);
}

void CCenterData::ClearTimedSaveMembers() {
  CSingleLock guard(&m_dataLock, TRUE);
  m_timedSaveMembers.clear();
}

bool CCenterData::IsTimedSaveMember(std::int32_t id) const {
  CSingleLock guard(&m_dataLock, TRUE);
  if (m_startLookupProbe != nullptr) m_startLookupProbe->Examined(1);
  return m_timedSaveMembers.count(id) != 0;
}

CString CCenterData::GetCurrentUserName() const {
  std::lock_guard<std::mutex> guard(m_userLock);
  return m_userName;
}

void CCenterData::SetCurrentUserName(const CString& name) {
  std::lock_guard<std::mutex> guard(m_userLock);
  // The group mask is left as it was; SetLoginState changes both together.
  m_userName = name;
}

std::uint32_t CCenterData::GetCurrentGroupMask() const {
  std::lock_guard<std::mutex> guard(m_userLock);
  return m_groupMask;
}

void CCenterData::GetLoginState(CString& name, std::uint32_t& groupMask) const {
  // Name and mask are copied under one lock, so they belong to the same login. Calling the two
  // single getters in turn could mix two logins.
  std::lock_guard<std::mutex> guard(m_userLock);
  name = m_userName;
  groupMask = m_groupMask;
}

void CCenterData::SetLoginState(const CString& name, std::uint32_t groupMask) {
  std::lock_guard<std::mutex> guard(m_userLock);
  m_userName = name;
  m_groupMask = groupMask;
}

// --- Typed get -----------------------------------------------------------------

std::uint32_t CCenterData::GetIntValue(std::int32_t id, std::int32_t& value) {
  CDataLockHold hold(m_dataLock);
  return GetIntValueLocked(id, value);
}

std::uint32_t CCenterData::GetFloatValue(std::int32_t id, float& value) {
  if (id < 0) {
    // System variables are answered before the data lock is taken and without an object. A
    // negative id that is not a numeric one is a bad id, and `value` stays untouched.
    if (!IsNumericSystemVariable(id)) return kResultBadId;
    ComputeNumericSystemVariable(id, value);
    return kResultOk;
  }
  CDataLockHold hold(m_dataLock);
  return GetFloatValueLocked(id, value);
}

std::uint32_t CCenterData::GetStringValue(std::int32_t id, CString& value) {
  if (id < 0) {
    if (!IsTextSystemVariable(id)) return kResultBadId;
    ComputeTextSystemVariable(id, value);
    return kResultOk;
  }
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeString && object->GetType() != kTypeEvent) return kResultWrongType;
  float f = 0.0f;
  std::int32_t i = 0;
  // GetProperty fills all its outputs; only the text matters here, so the others go to locals.
  std::int32_t argType = 0;
  return object->GetProperty(kPropValue, f, i, value, argType) == 0 ? kResultOk : kResultWrongType;
}

std::uint32_t CCenterData::GetEventValue(std::int32_t id, CString& value, std::int32_t* changeCount) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeEvent) return kResultWrongType;
  float f = 0.0f;
  std::int32_t i = 0;
  std::int32_t argType = 0;
  if (object->GetProperty(kPropValue, f, i, value, argType) != 0) return kResultWrongType;
  // For an event the value property also returns an integer, handed on as the change count.
  // Callers that do not need it pass null.
  if (changeCount != nullptr) *changeCount = i;
  return kResultOk;
}

// --- Typed set -----------------------------------------------------------------

std::uint32_t CCenterData::SetIntValue(std::int32_t id, std::int32_t value) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeInteger) return kResultWrongType;
  static const CString kNoText;
  // The value goes in both as float and as integer, and kArgInteger tells the object which one was
  // meant. A large integer can lose digits in the float.
  return object->SetProperty(kPropValue, static_cast<float>(value), value, kNoText, kArgInteger) == 0
             ? kResultOk
             : kResultWrongType;
}

std::uint32_t CCenterData::SetFloatValue(std::int32_t id, float value) {
  // The page number is the one system variable handled here, ahead of the object lookup, because
  // it has no data object.
  if (id == kSysPageNum) {
    CSingleLock guard(&m_dataLock, TRUE);
    SetPageNumber(TruncateToInt(value));
    return kResultOk;
  }
  // The value property set with a float, without the property switch: the
  // typed set is the data centre's most frequent call.
  CDataLockHold hold(m_dataLock);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeFloat) return kResultWrongType;
  object->ChangeFloatValue(value);
  return kResultOk;
}

std::uint32_t CCenterData::SetEventValue(std::int32_t id, const CString& text, std::int32_t stamp) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeEvent) return kResultWrongType;
  // The stamp travels in the integer argument beside the text, with kArgEventText marking the
  // pair.
  return object->SetProperty(kPropValue, 0.0f, stamp, text, kArgEventText) == 0 ? kResultOk : kResultWrongType;
}

std::uint32_t CCenterData::SetStringValue(std::int32_t id, const CString& text) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeString) return kResultWrongType;
  return object->SetProperty(kPropValue, 0.0f, 0, text, kArgText) == 0 ? kResultOk : kResultWrongType;
}

// --- Property access by id ----------------------------------------------------

std::uint32_t CCenterData::GetPropertyById(std::int32_t id, int property, float& f, std::int32_t& i,
                                           CString& text, std::int32_t& argType) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  // A bad id gives a plain 1 here, and the object's own result is passed through unmapped, unlike
  // the typed accessors with their kResult codes.
  if (object == nullptr) return 1;
  return static_cast<std::uint32_t>(object->GetProperty(property, f, i, text, argType));
}

std::uint32_t CCenterData::SetPropertyById(std::int32_t id, int property, float f, std::int32_t i,
                                           const CString& text, std::int32_t argType) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return 1;
  return static_cast<std::uint32_t>(object->SetProperty(property, f, i, text, argType));
}

std::uint32_t CCenterData::CallDataMethod(std::int32_t id, int method, IDataMethodStack& stack) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return 1;
  // The data lock is held for the whole method, so a long-running method blocks other threads that
  // need the data.
  return static_cast<std::uint32_t>(object->CallMethod(method, stack));
}

std::int32_t CCenterData::SetObjectProperty(const CByteArray& reference, float f, std::int32_t i,
                                            const CString& text, std::int32_t valueType) {
  IObjModelInstance* root = m_objModelRoot.get();
  if (root == nullptr) return 1;
  // The walk consumes the path, so it works on a copy of the caller's bytes.
  CByteArray path;
  path.Copy(reference);
  return root->SetPropertyByRef(path, f, i, text, valueType);
}

void CCenterData::SetObjModelRoot(std::unique_ptr<IObjModelInstance> root) {
  CSingleLock guard(&m_dataLock, TRUE);
  // Ownership moves in and the previous root is destroyed under the lock. After a null root,
  // SetObjectProperty returns 1.
  m_objModelRoot = std::move(root);
}

// --- Alarm events and channel links -------------------------------------------

void CCenterData::AnnounceAlarmEvent(const CAlmEvent& event) { m_alarmEvents.Post(event); }

void CCenterData::AttachChannel(std::int32_t id, CChannelLink* link, bool writeNow) {
  if (link == nullptr) return;
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return;
  // The link is told whether the object's value is needed apart from the link itself: it has alarm
  // information or belongs to a timed save.
  const bool needed = object->GetAlarmInfo() != nullptr || IsTimedSaveMember(id);
  link->NoteAttached(this, id);
  object->AttachLink(link, writeNow, needed);
}

void CCenterData::DetachChannel(std::int32_t id, CChannelLink* link) { DetachChannelEntry(id, link); }

bool CCenterData::DetachChannelEntry(std::int32_t id, CChannelLink* link) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  const bool removed = object != nullptr && object->DetachLink(link);
  // The link's note is cleared only if it names this centre and this id and the object no longer
  // holds the link. If the note names id 8, detaching from id 5 leaves it in place. An id without
  // an object counts as not holding the link, so the note can be cleared while the result is
  // false.
  if (link != nullptr && link->GetAttachedCenter() == this && link->GetAttachedId() == id &&
      (object == nullptr || !object->HoldsLink(link))) {
    link->NoteDetached();
  }
  return removed;
}
