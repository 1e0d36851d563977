/*
 * Checks how a set of set-point profiles is kept in its .ppp file and how the folder of these
 * files is cleaned up. Files are built byte by byte, loaded into a set that already holds a recipe
 * named "project", and the test then looks at which parts were replaced. A load either changes
 * nothing and returns 0, or returns 1 and takes at least the tail with the limits and the output
 * name. The clean-up tests work on real files in the test's directory, including a link to a
 * folder outside and the run log written by the run manager.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "curves/CurvesTestSupport.h"
#include "curves/CurveFiles.h"
#include "curves/PlanProfileSet.h"
#include "curves/PlanRunManager.h"

namespace {

class PlanProfileSetTest : public CurvesDirTest {
protected:
  // Gives the bytes of one recipe with a single point, its time before its value.
  static CTestBytes Recipe(const std::string& name, float t, float v) {
    CTestBytes b;
    ArStr(b, name);
    return b.I32(0).I32(1).I32(1).F32(t).F32(v);
  }
  // Gives the part after the recipes: upper and lower limit, upper and lower band percent, then
  // the output name. 2.5 is exact in a float, so it can be compared without a tolerance.
  static CTestBytes Tail() {
    CTestBytes b;
    b.F32(90).F32(10).F32(5).F32(2.5f);
    return ArStr(b, "out");
  }
  // Stands for a set filled before any file is read; the name "project" and index 0 show later
  // whether a load touched them.
  static CPlanProfileSet FromProject() {
    CPlanProfileSet set;
    CPlanRecipe r;
    r.Name = "project";
    set.Recipes.push_back(r);
    set.CurRecipe = 0;
    return set;
  }
};

TEST_F(PlanProfileSetTest, FileLoadsFieldByFieldAndSavesTheSameBytes) {
  CTestBytes file;
  // The header is the tag, the current index 1 and the recipe count 2.
  file.I32(static_cast<std::int32_t>(0xAABBCCDDu)).I32(1).I32(2);
  file.Raw(Recipe("r0", 0, 1)).Raw(Recipe("r1", 5, 7)).Raw(Tail());
  WriteNative("DATA/PlanPic/obj_k.ppp", file.vec());
  CPlanProfileSet set = FromProject();
  ASSERT_EQ(set.LoadRecipeFile("obj", "k"), 1);
  ASSERT_EQ(set.Recipes.size(), 2u);
  EXPECT_STREQ(set.Recipes[1].Name, "r1");
  EXPECT_EQ(set.Recipes[1].Times, std::vector<float>{5});
  EXPECT_EQ(set.Recipes[1].GetValidCount(), 1);
  EXPECT_EQ(set.CurRecipe, 1);
  EXPECT_EQ(set.UpperLimit, 90);
  EXPECT_EQ(set.LowerLimit, 10);
  EXPECT_EQ(set.UpperBandPercent, 5);
  EXPECT_EQ(set.LowerBandPercent, 2.5f);
  EXPECT_STREQ(set.OutputName, "out");
  // With the loaded file gone, the bytes compared below can only come from the save.
  std::filesystem::remove(Native("DATA/PlanPic/obj_k.ppp"));
  ASSERT_EQ(set.SaveRecipeFile("obj", "k"), 1);
  EXPECT_EQ(ReadNative("DATA/PlanPic/obj_k.ppp"), file.vec());
}

TEST_F(PlanProfileSetTest, ForeignTagOrNoRecipesKeepTheProjectRecipes) {
  CTestBytes foreign;
  // Behind a foreign tag there is no recipe count: the tail follows the second number directly and
  // is still read.
  foreign.I32(0x12345678).I32(3).Raw(Tail());
  CTestBytes none;
  none.I32(static_cast<std::int32_t>(0xAABBCCDDu)).I32(4).I32(0).Raw(Tail());
  for (const CTestBytes* file : {&foreign, &none}) {
    WriteNative("DATA/PlanPic/obj_k.ppp", file->vec());
    CPlanProfileSet set = FromProject();
    ASSERT_EQ(set.LoadRecipeFile("obj", "k"), 1);
    ASSERT_EQ(set.Recipes.size(), 1u);
    EXPECT_STREQ(set.Recipes[0].Name, "project");
    // The recipes stay but their index does not. With one recipe left, anything but 0 lies outside
    // the list, so users of CurRecipe must check its range first.
    EXPECT_NE(set.CurRecipe, 0);
    EXPECT_STREQ(set.OutputName, "out");
    EXPECT_EQ(set.UpperLimit, 90);
  }
}

TEST_F(PlanProfileSetTest, MissingEmptyOrBrokenFilesChangeNothing) {
  CPlanProfileSet set = FromProject();
  EXPECT_EQ(set.LoadRecipeFile("obj", "k"), 0);
  WriteNative("DATA/PlanPic/obj_k.ppp", {});
  EXPECT_EQ(set.LoadRecipeFile("obj", "k"), 0);
  CTestBytes cut;
  // The file breaks off after the first limit. Its recipe is complete, yet it must not be taken,
  // so a load may change the set only after the whole file has been read.
  cut.I32(static_cast<std::int32_t>(0xAABBCCDDu)).I32(1).I32(1).Raw(Recipe("r0", 0, 1)).F32(1);
  WriteNative("DATA/PlanPic/obj_k.ppp", cut.vec());
  EXPECT_EQ(set.LoadRecipeFile("obj", "k"), 0);
  CTestBytes huge;
  // The count claims over 500 million recipes with no bytes behind it; it must be refused rather
  // than used to reserve memory.
  huge.I32(static_cast<std::int32_t>(0xAABBCCDDu)).I32(1).I32(0x20000000);
  WriteNative("DATA/PlanPic/obj_k.ppp", huge.vec());
  EXPECT_EQ(set.LoadRecipeFile("obj", "k"), 0);
  EXPECT_STREQ(set.Recipes[0].Name, "project");
  EXPECT_EQ(set.CurRecipe, 0);
  EXPECT_STREQ(set.OutputName, "");
}

TEST_F(PlanProfileSetTest, NamesThatAreNotPlainOpenNoFile) {
  CPlanProfileSet set = FromProject();
  // Path separators, a drive colon and a control character could each lead out of the folder or
  // give an invalid name.
  for (const char* suffix : {"..\\..\\x", "a/b", "c:", "\t"}) {
    EXPECT_EQ(set.SaveRecipeFile("obj", suffix), 0) << suffix;
    EXPECT_EQ(set.LoadRecipeFile("obj", suffix), 0) << suffix;
  }
  EXPECT_EQ(set.SaveRecipeFile("..", "x"), 1) << "\".._x\" joined is a plain name";
}

TEST_F(PlanProfileSetTest, FailedSaveKeepsTheOldFile) {
  CPlanProfileSet set = FromProject();
  ASSERT_EQ(set.SaveRecipeFile("obj", "k"), 1);
  const std::vector<BYTE> before = ReadNative("DATA/PlanPic/obj_k.ppp");
  // A folder in the place of the temporary file makes writing it fail, before the old file is
  // replaced.
  std::filesystem::create_directory(Native("DATA/PlanPic/obj_k.ppp.tmp"));
  // Changes the content to save, so that an overwritten file would differ from the bytes read
  // before.
  set.CurRecipe = 5;
  EXPECT_EQ(set.SaveRecipeFile("obj", "k"), 0);
  EXPECT_EQ(ReadNative("DATA/PlanPic/obj_k.ppp"), before);
}

TEST_F(PlanProfileSetTest, FolderTreeIsRemovedWithoutFollowingLinks) {
  WriteNative("DATA/PlanPic/a.ppp", {1});
  WriteNative("DATA/PlanPic/sub/deeper/b.bin", {2});
  WriteNative("outside/keep.txt", {3});
  // The link itself must go with the tree, while the folder it points to keeps its file.
  std::filesystem::create_directory_symlink(Native("outside"), Native("DATA/PlanPic/link"));
  EXPECT_EQ(CPlanProfileSet::DeleteFolderTree(GetPlanPicFolder()), 1);
  EXPECT_FALSE(ExistsNative("DATA/PlanPic"));
  EXPECT_TRUE(ExistsNative("outside/keep.txt"));
  EXPECT_EQ(CPlanProfileSet::DeleteFolderTree(GetPlanPicFolder()), 1) << "a missing folder is done";
}

TEST_F(PlanProfileSetTest, SetPointFolderJoinsARecipeFolderMadeFirst) {
  // On a file system that tells case apart, "data" and "DATA" are two folders. The save has to
  // reuse the one already there, or the files would be split between them.
  std::filesystem::create_directories(Native("data/recipe"));
  CPlanProfileSet set = FromProject();
  ASSERT_EQ(set.SaveRecipeFile("obj", "k"), 1);
  EXPECT_TRUE(ExistsNative("data/PlanPic/obj_k.ppp"));
  EXPECT_FALSE(ExistsNative("DATA"));
  CPlanProfileSet::DeletePlanPicTree();
  EXPECT_FALSE(ExistsNative("data/PlanPic"));
  EXPECT_TRUE(ExistsNative("data/recipe"));
}

TEST_F(PlanProfileSetTest, DeletePlanPicFilesKeepsFolders) {
  WriteNative("DATA/PlanPic/a.ppp", {1});
  WriteNative("DATA/PlanPic/sub/b.bin", {2});
  // This clean-up takes the files directly in the folder and does not go down into sub, unlike the
  // tree removal.
  CPlanProfileSet::DeletePlanPicFiles();
  EXPECT_FALSE(ExistsNative("DATA/PlanPic/a.ppp"));
  EXPECT_TRUE(ExistsNative("DATA/PlanPic/sub/b.bin"));
}

TEST_F(PlanProfileSetTest, CleanUpLeavesNoRunLogForTheNextStart) {
  FakeRecipeData data;
  {
    // The block ends the first manager before the clean-up, so a log found afterwards cannot have
    // been written by it.
    CPlanRunManager m(data);
    m.Register("a", 100, nullptr);
  }
  CPlanProfileSet set = FromProject();
  ASSERT_EQ(set.SaveRecipeFile("obj", "k"), 1);
  ASSERT_TRUE(ExistsNative("DATA/PlanPic/PlanPicRunInfo.log"));
  CPlanProfileSet::DeletePlanPicTree();
  // Runs on a folder that is already gone and must not create it again.
  CPlanProfileSet::DeletePlanPicFiles();
  EXPECT_FALSE(ExistsNative("DATA/PlanPic"));
  CPlanRunManager again(data);
  EXPECT_EQ(again.ReadRunLog(), 0);
  EXPECT_EQ(again.GetEntryCount(), 0);
}

}  // namespace
