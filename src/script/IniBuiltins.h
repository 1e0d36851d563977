// The built-ins through which scripts keep values in text files of their
// own: ini files read and written per data object through a per-run cache
// (117, 118), texts and single lines at byte offsets (119, 120), and
// comma-separated lines of several values (121, 122). Paths are used as
// given (relative to the working directory).
#pragma once

class CBuiltinTable;

void RegisterIniBuiltins(CBuiltinTable& table);
