// The one boundary between the system's "\" paths (GBK, with drive letters)
// and POSIX paths on disk. Everything above the platform layer keeps "\"
// strings; only the file functions of this layer convert.
//
// Rules: "\" and "/" both separate; a drive prefix "X:" maps to the drive
// root (configurable, default: the program directory for every drive, so a
// project's absolute paths stay inside the runtime's own tree); GBK names
// become UTF-8; each existing component is matched without regard to case
// when no exact match exists.
#pragma once

#include <string>

class CString;

// Converts a system path to a POSIX path for open(2) and friends.
std::string ToNativePath(const CString& path);
// The same; *lookUpError receives the errno of a folder on the way that
// exists but could not be read for the look-up without regard to case (no
// descriptor left, ...), else 0. A name that then seems missing may exist
// under another case.
std::string ToNativePath(const CString& path, int* lookUpError);
// That errno for the path, 0 when its look-up could read every folder.
int PathLookUpError(const CString& path);
// The POSIX path as written, without looking at the disk: what ToNativePath
// gives whenever a file or folder of that name exists. A caller that finds
// the file there spares the look-up; one that does not asks ToNativePath.
std::string ToNativePathAsWritten(const CString& path);

// The reverse direction for names the platform hands out (the program
// file, temporary folders of tests): UTF-8 to GBK, "/" to "\", no trailing
// separator ("/" itself gives "").
CString ToSystemPath(const std::string& posixPath);

// The text after the last "\" or "/" (a GBK trail byte is never taken for
// a separator); the whole path when it has none.
CString LastPathComponent(const CString& path);

// Root directory that drive letters map to ("" restores the default).
void SetDriveRoot(const std::string& posixRoot);
std::string GetDriveRoot();

// Folder of the program file (from /proc/self/exe) as a system path: GBK, "\"
// separators, no trailing separator. Tests may override it.
CString GetProgramDirectory();
void SetProgramDirectoryForTests(const CString& dir);
