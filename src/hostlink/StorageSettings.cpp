/*
 * Turns the settings block of a download into a new ini file and lets the running storage know.
 * The block is decoded field by field, the one folder name in it is checked against the allowed
 * roots and swapped for the default when it fails, and the result is saved under a temporary name
 * before it takes the place of the old file. The notification comes last, so listeners hear only
 * of settings already in place.
 */
#include "hostlink/StorageSettings.h"

#include <cerrno>
#include <string>

#include "common/IniFile.h"
#include "common/ShellServices.h"
#include "hostlink/LinkFrameCodec.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "storage/FullDriveNotice.h"
#include "storage/MassPathRules.h"
#include "storage/StorageSettingsNotice.h"

namespace {

const char* const kIniFile = "VexoE.ini";
const char* const kRoot = "RootStorage";
const char* const kMass = "MassStorage";

// Strips ending slashes but keeps a lone "/", so "/data//" becomes "/data". IsBelow needs this
// form: it expects a "/" right after the root's own text.
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsBelow(const std::string& path, const std::string& root) {
  if (root.empty() || root[0] != '/') return false;
  if (root == "/") return true;
  // The character after the root must be "/", so with root "/data" the path "/data/hist" passes
  // and "/database" does not.
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

CString DefaultMassStoragePath() { return GetAppDirectory() + "\\Data\\"; }

}  // namespace

void ReadStorageSettingsBlock(const CByteArray& block, CStorageSettingsBlock& out) {
  const BYTE* first = block.GetData();
  // When the block has no buffer, both ends are null and no offset is added to a null pointer. The
  // reads below must keep the order of the block, as nothing in it names its fields.
  CLinkPayloadReader reader(first, first ? first + block.GetSize() : nullptr);
  out.rootSingleBlockSize = static_cast<std::int32_t>(reader.ReadInt());
  out.rootBlockCount = static_cast<std::int32_t>(reader.ReadInt());
  out.rootExtraInfoSize = static_cast<std::int32_t>(reader.ReadInt());
  out.massStoragePath = reader.ReadString();
  out.massSingleBlockSize = static_cast<std::int32_t>(reader.ReadInt());
  out.massSingleFileSize = static_cast<std::int32_t>(reader.ReadInt());
  out.dataStorageSpan = static_cast<std::int32_t>(reader.ReadInt());
  out.dataStorageFreeSpace = static_cast<std::int32_t>(reader.ReadInt());
  out.dataStorageFlushInterval = static_cast<std::int32_t>(reader.ReadInt());
}

bool IsAllowedMassStoragePath(const CString& path, const std::vector<CString>& roots) {
  if (path.IsEmpty()) return true;
  if (!IsSafeMassFolder(path)) return false;
  const std::string& s = path.str();
  // Relative paths would follow the working directory: not taken.
  const bool drive = s.size() >= 2 && s[1] == ':';
  if (!drive && s[0] != '\\' && s[0] != '/') return false;
  // Path and roots both go through ToNativePath and lose their trailing slashes, so they are
  // compared in one form. With no roots given, a non-empty path is refused.
  const std::string native = WithoutTrailingSlash(ToNativePath(path));
  for (const CString& root : roots) {
    if (root.IsEmpty()) continue;
    if (IsBelow(native, WithoutTrailingSlash(ToNativePath(root)))) return true;
  }
  return false;
}

bool WriteStorageSettings(const CByteArray& block, const std::vector<CString>& allowedRoots,
                          CFullDriveNotice* space) {
  CStorageSettingsBlock s;
  ReadStorageSettingsBlock(block, s);
  if (!IsAllowedMassStoragePath(s.massStoragePath, allowedRoots)) s.massStoragePath = DefaultMassStoragePath();

  const CString path = GetAppFilePath(kIniFile);
  CIniFile ini;
  ini.SetLong(kRoot, "SingleBlockSize", s.rootSingleBlockSize);
  ini.SetLong(kRoot, "BlockCount", s.rootBlockCount);
  ini.SetLong(kRoot, "DBEXInfoSize", s.rootExtraInfoSize);
  ini.SetString(kMass, "MassStoragePath", s.massStoragePath);
  ini.SetLong(kMass, "SingleBlockSize", s.massSingleBlockSize);
  ini.SetLong(kMass, "SingleFileSize", s.massSingleFileSize);
  ini.SetLong(kMass, "DataStorageSpan", s.dataStorageSpan);
  ini.SetLong(kMass, "DataStorageFreeSpace", s.dataStorageFreeSpace);
  ini.SetLong(kMass, "DataStorageFrshIntr", s.dataStorageFlushInterval);
  // Written beside the old file and put in its place for good: a write
  // that fails half-way, or a power cut, keeps the settings the storage
  // started with.
  const CString temp = path + ".tmp";
  CFileException error;
  bool noSpace = false;
  bool saved = ini.Save(temp, &error);
  if (!saved) {
    noSpace = IsNoSpaceError(error);
  } else if (!ReplaceFileDurably(temp, path)) {
    // errno is taken here at once, before DeleteFile below can overwrite it.
    noSpace = IsNoSpaceErrno(errno);
    saved = false;
  }
  if (!saved) {
    DeleteFile(temp);
    if (space && noSpace) space->NoteFull(GetAppDirectory());
    return false;
  }
  if (space) space->NoteStored();
  // The running store reads the new settings at its next write.
  NotifyStorageSettingsWritten();
  return true;
}
