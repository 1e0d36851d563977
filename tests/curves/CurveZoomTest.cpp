// The real-time curve zoom dialog: the snapshot of full, partial and wrapped
// rings, zoom, paging and the rule that keeps the plot covered, the cursor's
// values and legend, the exclusive-or cursor, pictures without a span or a
// value range, and the dialog's 640 x 480 layout and buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlHarness.h"
#include "curves/CurveSampleBuffer.h"
#include "curves/CurveZoomDlg.h"
#include "curves/CurveZoomView.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "os/Encoding.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"

namespace {

// The pixel counts look for exact colours, so this pen colour has to differ from the background,
// the black frame and the grid pens.
constexpr COLORREF kPenColour = RGB(200, 0, 0);
constexpr COLORREF kBackground = RGB(255, 255, 255);

LOGPEN Pen(COLORREF colour, int width = 1) {
  LOGPEN p{};
  p.lopnStyle = PS_SOLID;
  p.lopnWidth.x = width;
  p.lopnColor = colour;
  return p;
}

// A ring with pens 0 and 3, its samples written straight into its slots.
class FakeSource final : public ICurveZoomSource {
public:
  // The buffer gives a value array only to pens whose expression is not empty, so the codes decide
  // that pens 0 and 3 exist. The context can be null because no test here takes a sample through
  // it; the slots are written directly.
  FakeSource() : ring(nullptr, 0, 100.0f, CByteArray(), Codes()) {
    settings.kind = 0;
    settings.valueMin = 0.0f;
    settings.valueMax = 100.0f;
    settings.timeFont.lfHeight = 10;
    settings.valueFont.lfHeight = 10;
    settings.background = kBackground;
    settings.framePen = Pen(RGB(0, 0, 0));
    settings.timeDivisions = 4;
    settings.timeMinor = 2;
    settings.valueDivisions = 2;
    settings.valueMinor = 1;
    // The grid is off by default so that its lines do not disturb the counts of curve and
    // background pixels; the grid test turns it on.
    settings.hideGrid = 1;
    settings.pens[0] = Pen(kPenColour);
    settings.pens[3] = Pen(RGB(0, 0, 200));
    settings.span = 100.0f;
    settings.leftEdge = 1000.0;
  }
  // The array is static so that the reference stays valid after the call and is ready before the
  // members of this class are built. One byte is enough to make an expression count as present;
  // its content does not matter here.
  static const CByteArray (&Codes())[CurveSampleBuffer::kPens] {
    static CByteArray codes[CurveSampleBuffer::kPens];
    codes[0].SetSize(1);
    codes[3].SetSize(1);
    return codes;
  }
  // Slot i holds time `time` (millisecond 0) and the values v0 (pen 0) and
  // v3 (pen 3).
  void Put(int slot, std::int32_t time, float v0, float v3) {
    ring.SetTimeAt(slot, time);
    // PenSamples gives read-only access, hence the cast. It returns null for a pen without an
    // array, so this works for pens 0 and 3 alone, with slots 0 to 299.
    const_cast<float*>(ring.PenSamples(0))[slot] = v0;
    const_cast<float*>(ring.PenSamples(3))[slot] = v3;
  }
  // Samples at 1000 + 10 k seconds, value k, from slot tail on.
  void Fill(int tail, int count) {
    // Pen 0 gets ten times k and pen 3 gets minus k, so the two curves cannot be mixed up. The
    // head ends one past the newest slot: 11 samples from slot 0 give head 11, while 300 bring it
    // back to the tail, which marks a full ring.
    for (int k = 0; k < count; ++k) Put((tail + k) % 300, 1000 + 10 * k, static_cast<float>(k * 10), -1.0f * k);
    ring.m_nTail = tail;
    ring.m_nHead = (tail + count) % 300;
  }
  CurveZoomSettings GetSettings() const override { return settings; }
  const CurveSampleBuffer* GetSamples() const override { return &ring; }

  CurveZoomSettings settings;
  CurveSampleBuffer ring;
};

class CurveZoomTest : public ::testing::Test {
protected:
  CurveZoomTest() : surface(400, 300), dc(&surface) {}
  // The view takes its copy of the samples and settings first and then measures its label margins
  // from them. A test therefore has to change the source before it calls this.
  void Show() {
    view.SetSource(source);
    view.Layout(dc, RECT{20, 20, 320, 220}, RECT{20, 230, 320, 250});
  }
  void Paint() {
    // The fill is a colour no test looks for, so a spot the view left unpainted is not counted as
    // background, frame or pen.
    dc.FillSolidRect(0, 0, 400, 300, RGB(1, 2, 3));
    view.Paint(dc);
  }
  int PixelsOf(COLORREF colour, const RECT& rc) const {
    int n = 0;
    // Right and bottom edges are left out, as is usual for a RECT, so adjoining rectangles do not
    // count a pixel twice.
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) n += surface.GetPixel(x, y) == colour ? 1 : 0;
    }
    return n;
  }

  ctltest::FixedTestFont font;
  FakeSource source;
  CurveZoomView view;
  // Declared before the device context, which is built on it and must be destroyed first.
  CSurface surface;
  CDC dc;
};

// Head and tail are equal at 120, which means full and not empty. The copy starts at slot 120 with
// time 2200, reaches slot 299 at index 179 and goes on with slot 0 at index 180, ending at slot
// 119.
TEST_F(CurveZoomTest, AFullRingCountsThreeHundredSamplesOldestFirst) {
  source.Fill(0, 300);
  source.ring.m_nTail = 120;
  source.ring.m_nHead = 120;
  view.SetSource(source);
  ASSERT_EQ(view.SampleCount(), 300);
  EXPECT_EQ(view.Times().front(), 1000 + 10 * 120);
  EXPECT_EQ(view.Times()[179], 1000 + 10 * 299);
  EXPECT_EQ(view.Times()[180], 1000);
  EXPECT_EQ(view.Times().back(), 1000 + 10 * 119);
  ASSERT_EQ(view.Pens().size(), 2u) << "only the pens with a value array";
  EXPECT_EQ(view.Pens()[0].style.lopnColor, kPenColour);
  EXPECT_EQ(view.Pens()[1].style.lopnColor, RGB(0, 0, 200));
  EXPECT_FLOAT_EQ(view.Pens()[0].values[0], 1200.0f);
  EXPECT_FLOAT_EQ(view.Pens()[1].values[180], 0.0f);
}

struct RingCase {
  std::int32_t tail, head;
  std::vector<int> slots;  // the slots copied, in order
};

class CurveZoomRingTest : public CurveZoomTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(CurveZoomRingTest, APartialRingIsCopiedFromTheTailOnWrapping) {
  const RingCase c = GetParam();
  // Time and value are both made from the slot number, so every copied entry tells which slot it
  // came from.
  for (int s = 0; s < 300; ++s) source.Put(s, 5000 + s, static_cast<float>(s), 0.0f);
  source.ring.m_nTail = c.tail;
  source.ring.m_nHead = c.head;
  view.SetSource(source);
  ASSERT_EQ(view.SampleCount(), static_cast<int>(c.slots.size()));
  for (size_t i = 0; i < c.slots.size(); ++i) {
    EXPECT_EQ(view.Times()[i], 5000 + c.slots[i]);
    EXPECT_FLOAT_EQ(view.Pens()[0].values[i], static_cast<float>(c.slots[i]));
  }
}

// The head is one past the newest sample: tail 5 and head 9 give the four slots 5 to 8, and tail
// 298 with head 2 wraps through 299 to 1. A ring at -1, -1 is empty, and a head of 300, outside
// the slots, gives no samples at all.
INSTANTIATE_TEST_SUITE_P(Rings, CurveZoomRingTest,
                         ::testing::Values(RingCase{5, 9, {5, 6, 7, 8}}, RingCase{298, 2, {298, 299, 0, 1}},
                                           RingCase{0, 1, {0}}, RingCase{-1, -1, {}}, RingCase{0, 300, {}}));

TEST_F(CurveZoomTest, TheLayoutTakesTheLabelMarginsAndTheNormalPictureIsThePlot) {
  source.Fill(0, 20);
  Show();
  // "100" in 5-pixel cells + 4; the time band is a 10-pixel line + 4.
  EXPECT_EQ(view.ValueLabelWidth(), 19);
  EXPECT_EQ(view.TimeLabelHeight(), 14);
  // The outer rectangle given to Layout is 20, 20, 320, 220. The value labels take 19 pixels from
  // its left side, giving 39, and the time labels 14 from its bottom, giving 206.
  const RECT plot{39, 20, 320, 206};
  EXPECT_EQ(view.PlotRect().left, plot.left);
  EXPECT_EQ(view.PlotRect().bottom, plot.bottom);
  EXPECT_EQ(view.PictureRect().left, plot.left);
  EXPECT_EQ(view.PictureRect().right, plot.right);
  // Without the zoom the picture is exactly as wide as the plot, so any shift would uncover a part
  // of it; the command is ignored.
  view.Page(1070);
  EXPECT_EQ(view.PictureRect().left, plot.left) << "paging waits for the zoom";
}

TEST_F(CurveZoomTest, ZoomDoublesThePictureAndPagingAndScrollingKeepThePlotCovered) {
  source.Fill(0, 20);
  Show();
  const RECT plot = view.PlotRect();
  // The zoomed picture is 562 pixels wide over a plot of 281, so its left edge may move by at most
  // 281 pixels to the left.
  const int w = plot.right - plot.left;  // 281
  view.SetZoomed(true);
  EXPECT_EQ(view.PictureRect().left, plot.left);
  EXPECT_EQ(view.PictureRect().right, plot.left + 2 * w);
  view.Page(1068);  // at the start: moved back at once
  EXPECT_EQ(view.PictureRect().left, plot.left);
  view.Page(1069);  // one division of the picture: 562 / 4
  EXPECT_EQ(view.PictureRect().left, plot.left - 140);
  view.Page(1069);
  view.Page(1069);
  // Three steps of 140 would move the picture by 420 pixels, more than the 281 it has to spare. It
  // stops where both right edges meet.
  EXPECT_EQ(view.PictureRect().right, plot.right) << "not past the end";
  view.Page(1066);
  EXPECT_EQ(view.PictureRect().left, plot.left);
  view.Page(1071);
  EXPECT_EQ(view.PictureRect().right, plot.right);
  EXPECT_EQ(view.PictureRect().right - view.PictureRect().left, 2 * w);
  view.Page(1068);
  // One step back from the end shifts the picture right by the same 140 pixels, so that much of it
  // now lies beyond the plot.
  EXPECT_EQ(view.PictureRect().right, plot.right + 140);
  // Leaving the zoom drops the scroll position as well: the picture fits the plot again wherever
  // it had been moved.
  view.SetZoomed(false);
  EXPECT_EQ(view.PictureRect().left, plot.left);
  EXPECT_EQ(view.PictureRect().right, plot.right);
}

TEST_F(CurveZoomTest, TheCursorReadsTheFirstSampleAtOrAfterItsPosition) {
  source.Fill(0, 11);  // 1000 .. 1100 s, values 0 .. 100
  Show();
  const RECT plot = view.PlotRect();
  const int w = plot.right - plot.left;
  // 140 x 100 / 281 is 49.8 seconds after the left edge, and the time axis cuts the position to
  // the whole second 1049. The first sample from there on is the one at 1050, with the values 50
  // and -5.
  view.SetCursorAt(plot.left + w / 2);  // 140 of 281 pixels: 49.8 s, truncated
  EXPECT_EQ(view.CursorOffset(), w / 2);
  EXPECT_DOUBLE_EQ(view.CursorPosition(), 1049.0);
  ASSERT_TRUE(view.CursorFound());
  EXPECT_FLOAT_EQ(view.CursorValues()[0], 50.0f);
  EXPECT_FLOAT_EQ(view.CursorValues()[1], -5.0f);
  view.SetCursorAt(plot.left - 30);
  // A position left of the plot is held at offset 0, and one right of it at the full width, so the
  // cursor time stays between 1000 and 1100.
  EXPECT_EQ(view.CursorOffset(), 0);
  EXPECT_TRUE(view.CursorFound()) << "the first sample lies at the left edge; the second is taken";
  EXPECT_FLOAT_EQ(view.CursorValues()[0], 10.0f);
  view.SetCursorAt(plot.right + 50);
  EXPECT_EQ(view.CursorOffset(), w);
  EXPECT_DOUBLE_EQ(view.CursorPosition(), 1100.0);
  ASSERT_TRUE(view.CursorFound()) << "the last sample lies at the cursor";
  EXPECT_FLOAT_EQ(view.CursorValues()[0], 100.0f);
}

// X runs from 50 to 60 while the cursor stands at about 3.56, so there is no sample at or before
// it. The view then reports nothing found rather than taking the sample at 50.
TEST_F(CurveZoomTest, ACursorBeforeTheFirstSampleFindsNothingAndTheLegendShowsNoValues) {
  source.Fill(0, 11);
  source.settings.kind = 1;
  for (int k = 0; k < 11; ++k) source.ring.SetXAt(k, 50.0f + k);
  source.settings.leftEdge = 0.0;
  Show();
  const RECT plot = view.PlotRect();
  view.SetCursorAt(plot.left + 10);
  EXPECT_FALSE(view.CursorFound());
  // On the X axis the position keeps its fraction; cutting to whole numbers applies to the time
  // axis.
  EXPECT_NEAR(view.CursorPosition(), 10.0 * 100 / (plot.right - plot.left), 1e-9);
  // Laying out the view may have used the font already, so the record is emptied to leave just the
  // calls of the legend.
  font.calls.clear();
  view.PaintLegend(dc);
  std::vector<std::string> texts;
  for (const auto& c : font.calls) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"TT", static_cast<const char*>(view.CursorTimeText())}));
  // Two pen squares in their colours.
  EXPECT_EQ(PixelsOf(kPenColour, view.LegendRect()), 100);
  EXPECT_EQ(PixelsOf(RGB(0, 0, 200), view.LegendRect()), 100);
}

TEST_F(CurveZoomTest, TheLegendShowsTheCursorTimeAndEachPensValueInItsSlot) {
  source.Fill(0, 11);
  source.settings.kind = 1;
  for (int k = 0; k < 11; ++k) source.ring.SetXAt(k, 2.5f * k);
  source.settings.span = 25.0f;
  source.settings.leftEdge = 0.0;
  Show();
  const RECT plot = view.PlotRect();
  view.SetCursorAt(plot.left + (plot.right - plot.left) / 2);
  ASSERT_TRUE(view.CursorFound());
  font.calls.clear();
  view.PaintLegend(dc);
  // Four texts: the two that are also drawn when nothing is found, then one value for each of the
  // two pens.
  ASSERT_EQ(font.calls.size(), 4u);
  CString time;
  time.Format("%g", view.CursorPosition());
  EXPECT_EQ(font.calls[1].text, static_cast<const char*>(time));
  // 140 of 281 pixels of 25 units: 12.46; the sample at 12.5 is read.
  EXPECT_EQ(font.calls[2].text, "50");
  EXPECT_EQ(font.calls[3].text, "-5");
  // Slots: the width over pens + 1.5; the first pen's starts 1.5 slots in.
  const double slot = 300 / 3.5;
  EXPECT_GE(font.calls[2].rect.left, 20 + static_cast<int>(1.5 * slot));
  EXPECT_LT(font.calls[2].rect.right, 20 + static_cast<int>(2.5 * slot) + 1);
  EXPECT_EQ(surface.GetPixel(20, 240), RGB(0, 0, 0)) << "the strip's frame";
  EXPECT_EQ(surface.GetPixel(21 + 60, 233), RGB(255, 255, 255));
}

TEST_F(CurveZoomTest, TheCursorDrawnTwiceRestoresThePicture) {
  source.Fill(0, 11);
  Show();
  Paint();
  // A full copy of the surface, not a reference, so that the drawing below cannot change what is
  // compared.
  const CSurface before = surface;
  const RECT plot = view.PlotRect();
  view.SetCursorAt(plot.left + 100);
  view.DrawCursor(dc);
  const int x = plot.left + 100;
  EXPECT_NE(surface.GetPixel(x, plot.top + 50), before.GetPixel(x, plot.top + 50));
  EXPECT_EQ(surface.GetPixel(x, plot.top + 50), RGB(0, 0, 0)) << "white over white in exclusive-or";
  EXPECT_EQ(surface.GetPixel(x + 1, plot.top + 50), RGB(0, 0, 0)) << "three pixels wide";
  // Drawing in exclusive-or a second time at the same place takes the cursor away. The order
  // matters: the old cursor has to be drawn again before SetCursorAt moves it, or its line stays
  // in the picture.
  view.DrawCursor(dc);
  for (int y = 0; y < 300; ++y) {
    for (int xx = 0; xx < 400; ++xx) ASSERT_EQ(surface.GetPixel(xx, y), before.GetPixel(xx, y)) << xx << "," << y;
  }
  view.SetCursorAt(plot.left - 5);
  view.DrawCursor(dc);
  // The position is held at offset 0, the plot's left edge, and there the cursor leaves the column
  // as it was.
  for (int y = plot.top; y < plot.bottom; ++y) ASSERT_EQ(surface.GetPixel(plot.left, y), before.GetPixel(plot.left, y));
}

TEST_F(CurveZoomTest, PensAreDrawnWithoutTheirFirstAndLastSample) {
  source.Fill(0, 11);
  Show();
  Paint();
  const RECT plot = view.PlotRect();
  EXPECT_GT(PixelsOf(kPenColour, plot), 100);
  int x = 0, y = 0;
  // XOf and YOf return whether a position exists and write the pixel into their second argument,
  // so they are asserted before x and y are used. The sample at 1050 with value 50 is an inner one
  // and must lie on the drawn line.
  ASSERT_TRUE(view.XOf(1050.0, x));
  ASSERT_TRUE(view.YOf(50.0f, y));
  EXPECT_EQ(surface.GetPixel(x, y), kPenColour);
  // The first sample (at the left edge, value 0) is left out.
  EXPECT_EQ(surface.GetPixel(plot.left + 1, plot.bottom - 2), kBackground);
  // Labels in the margins: value labels left of the plot, time labels below.
  EXPECT_GT(PixelsOf(RGB(0, 0, 0), RECT{20, 20, plot.left - 1, plot.bottom}), 20);
  EXPECT_GT(PixelsOf(RGB(0, 0, 0), RECT{plot.left, plot.bottom + 1, 320, 220}), 20);
}

struct Degenerate {
  // Used as the suffix of the test name, so it may hold only characters googletest accepts there.
  const char* name;
  float span;
  float valueMin, valueMax;
};

class CurveZoomDegenerateTest : public CurveZoomTest, public ::testing::WithParamInterface<Degenerate> {};

// One case has a span of 0, the other equal minimum and maximum values. Either would put a 0 under
// the division that places a sample, so no curve may appear, while the background is still
// painted.
TEST_P(CurveZoomDegenerateTest, NoSpanOrNoValueRangeDrawsNoLines) {
  const Degenerate d = GetParam();
  source.Fill(0, 11);
  source.settings.span = d.span;
  source.settings.valueMin = d.valueMin;
  source.settings.valueMax = d.valueMax;
  Show();
  Paint();
  EXPECT_EQ(PixelsOf(kPenColour, view.PlotRect()), 0);
  EXPECT_GT(PixelsOf(kBackground, view.PlotRect()), 1000);
  // Nothing is placed at all: no coordinate comes from a division by 0.
  int x = 0, y = 0;
  // Each axis answers for itself: without a span XOf fails but YOf still works, and without a
  // value range it is the other way round.
  EXPECT_EQ(view.XOf(1050.0, x), d.span != 0.0f);
  EXPECT_EQ(view.YOf(50.0f, y), d.valueMax != d.valueMin);
  view.SetCursorAt(view.PlotRect().left + 20);  // no division by a span of 0
  EXPECT_TRUE(std::isfinite(view.CursorPosition()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveZoomDegenerateTest,
                         ::testing::Values(Degenerate{"NoSpan", 0.0f, 0.0f, 100.0f},
                                           Degenerate{"NoRange", 100.0f, 5.0f, 5.0f}),
                         [](const ::testing::TestParamInfo<Degenerate>& i) { return std::string(i.param.name); });

TEST_F(CurveZoomTest, TheGridUsesTheMajorPenAtEveryMinorCountAndTheMinorPenBetween) {
  // Two samples are the first and the last at once, and both are left out of the curve, so no pen
  // line can cover the grid pixels checked here.
  source.Fill(0, 2);
  source.settings.hideGrid = 0;
  source.settings.timeMajorPen = Pen(RGB(0, 128, 0));
  source.settings.timeMinorPen = Pen(RGB(0, 200, 200));
  source.settings.valueMajorPen = Pen(RGB(128, 0, 128));
  source.settings.valueMinorPen = Pen(RGB(128, 128, 0));
  Show();
  Paint();
  const RECT pic = view.PictureRect();
  const int w = pic.right - pic.left;
  const int h = pic.bottom - pic.top;
  // 2 x 4 x 2 = 16 steps across, the major pen at every second.
  EXPECT_EQ(surface.GetPixel(pic.left + w * 1 / 16, pic.top + 7), RGB(0, 200, 200));
  // The plot is 281 pixels wide, so step 1 lies at 17 and step 2 at 35. Both are read 7 pixels
  // below the top, clear of the level lines, which are 31 pixels apart.
  EXPECT_EQ(surface.GetPixel(pic.left + w * 2 / 16, pic.top + 7), RGB(0, 128, 0));
  // 3 x 2 x 1 = 6 steps down, every one major.
  EXPECT_EQ(surface.GetPixel(pic.left + 5, pic.top + h * 1 / 6), RGB(128, 0, 128));
  // Three pixels below the line the background shows again, so the colour found above belongs to a
  // thin line and not to a filled area.
  EXPECT_EQ(surface.GetPixel(pic.left + 5, pic.top + h * 1 / 6 + 3), kBackground);
}

// The dialog itself.
class CurveZoomDlgTest : public dlgtest::UiFixture {
protected:
  FakeSource source;
};

TEST_F(CurveZoomDlgTest, TheDialogFillsTheScreenRectangleAndItsButtonsFollowTheZoom) {
  source.Fill(0, 11);
  CurveZoomDlg dlg;
  dlg.SetSource(source);
  dlg.SetInitHook([&](CDialog& d) {
    RECT window;
    ::GetWindowRect(d.GetSafeHwnd(), &window);
    EXPECT_EQ(window.right - window.left, 640);
    EXPECT_EQ(window.bottom - window.top, 480);
    // The loop takes the ids from start to end as one consecutive range. Paging has no effect
    // without the zoom, so these buttons are disabled until it is on.
    for (int id = CurveZoomDlg::kIdStart; id <= CurveZoomDlg::kIdEnd; ++id) {
      EXPECT_FALSE(::IsWindowEnabled(d.GetDlgItemHwnd(id))) << id;
    }
    EXPECT_EQ(d.GetDlgItemText(CurveZoomDlg::kIdZoom), GbkFromUtf8("放大"));
    // Buttons one ninth of the height wide, in one row.
    RECT start, zoom, close;
    ::GetWindowRect(d.GetDlgItemHwnd(CurveZoomDlg::kIdStart), &start);
    ::GetWindowRect(d.GetDlgItemHwnd(CurveZoomDlg::kIdZoom), &zoom);
    ::GetWindowRect(d.GetDlgItemHwnd(CurveZoomDlg::kIdClose), &close);
    EXPECT_EQ(start.right - start.left, 480 / 9);
    // 480 / 9 gives a button width of 53. The zoom button starts six widths and a quarter-width
    // gap, 331 pixels, after the first button; the close button follows one width and a 26-pixel
    // gap later.
    EXPECT_EQ(zoom.left - start.left, 6 * 53 + 53 / 4);
    EXPECT_EQ(close.left - zoom.left, 53 + 26);
    EXPECT_EQ(zoom.top, start.top);
    EXPECT_GT(start.bottom, window.bottom - 60);
    // A reference to the dialog's own view, so the checks after each click read its new state
    // without fetching it again.
    const CurveZoomView& view = dynamic_cast<CurveZoomDlg&>(d).View();
    EXPECT_GT(view.FrameRect().right - view.FrameRect().left, 560);
    EXPECT_EQ(view.PictureRect().right, view.PlotRect().right);
    ::SendMessage(d.GetDlgItemHwnd(CurveZoomDlg::kIdZoom), BM_CLICK, 0, 0);
    EXPECT_TRUE(view.IsZoomed());
    EXPECT_EQ(d.GetDlgItemText(CurveZoomDlg::kIdZoom), GbkFromUtf8("恢复"));
    EXPECT_TRUE(::IsWindowEnabled(d.GetDlgItemHwnd(CurveZoomDlg::kIdEnd)));
    ::SendMessage(d.GetDlgItemHwnd(CurveZoomDlg::kIdEnd), BM_CLICK, 0, 0);
    // At the end of a zoomed picture the right edges meet, just as they do without the zoom; the
    // left edge lying outside the plot is what tells the two apart.
    EXPECT_EQ(view.PictureRect().right, view.PlotRect().right);
    EXPECT_LT(view.PictureRect().left, view.PlotRect().left);
    // A press on the plot puts the cursor there.
    const POINT at{view.PlotRect().left + 40, view.PlotRect().top + 20};
    // The handler is called directly with a point in the view's own coordinates, so 40 pixels into
    // the plot becomes offset 40.
    dynamic_cast<CurveZoomDlg&>(d).OnLButtonDown(at);
    EXPECT_EQ(view.CursorOffset(), 40);
    ::SendMessage(d.GetDlgItemHwnd(CurveZoomDlg::kIdClose), BM_CLICK, 0, 0);
  });
  // The close button ends the dialog with IDOK, not IDCANCEL.
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace

namespace {

TEST_F(CurveZoomDlgTest, TheShownDialogPaintsThePictureOverItsGroupBoxAndTheCursorWhereItWasPressed) {
  source.Fill(0, 11);
  source.settings.background = RGB(255, 255, 224);
  CurveZoomDlg dlg;
  dlg.SetSource(source);
  // Created without a modal loop, so the test has to pump the messages itself: once for the first
  // painting and again after the press, before the picture is taken.
  ASSERT_TRUE(dlg.CreateModeless());
  dlgtest::PumpAll();
  const CurveZoomView& view = dlg.View();
  const RECT plot = view.PlotRect();
  dlg.OnLButtonDown(POINT{plot.left + 60, plot.top + 5});
  dlgtest::PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(dlg.GetSafeHwnd(), &picture));
  int background = 0, pen = 0;
  // Two pixels are left out on each side so that the frame and lines along the edge do not enter
  // the counts.
  for (int y = plot.top + 2; y < plot.bottom - 2; ++y) {
    for (int x = plot.left + 2; x < plot.right - 2; ++x) {
      background += picture.GetPixel(x, y) == RGB(255, 255, 224) ? 1 : 0;
      pen += picture.GetPixel(x, y) == kPenColour ? 1 : 0;
    }
  }
  // More than half of the plot must show the background colour, which fails if the group box is
  // painted over the picture. The cursor and the curve take up only a small part.
  EXPECT_GT(background, (plot.right - plot.left) * (plot.bottom - plot.top) / 2);
  EXPECT_GT(pen, 100);
  // The cursor: white over the background in exclusive-or.
  EXPECT_EQ(picture.GetPixel(plot.left + 60, plot.top + 30), RGB(0, 0, 31));
  // The legend strip below the plot: white inside its black frame.
  const RECT legend = view.LegendRect();
  EXPECT_EQ(picture.GetPixel(legend.left, (legend.top + legend.bottom) / 2), RGB(0, 0, 0));
  EXPECT_EQ(picture.GetPixel(legend.right - 3, legend.top + 2), RGB(255, 255, 255));
  dlg.DestroyWindow();
}

}  // namespace
