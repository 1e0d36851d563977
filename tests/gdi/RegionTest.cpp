/*
 * Checks regions kept as a canonical rectangle list: bands from top to bottom, separate spans from
 * left to right within a band, and touching bands with equal spans joined. Since an area has just
 * one such list, results can be compared as plain vectors. The earlier tests drive CRgn with small
 * shapes whose lists are worked out by hand. The later ones drive CBandedRegion with repeatable
 * pseudo-random rectangles and compare it with a slow model: PixelsOfRects turns rectangles into a
 * pixel set, Apply combines two sets, and CanonicalOf turns the result back into a list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "gdi/Region.h"
#include "gdi/DcTestUtil.h"

namespace {

std::vector<RECT> RectsOf(const CRgn& r) { return r.Data().Rects(); }

// Returns its argument so that a call can stand inside CombineRgn's argument list; a region that
// was already created just takes the new rectangle.
CRgn& Rect(CRgn& r, int l, int t, int rr, int b) {
  r.CreateRectRgn(l, t, rr, b);
  return r;
}

// The expected rectangles must be listed in canonical order, by band and then from left to right,
// because the vectors are compared element by element.
struct CombineCase {
  int mode;
  std::vector<RECT> expected;
};

class CombineTest : public ::testing::TestWithParam<CombineCase> {};

// A = (0,0)-(4,4), B = (2,2)-(6,6).
TEST_P(CombineTest, OverlappingSquares) {
  CRgn a;
  CRgn b;
  CRgn out;
  Rect(a, 0, 0, 4, 4);
  Rect(b, 2, 2, 6, 6);
  // The target must exist before CombineRgn may write to it, so it starts as an empty rectangle.
  out.CreateRectRgn(0, 0, 0, 0);
  const int type = out.CombineRgn(&a, &b, GetParam().mode);
  EXPECT_EQ(RectsOf(out), GetParam().expected);
  // None of the cases leaves an empty result, so the number of rectangles alone decides the type.
  EXPECT_EQ(type, GetParam().expected.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

// The edges at y = 2 and y = 4 cut the squares into three bands. For XOR the middle band loses the
// shared columns 2 and 3, which leaves the spans 0 to 2 and 4 to 6.
INSTANTIATE_TEST_SUITE_P(
    Modes, CombineTest,
    ::testing::Values(CombineCase{RGN_OR, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
                      CombineCase{RGN_AND, {{2, 2, 4, 4}}},
                      CombineCase{RGN_DIFF, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
                      CombineCase{RGN_XOR, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}}));

TEST(RegionTest, RectangleExcludesRightAndBottomEdges) {
  CRgn r;
  Rect(r, 1, 1, 4, 3);
  EXPECT_TRUE(r.PtInRegion(1, 1));
  EXPECT_TRUE(r.PtInRegion(3, 2));
  EXPECT_FALSE(r.PtInRegion(4, 2));
  EXPECT_FALSE(r.PtInRegion(3, 3));
  EXPECT_FALSE(r.PtInRegion(0, 1));
  // Shares just the edge x = 4 with the region, whose last column is 3.
  const RECT touching{4, 1, 5, 2};
  // Reaches the region in a single pixel, its last one at (3, 2).
  const RECT over{3, 2, 10, 10};
  EXPECT_FALSE(r.RectInRegion(&touching));
  EXPECT_TRUE(r.RectInRegion(&over));
}

TEST(RegionTest, TouchingPiecesMergeIntoCanonicalForm) {
  CRgn a;
  CRgn b;
  CRgn u;
  u.CreateRectRgn(0, 0, 0, 0);
  // Stacked bands with the same spans become one rectangle.
  u.CombineRgn(&Rect(a, 0, 0, 4, 2), &Rect(b, 0, 2, 4, 5), RGN_OR);
  EXPECT_EQ(RectsOf(u), (std::vector<RECT>{{0, 0, 4, 5}}));
  // Spans that touch inside a band become one span.
  u.CombineRgn(&Rect(a, 0, 0, 2, 2), &Rect(b, 2, 0, 4, 2), RGN_OR);
  EXPECT_EQ(RectsOf(u), (std::vector<RECT>{{0, 0, 4, 2}}));
  // The same area built two ways compares equal.
  CRgn x;
  CRgn y;
  CRgn p;
  CRgn q;
  x.CreateRectRgn(0, 0, 0, 0);
  y.CreateRectRgn(0, 0, 0, 0);
  // An L shape, built first from a wide top and a lower left square, then from a tall left column
  // and an upper right square. Both must end as (0, 0, 6, 3) and (0, 3, 3, 6).
  x.CombineRgn(&Rect(p, 0, 0, 6, 3), &Rect(q, 0, 3, 3, 6), RGN_OR);
  y.CombineRgn(&Rect(p, 0, 0, 3, 6), &Rect(q, 3, 0, 6, 3), RGN_OR);
  EXPECT_TRUE(x.EqualRgn(&y));
}

TEST(RegionTest, DifferenceToNothingIsNullRegion) {
  CRgn a;
  CRgn b;
  CRgn out;
  out.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(out.CombineRgn(&Rect(a, 1, 1, 3, 3), &Rect(b, 0, 0, 5, 5), RGN_DIFF), NULLREGION);
  // Filled with nines to prove that GetRgnBox writes zeros for an empty region rather than leaving
  // the box alone.
  RECT box{9, 9, 9, 9};
  EXPECT_EQ(out.GetRgnBox(&box), NULLREGION);
  EXPECT_EQ(box, (RECT{0, 0, 0, 0}));
}

TEST(RegionTest, CombineNeedsCreatedRegions) {
  CRgn a;
  CRgn b;
  CRgn out;
  Rect(a, 0, 0, 2, 2);
  EXPECT_EQ(out.CombineRgn(&a, &a, RGN_OR), RGN_ERROR);  // target not created
  out.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(out.CombineRgn(&a, &b, RGN_OR), RGN_ERROR);  // b not created
  // RGN_COPY takes the first operand alone, so the second may be null.
  EXPECT_EQ(out.CombineRgn(&a, nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(out.EqualRgn(&a));
  EXPECT_FALSE(b.PtInRegion(0, 0));
  EXPECT_EQ(b.OffsetRgn(1, 1), RGN_ERROR);
}

TEST(RegionTest, CombineIntoOneOfItsOperands) {
  CRgn a;
  CRgn b;
  Rect(a, 0, 0, 4, 4);
  Rect(b, 2, 2, 6, 6);
  // The target is also the first operand, so the result must not depend on rectangles that were
  // already replaced.
  a.CombineRgn(&a, &b, RGN_AND);
  EXPECT_EQ(RectsOf(a), (std::vector<RECT>{{2, 2, 4, 4}}));
}

TEST(RegionTest, OffsetAndBox) {
  CRgn a;
  CRgn b;
  CRgn u;
  u.CreateRectRgn(0, 0, 0, 0);
  u.CombineRgn(&Rect(a, 0, 0, 2, 2), &Rect(b, 5, 4, 7, 9), RGN_OR);
  EXPECT_EQ(u.OffsetRgn(10, -1), COMPLEXREGION);
  RECT box{};
  EXPECT_EQ(u.GetRgnBox(&box), COMPLEXREGION);
  // The box before the move is (0, 0)-(7, 9); adding (10, -1) gives (10, -1)-(17, 8).
  EXPECT_EQ(box, (RECT{10, -1, 17, 8}));
  EXPECT_TRUE(u.PtInRegion(16, 7));
  // Inside the bounding box but outside both pieces: the moved first square covers the columns 10
  // and 11.
  EXPECT_FALSE(u.PtInRegion(12, 0));
}

// Region data: header (size 32, type 1, count, data size, bounds), rectangles.
std::vector<std::uint8_t> RegionBytes(std::uint32_t headerSize, std::uint32_t type, std::uint32_t count,
                                      const std::vector<RECT>& rects) {
  // A 32-byte header followed by 16 bytes for each rectangle. The bounds at offsets 16 to 31 stay
  // zero.
  std::vector<std::uint8_t> bytes(32 + rects.size() * 16, 0);
  // Stores a value with its low byte first, whatever the byte order of the machine.
  auto put = [&](size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, headerSize);
  put(4, type);
  // The count comes from the caller and not from the list, so that a test can claim more
  // rectangles than the data holds.
  put(8, count);
  put(12, static_cast<std::uint32_t>(rects.size() * 16));
  for (size_t i = 0; i < rects.size(); ++i) {
    put(32 + i * 16, static_cast<std::uint32_t>(rects[i].left));
    put(36 + i * 16, static_cast<std::uint32_t>(rects[i].top));
    put(40 + i * 16, static_cast<std::uint32_t>(rects[i].right));
    put(44 + i * 16, static_cast<std::uint32_t>(rects[i].bottom));
  }
  return bytes;
}

TEST(RegionTest, FromRegionDataBytes) {
  // Two one-row runs of the same width, as a bitmap scan writes them.
  const std::uint8_t bytes[] = {
      0x20, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x20, 0, 0, 0,  // size, type, count, data size
      0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0,  // bounds (not used)
      0,    0, 0, 0, 0,    0, 0, 0, 3,    0, 0, 0, 1,    0, 0, 0,  // (0, 0, 3, 1)
      0,    0, 0, 0, 1,    0, 0, 0, 3,    0, 0, 0, 2,    0, 0, 0,  // (0, 1, 3, 2)
  };
  CRgn r;
  ASSERT_TRUE(r.CreateFromData(bytes, sizeof(bytes)));
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{0, 0, 3, 2}}));
  // Written back: the header, the bounds and the one rectangle.
  std::uint8_t out[48];
  // A null buffer asks for the size needed: 32 bytes of header and 16 for the one merged
  // rectangle.
  ASSERT_EQ(r.GetRegionData(nullptr, 0), 48u);
  ASSERT_EQ(r.GetRegionData(out, sizeof(out)), 48u);
  const std::vector<std::uint8_t> expected = RegionBytes(32, 1, 1, {{0, 0, 3, 2}});
  std::vector<std::uint8_t> withBounds = expected;
  // RegionBytes leaves the bounds zero while the region writes real ones. Left and top are zero
  // anyway, and one byte is enough for each of the small right and bottom values.
  withBounds[24] = 3;  // bounds right
  withBounds[28] = 2;  // bounds bottom
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 48), withBounds);
}

TEST(RegionTest, BadRegionDataFailsAndKeepsTheRegion) {
  CRgn r;
  r.CreateRectRgn(5, 5, 6, 6);
  const std::vector<RECT> one{{0, 0, 3, 1}};
  const auto wrongSize = RegionBytes(40, 1, 1, one);
  const auto wrongType = RegionBytes(32, 2, 1, one);
  const auto tooMany = RegionBytes(32, 1, 2, one);
  // In 32-bit arithmetic 32 + count * 16 would wrap round to 16 and seem to fit the 48 bytes
  // present, so the count has to be checked without such a wrap.
  const auto huge = RegionBytes(32, 1, 0xFFFFFFFFu, one);
  EXPECT_FALSE(r.CreateFromData(wrongSize.data(), wrongSize.size()));
  EXPECT_FALSE(r.CreateFromData(wrongType.data(), wrongType.size()));
  EXPECT_FALSE(r.CreateFromData(tooMany.data(), tooMany.size()));
  EXPECT_FALSE(r.CreateFromData(huge.data(), huge.size()));
  EXPECT_FALSE(r.CreateFromData(one.data(), 16));  // shorter than a header
  EXPECT_FALSE(r.CreateFromData(nullptr, 64));
  // None of the failed calls may have touched the rectangle set at the start.
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{5, 5, 6, 6}}));
}

TEST(RegionTest, ManyRowRunsCoalesce) {
  std::vector<RECT> rows;
  for (int y = 0; y < 100; ++y) {
    rows.push_back(RECT{0, y, 10, y + 1});
    rows.push_back(RECT{20, y, 30, y + 1});
  }
  rows.push_back(RECT{5, 5, 5, 50});  // empty rectangles are ignored
  const auto bytes = RegionBytes(32, 1, static_cast<std::uint32_t>(rows.size()), rows);
  CRgn r;
  ASSERT_TRUE(r.CreateFromData(bytes.data(), bytes.size()));
  // The 200 one-row pieces have the same two spans in each row, so they collapse into two tall
  // rectangles.
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{0, 0, 10, 100}, {20, 0, 30, 100}}));
}

TEST(RegionTest, EllipticRegionRaster) {
  CRgn r;
  ASSERT_TRUE(r.CreateEllipticRgn(0, 0, 7, 7));
  // ..###..
  // .#####.
  // #######  (three rows)
  // .#####.
  // ..###..
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{2, 0, 5, 1}, {1, 1, 6, 2}, {0, 2, 7, 5}, {1, 5, 6, 6}, {2, 6, 5, 7}}));
}

TEST(RegionTest, RoundRectRegionRaster) {
  CRgn r;
  ASSERT_TRUE(r.CreateRoundRectRgn(0, 0, 8, 6, 4, 4));
  // The 4 by 4 corner ellipse takes one pixel off each corner, so just the first and last rows are
  // shorter.
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{1, 0, 7, 1}, {0, 1, 8, 5}, {1, 5, 7, 6}}));
}

TEST(RegionTest, PolygonRegionLeavesOutRightAndBottomEdges) {
  const POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
  CRgn r;
  ASSERT_TRUE(r.CreatePolygonRgn(tri, 3, ALTERNATE));
  // Row y covers the columns from 0 up to but not including 6 - y; row 2 gives (0, 2, 4, 3).
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{0, 0, 6, 1}, {0, 1, 5, 2}, {0, 2, 4, 3}, {0, 3, 3, 4}, {0, 4, 2, 5},
                                           {0, 5, 1, 6}}));
}

TEST(RegionTest, PolyPolygonFillModes) {
  // Two 4 by 4 squares stored one after the other and split by the counts. Both run in the same
  // direction, so in their overlap the winding number is 2: inside for WINDING, but outside for
  // ALTERNATE, which counts crossings as even or odd.
  const POINT pts[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
  const int counts[2] = {4, 4};
  CRgn alternate;
  CRgn winding;
  ASSERT_TRUE(alternate.CreatePolyPolygonRgn(pts, counts, 2, ALTERNATE));
  ASSERT_TRUE(winding.CreatePolyPolygonRgn(pts, counts, 2, WINDING));
  EXPECT_FALSE(alternate.PtInRegion(3, 3));
  EXPECT_TRUE(winding.PtInRegion(3, 3));
  EXPECT_TRUE(alternate.PtInRegion(1, 1));
  EXPECT_TRUE(alternate.PtInRegion(5, 5));
  EXPECT_FALSE(winding.PtInRegion(6, 5));
}

// ---- the builders against pixel sets ----

// A small grid's pixels as a set of (x, y); the canonical rectangle list of
// such a set is made here row by row, independently of the region code.
using Pixels = std::set<std::pair<int, int>>;
// Random rectangles start at 0 to 19 and end at 26 at most, so the scans from -20 to 39 cover them
// with room to spare.
constexpr int kGrid = 20;

Pixels PixelsOfRects(const std::vector<RECT>& rects) {
  Pixels out;
  for (const RECT& r : rects) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) out.insert({x, y});
    }
  }
  return out;
}

// Collects the runs of each row, then either lengthens the current band or starts a new one. Rows
// 0 and 1 that both hold the span 0 to 3 give first (0, 0, 3, 1) and then (0, 0, 3, 2).
std::vector<RECT> CanonicalOf(const Pixels& pixels) {
  std::vector<RECT> out;
  std::vector<std::pair<int, int>> prevSpans;
  size_t prevStart = 0;
  // Far enough above the first scanned row that no row can count as its neighbour.
  int prevRow = -100;
  for (int y = -kGrid; y < 2 * kGrid; ++y) {
    std::vector<std::pair<int, int>> spans;
    for (int x = -kGrid; x < 2 * kGrid; ++x) {
      if (!pixels.count({x, y})) continue;
      if (!spans.empty() && spans.back().second == x) {
        ++spans.back().second;
      } else {
        spans.push_back({x, x + 1});
      }
    }
    // An empty row leaves prevRow behind, so equal spans on either side of a gap stay separate
    // bands.
    if (spans.empty()) continue;
    if (prevRow == y - 1 && spans == prevSpans) {
      // The rectangles from prevStart on form the current band, and all of them must grow
      // together.
      for (size_t i = prevStart; i < out.size(); ++i) out[i].bottom = y + 1;
    } else {
      prevStart = out.size();
      for (const auto& s : spans) out.push_back(RECT{s.first, y, s.second, y + 1});
      prevSpans = spans;
    }
    prevRow = y;
  }
  return out;
}

// A fixed seed gives the same sequence on each run, so a failing round can be repeated. The
// unsigned arithmetic wraps by definition, and the shift drops the lowest bits, which repeat
// soonest in such a generator. Next needs a positive n and returns 0 to n - 1.
struct Lcg {
  std::uint32_t seed;
  int Next(int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  }
  // Some rectangles are empty or turned round; the builders ignore those.
  std::vector<RECT> Rects() {
    std::vector<RECT> out(static_cast<size_t>(Next(9)));
    for (RECT& r : out) {
      r.left = Next(kGrid);
      r.top = Next(kGrid);
      // Widths run from -1 to 7 and heights, below, from -1 to 5: -1 gives a turned rectangle and
      // 0 an empty one.
      r.right = r.left + Next(9) - 1;
      r.bottom = r.top + Next(7) - 1;
    }
    return out;
  }
};

Pixels Apply(const Pixels& a, const Pixels& b, int mode) {
  Pixels out;
  for (int y = -kGrid; y < 2 * kGrid; ++y) {
    for (int x = -kGrid; x < 2 * kGrid; ++x) {
      const bool inA = a.count({x, y}) > 0;
      const bool inB = b.count({x, y}) > 0;
      // A mode other than the three named ones is taken as RGN_DIFF.
      const bool in = mode == RGN_AND ? inA && inB : mode == RGN_OR ? inA || inB : mode == RGN_XOR ? inA != inB : inA && !inB;
      if (in) out.insert({x, y});
    }
  }
  return out;
}

// The same region objects serve every round, so that what a build leaves in
// their reused memory can never show in the next one.
TEST(RegionTest, BuildsAndCombinationsMatchPixelSets) {
  Lcg rng{7u};
  CBandedRegion a;
  CBandedRegion b;
  CBandedRegion out;
  for (int round = 0; round < 300; ++round) {
    const std::vector<RECT> ra = rng.Rects();
    const std::vector<RECT> rb = rng.Rects();
    std::vector<RECT> validA;
    for (const RECT& r : ra) {
      if (r.left < r.right && r.top < r.bottom) validA.push_back(r);
    }
    std::vector<RECT> validB;
    for (const RECT& r : rb) {
      if (r.left < r.right && r.top < r.bottom) validB.push_back(r);
    }
    const Pixels pa = PixelsOfRects(validA);
    const Pixels pb = PixelsOfRects(validB);
    // The region gets the raw list while the pixel set was made from the valid rectangles, so the
    // comparison also proves that bad ones are dropped.
    a.SetRects(ra.data(), ra.size());
    b.SetRects(rb.data(), rb.size());
    ASSERT_EQ(a.Rects(), CanonicalOf(pa)) << "round " << round;
    ASSERT_EQ(b.Rects(), CanonicalOf(pb)) << "round " << round;
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
      const std::vector<RECT> expected = CanonicalOf(Apply(pa, pb, mode));
      out.Combine(a, b, mode);
      ASSERT_EQ(out.Rects(), expected) << "round " << round << " mode " << mode;
      // Into either operand.
      CBandedRegion left = a;
      // Works on a copy, because a and b must stay unchanged for the remaining modes.
      left.Combine(left, b, mode);
      ASSERT_EQ(left.Rects(), expected) << "round " << round << " mode " << mode;
      CBandedRegion right = b;
      right.Combine(a, right, mode);
      ASSERT_EQ(right.Rects(), expected) << "round " << round << " mode " << mode;
    }
  }
}

TEST(RegionTest, SetRectsFromItsOwnList) {
  CBandedRegion r;
  const RECT parts[3] = {{0, 0, 4, 2}, {2, 1, 6, 3}, {8, 0, 9, 1}};
  r.SetRects(parts, 3);
  const std::vector<RECT> before = r.Rects();
  // The list is already canonical, so setting it again must give back exactly the same rectangles.
  r.SetRects(r.Rects().data(), r.Rects().size());
  EXPECT_EQ(r.Rects(), before);
}

TEST(RegionTest, SpansOfARowInAnyOrderMerge) {
  // Each span is a row, a left and a right edge. In row 0 the spans 0 to 2 and 1 to 4 overlap and
  // join, row 1 holds just an empty span and vanishes, and in row 2 the spans 0 to 3 and 3 to 4
  // touch and join.
  const CBandedRegion::Span spans[] = {{0, 6, 8}, {0, 0, 2}, {0, 1, 4}, {1, 5, 5}, {2, 3, 4}, {2, 0, 3}};
  CBandedRegion r;
  r.SetSpans(spans, sizeof spans / sizeof spans[0]);
  EXPECT_EQ(r.Rects(), (std::vector<RECT>{{0, 0, 4, 1}, {6, 0, 8, 1}, {0, 2, 4, 3}}));
}

TEST(RegionTest, CopiesAndSwapsCarryTheRectangles) {
  CBandedRegion a;
  a.SetRect(RECT{1, 1, 3, 3});
  CBandedRegion b;
  b.SetRect(RECT{5, 0, 6, 9});
  b.Combine(b, a, RGN_OR);  // b's spare buffer now holds memory
  CBandedRegion copy = b;
  EXPECT_EQ(copy, b);
  a.Swap(copy);
  EXPECT_EQ(a, b);
  // The swap must hand over a's old rectangle as well as bring in the new ones.
  EXPECT_EQ(copy.Rects(), (std::vector<RECT>{{1, 1, 3, 3}}));
  copy = a;
  EXPECT_EQ(copy, b);
}

}  // namespace

namespace {

// Whether any rectangle of the region overlaps rc (an empty rc overlaps
// nothing), looked at one by one.
bool OverlapsAnyRect(const CBandedRegion& region, const RECT& rc) {
  // Needed because an empty box can pass the comparisons below: one of zero width at x = 5 lies
  // strictly between the edges 0 and 10.
  if (rc.left >= rc.right || rc.top >= rc.bottom) return false;
  for (const RECT& r : region.Rects()) {
    if (r.left < rc.right && rc.left < r.right && r.top < rc.bottom && rc.top < r.bottom) return true;
  }
  return false;
}

}  // namespace

// A scattered region (bands of one to forty rectangles, gaps between bands)
// against boxes placed all over it, thin and wide, inside gaps and across
// many bands: Intersects answers as a look at every rectangle does.
TEST(RegionTest, IntersectsAnswersAsEveryRectangleDoes) {
  std::vector<RECT> pieces;
  std::uint32_t seed = 7u;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int band = 0; band < 30; ++band) {
    // A band starts 0 to 2 rows into its ten and is 3 to 8 rows high, so it ends at the next
    // band's ten at the latest and bands never overlap.
    const int top = band * 10 + next(3);
    const int bottom = top + 3 + next(6);
    const int count = band % 7 == 0 ? 40 : 1 + next(12);
    for (int i = 0; i < count; ++i) {
      // A piece ends at most 23 columns into its 25, so neighbours in a band never touch and none
      // are merged.
      const int left = i * 25 + next(10);
      pieces.push_back(RECT{left, top, left + 3 + next(12), bottom});
    }
  }
  CBandedRegion region;
  region.SetRects(pieces.data(), pieces.size());
  // The five bands of 40 give 200 rectangles, and the other bands add to that.
  ASSERT_GT(region.Rects().size(), 200u);
  int hits = 0;
  int misses = 0;
  for (int i = 0; i < 4000; ++i) {
    const int l = next(1050) - 20;
    const int t = next(330) - 10;
    // Every third box may be wide and every fourth tall; a width or height of 0 tests the empty
    // case. Braces fix the order of the two calls to next, which keeps the sequence the same
    // everywhere.
    const RECT rc{l, t, l + next(i % 3 == 0 ? 400 : 12), t + next(i % 4 == 0 ? 120 : 6)};
    const bool expected = OverlapsAnyRect(region, rc);
    (expected ? hits : misses)++;
    ASSERT_EQ(region.Intersects(rc), expected) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
  }
  // Both answers must come up often, or an Intersects that always gave the same one could pass.
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}
