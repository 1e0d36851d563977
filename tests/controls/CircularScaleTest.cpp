// The round scale of the knob and the gauge: the stored angles, label
// centres and texts from a recording with the fixed font, major and minor
// tick ends computed here in single precision, the working rectangle left
// by each style, and the arc drawn with the object's pen.
#include <cmath>
#include <cstring>
#include <vector>

#include "ControlHarness.h"
#include "controls/CircularScale.h"

using namespace ctltest;

namespace {

constexpr COLORREF kMajor = RGB(255, 0, 0);
constexpr COLORREF kMinor = RGB(0, 0, 255);
constexpr COLORREF kLabel = RGB(0, 128, 0);

circscale::Settings Scale(std::int32_t style, std::int32_t n, std::int32_t m, std::int32_t interval) {
  circscale::Settings s;
  s.crMajor = kMajor;
  s.crMinor = kMinor;
  s.crLabel = kLabel;
  s.font.lfHeight = 10;
  s.nMajor = n;
  s.nMinor = m;
  s.nMajorLength = 8;
  s.nMinorLength = 4;
  s.nMajorPen = 1;
  s.nMinorPen = 1;
  s.nLabelInterval = interval;
  s.nDecimals = 0;
  s.nStyle = style;
  s.fStart = circscale::StartAngle(135);
  s.fEnd = circscale::EndAngle(135);
  return s;
}

// The point of angle t on the ellipse (cx, cy, rx, ry), as this test computes it.
POINT Expected(int cx, int cy, int rx, int ry, float t) {
  const float c = cosf(t), s = sinf(t);
  return POINT{cx + static_cast<int>(static_cast<float>(rx) * c), cy - static_cast<int>(static_cast<float>(ry) * s)};
}

TEST(CircularScale, StoredDegreesBecomeSinglePrecisionRadians) {
  const float pi = circscale::Pi();
  std::uint32_t bits = 0;
  std::memcpy(&bits, &pi, 4);
  EXPECT_EQ(0x40490FD0u, bits);
  const float start = 225.0f * pi / 180.0f;
  const float end = -45.0f * pi / 180.0f;
  EXPECT_EQ(start, circscale::StartAngle(135));
  EXPECT_EQ(end, circscale::EndAngle(135));
  EXPECT_EQ(90.0f * pi / 180.0f, circscale::StartAngle(0));
  EXPECT_EQ(90.0f * pi / 180.0f, circscale::EndAngle(0));
}

TEST(CircularScale, PointsTruncateTowardTheCentre) {
  // 225 degrees: cos and sin are about -0.7071; 100 x that truncates to -70.
  const POINT p = circscale::PointAt(100, 100, 100, 100, circscale::StartAngle(135));
  EXPECT_EQ(30, p.x);
  EXPECT_EQ(170, p.y);
  const POINT top = circscale::PointAt(50, 60, 40, 30, circscale::StartAngle(0));
  EXPECT_EQ(50, top.x);
  EXPECT_EQ(30, top.y);
}

struct Drawn {
  CSurface surface{220, 320, 0xFFFFFF};
  CDC dc{&surface};
  FixedTestFont font;
};

TEST(CircularScale, FiveLabelsAroundAScaleOpenAtTheBottom) {
  Drawn d;
  circscale::Settings s = Scale(1, 4, 1, 1);
  circscale::Context c;
  c.minimum = 0.0f;
  c.maximum = 100.0f;
  CRect rc(0, 0, 200, 200);
  circscale::DrawLabels(&d.dc, s, c, rc);
  ASSERT_EQ(5u, d.font.calls.size());
  const char* texts[] = {"0", "25", "50", "75", "100"};
  // "100" is the wider text: 15 x 10 with the test font, so hx = 8, hy = 5
  // (halves rounded up: the box holds the whole text).
  float t = s.fStart;
  const float step = (s.fEnd - s.fStart) / 4.0f;
  for (int i = 0; i < 5; ++i) {
    const POINT p = Expected(100, 100, 92, 92, t);
    EXPECT_EQ(texts[i], d.font.calls[i].text);
    EXPECT_TRUE(RectIs(d.font.calls[i].rect, CRect(p.x - 8, p.y - 5, p.x + 8, p.y + 5))) << i;
    // A label is never clipped: its box is as wide as its text.
    EXPECT_GE(d.font.calls[i].rect.Width(), 5 * static_cast<int>(d.font.calls[i].text.size())) << i;
    EXPECT_EQ(static_cast<unsigned>(DT_CENTER), d.font.calls[i].format);
    EXPECT_EQ(kLabel, d.font.calls[i].color);
    t += step;
  }
  // Lower left, upper left, top, upper right, lower right.
  const CRect& first = d.font.calls[0].rect;
  const CRect& middle = d.font.calls[2].rect;
  const CRect& last = d.font.calls[4].rect;
  EXPECT_LT(first.left, 100);
  EXPECT_GT(first.top, 100);
  EXPECT_EQ(100, (middle.left + middle.right) / 2);
  EXPECT_LT(middle.top, 20);
  EXPECT_GT(last.left, 100);
  EXPECT_GT(last.top, 100);
  EXPECT_TRUE(RectIs(rc, CRect(17, 17, 183, 183)));  // shrunk by 2 x 8 + 1: the ticks stay clear
  EXPECT_EQ(0u, d.dc.GetTextColor());  // restored
}

TEST(CircularScale, LabelIntervalSkipsAndZeroDrawsNone) {
  Drawn d;
  circscale::Context c;
  c.maximum = 100.0f;
  circscale::Settings s = Scale(1, 4, 1, 2);
  CRect rc(0, 0, 200, 200);
  circscale::DrawLabels(&d.dc, s, c, rc);
  ASSERT_EQ(3u, d.font.calls.size());
  EXPECT_EQ("0", d.font.calls[0].text);
  EXPECT_EQ("50", d.font.calls[1].text);
  EXPECT_EQ("100", d.font.calls[2].text);
  d.font.calls.clear();
  s.nLabelInterval = 0;
  CRect untouched(0, 0, 200, 200);
  circscale::DrawLabels(&d.dc, s, c, untouched);
  EXPECT_TRUE(d.font.calls.empty());
  EXPECT_TRUE(RectIs(untouched, CRect(0, 0, 200, 200)));
  // The gauge's variant draws nothing on an empty rectangle.
  s.nLabelInterval = 1;
  c.skipEmpty = true;
  CRect empty(10, 10, 10, 50);
  circscale::DrawLabels(&d.dc, s, c, empty);
  EXPECT_TRUE(d.font.calls.empty());
}

TEST(CircularScale, DecimalsFormatTheLabels) {
  EXPECT_EQ("12.50", circscale::FormatLabel(2, 12.5f).str());
  EXPECT_EQ("13", circscale::FormatLabel(0, 12.6f).str());
  EXPECT_EQ("-1.0 ", circscale::FormatLabel(1, -1.0f, true).str());
}

// Major and minor tick ends of both styles, on a round and on a tall
// rectangle, against this test's own single-precision walk.
TEST(CircularScale, TickEndsOfBothStylesFollowTheEllipse) {
  const struct {
    std::int32_t style;
    CRect rc;
  } rows[] = {{1, CRect(0, 0, 200, 200)}, {2, CRect(0, 0, 200, 200)}, {1, CRect(10, 0, 110, 300)},
              {2, CRect(10, 0, 110, 300)}};
  for (const auto& row : rows) {
    const circscale::Settings s = Scale(row.style, 4, 3, 1);
    const int cx = (row.rc.left + row.rc.right) / 2, cy = (row.rc.top + row.rc.bottom) / 2;
    const int rx = row.rc.Width() / 2, ry = row.rc.Height() / 2;
    const circscale::TickLines major = circscale::MajorTickLines(s, row.rc);
    ASSERT_EQ(5u, major.size());
    const float step = (s.fEnd - s.fStart) / 4.0f;
    float t = s.fStart;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Expected(cx, cy, rx - 8, ry - 8, t), major[i].first) << row.style << " " << i;
      EXPECT_EQ(Expected(cx, cy, rx, ry, t), major[i].second) << row.style << " " << i;
      t += step;
    }
    const circscale::TickLines minor = circscale::MinorTickLines(s, row.rc);
    ASSERT_EQ(8u, minor.size());
    const float sub = step / 3.0f;
    t = s.fStart;
    std::size_t k = 0;
    for (int interval = 0; interval < 4; ++interval) {
      t += sub;
      for (int j = 1; j < 3; ++j, ++k) {
        if (row.style == 1) {
          EXPECT_EQ(Expected(cx, cy, rx - 8, ry - 8, t), minor[k].first);
          EXPECT_EQ(Expected(cx, cy, rx - 4, ry - 4, t), minor[k].second);
        } else {
          EXPECT_EQ(Expected(cx, cy, rx, ry, t), minor[k].first);
          EXPECT_EQ(Expected(cx, cy, rx - 4, ry - 4, t), minor[k].second);
        }
        t += sub;
      }
    }
  }
}

TEST(CircularScale, TheTallRectangleGivesAnEllipticScale) {
  const circscale::Settings s = Scale(2, 4, 1, 1);
  const circscale::TickLines major = circscale::MajorTickLines(s, CRect(10, 0, 110, 300));
  // The top tick reaches the rim at half height 150, the sides at half width 50.
  EXPECT_EQ(POINT({60, 0}), major[2].second);
  EXPECT_EQ(POINT({60, 8}), major[2].first);
  // 225 degrees: 50 and 150 times about 0.7071.
  EXPECT_EQ(POINT({60 - 35, 150 + 106}), major[0].second);
}

TEST(CircularScale, TicksArePaintedInTheirColours) {
  Drawn d;
  circscale::Settings s = Scale(2, 4, 3, 1);
  circscale::Context c;
  c.maximum = 100.0f;
  CRect rc(0, 0, 200, 200);
  circscale::DrawArcAndTicks(&d.dc, s, c, rc);  // no pen: the arc is not seen
  for (const auto& line : circscale::MajorTickLines(s, CRect(0, 0, 200, 200)))
    EXPECT_EQ(kMajor, d.dc.GetPixel(line.first)) << line.first.x << "," << line.first.y;
  for (const auto& line : circscale::MinorTickLines(s, CRect(0, 0, 200, 200)))
    EXPECT_EQ(kMinor, d.dc.GetPixel(line.first));
  // Style 2 without a pen: no pen width to shrink by, then the major length.
  EXPECT_TRUE(RectIs(rc, CRect(8, 8, 192, 192)));
}

TEST(CircularScale, OneMinorDivisionDrawsNoMinorTicksButShrinks) {
  Drawn d;
  circscale::Settings s = Scale(1, 4, 1, 1);
  circscale::Context c;
  CRect rc(0, 0, 200, 200);
  circscale::DrawMinorTicks(&d.dc, s, c, rc);
  EXPECT_EQ(0, CountOf(d.dc, kMinor, 220, 320));
  EXPECT_TRUE(RectIs(rc, CRect(8, 8, 192, 192)));
}

TEST(CircularScale, TheArcUsesTheObjectPenAndLeavesTheOpening) {
  const COLORREF arc = RGB(10, 20, 30);
  LOGPEN pen;
  pen.lopnStyle = PS_SOLID;
  pen.lopnWidth = POINT{3, 0};
  pen.lopnColor = arc;
  for (std::int32_t style : {1, 2}) {
    Drawn d;
    circscale::Settings s = Scale(style, 4, 1, 0);
    circscale::Context c;
    c.arcPen = &pen;
    CRect rc(0, 0, 200, 200);
    circscale::DrawArcAndTicks(&d.dc, s, c, rc);
    // Style 1 draws the arc inside the ticks (at radius 92), style 2 at the rim.
    const int r = style == 1 ? 92 : 100;
    const int top = 100 - r;
    EXPECT_EQ(arc, d.dc.GetPixel(100, top + 1)) << style;
    EXPECT_NE(arc, d.dc.GetPixel(100, 100 + r - 2)) << style;  // the bottom stays open
    EXPECT_NE(arc, d.dc.GetPixel(100, 100)) << style;
    // Style 2 shrinks by the pen width before its ticks.
    const CRect left = style == 2 ? CRect(11, 11, 189, 189) : CRect(8, 8, 192, 192);
    EXPECT_TRUE(RectIs(rc, left)) << style;
  }
}

TEST(CircularScale, TheStylesOrderLabelsAndTicks) {
  // Style 1: labels outermost, so the major ticks stand inside them.
  Drawn d1;
  circscale::Context c;
  c.maximum = 100.0f;
  circscale::Settings s1 = Scale(1, 4, 1, 1);
  CRect rc1(0, 0, 200, 200);
  circscale::DrawScale(&d1.dc, s1, c, rc1);
  EXPECT_TRUE(RectIs(rc1, CRect(25, 25, 175, 175)));
  // Style 2: ticks at the rim, labels inside them.
  Drawn d2;
  circscale::Settings s2 = Scale(2, 4, 1, 1);
  CRect rc2(0, 0, 200, 200);
  circscale::DrawScale(&d2.dc, s2, c, rc2);
  EXPECT_TRUE(RectIs(rc2, CRect(25, 25, 175, 175)));
  ASSERT_EQ(5u, d2.font.calls.size());
  const POINT p = Expected(100, 100, 92 - 8, 92 - 8, s2.fStart);
  EXPECT_TRUE(RectIs(d2.font.calls[0].rect, CRect(p.x - 8, p.y - 5, p.x + 8, p.y + 5)));
  // A style above 2 shows labels only; style 0 nothing.
  Drawn d3;
  circscale::Settings s3 = Scale(3, 4, 3, 1);
  CRect rc3(0, 0, 200, 200);
  circscale::DrawScale(&d3.dc, s3, c, rc3);
  EXPECT_EQ(5u, d3.font.calls.size());
  EXPECT_EQ(0, CountOf(d3.dc, kMajor, 220, 320));
  Drawn d0;
  circscale::Settings s0 = Scale(0, 4, 3, 1);
  CRect rc0(0, 0, 200, 200);
  circscale::DrawScale(&d0.dc, s0, c, rc0);
  EXPECT_TRUE(d0.font.calls.empty());
  EXPECT_TRUE(RectIs(rc0, CRect(0, 0, 200, 200)));
}

// Ticks and labels from a damaged record: far more than pixels around the
// ring. The walk makes at most one tick per pixel of the ring (4 (rx + ry)
// + 4 = 804 here) from the start to the end angle, and the band they form
// is still drawn.
TEST(CircularScale, DenseScalesWalkNoMoreThanThePixelsOfTheRing) {
  const CRect rc(0, 0, 200, 200);
  circscale::Settings s = Scale(2, 1000000, 1, 1);
  const circscale::TickLines major = circscale::MajorTickLines(s, rc);
  ASSERT_GT(major.size(), 100u);
  EXPECT_LE(major.size(), 805u);
  EXPECT_EQ(Expected(100, 100, 100, 100, s.fStart), major.front().second);
  EXPECT_EQ(Expected(100, 100, 100, 100, s.fEnd), major.back().second);

  s = Scale(1, 1000, 1000, 1);
  const circscale::TickLines minor = circscale::MinorTickLines(s, rc);
  ASSERT_GT(minor.size(), 100u);
  EXPECT_LE(minor.size(), 805u);

  Drawn d;
  s = Scale(2, 1000000, 1000, 1);
  circscale::Context c;
  c.maximum = 100.0f;
  CRect work = rc;
  circscale::DrawScale(&d.dc, s, c, work);
  EXPECT_GT(CountOf(d.dc, kMajor, 220, 320), 500);
  EXPECT_LE(d.font.calls.size(), 805u);
  EXPECT_GT(d.font.calls.size(), 10u);
}

// A ring two million pixels across whose top runs through the picture,
// with the largest tick count: only the ticks that reach the clip box are
// walked, and they are drawn where the ring is.
TEST(CircularScale, AHugeRingDrawsTheTicksThatCanBeSeen) {
  Drawn d;
  circscale::Settings s = Scale(2, 0x7FFFFFFF, 0x7FFFFFFF, 0);
  circscale::Context c;
  const CRect rc(110 - 1000000, 100, 110 + 1000000, 100 + 2000000);
  circscale::DrawMajorTicks(&d.dc, s, c, rc);
  CRect work = rc;
  circscale::DrawMinorTicks(&d.dc, s, c, work);
  const int inked = CountOf(d.dc, kMajor, 220, 320);
  EXPECT_GT(inked, 0);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 220; ++x)
      if (d.dc.GetPixel(x, y) == kMajor) {
        ASSERT_TRUE(y >= 99 && y <= 109) << x << "," << y;
      }
}

}  // namespace
