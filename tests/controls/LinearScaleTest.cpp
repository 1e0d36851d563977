// The straight scale of the sliders: the layout by kind and orientation,
// label cells from a recording with the fixed font for positions 0 to 3 in
// both orientations, the track alignment, major and minor tick lines, a
// label interval of 0, one minor division and the last label of each kind.
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "controls/LinearScale.h"

using namespace ctltest;

namespace {

// Three different colours let a test tell from one pixel or one text call which part of the scale
// produced it.
constexpr COLORREF kMajor = RGB(255, 0, 0);
constexpr COLORREF kMinor = RGB(0, 0, 255);
constexpr COLORREF kLabel = RGB(0, 128, 0);

// In the tests below position 1 puts the ticks on the left or top, 2 on the right or bottom, 3 on
// both sides and 0 nowhere. The labels of position 3 go where those of position 1 go.
linscale::Settings Scale(std::int32_t position, std::int32_t n, std::int32_t m, std::int32_t interval) {
  linscale::Settings s;
  s.crMajor = kMajor;
  s.crMinor = kMinor;
  s.crLabel = kLabel;
  s.nMajor = n;
  s.nMinor = m;
  s.nMajorLength = 8;
  s.nMinorLength = 4;
  s.nMajorPen = 1;
  s.nMinorPen = 1;
  s.nLabelInterval = interval;
  s.nPosition = position;
  s.font.lfHeight = 10;  // the test font: 5 x 10 per character
  return s;
}

// The font is not passed to any call, yet it records the text drawn on dc, so it has to live as
// long as the drawing. surface stands above dc because dc takes its address.
struct Canvas {
  CSurface surface{260, 260, 0xFFFFFF};
  CDC dc{&surface};
  FixedTestFont font;
};

TEST(LinearScale, LayoutByKindOrientationAndPosition) {
  // "0 " measures 10 x 10 and "100 " 20 x 10.
  const struct {
    linscale::Kind kind;
    CRect rc;
    std::int32_t position, thumb;
    std::int32_t horizontal;
    SIZE box;
    std::int32_t margin;
  } rows[] = {
      {linscale::Kind::kSlider, CRect(0, 0, 60, 210), 1, 6, 0, {20, 10}, 10},
      {linscale::Kind::kSlider, CRect(0, 0, 60, 210), 1, 16, 0, {20, 10}, 16},
      {linscale::Kind::kSlider, CRect(0, 0, 210, 60), 2, 6, 1, {20, 10}, 20},
      {linscale::Kind::kSlider, CRect(0, 0, 210, 60), 0, 2, 1, {0, 0}, 4},
      {linscale::Kind::kSlider, CRect(0, 0, 60, 60), 3, 6, 0, {20, 10}, 10},  // square: vertical
      {linscale::Kind::kFill, CRect(0, 0, 60, 210), 1, 30, 0, {20, 10}, 10},  // equal heights: the maximum's
      {linscale::Kind::kFill, CRect(0, 0, 210, 60), 1, 30, 1, {20, 10}, 20},
      {linscale::Kind::kFill, CRect(0, 0, 210, 60), 0, 30, 1, {0, 0}, 0},
  };
  for (const auto& row : rows) {
    Canvas c;
    linscale::State st;
    linscale::Layout(&c.dc, Scale(row.position, 10, 1, 1), row.kind, 0.0f, 100.0f, row.thumb, row.rc, st);
    EXPECT_EQ(row.horizontal, st.bHorizontal);
    EXPECT_EQ(row.box.cx, st.labelBox.cx);
    EXPECT_EQ(row.box.cy, st.labelBox.cy);
    EXPECT_EQ(row.margin, st.nMargin);
  }
}

TEST(LinearScale, FillTakesTheWiderOrTallerText) {
  Canvas c;
  linscale::State st;
  // "-1000 " is wider than "5 ": it gives the horizontal box.
  linscale::Layout(&c.dc, Scale(1, 4, 1, 1), linscale::Kind::kFill, -1000.0f, 5.0f, 0, CRect(0, 0, 300, 40), st);
  // Six characters with the trailing space, 5 pixels each. Both ends have to be measured, since a
  // negative minimum can be the longer text.
  EXPECT_EQ(30, st.labelBox.cx);
  EXPECT_EQ(30, st.nMargin);
}

// The thumb is fixed at 6, which stays below the label height of 10, so in the tests that use this
// helper the labels decide the margin.
linscale::State Laid(CDC& dc, const linscale::Settings& s, const CRect& rc, float lo = 0.0f, float hi = 100.0f,
                     linscale::Kind kind = linscale::Kind::kSlider) {
  linscale::State st;
  linscale::Layout(&dc, s, kind, lo, hi, 6, rc, st);
  return st;
}

TEST(LinearScale, VerticalLabelsRunFromTheBottomEveryInterval) {
  Canvas c;
  // Ten divisions with a label at every second one give the labels 0, 2, 4, 6, 8 and 10, which
  // makes six.
  const linscale::Settings s = Scale(1, 10, 1, 2);
  CRect rc(0, 0, 60, 210);
  const linscale::State st = Laid(c.dc, s, rc);
  linscale::DrawLabels(&c.dc, s, linscale::Kind::kSlider, 0.0f, 100.0f, st, rc);
  ASSERT_EQ(6u, c.font.calls.size());
  const char* texts[] = {"0", "20", "40", "60", "80", "100"};
  for (int k = 0; k < 6; ++k) {
    // Cells of the label box, 20 pixels apart, from top + 200 upward.
    EXPECT_EQ(texts[k], c.font.calls[k].text);
    // A division is (210 - 10) / 10 = 20 pixels and each label skips one, so the cells climb by
    // 40.
    EXPECT_TRUE(RectIs(c.font.calls[k].rect, CRect(0, 200 - 40 * k, 20, 210 - 40 * k))) << k;
    EXPECT_EQ(static_cast<unsigned>(DT_CENTER | DT_SINGLELINE | DT_VCENTER), c.font.calls[k].format);
    EXPECT_EQ(kLabel, c.font.calls[k].color);
  }
  // The labels take their 20 pixels off the rectangle, and what is left is handed on to the ticks
  // and the bar. This makes the drawing order matter.
  EXPECT_TRUE(RectIs(rc, CRect(20, 0, 60, 210)));
  // The label colour must not stay behind in the device context, so the text colour is back at 0.
  EXPECT_EQ(0u, c.dc.GetTextColor());
}

TEST(LinearScale, LabelCellsOfEveryPositionInBothOrientations) {
  const struct {
    CRect rc;
    std::int32_t position;
    CRect firstCell, secondCell;
    CRect after;
  } rows[] = {
      {CRect(0, 0, 60, 210), 1, CRect(0, 200, 20, 210), CRect(0, 180, 20, 190), CRect(20, 0, 60, 210)},
      {CRect(0, 0, 60, 210), 2, CRect(40, 200, 60, 210), CRect(40, 180, 60, 190), CRect(0, 0, 40, 210)},
      {CRect(0, 0, 60, 210), 3, CRect(0, 200, 20, 210), CRect(0, 180, 20, 190), CRect(20, 0, 60, 210)},
      // Horizontal: margin 20, step (210 - 20) / 10 = 19.
      {CRect(0, 0, 210, 60), 1, CRect(0, 0, 20, 10), CRect(19, 0, 39, 10), CRect(0, 10, 210, 60)},
      {CRect(0, 0, 210, 60), 2, CRect(0, 50, 20, 60), CRect(19, 50, 39, 60), CRect(0, 0, 210, 50)},
      {CRect(0, 0, 210, 60), 3, CRect(0, 0, 20, 10), CRect(19, 0, 39, 10), CRect(0, 10, 210, 60)},
      {CRect(10, 5, 70, 215), 2, CRect(50, 205, 70, 215), CRect(50, 185, 70, 195), CRect(10, 5, 50, 215)},
  };
  for (const auto& row : rows) {
    Canvas c;
    const linscale::Settings s = Scale(row.position, 10, 1, 1);
    // DrawLabels shrinks the rectangle it is given, so it works on a copy of the row's.
    CRect rc = row.rc;
    const linscale::State st = Laid(c.dc, s, rc);
    linscale::DrawLabels(&c.dc, s, linscale::Kind::kSlider, 0.0f, 100.0f, st, rc);
    // Ten divisions have eleven ends, and each gets a label.
    ASSERT_EQ(11u, c.font.calls.size()) << row.position;
    EXPECT_TRUE(RectIs(c.font.calls[0].rect, row.firstCell)) << row.position;
    EXPECT_TRUE(RectIs(c.font.calls[1].rect, row.secondCell)) << row.position;
    EXPECT_EQ("100", c.font.calls[10].text);
    EXPECT_TRUE(RectIs(rc, row.after)) << row.position;
  }
  // Position 0: nothing placed, nothing shrunk.
  Canvas c;
  const linscale::Settings none = Scale(0, 10, 1, 1);
  CRect rc(0, 0, 60, 210);
  const linscale::State st = Laid(c.dc, none, rc);
  linscale::DrawLabels(&c.dc, none, linscale::Kind::kSlider, 0.0f, 100.0f, st, rc);
  EXPECT_TRUE(c.font.calls.empty());
  EXPECT_TRUE(RectIs(rc, CRect(0, 0, 60, 210)));
}

TEST(LinearScale, LabelIntervalZeroDrawsNoneButTheLayoutMeasures) {
  Canvas c;
  const linscale::Settings s = Scale(1, 10, 1, 0);
  CRect rc(0, 0, 60, 210);
  linscale::State st;
  // With a thumb of 2 the margin of 10 can come just from the label height. Measuring therefore
  // depends on the position and not on the interval.
  linscale::Layout(&c.dc, s, linscale::Kind::kSlider, 0.0f, 100.0f, 2, rc, st);
  EXPECT_EQ(10, st.nMargin);  // the label height, above the thumb's 4
  linscale::DrawLabels(&c.dc, s, linscale::Kind::kSlider, 0.0f, 100.0f, st, rc);
  EXPECT_TRUE(c.font.calls.empty());
  // Without labels drawn the rectangle keeps its full width, although the layout has measured a
  // box.
  EXPECT_TRUE(RectIs(rc, CRect(0, 0, 60, 210)));
}

TEST(LinearScale, TheSliderAccumulatesAndTheFilledSliderEndsOnTheMaximum) {
  linscale::Settings s = Scale(1, 6, 1, 1);
  s.nDecimals = 4;
  float v = 0.0f;
  const float step = 1000.0f / 6.0f;
  // This repeats the additions of the slider in single precision. A multiplication or a sum in
  // double would give another last digit and the texts would not match.
  for (int k = 0; k < 6; ++k) v += step;
  char accumulated[32];
  std::snprintf(accumulated, sizeof accumulated, "%0.4f", static_cast<double>(v));
  // If the sum came out as exactly 1000 the two kinds could not be told apart, so the test stops
  // here in that case.
  ASSERT_STRNE("1000.0000", accumulated);  // single precision drifts here
  for (linscale::Kind kind : {linscale::Kind::kSlider, linscale::Kind::kFill}) {
    Canvas c;
    CRect rc(0, 0, 80, 240);
    const linscale::State st = Laid(c.dc, s, rc, 0.0f, 1000.0f, kind);
    linscale::DrawLabels(&c.dc, s, kind, 0.0f, 1000.0f, st, rc);
    ASSERT_EQ(7u, c.font.calls.size());
    EXPECT_EQ("0.0000", c.font.calls[0].text);
    // The slider prints the running sum for its last label, while the filled slider prints the
    // maximum itself.
    EXPECT_EQ(kind == linscale::Kind::kSlider ? std::string(accumulated) : std::string("1000.0000"),
              c.font.calls[6].text);
  }
}

TEST(LinearScale, TheTrackIsAlignedToWholeDivisions) {
  const linscale::Settings s = Scale(1, 4, 1, 1);
  linscale::State st;
  // The margin is set by hand, so the alignment is tested without a layout or a font.
  st.nMargin = 16;
  CRect rc(0, 0, 40, 105);
  linscale::AlignTrack(s, st, rc);
  // (105 - 16) / 4 = 22 whole pixels a division, 88 in all, starting at half the margin. The pixel
  // left over falls behind the end, so 9 pixels remain there against 8 in front.
  EXPECT_TRUE(RectIs(rc, CRect(0, 8, 40, 96)));
  EXPECT_EQ(8, st.nTrackStart);
  EXPECT_EQ(96, st.nTrackEnd);
  EXPECT_EQ(88, st.nTrackLength);
  linscale::State h;
  h.bHorizontal = 1;
  h.nMargin = 16;
  CRect wide(10, 0, 115, 40);
  linscale::AlignTrack(s, h, wide);
  // The track starts at the rectangle's own edge plus half the margin, 10 + 8 = 18, and not at 8.
  EXPECT_TRUE(RectIs(wide, CRect(18, 0, 106, 40)));
  EXPECT_EQ(18, h.nTrackStart);
  EXPECT_EQ(88, h.nTrackLength);
}

using Lines = linscale::Lines;
std::pair<POINT, POINT> L(int x0, int y0, int x1, int y1) { return {POINT{x0, y0}, POINT{x1, y1}}; }

TEST(LinearScale, MajorTicksOfEveryPositionInBothOrientations) {
  linscale::State v;
  v.nMargin = 16;
  CRect tall(0, 0, 40, 105);
  linscale::AlignTrack(Scale(1, 4, 1, 1), v, tall);
  linscale::State h;
  h.bHorizontal = 1;
  h.nMargin = 16;
  CRect wide(0, 0, 105, 40);
  linscale::AlignTrack(Scale(1, 4, 1, 1), h, wide);
  // The ticks start at 8 and follow every 22 pixels.
  const int at[] = {8, 30, 52, 74, 96};
  for (std::int32_t position : {0, 1, 2, 3}) {
    Lines wantV, wantH;
    for (int a : at) {
      // The comparison includes the order: for position 3 each division gives its first side and
      // then its second side. Position 0 leaves both lists empty.
      if (position == 1 || position == 3) {
        wantV.push_back(L(0, a, 8, a));
        wantH.push_back(L(a, 0, a, 8));
      }
      if (position == 2 || position == 3) {
        wantV.push_back(L(40, a, 32, a));
        wantH.push_back(L(a, 40, a, 32));
      }
    }
    EXPECT_EQ(wantV, linscale::MajorTickLines(Scale(position, 4, 1, 1), v, tall)) << position;
    EXPECT_EQ(wantH, linscale::MajorTickLines(Scale(position, 4, 1, 1), h, wide)) << position;
  }
}

TEST(LinearScale, MinorTicksEndWhereTheMajorTicksEnd) {
  linscale::State v;
  v.nMargin = 16;
  CRect tall(0, 0, 40, 105);
  const linscale::Settings s = Scale(3, 4, 3, 1);
  linscale::AlignTrack(s, v, tall);
  // Four divisions with two ticks inside each, on both sides, make 16 lines. The offsets come from
  // 7509 / 1024 and 15018 / 1024, cut to 7 and 14; the division happens after the multiplication,
  // so the error does not add up from tick to tick.
  const Lines lines = linscale::MinorTickLines(s, v, tall);
  // Spacing 22, sub-spacing 22 x 1024 / 3 = 7509: offsets 7 and 14.
  ASSERT_EQ(16u, lines.size());
  // A minor tick is 4 long and starts 4 in from the edge, so it ends at 8 like a major tick. Its
  // place is 8 + 7 = 15.
  EXPECT_EQ(L(4, 15, 8, 15), lines[0]);
  EXPECT_EQ(L(36, 15, 32, 15), lines[1]);
  EXPECT_EQ(L(4, 22, 8, 22), lines[2]);
  EXPECT_EQ(L(4, 37, 8, 37), lines[4]);
  EXPECT_EQ(L(4, 88, 8, 88), lines[14]);
  Canvas c;
  CRect rc = tall;
  linscale::DrawMinorTicks(&c.dc, s, v, rc);
  EXPECT_TRUE(RectIs(rc, CRect(10, 8, 30, 96)));  // both sides lose 8 + 2
  EXPECT_EQ(kMinor, c.dc.GetPixel(4, 15));
  EXPECT_EQ(kMinor, c.dc.GetPixel(36, 37));
}

TEST(LinearScale, OneMinorDivisionDrawsNoneButShrinks) {
  for (std::int32_t position : {1, 2}) {
    Canvas c;
    linscale::State h;
    h.bHorizontal = 1;
    h.nMargin = 16;
    CRect wide(0, 0, 105, 40);
    const linscale::Settings s = Scale(position, 4, 1, 1);
    linscale::AlignTrack(s, h, wide);
    EXPECT_TRUE(linscale::MinorTickLines(s, h, wide).empty());
    // This call also clears the space of the major ticks, 8 + 2 pixels on the side that has them.
    // Skipping it because there are no minor ticks would let the bar cover the major ones.
    linscale::DrawMinorTicks(&c.dc, s, h, wide);
    EXPECT_EQ(0, CountOf(c.dc, kMinor, 260, 260));
    EXPECT_TRUE(RectIs(wide, position == 1 ? CRect(8, 10, 96, 40) : CRect(8, 0, 96, 30))) << position;
  }
}

TEST(LinearScale, MajorTicksArePainted) {
  Canvas c;
  const linscale::Settings s = Scale(1, 4, 1, 1);
  linscale::State st;
  st.nMargin = 16;
  CRect rc(0, 0, 40, 105);
  // DrawMajorTicks aligns the track by itself: the state comes in with just a margin, and its
  // length is 88 afterwards.
  linscale::DrawMajorTicks(&c.dc, s, st, rc);
  for (int a : {8, 30, 52, 74, 96}) {
    EXPECT_EQ(kMajor, c.dc.GetPixel(0, a));
    EXPECT_EQ(kMajor, c.dc.GetPixel(7, a));
    EXPECT_NE(kMajor, c.dc.GetPixel(8, a));  // the line's last point is not drawn
  }
  EXPECT_EQ(88, st.nTrackLength);
}


// The along coordinates of the first-side ticks of a list.
std::vector<LONG> AlongOf(const Lines& lines, bool horizontal) {
  std::vector<LONG> at;
  // Both ends of a tick share the coordinate along the track, so the first point is enough.
  for (const auto& line : lines) at.push_back(horizontal ? line.first.x : line.first.y);
  return at;
}

// The state is built without AlignTrack, which allows negative and very long tracks. The end has
// to stay start plus length.
linscale::State Track(std::int32_t start, std::int32_t length, bool horizontal = false) {
  linscale::State st;
  st.bHorizontal = horizontal ? 1 : 0;
  st.nTrackStart = start;
  st.nTrackLength = length;
  st.nTrackEnd = start + length;
  return st;
}

TEST(LinearScale, TickWalksListWhatCanBeSeenAndTheNearestOnEachSide) {
  // An empty span sets no limit. With a span the list also holds the nearest tick outside on each
  // side, so a line that reaches into view with its width is not lost. In the last row the minor
  // ticks lie 125 apart, and 500 is missing because a major tick stands there.
  const struct {
    std::int32_t start, length, major, minor;
    linscale::Span visible;
    bool minorTicks;
    std::vector<LONG> want;
  } rows[] = {
      // Majors every 100 from 0: 200 and 500 are the nearest outside.
      {0, 1000, 10, 1, {250, 450}, false, {200, 300, 400, 500}},
      {0, 1000, 10, 1, {-50, 150}, false, {0, 100, 200}},
      {0, 1000, 10, 1, {2000, 3000}, false, {1000}},
      // A track of negative length runs the other way.
      {0, -1000, 10, 1, {-450, -250}, false, {-200, -300, -400, -500}},
      // More divisions than pixels: the ticks coincide and come once.
      {5, 10, 1000, 1, {}, false, {5}},
      {5, 10, 0x40000000, 1, {}, false, {5}},
      // Minor ticks: 1000 divisions of 100 pixels give offsets 0 to 99,
      // each once; 2^30 of them all fall on the major tick.
      {0, 100, 1, 1000, {}, true, [] {
         std::vector<LONG> all;
         for (LONG a = 0; a < 100; ++a) all.push_back(a);
         return all;
       }()},
      {0, 100, 1, 0x40000000, {}, true, {0}},
      {0, 100, 0x40000000, 0x40000000, {0, 24}, true, {0}},
      // A long track: 4000000 x 1024 needs more than 32 bits.
      {-2000000, 4000000, 1, 2, {}, true, {0}},
      {0, 1000, 2, 4, {300, 700}, true, {250, 375, 625, 750}},
  };
  for (const auto& row : rows) {
    // The same numbers have to come out along x and along y.
    for (bool horizontal : {false, true}) {
      const linscale::Settings s = Scale(1, row.major, row.minor, 1);
      const linscale::State st = Track(row.start, row.length, horizontal);
      // This rectangle supplies the edges that the ticks start from; where they lie along the
      // track comes from the state.
      const CRect rc(0, 0, 40, 40);
      const Lines lines = row.minorTicks ? linscale::MinorTickLines(s, st, rc, row.visible)
                                         : linscale::MajorTickLines(s, st, rc, row.visible);
      EXPECT_EQ(row.want, AlongOf(lines, horizontal))
          << row.start << " " << row.length << " " << row.major << " " << row.minor << " " << horizontal;
    }
  }
}

TEST(LinearScale, DrawnTicksStopAtTheClipAndKeepTheirPixels) {
  // 2^20 divisions on a track of 2^22 pixels, drawn into a small surface:
  // only the ticks near it are walked, and they are painted where a full
  // walk would paint them.
  Canvas c;
  // 2^22 pixels over 2^20 divisions give 4 pixels each, and with two minor divisions one minor
  // tick halfway.
  const linscale::Settings s = Scale(1, 1 << 20, 2, 1);
  linscale::State st;
  st.nMargin = 0;
  CRect rc(0, 0, 40, 1 << 22);
  linscale::DrawMajorTicks(&c.dc, s, st, rc);
  // The minor ticks use the track that the call above has stored in st, so the major ticks have to
  // be drawn first.
  linscale::DrawMinorTicks(&c.dc, s, st, rc);
  EXPECT_EQ(4, st.nTrackLength / s.nMajor);
  // Majors from x 0 to 8 every 4 rows, minors from 4 to 8 between them.
  for (int a = 0; a < 260; ++a) {
    EXPECT_EQ(a % 4 == 0 ? kMajor : RGB(255, 255, 255), c.dc.GetPixel(0, a)) << a;
    // Column 5 is crossed by both kinds, which run to 7, while column 0 is reached by the major
    // ticks alone.
    EXPECT_EQ(a % 4 == 0 ? kMajor : (a % 4 == 2 ? kMinor : RGB(255, 255, 255)), c.dc.GetPixel(5, a)) << a;
  }
}

TEST(LinearScale, LabelsOnOnePlaceAreNoMoreThanThePixelsOfTheScale) {
  // 2^30 divisions on a scale 60 pixels high: every label falls on the
  // same cell, and labels 0 to 60 are drawn.
  Canvas c;
  // (60 - 10) / 2^30 is 0 in whole pixels, so the step is 0. The number of labels is bounded by
  // the height of 60, plus the one at the start, and the call ends after 61 texts.
  const linscale::Settings s = Scale(1, 0x40000000, 1, 1);
  CRect rc(0, 0, 30, 60);
  const linscale::State st = Laid(c.dc, s, rc);
  linscale::DrawLabels(&c.dc, s, linscale::Kind::kSlider, 0.0f, 100.0f, st, rc);
  EXPECT_EQ(61u, c.font.calls.size());
}

}  // namespace
