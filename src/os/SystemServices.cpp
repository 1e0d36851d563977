/*
 * Holds the override in one atomic pointer, so installing and looking up from different threads
 * need no lock; null selects the Linux services.
 */
#include "os/SystemServices.h"

#include <atomic>

#include "os/LinuxSystemServices.h"

namespace {

std::atomic<ISystemServices*> g_installed{nullptr};

}  // namespace

ISystemServices& GetSystemServices() {
  ISystemServices* installed = g_installed.load(std::memory_order_acquire);
  return installed ? *installed : GetLinuxSystemServices();
}

ISystemServices* SetSystemServices(ISystemServices* services) {
  return g_installed.exchange(services, std::memory_order_acq_rel);
}
