#include "common/ShellServices.h"

#include <atomic>

#include "os/Path.h"

namespace {

// Set by the shell at start-up, read from any thread.
std::atomic<IShellServices*> g_shellServices{nullptr};

}  // namespace

IShellServices* GetShellServices() { return g_shellServices.load(std::memory_order_acquire); }

IShellServices* SetShellServices(IShellServices* services) {
  return g_shellServices.exchange(services, std::memory_order_acq_rel);
}

CString GetAppDirectory() { return GetProgramDirectory(); }

CString GetAppFilePath(const CString& fileName) { return GetProgramDirectory() + "\\" + fileName; }
