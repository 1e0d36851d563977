// Motion, size and clipping, text output and visibility on a real data
// centre and the real engine; float steps are worked out in the comments.
#include <limits>

#include "AniTestSupport.h"
#include "GraphTestSupport.h"

namespace {

// Drives the connections that move, size, clip, write or hide a shape, with values taken from a
// data centre. A test attaches a connection to a shape, fills its fields, binds, sets x and then
// calls Apply on the connection or Update on the shape. Binding has to come before the first
// value, because the reference centre or size is captured there. An answer of 1 reports that
// something was applied and 0 that nothing was, so many calls are repeated to pin the second
// answer. The last test builds the same connections from record bytes instead of setting fields by
// hand.
class MoveTest : public AniRunTest {};

// Fills the four mapping fields that the horizontal and vertical move have under the same names,
// and hands the pointer back so that it can wrap Attach. It does not bind, so the caller still has
// to call BindConnections.
template <class T>
T* Mapping(T* c, std::int32_t pixMin, std::int32_t pixMax, float valMin, float valMax) {
  c->m_nPixelMin = pixMin;
  c->m_nPixelMax = pixMax;
  c->m_fValueMin = valMin;
  c->m_fValueMax = valMax;
  return c;
}

TEST_F(MoveTest, AHorizontalMoveMapsTheValueOntoTheCentreAndExtrapolates) {
  // Centre x (0 + 40) / 2 = 20; offset = (v - 0) * 100 / 50.
  auto rect = Shape<CDrawRect>(CRect(0, 0, 40, 10));
  CAniHMove* move = Mapping(Attach<CAniHMove>(*rect), 0, 100, 0.0f, 50.0f);
  rect->BindConnections();
  // Binding stores the centre as the base. The expected positions below are that 20 plus the
  // mapped offset.
  EXPECT_EQ(20, move->m_nBase);
  EXPECT_EQ(1, rect->m_bDynamic);
  struct Step {
    float v;
    std::int32_t answer;
    CRect rc;
  };
  // The rows share one rectangle, so their order matters: a row starts from where the one before
  // left it. The 100.0 row, for example, starts at centre -30 and shifts by 250 to reach 220.
  const Step steps[] = {
      {25.0f, 1, CRect(50, 0, 90, 10)},     // 20 + 50 = 70
      {25.0f, 0, CRect(50, 0, 90, 10)},     // already there
      {-25.0f, 1, CRect(-50, 0, -10, 10)},  // 20 - 50 = -30: not clamped
      {100.0f, 1, CRect(200, 0, 240, 10)},  // 20 + 200 = 220
      // 0.2 * 100 = 20, / 50 = 0.4, 20 + 0.4 = 20.4; 20.4 - 220 = -199.6 -> -199
      {0.2f, 1, CRect(1, 0, 41, 10)},
      // 20 is not the centre 21, but 20.4 - 21 = -0.6 truncates to a step of 0
      {0.2f, 1, CRect(1, 0, 41, 10)},
  };
  for (const Step& s : steps) {
    SetX(s.v);
    EXPECT_EQ(s.answer, move->Apply(0)) << s.v;
    EXPECT_TRUE(RectIs(rect->m_rcPos, s.rc)) << s.v;
  }
  // The last row showed that this same state still answers 1 for reason 0, so the 0 here comes
  // from the reason and not from the position.
  EXPECT_EQ(0, move->Apply(22222));
}

// The same mapping gives 63 on one axis and 62 on the other. Sharing one formula between the two
// moves would shift one of them by a pixel.
TEST_F(MoveTest, TheTwoMovesKeepTheirOwnOrderOfFloatSteps) {
  // Pixels 0 to 7 over values 0 to 3, v = 27, centre 0:
  //   horizontal: 27 * 7 = 189, 189 / 3 = 63 -> 63;
  //   vertical:   7 / 3 = 2.33333325f, 27 * 2.33333325f = 62.9999962f -> 62.
  SetX(27.0f);
  // The centre is 0 on both axes, so the shift of the rectangle is the truncated offset itself:
  // -10 + 63 = 53 here, and -10 + 62 = 52 for the vertical move below.
  auto h = Shape<CDrawRect>(CRect(-10, -10, 10, 10));
  Mapping(Attach<CAniHMove>(*h), 0, 7, 0.0f, 3.0f);
  h->BindConnections();
  EXPECT_EQ(1, h->Update(nullptr, 0));
  EXPECT_TRUE(RectIs(h->m_rcPos, CRect(53, -10, 73, 10)));
  auto v = Shape<CDrawRect>(CRect(-10, -10, 10, 10));
  Mapping(Attach<CAniVMove>(*v), 0, 7, 0.0f, 3.0f);
  v->BindConnections();
  EXPECT_EQ(1, v->Update(nullptr, 0));
  EXPECT_TRUE(RectIs(v->m_rcPos, CRect(-10, 52, 10, 72)));
}

TEST_F(MoveTest, TheBaseIsTakenAtBindAndTheCurrentCentreDecidesTheStep) {
  // Centre y (11 + 20) / 2 = 15; offset = 10 + (v - 1) * (30 - 10) / (5 - 1).
  auto rect = Shape<CDrawRect>(CRect(0, 11, 10, 20));
  CAniVMove* move = Mapping(Attach<CAniVMove>(*rect), 10, 30, 1.0f, 5.0f);
  rect->BindConnections();
  // 31 / 2 is 15.5, and the integer centre drops the half. The targets 35 and 25 below are both
  // counted from this 15, not from where the rectangle stands at that time.
  EXPECT_EQ(15, move->m_nBase);
  SetX(3.0f);  // 10 + 2 * 5 = 20 -> 35; centre 15 -> moves by 20
  EXPECT_EQ(1, move->Apply(0));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 31, 10, 40)));
  SetX(1.0f);  // 10 -> 25; centre (31 + 40) / 2 = 35 -> moves by -10
  // A move also acts on reason -1, with the same result as on reason 0. The height of 9 is kept
  // through both steps.
  EXPECT_EQ(1, move->Apply(-1));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 21, 10, 30)));
}

TEST_F(MoveTest, APolygonMovesWithItsPoints) {
  auto poly = Shape<CDrawPoly>(CRect(0, 0, 20, 20));
  // The count is set by hand next to the point list and has to match its three entries.
  poly->m_nPoints = 3;
  poly->m_pPoints = {{0, 0}, {20, 0}, {10, 20}};
  // Ten pixels over ten values makes one pixel per unit, so x = 4 shifts by 4 on both axes.
  Mapping(Attach<CAniHMove>(*poly), 0, 10, 0.0f, 10.0f);
  Mapping(Attach<CAniVMove>(*poly), 0, 10, 0.0f, 10.0f);
  poly->BindConnections();
  SetX(4.0f);
  // One Update runs both connections. The points must shift together with the bounding rectangle,
  // so the third one goes from (10, 20) to (14, 24).
  EXPECT_EQ(1, poly->Update(nullptr, 0));
  EXPECT_TRUE(RectIs(poly->m_rcPos, CRect(4, 4, 24, 24)));
  EXPECT_EQ(4, poly->m_pPoints[0].x);
  EXPECT_EQ(4, poly->m_pPoints[0].y);
  EXPECT_EQ(14, poly->m_pPoints[2].x);
  EXPECT_EQ(24, poly->m_pPoints[2].y);
}

TEST_F(MoveTest, AWildValueNeverWrapsTheRectangle) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 40, 10));
  // One unit is a million pixels, so 1.0e30 asks for an offset near 1.0e36, far outside 32 bits.
  CAniHMove* move = Mapping(Attach<CAniHMove>(*rect), 0, 1000000, 0.0f, 1.0f);
  rect->BindConnections();
  SetX(1.0e30f);
  EXPECT_EQ(1, move->Apply(0));
  // The leading edge stops at the limit and the width is kept, which puts left at 2147483647 - 40
  // = 2147483607. Clamping both edges separately would flatten the rectangle.
  EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), rect->m_rcPos.right);
  EXPECT_EQ(40, rect->m_rcPos.Width());
  EXPECT_EQ(0, move->Apply(0));  // as far as it goes
  // In the other direction left is the leading edge, so it stops at the minimum and right follows
  // 40 pixels behind it.
  SetX(-1.0e30f);
  EXPECT_EQ(1, move->Apply(0));
  EXPECT_EQ(std::numeric_limits<std::int32_t>::min(), rect->m_rcPos.left);
  EXPECT_EQ(40, rect->m_rcPos.Width());
}

class SizeTest : public AniRunTest {
protected:
  // Attaches a size connection with its anchor. The default range maps 0 to 100 onto 0 to 100, so
  // the value of x is then the percentage itself. Binding is left to the caller, who may still
  // change fields such as m_bClip first.
  CAniSize* Sizer(CDrawObj& owner, std::int32_t anchor, std::int32_t pMin = 0, std::int32_t pMax = 100,
                  float vMin = 0.0f, float vMax = 100.0f) {
    CAniSize* s = Attach<CAniSize>(owner);
    s->m_nAnchor = anchor;
    s->m_nPercentMin = pMin;
    s->m_nPercentMax = pMax;
    s->m_fValueMin = vMin;
    s->m_fValueMax = vMax;
    return s;
  }
};

TEST_F(SizeTest, EveryAnchorPlacesTheNewSize) {
  // Base 40 x 20 at (0, 0, 40, 20), centre (20, 10); v = 50 gives p = 50,
  // W = 20, H = 10, halves 10 and 5.
  struct Case {
    std::int32_t anchor;
    std::int32_t answer;
    CRect rc;
  };
  // Anchor 0 shrinks both sides about the centre, 1 the width and 2 the height about the centre.
  // Anchors 3 to 6 keep the bottom, top, right and left edge in that order and change one
  // dimension. Anything outside 0 to 6 leaves the rectangle alone and answers 0.
  const Case cases[] = {
      {0, 1, CRect(10, 5, 30, 15)}, {1, 1, CRect(10, 0, 30, 20)}, {2, 1, CRect(0, 5, 40, 15)},
      {3, 1, CRect(0, 10, 40, 20)}, {4, 1, CRect(0, 0, 40, 10)},  {5, 1, CRect(20, 0, 40, 20)},
      {6, 1, CRect(0, 0, 20, 20)},  {7, 0, CRect(0, 0, 40, 20)},  {-1, 0, CRect(0, 0, 40, 20)},
  };
  SetX(50.0f);
  for (const Case& c : cases) {
    // A new rectangle for every anchor, because binding takes the base size from the rectangle as
    // it is then; one already shrunk would give a base below 40 x 20.
    auto rect = Shape<CDrawRect>(CRect(0, 0, 40, 20));
    CAniSize* size = Sizer(*rect, c.anchor);
    rect->BindConnections();
    EXPECT_EQ(40, size->m_nBaseWidth);
    EXPECT_EQ(20, size->m_nBaseHeight);
    EXPECT_EQ(1, rect->m_bDynamic);
    EXPECT_EQ(c.answer, size->Apply(0)) << c.anchor;
    EXPECT_TRUE(RectIs(rect->m_rcPos, c.rc)) << c.anchor;
    // Without clip mode no clipping rectangle is created; the position itself carries the new
    // size.
    EXPECT_EQ(nullptr, rect->m_pClipRect);
    EXPECT_EQ(0, size->Apply(0)) << c.anchor;  // the same size again
  }
}

TEST_F(SizeTest, TheValueIsClampedIntoItsRangeAndTheBaseStaysTheReference) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 40, 20));
  CAniSize* size = Sizer(*rect, 6);
  rect->BindConnections();
  SetX(150.0f);  // clamped to 100: p = 100, W = 40
  // The clamped width of 40 equals the present one, so nothing is applied.
  EXPECT_EQ(0, size->Apply(0));
  SetX(25.0f);  // p = 25: W = 10, H = 5
  EXPECT_EQ(1, size->Apply(0));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 0, 10, 20)));
  SetX(-30.0f);  // clamped to 0: W = 0
  EXPECT_EQ(1, size->Apply(0));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 0, 0, 20)));
  SetX(150.0f);
  // Width 0 grows back to 40 only because the percentage is taken of the width stored at bind. Of
  // the present width it would stay 0 for good.
  EXPECT_EQ(1, size->Apply(0));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 0, 40, 20)));
  EXPECT_EQ(0, size->Apply(33333));
}

TEST_F(SizeTest, TheQuotientIsFormedFirstAndTheSizeRoundsAsMulDiv) {
  // Percents 0 to 100 over values 0 to 3, v = 1.8f (1.79999995):
  // (0 - 100) / (0 - 3) = 33.3333321f; 1.79999995 * 33.3333321 = 59.9999962f
  // -> p = 59 (the product first would give 60). W = 100 * 59 / 100 = 59.
  auto rect = Shape<CDrawRect>(CRect(0, 0, 100, 45));
  // Anchor 6 scales the width alone, so the height of 45 stays and the result shows just the
  // percentage of 59.
  Sizer(*rect, 6, 0, 100, 0.0f, 3.0f);
  rect->BindConnections();
  SetX(1.8f);
  EXPECT_EQ(1, rect->Update(nullptr, 0));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 0, 59, 45)));
  // p = 50 on a height of 45: 22.5 rounds to 23.
  auto tall = Shape<CDrawRect>(CRect(0, 0, 10, 45));
  Sizer(*tall, 4);
  tall->BindConnections();
  SetX(50.0f);
  EXPECT_EQ(1, tall->Update(nullptr, 0));
  EXPECT_TRUE(RectIs(tall->m_rcPos, CRect(0, 0, 10, 23)));
}

TEST_F(SizeTest, APercentRangeBelowZeroGivesAnEmptyRectangleNotANegativeOne) {
  // Percents -50 to 100 over 0 to 100, v = 10: (-50 - 100) / (0 - 100) = 1.5,
  // 10 * 1.5 = 15, p = -50 + 15 = -35 -> 0.
  auto rect = Shape<CDrawRect>(CRect(0, 0, 40, 20));
  Sizer(*rect, 0, -50, 100);
  rect->BindConnections();
  SetX(10.0f);
  EXPECT_EQ(1, rect->Update(nullptr, 0));
  // A percentage of 0 empties both dimensions, and anchor 0 puts all four edges on the centre (20,
  // 10).
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(20, 10, 20, 10)));
}

TEST_F(SizeTest, ClipModeSetsTheClippingRectangleAndLeavesThePosition) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 40, 20));
  CAniSize* size = Sizer(*rect, 3);
  size->m_bClip = 1;
  rect->BindConnections();
  SetX(50.0f);  // H = 10: the bottom kept, top = 20 - 10
  EXPECT_EQ(1, size->Apply(0));
  EXPECT_TRUE(RectIs(rect->m_rcPos, CRect(0, 0, 40, 20)));
  // An assertion rather than an expectation, since the next line dereferences the pointer.
  ASSERT_NE(nullptr, rect->m_pClipRect);
  EXPECT_TRUE(RectIs(*rect->m_pClipRect, CRect(0, 10, 40, 20)));
  EXPECT_EQ(0, size->Apply(0));
  SetX(100.0f);
  // Full size widens the clipping rectangle to the whole shape; the rectangle stays in place and
  // is not dropped.
  EXPECT_EQ(1, size->Apply(0));
  EXPECT_TRUE(RectIs(*rect->m_pClipRect, CRect(0, 0, 40, 20)));
}

TEST_F(SizeTest, AWildSizeIsClampedNotWrapped) {
  // A width beyond 32 bits is taken as the largest; 1000 percent of it
  // stays the largest.
  auto rect = Shape<CDrawRect>(CRect(-2000000000, 0, 2000000000, 10));
  CAniSize* size = Sizer(*rect, 6, 0, 1000);
  rect->BindConnections();
  // The true width is 4000000000, above the 32-bit maximum of 2147483647.
  EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), size->m_nBaseWidth);
  SetX(100.0f);
  EXPECT_EQ(1, size->Apply(0));
  EXPECT_EQ(-2000000000, rect->m_rcPos.left);
  // Anchor 6 keeps left, so right is -2000000000 + 2147483647 = 147483647.
  EXPECT_EQ(147483647, rect->m_rcPos.right);
  EXPECT_EQ(10, rect->m_rcPos.bottom);
}

class OutputTest : public AniRunTest {};

TEST_F(OutputTest, NumberModeFormatsWithWidthAndDecimalsInTheirBounds) {
  struct Case {
    std::int32_t width, decimals;
    const char* text;
  };
  // Width 8 with two decimals pads "3.14" with four spaces, and width 10 still pads, but 12 and -1
  // give no padding. Decimals of -1 fall back to six digits. Width 3 is shorter than the text and
  // cuts nothing off.
  const Case cases[] = {{8, 2, "    3.14"}, {12, 2, "3.14"},    {8, 6, "3.141590"}, {-1, 3, "3.142"},
                        {0, 0, "3"},          {3, -1, "3.141590"}, {10, 5, "   3.14159"}};
  SetX(3.14159f);
  for (const Case& c : cases) {
    // A label and connection of its own for every case: x stays the same throughout, and a value
    // already written answers 0 without formatting again.
    auto label = Shape<CDrawLabel>(CRect(0, 0, 10, 10));
    CAniOutput* out = Attach<CAniOutput>(*label);
    out->m_nMode = 1;
    out->m_nWidth = c.width;
    out->m_nDecimals = c.decimals;
    label->BindConnections();
    EXPECT_EQ(1, label->m_bDynamic);
    EXPECT_EQ(1, label->Update(nullptr, 0));
    EXPECT_EQ(CString(c.text), label->m_strText) << c.width << " " << c.decimals;
    // The connection remembers the raw float, not the formatted text.
    EXPECT_EQ(3.14159f, out->m_fLast);
    EXPECT_EQ(0, label->Update(nullptr, 0));  // the same value
  }
}

TEST_F(OutputTest, SwitchModeAndTheAlignmentCopy) {
  auto label = Shape<CDrawLabel>(CRect(0, 0, 10, 10));
  CAniOutput* out = Attach<CAniOutput>(*label);
  out->m_strOn = "RUN";
  out->m_strOff = "STOP";
  out->m_nAlign = 2;
  label->m_strText = "STOP";
  label->BindConnections();
  SetX(0.5f);  // truncates to 0: "STOP", already shown
  EXPECT_EQ(0, out->Apply(-1));
  // The alignment reaches the label although the call answered 0, so that answer speaks for the
  // text alone.
  EXPECT_EQ(2, label->m_nAlign);
  // Any value that does not truncate to 0 selects the on text, negative ones included.
  SetX(-3.0f);
  EXPECT_EQ(1, out->Apply(-1));
  EXPECT_EQ(CString("RUN"), label->m_strText);
  EXPECT_EQ(0, out->Apply(-1));
  EXPECT_EQ(0, out->Apply(0));  // only -1
  EXPECT_EQ(0, out->Apply(11111));
}

TEST_F(OutputTest, AnyOtherModeRunsAStringExpression) {
  auto label = Shape<CDrawLabel>(CRect(0, 0, 10, 10));
  CAniOutput* out = Attach<CAniOutput>(*label);
  out->m_nMode = 7;
  // The expression appends the fixed text "T-" and then the text of the object note, which starts
  // as "hello".
  out->m_code = StringExpr(Code().Op(OP_AppendText).Text("T-").Op(OP_AppendObjectText).Int(note).Int(0));
  label->BindConnections();
  EXPECT_EQ(1, label->Update(nullptr, 0));
  EXPECT_EQ(CString("T-hello"), label->m_strText);
  EXPECT_EQ(0, label->Update(nullptr, 0));
  ASSERT_EQ(0u, centre.SetStringValue(note, "bye"));
  // The expression reads note again on each Update, so a change in the data centre shows without a
  // new bind.
  EXPECT_EQ(1, label->Update(nullptr, 0));
  EXPECT_EQ(CString("T-bye"), label->m_strText);
  // A float expression fails the string check and changes nothing.
  out->m_code = Reads(x);
  EXPECT_EQ(0, label->Update(nullptr, 0));
  EXPECT_EQ(CString("T-bye"), label->m_strText);
}

TEST_F(OutputTest, ARectangleNeverGetsTheLabelsReason) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  CAniOutput* out = Attach<CAniOutput>(*rect);
  out->m_nMode = 1;
  rect->BindConnections();
  SetX(2.0f);
  // An output acts on reason -1 only, and a label passes that on during its ordinary Update. A
  // rectangle does not, so the connection stays idle here.
  EXPECT_EQ(0, rect->Update(nullptr, 0));
  EXPECT_EQ(0, out->Apply(-1));  // not a label: nothing to write
  EXPECT_NE(2.0f, out->m_fLast);
}

class VisibleTest : public AniRunTest {};

TEST_F(VisibleTest, TheOwnerFollowsTheValueAndInvertFlipsTheRule) {
  struct Step {
    float v;
    std::int32_t answer;
    std::int32_t visible;
  };
  // Bind has already shown the owner, so the first 1.0 changes nothing. The value is truncated
  // before the test: 0.7 counts as 0 and stays hidden, -2.0 counts as set. In the inverted table
  // the first 1.0 hides the owner.
  const Step plain[] = {{1.0f, 0, 1}, {0.0f, 1, 0}, {0.0f, 0, 0}, {0.7f, 0, 0}, {-2.0f, 1, 1}};
  const Step inverted[] = {{1.0f, 1, 0}, {1.0f, 0, 0}, {0.0f, 1, 1}, {0.0f, 0, 1}};
  for (std::int32_t invert : {0, 1}) {
    auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
    CAniVisible* vis = Attach<CAniVisible>(*rect);
    vis->m_bInvert = invert;
    // Starts hidden, so that the effect of BindConnections can be told from the initial state.
    rect->m_bVisible = 0;
    rect->BindConnections();
    EXPECT_EQ(1, rect->m_bVisible);  // a visibility with code shows its owner at Bind
    EXPECT_EQ(1, rect->m_bDynamic);
    // The two arrays differ in length and so in type; copying them into vectors gives both
    // branches of the conditional one type.
    for (const Step& s : invert ? std::vector<Step>(inverted, inverted + 4) : std::vector<Step>(plain, plain + 5)) {
      SetX(s.v);
      EXPECT_EQ(s.answer, vis->Apply(0)) << invert << " " << s.v;
      EXPECT_EQ(s.visible, rect->m_bVisible) << invert << " " << s.v;
    }
  }
}

TEST_F(VisibleTest, AnEmptyCodeLeavesTheOwnerHiddenAndAnswersZero) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  CAniVisible* vis = Attach<CAniVisible>(*rect);
  vis->m_code = CByteArray();
  rect->m_bVisible = 0;
  rect->BindConnections();
  // With no code to evaluate, binding leaves visibility as it was, unlike in the test above.
  EXPECT_EQ(0, rect->m_bVisible);
  EXPECT_EQ(0, vis->Apply(0));
}

}  // namespace

namespace {

class LoadedObjectTest : public AniRunTest {
protected:
  // Loads into the run's document.
  LoadResult LoadRecord(const CTestBytes& bytes) { return ::LoadRecord(bytes, &*run); }
};

TEST_F(LoadedObjectTest, ObjectsReadFromTheirRecordsFollowTheData) {
  const CByteArray code = Reads(x);
  // The record builder takes plain bytes, so the compiled expression is copied out once and shared
  // by all three connections.
  const std::vector<BYTE> compiled(code.GetData(), code.GetData() + code.GetSize());
  // A rectangle moving 0 to 100 pixels over 0 to 10, and shown while x is not 0.
  graphrec::Connection move;
  move.code = 0x3004;
  move.source = "x";
  move.compiled = compiled;
  // The order is pixel minimum, pixel maximum, value minimum, value maximum. With these numbers
  // one unit of x is ten pixels.
  move.fields.I32(0).I32(100).F32(0.0f).F32(10.0f);
  graphrec::Connection visible;
  visible.code = 0x300B;
  visible.source = "x";
  visible.compiled = compiled;
  visible.fields.I32(0);
  graphrec::Base rectBase;
  rectBase.Rect(0, 0, 20, 10);
  rectBase.connections = {move, visible};
  LoadResult rect = LoadRecord(graphrec::Object(0x5004, rectBase));
  ASSERT_NE(nullptr, rect.obj) << rect.fault;
  // A label writing x with one decimal.
  graphrec::Connection output;
  output.code = 0x3007;
  output.source = "x";
  output.compiled = compiled;
  // The off text comes before the on text. Width 6 with one decimal turns 0.0 into three spaces
  // and three characters.
  output.fields.Str("off").Str("on").I32(1).I32(1).I32(6).I32(1);
  graphrec::Base labelBase;
  labelBase.Rect(0, 20, 60, 40);
  labelBase.connections = {output};
  CTestBytes tail;
  // The font is written as the raw bytes of a LOGFONT, so its length has to follow sizeof on the
  // platform.
  std::vector<BYTE> font(sizeof(LOGFONT), 0);
  tail.Str("----").I32(0).W16(0).Raw(font);
  LoadResult label = LoadRecord(graphrec::Object(0x5008, labelBase, tail));
  ASSERT_NE(nullptr, label.obj) << label.fault;
  rect.obj->BindConnections();
  label.obj->BindConnections();
  auto* text = dynamic_cast<CDrawLabel*>(label.obj.get());
  ASSERT_NE(nullptr, text);

  SetX(0.0f);
  // The offset for 0 is 0 and the centre is already on its base, so the 1 comes from hiding alone.
  EXPECT_EQ(1, rect.obj->Update(nullptr, 0));  // hidden
  EXPECT_EQ(0, rect.obj->m_bVisible);
  EXPECT_EQ(1, label.obj->Update(nullptr, 0));
  EXPECT_EQ(CString("   0.0"), text->m_strText);
  EXPECT_EQ(1, text->m_nAlign);

  SetX(2.5f);  // centre 10 + 25
  // Both connections act in this one call: the rectangle is shown again and moves by 2.5 * 10 = 25
  // pixels.
  EXPECT_EQ(1, rect.obj->Update(nullptr, 0));
  EXPECT_EQ(1, rect.obj->m_bVisible);
  EXPECT_TRUE(RectIs(rect.obj->m_rcPos, CRect(25, 0, 45, 10)));
  EXPECT_EQ(1, label.obj->Update(nullptr, 0));
  EXPECT_EQ(CString("   2.5"), text->m_strText);
  EXPECT_EQ(0, rect.obj->Update(nullptr, 0));
  EXPECT_EQ(0, label.obj->Update(nullptr, 0));
}

}  // namespace
