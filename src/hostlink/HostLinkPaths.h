// Where a file named by the configuration PC may be written or deleted.
// Names from the peer are outside input: a path must never leave the program
// directory, and the files the runtime itself lives on are never replaced or
// deleted by a download.
//
// Rules for a peer path:
//   - no drive letter, no component "." or "..", no control character, no
//     ":" anywhere; empty components (doubled separators) are skipped;
//   - an absolute path ("\..." or "/...") is taken only when it begins with
//     the program directory, and stands for the rest below it; a relative
//     path is taken below the program directory;
//   - its last component is not one of the refused names (compared without
//     regard to case): the container files "VexoE.Dat" and "SysInfo.Dat",
//     the ini files "VexoE.ini" and "System.ini", the single-instance lock
//     file "VEXOCE_1.2.lock", the program file itself and the local link's
//     socket file.
#pragma once

#include <vector>

#include "os/CString.h"

struct CHostLinkSettings;

// The names of the last rule.
std::vector<CString> GetRefusedFileNames(const CHostLinkSettings& settings);
bool IsRefusedFileName(const CString& name, const CHostLinkSettings& settings);

// True when the name ends in ".DRV" (without regard to case).
bool IsDriverFileName(const CString& name);

// The program-directory path a peer path stands for (rules above); false
// when it is refused.
bool ResolvePeerFilePath(const CString& peerPath, const CHostLinkSettings& settings, CString& out);
