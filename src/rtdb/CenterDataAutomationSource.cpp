/*
 * Answers the automation object's calls by passing them to the data centre or to an installed
 * neighbour, turning result codes into the simpler values that interface expects. Where a
 * neighbour is not installed, a fixed fallback is returned. Searches and lists over all objects
 * hold the data lock for the whole pass and copy out what they need. Device requests take another
 * path: the device is found by name, a message is posted to its thread, and the caller may wait on
 * a shared event for the answer. Texts sent with messages change owner only once the post has
 * succeeded.
 */
#include "rtdb/CenterDataAutomationSource.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/DataObj.h"
#include "rtdb/MainWindowPost.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/ValueText.h"
#include "storage/RunDatabase.h"

using namespace rtdb;

namespace {

// Thread messages to a device's collection thread (wParam the device).
constexpr UINT kDeviceCollectNow = 0x802C;  // lParam the collect argument
constexpr UINT kDeviceSetPeriod = 0x802D;   // lParam the period in ms
constexpr UINT kDeviceEnable = 0x802E;      // lParam 1 enable, 0 disable

// Operation bits that make SetDevice return without waiting for the answer.
constexpr std::int32_t kNoWaitBits = 0xF00;

// The sort is stable, so names that differ only in case keep the order in which they were
// collected, which is ascending id.
void SortNoCase(std::vector<CString>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
}

}  // namespace

CCenterDataAutomationSource::CCenterDataAutomationSource(CCenterData& centre) : m_centre(centre) {}

void CCenterDataAutomationSource::SetProjectFileNames(const CString& setName, const CString& saveName) {
  // The names are shared with whoever reads them through Properties(), so a reader on another
  // thread needs this same lock.
  std::lock_guard<std::mutex> guard(m_properties.lock);
  m_properties.setName = setName;
  m_properties.saveName = saveName;
}

// --- Data objects ----------------------------------------------------------------

std::int32_t CCenterDataAutomationSource::ObjectCount() { return m_centre.GetObjectCount(); }

bool CCenterDataAutomationSource::FindIdByName(const CString& name, bool withSystem, std::int32_t& id) {
  // Negative ids other than kNameNotFound are system variables. The not-found value is tested
  // first, since with withSystem set it would otherwise be handed out as an id. The output is
  // written only on success.
  const std::int32_t found = m_centre.FindDataId(name);
  if (found == kNameNotFound) return false;
  if (found < 0 && !withSystem) return false;
  id = found;
  return true;
}

CString CCenterDataAutomationSource::GetName(std::int32_t id) {
  CString name;
  m_centre.GetNameById(id, name);
  return name;
}

std::int32_t CCenterDataAutomationSource::GetType(std::int32_t id) {
  std::int32_t type = 0;
  return m_centre.GetTypeById(id, type) == kResultOk ? type : 0;
}

bool CCenterDataAutomationSource::GetDataRecord(std::int32_t id, AutomationDataRecord& record) {
  // One lock spans all the reads, so the fields of the record belong to the same state of the
  // object.
  CSingleLock guard(&m_centre.GetDataLock(), TRUE);
  const CDataObj* object = m_centre.GetDataObj(id);
  if (object == nullptr) return false;
  record.name = object->GetName();
  record.type = object->GetType();
  record.retainedText = object->GetRetainedText();
  record.firstText = object->GetFirstText();
  record.extraWord = object->GetExtraWord();
  // Cleared first because the caller may reuse a record. For types without a range, minimum and
  // maximum keep their old contents, so they count only when hasRange is true.
  record.hasRange = false;
  if (record.type == kTypeInteger) {
    record.hasRange = true;
    // Integer limits beyond 16777216 may be rounded, as a float holds 24 significant bits:
    // 16777217 becomes 16777216.
    record.minimum = static_cast<float>(object->GetIntMinimum());
    record.maximum = static_cast<float>(object->GetIntMaximum());
  } else if (record.type == kTypeFloat) {
    record.hasRange = true;
    record.minimum = object->GetFloatMinimum();
    record.maximum = object->GetFloatMaximum();
  }
  return true;
}

bool CCenterDataAutomationSource::GetGroupMembersByName(const CString& name, std::vector<std::int32_t>& members) {
  CSingleLock guard(&m_centre.GetDataLock(), TRUE);
  const std::int32_t count = m_centre.GetObjectCount();
  for (std::int32_t id = 0; id < count; ++id) {
    const CDataObj* object = m_centre.GetDataObj(id);
    if (object == nullptr || object->GetName().CompareNoCase(name) != 0) continue;
    // The first object with the name decides. If it is not a group the search ends with false,
    // even if a group of the same name has a higher id.
    if (object->GetType() != kTypeGroup) return false;
    members = object->GetMemberIds();
    return true;
  }
  return false;
}

std::uint32_t CCenterDataAutomationSource::GetIntValue(std::int32_t id, std::int32_t& v) {
  return m_centre.GetIntValue(id, v);
}
std::uint32_t CCenterDataAutomationSource::GetFloatValue(std::int32_t id, float& v) {
  return m_centre.GetFloatValue(id, v);
}
std::uint32_t CCenterDataAutomationSource::GetStringValue(std::int32_t id, CString& v) {
  return m_centre.GetStringValue(id, v);
}
std::uint32_t CCenterDataAutomationSource::SetIntValue(std::int32_t id, std::int32_t v) {
  return m_centre.SetIntValue(id, v);
}
std::uint32_t CCenterDataAutomationSource::SetFloatValue(std::int32_t id, float v) {
  return m_centre.SetFloatValue(id, v);
}
std::uint32_t CCenterDataAutomationSource::SetStringValue(std::int32_t id, const CString& v) {
  return m_centre.SetStringValue(id, v);
}
std::uint32_t CCenterDataAutomationSource::SetEventValue(std::int32_t id, const CString& v, std::int32_t stamp) {
  return m_centre.SetEventValue(id, v, stamp);
}

float CCenterDataAutomationSource::SystemNumber(std::int32_t id) {
  float value = 0.0f;
  // The result code is dropped: the start value 0 is what a caller gets when the read fails
  // without writing, so a failure looks like a true zero.
  m_centre.GetFloatValue(id, value);
  return value;
}

CString CCenterDataAutomationSource::SystemText(std::int32_t id) {
  CString value;
  m_centre.GetStringValue(id, value);
  return value;
}

std::uint32_t CCenterDataAutomationSource::GetPropertyById(std::int32_t id, int property, float& f, std::int32_t& i,
                                                           CString& text, std::int32_t& argType) {
  return m_centre.GetPropertyById(id, property, f, i, text, argType);
}

bool CCenterDataAutomationSource::FindPropertyNumber(std::int32_t typeNode, const CString& property, int& number) {
  return m_propertyNames != nullptr && m_propertyNames->FindPropertyNumber(typeNode, property, number);
}

// --- Devices -------------------------------------------------------------------

int CCenterDataAutomationSource::GetDeviceState(const CString& name) {
  // A missing device framework and an unknown name both give state 0.
  IAutomationDevice* device = m_devices != nullptr ? m_devices->FindDeviceByName(name) : nullptr;
  if (device == nullptr) return 0;
  const bool enabled = device->IsEnabled();
  const bool running = device->IsRunning();
  if (enabled && running) return 1;
  if (enabled) return 2;
  if (running) return 3;
  return 4;
}

// Called by SetDevice with the request lock held and the operation already cut to its low byte.
// Only the -1 of an unknown operation stops SetDevice early; a request that was dropped here still
// answers 1.
int CCenterDataAutomationSource::PostDeviceRequest(IAutomationDevice& device, CRequestSync& sync, int operation,
                                                   const CString& parameter) {
  const WPARAM param = device.GetMessageParam();
  switch (operation) {
    case 1: PostThreadMessage(device.GetThreadId(), kDeviceEnable, param, 1); return 1;
    case 2: PostThreadMessage(device.GetThreadId(), kDeviceEnable, param, 0); return 1;
    case 4: PostThreadMessage(device.GetThreadId(), kDeviceCollectNow, param, 0); return 1;
    case 5: {
      // The period comes as text. "30" is the smallest that is posted; "20" posts nothing. The
      // message goes to the period thread, which for some child devices is the parent's, while the
      // wParam still names the child.
      const std::int32_t period = ParseDecimalInt(parameter.c_str());
      if (period >= kMinPeriodMs) PostThreadMessage(device.GetPeriodThreadId(), kDeviceSetPeriod, param, period);
      return 1;
    }
    case 6: {
      std::atomic<std::int32_t>& pending = sync.pendingWrites;
      // At the limit the write is dropped, so a stalled device thread cannot gather an endless
      // queue. Test and increment are separate steps, but the request lock held by SetDevice keeps
      // two callers with the same sync object from interleaving here.
      if (pending.load() >= kMaxPendingWrites) return 1;
      // Counted before the post, because the device thread may handle the message and take one off
      // before PostThreadMessage returns; counting afterwards could let the number drop below zero
      // for a moment.
      ++pending;
      // The device's write takes the text over and deletes it.
      auto text = std::make_unique<CString>(parameter);
      // The receiver may delete the text before release() runs. That does no harm, since release()
      // only forgets the pointer and does not touch the text. If the post fails, the unique_ptr
      // still owns the text and frees it.
      if (PostThreadMessage(device.GetThreadId(), WMD_DEVICE_WRITE, param, reinterpret_cast<LPARAM>(text.get()))) {
        text.release();
      } else {
        --pending;  // never queued: nobody will take it off
      }
      return 1;
    }
    default: return -1;
  }
}

// Answers 0 for an unknown device or one without a collection thread, 1 for an unknown operation,
// the device state for operation 3, and the answer value for a write that was waited for. Other
// requests answer 0, whether or not the device has carried them out.
int CCenterDataAutomationSource::SetDevice(const CString& name, std::int32_t operation, const CString& parameter) {
  IAutomationDevice* device = m_devices != nullptr ? m_devices->FindDeviceByName(name) : nullptr;
  if (device == nullptr || !device->HasCollectionThread()) return 0;
  // Held until the answer: the thread may be replaced meanwhile.
  const std::shared_ptr<CRequestSync> sync = device->GetRequestSync();
  // The event and the answer value are shared by all requests to the device. Holding the lock
  // through the wait keeps a second caller from resetting them while the first still waits.
  CSingleLock lock(&sync->lock, TRUE);
  // Event and answer are cleared before the post. A signal left by an earlier request that timed
  // out would end this wait at once, and clearing after the post could wipe out a quick answer.
  sync->done.ResetEvent();
  device->SetAnswerValue(0);
  // The low byte is the operation and the bits of kNoWaitBits are a flag beside it: 0x106 is write
  // (6) without waiting, so it posts the text and returns 0.
  const int code = operation & 0xFF;
  if (code == 3) {
    // A state query posts nothing and reads the device directly, so the lock is not needed any
    // longer.
    lock.Unlock();
    return GetDeviceState(name);
  }
  if (PostDeviceRequest(*device, *sync, code, parameter) < 0) return 1;
  if ((operation & kNoWaitBits) != 0) return 0;
  // Called on the device's own collection thread (a driver calling back from
  // its collection pass), nobody could answer while this waits: the wait
  // would only stall the thread and end with the answer value still 0.
  if (GetCurrentThreadId() == device->GetThreadId()) return 0;
  Sleep(1);
  // A thread that has ended can no longer set the event, so without this check the caller would
  // sit through the full 2500 ms.
  if (!device->HasCollectionThread()) return 0;
  // The outcome of the wait is not looked at. After a time-out a write normally reports the 0 set
  // before the post.
  sync->done.Wait(kDeviceAnswerWaitMs);
  lock.Unlock();
  return code == 6 ? device->GetAnswerValue() : 0;
}

CString CCenterDataAutomationSource::GetDeviceName(std::int32_t id) {
  CString name;
  if (m_devices != nullptr) m_devices->GetDeviceNameById(id, name);
  return name;
}

// --- Windows and strategies ------------------------------------------------------

CString CCenterDataAutomationSource::GetWindowName(std::int32_t index) {
  CString name;
  if (m_windows != nullptr) m_windows->GetWindowNameAt(index, name);
  return name;
}

std::int32_t CCenterDataAutomationSource::StrategyCount() {
  return m_strategies != nullptr ? m_strategies->GetStrategyCount() : 0;
}

CString CCenterDataAutomationSource::GetStgyName(std::int32_t index) {
  CString name;
  if (m_strategies != nullptr) m_strategies->GetStrategyName(index, name);
  return name;
}

std::int32_t CCenterDataAutomationSource::RunStrategyByName(const CString& name) {
  // Without strategies installed the answer is 1, the same as for a name that no block has.
  return m_strategies != nullptr ? m_strategies->RunStrategyByName(name) : 1;
}

// --- Alarms and saves ------------------------------------------------------------

bool CCenterDataAutomationSource::SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float value) {
  // The data centre answers 0 for success here and takes the value before the kind, the reverse of
  // this method's parameters.
  return m_centre.SetAlarmLimitByKind(id, value, static_cast<float>(kind)) == 0.0f;
}

bool CCenterDataAutomationSource::EnableAlarm(std::int32_t id, bool on) {
  // Unlike the limit call, a nonzero answer means success here.
  return m_centre.EnableAlarm(id, on ? 1 : 0) != 0.0f;
}

int CCenterDataAutomationSource::SaveDataById(std::int32_t id) {
  return static_cast<int>(m_centre.SaveDataById(id));
}

bool CCenterDataAutomationSource::IsHistoryStored(std::int32_t id) {
  CRunDatabase* database = m_centre.GetRunDatabase();
  // The id is checked against the object range first, so the database is asked only about ids of
  // existing positions.
  return database != nullptr && id >= 0 && id < m_centre.GetObjectCount() && database->IsIndexValid(id) != 0;
}

std::uint32_t CCenterDataAutomationSource::SaveDataAtTime(std::int32_t seconds, std::int32_t milliseconds,
                                                          std::int32_t id) {
  return m_centre.SaveDataAtTime(seconds, milliseconds, id);
}

void CCenterDataAutomationSource::RetainAll() { m_centre.RequestRetainAll(); }

void CCenterDataAutomationSource::PostSetActiveX(const CString& first, std::int32_t number, const CString& second) {
  // The message has room for one pointer and one number, so both texts travel as one, with the
  // character 1 between them.
  auto text = std::make_unique<CString>(first + '\x01' + second);
  if (PostToMainWindow(WMU_SET_ACTIVEX, reinterpret_cast<WPARAM>(text.get()), static_cast<LPARAM>(number))) {
    text.release();  // the main window owns it now
  }
}

// --- Database ids and expressions ---------------------------------------------------

std::int32_t CCenterDataAutomationSource::GetDbId(std::int32_t id) {
  std::int32_t databaseId = -1;
  return m_centre.GetDbId(id, databaseId) == kResultOk ? databaseId : -1;
}

std::int32_t CCenterDataAutomationSource::FindIdByDbId(std::int32_t dbId) {
  // Held over the whole search, so that count and objects stay consistent. When several objects
  // share a database id, the lowest object id is returned.
  CSingleLock guard(&m_centre.GetDataLock(), TRUE);
  const std::int32_t count = m_centre.GetObjectCount();
  for (std::int32_t id = 0; id < count; ++id) {
    const CDataObj* object = m_centre.GetDataObj(id);
    if (object != nullptr && object->GetDatabaseId() == dbId) return id;
  }
  return -1;
}

bool CCenterDataAutomationSource::EvalExpression(const std::vector<std::uint8_t>& code, float& out) {
  // Without an installed expression engine the answer is false and the output stays untouched; the
  // text form below behaves the same.
  return m_expressions != nullptr && m_expressions->EvalExpression(code, out);
}

bool CCenterDataAutomationSource::EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) {
  return m_expressions != nullptr && m_expressions->EvalStringExpression(code, out);
}

// --- Name lists --------------------------------------------------------------------

std::vector<CString> CCenterDataAutomationSource::TimedSaveGroupNames() {
  std::vector<CString> names;
  CSingleLock guard(&m_centre.GetDataLock(), TRUE);
  const std::int32_t count = m_centre.GetObjectCount();
  for (std::int32_t id = 0; id < count; ++id) {
    const CDataObj* object = m_centre.GetDataObj(id);
    if (object != nullptr && object->GetType() == kTypeGroup && m_centre.GetSaveMode(id) != 0)
      names.push_back(object->GetName());
  }
  SortNoCase(names);
  return names;
}

// Groups are listed whether or not they have alarm information; other objects only if they have
// it. Each part is sorted on its own and the groups come first: groups Tank and area with a pump
// Alpha give area, Tank, Alpha.
std::vector<CString> CCenterDataAutomationSource::AlarmObjectNames() {
  std::vector<CString> groups;
  std::vector<CString> others;
  {
    // The inner block releases the data lock before the sorting, which works only on the collected
    // names and need not hold up other threads.
    CSingleLock guard(&m_centre.GetDataLock(), TRUE);
    const std::int32_t count = m_centre.GetObjectCount();
    for (std::int32_t id = 0; id < count; ++id) {
      const CDataObj* object = m_centre.GetDataObj(id);
      if (object == nullptr) continue;
      if (object->GetType() == kTypeGroup)
        groups.push_back(object->GetName());
      else if (object->GetAlarmInfo() != nullptr)
        others.push_back(object->GetName());
    }
  }
  SortNoCase(groups);
  SortNoCase(others);
  groups.insert(groups.end(), others.begin(), others.end());
  return groups;
}
