// The slider: its stream tail, drag positions to values on float and
// integer objects, the drag flag against refreshes and property 7, the
// invalidation, the refresh with clamping and reversed ranges, the thumb
// vertex tables, the groove in pixels, a track without length and the sizes
// after scaling.
#include <vector>

#include "ControlHarness.h"
#include "ControlFuzz.h"
#include "controls/DrawRotateBtn.h"
#include "controls/DrawSlider.h"
#include "controls/ValueControl.h"
#include "graphics/ObjRecords.h"

using namespace ctltest;

namespace {

constexpr COLORREF kThumb = RGB(200, 100, 0);
constexpr COLORREF kGroove = RGB(0, 0, 160);
constexpr COLORREF kBrush = RGB(0, 160, 0);

// The defaults give a vertical slider with a track of 200 pixels for the range 0 to 100, so one
// unit is 2 pixels. Most drag positions in the tests below are worked out from that.
struct SliderRecord {
  // The tests pair type 1 with the integer object i, type 2 with the float object f and type 3
  // with the string object s.
  std::int32_t dataId = -1, dataType = 2;
  std::int32_t thumbStyle = 0, thumbLength = 20, thumbThickness = 10, grooveWidth = 6;
  std::int32_t n = 10, m = 1, majorLength = 6, minorLength = 3, labelInterval = 0, position = 0;
  float minimum = 0.0f, maximum = 100.0f;
  std::int32_t invert = 0;
  CByteArray condition;
  std::vector<graphrec::Handler> handlers;
  CRect rc{0, 0, 40, 210};

  // The order of the writes is the order of the stream. The two "unused" strings keep their places
  // around the range, and dropping one would shift what follows. The handlers and the brush go
  // into the base and not into this tail.
  CTestBytes Record() const {
    CTestBytes t;
    t.I32(0).I32(dataId).I32(dataType).I32(static_cast<std::int32_t>(kThumb)).I32(static_cast<std::int32_t>(kGroove));
    t.I32(thumbStyle).I32(thumbLength).I32(thumbThickness).I32(grooveWidth);
    t.I32(0x0000FF).I32(0x00FF00).I32(0x000000).I32(n).I32(m).I32(majorLength).I32(minorLength).I32(1).I32(1);
    t.I32(labelInterval).I32(0).I32(position).Raw(Font(10)).Str("unused").F32(minimum).F32(maximum).Str("unused");
    t.I32(invert).Raw(Block(condition));
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.brushWord = 1;
    base.brush.color = kBrush;
    base.handlers = handlers;
    return graphrec::Object(DRAW_CODE_SLIDER, base, t);
  }
};

class SliderTest : public ControlRunTest {
protected:
  // The record comes in by value, so the caller's own copy stays without a handler.
  SliderRecord WithHandler(SliderRecord r) {
    r.handlers = {SetsGOnValueChanged()};
    return r;
  }
  // One test expects true for a first slider and false for the next, so a mark left by an earlier
  // run must not last until the next question.
  bool HandlerRan() { return ValueChangedRan(); }
  // Loaded and drawn once, so that the layout and the track are known.
  std::unique_ptr<CDrawSlider> Load(const SliderRecord& r) {
    auto s = LoadAs<CDrawSlider>(r.Record(), &doc);
    // The drawing sets m_bLayoutDone and fills m_track, and the drag positions are measured on
    // that track. Tests of the state before the first drawing call LoadAs themselves.
    if (s) Draw(*s);
    return s;
  }
  void Draw(CDrawSlider& s) {
    surface.Resize(260, 260, 0xFFFFFF);
    s.Draw(&dc, nullptr);
  }
  // The 1 is the flag of the left mouse button. A move has an effect just between a press and its
  // end, so tests call Update with kReasonPress first.
  void DragTo(CDrawSlider& s, std::int32_t x, std::int32_t y) { s.OnMouseMove(FakeView(), 1, x, y); }
  OneViewDocument doc{&engine, &centre};
  // The host collects the rectangles that the slider asks to repaint and holds the scroll position
  // used to convert them.
  FakeHost host{&run->context, &doc.run};
  FixedTestFont font;
  CSurface surface{260, 260, 0xFFFFFF};
  CDC dc{&surface};
};

TEST_F(SliderTest, LoadsTheTail) {
  SliderRecord r;
  r.dataId = f;
  r.n = 0;
  r.m = 0;
  // The ends are given in reverse here: they stay as they are, and the value starts at 0.
  r.minimum = 100.0f;
  r.maximum = 0.0f;
  auto s = LoadAs<CDrawSlider>(r.Record(), &doc);
  ASSERT_TRUE(s);
  EXPECT_EQ(1, s->m_scale.nMajor);
  EXPECT_EQ(1, s->m_scale.nMinor);
  EXPECT_EQ(0.0f, s->m_fValue);  // the smaller of the two ends
  EXPECT_EQ(LIST_REFRESH | LIST_MOUSE, s->m_nListFlags);
  EXPECT_EQ(kThumb, s->m_crThumb);
  EXPECT_EQ(kGroove, s->m_crGroove);
  // LoadAs does not draw, so the layout is still open here; the fixture's Load would have set this
  // flag to 1.
  EXPECT_EQ(0, s->m_bLayoutDone);
  r.minimum = 5.0f;
  r.maximum = 5.0f;
  // A condition that yields 1 still leaves m_bVisible at 0 directly after loading, before any
  // Update from this test.
  r.condition = Constant(1.0f);
  auto equal = LoadAs<CDrawSlider>(r.Record(), &doc);
  ASSERT_TRUE(equal);
  EXPECT_EQ(6.0f, equal->m_fMax);
  EXPECT_EQ(0, equal->m_bVisible);
}

TEST_F(SliderTest, TheTrackOfATallSlider) {
  auto s = Load(SliderRecord());
  ASSERT_TRUE(s);
  // No labels: the margin is the thumb thickness 10; (210 - 10) / 10 x 10.
  EXPECT_EQ(0, s->m_track.bHorizontal);
  // The margin of 10 is shared by both ends, so the track runs from 0 + 5 to 210 - 5. The thumb is
  // centred on the value's place, which lets it reach the edge of the rectangle at either end but
  // not pass it.
  EXPECT_EQ(5, s->m_track.nTrackStart);
  EXPECT_EQ(205, s->m_track.nTrackEnd);
  EXPECT_EQ(200, s->m_track.nTrackLength);
  EXPECT_EQ(1, s->m_bLayoutDone);
  // The thumb sits at the minimum, at the bottom.
  EXPECT_TRUE(RectIs(s->m_rcThumb, CRect(10, 200, 30, 210)));
}

TEST_F(SliderTest, DragPositionsToValues) {
  // The value is (205 - y) / 200 x 100, limited to the range: y 55 gives 150 / 200, which is 75.
  // At y 104 the slider holds 50.5 while the integer object receives 50.
  const struct {
    std::int32_t id, type;
    std::int32_t y;
    float value;
  } rows[] = {
      {0, 2, 105, 50.0f},   // the middle of the track
      {0, 2, -40, 100.0f},  // above the top end
      {0, 2, 204, 0.5f},    // one pixel above the bottom end
      {0, 2, 55, 75.0f},
      {1, 1, 104, 50.5f},   // an integer object receives 50
  };
  for (const auto& row : rows) {
    SliderRecord r;
    r.dataId = row.id == 0 ? f : i;
    r.dataType = row.type;
    auto s = Load(r);
    ASSERT_TRUE(s);
    EXPECT_EQ(1, s->Update(FakeView(), kReasonPress));
    EXPECT_EQ(1, s->m_bDragging);
    // Both objects get -1 after the press, so the values checked below can come from nothing but
    // the drag.
    ASSERT_EQ(0u, centre.SetFloatValue(f, -1.0f));
    ASSERT_EQ(0u, centre.SetIntValue(i, -1));
    DragTo(*s, 20, row.y);
    EXPECT_EQ(row.value, s->m_fValue) << row.y;
    if (row.type == 2) {
      EXPECT_EQ(row.value, Float(f)) << row.y;
    } else {
      EXPECT_EQ(50, Int(i));
    }
    // The release ends the drag; the value already reached its object during the move.
    EXPECT_EQ(1, s->Update(FakeView(), kReasonRelease));
    EXPECT_EQ(0, s->m_bDragging);
  }
}

TEST_F(SliderTest, AHorizontalDragIsNotSnapped) {
  SliderRecord r;
  r.dataId = f;
  r.rc = CRect(0, 0, 310, 40);
  // Three divisions of 100 pixels put the ticks at 5, 105, 205 and 305. The drag to 106 lies one
  // pixel past a tick, where snapping would show.
  r.n = 3;
  auto s = Load(r);
  ASSERT_TRUE(s);
  ASSERT_EQ(1, s->m_track.bHorizontal);
  ASSERT_EQ(5, s->m_track.nTrackStart);
  ASSERT_EQ(300, s->m_track.nTrackLength);
  s->Update(nullptr, kReasonPress);
  DragTo(*s, 106, 0);
  // 106 - 5 = 101 of 300 pixels. The sum is done in long double and rounded to float once, since
  // an early rounding could change the last bit and the comparison is exact.
  const float expected = static_cast<float>(100.0L * 101 / 300 + 0.0L);
  EXPECT_EQ(expected, s->m_fValue);
  EXPECT_EQ(expected, Float(f));
  EXPECT_EQ(106, (s->m_rcThumb.left + s->m_rcThumb.right) / 2);
}

TEST_F(SliderTest, MovesWithoutTheButtonOrADragChangeNothing) {
  SliderRecord r;
  r.dataId = f;
  auto s = Load(r);
  ASSERT_TRUE(s);
  // The -1 in the object differs from the slider's 0, so any write, even of an unchanged value,
  // would be noticed.
  ASSERT_EQ(0u, centre.SetFloatValue(f, -1.0f));
  DragTo(*s, 20, 105);  // not dragging
  EXPECT_EQ(0.0f, s->m_fValue);
  s->Update(nullptr, kReasonPress);
  s->OnMouseMove(FakeView(), 0, 20, 105);  // no left button
  EXPECT_EQ(0.0f, s->m_fValue);
  EXPECT_EQ(-1.0f, Float(f));
  // y 205 is the bottom end and stands for the value 0 that the slider already has. Such a move
  // neither writes nor repaints.
  DragTo(*s, 20, 205);  // where the thumb already is
  EXPECT_EQ(-1.0f, Float(f));
  EXPECT_TRUE(host.invalidated.empty());
}

TEST_F(SliderTest, APressOnAHiddenSliderStartsNoDrag) {
  SliderRecord r;
  r.dataId = f;
  r.condition = ReadsFloat(g);
  auto s = Load(r);
  ASSERT_TRUE(s);
  // The press is answered with 1 although no drag begins, so the answer alone does not tell
  // whether the slider is being dragged.
  EXPECT_EQ(1, s->Update(nullptr, kReasonPress));
  EXPECT_EQ(0, s->m_bDragging);
}

TEST_F(SliderTest, TheDragInvalidatesTheThumbsBeforeAndAfter) {
  SliderRecord r;
  r.dataId = f;
  auto s = Load(r);
  ASSERT_TRUE(s);
  // The scroll offset is subtracted from the rectangle: the top is 100 - 3 - 7 = 90 and the bottom
  // 210 + 3 - 7 = 206.
  host.scroll = POINT{0, 7};
  s->Update(nullptr, kReasonPress);
  DragTo(*s, 20, 105);
  ASSERT_EQ(1u, host.invalidated.size());
  // Thumbs (10, 200, 30, 210) and (10, 100, 30, 110), united, grown by 3, scrolled.
  EXPECT_TRUE(RectIs(host.invalidated[0], CRect(7, 97 - 7, 33, 213 - 7)));
  EXPECT_TRUE(host.erased[0]);
}

TEST_F(SliderTest, NoRefreshOverwritesTheValueDuringADrag) {
  SliderRecord r;
  r.dataId = f;
  auto s = Load(r);
  ASSERT_TRUE(s);
  s->Update(nullptr, kReasonPress);
  DragTo(*s, 20, 105);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 10.0f));
  // The object now holds 10, but while the drag flag is set the refresh answers 0 and leaves the
  // dragged 50 in place.
  EXPECT_EQ(0, s->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(50.0f, s->m_fValue);
  // A click ends the drag just as a release does, which is why the next refresh takes over the 10.
  EXPECT_EQ(1, s->Update(nullptr, kReasonClick));
  EXPECT_EQ(1, s->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(10.0f, s->m_fValue);
  // The thumb follows: 20 of 200 pixels up from the bottom end.
  EXPECT_EQ(185, (s->m_rcThumb.top + s->m_rcThumb.bottom) / 2);
}

TEST_F(SliderTest, PropertySevenHoldsTheDragFlagWhileItWrites) {
  SliderRecord r;
  r.dataId = f;
  auto s = Load(r);
  ASSERT_TRUE(s);
  CObjPropRecord set;
  set.nPropId = valuectl::kPropValue;
  set.nType = OBJPROP_FLOAT;
  set.fValue = 140.0f;
  // The value goes to the slider and to its object in one call. 140 lies beyond the maximum of 100
  // and is kept; the limit belongs to the refresh and the drag.
  EXPECT_TRUE(s->SetProperty(&set));
  EXPECT_EQ(1, set.bHandled);
  EXPECT_EQ(140.0f, s->m_fValue);  // not clamped here
  EXPECT_EQ(140.0f, Float(f));
  EXPECT_EQ(0, s->m_bDragging);  // restored
  // The second round starts with the drag flag at 1. The flag has to come back as it was and not
  // simply as 0, or setting the property would break off a running drag.
  s->Update(nullptr, kReasonPress);
  set.nType = OBJPROP_INT;
  set.nValue = 3;
  s->SetProperty(&set);
  EXPECT_EQ(1, s->m_bDragging);
  EXPECT_EQ(3.0f, Float(f));
  CObjPropRecord get;
  get.nPropId = valuectl::kPropValue;
  s->m_fValue = 12.9f;
  // The record is filled although the answer is FALSE. It carries the value twice, as the float
  // 12.9 and as the integer 12, cut and not rounded.
  EXPECT_FALSE(s->GetProperty(&get));
  EXPECT_EQ(OBJPROP_FLOAT, get.nType);
  EXPECT_EQ(12.9f, get.fValue);
  EXPECT_EQ(12, get.nValue);
}

TEST_F(SliderTest, TheRefreshClampsAndReversedRangesPutTheMinimumOnTop) {
  SliderRecord r;
  r.dataId = f;
  r.minimum = 100.0f;
  r.maximum = 0.0f;
  auto s = Load(r);
  ASSERT_TRUE(s);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 150.0f));
  EXPECT_EQ(1, s->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(100.0f, s->m_fValue);
  EXPECT_EQ(205, (s->m_rcThumb.top + s->m_rcThumb.bottom) / 2);  // 100 at the bottom
  // The object still holds 150. It is limited to 100 before it is compared with the old value, so
  // nothing has changed and the answer is 0.
  EXPECT_EQ(0, s->Update(nullptr, kReasonRefresh));
  ASSERT_EQ(0u, centre.SetFloatValue(f, 25.0f));
  EXPECT_EQ(1, s->Update(nullptr, kReasonRefresh));
  // 25 is three quarters of the way from 100 at the bottom to 0 at the top: 205 - 150 = 55.
  EXPECT_EQ(55, (s->m_rcThumb.top + s->m_rcThumb.bottom) / 2);
  // The groove's parts swap colours: the brush beyond the value, the groove
  // colour from the bottom up to it.
  Draw(*s);
  EXPECT_EQ(kBrush, dc.GetPixel(20, 30));
  EXPECT_EQ(kGroove, dc.GetPixel(20, 150));
}

TEST_F(SliderTest, TheGrooveInPixels) {
  SliderRecord r;
  r.thumbThickness = 2;  // no thumb: the margin is 4
  auto s = Load(r);
  ASSERT_TRUE(s);
  // A quarter of 200 pixels is 50, so the brush colour starts at 202 - 50 = 152. Row 149 lies just
  // above that change.
  s->m_fValue = 25.0f;
  Draw(*s);
  // Track 2 .. 202; groove 10 wide, centred on x 20: (15, 2, 25, 202).
  EXPECT_EQ(2, s->m_track.nTrackStart);
  EXPECT_EQ(kGroove, dc.GetPixel(20, 100));  // beyond the value
  EXPECT_EQ(kBrush, dc.GetPixel(20, 160));   // the lower quarter: 152 .. 202
  EXPECT_EQ(kGroove, dc.GetPixel(20, 149));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(13, 100));
  EXPECT_NE(kGroove, dc.GetPixel(15, 100));  // the sunken edge
  EXPECT_EQ(0, CountOf(dc, kThumb, 260, 260));
}

TEST_F(SliderTest, StringObjectsAndRefusedWrites) {
  SliderRecord text = WithHandler(SliderRecord());
  // In this test s is the fixture's string object, so the slider is called t.
  text.dataId = s;
  text.dataType = 3;
  auto t = Load(text);
  ASSERT_TRUE(t);
  EXPECT_EQ(0, t->Update(nullptr, kReasonRefresh));
  t->Update(nullptr, kReasonPress);
  DragTo(*t, 20, 105);
  EXPECT_EQ("", Text(s));
  EXPECT_TRUE(HandlerRan());  // nothing written, the handler still runs
  SliderRecord bad = WithHandler(SliderRecord());
  bad.dataId = s;
  // The same string object is now declared with type 1. The write is refused, and unlike the case
  // above, where no write was tried, the handler does not run.
  bad.dataType = 1;
  auto refused = Load(bad);
  ASSERT_TRUE(refused);
  refused->Update(nullptr, kReasonPress);
  DragTo(*refused, 20, 105);
  EXPECT_FALSE(HandlerRan());
  // While the handler runs, a further write does not start it again.
  SliderRecord ok = WithHandler(SliderRecord());
  ok.dataId = f;
  auto guarded = Load(ok);
  ASSERT_TRUE(guarded);
  // The flag is set by hand to stand for a handler at work. The value still reaches the object;
  // just the second start of the handler is held back.
  guarded->m_bInHandler = true;
  guarded->Update(nullptr, kReasonPress);
  DragTo(*guarded, 20, 105);
  EXPECT_EQ(50.0f, Float(f));
  EXPECT_FALSE(HandlerRan());
}

TEST_F(SliderTest, ATrackWithoutLengthWritesNothing) {
  // Wider than high: the margin 10 takes the whole length, or more than it.
  for (const CRect& rc : {CRect(0, 0, 10, 8), CRect(0, 0, 8, 6)}) {
    SliderRecord r;
    r.dataId = f;
    r.rc = rc;
    auto s = Load(r);
    ASSERT_TRUE(s);
    ASSERT_LE(s->m_track.nTrackLength, 0);
    ASSERT_EQ(0u, centre.SetFloatValue(f, -1.0f));
    s->Update(nullptr, kReasonPress);
    // x 3 and x 9 lie on either side of the track's start at 5, so a wrong result in either
    // direction would show.
    DragTo(*s, 3, 4);
    DragTo(*s, 9, 4);
    EXPECT_EQ(-1.0f, Float(f)) << rc.Width();
    EXPECT_EQ(0.0f, s->m_fValue) << rc.Width();
    EXPECT_TRUE(host.invalidated.empty());
  }
}

TEST(SliderThumb, VertexTablesOfTheThreePointedStyles) {
  const CRect thumb(10, 20, 30, 28);  // centre (20, 24); length 20, thickness 8
  // The outlines follow from the centre, half the length (10) and half the thickness (4). For
  // style 1 upright the body ends at 20 - 10 + 2 = 12 and the tip is 4 further out at 8; the other
  // end is 28. Style 3 has a tip at both ends, 10 and 30, and a body from 14 to 26.
  const struct {
    std::int32_t style;
    bool horizontal;
    std::vector<POINT> outline;
  } rows[] = {
      {1, false, {{28, 20}, {12, 20}, {8, 24}, {12, 28}, {28, 28}}},
      {1, true, {{20, 12}, {16, 16}, {16, 32}, {24, 32}, {24, 16}}},
      {2, false, {{28, 20}, {12, 20}, {12, 28}, {28, 28}, {32, 24}}},
      {2, true, {{24, 16}, {16, 16}, {16, 32}, {20, 36}, {24, 32}}},
      {3, false, {{26, 20}, {14, 20}, {10, 24}, {14, 28}, {26, 28}, {30, 24}}},
      {3, true, {{20, 14}, {16, 18}, {16, 30}, {20, 34}, {24, 30}, {24, 18}}},
  };
  for (const auto& row : rows) {
    const CThumbShape shape = ThumbShape(row.style, row.horizontal, thumb, 20, 8);
    EXPECT_EQ(row.outline, shape.outline) << row.style << (row.horizontal ? " horizontal" : " vertical");
    // The lists hold indexes into the outline. Highlight and shadow meet at a shared vertex and
    // the shadow closes at vertex 0, so together they go once around the thumb.
    if (row.style == 3) {
      EXPECT_EQ((std::vector<std::size_t>{0, 1, 2, 3}), shape.highlight);
      EXPECT_EQ((std::vector<std::size_t>{3, 4, 5, 0}), shape.shadow);
    } else {
      EXPECT_EQ((std::vector<std::size_t>{0, 1, 2}), shape.highlight);
      EXPECT_EQ((std::vector<std::size_t>{2, 3, 4, 0}), shape.shadow);
    }
    // Style 2 in a horizontal slider is the exception: its black line starts at vertex 3, the tip,
    // and leaves out the edge from 2 to 3.
    const std::vector<std::size_t> black =
        row.style == 2 && row.horizontal ? std::vector<std::size_t>{3, 4, 0} : shape.shadow;
    EXPECT_EQ(black, shape.blackShadow);
  }
  // Styles 0 and 4 lie outside the three pointed ones and give an empty outline, which a caller
  // has to expect.
  EXPECT_TRUE(ThumbShape(4, false, thumb, 20, 8).outline.empty());
  EXPECT_TRUE(ThumbShape(0, true, thumb, 20, 8).outline.empty());
}

TEST_F(SliderTest, APointedThumbIsFilledAndEdged) {
  SliderRecord r;
  r.thumbStyle = 3;
  r.thumbLength = 24;
  r.thumbThickness = 12;
  auto s = Load(r);
  ASSERT_TRUE(s);
  const CRect t = s->m_rcThumb;
  const int cx = (t.left + t.right) / 2, cy = (t.top + t.bottom) / 2;
  EXPECT_EQ(kThumb, dc.GetPixel(cx, cy));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(cx, t.top));            // the white border on top
  EXPECT_EQ(RGB(192, 192, 192), dc.GetPixel(cx, t.top + 1));        // the highlight inside it
  // The thickness 12 puts the lower edge at cy + 6. The black line lies on it and the grey one a
  // pixel further in.
  EXPECT_EQ(RGB(0, 0, 0), dc.GetPixel(cx, cy + 6));                 // the black shadow below
  EXPECT_EQ(RGB(128, 128, 128), dc.GetPixel(cx, cy + 5));           // and the dark grey inside it
}

TEST_F(SliderTest, ScalingSetsTheNineSizes) {
  SliderRecord r;
  r.thumbLength = 7;
  r.thumbThickness = 9;
  r.grooveWidth = 5;
  r.majorLength = 3;
  r.minorLength = 1;
  r.position = 1;
  auto s = Load(r);
  ASSERT_TRUE(s);
  // The label box is set by hand, because without labels the layout has none to scale.
  s->m_track.labelBox = SIZE{21, 11};
  // The factor is the width against 10000; the height of 100 plays no part. Adding 0.49999 before
  // the cut sends an exact half down, so 10.5 becomes 10.
  s->ScaleTo(CRect(0, 0, 15000, 100));  // one and a half
  EXPECT_EQ(0, s->m_bLayoutDone);
  EXPECT_EQ(31, s->m_track.labelBox.cx);   // 31.5 + 0.49999 truncates to 31
  EXPECT_EQ(16, s->m_track.labelBox.cy);   // 16.5
  EXPECT_EQ(10, s->m_nThumbLength);        // 10.5
  EXPECT_EQ(13, s->m_nThumbThickness);     // 13.5
  EXPECT_EQ(7, s->m_nGrooveWidth);         // 7.5
  EXPECT_EQ(4, s->m_scale.nMajorLength);   // 4.5
  EXPECT_EQ(1, s->m_scale.nMinorLength);   // 1.5
  EXPECT_EQ(1, s->m_scale.nMajorPen);
  EXPECT_EQ(1, s->m_scale.nMinorPen);
  // The flag is raised again by hand, so that the 0 after ScaleFrom shows that this call clears it
  // as well.
  s->m_bLayoutDone = 1;
  s->ScaleFrom(CRect(0, 0, 15000, 100));
  EXPECT_EQ(0, s->m_bLayoutDone);
  EXPECT_EQ(21, s->m_track.labelBox.cx);  // MulDiv rounds: 31 x 10000 / 15000 = 20.67
  // 10 x 10000 / 15000 = 6.67 rounds to 7. Rounding on the way back recovers the sizes that were
  // cut on the way up.
  EXPECT_EQ(7, s->m_nThumbLength);
  EXPECT_EQ(9, s->m_nThumbThickness);
  EXPECT_EQ(5, s->m_nGrooveWidth);
  EXPECT_EQ(3, s->m_scale.nMajorLength);
  EXPECT_EQ(1, s->m_scale.nMinorLength);
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST(SliderFuzz, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("slider", SliderRecord().Record(), 0x5EED020Bu);
}

}  // namespace
