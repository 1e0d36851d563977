/*
 * Builds the data folder paths, checks file names, reads and replaces whole files and words the
 * failure message. The read and the write both ask PathLookUpError, so a folder that can't be
 * searched is reported as an error and not taken for an absent file. Both report failures as
 * positive errno values, which FileFailureText can turn into text.
 */
#include "curves/CurveFiles.h"

#include <cerrno>
#include <cstring>

#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"

CString GetRecipeFolder() { return GetProgramDirectory() + "\\data\\recipe"; }

CString GetPlanPicFolder() { return GetProgramDirectory() + "\\DATA\\PlanPic"; }

// Walks the name as GBK, because a trail byte can equal a forbidden ASCII one: in the pair 0x95
// 0x5C the second byte is part of a character, not a backslash. A lead byte at the very end has no
// trail byte and is tested as a single byte.
bool IsPlainFileName(const CString& name) {
  const int length = name.GetLength();
  if (length == 0) return false;
  if (name == "." || name == "..") return false;
  const char* p = name;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < length) {
      ++i;  // a GBK lead byte: its trail byte may be any value
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

// The buffer is emptied first and again on failure, so a caller never sees part of a file. *error
// is written only for kUnreadable.
FileReadResult ReadWholeFile(const CString& path, std::vector<std::uint8_t>& out, int* error) {
  out.clear();
  auto unreadable = [&](int err) {
    out.clear();
    if (error != nullptr) *error = err > 0 ? err : EIO;
    return FileReadResult::kUnreadable;
  };
  if (!FileExists(path)) {
    // Missing only when every folder on its way could be looked in.
    const int lookUp = PathLookUpError(path);
    return lookUp != 0 ? unreadable(lookUp) : FileReadResult::kMissing;
  }
  try {
    CFile file;
    CFileException openError;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone, &openError)) {
      return unreadable(static_cast<int>(openError.m_lOsError));
    }
    const std::uint64_t length = file.GetLength();
    // Keeps the size within what the unsigned count of Read can take.
    if (length > 0x7FFFFFFFu) return unreadable(EFBIG);
    out.resize(static_cast<size_t>(length));
    size_t done = 0;
    // Read may deliver less than asked, so it repeats until the buffer is full. A 0 before that
    // means the file ended short of its reported length, which is answered with EIO.
    while (done < out.size()) {
      const unsigned got = file.Read(out.data() + done, static_cast<unsigned>(out.size() - done));
      if (got == 0) break;
      done += got;
    }
    if (done != out.size()) return unreadable(EIO);
    return FileReadResult::kRead;
  } catch (const CFileException& e) {
    return unreadable(static_cast<int>(e.m_lOsError));
  } catch (const CException&) {
    return unreadable(EIO);
  }
}

bool ReplaceFileWithBytes(const CString& path, const std::vector<std::uint8_t>& bytes, int* error) {
  auto failed = [&](int err) {
    if (error != nullptr) *error = err > 0 ? err : EIO;
    return false;
  };
  // A folder that could not be looked in may hold the file under another
  // case: a second one beside it is not made.
  if (const int lookUp = PathLookUpError(path)) return failed(lookUp);
  const CString temporary = path + ".tmp";
  try {
    CFile file;
    CFileException openError;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &openError)) {
      return failed(static_cast<int>(openError.m_lOsError));
    }
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closed inside the try, so that an exception from closing also removes the temporary file and
    // the old file isn't replaced.
    file.Close();
  } catch (const CFileException& e) {
    DeleteFile(temporary);
    return failed(static_cast<int>(e.m_lOsError));
  } catch (const CException&) {
    DeleteFile(temporary);
    return failed(EIO);
  }
  if (!ReplaceFileDurably(temporary, path)) {
    // Saved before DeleteFile, which may change errno.
    const int replaceError = errno;
    DeleteFile(temporary);
    return failed(replaceError);
  }
  return true;
}

// Only the headline and the system's reason are converted from UTF-8; the file name is joined on
// as it is.
CString FileFailureText(const char* utf8Headline, const CString& path, int error) {
  const CString headline = GbkFromUtf8(utf8Headline);
  if (error <= 0) return headline;
  return headline + "\n" + LastPathComponent(path) + ": " + GbkFromUtf8(std::strerror(error));
}
