// The real-time curve's drawing on a memory surface with the fixed test
// font (each character a cell |height| / 2 wide and |height| high): the
// value-label column, the grid anchored at a scrolled origin, a pen's
// polyline, the bottom labels of every label format and the plot filling
// the object when both label kinds are hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curves/RtCurveTestSupport.h"
#include "gdi/TextDraw.h"

namespace {

using ctltest::BoxOf;
using ctltest::RectIs;
using rtcurve::PicRecord;

constexpr int kW = 240, kH = 140;

class PicDrawTest : public rtcurve::PicRunTest {
protected:
  PicDrawTest() : surface(kW, kH), dc(&surface) {}
  void Paint(CDrawPic& pic) {
    font.calls.clear();
    dc.FillSolidRect(0, 0, kW, kH, 0x808080);
    pic.Draw(&dc, nullptr);
  }
  // The texts drawn in boxes whose top is at y.
  std::vector<std::string> TextsAt(std::int32_t top) const {
    std::vector<std::string> out;
    for (const auto& c : font.calls)
      if (c.rect.top == top) out.push_back(c.text);
    return out;
  }
  PicRecord Plain() {
    PicRecord r;
    r.hideXLabels = 1;
    r.hideYLabels = 1;
    r.penCode[0] = ReadsFloat(f);
    return r;
  }

  ctltest::FixedTestFont font;
  CSurface surface;
  CDC dc;
};

TEST_F(PicDrawTest, TheValueLabelsStandRightAlignedInTheirColumnAtEveryMajorDivision) {
  PicRecord r;
  r.yFontHeight = 10;  // cells 5 x 10
  r.xFontHeight = 10;
  auto pic = Load(r);
  Paint(*pic);
  // "10000" is the wider label: 25 + 6; the band is 10 + 2 high.
  EXPECT_EQ(pic->m_nYLabelWidth, 31);
  EXPECT_EQ(pic->m_nXLabelHeight, 12);
  EXPECT_TRUE(RectIs(pic->m_rcPlot, CRect(31, 0, 200, 88)));
  std::vector<std::string> texts;
  std::vector<CRect> boxes;
  for (const auto& c : font.calls) {
    if (c.rect.left != 0) continue;
    texts.push_back(c.text);
    boxes.push_back(c.rect);
    EXPECT_EQ(c.color, 0x0000FFu);
    EXPECT_NE(c.format & DT_RIGHT, 0u);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"10000", "7500", "5000", "2500", "0"}));
  ASSERT_EQ(boxes.size(), 5u);
  // Column 0..27 over 88 rows: tops 0, 22 - 5, 44 - 5, 66 - 5 and 88 - 5.
  const std::int32_t tops[] = {0, 17, 39, 61, 83};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(RectIs(boxes[static_cast<size_t>(i)], CRect(0, tops[i], 27, tops[i] + 10)));
  // The last label's cells end at the column's right edge.
  EXPECT_EQ(dc.GetPixel(25, 85), 0x0000FFu);
  EXPECT_EQ(dc.GetPixel(26, 85), 0x808080u);
}

TEST_F(PicDrawTest, LabelStepsDecimalsAndTinyValuesShapeTheColumn) {
  PicRecord r;
  r.yDecimals = 1;
  r.yLabelStep = 2;
  r.yMaxCode = Constant(1.0f);
  r.yMinCode = Constant(-1.0f);
  auto pic = Load(r);
  pic->Update(nullptr, 0);
  Paint(*pic);
  std::vector<std::string> texts;
  for (const auto& c : font.calls)
    if (c.rect.left == 0) texts.push_back(c.text);
  // i = 0, 2, 4 of four divisions; the middle value 0 (not -0.0).
  EXPECT_EQ(texts, (std::vector<std::string>{"1.0", "0.0", "-1.0"}));
  EXPECT_EQ(pic->m_nYLabelWidth, 4 * 5 + 6);
}

TEST_F(PicDrawTest, DivisionCountsBeyondThePixelRowsDrawNoLinesOrLabelsInsteadOfStalling) {
  PicRecord r;
  r.yMajor = 50000000;
  r.yMinor = 40;
  auto pic = Load(r);
  Paint(*pic);
  for (const auto& c : font.calls) EXPECT_NE(c.rect.left, 0) << c.text;
  EXPECT_EQ(dc.GetPixel(100, 40), 0xFFFFFFu);
}

TEST_F(PicDrawTest, TheVerticalGridIsAnchoredAtTheOriginAndScrollsWithTheScale) {
  PicRecord r = Plain();
  r.yMajor = 4;
  r.yMinor = 2;
  auto pic = Load(r);
  pic->m_fScale = 1.1f;  // x0 = trunc(200 - 220) = -20: lines every 50 from there
  Paint(*pic);
  EXPECT_TRUE(RectIs(pic->m_rcPlot, CRect(0, 0, 200, 100)));
  for (int x : {30, 80, 130, 180}) {
    EXPECT_EQ(dc.GetPixel(x, 5), r.xMajorPen.color) << x;
    EXPECT_EQ(dc.GetPixel(x, 97), r.xMajorPen.color) << x;
    EXPECT_EQ(dc.GetPixel(x, 98), 0xFFFFFFu) << x;  // the line ends at bottom - 2
  }
  EXPECT_EQ(dc.GetPixel(50, 5), 0xFFFFFFu);
  // Horizontal lines: eight divisions, major every second.
  EXPECT_EQ(dc.GetPixel(110, 25), r.yMajorPen.color);
  EXPECT_EQ(dc.GetPixel(110, 50), r.yMajorPen.color);
  EXPECT_EQ(dc.GetPixel(110, 12), r.yMinorPen.color);
  EXPECT_EQ(dc.GetPixel(110, 37), r.yMinorPen.color);
  EXPECT_EQ(dc.GetPixel(110, 44), 0xFFFFFFu);
  // The border outlines the plot with the object's pen.
  EXPECT_EQ(dc.GetPixel(0, 50), 0x000000u);
  EXPECT_EQ(dc.GetPixel(199, 50), 0x000000u);
  // With the grid hidden no line is drawn.
  pic->m_bHideGrid = 1;
  Paint(*pic);
  EXPECT_EQ(dc.GetPixel(30, 5), 0xFFFFFFu);
  EXPECT_EQ(dc.GetPixel(110, 25), 0xFFFFFFu);
}

TEST_F(PicDrawTest, MinorVerticalLinesTakeTheMinorPen) {
  PicRecord r = Plain();
  r.xMajor = 2;
  r.xMinor = 2;
  auto pic = Load(r);
  Paint(*pic);
  // Scale 1: lines at 0, 50 (minor), 100 (major), 150 (minor).
  EXPECT_EQ(dc.GetPixel(50, 5), r.xMinorPen.color);
  EXPECT_EQ(dc.GetPixel(100, 5), r.xMajorPen.color);
  EXPECT_EQ(dc.GetPixel(150, 5), r.xMinorPen.color);
}

TEST_F(PicDrawTest, APenIsOnePolylineFromTheShownSampleBackToTheTail) {
  PicRecord r = Plain();
  r.hideGrid = 1;
  r.yMaxCode = Constant(100.0f);
  centre.SetFloatValue(f, 50.0f);
  auto pic = Load(r);
  for (int s = 0; s < 30; ++s) {
    RunFor(1000);
    pic->Update(nullptr, 0);
  }
  ASSERT_FLOAT_EQ(pic->m_fYMax, 100.0f);
  ASSERT_FLOAT_EQ(pic->m_fScale, 1.0f);
  Paint(*pic);
  // Half the range high; from the origin (the border covers x 0) to 30 s of
  // a 60 s span (and the newest sample's millisecond part).
  const CRect box = BoxOf(dc, r.pens[0].color, kW, kH);
  EXPECT_EQ(box.top, 50);
  EXPECT_EQ(box.bottom, 51);
  EXPECT_EQ(box.left, 1);
  EXPECT_GE(box.right, 101);
  EXPECT_LE(box.right, 105);
  // A disabled pen is not drawn.
  pic->m_bPenEnabled[0] = 0;
  Paint(*pic);
  EXPECT_TRUE(BoxOf(dc, r.pens[0].color, kW, kH).IsRectEmpty());
}

TEST_F(PicDrawTest, AfterTwoAndAHalfSpansTheNewestSampleIsAtTheRightEdge) {
  PicRecord r = Plain();
  r.hideGrid = 1;
  r.yMaxCode = Constant(100.0f);
  centre.SetFloatValue(f, 25.0f);
  auto pic = Load(r);
  for (int pass = 0; pass < 1500; ++pass) {
    RunFor(100);
    pic->Update(nullptr, 0);
  }
  Paint(*pic);
  const CRect box = BoxOf(dc, r.pens[0].color, kW, kH);
  // From the plot's left (the border covers x 0) to its right edge, within
  // the truncation of the scale.
  EXPECT_EQ(box.left, 1);
  EXPECT_GE(box.right, 198);
  EXPECT_EQ(box.top, 75);
  EXPECT_EQ(box.bottom, 76);
}

TEST_F(PicDrawTest, ASingleSampleOrNoShownSampleDrawsNoPen) {
  PicRecord r = Plain();
  r.yMaxCode = Constant(100.0f);
  centre.SetFloatValue(f, 50.0f);
  auto pic = Load(r);  // the registration's first sample only
  Paint(*pic);
  EXPECT_TRUE(BoxOf(dc, r.pens[0].color, kW, kH).IsRectEmpty());
  pic->GetBuffer()->Clear();
  pic->m_nShownIndex = -1;
  Paint(*pic);
  EXPECT_TRUE(BoxOf(dc, r.pens[0].color, kW, kH).IsRectEmpty());
}

TEST_F(PicDrawTest, AZeroValueRangeAndHugeValuesDrawWithoutBreakingTheArithmetic) {
  PicRecord r = Plain();
  r.hideGrid = 1;
  r.yMaxCode = Constant(5.0f);
  r.yMinCode = Constant(5.0f);
  centre.SetFloatValue(f, 1e30f);
  auto pic = Load(r);
  RunFor(2000);
  centre.SetFloatValue(f, -1e30f);
  RunFor(2000);
  pic->Update(nullptr, 0);
  ASSERT_EQ(pic->m_fYMax, pic->m_fYMin);
  pic->m_fScale = 3e38f;
  Paint(*pic);  // the sanitizers watch every conversion
  // The pen runs off the plot: nothing of it shows at the far-off points.
  EXPECT_EQ(dc.GetPixel(100, 50), 0xFFFFFFu);
}

struct TimeLabelCase {
  std::int32_t format;
  std::vector<std::string> texts;
};

TEST_F(PicDrawTest, TheBottomLabelsFollowEachTimePattern) {
  const TimeLabelCase cases[] = {
      {0, {"00", "15", "30", "45", "00"}},
      {1, {"00", "00", "00", "00", "01"}},
      {2, {"12", "12", "12", "12", "12"}},
      {3, {"00:00", "00:15", "00:30", "00:45", "01:00"}},
      {4, {"12:00", "12:00", "12:00", "12:00", "12:01"}},
      {5, {"12:00:00", "12:00:15", "12:00:30", "12:00:45", "12:01:00"}},
      {9, {"12:00:00", "12:00:15", "12:00:30", "12:00:45", "12:01:00"}},
  };
  for (const TimeLabelCase& c : cases) {
    PicRecord r;
    r.hideYLabels = 1;
    r.labelFormat = c.format;
    r.penText[0] = std::to_string(c.format);
    auto pic = Load(r);
    Paint(*pic);
    // The band: the object's bottom 12 rows.
    EXPECT_EQ(TextsAt(88), c.texts) << c.format;
  }
}

TEST_F(PicDrawTest, BottomLabelBoxesAreCentredOnTheDivisionsAndKeptInsideThePlot) {
  PicRecord r;
  r.hideYLabels = 1;
  r.labelFormat = 5;  // "%H:%M:%S": 8 cells of 5
  auto pic = Load(r);
  Paint(*pic);
  std::vector<CRect> boxes;
  for (const auto& c : font.calls)
    if (c.rect.top == 88) {
      boxes.push_back(c.rect);
      EXPECT_EQ(c.color, 0xFF0000u);
      EXPECT_NE(c.format & DT_CENTER, 0u);
    }
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_TRUE(RectIs(boxes[0], CRect(0, 88, 40, 100)));     // moved right to the plot's left
  EXPECT_TRUE(RectIs(boxes[1], CRect(30, 88, 70, 100)));
  EXPECT_TRUE(RectIs(boxes[3], CRect(130, 88, 170, 100)));
  EXPECT_TRUE(RectIs(boxes[4], CRect(160, 88, 200, 100)));  // moved left to its right
}

TEST_F(PicDrawTest, TheXAxisLabelsCountFromTheOriginWithTheirDecimals) {
  PicRecord r;
  r.hideYLabels = 1;
  r.xMode = 1;
  r.xOffset = 5.0f;
  r.span = 10.0f;
  r.labelFormat = 1;
  r.xCode = ReadsFloat(g);
  centre.SetFloatValue(g, 27.0f);
  auto pic = Load(r);
  Paint(*pic);
  EXPECT_EQ(TextsAt(88), (std::vector<std::string>{"25.0", "27.5", "30.0", "32.5", "35.0"}));
  // Scrolled by half a span: the labels start one page earlier.
  pic->m_fScale = 1.5f;
  Paint(*pic);
  // The plot now shows 30 to 40 (the labels left of the band are skipped).
  std::vector<std::string> scrolled = TextsAt(88);
  ASSERT_GE(scrolled.size(), 5u);
  scrolled.erase(scrolled.begin(), scrolled.end() - 5);
  EXPECT_EQ(scrolled, (std::vector<std::string>{"30.0", "32.5", "35.0", "37.5", "40.0"}));
}

TEST_F(PicDrawTest, WithBothLabelKindsHiddenThePlotFillsTheObject) {
  PicRecord r;
  r.hideXLabels = 1;
  r.hideYLabels = 1;
  r.hideGrid = 1;
  auto pic = Load(r);
  Paint(*pic);
  EXPECT_TRUE(RectIs(pic->m_rcPlot, CRect(0, 0, 200, 100)));
  EXPECT_TRUE(font.calls.empty());
  // Filled with the brush inside the border, the rest untouched.
  EXPECT_EQ(dc.GetPixel(1, 1), 0xFFFFFFu);
  EXPECT_EQ(dc.GetPixel(198, 98), 0xFFFFFFu);
  EXPECT_EQ(dc.GetPixel(200, 50), 0x808080u);
  // Transparent: the plot is not filled.
  pic->m_bTransparent = 1;
  Paint(*pic);
  EXPECT_EQ(dc.GetPixel(100, 50), 0x808080u);
}

TEST_F(PicDrawTest, AHiddenCurveOneOutsideTheClipOrOneWithoutABufferPaintsNothing) {
  PicRecord r;
  rtcurve::TestDocument dead(&registry);
  dead.live = false;
  auto none = rtcurve::LoadPic(r.Bytes(), &dead);
  Paint(*none);
  EXPECT_EQ(ctltest::CountOf(dc, 0x808080, kW, kH), kW * kH);
  auto pic = Load(r);
  pic->m_bVisible = 0;
  Paint(*pic);
  EXPECT_EQ(dc.GetPixel(100, 50), 0x808080u);
  pic->m_bVisible = 1;
  CSurface clipSurface(kW, kH);
  CDC clip(&clipSurface);
  clip.IntersectClipRect(210, 110, 230, 130);
  font.calls.clear();
  dc.FillSolidRect(0, 0, kW, kH, 0x808080);
  pic->Draw(&dc, &clip);
  EXPECT_EQ(dc.GetPixel(100, 50), 0x808080u);
}

TEST_F(PicDrawTest, PensFontsAndRangeChangedBetweenPaintsShowAtTheNextPaint) {
  PicRecord r;
  r.penCode[0] = ReadsFloat(f);
  r.yMaxCode = Constant(100.0f);
  r.xMajor = 2;
  r.xMinor = 2;
  centre.SetFloatValue(f, 50.0f);
  // Two curves of one buffer: one painted before the change, one not.
  auto kept = Load(r);
  auto fresh = Load(r);
  for (int s = 0; s < 30; ++s) {
    RunFor(1000);
    kept->Update(nullptr, 0);
    fresh->Update(nullptr, 0);
  }
  Paint(*kept);
  const std::vector<std::uint32_t> before(surface.Data(), surface.Data() + kW * kH);
  auto change = [](CDrawPic& pic) {
    pic.m_penStyles[0] = LOGPEN{PS_SOLID, POINT{3, 0}, 0x00AA22u};
    pic.m_xMajorPen.lopnColor = 0x2200AAu;
    pic.m_yMinorPen.lopnStyle = PS_DASH;
    pic.m_yLabelFont.lfHeight = 14;
    pic.m_xLabelFont.lfHeight = 12;
    pic.m_fYMax = 50000.0f;
  };
  change(*kept);
  change(*fresh);
  Paint(*kept);
  // The fixed test font: "50000" in cells 7 wide; the bottom band 12 + 2.
  EXPECT_EQ(kept->m_nYLabelWidth, 5 * 7 + 6);
  EXPECT_EQ(kept->m_nXLabelHeight, 14);
  const std::vector<std::uint32_t> changed(surface.Data(), surface.Data() + kW * kH);
  EXPECT_NE(changed, before);
  EXPECT_GT(ctltest::CountOf(dc, 0x00AA22u, kW, kH), 0);
  EXPECT_GT(ctltest::CountOf(dc, 0x2200AAu, kW, kH), 0);
  // The same as the curve that had them at its first paint.
  Paint(*fresh);
  EXPECT_EQ(std::vector<std::uint32_t>(surface.Data(), surface.Data() + kW * kH), changed);
}

}  // namespace
