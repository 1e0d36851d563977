// Test seam: injected failures of file operations. A test arms a fault for
// one kind of operation on the files whose POSIX path contains a given text;
// the n-th matching operation then fails with the given errno (or, for reads
// and writes, transfers fewer bytes). A test may also record the operations
// in the order they are made (ScopedFileOpLog). Nothing is armed in
// production, and an unarmed seam costs one relaxed atomic load per
// operation.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

// Flush is a sync of a file's data (also of a file synced by its path
// before it replaces another); Replace a rename over an existing name;
// SyncFolder a sync of a folder's entries.
enum class FileOp {
  Open, Read, Write, Seek, GetLength, SetLength, Reserve, Flush,
  Delete, CreateDirectory, RemoveDirectory, Move, Copy, Replace, SyncFolder
};

struct FileFault {
  FileOp op = FileOp::Write;
  std::string pathPart;   // substring of the POSIX path; "" matches every file
  int nth = 1;            // the n-th matching operation fails (1 = the next one)
  int times = 1;          // how many operations fail from there; 0 = all of them
  int error = EIO;        // errno of the failure
  // Reads and writes only, when >= 0: the operation moves at most this many
  // bytes. A short read then succeeds with that count; a short write stores
  // that many bytes and then fails with `error` (ENOSPC when error is 0).
  long shortCount = -1;
};

// What an operation must do instead of its normal course.
struct FileFaultHit {
  bool hit = false;
  int error = 0;
  long shortCount = -1;
};

void InjectFileFault(const FileFault& fault);
void ClearFileFaults();

// Removes every armed fault when it goes out of scope.
class ScopedFileFaults {
public:
  ScopedFileFaults() = default;
  explicit ScopedFileFaults(const FileFault& fault) { InjectFileFault(fault); }
  ~ScopedFileFaults() { ClearFileFaults(); }
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
  void Add(const FileFault& fault) { InjectFileFault(fault); }
};

// One operation seen by the seam: its kind and the POSIX path it was made
// on (for Replace, the path that is replaced).
struct FileOpRecord {
  FileOp op;
  std::string path;
};

// Records every file operation of the process while it lives (one log at a
// time), whether or not a fault is armed for it.
class ScopedFileOpLog {
public:
  ScopedFileOpLog();
  ~ScopedFileOpLog();
  ScopedFileOpLog(const ScopedFileOpLog&) = delete;
  ScopedFileOpLog& operator=(const ScopedFileOpLog&) = delete;
  // The operations so far whose path contains pathPart, in order.
  std::vector<FileOpRecord> Seen(const std::string& pathPart = std::string()) const;
};

namespace file_faults {
// True while at least one fault is armed or a log records.
bool Armed();
// Counts the operation against the armed faults and reports a failure to
// inject. Called only when Armed() is true.
FileFaultHit Check(FileOp op, const std::string& nativePath);

inline FileFaultHit Take(FileOp op, const std::string& nativePath) {
  return Armed() ? Check(op, nativePath) : FileFaultHit{};
}
}  // namespace file_faults
