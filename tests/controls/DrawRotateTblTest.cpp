// The dial gauge: its stream tail, the refresh with the 1 % threshold, the
// reversed-range floor and the range expressions as one table, the sector
// XOR-ed twice, the needle polygon, the off-screen image built once per
// rectangle and the dial drawn directly when printing.
#include <cmath>

#include "ControlHarness.h"
#include "ControlFuzz.h"
#include "controls/DrawRotateTbl.h"

using namespace ctltest;

namespace {

constexpr COLORREF kSector = RGB(255, 0, 0);
constexpr COLORREF kNeedle = RGB(0, 0, 255);
constexpr COLORREF kLabel = RGB(0, 128, 0);

struct GaugeRecord {
  std::int32_t inset = 0, halfWidth = 4, style = 0, labelInterval = 0, n = 4, m = 1, majorLength = 6;
  float fixedMax = 7.0f, fixedMin = 3.0f;
  std::int32_t invert = 0;
  std::vector<BYTE> picture;
  CByteArray condition, value, maximum, minimum;
  CRect rc{0, 0, 100, 100};

  CTestBytes Record() const {
    CTestBytes t;
    t.Str("a").Str("b").Str("c").I32(static_cast<std::int32_t>(kNeedle)).I32(inset).I32(halfWidth).I32(0).I32(0);
    t.I32(0x000001).I32(0x000002).I32(static_cast<std::int32_t>(kLabel)).Raw(Font(10));
    t.I32(n).I32(m).I32(majorLength).I32(3).I32(1).I32(1).I32(labelInterval).I32(0).I32(style);
    t.I32(135).I32(135).F32(fixedMax).F32(fixedMin).Str("d").I32(invert);
    if (picture.empty())
      t.I32(0);
    else
      t.Raw(Picture(picture));
    t.Raw(Block(condition)).Raw(Block(value)).Raw(Block(maximum)).Raw(Block(minimum));
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.brushWord = 1;
    base.brush.color = kSector;
    return graphrec::Object(DRAW_CODE_ROTATETBL, base, t);
  }
};

class GaugeTest : public ControlRunTest {
protected:
  std::unique_ptr<CDrawRotateTbl> Load(const GaugeRecord& r) { return LoadAs<CDrawRotateTbl>(r.Record(), &doc); }
  OneViewDocument doc{&engine, &centre};
  FakeHost host{&run->context, &doc.run};
  FixedTestFont font;
};

TEST_F(GaugeTest, LoadsTheTailAndKeepsZeroToHundred) {
  GaugeRecord r;
  r.n = 0;
  r.m = 0;
  r.picture = SolidBmp(6, 4, RGB(1, 2, 3));
  auto g = Load(r);
  ASSERT_TRUE(g);
  EXPECT_EQ(0.0f, g->m_fMin);  // the fixed values of this form are not used
  EXPECT_EQ(100.0f, g->m_fMax);
  EXPECT_EQ(0.0f, g->m_fValue);
  EXPECT_EQ(1, g->m_scale.nMajor);
  EXPECT_EQ(1, g->m_scale.nMinor);
  EXPECT_EQ(LIST_REFRESH, g->m_nListFlags);
  EXPECT_EQ(0, g->m_bImageValid);
  EXPECT_EQ(kNeedle, g->m_crNeedle);
  EXPECT_EQ(6, g->m_picture.GetSize().cx);
  EXPECT_EQ(1, g->m_bVisible);
  r.condition = Constant(0.0f);
  auto hidden = Load(r);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(0, hidden->m_bVisible);
}

CByteArray Bad() {
  CByteArray code;
  code.SetSize(3);  // not a whole number of words: the evaluation fails
  return code;
}

TEST_F(GaugeTest, RefreshTable) {
  const float reversedFloor = 0.0f + (100.0f - 0.0f) / 360.0f;
  const struct {
    const char* name;
    CByteArray minimum, maximum, value;
    float start;
    std::int32_t answer;
    float value_, min_, max_;
  } rows[] = {
      {"taken", {}, {}, Constant(50.0f), 0.0f, 1, 50.0f, 0.0f, 100.0f},
      {"half a per cent is not", {}, {}, Constant(50.5f), 50.0f, 0, 50.0f, 0.0f, 100.0f},
      {"one and a half per cent is", {}, {}, Constant(51.5f), 50.0f, 1, 51.5f, 0.0f, 100.0f},
      {"beyond the maximum", {}, {}, Constant(150.0f), 0.0f, 1, 100.0f, 0.0f, 100.0f},
      {"below the minimum", {}, {}, Constant(-5.0f), 50.0f, 1, 0.0f, 0.0f, 100.0f},
      {"reversed floor", Constant(100.0f), Constant(0.0f), Constant(0.0f), 50.0f, 1, reversedFloor, 100.0f, 0.0f},
      {"reversed inside", Constant(100.0f), Constant(0.0f), Constant(60.0f), 50.0f, 1, 60.0f, 100.0f, 0.0f},
      {"range change alone", Constant(100.0f), Constant(0.0f), Constant(50.5f), 50.0f, 1, 50.0f, 100.0f, 0.0f},
      {"maximum equal to minimum", {}, Constant(0.0f), Constant(0.0f), 0.0f, 1, 0.0f, 0.0f, 1e-8f},
      {"minimum above the value", Constant(20.0f), {}, Constant(10.0f), 0.0f, 1, 20.0f, 20.0f, 100.0f},
      {"unchanged range", Constant(0.0f), Constant(100.0f), Constant(0.5f), 0.0f, 0, 0.0f, 0.0f, 100.0f},
      {"failed value", {}, {}, Bad(), 50.0f, 0, 50.0f, 0.0f, 100.0f},
      {"failed range", Bad(), Bad(), Constant(60.0f), 50.0f, 1, 60.0f, 0.0f, 100.0f},
  };
  for (const auto& row : rows) {
    GaugeRecord r;
    r.minimum = row.minimum;
    r.maximum = row.maximum;
    r.value = row.value;
    auto g = Load(r);
    ASSERT_TRUE(g) << row.name;
    g->m_fValue = row.start;
    EXPECT_EQ(row.answer, g->Update(nullptr, kReasonRefresh)) << row.name;
    EXPECT_EQ(row.value_, g->m_fValue) << row.name;
    EXPECT_EQ(row.min_, g->m_fMin) << row.name;
    EXPECT_EQ(row.max_, g->m_fMax) << row.name;
  }
}

TEST_F(GaugeTest, OnlyTheRefreshOfAVisibleGaugeEvaluates) {
  GaugeRecord r;
  r.value = ReadsFloat(f);
  r.condition = ReadsFloat(g);
  auto gauge = Load(r);
  ASSERT_TRUE(gauge);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 40.0f));
  EXPECT_EQ(0, gauge->Update(nullptr, kReasonRefresh));  // hidden
  EXPECT_EQ(0.0f, gauge->m_fValue);
  ASSERT_EQ(0u, centre.SetFloatValue(g, 1.0f));
  EXPECT_EQ(1, gauge->Update(nullptr, kReasonRefresh));  // shown
  EXPECT_EQ(0.0f, gauge->m_fValue);
  EXPECT_EQ(0, gauge->Update(nullptr, kReasonClick));
  EXPECT_EQ(1, gauge->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(40.0f, gauge->m_fValue);
}

TEST_F(GaugeTest, TheSectorDrawnTwiceRestoresThePicture) {
  auto g = Load(GaugeRecord());
  ASSERT_TRUE(g);
  g->m_fValue = 50.0f;  // half way: straight up
  CSurface surface(100, 100, 0xFFFFFF);
  CDC dc(&surface);
  for (int y = 0; y < 100; y += 7) dc.FillSolidRect(0, y, 100, 3, RGB(10, 200, 30));
  CSurface before = surface;
  const CRect a(0, 0, 100, 100);
  float share = 0.0f;
  const float theta = g->ValueAngle(&share);
  EXPECT_EQ(0.5f, share);
  g->DrawSector(&dc, a, theta, share);
  // Swept: from the lower left clockwise to the top, so the left side.
  EXPECT_EQ(RGB(255, 255, 255) ^ kSector, dc.GetPixel(20, 52));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(80, 52));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(50, 90));  // the opening at the bottom
  EXPECT_EQ(R2_COPYPEN, dc.GetROP2());
  g->DrawSector(&dc, a, theta, share);
  int differing = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (surface.GetPixel(x, y) != before.GetPixel(x, y)) ++differing;
  EXPECT_EQ(0, differing);
}

TEST_F(GaugeTest, TheSectorOfAReversedRangeRunsFromTheValueToTheEnd) {
  GaugeRecord r;
  auto g = Load(r);
  ASSERT_TRUE(g);
  g->m_fMin = 100.0f;
  g->m_fMax = 0.0f;
  g->m_fValue = 50.0f;
  CSurface surface(100, 100, 0xFFFFFF);
  CDC dc(&surface);
  float share = 0.0f;
  const float theta = g->ValueAngle(&share);
  g->DrawSector(&dc, CRect(0, 0, 100, 100), theta, share);
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(20, 52));
  EXPECT_EQ(RGB(255, 255, 255) ^ kSector, dc.GetPixel(80, 52));
}

TEST_F(GaugeTest, TheNeedleIsAKite) {
  GaugeRecord r;
  r.inset = 5;
  r.halfWidth = 6;
  auto g = Load(r);
  ASSERT_TRUE(g);
  for (const CRect& a : {CRect(0, 0, 100, 100), CRect(0, 0, 60, 120), CRect(20, 10, 140, 70)}) {
    for (float v : {0.0f, 30.0f, 50.0f, 100.0f, 130.0f}) {
      g->m_fValue = v;
      const float share = v > 100.0f ? 1.0f : v / 100.0f;
      const float t = g->m_scale.fStart + (g->m_scale.fEnd - g->m_scale.fStart) * share;
      const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2, rx = a.Width() / 2, ry = a.Height() / 2;
      const float c = cosf(t), s = sinf(t), w = 6.0f;
      int pa = 0, pb = 0;
      if (ry >= rx) {
        pa = static_cast<int>(static_cast<float>(rx) * c / static_cast<float>(ry) * w);
        pb = static_cast<int>(w * s);
      } else {
        pa = static_cast<int>(w * c);
        pb = static_cast<int>(static_cast<float>(ry) * s / static_cast<float>(rx) * w);
      }
      POINT got[4];
      g->NeedlePolygon(a, got);
      EXPECT_EQ(POINT({cx + static_cast<int>((rx - 5) * c), cy - static_cast<int>((ry - 5) * s)}), got[0]) << v;
      EXPECT_EQ(POINT({cx - pb, cy - pa}), got[1]) << v;
      EXPECT_EQ(POINT({cx - 2 * pa, cy + 2 * pb}), got[2]) << v;
      EXPECT_EQ(POINT({cx + pb, cy + pa}), got[3]) << v;
    }
  }
  // Straight up on a round area: the tip at the top, the tail below the centre.
  g->m_fValue = 50.0f;
  POINT up[4];
  g->NeedlePolygon(CRect(0, 0, 100, 100), up);
  EXPECT_EQ(POINT({50, 5}), up[0]);
  EXPECT_EQ(POINT({44, 50}), up[1]);
  EXPECT_EQ(POINT({50, 62}), up[2]);
  EXPECT_EQ(POINT({56, 50}), up[3]);
}

TEST_F(GaugeTest, StyleZeroWithoutAPictureDrawsOnlySectorAndNeedle) {
  auto g = Load(GaugeRecord());
  ASSERT_TRUE(g);
  g->m_fValue = 50.0f;
  CSurface surface(100, 100, 0xFFFFFF);
  CDC dc(&surface);
  g->Draw(&dc, nullptr);
  EXPECT_EQ(0, g->m_nImageBuilds);
  EXPECT_EQ(kNeedle, dc.GetPixel(50, 20));
  EXPECT_EQ(RGB(255, 255, 255) ^ kSector, dc.GetPixel(20, 52));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(80, 52));
  EXPECT_TRUE(font.calls.empty());
}

TEST_F(GaugeTest, TheImageIsBuiltOncePerRectangle) {
  GaugeRecord r;
  r.style = 2;
  r.labelInterval = 1;
  auto g = Load(r);
  ASSERT_TRUE(g);
  CSurface surface(300, 200, 0xFFFFFF);
  CDC dc(&surface);
  g->Draw(&dc, nullptr);
  g->Draw(&dc, nullptr);
  EXPECT_EQ(1, g->m_nImageBuilds);
  EXPECT_EQ(5u, font.calls.size());  // the labels went into the image once
  // The pointer area is what the scale left, centred: 6 for the ticks and 17
  // for the labels (boxes 16 wide for texts of 15) on each side.
  EXPECT_TRUE(RectIs(g->m_rcPointer, CRect(23, 23, 77, 77)));
  g->m_rcPos.OffsetRect(150, 20);
  g->Draw(&dc, nullptr);
  g->Draw(&dc, nullptr);
  EXPECT_EQ(2, g->m_nImageBuilds);
  EXPECT_TRUE(RectIs(g->m_rcPointer, CRect(173, 43, 227, 97)));
  // The copied image shows the labels at the new place: "0" at the lower left.
  const CRect& zero = font.calls[5].rect;
  EXPECT_EQ(kLabel, dc.GetPixel((zero.left + zero.right) / 2 + 150, zero.top + 20 + 5));
  EXPECT_TRUE(RectIs(font.calls[5].rect, font.calls[0].rect));  // drawn at the image's own origin
}

TEST_F(GaugeTest, AScaleLargerThanTheDialLeavesThePointerInTheMiddle) {
  // Tick lengths of a damaged record: the scale takes more than the whole
  // rectangle, or (negative) grows it; nothing wraps.
  const struct {
    std::int32_t length;
    CRect pointer;
  } cases[] = {{1 << 30, CRect(50, 50, 50, 50)},
               {INT32_MAX, CRect(50, 50, 50, 50)},
               {INT32_MIN, CRect(0, 0, 100, 100)},
               {-1000, CRect(0, 0, 100, 100)}};
  for (const auto& c : cases) {
    GaugeRecord r;
    r.style = 2;
    r.labelInterval = 1;
    r.majorLength = c.length;
    auto g = Load(r);
    ASSERT_TRUE(g) << c.length;
    CSurface surface(300, 200, 0xFFFFFF);
    CDC dc(&surface);
    g->Draw(&dc, nullptr);
    EXPECT_EQ(1, g->m_nImageBuilds) << c.length;
    EXPECT_TRUE(RectIs(g->m_rcPointer, c.pointer)) << c.length;
  }
}

TEST_F(GaugeTest, PrintingDrawsTheScaleDirectly) {
  GaugeRecord r;
  r.style = 1;
  r.labelInterval = 2;
  r.rc = CRect(40, 30, 140, 130);
  auto g = Load(r);
  ASSERT_TRUE(g);
  CSurface surface(200, 200, 0xFFFFFF);
  CDC dc(&surface);
  dc.SetPrinting(true);
  g->Draw(&dc, nullptr);
  // Three labels into the image and three more directly on the printer at
  // the gauge's place.
  ASSERT_EQ(6u, font.calls.size());
  for (int k = 0; k < 3; ++k) {
    CRect moved = font.calls[k].rect;
    moved.OffsetRect(40, 30);
    EXPECT_TRUE(RectIs(font.calls[3 + k].rect, moved)) << k;
  }
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST(GaugeFuzz, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("gauge", GaugeRecord().Record(), 0x5EED020Au);
}

}  // namespace
