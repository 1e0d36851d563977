// Splitting and creating paths, and moving text between CString and
// zero-terminated byte arrays. Paths are system paths with "\" as the only
// separator; the file-system calls convert them at the platform boundary.
#pragma once

class CString;
class CByteArray;

// The characters after the last "\" up to, not including, the last ".";
// empty when there is no "." after the last "\".
CString GetBaseName(const CString& path);
// The text after the last "\" (the whole path when it has none).
CString GetFileNamePart(const CString& path);
// The text before the last "\" (empty when it has none).
CString GetDirectoryPart(const CString& path);

// True when an entry of that name exists or the folder could be created.
bool EnsureDirectory(const CString& path);
// Creates every missing folder level of the path, the path itself included;
// false at the first level that can be neither found nor created.
bool MakeFullPath(const CString& path);

// The text's bytes followed by one zero byte; always true.
bool StringToByteArray(const CString& text, CByteArray& out);
// The array's content up to its first zero byte. A zero byte is appended to
// the array when its last byte is not zero; an empty array gives the empty
// text. Always true.
bool ByteArrayToString(CByteArray& bytes, CString& out);
