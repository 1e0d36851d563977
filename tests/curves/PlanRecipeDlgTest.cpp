// The set-point profile editor driven by messages: profile commands, the
// point grid with its unit and entry-mode conversions, the keypad entry of
// cells and of the point count, and how OK and Cancel end it.
#include "curves/PlanRecipeDlg.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "curves/PlanDlgTestSupport.h"
#include "curves/PlanPointNameDlg.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"
#include "ui/WindowTestSupport.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlGrid.h"
#include "widgets/CtrlList.h"

namespace {

using plandlgtest::DlgFixture;
using D = CPlanRecipeDlg;

using plandlgtest::Profile;

// The fixture plays the caller's part: `recipes` is the list handed to the editor, `names` queues
// the texts for its name dialogs, and `input` from the base fixture queues the keypad answers. The
// remaining members record what a run left behind, so a test can still check it after the dialog
// object is gone.
class PlanRecipeDlgTest : public DlgFixture {
protected:
  static CNewGridCtrl& Grid(CDialog& d) { return *dynamic_cast<CNewGridCtrl*>(d.GetDlgItem(D::kIdGrid)); }
  static CListBox& List(CDialog& d) { return *dynamic_cast<CListBox*>(d.GetDlgItem(D::kIdList)); }
  static CString Cell(CDialog& d, int row, int col) { return Grid(d).GetItemText(row, col); }
  static void SelectProfile(CDialog& d, int index) {
    // Setting the selection by code sends no LBN_SELCHANGE, as with any Windows list box, so the
    // notification a user's click would cause is sent by hand. Without it the editor would stay on
    // the old profile.
    List(d).SetCurSel(index);
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(D::kIdList, LBN_SELCHANGE), 0);
  }
  static void ChooseBox(CDialog& d, int id, int index) {
    // Combo boxes are silent in the same way: CBN_SELCHANGE comes only from a user's choice, so it
    // has to follow here.
    dynamic_cast<CComboBox*>(d.GetDlgItem(id))->SetCurSel(index);
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
  }
  static void SelectRow(CDialog& d, int row) { Grid(d).SetSelectedRange(row, 1, row, 1); }
  static int SelectedRow(CDialog& d) { return Grid(d).GetSelectedCellRange().minRow; }
  // Only puts the text into the edit; the profile keeps its size until the entry is confirmed, as
  // EnterInCount does.
  static void TypeCount(CDialog& d, const char* text) { ::SetWindowText(d.GetDlgItemHwnd(D::kIdPointCount), text); }
  static void EnterInCount(CDialog& d) {
    // The key goes through IsDialogMessage instead of straight to the edit, because that is where
    // a dialog turns Enter into its default button. The focus is set first so that the key belongs
    // to the count field.
    HWND edit = d.GetDlgItemHwnd(D::kIdPointCount);
    ::SetFocus(edit);
    MSG msg{};
    msg.hwnd = edit;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    d.IsDialogMessage(&msg);
  }

  // Runs the editor on copies of `recipes` with `drive` inside it (which
  // ends it); copies back on IDOK as the callers do.
  int Run(const std::function<void(CPlanRecipeDlg&)>& drive, int curIndex = 0) {
    CPlanRecipeDlg dlg(nullptr, &input);
    // The second argument gives the direction: 1 copies the caller's list into the dialog, 0
    // copies the dialog's working list back out.
    dlg.CopyRecipes(recipes, 1);
    dlg.CurIndex = curIndex;
    // Each name dialog the editor opens takes the next entry of `names` and is closed with OK. The
    // text it opened with is recorded first, since the typed name replaces it. A test must queue
    // as many names as it opens name dialogs.
    dlg.SetNameDlgInitHook([&](CDialog& n) {
      ASSERT_FALSE(names.empty());
      namesShown.push_back(n.GetDlgItemText(CPlanPointNameDlg::kIdName));
      ::SetWindowText(n.GetDlgItemHwnd(CPlanPointNameDlg::kIdName), GbkFromUtf8(names.front()));
      names.pop_front();
      Press(n, IDOK);
    });
    // `drive` runs from the init hook, so what it sends is handled at once, while what it posts
    // waits for the modal loop that DoModal enters afterwards.
    dlg.SetInitHook([&](CDialog&) { drive(dlg); });
    const int result = dlg.DoModal();
    modified = dlg.IsModified();
    // The sizes of the working copies are noted whatever the result, so a test can see that an
    // edit took place even when the answer dropped it.
    workCounts.clear();
    for (int i = 0; i < dlg.GetRecipeCount(); ++i) workCounts.push_back(dlg.GetRecipe(i).GetPointCount());
    // Any result other than IDOK leaves `recipes` as the test set it up, which is how the tests
    // recognise a discarded edit.
    if (result == IDOK) dlg.CopyRecipes(recipes, 0);
    return result;
  }

  std::vector<CPlanRecipe> recipes;
  std::deque<const char*> names;
  std::vector<CString> namesShown;
  bool modified = false;
  std::vector<int> workCounts;
};

TEST_F(PlanRecipeDlgTest, CopyingAProfileTwiceNamesTheCopiesWithTheFirstFreeNumber) {
  // Profile takes the name, the entry mode, the time unit and then the points as time and value
  // pairs, with the times in seconds.
  recipes = {Profile("A", 0, 0, {{0, 1}, {10, 2}})};
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              Press(d, D::kIdCopy);
              // A new copy becomes the selected profile, so the original has to be selected again.
              // Otherwise the second copy would be taken from the first copy and not from "A".
              SelectProfile(d, 0);
              Press(d, D::kIdCopy);
              ASSERT_EQ(List(d).GetCount(), 3);
              EXPECT_EQ(List(d).GetText(2), "A" + GbkFromUtf8("复件1"));
              EXPECT_EQ(List(d).GetCurSel(), 2);
              EXPECT_EQ(d.CurIndex, 2);
              EXPECT_EQ(List(d).GetItemHeight(), D::kItemHeight);
              Press(d, IDOK);
            }),
            IDOK);
  ASSERT_EQ(recipes.size(), 3u);
  EXPECT_EQ(recipes[1].Name, "A" + GbkFromUtf8("复件"));
  EXPECT_EQ(recipes[2].Name, "A" + GbkFromUtf8("复件1"));
  EXPECT_EQ(recipes[2].Times, (std::vector<float>{0, 10}));
  EXPECT_EQ(recipes[2].Values, (std::vector<float>{1, 2}));
  // The copies count as a change, so OK asks once. No answer was queued, and the run still ends
  // with IDOK.
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], G("是否保存更改?"));
}

TEST_F(PlanRecipeDlgTest, RelativeMinutesShowTheStepsAndAKeypadEntryBecomesSecondsAtTheNextFlush) {
  // Mode 1 shows each time as the step from the one before, and unit 1 shows minutes: 0, 120 and
  // 300 seconds appear as 0.00, 120/60 = 2.00 and (300-120)/60 = 3.00.
  recipes = {Profile("R", 1, 1, {{0, 5}, {120, 6}, {300, 7}})};
  input.numbers.push_back({true, 1.5});
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              EXPECT_EQ(Grid(d).GetRowCount(), 4);
              EXPECT_STREQ(Cell(d, 1, 1).c_str(), "0.00");
              EXPECT_STREQ(Cell(d, 2, 1).c_str(), "2.00");
              EXPECT_STREQ(Cell(d, 3, 1).c_str(), "3.00");
              EXPECT_STREQ(Cell(d, 3, 2).c_str(), "7.000");
              EXPECT_STREQ(Cell(d, 3, 0).c_str(), "3");
              // Typing on the cell starts the grid's editor; the keypad takes over.
              ::SetFocus(Grid(d).GetSafeHwnd());
              Grid(d).SetFocusCell(3, 1);
              // EditCell reports success although no in-place editor is left open: the keypad has
              // already delivered its 1.5 by the time the call returns, and the typed '9' does not
              // show up in the cell.
              EXPECT_TRUE(Grid(d).EditCell(3, 1, '9'));
              EXPECT_FALSE(Grid(d).IsEditing());
              EXPECT_STREQ(Cell(d, 3, 1).c_str(), "1.50");
              Press(d, IDOK);
            }),
            IDOK);
  ASSERT_EQ(input.numbersShown.size(), 1u);
  // The keypad is opened with the cell's number in short form, "3" and not "3.00".
  EXPECT_STREQ(input.numbersShown[0].c_str(), "3");
  // The entered step is added to the time before it: 120 + 1.5 * 60 = 210 seconds.
  EXPECT_EQ(recipes[0].Times, (std::vector<float>{0, 120, 210}));
}

TEST_F(PlanRecipeDlgTest, TheKeypadRefusesValuesBeyondItsLimitsAndCancelKeepsTheCell) {
  recipes = {Profile("R", 0, 0, {{0, 5}, {10, 6}})};
  // The answers are used in order: one above the upper limit, one cancelled keypad, and one
  // exactly on the lower limit, which is accepted. The loop below consumes the first two, and both
  // must leave 6.000 in the cell.
  input.numbers.push_back({true, 10000.5});
  input.numbers.push_back({false, 0});
  input.numbers.push_back({true, -10000});
  Run([&](CPlanRecipeDlg& d) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(Grid(d).EditCell(2, 2));
      EXPECT_FALSE(Grid(d).IsEditing());
      EXPECT_STREQ(Cell(d, 2, 2).c_str(), "6.000");
    }
    // A refused or cancelled entry must not mark the profile as modified, or OK would ask about
    // saving with nothing changed.
    EXPECT_FALSE(d.IsModified());
    Grid(d).EditCell(2, 2);
    EXPECT_STREQ(Cell(d, 2, 2).c_str(), "-10000.000");
    EXPECT_TRUE(d.IsModified());
    Press(d, IDOK);
  });
  EXPECT_EQ(recipes[0].Values, (std::vector<float>{5, -10000}));
}

TEST_F(PlanRecipeDlgTest, TheGridsEditStartedNotificationIsAnsweredZero) {
  recipes = {Profile("R", 0, 0, {{0, 5}})};
  Run([&](CPlanRecipeDlg& d) {
    // The notification is built by hand so that the dialog's return value can be seen directly,
    // which an edit started through the grid would hide.
    NM_GRIDVIEW nm;
    nm.hdr.hwndFrom = Grid(d).GetSafeHwnd();
    nm.hdr.idFrom = D::kIdGrid;
    nm.hdr.code = GVN_EDITSTARTED;
    nm.iRow = 1;
    nm.iColumn = 1;
    EXPECT_EQ(::SendMessage(d.GetSafeHwnd(), WM_NOTIFY, D::kIdGrid, reinterpret_cast<LPARAM>(&nm)), 0);
    // In 16 bits 0xFF98 is -104. This pins the number behind GVN_EDITSTARTED, so that a change of
    // the constant is noticed.
    EXPECT_EQ(nm.hdr.code & 0xFFFFu, 0xFF98u);
    Press(d, IDCANCEL);
  });
  // One keypad was shown, which proves that the notification reached the handler. A zero answer
  // alone would also come back from a message nobody handled.
  EXPECT_EQ(input.numbersShown.size(), 1u);
}

TEST_F(PlanRecipeDlgTest, ANewUnitReadsTheShownTextsInItWithoutRetyping) {
  recipes = {Profile("R", 0, 0, {{0, 1}, {30, 2}})};
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              EXPECT_STREQ(Cell(d, 2, 1).c_str(), "30.00");
              // The unit changes in the profile immediately, but the cell texts stay as they are
              // and are converted only when the grid is read back. The 30.00 entered as seconds is
              // then taken as minutes, giving 30 * 60 = 1800 seconds at OK.
              ChooseBox(d, D::kIdUnitBox, 1);
              EXPECT_EQ(d.ShownTimeUnit, 1);
              EXPECT_EQ(d.GetRecipe(0).TimeUnit, 1);  // written at once
              EXPECT_STREQ(Cell(d, 2, 1).c_str(), "30.00");  // not refilled
              Press(d, IDOK);
            }),
            IDOK);
  EXPECT_EQ(recipes[0].Times, (std::vector<float>{0, 1800}));
  EXPECT_EQ(recipes[0].TimeUnit, 1);
}

TEST_F(PlanRecipeDlgTest, ANegativeTimeShowsUnchangedAndStaysOutOfTheRelativeSums) {
  // A negative time is shown raw, without the division by 60 that the minutes unit would ask for.
  // The next step skips it and counts from the last time that is not negative: (60 - 0) / 60 =
  // 1.00.
  recipes = {Profile("R", 1, 1, {{0, 1}, {-5, 2}, {60, 3}})};
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              EXPECT_STREQ(Cell(d, 2, 1).c_str(), "-5.00");
              EXPECT_STREQ(Cell(d, 3, 1).c_str(), "1.00");
              ChooseBox(d, D::kIdModeBox, 1);  // unchanged: nothing modified
              EXPECT_FALSE(d.IsModified());
              Press(d, IDOK);
            }),
            IDOK);
  // Reading the grid back follows the same rule: -5 is stored as it stands and the 1.00 is added
  // to 0, not to -5. The round trip therefore returns the original times.
  EXPECT_EQ(recipes[0].Times, (std::vector<float>{0, -5, 60}));
  EXPECT_TRUE(BoxTexts().empty());
}

// The entry mode of the profile and the time in seconds that a point appended to it must get.
struct AddPointCase {
  int mode;
  float expectedTime;
};

class PlanRecipeDlgAddPointTest : public PlanRecipeDlgTest, public ::testing::WithParamInterface<AddPointCase> {};

TEST_P(PlanRecipeDlgAddPointTest, WithoutASelectionAZeroRowIsAppended) {
  recipes = {Profile("R", GetParam().mode, 0, {{0, 1}, {120, 2}})};
  Run([&](CPlanRecipeDlg& d) {
    // A range of -1 clears the selection, so the add button finds no row to insert after and has
    // to append.
    Grid(d).SetSelectedRange(-1, -1, -1, -1, false, false);
    Press(d, D::kIdAddPoint);
    ASSERT_EQ(Grid(d).GetRowCount(), 4);
    EXPECT_STREQ(Cell(d, 3, 2).c_str(), "0.000");
    EXPECT_STREQ(Cell(d, 3, 0).c_str(), "3");
    EXPECT_TRUE(d.IsModified());
    // The working profile is read before any OK, so adding a point must have updated it and not
    // only the grid.
    const CPlanRecipe& r = d.GetRecipe(0);
    ASSERT_EQ(r.GetPointCount(), 3);
    EXPECT_EQ(r.Times[2], GetParam().expectedTime);
    EXPECT_EQ(r.Values[2], 0.0f);
    Press(d, IDCANCEL);
  });
}

// In mode 1 the new row is a step of 0 after the last point, so it lands on 120 seconds. In mode 0
// its zero is the time itself.
INSTANTIATE_TEST_SUITE_P(Modes, PlanRecipeDlgAddPointTest,
                         ::testing::Values(AddPointCase{1, 120.0f}, AddPointCase{0, 0.0f}));

TEST_F(PlanRecipeDlgTest, AddingAfterASelectedRowInsertsBelowItAndKeepsItSelected) {
  recipes = {Profile("R", 0, 0, {{0, 1}, {10, 2}, {20, 3}})};
  Run([&](CPlanRecipeDlg& d) {
    // The new zero row becomes row 2 and pushes the point at 10 seconds down to row 3, while the
    // selection stays on row 1. Grid rows are one ahead of the point indexes because row 0 holds
    // the titles.
    SelectRow(d, 1);
    Press(d, D::kIdAddPoint);
    EXPECT_EQ(SelectedRow(d), 1);
    EXPECT_STREQ(Cell(d, 2, 1).c_str(), "0.00");
    EXPECT_STREQ(Cell(d, 3, 1).c_str(), "10.00");
    Press(d, IDCANCEL);
  });
}

TEST_F(PlanRecipeDlgTest, DeleteUpAndDownKeepTheirSelections) {
  recipes = {Profile("R", 0, 0, {{0, 1}, {10, 2}, {20, 3}})};
  Run([&](CPlanRecipeDlg& d) {
    // The selection follows the moved point: the value 2 goes from row 2 to row 1 and back, and
    // row 1 is selected in between. At either end the button does nothing and the selection stays
    // put.
    SelectRow(d, 2);
    Press(d, D::kIdUp);
    EXPECT_EQ(SelectedRow(d), 1);
    EXPECT_STREQ(Cell(d, 1, 2).c_str(), "2.000");
    EXPECT_STREQ(Cell(d, 2, 2).c_str(), "1.000");
    Press(d, D::kIdUp);  // nothing above row 1
    EXPECT_EQ(SelectedRow(d), 1);
    Press(d, D::kIdDown);
    EXPECT_EQ(SelectedRow(d), 2);
    EXPECT_STREQ(Cell(d, 2, 2).c_str(), "2.000");
    SelectRow(d, 3);
    Press(d, D::kIdDown);  // the last point stays
    EXPECT_EQ(SelectedRow(d), 3);
    Press(d, D::kIdDelete + 0);  // not the point delete: the profile delete is 1209
    // It was the only profile, so the list is empty afterwards, whichever grid row was selected.
    ASSERT_EQ(List(d).GetCount(), 0);
    Press(d, IDCANCEL);
  });
}

TEST_F(PlanRecipeDlgTest, DeletingPointsSelectsTheSameRowElseTheOneBefore) {
  recipes = {Profile("R", 0, 0, {{0, 1}, {10, 2}, {20, 3}})};
  Run([&](CPlanRecipeDlg& d) {
    // With row 2 deleted, the old row 3 moves up and is selected in its place. The next delete
    // removes the last row, so the selection falls back to row 1, and after the third only the
    // title row is left.
    SelectRow(d, 2);
    Press(d, D::kIdDeletePoint);
    EXPECT_EQ(SelectedRow(d), 2);
    EXPECT_STREQ(Cell(d, 2, 2).c_str(), "3.000");
    Press(d, D::kIdDeletePoint);
    EXPECT_EQ(SelectedRow(d), 1);
    EXPECT_EQ(Grid(d).GetRowCount(), 2);
    Press(d, D::kIdDeletePoint);
    EXPECT_EQ(Grid(d).GetRowCount(), 1);
    Press(d, IDOK);
  });
  EXPECT_EQ(recipes[0].GetPointCount(), 0);
}

TEST_F(PlanRecipeDlgTest, APointCountOf10000IsTakenAnd10001RefusedWithTheProfilesBox) {
  recipes = {Profile("R", 0, 0, {{0, 1}, {10, 2}})};
  // The two limits answer differently. The keypad drops 10001 without a message box, while the
  // same number typed into the field gets as far as the profile, which refuses it with a box. That
  // is why exactly one box is expected at the end.
  input.numbers.push_back({true, 10001});  // beyond the keypad's limits
  input.numbers.push_back({true, 10000});
  Run([&](CPlanRecipeDlg& d) {
    Click(d, D::kIdPointCount);
    EXPECT_EQ(d.GetRecipe(0).GetPointCount(), 2);
    Click(d, D::kIdPointCount);
    EXPECT_EQ(d.GetRecipe(0).GetPointCount(), 10000);
    // One grid row for each point plus the title row.
    EXPECT_EQ(Grid(d).GetRowCount(), 10001);
    EXPECT_STREQ(d.GetDlgItemText(D::kIdPointCount).c_str(), "10000");
    // Typing into the field goes past the keypad, so only the profile's own limit is left to
    // refuse the number.
    TypeCount(d, "10001");
    EnterInCount(d);
    EXPECT_EQ(d.GetRecipe(0).GetPointCount(), 10000);
    Press(d, IDCANCEL);
  });
  ASSERT_EQ(input.numbersShown.size(), 2u);
  EXPECT_STREQ(input.numbersShown[0].c_str(), "2");
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], G("输入的数目超出范围！"));
}

TEST_F(PlanRecipeDlgTest, EnterInThePointCountResizesTheProfileAndNeverClosesTheDialog) {
  recipes = {Profile("R", 0, 0, {{0, 1}, {10, 2}})};
  // Answering No makes OK end with IDCANCEL. The result therefore tells a real OK after a change
  // from a dialog that Enter had closed.
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  const int result = Run([&](CPlanRecipeDlg& d) {
    TypeCount(d, "4");
    // The posted Enter has to find the count field focused, or it would be treated as a key for
    // some other control.
    d.GotoDlgCtrl(d.GetDlgItemHwnd(D::kIdPointCount));
    // Inside the modal loop. Had Enter ended the dialog, nothing would have
    // changed and it would answer IDOK without a question.
    ::PostMessage(d.GetDlgItemHwnd(D::kIdPointCount), WM_KEYDOWN, VK_RETURN, 1);
    // A click on OK moves the focus there first and is an OK.
    ::PostMessage(d.GetDlgItemHwnd(IDOK), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(3, 3));
    ::PostMessage(d.GetDlgItemHwnd(IDOK), WM_LBUTTONUP, 0, dlgtest::At(3, 3));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(modified);
  // The working copy has four points, so Enter did apply the count, although the No answer keeps
  // it from reaching `recipes`.
  EXPECT_EQ(workCounts, (std::vector<int>{4}));
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], G("是否保存更改?"));
  EXPECT_EQ(recipes[0].GetPointCount(), 2);  // answered No: the copies are dropped
}

TEST_F(PlanRecipeDlgTest, ABadPointCountIsRefusedWithAMessage) {
  recipes = {Profile("R", 0, 0, {{0, 1}})};
  Run([&](CPlanRecipeDlg& d) {
    // A text that does not start with a digit is not read as 3: the profile keeps its one point
    // and the refusal does not count as a change.
    TypeCount(d, "x3");
    EnterInCount(d);
    EXPECT_EQ(d.GetRecipe(0).GetPointCount(), 1);
    Press(d, IDCANCEL);
  });
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_FALSE(modified);
}

TEST_F(PlanRecipeDlgTest, OkWithoutChangesEndsWithoutAQuestion) {
  // Unit 2 is hours: 7200 / 3600 = 2.00. OK must give exactly 7200 again and see no change in it.
  recipes = {Profile("R", 1, 2, {{0, 1}, {7200, 2}})};
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              EXPECT_STREQ(Cell(d, 2, 1).c_str(), "2.00");
              Press(d, IDOK);
            }),
            IDOK);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(recipes[0].Times, (std::vector<float>{0, 7200}));
}

// One way of leaving the editor after a change: the button pressed, the answer queued for the save
// question, the result expected from DoModal and the number of boxes shown.
struct EndCase {
  int button;
  int answer;
  int result;
  size_t boxes;
};

class PlanRecipeDlgEndTest : public PlanRecipeDlgTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PlanRecipeDlgEndTest, AfterAChangeOnlyOkAndYesKeepIt) {
  recipes = {Profile("R", 0, 0, {{0, 1}})};
  GetHeadlessMessageBoxes().QueueAnswer(GetParam().answer);
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              // Adding a point makes two in the working copy, so the final size of `recipes` shows
              // whether the edit was copied back (2) or dropped (1).
              Press(d, D::kIdAddPoint);
              Press(d, GetParam().button);
            }),
            GetParam().result);
  EXPECT_EQ(BoxTexts().size(), GetParam().boxes);
  EXPECT_EQ(recipes[0].GetPointCount(), GetParam().result == IDOK ? 2 : 1);
}

// Cancel never asks: its queued Yes stays unused, no box appears, and the change is dropped.
INSTANTIATE_TEST_SUITE_P(Buttons, PlanRecipeDlgEndTest,
                         ::testing::Values(EndCase{IDOK, IDYES, IDOK, 1}, EndCase{IDOK, IDNO, IDCANCEL, 1},
                                           EndCase{IDCANCEL, IDYES, IDCANCEL, 0}));

TEST_F(PlanRecipeDlgTest, RenamingToTheSameNameInAnotherCaseChangesNothing) {
  recipes = {Profile("Mix", 0, 0, {}), Profile("Other", 0, 0, {})};
  // The names meet three cases: the profile's own name in capitals, which is ignored silently; the
  // other profile's name in lower case, which is refused; and a free name, entered through a
  // double click on the list.
  names = {"MIX", "other", "Blend"};
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              Press(d, D::kIdRename);
              EXPECT_FALSE(d.IsModified());
              EXPECT_STREQ(List(d).GetText(0).c_str(), "Mix");
              Press(d, D::kIdRename);  // another profile's name
              EXPECT_FALSE(d.IsModified());
              ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(D::kIdList, LBN_DBLCLK), 0);
              EXPECT_STREQ(List(d).GetText(0).c_str(), "Blend");
              EXPECT_EQ(List(d).GetCurSel(), 0);
              Press(d, IDOK);
            }),
            IDOK);
  ASSERT_EQ(namesShown.size(), 3u);
  EXPECT_STREQ(namesShown[0].c_str(), "Mix");
  EXPECT_STREQ(recipes[0].Name.c_str(), "Blend");
  // One box is the refusal of "other" and the second is the save question after "Blend". "MIX"
  // caused none.
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[0], G("配方名称已经存在!"));
}

TEST_F(PlanRecipeDlgTest, AddRefusesADuplicateNameAndAppendsANewEmptyProfile) {
  recipes = {Profile("Mix", 1, 1, {{0, 1}})};
  // "mix" clashes with "Mix" because names are compared without regard to case. The refused add
  // must leave both the list and the modified flag alone.
  names = {"mix", "Fresh"};
  EXPECT_EQ(Run([&](CPlanRecipeDlg& d) {
              Press(d, D::kIdAdd);
              EXPECT_EQ(List(d).GetCount(), 1);
              EXPECT_FALSE(d.IsModified());
              Press(d, D::kIdAdd);
              EXPECT_EQ(List(d).GetCurSel(), 1);
              EXPECT_EQ(d.CurIndex, 1);
              EXPECT_EQ(Grid(d).GetRowCount(), 1);
              // The boxes show the new profile's defaults, seconds and mode 1, and not the minutes
              // of the profile selected before.
              EXPECT_EQ(d.ShownTimeUnit, 0);
              EXPECT_EQ(d.ShownEntryMode, 1);
              Press(d, IDOK);
            }),
            IDOK);
  ASSERT_EQ(namesShown.size(), 2u);
  EXPECT_EQ(namesShown[0], G("未命名"));
  ASSERT_EQ(recipes.size(), 2u);
  EXPECT_STREQ(recipes[1].Name.c_str(), "Fresh");
  EXPECT_EQ(recipes[1].GetPointCount(), 0);
  EXPECT_EQ(BoxTexts().front(), G("配方名称已经存在!"));
}

TEST_F(PlanRecipeDlgTest, DeletingProfilesMovesTheSelectionAndCopyOutShrinksTheList) {
  // The run starts on index 2, so the first delete hits the last profile and the selection has to
  // step back. The second hits the first profile, where the index can stay.
  recipes = {Profile("A", 0, 0, {}), Profile("B", 0, 0, {}), Profile("C", 0, 0, {})};
  EXPECT_EQ(Run(
                [&](CPlanRecipeDlg& d) {
                  Press(d, D::kIdDelete);  // C: the one before is selected
                  EXPECT_EQ(d.CurIndex, 1);
                  SelectProfile(d, 0);
                  Press(d, D::kIdDelete);  // A: the same index, now B
                  EXPECT_EQ(d.CurIndex, 0);
                  EXPECT_STREQ(List(d).GetText(0).c_str(), "B");
                  Press(d, IDOK);
                },
                2),
            IDOK);
  // Copying out replaces the caller's three profiles by the one that is left instead of only
  // overwriting the first entry.
  ASSERT_EQ(recipes.size(), 1u);
  EXPECT_STREQ(recipes[0].Name.c_str(), "B");
}

TEST_F(PlanRecipeDlgTest, TitlesAreSpacedAsWrittenAtOpenAndAfterARebuild) {
  recipes = {Profile("A", 0, 0, {{0, 1}, {5, 2}}), Profile("B", 0, 1, {{60, 3}})};
  Run([&](CPlanRecipeDlg& d) {
    // The title texts differ in their padding between the opening and a rebuild of the grid, and
    // the spaces are part of the expected text. Trimming or unifying them breaks this test.
    EXPECT_EQ(Cell(d, 0, 0), G("序号  "));
    EXPECT_EQ(Cell(d, 0, 1), G("分段点时间"));
    EXPECT_EQ(Cell(d, 0, 2), G("分段点数值"));
    EXPECT_EQ(d.GetTemplate().items[6].text, G("分段点设置") + CString(' ', 47));
    SelectProfile(d, 1);
    EXPECT_EQ(Cell(d, 0, 0), G("序号    "));
    EXPECT_EQ(Cell(d, 0, 1), G(" 分段点时间 "));
    EXPECT_EQ(Cell(d, 0, 2), G(" 分段点数值 "));
    EXPECT_EQ(Grid(d).GetRowCount(), 2);
    EXPECT_STREQ(Cell(d, 1, 1).c_str(), "1.00");
    EXPECT_EQ(d.ShownTimeUnit, 1);
    EXPECT_FALSE(::IsWindowVisible(d.GetDlgItemHwnd(D::kIdPreview)));
    Press(d, IDCANCEL);
  });
}

TEST_F(PlanRecipeDlgTest, ASelectionChangeSortsTheOldProfileAndAnUnknownIndexShowsNothing) {
  recipes = {Profile("A", 0, 0, {{20, 1}, {5, 2}}), Profile("B", 0, 0, {})};
  Run([&](CPlanRecipeDlg& d) {
    // Leaving a profile sorts its points by time: 20 and 5 seconds become 5 and 20. This happens
    // in the working copy, so the Cancel that follows keeps it away from `recipes`.
    SelectProfile(d, 1);
    EXPECT_EQ(d.GetRecipe(0).Times, (std::vector<float>{5, 20}));
    Press(d, IDCANCEL);
  });
  Run(
      [&](CPlanRecipeDlg& d) {
        // The start index 7 does not exist among two profiles. The editor turns it into -1 and
        // shows only the title row, and the buttons below must cope with having no profile.
        EXPECT_EQ(d.CurIndex, -1);
        EXPECT_EQ(Grid(d).GetRowCount(), 1);
        Press(d, D::kIdAddPoint);  // no profile: nothing
        Press(d, D::kIdCopy);
        Click(d, D::kIdPointCount);
        EXPECT_EQ(List(d).GetCount(), 2);
        EXPECT_FALSE(d.IsModified());
        d.GotoDlgCtrl(List(d).GetSafeHwnd());  // OK, not Enter in the count
        Press(d, IDOK);
      },
      7);
  EXPECT_TRUE(BoxTexts().empty());
  // The click on the point count opened no keypad, as there was no profile to resize.
  EXPECT_TRUE(input.numbersShown.empty());
}

}  // namespace

namespace {

// The editor on screen, headless: its controls at their template positions,
// its Chinese caption, profile names and grid titles drawn.
TEST_F(PlanRecipeDlgTest, PixelsShowTheControlsAtTheirTemplatePositionsWithChineseTexts) {
  recipes = {Profile("", 0, 0, {{0, 1}, {5, 2}})};
  // The name is set separately because it has to be in GBK, the encoding the dialog's texts use.
  recipes[0].Name = GbkFromUtf8("升温曲线");
  CPlanRecipeDlg dlg(nullptr, &input);
  dlg.CopyRecipes(recipes, 1);
  dlg.CurIndex = 0;
  // A modeless window stays open while the test goes on, so its picture can be examined. The
  // pending messages are handled before the picture is taken.
  ASSERT_TRUE(dlg.CreateModeless());
  dlgtest::PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(dlg.GetSafeHwnd(), &picture));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Counts the pixels that differ from the given background. The text checks below use low
  // thresholds, so they prove that something is drawn without depending on exact glyph shapes.
  auto inkIn = [&](const RECT& rc, COLORREF background) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) n += picture.GetPixel(x, y) != background ? 1 : 0;
    }
    return n;
  };
  // The default button "确认": its black frame at the template position.
  const RECT ok = dlg.MapDialogRect(56, 201, 43, 15);
  // The frame must lie exactly on the rectangle's edges: black on the first and last column, where
  // `right` itself is already outside, and plain face colour one pixel further left.
  EXPECT_EQ(picture.GetPixel(ok.left, ok.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(picture.GetPixel(ok.right - 1, ok.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(picture.GetPixel(ok.left - 1, ok.top + 5), face);
  // The drop-down lists are one line high; the titles' columns are wide
  // enough for them.
  RECT box;
  ::GetWindowRect(dlg.GetDlgItemHwnd(D::kIdUnitBox), &box);
  // The template height of 12 units is what a closed box should measure; the height of the dropped
  // list must not be part of it.
  const RECT line = dlg.MapDialogRect(54, 80, 69, 12);
  EXPECT_EQ(box.bottom - box.top, line.bottom - line.top);
  EXPECT_GE(Grid(dlg).GetColumnWidth(1), Grid(dlg).GetTextExtent(Cell(dlg, 0, 1)).cx + 4);
  // The hidden buttons leave the face as it is.
  EXPECT_EQ(inkIn(dlg.MapDialogRect(173, 201, 43, 15), face), 0);
  EXPECT_EQ(inkIn(dlg.MapDialogRect(163, 181, 45, 12), face), 0);
  // The caption "计划曲线分段点设置" on the caption bar.
  const RECT bar = ctrl::MakeRect(CDialog::kFrame, CDialog::kFrame, CDialog::kFrame + 120,
                                  CDialog::kFrame + CDialog::kCaptionHeight);
  EXPECT_GT(inkIn(bar, GetSysColor(COLOR_ACTIVECAPTION)), 40);
  // The profile name in the list's first (selected) row, the grid's titles
  // in its fixed row, the button texts.
  RECT row;
  ASSERT_TRUE(List(dlg).GetItemRect(0, &row));
  // The row rectangle is relative to the list while the picture is the dialog's, so the list's
  // origin is converted through screen coordinates and added.
  POINT listAt{};
  ::ClientToScreen(List(dlg).GetSafeHwnd(), &listAt);
  ::ScreenToClient(dlg.GetSafeHwnd(), &listAt);
  ctrl::OffsetRect(row, listAt.x, listAt.y);
  EXPECT_EQ(row.bottom - row.top, D::kItemHeight);
  // The background is sampled near the right end of the row, clear of the short name, because a
  // selected row does not have the usual list colour.
  const COLORREF rowBackground = picture.GetPixel(row.right - 3, row.top + 2);
  EXPECT_GT(inkIn(row, rowBackground), 40);
  const RECT grid = dlg.MapDialogRect(15, 94, 141, 99);
  RECT title;
  ASSERT_TRUE(Grid(dlg).GetCellRect(0, 1, &title));
  ctrl::OffsetRect(title, grid.left, grid.top);
  // The rectangle is drawn in by two pixels so that the cell's border lines are not counted as
  // text. The button below is treated the same way with three.
  EXPECT_GT(inkIn(ctrl::MakeRect(title.left + 2, title.top + 2, title.right - 2, title.bottom - 2),
                  picture.GetPixel(title.left + 2, title.top + 2)),
            30);
  const RECT add = dlg.MapDialogRect(163, 13, 45, 12);
  EXPECT_GT(inkIn(ctrl::MakeRect(add.left + 3, add.top + 3, add.right - 3, add.bottom - 3),
                  picture.GetPixel(add.left + 3, add.top + 3)),
            15);
  dlg.DestroyWindow();
}

}  // namespace
