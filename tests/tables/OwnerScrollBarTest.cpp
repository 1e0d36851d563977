// The windowless scroll bar: layout of arrows, track and thumb, actions on
// release only, dragging, and the logical position it keeps.
#include <gtest/gtest.h>

#include "tables/OwnerScrollBar.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

namespace {

constexpr std::int32_t kDown = OWNER_MOUSE_DOWN;
constexpr std::int32_t kUp = OWNER_MOUSE_UP;
constexpr std::int32_t kMove = OWNER_MOUSE_MOVE;

class ScrollBarTest : public ::testing::Test {
protected:
  void SetUp() override { owner.MakeTop(testsupport::Rect(0, 0, 400, 300)); }
  // A vertical bar 17 wide and `height` high at (10, 20).
  void MakeVertical(std::int32_t height, std::int32_t pos, std::int32_t total, std::int32_t page) {
    ASSERT_TRUE(bar.CreateScrollBar(CRect(10, 20, 27, 20 + height), 1, pos, total, page, owner.GetSafeHwnd()));
  }
  void Click(std::int32_t x, std::int32_t y) {
    bar.OnMouse(kDown, x, y);
    bar.OnMouse(kUp, x, y);
  }
  testsupport::TestWnd owner;
  COwnerScrollBar bar;
};

TEST_F(ScrollBarTest, TotalEqualToPageFailsWithTheThumbAtZero) {
  MakeVertical(114, 0, 100, 100);
  EXPECT_FALSE(bar.SetScrollInfo(30, 100, 100));
  EXPECT_EQ(bar.GetThumbPos(), 0);
  EXPECT_EQ(bar.GetThumbLength(), bar.GetTrackLength());
  EXPECT_EQ(bar.GetPos(), 0);
}

TEST_F(ScrollBarTest, ZeroTotalFillsTheTrackInsteadOfDividing) {
  MakeVertical(114, 0, 0, 0);
  EXPECT_EQ(bar.GetThumbLength(), bar.GetTrackLength());
  Click(15, 20 + 114 - 5);  // the second arrow
  EXPECT_EQ(bar.GetThumbPos(), 0);
  EXPECT_EQ(bar.GetPos(), 0);
}

TEST_F(ScrollBarTest, MinusOneKeepsTheStoredTotalAndPageOnlyOnceCreated) {
  COwnerScrollBar fresh;
  EXPECT_FALSE(fresh.SetScrollInfo(0, -1, 10));
  MakeVertical(114, 0, 50, 10);
  EXPECT_TRUE(bar.SetScrollInfo(20, -1, -1));
  // (80 - 16) x 20 / 40 = 32.
  EXPECT_EQ(bar.GetThumbLength(), 16);
  EXPECT_EQ(bar.GetThumbPos(), 32);
  EXPECT_EQ(bar.GetPos(), 20);
}

TEST_F(ScrollBarTest, SecondArrowReleaseMovesByTheLineStep) {
  const struct {
    std::int32_t step;
    std::int32_t moved;
  } rows[] = {{1, 1}, {10, 12}};
  for (const auto& row : rows) {
    COwnerScrollBar b;
    ASSERT_TRUE(b.CreateScrollBar(CRect(0, 0, 17, 114), 1, 0, 50, 10, owner.GetSafeHwnd()));
    ASSERT_EQ(b.GetTrackLength(), 80);
    ASSERT_EQ(b.GetThumbLength(), 16);
    EXPECT_EQ(b.SetLineStep(row.step), 1);
    b.OnMouse(kDown, 8, 110);
    EXPECT_EQ(b.GetThumbPos(), 0) << "nothing happens on the press";
    b.OnMouse(kUp, 8, 110);
    EXPECT_EQ(b.GetThumbPos(), row.moved) << row.step;
    // The first arrow takes it back, never below 0.
    b.OnMouse(kDown, 8, 3);
    b.OnMouse(kUp, 8, 3);
    b.OnMouse(kDown, 8, 3);
    b.OnMouse(kUp, 8, 3);
    EXPECT_EQ(b.GetThumbPos(), 0);
  }
}

TEST_F(ScrollBarTest, ShortBarSplitsItsLengthBetweenTheButtons) {
  bar.ScaleArrow(16.0 / bar.GetArrowSize());
  ASSERT_EQ(bar.GetArrowSize(), 16);
  MakeVertical(30, 5, 50, 10);
  EXPECT_EQ(bar.GetFirstArrowRect(), CRect(0, 0, 17, 15));
  EXPECT_EQ(bar.GetSecondArrowRect(), CRect(0, 15, 17, 30));
  EXPECT_EQ(bar.GetTrackLength(), 0);
  EXPECT_EQ(bar.GetPos(), 0);
}

TEST_F(ScrollBarTest, DragEndsWhereTheMouseWasReleased) {
  MakeVertical(114, 0, 50, 10);
  // The thumb starts at the track's start (y 17 local, 37 in the owner).
  bar.OnMouse(kDown, 15, 40);
  bar.OnMouse(kMove, 15, 60);
  EXPECT_EQ(bar.GetThumbPos(), 20);
  bar.OnMouse(kMove, 15, 80);
  EXPECT_EQ(bar.GetThumbPos(), 40);
  bar.OnMouse(kUp, 15, 80);
  EXPECT_EQ(bar.GetThumbPos(), 40) << "counted from the press, not added twice";
  // 40 x 40 / 64 = 25.
  EXPECT_EQ(bar.GetPos(), 25);
  // A drag far past the end is kept in the track.
  bar.OnMouse(kDown, 15, 80);
  bar.OnMouse(kUp, 15, 300);
  EXPECT_EQ(bar.GetThumbPos(), 64);
  EXPECT_EQ(bar.GetPos(), 40);
}

TEST_F(ScrollBarTest, TrackReleasesPageAndMovesNeverChangeThePosition) {
  MakeVertical(114, 20, 50, 10);
  ASSERT_EQ(bar.GetThumbPos(), 32);
  // Moves without a press, over the whole bar, leave the position alone.
  for (int y = 20; y < 134; y += 3) bar.OnMouse(kMove, 15, y);
  EXPECT_EQ(bar.GetPos(), 20);
  // A release after the thumb steps a page: 64 x 10 / 50 = 12 px.
  bar.OnMouse(kUp, 15, 20 + 17 + 32 + 16 + 2);
  EXPECT_EQ(bar.GetThumbPos(), 44);
  // Before the thumb, back by the same.
  bar.OnMouse(kUp, 15, 20 + 17 + 2);
  EXPECT_EQ(bar.GetThumbPos(), 32);
  // A release outside the bar does nothing.
  bar.OnMouse(kUp, 100, 60);
  EXPECT_EQ(bar.GetThumbPos(), 32);
}

TEST_F(ScrollBarTest, DrawsTrackGreyAndPressedArrow) {
  MakeVertical(114, 0, 50, 10);
  bar.OnMouse(kDown, 15, 20 + 110);
  CDC& dc = bar.GetMemoryDC();
  CDC target;
  CBitmap bitmap;
  ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 60, 160));
  target.SelectObject(&bitmap);
  bar.DrawTo(&target);
  // Below the thumb, inside the track.
  EXPECT_EQ(target.GetPixel(18, 20 + 17 + 40), RGB(150, 150, 150));
  EXPECT_NE(dc.GetPixel(8, 17 + 8), RGB(150, 150, 150)) << "the thumb's face";
  EXPECT_FALSE(bar.IsDirty());
}

}  // namespace
