// CFile: an unbuffered binary file on a POSIX descriptor, opened by a system
// path ("\" separators, drive letters, GBK names; see os/Path.h).
// Errors of an open file throw CFileException with a cause mapped from errno;
// Open itself reports failure by its result. The destructor closes the file.
#pragma once

#include <cstdint>
#include <string>

#include "os/CString.h"

class CFileException;
enum class FileOp;

// The cause a CFileException carries for an errno value.
int FileErrorCause(int errnoValue);
// Throws a CFileException for errno value `err` on the file `path`.
[[noreturn]] void ThrowFileException(int err, const CString& path);

class CFile {
public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    // Sharing is kept with an advisory lock (flock) on the open file, held
    // until it is closed; it binds every opener that goes through this
    // class, in this process and in others. Exclusive, deny-read and (for a
    // file opened with write access) deny-write take an exclusive lock; a
    // deny-write reader and a compat or deny-none writer take a shared
    // one; a compat or deny-none reader takes none. An open whose lock is
    // held against it fails with sharingViolation.
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,   // descriptors are never inherited anyway
    modeCreate = 0x1000,      // create; truncates an existing file unless modeNoTruncate
    modeNoTruncate = 0x2000,
    typeText = 0x4000,        // no text translation on Linux: accepted, ignored
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens or throws CFileException.
  CFile(const CString& path, unsigned flags);
  virtual ~CFile();

  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  CFile(CFile&& other) noexcept;
  CFile& operator=(CFile&& other) noexcept;

  // Opens the file; an open file is closed first. On failure the result is
  // false and, when given, *error receives the cause, errno and path.
  virtual bool Open(const CString& path, unsigned flags, CFileException* error = nullptr);

  // Reads up to count bytes; fewer only at the end of the file. Returns the
  // number read.
  virtual unsigned Read(void* buffer, unsigned count);
  // Writes all count bytes or throws (a full disk gives diskFull).
  virtual void Write(const void* buffer, unsigned count);
  // Positioned transfers (pread/pwrite): the file position is not used or
  // moved. ReadAt reads up to count bytes at offset (fewer only at the end
  // of the file) and returns the number read; WriteAt writes all count
  // bytes at offset or throws, as Write does.
  virtual unsigned ReadAt(std::uint64_t offset, void* buffer, unsigned count);
  virtual void WriteAt(std::uint64_t offset, const void* buffer, unsigned count);
  // Moves the position; a resulting position before the start is badSeek.
  virtual std::uint64_t Seek(std::int64_t offset, unsigned from);
  void SeekToBegin() { Seek(0, begin); }
  std::uint64_t SeekToEnd() { return Seek(0, end); }
  virtual std::uint64_t GetPosition() const;
  virtual std::uint64_t GetLength() const;
  // Grows (with zero bytes) or cuts the file; the position is not moved.
  virtual void SetLength(std::uint64_t length);
  // Reserves disk space for the first `length` bytes, growing the file to
  // that length when it is shorter; the bytes it holds are kept and the
  // position is not moved. A full disk gives diskFull. Where the file
  // system cannot reserve space the file is only grown.
  virtual void Reserve(std::uint64_t length);
  // Commits written data to the device. Does nothing on a closed file.
  virtual void Flush();
  // Closes; an error of the close itself is thrown after the file is closed.
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();

  bool IsOpen() const { return m_fd >= 0; }
  // The path as it was given to Open, and its last component.
  const CString& GetFilePath() const { return m_path; }
  CString GetFileName() const;
  // The POSIX path the system path was resolved to.
  const std::string& GetNativePath() const { return m_native; }

private:
  void RequireOpen() const;
  [[noreturn]] void Fail(int err) const;
  // Throws when the test seam injects a failure of op. For an injected short
  // transfer it returns the byte limit and sets *error to the errno that
  // follows it; otherwise -1.
  long CheckFault(FileOp op, int* error = nullptr) const;
  // The transfers behind Read/ReadAt and Write/WriteAt: at the file
  // position when offset < 0, else at offset.
  unsigned ReadFrom(std::int64_t offset, void* buffer, unsigned count);
  void WriteFrom(std::int64_t offset, const void* buffer, unsigned count);

  int m_fd = -1;
  unsigned m_flags = 0;
  CString m_path;
  std::string m_native;
};
