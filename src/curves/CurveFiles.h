// File helpers shared by the recipe groups, the set-point profile files and
// the run log: the two folders under the program directory, the check that
// a name taken from a project or a script is a plain file name, a whole-file
// read, and a write that replaces a file only once its new bytes are down.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

// Program directory + "\data\recipe" and + "\DATA\PlanPic". On disk both
// share one top folder: the path layer matches an existing folder without
// regard to case, so whichever of "data" and "DATA" is made first serves both.
CString GetRecipeFolder();
CString GetPlanPicFolder();

// True for a name that names a file inside its folder and nothing else: not
// empty, no "\" or "/", no ":", no control character, not "." or "..".
bool IsPlainFileName(const CString& name);

enum class FileReadResult { kRead, kMissing, kUnreadable };
// The whole content of a file. A file that may exist but could not be read
// (no descriptor left, a read error, a folder on its way that could not be
// looked in) is kUnreadable, with its errno in *error when given.
FileReadResult ReadWholeFile(const CString& path, std::vector<std::uint8_t>& out, int* error = nullptr);

// Writes the bytes to a temporary file beside `path` and puts it in the
// place of `path` for good (ReplaceFileDurably): a power cut leaves the old
// file or the new one. On any failure the answer is false, the temporary
// file is removed and *error (when given) holds the errno; the old file is
// left as it was, unless only the folder's sync failed after the rename.
bool ReplaceFileWithBytes(const CString& path, const std::vector<std::uint8_t>& bytes, int* error = nullptr);

// The text of the message box that tells a file could not be read or
// written: the headline (UTF-8, "...失败!"), then on a line of its own the
// file's name and the system's reason for the errno (none without one).
// GBK.
CString FileFailureText(const char* utf8Headline, const CString& path, int error);
