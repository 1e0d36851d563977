/*
 * Holds the single journal of file changes that a test can start and stop. Starting sets the path
 * filter and empties the list, Note appends entries, and stopping hands them out, all under one
 * mutex. Entries stand in the order in which callers got that mutex, and an atomic flag lets file
 * operations pass an idle journal without locking.
 */
#include "os/FileJournal.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

struct Journal {
  std::atomic<bool> recording{false};
  std::mutex mutex;
  std::string pathPart;
  std::vector<FileJournalEntry> entries;
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

}  // namespace

void StartFileJournal(const std::string& pathPart) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  j.pathPart = pathPart;
  j.entries.clear();
  j.recording.store(true, std::memory_order_release);
}

std::size_t FileJournalSize() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  return j.entries.size();
}

std::vector<FileJournalEntry> StopFileJournal() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  j.recording.store(false, std::memory_order_release);
  // Leaves an empty list behind, so the second stop that ScopedFileJournal's destructor makes
  // after Take finds nothing.
  return std::exchange(j.entries, {});
}

namespace file_journal {

bool Recording() { return TheJournal().recording.load(std::memory_order_relaxed); }

void Note(FileJournalEntry::Kind kind, const std::string& nativePath, std::uint64_t offset, const void* bytes,
          std::size_t count) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  // Asked again under the mutex, because the journal may have been stopped between the caller's
  // Recording() and this lock.
  if (!j.recording.load(std::memory_order_relaxed)) return;
  if (!j.pathPart.empty() && nativePath.find(j.pathPart) == std::string::npos) return;
  FileJournalEntry e;
  e.kind = kind;
  e.path = nativePath;
  e.offset = offset;
  const auto* p = static_cast<const unsigned char*>(bytes);
  // Length changes and syncs come with null bytes and leave the vector empty.
  if (p && count > 0) e.bytes.assign(p, p + count);
  j.entries.push_back(std::move(e));
}

}  // namespace file_journal
