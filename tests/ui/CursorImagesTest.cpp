// Our own cursor pictures of the history table's scroll arrows.
#include <gtest/gtest.h>

#include "ui/CursorImages.h"

namespace {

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
  GetOwnCursorImage(209, up);
  EXPECT_EQ(up.PixelAt(15, 1), 0) << "the rim above the tip";
  EXPECT_EQ(up.PixelAt(15, 0), -1);
  EXPECT_EQ(up.PixelAt(15, 29), 0) << "the rim below the shaft";
  EXPECT_EQ(up.PixelAt(15, 30), -1);
  // The head is wider than the shaft.
  EXPECT_EQ(up.PixelAt(5, 12), 1);
  EXPECT_EQ(up.PixelAt(5, 20), -1);
}

TEST(CursorImages, OtherIdsHaveNoPictureOfOurs) {
  CursorImage image;
  for (UINT id : {0u, 136u, 208u, 213u, 32512u}) EXPECT_FALSE(GetOwnCursorImage(id, image)) << id;
  EXPECT_EQ(image.PixelAt(3, 3), -1);
}

}  // namespace
