// The range colours, the text colour and the blink on a real data centre
// and the real engine.
#include <vector>

#include "AniTestSupport.h"

namespace {

// Runs colour and blink connections on drawing objects and checks both the answer of a call and
// what it left on the owner. A test attaches connections to a shape, fills in their lists or blink
// colours, and then calls BindConnections, which takes the starting colours from the owner;
// changes to the owner's colours must come before it. SetX or SetFlag then changes the value that
// the expression reads, and Apply on the connection, or Update on the owner, acts on it. Because a
// connection remembers its last colour or blink phase, the steps of a test depend on their order.
constexpr COLORREF kRed = 0x0000FF;
// A COLORREF has red in its lowest byte, so red and green together, 0x00FFFF, are yellow.
constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kGreen = 0x00FF00;

// Three ranges: up to 10 red, up to 50 yellow, up to 100 green, and no colour above that. The two
// lists go by the same index. The argument is returned so that the call can be wrapped around
// Attach.
template <class T>
T* Ranges(T* c) {
  c->m_arrLimits = {10.0f, 50.0f, 100.0f};
  c->m_arrColors = {kRed, kYellow, kGreen};
  return c;
}

class RangeColorTest : public AniRunTest {};

TEST_F(RangeColorTest, ThePenTakesTheFirstRangeWhoseLimitIsNotBelowTheValue) {
  struct Step {
    float v;
    std::int32_t answer;
    COLORREF pen;
  };
  // The pen starts at 0x123456, which Bind takes as the last colour.
  const Step steps[] = {{10.0f, 1, kRed},     {10.0f, 0, kRed},    {10.5f, 1, kYellow}, {100.0f, 1, kGreen},
                        {101.0f, 0, kGreen},  {-5.0f, 1, kRed},    {50.0f, 1, kYellow}, {50.0f, 0, kYellow}};
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  rect->m_logPen.lopnColor = 0x123456;
  CAniPen* pen = Ranges(Attach<CAniPen>(*rect));
  rect->BindConnections();
  EXPECT_EQ(0x123456u, pen->m_crLast);
  EXPECT_EQ(nullptr, pen->m_pBlink);
  // Binding does not switch the pen on; the flag is 1 after the steps below have applied a colour.
  // The brush is left alone throughout.
  EXPECT_EQ(0, rect->m_bUsePen);
  for (const Step& s : steps) {
    SetX(s.v);
    EXPECT_EQ(s.answer, pen->Apply(0)) << s.v;
    EXPECT_EQ(s.pen, rect->m_logPen.lopnColor) << s.v;
  }
  EXPECT_EQ(1, rect->m_bUsePen);
  EXPECT_EQ(0u, rect->m_logBrush.lbColor);
}

TEST_F(RangeColorTest, ThePenAndBrushActOnlyOnReasonsOfZeroAndBelow) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  CAniBrush* brush = Ranges(Attach<CAniBrush>(*rect));
  rect->BindConnections();
  // 60 lies in the green range, so the zeros that follow come from the reason and not from the
  // value. The same value with reason -1 is then applied.
  SetX(60.0f);
  for (std::int32_t reason : {22222, 33333, 55555, 11111, 1, 0x53}) EXPECT_EQ(0, brush->Apply(reason)) << reason;
  EXPECT_EQ(0u, rect->m_logBrush.lbColor);
  EXPECT_EQ(1, brush->Apply(-1));
  EXPECT_EQ(kGreen, rect->m_logBrush.lbColor);
  EXPECT_EQ(1, rect->m_bUseBrush);
  EXPECT_EQ(0, rect->m_bUsePen);
}

TEST_F(RangeColorTest, OnACellTheColourConnectionsSetTheOverrides) {
  auto cell = Shape<CDrawCell>(CRect(0, 0, 10, 10));
  Ranges(Attach<CAniPen>(*cell));
  Ranges(Attach<CAniBrush>(*cell));
  cell->BindConnections();
  SetX(20.0f);
  // One Update runs both connections: 20 is yellow for the pen and for the brush. No text colour
  // connection is attached, and the text override stays off.
  EXPECT_EQ(1, cell->Update(nullptr, 0));
  EXPECT_EQ(kYellow, cell->m_logPen.lopnColor);
  EXPECT_EQ(kYellow, cell->m_logBrush.lbColor);
  EXPECT_EQ(1, cell->m_bOverridePen);
  EXPECT_EQ(1, cell->m_bOverrideBrush);
  EXPECT_EQ(0, cell->m_bOverrideText);
}

TEST_F(RangeColorTest, WithABlinkTheLastColourStartsAtZeroAndTheBlinkIsBoundAgainAfterEachColour) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  rect->m_logPen.lopnColor = 0x777777;
  CAniPen* pen = Attach<CAniPen>(*rect);
  pen->m_arrLimits = {0.0f, 10.0f};
  pen->m_arrColors = {0x000000, kRed};
  // The blink reads the flag while the pen reads x, so moving x through the ranges does not start
  // the blink.
  CAniBlink* blink = Attach<CAniBlink>(*rect, flag);
  rect->BindConnections();
  EXPECT_EQ(blink, pen->m_pBlink);
  // With a blink on the owner the last colour starts at 0 and not at the pen's 0x777777, while the
  // blink itself saves the pen's colour.
  EXPECT_EQ(0u, pen->m_crLast);
  EXPECT_EQ(0x777777u, blink->m_crSavedPen);
  // Black is the colour "applied last" so far: not applied.
  SetX(-1.0f);
  EXPECT_EQ(0, pen->Apply(0));
  EXPECT_EQ(0x777777u, rect->m_logPen.lopnColor);
  SetX(5.0f);
  EXPECT_EQ(1, pen->Apply(0));
  EXPECT_EQ(kRed, rect->m_logPen.lopnColor);
  // The colour the blink goes back to follows each colour applied; otherwise the end of a blink
  // would bring back the colour from before the range change.
  EXPECT_EQ(kRed, blink->m_crSavedPen);
  SetX(-1.0f);
  // The value that answered 0 above now answers 1, because the last colour is red and black
  // differs from it.
  EXPECT_EQ(1, pen->Apply(0));
  EXPECT_EQ(0u, rect->m_logPen.lopnColor);
  EXPECT_EQ(0u, blink->m_crSavedPen);
}

TEST_F(RangeColorTest, AColourListShorterThanTheLimitsTreatsAMissingColourAsNoMatch) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  rect->m_logBrush.lbColor = 0x445566;
  CAniBrush* brush = Attach<CAniBrush>(*rect);
  brush->m_arrLimits = {10.0f, 50.0f, 100.0f};
  // One colour for three limits: 30 and 100 fall in the second and third ranges, which have no
  // colour, and 1000 is past them all. Each answers 0 and the brush keeps its colour. A value of 5
  // still finds red.
  brush->m_arrColors = {kRed};
  CAniTextColor* text = nullptr;
  auto label = Shape<CDrawLabel>(CRect(0, 0, 10, 10));
  text = Attach<CAniTextColor>(*label);
  text->m_arrLimits = {10.0f, 50.0f};
  // With no colours at all, even a value in the first range answers 0.
  text->m_arrColors = {};
  rect->BindConnections();
  label->BindConnections();
  for (float v : {30.0f, 100.0f, 1000.0f}) {
    SetX(v);
    EXPECT_EQ(0, brush->Apply(0)) << v;
    EXPECT_EQ(0x445566u, rect->m_logBrush.lbColor) << v;
    EXPECT_EQ(0, text->Apply(0)) << v;
  }
  SetX(5.0f);
  EXPECT_EQ(1, brush->Apply(0));
  EXPECT_EQ(kRed, rect->m_logBrush.lbColor);
  EXPECT_EQ(0, text->Apply(0));
}

TEST_F(RangeColorTest, AFailedEvaluationLeavesTheOwnerAlone) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  CAniPen* pen = Ranges(Attach<CAniPen>(*rect));
  rect->BindConnections();
  // 5 would give red with the good code, so each 0 below comes from the evaluation that failed.
  // The causes are tried one at a time: empty code, code cut short by four bytes, a text result,
  // and a run that has ended.
  SetX(5.0f);
  const CByteArray good = pen->m_code;
  pen->m_code = CByteArray();  // empty
  EXPECT_EQ(0, pen->Apply(0));
  pen->m_code = good;
  pen->m_code.SetSize(good.GetSize() - 4);  // no end word
  EXPECT_EQ(0, pen->Apply(0));
  pen->m_code = StringExpr(Code().Op(OP_AppendText).Text("a"));  // a text expression
  EXPECT_EQ(0, pen->Apply(0));
  run->End();
  // The good code is put back after the run has ended, so that the ended run is the one cause
  // left.
  pen->m_code = good;
  EXPECT_EQ(0, pen->Apply(0));
  EXPECT_EQ(0u, rect->m_logPen.lopnColor);
  EXPECT_EQ(0, rect->m_bUsePen);
}

class TextColorTest : public AniRunTest {};

TEST_F(TextColorTest, ALabelTakesTheColourOnEveryReasonStartingFromItsOwn) {
  auto label = Shape<CDrawLabel>(CRect(0, 0, 10, 10));
  label->m_crText = kYellow;
  CAniTextColor* text = Ranges(Attach<CAniTextColor>(*label));
  label->BindConnections();
  EXPECT_EQ(kYellow, text->m_crLast);
  SetX(20.0f);  // yellow: the label's own colour
  EXPECT_EQ(0, text->Apply(0));
  SetX(1.0f);
  // 22222 and 33333 are reasons that the brush above ignores; the label's text colour is changed
  // on both.
  EXPECT_EQ(1, text->Apply(22222));
  EXPECT_EQ(kRed, label->m_crText);
  SetX(70.0f);
  EXPECT_EQ(1, text->Apply(33333));
  EXPECT_EQ(kGreen, label->m_crText);
  // 0 because 70 is still green, not because of the reason. 200 then has no range and green is
  // kept.
  EXPECT_EQ(0, text->Apply(55555));
  SetX(200.0f);
  EXPECT_EQ(0, text->Apply(-1));
  EXPECT_EQ(kGreen, label->m_crText);
}

TEST_F(TextColorTest, ACellTakesTheColourWithTheTextOverride) {
  auto cell = Shape<CDrawCell>(CRect(0, 0, 10, 10));
  cell->m_crText = kRed;
  CAniTextColor* text = Ranges(Attach<CAniTextColor>(*cell));
  cell->BindConnections();
  EXPECT_EQ(kRed, text->m_crLast);
  SetX(0.0f);
  // 0 falls in the red range and red is the cell's own text colour, so nothing is applied and the
  // override stays off. It is set together with the first colour that differs.
  EXPECT_EQ(0, text->Apply(0));
  EXPECT_EQ(0, cell->m_bOverrideText);
  SetX(40.0f);
  EXPECT_EQ(1, text->Apply(11111));
  EXPECT_EQ(kYellow, cell->m_crText);
  EXPECT_EQ(1, cell->m_bOverrideText);
}

TEST_F(TextColorTest, ARectangleEvaluatesOnEveryReasonAndNeverChanges) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  rect->m_logPen.lopnColor = 0x101010;
  CAniTextColor* text = Ranges(Attach<CAniTextColor>(*rect));
  rect->BindConnections();
  EXPECT_EQ(0u, text->m_crLast);
  // One value from each range, each with four reasons: a rectangle has no text colour to take, so
  // the answer is 0 and its pen and brush stay as they were.
  for (float v : {1.0f, 20.0f, 70.0f}) {
    SetX(v);
    for (std::int32_t reason : {0, -1, 22222, 11111}) EXPECT_EQ(0, text->Apply(reason));
  }
  EXPECT_EQ(0x101010u, rect->m_logPen.lopnColor);
  EXPECT_EQ(0u, rect->m_logBrush.lbColor);
}

class BlinkTest : public AniRunTest {
protected:
  // Takes the base class so that a rectangle, a label and a cell go through the same steps.
  void BlinkByVisibility(CDrawObj& owner);
};

TEST_F(BlinkTest, VisibilityModeTogglesWhileTheValueHoldsAndShowsTheOwnerOnceWhenItEnds) {
  std::vector<std::unique_ptr<CDrawObj>> owners;
  owners.push_back(Shape<CDrawRect>(CRect(0, 0, 10, 10)));
  owners.push_back(Shape<CDrawLabel>(CRect(0, 0, 10, 10)));
  owners.push_back(Shape<CDrawCell>(CRect(0, 0, 10, 10)));
  for (auto& owner : owners) {
    // The steps leave x at 1 for the owner before, and each owner has to start from a value that
    // does not blink.
    SetX(0.0f);
    BlinkByVisibility(*owner);
  }
}

void BlinkTest::BlinkByVisibility(CDrawObj& owner) {
  CDrawObj* rect = &owner;
  const COLORREF pen = rect->m_logPen.lopnColor;
  CAniBlink* blink = Attach<CAniBlink>(*rect);
  rect->BindConnections();
  EXPECT_EQ(1, rect->m_bDynamic);
  struct Step {
    float v;
    std::int32_t answer;
    std::int32_t visible;
    std::int32_t state;
    std::int32_t active;
  };
  // The value is cut to a whole number and any number but 0 blinks, so 0.9 does not and -1 does.
  // Each Update with such a value toggles the visibility. When the value falls to 0 the answer
  // depends on the phase: a hidden owner is shown and the answer is 1, a visible one needs nothing
  // and the answer is 0. In that second case the state bit is cleared but m_bActive stays 1.
  const Step steps[] = {
      {0.0f, 0, 1, 0, 0},  // never active: nothing
      {1.0f, 1, 0, 1, 1},  // hides
      {1.0f, 1, 1, 1, 1},  // shows
      {2.5f, 1, 0, 1, 1},  // hides again
      {0.0f, 1, 1, 0, 0},  // ends while hidden: shown once
      {0.0f, 0, 1, 0, 0},
      {0.9f, 0, 1, 0, 0},  // 0.9 is 0 once truncated
      {-1.0f, 1, 0, 1, 1},
      {1.0f, 1, 1, 1, 1},
      {0.0f, 0, 1, 0, 1},  // ends while visible: answers 0, stays active
  };
  for (const Step& s : steps) {
    SetX(s.v);
    EXPECT_EQ(s.answer, rect->Update(nullptr, 0)) << owner.GetSpecialKind() << " " << s.v;
    EXPECT_EQ(s.visible, rect->m_bVisible) << owner.GetSpecialKind() << " " << s.v;
    EXPECT_EQ(s.state, rect->m_nAniState & 0x01) << s.v;
    EXPECT_EQ(s.active, blink->m_bActive) << s.v;
  }
  SetX(1.0f);
  // The value would blink, but on this reason the blink does nothing, and the owner stays visible.
  EXPECT_EQ(0, rect->Update(nullptr, 11111));
  EXPECT_EQ(1, rect->m_bVisible);
  EXPECT_EQ(pen, rect->m_logPen.lopnColor);  // the colours are not touched
}

TEST_F(BlinkTest, AVisibilityConnectionLeavesABlinkingOwnerToItsBlink) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  // The two connections read different values, so the blink can be ended through the flag while x
  // goes on asking for a visible owner.
  Attach<CAniBlink>(*rect, flag);
  CAniVisible* visible = Attach<CAniVisible>(*rect, x);
  rect->BindConnections();
  SetX(1.0f);
  SetFlag(1.0f);
  EXPECT_EQ(1, rect->Update(nullptr, 0));  // the blink hides; the visibility leaves it
  EXPECT_EQ(0, rect->m_bVisible);
  EXPECT_EQ(1, visible->Apply(0));  // would show: answers 1, shows nothing
  EXPECT_EQ(0, rect->m_bVisible);
  SetFlag(0.0f);
  EXPECT_EQ(1, rect->Update(nullptr, 0));  // the blink ends and shows it
  EXPECT_EQ(1, rect->m_bVisible);
  EXPECT_EQ(0, rect->m_nAniState & 0x01);
  // Hidden by hand, now that the blink's state bit is clear: the same Apply that changed nothing
  // before now shows the owner.
  rect->SetVisible(0);
  EXPECT_EQ(1, visible->Apply(0));  // no blink now: shown
  EXPECT_EQ(1, rect->m_bVisible);
}

TEST_F(BlinkTest, ColourModeFlipsPenAndBrushAndRestoresThemOnce) {
  auto rect = Shape<CDrawRect>(CRect(0, 0, 10, 10));
  rect->m_logPen.lopnColor = 0x111111;
  rect->m_logBrush.lbColor = 0x222222;
  CAniBlink* blink = Attach<CAniBlink>(*rect);
  blink->m_nMode = 1;
  blink->m_crBlinkPen = 0xAAAAAA;
  blink->m_crBlinkBrush = 0xBBBBBB;
  rect->BindConnections();
  struct Step {
    float v;
    std::int32_t answer;
    COLORREF pen, brush;
  };
  // Two flips bring the old colours back and the third leaves the blink colours on, so that the
  // first 0 has something to restore and answers 1. The second 0 finds nothing to do.
  const Step steps[] = {{0.0f, 0, 0x111111, 0x222222}, {1.0f, 1, 0xAAAAAA, 0xBBBBBB}, {1.0f, 1, 0x111111, 0x222222},
                        {1.0f, 1, 0xAAAAAA, 0xBBBBBB}, {0.0f, 1, 0x111111, 0x222222}, {0.0f, 0, 0x111111, 0x222222}};
  for (const Step& s : steps) {
    SetX(s.v);
    EXPECT_EQ(s.answer, rect->Update(nullptr, 0)) << s.v;
    EXPECT_EQ(s.pen, rect->m_logPen.lopnColor);
    EXPECT_EQ(s.brush, rect->m_logBrush.lbColor);
  }
  // In this mode the owner is never hidden, and the blink does not set the use flags as the pen
  // and brush connections do.
  EXPECT_EQ(1, rect->m_bVisible);
  EXPECT_EQ(0, rect->m_bUsePen);
  EXPECT_EQ(0, rect->m_bUseBrush);
}

TEST_F(BlinkTest, ColourModeOnALabelFlipsItsTextColourOnTheLabelsReason) {
  auto label = Shape<CDrawLabel>(CRect(0, 0, 10, 10));
  label->m_crText = 0x333333;
  CAniBlink* blink = Attach<CAniBlink>(*label);
  blink->m_nMode = 2;
  blink->m_crBlinkText = 0xCCCCCC;
  label->BindConnections();
  // Binding saves the label's own text colour, which every second flip and the end of the blink
  // put back.
  EXPECT_EQ(0x333333u, blink->m_crSavedText);
  SetX(1.0f);
  EXPECT_EQ(1, label->Update(nullptr, 0));  // reason -1 reaches the blink
  EXPECT_EQ(0xCCCCCCu, label->m_crText);
  EXPECT_EQ(0u, label->m_logPen.lopnColor);  // pen 0 = saved 0: flips to blink pen 0
  // The test gives the blink no pen or brush colour, so these flip to what the connection starts
  // with: the brush goes to white and back to 0 on the next Update.
  EXPECT_EQ(0xFFFFFFu, label->m_logBrush.lbColor);
  EXPECT_EQ(1, label->Update(nullptr, 0));
  EXPECT_EQ(0x333333u, label->m_crText);
  EXPECT_EQ(0u, label->m_logBrush.lbColor);
  EXPECT_EQ(1, label->Update(nullptr, 0));
  EXPECT_EQ(0xCCCCCCu, label->m_crText);
  // Ended after the third flip, while the blink colour is showing, so this Update has a colour to
  // restore and answers 1. The one after it answers 0.
  SetX(0.0f);
  EXPECT_EQ(1, label->Update(nullptr, 0));
  EXPECT_EQ(0x333333u, label->m_crText);
  EXPECT_EQ(0u, label->m_logBrush.lbColor);
  EXPECT_EQ(0, label->Update(nullptr, 0));
}

TEST_F(BlinkTest, ColourModeOnACellFlipsTheOverridesAndClearsThemWhenItEnds) {
  auto cell = Shape<CDrawCell>(CRect(0, 0, 10, 10));
  cell->m_logPen.lopnColor = 0x010101;
  cell->m_logBrush.lbColor = 0x020202;
  cell->m_crText = 0x030303;
  CAniBlink* blink = Attach<CAniBlink>(*cell);
  blink->m_nMode = 1;
  blink->m_crBlinkPen = 0x0A0A0A;
  blink->m_crBlinkBrush = 0x0B0B0B;
  blink->m_crBlinkText = 0x0C0C0C;
  cell->BindConnections();
  EXPECT_EQ(0x030303u, blink->m_crSavedText);
  struct Step {
    float v;
    std::int32_t answer;
    COLORREF pen, brush, text;
    BYTE overPen, overBrush, overText;
  };
  // The pen and brush overrides go on and off with their colours. The text override stays 1
  // through the flip back, where the saved text colour is showing, and is cleared at the end with
  // the other two.
  const Step steps[] = {
      {1.0f, 1, 0x0A0A0A, 0x0B0B0B, 0x0C0C0C, 1, 1, 1},
      {1.0f, 1, 0x010101, 0x020202, 0x030303, 0, 0, 1},
      {1.0f, 1, 0x0A0A0A, 0x0B0B0B, 0x0C0C0C, 1, 1, 1},
      {0.0f, 1, 0x010101, 0x020202, 0x0C0C0C, 0, 0, 0},  // the cell's text colour is not restored
      {0.0f, 0, 0x010101, 0x020202, 0x0C0C0C, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SetX(s.v);
    EXPECT_EQ(s.answer, cell->Update(nullptr, 0)) << s.v;
    EXPECT_EQ(s.pen, cell->m_logPen.lopnColor);
    EXPECT_EQ(s.brush, cell->m_logBrush.lbColor);
    EXPECT_EQ(s.text, cell->m_crText);
    EXPECT_EQ(s.overPen, cell->m_bOverridePen);
    EXPECT_EQ(s.overBrush, cell->m_bOverrideBrush);
    EXPECT_EQ(s.overText, cell->m_bOverrideText);
  }
}

}  // namespace
