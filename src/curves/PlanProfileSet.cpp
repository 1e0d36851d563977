/*
 * Stores a set of recipes with its limits in one binary file, reads it back, and clears the folder
 * that holds such files. Saving and loading go through the same name check and path builder, and
 * their field order must stay identical. Loading works on a copy that replaces the set after the
 * last field has been read. The folder clean-up walks the directory tree and removes links
 * themselves instead of entering them.
 */
#include "curves/PlanProfileSet.h"

#include <filesystem>
#include <system_error>

#include "common/PathUtil.h"
#include "curves/CurveFiles.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"
#include "os/Path.h"

namespace {

// The least bytes a stored recipe takes: an empty name, unit, mode, count.
constexpr size_t kMinRecipeBytes = 1 + 4 + 4 + 4;

CString JoinedName(const CString& objectName, const CString& suffix) {
  CString name;
  name.Format("%s_%s", static_cast<const char*>(objectName), static_cast<const char*>(suffix));
  return name;
}

bool IsLink(const CString& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(ToNativePath(path), ec);
}

bool RemoveLink(const CString& path) {
  std::error_code ec;
  return std::filesystem::remove(ToNativePath(path), ec);
}

}  // namespace

CString CPlanProfileSet::RecipeFilePath(const CString& objectName, const CString& suffix) {
  return GetPlanPicFolder() + "\\" + JoinedName(objectName, suffix) + ".ppp";
}

int CPlanProfileSet::SaveRecipeFile(const CString& objectName, const CString& suffix, int* error) const {
  if (error != nullptr) *error = 0;
  if (!IsPlainFileName(JoinedName(objectName, suffix))) return 0;
  // Both folder levels are made before the write; a failure here shows up as a failed write below.
  MakeFullPath(GetProgramDirectory() + "\\DATA");
  MakeFullPath(GetPlanPicFolder());
  CArchive ar;
  ar.WriteUInt32(kFileTag);
  ar.WriteInt32(CurRecipe);
  ar.WriteInt32(static_cast<std::int32_t>(Recipes.size()));
  for (const CPlanRecipe& r : Recipes) r.Store(ar);
  ar.WriteFloat(UpperLimit);
  ar.WriteFloat(LowerLimit);
  ar.WriteFloat(UpperBandPercent);
  ar.WriteFloat(LowerBandPercent);
  ar.WriteString(OutputName);
  return ReplaceFileWithBytes(RecipeFilePath(objectName, suffix), ar.GetBytes(), error) ? 1 : 0;
}

int CPlanProfileSet::LoadRecipeFile(const CString& objectName, const CString& suffix, int* error) {
  if (error != nullptr) *error = 0;
  if (!IsPlainFileName(JoinedName(objectName, suffix))) return 0;
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(RecipeFilePath(objectName, suffix), bytes, error) != FileReadResult::kRead || bytes.empty()) {
    return 0;
  }
  // Starting from a copy of the current set lets the recipes survive when the file brings none,
  // and a failed read leaves the set itself untouched.
  CPlanProfileSet loaded = *this;
  try {
    CArchive ar(bytes.data(), bytes.size());
    const std::uint32_t tag = ar.ReadUInt32();
    loaded.CurRecipe = ar.ReadInt32();
    // With a foreign tag no count is read: the limits are expected directly after CurRecipe.
    if (tag == kFileTag) {
      const std::int32_t n = ar.ReadInt32();
      if (n > 0) {
        // Bounds the allocation by what the file can hold. At 13 bytes for the smallest recipe, a
        // count of 100 needs at least 1300 bytes left; the 64-bit product cannot overflow.
        if (static_cast<std::uint64_t>(n) * kMinRecipeBytes > ar.GetBytesLeft())
          throw CArchiveException(CArchiveException::endOfFile);
        loaded.Recipes.assign(static_cast<size_t>(n), CPlanRecipe());
        for (CPlanRecipe& r : loaded.Recipes) r.Serialize(ar);
      }
    }
    loaded.UpperLimit = ar.ReadFloat();
    loaded.LowerLimit = ar.ReadFloat();
    loaded.UpperBandPercent = ar.ReadFloat();
    loaded.LowerBandPercent = ar.ReadFloat();
    loaded.OutputName = ar.ReadString();
  } catch (const CException&) {
    return 0;
  }
  *this = std::move(loaded);
  return 1;
}

int CPlanProfileSet::DeleteFolderTree(const CString& path) {
  if (!PathExists(path)) return 1;
  // Tested before the listing, because listing a link to a folder would show, and then delete, the
  // target's contents.
  if (IsLink(path)) return RemoveLink(path) ? 1 : 0;
  CFileFind find;
  bool more = find.FindFile(path + "\\*.*");
  while (more) {
    // CFileFind makes an entry current with this call and returns whether another follows, so it
    // must run before the entry is examined, the first one included.
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    const CString entry = path + "\\" + find.GetFileName();
    bool done = false;
    if (IsLink(entry)) done = RemoveLink(entry);
    else if (find.IsDirectory()) done = DeleteFolderTree(entry) == 1;
    else done = DeleteFile(entry);
    // One entry that cannot be removed ends the walk; what was deleted before it stays deleted.
    if (!done) return 0;
  }
  return RemoveDirectory(path) ? 1 : 0;
}

void CPlanProfileSet::DeletePlanPicTree() { DeleteFolderTree(GetPlanPicFolder()); }

void CPlanProfileSet::DeletePlanPicFiles() {
  const CString folder = GetPlanPicFolder();
  CFileFind find;
  bool more = find.FindFile(folder + "\\*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots() || find.IsDirectory()) continue;
    DeleteFile(folder + "\\" + find.GetFileName());
  }
}
