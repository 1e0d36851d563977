// The alarm information's part of the project load (its body in the alarm
// settings, with the per-kind texts in the alarm text's archive part) and of
// the alarm table (writing a pending record on the user-interface thread).
#include <algorithm>
#include <exception>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "rtdb/AlarmRecordPatch.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CentreStorage.h"
#include "rtdb/DataObj.h"
#include "rtdb/EntryReader.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/RunClock.h"
#include "rtdb/ValueText.h"
#include "storage/StorageResult.h"

using namespace rtdb;

namespace {

constexpr char kAlarmTable[] = "VEXO_ALARM";
constexpr int kAlarmDisk = 0;
constexpr char kArchiveMarker = '\x01';

struct AlarmBody {
  std::int32_t alarmWord = 0;
  CString alarmText;
  std::int32_t threshold = 0;
  std::int32_t recordFlag = 0;
  std::int32_t kindBits = 0;
  float lowLow = 0.0f;
  float low = 0.0f;
  float high = 0.0f;
  float highHigh = 0.0f;
  float base = 0.0f;
  float highDeviation = 0.0f;
  float lowDeviation = 0.0f;
};

bool ReadBody(CByteStream& stream, AlarmBody& body) {
  return stream.ReadInt32(body.alarmWord) && ReadText(stream, body.alarmText) && stream.ReadInt32(body.threshold) &&
         stream.ReadInt32(body.recordFlag) && stream.ReadInt32(body.kindBits) && ReadF32(stream, body.lowLow) &&
         ReadF32(stream, body.low) && ReadF32(stream, body.high) && ReadF32(stream, body.highHigh) &&
         ReadF32(stream, body.base) && ReadF32(stream, body.highDeviation) && ReadF32(stream, body.lowDeviation);
}

// The per-kind texts and the two code blocks of the alarm text's archive
// part. The texts are kept when they were read whole, also when the code
// blocks after them are missing.
void ReadKindTexts(const CString& hex, CStringArray& kindTexts) {
  CByteArray bytes;
  HexTextToBytes(hex, bytes);
  CArchive archive(bytes);
  try {
    CStringArray texts;
    archive.ReadStringArray(texts);
    kindTexts.vec().swap(texts.vec());
    CByteArray code;
    archive.ReadByteArray(code);
    archive.ReadByteArray(code);
  } catch (const CException& e) {
    LogException(e);
  }
}

}  // namespace

bool CAlmInfo::LoadFromStream(CByteStream& stream) {
  AlarmBody body;
  if (!ReadBody(stream, body)) return false;
  m_alarmWord = body.alarmWord;
  m_alarmText = body.alarmText;
  m_threshold = body.threshold;
  m_recordFlag = body.recordFlag;
  m_kindBits = static_cast<std::uint32_t>(body.kindBits);
  SetLimits(body.lowLow, body.low, body.high, body.highHigh);
  m_base = body.base;
  SetDeviations(body.lowDeviation, body.highDeviation);
  if (m_owner == nullptr) return true;

  const int marker = m_alarmText.Find(kArchiveMarker);
  if (marker >= 0) {
    const CString hex = m_alarmText.Mid(marker + 1);
    m_alarmText = m_alarmText.Left(marker);
    ReadKindTexts(hex, m_kindTexts);
    return true;
  }
  if (m_owner->GetType() != kTypeInteger) return true;
  // Integer objects of older projects name their one alarm by the base value.
  m_kindBits = 0;
  switch (TruncateToInt(m_base)) {
    case -1:
      m_kindBits = kAlarmChange;
      m_base = 0.0f;
      break;
    case 0:
      m_kindBits = kAlarmSwitchOn;
      m_base = 0.0f;
      break;
    case 1:
      m_kindBits = kAlarmSwitchOff;
      m_base = 1.0f;
      break;
    default: break;
  }
  return true;
}

void CAlmInfo::WriteRecord(std::int32_t number, ICentreStorage& storage, CCriticalSection& dataLock) {
  // The records made before it go first: a record the main window wrote
  // without its request (see WritePendingRecords) frees its number, and the
  // request still queued then names a later record of that number. Written
  // in the order made, a start still reaches the table before its end.
  CAlmRecord record;
  for (bool reached = false; !reached;) {
    if (!TakeOldestRecordThrough(number, record, reached)) return;
    WriteTakenRecord(record, storage, dataLock);
  }
}

int CAlmInfo::WritePendingRecords(ICentreStorage& storage, CCriticalSection& dataLock, int maxRecords) {
  // Only those pending now: records made meanwhile have their own request.
  const int count = std::min(GetPendingRecordCount(), maxRecords);
  CAlmRecord record;
  int written = 0;
  for (; written < count; ++written) {
    {
      CSingleLock guard(&m_recordLock, TRUE);
      if (m_pending.empty()) break;
      record = m_pending.front();
      m_pending.erase(m_pending.begin());
    }
    WriteTakenRecord(record, storage, dataLock);
  }
  return written;
}

void CAlmInfo::WriteTakenRecord(const CAlmRecord& record, ICentreStorage& storage, CCriticalSection& dataLock) {
  // The storage is called with the data lock released: a query holds the
  // storage's lock while it asks the data centre.
  if (record.state == kAlarmRaised) {
    CByteArray bytes;
    {
      CSingleLock guard(&dataLock, TRUE);
      bytes = RaisedRecordBytes(record);
    }
    std::int32_t tableRecord = -1;
    if (storage.WriteRecord(CString(kAlarmTable), tableRecord, bytes, kAlarmDisk) != kStorageOk) tableRecord = -1;
    {
      CSingleLock guard(&dataLock, TRUE);
      GroupOf(record.kind).raisedRecordId = tableRecord;
    }
    // An end or acknowledgement made before this start reached the table
    // learns its table record now.
    CSingleLock guard(&m_recordLock, TRUE);
    for (CAlmRecord& pending : m_pending) {
      if (pending.raiseNumber == record.raiseNumber && pending.kind == record.kind) pending.linkedRecord = tableRecord;
    }
    return;
  }

  if (record.linkedRecord < 0) return;
  const int which = record.state == kAlarmEnded ? kPatchEndTime : kPatchAckTime;
  CByteArray stored;
  if (storage.ReadAlarmRecord(CString(kAlarmTable), record.linkedRecord, stored, kAlarmDisk) != kStorageOk || stored.IsEmpty())
    return;
  if (!PatchAlarmTime(stored, record.time, record.milliseconds, which)) return;
  storage.ModifyAlarmRecord(CString(kAlarmTable), record.linkedRecord, stored, kAlarmDisk);
}

CByteArray CAlmInfo::RaisedRecordBytes(const CAlmRecord& record) const {
  CByteStream stream(1);
  std::int32_t now = 0;
  std::uint32_t nowMs = 0;
  GetRunClock(now, nowMs);
  stream.WriteInt32(now);
  stream.WriteInt32(static_cast<std::int32_t>(nowMs));
  stream.WriteInt32(record.time);
  stream.WriteInt32(static_cast<std::int32_t>(record.milliseconds));
  for (int i = 0; i < 4; ++i) stream.WriteInt32(0);
  stream.WriteInt32(m_owner != nullptr ? m_owner->GetDatabaseId() : -1);
  stream.WriteInt32(static_cast<std::int32_t>(record.kind));
  float values[3] = {0.0f, 0.0f, 0.0f};
  const std::int32_t type = m_owner != nullptr ? m_owner->GetType() : 0;
  if (type == kTypeInteger) {
    values[0] = static_cast<float>(record.intValue);
    values[1] = m_base;
  } else if (type == kTypeFloat) {
    values[0] = record.floatValue;
    values[1] = LimitOfKind(record.kind);
    if (record.kind == kAlarmLowDeviation || record.kind == kAlarmHighDeviation) values[2] = m_base;
  }
  for (float v : values) stream.Write(&v, 4);
  stream.WriteString(m_alarmName);
  stream.WriteString(DescribeKind(record.kind));
  const std::int32_t size = stream.GetPosition();
  stream.Finish();
  CByteArray bytes;
  bytes.vec().assign(stream.GetDataOrNull()->vec().begin(), stream.GetDataOrNull()->vec().begin() + size);
  return bytes;
}
