/*
 * Finds, reads, copies, moves, deletes and syncs files named by GBK system paths, using POSIX
 * calls. Paths are turned into native ones with ToNativePath, and names read from disk go back
 * through Utf8ToGbk, so patterns are matched on GBK bytes. Failures show in the result, mostly
 * with the reason in errno, which is why helpers save errno across clean-up calls. Operations that
 * change the tree first ask Injected for a test's fault. A search takes a snapshot of the folder
 * in FindFile, and the other CFileFind methods only walk that list.
 */
#include "os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "os/Encoding.h"
#include "os/FileFaults.h"
#include "os/Path.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t CharLength(const std::string& s, size_t i) {
  // A lead byte at the very end counts as one byte, so loops that step by this length stop exactly
  // at the end of the string.
  return IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Offset just behind the last separator of a GBK path (0 when it has none);
// a trail byte 0x5C is never taken for "\".
size_t NameStart(const std::string& s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    // For "C:\a\b.txt" the last hit is the separator at 4, so the name starts at 5.
    if (IsSeparator(s[i])) start = i + 1;
  }
  return start;
}

// The path without separators at its end (a root stays as it is).
std::string WithoutTrailingSeparators(const std::string& s) {
  size_t keep = 0;
  bool any = false;
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    // Ends up just behind the last character that is no separator: "a\b\\" gives 3 and thus "a\b".
    // Stepping by whole characters keeps a trail byte 0x5C from being cut off.
    if (!IsSeparator(s[i])) keep = i + CharLength(s, i);
    any = true;
  }
  if (any && keep == 0) return s.substr(0, 1);  // "\" or "/"
  if (keep == 2 && s.size() > 2 && s[1] == ':') return s.substr(0, 3);  // "C:\"
  return s.substr(0, keep);
}

// A plain byte search is enough: "*" and "?" lie below 0x40, the lowest GBK trail byte, so half a
// character cannot be mistaken for one.
bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Matches a GBK name against a pattern of "*" and "?" without regard to
// ASCII case. "?" takes one whole character.
bool MatchFrom(const std::string& pat, size_t p, const std::string& name, size_t n) {
  while (p < pat.size()) {
    const char c = pat[p];
    if (c == '*') {
      while (p < pat.size() && pat[p] == '*') ++p;
      if (p == pat.size()) return true;
      // Tries the rest of the pattern at each character of the name and also at its end. For
      // "*.txt" and "a.txt" it fails at 0 and matches at 1. Whole-character steps keep the rest
      // from starting on a trail byte, and the step of 1 at the end leaves the loop.
      for (size_t k = n; k <= name.size(); k += (k < name.size() ? CharLength(name, k) : 1)) {
        if (MatchFrom(pat, p, name, k)) return true;
      }
      return false;
    }
    if (n >= name.size()) return false;
    const size_t nl = CharLength(name, n);
    if (c == '?') {
      p += 1;
      n += nl;
      continue;
    }
    const size_t pl = CharLength(pat, p);
    if (pl != nl) return false;
    if (pl == 2) {
      // Two-byte characters must be equal byte for byte. A trail byte can have the value of an
      // ASCII letter, and folding it would make different characters match.
      if (pat.compare(p, 2, name, n, 2) != 0) return false;
    } else if (FoldAscii(c) != FoldAscii(name[n])) {
      return false;
    }
    p += pl;
    n += nl;
  }
  // The pattern is used up, so a name with characters left over does not match.
  return n == name.size();
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
  // "*.*" stands for every name, also one without a dot, which MatchFrom alone would refuse.
  if (pattern == "*.*" || pattern == "*") return true;
  if (MatchFrom(pattern, 0, name, 0)) return true;
  // "name.*" also finds "name" without any extension.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    return MatchFrom(pattern.substr(0, pattern.size() - 2), 0, name, 0);
  }
  return false;
}

bool StatEntry(const std::string& native, struct stat& st) {
  // stat follows links; the lstat behind it lets a link whose target is gone still count as an
  // entry, described by the link's own data.
  return ::stat(native.c_str(), &st) == 0 || ::lstat(native.c_str(), &st) == 0;
}

bool Injected(FileOp op, const std::string& native) {
  const FileFaultHit fault = file_faults::Take(op, native);
  if (!fault.hit) return false;
  // Set as a failing system call would set it, so callers can simply return false.
  errno = fault.error;
  return true;
}

bool IsSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies the bytes of one open file into another.
bool CopyBytes(int in, int out) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    ssize_t done = 0;
    // A write may take fewer bytes than offered. The rest has to go out before the next read
    // overwrites the buffer.
    while (done < n) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (w == 0) {
        errno = ENOSPC;
        return false;
      }
      done += w;
    }
  }
}

bool CopyNative(const std::string& from, const std::string& to, bool failIfExists) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat src {};
  const bool statOk = ::fstat(in, &src) == 0;
  if (!statOk || S_ISDIR(src.st_mode)) {
    // Taken before close, which may change errno. A folder opens for reading without an error, so
    // its EISDIR is supplied here.
    const int err = statOk ? EISDIR : errno;
    ::close(in);
    errno = err;
    return false;
  }
  struct stat dst;
  if (::stat(to.c_str(), &dst) == 0) {
    if (failIfExists) {
      ::close(in);
      errno = EEXIST;
      return false;
    }
    if (IsSameFile(src, dst)) {  // truncating the target would destroy the source
      ::close(in);
      errno = EINVAL;
      return false;
    }
  }
  // O_EXCL also refuses a target that appears after the stat above, so failIfExists does not
  // depend on that test alone.
  const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  const int out = ::open(to.c_str(), mode, src.st_mode & 07777);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    errno = err;
    return false;
  }
  bool ok = CopyBytes(in, out);
  int err = errno;
  if (ok) {
    // Gives the copy the source's access and modification times. The mode is set again below
    // because open cuts it by the umask and ignores it for a file that already exists. Failures of
    // either are not reported.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, src.st_mode & 07777);
  }
  // Close can be the first call to report a write that failed late, so it counts as a failed copy;
  // an earlier error is kept in preference to it.
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::close(in);
  if (!ok) {
    ::unlink(to.c_str());  // leave no partial copy behind
    errno = err;
  }
  return ok;
}

bool StatvfsQuery(const std::string& nativePath, DiskSpace& out) {
  // statvfs needs an existing entry: climb to the nearest existing folder.
  std::string p = nativePath.empty() ? std::string(".") : nativePath;
  struct statvfs vfs;
  for (;;) {
    if (::statvfs(p.c_str(), &vfs) == 0) break;
    // Only a missing entry is a reason to climb; another error ends the query.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    // With only "/data" present, "/data/new/x" is tried as itself, then as "/data/new", then as
    // "/data".
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) p = ".";
    else if (slash == 0) p = "/";
    else p.erase(slash);
    // These two have no parent to climb to, so they are asked once more and the loop ends either
    // way.
    if (p == "." || p == "/") {
      if (::statvfs(p.c_str(), &vfs) != 0) return false;
      break;
    }
  }
  // Block counts are in units of f_frsize; f_bsize serves only where that is zero.
  const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks kept for the superuser, while f_bfree below includes them, so
  // this figure can be the smaller one.
  out.freeBytesAvailable = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
  out.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
  out.totalFreeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * unit;
  return true;
}

// A plain pointer that is not deleted here, so the provider has to live as long as it is set. Null
// selects statvfs.
std::atomic<IDiskSpaceProvider*> g_diskSpaceProvider{nullptr};

}  // namespace

// ---------------------------------------------------------------- CFileFind

bool CFileFind::FindFile(const CString& pattern) {
  Close();
  const std::string path = WithoutTrailingSeparators(pattern.str());
  const size_t nameStart = NameStart(path);
  std::string namePattern = path.substr(nameStart);
  // The folder part keeps its separator so that GetFilePath can just put the name behind it:
  // "C:\data\*.txt" splits into "C:\data\" and "*.txt".
  m_root = CString(path.substr(0, nameStart));
  // "C:name" has no separator but a folder part all the same.
  if (nameStart == 0 && path.size() >= 2 && path[1] == ':') {
    m_root = CString(path.substr(0, 2));
    namePattern = path.substr(2);
  }
  // Reached for an empty path, a bare root or a drive alone, which name no entry to look for.
  if (namePattern.empty()) return false;

  if (!HasWildcards(namePattern)) {
    const std::string native = ToNativePath(CString(path));
    struct stat st;
    // Without wildcards one look-up decides, and the folder is not listed.
    if (!StatEntry(native, st)) return false;
    Entry e;
    // The name as it is on disk, which may differ in case from the pattern.
    const size_t slash = native.rfind('/');
    e.name = CString(Utf8ToGbk(slash == std::string::npos ? native : native.substr(slash + 1)));
    e.directory = S_ISDIR(st.st_mode);
    e.size = e.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
    e.mtime = static_cast<std::int64_t>(st.st_mtime);
    m_entries.push_back(std::move(e));
  } else {
    // A bare pattern lists the program directory, the base of every
    // relative name.
    const std::string dirNative = ToNativePath(m_root.IsEmpty() ? CString(".") : m_root);
    DIR* d = ::opendir(dirNative.c_str());
    if (!d) return false;
    while (const dirent* de = ::readdir(d)) {
      const std::string gbkName = Utf8ToGbk(de->d_name);
      if (!MatchPattern(namePattern, gbkName)) continue;
      struct stat st;
      // The root already ends in "/", so it gets no second one.
      const std::string full = dirNative == "/" ? "/" + std::string(de->d_name) : dirNative + "/" + de->d_name;
      // An entry that disappeared since readdir returned it is left out and does not fail the
      // search.
      if (!StatEntry(full, st)) continue;
      Entry e;
      e.name = CString(gbkName);
      e.directory = S_ISDIR(st.st_mode);
      e.size = e.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
      e.mtime = static_cast<std::int64_t>(st.st_mtime);
      m_entries.push_back(std::move(e));
    }
    ::closedir(d);
    // A stable order for callers and tests: "." and ".." first, then by name
    // without regard to case.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
      const bool ad = a.name == "." || a.name == "..";
      const bool bd = b.name == "." || b.name == "..";
      if (ad != bd) return ad;
      const int c = a.name.CompareNoCase(b.name);
      // Names that differ only in case are ordered by their bytes, so the result does not depend
      // on the order readdir gives.
      return c != 0 ? c < 0 : a.name < b.name;
    });
  }
  m_found = !m_entries.empty();
  if (!m_found) errno = ENOENT;
  return m_found;
}

bool CFileFind::FindNextFile() {
  if (!m_found || m_next >= m_entries.size()) return false;
  // Must be called once before the first entry can be read. The result tells whether more entries
  // follow, not whether this one is valid: with two entries the first call returns true, and the
  // second returns false while the second entry is current. Callers therefore handle the entry
  // after a false result too.
  ++m_next;
  return m_next < m_entries.size();
}

void CFileFind::Close() {
  m_entries.clear();
  m_root.Empty();
  m_next = 0;
  m_found = false;
}

const CFileFind::Entry* CFileFind::Current() const {
  // m_next is one past the current index, so 0 means that FindNextFile has not been called yet.
  // The getters then return empty or zero values.
  if (!m_found || m_next == 0 || m_next > m_entries.size()) return nullptr;
  return &m_entries[m_next - 1];
}

CString CFileFind::GetFileName() const {
  const Entry* e = Current();
  return e ? e->name : CString();
}

CString CFileFind::GetFilePath() const {
  const Entry* e = Current();
  return e ? m_root + e->name : CString();
}

bool CFileFind::IsDirectory() const {
  const Entry* e = Current();
  return e && e->directory;
}

bool CFileFind::IsDots() const {
  const Entry* e = Current();
  return e && e->directory && (e->name == "." || e->name == "..");
}

std::uint64_t CFileFind::GetLength() const {
  const Entry* e = Current();
  return e ? e->size : 0;
}

std::int64_t CFileFind::GetLastWriteTime() const {
  const Entry* e = Current();
  return e ? e->mtime : 0;
}

// ------------------------------------------------------ free functions

bool PathExists(const CString& path) {
  struct stat st;
  return StatEntry(ToNativePath(path), st);
}

bool FileExists(const CString& path) {
  struct stat st;
  // A link without a target counts as a file here, since StatEntry falls back to the link itself.
  return StatEntry(ToNativePath(path), st) && !S_ISDIR(st.st_mode);
}

ReadWholeFileStatus ReadRegularFile(const CString& path, std::size_t maxBytes, std::vector<BYTE>& out) {
  out.clear();
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. Both matter because the type is known only after
  // the open.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // The name as written first: where it exists, it is the path the full
  // conversion gives, and its look-up is spared.
  const std::string written = ToNativePathAsWritten(path);
  int fd = ::open(written.c_str(), kFlags);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    const std::string native = ToNativePath(path);
    if (native != written) fd = ::open(native.c_str(), kFlags);
  }
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadWholeFileStatus::missing : ReadWholeFileStatus::failed;
  // Closes the descriptor on every return below, also if resize throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return ReadWholeFileStatus::failed;
  if (!S_ISREG(st.st_mode)) return ReadWholeFileStatus::notRegular;
  // Tested before the buffer is sized, so a file over the limit costs no memory. A file of exactly
  // maxBytes is accepted.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) return ReadWholeFileStatus::tooLarge;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // Reads no more than the size measured above; bytes added to the file meanwhile are not picked
  // up.
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank while it was read: keep what came
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return ReadWholeFileStatus::ok;
}

bool DirectoryExists(const CString& path) {
  struct stat st;
  return ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(const CString& path) {
  int lookUpError = 0;
  const std::string native = ToNativePath(path, &lookUpError);
  if (Injected(FileOp::CreateDirectory, native)) return false;
  // A folder that could not be looked in may hold this one under another
  // case: a second one beside it would split the tree in two.
  if (lookUpError != 0) {
    errno = lookUpError;
    return false;
  }
  return ::mkdir(native.c_str(), 0777) == 0;
}

bool RemoveDirectory(const CString& path) {
  const std::string native = ToNativePath(path);
  if (Injected(FileOp::RemoveDirectory, native)) return false;
  // rmdir removes only an empty folder, so contents are not lost through this call.
  return ::rmdir(native.c_str()) == 0;
}

bool DeleteFile(const CString& path) {
  const std::string native = ToNativePath(path);
  if (Injected(FileOp::Delete, native)) return false;
  struct stat st;
  // lstat does not follow links, so a link to a folder is not refused and the link itself is
  // deleted.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

bool IsFileWritable(const CString& path) {
  struct stat st;
  if (::stat(ToNativePath(path).c_str(), &st) != 0) return false;
  // Looks only at the owner's write bit, much like a read-only mark. It does not tell whether this
  // process may write, and a missing file gives false.
  return (st.st_mode & S_IWUSR) != 0;
}

bool MoveFile(const CString& from, const CString& to) {
  const std::string src = ToNativePath(from);
  const std::string dst = ToNativePath(to);
  if (Injected(FileOp::Move, src)) return false;
  // RENAME_NOREPLACE makes the test for an existing target and the rename one step, so a target
  // created at the last moment is not overwritten.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot refuse to replace by itself: test first.
    struct stat st;
    if (::lstat(dst.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
    if (::rename(src.c_str(), dst.c_str()) == 0) return true;
    err = errno;
  }
  // A rename cannot cross file systems, so a regular file is copied and the source deleted. The
  // lstat keeps links and folders out of this path, and the `true` keeps an existing target from
  // being replaced.
  if (err == EXDEV) {
    struct stat st;
    if (::lstat(src.c_str(), &st) == 0 && S_ISREG(st.st_mode) && CopyNative(src, dst, true)) {
      // Deleted only after the copy has been written and closed without error, so a complete file
      // exists at every moment.
      if (::unlink(src.c_str()) == 0) return true;
      err = errno;
      ::unlink(dst.c_str());  // the source could not go: keep only the original
    } else {
      err = errno == 0 ? EXDEV : errno;
    }
  }
  errno = err;
  return false;
}

namespace {

// The folder part of a POSIX path ("." for a bare name).
std::string NativeFolderOf(const std::string& native) {
  // "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// Syncs the entry at `native`: a file's data, or with O_DIRECTORY a
// folder's entries. A file system that cannot sync (EINVAL, EROFS) has
// nothing to lose.
bool SyncNative(const std::string& native, FileOp op, int flags) {
  // `op` names the fault kind to check, so one helper serves both Flush and SyncFolder.
  if (Injected(op, native)) return false;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  int r = 0;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  // Saved before close can change it; the value is used only if fsync failed.
  const int err = errno;
  ::close(fd);
  if (r != 0 && err != EINVAL && err != EROFS) {
    errno = err;
    return false;
  }
  return true;
}

}  // namespace

bool ReplaceFileDurably(const CString& temporary, const CString& path) {
  const std::string from = ToNativePath(temporary);
  const std::string to = ToNativePath(path);
  // The data must reach the device before the rename. Otherwise a power cut could leave the final
  // name on a file whose contents were never stored.
  if (!SyncNative(from, FileOp::Flush, 0)) return false;
  // An injected fault skips the rename, so the old file and the temporary both stay. Both paths
  // must be on one file system, as there is no copy fallback here.
  if (Injected(FileOp::Replace, to) || ::rename(from.c_str(), to.c_str()) != 0) return false;
  // Makes the rename itself last. A false result from this step comes after the replacement, so
  // the new file is already in place.
  return SyncNative(NativeFolderOf(to), FileOp::SyncFolder, O_DIRECTORY);
}

bool SyncFolder(const CString& folder) {
  return SyncNative(ToNativePath(folder), FileOp::SyncFolder, O_DIRECTORY);
}

bool CopyFile(const CString& from, const CString& to, bool failIfExists) {
  const std::string src = ToNativePath(from);
  // The fault is matched against the source path, before the target is created or truncated.
  if (Injected(FileOp::Copy, src)) return false;
  return CopyNative(src, ToNativePath(to), failIfExists);
}

bool GetDiskFreeSpaceEx(const CString& path, DiskSpace& out) {
  const std::string native = ToNativePath(path);
  // Acquire pairs with the release in SetDiskSpaceProvider, so a provider that was fully built
  // before it was set is also seen that way here.
  IDiskSpaceProvider* provider = g_diskSpaceProvider.load(std::memory_order_acquire);
  // Reset first, so a failed statvfs query does not leave the caller's earlier figures in place.
  out = DiskSpace{};
  return provider ? provider->Query(native, out) : StatvfsQuery(native, out);
}

void SetDiskSpaceProvider(IDiskSpaceProvider* provider) {
  g_diskSpaceProvider.store(provider, std::memory_order_release);
}
