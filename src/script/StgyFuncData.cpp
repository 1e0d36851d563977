/*
 * Carries out the data action of a strategy row on one data object: assign or copy its value,
 * queue a save, acknowledge its alarms, set or read out its limits. Execute takes the steps in
 * this order, each behind its own loaded switch, so a save is requested after the new value is
 * set. An error that a step returns ends the action, and steps already done are not undone. A byte
 * block serves as a compiled expression when a value goes into the object, and as a 4-byte target
 * id when one goes out to another object.
 */
#include "script/StgyFuncData.h"

#include <cstring>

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

// An event text of this length or less carries no stamp of its own and is
// not copied.
constexpr int kEventStampLength = 16;

// The limits in the order they are processed: mask bit, slot, limit selector.
struct LimitStep {
  std::int32_t bit;
  int slot;
  std::int32_t selector;
};
// Slot and selector are not interchangeable: bit 64 pairs slot 6 with selector 4, and bit 32 pairs
// slot 4 with selector 6. The base (selector 4) comes before the two deviations.
constexpr LimitStep kLimitOrder[] = {
    {1, 0, 0}, {2, 1, 1}, {4, 2, 2}, {8, 3, 3}, {64, 6, 4}, {16, 5, 5}, {32, 4, 6},
};

// The target id a 4-byte block holds; -1 when the block is not 4 bytes or
// the id is outside 0 to 40,000.
std::int32_t TargetOf(const CByteArray& block) {
  // The size is checked first because the copy below reads four bytes. Id 40,000 still passes;
  // 40,001 gives -1.
  if (block.GetSize() != 4) return -1;
  std::int32_t id = 0;
  std::memcpy(&id, block.GetData(), 4);
  if (id < 0 || id > CStgyFuncData::kMaxTargetId) return -1;
  return id;
}

}  // namespace

void CStgyFuncData::LoadFromStream(CByteStream& stream) {
  stgy::ReadBlock(stream, m_value);
  stgy::ReadBlock(stream, m_second);
  // Limits and modes are loaded in slot order, which is not the order in which kLimitOrder
  // processes them.
  for (CByteArray& limit : m_limits) stgy::ReadBlock(stream, limit);
  m_dataId = stgy::ReadInt(stream);
  m_dataType = stgy::ReadInt(stream);
  m_indirect = stgy::ReadInt(stream);
  m_assign = stgy::ReadInt(stream);
  m_reserved = stgy::ReadInt(stream);
  m_save = stgy::ReadInt(stream);
  m_acknowledge = stgy::ReadInt(stream);
  m_limitMask = stgy::ReadInt(stream);
  for (std::int32_t& mode : m_limitModes) mode = stgy::ReadInt(stream);
}

ScriptResult CStgyFuncData::Execute(CStrategyRun& run, std::int32_t& continueFlag) {
  // Set before the first return, so it is 1 on every path, errors included.
  continueFlag = 1;
  if (m_dataId < 0) return SCRIPT_OK;
  IStgyDataAccess& data = run.Data();
  if (m_assign != 0) {
    const ScriptResult r = Assign(run);
    if (r != SCRIPT_OK) return r;
  }
  if (m_save != 0) {
    std::int32_t type = 0;
    // The type itself is not used; the lookup serves to stop at an id that the data access
    // refuses.
    const ScriptResult r = data.GetTypeById(m_dataId, type);
    if (r != SCRIPT_OK) return r;
    data.SaveData(m_dataId);
  }
  if (m_acknowledge != 0) {
    const ScriptResult r = data.AckAlarm(m_dataId);
    if (r != SCRIPT_OK) return r;
  }
  if (m_limitMask != 0) return ApplyLimits(run);
  return SCRIPT_OK;
}

ScriptResult CStgyFuncData::Assign(CStrategyRun& run) {
  // Direct assignment writes the value of the expression into m_dataId. Indirect assignment turns
  // the direction round: m_dataId is the source and m_value holds the id of the target. Without a
  // usable target nothing is copied, and that is no error.
  if (m_indirect == 0) return AssignDirect(run);
  const std::int32_t target = TargetOf(m_value);
  if (target < 0) return SCRIPT_OK;
  return CopyTo(run.Data(), target);
}

ScriptResult CStgyFuncData::AssignDirect(CStrategyRun& run) {
  IStgyDataAccess& data = run.Data();
  switch (m_dataType) {
    case kTypeInteger:
    case kTypeFloat: {
      float value = 1.0f;
      const ScriptResult r = stgy::EvalFloat(run.Engine(), m_value, value);
      if (r != SCRIPT_OK) return r;
      // An integer object takes the truncated value: 2.9 sets 2 and -2.9 sets -2.
      return m_dataType == kTypeInteger ? data.SetIntValue(m_dataId, TruncToInt32(value))
                                        : data.SetFloatValue(m_dataId, value);
    }
    case kTypeString:
    case kTypeEvent: {
      CString text;
      const ScriptResult r = stgy::EvalText(run.Engine(), m_value, text);
      if (r != SCRIPT_OK) return r;
      // Stamp 0 stores the event text as evaluated, without a time stamp in front.
      return m_dataType == kTypeString ? data.SetStringValue(m_dataId, text)
                                       : data.SetEventValue(m_dataId, text, 0);
    }
    default: return SCRIPT_OK;
  }
}

ScriptResult CStgyFuncData::CopyTo(IStgyDataAccess& data, std::int32_t target) {
  switch (m_dataType) {
    case kTypeInteger:
    case kTypeFloat: {
      std::int32_t i = 0;
      float f = 0.0f;
      ScriptResult r = m_dataType == kTypeInteger ? data.GetIntValue(m_dataId, i) : data.GetFloatValue(m_dataId, f);
      if (r != SCRIPT_OK) return r;
      std::int32_t targetType = 0;
      r = data.GetTypeById(target, targetType);
      if (r != SCRIPT_OK) return r;
      // The target's type decides the conversion: a float 3.7 reaches an integer target as 3, an
      // integer 3 reaches a float target as 3.0. A target of another type is left alone, with
      // success.
      if (targetType == kTypeFloat) return data.SetFloatValue(target, m_dataType == kTypeInteger ? static_cast<float>(i) : f);
      if (targetType == kTypeInteger) return data.SetIntValue(target, m_dataType == kTypeInteger ? i : TruncToInt32(f));
      return SCRIPT_OK;
    }
    case kTypeString: {
      CString text;
      const ScriptResult r = data.GetStringValue(m_dataId, text);
      if (r != SCRIPT_OK) return r;
      // The target's type is not looked up here, unlike for numbers; whatever the set returns
      // becomes the result.
      return data.SetStringValue(target, text);
    }
    case kTypeEvent: {
      CString text;
      std::int32_t counter = 0;
      const ScriptResult r = data.GetEventValue(m_dataId, text, counter);
      if (r != SCRIPT_OK) return r;
      // The text carries its own stamp: it is set as it is.
      if (text.GetLength() > kEventStampLength) return data.SetEventValue(target, text, 0);
      return SCRIPT_OK;
    }
    default: return SCRIPT_OK;
  }
}

ScriptResult CStgyFuncData::ApplyLimits(CStrategyRun& run) {
  IStgyDataAccess& data = run.Data();
  for (const LimitStep& step : kLimitOrder) {
    // Mask 5 (1 + 4), for example, handles slots 0 and 2 and skips the rest.
    if ((m_limitMask & step.bit) == 0) continue;
    const size_t slot = static_cast<size_t>(step.slot);
    // A non-zero mode reads the limit out into another object, whose id the slot's block holds.
    // With mode 0 the same block is an expression that gives the new limit.
    if (m_limitModes[slot] != 0) {
      const ScriptResult r = ReadOutLimit(data, step.slot, step.selector);
      if (r != SCRIPT_OK) return r;
      continue;
    }
    float value = 1.0f;
    ScriptResult r = stgy::EvalFloat(run.Engine(), m_limits[slot], value);
    if (r != SCRIPT_OK) return r;
    r = data.SetAlarmLimit(m_dataId, value, step.selector);
    if (r != SCRIPT_OK) return r;
  }
  return SCRIPT_OK;
}

ScriptResult CStgyFuncData::ReadOutLimit(IStgyDataAccess& data, int slot, std::int32_t selector) {
  const std::int32_t target = TargetOf(m_limits[static_cast<size_t>(slot)]);
  if (target < 0) return SCRIPT_OK;
  std::int32_t targetType = 0;
  // A failed type lookup or limit read skips this limit without an error, so ApplyLimits goes on
  // to the next one. Only an error from the final set ends the loop.
  if (data.GetTypeById(target, targetType) != SCRIPT_OK) return SCRIPT_OK;
  float limit = 0.0f;
  if (data.GetAlarmLimit(m_dataId, selector, limit) != SCRIPT_OK) return SCRIPT_OK;
  if (targetType == kTypeInteger) return data.SetIntValue(target, TruncToInt32(limit));
  if (targetType == kTypeFloat) return data.SetFloatValue(target, limit);
  return SCRIPT_OK;
}
