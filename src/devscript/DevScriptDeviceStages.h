// The second and third built-in stages of the device-script engine as the
// script device installs them behind the stage hook, and the data centre as
// the data-object built-ins reach it.
#pragma once

#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptOwner.h"

class CCenterData;

class CDevScriptDeviceStages : public IDevScriptBuiltinStage {
public:
  int Call(CDevScriptEngine& engine, std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) override {
    return engine.CallBuiltin2(word, stack, temps);
  }
};

// The data-object access of the device built-ins over a data centre (none:
// every id is bad).
class CDevScriptCenterData : public IDevScriptDataObjects {
public:
  explicit CDevScriptCenterData(CCenterData* center) : m_pCenter(center) {}
  std::int32_t FindDataId(const CString& name) override;
  int GetIntValue(std::int32_t id, std::int32_t& value) override;
  int GetFloatValue(std::int32_t id, float& value) override;
  int GetStringValue(std::int32_t id, CString& value) override;
  int SetIntValue(std::int32_t id, std::int32_t value) override;
  int SetFloatValue(std::int32_t id, float value) override;
  int SetStringValue(std::int32_t id, const CString& value) override;

private:
  CCenterData* m_pCenter;
};
