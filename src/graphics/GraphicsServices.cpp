/*
 * Looks up the parts of a run in its context and accepts a null context throughout.
 */
#include "graphics/GraphicsServices.h"

#include "graphics/RunContext.h"
#include "widgets/PopupInput.h"

const CScriptEngine* GetRunEngine(const CRunContext* run) { return run != nullptr ? run->pEngine : nullptr; }
bool IsRunOn(const CRunContext* run) { return GetRunEngine(run) != nullptr; }
CCenterData* GetRunCenterData(const CRunContext* run) { return IsRunOn(run) ? run->pCenterData : nullptr; }
// Unlike the data centre, the strategies do not depend on the engine being set, so they can be
// returned while no run is on.
IAutomationStrategies* GetRunStrategies(const CRunContext* run) { return run != nullptr ? run->pStrategies : nullptr; }
IPopupInput& GetRunPopupInput(const CRunContext* run) {
  IPopupInput* input = run != nullptr ? run->pPopupInput : nullptr;
  return input != nullptr ? *input : GetBuiltInPopupInput();
}
