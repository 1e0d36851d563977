/*
 * Turns POSIX descriptor calls into a file object that reports errors of an open file as
 * CFileException. Open resolves the system path once and keeps the native form, which later
 * operations use to match injected faults and journal entries, while the path as given goes into
 * exceptions. Plain and positioned transfers meet in ReadFrom and WriteFrom, where a negative
 * offset selects the file position. What WriteFrom, SetLength and Flush achieve is handed to the
 * journal. A descriptor of -1 marks a closed file, and closing also gives up the sharing lock.
 */
#include "os/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/Exceptions.h"
#include "os/FileFaults.h"
#include "os/FileJournal.h"
#include "os/Path.h"

// Several errno values fold into one cause, so code that needs the exact reason reads m_lOsError,
// which ThrowFileException fills with the raw value. A value without a case here, such as
// EWOULDBLOCK, becomes genericException.
int FileErrorCause(int err) {
  switch (err) {
    case 0:
      return CFileException::none;
    case ENOENT:
      return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return CFileException::badPath;
    case EMFILE:
    case ENFILE:
      return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return CFileException::accessDenied;
    case EBADF:
      return CFileException::invalidFile;
    case ESPIPE:
    case EOVERFLOW:
      return CFileException::badSeek;
    case EIO:
    case ENXIO:
    case ENODEV:
      return CFileException::hardIO;
    case EBUSY:
    case ETXTBSY:
      return CFileException::sharingViolation;
    case EDEADLK:
    case ENOLCK:
      return CFileException::lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CFileException::diskFull;
    default:
      return CFileException::genericException;
  }
}

void ThrowFileException(int err, const CString& path) {
  throw CFileException(FileErrorCause(err), err, path.str());
}

namespace {

int OpenFlagsFor(unsigned flags) {
  int o = O_CLOEXEC;
  // The low two bits hold the access mode as a number, so they are masked and compared, not tested
  // bit by bit. For example, modeWrite | modeCreate (0x1001) gives O_WRONLY | O_CREAT | O_TRUNC
  // beside O_CLOEXEC.
  switch (flags & 0x3u) {
    case CFile::modeWrite: o |= O_WRONLY; break;
    case CFile::modeReadWrite: o |= O_RDWR; break;
    default: o |= O_RDONLY; break;
  }
  if (flags & CFile::modeCreate) {
    o |= O_CREAT;
    // modeNoTruncate counts only together with modeCreate; alone it adds no open flag.
    if (!(flags & CFile::modeNoTruncate)) o |= O_TRUNC;
  }
  return o;
}

bool CanRead(unsigned flags) { return (flags & 0x3u) != CFile::modeWrite; }
bool CanWrite(unsigned flags) { return (flags & 0x3u) != CFile::modeRead; }

// The advisory lock that stands for the sharing the flags ask for (see
// File.h); 0 for none.
int LockFor(unsigned flags) {
  const bool writes = CanWrite(flags);
  // Sharing is a number in bits 4 to 6: 0x30 is deny-read, not a mix of 0x10 and 0x20. Two
  // deny-none writers both take LOCK_SH and coexist, while a shareExclusive open asks for LOCK_EX
  // and fails against either.
  switch (flags & 0x70u) {
    case CFile::shareExclusive:
    case CFile::shareDenyRead:
      return LOCK_EX;
    case CFile::shareDenyWrite:
      return writes ? LOCK_EX : LOCK_SH;
    default:
      return writes ? LOCK_SH : 0;
  }
}

// Takes the lock without waiting. False only when another open holds a lock
// against it; a file system without locks leaves the file unlocked.
bool TakeShareLock(int fd, int lock) {
  if (lock == 0) return true;
  int r;
  do {
    // flock ties the lock to this one open of the file, so a second open in the same process
    // conflicts just as one from another process does.
    r = ::flock(fd, lock | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0 || errno != EWOULDBLOCK;
}

}  // namespace

CFile::CFile(const CString& path, unsigned flags) {
  CFileException error;
  // Open fills `error` on each path that returns false. Called from a constructor, it is CFile's
  // own Open that runs, even for a derived class.
  if (!Open(path, flags, &error)) throw error;
}

// Abort is used because Close can throw. From here the call reaches CFile::Abort even if a derived
// class overrides it, so extra closing work belongs in that class's own destructor.
CFile::~CFile() { Abort(); }

// The source is left with -1, so just one object closes the descriptor. The sharing lock moves
// along, as it belongs to the open and not to the object.
CFile::CFile(CFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_flags(other.m_flags),
      m_path(std::move(other.m_path)),
      m_native(std::move(other.m_native)) {}

CFile& CFile::operator=(CFile&& other) noexcept {
  if (this != &other) {
    // The file held so far must be closed before m_fd is overwritten, or its descriptor and lock
    // would stay until the process ends.
    Abort();
    m_fd = std::exchange(other.m_fd, -1);
    m_flags = other.m_flags;
    m_path = std::move(other.m_path);
    m_native = std::move(other.m_native);
  }
  return *this;
}

bool CFile::Open(const CString& path, unsigned flags, CFileException* error) {
  Abort();
  // Path and flags are stored before anything can fail, so after a failed Open GetFilePath still
  // names the file that was tried.
  m_path = path;
  m_flags = flags;
  m_native = ToNativePath(path);

  auto fail = [&](int err) {
    if (error) *error = CFileException(FileErrorCause(err), err, path.str());
    return false;
  };
  // Checked ahead of open(2), so an injected failure neither creates nor truncates the file.
  const FileFaultHit fault = file_faults::Take(FileOp::Open, m_native);
  if (fault.hit) return fail(fault.error);

  int fd;
  do {
    fd = ::open(m_native.c_str(), OpenFlagsFor(flags), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);

  // open(2) accepts a directory for reading; a file object never stands for one.
  struct stat st;
  // Asking the descriptor and not the path makes the answer hold for the very entry that was
  // opened.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  if (!TakeShareLock(fd, LockFor(flags))) {
    ::close(fd);
    // The cause is given directly because FileErrorCause has no case for EWOULDBLOCK and would
    // report a generic failure.
    if (error) *error = CFileException(CFileException::sharingViolation, EWOULDBLOCK, path.str());
    return false;
  }
  // Set as the last step, so IsOpen stays false after any failure above.
  m_fd = fd;
  return true;
}

long CFile::CheckFault(FileOp op, int* error) const {
  const FileFaultHit fault = file_faults::Take(op, m_native);
  if (!fault.hit) return -1;
  const bool transfer = op == FileOp::Read || op == FileOp::Write;
  // A limit of 0 is valid and means that no byte is moved, which is why callers test for >= 0 and
  // keep -1 for "no fault". With shortCount 4 and error 0, a write gets the limit 4 and ENOSPC to
  // fail with afterwards.
  if (transfer && fault.shortCount >= 0) {
    if (error) *error = fault.error != 0 ? fault.error : ENOSPC;
    return fault.shortCount;
  }
  Fail(fault.error);
}

void CFile::RequireOpen() const {
  if (m_fd < 0) Fail(EBADF);
}

void CFile::Fail(int err) const { ThrowFileException(err, m_path); }

unsigned CFile::ReadAt(std::uint64_t offset, void* buffer, unsigned count) {
  return ReadFrom(static_cast<std::int64_t>(offset), buffer, count);
}

// The -1 selects read(2), which advances the file position; ReadAt passes a real offset and leaves
// the position alone.
unsigned CFile::Read(void* buffer, unsigned count) { return ReadFrom(-1, buffer, count); }

void CFile::WriteAt(std::uint64_t offset, const void* buffer, unsigned count) {
  WriteFrom(static_cast<std::int64_t>(offset), buffer, count);
}

void CFile::Write(const void* buffer, unsigned count) { WriteFrom(-1, buffer, count); }

unsigned CFile::ReadFrom(std::int64_t offset, void* buffer, unsigned count) {
  // Comes before the access check, so a closed file is reported as invalidFile whatever flags its
  // last Open left behind.
  RequireOpen();
  if (!CanRead(m_flags)) Fail(EACCES);
  const long limit = CheckFault(FileOp::Read);
  // An injected short read looks like an early end of file: a request for 10 bytes with a limit of
  // 4 returns at most 4 and does not throw.
  if (limit >= 0 && static_cast<unsigned long>(limit) < count) count = static_cast<unsigned>(limit);

  auto* p = static_cast<char*>(buffer);
  unsigned done = 0;
  // One call may deliver less than was asked for before the end is reached, so only a result of 0
  // ends the loop early. With count 100 and calls giving 60, 30 and 0, the result is 90.
  while (done < count) {
    const ssize_t n = offset < 0 ? ::read(m_fd, p + done, count - done)
                                 : ::pread(m_fd, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (n == 0) break;  // end of file
    done += static_cast<unsigned>(n);
  }
  return done;
}

void CFile::WriteFrom(std::int64_t offset, const void* buffer, unsigned count) {
  RequireOpen();
  if (!CanWrite(m_flags)) Fail(EACCES);
  int shortError = 0;
  const long limit = CheckFault(FileOp::Write, &shortError);
  unsigned toWrite = count;
  // Only the amount to store is cut here; the failure that belongs to an injected short write is
  // thrown after the loop.
  if (limit >= 0 && static_cast<unsigned long>(limit) < count) toWrite = static_cast<unsigned>(limit);

  const auto* p = static_cast<const char*>(buffer);
  // Where the bytes go, for a journal that runs.
  std::int64_t at = offset;
  // The position must be asked for before write(2) moves it. Without a running journal the extra
  // system call is spared, `at` stays negative and no entry is made.
  if (at < 0 && file_journal::Recording()) at = ::lseek(m_fd, 0, SEEK_CUR);
  unsigned done = 0;
  // Holds references, so its destructor sees the final `done`, also when Fail throws out of the
  // loop. If 60 of 100 bytes were stored before the disk filled up, the journal gets an entry of
  // those 60.
  struct NoteWritten {
    const std::string& path;
    const std::int64_t& at;
    const char* p;
    const unsigned& done;
    ~NoteWritten() {
      if (at >= 0 && done > 0) {
        file_journal::Take(FileJournalEntry::kWrite, path, static_cast<std::uint64_t>(at), p, done);
      }
    }
  } note{m_native, at, p, done};
  while (done < toWrite) {
    const ssize_t n = offset < 0 ? ::write(m_fd, p + done, toWrite - done)
                                 : ::pwrite(m_fd, p + done, toWrite - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    // Taking no bytes is treated as a full disk; going on would repeat the same call without
    // progress.
    if (n == 0) Fail(ENOSPC);
    done += static_cast<unsigned>(n);
  }
  // A limit means that a short write was injected, so this fails even when the limit was not below
  // count and all bytes were stored.
  if (limit >= 0) Fail(shortError);
}

std::uint64_t CFile::Seek(std::int64_t offset, unsigned from) {
  RequireOpen();
  CheckFault(FileOp::Seek);
  int whence = SEEK_SET;
  if (from == current) whence = SEEK_CUR;
  else if (from == end) whence = SEEK_END;
  else if (from != begin) Fail(EINVAL);
  // A target beyond the end is accepted and does not lengthen the file; only a later write there
  // does.
  const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    // A target before the start of the file is EINVAL; as a file error that
    // is a bad seek, not a generic failure.
    const int err = errno;
    if (err == EINVAL) throw CFileException(CFileException::badSeek, err, m_path.str());
    Fail(err);
  }
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t CFile::GetPosition() const {
  RequireOpen();
  // Moving by 0 from the current place reports the position without changing it.
  const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
  if (pos < 0) Fail(errno);
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t CFile::GetLength() const {
  RequireOpen();
  CheckFault(FileOp::GetLength);
  struct stat st;
  if (::fstat(m_fd, &st) != 0) Fail(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void CFile::SetLength(std::uint64_t length) {
  RequireOpen();
  if (!CanWrite(m_flags)) Fail(EACCES);
  CheckFault(FileOp::SetLength);
  int r;
  do {
    r = ::ftruncate(m_fd, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  if (r != 0) Fail(errno);
  // Noted only after ftruncate succeeded, so the journal holds no length the file never had.
  file_journal::Take(FileJournalEntry::kSetLength, m_native, length);
}

void CFile::Reserve(std::uint64_t length) {
  RequireOpen();
  if (!CanWrite(m_flags)) Fail(EACCES);
  CheckFault(FileOp::Reserve);
  int r;
  do {
    // posix_fallocate returns its error number and does not set errno, so `r` itself is tested and
    // passed to Fail.
    r = ::posix_fallocate(m_fd, 0, static_cast<off_t>(length));
  } while (r == EINTR);
  if (r == 0) return;
  // A length of 0 also gives EINVAL and then changes nothing, since no file is shorter than 0. The
  // fallback only grows the file, and its GetLength and SetLength calls count against faults armed
  // for those operations.
  if (r != EOPNOTSUPP && r != EINVAL) Fail(r);
  // No reservation on this file system: only the length is made up.
  if (GetLength() < length) SetLength(length);
}

void CFile::Flush() {
  if (m_fd < 0) return;
  CheckFault(FileOp::Flush);
  // EINVAL and EROFS mean that the file cannot be synced at all, which is taken as success.
  if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
  file_journal::Take(FileJournalEntry::kSync, m_native, 0);
}

void CFile::Close() {
  if (m_fd < 0) return;
  // m_fd is cleared first, so the object counts as closed even when the error is thrown, and a
  // second Close does nothing. EINTR is not retried: Linux has released the number by then, and
  // another thread may already own it.
  const int fd = std::exchange(m_fd, -1);
  if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void CFile::Abort() {
  if (m_fd < 0) return;
  ::close(std::exchange(m_fd, -1));
}

CString CFile::GetFileName() const {
  const int a = m_path.ReverseFind('\\');
  const int b = m_path.ReverseFind('/');
  // The later of the two separators wins: "C:\data/a.bin" gives "a.bin". Without a separator the
  // whole path is the name.
  const int cut = a > b ? a : b;
  return cut < 0 ? m_path : m_path.Mid(cut + 1);
}
