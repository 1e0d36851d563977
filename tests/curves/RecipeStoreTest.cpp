#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "curves/CurvesTestSupport.h"
#include "curves/RecipeGroup.h"
#include "curves/RecipeStore.h"
#include "os/Encoding.h"
#include "os/FileFaults.h"
#include "os/MessageBox.h"
#include "rtdb/CenterData.h"
#include "script/DataBuiltinsTestSupport.h"
#include "script/RecipeBuiltins.h"
#include "support/DataCentreBuilder.h"
#include "support/NoFreeDescriptors.h"

namespace {

// The recipe built-ins run through the store over the fake data centre,
// with the recipe files in a program directory of the test's own.
class RecipeStoreBuiltinsTest : public BuiltinCallTest {
public:
  RecipeStoreBuiltinsTest() : store(recipeData), builtins(store, mainWindow) { builtins.Register(table); }
  void SetUp() override { dir.SetUp(); }
  void TearDown() override { dir.TearDown(); }

  struct Dir : CurvesDirTest {
    void TestBody() override {}
    using CurvesDirTest::SetUp;
    using CurvesDirTest::TearDown;
    using CurvesDirTest::ReadNative;
    using CurvesDirTest::ExistsNative;
    using CurvesDirTest::Native;
  } dir;
  FakeRecipeData recipeData;
  CRecipeStore store;
  CRecipeBuiltins builtins;
};

TEST_F(RecipeStoreBuiltinsTest, RecipeLifeThroughTheBuiltins) {
  const std::int32_t ia = recipeData.Add("ia", 1);
  const std::int32_t tb = recipeData.Add("tb", 3);
  const std::int32_t grp = recipeData.Add("grp", -1);
  recipeData.At(grp).members = {ia, tb};
  // The column built-in checks its ids against the engine's data access.
  ASSERT_EQ(ia, data.AddInt(0));
  ASSERT_EQ(tb, data.AddString(""));
  recipeData.entries["VEXO_RECIPE_mix"] = [] {
    CTestBytes b;
    ArStr(b, "mix").I32(0);
    ArStr(b, "").I32(0).I32(0).I32(0).I32(0);
    return b.vec();
  }();
  EXPECT_EQ(-1, Text("nothing").CallInt(142));
  EXPECT_EQ(0, Text("MIX").CallInt(142));
  EXPECT_EQ(-2, Text("mix").CallInt(142));
  EXPECT_EQ(0, Text("mix").Int(ia).Int(tb).Int(2).CallInt(145));
  EXPECT_TRUE(dir.ExistsNative("data/recipe/mix.rep"));

  recipeData.At(ia).i = 11;
  recipeData.At(tb).s = "first";
  EXPECT_EQ(0, Text("mix").Text("one").Int(grp).CallInt(147));
  recipeData.At(ia).i = 22;
  recipeData.At(tb).s = "second";
  EXPECT_EQ(0, Text("mix").Text("two").Int(grp).CallInt(147));
  EXPECT_EQ(2, Text("mix").CallInt(146));
  EXPECT_EQ(1, Text("mix").CallInt(149));

  EXPECT_EQ(0, Text("mix").Text("ONE").CallInt(302));
  EXPECT_EQ(11, recipeData.At(ia).i);
  EXPECT_STREQ(recipeData.At(tb).s, "first");
  EXPECT_EQ(0, Text("mix").Int(1).CallInt(303));
  EXPECT_EQ(22, recipeData.At(ia).i);
  EXPECT_EQ("two", Text("mix").CallText(306));
  EXPECT_EQ(0, Text("mix").Int(ia).Int(1).CallInt(158));
  EXPECT_EQ("one", Text("mix").CallText(306)) << "sorted descending; the cursor stays on its index";
  EXPECT_EQ(-2, Text("mix").Int(ia).CallInt(304)) << "not a group";
  EXPECT_EQ(-2, Text("mix").Int(grp + 100).CallInt(304));

  // Closing and opening again reads the file the operations wrote.
  EXPECT_EQ(0, Text("mix").CallInt(144));
  EXPECT_EQ(0, Text("mix").CallInt(142));
  EXPECT_EQ(2, Text("mix").CallInt(146));
  EXPECT_EQ(0, Text("mix").CallInt(152));
  EXPECT_EQ(0, Text("mix").CallInt(159));
  EXPECT_EQ(11, recipeData.At(ia).i);

  // After the files are deleted the entry is read again.
  EXPECT_EQ(0, Text("mix").CallInt(144));
  DeleteRecipeFiles();
  EXPECT_EQ(0, Text("mix").CallInt(142));
  EXPECT_EQ(0, Text("mix").CallInt(146));
}

TEST_F(RecipeStoreBuiltinsTest, ApplyKeepsTheStaleCursorRule) {
  recipeData.Add("ia", 1);
  CRecipeGroup g(recipeData);
  g.Load("st");
  g.Name = "st";
  g.SetColumns({0});
  for (const char* v : {"1", "2", "3"}) {
    CStringArray row;
    row.SetSize(3);
    row[1] = v;
    row[2] = v;
    g.Rows.push_back(row);
  }
  g.CurRow = 5;
  ASSERT_EQ(g.Save(), 0);
  EXPECT_EQ(-1, Text("st").CallInt(159));
  EXPECT_EQ(0, recipeData.At(0).i);
  EXPECT_EQ(2, Text("st").CallInt(149));
  EXPECT_EQ(0, Text("st").CallInt(159));
  EXPECT_EQ(3, recipeData.At(0).i);
}

// A recipe dialog whose file cannot be opened for want of a descriptor
// opens nothing and says why: the file named, errno's text. So it is when
// the open alone is refused and when no descriptor is left at all, whether
// the file's name is the one asked for or the same under another case
// (whose folder must then be read to find it); the project's entry is not
// taken for the file meanwhile. (The refused open comes first: a sanitizer
// build checks a type it meets for the first time through a pipe.)
TEST_F(RecipeStoreBuiltinsTest, ADialogWhoseFileCannotBeOpenedSaysWhy) {
  struct Case {
    const char* what;
    std::int32_t builtin;
    const char* onDisk;
  } cases[] = {
      {"select, same name", 309, "mix.rep"},
      {"select, other case", 309, "Mix.rep"},
      {"edit, same name", 310, "mix.rep"},
      {"edit, other case", 310, "Mix.rep"},
  };
  recipeData.Add("ia", 1);
  recipeData.entries["VEXO_RECIPE_mix"] = [] {
    CTestBytes b;
    ArStr(b, "mix").I32(0);
    ArStr(b, "").I32(0).I32(0).I32(0).I32(0);
    return b.vec();
  }();
  {
    CRecipeGroup g(recipeData);
    g.Load("mix");
    g.Name = "mix";
    g.SetColumns({0});
    ASSERT_EQ(g.Save(), 0);
  }
  const std::string saved = dir.Native("data/recipe/mix.rep");
  const CString expected = GbkFromUtf8("配方文件读取失败!\nmix.rep: ") + CString(std::strerror(EMFILE));
  for (const Case& c : cases) {
    const std::string onDisk = dir.Native(std::string("data/recipe/") + c.onDisk);
    if (onDisk != saved) std::filesystem::rename(saved, onDisk);
    for (const bool noneLeft : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (noneLeft ? ", no descriptor left" : ", the open refused"));
      GetHeadlessMessageBoxes().Reset();
      mainWindow.messages.clear();
      Text("mix");
      if (c.builtin == 309) Text("Pick");
      std::int32_t result = 0;
      if (noneLeft) {
        ScopedNoFreeDescriptors none;
        ASSERT_TRUE(none.Armed());
        result = CallInt(c.builtin);
      } else {
        ScopedFileFaults refused(FileFault{FileOp::Open, ".rep", 1, 0, EMFILE});
        result = CallInt(c.builtin);
      }
      EXPECT_EQ(-1, result);
      EXPECT_TRUE(mainWindow.messages.empty()) << "no dialog";
      const auto boxes = GetHeadlessMessageBoxes().GetRecords();
      ASSERT_EQ(1u, boxes.size());
      EXPECT_STREQ(expected, boxes[0].text);
      EXPECT_TRUE(boxes[0].style & MB_ICONEXCLAMATION);
    }
    // With descriptors again the file is read and the dialog asked for.
    GetHeadlessMessageBoxes().Reset();
    mainWindow.messages.clear();
    Text("mix");
    if (c.builtin == 309) Text("Pick");
    CallInt(c.builtin);
    ASSERT_EQ(1u, mainWindow.messages.size());
    EXPECT_EQ(WMU_RECIPE_DIALOG, mainWindow.messages[0].message);
    EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
    Text("mix");
    CallInt(144);
    if (onDisk != saved) std::filesystem::rename(onDisk, saved);
  }
  GetHeadlessMessageBoxes().Reset();
}

// The binding to the real data centre: typed writes, group members and the
// delayed-assignment list drained once a second.
class RecipeDataOnCenterDataTest : public CurvesDirTest {
protected:
  void SetUp() override {
    CurvesDirTest::SetUp();
    DataCentreBuilder b;
    ia = b.AddInteger("ia", 0);
    fb = b.AddFloat("fb", 0.0f);
    tc = b.AddString("tc", "");
    grp = b.AddGroup("grp", {ia, fb});
    b.Build(centre);
  }
  CCenterData centre;
  FakeScriptData scriptData;
  CBuiltinTable table;
  CScriptEngine engine{scriptData, table};
  std::int32_t ia = 0, fb = 0, tc = 0, grp = 0;
};

TEST_F(RecipeDataOnCenterDataTest, DelayedValueIsWrittenAtTheSixthDrain) {
  CRecipeDataOnCenterData data(centre, engine, nullptr);
  CRecipeGroup g(data);
  g.Name = "d";
  ASSERT_EQ(g.SetColumns({ia, fb, tc}), 0);
  g.Columns[0].Delay = 5;
  g.AddEmptyRow("r", false);
  g.Rows[0][2] = "3";
  g.Rows[0][3] = "1.5";
  g.Rows[0][4] = "ABC";
  EXPECT_EQ(g.ApplyCurRow(), 0);
  std::int32_t i = -1;
  float f = 0;
  CString s;
  centre.GetFloatValue(fb, f);
  centre.GetStringValue(tc, s);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_STREQ(s, "ABC");
  EXPECT_EQ(centre.GetPendingAssignmentCount(), 1);
  for (int pass = 1; pass <= 5; ++pass) {
    centre.ApplyPendingAssignments();
    centre.GetIntValue(ia, i);
    EXPECT_EQ(i, 0) << "pass " << pass;
  }
  centre.ApplyPendingAssignments();
  centre.GetIntValue(ia, i);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(centre.GetPendingAssignmentCount(), 0);
}

TEST_F(RecipeDataOnCenterDataTest, GroupMembersAndEntries) {
  int reads = 0;
  CRecipeDataOnCenterData data(centre, engine, [&](const CString& name, CByteArray&) {
    ++reads;
    EXPECT_STREQ(name, "VEXO_RECIPE_none");
    return false;
  });
  CRecipeGroup g(data);
  EXPECT_EQ(g.Load("none"), -1);
  EXPECT_EQ(reads, 1);
  g.Name = "m";
  g.SetColumns({ia, fb});
  g.AddEmptyRow("r", false);
  centre.SetIntValue(ia, 4);
  centre.SetFloatValue(fb, 0.25f);
  EXPECT_EQ(g.ObjectsToRow(grp), 0);
  EXPECT_STREQ(g.Rows[0][2], "4");
  EXPECT_STREQ(g.Rows[0][3], "0.250000");
  EXPECT_EQ(g.ObjectsToRow(ia), -2);
  EXPECT_EQ(data.GetDataType("IA"), 1);
  EXPECT_EQ(data.GetDataType("missing"), 0);
  EXPECT_EQ(data.GetDataID("fb", 1), -2);
}

}  // namespace
