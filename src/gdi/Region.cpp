/*
 * Keeps a region as a list of rectangles in bands: the rectangles of a band share top and bottom
 * and run left to right without touching, bands run downward without overlapping, and touching
 * bands with equal spans are joined. The building operations sweep their input from top to bottom
 * and pass it through BandWriter into a spare list that is swapped in at the end, so the old list
 * stays readable meanwhile. Queries lean on this order for binary searches. CRgn wraps such a
 * region, checks that it has been created and translates results into the region codes.
 */
#include "gdi/Region.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "gdi/Raster.h"

namespace {

using Span = CBandedRegion::Span;

// Pins a 64-bit sum to the 32-bit range, so that moving a region past the limits does not wrap
// around.
std::int32_t ClampInt32(std::int64_t v) {
  return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// Compares columns only, since the two bands being compared lie on different rows.
bool SameSpans(const RECT* a, const RECT* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i].left != b[i].left || a[i].right != b[i].right) return false;
  }
  return true;
}

// Writes bands into a rectangle list: Begin opens the band [top, bottom),
// Span appends its x spans in ascending order (neither overlapping nor
// touching), End closes it and merges it into the band before when that one
// touches it and has the same spans. An empty band writes nothing.
class BandWriter {
public:
  explicit BandWriter(std::vector<RECT>& out) : m_out(out) {}

  void Begin(int top, int bottom) {
    m_top = top;
    m_bottom = bottom;
    m_start = m_out.size();
  }
  void Span(int x0, int x1) { m_out.push_back(RECT{x0, m_top, x1, m_bottom}); }
  // Joining bands [0, 3) and [3, 5) that both hold the columns [1, 4) leaves one rectangle with
  // rows [0, 5).
  void End() {
    const size_t n = m_out.size() - m_start;
    // The earlier band stays on record, but its bottom no longer equals the top of the next one,
    // so nothing is joined across the gap.
    if (n == 0) return;
    if (m_prevCount == n && m_prevBottom == m_top && SameSpans(&m_out[m_prevStart], &m_out[m_start], n)) {
      for (size_t i = 0; i < n; ++i) m_out[m_prevStart + i].bottom = m_bottom;
      // The earlier band's start and count remain valid, so a third equal band can be joined to it
      // as well.
      m_out.resize(m_start);
    } else {
      m_prevStart = m_start;
      m_prevCount = n;
    }
    m_prevBottom = m_bottom;
  }

private:
  std::vector<RECT>& m_out;
  int m_top = 0;
  int m_bottom = 0;
  size_t m_start = 0;
  // Positions are kept as indices because appending may move the list's storage.
  size_t m_prevStart = 0;
  size_t m_prevCount = 0;
  int m_prevBottom = INT_MIN;
};

// Writes the spans of rectangles sorted by left as one band, merging those
// that overlap or touch.
void WriteMergedBand(BandWriter& writer, int top, int bottom, const RECT* sorted, size_t count) {
  writer.Begin(top, bottom);
  size_t i = 0;
  while (i < count) {
    int x0 = sorted[i].left;
    int x1 = sorted[i].right;
    // The maximum matters when a rectangle lies inside the one before: [0, 9) followed by [2, 4)
    // must still end at 9. The <= also joins neighbours that merely touch.
    for (++i; i < count && sorted[i].left <= x1; ++i) x1 = std::max(x1, static_cast<int>(sorted[i].right));
    writer.Span(x0, x1);
  }
  writer.End();
}

bool ApplyOp(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return false;
  }
}

// One band of each operand against the other: writes the canonical spans of
// the result into the band the writer has open.
void Combine1D(const RECT* a, size_t na, const RECT* b, size_t nb, int mode, BandWriter& writer) {
  size_t i = 0;
  size_t j = 0;
  bool inA = false;
  bool inB = false;
  bool cur = false;
  int start = 0;
  while (i < na || j < nb) {
    // The next edge of an operand is a right one while inside a rectangle and a left one
    // otherwise; a finished operand gives INT_MAX so that the other one sets the pace.
    const int xa = i < na ? (inA ? a[i].right : a[i].left) : INT_MAX;
    const int xb = j < nb ? (inB ? b[j].right : b[j].left) : INT_MAX;
    const int x = std::min(xa, xb);
    if (xa == x) {
      if (inA) {
        inA = false;
        ++i;
      } else {
        inA = true;
      }
    }
    if (xb == x) {
      if (inB) {
        inB = false;
        ++j;
      } else {
        inB = true;
      }
    }
    // Evaluated after both operands have switched at x. With RGN_OR, [0, 4) and [4, 8) therefore
    // stay on across 4 and come out as one span.
    const bool now = ApplyOp(mode, inA, inB);
    if (now && !cur) start = x;
    if (!now && cur) writer.Span(start, x);
    cur = now;
  }
}

// The number of rectangles of the band that starts at index first.
size_t BandSize(const std::vector<RECT>& rects, size_t first) {
  size_t n = 0;
  while (first + n < rects.size() && rects[first + n].top == rects[first].top) ++n;
  return n;
}

}  // namespace

void CBandedRegion::SetRect(const RECT& rc) {
  m_rects.clear();
  // An empty or inverted rectangle would break the band order, so it leaves the region empty
  // instead.
  if (rc.left < rc.right && rc.top < rc.bottom) m_rects.push_back(rc);
}

void CBandedRegion::SetRects(const RECT* rects, size_t count) {
  // The valid rectangles, sorted by top, go into the work buffer (so that
  // the input may be this region's own list). A sweep from top to bottom
  // keeps the rectangles that cross the current row at the front of that
  // buffer, sorted by left: [0, active) are crossing, [next, size) still to
  // come; the slots between are free, since active never passes next. The
  // bands go into the spare buffer, swapped in once whole.
  m_work.clear();
  for (size_t i = 0; i < count; ++i) {
    const RECT& r = rects[i];
    if (r.left < r.right && r.top < r.bottom) m_work.push_back(r);
  }
  std::sort(m_work.begin(), m_work.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  m_spare.clear();
  BandWriter writer(m_spare);
  const size_t total = m_work.size();
  size_t active = 0;
  size_t next = 0;
  int y = total > 0 ? m_work[0].top : 0;
  while (active > 0 || next < total) {
    // With nothing crossing, the sweep jumps over the gap to the next rectangle.
    if (active == 0) y = std::max(y, static_cast<int>(m_work[next].top));
    for (; next < total && m_work[next].top <= y; ++next) {
      // Copied out first, because the shifting below may write into this very slot when active
      // equals next.
      const RECT r = m_work[next];
      size_t at = active;
      for (; at > 0 && m_work[at - 1].left > r.left; --at) m_work[at] = m_work[at - 1];
      m_work[at] = r;
      ++active;
    }
    // The band ends where the set of crossing rectangles next changes. Rectangles (0, 0, 4, 4) and
    // (2, 2, 6, 6) give rows [0, 2) with columns [0, 4), rows [2, 4) with [0, 6) and rows [4, 6)
    // with [2, 6).
    int bottom = next < total ? m_work[next].top : INT_MAX;
    for (size_t k = 0; k < active; ++k) bottom = std::min(bottom, static_cast<int>(m_work[k].bottom));
    WriteMergedBand(writer, y, bottom, m_work.data(), active);
    size_t kept = 0;
    for (size_t k = 0; k < active; ++k) {
      // Packing forward keeps the order by left, on which both the insertion above and
      // WriteMergedBand depend.
      if (m_work[k].bottom > bottom) m_work[kept++] = m_work[k];
    }
    active = kept;
    y = bottom;
  }
  m_rects.swap(m_spare);
}

// The rows must come grouped and in ascending order, since the bands are written in input order;
// within a row the spans may come in any order and overlap. Equal neighbouring rows are joined by
// the writer, so a plain box given as ten rows ends as one rectangle.
void CBandedRegion::SetSpans(const Span* spans, size_t count) {
  // Each row's spans go through the work buffer, sorted by their start; the
  // bands go into the spare buffer, swapped in once whole.
  m_spare.clear();
  BandWriter writer(m_spare);
  size_t i = 0;
  while (i < count) {
    const int y = spans[i].y;
    m_work.clear();
    for (; i < count && spans[i].y == y; ++i) {
      if (spans[i].x0 < spans[i].x1) m_work.push_back(RECT{spans[i].x0, y, spans[i].x1, y + 1});
    }
    // Spans from the rasteriser mostly arrive sorted, so the cheap test usually saves the sort.
    if (!std::is_sorted(m_work.begin(), m_work.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; })) {
      std::sort(m_work.begin(), m_work.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    }
    WriteMergedBand(writer, y, y + 1, m_work.data(), m_work.size());
  }
  m_rects.swap(m_spare);
}

int CBandedRegion::Type() const {
  if (m_rects.empty()) return NULLREGION;
  return m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Top and bottom follow from the band order, but left and right need a look at every rectangle, as
// any band may reach furthest. An empty region gives an all-zero box.
RECT CBandedRegion::Bounds() const {
  RECT box{};
  if (m_rects.empty()) return box;
  box.top = m_rects.front().top;
  box.bottom = m_rects.back().bottom;
  box.left = INT32_MAX;
  box.right = INT32_MIN;
  for (const RECT& r : m_rects) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
  }
  return box;
}

void CBandedRegion::Offset(int dx, int dy) {
  for (RECT& r : m_rects) {
    // Added in 64 bits, where the sum of two ints cannot overflow before it is clamped.
    r.left = ClampInt32(static_cast<std::int64_t>(r.left) + dx);
    r.right = ClampInt32(static_cast<std::int64_t>(r.right) + dx);
    r.top = ClampInt32(static_cast<std::int64_t>(r.top) + dy);
    r.bottom = ClampInt32(static_cast<std::int64_t>(r.bottom) + dy);
  }
  // Clamping at the limits can only squeeze rectangles together; drop what
  // collapsed so that the list stays canonical.
  m_rects.erase(std::remove_if(m_rects.begin(), m_rects.end(),
                               [](const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }),
                m_rects.end());
}

// Trims and packs the list in place: w, the next slot to write, never passes k, the one being
// read.
void CBandedRegion::IntersectRect(const RECT& rc) {
  size_t w = 0;
  size_t prevStart = 0;
  size_t prevCount = 0;
  int prevBottom = INT_MIN;
  size_t i = 0;
  while (i < m_rects.size()) {
    const int top = m_rects[i].top;
    const int bottom = m_rects[i].bottom;
    size_t end = i;
    while (end < m_rects.size() && m_rects[end].top == top) ++end;
    const int t = std::max(top, static_cast<int>(rc.top));
    const int b = std::min(bottom, static_cast<int>(rc.bottom));
    const size_t bandStart = w;
    if (t < b) {
      for (size_t k = i; k < end; ++k) {
        RECT r = m_rects[k];
        r.left = std::max(r.left, rc.left);
        r.right = std::min(r.right, rc.right);
        if (r.left >= r.right) continue;
        r.top = t;
        r.bottom = b;
        m_rects[w++] = r;
      }
    }
    const size_t count = w - bandStart;
    if (count > 0) {
      // Cutting can make bands equal that were not. Rows [0, 2) with columns [0, 4) and rows [2,
      // 4) with [0, 8), cut to the columns [0, 4), must become one rectangle for the list to stay
      // canonical.
      if (prevCount == count && prevBottom == t && SameSpans(&m_rects[prevStart], &m_rects[bandStart], count)) {
        for (size_t k = 0; k < count; ++k) m_rects[prevStart + k].bottom = b;
        w = bandStart;
      } else {
        prevStart = bandStart;
        prevCount = count;
      }
      prevBottom = b;
    }
    i = end;
  }
  m_rects.resize(w);
}

// Either operand may be this region, since both are read in full before the spare list is swapped
// in.
void CBandedRegion::Combine(const CBandedRegion& a, const CBandedRegion& b, int mode) {
  // What an empty operand leaves needs no walk.
  if (a.IsEmpty() || b.IsEmpty()) {
    const CBandedRegion* kept = nullptr;
    // An empty operand leaves the other one whole under RGN_OR and RGN_XOR, and RGN_DIFF leaves a;
    // under RGN_AND nothing is kept.
    if (mode == RGN_OR || mode == RGN_XOR) kept = a.IsEmpty() ? &b : &a;
    if (mode == RGN_DIFF) kept = &a;
    if (kept == nullptr || kept->IsEmpty()) {
      m_rects.clear();
    } else if (kept != this) {
      m_rects = kept->m_rects;
    }
    return;
  }
  // A walk down both band lists at once: each step takes the rows up to the
  // next band edge of either operand and writes the combination of the bands
  // that cover them into the spare buffer, which then becomes the list.
  const std::vector<RECT>& ra = a.m_rects;
  const std::vector<RECT>& rb = b.m_rects;
  m_spare.clear();
  BandWriter writer(m_spare);
  size_t ia = 0;
  size_t ib = 0;
  int y = std::min(ra.front().top, rb.front().top);
  for (;;) {
    while (ia < ra.size() && ra[ia].bottom <= y) ia += BandSize(ra, ia);
    while (ib < rb.size() && rb[ib].bottom <= y) ib += BandSize(rb, ib);
    if (ia >= ra.size() && ib >= rb.size()) break;
    // The first row from y on that this operand covers, or INT_MAX when its bands are used up.
    const int topA = ia < ra.size() ? std::max(y, static_cast<int>(ra[ia].top)) : INT_MAX;
    const int topB = ib < rb.size() ? std::max(y, static_cast<int>(rb[ib].top)) : INT_MAX;
    const int y0 = std::min(topA, topB);
    const bool inA = topA == y0;
    const bool inB = topB == y0;
    int y1 = INT_MAX;
    // A band that covers y0 limits the step by its bottom, one still to come by its top. Bands
    // with rows [0, 4) in a and [2, 6) in b give the steps [0, 2) with a alone, [2, 4) with both
    // and [4, 6) with b alone.
    if (ia < ra.size()) y1 = std::min(y1, static_cast<int>(inA ? ra[ia].bottom : ra[ia].top));
    if (ib < rb.size()) y1 = std::min(y1, static_cast<int>(inB ? rb[ib].bottom : rb[ib].top));
    const size_t na = inA ? BandSize(ra, ia) : 0;
    const size_t nb = inB ? BandSize(rb, ib) : 0;
    writer.Begin(y0, y1);
    Combine1D(na ? &ra[ia] : nullptr, na, nb ? &rb[ib] : nullptr, nb, mode, writer);
    writer.End();
    // Bands that end here are skipped whole at the top of the loop, so ia and ib keep pointing at
    // band starts.
    y = y1;
  }
  m_rects.swap(m_spare);
}

// Bottoms do not decrease along the list, so a binary search finds the first rectangle that ends
// below y. That is also the first one of its band, because a band shares its bottom. The result is
// -1 when y falls into a gap or past the last band.
int CBandedRegion::FindBand(int y) const {
  auto it = std::upper_bound(m_rects.begin(), m_rects.end(), y,
                             [](int v, const RECT& r) { return v < r.bottom; });
  if (it == m_rects.end() || it->top > y) return -1;
  return static_cast<int>(it - m_rects.begin());
}

bool CBandedRegion::Contains(int x, int y) const {
  int i = FindBand(y);
  if (i < 0) return false;
  const int top = m_rects[i].top;
  for (size_t k = static_cast<size_t>(i); k < m_rects.size() && m_rects[k].top == top; ++k) {
    // The rectangles run left to right, so once x lies before one of them no later one can hold
    // it.
    if (x < m_rects[k].left) return false;
    if (x < m_rects[k].right) return true;
  }
  return false;
}

// Visits the bands that share rows with rc and makes one binary search in each. Edges that only
// touch do not count, and an empty or inverted rc meets nothing.
bool CBandedRegion::Intersects(const RECT& rc) const {
  if (rc.left >= rc.right || rc.top >= rc.bottom) return false;
  auto it = std::upper_bound(m_rects.begin(), m_rects.end(), rc.top,
                             [](int v, const RECT& r) { return v < r.bottom; });
  const auto end = m_rects.end();
  while (it != end && it->top < rc.bottom) {
    // The band's end, found by steps that double (bands of a scattered
    // region hold many rectangles).
    const int top = it->top;
    std::ptrdiff_t step = 1;
    auto last = it;  // a rectangle of the band
    // The variable last stays inside the band while the step grows. In a band of 10 rectangles it
    // moves through offsets 0, 1, 3 and 7, after which the search below has only the stretch from
    // there on to look at.
    while (end - last > step && (last + step)->top == top) {
      last += step;
      step *= 2;
    }
    const auto bandEnd = std::upper_bound(last, std::min(last + step, end), top,
                                          [](int v, const RECT& r) { return v < r.top; });
    // Inside a band the rectangles run left to right without overlapping:
    // the first one ending right of rc.left is the only one to look at.
    const auto hit = std::upper_bound(it, bandEnd, rc.left, [](int v, const RECT& r) { return v < r.right; });
    if (hit != bandEnd && hit->left < rc.right) return true;
    it = bandEnd;
  }
  return false;
}

// Comparing the lists is enough because the canonical form gives equal areas equal rectangles.
bool operator==(const CBandedRegion& a, const CBandedRegion& b) { return a.m_rects == b.m_rects; }

// ---- CRgn ----

bool CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  // The corners may come in any order, and equal edges give an empty region.
  RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  m_region.SetRect(rc);
  return Created();
}

bool CRgn::CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) return false;
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// The outline box is closed, so its last column and row are right - 1 and bottom - 1. A width of 5
// from 0 gives the columns 0 to 4 and a half axis of 2; a width of 1 gives a half axis of 0, which
// RoundedBox treats as square and fills.
bool CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  std::vector<Span> spans;
  if (right - left >= 1 && bottom - top >= 1) {
    const int x1 = right - 1;
    const int y1 = bottom - 1;
    const RECT window{left, top, right, bottom};
    raster::RoundedBoxSpans(left, top, x1, y1, (x1 - left) / 2.0, (y1 - top) / 2.0, window, spans);
  }
  m_region.SetSpans(spans.data(), spans.size());
  return Created();
}

bool CRgn::CreateEllipticRgnIndirect(const RECT* rc) {
  if (!rc) return false;
  return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

bool CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  std::vector<Span> spans;
  if (right - left >= 1 && bottom - top >= 1) {
    const int x1 = right - 1;
    const int y1 = bottom - 1;
    // The corner ellipse is given by its full width and height and cannot exceed the box. A width
    // of 5 becomes a half axis of 2, while 0 or 1 becomes 0 and makes the corners square.
    w = std::min(std::abs(w), right - left);
    h = std::min(std::abs(h), bottom - top);
    const double rx = w > 1 ? (w - 1) / 2.0 : 0.0;
    const double ry = h > 1 ? (h - 1) / 2.0 : 0.0;
    const RECT window{left, top, right, bottom};
    raster::RoundedBoxSpans(left, top, x1, y1, rx, ry, window, spans);
  }
  m_region.SetSpans(spans.data(), spans.size());
  return Created();
}

bool CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // The single count serves as a list of one polygon.
  return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

bool CRgn::CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0) return false;
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  std::vector<POINT> pts;
  int total = 0;
  for (int p = 0; p < polygons; ++p) {
    // Checked before any point is read; the region keeps its former shape on this return.
    if (counts[p] < 0) return false;
    total += counts[p];
  }
  pts.reserve(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) {
    // Clamping keeps the products of coordinate differences in the scanner within 64 bits.
    POINT q{raster::ClampCoord(points[i].x), raster::ClampCoord(points[i].y)};
    box.left = std::min(box.left, q.x);
    box.top = std::min(box.top, q.y);
    // The box serves as the scanner's window, whose right and bottom are excluded, so 1 is added
    // to keep it from cutting the polygon.
    box.right = std::max(box.right, q.x + 1);
    box.bottom = std::max(box.bottom, q.y + 1);
    pts.push_back(q);
  }
  std::vector<Span> spans;
  if (total > 0) {
    raster::PolygonScanner scanner;
    scanner.Fill(pts.data(), counts, polygons, fillMode, box, spans);
  }
  m_region.SetSpans(spans.data(), spans.size());
  return Created();
}

// Reads a 32-byte header followed by 16 bytes per rectangle, the layout GetRegionData writes. Of
// the header only the size, type and count are used; the bounds follow from the rectangles.
bool CRgn::CreateFromData(const void* data, size_t size) {
  constexpr size_t kHeader = 32;
  if (!data || size < kHeader) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto u32 = [&](size_t off) {
    std::uint32_t v = 0;
    // Copied byte by byte because the data need not be aligned for a 32-bit read.
    std::memcpy(&v, bytes + off, 4);
    return v;
  };
  const std::uint32_t headerSize = u32(0);
  const std::uint32_t type = u32(4);
  const std::uint64_t count = u32(8);
  if (headerSize != kHeader || type != RDH_RECTANGLES) return false;
  // Dividing the remaining size avoids an overflow in count * 16. With 64 bytes in all, at most
  // (64 - 32) / 16 = 2 rectangles are accepted.
  if (count > (size - kHeader) / 16) return false;
  std::vector<RECT> rects(static_cast<size_t>(count));
  for (size_t i = 0; i < rects.size(); ++i) std::memcpy(&rects[i], bytes + kHeader + i * 16, 16);
  // The rectangles may overlap or come in any order; SetRects drops empty ones and builds the
  // bands anew.
  m_region.SetRects(rects.data(), rects.size());
  return Created();
}

// The target must already be created, and it may also be one of the sources. On RGN_ERROR it is
// left as it was.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  if (!IsCreated() || !a || !a->IsCreated()) return RGN_ERROR;
  // Handled before b is looked at, so that CopyRgn can pass null for it.
  if (mode == RGN_COPY) {
    m_region = a->m_region;
    return m_region.Type();
  }
  if (mode < RGN_AND || mode > RGN_DIFF || !b || !b->IsCreated()) return RGN_ERROR;
  m_region.Combine(a->m_region, b->m_region, mode);
  return m_region.Type();
}

bool CRgn::CopyRgn(const CRgn* src) {
  return CombineRgn(src, nullptr, RGN_COPY) != RGN_ERROR;
}

// Replaces the shape of a region that already exists, and fails on one not yet created.
bool CRgn::SetRectRgn(int left, int top, int right, int bottom) {
  if (!IsCreated()) return false;
  m_region.SetRect(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  return true;
}

int CRgn::OffsetRgn(int dx, int dy) {
  if (!IsCreated()) return RGN_ERROR;
  m_region.Offset(dx, dy);
  return m_region.Type();
}

int CRgn::GetRgnBox(RECT* rc) const {
  if (!IsCreated() || !rc) return RGN_ERROR;
  *rc = m_region.Bounds();
  return m_region.Type();
}

bool CRgn::PtInRegion(int x, int y) const { return IsCreated() && m_region.Contains(x, y); }

bool CRgn::RectInRegion(const RECT* rc) const {
  if (!IsCreated() || !rc) return false;
  // Sorted because Intersects would take an inverted rectangle for an empty one.
  RECT r{std::min(rc->left, rc->right), std::min(rc->top, rc->bottom), std::max(rc->left, rc->right),
         std::max(rc->top, rc->bottom)};
  return m_region.Intersects(r);
}

bool CRgn::EqualRgn(const CRgn* other) const {
  return IsCreated() && other && other->IsCreated() && m_region == other->m_region;
}

// With no buffer, or one too small, nothing is written and the needed size is returned, so a
// caller can ask first and allocate then. Three rectangles need 32 + 3 * 16 = 80 bytes. A return
// of 0 means the region was not created, as even an empty one needs its header.
size_t CRgn::GetRegionData(void* buffer, size_t size) const {
  if (!IsCreated()) return 0;
  const std::vector<RECT>& rects = m_region.Rects();
  const size_t need = 32 + rects.size() * 16;
  if (!buffer || size < need) return need;
  auto* out = static_cast<unsigned char*>(buffer);
  const std::uint32_t header[4] = {32, RDH_RECTANGLES, static_cast<std::uint32_t>(rects.size()),
                                   static_cast<std::uint32_t>(rects.size() * 16)};
  std::memcpy(out, header, 16);
  const RECT box = m_region.Bounds();
  std::memcpy(out + 16, &box, 16);
  // Copied in one piece, which relies on RECT being four packed 32-bit values in the order left,
  // top, right, bottom.
  if (!rects.empty()) std::memcpy(out + 32, rects.data(), rects.size() * 16);
  return need;
}
