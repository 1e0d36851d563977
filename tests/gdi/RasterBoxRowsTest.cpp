// The row extents a rounded box gives for many rows at once are those it
// gives row by row, for ellipses, rounded and square corners of whole, half
// and other sizes, boxes of odd and even height, rows outside the box, and
// row ranges that start or stop inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/Raster.h"

namespace {

struct BoxCase {
  int x0, y0, x1, y1;
  double rx, ry;
};

void ExpectRowsLikeRow(const BoxCase& c, int first, int last) {
  const raster::RoundedBox box(c.x0, c.y0, c.x1, c.y1, c.rx, c.ry);
  std::vector<raster::RowExtent> rows;
  box.Rows(first, last, rows);
  ASSERT_EQ(rows.size(), static_cast<size_t>(last >= first ? last - first + 1 : 0));
  for (int y = first; y <= last; ++y) {
    int l = 0;
    int r = 0;
    const bool in = box.Row(y, &l, &r);
    const raster::RowExtent& e = rows[static_cast<size_t>(y - first)];
    const bool same = (e.l <= e.r) == in && (!in || (e.l == l && e.r == r));
    ASSERT_TRUE(same) << "box " << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1 << " rx " << c.rx << " ry "
                      << c.ry << " row " << y << ": " << e.l << ".." << e.r << " against "
                      << (in ? std::to_string(l) + ".." + std::to_string(r) : std::string("none"));
  }
}

TEST(RasterBoxRowsTest, EllipsesOfManySizesGiveTheRowsOfRow) {
  for (int w = 0; w <= 70; ++w) {
    for (int h = 0; h <= 70; ++h) {
      const BoxCase c{-3 + w % 5, 7 - h % 3, -3 + w % 5 + w, 7 - h % 3 + h, w / 2.0, h / 2.0};
      ExpectRowsLikeRow(c, c.y0 - 2, c.y1 + 2);
    }
  }
}

TEST(RasterBoxRowsTest, RoundedAndSquareCornersGiveTheRowsOfRow) {
  const double radii[] = {0.0, 0.5, 1.0, 2.5, 3.0, 7.5, 1.3, 4.7};
  for (int h = 0; h <= 40; ++h) {
    for (double rx : radii) {
      for (double ry : radii) {
        const BoxCase c{10, 20, 10 + 30, 20 + h, rx, ry <= h / 2.0 ? ry : h / 2.0};
        ExpectRowsLikeRow(c, c.y0 - 1, c.y1 + 1);
      }
    }
  }
}

TEST(RasterBoxRowsTest, RangesThatCutTheBoxGiveTheRowsOfRow) {
  const BoxCase ellipse{100, 50, 160, 97, 30.0, 23.5};
  ExpectRowsLikeRow(ellipse, 80, 60);  // empty range
  ExpectRowsLikeRow(ellipse, 90, 120);  // only the lower half
  ExpectRowsLikeRow(ellipse, 30, 60);   // only the top
  ExpectRowsLikeRow(ellipse, 74, 74);   // one row near the middle
  const BoxCase far{-100000, 2000000, 100000, 2000101, 100000.0, 50.5};
  ExpectRowsLikeRow(far, 2000000 - 1, 2000101 + 1);
}

}  // namespace
