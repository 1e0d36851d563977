// CFullDriveNotice: a drive that has run out of space, said on standard
// error once per spell. The first store that fails for want of space says
// which drive is full and what is not stored; the failures after it say
// nothing; the first store that succeeds again says that storing goes on,
// and ends the spell. One notice stands for one kind of thing stored (the
// history records of the data groups, the storage settings of download
// begins, the program files of the host link); its owner keeps it and
// serialises the calls.
//
// The lines (the drive is named by the folder written to, as a POSIX path):
//   vexo_runtime: no space left on the drive of "DIR": WHAT are not stored
//     (first refused: DETAIL); said once until they are stored again
//   vexo_runtime: the drive of "DIR" has room again: WHAT are stored again
// (each on one line; "(first refused: DETAIL)" only with a detail).
#pragma once

#include <string>

#include "os/CString.h"

class CException;

class CFullDriveNotice {
public:
  // what: the things not stored, as the lines name them (plural).
  explicit CFullDriveNotice(const char* what) : m_what(what) {}

  // A store into `folder` (a "\" path) failed for want of space; detail
  // names what was refused (GBK, may be empty).
  void NoteFull(const CString& folder, const CString& detail = CString());
  // A store succeeded.
  void NoteStored();
  bool IsFull() const { return m_bFull; }

private:
  const char* m_what;
  bool m_bFull = false;
  // The drive the spell's first line named.
  std::string m_drive;
};

// Whether a file error was for want of space (a full drive or quota, a file
// past the largest size).
bool IsNoSpaceError(const CException& e);
bool IsNoSpaceErrno(int error);
