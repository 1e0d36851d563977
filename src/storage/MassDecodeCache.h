// CMassDecodeCache: the data files a table's queries decoded, kept for the
// next query while the files are unchanged, so that a repeated query reads
// neither the disk nor record bytes again.
//
// A file's decoding is valid while the file's stamp is the one read before
// its bytes were read: device, inode, size, modification and change times.
// Any later write to the file, by this process or another, moves one of
// them, except within the resolution of the file system's time stamps: a
// file changed shortly before its stamp was read may change again under the
// same stamp, so its decoding is not kept (the next query decodes it again,
// and keeps it once the change lies far enough back). The table drops the
// writer's file itself, whose records change with every write, and drops
// everything when files are deleted.
//
// The decodings of one table take at most a fixed amount of memory; when a
// new one does not fit, those that the running query has not used go first,
// least recently used first, and when that is not enough the new one is not
// kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "os/CString.h"
#include "storage/MassDecodedFile.h"

struct CMassFileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const CMassFileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs;
  }
  bool operator!=(const CMassFileStamp& o) const { return !(*this == o); }
};

// The stamp of the file now: false when the file has none (it cannot be
// looked at). settled: its last change lies so far back that any later
// change gets other times (whole-second file systems: 3 seconds; others,
// whose times come from a clock of a few milliseconds: 100 milliseconds).
bool ReadMassFileStamp(const CString& path, CMassFileStamp& out, bool& settled);

class CMassDecodeCache {
public:
  static constexpr size_t kDefaultBudget = 16u * 1024u * 1024u;

  explicit CMassDecodeCache(size_t budget = kDefaultBudget) : m_budget(budget) {}

  // A new query begins: what it uses is kept in preference to the rest.
  void BeginQuery() { ++m_query; }
  // The decoding of the file at path when it was made from the file with
  // this stamp, else none.
  const CMassDecodedFile* Find(const CString& path, const CMassFileStamp& stamp);
  // Takes the decoding (in place of one of the same path) and answers it,
  // unless it does not fit: then none, and the caller keeps it.
  const CMassDecodedFile* Put(const CString& path, const CMassFileStamp& stamp,
                              std::unique_ptr<CMassDecodedFile>& decoded);
  void Forget(const CString& path);
  void Clear();

  size_t GetEntryCount() const { return m_entries.size(); }
  size_t GetBytes() const { return m_bytes; }

private:
  struct Entry {
    std::string path;
    CMassFileStamp stamp;
    std::unique_ptr<CMassDecodedFile> decoded;
    size_t bytes = 0;
    std::uint64_t lastQuery = 0;
  };
  using Entries = std::list<Entry>;  // most recently used first

  Entries::iterator Locate(const CString& path);
  void Erase(Entries::iterator it);
  bool MakeRoom(size_t bytes);

  Entries m_entries;
  std::unordered_map<std::string, Entries::iterator> m_byPath;
  size_t m_budget;
  size_t m_bytes = 0;
  std::uint64_t m_query = 0;
};
