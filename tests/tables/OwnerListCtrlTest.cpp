// The owner-drawn list: layout of its bars and page, the top row, column
// borders, the 500 ms hold-back of repaints, the update region and the
// block copy of rows kept in the bitmap when it scrolls.
#include <gtest/gtest.h>

#include <string>

#include "gdi/Region.h"
#include "os/Clock.h"
#include "tables/OwnerListCtrl.h"
#include "tables/OwnerListSupport.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

using listtest::BlockRenderer;
using listtest::Canvas;

namespace {

std::vector<CString> Titles(int n) {
  std::vector<CString> titles;
  for (int i = 0; i < n; ++i) titles.emplace_back(("T" + std::to_string(i)).c_str());
  return titles;
}

std::vector<CString> Texts(int row, int n) {
  std::vector<CString> texts;
  for (int i = 0; i < n; ++i) texts.emplace_back(("r" + std::to_string(row) + "c" + std::to_string(i)).c_str());
  return texts;
}

// Red repeats after 200 rows and blue after 30, so no two of the first 600 rows share a colour,
// and a misplaced row shows up when pictures are compared.
COLORREF RowColor(int row) { return RGB(row * 7 % 200, 40, 200 - row * 5 % 150); }

class OwnerListTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetTextRenderer(&renderer);
    SetClockForTests(&clock);
    owner.MakeTop(testsupport::Rect(0, 0, 600, 400));
  }
  // The renderer and the clock are installed globally but belong to this fixture, so both are
  // taken out before it is destroyed.
  void TearDown() override {
    ResetClockForTests();
    SetTextRenderer(nullptr);
  }
  // Rows are 17 high (12 x 1.1 + 4); a 170-high list has a page of 9.
  void Make(COwnerListCtrl& list, const CRect& rc, int columns = 7) {
    ASSERT_TRUE(list.CreateList(rc, Titles(columns), owner.GetSafeHwnd()));
    ASSERT_EQ(list.GetRowHeight(), 17);
  }
  void Fill(COwnerListCtrl& list, int rows) {
    for (int i = 0; i < rows; ++i) list.InsertItem(list.GetRowCount(), Texts(i, list.GetColumnCount()), RowColor(i));
    list.Layout();
  }
  // Paints the list with the hold-back long past.
  void Paint(COwnerListCtrl& list, CDC& dc) {
    clock.Advance(1000);
    list.DrawTo(&dc);
  }
  BlockRenderer renderer;
  FakeClock clock{1000, 0, 50000};
  testsupport::TestWnd owner;
};

TEST_F(OwnerListTest, HorizontalBarOnlyWhenTheColumnsAreWiderThanTheList) {
  COwnerListCtrl list;
  Make(list, CRect(10, 10, 80, 180));  // 7 columns of 10
  EXPECT_EQ(list.GetColumnWidth(6), 10);
  EXPECT_FALSE(list.HorizontalBar().IsCreated());
  EXPECT_EQ(list.GetPage(), 9);
  list.SetColumnWidth(6, 11);  // one pixel too wide
  ASSERT_TRUE(list.HorizontalBar().IsCreated());
  EXPECT_EQ(list.HorizontalBar().GetPlacedRect(), CRect(0, 170 - 17, 70, 170));
  // The bar takes 17 of the 170 pixels and the title another row, so the page drops from 9 to 153
  // / 17 - 1 = 8.
  EXPECT_EQ(list.GetPage(), (170 - 17) / 17 - 1);
  list.SetColumnWidth(6, 10);
  EXPECT_FALSE(list.HorizontalBar().IsCreated());
  EXPECT_EQ(list.GetPage(), 9);
}

TEST_F(OwnerListTest, VerticalBarWhenTheRowsPassThePage) {
  COwnerListCtrl list;
  Make(list, CRect(0, 0, 140, 170));
  Fill(list, 9);
  EXPECT_FALSE(list.VerticalBar().IsCreated());
  EXPECT_EQ(list.GetTopRow(), 0);
  // The tenth row is the first beyond the page of 9, and it makes 10 - 9 = 1 the last possible top
  // row.
  Fill(list, 1);
  ASSERT_TRUE(list.VerticalBar().IsCreated());
  EXPECT_EQ(list.VerticalBar().GetPlacedRect(), CRect(140 - 17, 0, 140, 170));
  list.SetTopRow(1);
  EXPECT_EQ(list.GetTopRow(), 1);
  // Deleting down to the page takes the bar away and goes back to row 0.
  list.DeleteItems(0, 1);
  EXPECT_FALSE(list.VerticalBar().IsCreated());
  EXPECT_EQ(list.GetTopRow(), 0);
}

TEST_F(OwnerListTest, SetTopRowClamps) {
  COwnerListCtrl list;
  Make(list, CRect(0, 0, 140, 170));
  Fill(list, 20);
  // The last top row is 20 - 9 = 11, which keeps the last page full. Each expected top differs
  // from the one before it, so a call that did nothing can't pass.
  const struct {
    int asked;
    int top;
  } rows[] = {{100, 11}, {5, 5}, {21, 11}, {-5, 0}, {11, 11}};
  for (const auto& row : rows) {
    list.SetTopRow(row.asked);
    EXPECT_EQ(list.GetTopRow(), row.top) << row.asked;
  }
  list.SetTopRow(0);
  list.ScrollToEnd();
  EXPECT_EQ(list.GetTopRow(), 11);
}

TEST_F(OwnerListTest, InsertRefusesWrongCountsAndListsNotCreated) {
  COwnerListCtrl idle;
  EXPECT_EQ(idle.InsertItem(0, Texts(0, 7), 0), -1);
  COwnerListCtrl list;
  Make(list, CRect(0, 0, 140, 170));
  EXPECT_EQ(list.InsertItem(0, Texts(0, 6), 0), -1);
  // An index past the end appends, and the result is the index really used: 5 gives 0 in the empty
  // list, 9 gives 1. Inserting at 0 then pushes the others down, leaving r2, r0, r1.
  EXPECT_EQ(list.InsertItem(5, Texts(0, 7), 0), 0);
  EXPECT_EQ(list.InsertItem(9, Texts(1, 7), 0), 1);
  EXPECT_EQ(list.InsertItem(0, Texts(2, 7), 0), 0);
  EXPECT_EQ(list.GetRow(0).texts[0], CString("r2c0"));
  EXPECT_EQ(list.GetRow(2).texts[0], CString("r1c0"));
  list.SetItemData(1, 77);
  EXPECT_EQ(list.GetItemData(1), 77);
  list.DeleteItems(1, 50);  // rows past the end are ignored
  EXPECT_EQ(list.GetRowCount(), 1);
  list.DeleteItems(3, 1);  // not a row
  EXPECT_EQ(list.GetRowCount(), 1);
}

TEST_F(OwnerListTest, ColumnDraggedPastItsLeftEdgeGetsWidthZero) {
  COwnerListCtrl list;
  Make(list, CRect(10, 10, 150, 180));  // 7 columns of 20
  // The border of column 0 lies at local x 20, owner x 30.
  list.OnMouse(OWNER_MOUSE_DOWN, 31, 15);
  EXPECT_TRUE(list.IsResizing());
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_SIZEWE);
  list.OnMouse(OWNER_MOUSE_MOVE, 5, 15);
  EXPECT_EQ(list.GetColumnWidth(0), 20) << "nothing changes before the release";
  // The width follows the distance from the press at 31 to the release at 1: 20 - 30 = -10, which
  // is held at 0. The other columns keep their width of 20 and move left.
  list.OnMouse(OWNER_MOUSE_UP, 1, 15);
  EXPECT_FALSE(list.IsResizing());
  EXPECT_EQ(list.GetColumnWidth(0), 0);
  EXPECT_EQ(list.GetColumnLeft(1), 0);
  EXPECT_EQ(list.GetColumnLeft(6), 100);
  // Without the resizable flag a press starts no drag.
  list.SetResizable(false);
  // With column 0 at width 0, the right border of column 2 lies at local x 0 + 20 + 20 = 40. The
  // press hits a border, so the flag is what stops the drag.
  list.OnMouse(OWNER_MOUSE_DOWN, 10 + 40, 15);
  EXPECT_FALSE(list.IsResizing());
}

TEST_F(OwnerListTest, ThirdDrawWithinHalfASecondIsHeldBackAndPaintedLater) {
  COwnerListCtrl list;
  Make(list, CRect(0, 0, 140, 170));
  Canvas canvas(200, 200);
  list.DrawTo(&canvas.dc);
  const size_t first = renderer.texts.size();
  EXPECT_EQ(first, 7u) << "the seven titles";
  clock.Advance(100);
  Fill(list, 1);
  list.Invalidate();
  list.DrawTo(&canvas.dc);
  const size_t second = renderer.texts.size();
  EXPECT_GT(second, first);
  clock.Advance(100);
  list.InsertItem(1, Texts(1, 7), RGB(255, 0, 0));
  list.Invalidate();
  list.DrawTo(&canvas.dc);
  EXPECT_EQ(renderer.texts.size(), second) << "held back";
  // A held-back draw keeps the dirty state and the region, so the owner can tell that another draw
  // is still due.
  EXPECT_TRUE(list.IsDirty());
  CRgn region;
  EXPECT_TRUE(list.GetUpdateRegion(region));
  // The second row is still white on the screen.
  EXPECT_EQ(canvas.At(5, 17 * 2 + 8), RGB(255, 255, 255));
  // This is 600 ms after the first draw and 500 ms after the second, so the hold-back has run out.
  // The earlier marks are still there, and no new Invalidate is needed.
  clock.Advance(400);
  list.DrawTo(&canvas.dc);
  EXPECT_GT(renderer.texts.size(), second);
  EXPECT_FALSE(list.IsDirty());
  EXPECT_EQ(canvas.At(5, 17 * 2 + 8), RGB(255, 0, 0)) << "the held-back change appears";
}

TEST_F(OwnerListTest, MouseInputResetsTheHoldBack) {
  COwnerListCtrl list;
  Make(list, CRect(0, 0, 140, 170));
  Canvas canvas(200, 200);
  list.DrawTo(&canvas.dc);
  list.Invalidate();
  list.DrawTo(&canvas.dc);
  // The clock stands still in this test, so a third draw would be held back; the mouse input is
  // what lets it through.
  list.OnMouse(OWNER_MOUSE_MOVE, 60, 100);
  list.Invalidate();
  const size_t before = renderer.texts.size();
  list.DrawTo(&canvas.dc);
  EXPECT_GT(renderer.texts.size(), before);
}

TEST_F(OwnerListTest, UpdateRegionHoldsOnlyTheMarkedParts) {
  COwnerListCtrl list;
  Make(list, CRect(20, 30, 160, 200));
  Fill(list, 20);
  Canvas canvas(300, 300);
  Paint(list, canvas.dc);
  CRgn region;
  EXPECT_FALSE(list.GetUpdateRegion(region)) << "nothing dirty";
  // Scrolling changes the rows and the thumb but not the titles, so the title band stays out of
  // the region. The points are in owner coordinates, with the list starting at (20, 30).
  list.SetTopRow(4);
  ASSERT_TRUE(list.GetUpdateRegion(region));
  EXPECT_FALSE(region.PtInRegion(25, 35)) << "title band";
  EXPECT_TRUE(region.PtInRegion(25, 30 + 17 + 5)) << "row area";
  EXPECT_TRUE(region.PtInRegion(160 - 5, 35)) << "vertical bar";
  list.Invalidate();
  ASSERT_TRUE(list.GetUpdateRegion(region));
  EXPECT_TRUE(region.PtInRegion(25, 35));
  EXPECT_FALSE(region.PtInRegion(19, 35));
}

TEST_F(OwnerListTest, MouseMovesOverAScrolledListLeaveItsTopRow) {
  COwnerListCtrl list;
  Make(list, CRect(0, 0, 140, 170));
  Fill(list, 100);
  list.SetTopRow(45);
  ASSERT_EQ(list.GetTopRow(), 45);
  // The thumb sits at 124 x 45 / 91 = 61, and 61 taken back to rows is 61 x 91 / 124 = 44. A move
  // that recomputed the top row from the thumb would therefore shift the list by one.
  for (int y = 0; y < 170; y += 4) {
    for (int x = 0; x < 140; x += 9) list.OnMouse(OWNER_MOUSE_MOVE, x, y);
  }
  EXPECT_EQ(list.GetTopRow(), 45);
  // A release in the track below the thumb pages on: the thumb moves
  // 124 x 9 / 100 = 11 px, from 61 to 72, and the top row follows.
  list.OnMouse(OWNER_MOUSE_UP, 130, 140);
  // In whole numbers this is 52. The row is derived from the thumb's pixel, so a page step here
  // moves 7 rows and not 9.
  EXPECT_EQ(list.GetTopRow(), 72 * 91 / 124);
}

TEST_F(OwnerListTest, RowsReusedAfterScrollingMatchAFullRepaint) {
  // Both directions matter because source and target of the copy overlap in one bitmap, and the
  // new rows appear at the bottom for 3 but at the top for -3.
  for (int shift : {3, -3}) {
    COwnerListCtrl scrolled;
    COwnerListCtrl fresh;
    Make(scrolled, CRect(0, 0, 140, 170));
    Make(fresh, CRect(0, 0, 140, 170));
    Fill(scrolled, 30);
    Fill(fresh, 30);
    Canvas a(140, 170);
    Canvas b(140, 170);
    scrolled.SetTopRow(10);
    Paint(scrolled, a.dc);
    scrolled.SetTopRow(10 + shift);
    renderer.texts.clear();
    Paint(scrolled, a.dc);
    // The three new rows and the kept row next to them, cut by the clip.
    EXPECT_EQ(renderer.texts.size(), 4u * 7u) << "the other rows are copied";
    fresh.SetTopRow(10 + shift);
    Paint(fresh, b.dc);
    // The second list was never painted before, so its picture is drawn in full. Unequal sizes
    // would yield (0, 0), so x = -1 means equal size and equal pixels.
    const POINT diff = listtest::FirstDifference(*a.dc.GetSurface(), *b.dc.GetSurface());
    EXPECT_EQ(diff.x, -1) << shift << ": differs at " << diff.x << "," << diff.y;
  }
}

}  // namespace
