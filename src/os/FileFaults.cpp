/*
 * Keeps a process-wide list of armed faults and an optional log of operations behind one mutex,
 * with an atomic flag in front so that idle file operations skip the lock. Check counts an
 * operation against each matching fault, reports at most one of them and drops those that are used
 * up. A change to the list or to logging must be followed by UpdateArmed under the mutex, or the
 * flag no longer tells whether Check has work.
 */
#include "os/FileFaults.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct ArmedFault {
  FileFault fault;
  int seen = 0;   // matching operations counted so far
  int fired = 0;  // failures injected so far
};

struct FaultRegistry {
  std::atomic<bool> armed{false};
  std::mutex mutex;
  std::vector<ArmedFault> faults;
  bool logging = false;
  std::vector<FileOpRecord> log;

  // Under the mutex.
  void UpdateArmed() { armed.store(logging || !faults.empty(), std::memory_order_release); }
};

FaultRegistry& Registry() {
  static FaultRegistry registry;
  return registry;
}

// A `times` of 0 means no limit, so such a fault stays until ClearFileFaults.
bool Exhausted(const ArmedFault& f) { return f.fault.times > 0 && f.fired >= f.fault.times; }

}  // namespace

void InjectFileFault(const FileFault& fault) {
  FaultRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  ArmedFault armed;
  armed.fault = fault;
  if (armed.fault.nth < 1) armed.fault.nth = 1;
  if (armed.fault.times < 0) armed.fault.times = 0;
  r.faults.push_back(armed);
  r.UpdateArmed();
}

void ClearFileFaults() {
  FaultRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.faults.clear();
  r.UpdateArmed();
}

ScopedFileOpLog::ScopedFileOpLog() {
  FaultRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.logging = true;
  r.log.clear();
  r.UpdateArmed();
}

ScopedFileOpLog::~ScopedFileOpLog() {
  FaultRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.logging = false;
  r.log.clear();
  r.UpdateArmed();
}

std::vector<FileOpRecord> ScopedFileOpLog::Seen(const std::string& pathPart) const {
  FaultRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<FileOpRecord> seen;
  for (const FileOpRecord& record : r.log) {
    if (record.path.find(pathPart) != std::string::npos) seen.push_back(record);
  }
  return seen;
}

namespace file_faults {

// Relaxed order is enough, because Check takes the mutex before it reads the list or the log
// state.
bool Armed() { return Registry().armed.load(std::memory_order_relaxed); }

FileFaultHit Check(FileOp op, const std::string& nativePath) {
  FaultRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Logged before any fault is matched, so an operation that is made to fail appears in the log
  // too.
  if (r.logging) r.log.push_back({op, nativePath});
  FileFaultHit hit;
  for (ArmedFault& f : r.faults) {
    if (f.fault.op != op) continue;
    if (!f.fault.pathPart.empty() && nativePath.find(f.fault.pathPart) == std::string::npos) continue;
    ++f.seen;
    // Once one fault has hit, later ones still count the operation but do not fire. With nth 3 and
    // times 2, the third and fourth matching operations fail and the fault is then erased below.
    if (hit.hit || f.seen < f.fault.nth || Exhausted(f)) continue;
    ++f.fired;
    hit.hit = true;
    hit.error = f.fault.error;
    hit.shortCount = f.fault.shortCount;
  }
  std::vector<ArmedFault>& v = r.faults;
  for (size_t i = 0; i < v.size();) {
    if (Exhausted(v[i])) v.erase(v.begin() + static_cast<long>(i));
    else ++i;
  }
  r.UpdateArmed();
  return hit;
}

}  // namespace file_faults
