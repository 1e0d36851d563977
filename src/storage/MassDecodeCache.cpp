/*
 * Stamps data files and keeps their decodings in a list ordered by use, with a map from path to
 * list node and a running byte total. A caller offers Find a fresh stamp and, on a miss, hands its
 * new decoding to Put. Insertion and removal change list, map and total together, and the query
 * number spares what the running query used from eviction.
 */
#include "storage/MassDecodeCache.h"

#include <sys/stat.h>
#include <time.h>

#include <string>

#include "os/Path.h"

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

bool ReadMassFileStamp(const CString& path, CMassFileStamp& out, bool& settled) {
  settled = false;
  struct stat st {};
  // The name as written is the file's path whenever it exists there; the
  // full conversion (a look-up of each name without regard to case) only
  // when it does not.
  const std::string written = ToNativePathAsWritten(path);
  if (::stat(written.c_str(), &st) != 0) {
    const std::string native = ToNativePath(path);
    if (native == written || ::stat(native.c_str(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.modifiedNs = Nanoseconds(st.st_mtim);
  out.changedNs = Nanoseconds(st.st_ctim);
  struct timespec now {};
  // Without a clock the stamp still counts, but settled stays false.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
  const std::int64_t margin = wholeSeconds ? 3000000000LL : 100000000LL;
  const std::int64_t last = out.modifiedNs > out.changedNs ? out.modifiedNs : out.changedNs;
  // With whole-second times, a file changed at second 100 is unsettled at exactly 103 and settled
  // just after; a change time in the future is never settled.
  settled = Nanoseconds(now) - last > margin;
  return true;
}

CMassDecodeCache::Entries::iterator CMassDecodeCache::Locate(const CString& path) {
  const auto found = m_byPath.find(path.str());
  return found == m_byPath.end() ? m_entries.end() : found->second;
}

const CMassDecodedFile* CMassDecodeCache::Find(const CString& path, const CMassFileStamp& stamp) {
  const auto it = Locate(path);
  if (it == m_entries.end()) return nullptr;
  if (it->stamp != stamp) {
    Erase(it);
    return nullptr;
  }
  it->lastQuery = m_query;
  // Splicing moves the node itself, so the iterator held in the map stays valid.
  m_entries.splice(m_entries.begin(), m_entries, it);
  return m_entries.front().decoded.get();
}

const CMassDecodedFile* CMassDecodeCache::Put(const CString& path, const CMassFileStamp& stamp,
                                              std::unique_ptr<CMassDecodedFile>& decoded) {
  // The old decoding goes first, so its bytes do not count against the new one; it stays gone even
  // when the new one is refused.
  Forget(path);
  const size_t bytes = decoded->ByteSize();
  if (!MakeRoom(bytes)) return nullptr;
  Entry entry;
  entry.path = path.str();
  entry.stamp = stamp;
  entry.decoded = std::move(decoded);
  entry.bytes = bytes;
  entry.lastQuery = m_query;
  m_entries.push_front(std::move(entry));
  m_byPath[m_entries.front().path] = m_entries.begin();
  m_bytes += bytes;
  return m_entries.front().decoded.get();
}

bool CMassDecodeCache::MakeRoom(size_t bytes) {
  if (bytes > m_budget) return false;
  while (m_bytes + bytes > m_budget) {
    // The least recently used decoding the running query has not used.
    auto victim = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      // Later matches overwrite earlier ones, so the victim is the one nearest the list's old end.
      if (it->lastQuery != m_query) victim = it;
    }
    if (victim == m_entries.end()) return false;
    Erase(victim);
  }
  return true;
}

void CMassDecodeCache::Forget(const CString& path) {
  const auto it = Locate(path);
  if (it != m_entries.end()) Erase(it);
}

void CMassDecodeCache::Erase(Entries::iterator it) {
  m_bytes -= it->bytes;
  // The key is a reference into the entry, so the map is cleared of it before the list frees the
  // node.
  m_byPath.erase(it->path);
  m_entries.erase(it);
}

void CMassDecodeCache::Clear() {
  m_entries.clear();
  m_byPath.clear();
  m_bytes = 0;
}
