/*
 * Sends mouse and scroll messages to the grid control and checks the outcome through its model and
 * its hit test. The fixture creates the control inside a parent window, lays it out and then
 * allows every hour. Click positions are computed from the sizes the control itself reports, so
 * the tests hold for whatever the titles measure.
 */
#include "userdlg/HourGrid.h"

#include <gtest/gtest.h>

#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"

using testsupport::Rect;

namespace {

class HourGridTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 500, 400));
    grid.Create(nullptr, "", WS_CHILD | WS_VISIBLE, Rect(0, 0, 400, 300), parent.GetSafeHwnd(), 1006);
    grid.RecalcLayout();
    grid.Model().SetLoginMasks(CString(), {}, CStringArray());  // every hour allowed
  }
  // Gives a point two pixels inside the cell's top left corner. It ignores scrolling, so it fits
  // only an unscrolled grid.
  LPARAM CellPoint(int column, int row) const {
    return dlgtest::At(grid.GetRowHeaderWidth() + column * grid.GetCellWidth() + 2,
                       grid.GetHeaderHeight() + row * grid.GetRowHeight() + 2);
  }
  // Declared before the grid, so the grid object is destroyed before its parent.
  testsupport::TestWnd parent;
  CGridCtrl grid;
};

TEST_F(HourGridTest, TheLayoutFollowsTheMeasuredTitles) {
  EXPECT_GT(grid.GetHeaderHeight(), 0);
  EXPECT_GT(grid.GetRowHeaderWidth(), 0);
  EXPECT_EQ(grid.GetRowHeight(), grid.GetCellWidth() - 20);
}

TEST_F(HourGridTest, AClickOnACellFlipsItAndAClickOnATitleFlipsNothing) {
  // Every cell starts at 1, so the first click turns this one off and the second turns it back on.
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(2, 3));
  EXPECT_EQ(grid.Model().GetCell(2, 3), 0);
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(2, 3));
  EXPECT_EQ(grid.Model().GetCell(2, 3), 1);
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(2, grid.GetHeaderHeight() + 2));  // row title
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(grid.GetRowHeaderWidth() + 2, 2));  // column title
  CString week;
  std::vector<std::int32_t> dates;
  CStringArray masks;
  grid.Model().GetLoginMasks(week, dates, masks);
  // The two cell clicks cancelled out, so a full mask shows that neither title click changed an
  // hour.
  EXPECT_EQ(week, CString('1', 168));
  int column = 0;
  int row = 0;
  grid.HitTest(testsupport::Pt(2, 2), &column, &row);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(row, -1);
}

TEST_F(HourGridTest, ScrollingDownMovesTheHitRowsByOneCellWidth) {
  grid.SendMessage(WM_VSCROLL, 1 /* line down */, 0);
  int column = 0;
  int row = 0;
  grid.HitTest(testsupport::Pt(grid.GetRowHeaderWidth() + 2, grid.GetHeaderHeight() + 1), &column, &row);
  EXPECT_EQ(column, 0);
  // One line down moves by a cell width, not a row height. With a cell width of 60, rows are 40
  // high, and the point just under the header falls in row 60 / 40 = 1.
  EXPECT_EQ(row, grid.GetCellWidth() / grid.GetRowHeight());
  dlgtest::PumpAll();  // paints without fault
}

}  // namespace
