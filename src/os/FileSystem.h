// File-system services on system paths ("\" separators, drive letters, GBK
// names; converted by os/Path.h): searching for entries, creating and
// removing folders, deleting, moving and copying files, and the free space
// of a drive. The bool functions leave errno set when they fail.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"

// Enumerates the entries that match a pattern. The last component of the
// pattern may hold "*" (any run of characters) and "?" (one character,
// a double-byte character counting one); names match without regard to
// ASCII case, and "*.*" matches every name. A pattern without wildcards finds
// the one entry of that name. "." and ".." are listed like any other entry
// of a folder (IsDots tells them apart).
//
// Use: `bool more = find.FindFile(pattern); while (more) { more =
// find.FindNextFile(); ... use the entry ... }`. FindFile only finds out
// whether there is a first entry; each FindNextFile moves to the next entry
// and answers whether another one follows it.
class CFileFind {
public:
  CFileFind() = default;
  ~CFileFind() = default;
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  bool FindFile(const CString& pattern = CString("*.*"));
  bool FindNextFile();
  void Close();

  // Name of the current entry as it is on disk, in GBK.
  CString GetFileName() const;
  // The pattern's folder part as written, joined with the entry's name.
  CString GetFilePath() const;
  // The pattern's folder part as written, with its trailing separator.
  CString GetRoot() const { return m_root; }
  bool IsDirectory() const;
  bool IsDots() const;
  // Size in bytes; 0 for a folder.
  std::uint64_t GetLength() const;
  // Time of the last change of the entry's contents, seconds since 1970.
  std::int64_t GetLastWriteTime() const;

private:
  struct Entry {
    CString name;
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
  };
  const Entry* Current() const;

  CString m_root;
  std::vector<Entry> m_entries;
  size_t m_next = 0;     // entry that the next FindNextFile makes current
  bool m_found = false;  // FindFile succeeded and has not been closed
};

// Whether an entry of that name exists: of any kind, a file (anything but a
// folder), a folder.
bool PathExists(const CString& path);
bool FileExists(const CString& path);
bool DirectoryExists(const CString& path);

// Reads a whole regular file into out. The file is opened without blocking
// and checked before anything is read, so that a FIFO or a device node
// named by project data cannot hang the caller and a huge file cannot
// exhaust memory: anything but a regular file, and a file longer than
// maxBytes, is refused. out is emptied first.
enum class ReadWholeFileStatus { ok, missing, notRegular, tooLarge, failed };
ReadWholeFileStatus ReadRegularFile(const CString& path, std::size_t maxBytes, std::vector<BYTE>& out);

// Creates one folder; false when it exists or its parent does not.
bool CreateDirectory(const CString& path);
// Removes an empty folder.
bool RemoveDirectory(const CString& path);
// Deletes a file; never a folder.
bool DeleteFile(const CString& path);
// Whether the file's owner may write it (false for a file without its
// owner-write bit, the read-only attribute of our files, and for a missing
// file).
bool IsFileWritable(const CString& path);
// Renames or moves a file or folder; fails when the target exists. A file
// is copied and then deleted when the target lies on another file system.
bool MoveFile(const CString& from, const CString& to);
// Puts the file written in full at `temporary` in the place of `path`, so
// that a power cut leaves either the old file or the new one, whole: the
// temporary file's data is synced, the file is renamed over `path`
// (replacing any file there), and then the folder is synced, which makes
// the rename itself last. `temporary` must lie in the folder of `path`.
// False, with errno set, when a step fails: when the sync of the file
// fails nothing was renamed; when only the sync of the folder fails the
// new file is in place but may not outlast a power cut.
bool ReplaceFileDurably(const CString& temporary, const CString& path);
// Syncs a folder's entries (files made, renamed or deleted in it) to the
// disk.
bool SyncFolder(const CString& folder);
// Copies a file's bytes, permission bits and last-write time. With
// failIfExists an existing target is left alone and the copy fails; a file
// is never copied onto itself.
bool CopyFile(const CString& from, const CString& to, bool failIfExists);

// Free space of the file system that holds a path.
struct DiskSpace {
  std::uint64_t freeBytesAvailable = 0;  // to this process
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFreeBytes = 0;
};

// Where the free-space figures come from: statvfs, or a test's fake.
class IDiskSpaceProvider {
public:
  virtual ~IDiskSpaceProvider() = default;
  // nativePath may name an entry that does not exist yet.
  virtual bool Query(const std::string& nativePath, DiskSpace& out) = 0;
};

// Figures for the file system holding `path` (or its nearest existing
// parent folder); false when they cannot be read.
bool GetDiskFreeSpaceEx(const CString& path, DiskSpace& out);
// Installs a provider (not owned; nullptr restores statvfs).
void SetDiskSpaceProvider(IDiskSpaceProvider* provider);
