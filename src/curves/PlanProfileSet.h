// The profiles of one set-point curve as its recipe file keeps them, and the
// clean-up of the set-point folder when a project download starts.
//
// Recipe file (program directory + "\DATA\PlanPic\" + object name + "_" +
// suffix + ".ppp"; little-endian): tag 0xAABBCCDD (u32), CurRecipe int32,
// recipe count int32, the recipes in their archive form, UpperLimit,
// LowerLimit, UpperBandPercent, LowerBandPercent (floats), OutputName text.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/PlanRecipe.h"
#include "os/CString.h"

class CPlanProfileSet {
public:
  static constexpr std::uint32_t kFileTag = 0xAABBCCDDu;

  // 1 written; 0 when the name is no plain file name or the file cannot be
  // written (the old file then stays), with the errno in *error when given
  // (0 for a name that is none).
  int SaveRecipeFile(const CString& objectName, const CString& suffix, int* error = nullptr) const;
  // 1 read; 0 when the file is missing, empty or broken (the set then stays
  // as it was). A foreign tag, or a count of 0 or less, keeps the recipes
  // and takes the rest. *error (when given) receives the errno of a file that
  // may exist but could not be read (no descriptor left, ...), else 0.
  int LoadRecipeFile(const CString& objectName, const CString& suffix, int* error = nullptr);
  static CString RecipeFilePath(const CString& objectName, const CString& suffix);

  // 1 when the folder is gone (or was never there). Links inside it are
  // removed, never followed.
  static int DeleteFolderTree(const CString& path);
  // Removes the set-point folder with everything in it.
  static void DeletePlanPicTree();
  // Deletes every file directly inside the set-point folder.
  static void DeletePlanPicFiles();

  std::vector<CPlanRecipe> Recipes;
  std::int32_t CurRecipe = -1;
  float UpperLimit = 0;
  float LowerLimit = 0;
  float UpperBandPercent = 0;
  float LowerBandPercent = 0;
  CString OutputName;
};
