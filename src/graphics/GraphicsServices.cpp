#include "graphics/GraphicsServices.h"

#include "graphics/RunContext.h"
#include "rtdb/CenterData.h"

const CScriptEngine* GetRunEngine(const CRunContext* run) { return run != nullptr ? run->pEngine : nullptr; }
bool IsRunOn(const CRunContext* run) { return GetRunEngine(run) != nullptr; }
CCenterData* GetRunCenterData(const CRunContext* run) { return IsRunOn(run) ? GetCenterData() : nullptr; }
