// Shapes under a clip region of many bands paint exactly the pixels of the
// same shape drawn unclipped that lie in the region, whatever the order in
// which their rows are painted; hatches follow the brush origin on every
// column of long rows.
#include <gtest/gtest.h>

#include <functional>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"

using namespace dctest;

namespace {

constexpr int kW = 90;
constexpr int kH = 70;

// A region of many bands: the picture without an ellipse and two bars, one
// of which splits rows into three pieces.
void MakeClip(CRgn& clip) {
  clip.CreateRectRgn(2, 1, kW - 3, kH - 2);
  CRgn cut;
  cut.CreateEllipticRgn(20, 15, 60, 45);
  clip.CombineRgn(&clip, &cut, RGN_DIFF);
  CRgn bar;
  bar.CreateRectRgn(70, 0, 74, kH);
  clip.CombineRgn(&clip, &bar, RGN_DIFF);
  CRgn flat;
  flat.CreateRectRgn(0, 50, kW, 53);
  clip.CombineRgn(&clip, &flat, RGN_DIFF);
}

void ExpectClippedLikeUnclipped(const std::function<void(CDC&)>& draw) {
  CRgn clip;
  MakeClip(clip);
  CSurface clipped(kW, kH, 0x00FFFFFF);
  CSurface unclipped(kW, kH, 0x00FFFFFF);
  CDC a(&clipped);
  CDC b(&unclipped);
  a.SelectClipRgn(&clip);
  draw(a);
  draw(b);
  int painted = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const COLORREF want = clip.PtInRegion(x, y) ? unclipped.GetPixel(x, y) : kWhite;
      ASSERT_EQ(clipped.GetPixel(x, y), want) << "at " << x << "," << y;
      if (want != kWhite) ++painted;
    }
  }
  EXPECT_GT(painted, 200);  // the shape reaches into the region
}

TEST(DcClippedSpanTest, WidePolylineRunningUpAndDown) {
  ExpectClippedLikeUnclipped([](CDC& dc) {
    CPen pen(PS_SOLID, 5, kBlue);
    dc.SelectObject(&pen);
    const POINT zigzag[6] = {{3, 66}, {25, 4}, {45, 64}, {62, 2}, {80, 60}, {86, 10}};
    dc.Polyline(zigzag, 6);
  });
}

TEST(DcClippedSpanTest, StarPolygonWithDashedOutline) {
  ExpectClippedLikeUnclipped([](CDC& dc) {
    CPen pen(PS_DASH, 1, kBlack);
    CBrush brush(kRed);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kGreen);
    const POINT star[5] = {{45, 2}, {72, 66}, {5, 24}, {86, 24}, {16, 66}};
    dc.Polygon(star, 5);
  });
}

TEST(DcClippedSpanTest, EllipseAndRoundedBoxWithHatches) {
  ExpectClippedLikeUnclipped([](CDC& dc) {
    CPen wide(PS_SOLID, 3, kBlack);
    CBrush hatch(HS_DIAGCROSS, kBlue);
    dc.SetBrushOrg(3, 5);
    dc.SelectObject(&wide);
    dc.SelectObject(&hatch);
    dc.Ellipse(4, 3, 86, 66);
    CPen thin(PS_SOLID, 1, kRed);
    dc.SelectObject(&thin);
    dc.SetBkMode(TRANSPARENT);
    dc.RoundRect(10, 8, 80, 60, 22, 14);
  });
}

// Every pixel of a long hatched row against the hatch's rule, for a brush
// origin that is not a multiple of the cell and rows that start anywhere.
struct HatchRule {
  int hatch;
  bool (*line)(int cx, int cy);  // cell column and row from the brush origin
};

class HatchRowTest : public ::testing::TestWithParam<HatchRule> {};

TEST_P(HatchRowTest, EveryColumnFollowsTheBrushOrigin) {
  const HatchRule rule = GetParam();
  for (const bool opaque : {false, true}) {
    CSurface s(kW, 12, 0x00FFFFFF);
    CDC dc(&s);
    dc.SetBkMode(opaque ? OPAQUE : TRANSPARENT);
    dc.SetBkColor(kGreen);
    dc.SetBrushOrg(-13, 6);
    CBrush brush(rule.hatch, kBlue);
    for (int y = 0; y < 12; ++y) {
      const RECT row{y % 5, y, kW - y % 3, y + 1};
      dc.FillRect(&row, &brush);
    }
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < kW; ++x) {
        COLORREF want = kWhite;
        if (x >= y % 5 && x < kW - y % 3) {
          if (rule.line(((x + 13) % 8 + 8) % 8, ((y - 6) % 8 + 8) % 8)) {
            want = kBlue;
          } else if (opaque) {
            want = kGreen;
          }
        }
        ASSERT_EQ(s.GetPixel(x, y), want) << "hatch " << rule.hatch << " opaque " << opaque << " at " << x << ","
                                          << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hatches, HatchRowTest,
    ::testing::Values(HatchRule{HS_HORIZONTAL, [](int, int cy) { return cy == 0; }},
                      HatchRule{HS_VERTICAL, [](int cx, int) { return cx == 0; }},
                      HatchRule{HS_FDIAGONAL, [](int cx, int cy) { return cx == cy; }},
                      HatchRule{HS_BDIAGONAL, [](int cx, int cy) { return cx == 7 - cy; }},
                      HatchRule{HS_CROSS, [](int cx, int cy) { return cx == 0 || cy == 0; }},
                      HatchRule{HS_DIAGCROSS, [](int cx, int cy) { return cx == cy || cx == 7 - cy; }}));

}  // namespace
