// Lines of 1-pixel pens without a dash pattern under a clip of one rectangle
// are painted straight into the surface; under any other clip they go
// through the row spans. Both ways must paint the same pixels in the same
// order, whatever the raster operation: each case draws under a rectangle
// and under that rectangle plus one far pixel (which takes the span way)
// and compares the pictures everywhere but at that pixel.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"

using namespace dctest;

namespace {

constexpr int kW = 80;
constexpr int kH = 60;
// The clip of both pictures, and the pixel only the second one adds.
constexpr RECT kClip{5, 4, 71, 53};
constexpr POINT kExtra{kW - 1, kH - 1};

// A path that leaves the clip on every side, crosses and retraces itself,
// stands still and jumps far beyond the coordinate range of the surface.
std::vector<POINT> TestPath() {
  std::vector<POINT> path;
  unsigned v = 777u;
  for (int i = 0; i < 60; ++i) {
    v = v * 1103515245u + 12345u;
    const int x = static_cast<int>((v >> 8) % (kW + 60)) - 30;
    const int y = static_cast<int>((v >> 20) % (kH + 40)) - 20;
    path.push_back(POINT{x, y});
    if (i % 9 == 4) path.push_back(POINT{x, y});
    if (i % 13 == 6) path.push_back(path[path.size() - 3]);
  }
  path.push_back(POINT{-1000000, 30});
  path.push_back(POINT{1000000, 31});
  path.push_back(POINT{40, -2000000});
  path.push_back(POINT{41, 2000000});
  path.push_back(POINT{20, 20});
  return path;
}

struct ThinCase {
  const char* name;
  int rop;
  int style;
  int width;
};

class DcThinLineTest : public ::testing::TestWithParam<ThinCase> {
protected:
  // Draws with `draw` under the plain clip and under the clip with the extra
  // pixel, on the same noisy background, and expects the same pictures.
  void ExpectSameAsSpanPath(const std::function<void(CDC&)>& draw) {
    CSurface direct(kW, kH);
    CSurface spans(kW, kH);
    FillNoise(direct);
    FillNoise(spans);
    CSurface background(kW, kH);
    FillNoise(background);
    CRgn rect;
    rect.CreateRectRgnIndirect(&kClip);
    CRgn extra;
    extra.CreateRectRgn(kExtra.x, kExtra.y, kExtra.x + 1, kExtra.y + 1);
    CRgn both;
    both.CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(COMPLEXREGION, both.CombineRgn(&rect, &extra, RGN_OR));
    CDC a(&direct);
    CDC b(&spans);
    a.SelectClipRgn(&rect);
    b.SelectClipRgn(&both);
    for (CDC* dc : {&a, &b}) {
      dc->SetROP2(GetParam().rop);
      dc->SetBkColor(RGB(10, 200, 30));
      draw(*dc);
    }
    int changed = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (x == kExtra.x && y == kExtra.y) continue;
        ASSERT_EQ(spans.GetPixel(x, y), direct.GetPixel(x, y)) << "at " << x << "," << y;
        const bool inside = x >= kClip.left && x < kClip.right && y >= kClip.top && y < kClip.bottom;
        if (!inside) {
          ASSERT_EQ(background.GetPixel(x, y), direct.GetPixel(x, y)) << "outside at " << x << "," << y;
        }
        changed += direct.GetPixel(x, y) != background.GetPixel(x, y) ? 1 : 0;
      }
    }
    EXPECT_GT(changed, 200);
  }
};

TEST_P(DcThinLineTest, PolylinePaintsWhatTheSpanPathPaints) {
  const std::vector<POINT> path = TestPath();
  ExpectSameAsSpanPath([&](CDC& dc) {
    CPen pen(GetParam().style, GetParam().width, RGB(200, 40, 90));
    dc.SelectObject(&pen);
    dc.SetViewportOrg(3, -2);
    dc.Polyline(path.data(), static_cast<int>(path.size()));
    dc.SetViewportOrg(0, 0);
    dc.Polyline(path.data(), static_cast<int>(path.size()));
  });
}

TEST_P(DcThinLineTest, LineToChainPaintsWhatTheSpanPathPaintsAndKeepsTheDashPhase) {
  const std::vector<POINT> path = TestPath();
  ExpectSameAsSpanPath([&](CDC& dc) {
    CPen pen(GetParam().style, GetParam().width, RGB(20, 90, 250));
    CPen dashed;
    dashed.CreatePen(PS_DASHDOT, 1, RGB(250, 250, 0));
    dc.SelectObject(&pen);
    dc.MoveTo(path[0]);
    for (std::size_t i = 1; i < path.size(); ++i) {
      // The dashes after a run of solid lines go on from where they ended.
      if (i % 7 == 0) dc.SelectObject(&dashed);
      if (i % 7 == 3) dc.SelectObject(&pen);
      dc.LineTo(path[i]);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(PensAndRops, DcThinLineTest,
                         ::testing::Values(ThinCase{"CopySolid", R2_COPYPEN, PS_SOLID, 0},
                                           ThinCase{"CopySolidOne", R2_COPYPEN, PS_SOLID, 1},
                                           ThinCase{"XorSolid", R2_XORPEN, PS_SOLID, 1},
                                           ThinCase{"NotXorInsideFrame", R2_NOTXORPEN, PS_INSIDEFRAME, 1},
                                           ThinCase{"Not", R2_NOT, PS_SOLID, 0},
                                           ThinCase{"MergeWide", R2_MERGEPEN, PS_SOLID, 3},
                                           ThinCase{"CopyDotted", R2_COPYPEN, PS_DOT, 1}),
                         [](const ::testing::TestParamInfo<ThinCase>& info) { return info.param.name; });

}  // namespace
