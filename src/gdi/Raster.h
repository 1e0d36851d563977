// Scan conversion shared by the device context and the regions. Everything
// works in device pixels: the pixel (x, y) stands for the point (x, y), and
// results are row spans [x0, x1) clipped to a window rectangle, so that no
// loop runs longer than the visible area whatever the coordinates.
//
// Rules (the classic GDI ones):
// - Closed shapes (the box of a rectangle, ellipse or rounded rectangle drawn
//   with a pen) contain the pixels on their outline: a box (x0, y0, x1, y1)
//   holds the columns x0..x1 and the rows y0..y1. Elliptic corners hold the
//   pixels strictly inside the ellipse with half axes sqrt(r*r + r), which
//   gives the flat tops of the midpoint circle.
// - Filled polygons and wide strokes hold the pixels whose point lies inside;
//   a point on a left or top edge is inside, on a right or bottom edge not.
// - Cosmetic lines step from the start point along the major axis; the minor
//   coordinate is the ideal one rounded, halves toward the start point.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "os/GdiTypes.h"
#include "gdi/Region.h"

namespace raster {

using Span = CBandedRegion::Span;

// Coordinates are limited to 27 bits, as on the original platform; larger
// values are clamped so that products of two coordinates fit in 64 bits.
constexpr std::int64_t kCoordLimit = (1 << 27) - 1;
inline int ClampCoord(std::int64_t v) {
  return static_cast<int>(v < -kCoordLimit ? -kCoordLimit : (v > kCoordLimit ? kCoordLimit : v));
}

// The columns (inclusive) of row y of the closed rounded box (x0, y0, x1, y1)
// with corner half axes rx, ry (0 for square corners); false when the row is
// outside the shape.
bool RoundedBoxRow(int x0, int y0, int x1, int y1, double rx, double ry, int y, int* left, int* right);
// The same for many rows of one box: the corner terms that do not depend on
// the row are worked out once.
// The columns l..r of one row of a closed shape; none when l > r.
struct RowExtent {
  int l = 0;
  int r = -1;
};
class RoundedBox {
public:
  RoundedBox(int x0, int y0, int x1, int y1, double rx, double ry);
  bool Row(int y, int* left, int* right) const;
  // The extents of rows first..last (as Row gives them) into out[y - first].
  // A box whose corner half axes are whole or half pixels is symmetric
  // about its middle to the bit, so the rows of its lower half take the
  // extents of the rows above instead of working them out again.
  void Rows(int first, int last, std::vector<RowExtent>& out) const;

private:
  int m_x0, m_y0, m_x1, m_y1;
  double m_rx, m_ry;
  double m_e = 0.0;  // the corner's vertical and horizontal reach
  double m_f = 0.0;
};
// Appends the spans of the closed rounded box inside the window.
void RoundedBoxSpans(int x0, int y0, int x1, int y1, double rx, double ry, const RECT& window,
                     std::vector<Span>& out);

// Polygon fill with the alternate or winding rule; keeps its edge tables
// between calls so that repeated fills allocate nothing.
class PolygonScanner {
public:
  void Fill(const POINT* points, const int* counts, int polygons, int fillMode, const RECT& window,
            std::vector<Span>& out);

private:
  struct Edge {
    std::int64_t xTop;
    std::int64_t yTop;
    std::int64_t dx;
    std::int64_t dy;  // > 0
    int yEnd;         // first row not crossed
    int dir;
  };
  struct Crossing {
    int x;
    int dir;
  };
  std::vector<Edge> m_edges;
  std::vector<int> m_active;
  std::vector<Crossing> m_cross;
};

// The pixels within distance r of the segment a-b (a disc when a == b).
void CapsuleSpans(double ax, double ay, double bx, double by, double r, const RECT& window,
                  std::vector<Span>& out);

// Sorts spans by row and start and merges those of a row that overlap or
// touch. The scratch buffers keep repeated calls free of allocation.
void NormalizeSpans(std::vector<Span>& spans, std::vector<Span>& scratch, std::vector<int>& rowStarts);
// out = the pixels of a (normalised) not covered by b (sorted by row and start,
// overlaps allowed).
void SubtractSpans(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out);

// Walks the pixels of the cosmetic line from (x0, y0) to (x1, y1) whose major
// coordinate lies inside the window, calling sink(x, y, step) with the step
// index from the start point. The end point is walked only with includeLast.
template <class Sink>
void WalkLine(int x0, int y0, int x1, int y1, bool includeLast, const RECT& window, Sink&& sink) {
  const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
  const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const std::int64_t major = xMajor ? adx : ady;
  const std::int64_t minor = xMajor ? ady : adx;
  const std::int64_t last = includeLast ? major : major - 1;
  if (last < 0) return;
  const int majorStart = xMajor ? x0 : y0;
  const int minorStart = xMajor ? y0 : x0;
  const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t winLo = xMajor ? window.left : window.top;
  const std::int64_t winHi = (xMajor ? window.right : window.bottom) - 1;
  std::int64_t lo = 0;
  std::int64_t hi = last;
  if (majorStep > 0) {
    if (winLo - majorStart > lo) lo = winLo - majorStart;
    if (winHi - majorStart < hi) hi = winHi - majorStart;
  } else {
    if (majorStart - winHi > lo) lo = majorStart - winHi;
    if (majorStart - winLo < hi) hi = majorStart - winLo;
  }
  if (lo > hi) return;
  if (major == 0) {
    sink(x0, y0, std::int64_t{0});
    return;
  }
  const std::int64_t twoMajor = 2 * major;
  const std::int64_t twoMinor = 2 * minor;
  const std::int64_t num = lo * twoMinor + major - 1;
  std::int64_t q = num / twoMajor;
  std::int64_t e = num % twoMajor;
  for (std::int64_t i = lo; i <= hi; ++i) {
    const int mj = static_cast<int>(majorStart + majorStep * i);
    const int mn = static_cast<int>(minorStart + minorStep * q);
    if (xMajor) {
      sink(mj, mn, i);
    } else {
      sink(mn, mj, i);
    }
    e += twoMinor;
    if (e >= twoMajor) {
      e -= twoMajor;
      ++q;
    }
  }
}

}  // namespace raster
