// The data-object condition and the expression condition of strategy rows.
//
// Both keep run-time state between evaluations (the last alarm count, alarm
// or acknowledge state or event counter; the last truth value for edges).
// One block may be evaluated by several strategy threads at once, so the
// state is changed under a lock of the condition.
#pragma once

#include <cstdint>
#include <mutex>

#include "os/Collections.h"
#include "script/StrategyConn.h"

class IStgyDataAccess;

// Code 0x20003: tests a data object's value against a compiled reference, or
// its alarm state; either test holding is enough.
class CStgyConnData final : public CStrategyConn {
public:
  // Compare selector: the value class that makes the value test hold.
  static constexpr std::int32_t kBelow = 0;
  static constexpr std::int32_t kEqual = 1;
  static constexpr std::int32_t kAbove = 2;

  void LoadFromStream(CByteStream& stream) override;
  ScriptResult Evaluate(CStrategyRun& run, std::int32_t& result) override;

  // Members in stream order.
  CByteArray m_compare;             // float expression (numbers) or string expression (texts)
  std::int32_t m_dataId = -1;       // -1: none
  std::int32_t m_dataType = 0;      // 1 integer, 2 float, 3 string, 4 event
  std::int32_t m_selector = 0;
  std::int32_t m_valueTest = 0;
  std::int32_t m_thirdTest = 0;     // only in the always-true rule
  std::int32_t m_alarmTest = 0;
  std::int32_t m_reserved = 0;
  std::int32_t m_alarmKind = 0;

  std::int32_t GetLastSeen() const;

private:
  // 0 with `holds`, or an error; `done` when the evaluation ends after it.
  ScriptResult ValueTest(CStrategyRun& run, bool& holds, bool& done);
  ScriptResult AlarmTest(IStgyDataAccess& data, bool& holds);

  mutable std::mutex m_lock;
  std::int32_t m_lastSeen = -1;
};

// Code 0x20004: a compiled float expression, true when its value truncated
// toward zero is not 0, tested for truth, falsehood or an edge.
class CStgyConnIF final : public CStrategyConn {
public:
  static constexpr std::int32_t kTrue = 0;
  static constexpr std::int32_t kFalse = 1;
  static constexpr std::int32_t kRising = 2;
  static constexpr std::int32_t kFalling = 3;

  void LoadFromStream(CByteStream& stream) override;
  ScriptResult Evaluate(CStrategyRun& run, std::int32_t& result) override;

  std::int32_t m_mode = 0;
  CByteArray m_expression;

private:
  std::mutex m_lock;
  std::int32_t m_lastTruth = -1;
};
