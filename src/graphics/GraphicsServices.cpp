#include "graphics/GraphicsServices.h"

#include <atomic>

namespace {
std::atomic<CCenterData*> g_pGraphicsCenterData{nullptr};
std::atomic<const CScriptEngine*> g_pGraphicsScriptEngine{nullptr};
}  // namespace

CCenterData* GetGraphicsCenterData() { return g_pGraphicsCenterData.load(); }
void SetGraphicsCenterData(CCenterData* pCentre) { g_pGraphicsCenterData.store(pCentre); }
const CScriptEngine* GetGraphicsScriptEngine() { return g_pGraphicsScriptEngine.load(); }
void SetGraphicsScriptEngine(const CScriptEngine* pEngine) { g_pGraphicsScriptEngine.store(pEngine); }
