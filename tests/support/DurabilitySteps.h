// The file operations that decide what a power cut leaves of a file, as a
// test reads them from the seam's log: each write, data sync, rename over
// another name and folder sync made under a folder, in order.
#pragma once

#include <string>
#include <vector>

#include "os/FileFaults.h"

// Each step as "<what> <name>": "write", "sync" (the file's data), "replace"
// (the name renamed over) or "sync folder", and the last component of the
// path. Steps repeated in a row are shown once.
inline std::vector<std::string> DurabilitySteps(const ScopedFileOpLog& log, const std::string& folder) {
  std::vector<std::string> steps;
  for (const FileOpRecord& record : log.Seen(folder)) {
    const char* what = nullptr;
    switch (record.op) {
      case FileOp::Write: what = "write "; break;
      case FileOp::Flush: what = "sync "; break;
      case FileOp::Replace: what = "replace "; break;
      case FileOp::SyncFolder: what = "sync folder "; break;
      default: break;
    }
    if (what == nullptr) continue;
    const size_t slash = record.path.find_last_of('/');
    const std::string step = what + (slash == std::string::npos ? record.path : record.path.substr(slash + 1));
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  return steps;
}
