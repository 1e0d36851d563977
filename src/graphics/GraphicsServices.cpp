#include "graphics/GraphicsServices.h"

#include <atomic>

#include "rtdb/CenterData.h"

namespace {
std::atomic<const CScriptEngine*> g_pGraphicsScriptEngine{nullptr};
}  // namespace

bool IsGraphicsRunOn() { return g_pGraphicsScriptEngine.load() != nullptr; }
CCenterData* GetRunCenterData() { return IsGraphicsRunOn() ? GetCenterData() : nullptr; }
const CScriptEngine* GetGraphicsScriptEngine() { return g_pGraphicsScriptEngine.load(); }
void SetGraphicsScriptEngine(const CScriptEngine* pEngine) { g_pGraphicsScriptEngine.store(pEngine); }
