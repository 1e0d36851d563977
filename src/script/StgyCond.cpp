/*
 * Evaluates two kinds of strategy condition, each loaded from a byte stream and then asked for 1
 * or 0. The data condition tries its value test first and its alarm test only if that has not
 * settled the answer; the expression condition reports a truth, its opposite or an edge. Event,
 * edge and some alarm tests compare with a state kept from the evaluation before, so evaluating
 * changes what the next call returns. When data access or the engine fails, the error is returned
 * and `result` stays untouched.
 */
#include "script/StgyCond.h"

#include "os/CString.h"
#include "script/ScriptValue.h"
#include "script/StgyDataAccess.h"
#include "script/StgyExpr.h"
#include "script/StgyStream.h"
#include "script/StrategyContext.h"

namespace {

constexpr std::int32_t kTypeInteger = 1;
constexpr std::int32_t kTypeFloat = 2;
constexpr std::int32_t kTypeString = 3;
constexpr std::int32_t kTypeEvent = 4;

// Example: value 5 against reference 7 gives kBelow, so the value test holds with selector 0 only.
std::int32_t ClassOf(float value, float reference) {
  if (value < reference) return CStgyConnData::kBelow;
  if (value == reference) return CStgyConnData::kEqual;
  return CStgyConnData::kAbove;
}

// The alarm bit that kinds 4 to 32 test (kind 4: any bit).
std::uint32_t BitsOfKind(std::int32_t kind) {
  // Kinds 5 to 8 run from the highest bit down to the lowest, while 16 and 32 are their own bits.
  // An unknown kind gives 0, a mask that can never match.
  switch (kind) {
    case 4: return 0xFFFFFFFFu;
    case 5: return 8;
    case 6: return 4;
    case 7: return 2;
    case 8: return 1;
    case 16: return 16;
    case 32: return 32;
    default: return 0;
  }
}

}  // namespace

// --- CStgyConnData -------------------------------------------------------------

void CStgyConnData::LoadFromStream(CByteStream& stream) {
  // The fields are read one after another with nothing to name them, so this order is the format.
  // The reserved one must be read too, or the alarm kind would receive its value.
  stgy::ReadBlock(stream, m_compare);
  m_dataId = stgy::ReadInt(stream);
  m_dataType = stgy::ReadInt(stream);
  m_selector = stgy::ReadInt(stream);
  m_valueTest = stgy::ReadInt(stream);
  m_thirdTest = stgy::ReadInt(stream);
  m_alarmTest = stgy::ReadInt(stream);
  m_reserved = stgy::ReadInt(stream);
  m_alarmKind = stgy::ReadInt(stream);
}

std::int32_t CStgyConnData::GetLastSeen() const {
  // Another thread may be evaluating this condition, so even a plain read takes the lock.
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lastSeen;
}

ScriptResult CStgyConnData::Evaluate(CStrategyRun& run, std::int32_t& result) {
  // A row without a data object always holds. So does one with all three tests off, provided its
  // alarm kind is not 0; with kind 0 it falls through to result 0.
  if (m_dataId == -1 || (m_valueTest == 0 && m_thirdTest == 0 && m_alarmTest == 0 && m_alarmKind != 0)) {
    result = 1;
    return SCRIPT_OK;
  }
  if (m_valueTest != 0) {
    bool holds = false;
    bool done = false;
    const ScriptResult r = ValueTest(run, holds, done);
    if (r != SCRIPT_OK) return r;
    // A failed value test still leaves the alarm test its chance. Only `done`, set for event
    // objects, makes a failure final.
    if (holds || done) {
      result = holds ? 1 : 0;
      return SCRIPT_OK;
    }
  }
  if (m_alarmTest != 0) {
    bool holds = false;
    const ScriptResult r = AlarmTest(run.Data(), holds);
    if (r != SCRIPT_OK) return r;
    if (holds) {
      result = 1;
      return SCRIPT_OK;
    }
  }
  result = 0;
  return SCRIPT_OK;
}

ScriptResult CStgyConnData::ValueTest(CStrategyRun& run, bool& holds, bool& done) {
  IStgyDataAccess& data = run.Data();
  std::int32_t valueClass = kBelow;
  switch (m_dataType) {
    case kTypeInteger:
    case kTypeFloat: {
      float reference = 1.0f;
      ScriptResult r = stgy::EvalFloat(run.Engine(), m_compare, reference);
      if (r != SCRIPT_OK) return r;
      float value = 0.0f;
      if (m_dataType == kTypeInteger) {
        // The reference is a float, so an integer is converted and both types share one
        // comparison.
        std::int32_t i = 0;
        r = data.GetIntValue(m_dataId, i);
        value = static_cast<float>(i);
      } else {
        r = data.GetFloatValue(m_dataId, value);
      }
      if (r != SCRIPT_OK) return r;
      valueClass = ClassOf(value, reference);
      break;
    }
    case kTypeString: {
      CString reference;
      ScriptResult r = stgy::EvalText(run.Engine(), m_compare, reference);
      if (r != SCRIPT_OK) return r;
      CString value;
      r = data.GetStringValue(m_dataId, value);
      if (r != SCRIPT_OK) return r;
      // Case is ignored: "Run" against "RUN" gives order 0 and so kEqual.
      const int order = value.CompareNoCase(reference);
      valueClass = order < 0 ? kBelow : (order == 0 ? kEqual : kAbove);
      break;
    }
    case kTypeEvent: {
      CString text;
      std::int32_t counter = 0;
      const ScriptResult r = data.GetEventValue(m_dataId, text, counter);
      if (r != SCRIPT_OK) return r;
      std::lock_guard<std::mutex> guard(m_lock);
      // The first evaluation only notes the counter, because m_lastSeen starts at -1: counters 7,
      // 7, 8 give 0, 0, 1. Comparing and storing under one lock lets just one of several threads
      // report the same change.
      holds = m_lastSeen != -1 && counter != m_lastSeen;
      m_lastSeen = counter;
      done = true;
      return SCRIPT_OK;
    }
    default: break;
  }
  holds = valueClass == m_selector;
  return SCRIPT_OK;
}

ScriptResult CStgyConnData::AlarmTest(IStgyDataAccess& data, bool& holds) {
  std::uint32_t bits = 0;
  ScriptResult r = data.GetAlarmBits(m_dataId, bits);
  if (r != SCRIPT_OK) return r;
  // Kinds 1 and 3 call data access with this lock held. The mutex is not recursive, so those calls
  // must not come back to this condition.
  std::lock_guard<std::mutex> guard(m_lock);
  switch (m_alarmKind) {
    case 1: {
      if (bits == 0) break;
      std::int32_t count = 0;
      r = data.GetAlarmCount(m_dataId, count);
      if (r != SCRIPT_OK) return r;
      // Unlike the event test, the initial -1 counts as a difference, so an alarm already active
      // at the first evaluation holds at once. Counts 3, 3, 4 give 1, 0, 1.
      if (count != m_lastSeen) {
        m_lastSeen = count;
        holds = true;
      }
      break;
    }
    case 2:
      // Holds once when the alarms clear after being seen active. Bits 0, 4, 4, 0, 0 give 0, 0, 0,
      // 1, 0; the first 0 does not hold, as no alarm was seen before it.
      if (bits != 0) {
        m_lastSeen = 1;
      } else if (m_lastSeen == 1) {
        m_lastSeen = 0;
        holds = true;
      }
      break;
    case 3: {
      std::int32_t acked = 0;
      r = data.GetAlarmAcked(m_dataId, acked);
      if (r != SCRIPT_OK) return r;
      // Holds once when the flag falls from 1 to 0. A flag that is 0 from the start does not hold.
      if (acked == 1) {
        m_lastSeen = 1;
      } else if (acked == 0 && m_lastSeen == 1) {
        m_lastSeen = 0;
        holds = true;
      }
      break;
    }
    // These kinds test a level and leave m_lastSeen alone, so they hold at every evaluation while
    // the bit is set. Bits 12 with kind 6 give 12 & 4 = 4, which holds; kind 8 gives 12 & 1 = 0.
    default: holds = (bits & BitsOfKind(m_alarmKind)) != 0; break;
  }
  return SCRIPT_OK;
}

// --- CStgyConnIF ---------------------------------------------------------------

void CStgyConnIF::LoadFromStream(CByteStream& stream) {
  m_mode = stgy::ReadInt(stream);
  stgy::ReadBlock(stream, m_expression);
}

ScriptResult CStgyConnIF::Evaluate(CStrategyRun& run, std::int32_t& result) {
  float value = 1.0f;
  const ScriptResult r = stgy::EvalFloat(run.Engine(), m_expression, value);
  if (r != SCRIPT_OK) return r;
  // Truncation makes 0.9 and -0.9 false, but -1.5 true. An empty expression counts as 1.0 and is
  // therefore true.
  const std::int32_t truth = TruncToInt32(value) != 0 ? 1 : 0;
  switch (m_mode) {
    case kTrue: result = truth; break;
    case kFalse: result = 1 - truth; break;
    case kRising:
    case kFalling: {
      std::lock_guard<std::mutex> guard(m_lock);
      // The initial -1 matches neither start value, so the first evaluation never reports an edge.
      // With kRising, truths 0, 1, 1 give 0, 1, 0.
      const std::int32_t from = m_mode == kRising ? 0 : 1;
      result = (m_lastTruth == from && truth == 1 - from) ? 1 : 0;
      m_lastTruth = truth;
      break;
    }
    default: result = 0; break;
  }
  return SCRIPT_OK;
}
