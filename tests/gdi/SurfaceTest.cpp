// A surface changes its size and its pixels together: a size whose pixels
// cannot be had fails as out of memory and leaves it as it was.
#include <gtest/gtest.h>

#include <climits>
#include <new>

#include "gdi/Surface.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(SurfaceTest, ASizeWhosePixelsCannotBeHadKeepsTheOldSizeAndPixels) {
  struct Case {
    int width;
    int height;
  };
  // Just past the most pixels a surface holds, and sizes whose pixel count
  // no vector can hold.
  const Case refused[] = {{8193, 8192}, {INT_MAX, INT_MAX}, {INT_MAX, 3}};
  for (const Case& c : refused) {
    CSurface surface(3, 2, 0);
    surface.SetPixel(2, 1, kRed);
    EXPECT_THROW(surface.Resize(c.width, c.height), std::bad_alloc) << c.width << " x " << c.height;
    EXPECT_EQ(surface.Width(), 3);
    EXPECT_EQ(surface.Height(), 2);
    EXPECT_EQ(surface.GetPixel(2, 1), kRed);
    EXPECT_EQ(surface.GetPixel(0, 0), RGB(0, 0, 0));
  }
}

}  // namespace
