// CStoreFileRef: one data file in the file list of a mass-storage table, with
// the time span of its records (seconds since 1970). A plain value.
#pragma once

#include <cstdint>

#include "os/CString.h"

struct CStoreFileRef {
  CString folderTitle;         // the table's folder name
  CString baseDirectory;       // the folder that holds the table's folder
  std::int32_t valid = 1;      // 0: a query found the file unusable; it is skipped, never deleted by a read
  CString fullPath;
  std::int32_t earliest = 0;
  std::int32_t latest = 0;
};
