// The data centre's saving entry points: the retained values ("SaveInfo.bin"
// on disk 1 of the container) and the group save records queued to the run
// database, which writes them on the user-interface thread.
//
// Group save record (all integers 32-bit little-endian), m members:
//   0        member count m
//   4        m x member type code (0 for a member whose id is not valid)
//   4 + 4m   m x offset of the member's value from the start of the record
//   4 + 8m   the values: integer and float 4 bytes, string and event the
//            text bytes and one zero byte
// A record is at most 8191 bytes; a larger group is not saved.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/Encoding.h"

#include "common/ByteStream.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreStorage.h"
#include "rtdb/DataObj.h"
#include "rtdb/SaveRecordHeap.h"
#include "storage/RunDatabase.h"
#include "storage/StorageResult.h"

using namespace rtdb;

namespace {

constexpr char kRetainedName[] = "SaveInfo.bin";
constexpr int kRetainedDisk = 1;
constexpr std::int32_t kMaxGroupRecord = 8191;

void PutInt32(std::vector<BYTE>& out, size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}

// The bytes of a member's value in a group save record, by the group's
// member-type entry: 4 for an integer or a float, the text and its zero
// byte for a string or an event; -1 for a member that no record holds (an
// id that is not valid, or a group).
std::int64_t MemberValueBytes(const CDataObj* member, std::int32_t type) {
  switch (type) {
    case kTypeInteger:
    case kTypeFloat: return member != nullptr ? 4 : -1;
    case kTypeString:
    case kTypeEvent: {
      const CString* text = member != nullptr ? member->ValueText() : nullptr;
      return (text != nullptr ? text->GetLength() : 0) + 1;
    }
    default: return -1;
  }
}

// Each member takes its type word and its offset word besides its value.
constexpr std::int64_t kMemberWords = 8;
// The groups the operator's notice names; the rest are counted.
constexpr size_t kNoticeGroups = 10;

}  // namespace

int CCenterData::SaveRetainedValues() {
  if (m_storage == nullptr) return 0;
  CByteStream stream(1);
  {
    // The texts are taken under the data lock, written after it (the
    // storage's lock is never taken while the data lock is held).
    CSingleLock guard(&m_dataLock, TRUE);
    const std::int32_t count = GetObjectCount();
    stream.WriteInt32(count);
    for (std::int32_t id = 0; id < count; ++id) stream.WriteString(m_objects[static_cast<size_t>(id)]->GetRetainedText());
  }
  const std::int32_t size = stream.GetPosition();
  stream.Finish();
  CByteArray body;
  body.vec().assign(stream.GetDataOrNull()->vec().begin(), stream.GetDataOrNull()->vec().begin() + size);
  // A refused write is reported: the values were not retained.
  return m_storage->WriteEntry(CString(kRetainedName), body, kRetainedDisk) == kStorageOk ? 1 : 0;
}

std::uint32_t CCenterData::SaveDataById(std::int32_t id) { return QueueGroupSave(id, false, 0, 0); }

std::uint32_t CCenterData::SaveDataAtTime(std::int32_t seconds, std::int32_t milliseconds, std::int32_t id) {
  return QueueGroupSave(id, true, seconds, milliseconds);
}

std::uint32_t CCenterData::QueueGroupSave(std::int32_t id, bool hasTime, std::int32_t seconds,
                                          std::int32_t milliseconds) {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (m_runDatabase == nullptr || m_runDatabase->IsIndexValid(id) == 0) return 0;
  switch (object->GetType()) {
    case kTypeGroup: {
      BYTE* record = nullptr;
      std::int32_t size = 0;
      if (BuildGroupRecord(*object, record, size) == 0) return 0;
      // A request the run database refuses has its record freed by it.
      m_runDatabase->QueueSaveRequest(id, record, size, hasTime, seconds, milliseconds);
      return 1;
    }
    case kTypeInteger:
    case kTypeFloat:
    case kTypeString:
    case kTypeEvent: return 1;  // nothing is stored for a single object
    default: return 0;
  }
}

int CCenterData::BuildGroupRecord(const CDataObj& group, BYTE*& record, std::int32_t& size) {
  CSingleLock guard(&m_dataLock, TRUE);
  const std::vector<std::int32_t>& members = group.GetMemberIds();
  const std::vector<std::int32_t>& types = group.GetMemberTypes();
  const std::int64_t m = static_cast<std::int64_t>(members.size());
  std::int64_t p = 4 + 8 * m;
  if (p > kMaxGroupRecord) return 0;
  std::vector<BYTE> bytes(static_cast<size_t>(p), 0);
  PutInt32(bytes, 0, static_cast<std::uint32_t>(m));
  for (std::int64_t i = 0; i < m; ++i) {
    if (p >= kMaxGroupRecord + 1) return 0;
    const CDataObj* member = ObjectAt(members[static_cast<size_t>(i)]);
    PutInt32(bytes, static_cast<size_t>(4 + 4 * i), static_cast<std::uint32_t>(member != nullptr ? member->GetType() : 0));
    PutInt32(bytes, static_cast<size_t>(4 + 4 * m + 4 * i), static_cast<std::uint32_t>(p));
    const std::int32_t type = static_cast<size_t>(i) < types.size() ? types[static_cast<size_t>(i)] : 0;
    const std::int64_t valueBytes = MemberValueBytes(member, type);
    if (valueBytes < 0 || p + valueBytes > kMaxGroupRecord) return 0;
    if (type == kTypeInteger || type == kTypeFloat) {
      BYTE value[4] = {};
      if (member->GetType() == kTypeFloat) {
        const float f = member->FloatValue();
        std::memcpy(value, &f, 4);
      } else {
        const std::int32_t v = member->IntValue();
        std::memcpy(value, &v, 4);
      }
      bytes.insert(bytes.end(), value, value + 4);
    } else {
      const CString* text = member != nullptr ? member->ValueText() : nullptr;
      if (valueBytes > 1) bytes.insert(bytes.end(), text->c_str(), text->c_str() + (valueBytes - 1));
      bytes.push_back(0);
    }
    p += valueBytes;
  }
  BYTE* block = m_saveHeap->Allocate(bytes.size());
  if (block == nullptr && m_runDatabase != nullptr) {
    // Records of requests the UI thread has not taken yet make room.
    m_runDatabase->FreeKind3Requests();
    block = m_saveHeap->Allocate(bytes.size());
  }
  if (block == nullptr) return 0;
  std::memcpy(block, bytes.data(), bytes.size());
  record = block;
  size = static_cast<std::int32_t>(bytes.size());
  return 1;
}

// --- groups past the record limit -------------------------------------------------------

void CCenterData::FindOversizedGroups() {
  std::vector<OversizedGroup> found;
  {
    CSingleLock guard(&m_dataLock, TRUE);
    const std::int32_t count = GetObjectCount();
    for (std::int32_t id = 0; id < count; ++id) {
      const CDataObj& group = *m_objects[static_cast<size_t>(id)];
      // The groups that are saved: those the run database keeps a table for.
      if (group.GetType() != kTypeGroup || GetSaveMode(id) != 1) continue;
      const std::vector<std::int32_t>& members = group.GetMemberIds();
      const std::vector<std::int32_t>& types = group.GetMemberTypes();
      std::int64_t bytes = 4;
      std::int32_t most = 0;
      bool storable = true;
      for (size_t i = 0; i < members.size() && storable; ++i) {
        const std::int32_t type = i < types.size() ? types[i] : 0;
        const std::int64_t value = MemberValueBytes(ObjectAt(members[i]), type);
        storable = value >= 0;
        bytes += kMemberWords + value;
        if (bytes <= kMaxGroupRecord) most = static_cast<std::int32_t>(i + 1);
      }
      // A group with a member that no record holds is never stored, whatever its size.
      if (!storable || bytes <= kMaxGroupRecord) continue;
      found.push_back(OversizedGroup{id, group.GetName(), static_cast<std::int32_t>(members.size()), bytes, most});
    }
  }
  for (const OversizedGroup& g : found) {
    std::fprintf(stderr,
                 "vexo_runtime: the saved group \"%s\" is not stored: a save record of its %d members takes %lld bytes, "
                 "more than the %d a record holds; it can have at most %d members (counted in member order: "
                 "an integer or float member takes 12 bytes, a string or event member 9 and its text as it "
                 "stands at the run start)\n",
                 Utf8FromGbk(g.name).c_str(), g.members, static_cast<long long>(g.recordBytes), kMaxGroupRecord,
                 g.mostMembers);
  }
  m_oversizedGroups = std::move(found);
}

CString CCenterData::OversizedGroupsNotice() const {
  if (m_oversizedGroups.empty()) return CString();
  CString text = GbkFromUtf8(("下列存盘组对象的存盘记录超过" + std::to_string(kMaxGroupRecord) + "字节，不会存盘：").c_str());
  for (size_t i = 0; i < m_oversizedGroups.size() && i < kNoticeGroups; ++i) {
    const OversizedGroup& g = m_oversizedGroups[i];
    text += GbkFromUtf8("\n“");
    text += g.name;
    text += GbkFromUtf8(("”：" + std::to_string(g.members) + "个成员，最多可有" + std::to_string(g.mostMembers) +
                         "个成员")
                            .c_str());
  }
  if (m_oversizedGroups.size() > kNoticeGroups) {
    text += GbkFromUtf8(("\n另有" + std::to_string(m_oversizedGroups.size() - kNoticeGroups) + "个组对象，见标准错误输出")
                            .c_str());
  }
  text += GbkFromUtf8("\n（按成员顺序计算：整数和浮点数成员各占12字节，字符串和事件成员占9字节加其文本的长度，"
                      "文本按启动时的值）");
  return text;
}

float CCenterData::RequestHistoryDelete(std::int32_t id, float hours) {
  if (m_runDatabase == nullptr) return 1.0f;
  return m_runDatabase->RequestHistoryDelete(id, hours) != 0 ? 0.0f : 1.0f;
}

// --- alarm records -----------------------------------------------------------------------

void CCenterData::WriteAlarmRecord(std::int32_t id, std::int32_t recordNumber) {
  CAlmInfo* info = nullptr;
  {
    CSingleLock guard(&m_dataLock, TRUE);
    CDataObj* object = ObjectAt(id);
    if (object == nullptr || object->GetAlarmInfo() == nullptr || m_storage == nullptr) return;
    info = object->GetAlarmInfo();
  }
  // The alarm information lives until the next load or close, which run on
  // this thread too; the storage is written with the data lock released.
  info->WriteRecord(recordNumber, *m_storage, m_dataLock);
}

int CCenterData::WriteUnpostedAlarmRecords(int maxRecords) {
  if (!m_unpostedAlarmRecords.Any()) return 0;
  CUnpostedAlarmRecords::Taken taken;
  m_unpostedAlarmRecords.Take(taken);
  m_alarmSweep.clear();
  {
    // One data lock for the whole list: a sweep of every object (more
    // were noted than the list holds) looks at each object once.
    CSingleLock guard(&m_dataLock, TRUE);
    if (m_storage == nullptr) return 0;
    const std::int32_t count = taken.all ? GetObjectCount() : taken.count;
    for (std::int32_t i = 0; i < count; ++i) {
      const CDataObj* object = ObjectAt(taken.all ? i : taken.ids[static_cast<size_t>(i)]);
      CAlmInfo* info = object != nullptr ? object->GetAlarmInfo() : nullptr;
      if (info != nullptr && info->GetPendingRecordCount() > 0) m_alarmSweep.push_back(info);
    }
  }
  // The alarm informations live until the next load or close, which run on
  // this thread too; the storage is written with the data lock released.
  int written = 0;
  bool cut = false;
  for (CAlmInfo* info : m_alarmSweep) {
    if (!cut) {
      const int budget = maxRecords - written;
      const int n = info->WritePendingRecords(*m_storage, m_dataLock, budget);
      written += n;
      cut = n == budget && info->GetPendingRecordCount() > 0;
    }
    // What this call leaves is noted again for the next.
    if (cut) m_unpostedAlarmRecords.Note(info->GetDataId());
  }
  return written;
}

void CCenterData::BeginAlarmRecordPass() {
  if (m_storage != nullptr) m_storage->BeginRecordPass();
}

void CCenterData::EndAlarmRecordPass() {
  if (m_storage != nullptr) m_storage->EndRecordPass();
}
