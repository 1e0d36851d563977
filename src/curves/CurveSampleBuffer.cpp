#include "curves/CurveSampleBuffer.h"

#include <atomic>

namespace {
// Set by the shell on the UI thread; the curves register while they bind.
std::atomic<ICurveSampleRegistry*> g_registry{nullptr};
}  // namespace

ICurveSampleRegistry* GetCurveSampleRegistry() { return g_registry.load(); }
void SetCurveSampleRegistry(ICurveSampleRegistry* registry) { g_registry.store(registry); }
