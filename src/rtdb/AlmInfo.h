// CAlmInfo: the alarm information of a data object: which alarm kinds it
// watches, their limits, the occurrence threshold, the texts, and the state of
// its alarms in two groups (the limit group and the deviation group). It
// evaluates the owner's value on every value change, starts and ends alarms in
// a fixed order, acknowledges them, announces each start, end and
// acknowledgement as an alarm event and, with its record flag set, queues an
// alarm record for the user-interface thread.
//
// Everything here runs under the data centre's data lock; the pending records
// also have a lock of their own, taken after the data lock.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/Sync.h"
#include "rtdb/AlmRecord.h"

class CByteStream;
class CDataObj;
class ICentreStorage;
struct CAlmEvent;

class CAlmInfo {
public:
  explicit CAlmInfo(std::int32_t dataId = -1);
  CAlmInfo(const CAlmInfo&) = delete;
  CAlmInfo& operator=(const CAlmInfo&) = delete;

  // The owner, the alarm name (the owner's name) and the owner's data id.
  void Attach(CDataObj* owner, const CString& alarmName, std::int32_t dataId);
  void SetOwner(CDataObj* owner) { m_owner = owner; }
  CDataObj* GetOwner() const { return m_owner; }
  std::int32_t GetDataId() const { return m_dataId; }
  void SetDataId(std::int32_t id) { m_dataId = id; }
  const CString& GetAlarmName() const { return m_alarmName; }

  // --- Settings (from the alarm settings of the project, or the properties).
  std::int32_t GetAlarmInfoId() const { return m_alarmInfoId; }
  void SetAlarmInfoId(std::int32_t id) { m_alarmInfoId = id; }
  bool IsEnabled() const { return m_enabled; }
  std::uint32_t GetKindBits() const { return m_kindBits; }
  void SetKindBits(std::uint32_t bits) { m_kindBits = bits; }
  std::int32_t GetThreshold() const { return m_threshold; }
  void SetThreshold(std::int32_t threshold) { m_threshold = threshold; }
  std::int32_t GetRecordFlag() const { return m_recordFlag; }
  void SetRecordFlag(std::int32_t flag) { m_recordFlag = flag; }
  std::int32_t GetAlarmWord() const { return m_alarmWord; }
  void SetAlarmWord(std::int32_t word) { m_alarmWord = word; }
  const CString& GetAlarmText() const { return m_alarmText; }
  void SetAlarmText(const CString& text) { m_alarmText = text; }
  CStringArray& KindTexts() { return m_kindTexts; }
  const CStringArray& KindTexts() const { return m_kindTexts; }
  // Limits in the order low-low, low, high, high-high.
  void SetLimits(float lowLow, float low, float high, float highHigh);
  void SetBase(float base) { m_base = base; }
  float GetBase() const { return m_base; }
  void SetDeviations(float low, float high);

  // Limit selectors of the data centre's limit operations: 0 low-low, 1 low,
  // 2 high, 3 high-high, 4 base, 5 low deviation, 6 high deviation.
  static constexpr int kSelectorCount = 7;
  float GetLimit(int selector) const;
  // The alarm property that sets the limit of a selector.
  static int LimitProperty(int selector);

  // --- Alarm properties 9 to 29 of the owning data object. Get fills the
  // outputs as the property gives them; Set answers the change-mask bit the
  // owner marks (0 for none). Other numbers give and change nothing.
  void GetProperty(int property, float& f, std::int32_t& i, CString& text, std::int32_t& argType) const;
  std::uint32_t SetProperty(int property, float f, std::int32_t i, const CString& text, std::int32_t argType);

  // --- Evaluation (only while enabled).
  void EvalInt();
  void EvalFloat();
  void EvalEvent();
  void Acknowledge();

  // --- State read and changed by the data centre's alarm operations.
  std::uint32_t GetActiveBits() const { return m_limit.active; }
  std::uint32_t GetActiveDeviationBits() const { return m_deviation.active; }
  // Active bits AND 0x1F8F, active deviation bits AND 0x30; no event, no record.
  void SetActiveAlarms(std::uint32_t bits);
  // Sets the enabled flag; answers the previous one. Going from enabled to
  // disabled clears the limit group's active bits, both occurrence counters
  // and both last-bits words (the active deviation bits stay).
  bool Enable(bool enabled);
  std::int32_t GetAlarmCount() const;
  bool IsAcknowledged() const { return m_limit.acknowledged && m_deviation.acknowledged; }
  std::int32_t GetRaiseCount() const { return m_limit.raiseCount; }
  std::int32_t GetDeviationRaiseCount() const { return m_deviation.raiseCount; }
  std::int32_t GetOccurrenceCounter() const { return m_limit.counter; }
  std::int32_t GetDeviationOccurrenceCounter() const { return m_deviation.counter; }

  // The description of a kind: the first matching kind text that is not
  // empty, else the alarm text; empty while there are no kind texts.
  CString DescribeKind(std::uint32_t kind) const;
  // The limit of a kind: 0x1 low-low, 0x2 low, 0x4 high, 0x8 high-high,
  // 0x10 low deviation, 0x20 high deviation, 0x40 base; any other 0.0.
  float LimitOfKind(std::uint32_t kind) const;

  // --- Pending alarm records, under the information's own lock.
  // Queues a record of the kind and state and answers its number.
  std::int32_t MakeRecord(std::uint32_t kind, std::int32_t state);
  // Copies out and removes the record with that number: true; false when none.
  bool TakeRecord(std::int32_t number, CAlmRecord& out);
  int GetPendingRecordCount() const;
  // The alarm-table record of the last raised alarm of the kind's group
  // (-1 while unknown).
  std::int32_t GetRaisedRecordId(std::uint32_t kind) const;

  // --- Load and the alarm table.
  // Reads the alarm information body of the project's alarm settings (see
  // the data-centre load) and, with an owner, splits the alarm text. False
  // when the body was not complete (nothing is changed then).
  bool LoadFromStream(CByteStream& stream);
  // Writes the pending record of that number into the alarm table (UI
  // thread, data lock not held): a start appends a table record, an end or
  // an acknowledgement patches its time into the start's record. The data
  // lock is taken around what is read of the alarm and its object, never
  // around the storage.
  // Records made before it and still pending are written first, in the
  // order made.
  void WriteRecord(std::int32_t number, ICentreStorage& storage, CCriticalSection& dataLock);
  // Writes the records pending now, in the order made, at most maxRecords
  // (the main window's writing of records whose request could not be
  // posted): the number written.
  int WritePendingRecords(ICentreStorage& storage, CCriticalSection& dataLock, int maxRecords);

  // The print flag (property 11), kept and reported only.
  bool GetPrintFlag() const { return m_printFlag; }

private:
  // Takes the oldest pending record while one of that number is pending
  // (reached: it was that one); false when none of that number is.
  bool TakeOldestRecordThrough(std::int32_t number, CAlmRecord& out, bool& reached);
  // Writes a record taken from the pending array (data lock not held).
  void WriteTakenRecord(const CAlmRecord& record, ICentreStorage& storage, CCriticalSection& dataLock);
  // The table record of a start (data lock held).
  CByteArray RaisedRecordBytes(const CAlmRecord& record) const;
  // The alarm state of one group of bits.
  struct GroupState {
    std::uint32_t active = 0;
    bool acknowledged = true;
    std::int32_t counter = 0;
    std::uint32_t lastBits = 0;
    std::int32_t raiseCount = 0;
    std::int32_t raisedRecordId = -1;
  };

  static bool IsDeviationKind(std::uint32_t kind) { return (kind & 0x30u) != 0; }
  GroupState& GroupOf(std::uint32_t kind) { return IsDeviationKind(kind) ? m_deviation : m_limit; }
  const GroupState& GroupOf(std::uint32_t kind) const { return IsDeviationKind(kind) ? m_deviation : m_limit; }

  void UpdateCounter(GroupState& group, std::uint32_t bits) const;
  // Start and end of one bit; Start answers true when it made a record.
  bool Start(std::uint32_t kind, std::uint32_t seen);
  void End(std::uint32_t kind, std::uint32_t seen);
  void Announce(std::uint32_t kind, std::int32_t state);
  void QueueRecord(std::uint32_t kind, std::int32_t state);

  bool m_enabled = true;
  CStringArray m_kindTexts;
  mutable CCriticalSection m_recordLock;
  std::vector<CAlmRecord> m_pending;
  CString m_alarmName;
  std::int32_t m_dataId;
  CDataObj* m_owner = nullptr;
  std::int32_t m_alarmInfoId = -1;
  GroupState m_limit;
  GroupState m_deviation;
  std::int32_t m_threshold = 0;
  CString m_alarmText;
  std::int32_t m_recordFlag = 0;
  std::uint32_t m_kindBits = 0;
  std::int32_t m_alarmWord = 0;
  float m_lowLow = 0.0f;
  float m_low = 0.0f;
  float m_high = 0.0f;
  float m_highHigh = 0.0f;
  float m_base = 0.0f;
  float m_lowDeviation = 0.0f;
  float m_highDeviation = 0.0f;
  bool m_printFlag = false;
};
