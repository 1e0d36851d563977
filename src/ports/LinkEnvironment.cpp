/*
 * Keeps the installed environment in one atomic pointer, which can be exchanged while other
 * threads read it; without one the port offset is 0.
 */
#include "ports/LinkEnvironment.h"

#include <atomic>

namespace {
std::atomic<ILinkEnvironment*> g_pLinkEnvironment{nullptr};
}  // namespace

void SetLinkEnvironment(ILinkEnvironment* environment) { g_pLinkEnvironment.store(environment); }

ILinkEnvironment* GetLinkEnvironment() { return g_pLinkEnvironment.load(); }

std::int32_t GetUdpPortOffset() {
  // Loaded once, so a removal after the check cannot turn the call into one on null.
  ILinkEnvironment* environment = GetLinkEnvironment();
  return environment ? environment->GetUdpPortOffset() : 0;
}
