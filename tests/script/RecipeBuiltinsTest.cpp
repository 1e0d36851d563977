/*
 * Calls the recipe built-ins by number over recipes held in memory and checks their answers and
 * what they did to the recipe. A call goes through the built-in table to the recipe built-ins,
 * which get a recipe from the factory, load it by name and keep it open for later calls. Dialog
 * calls take a detour: a message to the main window carries a request, and the window's hook runs
 * it against scripted dialogs. All recipes of a test write to one log in the factory, so saves,
 * applied rows and the number of living recipes can still be read after a recipe is gone.
 */
#include <map>
#include <memory>

#include "DataBuiltinsTestSupport.h"
#include "script/RecipeBuiltins.h"

namespace {

// Lives outside the recipes because closing one destroys it. The field alive is constructions
// minus destructions, so 0 means that nothing is left open.
struct RecipeLog {
  int saves = 0;
  int applies = 0;
  int alive = 0;
  std::vector<std::int32_t> columns;
};

// A recipe with rows of names; "missing" cannot be loaded.
class FakeRecipe : public IRecipe {
public:
  explicit FakeRecipe(RecipeLog& log) : m_log(log) { ++m_log.alive; }
  ~FakeRecipe() override { --m_log.alive; }
  int Load(const CString& name) override {
    // The comparison is exact, so only the lower-case name fails. The test that opens "Missing"
    // relies on this: it sees a failure only if the built-ins fold the name before loading.
    if (name == CString("missing")) return 3;
    rows = {"a", "b", "c"};
    return 0;
  }
  int Save() override {
    ++m_log.saves;
    return 0;
  }
  // Answers 7, which no other method here returns, so a test can tell that the recipe's own result
  // is passed on.
  int SetColumns(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>&) override {
    m_log.columns = ids;
    return 7;
  }
  int RowCount() override { return static_cast<int>(rows.size()); }
  int CurrentRow() override { return cursor; }
  void SetCurrentRow(int r) override { cursor = r; }
  void AppendRow(const CString& n) override {
    rows.push_back(static_cast<const char*>(n));
    cursor = RowCount() - 1;
  }
  // The new row takes the place of the current one and the cursor number stays, so the inserted
  // row becomes current.
  void InsertRow(const CString& n) override { rows.insert(rows.begin() + cursor, static_cast<const char*>(n)); }
  void DeleteRow() override {
    rows.erase(rows.begin() + cursor);
    // Deleting the last row moves the cursor back to the new last one; deleting the only row
    // leaves it at -1.
    if (cursor >= RowCount()) cursor = RowCount() - 1;
  }
  int FindRow(const CString& n) override {
    for (int i = 0; i < RowCount(); ++i)
      if (rows[static_cast<size_t>(i)] == static_cast<const char*>(n)) return i;
    return -1;
  }
  int Sort(std::int32_t, std::int32_t) override { return 4; }
  void ApplyRow() override { ++m_log.applies; }
  // The two directions fail with different codes, -2 and -3, so calls that mix them up are
  // noticed.
  int RowToGroup(std::int32_t g) override { return g == 9 ? 0 : -2; }
  int GroupToRow(std::int32_t g) override { return g == 9 ? 0 : -3; }
  CString RowName() override { return CString(rows.at(static_cast<size_t>(cursor)).c_str()); }
  void SetRowName(const CString& n) override { rows.at(static_cast<size_t>(cursor)) = static_cast<const char*>(n); }

  std::vector<std::string> rows;
  int cursor = 0;

private:
  RecipeLog& m_log;
};

class FakeFactory : public IRecipeFactory {
public:
  std::unique_ptr<IRecipe> Create() override { return std::make_unique<FakeRecipe>(log); }
  RecipeLog log;
};

class FakeDialogs : public IRecipeDialogs {
public:
  bool SelectDialogOpen() override { return selectOpen; }
  bool EditDialogOpen() override { return false; }
  int ShowSelect(IRecipe&, const CString& title, int start, int& selected) override {
    lastTitle = title;
    lastStart = start;
    // Stands for what scripts do while the dialog is open. It runs before the choice is handed
    // back, so the request must survive any change made here.
    if (during) during();
    selected = choose;
    return code;
  }
  bool ShowEdit(IRecipe&, bool owned) override {
    edits.push_back(owned);
    return true;
  }
  bool selectOpen = false;
  int code = 1;
  int choose = 2;
  int lastStart = -5;
  CString lastTitle;
  std::vector<bool> edits;
  std::function<void()> during;
};

class RecipeBuiltinsTest : public BuiltinCallTest {
public:
  RecipeBuiltinsTest() : builtins(factory, mainWindow) {
    builtins.Register(table);
    // The hook runs the request within the send, as the user interface thread would. It returns 0
    // in any case, so the outcome travels in the request that w points to.
    mainWindow.onSend = [this](UINT m, WPARAM w, LPARAM) {
      if (m == WMU_RECIPE_DIALOG) RunRecipeDialogRequest(*reinterpret_cast<CRecipeDialogRequest*>(w), dialogs);
      return LRESULT(0);
    };
  }
  FakeFactory factory;
  FakeDialogs dialogs;
  CRecipeBuiltins builtins;
};

TEST_F(RecipeBuiltinsTest, OpenCloseAndNamesIgnoringCase) {
  EXPECT_EQ(0, Text("Mix").CallInt(142));
  // The same name in other letters is the same recipe, which is already open: -2 and no second
  // one.
  EXPECT_EQ(-2, Text("MIX").CallInt(142));
  EXPECT_EQ(0, Text("mix").CallInt(311));
  EXPECT_EQ(0, Text("mIx").CallInt(144));
  EXPECT_EQ(-1, Text("mix").CallInt(144));
  EXPECT_EQ(0, factory.log.alive);
  // The row count opens a recipe that is not open yet, so a failed load shows up here as -1.
  EXPECT_EQ(-1, Text("Missing").CallInt(146));
  EXPECT_EQ(-1, Text("missing").CallInt(142));
  EXPECT_EQ(0, factory.log.alive) << "a failed load leaves nothing open";
}

TEST_F(RecipeBuiltinsTest, CursorMovesStayInRange) {
  // Opens the recipe with rows a, b and c and the cursor at 0. Then 153 goes to row 2, 154 can't
  // go on and stays, 155 goes back to row 1 and 152 to row 0, where another 155 fails.
  EXPECT_EQ(3, Text("r").CallInt(146));
  EXPECT_EQ(0, Text("r").CallInt(153));
  EXPECT_EQ(2, Text("r").CallInt(149));
  EXPECT_EQ(-1, Text("r").CallInt(154));
  EXPECT_EQ(2, Text("r").CallInt(149));
  EXPECT_EQ(0, Text("r").CallInt(155));
  EXPECT_EQ(0, Text("r").CallInt(152));
  EXPECT_EQ(-1, Text("r").CallInt(155));
  // Three rows have the numbers 0 to 2, so the row count itself is already out of range.
  EXPECT_EQ(-1, Text("r").Int(3).CallInt(157));
  EXPECT_EQ(0, Text("r").Int(1).CallInt(157));
  EXPECT_EQ("b", Text("r").CallText(306));
  EXPECT_EQ(0, Text("r").Text("c").CallInt(156));
  EXPECT_EQ(-1, Text("r").Text("zz").CallInt(156));
  // The failed search for "zz" left the cursor on "c".
  EXPECT_EQ(2, Text("r").CallInt(149));
  EXPECT_EQ("", Text("missing").CallText(306));
}

TEST_F(RecipeBuiltinsTest, RowsAreEditedAppliedAndSaved) {
  EXPECT_EQ(0, Text("r").Text("d").Int(9).CallInt(147));
  EXPECT_EQ(4, Text("r").CallInt(146));
  EXPECT_EQ(3, Text("r").CallInt(149));
  EXPECT_EQ(0, Text("r").Text("e").CallInt(307));
  EXPECT_EQ("e", Text("r").CallText(306));
  EXPECT_EQ(0, Text("r").CallInt(151));
  EXPECT_EQ(3, Text("r").CallInt(146));
  // Three saves: appending, renaming and deleting each store the recipe at once.
  EXPECT_EQ(3, factory.log.saves);
  EXPECT_EQ(0, Text("r").CallInt(159));
  EXPECT_EQ(0, Text("r").Text("a").CallInt(302));
  EXPECT_EQ(-1, Text("r").Text("zz").CallInt(302));
  EXPECT_EQ(0, Text("r").Int(1).CallInt(303));
  EXPECT_EQ(-1, Text("r").Int(5).CallInt(303));
  // One apply each for the current row, for the row found by name and for row 1. The unknown name
  // and row 5 applied nothing.
  EXPECT_EQ(3, factory.log.applies);
  EXPECT_EQ(-2, Text("r").Int(1).CallInt(304));
  EXPECT_EQ(-3, Text("r").Int(1).CallInt(305));
  EXPECT_EQ(4, Text("r").Int(2).Int(1).CallInt(158));
}

TEST_F(RecipeBuiltinsTest, SetColumnsTakesValidIntegerIdsOnly) {
  const std::int32_t a = data.AddInt(1);
  const std::int32_t b = data.AddFloat(1.0f);
  EXPECT_EQ(0, Text("r").Text("x").Text("y").Int(2).CallInt(145));
  EXPECT_EQ(0, factory.log.alive) << "nothing is opened for a list without ids";
  // The last number is the count of arguments before it. The text and 99, which is no data object,
  // are left out, and the valid ids keep their order.
  EXPECT_EQ(7, Text("r").Int(a).Text("x").Int(99).Int(b).Int(4).CallInt(145));
  EXPECT_EQ((std::vector<std::int32_t>{a, b}), factory.log.columns);
}

TEST_F(RecipeBuiltinsTest, DialogsRunThroughTheUserInterfaceThreadAndKeepTheRecipe) {
  EXPECT_EQ(0, Text("r").Int(1).CallInt(157));
  // Closes the recipe while its dialog is open. The drop removes the answer of that inner call, so
  // the stack is again as the waiting dialog call left it.
  dialogs.during = [this] {
    Text("r");
    Call(144);
    frame.stack.Drop();
  };
  EXPECT_EQ(0, Text("r").Text("Pick").CallInt(309));
  EXPECT_STREQ("Pick", dialogs.lastTitle);
  EXPECT_EQ(1, dialogs.lastStart);
  EXPECT_EQ(1, factory.log.applies) << "the recipe closed meanwhile stayed alive for the dialog";
  // The request held the last reference; with its end the closed recipe is destroyed.
  EXPECT_EQ(0, factory.log.alive);
  ASSERT_FALSE(mainWindow.messages.empty());
  EXPECT_EQ(WMU_RECIPE_DIALOG, mainWindow.messages.back().message);
  EXPECT_TRUE(mainWindow.messages.back().sent);
  dialogs.during = nullptr;

  dialogs.code = 2;
  EXPECT_EQ(-1, Text("r").Text("t").CallInt(309));
  dialogs.code = 555;
  EXPECT_EQ(0, Text("r").Text("t").CallInt(309));
  dialogs.selectOpen = true;
  EXPECT_EQ(-1, Text("r").Text("t").CallInt(309));
  EXPECT_EQ(0, Text("r").CallInt(310));
  // Number 310 was called once, so the first entry comes from the select dialog's answer 555,
  // which leads on to the edit dialog.
  EXPECT_EQ((std::vector<bool>{false, true}), dialogs.edits);
  EXPECT_EQ(-1, Text("missing").CallInt(310));
}

}  // namespace
