// Our own cursor pictures of the history table's scroll arrows.
#include <gtest/gtest.h>

#include "ui/CursorImages.h"

namespace {

// Reads built-in cursor pictures by id and probes single pixels, where 1 is the arrow's body, 0
// its rim and -1 see-through. Each probe sits where a shifted, mirrored or misshapen arrow would
// give another value. Coordinates run from 0 to 31, with 15 as the middle axis of the arrows.
TEST(CursorImages, FourArrowsWithTheirTipsAsHotSpots) {
  struct Case {
    UINT id;
    int tipX, tipY;
    // A point on the shaft, far from the tip.
    int shaftX, shaftY;
  };
  const Case cases[] = {{209, 15, 2, 15, 26}, {210, 15, 29, 15, 5}, {211, 2, 15, 26, 15}, {212, 29, 15, 5, 15}};
  for (const Case& c : cases) {
    CursorImage image;
    ASSERT_TRUE(GetOwnCursorImage(c.id, image)) << c.id;
    EXPECT_EQ(image.hotX, c.tipX);
    EXPECT_EQ(image.hotY, c.tipY);
    EXPECT_EQ(image.PixelAt(c.tipX, c.tipY), 1) << c.id;
    EXPECT_EQ(image.PixelAt(c.shaftX, c.shaftY), 1) << c.id;
    // Around the arrow a white rim, beyond it see-through.
    EXPECT_EQ(image.PixelAt(0, 0), -1);
    EXPECT_EQ(image.PixelAt(31, 31), -1);
  }
  CursorImage up;
  // The result goes unchecked because the loop above has already asserted id 209.
  GetOwnCursorImage(209, up);
  EXPECT_EQ(up.PixelAt(15, 1), 0) << "the rim above the tip";
  EXPECT_EQ(up.PixelAt(15, 0), -1);
  EXPECT_EQ(up.PixelAt(15, 29), 0) << "the rim below the shaft";
  EXPECT_EQ(up.PixelAt(15, 30), -1);
  // The head is wider than the shaft.
  EXPECT_EQ(up.PixelAt(5, 12), 1);
  // Column 5 is solid at row 12 but clear at row 20, so only the head reaches that far out.
  EXPECT_EQ(up.PixelAt(5, 20), -1);
}

TEST(CursorImages, TheBrowserArrowsMatchTheTableArrowsOfTheirWay) {
  const UINT pairs[][2] = {{220, 211}, {221, 212}, {222, 209}, {223, 210}};
  for (const auto& pair : pairs) {
    CursorImage browser, table;
    ASSERT_TRUE(GetOwnCursorImage(pair[0], browser)) << pair[0];
    ASSERT_TRUE(GetOwnCursorImage(pair[1], table));
    // Comparing both data and mask covers the whole picture, so redrawing one arrow means
    // redrawing its partner: 220 must stay equal to 211.
    EXPECT_EQ(browser.data, table.data) << pair[0];
    EXPECT_EQ(browser.mask, table.mask) << pair[0];
    EXPECT_EQ(browser.hotX, table.hotX);
    EXPECT_EQ(browser.hotY, table.hotY);
  }
}

TEST(CursorImages, DoubleArrowsPointBothWaysFromTheirCentre) {
  CursorImage horizontal, vertical;
  ASSERT_TRUE(GetOwnCursorImage(218, horizontal));
  ASSERT_TRUE(GetOwnCursorImage(219, vertical));
  EXPECT_EQ(horizontal.hotX, 15);
  EXPECT_EQ(horizontal.hotY, 15);
  for (int x : {2, 15, 29}) EXPECT_EQ(horizontal.PixelAt(x, 15), 1) << x;
  for (int y : {2, 15, 29}) EXPECT_EQ(vertical.PixelAt(15, y), 1) << y;
  // Heads wider than the shaft, nothing across.
  EXPECT_EQ(vertical.PixelAt(8, 9), 1);
  // Column 8 is solid in the upper head at row 9, yet clear beside the shaft at the centre row.
  EXPECT_EQ(vertical.PixelAt(8, 15), -1);
  EXPECT_EQ(horizontal.PixelAt(15, 2), -1);
}

TEST(CursorImages, PageArrowsHaveABarBeforeTheirTip) {
  struct Case {
    UINT id;
    int tipX, tipY;
    int barX, barY;
  };
  // The tips sit further in than on the plain arrows, row 5 instead of 2 for id 226, which leaves
  // the edge row 0 to the bar. The bar is probed at 6, well off the axis at 15, so the shaft can't
  // satisfy the check.
  const Case cases[] = {{226, 15, 5, 6, 0}, {224, 15, 26, 6, 31}, {228, 5, 15, 0, 6}, {227, 26, 15, 31, 6}};
  for (const Case& c : cases) {
    CursorImage image;
    ASSERT_TRUE(GetOwnCursorImage(c.id, image)) << c.id;
    EXPECT_EQ(image.hotX, c.tipX) << c.id;
    EXPECT_EQ(image.hotY, c.tipY) << c.id;
    EXPECT_EQ(image.PixelAt(c.tipX, c.tipY), 1) << c.id;
    EXPECT_EQ(image.PixelAt(c.barX, c.barY), 1) << c.id;
  }
  CursorImage cross;
  ASSERT_TRUE(GetOwnCursorImage(225, cross));
  for (POINT p : {POINT{15, 2}, POINT{2, 15}, POINT{29, 15}, POINT{15, 29}}) EXPECT_EQ(cross.PixelAt(p.x, p.y), 1);
}

TEST(CursorImages, OtherIdsHaveNoPictureOfOurs) {
  CursorImage image;
  // 208, 213, 217 and 229 lie just outside the id runs 209 to 212 and 218 to 228, so a range
  // widened by one fails here.
  for (UINT id : {0u, 136u, 208u, 213u, 217u, 229u, 32512u}) EXPECT_FALSE(GetOwnCursorImage(id, image)) << id;
  EXPECT_EQ(image.PixelAt(3, 3), -1);
}

}  // namespace
