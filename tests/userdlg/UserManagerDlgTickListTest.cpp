/*
 * Checks a multiple-selection list whose selected rows serve as ticks. The test fills the texts
 * and the 0 or 1 states, SetItems loads them into the list, and GetItems reads the states back
 * after clicks and keys have flipped rows.
 */
#include "userdlg/UserManagerDlgTickList.h"

#include <gtest/gtest.h>

#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"
#include "ui/VirtualKeys.h"

using testsupport::Rect;

namespace {

class TickListTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 300, 300));
    list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_MULTIPLESEL | LBS_NOTIFY, Rect(0, 0, 200, 204),
                parent.GetSafeHwnd(), 1054);
    list.SetItemHeight(20);
    list.Texts() = {"admin", "day", "night"};
    list.States() = {0, 1, 0};
    // Comes after the texts and states are filled in, since this call turns them into rows.
    list.SetItems(0);
  }
  std::vector<int> States() {
    std::vector<int>* states = nullptr;
    std::vector<CString>* texts = nullptr;
    list.GetItems(&states, &texts);
    EXPECT_EQ(texts->size(), 3u);
    // Returned by value, so a result keeps the states of this moment.
    return *states;
  }
  void ClickRow(int row) {
    // Rows start 2 pixels down and are 20 high, so row 2 is hit at y = 2 + 40 + 5 = 47.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(10, 2 + row * 20 + 5));
    list.SendMessage(WM_LBUTTONUP, 0, dlgtest::At(10, 2 + row * 20 + 5));
  }
  testsupport::TestWnd parent;
  CTickListBox list;
};

TEST_F(TickListTest, StatesRoundTripThroughTheSelection) {
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetSel(1), 1);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
}

TEST_F(TickListTest, ClicksAndSpaceTickAndUntickRows) {
  ClickRow(2);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 1}));
  ClickRow(2);  // the current row again
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  list.SendMessage(WM_KEYDOWN, VK_SPACE);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 1}));
}

TEST_F(TickListTest, TheExclusiveFirstRowExcludesTheOthers) {
  list.SetExclusiveFirstRow(true);
  list.SendMessage(LB_SETCARETINDEX, 0, 0);
  list.SendMessage(WM_KEYDOWN, VK_SPACE);  // ticking row 0 clears row 1
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0}));
  list.SendMessage(LB_SETCARETINDEX, 2, 0);
  list.SendMessage(WM_KEYDOWN, VK_SPACE);
  // The exclusion works both ways: ticking row 2 clears row 0, and row 1 does not come back.
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 1}));
}

}  // namespace
