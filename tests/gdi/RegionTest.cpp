#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/Region.h"
#include "gdi/DcTestUtil.h"

namespace {

std::vector<RECT> RectsOf(const CRgn& r) { return r.Data().Rects(); }

CRgn& Rect(CRgn& r, int l, int t, int rr, int b) {
  r.CreateRectRgn(l, t, rr, b);
  return r;
}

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
  out.CreateRectRgn(0, 0, 0, 0);
  const int type = out.CombineRgn(&a, &b, GetParam().mode);
  EXPECT_EQ(RectsOf(out), GetParam().expected);
  EXPECT_EQ(type, GetParam().expected.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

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
  const RECT touching{4, 1, 5, 2};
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
  EXPECT_EQ(box, (RECT{10, -1, 17, 8}));
  EXPECT_TRUE(u.PtInRegion(16, 7));
  EXPECT_FALSE(u.PtInRegion(12, 0));
}

// Region data: header (size 32, type 1, count, data size, bounds), rectangles.
std::vector<std::uint8_t> RegionBytes(std::uint32_t headerSize, std::uint32_t type, std::uint32_t count,
                                      const std::vector<RECT>& rects) {
  std::vector<std::uint8_t> bytes(32 + rects.size() * 16, 0);
  auto put = [&](size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, headerSize);
  put(4, type);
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
  ASSERT_EQ(r.GetRegionData(nullptr, 0), 48u);
  ASSERT_EQ(r.GetRegionData(out, sizeof(out)), 48u);
  const std::vector<std::uint8_t> expected = RegionBytes(32, 1, 1, {{0, 0, 3, 2}});
  std::vector<std::uint8_t> withBounds = expected;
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
  const auto huge = RegionBytes(32, 1, 0xFFFFFFFFu, one);
  EXPECT_FALSE(r.CreateFromData(wrongSize.data(), wrongSize.size()));
  EXPECT_FALSE(r.CreateFromData(wrongType.data(), wrongType.size()));
  EXPECT_FALSE(r.CreateFromData(tooMany.data(), tooMany.size()));
  EXPECT_FALSE(r.CreateFromData(huge.data(), huge.size()));
  EXPECT_FALSE(r.CreateFromData(one.data(), 16));  // shorter than a header
  EXPECT_FALSE(r.CreateFromData(nullptr, 64));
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
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{1, 0, 7, 1}, {0, 1, 8, 5}, {1, 5, 7, 6}}));
}

TEST(RegionTest, PolygonRegionLeavesOutRightAndBottomEdges) {
  const POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
  CRgn r;
  ASSERT_TRUE(r.CreatePolygonRgn(tri, 3, ALTERNATE));
  EXPECT_EQ(RectsOf(r), (std::vector<RECT>{{0, 0, 6, 1}, {0, 1, 5, 2}, {0, 2, 4, 3}, {0, 3, 3, 4}, {0, 4, 2, 5},
                                           {0, 5, 1, 6}}));
}

TEST(RegionTest, PolyPolygonFillModes) {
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

}  // namespace
