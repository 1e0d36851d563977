// CStgyFuncData (code 0x1000D): the strategy function that works on one data
// object: assigns it a computed value or copies its value to another object,
// saves its record, acknowledges its alarms and sets or reads out its alarm
// limits. Every data-centre error ends the function with its code, except
// where a copy or a limit is skipped.
#pragma once

#include <array>
#include <cstdint>

#include "os/Collections.h"
#include "script/StrategyFunc.h"

class IStgyDataAccess;

class CStgyFuncData final : public CStrategyFunc {
public:
  static constexpr int kLimitSlots = 7;
  // Target ids above this are refused by the copy and the read-out.
  static constexpr std::int32_t kMaxTargetId = 40000;

  void LoadFromStream(CByteStream& stream) override;
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;

  // Members in stream order.
  CByteArray m_value;        // expression, or 4 bytes with a target id (indirect)
  CByteArray m_second;       // not used at run time
  std::array<CByteArray, kLimitSlots> m_limits;  // expression, or 4 bytes with a target id (read-out)
  std::int32_t m_dataId = -1;
  std::int32_t m_dataType = 0;
  std::int32_t m_indirect = 0;
  std::int32_t m_assign = 0;
  std::int32_t m_reserved = 0;
  std::int32_t m_save = 0;
  std::int32_t m_acknowledge = 0;
  std::int32_t m_limitMask = 0;
  std::array<std::int32_t, kLimitSlots> m_limitModes{};  // non-zero: read out

private:
  ScriptResult Assign(CStrategyRun& run);
  ScriptResult AssignDirect(CStrategyRun& run);
  ScriptResult CopyTo(IStgyDataAccess& data, std::int32_t target);
  ScriptResult ApplyLimits(CStrategyRun& run);
  ScriptResult ReadOutLimit(IStgyDataAccess& data, int slot, std::int32_t selector);
};
