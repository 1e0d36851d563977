// The filled slider: its stream tail, the three expressions, the fill
// extent and the percentage as pixels in both orientations, values out of
// the range, the borders and the scale beside the bar.
#include "ControlHarness.h"
#include "ControlFuzz.h"
#include "controls/DrawSliderFill.h"

using namespace ctltest;

namespace {

constexpr COLORREF kFill = RGB(0, 160, 0);
constexpr COLORREF kBack = RGB(230, 230, 0);
constexpr COLORREF kPercent = RGB(200, 0, 200);

// The defaults give a bar 30 wide and 100 high over the range 0 to 200, without labels or
// expressions, so one pixel stands for 2 units. A test changes the fields it needs before it calls
// Record.
struct FillRecord {
  std::int32_t border = 0, hide = 0;
  std::int32_t n = 1, m = 1, labelInterval = 0, position = 0;
  float minimum = 0.0f, maximum = 200.0f;
  std::int32_t invert = 0;
  CByteArray condition, value, minCode, maxCode;
  CRect rc{0, 0, 30, 100};

  // The writes follow the order of the stream, so one added or moved shifts each value after it.
  // The fill colour is not part of this tail: it travels as the brush of the base.
  CTestBytes Record() const {
    CTestBytes t;
    t.I32(1).I32(static_cast<std::int32_t>(kPercent)).I32(static_cast<std::int32_t>(kBack)).I32(border).I32(hide);
    t.I32(0x0000FF).I32(0x00FF00).I32(0x000000).I32(n).I32(m).I32(6).I32(3).I32(1).I32(1);
    t.I32(labelInterval).I32(0).I32(position).Raw(Font(10)).Str("a").Str("b").Str("c");
    t.F32(minimum).F32(maximum).Str("d").I32(invert);
    t.Raw(Block(condition)).Raw(Block(value)).Raw(Block(minCode)).Raw(Block(maxCode));
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.brushWord = 1;
    base.brush.color = kFill;
    return graphrec::Object(DRAW_CODE_SLIDERFILL, base, t);
  }
};

class FillTest : public ControlRunTest {
protected:
  std::unique_ptr<CDrawSliderFill> Load(const FillRecord& r) { return LoadAs<CDrawSliderFill>(r.Record(), &doc); }
  // The surface is wiped and the recorded text calls are dropped first, so pixel counts and
  // font.calls belong to this one drawing even where a test draws several bars.
  void Draw(CDrawSliderFill& bar) {
    surface.Resize(160, 160, 0xFFFFFF);
    font.calls.clear();
    bar.Draw(&dc, nullptr);
  }
  OneViewDocument doc{&engine, &centre};
  FixedTestFont font;
  // dc takes the address of surface and members are built in the order of their declaration, so
  // surface has to stay above dc.
  CSurface surface{160, 160, 0xFFFFFF};
  CDC dc{&surface};
};

TEST_F(FillTest, LoadsTheTail) {
  FillRecord r;
  // Division counts of 0 are raised to 1 on loading, and a range without extent is widened by 1: 7
  // to 7 becomes 7 to 8. The value starts at the minimum.
  r.n = 0;
  r.m = 0;
  r.minimum = 7.0f;
  r.maximum = 7.0f;
  r.border = 2;
  auto bar = Load(r);
  ASSERT_TRUE(bar);
  EXPECT_EQ(8.0f, bar->m_fMax);
  EXPECT_EQ(7.0f, bar->m_fValue);
  EXPECT_EQ(1, bar->m_scale.nMajor);
  EXPECT_EQ(1, bar->m_scale.nMinor);
  EXPECT_EQ(LIST_REFRESH, bar->m_nListFlags);
  EXPECT_EQ(kPercent, bar->m_crPercent);
  EXPECT_EQ(kBack, bar->m_crBack);
  EXPECT_EQ(2, bar->m_nBorder);
  EXPECT_EQ(1, bar->m_bVisible);
  // The record now holds a condition, and m_bVisible is 0 straight after loading, before this test
  // has called Update.
  r.condition = Constant(0.0f);
  auto hidden = Load(r);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(0, hidden->m_bVisible);
}

// The row "failures keep everything" needs this block to fail when it is evaluated, so that range
// and value stay and Update answers 0.
CByteArray Bad() {
  CByteArray code;
  code.SetSize(2);
  return code;
}

TEST_F(FillTest, TheThreeExpressions) {
  // Each row starts with the range 0 to 200 and the value 0 and gets one Update, which answers 1
  // if something changed. Two ends of 10 become 10 to 11, as on loading, and the value 0 stays
  // although it lies below the new minimum.
  const struct {
    const char* name;
    CByteArray minCode, maxCode, value;
    std::int32_t answer;
    float min_, max_, value_;
  } rows[] = {
      {"value only", {}, {}, Constant(50.0f), 1, 0.0f, 200.0f, 50.0f},
      {"not clamped", {}, {}, Constant(-30.0f), 1, 0.0f, 200.0f, -30.0f},
      {"unchanged value", {}, {}, Constant(0.0f), 0, 0.0f, 200.0f, 0.0f},
      {"range", Constant(10.0f), Constant(20.0f), {}, 1, 10.0f, 20.0f, 0.0f},
      {"maximum equal to the minimum", Constant(10.0f), Constant(10.0f), {}, 1, 10.0f, 11.0f, 0.0f},
      {"same range", Constant(0.0f), Constant(200.0f), {}, 0, 0.0f, 200.0f, 0.0f},
      {"failures keep everything", Bad(), Bad(), Bad(), 0, 0.0f, 200.0f, 0.0f},
  };
  for (const auto& row : rows) {
    FillRecord r;
    r.minCode = row.minCode;
    r.maxCode = row.maxCode;
    r.value = row.value;
    auto bar = Load(r);
    ASSERT_TRUE(bar) << row.name;
    EXPECT_EQ(row.answer, bar->Update(nullptr, 12345)) << row.name;  // any reason evaluates
    EXPECT_EQ(row.min_, bar->m_fMin) << row.name;
    EXPECT_EQ(row.max_, bar->m_fMax) << row.name;
    EXPECT_EQ(row.value_, bar->m_fValue) << row.name;
  }
}

TEST_F(FillTest, TheConditionComesFirst) {
  FillRecord r;
  r.condition = ReadsFloat(g);
  r.value = ReadsFloat(f);
  auto bar = Load(r);
  ASSERT_TRUE(bar);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 60.0f));
  ASSERT_EQ(0u, centre.SetFloatValue(g, 1.0f));
  // f already holds 60, but this Update finds the condition changed, shows the bar and leaves the
  // value alone. It takes the second Update to fetch the 60.
  EXPECT_EQ(1, bar->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(1, bar->m_bVisible);
  EXPECT_EQ(0.0f, bar->m_fValue);  // the change of visibility answers at once
  EXPECT_EQ(1, bar->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(60.0f, bar->m_fValue);
}

// Rows of a column of the surface in one colour.
int RowsOf(const CDC& dc, int x, COLORREF color) {
  int n = 0;
  // 160 is the height that Draw gives the surface; the two have to change together.
  for (int y = 0; y < 160; ++y)
    if (dc.GetPixel(x, y) == color) ++n;
  return n;
}

TEST_F(FillTest, AQuarterOfAVerticalBarAndItsPercentage) {
  FillRecord r;
  auto bar = Load(r);
  ASSERT_TRUE(bar);
  // The value is set past Update. 50 of 200 is a quarter, so 25 of the 100 track pixels are filled
  // and the fill starts at 100 - 25 = 75.
  bar->m_fValue = 50.0f;
  Draw(*bar);
  EXPECT_EQ(100, bar->m_track.nTrackLength);
  EXPECT_TRUE(RectIs(bar->FilledRect(bar->BarRect(CRect(0, 0, 30, 100))), CRect(0, 75, 30, 100)));
  // The rectangle without a pen leaves its right and bottom edge out.
  EXPECT_EQ(kFill, dc.GetPixel(5, 75));
  EXPECT_EQ(kFill, dc.GetPixel(5, 98));
  EXPECT_EQ(kBack, dc.GetPixel(5, 74));
  // Rows 75 to 98, which is 25 rows less the bottom one. Column 5 keeps clear of the text, which
  // begins at column 8.
  EXPECT_EQ(24, RowsOf(dc, 5, kFill));
  EXPECT_EQ(kBack, dc.GetPixel(29, 80));
  // "25%" (15 x 10) centred on the bar's centre (15, 50).
  ASSERT_EQ(1u, font.calls.size());
  EXPECT_EQ("25%", font.calls[0].text);
  EXPECT_TRUE(RectIs(font.calls[0].rect, CRect(8, 45, 23, 55)));
  EXPECT_EQ(0u, font.calls[0].format);
  EXPECT_EQ(kPercent, font.calls[0].color);
  EXPECT_EQ(kPercent, dc.GetPixel(9, 50));
  EXPECT_EQ(25, bar->Percentage());
}

TEST_F(FillTest, AHorizontalBar) {
  FillRecord r;
  r.rc = CRect(0, 0, 100, 30);
  r.maximum = 100.0f;
  auto bar = Load(r);
  ASSERT_TRUE(bar);
  // 40 of 100 on a track of 100 pixels fills from 0 to 40, and without the right edge column 38 is
  // the last one filled. Row 5 lies above the text, which begins at row 10.
  bar->m_fValue = 40.0f;
  Draw(*bar);
  ASSERT_EQ(1, bar->m_track.bHorizontal);
  EXPECT_EQ(kFill, dc.GetPixel(0, 5));
  EXPECT_EQ(kFill, dc.GetPixel(38, 5));
  EXPECT_EQ(kBack, dc.GetPixel(40, 5));
  EXPECT_EQ("40%", font.calls.at(0).text);
}

TEST_F(FillTest, ValuesOutOfTheRange) {
  // Fill and text both stop at the ends of the range. The value 1 is 0.5 percent and half a pixel,
  // and both are cut down to 0.
  const struct {
    float value;
    int fillRows;
    const char* text;
  } rows[] = {{-10.0f, 0, "0%"}, {300.0f, 99, "100%"}, {200.0f, 99, "100%"}, {1.0f, 0, "0%"}};
  for (const auto& row : rows) {
    FillRecord r;
    auto bar = Load(r);
    ASSERT_TRUE(bar);
    bar->m_fValue = row.value;
    Draw(*bar);
    // "100%" is 20 pixels wide around column 15 and so begins at 5; column 2 is free of text in
    // each row.
    EXPECT_EQ(row.fillRows, RowsOf(dc, 2, kFill)) << row.value;  // beside the text
    EXPECT_EQ(row.text, font.calls.at(0).text) << row.value;
  }
}

TEST_F(FillTest, HidePercentageAndTheBorders) {
  FillRecord r;
  r.hide = 1;
  auto plain = Load(r);
  ASSERT_TRUE(plain);
  Draw(*plain);
  EXPECT_TRUE(font.calls.empty());
  EXPECT_EQ(kBack, dc.GetPixel(0, 20));
  EXPECT_EQ(kBack, dc.GetPixel(29, 20));
  r.border = 1;
  auto flat = Load(r);
  Draw(*flat);
  EXPECT_EQ(GetSysColor(COLOR_3DSHADOW), dc.GetPixel(0, 20));
  EXPECT_EQ(GetSysColor(COLOR_3DSHADOW), dc.GetPixel(29, 20));
  EXPECT_EQ(GetSysColor(COLOR_3DFACE), dc.GetPixel(1, 20));
  r.border = 2;
  auto sunken = Load(r);
  Draw(*sunken);
  EXPECT_EQ(GetSysColor(COLOR_3DSHADOW), dc.GetPixel(0, 20));
  EXPECT_EQ(GetSysColor(COLOR_3DHILIGHT), dc.GetPixel(29, 20));
  // Border 1 has the shadow colour on both sides and border 2 a shadow on the left with a
  // highlight on the right. The value 5 is neither, and the background reaches the edge.
  r.border = 5;
  auto none = Load(r);
  Draw(*none);
  EXPECT_EQ(kBack, dc.GetPixel(0, 20));
}

TEST_F(FillTest, TheScaleLeavesTheBarBesideIt) {
  FillRecord r;
  r.position = 1;
  r.n = 4;
  // Four divisions with a label at each give five labels, and the percentage comes last as the
  // sixth text. The track is (110 - 10) / 4 = 25 pixels a division, 100 in all, with half the
  // margin before it.
  r.labelInterval = 1;
  r.rc = CRect(0, 0, 60, 110);
  r.maximum = 100.0f;
  auto bar = Load(r);
  ASSERT_TRUE(bar);
  bar->m_fValue = 50.0f;
  Draw(*bar);
  // Labels "0" .. "100" in a 20 x 10 box; margin 10: track 5 .. 105.
  ASSERT_EQ(6u, font.calls.size());
  EXPECT_EQ("0", font.calls[0].text);
  EXPECT_EQ("100", font.calls[4].text);
  EXPECT_EQ("50%", font.calls[5].text);
  EXPECT_EQ(5, bar->m_track.nTrackStart);
  EXPECT_EQ(100, bar->m_track.nTrackLength);
  // The bar starts after the labels (20) and the ticks (6 + 2).
  EXPECT_EQ(kBack, dc.GetPixel(28, 20));
  EXPECT_NE(kBack, dc.GetPixel(27, 20));
  // Half of the track 5 to 105 is filled from row 55 down. Row 60 is just below the percentage
  // text, which covers rows 50 to 59.
  EXPECT_EQ(kFill, dc.GetPixel(40, 60));
  EXPECT_EQ(kBack, dc.GetPixel(40, 30));
  EXPECT_EQ(kPercent, dc.GetPixel(40, 52));  // "50%" around the bar's centre (44, 55)
}

}  // namespace

namespace {

TEST_F(FillTest, ABarShorterThanItsLabelsDrawsNoBar) {
  FillRecord r;
  r.rc = CRect(0, 0, 8, 6);  // the 20-pixel label margin is longer than the bar
  // Position 1 makes the layout reserve the label margin although the label interval is 0, so 8 -
  // 20 leaves a negative track length.
  r.position = 1;
  r.value = Constant(150.0f);
  auto bar = Load(r);
  ASSERT_TRUE(bar);
  EXPECT_EQ(1, bar->Update(nullptr, kReasonRefresh));
  Draw(*bar);
  EXPECT_LE(bar->m_track.nTrackLength, 0);
  EXPECT_EQ(0, CountOf(dc, kFill, 160, 160));
  EXPECT_EQ(0, CountOf(dc, kBack, 160, 160));
}

TEST_F(FillTest, ScalingChangesOnlyTheFontAndOnlyWhilePrinting) {
  auto bar = Load(FillRecord());
  ASSERT_TRUE(bar);
  Draw(*bar);
  bar->ScaleTo(CRect(0, 0, 20000, 30000));
  EXPECT_EQ(10, bar->m_scale.font.lfHeight);
  EXPECT_EQ(1, bar->m_bLayoutDone);
  // The flag is global, so it has to go back to 0 before the test ends or later tests would scale
  // too. The font grows from 10 to 30 with the height 30000, measured against 10000.
  g_bPrintScaling = 1;
  bar->ScaleTo(CRect(0, 0, 20000, 30000));
  EXPECT_EQ(30, bar->m_scale.font.lfHeight);
  bar->ScaleFrom(CRect(0, 0, 20000, 30000));
  g_bPrintScaling = 0;
  EXPECT_EQ(10, bar->m_scale.font.lfHeight);
  EXPECT_EQ(1, bar->m_bLayoutDone);  // the layout stays
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST(FillFuzz, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("fill bar", FillRecord().Record(), 0x5EED020Cu);
}

}  // namespace
