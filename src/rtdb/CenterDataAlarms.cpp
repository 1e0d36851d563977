// The data centre's alarm operations, used by scripts, the automation
// interface and the alarm displays. Each takes the data lock.
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/GroupWalk.h"
#include "rtdb/ValueText.h"

using namespace rtdb;

namespace {

// Kinds 1 to 7 of the by-kind limit operations as limit selectors.
int SelectorOfKind(float kind) {
  // Kinds and selectors do not run in parallel, so the table cannot become kind - 1: kind 4 gives
  // selector 3, but kind 5 gives 5 and kind 7 gives 4. An unknown kind gives -1, which both
  // by-kind operations test before they touch an object.
  switch (TruncateToInt(kind)) {
    case 1: return 0;  // low-low
    case 2: return 1;  // low
    case 3: return 2;  // high
    case 4: return 3;  // high-high
    case 5: return 5;  // low deviation
    case 6: return 6;  // high deviation
    case 7: return 4;  // base
    default: return -1;
  }
}

// Acknowledges the objects of a walk: an object with alarm information of
// type 1 or 2 acknowledges its alarms; a group without alarm information
// has its members walked; everything else is left alone.
class CAckVisitor : public IGroupWalkVisitor {
public:
  // The answer tells the walk whether to go into the object's members. Alarm information is tested
  // first, so a group that has its own is not walked and, being neither integer nor float, is not
  // acknowledged either.
  bool Enter(CDataObj& object) override {
    if (CAlmInfo* info = object.GetAlarmInfo()) {
      if (object.GetType() == kTypeInteger || object.GetType() == kTypeFloat) info->Acknowledge();
      return false;
    }
    return object.GetType() == kTypeGroup;
  }
  void Leave(CDataObj&) override {}
};

}  // namespace

// Common lookup of the operations on one object. The caller must already hold the data lock and
// keep it while it uses the object. On kResultNoAlarmInfo the object is set too, so only kResultOk
// allows GetAlarmInfo to be used unchecked.
std::uint32_t CCenterData::WithAlarmInfo(std::int32_t id, CDataObj*& object) const {
  object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetAlarmInfo() == nullptr) return kResultNoAlarmInfo;
  return kResultOk;
}

std::uint32_t CCenterData::GetActiveAlarms(std::int32_t id, std::uint32_t& bits) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  const std::uint32_t result = WithAlarmInfo(id, object);
  if (result != kResultOk) return result;
  const CAlmInfo* info = object->GetAlarmInfo();
  bits = info->GetActiveBits() | info->GetActiveDeviationBits();
  return kResultOk;
}

std::uint32_t CCenterData::SetActiveAlarms(std::int32_t id, std::uint32_t bits) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  const std::uint32_t result = WithAlarmInfo(id, object);
  if (result != kResultOk) return result;
  object->GetAlarmInfo()->SetActiveAlarms(bits);
  return kResultOk;
}

std::uint32_t CCenterData::GetAlarmLimit(std::int32_t id, int selector, float& value) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  const std::uint32_t result = WithAlarmInfo(id, object);
  if (result != kResultOk) return result;
  // A selector out of range leaves value as it was and still answers kResultOk, so the caller
  // should give value a start value.
  if (selector >= 0 && selector < CAlmInfo::kSelectorCount) value = object->GetAlarmInfo()->GetLimit(selector);
  return kResultOk;
}

std::uint32_t CCenterData::SetAlarmLimit(std::int32_t id, float value, int selector) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  const std::uint32_t result = WithAlarmInfo(id, object);
  if (result != kResultOk) return result;
  const int property = CAlmInfo::LimitProperty(selector);
  if (property >= 0) {
    static const CString kNoText;
    // The limit is written through the object's property setter, not straight into the alarm
    // information. The setter takes a number both as float and as integer; kArgFloat says which
    // form was given.
    object->SetProperty(property, value, TruncateToInt(value), kNoText, kArgFloat);
  }
  return kResultOk;
}

std::uint32_t CCenterData::AckAlarm(std::int32_t id) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  CAckVisitor visitor;
  // An object with alarm information needs no walk: Enter is called on it directly and its answer
  // is ignored. The result is kResultOk even when the type is one that Enter does not acknowledge.
  if (object->GetAlarmInfo() != nullptr) {
    visitor.Enter(*object);
    return kResultOk;
  }
  if (object->GetType() != kTypeGroup) return kResultNoAlarmInfo;
  CGroupWalk walk(*this);
  walk.Walk(*object, visitor);
  return kResultOk;
}

void CCenterData::AckAlarmOfMembers(const CDataObj& group) {
  CSingleLock guard(&m_dataLock, TRUE);
  CGroupWalk walk(*this);
  CAckVisitor visitor;
  // Only the members are acknowledged, not the group itself. Its id is excluded before the first
  // member is walked, and the same walk object then serves all members, so the exclusion holds for
  // each of them.
  walk.Exclude(group.GetId());
  for (std::int32_t member : group.GetMemberIds()) walk.Walk(member, visitor);
}

std::uint32_t CCenterData::GetAlarmCount(std::int32_t id, std::int32_t& count) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  const std::uint32_t result = WithAlarmInfo(id, object);
  if (result != kResultOk) return result;
  count = object->GetAlarmInfo()->GetAlarmCount();
  return kResultOk;
}

std::uint32_t CCenterData::GetAlarmAcked(std::int32_t id, std::int32_t& flag) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  const std::uint32_t result = WithAlarmInfo(id, object);
  if (result != kResultOk) return result;
  flag = object->GetAlarmInfo()->IsAcknowledged() ? 1 : 0;
  return kResultOk;
}

float CCenterData::EnableAlarm(std::int32_t id, std::int32_t flag) {
  CSingleLock guard(&m_dataLock, TRUE);
  CDataObj* object = nullptr;
  if (WithAlarmInfo(id, object) != kResultOk) return 0.0f;
  // Here 1 is the success value, while the by-kind limit operations answer 0 for success. A 0 can
  // mean a failed lookup as well as a false from Enable.
  return object->GetAlarmInfo()->Enable(flag != 0) ? 1.0f : 0.0f;
}

float CCenterData::SetAlarmLimitByKind(std::int32_t id, float value, float kind) {
  const int selector = SelectorOfKind(kind);
  // The id and the kind are checked before SetAlarmLimit, which takes the lock and looks the
  // object up itself. Without the selector test an unknown kind could pass as success, since
  // SetAlarmLimit answers kResultOk when a selector has no property.
  if (id < 0 || id >= GetObjectCount() || selector < 0) return 1.0f;
  return SetAlarmLimit(id, value, selector) == kResultOk ? 0.0f : 1.0f;
}

float CCenterData::GetAlarmLimitByKind(std::int32_t id, float& value, float kind) {
  const int selector = SelectorOfKind(kind);
  if (id < 0 || id >= GetObjectCount() || selector < 0) return 1.0f;
  return GetAlarmLimit(id, selector, value) == kResultOk ? 0.0f : 1.0f;
}
