// The recipe selection and edit dialogs driven by messages over a recipe
// group of the store: the selection results and the cursor that follows
// the list, every edit command with the renumbering and the selection
// afterwards, the pop-up entry of cells, the save question and a failed
// save, and both grids in pixels.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "curves/CurvesTestSupport.h"
#include "curves/PlanDlgTestSupport.h"
#include "curves/RecipeDialogs.h"
#include "curves/RecipeDlgCommon.h"
#include "curves/RecipeEditDlg.h"
#include "curves/RecipeGroup.h"
#include "curves/RecipeSelectDlg.h"
#include "curves/RecipeStore.h"
#include "gdi/Surface.h"
#include "widgets/CtrlGrid.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlList.h"

namespace {

using S = CRecipeSelectDlg;
using E = CRecipeEditDlg;

// Answers the grid's pop-ups from queues and records what they were given.
class FakeCellInput final : public IRecipeCellInput {
public:
  // When ok is false the entry counts as cancelled, and the text is not handed on.
  struct Answer {
    bool ok;
    CString text;
  };
  bool EditText(HWND, const CString& text, const CString& title, CString& result) override {
    textsShown.push_back(text);
    titles.push_back(title);
    return Take(texts, result);
  }
  bool EditNumber(HWND, float value, const CString& title, float a, float b, CString& typed) override {
    numbersShown.push_back(value);
    titles.push_back(title);
    // Holds the limits of the latest call, replacing those of the one before.
    limits = {a, b};
    return Take(numbers, typed);
  }
  std::deque<Answer> texts;
  std::deque<Answer> numbers;
  std::vector<CString> textsShown;
  std::vector<float> numbersShown;
  std::vector<CString> titles;
  std::vector<float> limits;

private:
  static bool Take(std::deque<Answer>& q, CString& out) {
    // An empty queue answers like a cancelled pop-up, so a test that queues nothing gets no
    // change. On a cancel the caller's text is left untouched.
    if (q.empty()) return false;
    const Answer a = q.front();
    q.pop_front();
    if (a.ok) out = a.text;
    return a.ok;
  }
};

// Builds a recipe row as the group stores it: the number, the name, then one value for each
// column. A row may have fewer texts than that.
CStringArray Row(std::initializer_list<const char*> texts) {
  CStringArray row;
  for (const char* t : texts) row.Add(t);
  return row;
}

// Holds a group of three recipes with two columns and runs either dialog over it. The drive
// function of a test is called from the init hook, inside DoModal, and has to end the dialog
// itself, by a button or a key, or the modal loop would go on.
class RecipeDlgTest : public plandlgtest::DlgFixture {
protected:
  // The directory fixture is itself a gtest fixture, held here as a member beside the dialog
  // fixture that is the base. The empty TestBody makes it a concrete class, and the using lines
  // open up the protected members called from outside.
  struct Dir : CurvesDirTest {
    void TestBody() override {}
    using CurvesDirTest::ExistsNative;
    using CurvesDirTest::Native;
    using CurvesDirTest::SetUp;
    using CurvesDirTest::TearDown;
  };
  void SetUp() override {
    DlgFixture::SetUp();
    dir.SetUp();
    std::filesystem::create_directories(dir.Native("data/recipe"));
    group.Name = "mix";
    group.Columns = {{"a", G("温度"), 0}, {"b", G("压力"), 0}};
    // The stored numbers 7, 9 and 5 differ from the positions 0, 1 and 2, so a test can tell
    // whether the recipes were renumbered.
    group.Rows = {Row({"7", "one", "1", "2"}), Row({"9", "two", "3", "4"}), Row({"5", "three", "5", "6"})};
    group.CurRow = 1;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp.
    dir.TearDown();
    DlgFixture::TearDown();
  }

  // Both dialogs give their grid the same control id. The cast is dereferenced at once, so the
  // dialog's controls must exist by then.
  static CNewGridCtrl& Grid(CDialog& d) { return *dynamic_cast<CNewGridCtrl*>(d.GetDlgItem(1008)); }
  static CListBox& List(CDialog& d) { return *dynamic_cast<CListBox*>(d.GetDlgItem(S::kIdList)); }
  static CString Cell(CDialog& d, int r, int c) { return Grid(d).GetItemText(r, c); }
  static void Highlight(CDialog& d, int index) {
    // Setting the selection from code sends no notification, so the change message that a click
    // would cause is sent by hand after it.
    List(d).SetCurSel(index);
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(S::kIdList, LBN_SELCHANGE), 0);
  }
  static void Key(CDialog& d, UINT vk) {
    MSG msg{};
    msg.hwnd = d.GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    // Enter and Escape get their meaning as dialog keys in IsDialogMessage; sent straight to the
    // window procedure they would not press a button.
    d.IsDialogMessage(&msg);
  }
  // The names of the recipes in grid order, row 1 of the edit grid.
  static std::vector<std::string> GridRow(CDialog& d, int r) {
    std::vector<std::string> out;
    // Starts at column 1 because column 0 holds the labels.
    for (int c = 1; c < Grid(d).GetColumnCount(); ++c) out.push_back(static_cast<const char*>(Cell(d, r, c)));
    return out;
  }
  static CCellID Selected(CDialog& d) { return Grid(d).GetSelectedCellRange().GetTopLeft(); }
  static void Select(CDialog& d, int r, int c) { Grid(d).SetSelectedRange(r, c, r, c); }

  int RunSelect(const std::function<void(S&)>& drive, int start) {
    S dlg(group, G("选一个"));
    dlg.Selection = start;
    dlg.SetInitHook([&](CDialog&) { drive(dlg); });
    const int result = dlg.DoModal();
    // Copied out because the dialog is gone once this function returns.
    selection = dlg.Selection;
    return result;
  }
  int RunEdit(const std::function<void(E&)>& drive) {
    E dlg(group, nullptr, &input);
    dlg.SetInitHook([&](CDialog&) { drive(dlg); });
    const int result = dlg.DoModal();
    saved = dlg.IsSaved();
    return result;
  }

  Dir dir;
  // Declared before the group, which is constructed over it.
  FakeRecipeData data;
  CRecipeGroup group{data};
  FakeCellInput input;
  // Start values that no tested outcome gives: an empty selection is -1, and the saved mark is 0
  // or 1. A run that never happened is thus noticed.
  int selection = -99;
  int saved = -1;
};

TEST_F(RecipeDlgTest, SelectionShowsTheNamesAndTheValuesOfTheHighlightedRecipeAndConfirms) {
  EXPECT_EQ(RunSelect(
                [&](S& d) {
                  EXPECT_EQ(d.GetWindowText(), G("选一个"));
                  ASSERT_EQ(List(d).GetCount(), 3);
                  EXPECT_EQ(List(d).GetText(2), "three");
                  EXPECT_EQ(List(d).GetCurSel(), 1);
                  ASSERT_EQ(Grid(d).GetRowCount(), 3);
                  ASSERT_EQ(Grid(d).GetColumnCount(), 2);
                  EXPECT_EQ(Cell(d, 0, 0), G("名称"));
                  EXPECT_EQ(Cell(d, 0, 1), G("值"));
                  EXPECT_EQ(Cell(d, 1, 0), G("温度"));
                  EXPECT_EQ(Cell(d, 2, 0), G("压力"));
                  // The values of a row begin at its index 2, after number and name, so grid row 1
                  // shows the third text of "two", which is 3, and grid row 2 shows the fourth.
                  EXPECT_EQ(Cell(d, 1, 1), "3");
                  EXPECT_EQ(Cell(d, 2, 1), "4");
                  EXPECT_NE(Grid(d).GetItemState(2, 1) & GVIS_READONLY, 0u);
                  EXPECT_EQ(Grid(d).GetFixedRowCount(), 1);
                  EXPECT_EQ(Grid(d).GetFixedColumnCount(), 1);
                  // Widths: the labels at least 40 and at most half the grid, the values the rest.
                  RECT client;
                  Grid(d).GetClientRect(&client);
                  const int half = (client.right - client.left) / 2;
                  // The smaller bound is applied first and the half last, so in a very narrow grid
                  // the label takes half the width even where that is less than 40.
                  const int label = std::min(std::max(40, recipedlg::TextWidth(Grid(d), G("温度"))), half);
                  EXPECT_EQ(Grid(d).GetColumnWidth(0), label);
                  EXPECT_EQ(Grid(d).GetColumnWidth(1), client.right - client.left - label);
                  Highlight(d, 2);
                  // The group's cursor moves on the highlight, before anything is confirmed.
                  EXPECT_EQ(group.GetCurRow(), 2) << "the cursor follows the list";
                  EXPECT_EQ(Cell(d, 1, 1), "5");
                  Press(d, S::kIdConfirm);
                },
                1),
            1);
  EXPECT_EQ(selection, 2);
}

// One way to leave the selection dialog with the DoModal result it must give. Positive buttons are
// control ids; 0 and -1 stand for keys, which take the path through the dialog's key handling.
struct SelectEnd {
  const char* name;
  int button;  // 0: Enter, -1: Escape
  int result;
};

class RecipeSelectEndTest : public RecipeDlgTest, public ::testing::WithParamInterface<SelectEnd> {};

TEST_P(RecipeSelectEndTest, EachWayOutGivesItsResultAndLeavesTheCursorAtTheLastHighlight) {
  const SelectEnd c = GetParam();
  // A stale cursor highlights the first recipe.
  EXPECT_EQ(RunSelect(
                [&](S& d) {
                  // The start index 7 is past the three recipes, so the first one is highlighted
                  // and its first value, 1, is shown.
                  EXPECT_EQ(List(d).GetCurSel(), 0);
                  EXPECT_EQ(Cell(d, 1, 1), "1");
                  Highlight(d, 1);
                  if (c.button > 0) Press(d, c.button);
                  else Key(d, c.button == 0 ? VK_RETURN : VK_ESCAPE);
                },
                7),
            c.result);
  // Giving up does not put the cursor back: it stays on the recipe highlighted last, whichever way
  // the dialog ended.
  EXPECT_EQ(group.GetCurRow(), 1);
  // The selection is checked for a confirmed end alone; for the other results nothing is promised
  // here about it.
  if (c.result == 1) {
    EXPECT_EQ(selection, 1);
  }
  EXPECT_EQ(data.writes, 0) << "the dialog applies nothing";
}

INSTANTIATE_TEST_SUITE_P(Ends, RecipeSelectEndTest,
                         ::testing::Values(SelectEnd{"Confirm", S::kIdConfirm, 1}, SelectEnd{"Enter", 0, 1},
                                           SelectEnd{"GiveUp", S::kIdGiveUp, 2}, SelectEnd{"Escape", -1, 2},
                                           SelectEnd{"Edit", S::kIdEditRecipes, 555}),
                         [](const ::testing::TestParamInfo<SelectEnd>& i) { return std::string(i.param.name); });

TEST_F(RecipeDlgTest, AnEmptyGroupShowsNothingAndConfirmsNoRecipe) {
  group.Rows.clear();
  group.CurRow = -1;
  EXPECT_EQ(RunSelect(
                [&](S& d) {
                  EXPECT_EQ(List(d).GetCount(), 0);
                  EXPECT_EQ(Grid(d).GetRowCount(), 0);
                  Press(d, S::kIdConfirm);
                },
                0),
            1);
  // Confirming with nothing to choose still returns 1, so a caller has to look at the selection as
  // well: -1 means no recipe.
  EXPECT_EQ(selection, -1);
}

TEST_F(RecipeDlgTest, ARowShorterThanTheColumnsShowsEmptyCellsInBothDialogs) {
  // The row has its number and name but neither value.
  group.Rows[1] = Row({"9", "two"});
  RunSelect(
      [&](S& d) {
        EXPECT_EQ(Cell(d, 1, 1), "");
        EXPECT_EQ(Cell(d, 2, 1), "");
        Press(d, S::kIdGiveUp);
      },
      1);
  RunEdit([&](E& d) {
    // Grid row 2 holds the values of the first column; the short recipe leaves a gap between 1 and
    // 5 instead of shifting its neighbours.
    EXPECT_EQ(GridRow(d, 2), (std::vector<std::string>{"1", "", "5"}));
    // Reading the grid back keeps the short row short while its cells are empty.
    Select(d, 1, 3);
    Press(d, E::kIdMoveRight);
    d.ReadGrid();
    EXPECT_EQ(d.GetWorkingCopy().Rows[1].GetSize(), 2);
    Press(d, E::kIdExit);
  });
}

TEST_F(RecipeDlgTest, EditGridIsTransposedAndRenumbersTheRecipes) {
  RunEdit([&](E& d) {
    // Recipes are columns here. Four rows are the number, the name and two values; four columns
    // are the labels and three recipes.
    ASSERT_EQ(Grid(d).GetRowCount(), 4);
    ASSERT_EQ(Grid(d).GetColumnCount(), 4);
    EXPECT_EQ(Cell(d, 0, 0), G("配方编号"));
    EXPECT_EQ(Cell(d, 1, 0), G("配方名称"));
    EXPECT_EQ(Cell(d, 3, 0), G("压力"));
    // The numbers shown are the positions, not the stored 7, 9 and 5. This renumbering alone does
    // not count as a change: the saved mark is still 1 below, and leaving asks nothing.
    EXPECT_EQ(GridRow(d, 0), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(GridRow(d, 1), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(GridRow(d, 3), (std::vector<std::string>{"2", "4", "6"}));
    EXPECT_EQ(Grid(d).GetRowHeight(0), 20);
    EXPECT_EQ(Grid(d).GetRowHeight(2), 30);
    EXPECT_EQ(Grid(d).GetFixedRowCount(), 1);
    EXPECT_EQ(Grid(d).GetFixedColumnCount(), 1);
    EXPECT_NE(dynamic_cast<CGridCellNumeric*>(Grid(d).GetCell(1, 2)), nullptr);
    // The label column must fit the name label and the value label with 10 pixels to spare, and is
    // never narrower than 30.
    const int label = std::max(recipedlg::TextWidth(Grid(d), G("配方名称")),
                               recipedlg::TextWidth(Grid(d), G("温度")) + 10);
    EXPECT_EQ(Grid(d).GetColumnWidth(0), std::max(label, 30));
    EXPECT_EQ(Grid(d).GetColumnWidth(1), std::max(60, recipedlg::TextWidth(Grid(d), "one")));
    EXPECT_EQ(d.IsSaved(), 1);
    Press(d, E::kIdExit);
  });
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty()) << "no change, no question";
  EXPECT_FALSE(dir.ExistsNative("data/recipe/mix.rep")) << "nothing written";
}

// One edit command with the grid selection before it and the expected recipes, selection and
// changed state after it. The expected values are those of the first column, enough to see that
// values move together with their names.
struct EditCommand {
  const char* name;
  int selRow, selCol;  // -1: nothing selected
  int command;
  std::vector<std::string> names;
  std::vector<std::string> firstValues;
  int afterRow, afterCol;  // -1: no selection expected
  bool changed;
};

class RecipeEditCommandTest : public RecipeDlgTest, public ::testing::WithParamInterface<EditCommand> {};

TEST_P(RecipeEditCommandTest, ChangesTheRecipesRenumbersThemAndSelects) {
  const EditCommand c = GetParam();
  RunEdit([&](E& d) {
    // Without a selected cell the range is cleared explicitly, so that a selection the dialog may
    // have made on opening does not count.
    if (c.selRow >= 0) Select(d, c.selRow, c.selCol);
    else Grid(d).SetSelectedRange(-1, -1, -1, -1, false, false);
    Press(d, c.command);
    EXPECT_EQ(GridRow(d, 1), c.names);
    EXPECT_EQ(GridRow(d, 2), c.firstValues);
    // Whatever the command did, the numbers must run from 0 without gaps, one for each expected
    // name.
    std::vector<std::string> numbers;
    for (size_t i = 0; i < c.names.size(); ++i) numbers.push_back(std::to_string(i));
    EXPECT_EQ(GridRow(d, 0), numbers);
    if (c.afterRow >= 0) {
      EXPECT_EQ(Selected(d), CCellID(c.afterRow, c.afterCol));
    }
    // A command that has no effect, such as moving the first recipe left, must leave the saved
    // mark at 1.
    EXPECT_EQ(d.IsSaved(), c.changed ? 0 : 1);
    // The answer is queued before the exit because the headless box takes it at once. In cases
    // without a change no box appears and the answer is not used.
    GetHeadlessMessageBoxes().QueueAnswer(IDNO);
    Press(d, E::kIdExit);
  });
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords().size(), c.changed ? 1u : 0u);
  EXPECT_EQ(group.Rows.size(), 3u) << "No drops the working copy";
  // The commands and the renumbering act on a working copy: the source still has 7 as its first
  // number.
  EXPECT_EQ(group.Rows[0][0], "7");
}

// Columns count from 1, so grid column 2 is the recipe "two". Adding there puts an empty recipe
// with values of 0 before it and selects the new name cell at (1, 2). Deleting keeps the selection
// in its column, where "three" has moved up; after deleting the last recipe in column 3 it falls
// back to column 2. A move takes the selection along with the recipe, from (3, 2) to (3, 1) for a
// move to the left.
INSTANTIATE_TEST_SUITE_P(
    Commands, RecipeEditCommandTest,
    ::testing::Values(
        EditCommand{"AddNothingSelected", -1, -1, E::kIdAdd, {"", "one", "two", "three"}, {"0", "1", "3", "5"}, 1, 1,
                    true},
        EditCommand{"AddBeforeSelected", 2, 2, E::kIdAdd, {"one", "", "two", "three"}, {"1", "0", "3", "5"}, 1, 2,
                    true},
        EditCommand{"Delete", 3, 2, E::kIdDelete, {"one", "three"}, {"1", "5"}, 3, 2, true},
        EditCommand{"DeleteLast", 2, 3, E::kIdDelete, {"one", "two"}, {"1", "3"}, 2, 2, true},
        EditCommand{"Copy", 2, 1, E::kIdCopy, {"one", "one", "two", "three"}, {"1", "1", "3", "5"}, 2, 2, true},
        EditCommand{"MoveLeft", 3, 2, E::kIdMoveLeft, {"two", "one", "three"}, {"3", "1", "5"}, 3, 1, true},
        EditCommand{"MoveLeftFirst", 2, 1, E::kIdMoveLeft, {"one", "two", "three"}, {"1", "3", "5"}, 2, 1, false},
        EditCommand{"MoveRight", 1, 2, E::kIdMoveRight, {"one", "three", "two"}, {"1", "5", "3"}, 1, 3, true},
        EditCommand{"MoveRightLast", 1, 3, E::kIdMoveRight, {"one", "two", "three"}, {"1", "3", "5"}, 1, 3, false},
        EditCommand{"DeleteNothingSelected", -1, -1, E::kIdDelete, {"one", "two", "three"}, {"1", "3", "5"}, -1, -1,
                    false}),
    [](const ::testing::TestParamInfo<EditCommand>& i) { return std::string(i.param.name); });

TEST_F(RecipeDlgTest, AddingToAnEmptyGroupSelectsNothingAndDeletingTheOnlyRecipeLeavesTheLabels) {
  group.Rows = {Row({"0", "only", "1", "2"})};
  RunEdit([&](E& d) {
    Select(d, 1, 1);
    Press(d, E::kIdDelete);
    // Only the label column is left.
    EXPECT_EQ(Grid(d).GetColumnCount(), 1);
    int r = 0, c = 0;
    CString text("x");
    // With no recipe selected the call returns false and also resets its outputs: the row becomes
    // -1 and the text is emptied, whatever the caller had put there.
    EXPECT_FALSE(d.GetSelectedRecipe(r, c, text));
    EXPECT_EQ(r, -1);
    EXPECT_EQ(text, "");
    Press(d, E::kIdAdd);
    EXPECT_EQ(GridRow(d, 0), (std::vector<std::string>{"0"}));
    EXPECT_EQ(GridRow(d, 3), (std::vector<std::string>{"0"}));
    // When recipes exist, a new one with nothing selected goes to the front and its name cell is
    // selected; in an empty group the selection stays off column 1.
    EXPECT_FALSE(Grid(d).GetSelectedCellRange().InRange(1, 1)) << "no column follows the new one";
    GetHeadlessMessageBoxes().QueueAnswer(IDNO);
    Press(d, E::kIdExit);
  });
}

// What the number pad returns, and whether the dialog puts it in the cell.
struct KeypadCase {
  const char* typed;
  bool taken;
};

class RecipeKeypadTest : public RecipeDlgTest, public ::testing::WithParamInterface<KeypadCase> {};

TEST_P(RecipeKeypadTest, AValueEntryIsTakenAsTypedOrRefused) {
  const KeypadCase k = GetParam();
  input.numbers.push_back({true, k.typed});
  RunEdit([&](E& d) {
    // Cell (3, 2) is the second value of "two", which is 4. The call returns 0 both for a taken
    // and for a refused entry, so the result is read from the cell and the saved mark.
    EXPECT_EQ(d.OnBeginLabelEdit(3, 2), 0);
    EXPECT_EQ(Cell(d, 3, 2), k.taken ? CString(k.typed) : CString("4"));
    EXPECT_EQ(d.IsSaved(), k.taken ? 0 : 1);
    Press(d, E::kIdExit);
  });
  ASSERT_EQ(input.numbersShown.size(), 1u);
  EXPECT_FLOAT_EQ(input.numbersShown[0], 4.0f);
  // The limits are passed on to the pad. The dialog does not apply them again to what comes back,
  // as the entry of 20000 shows.
  EXPECT_EQ(input.limits, (std::vector<float>{-10000.0f, 10000.0f}));
  EXPECT_EQ(input.titles[0], G("请输入："));
}

// A minus sign is accepted at the front alone and a decimal point once, so "1-5", "--1" and
// "1.2.3" are refused. A missing digit before the point is no obstacle: "-.5" is taken. Taken
// entries keep the typed form.
INSTANTIATE_TEST_SUITE_P(Entries, RecipeKeypadTest,
                         ::testing::Values(KeypadCase{"-1.5", true}, KeypadCase{"20000", true},
                                           KeypadCase{"1-5", false}, KeypadCase{"--1", false},
                                           KeypadCase{"1.2.3", false}, KeypadCase{"-.5", true}));

TEST_F(RecipeDlgTest, NameAndNumberCellsUseTheKeyboardAndAWiderTextWidensTheColumn) {
  const CString longName("a rather long recipe name");
  input.texts.push_back({true, longName});
  input.texts.push_back({true, "one"});
  // Stands for a cancelled keyboard: its text must not reach the cell, which keeps "three".
  input.texts.push_back({false, "ignored"});
  RunEdit([&](E& d) {
    // Through the grid: a begin-edit notification reaches the dialog.
    Grid(d).EditCell(1, 1);
    // The pop-up has set the cell during the begin-edit notification, so the grid's own editing is
    // ended here without a result of its own.
    Grid(d).EndEditing(false);
    EXPECT_EQ(Cell(d, 1, 1), longName);
    EXPECT_EQ(d.IsSaved(), 0);
    EXPECT_GE(Grid(d).GetColumnWidth(1), recipedlg::TextWidth(Grid(d), longName));
    EXPECT_EQ(d.OnBeginLabelEdit(1, 2), 0);  // the same text: no change
    EXPECT_EQ(d.OnBeginLabelEdit(1, 3), 0);  // cancelled
    EXPECT_EQ(Cell(d, 1, 3), "three");
    // Queued before Escape is sent, because the save question comes up and is answered while the
    // key is being handled.
    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
    Key(d, VK_ESCAPE);
  });
  EXPECT_EQ(input.textsShown, (std::vector<CString>{"one", "two", "three"}));
  EXPECT_TRUE(input.numbersShown.empty());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], G("要保存对配方的修改吗?"));
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords()[0].style, static_cast<UINT>(0x24));
  // The box carries the application's title.
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords()[0].caption, G("VEXO模拟运行环境"));
  // Yes saved: the file and the source group hold the change.
  EXPECT_TRUE(dir.ExistsNative("data/recipe/mix.rep"));
  EXPECT_EQ(group.Rows[0][1], longName);
  EXPECT_EQ(group.Rows[0][0], "0") << "renumbered";
  // A second group loads the file afresh, so these checks cover what was written to disk and not
  // the state in memory. Load returns 0 on success.
  CRecipeGroup reread(data);
  ASSERT_EQ(reread.Load("mix"), 0);
  ASSERT_EQ(reread.Rows.size(), 3u);
  EXPECT_EQ(reread.Rows[0][1], longName);
}

TEST_F(RecipeDlgTest, SaveWritesTheFileAndAfterwardsExitAsksNothing) {
  RunEdit([&](E& d) {
    Select(d, 1, 1);
    Press(d, E::kIdCopy);
    // The copy exists in the working copy alone: the source still has three recipes, and gets the
    // fourth when Save succeeds.
    EXPECT_EQ(group.Rows.size(), 3u) << "the source waits for the save";
    Press(d, E::kIdSave);
    EXPECT_EQ(d.IsSaved(), 1);
    EXPECT_EQ(group.Rows.size(), 4u);
    Press(d, E::kIdExit);
  });
  // Save has set the mark back to 1, so leaving brings no question, and a successful save shows no
  // box either.
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(dir.ExistsNative("data/recipe/mix.rep"));
}

TEST_F(RecipeDlgTest, AFailedSaveIsToldLeavesTheSourceAloneAndTheQuestionComesAgain) {
  // A folder where the file should be: the write fails.
  std::filesystem::create_directories(dir.Native("data/recipe/mix.rep"));
  RunEdit([&](E& d) {
    Select(d, 1, 1);
    Press(d, E::kIdDelete);
    Press(d, E::kIdSave);
    // The failed write leaves the mark at 0 and the source as it was, so the change can still be
    // saved later.
    EXPECT_EQ(d.IsSaved(), 0);
    EXPECT_EQ(group.Rows.size(), 3u);
    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
    Press(d, E::kIdExit);
  });
  // Answering Yes tries the save again. It fails a second time, but the dialog closes all the
  // same, with the mark still at 0.
  EXPECT_EQ(saved, 0);
  const std::vector<CString> texts = BoxTexts();
  // In order: the failure after the Save button, the question on leaving, and the failure of the
  // save that Yes started.
  ASSERT_EQ(texts.size(), 3u);
  // The box names the file and the system's reason.
  const CString failed = G("配方文件保存失败!\nmix.rep: ") + std::strerror(EISDIR);
  EXPECT_EQ(texts[0], failed);
  EXPECT_EQ(texts[1], G("要保存对配方的修改吗?"));
  EXPECT_EQ(texts[2], failed);
  EXPECT_EQ(group.Rows.size(), 3u);
}

TEST_F(RecipeDlgTest, EachDialogKindIsOpenOnlyWhileOneExists) {
  EXPECT_FALSE(S::IsOpen());
  EXPECT_FALSE(E::IsOpen());
  {
    // The mark follows the lifetime of the dialog object, not of its window: neither dialog is
    // shown here, and both are marked open until the block ends. The two kinds are counted apart.
    S select(group, "t");
    EXPECT_TRUE(S::IsOpen());
    EXPECT_FALSE(E::IsOpen());
    E edit(group);
    EXPECT_TRUE(E::IsOpen());
  }
  EXPECT_FALSE(S::IsOpen());
  EXPECT_FALSE(E::IsOpen());
}

// A stored recipe through the main window's request handler and the dialogs.
TEST_F(RecipeDlgTest, ASelectRequestAppliesTheConfirmedRecipeAndAnEditRequestOpensTheEditor) {
  // The objects carry the names of the group's columns, so applying a recipe writes its values to
  // them.
  const std::int32_t a = data.Add("a", 1);
  const std::int32_t b = data.Add("b", 1);
  CRecipeStore store(data);
  std::shared_ptr<IRecipe> recipe = store.Create();
  // Points into the recipe, so it is valid as long as the shared pointer keeps that recipe alive.
  CRecipeGroup* stored = GetRecipeGroup(*recipe);
  ASSERT_NE(stored, nullptr);
  *stored = group;
  CRecipeDialogs dialogs(nullptr, &input);
  int opened = 0;
  // The same hook serves both dialogs and tells them apart by their type. Each branch ends its
  // dialog, or the request would not return.
  dialogs.SetInitHook([&](CDialog& d) {
    ++opened;
    if (auto* s = dynamic_cast<S*>(&d)) {
      Highlight(*s, 2);
      Press(*s, S::kIdConfirm);
    } else {
      Press(d, E::kIdExit);
    }
  });
  CRecipeDialogRequest request;
  request.recipe = recipe;
  request.title = "t";
  RunRecipeDialogRequest(request, dialogs);
  EXPECT_EQ(request.result, 0);
  EXPECT_EQ(stored->GetCurRow(), 2);
  // The third recipe was confirmed and its values 5 and 6 have reached the data. The dialog itself
  // writes nothing; the request handler applies the choice.
  EXPECT_EQ(data.At(a).i, 5);
  EXPECT_EQ(data.At(b).i, 6);
  // The request is used a second time with another kind; the first call, with the kind left as
  // constructed, opened the selection.
  request.kind = CRecipeDialogRequest::kEdit;
  RunRecipeDialogRequest(request, dialogs);
  EXPECT_EQ(request.result, 0);
  EXPECT_EQ(opened, 2);
}

// How a selection dialog ends besides its buttons, coming in while its loop
// runs: Escape, the window system's close, and the Cancel that a stop
// requested under a dialog answers every dialog in front of the panel with
// (No first).
struct WayOut {
  const char* name;
  void (*end)(HWND dialog);
};

// Adds a real main window to the recipe fixture and registers it as the target, so dialogs built
// without a parent find an owner.
class RecipeDlgOwnerTest : public RecipeDlgTest, public ::testing::WithParamInterface<WayOut> {
protected:
  void SetUp() override {
    RecipeDlgTest::SetUp();
    mainWindow = panel.MakeTop(testsupport::Rect(0, 0, 400, 300));
    SetMainWindowTarget(mainWindow);
  }
  void TearDown() override {
    // The target is cleared before the window is destroyed, so that it does not name a dead
    // window.
    SetMainWindowTarget(nullptr);
    panel.DestroyWindow();
    RecipeDlgTest::TearDown();
  }

  testsupport::TestWnd panel;
  HWND mainWindow = nullptr;
};

// The selection is built with no parent: the main window owns it, stays
// disabled while it is up and is enabled again however it ended; its open
// mark goes with it, so the next request opens it again. The editor that
// the selection opens (no parent either) is owned the same way.
TEST_P(RecipeDlgOwnerTest, TheSelectionIsModalForTheMainWindowAndOpensAgainAfterEachEnd) {
  CRecipeStore store(data);
  std::shared_ptr<IRecipe> recipe = store.Create();
  CRecipeGroup* stored = GetRecipeGroup(*recipe);
  ASSERT_NE(stored, nullptr);
  *stored = group;
  CRecipeDialogs dialogs(nullptr, &input);
  std::vector<HWND> owners;
  std::vector<bool> panelEnabled;
  int opened = 0;
  // Each dialog, once its loop runs, is looked at and ended from a message
  // to the panel.
  dialogs.SetInitHook([&](CDialog& d) {
    // Taken in the hook while the dialog exists. The message is posted, not sent: it waits until
    // the dialog's modal loop picks it up, and by then the main window is disabled, which is what
    // the panel's hook has to observe.
    owners.push_back(::GetWindow(d.GetSafeHwnd(), GW_OWNER));
    ::PostMessage(mainWindow, WM_APP, reinterpret_cast<WPARAM>(d.GetSafeHwnd()), 0);
  });
  // Handles the posted message and passes the others on by returning false. The window handle of
  // the dialog travels in wParam.
  panel.hook = [&](testsupport::TestWnd&, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message != WM_APP) return false;
    ++opened;
    panelEnabled.push_back(::IsWindowEnabled(mainWindow) != FALSE);
    auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
    if (d == nullptr) return true;
    if (dynamic_cast<S*>(d) != nullptr) {
      EXPECT_TRUE(dialogs.SelectDialogOpen());
      // Three dialogs come up in turn. The first selection is ended in the way under test. The
      // second, from the repeated request, presses the Edit button, which brings up the editor as
      // the third, and that is left by its Exit button.
      if (opened == 1) {
        GetParam().end(d->GetSafeHwnd());
      } else {
        Press(*d, S::kIdEditRecipes);
      }
    } else {
      Press(*d, E::kIdExit);
    }
    return true;
  };
  CRecipeDialogRequest request;
  request.recipe = recipe;
  request.title = "t";
  RunRecipeDialogRequest(request, dialogs);
  // Each tested way out counts as giving up, not as a confirmed recipe, and the main window has to
  // be usable again before the next request.
  EXPECT_EQ(request.result, -1) << "given up";
  EXPECT_FALSE(dialogs.SelectDialogOpen());
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
  // Opens again; Edit then opens the editor.
  RunRecipeDialogRequest(request, dialogs);
  // The second request went through the editor and ends with 0, unlike the one given up.
  EXPECT_EQ(request.result, 0);
  ASSERT_EQ(opened, 3);
  ASSERT_EQ(owners.size(), 3u);
  // Covers the editor too: it is owned by the main window, not by the selection that led to it.
  for (size_t i = 0; i < owners.size(); ++i) {
    EXPECT_EQ(owners[i], mainWindow) << "dialog " << i;
    EXPECT_FALSE(panelEnabled[i]) << "dialog " << i;
  }
  EXPECT_FALSE(dialogs.SelectDialogOpen());
  EXPECT_FALSE(dialogs.EditDialogOpen());
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
}

// Escape is posted to the focus window, so it passes through the modal loop like a key press.
// Close takes the system command of the title bar. The stop case sends No and then Cancel: No has
// no button in the selection to end it, and Cancel does.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, RecipeDlgOwnerTest,
    ::testing::Values(WayOut{"Escape", [](HWND d) { ::PostMessage(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); (void)d; }},
                      WayOut{"Close", [](HWND d) { ::PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
                      WayOut{"StopUnderTheDialog",
                             [](HWND d) {
                               ::SendMessage(d, WM_COMMAND, IDNO, 0);
                               ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                             }}),
    [](const ::testing::TestParamInfo<WayOut>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Both grids in pixels: the dialogs shown modeless and painted.
class RecipeDlgPaintTest : public RecipeDlgTest {
protected:
  void TearDown() override {
    // The window goes before its object, and both before the base class tears down the dialog
    // fixture. This also runs when a test stops early at a failed assertion.
    if (shown) shown->DestroyWindow();
    shown.reset();
    RecipeDlgTest::TearDown();
  }
  // Shows the dialog, which the fixture then owns.
  template <class D>
  D& Paint(std::unique_ptr<D> made) {
    // The reference is taken before the pointer is moved. Moving a unique_ptr leaves the object
    // where it is, so the reference stays good for the caller.
    D& d = *made;
    shown = std::move(made);
    // The messages are pumped before the picture is taken, so that pending paints are in it. A
    // failure is kept in a flag because this function returns a value and a fatal gtest assertion
    // needs a void function; the tests assert the flag first.
    painted = d.CreateModeless() && (dlgtest::PumpAll(), GetWindowPicture(d.GetSafeHwnd(), &picture));
    return d;
  }
  // The grid's place in the dialog's client area.
  static RECT GridPlace(CDialog& d) {
    RECT rc;
    ::GetWindowRect(Grid(d).GetSafeHwnd(), &rc);
    // Client point (0, 0) in screen coordinates. Subtracting it turns the grid's screen rectangle
    // into the coordinates used by the picture.
    POINT origin{};
    ::ClientToScreen(d.GetSafeHwnd(), &origin);
    return RECT{rc.left - origin.x, rc.top - origin.y, rc.right - origin.x, rc.bottom - origin.y};
  }
  static void ExpectGridAt(CDialog& d, const RECT& tpl) {
    const RECT place = GridPlace(d);
    EXPECT_EQ(place.left, tpl.left);
    EXPECT_EQ(place.top, tpl.top);
    EXPECT_EQ(place.right, tpl.right);
    EXPECT_EQ(place.bottom, tpl.bottom);
  }
  // Black pixels inside the rectangle of the picture.
  int BlackIn(int left, int top, int right, int bottom) const {
    int n = 0;
    // Right and bottom are exclusive, and a pixel counts only if it is pure black.
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) n += picture.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
    }
    return n;
  }
  // Dark pixels inside cell (r, c), in dialog client coordinates.
  int InkInCell(CDialog& d, int r, int c) const {
    RECT cell;
    // A cell without a rectangle gives -1, which fails every "more than" check on it.
    if (!Grid(d).GetCellRect(r, c, &cell)) return -1;
    const RECT place = GridPlace(d);
    int n = 0;
    // One pixel is left out on each side, so that lines along the cell's edge do not count as
    // text.
    for (int y = place.top + cell.top + 1; y < place.top + cell.bottom - 1; ++y) {
      for (int x = place.left + cell.left + 1; x < place.left + cell.right - 1; ++x) {
        const COLORREF p = picture.GetPixel(x, y);
        // The three channels are added, so softened glyph edges count too: a grey of 60 gives 180
        // and counts, a grey of 70 gives 210 and does not.
        n += GetRValue(p) + GetGValue(p) + GetBValue(p) < 200 ? 1 : 0;
      }
    }
    return n;
  }
  std::unique_ptr<CDialog> shown;
  bool painted = false;
  CSurface picture;
};

TEST_F(RecipeDlgPaintTest, SelectionGridLiesAtItsTemplatePlaceWithTheCjkLabelsAndTheValues) {
  // The value of the second column becomes five digits long while the first keeps one, for the
  // comparison of ink below.
  group.Rows[1] = Row({"9", "two", "3", "12345"});
  auto made = std::make_unique<S>(group, G("选择"));
  made->Selection = 1;
  S& dlg = Paint(std::move(made));
  ASSERT_TRUE(painted);
  // The place is given in dialog units and converted with the dialog's own font, so the expected
  // pixels follow the font in use.
  ExpectGridAt(dlg, dlg.MapDialogRect(96, 0, 87, 130));
  EXPECT_GT(InkInCell(dlg, 0, 0), 15) << "名称";
  EXPECT_GT(InkInCell(dlg, 1, 0), 15) << "温度";
  EXPECT_GT(InkInCell(dlg, 0, 1), 8) << "值";
  // Five digits carry more ink than one.
  EXPECT_GT(InkInCell(dlg, 2, 1), InkInCell(dlg, 1, 1) + 10);
  EXPECT_GT(InkInCell(dlg, 1, 1), 3);
  // The list at its place shows the names.
  const RECT list = dlg.MapDialogRect(0, 0, 94, 130);
  // Looks at a corner of 38 by 38 pixels, starting 2 pixels inside the list so that its border is
  // not counted.
  EXPECT_GT(BlackIn(list.left + 2, list.top + 2, list.left + 40, list.top + 40), 20);
}

TEST_F(RecipeDlgPaintTest, EditGridLiesAtItsTemplatePlaceWithTheCjkLabelsAndEveryRecipe) {
  // The third recipe gets a CJK name, which the grid shows in row 1, column 3.
  group.Rows[2][1] = G("第三");
  E& dlg = Paint(std::make_unique<E>(group, nullptr, &input));
  ASSERT_TRUE(painted);
  ExpectGridAt(dlg, dlg.MapDialogRect(1, 7, 219, 159));
  EXPECT_GT(InkInCell(dlg, 0, 0), 25) << "配方编号";
  EXPECT_GT(InkInCell(dlg, 1, 0), 25) << "配方名称";
  EXPECT_GT(InkInCell(dlg, 3, 0), 15) << "压力";
  EXPECT_GT(InkInCell(dlg, 1, 3), 15) << "第三";
  // The number of the third recipe is a single digit, hence the lower bound.
  EXPECT_GT(InkInCell(dlg, 0, 3), 3) << "its number";
  EXPECT_EQ(InkInCell(dlg, 2, 1) > 3, true);
  // The buttons' CJK captions at their template places.
  const RECT exitButton = dlg.MapDialogRect(227, 146, 29, 14);
  // The area is drawn in by 3 pixels at the sides and 2 above and below, so the button's frame
  // does not pass for its caption.
  EXPECT_GT(BlackIn(exitButton.left + 3, exitButton.top + 2, exitButton.right - 3, exitButton.bottom - 2), 20)
      << "退出";
}

}  // namespace
