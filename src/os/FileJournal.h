// Test seam: a journal of what the process hands to the files whose POSIX
// path contains a given text: every write (offset and bytes), every change
// of length and every commit to the device (CFile::Flush). From it a test
// can build what a power cut may leave of each file: the file as at its
// last commit, plus any part of the later writes. Nothing is recorded in
// production, and an idle journal costs one relaxed atomic load per
// operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileJournalEntry {
  enum Kind { kWrite, kSetLength, kSync };
  Kind kind = kWrite;
  std::string path;                  // POSIX path
  std::uint64_t offset = 0;          // kWrite: where the bytes went; kSetLength: the new length
  std::vector<unsigned char> bytes;  // kWrite: the bytes written
};

// Starts a journal of the files whose path contains pathPart ("" matches
// every file), replacing one that runs.
void StartFileJournal(const std::string& pathPart);
// How many entries the running journal holds.
std::size_t FileJournalSize();
// Stops the journal and hands out what it recorded, in the order the
// operations returned.
std::vector<FileJournalEntry> StopFileJournal();

// Stops the journal (dropping its entries) when it goes out of scope.
class ScopedFileJournal {
public:
  explicit ScopedFileJournal(const std::string& pathPart) { StartFileJournal(pathPart); }
  ~ScopedFileJournal() { StopFileJournal(); }
  ScopedFileJournal(const ScopedFileJournal&) = delete;
  ScopedFileJournal& operator=(const ScopedFileJournal&) = delete;
  std::vector<FileJournalEntry> Take() { return StopFileJournal(); }
};

namespace file_journal {
// True while a journal runs.
bool Recording();
// Called by the file layer when Recording() is true.
void Note(FileJournalEntry::Kind kind, const std::string& nativePath, std::uint64_t offset, const void* bytes,
          std::size_t count);
inline void Take(FileJournalEntry::Kind kind, const std::string& nativePath, std::uint64_t offset,
                 const void* bytes = nullptr, std::size_t count = 0) {
  if (Recording()) Note(kind, nativePath, offset, bytes, count);
}
}  // namespace file_journal
