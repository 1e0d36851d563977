/*
 * Checks buttons, list boxes and combo boxes by sending them mouse and keyboard messages, then
 * reading their state and the notifications that reached the parent. The parent is a recording
 * test window, and CommandsOf returns its commands in order as pairs of control id and code.
 * Commands pile up during a test, so a count covers everything since the fixture was set up.
 */
#include <gtest/gtest.h>

#include "widgets/CtrlButton.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"
#include "widgets/DlgTestSupport.h"
#include "ui/VirtualKeys.h"

using dlgtest::At;
using dlgtest::Command;
using dlgtest::CommandsOf;
using testsupport::Rect;
using testsupport::TestWnd;

namespace {

class CtrlTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 400, 300));
  }
  HWND P() { return parent.GetSafeHwnd(); }
  static void Click(CWnd& w, int x, int y) {
    w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    w.SendMessage(WM_LBUTTONUP, 0, At(x, y));
  }
  TestWnd parent;
};

TEST_F(CtrlTest, APushButtonClicksOnlyWhenReleasedOverIt) {
  CButton button;
  button.Create(nullptr, "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, Rect(0, 0, 60, 20), P(), 7);
  Click(button, 5, 5);
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  // x = 100 is outside the 60 pixel wide button, so the button is drawn up again and the release
  // there sends nothing.
  button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(100, 5));
  EXPECT_FALSE(button.IsPushed());
  button.SendMessage(WM_LBUTTONUP, 0, At(100, 5));
  button.SendMessage(BM_CLICK);
  const auto commands = CommandsOf(parent);
  // One command comes from the full click and one from BM_CLICK; the press that was dragged away
  // adds none.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_TRUE((commands[0] == Command{7, BN_CLICKED}));
  EXPECT_TRUE((commands[1] == Command{7, BN_CLICKED}));
}

TEST_F(CtrlTest, ADoubleClickIsASecondClickAndNotifiedOnlyWithTheNotifyStyle) {
  CButton plain;
  CButton notify;
  plain.Create(nullptr, "1", WS_CHILD | WS_VISIBLE, Rect(0, 0, 20, 20), P(), 1);
  notify.Create(nullptr, "2", WS_CHILD | WS_VISIBLE | BS_NOTIFY, Rect(30, 0, 50, 20), P(), 2);
  for (CButton* b : {&plain, &notify}) {
    Click(*b, 2, 2);
    // Windows sends this message in place of the second button-down, so a button that ignored it
    // would lose every other fast click.
    b->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(2, 2));
    b->SendMessage(WM_LBUTTONUP, 0, At(2, 2));
  }
  std::vector<Command> seen;
  for (const Command& c : CommandsOf(parent)) {
    // A button with BS_NOTIFY also reports focus changes, which are left out here.
    if (c.code == BN_CLICKED || c.code == BN_DOUBLECLICKED) seen.push_back(c);
  }
  // For the second button, the double click is reported at the press and the ordinary click at the
  // release that follows.
  const std::vector<Command> expected = {{1, BN_CLICKED}, {1, BN_CLICKED}, {2, BN_CLICKED},
                                         {2, BN_DOUBLECLICKED}, {2, BN_CLICKED}};
  EXPECT_EQ(seen, expected);
}

TEST_F(CtrlTest, CheckBoxesToggleAndRadioButtonsExcludeEachOther) {
  CButton check;
  CButton pushLike;
  CButton r1;
  CButton r2;
  check.Create(nullptr, "c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, Rect(0, 0, 80, 20), P(), 1);
  pushLike.Create(nullptr, "Cap", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE, Rect(0, 30, 80, 50), P(), 2);
  // No control here has WS_GROUP, so all four are in one group, and choosing a radio button must
  // pick out the other radio buttons in it.
  r1.Create(nullptr, "a", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, Rect(0, 60, 80, 80), P(), 3);
  r2.Create(nullptr, "b", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, Rect(0, 90, 80, 110), P(), 4);
  Click(check, 2, 2);
  EXPECT_EQ(check.SendMessage(BM_GETCHECK), BST_CHECKED);
  Click(check, 2, 2);
  EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
  Click(pushLike, 2, 2);
  EXPECT_EQ(pushLike.GetCheck(), BST_CHECKED);
  Click(r1, 2, 2);
  Click(r2, 2, 2);
  EXPECT_EQ(r1.GetCheck(), 0);
  EXPECT_EQ(r2.GetCheck(), 1);
  EXPECT_EQ(pushLike.GetCheck(), 1);  // radios leave check boxes alone
}

TEST_F(CtrlTest, SpaceClicksTheFocusedButton) {
  CButton button;
  button.Create(nullptr, "x", WS_CHILD | WS_VISIBLE, Rect(0, 0, 20, 20), P(), 9);
  button.SendMessage(WM_KEYDOWN, VK_SPACE);
  // The click comes from the whole key stroke, so both the press and the release are sent.
  button.SendMessage(WM_KEYUP, VK_SPACE);
  // Stops the test here if nothing arrived, because back() must not be called on an empty vector.
  ASSERT_FALSE(CommandsOf(parent).empty());
  EXPECT_TRUE((CommandsOf(parent).back() == Command{9, BN_CLICKED}));
}

class ListTest : public CtrlTest {
protected:
  // Fills seven rows into a list with room for five: 104 pixels less a 2 pixel frame at top and
  // bottom, at 20 per row. The last two can be reached only by scrolling.
  void Make(DWORD style) {
    list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, Rect(0, 0, 150, 104), P(), 1056);
    list.SetItemHeight(20);
    for (const char* t : {"a", "b", "c", "d", "e", "f", "g"}) list.AddString(t);
  }
  int SelChanges() {
    int n = 0;
    for (const Command& c : CommandsOf(parent)) n += c.code == LBN_SELCHANGE ? 1 : 0;
    return n;
  }
  CListBox list;
};

TEST_F(ListTest, ASingleSelectionListSelectsTheClickedRowAndFollowsTheKeys) {
  Make(0);
  EXPECT_EQ(list.GetCurSel(), -1);
  Click(list, 10, 2 + 20 + 5);  // row 1
  EXPECT_EQ(list.GetCurSel(), 1);
  list.SendMessage(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(list.GetCurSel(), 2);
  list.SendMessage(WM_KEYDOWN, VK_END);
  EXPECT_EQ(list.GetCurSel(), 6);
  EXPECT_GT(list.GetTopIndex(), 0);  // scrolled to show the last row
  EXPECT_EQ(list.GetSelCount(), 1);
  // The click, Down and End each report one change.
  EXPECT_EQ(SelChanges(), 3);
  list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(10, 5));
  EXPECT_TRUE((CommandsOf(parent).back() == Command{1056, LBN_DBLCLK}));
}

TEST_F(ListTest, AMultipleSelectionListFlipsRowsByClickAndSpace) {
  Make(LBS_MULTIPLESEL);
  Click(list, 10, 5);
  // y = 45 falls in row 2: (45 - 2) / 20 = 2.
  Click(list, 10, 45);
  EXPECT_EQ(list.GetSel(0), 1);
  EXPECT_EQ(list.GetSel(2), 1);
  Click(list, 10, 5);
  EXPECT_EQ(list.GetSel(0), 0);
  list.SendMessage(WM_KEYDOWN, VK_SPACE);  // caret is row 0
  EXPECT_EQ(list.GetSel(0), 1);
  EXPECT_EQ(list.GetSelCount(), 2);
}

TEST_F(ListTest, DeletingRowsKeepsTheCurrentRowOnItsText) {
  Make(0);
  list.SetCurSel(3);
  list.DeleteString(1);
  // The selected "d" moved up from row 3 to row 2 when a row above it went, and the selection
  // moved with it.
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_STREQ(list.GetText(2).c_str(), "d");
  list.DeleteString(2);
  // Deleting the selected row itself leaves no selection; the next row does not take over.
  EXPECT_EQ(list.GetCurSel(), -1);
  EXPECT_EQ(list.DeleteString(99), LB_ERR);
  // Seven rows less two deletions. The index that was out of range removed nothing.
  EXPECT_EQ(list.GetCount(), 5);
}

// An owner-drawn list asks its parent to draw every visible row.
TEST_F(ListTest, AnOwnerDrawnListAsksForEveryVisibleRow) {
  Make(LBS_OWNERDRAWFIXED);
  list.SetSel(1, true);
  // Finishes any pending painting before the hook is set, so that only the repaint below is
  // counted.
  dlgtest::PumpAll();
  std::vector<UINT> rows;
  std::vector<bool> selected;
  // The records live only during the call: read them in the hook.
  parent.hook = [&](TestWnd&, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == WM_DRAWITEM) {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      rows.push_back(dis->itemID);
      selected.push_back((dis->itemState & ODS_SELECTED) != 0);
    }
    return false;
  };
  // This only marks the list for repainting; the draw requests arrive while the messages are
  // pumped.
  list.Invalidate();
  dlgtest::PumpAll();
  ASSERT_EQ(rows.size(), 5u);  // 100 pixels inside the frame, 20 per row
  EXPECT_EQ(rows.front(), 0u);
  EXPECT_TRUE(selected[1]);
  EXPECT_FALSE(selected[0]);
}

TEST_F(CtrlTest, ADropDownListChoosesByKeysAndByItsDroppedList) {
  CComboBox combo;
  combo.Create(nullptr, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, Rect(10, 10, 160, 34), P(), 1048);
  combo.AddString("admin");
  combo.AddString("guest");
  combo.AddString("op");
  combo.SetCurSel(0);
  combo.SendMessage(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_STREQ(combo.GetWindowText().c_str(), "guest");
  combo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  ASSERT_TRUE(combo.GetDroppedState());
  // The dropped list takes the focus when it opens, which gives the test its handle.
  HWND drop = GetFocus();
  ASSERT_NE(drop, nullptr);
  const int rowHeight = static_cast<int>(SendMessage(drop, LB_GETITEMHEIGHT, 0, 0));
  // Aims one pixel into row 2 below the 2 pixel frame, using the row height asked from the list
  // itself.
  SendMessage(drop, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 2 + 2 * rowHeight + 1));
  SendMessage(drop, WM_LBUTTONUP, 0, At(5, 2 + 2 * rowHeight + 1));
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 2);
  int changes = 0;
  for (const Command& c : CommandsOf(parent)) changes += c.code == CBN_SELCHANGE ? 1 : 0;
  // One change comes from the Down key and one from the click. Adding strings and SetCurSel report
  // none.
  EXPECT_EQ(changes, 2);
}

TEST_F(CtrlTest, AnEditableComboKeepsTypedText) {
  CComboBox combo;
  combo.Create(nullptr, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, Rect(10, 10, 160, 34), P(), 5);
  combo.AddString("one");
  combo.SetCurSel(0);
  EXPECT_STREQ(combo.GetWindowText().c_str(), "one");
  // The combo passes the focus on to its inner edit, so GetFocus returns the window that takes the
  // typing.
  combo.SetFocus();
  HWND edit = GetFocus();
  ASSERT_NE(edit, combo.GetSafeHwnd());
  SendMessage(edit, WM_CHAR, '!', 0);
  // The character is added at the end and does not replace the text taken from the list.
  EXPECT_STREQ(combo.GetWindowText().c_str(), "one!");
  EXPECT_TRUE((CommandsOf(parent).back() == Command{5, CBN_EDITCHANGE}));
}

}  // namespace
