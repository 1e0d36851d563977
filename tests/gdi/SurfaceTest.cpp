// What cannot grow keeps its old state: a surface whose pixels cannot be had
// (past the most a surface holds, or refused by the allocator), a bitmap
// whose new pixels cannot be had, and a region whose new rectangles cannot
// be had, each fail as out of memory and are left as they were.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <vector>

#include "AllocationRefusal.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"

namespace {

using gdi_test::ScopedAllocationRefusal;

constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(SurfaceTest, ASizeWhosePixelsCannotBeHadKeepsTheOldSizeAndPixels) {
  struct Case {
    int width;
    int height;
    bool refuseAllocations;
  };
  // Just past the most pixels a surface holds, sizes whose pixel count no
  // vector can hold, and a small size whose allocation is refused.
  const Case refused[] = {{8193, 8192, false}, {INT_MAX, INT_MAX, false}, {INT_MAX, 3, false}, {100, 100, true}};
  for (const Case& c : refused) {
    CSurface surface(3, 2, 0);
    surface.SetPixel(2, 1, kRed);
    {
      ScopedAllocationRefusal refusal(c.refuseAllocations ? 1000 : static_cast<std::size_t>(-1));
      EXPECT_THROW(surface.Resize(c.width, c.height), std::bad_alloc) << c.width << " x " << c.height;
    }
    EXPECT_EQ(surface.Width(), 3);
    EXPECT_EQ(surface.Height(), 2);
    EXPECT_EQ(surface.GetPixel(2, 1), kRed);
    EXPECT_EQ(surface.GetPixel(0, 0), RGB(0, 0, 0));
  }
}

TEST(SurfaceTest, ABitmapWhoseNewPixelsCannotBeHadKeepsItsOldOnes) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(4, 3));
  bitmap.GetSurface()->SetPixel(3, 2, kRed);
  {
    ScopedAllocationRefusal refusal(1000);
    EXPECT_THROW(bitmap.CreateBitmap(100, 100), std::bad_alloc);
  }
  EXPECT_TRUE(bitmap.IsCreated());
  EXPECT_EQ(bitmap.GetSize().cx, 4);
  EXPECT_EQ(bitmap.GetSize().cy, 3);
  ASSERT_NE(bitmap.GetSurface(), nullptr);
  EXPECT_EQ(bitmap.GetSurface()->GetPixel(3, 2), kRed);
}

TEST(SurfaceTest, ARegionWhoseNewRectanglesCannotBeHadKeepsItsOldOnes) {
  // Spans on every other row of 200: 100 bands of one rectangle each. A
  // tall strip beside 20 short ones: 21 rectangles that make 41 bands of 61
  // rectangles, more than the refusal lets the region hold.
  std::vector<CBandedRegion::Span> spans;
  for (int y = 0; y < 200; y += 2) spans.push_back(CBandedRegion::Span{y, 0, 5});
  std::vector<RECT> rects{RECT{0, 0, 1, 100}};
  for (int i = 0; i < 20; ++i) rects.push_back(RECT{2, 1 + 4 * i, 3, 3 + 4 * i});
  for (const bool fromSpans : {true, false}) {
    SCOPED_TRACE(fromSpans ? "spans" : "rectangles");
    CBandedRegion region;
    const RECT two[] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
    region.SetRects(two, 2);
    const CBandedRegion before = region;
    {
      ScopedAllocationRefusal refusal(600);
      if (fromSpans) {
        EXPECT_THROW(region.SetSpans(spans.data(), spans.size()), std::bad_alloc);
      } else {
        EXPECT_THROW(region.SetRects(rects.data(), rects.size()), std::bad_alloc);
      }
    }
    EXPECT_TRUE(region == before);
  }
}

}  // namespace
