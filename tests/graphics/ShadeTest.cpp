// Shaded shapes: the colour ramp per channel, the bands, strips, rings and
// polygons against hand-worked values, and the straight pipe's picture cache.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/Surface.h"
#include "graphics/DrawShapes.h"
#include "graphics/ShadeGeometry.h"

using namespace dctest;

namespace {

using Quads = std::vector<std::vector<int>>;

// Copies each rectangle as left, top, right, bottom exactly as stored, without normalising, so a
// strip whose right is less than its left shows up reversed in the expected values. The k values
// are appended to *ks, not assigned, so a caller that reuses the vector has to clear it between
// calls.
Quads RectsOf(const std::vector<CShadeRect>& v, std::vector<int>* ks = nullptr) {
  Quads out;
  for (const CShadeRect& s : v) {
    out.push_back({s.rect.left, s.rect.top, s.rect.right, s.rect.bottom});
    if (ks) ks->push_back(s.k);
  }
  return out;
}

// Gives points a type that vectors can compare with == and that gtest can print on a mismatch.
std::vector<std::pair<int, int>> PairsOf(const CPointList& pts) {
  std::vector<std::pair<int, int>> out;
  for (const POINT& p : pts) out.emplace_back(p.x, p.y);
  return out;
}

// The factor 200 with a divisor of 100 makes the ramp reach the second colour at half the length.
// Over 10, At(5) is the centre colour, and a larger k carries on past it until a channel hits 0 or
// 255.
TEST(ColorRamp, ChannelsStepFromEdgeToCentreAndClamp) {
  // Steps over 10: red MulDiv(200,200,10) = 4000, green -1000, blue -5100.
  const CColorRamp ramp(RGB(0, 100, 255), RGB(200, 50, 0), 10);
  EXPECT_EQ(RGB(0, 100, 255), ramp.At(0));
  // Red 0 + 3 * 4000 / 100 = 120, green 100 - 3 * 1000 / 100 = 70, blue 255 - 3 * 5100 / 100 =
  // 102.
  EXPECT_EQ(RGB(120, 70, 102), ramp.At(3));
  EXPECT_EQ(RGB(200, 50, 0), ramp.At(5));
  // Unclamped, red would be 280 and blue -102, while green is still in range at 100 - 70 = 30.
  // Each channel is therefore clamped on its own.
  EXPECT_EQ(RGB(255, 30, 0), ramp.At(7));  // red held at 255, blue at 0
}

TEST(ColorRamp, MulDivRoundsAndTheStepTruncatesTowardZero) {
  // MulDiv(10, 200, 7) = 2000/7 = 285.7 rounds to 286; 286/100 = 2.
  // MulDiv(-10, 200, 7) = -286; -286/100 = -2, not -3.
  const CColorRamp ramp(RGB(0, 100, 0), RGB(10, 90, 0), 7);
  EXPECT_EQ(RGB(2, 98, 0), ramp.At(1));
  // The product is formed before the division: 7 * 286 / 100 = 20. Dividing the step first would
  // give 7 * 2 = 14, so the order of the two operations matters.
  EXPECT_EQ(RGB(20, 80, 0), ramp.At(7));
}

// Orientation 0 ramps across the width and orientation 1 across the height; n receives that
// extent. Band k is inset by k on both sides of the ramp axis and sticks out by 1 at both ends of
// the other axis. For extent 6, k runs from 0 to 3 and the last band has shrunk to width 0; for
// extent 4 there are three bands.
TEST(ShadeGeometry, PipeBandsByOrientation) {
  std::int32_t n = 0;
  std::vector<int> ks;
  EXPECT_EQ(RectsOf(PipeBands(CRect(0, 0, 6, 4), 0, &n), &ks),
            (Quads{{0, -1, 6, 5}, {1, -1, 5, 5}, {2, -1, 4, 5}, {3, -1, 3, 5}}));
  EXPECT_EQ(6, n);
  EXPECT_EQ(ks, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(RectsOf(PipeBands(CRect(0, 0, 6, 4), 1, &n)), (Quads{{-1, 0, 7, 4}, {-1, 1, 7, 3}, {-1, 2, 7, 2}}));
  EXPECT_EQ(4, n);
}

// Strip i moves one pixel across its arm and is two pixels thick, so neighbours overlap by one.
// The mitred end advances in proportion to the other arm: for corner 0 with arms 4 and 2, the
// horizontal strips end at 9 + i * 2 / 4, giving 9, 9, 10, 10, 11, and the vertical ones at 9 + i
// * 4 / 2, giving 9, 11, 13.
TEST(ShadeGeometry, ElbowStripsMitreAndRampRisesThenFalls) {
  const CRect rc(10, 10, 30, 30);
  std::vector<int> ks;
  EXPECT_EQ(RectsOf(ElbowHorizontalStrips(rc, 0, 4, 2), &ks),
            (Quads{{30, 9, 9, 11}, {30, 10, 9, 12}, {30, 11, 10, 13}, {30, 12, 10, 14}, {30, 13, 11, 15}}));
  // k climbs to half the arm thickness and falls back, so the colour is brightest along the arm's
  // axis and returns to the edge colour on the far side.
  EXPECT_EQ(ks, (std::vector<int>{0, 1, 2, 1, 0}));
  ks.clear();
  EXPECT_EQ(RectsOf(ElbowVerticalStrips(rc, 0, 4, 2), &ks), (Quads{{9, 30, 11, 9}, {10, 30, 12, 11}, {11, 30, 13, 13}}));
  EXPECT_EQ(ks, (std::vector<int>{0, 1, 0}));
  // Corner 2 puts the horizontal arm at the bottom of the rectangle and runs it from the left
  // edge, with the mitred end growing from 29 to 31.
  EXPECT_EQ(RectsOf(ElbowHorizontalStrips(rc, 2, 4, 2)),
            (Quads{{10, 25, 29, 27}, {10, 26, 29, 28}, {10, 27, 30, 29}, {10, 28, 30, 30}, {10, 29, 31, 31}}));
  // Corner 1 and any other value, first and last strips.
  const Quads c1 = RectsOf(ElbowHorizontalStrips(rc, 1, 4, 2));
  EXPECT_EQ(c1.front(), (std::vector<int>{10, 9, 31, 11}));
  EXPECT_EQ(c1.back(), (std::vector<int>{10, 13, 29, 15}));
  // Corner 9 is not rejected: it takes the fallback layout, with the vertical arm on the left
  // starting at the top and its end drawing back from 31 to 27.
  const Quads c9 = RectsOf(ElbowVerticalStrips(rc, 9, 4, 2));
  EXPECT_EQ(c9.front(), (std::vector<int>{9, 10, 11, 31}));
  EXPECT_EQ(c9.back(), (std::vector<int>{11, 10, 13, 27}));
  // An arm of thickness 0 has no strips.
  EXPECT_TRUE(ElbowHorizontalStrips(rc, 0, 0, 2).empty());
  // The strip count follows the arm's own thickness, here 2, giving i = 0 to 2. The other arm's
  // thickness of 0 just leaves the mitre flat.
  EXPECT_EQ(3u, ElbowVerticalStrips(rc, 0, 0, 2).size());
}

// n is the longer side, and rings run from k = 0 to n / 2. The longer side shrinks by one pixel at
// each end per ring while the shorter one lags behind: in the 10 x 6 case the top goes 0, 0, 0, 1,
// 1, 2. The last ring has no width left but is still listed.
TEST(ShadeGeometry, BallRingsByAspect) {
  std::int32_t n = 0;
  EXPECT_EQ(RectsOf(BallRings(CRect(0, 0, 10, 6), &n)),
            (Quads{{0, 0, 10, 6}, {1, 0, 9, 6}, {2, 0, 8, 6}, {3, 1, 7, 5}, {4, 1, 6, 5}, {5, 2, 5, 4}}));
  EXPECT_EQ(10, n);
  // A square uses the second branch: one pixel less height per ring.
  EXPECT_EQ(RectsOf(BallRings(CRect(0, 0, 6, 6), &n)), (Quads{{0, 0, 6, 6}, {0, 1, 6, 5}, {1, 2, 5, 4}, {2, 3, 4, 3}}));
  EXPECT_EQ(6, n);
  EXPECT_TRUE(BallRings(CRect(0, 0, 1, 1), &n).empty());
}

// At 100 permille a 40 x 20 ring has a tube 4 wide and 2 high, and n is the larger of the two. The
// outer ellipse moves inwards and the inner one outwards, one pixel per step, until after n / 2
// steps both stand at x = 2 and x = 38, the middle of the tube.
TEST(ShadeGeometry, RingTubeSteps) {
  std::int32_t n = 0;
  std::vector<CRingStep> s = RingSteps(CRect(0, 0, 40, 20), 100, &n);
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ(4, n);
  EXPECT_EQ(CRect(0, 0, 40, 20), s[0].outer);
  EXPECT_EQ(CRect(4, 2, 36, 18), s[0].inner);
  EXPECT_EQ(CRect(1, 0, 39, 20), s[1].outer);
  EXPECT_EQ(CRect(3, 2, 37, 18), s[1].inner);
  EXPECT_EQ(CRect(2, 0, 38, 20), s[2].outer);
  EXPECT_EQ(CRect(2, 2, 38, 18), s[2].inner);
  // Permille 0 still draws one pair: dx = dy = 1.
  s = RingSteps(CRect(0, 0, 40, 20), 0, &n);
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(CRect(1, 1, 39, 19), s[0].inner);
  // Taller than wide: the ramp runs over dy.
  s = RingSteps(CRect(0, 0, 20, 40), 100, &n);
  EXPECT_EQ(4, n);
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ(CRect(0, 1, 20, 39), s[1].outer);
  EXPECT_EQ(CRect(2, 3, 18, 37), s[1].inner);
}

// The tip lies on the top, right, bottom or left side for directions 0 to 3, and the shoulders sit
// 40 percent of the length behind it. Each step pulls the two sides in by one pixel while the tip
// stays where it is.
TEST(ShadeGeometry, Pentagon3DStepsByDirection) {
  const CRect rc(0, 0, 10, 10);
  std::int32_t n = 0;
  const struct {
    std::int32_t d;
    std::vector<std::pair<int, int>> first, second;
  } rows[] = {
      {0, {{0, 9}, {0, 4}, {5, 0}, {10, 4}, {10, 10}}, {{1, 9}, {1, 4}, {5, 0}, {9, 4}, {9, 10}}},
      {1, {{1, 0}, {6, 0}, {10, 5}, {6, 10}, {0, 10}}, {{1, 1}, {6, 1}, {10, 5}, {6, 9}, {0, 9}}},
      {2, {{10, 1}, {10, 6}, {5, 10}, {0, 6}, {0, 0}}, {{9, 1}, {9, 6}, {5, 10}, {1, 6}, {1, 0}}},
      {3, {{9, 10}, {4, 10}, {0, 5}, {4, 0}, {10, 0}}, {{9, 9}, {4, 9}, {0, 5}, {4, 1}, {10, 1}}},
  };
  for (const auto& row : rows) {
    const std::vector<CPointList> steps = Pentagon3DSteps(rc, 40, row.d, &n);
    ASSERT_EQ(7u, steps.size()) << row.d;  // i = 0 .. 10/2 + 1
    EXPECT_EQ(10, n);
    EXPECT_EQ(PairsOf(steps[0]), row.first) << row.d;
    EXPECT_EQ(PairsOf(steps[1]), row.second) << row.d;
  }
  // The last step goes one past the middle, so the sides have crossed: the left one is at x = 6
  // and the right one at x = 4.
  EXPECT_EQ(PairsOf(Pentagon3DSteps(rc, 40, 0, &n)[6]),
            (std::vector<std::pair<int, int>>{{6, 9}, {6, 4}, {5, 0}, {4, 4}, {4, 10}}));
  // A direction outside 0 to 3 gives an empty list, so a caller may loop over the result without
  // checking the direction first.
  EXPECT_TRUE(Pentagon3DSteps(rc, 40, 4, &n).empty());
}

// The surface must stay declared before the dc: members are initialised in declaration order, and
// the dc is built on the surface's address.
struct PipeCanvas {
  CSurface surface{24, 16, 0x00FFFFFF};
  CDC dc{&surface};
};

// A shaded pipe takes its edge colour from the pen and its axis colour from the brush.
void PipeColours(CDrawPipe& pipe, COLORREF edge, COLORREF centre) {
  pipe.m_logPen.lopnColor = edge;
  pipe.m_logBrush.lbColor = centre;
}

// With equal colours each channel step is 0, so the bands can't be told apart and the grey column
// is the one thing that differs inside the rectangle.
TEST(PipeCache, EqualColoursGiveOneFlatColourWithTheGreyEdge) {
  PipeCanvas c;
  CDrawPipe1 pipe;
  pipe.m_rcPos = CRect(2, 2, 12, 8);
  PipeColours(pipe, RGB(10, 20, 30), RGB(10, 20, 30));
  pipe.Draw(&c.dc, nullptr);
  for (int y = 2; y < 8; ++y) {
    for (int x = 2; x < 11; ++x) EXPECT_EQ(RGB(10, 20, 30), c.surface.GetPixel(x, y)) << x << "," << y;
    // Bands drawn without a pen leave the last column of the under-fill.
    EXPECT_EQ(RGB(96, 96, 96), c.surface.GetPixel(11, y));
  }
  // The rectangle's right and bottom are exclusive: x = 12 and y = 8 stay untouched, although the
  // bands themselves reach a pixel beyond the ends.
  EXPECT_EQ(kWhite, c.surface.GetPixel(12, 4));
  EXPECT_EQ(kWhite, c.surface.GetPixel(4, 8));
}

TEST(PipeCache, CachedPictureEqualsTheDirectPainting) {
  PipeCanvas cached, direct;
  direct.dc.SetPrinting(true);
  for (std::int32_t orientation : {0, 1}) {
    // Fresh pipes for each orientation, so that neither starts with a picture cached for the other
    // one.
    CDrawPipe2 a, b;
    for (CDrawPipe* p : {static_cast<CDrawPipe*>(&a), static_cast<CDrawPipe*>(&b)}) {
      p->m_rcPos = CRect(3, 2, 19, 13);
      p->m_nOrientation = orientation;
      PipeColours(*p, RGB(0, 40, 200), RGB(250, 200, 20));
    }
    a.Draw(&cached.dc, nullptr);
    b.Draw(&direct.dc, nullptr);
    // These two checks prove that the pictures came by different paths. Without them the pixel
    // comparison could pass with both pipes painted directly.
    EXPECT_EQ(1, a.m_bCacheValid);
    EXPECT_EQ(0, b.m_bCacheValid);
    for (int y = 2; y < 13; ++y)
      for (int x = 3; x < 19; ++x)
        ASSERT_EQ(direct.surface.GetPixel(x, y), cached.surface.GetPixel(x, y)) << orientation << " " << x << "," << y;
    // The edge shows E and the axis (about) C.
    EXPECT_EQ(RGB(0, 40, 200), cached.surface.GetPixel(orientation ? 8 : 3, orientation ? 2 : 6));
  }
}

// The cache is keyed by size and colours, not by position. A blue pixel planted in the cached
// picture tells a copy from a repaint: it reaches the canvas on a copy and is gone after a
// repaint.
TEST(PipeCache, RendersOnceUntilSizeOrColourChanges) {
  CDrawPipe1 pipe;
  pipe.m_rcPos = CRect(2, 2, 12, 8);
  PipeColours(pipe, RGB(0, 0, 0), RGB(200, 200, 200));
  PipeCanvas first;
  pipe.Draw(&first.dc, nullptr);
  ASSERT_EQ(1, pipe.m_bCacheValid);
  ASSERT_NE(nullptr, pipe.m_bmpCache.GetSurface());
  // Mark the cache: an unchanged pipe only copies it.
  pipe.m_bmpCache.GetSurface()->SetPixel(0, 0, kBlue);
  PipeCanvas second;
  pipe.Draw(&second.dc, nullptr);
  // Pixel (0, 0) of the cached picture lands on the rectangle's top left corner, here (2, 2).
  EXPECT_EQ(kBlue, second.surface.GetPixel(2, 2));
  // A colour change repaints it.
  pipe.m_logBrush.lbColor = RGB(200, 0, 0);
  PipeCanvas third;
  pipe.Draw(&third.dc, nullptr);
  EXPECT_EQ(RGB(0, 0, 0), third.surface.GetPixel(2, 2));
  EXPECT_EQ(RGB(200, 0, 0), pipe.m_crCacheBrush);
  // So does a size change, moving alone does not.
  pipe.m_bmpCache.GetSurface()->SetPixel(0, 0, kBlue);
  // Still 10 x 6, so the planted pixel must turn up at the new corner (4, 4).
  pipe.m_rcPos = CRect(4, 4, 14, 10);
  PipeCanvas moved;
  pipe.Draw(&moved.dc, nullptr);
  EXPECT_EQ(kBlue, moved.surface.GetPixel(4, 4));
  // The width grows from 10 to 12 while corner and colours stay, which leaves size as the sole
  // reason to repaint.
  pipe.m_rcPos = CRect(4, 4, 16, 10);
  PipeCanvas resized;
  pipe.Draw(&resized.dc, nullptr);
  EXPECT_EQ(RGB(0, 0, 0), resized.surface.GetPixel(4, 4));
  EXPECT_EQ(12, pipe.m_nCacheWidth);
  EXPECT_EQ(12, pipe.m_bmpCache.GetSize().cx);
  EXPECT_EQ(6, pipe.m_bmpCache.GetSize().cy);
}

TEST(PipeCache, PrintingNeverUsesTheCache) {
  PipeCanvas c;
  c.dc.SetPrinting(true);
  CDrawPipe1 pipe;
  pipe.m_rcPos = CRect(2, 2, 12, 8);
  PipeColours(pipe, RGB(0, 0, 0), RGB(200, 200, 200));
  pipe.Draw(&c.dc, nullptr);
  // The second call checks that the first one left nothing behind that a later print could pick
  // up.
  pipe.Draw(&c.dc, nullptr);
  EXPECT_EQ(0, pipe.m_bCacheValid);
  EXPECT_EQ(nullptr, pipe.m_bmpCache.GetSurface());
  EXPECT_EQ(RGB(0, 0, 0), c.surface.GetPixel(2, 4));
}

TEST(PipeCache, ARectangleLargerThanThePictureIsPaintedDirectly) {
  PipeCanvas c;
  CDrawPipe1 pipe;
  pipe.m_rcPos = CRect(2, 2, 2000000, 8);
  // Orientation 1 ramps over the height of 6 and so needs four bands. Orientation 0 would ramp
  // over the width of almost two million, a size for which no bands are made.
  pipe.m_nOrientation = 1;
  PipeColours(pipe, RGB(0, 0, 0), RGB(200, 200, 200));
  pipe.Draw(&c.dc, nullptr);
  EXPECT_EQ(0, pipe.m_bCacheValid);
  EXPECT_EQ(nullptr, pipe.m_bmpCache.GetSurface());
  EXPECT_EQ(RGB(0, 0, 0), c.surface.GetPixel(10, 2));
  // An inverted rectangle gets no cache either.
  CDrawPipe1 inverted;
  inverted.m_rcPos = CRect(12, 8, 2, 2);
  PipeColours(inverted, RGB(0, 0, 0), RGB(200, 200, 200));
  inverted.Draw(&c.dc, nullptr);
  EXPECT_EQ(0, inverted.m_bCacheValid);
}

// Draws an elbow in (10, 10, 30, 30) on a white 40 x 40 picture; answers the
// painted pixels and, in *right, those right of column 16.
int DrawElbow(std::int32_t armHeight, std::int32_t armWidth, int* right) {
  CSurface s(40, 40, 0x00FFFFFF);
  CDC dc(&s);
  CDrawPipe3 elbow;
  elbow.m_rcPos = CRect(10, 10, 30, 30);
  elbow.m_nArmHeight = armHeight;
  elbow.m_nArmWidth = armWidth;
  elbow.m_logPen.lopnColor = kBlack;
  elbow.m_logBrush.lbColor = kBlack;
  elbow.Draw(&dc, nullptr);
  int ink = 0;
  *right = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (s.GetPixel(x, y) != kWhite) {
        ++ink;
        // An upright arm 4 thick at the left edge ends before column 17, so ink further right can
        // come from the horizontal arm alone.
        if (x > 16) ++*right;
      }
  return ink;
}

TEST(ShadeDraw, ElbowWithoutHorizontalArmDrawsOnlyTheVerticalArm) {
  int right = 0;
  EXPECT_GT(DrawElbow(0, 4, &right), 0);
  EXPECT_EQ(0, right);
  EXPECT_GT(DrawElbow(4, 4, &right), 0);
  EXPECT_GT(right, 0);
  // Thicknesses no window has (corrupt input) draw nothing.
  EXPECT_EQ(0, DrawElbow(2000000000, 2000000000, &right));
}

TEST(ShadeDraw, BallAndRingPaintInTheRampColours) {
  CSurface s(30, 30, 0x00FFFFFF);
  CDC dc(&s);
  CDrawBall3D ball;
  ball.m_rcPos = CRect(0, 0, 20, 20);
  ball.m_logPen.lopnColor = RGB(0, 0, 100);
  ball.m_logBrush.lbColor = RGB(0, 0, 200);
  ball.Draw(&dc, nullptr);
  // Over 20 the blue step is 1000: the outer rings are 100 and 110 (the
  // second ring's two-pixel pen also reaches the top row), the middle
  // close to 200.
  const int edgeBlue = GetBValue(s.GetPixel(10, 0));
  EXPECT_TRUE(edgeBlue == 100 || edgeBlue == 110) << edgeBlue;
  // At 10 per ring, 180 is reached at ring 8 of 10, which leaves room for how the innermost rings
  // cover one another.
  EXPECT_GE(GetBValue(s.GetPixel(10, 9)), 180);
  EXPECT_EQ(0, GetRValue(s.GetPixel(10, 9)));
  CSurface r(30, 30, 0x00FFFFFF);
  CDC rdc(&r);
  CDrawCircle3D ring;
  ring.m_rcPos = CRect(0, 0, 20, 20);
  ring.m_nRingPermille = 200;
  ring.m_logPen.lopnColor = RGB(0, 0, 100);
  ring.m_logBrush.lbColor = RGB(0, 0, 200);
  ring.Draw(&rdc, nullptr);
  // dy = 4: the steps are 100, 150 and 200 in blue.
  const int ringBlue = GetBValue(r.GetPixel(10, 0));
  EXPECT_TRUE(ringBlue == 100 || ringBlue == 150) << ringBlue;
  EXPECT_EQ(kWhite, r.GetPixel(10, 10));  // the hole stays unpainted
}

// The line runs along row 2 from x = 2 to x = 10. With width 3 the band fills rows 2 to 4, on one
// side of the line and not centred on it, and column 10 is left out. m_nPoints is set by hand
// together with the vector, as the two are separate fields.
TEST(ShadeDraw, PipelineOfOnePointDrawsNothingAndTwoPointsABandBelow) {
  CSurface s(16, 10, 0x00FFFFFF);
  CDC dc(&s);
  CDrawGuan g;
  g.m_bUseBrush = 1;
  g.m_logBrush.lbColor = kRed;
  g.m_nWidth = 3;
  g.m_pPoints = {POINT{2, 2}};
  g.m_nPoints = 1;
  g.Draw(&dc, nullptr);
  EXPECT_EQ(kWhite, s.GetPixel(2, 2));
  g.m_pPoints = {POINT{2, 2}, POINT{10, 2}};
  g.m_nPoints = 2;
  g.Draw(&dc, nullptr);
  EXPECT_EQ(Rows(s, 0, 0, 12, 6), (std::vector<std::string>{"............", "............", "..rrrrrrrr..",
                                                             "..rrrrrrrr..", "..rrrrrrrr..", "............"}));
}

}  // namespace

namespace {

// Thicknesses and rectangles no window has (corrupt input) give no steps
// instead of millions of them.
TEST(ShadeGeometry, CorruptSizesGiveNoSteps) {
  std::int32_t n = 0;
  EXPECT_TRUE(ElbowHorizontalStrips(CRect(0, 0, 10, 10), 0, 2000000000, 4).empty());
  EXPECT_TRUE(ElbowVerticalStrips(CRect(0, 0, 10, 10), 0, 4, 2000000000).empty());
  EXPECT_TRUE(BallRings(CRect(0, 0, 2000000000, 10), &n).empty());
  // The width would be 4000000000, more than a signed 32-bit value can hold, so a plain right
  // minus left is not enough to judge the size.
  EXPECT_TRUE(PipeBands(CRect(-2000000000, 0, 2000000000, 10), 0, &n).empty());
  EXPECT_TRUE(RingSteps(CRect(0, 0, 2000000000, 10), 1000, &n).empty());
  EXPECT_TRUE(Pentagon3DSteps(CRect(0, 0, 2000000000, 10), 50, 0, &n).empty());
  // The largest sizes a window has still shade.
  EXPECT_EQ(513u, PipeBands(CRect(0, 0, 1024, 10), 0, &n).size());
}

}  // namespace
