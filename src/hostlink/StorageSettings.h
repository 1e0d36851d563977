// The storage settings a download brings (the block of the download-begin
// command), written to "VexoE.ini" in the program directory.
//
// Block, in order (integers u32 little-endian, the text with a u32 byte
// count in front):
//   int  [RootStorage] SingleBlockSize
//   int  [RootStorage] BlockCount
//   int  [RootStorage] DBEXInfoSize
//   text [MassStorage] MassStoragePath
//   int  [MassStorage] SingleBlockSize
//   int  [MassStorage] SingleFileSize
//   int  [MassStorage] DataStorageSpan
//   int  [MassStorage] DataStorageFreeSpace
//   int  [MassStorage] DataStorageFrshIntr
// A field that does not fit in the block reads as 0 (the text as empty).
//
// The mass-storage path names where history files are created and deleted,
// so a downloaded one is taken only when it lies in one of the allowed
// roots (IsAllowedMassStoragePath); any other is replaced by the default
// "<program directory>\Data\".
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CFullDriveNotice;

struct CStorageSettingsBlock {
  std::int32_t rootSingleBlockSize = 0;
  std::int32_t rootBlockCount = 0;
  std::int32_t rootExtraInfoSize = 0;
  CString massStoragePath;
  std::int32_t massSingleBlockSize = 0;
  std::int32_t massSingleFileSize = 0;
  std::int32_t dataStorageSpan = 0;
  std::int32_t dataStorageFreeSpace = 0;
  std::int32_t dataStorageFlushInterval = 0;
};

void ReadStorageSettingsBlock(const CByteArray& block, CStorageSettingsBlock& out);

// True for an empty path (the reader's default) and for an absolute path
// without "..", control characters or stray ":" whose place on disk lies in
// (or is) one of the roots.
bool IsAllowedMassStoragePath(const CString& path, const std::vector<CString>& roots);

// Deletes "VexoE.ini" in the program directory and writes it anew from the
// block, then tells the storage settings listener; false when the file could
// not be written (nobody is told). A write refused for want of space, and
// the next one that succeeds, go to `space` when it is given.
bool WriteStorageSettings(const CByteArray& block, const std::vector<CString>& allowedRoots,
                          CFullDriveNotice* space = nullptr);
