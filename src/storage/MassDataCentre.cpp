/*
 * Keeps one unowned process-wide pointer; the release store and acquire load let readers see a
 * fully built centre.
 */
#include "storage/MassDataCentre.h"

#include <atomic>

namespace {
std::atomic<IMassDataCentre*> g_massDataCentre{nullptr};
}  // namespace

IMassDataCentre* GetMassDataCentre() { return g_massDataCentre.load(std::memory_order_acquire); }

void SetMassDataCentre(IMassDataCentre* centre) {
  g_massDataCentre.store(centre, std::memory_order_release);
}
