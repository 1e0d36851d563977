// The data centre's lookups by name and id, the small queries other
// subsystems use, the delayed assignments and the retained values.
#include "os/Collections.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/GroupWalk.h"
#include "rtdb/ValueText.h"
#include "rtdb/WindowTable.h"

using namespace rtdb;

// Gives kResultBadId for an id without an object and leaves type as the caller set it, so a caller
// must test the result before using type.
std::uint32_t CCenterData::GetTypeById(std::int32_t id, std::int32_t& type) const {
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  type = object->GetType();
  return kResultOk;
}

int CCenterData::GetNameById(std::int32_t id, CString& name) const {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return 0;
  name = object->GetName();
  return 1;
}

std::uint32_t CCenterData::GetDbId(std::int32_t id, std::int32_t& databaseId) const {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  databaseId = object->GetDatabaseId();
  return kResultOk;
}

// Compares the id each object carries, not its place in the array, so the cost grows with the
// project. Gives -1 when no object carries the id.
std::int32_t CCenterData::FindIndexById(std::int32_t objectId) const {
  CSingleLock guard(&m_dataLock, TRUE);
  const std::int32_t count = GetObjectCount();
  for (std::int32_t index = 0; index < count; ++index) {
    if (m_objects[static_cast<size_t>(index)]->GetId() == objectId) return index;
  }
  return -1;
}

// The sign of the result tells what was found: zero or more is a data object's id, which is also
// its index in m_objects; a negative one is a system variable or kNameNotFound. Objects are
// searched first, so an object hides a system variable of the same name, and of two objects with
// equal names the lower id wins.
std::int32_t CCenterData::FindDataId(const CString& name) {
  CString trimmed(name);
  trimmed.Trim();
  if (trimmed.IsEmpty()) return kNameNotFound;

  CSingleLock guard(&m_dataLock, TRUE);
  // The cache holds names as they were asked for, not trimmed.
  const auto cached = m_nameCache.find(name.str());
  // Just object ids are put in the cache; system variables and unknown names go through the full
  // search at each call. A cached id is an array position and holds only for the loaded project,
  // which is why Load and Close call ClearNameCache.
  if (cached != m_nameCache.end()) return cached->second;

  const std::int32_t count = GetObjectCount();
  for (std::int32_t id = 0; id < count; ++id) {
    if (m_objects[static_cast<size_t>(id)]->GetName().CompareNoCase(trimmed) == 0) {
      m_nameCache.emplace(name.str(), id);
      return id;
    }
  }
  for (int i = 0; i < kSystemVariableCount; ++i) {
    // Shifted by one so that the first variable does not collide with object id 0: index 0 gives
    // -1, index 4 gives -5.
    if (m_systemNames[static_cast<size_t>(i)].CompareNoCase(trimmed) == 0) return -(i + 1);
  }
  return kNameNotFound;
}

std::int32_t CCenterData::FindDataIdAndType(const CString& name, std::int32_t& type) {
  const std::int32_t id = FindDataId(name);
  // System variables end here too: their negative ids become -1, the same as an unknown name, and
  // type stays unchanged.
  if (id < 0) return -1;
  std::int32_t found = 0;
  if (GetTypeById(id, found) != kResultOk) return -1;
  type = found;
  return id;
}

// Looks at the group's direct members only; a member of a nested group is not found. The result
// tells whether the question was valid, flag holds the answer, and flag is written only once the
// id has proved to be a group.
std::uint32_t CCenterData::IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* group = ObjectAt(groupId);
  if (group == nullptr) return kResultBadId;
  if (group->GetType() != kTypeGroup) return kResultWrongType;
  flag = 0;
  for (std::int32_t member : group->GetMemberIds()) {
    if (member == memberId) {
      flag = 1;
      break;
    }
  }
  return kResultOk;
}

std::int32_t CCenterData::GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* group = ObjectAt(id);
  // An unknown id and an object that is no group both give -1; a group without members gives 0 and
  // an empty list.
  if (group == nullptr || group->GetType() != kTypeGroup) return -1;
  members = group->GetMemberIds();
  return 0;
}

// Gives 1 on success and 0 otherwise, the reverse of GetValueTextByName's 0 and -1. System
// variables, strings, events and groups have no number here.
int CCenterData::GetNumberByName(const CString& name, double& value) {
  const std::int32_t id = FindDataId(name);
  if (id < 0) return 0;
  std::int32_t type = 0;
  if (GetTypeById(id, type) != kResultOk) return 0;
  if (type == kTypeFloat) {
    float f = 0.0f;
    if (GetFloatValue(id, f) != kResultOk) return 0;
    value = f;
    return 1;
  }
  if (type == kTypeInteger) {
    std::int32_t i = 0;
    if (GetIntValue(id, i) != kResultOk) return 0;
    value = i;
    return 1;
  }
  return 0;
}

int CCenterData::GetValueTextByName(const CString& name, CString& text) {
  const std::int32_t id = FindDataId(name);
  if (id < 0) return -1;
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  // The lookup released the lock before it was taken again here, so the object may have gone in
  // between and is checked anew.
  if (object == nullptr) return -1;
  switch (object->GetType()) {
    case kTypeInteger: FormatIntText(text, object->IntValue()); return 0;
    case kTypeFloat: FormatFloatText(text, object->FloatValue()); return 0;
    case kTypeString:
      if (object->ValueText() == nullptr) return -1;
      text = *object->ValueText();
      return 0;
    default: return -1;
  }
}

void CCenterData::MarkChangeNotify(const std::vector<std::int32_t>& ids) {
  CSingleLock guard(&m_dataLock, TRUE);
  for (std::int32_t id : ids) {
    if (CDataObj* object = ObjectAt(id)) object->SetChangeNotify(true);
  }
}

// Turns the table's flag into another numbering: flag 0 gives 1, flag 2 gives 2. Any other flag, a
// negative window, a missing table or a failed lookup gives 0.
std::int32_t CCenterData::GetWindowOpenState(std::int32_t window) const {
  if (window < 0 || m_windowTable == nullptr) return 0;
  std::uint32_t state = 0;
  if (!m_windowTable->GetWindowTableFlag(window, state)) return 0;
  if (state == 0) return 1;
  if (state == 2) return 2;
  return 0;
}

// --- Delayed assignments --------------------------------------------------------

void CCenterData::AddPendingAssignment(std::int32_t countdown, std::int32_t id, const CString& text) {
  // The id is not checked until the assignment falls due. The countdown is in calls of
  // ApplyPendingAssignments: with 2, two calls count it down to 0 and the third assigns; 0 or less
  // is assigned at the next call.
  CSingleLock guard(&m_dataLock, TRUE);
  m_pending.push_back(PendingAssignment{countdown, id, text});
}

int CCenterData::GetPendingAssignmentCount() const {
  CSingleLock guard(&m_dataLock, TRUE);
  return static_cast<int>(m_pending.size());
}

void CCenterData::ApplyPendingAssignments() {
  CSingleLock guard(&m_dataLock, TRUE);
  // The index moves on only past an entry that stays; after an erase the next entry has slid into
  // the same place.
  for (size_t index = 0; index < m_pending.size();) {
    PendingAssignment& entry = m_pending[index];
    if (entry.countdown > 0) {
      --entry.countdown;
      ++index;
      continue;
    }
    // Copied because the erase invalidates the reference. The entry leaves the list before it is
    // applied, so one with an unknown id or a type not handled below is dropped, not tried again.
    const PendingAssignment due = entry;
    m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(index));
    std::int32_t type = 0;
    if (GetTypeById(due.id, type) != kResultOk) continue;
    switch (type) {
      case kTypeInteger: SetIntValue(due.id, ParseDecimalInt(due.text.c_str())); break;
      case kTypeFloat:
        SetFloatValue(due.id, NarrowToFloat(ParseDecimalNumber(due.text.c_str())));
        break;
      case kTypeString: SetStringValue(due.id, due.text); break;
      default: break;
    }
  }
}

// --- Retained values ---------------------------------------------------------------

int CCenterData::RetainValue(std::int32_t id) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return 0;
  object->RetainValue();
  return 1;
}

void CCenterData::RetainAllValues() {
  CSingleLock guard(&m_dataLock, TRUE);
  const std::int32_t count = GetObjectCount();
  // One walk serves all objects of the pass, and the lock is held throughout, so the array cannot
  // be replaced under it.
  CGroupWalk walk(*this);
  for (std::int32_t id = 0; id < count; ++id) m_objects[static_cast<size_t>(id)]->RetainValue(walk);
}

// Drops RetainValue's result, so the caller does not learn that an id was unknown.
void CCenterData::RetainValueChecked(std::int32_t id) { RetainValue(id); }
