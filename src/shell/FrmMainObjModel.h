// The script object model of the main frame's runs: the walks' context
// over the frame's data centre and engine and the application's type roots,
// the loader the data centre reads the trees with, the engine's object
// model, the automation interface's property names, and the script-device
// calls over the run's device document.
#pragma once

#include <memory>

#include "graphics/ObjModel.h"

class CCenterData;
class CObjModelNode;
class CScriptEngine;

class CFrmObjModel final : public IObjModelDeviceCalls {
public:
  CFrmObjModel(CCenterData& centre, const CScriptEngine& engine, CObjModelNode* typeRoot, CObjModelNode* dsTypeRoot);
  CFrmObjModel(const CFrmObjModel&) = delete;
  CFrmObjModel& operator=(const CFrmObjModel&) = delete;

  CObjModelLoader& Loader() { return m_loader; }
  CScriptObjectModel& Model() { return m_model; }
  CDataPropertyNames& PropertyNames() { return m_names; }
  const CObjModelContext& Context() const { return m_context; }

  // IObjModelDeviceCalls: the device of the target's name in the run's
  // device document; false without one.
  bool CallScriptDeviceMethod(CObjMethodRecord& record) override;

private:
  CObjModelContext m_context;
  CObjModelLoader m_loader;
  CScriptObjectModel m_model;
  CDataPropertyNames m_names;
};
