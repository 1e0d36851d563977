/*
 * Turns boxes with elliptic corners, polygons and thick segments into row spans, and tidies and
 * subtracts lists of such spans. The routines that fill a span list cut the rows to the window
 * before walking them and leave the columns to PushSpan, which trims them and drops empty spans.
 * They append to the caller's list, so one list can gather several shapes. NormalizeSpans then
 * brings it into the sorted, merged form that SubtractSpans expects of its first operand.
 */
#include "gdi/Raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace raster {
namespace {

constexpr double kEps = 1e-9;

// Converting a double outside the range of int is undefined, so such values are pinned first. The
// cast cuts toward zero, which is why callers apply floor or ceil beforehand.
int ClampToInt(double v) {
  if (v < -2147483647.0) return -2147483647;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int>(v);
}

// Ceiling of num / den for den > 0.
std::int64_t CeilDiv(std::int64_t num, std::int64_t den) {
  // Integer division cuts toward zero, which is already the ceiling of a negative quotient: 7 / 2
  // becomes (7 + 1) / 2 = 4, while -7 / 2 becomes -(7 / 2) = -3.
  return num >= 0 ? (num + den - 1) / den : -((-num) / den);
}

// Appends the span [x0, x1) of row y cut to the window.
void PushSpan(int y, std::int64_t x0, std::int64_t x1, const RECT& w, std::vector<Span>& out) {
  // The ends arrive in 64 bits so that a caller can add 1 to the largest int; a span that survives
  // the cut fits in 32 bits.
  if (x0 < w.left) x0 = w.left;
  if (x1 > w.right) x1 = w.right;
  if (x0 < x1) out.push_back(Span{y, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1)});
}

}  // namespace

RoundedBox::RoundedBox(int x0, int y0, int x1, int y1, double rx, double ry)
    : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1), m_rx(rx), m_ry(ry) {
  // With square corners both reaches stay 0, so Row has to return before it divides by m_e.
  if (rx > 0.0 && ry > 0.0) {
    m_e = std::sqrt(ry * ry + ry);
    m_f = std::sqrt(rx * rx + rx);
  }
}

// Takes the distance dy of the row from the nearer corner centre and gets the half width h from
// the ellipse equation. For the box (0, 0, 4, 4) with half axes 2 the reach is sqrt(6) = 2.449;
// row 0 has dy = 2, so h = 1.414, l = 0.586 and r = 3.414, which gives columns 1 to 3. On false
// the outputs are left untouched.
bool RoundedBox::Row(int y, int* left, int* right) const {
  if (m_x1 < m_x0 || y < m_y0 || y > m_y1) return false;
  if (m_rx <= 0.0 || m_ry <= 0.0) {
    *left = m_x0;
    *right = m_x1;
    return true;
  }
  double dy = 0.0;
  if (y < m_y0 + m_ry) {
    dy = (m_y0 + m_ry) - y;
  } else if (y > m_y1 - m_ry) {
    dy = y - (m_y1 - m_ry);
  }
  if (dy <= 0.0) {
    *left = m_x0;
    *right = m_x1;
    return true;
  }
  const double t = dy / m_e;
  // Beyond the vertical reach the root below would be taken of a negative number.
  if (t >= 1.0) return false;
  const double h = m_f * std::sqrt(1.0 - t * t);
  // Strictly inside: the first column right of l and the last left of r.
  const double l = (m_x0 + m_rx) - h;
  const double r = (m_x1 - m_rx) + h;
  // kEps keeps columns on the ellipse itself out despite rounding: l = 3.0 gives 3 + 1 = 4, and r
  // = 3.0 gives 3 - 1 = 2.
  int il = ClampToInt(std::floor(l + kEps)) + 1;
  int ir = ClampToInt(std::ceil(r - kEps)) - 1;
  if (il < m_x0) il = m_x0;
  if (ir > m_x1) ir = m_x1;
  if (il > ir) return false;
  *left = il;
  *right = ir;
  return true;
}

void RoundedBox::Rows(int first, int last, std::vector<RowExtent>& out) const {
  out.clear();
  if (first > last) return;
  out.resize(static_cast<size_t>(static_cast<std::int64_t>(last) - first + 1));
  // Row y and row y0 + y1 - y give the same |dy| exactly when the half axes
  // are multiples of one half: every term is then exact in double.
  const bool mirrored = std::floor(2.0 * m_rx) == 2.0 * m_rx && std::floor(2.0 * m_ry) == 2.0 * m_ry;
  const std::int64_t sum = static_cast<std::int64_t>(m_y0) + m_y1;
  for (int y = first; y <= last; ++y) {
    RowExtent& e = out[static_cast<size_t>(y - first)];
    const std::int64_t m = sum - y;
    // The two tests on m make sure the mirror row has already been stored. With y0 = 0, y1 = 4 and
    // first = 0, row 3 copies row 1, while row 2 is its own mirror and is worked out.
    if (mirrored && m < y && m >= first) {
      e = out[static_cast<size_t>(m - first)];
    } else if (!Row(y, &e.l, &e.r)) {
      e = RowExtent{};
    }
  }
}

bool RoundedBoxRow(int x0, int y0, int x1, int y1, double rx, double ry, int y, int* left, int* right) {
  return RoundedBox(x0, y0, x1, y1, rx, ry).Row(y, left, right);
}

void RoundedBoxSpans(int x0, int y0, int x1, int y1, double rx, double ry, const RECT& window,
                     std::vector<Span>& out) {
  const int top = std::max(y0, static_cast<int>(window.top));
  // The box includes row y1 but the window excludes its bottom row, hence the - 1.
  const int bottom = std::min(y1, static_cast<int>(window.bottom) - 1);
  const RoundedBox box(x0, y0, x1, y1, rx, ry);
  for (int y = top; y <= bottom; ++y) {
    int l = 0;
    int r = 0;
    if (box.Row(y, &l, &r)) PushSpan(y, l, static_cast<std::int64_t>(r) + 1, window, out);
  }
}

// Collects the non-horizontal edges, sorts them by first row and sweeps down, keeping in m_active
// the indices of the edges that cross the current row. Their crossings, sorted by x, are then
// paired into spans by the fill rule.
void PolygonScanner::Fill(const POINT* points, const int* counts, int polygons, int fillMode, const RECT& window,
                          std::vector<Span>& out) {
  m_edges.clear();
  int minY = std::numeric_limits<int>::max();
  int maxY = std::numeric_limits<int>::min();
  const POINT* base = points;
  for (int p = 0; p < polygons; ++p) {
    const int n = counts[p];
    if (n < 2) {
      // A skipped polygon still owns its points, so base must move past them for the next one to
      // start at the right place.
      base += n > 0 ? n : 0;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const POINT& a = base[i];
      const POINT& b = base[(i + 1) % n];
      // An edge covers the rows from its top up to but without its bottom, so a vertex shared by
      // two edges is not counted twice and horizontal edges add nothing.
      if (a.y == b.y) continue;
      Edge e{};
      const bool down = a.y < b.y;
      const POINT& t = down ? a : b;
      const POINT& u = down ? b : a;
      e.xTop = t.x;
      e.yTop = t.y;
      e.dx = static_cast<std::int64_t>(u.x) - t.x;
      e.dy = static_cast<std::int64_t>(u.y) - t.y;
      e.yEnd = u.y;
      e.dir = down ? 1 : -1;
      m_edges.push_back(e);
      minY = std::min(minY, static_cast<int>(t.y));
      maxY = std::max(maxY, static_cast<int>(u.y));
    }
    base += n;
  }
  if (m_edges.empty()) return;
  std::sort(m_edges.begin(), m_edges.end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
  // Edges that start above the window are taken in on the first row, and those that also ended
  // above it are removed at once.
  const int yStart = std::max(minY, static_cast<int>(window.top));
  const int yStop = std::min(maxY, static_cast<int>(window.bottom));  // excluded
  m_active.clear();
  size_t next = 0;
  for (int y = yStart; y < yStop; ++y) {
    while (next < m_edges.size() && m_edges[next].yTop <= y) m_active.push_back(static_cast<int>(next++));
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(), [&](int i) { return m_edges[i].yEnd <= y; }),
                   m_active.end());
    m_cross.clear();
    for (int i : m_active) {
      const Edge& e = m_edges[i];
      // Worked out afresh for each row, so no error builds up. The edge from (0, 0) to (3, 2)
      // crosses row 1 at 1.5, which becomes 2: as a left edge it starts the span at pixel 2, as a
      // right edge it ends it after pixel 1.
      const std::int64_t x = e.xTop + CeilDiv((y - e.yTop) * e.dx, e.dy);
      m_cross.push_back(Crossing{static_cast<int>(x), e.dir});
    }
    // Crossings with equal x may come in any order, since they only yield empty or touching spans.
    std::sort(m_cross.begin(), m_cross.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    if (fillMode == WINDING) {
      int wind = 0;
      int start = 0;
      for (const Crossing& c : m_cross) {
        const int before = wind;
        wind += c.dir;
        if (before == 0 && wind != 0) start = c.x;
        if (before != 0 && wind == 0) PushSpan(y, start, c.x, window, out);
      }
    } else {
      for (size_t i = 0; i + 1 < m_cross.size(); i += 2) PushSpan(y, m_cross[i].x, m_cross[i + 1].x, window, out);
    }
  }
}

// Each row is the union of the chords of two end discs and of the rectangle between them. The
// shape is convex, so one interval lo to hi is enough. For a = (0, 0), b = (10, 0), r = 2, row 1
// gives about -1.73 to 11.73, which is columns -1 to 11.
void CapsuleSpans(double ax, double ay, double bx, double by, double r, const RECT& window,
                  std::vector<Span>& out) {
  if (r <= 0.0) return;
  const double top = std::min(ay, by) - r;
  const double bottom = std::max(ay, by) + r;
  const int yFirst = std::max(ClampToInt(std::ceil(top - kEps)), static_cast<int>(window.top));
  const int yLast = std::min(ClampToInt(std::floor(bottom + kEps)), static_cast<int>(window.bottom) - 1);
  const double dx = bx - ax;
  const double dy = by - ay;
  const double len = std::sqrt(dx * dx + dy * dy);
  // A segment without length has no direction; the band is then skipped and the discs alone give
  // the shape.
  const double ux = len > 0.0 ? dx / len : 0.0;
  const double uy = len > 0.0 ? dy / len : 0.0;
  for (int y = yFirst; y <= yLast; ++y) {
    // Sampling just below the row puts points on the bottom edge outside.
    const double yy = y + kEps;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    auto disc = [&](double cx, double cy) {
      const double d = yy - cy;
      if (d * d < r * r) {
        const double h = std::sqrt(r * r - d * d);
        lo = std::min(lo, cx - h);
        hi = std::max(hi, cx + h);
      }
    };
    disc(ax, ay);
    disc(bx, by);
    if (len > 0.0) {
      // Band: |n.(p - a)| <= r and 0 <= u.(p - a) <= len, n = (-uy, ux).
      double bl = -std::numeric_limits<double>::infinity();
      double bh = std::numeric_limits<double>::infinity();
      bool empty = false;
      auto strip = [&](double cx, double cc, double lower, double upper) {
        // lower <= cx * (x - ax) + cc <= upper
        if (std::fabs(cx) < 1e-12) {
          if (cc < lower || cc > upper) empty = true;
          return;
        }
        double x1 = ax + (lower - cc) / cx;
        double x2 = ax + (upper - cc) / cx;
        if (x1 > x2) std::swap(x1, x2);
        bl = std::max(bl, x1);
        bh = std::min(bh, x2);
      };
      strip(-uy, ux * (yy - ay), -r, r);
      strip(ux, uy * (yy - ay), 0.0, len);
      if (!empty && bl <= bh) {
        lo = std::min(lo, bl);
        hi = std::max(hi, bh);
      }
    }
    // Also catches a row that nothing touched, where lo and hi are still infinite.
    if (lo >= hi) continue;
    // Cut in double before the casts below, which are undefined for values too large for 64 bits.
    const double l = std::max(lo, static_cast<double>(window.left) - 1.0);
    const double h = std::min(hi, static_cast<double>(window.right) + 1.0);
    if (l >= h) continue;
    PushSpan(y, static_cast<std::int64_t>(std::ceil(l - kEps)), static_cast<std::int64_t>(std::ceil(h - kEps)), window,
             out);
  }
}

namespace {

bool SpanBefore(const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; }

// Sorts by row with one counting pass over the rows (outlines span few rows
// compared with their pixels), then each row by start.
void SortSpans(std::vector<Span>& spans, std::vector<Span>& scratch, std::vector<int>& rowStarts) {
  std::int32_t minY = spans.front().y;
  std::int32_t maxY = minY;
  for (const Span& s : spans) {
    minY = std::min(minY, s.y);
    maxY = std::max(maxY, s.y);
  }
  const std::int64_t rows = static_cast<std::int64_t>(maxY) - minY + 1;
  // Rows spread too thinly would make the counting table larger than it is worth: 10 spans are
  // counted over at most 104 rows.
  if (rows > 4 * static_cast<std::int64_t>(spans.size()) + 64) {
    std::sort(spans.begin(), spans.end(), SpanBefore);
    return;
  }
  rowStarts.assign(static_cast<size_t>(rows) + 1, 0);
  // Counting one slot up turns the running sum into row starts: rows of 2, 1 and 3 spans give 0,
  // 2, 3, 6, and after the placing below 2, 3, 6, 6.
  for (const Span& s : spans) ++rowStarts[static_cast<size_t>(s.y - minY) + 1];
  for (size_t r = 1; r < rowStarts.size(); ++r) rowStarts[r] += rowStarts[r - 1];
  scratch.resize(spans.size());
  for (const Span& s : spans) scratch[static_cast<size_t>(rowStarts[static_cast<size_t>(s.y - minY)]++)] = s;
  // rowStarts[r] is now the end of row r, the start of row r + 1.
  size_t begin = 0;
  for (size_t r = 0; r + 1 < rowStarts.size(); ++r) {
    const size_t end = static_cast<size_t>(rowStarts[r]);
    if (end - begin > 1) {
      std::sort(scratch.begin() + static_cast<std::ptrdiff_t>(begin), scratch.begin() + static_cast<std::ptrdiff_t>(end),
                [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    }
    begin = end;
  }
  spans.swap(scratch);
}

}  // namespace

// Merges in place: spans[w] is the span being grown. [2, 5), [5, 8) and [7, 9) of one row become
// [2, 9).
void NormalizeSpans(std::vector<Span>& spans, std::vector<Span>& scratch, std::vector<int>& rowStarts) {
  if (spans.empty()) return;
  // Outlines are mostly collected in order already.
  if (!std::is_sorted(spans.begin(), spans.end(), SpanBefore)) SortSpans(spans, scratch, rowStarts);
  size_t w = 0;
  for (size_t i = 1; i < spans.size(); ++i) {
    Span& cur = spans[w];
    const Span& s = spans[i];
    if (s.y == cur.y && s.x0 <= cur.x1) {
      if (s.x1 > cur.x1) cur.x1 = s.x1;
    } else {
      // w stays below i before the step, so no unread span is overwritten.
      spans[++w] = s;
    }
  }
  spans.resize(w + 1);
}

// Moves x along each span of a and emits the gaps that b leaves: [0, 10) less [2, 4) and [3, 6)
// gives [0, 2) and [6, 10). The scan of b restarts at the row's first span each time, because one
// span of b may cover several of a.
void SubtractSpans(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out) {
  size_t j = 0;
  for (const Span& s : a) {
    while (j < b.size() && b[j].y < s.y) ++j;
    std::int32_t x = s.x0;
    // b's spans of this row in start order; earlier ones may reach further.
    for (size_t k = j; k < b.size() && b[k].y == s.y && x < s.x1; ++k) {
      const Span& c = b[k];
      if (c.x1 <= x) continue;
      if (c.x0 >= s.x1) break;
      if (c.x0 > x) out.push_back(Span{s.y, x, c.x0});
      x = std::max(x, c.x1);
    }
    if (x < s.x1) out.push_back(Span{s.y, x, s.x1});
  }
}

}  // namespace raster
