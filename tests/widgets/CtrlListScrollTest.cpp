// The list box's vertical scroll bar, driven as an operator drives it: the
// mouse goes in through the input layer at screen points, so a press lands
// on whatever window lies there. A list of 20-pixel rows, five of them
// whole in its height, with the bar (17 pixels wide) at the right inside
// its 2-pixel frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"
#include "widgets/CtrlScroll.h"
#include "widgets/DlgTestSupport.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"

using testsupport::Rect;
using testsupport::TestWnd;

namespace {

constexpr int kWidth = 150;
// Two frames of 2 pixels and five rows of 20: 4 + 100 = 104. A change to the row height or the
// frame has to be carried through here, or the expected top rows below no longer hold.
constexpr int kHeight = 104;
constexpr int kRow = 20;
constexpr int kBar = 17;
constexpr int kFrame = 2;
constexpr int kBarLeft = kWidth - kFrame - kBar;  // 131
// The middle of the bar, 131 + 8 = 139. The arrow centres follow in the same way at 10 and 94, and
// the track between the arrows runs from 19 to 85.
constexpr int kBarX = kBarLeft + kBar / 2;
constexpr int kUpArrowY = kFrame + kBar / 2;
constexpr int kDownArrowY = kHeight - kFrame - kBar / 2;
constexpr int kTrackTop = kFrame + kBar;
constexpr int kTrackBottom = kHeight - kFrame - kBar;

// Records the rectangles that owner drawing is handed.
class RecordingList : public CListBox {
public:
  // Grows with each row drawn until a test clears it.
  std::vector<RECT> drawn;

protected:
  void DrawItem(DRAWITEMSTRUCT& dis) override { drawn.push_back(dis.rcItem); }
};

class ListScrollTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 400, 300));
  }
  void Make(int rows, DWORD style = WS_VSCROLL) {
    list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, Rect(20, 20, 20 + kWidth, 20 + kHeight),
                parent.GetSafeHwnd(), 1068);
    list.SetItemHeight(kRow);
    list.ResetContent();  // a case's list may follow another's
    // Each row's text is its own index, so a row's text tells which row it is.
    for (int i = 0; i < rows; ++i) list.AddString(std::to_string(i).c_str());
  }
  // Takes points counted from the list's outer corner with the frame included, as the constants
  // above are, and gives the screen points that the input layer needs.
  POINT Screen(int x, int y) const {
    POINT p{x, y};
    list.ClientToScreen(&p);
    return p;
  }
  // Moves the pointer to the point before the button goes down, then pumps so that the injected
  // input is handled before the caller looks at the list.
  void Press(int x, int y) {
    InjectMouseMove(Screen(x, y));
    InjectMouseButton(MouseButton::kLeft, true, Screen(x, y));
    PumpMessages(1000);
  }
  void MoveTo(int x, int y) {
    InjectMouseMove(Screen(x, y));
    PumpMessages(1000);
  }
  void Release(int x, int y) {
    InjectMouseButton(MouseButton::kLeft, false, Screen(x, y));
    PumpMessages(1000);
  }
  void Tap(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  // The window on the screen where the bar belongs; null when the list
  // itself lies there.
  HWND BarOnScreen() const {
    // Halfway down, at 52, the point lies on the track and clear of both arrows.
    const HWND there = WindowFromPoint(Screen(kBarX, kHeight / 2));
    return there != list.GetSafeHwnd() ? there : nullptr;
  }
  // Asks the bar window itself, so the tests can compare the thumb with the list's top row; -1
  // stands for no bar and can never be mistaken for a position.
  int ThumbPos() const {
    const HWND bar = BarOnScreen();
    return bar != nullptr ? static_cast<int>(::SendMessage(bar, SBM_GETPOS, 0, 0)) : -1;
  }
  void Key(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
    PumpMessages(1000);
  }

  TestWnd parent;
  RecordingList list;
};

struct FitCase {
  int rows;
  DWORD style;
  bool bar;
};

TEST_F(ListScrollTest, TheBarShowsOnlyWhileTheRowsPassTheHeightAndTheRowsMakeRoomForIt) {
  const FitCase cases[] = {
      {5, WS_VSCROLL, false},  // five whole rows fit
      {6, WS_VSCROLL, true},   // the sixth is cut by the bottom
      {60, WS_VSCROLL, true},
      {60, WS_VSCROLL | LBS_MULTIPLESEL, true},
      {60, WS_VSCROLL | LBS_OWNERDRAWFIXED, true},
      {60, 0, false},  // no scroll style, no bar
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, style " << std::hex << c.style);
    Make(c.rows, c.style);
    // Drops what was recorded while the list was being filled, when the bar may not yet have been
    // there; only the rows drawn by the update below are checked.
    list.drawn.clear();
    list.UpdateWindow();
    // Rows end at 131 beside the bar and at 148, the inner edge of the frame, without it.
    const int rowsRight = c.bar ? kBarLeft : kWidth - kFrame;
    EXPECT_EQ(BarOnScreen() != nullptr, c.bar);
    RECT row{};
    ASSERT_TRUE(list.GetItemRect(0, &row));
    EXPECT_EQ(row.right, rowsRight);
    // The point lies in the bar's column at the height of row 0: it belongs to no row while the
    // bar shows, and to row 0 otherwise.
    EXPECT_EQ(list.ItemFromPoint(POINT{kBarX, 10}), c.bar ? -1 : 0);
    if ((c.style & LBS_OWNERDRAWFIXED) != 0) {
      ASSERT_FALSE(list.drawn.empty());
      for (const RECT& rc : list.drawn) EXPECT_EQ(rc.right, rowsRight);
    }
    // The next case creates the same list object again with another style, so its window has to go
    // first.
    list.DestroyWindow();
  }
}

TEST_F(ListScrollTest, TheBarGoesAndComesWithTheRows) {
  Make(7);
  ASSERT_NE(BarOnScreen(), nullptr);
  list.SendMessage(WM_KEYDOWN, VK_END);
  // The last of seven rows is 6, and with five in view the top one is 6 - 4 = 2.
  EXPECT_EQ(list.GetTopIndex(), 2);
  // The higher index goes first, so that the second index still names the row meant.
  list.DeleteString(6);
  list.DeleteString(5);
  EXPECT_EQ(BarOnScreen(), nullptr);
  EXPECT_EQ(list.GetTopIndex(), 0) << "five rows fit: none is left scrolled away";
  list.AddString("again");
  EXPECT_NE(BarOnScreen(), nullptr);
  list.ResetContent();
  EXPECT_EQ(BarOnScreen(), nullptr);
}

TEST_F(ListScrollTest, TheArrowsScrollOneRowAndThePageAreasOnePage) {
  Make(60);
  Tap(kBarX, kDownArrowY);
  EXPECT_EQ(list.GetTopIndex(), 1);
  Tap(kBarX, kDownArrowY);
  EXPECT_EQ(list.GetTopIndex(), 2);
  Tap(kBarX, kUpArrowY);
  EXPECT_EQ(list.GetTopIndex(), 1);
  Tap(kBarX, kTrackBottom - 2);  // below the thumb
  // A page is the five whole rows in view: 1 + 5 = 6.
  EXPECT_EQ(list.GetTopIndex(), 6);
  EXPECT_EQ(ThumbPos(), 6);
  // With the list at 6 of 55 the thumb has moved down from the track's top, so this point is in
  // the page area above it.
  Tap(kBarX, kTrackTop + 1);  // above it
  EXPECT_EQ(list.GetTopIndex(), 1);
  EXPECT_EQ(list.GetCurSel(), -1) << "scrolling chooses nothing";
  EXPECT_EQ(GetFocus(), list.GetSafeHwnd()) << "working the bar gives the list the focus";
}

TEST_F(ListScrollTest, TheThumbDraggedToTheBottomBringsTheLastRowToBeClicked) {
  Make(60);
  // The thumb lies at the track's top; dragged down it scrolls as it goes.
  Press(kBarX, kTrackTop + 3);
  MoveTo(kBarX, (kTrackTop + kTrackBottom) / 2);
  const int halfway = list.GetTopIndex();
  // The middle of the 0 to 55 range is about 27. The bounds are wide because the exact row depends
  // on the thumb's length, which this test does not fix.
  EXPECT_GT(halfway, 15);
  EXPECT_LT(halfway, 40);
  // The pointer goes 10 pixels past the track, and the position must stop at its end: 60 rows less
  // the 5 in view is 55.
  MoveTo(kBarX, kTrackBottom + 10);
  Release(kBarX, kTrackBottom + 10);
  EXPECT_EQ(list.GetTopIndex(), 55);
  EXPECT_EQ(ThumbPos(), 55);
  // Row 59 is the fifth row shown.
  Tap(40, kFrame + 4 * kRow + kRow / 2);
  EXPECT_EQ(list.GetCurSel(), 59);
  EXPECT_EQ(list.GetText(list.GetCurSel()).str(), "59");
}

TEST_F(ListScrollTest, TheWheelScrollsThreeRowsANotchWithinTheRows) {
  Make(60);
  Tap(40, 10);  // the focus, which the wheel follows
  ASSERT_EQ(list.GetCurSel(), 0);
  const POINT over = Screen(40, 50);
  InjectMouseWheel(-WHEEL_DELTA, over);
  PumpMessages(1000);
  EXPECT_EQ(list.GetTopIndex(), 3);
  EXPECT_EQ(ThumbPos(), 3);
  // Forty notches ask for 120 rows, far more than there are, so the list stops at 55; two notches
  // back then give 55 - 6 = 49.
  InjectMouseWheel(-40 * WHEEL_DELTA, over);
  PumpMessages(1000);
  EXPECT_EQ(list.GetTopIndex(), 55);
  InjectMouseWheel(2 * WHEEL_DELTA, over);
  PumpMessages(1000);
  EXPECT_EQ(list.GetTopIndex(), 49);
  EXPECT_EQ(list.GetCurSel(), 0) << "the wheel chooses nothing";
}

// The keys pressed in order from row 0, then the selected row and the top row expected after the
// last of them.
struct KeyCase {
  std::vector<UINT> keys;
  int caret;
  int top;
};

TEST_F(ListScrollTest, TheKeysKeepTheCaretRowInSightAndTheThumbFollows) {
  // Going down, the list scrolls just enough to show the caret as the fifth row: two pages lead to
  // row 10 with the top at 10 - 4 = 6. Going up, the caret becomes the top row: End and one page
  // back lead from 59 to 54, just above the old top of 55.
  const KeyCase cases[] = {
      {{VK_END}, 59, 55},
      {{VK_END, VK_HOME}, 0, 0},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 5, 1},
      {{VK_NEXT, VK_NEXT}, 10, 6},
      {{VK_END, VK_PRIOR}, 54, 54},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case ending at caret " << c.caret);
    Make(60);
    Tap(40, 10);  // row 0, and the focus
    for (UINT vk : c.keys) Key(vk);
    EXPECT_EQ(list.GetCurSel(), c.caret);
    EXPECT_EQ(list.GetTopIndex(), c.top);
    EXPECT_EQ(ThumbPos(), c.top);
    list.DestroyWindow();
  }
}

TEST_F(ListScrollTest, ADisabledListHasADeadBar) {
  Make(60);
  list.EnableWindow(FALSE);
  Tap(kBarX, kDownArrowY);
  EXPECT_EQ(list.GetTopIndex(), 0);
  list.EnableWindow(TRUE);
  // The same tap works once the list is enabled, which shows that the first one did hit the arrow
  // and was ignored.
  Tap(kBarX, kDownArrowY);
  EXPECT_EQ(list.GetTopIndex(), 1);
}

TEST_F(ListScrollTest, AComboBoxWithTheScrollStyleDropsAListWithTheBar) {
  CComboBox box;
  box.Create(nullptr, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, Rect(20, 20, 170, 124),
             parent.GetSafeHwnd(), 1048);
  for (int i = 0; i < 40; ++i) box.AddString(std::to_string(i).c_str());
  box.ShowDropDown(true);
  ASSERT_TRUE(box.GetDroppedState());
  RECT rc;
  box.GetWindowRect(&rc);
  // Eight pixels below the closed box, near the top of the dropped list and well left of its bar.
  const HWND drop = WindowFromPoint(POINT{rc.left + 20, rc.bottom + 8});
  ASSERT_NE(drop, nullptr);
  ASSERT_NE(drop, box.GetSafeHwnd());
  RECT dropRect;
  ::GetWindowRect(drop, &dropRect);
  // The bar is looked for by position, half its width in from the frame on the right; if the list
  // had no bar, the list itself would be found there.
  const HWND bar = WindowFromPoint(POINT{dropRect.right - kFrame - kBar / 2, (dropRect.top + dropRect.bottom) / 2});
  EXPECT_NE(bar, drop) << "the dropped list has its bar";
  // Its bottom arrow scrolls the dropped rows.
  const POINT arrow{dropRect.right - kFrame - kBar / 2, dropRect.bottom - kFrame - kBar / 2};
  InjectMouseButton(MouseButton::kLeft, true, arrow);
  InjectMouseButton(MouseButton::kLeft, false, arrow);
  PumpMessages(1000);
  // The press lands outside the closed box, yet it must not count as a click that closes the list.
  EXPECT_TRUE(box.GetDroppedState()) << "scrolling keeps the list dropped";
  EXPECT_EQ(::SendMessage(drop, LB_GETTOPINDEX, 0, 0), 1);
  box.ShowDropDown(false);
}

}  // namespace
