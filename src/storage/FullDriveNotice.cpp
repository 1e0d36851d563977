/*
 * Prints one standard-error line when storing first fails for want of space and one when it works
 * again, with a flag that holds back the repeats in between; errors are classified by the cause of
 * the file exception.
 */
#include "storage/FullDriveNotice.h"

#include <cstdio>

#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/Path.h"

namespace {

// The folder as the terminal shows it, without the trailing separator.
std::string DriveName(const CString& folder) {
  // The size check keeps the root folder "/" from being stripped to an empty name.
  std::string native = ToNativePath(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

}  // namespace

void CFullDriveNotice::NoteFull(const CString& folder, const CString& detail) {
  if (m_bFull) return;
  m_bFull = true;
  // Kept for the line that ends the spell, since NoteStored is given no folder.
  m_drive = DriveName(folder);
  const std::string first = detail.IsEmpty() ? std::string() : " (first refused: " + Utf8FromGbk(detail) + ")";
  std::fprintf(stderr,
               "vexo_runtime: no space left on the drive of \"%s\": %s are not stored%s; said once until they are "
               "stored again\n",
               m_drive.c_str(), m_what, first.c_str());
  std::fflush(stderr);
}

void CFullDriveNotice::NoteStored() {
  if (!m_bFull) return;
  m_bFull = false;
  std::fprintf(stderr, "vexo_runtime: the drive of \"%s\" has room again: %s are stored again\n", m_drive.c_str(),
               m_what);
  std::fflush(stderr);
}

bool IsNoSpaceErrno(int error) { return FileErrorCause(error) == CFileException::diskFull; }

bool IsNoSpaceError(const CException& e) {
  // An exception of another type gives null here and so does not count.
  const auto* file = dynamic_cast<const CFileException*>(&e);
  return file && file->m_cause == CFileException::diskFull;
}
