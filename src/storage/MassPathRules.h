// Which names and folders the mass storage may create files in and delete
// files from. Table names (the data groups' names) and the file names in an
// index come from the downloaded project or from stored bytes; they must
// never lead a file deletion out of the mass-storage folder.
#pragma once

class CString;

// A single plain path component: not empty, not "." or "..", no "\" or "/",
// no ":" (drive), no control character (below 0x20, or 0x7F). Double-byte
// characters are stepped over whole, so a trail byte 0x5C is no separator.
bool IsSafeMassName(const CString& name);

// A folder that may hold mass-storage data: not empty, no ".." component, no
// control character, and ":" only in a drive prefix "X:" at its start.
bool IsSafeMassFolder(const CString& folder);
