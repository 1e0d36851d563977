// Outlines of the primitive shapes against values worked out by hand from
// the shapes' tables, mostly on the rectangle (10, 20, 110, 70): W 100,
// H 50, R1 109, B1 69, W1 99, H1 49.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/ShapeOutlines.h"

namespace {

using Pts = std::vector<std::pair<int, int>>;

// Turns the outline into plain integer pairs, which gtest can both compare and print. The order is
// kept, so a comparison also fails on a different starting vertex or winding. An empty outline
// becomes an empty list, which is how the rows expecting {} match.
Pts ToPairs(const CPointList& pts) {
  Pts out;
  for (const POINT& p : pts) out.emplace_back(p.x, p.y);
  return out;
}

// The rows show two conventions on this box. Shapes drawn inside it end at 109 and 69 and have
// their centre at 10 + 99/2 = 59, 20 + 49/2 = 44. The arrows, stars and seal reach 110 and 70,
// with the centre at (10 + 110)/2 = 60, (20 + 70)/2 = 45.
const CRect kRc(10, 20, 110, 70);

// One row of the outline table. The call is stored as a closure, so it runs inside the test body
// and not while the table is being built.
struct OutlineCase {
  // Becomes part of the gtest name, so it must be unique in the table and, once '-' is replaced,
  // hold just letters, digits and underscores.
  std::string name;
  std::function<CPointList()> outline;
  // Vertices in the exact order the function must return them; {} means the direction yields no
  // outline.
  Pts expected;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

class OutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineTest, VerticesMatchHandWorkedValues) {
  EXPECT_EQ(ToPairs(GetParam().outline()), GetParam().expected);
}

// Percentages are taken of a side and truncated. The parallelogram at 20 percent shifts by
// 99*20/100 = 19 across or 49*20/100 = 9 down; the trapezoid at 30 insets each end by 99*30/200 =
// 14 or 49*30/200 = 7. Unknown directions differ by shape: parallelogram 7 and hexagon 9 still
// give a figure, while trapezoid 4, pentagon -1, isosceles 4, right 4, arrow 5 and star 4 give an
// empty list.
std::vector<OutlineCase> Cases() {
  // A local copy, because [=] captures local variables and not namespace-scope ones. Each closure
  // then owns its rectangle and stays valid after this function returns.
  const CRect rc = kRc;
  // In the arrows the last argument divides the side to inset the shaft: 100/8 = 12 puts it at 22
  // and 98, 100/4 = 25 at 35 and 85. The head takes the percentage, 50*40/100 = 20, so it ends at
  // y 40. The notch of Arrow3 is the mean of three corner coordinates, (20 + 70 + 70)/3 = 53. A
  // cube has nine vertices: the first five close one face, so the fifth repeats the first, and the
  // last returns to the third.
  return {
      {"diamond", [=] { return DiamondOutline(rc); }, {{59, 20}, {109, 44}, {59, 69}, {10, 44}}},
      {"octagon_p40", [=] { return OctagonOutline(rc, 40); },
       {{20, 20}, {99, 20}, {109, 30}, {109, 59}, {99, 69}, {20, 69}, {10, 59}, {10, 30}}},
      // c = 50*50/200 = 12 exceeds W/2 = 10 for a 20 wide box: e = 10.
      {"octagon_narrow", [] { return OctagonOutline(CRect(0, 0, 20, 50), 100); },
       {{10, 0}, {9, 0}, {19, 25}, {19, 24}, {9, 49}, {10, 49}, {0, 24}, {0, 25}}},
      {"cross_p50", [=] { return CrossOutline(rc, 50); },
       {{22, 20}, {97, 20}, {97, 32}, {109, 32}, {109, 57}, {97, 57}, {97, 69}, {22, 69}, {22, 57}, {10, 57},
        {10, 32}, {22, 32}}},
      {"parallelogram_d0", [=] { return ParallelogramOutline(rc, 20, 0); }, {{10, 20}, {90, 20}, {109, 69}, {29, 69}}},
      {"parallelogram_d1", [=] { return ParallelogramOutline(rc, 20, 1); }, {{29, 20}, {109, 20}, {90, 69}, {10, 69}}},
      {"parallelogram_d2", [=] { return ParallelogramOutline(rc, 20, 2); }, {{10, 20}, {109, 29}, {109, 69}, {10, 60}}},
      {"parallelogram_d7", [=] { return ParallelogramOutline(rc, 20, 7); }, {{10, 29}, {109, 20}, {109, 60}, {10, 69}}},
      {"trapezoid_d0", [=] { return TrapezoidOutline(rc, 30, 0); }, {{10, 20}, {109, 20}, {95, 69}, {24, 69}}},
      {"trapezoid_d1", [=] { return TrapezoidOutline(rc, 30, 1); }, {{10, 27}, {109, 20}, {109, 69}, {10, 62}}},
      {"trapezoid_d2", [=] { return TrapezoidOutline(rc, 30, 2); }, {{24, 20}, {95, 20}, {109, 69}, {10, 69}}},
      {"trapezoid_d3", [=] { return TrapezoidOutline(rc, 30, 3); }, {{10, 20}, {109, 27}, {109, 62}, {10, 69}}},
      {"trapezoid_d4", [=] { return TrapezoidOutline(rc, 30, 4); }, {}},
      {"pentagon_d0", [=] { return PentagonOutline(rc, 40, 0); },
       {{10, 69}, {10, 39}, {59, 20}, {109, 39}, {109, 69}}},
      {"pentagon_d1", [=] { return PentagonOutline(rc, 40, 1); },
       {{10, 20}, {70, 20}, {109, 44}, {70, 69}, {10, 69}}},
      {"pentagon_d2", [=] { return PentagonOutline(rc, 40, 2); },
       {{109, 20}, {109, 50}, {59, 69}, {10, 50}, {10, 20}}},
      {"pentagon_d3", [=] { return PentagonOutline(rc, 40, 3); },
       {{109, 69}, {49, 69}, {10, 44}, {49, 20}, {109, 20}}},
      {"pentagon_d-1", [=] { return PentagonOutline(rc, 40, -1); }, {}},
      {"hexagon_d0", [=] { return HexagonOutline(rc, 50, 0); },
       {{10, 44}, {34, 20}, {85, 20}, {109, 44}, {85, 69}, {34, 69}}},
      {"hexagon_d9", [=] { return HexagonOutline(rc, 50, 9); },
       {{59, 20}, {109, 32}, {109, 57}, {59, 69}, {10, 57}, {10, 32}}},
      {"isosceles_d0", [=] { return IsoscelesOutline(rc, 25, 0); }, {{10, 20}, {109, 20}, {85, 69}}},
      {"isosceles_d1", [=] { return IsoscelesOutline(rc, 25, 1); }, {{109, 20}, {109, 69}, {10, 57}}},
      {"isosceles_d2", [=] { return IsoscelesOutline(rc, 25, 2); }, {{109, 69}, {10, 69}, {34, 20}}},
      {"isosceles_d3", [=] { return IsoscelesOutline(rc, 25, 3); }, {{10, 69}, {10, 20}, {109, 32}}},
      {"isosceles_d4", [=] { return IsoscelesOutline(rc, 25, 4); }, {}},
      {"right_d0", [=] { return RightTriangleOutline(rc, 0); }, {{10, 20}, {109, 20}, {10, 69}}},
      {"right_d1", [=] { return RightTriangleOutline(rc, 1); }, {{109, 20}, {109, 69}, {10, 20}}},
      {"right_d2", [=] { return RightTriangleOutline(rc, 2); }, {{109, 69}, {10, 69}, {109, 20}}},
      {"right_d3", [=] { return RightTriangleOutline(rc, 3); }, {{10, 69}, {10, 20}, {109, 69}}},
      {"right_d4", [=] { return RightTriangleOutline(rc, 4); }, {}},
      {"arrow1_d0", [=] { return ArrowOutline(rc, 40, 0, 8); },
       {{60, 20}, {110, 40}, {98, 40}, {98, 70}, {22, 70}, {22, 40}, {10, 40}}},
      {"arrow1_d1", [=] { return ArrowOutline(rc, 40, 1, 8); },
       {{110, 45}, {70, 70}, {70, 64}, {10, 64}, {10, 26}, {70, 26}, {70, 20}}},
      {"arrow1_d2", [=] { return ArrowOutline(rc, 40, 2, 8); },
       {{60, 70}, {10, 50}, {22, 50}, {22, 20}, {98, 20}, {98, 50}, {110, 50}}},
      {"arrow1_d3", [=] { return ArrowOutline(rc, 40, 3, 8); },
       {{10, 45}, {50, 20}, {50, 26}, {110, 26}, {110, 64}, {50, 64}, {50, 70}}},
      {"arrow2_d0", [=] { return ArrowOutline(rc, 40, 0, 4); },
       {{60, 20}, {110, 40}, {85, 40}, {85, 70}, {35, 70}, {35, 40}, {10, 40}}},
      {"arrow2_d1", [=] { return ArrowOutline(rc, 40, 1, 4); },
       {{110, 45}, {70, 70}, {70, 58}, {10, 58}, {10, 32}, {70, 32}, {70, 20}}},
      {"arrow2_d2", [=] { return ArrowOutline(rc, 40, 2, 4); },
       {{60, 70}, {10, 50}, {35, 50}, {35, 20}, {85, 20}, {85, 50}, {110, 50}}},
      {"arrow2_d3", [=] { return ArrowOutline(rc, 40, 3, 4); },
       {{10, 45}, {50, 20}, {50, 32}, {110, 32}, {110, 58}, {50, 58}, {50, 70}}},
      {"arrow2_d5", [=] { return ArrowOutline(rc, 40, 5, 4); }, {}},
      {"arrow3_d0", [=] { return Arrow3Outline(rc, 0); }, {{10, 70}, {60, 20}, {110, 70}, {60, 53}}},
      {"arrow3_d1", [=] { return Arrow3Outline(rc, 1); }, {{10, 20}, {110, 45}, {10, 70}, {43, 45}}},
      {"arrow3_d2", [=] { return Arrow3Outline(rc, 2); }, {{110, 20}, {60, 70}, {10, 20}, {60, 36}}},
      {"arrow3_d3", [=] { return Arrow3Outline(rc, 3); }, {{110, 70}, {10, 45}, {110, 20}, {76, 45}}},
      // Halving and thirds of negative sums truncate toward zero: -101/2 is
      // -50 and -52/3 is -17.
      {"arrow3_negative", [] { return Arrow3Outline(CRect(-100, -50, -1, -1), 0); },
       {{-100, -1}, {-50, -50}, {-1, -1}, {-50, -17}}},
      {"star_d0", [=] { return StarOutline(rc, 0); },
       {{60, 20}, {72, 39}, {110, 39}, {79, 50}, {91, 70}, {60, 58}, {29, 70}, {41, 50}, {10, 39}, {48, 39}}},
      {"star_d2", [=] { return StarOutline(rc, 2); },
       {{60, 70}, {72, 51}, {110, 51}, {79, 40}, {91, 20}, {60, 32}, {29, 20}, {41, 40}, {10, 51}, {48, 51}}},
      {"star_d1", [=] { return StarOutline(rc, 1); },
       {{110, 45}, {72, 51}, {72, 70}, {49, 55}, {10, 61}, {34, 45}, {10, 29}, {49, 35}, {72, 20}, {72, 39}}},
      {"star_d3", [=] { return StarOutline(rc, 3); },
       {{10, 45}, {48, 51}, {48, 70}, {71, 55}, {110, 61}, {86, 45}, {110, 29}, {71, 35}, {48, 20}, {48, 39}}},
      {"star_d4", [=] { return StarOutline(rc, 4); }, {}},
      {"seal", [=] { return SealOutline(rc); },
       {{10, 45},  {23, 41},  {13, 35},  {28, 34},  {24, 27},  {39, 29},  {40, 21},  {52, 26},
        {60, 20},  {68, 26},  {80, 21},  {81, 29},  {96, 27},  {92, 34},  {107, 35}, {97, 41},
        {110, 45}, {97, 49},  {107, 55}, {92, 56},  {96, 63},  {81, 61},  {80, 69},  {68, 64},
        {60, 70},  {52, 64},  {40, 69},  {39, 61},  {24, 63},  {28, 56},  {13, 55},  {23, 49}}},
      // Cube p 60: d = 49*60/100 = 29, e = 20.
      {"cube_up_right", [=] { return CubeOutline(rc, 60, 1, 1); },
       {{109, 20}, {30, 20}, {10, 40}, {89, 40}, {109, 20}, {109, 49}, {89, 69}, {10, 69}, {10, 40}}},
      {"cube_up_left", [=] { return CubeOutline(rc, 60, 0, 1); },
       {{10, 20}, {89, 20}, {109, 40}, {30, 40}, {10, 20}, {10, 49}, {30, 69}, {109, 69}, {109, 40}}},
      {"cube_down_right", [=] { return CubeOutline(rc, 60, 1, 0); },
       {{10, 49}, {30, 69}, {109, 69}, {89, 49}, {10, 49}, {10, 20}, {89, 20}, {109, 40}, {109, 69}}},
      {"cube_down_left", [=] { return CubeOutline(rc, 60, 0, 0); },
       {{109, 49}, {89, 69}, {10, 69}, {30, 49}, {109, 49}, {109, 20}, {30, 20}, {10, 40}, {10, 69}}},
  };
}

// The third argument builds each test's name from its row. gtest accepts just ASCII letters,
// digits and underscores there, so the raw row name cannot be used for a negative direction.
INSTANTIATE_TEST_SUITE_P(Shapes, OutlineTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) {
                           std::string n = info.param.name;
                           // Turns pentagon_d-1 into pentagon_dm1.
                           for (char& c : n)
                             if (c == '-') c = 'm';
                           return n;
                         });

// The star's point-down and point-left figures are exact mirrors of the
// point-up and point-right ones, for odd sizes as well.
TEST(StarMirror, MirroredDirectionsAreExactMirrors) {
  // The second and third boxes are 37 by 29 and 73 by 111, and the third also spans negative
  // coordinates. With odd sizes, truncating each direction separately could land a pixel away from
  // the mirror image.
  const CRect rects[] = {CRect(10, 20, 110, 70), CRect(3, 7, 40, 36), CRect(-55, -20, 18, 91)};
  for (const CRect& rc : rects) {
    const CPointList up = StarOutline(rc, 0), down = StarOutline(rc, 2);
    const CPointList right = StarOutline(rc, 1), left = StarOutline(rc, 3);
    // Fatal, so the loop below does not index past the end of a short list.
    ASSERT_EQ(up.size(), 10u);
    ASSERT_EQ(right.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(down[i].x, up[i].x);
      // Reflection about the horizontal centre line uses the sum of the edges and no halving, so
      // nothing is rounded: 20 + 70 - 39 = 51, as in star_d2. Vertices keep their index, which
      // means the mirrored star winds the other way.
      EXPECT_EQ(down[i].y, rc.top + rc.bottom - up[i].y) << i;
      EXPECT_EQ(left[i].y, right[i].y);
      // The same reflection about the vertical centre line: 10 + 110 - 72 = 48, the second vertex
      // of star_d3.
      EXPECT_EQ(left[i].x, rc.left + rc.right - right[i].x) << i;
    }
  }
}

// The seal's quarters mirror each other about both centre lines.
TEST(SealMirror, QuartersMirrorAboutTheCentreLines) {
  // Both sides are odd, 37 by 29, so the centre lines fall between whole coordinates.
  const CRect rc(3, 7, 40, 36);
  const CPointList p = SealOutline(rc);
  ASSERT_EQ(p.size(), 32u);
  // Indices 0 and 8 are the left and top midpoints, which lie on the centre lines; 1 to 7 are the
  // upper left quarter between them. The mirrored indices run from 15 down to 9 and from 31 down
  // to 25.
  for (int k = 1; k <= 7; ++k) {
    // Vertex k+1 (index k) against 17-k (index 16-k) and 33-k (index 32-k).
    EXPECT_EQ(p[16 - k].x, rc.right - (p[k].x - rc.left)) << k;
    EXPECT_EQ(p[16 - k].y, p[k].y) << k;
    EXPECT_EQ(p[32 - k].x, p[k].x) << k;
    // The distance from the top edge becomes the distance from the bottom edge. On the table's
    // box, index 1 at y 41 pairs with index 31 at 70 - (41 - 20) = 49.
    EXPECT_EQ(p[32 - k].y, rc.bottom - (p[k].y - rc.top)) << k;
  }
}

// The first flag picks the dividing line, the second the half to fill. Zero selects the lower half
// of a horizontal split but the left half of a vertical one; the nonzero values select the upper
// and the right half.
TEST(HalfBoxParts, LineAndHalfByFlags) {
  struct Row {
    // The last row passes 3 as the half and expects the same choice as a set flag, so the value is
    // not compared with 1.
    std::int32_t vertical, half;
    POINT from, to;
    CRect rc;
  } rows[] = {
      {0, 0, {10, 45}, {110, 45}, CRect(10, 45, 110, 70)},
      {0, 1, {10, 45}, {110, 45}, CRect(10, 20, 110, 45)},
      {1, 0, {60, 20}, {60, 70}, CRect(10, 20, 60, 70)},
      {1, 3, {60, 20}, {60, 70}, CRect(60, 20, 110, 70)},
  };
  for (const Row& r : rows) {
    const CHalfBoxParts p = HalfBoxParts(kRc, r.vertical, r.half);
    EXPECT_EQ(ToPairs({p.lineFrom, p.lineTo}), ToPairs({r.from, r.to}));
    // The rectangle is compared as its two corners, so a failure prints readable coordinates.
    EXPECT_EQ(ToPairs({{p.half.left, p.half.top}, {p.half.right, p.half.bottom}}),
              ToPairs({{r.rc.left, r.rc.top}, {r.rc.right, r.rc.bottom}}));
  }
}

TEST(ArcPoints, DirectionPointsInPercentOfTheRectangle) {
  // The two points are offset from opposite corners, the start from bottom-right and the end from
  // top-left. So start.x is 110 - 50*100/100 = 60 and end.x is 10 + 25*100/100 = 35.
  const CArcPoints a = ArcDirectionPoints(kRc, POINT{-50, -33}, POINT{25, 10});
  // Start from the bottom-right corner: -33*50/100 is -16 (toward zero).
  EXPECT_EQ(a.start.x, 60);
  // 70 - 16. Rounding down instead of toward zero would give -17 and 53.
  EXPECT_EQ(a.start.y, 54);
  EXPECT_EQ(a.end.x, 35);
  EXPECT_EQ(a.end.y, 25);
}

// Balloon on (0, 0, 60, 36), tail percent 50: w6 10, h6 6, R1 59, B1 35,
// W1*50/200 = 14, H1*50/200 = 8.
struct BalloonRow {
  // Sides 0 to 3 put the tail at the bottom, left, top and right. End 0 is the end of that side
  // met first when going clockwise, so it is the right end at the bottom but the left end at the
  // top.
  std::int32_t side, end;
  // The full box less a sixth on the tail's side: 36 - 6 = 30 high for top and bottom, 60 - 10 =
  // 50 wide for left and right.
  CRect body;
  // Body corner point, tip, then the second base point half of w6 or h6 along the edge. For side
  // 0, end 0 that is x 49, 59 - 14 = 45 and 49 - 5 = 44.
  Pts tail;
  // Eight ends of the rounded corners plus the tip and the second base point, clockwise, starting
  // on the edge opposite the tail. For end 1 the three tail points appear in the reverse of the
  // order in tail.
  Pts path;  // A..J
};

class BalloonTest : public ::testing::TestWithParam<BalloonRow> {};

// Corners as pairs, so rectangles compare and print like the point lists.
Pts RectPairs(const CRect& r) { return {{r.left, r.top}, {r.right, r.bottom}}; }

TEST_P(BalloonTest, BodyTailAndOutline) {
  const BalloonRow& row = GetParam();
  CBalloonParts b;
  ASSERT_TRUE(BalloonParts(CRect(0, 0, 60, 36), row.side, row.end, 50, &b));
  EXPECT_EQ(RectPairs(b.body), RectPairs(row.body));
  // Twice w6 and twice h6. It does not depend on side or end, so it is not a column of the rows.
  EXPECT_EQ(b.corner.cx, 20);
  EXPECT_EQ(b.corner.cy, 12);
  // tail and path are fixed arrays of 3 and 10 points; the pointer ranges copy them into lists for
  // comparison.
  EXPECT_EQ(ToPairs(CPointList(b.tail, b.tail + 3)), row.tail);
  EXPECT_EQ(ToPairs(CPointList(b.path, b.path + 10)), row.path);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, BalloonTest,
    ::testing::Values(
        BalloonRow{0, 0, CRect(0, 0, 60, 30), {{49, 29}, {45, 35}, {44, 29}},
                   {{10, 0}, {49, 0}, {59, 6}, {59, 23}, {49, 29}, {45, 35}, {44, 29}, {10, 29}, {0, 23}, {0, 6}}},
        BalloonRow{0, 1, CRect(0, 0, 60, 30), {{10, 29}, {14, 35}, {15, 29}},
                   {{10, 0}, {49, 0}, {59, 6}, {59, 23}, {49, 29}, {15, 29}, {14, 35}, {10, 29}, {0, 23}, {0, 6}}},
        BalloonRow{1, 0, CRect(10, 0, 60, 36), {{10, 29}, {0, 27}, {10, 26}},
                   {{59, 6}, {59, 29}, {49, 35}, {20, 35}, {10, 29}, {0, 27}, {10, 26}, {10, 6}, {20, 0}, {49, 0}}},
        BalloonRow{1, 1, CRect(10, 0, 60, 36), {{10, 6}, {0, 8}, {10, 9}},
                   {{59, 6}, {59, 29}, {49, 35}, {20, 35}, {10, 29}, {10, 9}, {0, 8}, {10, 6}, {20, 0}, {49, 0}}},
        BalloonRow{2, 0, CRect(0, 6, 60, 36), {{10, 6}, {14, 0}, {15, 6}},
                   {{49, 35}, {10, 35}, {0, 29}, {0, 12}, {10, 6}, {14, 0}, {15, 6}, {49, 6}, {59, 12}, {59, 29}}},
        BalloonRow{2, 1, CRect(0, 6, 60, 36), {{49, 6}, {45, 0}, {44, 6}},
                   {{49, 35}, {10, 35}, {0, 29}, {0, 12}, {10, 6}, {44, 6}, {45, 0}, {49, 6}, {59, 12}, {59, 29}}},
        BalloonRow{3, 0, CRect(0, 0, 50, 36), {{49, 6}, {59, 8}, {49, 9}},
                   {{0, 29}, {0, 6}, {10, 0}, {39, 0}, {49, 6}, {59, 8}, {49, 9}, {49, 29}, {39, 35}, {10, 35}}},
        BalloonRow{3, 1, CRect(0, 0, 50, 36), {{49, 29}, {59, 27}, {49, 26}},
                   {{0, 29}, {0, 6}, {10, 0}, {39, 0}, {49, 6}, {49, 26}, {59, 27}, {49, 29}, {39, 35}, {10, 35}}}));

// The corner boxes go clockwise, beginning with the corner the path rounds first: top right for
// side 0, bottom right for 1, bottom left for 2, top left for 3. Each is 20 wide, so a box at the
// right edge starts at 59 - 20 = 39.
TEST(BalloonBoxes, CornerBoxesBySide) {
  const std::vector<Pts> expected[4] = {
      {RectPairs(CRect(39, 0, 59, 12)), RectPairs(CRect(39, 18, 59, 29)), RectPairs(CRect(0, 18, 20, 29)),
       RectPairs(CRect(0, 0, 20, 12))},
      {RectPairs(CRect(39, 23, 59, 35)), RectPairs(CRect(10, 23, 30, 35)), RectPairs(CRect(10, 0, 30, 12)),
       RectPairs(CRect(39, 0, 59, 12))},
      {RectPairs(CRect(0, 23, 20, 35)), RectPairs(CRect(0, 6, 20, 18)), RectPairs(CRect(39, 6, 59, 18)),
       RectPairs(CRect(39, 23, 59, 35))},
      {RectPairs(CRect(0, 0, 20, 12)), RectPairs(CRect(29, 0, 49, 12)), RectPairs(CRect(29, 23, 49, 35)),
       RectPairs(CRect(0, 23, 20, 35))},
  };
  for (std::int32_t side = 0; side < 4; ++side) {
    CBalloonParts b;
    ASSERT_TRUE(BalloonParts(CRect(0, 0, 60, 36), side, 0, 50, &b));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(RectPairs(b.box[k]), expected[side][k]) << side << " K" << k;
  }
  CBalloonParts b;
  // Sides run from 0 to 3; the next value must be refused through the return value.
  EXPECT_FALSE(BalloonParts(CRect(0, 0, 60, 36), 4, 0, 50, &b));
}

}  // namespace

namespace {

// A corrupt, huge rectangle: the products are formed without overflow and
// the vertices that fit in 32 bits come out exact.
TEST(OutlineRange, HugeRectanglesDoNotOverflowTheProducts) {
  // The width is 4e9, already more than 32 bits hold, and 3816 times that is about 1.5e13, so both
  // the difference and the product need 64-bit arithmetic.
  const CPointList star = StarOutline(CRect(-2000000000, 0, 2000000000, 10), 0);
  ASSERT_EQ(10u, star.size());
  EXPECT_EQ(0, star[0].x);
  EXPECT_EQ(473600000, star[1].x);  // 2e9 - 3816 * 4e9 / 10000
  // The start is 2e9 - 50*4e9/100 = 0 and the end -2e9 + 25*4e9/100 = -1e9. The products reach
  // 2e11, though both results fit in 32 bits.
  const CArcPoints a = ArcDirectionPoints(CRect(-2000000000, 0, 2000000000, 10), POINT{-50, 0}, POINT{25, 0});
  EXPECT_EQ(0, a.start.x);
  EXPECT_EQ(-1000000000, a.end.x);
}

}  // namespace
