/*
 * Decides when the alarms of one data object start, end and are acknowledged, and passes each
 * transition on. EvalInt and EvalFloat turn the current value into a set of seen kind bits, let
 * UpdateCounter count repeats, and then try End before Start. A transition is announced to the
 * data centre as an event and, when recording is on, stored as a numbered record in m_pending,
 * with only the number and data id posted to the main window. Limit and deviation kinds have
 * separate group states, so they count and are acknowledged independently. m_recordLock guards the
 * pending records; the evaluation methods take no lock themselves.
 */
#include "rtdb/AlmInfo.h"

#include "common/MainWindowMessages.h"
#include "rtdb/AlmEvent.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/MainWindowPost.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/RunClock.h"
#include "rtdb/ValueText.h"

using namespace rtdb;

namespace {

// Any argument type other than integer uses the float, a text argument included.
float NumberArg(float f, std::int32_t i, std::int32_t argType) {
  return argType == kArgInteger ? static_cast<float>(i) : f;
}

std::int32_t IntegerArg(float f, std::int32_t i, std::int32_t argType) {
  return argType == kArgInteger ? i : TruncateToInt(f);
}

// The float is tested without truncation, so 0.4 counts as true here although IntegerArg would
// turn it into 0.
bool FlagArg(float f, std::int32_t i, std::int32_t argType) {
  return argType == kArgInteger ? i != 0 : f != 0.0f;
}

// Fills both number forms, so a caller may read either one; argType tells which is the original.
void FillNumber(float& f, std::int32_t& i, std::int32_t& argType, std::int32_t value) {
  f = static_cast<float>(value);
  i = value;
  argType = kArgInteger;
}

// The integer form loses the fraction: 2.9 is also handed out as 2, with argType naming the float
// as the exact value.
void FillFloat(float& f, std::int32_t& i, std::int32_t& argType, float value) {
  f = value;
  i = TruncateToInt(value);
  argType = kArgFloat;
}

// The kind bit watched through properties 19 to 24.
std::uint32_t WatchedKindOfProperty(int property) {
  switch (property) {
    case kPropWatchHighHigh: return kAlarmHighHigh;
    case kPropWatchHigh: return kAlarmHigh;
    case kPropWatchLow: return kAlarmLow;
    case kPropWatchLowLow: return kAlarmLowLow;
    case kPropWatchHighDeviation: return kAlarmHighDeviation;
    case kPropWatchLowDeviation: return kAlarmLowDeviation;
    default: return 0;
  }
}

// Kind bit and kind-text index, in the order descriptions are looked up.
struct KindText {
  // One bit of a kind, tested with a mask by DescribeKind.
  std::uint32_t kind;
  int index;
};
// The index is a position in m_kindTexts and is independent of the row order. Row order decides
// which text wins when several bits are set: change together with falling change gets text 10, not
// 8.
constexpr KindText kKindTextOrder[] = {
    {kAlarmLowLow, 0},         {kAlarmLow, 1},          {kAlarmHigh, 2},     {kAlarmHighHigh, 3},
    {kAlarmLowDeviation, 4},   {kAlarmHighDeviation, 5}, {kAlarmSwitchOn, 7}, {kAlarmSwitchOff, 6},
    {kAlarmChange, 10},        {kAlarmFallingChange, 8}, {kAlarmRisingChange, 9},
};

}  // namespace

CAlmInfo::CAlmInfo(std::int32_t dataId) : m_dataId(dataId) {}

void CAlmInfo::Attach(CDataObj* owner, const CString& alarmName, std::int32_t dataId) {
  m_owner = owner;
  m_alarmName = alarmName;
  m_dataId = dataId;
}

void CAlmInfo::SetLimits(float lowLow, float low, float high, float highHigh) {
  m_lowLow = lowLow;
  m_low = low;
  m_high = high;
  m_highHigh = highHigh;
}

void CAlmInfo::SetDeviations(float low, float high) {
  m_lowDeviation = low;
  m_highDeviation = high;
}

float CAlmInfo::GetLimit(int selector) const {
  switch (selector) {
    case 0: return m_lowLow;
    case 1: return m_low;
    case 2: return m_high;
    case 3: return m_highHigh;
    case 4: return m_base;
    case 5: return m_lowDeviation;
    case 6: return m_highDeviation;
    default: return 0.0f;
  }
}

// The table follows the selector order of GetLimit, so both must be changed together. A selector
// outside the table gives -1.
int CAlmInfo::LimitProperty(int selector) {
  static constexpr int kProperties[kSelectorCount] = {
      kPropLowLowLimit, kPropLowLimit,      kPropHighLimit,     kPropHighHighLimit,
      kPropBaseValue,   kPropLowDeviation,  kPropHighDeviation,
  };
  return selector >= 0 && selector < kSelectorCount ? kProperties[selector] : -1;
}

// Reads one property into the argument that suits its type. Outputs a case does not fill keep the
// caller's values: the alarm text leaves both numbers alone, and an unknown property changes
// nothing, argType included.
void CAlmInfo::GetProperty(int property, float& f, std::int32_t& i, CString& text, std::int32_t& argType) const {
  switch (property) {
    case kPropAlarmEnabled: FillNumber(f, i, argType, m_enabled ? 1 : 0); break;
    case kPropAlarmRecordFlag: FillNumber(f, i, argType, m_recordFlag != 0 ? 1 : 0); break;
    case kPropAlarmPrintFlag:
      FillNumber(f, i, argType, m_printFlag ? 1 : 0);
      text.Empty();
      break;
    case kPropHighHighLimit: FillFloat(f, i, argType, m_highHigh); break;
    case kPropHighLimit: FillFloat(f, i, argType, m_high); break;
    case kPropLowLimit: FillFloat(f, i, argType, m_low); break;
    case kPropLowLowLimit: FillFloat(f, i, argType, m_lowLow); break;
    case kPropBaseValue: FillFloat(f, i, argType, m_base); break;
    case kPropHighDeviation: FillFloat(f, i, argType, m_highDeviation); break;
    case kPropLowDeviation: FillFloat(f, i, argType, m_lowDeviation); break;
    case kPropWatchHighHigh:
    case kPropWatchHigh:
    case kPropWatchLow:
    case kPropWatchLowLow:
    case kPropWatchHighDeviation:
    case kPropWatchLowDeviation:
      FillNumber(f, i, argType, (m_kindBits & WatchedKindOfProperty(property)) != 0 ? 1 : 0);
      break;
    case kPropAlarmText:
      text = m_alarmText;
      argType = kArgText;
      break;
    case kPropThreshold: FillNumber(f, i, argType, m_threshold); break;
    case kPropAlarmWord: FillNumber(f, i, argType, m_alarmWord); break;
    // The two groups keep their active bits apart; outside they appear as one combined set.
    case kPropActiveBits:
      FillNumber(f, i, argType, static_cast<std::int32_t>(m_limit.active | m_deviation.active));
      break;
    case kPropKindBits: FillNumber(f, i, argType, static_cast<std::int32_t>(m_kindBits)); break;
    default: break;
  }
}

// Stores one property and returns the bit that marks what was changed. The bit comes back even
// when the new value equals the old one. A result of 0 means either the enabled flag, which has no
// bit, or a property that cannot be set here, such as the active bits.
std::uint32_t CAlmInfo::SetProperty(int property, float f, std::int32_t i, const CString& text,
                                    std::int32_t argType) {
  switch (property) {
    case kPropAlarmEnabled: m_enabled = FlagArg(f, i, argType); return 0;
    case kPropAlarmRecordFlag: m_recordFlag = FlagArg(f, i, argType) ? 1 : 0; return 0x20;
    case kPropAlarmPrintFlag: m_printFlag = FlagArg(f, i, argType); return 0x40;
    case kPropHighHighLimit: m_highHigh = NumberArg(f, i, argType); return 0x80;
    case kPropHighLimit: m_high = NumberArg(f, i, argType); return 0x100;
    case kPropLowLimit: m_low = NumberArg(f, i, argType); return 0x200;
    case kPropLowLowLimit: m_lowLow = NumberArg(f, i, argType); return 0x400;
    case kPropBaseValue: m_base = NumberArg(f, i, argType); return 0x800;
    case kPropHighDeviation: m_highDeviation = NumberArg(f, i, argType); return 0x1000;
    case kPropLowDeviation: m_lowDeviation = NumberArg(f, i, argType); return 0x2000;
    case kPropWatchHighHigh:
    case kPropWatchHigh:
    case kPropWatchLow:
    case kPropWatchLowLow:
    case kPropWatchHighDeviation:
    case kPropWatchLowDeviation: {
      // One bit is switched and the others stay, so the six watch properties can be set in any
      // order.
      const std::uint32_t bit = WatchedKindOfProperty(property);
      if (FlagArg(f, i, argType))
        m_kindBits |= bit;
      else
        m_kindBits &= ~bit;
      return kChangeAlarmKinds;
    }
    case kPropAlarmText: m_alarmText = text; return 0x4000;
    case kPropThreshold: m_threshold = IntegerArg(f, i, argType); return 0x8000;
    case kPropAlarmWord: m_alarmWord = IntegerArg(f, i, argType); return 0x10000;
    default: return 0;
  }
}

// --- Evaluation ------------------------------------------------------------

void CAlmInfo::UpdateCounter(GroupState& group, std::uint32_t bits) const {
  if (m_threshold <= 0) return;
  if (bits == 0) {
    if (group.counter > 0) group.counter = 0;
    // Stops the descent just past the threshold, at -5 for a threshold of 3, so a long quiet time
    // cannot overflow the counter.
    if (group.counter >= -1 - m_threshold) --group.counter;
  } else {
    if (group.counter < 0) group.counter = 0;
    if (bits == group.lastBits) {
      if (group.counter <= m_threshold + 1) ++group.counter;
    } else {
      group.lastBits = bits;
      // A different set of bits begins its own count, so going from high to high-high needs the
      // full number of sightings again.
      group.counter = 1;
    }
  }
}

void CAlmInfo::EvalInt() {
  if (!m_enabled || m_owner == nullptr) return;
  const std::int32_t value = m_owner->IntValue();
  const std::int32_t previous = m_owner->PreviousIntValue();
  std::uint32_t seen = 0;
  if ((m_kindBits & (kAlarmSwitchOff | kAlarmSwitchOn)) != 0) {
    // The truncated base value picks the alarming state: base 0 alarms on value 0, base 1 on any
    // nonzero value, and another base on neither.
    const std::int32_t code = TruncateToInt(m_base);
    if (code == 0 && value == 0)
      seen = kAlarmSwitchOff;
    else if (code == 1 && value != 0)
      seen = kAlarmSwitchOn;
  }
  const bool changed = value != previous;
  // The previous value alone gives the direction: 0 to 1 is rising, 1 to 0 is falling. The bits
  // add up, so a rise with both kinds watched is seen as change and rising change.
  if ((m_kindBits & kAlarmChange) != 0 && changed) seen |= kAlarmChange;
  if ((m_kindBits & kAlarmFallingChange) != 0 && changed && previous != 0) seen |= kAlarmFallingChange;
  if ((m_kindBits & kAlarmRisingChange) != 0 && changed && previous == 0) seen |= kAlarmRisingChange;
  // Must follow the comparisons above, which need the old value. It runs even when no change kind
  // is watched, so one switched on later compares with the latest value.
  m_owner->SetPreviousIntValue(value);

  UpdateCounter(m_limit, seen & kLimitGroupBits);

  if (m_limit.active != (seen & kIntegerAlarmBits)) {
    // Ends come before starts, so a switch from one kind to another is reported as the old alarm's
    // end followed by the new one's start.
    End(kAlarmSwitchOff, seen);
    End(kAlarmSwitchOn, seen);
    End(kAlarmFallingChange, seen);
    End(kAlarmRisingChange, seen);
  }
  // Compared afresh because the ends above may have cleared bits; if an ended alarm was the only
  // difference, nothing is left to start.
  if (m_limit.active != (seen & kIntegerAlarmBits)) {
    Start(kAlarmSwitchOff, seen);
    Start(kAlarmSwitchOn, seen);
    // A change alarm that went to the alarm table is over at once, so that
    // the next change can start it again.
    if (Start(kAlarmChange, seen)) m_limit.active = 0;
    Start(kAlarmFallingChange, seen);
    Start(kAlarmRisingChange, seen);
  }
}

void CAlmInfo::EvalFloat() {
  if (!m_enabled || m_kindBits == 0 || m_owner == nullptr) return;
  const float v = m_owner->FloatValue();
  // Only a group that watches a kind, has an alarm active or counts
  // occurrences can change on a new value; the part of the other is left out
  // (it would see no bit, count nothing and start or end nothing).
  const bool counting = m_threshold > 0;
  const bool limitPart = (m_kindBits & kFloatLimitBits) != 0 || m_limit.active != 0 || counting;
  const bool deviationPart = (m_kindBits & kDeviationGroupBits) != 0 || m_deviation.active != 0 || counting;
  std::uint32_t seen = 0;
  if (limitPart) {
    // The outer limit is tested before the inner one, so at most one limit kind is seen. With high
    // 80 and high-high 90, a value of 95 is high-high only, but it counts as high when high-high
    // is not watched.
    if ((m_kindBits & kAlarmHighHigh) != 0 && v >= m_highHigh)
      seen = kAlarmHighHigh;
    else if ((m_kindBits & kAlarmHigh) != 0 && v >= m_high)
      seen = kAlarmHigh;
    else if ((m_kindBits & kAlarmLowLow) != 0 && v <= m_lowLow)
      seen = kAlarmLowLow;
    else if ((m_kindBits & kAlarmLow) != 0 && v <= m_low)
      seen = kAlarmLow;
  }
  if (deviationPart) {
    // Deviations are distances from the base value: base 50 with low 5 and high 10 alarms at 45
    // and below or 60 and above. This bit is added to the limit bit, so one value can be seen in
    // both groups.
    if ((m_kindBits & kAlarmLowDeviation) != 0 && v <= m_base - m_lowDeviation)
      seen |= kAlarmLowDeviation;
    else if ((m_kindBits & kAlarmHighDeviation) != 0 && v >= m_base + m_highDeviation)
      seen |= kAlarmHighDeviation;
  }

  // Counting comes before End and Start because both compare the counter with the threshold, and
  // the present evaluation has to be included.
  if (limitPart) UpdateCounter(m_limit, seen & kLimitGroupBits);
  if (deviationPart) UpdateCounter(m_deviation, seen & kDeviationGroupBits);

  if (limitPart && m_limit.active != (seen & kFloatLimitBits)) {
    End(kAlarmLowLow, seen);
    End(kAlarmLow, seen);
    End(kAlarmHigh, seen);
    End(kAlarmHighHigh, seen);
  }
  if (deviationPart && m_deviation.active != (seen & kDeviationGroupBits)) {
    End(kAlarmHighDeviation, seen);
    End(kAlarmLowDeviation, seen);
  }
  if (limitPart && m_limit.active != (seen & kFloatLimitBits)) {
    Start(kAlarmLowLow, seen);
    Start(kAlarmLow, seen);
    Start(kAlarmHigh, seen);
    Start(kAlarmHighHigh, seen);
  }
  if (deviationPart && m_deviation.active != (seen & kDeviationGroupBits)) {
    Start(kAlarmHighDeviation, seen);
    Start(kAlarmLowDeviation, seen);
  }
}

// An event has no lasting state and no end. Clearing the active bits first keeps Start from
// rejecting a new event because the previous one is still marked active.
void CAlmInfo::EvalEvent() {
  if (!m_enabled || m_owner == nullptr) return;
  m_limit.active = 0;
  Start(kAlarmEvent, kAlarmEvent);
}

// Acknowledges a whole group at once: all its active bits go into one event and one record. The
// group's flag prevents a second acknowledgement until Start raises another alarm in that group
// and clears it.
void CAlmInfo::Acknowledge() {
  if (m_owner == nullptr || (m_limit.active == 0 && m_deviation.active == 0)) return;
  const std::uint32_t limitBits = m_limit.active & kFloatLimitBits;
  if (limitBits != 0 && !m_limit.acknowledged) {
    m_limit.acknowledged = true;
    Announce(limitBits, kAlarmAcknowledged);
    QueueRecord(limitBits, kAlarmAcknowledged);
  }
  const std::uint32_t integerBits = m_limit.active & kIntegerAlarmBits;
  if (integerBits != 0 && !m_limit.acknowledged) {
    m_limit.acknowledged = true;
    Announce(integerBits, kAlarmAcknowledged);
    QueueRecord(integerBits, kAlarmAcknowledged);
  }
  const std::uint32_t deviationBits = m_deviation.active;
  if (deviationBits != 0 && !m_deviation.acknowledged) {
    m_deviation.acknowledged = true;
    Announce(deviationBits, kAlarmAcknowledged);
    QueueRecord(deviationBits, kAlarmAcknowledged);
  }
}

// Raises the kind if it is seen, not yet active and, with a threshold, counted often enough. The
// result tells whether a record was queued, not whether the alarm was raised: with recording off
// the alarm becomes active and the answer is still false.
bool CAlmInfo::Start(std::uint32_t kind, std::uint32_t seen) {
  GroupState& group = GroupOf(kind);
  if ((seen & kind) == 0 || (group.active & kind) != 0) return false;
  if (m_threshold > 0 && group.counter < m_threshold) return false;
  Announce(kind, kAlarmRaised);
  // Raised before QueueRecord, because MakeRecord copies the count into the record as its raise
  // number.
  ++group.raiseCount;
  group.acknowledged = false;
  group.active |= kind;
  if (m_recordFlag == 0) return false;
  QueueRecord(kind, kAlarmRaised);
  return true;
}

// The counterpart of Start: the kind must be active and no longer seen, and with a threshold of 3
// the counter must have come down to -3. Without a threshold the first evaluation that misses the
// kind ends it.
void CAlmInfo::End(std::uint32_t kind, std::uint32_t seen) {
  GroupState& group = GroupOf(kind);
  if ((seen & kind) != 0 || (group.active & kind) == 0) return;
  if (m_threshold > 0 && group.counter > -m_threshold) return;
  Announce(kind, kAlarmEnded);
  group.active &= ~kind;
  QueueRecord(kind, kAlarmEnded);
}

// Builds the event from the owner's present value and hands it to the data centre, if there is
// one. The owner must not be null; the evaluation methods and Acknowledge check this before they
// get here.
void CAlmInfo::Announce(std::uint32_t kind, std::int32_t state) {
  CAlmEvent event;
  event.dataId = m_dataId;
  event.dataType = m_owner->GetType();
  GetRunClock(event.time, event.milliseconds);
  event.alarmName = m_alarmName;
  event.description = DescribeKind(kind);
  event.kind = kind;
  event.state = state;
  // Only the fields of the owner's own type are filled; the others keep the defaults of a new
  // event.
  switch (event.dataType) {
    case kTypeInteger:
      event.intValue = m_owner->IntValue();
      event.intLimit = TruncateToInt(m_base);
      break;
    case kTypeFloat:
      event.floatValue = m_owner->FloatValue();
      event.floatLimit = LimitOfKind(kind);
      event.base = m_base;
      break;
    case kTypeEvent:
      if (const CString* text = m_owner->ValueText()) event.valueText = *text;
      break;
    default: break;
  }
  if (CCenterData* center = m_owner->GetCenter()) center->AnnounceAlarmEvent(event);
}

void CAlmInfo::QueueRecord(std::uint32_t kind, std::int32_t state) {
  // End and Acknowledge call this without looking at the flag themselves, so this test is what
  // keeps their records out when recording is off.
  if (m_recordFlag == 0) return;
  const std::int32_t number = MakeRecord(kind, state);
  // The record is already in m_pending when the message goes out, so the receiver can find it by
  // number. The cast through 32 unsigned bits keeps a negative id from being sign-extended in a
  // 64-bit WPARAM.
  if (PostToMainWindow(WMU_ALARM_RECORD, static_cast<WPARAM>(static_cast<std::uint32_t>(m_dataId)),
                       static_cast<LPARAM>(number)))
    return;
  // The main window's queue is full (or there is none): the record waits
  // here until the main window writes what its requests did not bring.
  if (m_owner != nullptr && m_owner->GetCenter() != nullptr) m_owner->GetCenter()->NoteUnpostedAlarmRecord(m_dataId);
}

// --- State -----------------------------------------------------------------

void CAlmInfo::SetActiveAlarms(std::uint32_t bits) {
  m_limit.active = bits & kLimitGroupBits;
  m_deviation.active = bits & kDeviationGroupBits;
}

bool CAlmInfo::Enable(bool enabled) {
  const bool previous = m_enabled;
  m_enabled = enabled;
  // Only the step from enabled to disabled resets anything. The limit group's active bits go
  // without an ended event or record, and the cleared counters make a threshold count from the
  // beginning after enabling again.
  if (previous && !enabled) {
    m_limit.active = 0;
    m_limit.counter = 0;
    m_deviation.counter = 0;
    m_limit.lastBits = 0;
    m_deviation.lastBits = 0;
  }
  return previous;
}

std::int32_t CAlmInfo::GetAlarmCount() const {
  // A group counts only while it has an active alarm: 4 limit raises and 2 deviation raises give 4
  // when only a limit alarm is active.
  return (m_limit.active != 0 ? m_limit.raiseCount : 0) + (m_deviation.active != 0 ? m_deviation.raiseCount : 0);
}

// Returns the first non-empty text among the kinds that are set, in table order. If none is found,
// a nonzero kind falls back to the general alarm text, but an empty text table gives an empty
// string at once.
CString CAlmInfo::DescribeKind(std::uint32_t kind) const {
  if (m_kindTexts.IsEmpty()) return CString();
  for (const KindText& entry : kKindTextOrder) {
    // The text table may be shorter than the indices, so the bound is checked before the access
    // below.
    if ((kind & entry.kind) == 0 || entry.index >= m_kindTexts.GetSize()) continue;
    const CString& text = m_kindTexts[entry.index];
    if (!text.IsEmpty()) return text;
  }
  return kind != 0 ? m_alarmText : CString();
}

float CAlmInfo::LimitOfKind(std::uint32_t kind) const {
  // The whole value is compared, so kind has to be a single bit to find its limit; deviations give
  // the distance, not the resulting bound.
  switch (kind) {
    case kAlarmLowLow: return m_lowLow;
    case kAlarmLow: return m_low;
    case kAlarmHigh: return m_high;
    case kAlarmHighHigh: return m_highHigh;
    case kAlarmLowDeviation: return m_lowDeviation;
    case kAlarmHighDeviation: return m_highDeviation;
    case kAlarmBase: return m_base;
    default: return 0.0f;
  }
}

// --- Pending records -------------------------------------------------------

std::int32_t CAlmInfo::MakeRecord(std::uint32_t kind, std::int32_t state) {
  CSingleLock guard(&m_recordLock, TRUE);
  // The smallest number from 1 upward that no pending record uses.
  std::int32_t number = 1;
  // Each collision raises the number and restarts the scan, since the records are not sorted by
  // number. Pending 4, 1 and 2 give 3. A number is free again once its record is taken.
  for (bool taken = true; taken; ) {
    taken = false;
    for (const CAlmRecord& r : m_pending) {
      if (r.number == number) {
        taken = true;
        ++number;
        break;
      }
    }
  }
  CAlmRecord record;
  record.number = number;
  record.kind = kind;
  record.state = state;
  // The record reads the clock itself, so its time can be slightly later than that of the event
  // announced before it.
  GetRunClock(record.time, record.milliseconds);
  GroupState& group = GroupOf(kind);
  if (state == kAlarmRaised) {
    if (m_owner != nullptr) {
      if (m_owner->GetType() == kTypeInteger) record.intValue = m_owner->IntValue();
      if (m_owner->GetType() == kTypeFloat) record.floatValue = m_owner->FloatValue();
    }
    record.linkedRecord = -1;
    // Forgets the previous raise, so an end or acknowledgement made before a new id is known links
    // to -1 and not to the older alarm's record.
    group.raisedRecordId = -1;
  } else {
    record.linkedRecord = group.raisedRecordId;
  }
  record.raiseNumber = group.raiseCount;
  // Appending keeps the list in order of creation, which TakeOldestRecordThrough relies on.
  m_pending.push_back(record);
  return number;
}

// Removes the record it hands out, so a second request for the same number finds nothing and
// leaves out untouched.
bool CAlmInfo::TakeRecord(std::int32_t number, CAlmRecord& out) {
  CSingleLock guard(&m_recordLock, TRUE);
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
    if (it->number == number) {
      out = *it;
      m_pending.erase(it);
      return true;
    }
  }
  return false;
}

// Takes the oldest record, provided the numbered one is still pending, and sets reached when that
// was the one. Repeated calls thus deliver records in order of creation: with 3, 1, 2 pending and
// number 1 asked for, the first call gives 3 and the second gives 1 with reached true.
bool CAlmInfo::TakeOldestRecordThrough(std::int32_t number, CAlmRecord& out, bool& reached) {
  CSingleLock guard(&m_recordLock, TRUE);
  bool pending = false;
  for (const CAlmRecord& r : m_pending) pending = pending || r.number == number;
  // The numbered record may have been taken already; then nothing is removed, and out and reached
  // keep their values.
  if (!pending) return false;
  out = m_pending.front();
  m_pending.erase(m_pending.begin());
  reached = out.number == number;
  return true;
}

int CAlmInfo::GetPendingRecordCount() const {
  CSingleLock guard(&m_recordLock, TRUE);
  return static_cast<int>(m_pending.size());
}

std::int32_t CAlmInfo::GetRaisedRecordId(std::uint32_t kind) const { return GroupOf(kind).raisedRecordId; }
