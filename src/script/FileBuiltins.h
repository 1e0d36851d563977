// The whole-file built-ins of scripts: copy, delete, move, cutting a file
// into numbered pieces and joining them again, and a file search walked with
// a handle that the run owns (built-ins 110 to 116). Paths are used as the
// script gives them: a relative path is relative to the working directory.
#pragma once

#include <cstdint>

class CBuiltinTable;
class CString;

void RegisterFileBuiltins(CBuiltinTable& table);

// The work of FileSplit and FileMerge on their (trimmed) arguments; both
// always answer 0 to the script.
void SplitFileIntoPieces(const CString& file, const CString& prefix, float sizeInMegabytes);
void MergeFiles(const CString& target, const CString& pattern);
