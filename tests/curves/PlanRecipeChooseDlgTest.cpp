// The set-point profile chooser driven by messages, its time labels, and
// its preview drawn headless.
#include "curves/PlanRecipeChooseDlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curves/PlanDlgTestSupport.h"
#include "curves/PlanRecipeDlg.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"
#include "ui/WindowTestSupport.h"
#include "widgets/CtrlList.h"

namespace {

using plandlgtest::DlgFixture;
using plandlgtest::Profile;
using C = CPlanRecipeChooseDlg;

// One time in seconds and the label expected for it, as minutes:seconds without leading zeros.
struct LabelCase {
  double seconds;
  const char* text;
};

class PlanTimeLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(PlanTimeLabelTest, RoundsToWholeSecondsWithAnExactHalfDown) {
  EXPECT_STREQ(C::TimeLabel(GetParam().seconds).c_str(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTimeLabelTest,
    ::testing::Values(LabelCase{0, "0:0"}, LabelCase{31.25, "0:31"}, LabelCase{62.5, "1:2"}, LabelCase{93.75, "1:34"},
                      LabelCase{125, "2:5"}, LabelCase{0.5, "0:0"}, LabelCase{1.5, "0:1"}, LabelCase{59.5, "0:59"},
                      LabelCase{59.51, "1:0"}, LabelCase{3600, "60:0"},
                      LabelCase{std::numeric_limits<double>::quiet_NaN(), "0:0"},
                      LabelCase{std::numeric_limits<double>::infinity(), "35791394:7"}));

TEST(PlanValueLabelTest, TwoDecimals) {
  EXPECT_STREQ(C::ValueLabel(2.5f).c_str(), "2.50");
  EXPECT_STREQ(C::ValueLabel(-10000).c_str(), "-10000.00");
}

class PlanRecipeChooseDlgTest : public DlgFixture {
protected:
  static CListBox& List(CDialog& d) { return *dynamic_cast<CListBox*>(d.GetDlgItem(C::kIdList)); }
  // Setting the selection from code sends no notification to the parent, so the message a user's
  // click would cause is sent by hand.
  static void SelectProfile(CDialog& d, int index) {
    List(d).SetCurSel(index);
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(C::kIdList, LBN_SELCHANGE), 0);
  }
  // Runs the chooser as the set-point curve does: on IDOK a selection
  // inside the profiles becomes the current one.
  int Run(const std::function<void(CPlanRecipeChooseDlg&)>& drive,
          const std::function<void(CDialog&)>& editor = nullptr) {
    // The save callback just counts, so a test can tell when the chooser asked for the profiles to
    // be stored.
    CPlanRecipeChooseDlg dlg(set, [&](HWND) { ++saves; }, nullptr, &input);
    dlg.Selection = set.CurRecipe;
    if (editor) dlg.SetEditorInitHook(editor);
    // The drive function runs inside DoModal, so it has to close the dialog, usually with a press
    // on OK or Cancel.
    dlg.SetInitHook([&](CDialog&) { drive(dlg); });
    const int result = dlg.DoModal();
    // Kept apart from set.CurRecipe because a selection outside the list, such as -1, is not taken
    // over below.
    selection = dlg.Selection;
    if (result == IDOK && dlg.Selection >= 0 && dlg.Selection < static_cast<int>(set.Recipes.size())) {
      set.CurRecipe = dlg.Selection;
    }
    return result;
  }

  CPlanProfileSet set;
  int saves = 0;
  // Starts at -2 so that it cannot be mistaken for -1, the chooser's answer for no selection.
  int selection = -2;
};

TEST_F(PlanRecipeChooseDlgTest, ListsTheProfilesAndWorksOutTheBoundsOfTheSelected) {
  // The times are out of order and the lowest value comes last, so bounds taken from the first and
  // last point alone would be wrong.
  set.Recipes = {Profile("A", 0, 0, {{0, 1}, {125, 4}, {60, -2}}), Profile("B", 0, 0, {{10, 3}})};
  set.CurRecipe = 0;
  Run([&](CPlanRecipeChooseDlg& d) {
    ASSERT_EQ(List(d).GetCount(), 2);
    EXPECT_STREQ(List(d).GetText(1).c_str(), "B");
    EXPECT_EQ(List(d).GetItemHeight(), C::kItemHeight);
    EXPECT_EQ(d.TimeMin, 0.0f);
    EXPECT_EQ(d.TimeMax, 125.0f);
    EXPECT_EQ(d.ValueMin, -2.0f);
    EXPECT_EQ(d.ValueMax, 4.0f);
    EXPECT_EQ(d.FramePen.lopnStyle, 6u);
    EXPECT_EQ(d.FramePen.lopnWidth.x, 2);
    // Dark blue in 0x00BBGGRR order, the same colour as RGB(0, 0, 128), which the paint tests
    // count as curve pixels.
    EXPECT_EQ(d.FramePen.lopnColor, 0x800000u);
    EXPECT_EQ(d.HMinorPen.lopnColor, 0xD0D0D0u);
    EXPECT_EQ(d.VMajorPen.lopnColor, 0x808080u);
    SelectProfile(d, 1);
    EXPECT_EQ(d.Selection, 1);
    EXPECT_EQ(d.TimeMin, 10.0f);
    // A single point gives equal bounds, an axis without a span; the drawing code has to cope with
    // that.
    EXPECT_EQ(d.TimeMax, 10.0f);
    Press(d, IDCANCEL);
  });
}

// The answer given to the question about changing the profile, and the index that must be current
// afterwards.
struct SwitchCase {
  int answer;
  int expectedCurrent;
};

class PlanRecipeChooseSwitchTest : public PlanRecipeChooseDlgTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PlanRecipeChooseSwitchTest, AnotherProfileIsTakenOnlyOnYes) {
  set.Recipes = {Profile("A", 0, 0, {}), Profile("B", 0, 0, {})};
  set.CurRecipe = 0;
  // Queued before the dialog runs, because the question appears and is answered while OK is being
  // handled.
  GetHeadlessMessageBoxes().QueueAnswer(GetParam().answer);
  EXPECT_EQ(Run([&](CPlanRecipeChooseDlg& d) {
              SelectProfile(d, 1);
              Press(d, IDOK);
            }),
            IDOK);
  // The dialog ends with IDOK for both answers, so the result alone does not tell whether the
  // profile changed; after No, the index must still be the first one.
  EXPECT_EQ(set.CurRecipe, GetParam().expectedCurrent);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], G("是否更换配方?"));
}

INSTANTIATE_TEST_SUITE_P(Answers, PlanRecipeChooseSwitchTest,
                         ::testing::Values(SwitchCase{IDNO, 0}, SwitchCase{IDYES, 1}));

// The question depends on the selection having moved since the dialog opened. Here it stays at 1,
// so the double click acts as an OK without asking.
TEST_F(PlanRecipeChooseDlgTest, TheSameProfileAndADoubleClickEndWithoutAQuestion) {
  set.Recipes = {Profile("A", 0, 0, {}), Profile("B", 0, 0, {})};
  set.CurRecipe = 1;
  EXPECT_EQ(Run([&](CPlanRecipeChooseDlg& d) {
              EXPECT_EQ(d.InitialSelection, 1);
              ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(C::kIdList, LBN_DBLCLK), 0);
            }),
            IDOK);
  EXPECT_EQ(selection, 1);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PlanRecipeChooseDlgTest, WithoutProfilesOkGivesMinusOneWithoutAQuestion) {
  // An index left over from a longer list. The chooser answers -1, and the range check in Run
  // keeps the 3 as it was.
  set.CurRecipe = 3;
  EXPECT_EQ(Run([&](CPlanRecipeChooseDlg& d) {
              EXPECT_EQ(List(d).GetCount(), 0);
              Press(d, IDOK);
            }),
            IDOK);
  EXPECT_EQ(selection, -1);
  EXPECT_EQ(set.CurRecipe, 3);
  EXPECT_TRUE(BoxTexts().empty());
}

// The editor is opened three times: confirmed unchanged, confirmed with a copy made, and cancelled
// with a copy made. Only the second may reach the set and the save callback.
TEST_F(PlanRecipeChooseDlgTest, EditThenOkCopiesBackSelectsEntryZeroAndSaves) {
  set.Recipes = {Profile("A", 0, 0, {{0, 1}}), Profile("B", 0, 0, {{0, 2}, {50, 9}})};
  set.CurRecipe = 1;
  int editorRuns = 0;
  Run(
      [&](CPlanRecipeChooseDlg& d) {
        Press(d, C::kIdEdit);  // closed with OK, nothing changed: nothing saved
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(d.Selection, 1);
        Press(d, C::kIdEdit);  // B copied, confirmed
        EXPECT_EQ(saves, 1);
        // The copy is appended, so the two profiles become three and the copy of B gets index 2.
        ASSERT_EQ(List(d).GetCount(), 3);
        EXPECT_EQ(List(d).GetText(2), "B" + G("复件"));
        // After a confirmed change the selection goes back to entry 0, although B was the one
        // being edited.
        EXPECT_EQ(List(d).GetCurSel(), 0);
        EXPECT_EQ(d.Selection, 0);
        EXPECT_EQ(d.TimeMax, 0.0f);  // the bounds of A
        Press(d, C::kIdEdit);  // a change, then Cancel: nothing saved
        EXPECT_EQ(saves, 1);
        Press(d, IDCANCEL);
      },
      [&](CDialog& e) {
        ++editorRuns;
        auto& editor = dynamic_cast<CPlanRecipeDlg&>(e);
        // Runs 1 and 2 open on B at index 1. Run 3 opens on index 0, where the saved change has
        // put the selection.
        EXPECT_EQ(editor.CurIndex, editorRuns <= 2 ? 1 : 0);  // the list's selection
        if (editorRuns >= 2) Press(e, CPlanRecipeDlg::kIdCopy);
        // The press closes the nested editor, and the chooser's Edit press returns only after
        // that, so the checks there see the finished run.
        Press(e, editorRuns == 3 ? IDCANCEL : IDOK);
      });
  EXPECT_EQ(editorRuns, 3);
  // Still three: the copy made in the cancelled run was dropped, so the editor's changes reach the
  // set on OK and not before.
  ASSERT_EQ(set.Recipes.size(), 3u);
  EXPECT_EQ(set.Recipes[2].Values, (std::vector<float>{2, 9}));
  // Neither the unchanged OK nor the cancelled run asked anything.
  ASSERT_EQ(BoxTexts().size(), 1u);  // the editor's question
  EXPECT_EQ(BoxTexts()[0], G("是否保存更改?"));
}

// The preview in pixels: the chooser shown modeless and painted.
class PlanRecipeChoosePaintTest : public PlanRecipeChooseDlgTest {
protected:
  // Shows the chooser without a modal loop and copies its window into picture. Messages are pumped
  // first so that the pending paint is done. The dialog stays alive in dlg, because the tests read
  // its rectangles afterwards.
  bool Paint(int selection) {
    dlg = std::make_unique<CPlanRecipeChooseDlg>(set, nullptr, nullptr, &input);
    dlg->Selection = selection;
    if (!dlg->CreateModeless()) return false;
    dlgtest::PumpAll();
    return GetWindowPicture(dlg->GetSafeHwnd(), &picture) != FALSE;
  }
  // The plot is the preview without the label column on its left and the label row at its bottom.
  // It needs a successful Paint, which creates the dialog.
  RECT Plot() const {
    RECT rc = dlg->PreviewRect;
    rc.left += dlg->LabelWidth;
    rc.bottom -= dlg->LabelHeight;
    return rc;
  }
  // Frame-pen pixels within `radius` of (x, y).
  int CurveNear(int x, int y, int radius) const {
    // A radius of 2 looks at 5 by 5 pixels, which allows for rounding and for the width of the
    // pen.
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) n += picture.GetPixel(x + dx, y + dy) == RGB(0, 0, 128) ? 1 : 0;
    }
    return n;
  }
  void TearDown() override {
    // The window goes before the base class removes the input and the UI set-up that the dialog
    // was created with.
    if (dlg) dlg->DestroyWindow();
    dlg.reset();
    PlanRecipeChooseDlgTest::TearDown();
  }

  std::unique_ptr<CPlanRecipeChooseDlg> dlg;
  CSurface picture;
};

TEST_F(PlanRecipeChoosePaintTest, ShowsTheControlsAtTheirPositionsTheGridLabelsAndTheRamp) {
  set.Recipes = {Profile("", 0, 0, {{0, 0}, {100, 10}})};
  set.Recipes[0].Name = G("斜坡");
  ASSERT_TRUE(Paint(0));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The default button's black frame starts at the template position.
  const RECT ok = dlg->MapDialogRect(18, 201, 39, 13);
  EXPECT_EQ(picture.GetPixel(ok.left, ok.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(picture.GetPixel(ok.left - 1, ok.top + 5), face);
  // The preview fills the hidden marker's rectangle.
  const RECT area = dlg->MapDialogRect(16, 109, 154, 85);
  EXPECT_EQ(dlg->PreviewRect.left, area.left);
  EXPECT_EQ(dlg->PreviewRect.bottom, area.bottom);
  const RECT plot = Plot();
  const int w = plot.right - plot.left;
  const int h = plot.bottom - plot.top;
  // A sixteenth is halfway to the first of the grid lines, which lie an eighth apart, so this must
  // be plain background.
  EXPECT_EQ(picture.GetPixel(plot.left + w / 16, plot.top + h / 16 + 1), RGB(255, 255, 255));
  // Major and minor grid lines.
  EXPECT_EQ(picture.GetPixel(plot.left + w * 4 / 8, plot.top + 3), RGB(128, 128, 128));
  // The middle line is the darker major one and the line at one eighth a minor one. The samples
  // are 3 pixels in from the edge to miss the border, and the ramp does not pass there.
  EXPECT_EQ(picture.GetPixel(plot.left + w * 1 / 8, plot.top + 3), RGB(208, 208, 208));
  EXPECT_EQ(picture.GetPixel(plot.left + 3, plot.top + h * 1 / 8), RGB(208, 208, 208));
  // The ramp runs from the bottom left to the top right through the middle.
  EXPECT_GT(CurveNear(plot.left + w / 2, plot.top + h / 2, 2), 0);
  EXPECT_GT(CurveNear(plot.left + w / 4, plot.top + h * 3 / 4, 2), 0);
  // The ramp rises to the right while y grows downwards, so a quarter across it is three quarters
  // down. The mirrored place must be empty, or the curve is upside down.
  EXPECT_EQ(CurveNear(plot.left + w / 4, plot.top + h / 4, 2), 0);
  // Value labels left of the plot, time labels below it: black ink.
  int valueInk = 0;
  // Stops 2 pixels short of the plot so that its border is not counted as text.
  for (int y = plot.top; y < plot.bottom; ++y) {
    for (int x = dlg->PreviewRect.left; x < plot.left - 2; ++x) valueInk += picture.GetPixel(x, y) == RGB(0, 0, 0);
  }
  int timeInk = 0;
  for (int y = plot.bottom + 2; y < dlg->PreviewRect.bottom; ++y) {
    for (int x = plot.left; x < plot.right; ++x) timeInk += picture.GetPixel(x, y) == RGB(0, 0, 0);
  }
  // A low threshold asks for some text without fixing its exact shape or position.
  EXPECT_GT(valueInk, 20);
  EXPECT_GT(timeInk, 20);
  // The CJK group title "请选择分段点配方" is drawn in the upper group's frame.
  const RECT group = dlg->MapDialogRect(7, 3, 173, 10);
  int titleInk = 0;
  for (int y = group.top; y < group.bottom; ++y) {
    for (int x = group.left + 4; x < group.left + 90; ++x) titleInk += picture.GetPixel(x, y) == RGB(0, 0, 0);
  }
  EXPECT_GT(titleInk, 30);
}

// A profile that is hard to scale, and where its curve must show up. With -1 the case checks just
// that painting succeeds.
struct DegenerateCase {
  const char* what;
  std::vector<std::pair<float, float>> points;
  int expectX;  // 0 left, 1 middle, 2 right (-1: not checked)
  int expectY;  // 0 top, 1 middle, 2 bottom (-1: not checked)
};

class PlanRecipeChooseDegenerateTest : public PlanRecipeChoosePaintTest,
                                       public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(PlanRecipeChooseDegenerateTest, AnAxisWithoutASpanPutsThePointsAtItsMiddle) {
  set.Recipes = {Profile("P", 0, 0, GetParam().points)};
  ASSERT_TRUE(Paint(0)) << GetParam().what;
  const RECT plot = Plot();
  const int w = plot.right - plot.left;
  const int h = plot.bottom - plot.top;
  // Edge positions are moved 2 pixels inwards, so the search square with radius 2 just reaches the
  // outermost row or column: for a length of 100, position 97 covers 95 to 99.
  auto at = [](int origin, int length, int where) { return origin + (where == 0 ? 2 : where == 1 ? length / 2 : length - 3); };
  if (GetParam().expectX >= 0 && GetParam().expectY >= 0) {
    EXPECT_GT(CurveNear(at(plot.left, w, GetParam().expectX), at(plot.top, h, GetParam().expectY), 2), 0)
        << GetParam().what;
  }
}

// In "flat" the values have no span, so the point at time 40 sits in the exact centre. In "one
// time" the point at -1 must not count: otherwise the times would span -1 to 30 and the others
// would move to the right edge. With it left out the time axis has no span, and the highest value,
// 9, is at the top middle. For "huge values" the difference of 6e38 exceeds the largest float,
// about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Profiles, PlanRecipeChooseDegenerateTest,
    ::testing::Values(DegenerateCase{"flat", {{0, 5}, {40, 5}, {80, 5}}, 1, 1},
                      DegenerateCase{"one time", {{30, 1}, {-1, 2}, {30, 9}}, 1, 0},
                      DegenerateCase{"single point", {{7, 3}}, -1, -1},
                      DegenerateCase{"infinite time", {{0, 1}, {std::numeric_limits<float>::infinity(), 2}}, -1, -1},
                      DegenerateCase{"huge values", {{0, -3e38f}, {10, 3e38f}}, -1, -1},
                      DegenerateCase{"no points", {}, -1, -1}));

TEST_F(PlanRecipeChoosePaintTest, NoProfilesDrawAnEmptyPreview) {
  // The selection -1 with an empty list must not be used as an index; the plot is still painted,
  // white and without a curve.
  ASSERT_TRUE(Paint(-1));
  const RECT plot = Plot();
  EXPECT_EQ(picture.GetPixel(plot.left + 5, plot.top + 5), RGB(255, 255, 255));
  int curve = 0;
  // The inset of 3 pixels keeps the plot's border out of the count.
  for (int y = plot.top + 3; y < plot.bottom - 3; ++y) {
    for (int x = plot.left + 3; x < plot.right - 3; ++x) curve += picture.GetPixel(x, y) == RGB(0, 0, 128);
  }
  EXPECT_EQ(curve, 0);
}

}  // namespace
