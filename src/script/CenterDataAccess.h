// The engine's data access over the data centre, and the data centre's method
// stack over a run's operand stack.
#pragma once

#include "rtdb/DataMethodStack.h"
#include "script/ScriptDataAccess.h"

class CCenterData;
class CScriptStack;

// Forwards every operation to the data centre's typed access.
class CCenterDataAccess final : public IScriptDataAccess {
public:
  explicit CCenterDataAccess(CCenterData& centre) : m_centre(centre) {}

  CCenterData& GetCenterData() const { return m_centre; }

  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value) override;
  std::uint32_t GetFloatValue(std::int32_t id, float& value) override;
  std::uint32_t GetStringValue(std::int32_t id, CString& value) override;
  std::uint32_t GetActiveAlarms(std::int32_t id, std::int32_t& bits) override;
  std::uint32_t GetAlarmLimit(std::int32_t id, std::int32_t selector, float& value) override;
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) override;
  std::uint32_t SetFloatValue(std::int32_t id, float value) override;
  std::uint32_t SetStringValue(std::int32_t id, const CString& value) override;
  std::uint32_t SetEventValue(std::int32_t id, const CString& value, std::int32_t stamp) override;
  std::uint32_t SetActiveAlarms(std::int32_t id, std::int32_t bits) override;
  std::uint32_t SetAlarmLimit(std::int32_t id, float value, std::int32_t selector) override;
  std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) override;
  CEvent& GetStopEvent() override;
  CCenterData* GetDirectCentre() override { return &m_centre; }

private:
  CCenterData& m_centre;
};

// The operand stack of a run as a data object's script methods use it.
class CScriptDataMethodStack final : public IDataMethodStack {
public:
  explicit CScriptDataMethodStack(CScriptStack& stack) : m_stack(stack) {}
  std::int32_t PopInteger() override;
  void PushFloat(float value) override;

private:
  CScriptStack& m_stack;
};
