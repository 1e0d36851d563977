// The real-time curve: its stream and archive forms, the after-load steps
// and the shared buffer's name, the span, the view set-up and advance at
// fixed clocks, the refresh and the script methods.
#include <gtest/gtest.h>

#include "controls/ArchiveLoadFuzz.h"
#include "controls/ControlArchive.h"
#include "curves/CurvesTestSupport.h"
#include "curves/RtCurveTestSupport.h"
#include "graphics/ObjRecords.h"
#include "curves/RegisterCurves.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "script/ScriptArrays.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

using rtcurve::LoadPic;
using rtcurve::PicRecord;
using rtcurve::PicRunTest;
using rtcurve::TestDocument;

// Adds nothing to the shared fixture, which supplies the document, the registry, the clock and the
// points f and g. A suite name of its own keeps the tests of the stream form, the span, the view
// and the refresh apart from the script-method and archive tests below.
class DrawPicTest : public PicRunTest {};

TEST_F(DrawPicTest, TheStreamLoadsEveryItemAndTheLaterItemsSupersedeTheEarlierOnes) {
  PicRecord r;
  r.dayAligned = 1;
  r.oldSpanUnit = 1;
  r.transparent = 1;
  r.dayStartHour = 6;
  r.oldLabelFormat = 2;
  r.yMajor = 5;
  r.yMinor = 2;
  r.xMajor = 6;
  r.xMinor = 3;
  r.yMinorPen.color = 0x112233;
  r.hideGrid = 1;
  r.yDecimals = 2;
  r.yLabelColor = 0x445566;
  r.yLabelStep = 2;
  r.yFontHeight = 14;
  r.yLabelWidth = 33;
  r.hideYLabels = 1;
  r.xOffset = 2.5f;
  r.span = 3.0f;
  r.spanUnit = 2;
  r.labelFormat = 4;
  r.xLabelColor = 0x778899;
  r.xLabelStep = 3;
  r.xFontHeight = 16;
  r.xLabelHeight = 21;
  r.hideXLabels = 1;
  r.penEnabled[3] = 0;
  r.pens[4].color = 0xABCDEF;
  r.penCode[1] = ReadsFloat(f);
  r.hasVisible = 1;
  r.visibleWhenZero = 1;
  r.visibleCode = Constant(1.0f);
  r.yMaxCode = Constant(50.0f);
  r.yMinCode = Constant(-50.0f);
  auto pic = Load(r);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->m_bDayAligned, 1);
  // The record carries the unit twice, 1 in the old item and 2 in the later one, and the later one
  // must win. With the old unit the span of 3 would come out as 180 s instead of the 10800 s
  // expected below.
  EXPECT_EQ(pic->m_nSpanUnit, 2);
  EXPECT_EQ(pic->m_bTransparent, 1);
  EXPECT_EQ(pic->m_nDayStartHour, 6);
  EXPECT_EQ(pic->m_nXLabelFormat, 4);
  EXPECT_EQ(pic->m_nYMajorCount, 5);
  EXPECT_EQ(pic->m_nYMinorCount, 2);
  EXPECT_EQ(pic->m_nXMajorCount, 6);
  EXPECT_EQ(pic->m_nXMinorCount, 3);
  EXPECT_EQ(pic->m_yMinorPen.lopnColor, 0x112233u);
  EXPECT_EQ(pic->m_bHideGrid, 1);
  EXPECT_EQ(pic->m_nXMode, 0);
  EXPECT_EQ(pic->m_nYDecimals, 2);
  EXPECT_EQ(pic->m_crYLabel, 0x445566u);
  EXPECT_EQ(pic->m_nYLabelStep, 2);
  EXPECT_EQ(pic->m_yLabelFont.lfHeight, 14);
  EXPECT_EQ(pic->m_nYLabelWidth, 33);
  EXPECT_EQ(pic->m_bHideYLabels, 1);
  EXPECT_FLOAT_EQ(pic->m_fXOffset, 2.5f);
  EXPECT_FLOAT_EQ(pic->m_fSpan, 3.0f * 3600.0f);  // hours
  EXPECT_EQ(pic->m_crXLabel, 0x778899u);
  EXPECT_EQ(pic->m_nXLabelStep, 3);
  EXPECT_EQ(pic->m_xLabelFont.lfHeight, 16);
  EXPECT_EQ(pic->m_nXLabelHeight, 21);
  EXPECT_EQ(pic->m_bHideXLabels, 1);
  EXPECT_EQ(pic->m_bPenEnabled[3], 0);
  // The neighbour of the disabled pen is still enabled, so a flag read into the wrong slot would
  // show here.
  EXPECT_EQ(pic->m_bPenEnabled[4], 1);
  EXPECT_EQ(pic->m_penStyles[4].lopnColor, 0xABCDEFu);
  EXPECT_EQ(pic->m_penCode[1], ReadsFloat(f));
  EXPECT_EQ(pic->m_bHasVisibleCondition, 1);
  EXPECT_EQ(pic->m_bVisibleWhenZero, 1);
  EXPECT_EQ(pic->m_visibleCode, Constant(1.0f));
  EXPECT_EQ(pic->m_yMaxCode, Constant(50.0f));
  EXPECT_EQ(pic->m_yMinCode, Constant(-50.0f));
  EXPECT_EQ(pic->m_bHasSpanCode, 0);
  // Not in the stream: the value range waits for the range expressions.
  EXPECT_FLOAT_EQ(pic->m_fYMax, 10000.0f);
  EXPECT_FLOAT_EQ(pic->m_fYMin, 0.0f);
  EXPECT_EQ(pic->m_nListFlags, 3);
  EXPECT_EQ(pic->m_bInitialised, 1);
  EXPECT_EQ(pic->GetSpecialKind(), 4);
  // Only pens with an expression get sample arrays.
  ASSERT_NE(pic->GetBuffer(), nullptr);
  EXPECT_EQ(pic->GetBuffer()->PenSamples(0), nullptr);
  EXPECT_NE(pic->GetBuffer()->PenSamples(1), nullptr);
}

TEST_F(DrawPicTest, AStreamCutShortInsideTheTailIsRefused) {
  PicRecord r;
  CTestBytes whole = r.Bytes();
  // The cuts lie one byte and forty bytes before the end and at byte 120. At each of them the load
  // must give both a null result and a fault text, so a caller can tell a refused object from an
  // absent one.
  for (std::size_t keep : {whole.size() - 1, whole.size() - 40, std::size_t(120)}) {
    CTestBytes cut;
    std::vector<BYTE> bytes(whole.vec().begin(), whole.vec().begin() + static_cast<std::ptrdiff_t>(keep));
    cut.Raw(bytes);
    std::string fault;
    EXPECT_EQ(LoadPic(cut, &doc, &fault), nullptr) << keep;
    EXPECT_NE(fault, "") << keep;
  }
  // A byte block that claims more than is left is refused before anything
  // is allocated.
  PicRecord big;
  CTestBytes tail = big.Tail();
  std::vector<BYTE> raw = tail.vec();
  // The last item is the span code's count (0): make it huge.
  raw[raw.size() - 4] = 0xFF;
  raw[raw.size() - 3] = 0xFF;
  raw[raw.size() - 2] = 0xFF;
  // Stored low byte first, the count now reads 0x7FFFFFFF, the largest positive signed 32-bit
  // value. A test for negative counts alone would let it pass; it has to be compared with the
  // bytes that are left.
  raw[raw.size() - 1] = 0x7F;
  CTestBytes bad;
  bad.Raw(ctlarchive::BasePart());
  bad.Raw(raw);
  std::string fault;
  EXPECT_EQ(LoadPic(graphrec::Object(DRAW_CODE_REALTIME_CURVE, graphrec::Base(), bad), &doc, &fault), nullptr);
  EXPECT_NE(fault, "");
}

// One stored span with its unit, whether the document is live while it loads, and the span in
// seconds that must result.
struct SpanCase {
  float span;
  std::int32_t unit;
  bool live;
  float expected;
};

// The order of the steps shows in the cases. Zero becomes 1 before the unit is applied, so 0
// minutes gives 60 s. The floor of one second comes after the unit, so 0.5 hours is 1800 s while
// 0.5 seconds is raised to 1. In a dead document only the zero is replaced: 0.5 stays 0.5 and the
// minute factor is not applied. Unit 7 has no factor and leaves 90 as it is.
TEST_F(DrawPicTest, TheSpanIsOneForZeroAtLeastOneSecondAndTakesItsUnitOnlyInALiveDocument) {
  const SpanCase cases[] = {
      {0.0f, 0, true, 1.0f},    {0.5f, 0, true, 1.0f},       {0.0f, 1, true, 60.0f},
      {2.0f, 1, true, 120.0f},  {0.5f, 2, true, 1800.0f},    {0.0f, 1, false, 1.0f},
      {0.5f, 0, false, 0.5f},   {90.0f, 7, true, 90.0f},
  };
  for (const SpanCase& c : cases) {
    TestDocument d(&registry);
    d.live = c.live;
    PicRecord r;
    r.span = c.span;
    r.spanUnit = c.unit;
    // Set in each case, so that a cleared flag after loading can only come from the after-load
    // step.
    r.dayAligned = 1;
    auto pic = LoadPic(r.Bytes(), &d);
    ASSERT_NE(pic, nullptr);
    EXPECT_FLOAT_EQ(pic->m_fSpan, c.expected) << c.span << " " << c.unit << " " << c.live;
    EXPECT_FLOAT_EQ(pic->GetSpan(), c.expected);
    // Only hour views stay day-aligned (a dead document skips the step).
    EXPECT_EQ(pic->m_bDayAligned, (c.unit == 2 || !c.live) ? 1 : 0) << c.unit;
    EXPECT_EQ(pic->GetBuffer() != nullptr, c.live);
  }
}

TEST_F(DrawPicTest, TheSpanExpressionGivesTheSpanInItsUnitAndTwentyWhenItFails) {
  PicRecord r;
  r.spanUnit = 1;
  r.spanCode = ReadsFloat(f);
  centre.SetFloatValue(f, 2.0f);
  auto pic = Load(r);
  EXPECT_EQ(pic->m_bHasSpanCode, 1);
  EXPECT_FLOAT_EQ(pic->GetSpan(), 120.0f);
  centre.SetFloatValue(f, 0.25f);  // at least one before the unit
  // Here the floor comes before the unit, unlike the stored span: 0.25 is raised to 1 and then
  // multiplied by 60. A stored 0.25 minutes would give 15 s.
  EXPECT_FLOAT_EQ(pic->GetSpan(), 60.0f);
  // Without an engine the expression cannot be evaluated. The fallback of 20 is taken as it
  // stands, without the minute factor, which would make it 1200.
  doc.run.pEngine = nullptr;
  EXPECT_FLOAT_EQ(pic->GetSpan(), 20.0f);
  doc.run.pEngine = &engine;
  // In X mode the value is the span as it is, zero or below included.
  PicRecord x;
  x.xMode = 1;
  x.xCode = ReadsFloat(g);
  x.spanCode = ReadsFloat(f);
  auto px = Load(x);
  centre.SetFloatValue(f, -3.0f);
  // X mode skips both the floor and the unit, so code that divides by the span has to cope with
  // zero and negative values itself.
  EXPECT_FLOAT_EQ(px->GetSpan(), -3.0f);
}

TEST_F(DrawPicTest, TheBufferNameJoinsTheTrimmedPenTextsAndTheDocumentsCurveCounter) {
  PicRecord r;
  r.penText[0] = "  Level ";
  r.penText[2] = "Flow";
  r.penText[5] = " x";
  auto first = Load(r);
  auto second = Load(r);
  // Each text is trimmed before joining, so "  Level ", "Flow" and " x" give "LevelFlowx"; the
  // document's counter, 0 for its first curve, is appended. The second curve has the same texts
  // but takes number 1, which keeps its samples in a buffer of its own.
  EXPECT_EQ(first->GetBufferName().str(), "LevelFlowx0");
  EXPECT_EQ(second->GetBufferName().str(), "LevelFlowx1");
  EXPECT_EQ(doc.counter, 2);
  EXPECT_NE(first->GetBuffer(), second->GetBuffer());
  // A document that is not live makes no buffer and takes no number.
  TestDocument dead(&registry);
  dead.live = false;
  auto none = LoadPic(r.Bytes(), &dead);
  EXPECT_EQ(none->GetBuffer(), nullptr);
  EXPECT_EQ(dead.counter, 0);
  // Without a document there is no buffer either.
  auto orphan = LoadPic(r.Bytes(), nullptr);
  EXPECT_EQ(orphan->GetBuffer(), nullptr);
}

TEST_F(DrawPicTest, TwoWindowsWhoseFirstCurvesHaveTheSamePenTextsShareOneBuffer) {
  PicRecord r;
  r.penText[0] = "Level";
  r.penCode[0] = ReadsFloat(f);
  // A second document starts its own counter at 0, so its first curve takes the same number as the
  // first curve of doc. Only then can the two names meet.
  TestDocument other(&registry);
  auto a = Load(r);
  r.penText[0] = " LEVEL ";
  auto b = LoadPic(r.Bytes(), &other);
  ASSERT_NE(a->GetBuffer(), nullptr);
  // The names are "Level0" and "LEVEL0", so the registry's lookup must ignore case. Each curve
  // still keeps its own spelling, as the last check shows.
  EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
  EXPECT_EQ(registry.buffers.size(), 1u);
  EXPECT_EQ(b->GetBufferName().str(), "LEVEL0");
}

TEST_F(DrawPicTest, AWindowReopenedAfterThirtySecondsShowsThemAndKeepsItsOriginAndScale) {
  PicRecord r;
  r.penCode[0] = ReadsFloat(f);
  auto pic = Load(r);
  // This plain pointer is used after the curve is gone. It stays valid because the registry, not
  // the curve, keeps the buffer, and that is also what lets sampling go on while the window is
  // closed.
  CurveSampleBuffer* buffer = pic->GetBuffer();
  for (int s = 0; s < 90; ++s) {
    RunFor(1000);
    pic->Update(nullptr, 0);
  }
  const std::int32_t origin = pic->m_nOrigin;
  const float scale = pic->m_fScale;
  const std::int32_t shown = pic->m_nShownIndex;
  // A newly set-up view has scale 1. The scale has to be above that here, or the checks after
  // reopening could not tell a restored view from a fresh one.
  ASSERT_GT(scale, 1.0f);
  // Destroying the curve writes its origin, scale and shown index into the buffer, where the next
  // curve of the same name picks them up.
  pic.reset();  // the window closes
  EXPECT_EQ(buffer->m_nSavedOrigin, origin);
  EXPECT_FLOAT_EQ(buffer->m_fSavedScale, scale);
  EXPECT_EQ(buffer->m_nSavedShownIndex, shown);
  RunFor(30000);
  // With the counter left at 1 the reloaded curve would get a different name, and so a new buffer
  // without the saved view.
  doc.counter = 0;  // the document loads the window again
  auto again = Load(r);
  ASSERT_EQ(again->GetBuffer(), buffer);
  EXPECT_EQ(again->m_nOrigin, origin);
  EXPECT_FLOAT_EQ(again->m_fScale, scale);
  EXPECT_EQ(again->m_nShownIndex, shown);
  // The first refresh shows the 30 s sampled meanwhile.
  EXPECT_EQ(again->Update(nullptr, 0), 1);
  EXPECT_EQ(again->m_nShownIndex, buffer->LastIndex());
  // The restored index still pointed at the last sample shown before closing, so one refresh
  // covers the whole gap of 30 s.
  EXPECT_EQ(buffer->TimeAt(again->m_nShownIndex) - buffer->TimeAt(shown), 30);
}

// The trend samples on the steady count: a calendar clock set back an hour
// starts a new run of samples at the new time and the page follows it; one
// set forth a day goes on at the same pace. Span 280 s: a sample a second.
TEST_F(DrawPicTest, TheTrendGoesOnSamplingWhenTheCalendarClockStepsBackAndForth) {
  PicRecord r;
  // The least advance is the span divided by 280, here exactly one second, which makes the sample
  // counts below easy to predict.
  r.span = 280.0f;
  r.penCode[0] = ReadsFloat(f);
  auto pic = Load(r);
  CurveSampleBuffer& b = *pic->GetBuffer();
  for (int s = 0; s < 10; ++s) {
    RunFor(1000);
    pic->Update(nullptr, 0);
  }
  // One sample from the registration and ten from the loop. The head is the index the next sample
  // will take, so the newest one lies at 10.
  ASSERT_EQ(b.m_nHead, 11);
  const struct {
    std::int64_t step;
    bool newRun;
  } steps[] = {{-3600, true}, {86400, false}, {-600, true}};
  // The steps build on each other: each one starts from the clock and the buffer that the one
  // before left behind.
  for (const auto& c : steps) {
    const std::int32_t head = b.m_nHead;
    const std::int32_t tail = b.m_nTail;
    const std::int64_t stepped = GetClockSeconds() + c.step;
    // The milliseconds are kept, so only the calendar second jumps and the phase within the second
    // stays the same.
    clock.SetNow(stepped, GetClockTime().milliseconds);
    // The step itself serves as the pen's value, which marks the samples taken after the jump.
    centre.SetFloatValue(f, static_cast<float>(c.step));
    RunFor(5000);
    EXPECT_EQ(b.m_nHead, head + 5) << c.step << ": a sample a second";
    EXPECT_EQ(b.TimeAt(head), stepped + 1) << c.step;
    EXPECT_FLOAT_EQ(b.PenSamples(0)[head], static_cast<float>(c.step));
    // After a step back the older samples carry later times than the new ones, so the tail moves
    // up to the first new sample and times keep rising from tail to head. After a step forth the
    // order still holds and the old samples remain.
    EXPECT_EQ(b.m_nTail, c.newRun ? head : tail) << c.step;
    EXPECT_EQ(pic->Update(nullptr, 0), 1) << c.step;
    EXPECT_EQ(pic->m_nShownIndex, b.LastIndex()) << c.step;
    // The newest sample lies on the page.
    const std::int64_t newest = b.TimeAt(b.LastIndex());
    EXPECT_LE(pic->m_nOrigin, newest) << c.step;
    // The page reaches from the origin over the span times the scale. The extra second allows for
    // times being counted in whole seconds.
    EXPECT_GE(pic->m_nOrigin + 280 * pic->m_fScale + 1, newest) << c.step;
  }
}

TEST_F(DrawPicTest, ASpanOfSixtySecondsAfter150SecondsHasMovedTheOriginOneSpan) {
  PicRecord r;
  r.penCode[0] = ReadsFloat(f);
  auto pic = Load(r);
  const std::int32_t start = static_cast<std::int32_t>(Local(2024, 3, 5, 12, 0, 0));
  EXPECT_EQ(pic->m_nOrigin, start);  // the start of the minute
  EXPECT_FLOAT_EQ(pic->m_fScale, 1.0f);
  int redraws = 0;
  for (int pass = 0; pass < 1500; ++pass) {
    // The clock moves before the refresh, so Update finds the samples taken in that step. 1500
    // passes of 100 ms make the 150 s.
    RunFor(100);
    redraws += pic->Update(nullptr, 0);
  }
  EXPECT_EQ(pic->m_nOrigin, start + 60);
  const CurveSampleBuffer& b = *pic->GetBuffer();
  EXPECT_EQ(b.TimeAt(pic->m_nShownIndex), start + 150);
  // The newest sample is 150 - 60 = 90 s past the moved origin, and 90 / 60 is 1.5 spans. The
  // tolerance of 0.02 is 1.2 s of the span.
  EXPECT_NEAR(pic->m_fScale, 1.5f, 0.02f);
  // The view moves only when the newest sample is a whole second on.
  EXPECT_EQ(redraws, 150);
}

TEST_F(DrawPicTest, ADayAlignedHourViewStartsAtTheStartHourOfTheDayOrTheDayBefore) {
  clock.SetNow(Local(2024, 3, 5, 7, 30, 0));
  PicRecord r;
  r.span = 24.0f;
  r.spanUnit = 2;
  r.dayAligned = 1;
  r.dayStartHour = 8;
  r.penCode[0] = ReadsFloat(f);
  auto pic = Load(r);
  // The set-up takes the start hour of the current day even though it is still half an hour ahead.
  // The first refresh compares it with the sample's time and, 7:40 being before 8:00, goes back to
  // the day before.
  EXPECT_EQ(pic->m_nOrigin, Local(2024, 3, 5, 8, 0, 0));
  PassTo(Local(2024, 3, 5, 7, 40, 0));
  // The view follows the newest sample rather than the clock, so a sample has to be taken before
  // each refresh.
  registry.SampleAll();
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  EXPECT_EQ(pic->m_nOrigin, Local(2024, 3, 4, 8, 0, 0));
  // Later than the start hour the same day's start hour is the origin.
  PassTo(Local(2024, 3, 5, 9, 15, 30));
  registry.SampleAll();
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  EXPECT_EQ(pic->m_nOrigin, Local(2024, 3, 5, 8, 0, 0));
  // Less than 1/280 of the span on: no advance.
  PassTo(Local(2024, 3, 5, 9, 16, 0));
  registry.SampleAll();
  // 30 s have passed, while 24 hours divided by 280 is about 309 s.
  EXPECT_EQ(pic->Update(nullptr, 0), 0);
}

// A clock time on the fixed day together with a span and its unit, and the origin the set-up must
// choose for them.
struct SetUpCase {
  std::int32_t unit;
  float span;
  int h, m, s;     // the clock
  int oh, om, os;  // the origin (same day)
};

TEST_F(DrawPicTest, TheTimeViewSetUpAlignsTheOriginByTheSpanUnit) {
  const SetUpCase cases[] = {
      {0, 30.0f, 10, 20, 45, 10, 20, 15},  // back by the span
      {0, 90.0f, 10, 20, 45, 10, 20, 0},   // the start of the minute
      {1, 2.0f, 10, 20, 45, 10, 19, 0},    // back 120 s to 10:18:45, on to the next minute
      {2, 1.0f, 10, 20, 45, 10, 0, 0},     // back an hour, on to the next minute and hour
  };
  for (const SetUpCase& c : cases) {
    clock.SetNow(Local(2024, 3, 5, c.h, c.m, c.s));
    PicRecord r;
    r.spanUnit = c.unit;
    r.span = c.span;
    // Different texts, along with the document's counter, give each case a buffer of its own. A
    // shared one would hand on the view saved by the curve before, and the set-up under test would
    // not decide the origin.
    r.penText[0] = std::to_string(c.unit) + "/" + std::to_string(c.span);
    auto pic = Load(r);
    EXPECT_EQ(pic->m_nOrigin, Local(2024, 3, 5, c.oh, c.om, c.os)) << c.unit << " " << c.span;
  }
}

TEST_F(DrawPicTest, TheXAxisAlignsPagesToTheOffsetMovesByStepsAndRestartsWhenXGoesBack) {
  PicRecord r;
  r.xMode = 1;
  r.xOffset = 5.0f;
  r.span = 10.0f;
  r.xCode = ReadsFloat(g);
  r.penCode[0] = ReadsFloat(f);
  centre.SetFloatValue(g, 27.0f);
  auto pic = Load(r);
  // Pages start at the offset plus whole spans: 5 + 2 * 10 = 25 is the last start not above 27.
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 25.0f);
  EXPECT_FLOAT_EQ(pic->m_fScale, 1.0f);
  centre.SetFloatValue(g, 33.0f);
  registry.SampleAll();
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 25.0f);  // 8 on: within span + step (12.5)
  centre.SetFloatValue(g, 38.0f);
  registry.SampleAll();
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  // One step (span / 4 major divisions) on: 27.5; the newest at 1.05 spans.
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 27.5f);
  // 38 is 13 past the old origin and so beyond the limit of 12.5. After the step it lies 10.5 past
  // 27.5, and 10.5 / 10 is 1.05.
  EXPECT_NEAR(pic->m_fScale, 1.05f, 1e-5f);
  centre.SetFloatValue(g, 12.0f);  // back
  registry.SampleAll();
  CurveSampleBuffer& b = *pic->GetBuffer();
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  // An X value lower than the one before starts a new run: the tail moves to the newest sample,
  // which leaves the earlier ones out of the curve. The page is then found afresh, 12 falling in
  // the one from 5 to 15.
  EXPECT_EQ(b.m_nTail, b.LastIndex());
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 5.0f);
  EXPECT_FLOAT_EQ(pic->m_fScale, 1.0f);
  EXPECT_EQ(pic->m_nShownIndex, b.LastIndex());
}

TEST_F(DrawPicTest, AnXSpanOfZeroFromItsExpressionMovesNoPagesAndDividesByNothing) {
  PicRecord r;
  r.xMode = 1;
  r.xCode = ReadsFloat(g);
  r.spanCode = ReadsFloat(f);
  centre.SetFloatValue(f, 0.0f);
  centre.SetFloatValue(g, 7.0f);
  auto pic = Load(r);
  // With a span of zero there are no pages to align to, so the newest X value itself becomes the
  // origin and the scale stays 1.
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 7.0f);
  centre.SetFloatValue(g, 9.0f);
  registry.SampleAll();
  pic->Update(nullptr, 0);
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 9.0f);
  EXPECT_FLOAT_EQ(pic->m_fScale, 1.0f);
  // A negative span must take the same path as zero; paging by it would move the origin the wrong
  // way.
  centre.SetFloatValue(f, -5.0f);
  centre.SetFloatValue(g, 30.0f);
  registry.SampleAll();
  pic->Update(nullptr, 0);
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 30.0f);
  EXPECT_FLOAT_EQ(pic->m_fScale, 1.0f);
}

TEST_F(DrawPicTest, UpdateFollowsTheRangeExpressionsAndTheVisibilityCondition) {
  PicRecord r;
  r.yMaxCode = ReadsFloat(f);
  r.yMinCode = Constant(-5.0f);
  r.hasVisible = 1;
  r.visibleCode = ReadsFloat(g);
  centre.SetFloatValue(f, 80.0f);
  centre.SetFloatValue(g, 1.0f);
  auto pic = Load(r);
  ASSERT_EQ(pic->m_bVisible, 1);
  EXPECT_EQ(pic->Update(nullptr, 0), 1);  // the range changed
  EXPECT_FLOAT_EQ(pic->m_fYMax, 80.0f);
  EXPECT_FLOAT_EQ(pic->m_fYMin, -5.0f);
  // The result says whether a repaint is needed. Expressions that give the same values again must
  // not ask for one.
  EXPECT_EQ(pic->Update(nullptr, 0), 0);  // nothing changed, nothing advanced
  centre.SetFloatValue(g, 0.0f);
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  EXPECT_EQ(pic->m_bVisible, 0);
  EXPECT_EQ(pic->Update(nullptr, 0), 0);
  // A failed evaluation keeps the last value.
  doc.run.pEngine = nullptr;
  // Range and visibility both keep their last values, so a failed evaluation neither changes the
  // picture nor asks for a repaint.
  EXPECT_EQ(pic->Update(nullptr, 0), 0);
  EXPECT_FLOAT_EQ(pic->m_fYMax, 80.0f);
  EXPECT_EQ(pic->m_bVisible, 0);
  doc.run.pEngine = &engine;
  // Visible when zero.
  pic->m_bVisibleWhenZero = 1;
  // The condition's value is still 0 from above. Only its sense has been turned round, and that is
  // enough to show the curve again.
  EXPECT_EQ(pic->Update(nullptr, 0), 1);
  EXPECT_EQ(pic->m_bVisible, 1);
}

TEST_F(DrawPicTest, ACurveNotYetInitialisedSetsUpOnItsFirstRefresh) {
  PicRecord r;
  auto pic = Load(r);
  pic->m_bInitialised = 0;
  // The first refresh is spent on the set-up and asks for no repaint. The least advance checked
  // below proves that the set-up ran: 60 / 280 is about 0.21 s.
  EXPECT_EQ(pic->Update(nullptr, 0), 0);
  EXPECT_EQ(pic->m_bInitialised, 1);
  EXPECT_FLOAT_EQ(pic->m_fMinAdvance, 60.0f / 280.0f);
}

TEST_F(DrawPicTest, ScalingForPrintingScalesBothLabelFontsWithThePosition) {
  PicRecord r;
  r.xFontHeight = 10;
  r.yFontHeight = 14;
  auto pic = Load(r);
  pic->m_rcPos = CRect(1000, 2000, 3000, 4000);
  pic->m_xLabelFont.lfWidth = 8;
  const CRect target(0, 0, 5000, 20000);
  g_bPrintScaling = 1;
  pic->ScaleTo(target);
  // The target halves the horizontal measure and doubles the vertical one, as the position shows:
  // left 1000 becomes 500 and top 2000 becomes 4000. The font follows the same factors, its height
  // going from 10 to 20 and its width from 8 to 4.
  EXPECT_EQ(pic->m_xLabelFont.lfHeight, 20);
  EXPECT_EQ(pic->m_xLabelFont.lfWidth, 4);
  EXPECT_EQ(pic->m_yLabelFont.lfHeight, 28);
  EXPECT_TRUE(ctltest::RectIs(pic->m_rcPos, CRect(500, 4000, 1500, 8000)));
  // Scaling back with the same target must restore the fonts exactly; otherwise each printout
  // would leave the screen labels a little changed.
  pic->ScaleFrom(target);
  EXPECT_EQ(pic->m_xLabelFont.lfHeight, 10);
  EXPECT_EQ(pic->m_xLabelFont.lfWidth, 8);
  EXPECT_EQ(pic->m_yLabelFont.lfHeight, 14);
  // The flag is global, so left set it would reach the tests that run after this one in the same
  // process.
  g_bPrintScaling = 0;
  // Without print scaling only the position follows.
  pic->ScaleTo(target);
  EXPECT_EQ(pic->m_xLabelFont.lfHeight, 10);
}

TEST_F(DrawPicTest, AHiddenCurveHasAnEmptyRectangle) {
  PicRecord r;
  auto pic = Load(r);
  CRect rc;
  pic->GetRect(&rc);
  EXPECT_TRUE(ctltest::RectIs(rc, CRect(0, 0, 200, 100)));
  pic->m_bVisible = 0;
  pic->GetRect(&rc);
  EXPECT_TRUE(rc.IsRectEmpty());
}

// --- methods ---

class PicMethodTest : public PicRunTest {
protected:
  // Loading arrays reads from the script arrays of the document's run, so they are attached before
  // a test loads a curve.
  PicMethodTest() { doc.run.pScriptArrays = &arrays; }
  // Runs one method as a script would. The arguments are pushed in order, the last one ending on
  // top; the method has to take them all and leave exactly one result. The empty stack after the
  // pop proves that, since a leftover argument would upset whatever the script evaluates next.
  CScriptValue Call(CDrawPic& pic, std::int32_t method, std::initializer_list<float> args) {
    CScriptStack& stack = storage.Stack();
    for (float a : args) stack.PushFloat(a);
    CObjMethodRecord record;
    record.nMethod = method;
    record.pStack = &stack;
    record.pTemps = &temps;
    EXPECT_TRUE(pic.CallMethod(&record));
    EXPECT_EQ(record.bHandled, 1);
    CScriptValue result;
    EXPECT_TRUE(stack.Pop(result));
    EXPECT_TRUE(stack.IsEmpty());
    return result;
  }
  PicRecord XRecord() {
    // Both pens read the same point, so pens 0 and 1 get sample arrays. Pens without an expression
    // have none to check.
    PicRecord r;
    r.xMode = 1;
    r.span = 28.0f;
    r.xCode = ReadsFloat(g);
    r.penCode[0] = ReadsFloat(f);
    r.penCode[1] = ReadsFloat(f);
    return r;
  }
  CExpressionStack storage;
  CScriptTemps temps;
  CScriptArrays arrays;
};

TEST_F(PicMethodTest, StartAndStopSwitchSampling) {
  PicRecord r;
  auto pic = Load(r);
  CurveSampleBuffer& b = *pic->GetBuffer();
  EXPECT_EQ(Call(*pic, PIC_METHOD_STOP, {}).AsInt(), 0);
  EXPECT_EQ(b.m_bActive, 0);
  const std::int32_t head = b.m_nHead;
  // Stopped, the buffer lets five seconds pass without a sample, and the head stays where it was.
  RunFor(5000);
  EXPECT_EQ(b.m_nHead, head);
  EXPECT_EQ(Call(*pic, PIC_METHOD_START, {}).AsInt(), 0);
  EXPECT_EQ(b.m_bActive, 1);
  RunFor(5000);
  EXPECT_GT(b.m_nHead, head);
}

TEST_F(PicMethodTest, AddPointStoresOnTheXAxisAndAdvancesTheView) {
  auto pic = Load(XRecord());
  CurveSampleBuffer& b = *pic->GetBuffer();
  // Timed sampling is switched off, so the newest sample can only be the point added here.
  b.SetActive(0);
  // The first argument is the X value and the other six are the pens' values in order, so pen 0
  // gets 1 and pen 1 gets 2.
  EXPECT_EQ(Call(*pic, PIC_METHOD_ADD_POINT, {40.0f, 1, 2, 3, 4, 5, 6}).AsInt(), 0);
  const std::int32_t n = b.LastIndex();
  EXPECT_FLOAT_EQ(b.XAt(n), 40.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[n], 1.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(1)[n], 2.0f);
  EXPECT_EQ(pic->m_nShownIndex, n);
  // In time mode nothing is stored, but the view still advances.
  PicRecord t;
  t.penText[0] = "time";
  auto tp = Load(t);
  CurveSampleBuffer& tb = *tp->GetBuffer();
  // Samples are taken without a refresh, which leaves the shown index behind. The method call then
  // has something to advance to.
  RunFor(3000);
  const std::int32_t head = tb.m_nHead;
  ASSERT_NE(tp->m_nShownIndex, tb.LastIndex());
  EXPECT_EQ(Call(*tp, PIC_METHOD_ADD_POINT, {40.0f, 1, 2, 3, 4, 5, 6}).AsInt(), 0);
  EXPECT_EQ(tb.m_nHead, head);
  EXPECT_EQ(tp->m_nShownIndex, tb.LastIndex());
}

TEST_F(PicMethodTest, ClearEmptiesTheBufferAndSetsTheViewUpAgain) {
  PicRecord r;
  auto pic = Load(r);
  RunFor(3000);
  pic->Update(nullptr, 0);
  CurveSampleBuffer& b = *pic->GetBuffer();
  EXPECT_EQ(Call(*pic, PIC_METHOD_CLEAR, {}).AsInt(), 0);
  // An empty buffer has its head at -1, not 0. The first sample takes index 0 and sets the head to
  // 1, as the last check shows.
  EXPECT_EQ(b.m_nHead, -1);
  EXPECT_EQ(pic->m_nShownIndex, -1);
  // The origin is worked out anew from the clock. Only three seconds have passed, so the start of
  // the minute is the same as before.
  EXPECT_EQ(pic->m_nOrigin, static_cast<std::int32_t>(Local(2024, 3, 5, 12, 0, 0)));
  // The next sample is the first again.
  registry.SampleAll();
  EXPECT_EQ(b.m_nHead, 1);
}

TEST_F(PicMethodTest, LoadArraysOf500ShowsTheLast299OnTheXAxis) {
  PicRecord r;  // a time-axis curve switches itself to X mode
  r.penCode[0] = ReadsFloat(f);
  auto pic = Load(r);
  ASSERT_EQ(arrays.SetArraySize(3, 500), 0);
  ASSERT_EQ(arrays.SetArraySize(4, 500), 0);
  for (int i = 0; i < 500; ++i) {
    arrays.SetArrayFloat(3, i, static_cast<float>(i));
    arrays.SetArrayFloat(4, i, static_cast<float>(2 * i));
  }
  pic->GetBuffer()->SetActive(0);
  // The first argument is the number of the array with the X values and the next that of pen 0.
  // The other pens get 0.
  EXPECT_EQ(Call(*pic, PIC_METHOD_LOAD_ARRAYS, {3, 4, 0, 0, 0, 0, 0}).AsInt(), 0);
  const CurveSampleBuffer& b = *pic->GetBuffer();
  EXPECT_EQ(pic->m_nXMode, 1);
  // Of 500 values the last 299 are kept, elements 201 to 499, and they land at indices 0 to 298.
  // The newest X is therefore 499, and pen 0 holds 2 * 499 = 998 there.
  EXPECT_EQ(b.m_nHead, 299);
  EXPECT_EQ(pic->m_nShownIndex, 298);
  EXPECT_FLOAT_EQ(b.XAt(298), 499.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[298], 998.0f);
  // The page holds the newest X value: 60 wide, aligned to offset 0.
  EXPECT_FLOAT_EQ(pic->GetOriginX(), 480.0f);
  // The polyline of the loaded samples is drawn within the plot.
  CSurface surface(220, 120);
  // The surface is 20 larger than the curve's 200 x 100 in both directions, so the whole object
  // fits.
  CDC dc(&surface);
  dc.FillSolidRect(0, 0, 220, 120, 0x808080);
  pic->Draw(&dc, nullptr);
  EXPECT_GT(ctltest::CountOf(dc, r.pens[0].color, 220, 120), 0);
}

TEST_F(PicMethodTest, ACurveWithoutABufferTakesItsArgumentsAndDoesNothing) {
  TestDocument dead(&registry);
  dead.live = false;
  PicRecord r;
  auto pic = LoadPic(r.Bytes(), &dead);
  ASSERT_EQ(pic->GetBuffer(), nullptr);
  for (std::int32_t m : {0, 1, 3})
    EXPECT_EQ(Call(*pic, m, {}).AsInt(), 0);
  // The seven arguments are taken off the stack even though there is nowhere to store them; Call
  // checks this. The X mode checked at the end stays 0 because the switch made by loading arrays
  // needs a buffer as well.
  EXPECT_EQ(Call(*pic, PIC_METHOD_ADD_POINT, {1, 2, 3, 4, 5, 6, 7}).AsInt(), 0);
  EXPECT_EQ(Call(*pic, PIC_METHOD_LOAD_ARRAYS, {1, 2, 3, 4, 5, 6, 7}).AsInt(), 0);
  EXPECT_EQ(pic->m_nXMode, 0);
}

TEST_F(PicMethodTest, OtherMethodNumbersGoToTheBase) {
  PicRecord r;
  auto pic = Load(r);
  CObjMethodRecord record;
  record.nMethod = 5;
  record.pStack = &storage.Stack();
  // For an unknown number the call itself succeeds but leaves bHandled at 0 and pushes no result.
  // Call cannot be used here, as it expects a handled method and a value to pop.
  EXPECT_TRUE(pic->CallMethod(&record));
  EXPECT_EQ(record.bHandled, 0);
  EXPECT_TRUE(storage.Stack().IsEmpty());
}

// --- archive form ---

// An MFC byte array: a 16-bit count and the bytes.
CTestBytes& ArBytes(CTestBytes& b, const CByteArray& a) {
  // MFC keeps the 16-bit count 0xFFFF as the mark of a longer count that follows, so this form
  // suits only shorter arrays such as the small codes used here.
  b.W16(static_cast<std::uint16_t>(a.GetSize()));
  for (int i = 0; i < a.GetSize(); ++i) b.Byte(a[i]);
  return b;
}

// Writes two upper-case digits for each byte, the high half first, so 0x5A becomes "5A". The
// nested part is carried in this form inside the archive's text.
std::string Hex(const CTestBytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (BYTE c : b.vec()) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Builds the curve's own part of the archive, without the class tag and the base part. The fields
// are the values the tests vary. The order of the writes in Bytes is the order in which the curve
// reads them, so an item added or moved shifts the meaning of all that follow.
struct ArchiveRecord {
  float provisionalMin = -2.0f, provisionalMax = 8.0f;
  // Two 16-bit halves: the span unit 1 in the low one and the day-aligned flag 1 in the high one,
  // together 0x10001.
  std::uint32_t unitWord = 1 | (1u << 16);
  // The label format 3 is in the low half and the day's start hour 7 in the high one, together
  // 0x70003.
  std::uint32_t labelWord = 3 | (7u << 16);
  float span = 0.0f;
  std::string text = "plain";
  CTestBytes Bytes(const CByteArray& pen0) const {
    CTestBytes b;
    // Four groups of a division count and its pen, from the major Y divisions first to the minor X
    // ones last. Count k + 2 and colour 0x10 * k differ in each, so the last group is known by its
    // count 5 and colour 0x30.
    for (int k = 0; k < 4; ++k) b.I32(k + 2).I32(0).I32(1).I32(0).I32(0x10 * k);
    b.I32(3).I32(1).F32(provisionalMin).F32(provisionalMax);
    b.I32(1).I32(0x123456).I32(2).Raw(ctltest::Font(12)).I32(40).I32(0);
    b.F32(1.5f).F32(span).I32(static_cast<std::int32_t>(unitWord)).I32(static_cast<std::int32_t>(labelWord));
    b.I32(0x654321).I32(2).Raw(ctltest::Font(13)).I32(18).I32(0);
    ArStr(b, "ignored");
    b.I32(0);
    for (int k = 0; k < 6; ++k) {
      b.I32(k == 0 ? 1 : 0);
      ArStr(b, k == 0 ? "Level" : "");
      const CByteArray& code = k == 0 ? pen0 : CByteArray();
      // The pen codes have a 32-bit count here, unlike the 16-bit one that ArBytes writes for the
      // nested part.
      b.I32(code.GetSize());
      for (int i = 0; i < code.GetSize(); ++i) b.Byte(code[i]);
      b.I32(0).I32(1).I32(0).I32(0x00FF00);
    }
    ArStr(b, text);
    b.I32(0).I32(0).I32(0);
    return b;
  }
};

class PicArchiveTest : public PicRunTest {
protected:
  // The nested part with all three codes: maximum 90, minimum 10, span 3.
  static CTestBytes ThreeCodes() {
    CTestBytes nested;
    ArStr(nested, "max text");
    ArStr(nested, "min text");
    ArBytes(nested, Constant(90.0f));
    ArBytes(nested, Constant(10.0f));
    // The span's text and code form a pair at the end that may be left out; the maximum and
    // minimum come before it, both texts first and then both codes.
    ArStr(nested, "span text");
    ArBytes(nested, Constant(3.0f));
    return nested;
  }

  // The whole object by its class name: the class tag, the base part, the
  // curve's own part.
  std::unique_ptr<CDrawPic> Read(const CTestBytes& bytes) {
    // ReadObject finds the class by the name in the stream, so the curve classes have to be
    // registered first.
    EXPECT_TRUE(RegisterCurveClasses());
    ctlarchive::Base base;
    base.left = 5;
    base.right = 305;
    CByteArray a;
    a.vec() = archive_bytes::Cat({archive_bytes::NewClass("CDrawPic"), ctlarchive::BasePart(base)});
    a.vec().insert(a.vec().end(), bytes.vec().begin(), bytes.vec().end());
    CArchive ar(a);
    // The document has to be set before reading, because the after-load steps take the curve's
    // number and its buffer from it.
    ar.m_pDocument = &doc;
    std::unique_ptr<CObject> obj = ar.ReadObject();
    auto* pic = dynamic_cast<CDrawPic*>(obj.get());
    EXPECT_NE(pic, nullptr);
    // The failed expectation above does not end the test. An empty curve lets the caller's checks
    // run on without a null pointer.
    if (!pic) return std::make_unique<CDrawPic>();
    // The ownership moves to the pointer returned below; if obj kept it too, the curve would be
    // deleted twice.
    obj.release();
    EXPECT_EQ(pic->m_pDocument, &doc);
    EXPECT_EQ(pic->m_rcPos, CRect(5, 0, 305, 50));
    // Nothing may be left over: a remainder would mean that the reader and the record disagree
    // about the layout.
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    return std::unique_ptr<CDrawPic>(pic);
  }
};

TEST_F(PicArchiveTest, TheArchiveUnpacksTheFlagWordsAndTakesTheProvisionalRange) {
  ArchiveRecord r;
  auto pic = Read(r.Bytes(ReadsFloat(f)));
  EXPECT_EQ(pic->m_nYMajorCount, 2);
  EXPECT_EQ(pic->m_nXMinorCount, 5);
  EXPECT_EQ(pic->m_xMinorPen.lopnColor, 0x30u);
  EXPECT_EQ(pic->m_bHideGrid, 1);
  EXPECT_EQ(pic->m_bTransparent, 1);
  EXPECT_EQ(pic->m_nXMode, 1);
  // The text holds no nested part, so the range comes from the two provisional values.
  EXPECT_FLOAT_EQ(pic->m_fYMin, -2.0f);
  EXPECT_FLOAT_EQ(pic->m_fYMax, 8.0f);
  EXPECT_EQ(pic->m_crYLabel, 0x123456u);
  EXPECT_EQ(pic->m_yLabelFont.lfHeight, 12);
  EXPECT_EQ(pic->m_nYLabelWidth, 40);
  EXPECT_FLOAT_EQ(pic->m_fXOffset, 1.5f);
  // Span 0 becomes 1; X mode takes no unit.
  EXPECT_FLOAT_EQ(pic->m_fSpan, 1.0f);
  EXPECT_EQ(pic->m_nSpanUnit, 1);
  EXPECT_EQ(pic->m_bDayAligned, 1);
  EXPECT_EQ(pic->m_nXLabelFormat, 3);
  EXPECT_EQ(pic->m_nDayStartHour, 7);
  EXPECT_EQ(pic->m_crXLabel, 0x654321u);
  EXPECT_EQ(pic->m_nXLabelHeight, 18);
  EXPECT_EQ(pic->m_bPenEnabled[0], 1);
  EXPECT_EQ(pic->m_penStyles[0].lopnColor, 0x00FF00u);
  EXPECT_EQ(pic->m_penCode[0], ReadsFloat(f));
  EXPECT_EQ(pic->GetBufferName().str(), "Level0");
  EXPECT_EQ(pic->m_nListFlags, 3);
  EXPECT_EQ(pic->m_bHasSpanCode, 0);
}

TEST_F(PicArchiveTest, EqualProvisionalValuesAreWidenedByOne) {
  ArchiveRecord r;
  r.provisionalMin = 4.0f;
  r.provisionalMax = 4.0f;
  auto pic = Read(r.Bytes(CByteArray()));
  EXPECT_FLOAT_EQ(pic->m_fYMin, 4.0f);
  // The maximum is moved up from 4 to 5, so the curve starts with a range that is not zero.
  EXPECT_FLOAT_EQ(pic->m_fYMax, 5.0f);
}

TEST_F(PicArchiveTest, TheNestedHexPartOfTheTextGivesTheThreeCodes) {
  const CTestBytes nested = ThreeCodes();
  ArchiveRecord r;
  // The byte 0x01 parts the label from the hex digits. The digits are joined at run time, so they
  // cannot be taken as part of the escape in the literal.
  r.text = "label\x01" + Hex(nested);
  auto pic = Read(r.Bytes(CByteArray()));
  EXPECT_EQ(pic->m_yMaxCode, Constant(90.0f));
  EXPECT_EQ(pic->m_yMinCode, Constant(10.0f));
  EXPECT_EQ(pic->m_spanCode, Constant(3.0f));
  EXPECT_EQ(pic->m_bHasSpanCode, 1);
  // The provisional range is not taken.
  EXPECT_FLOAT_EQ(pic->m_fYMax, 10000.0f);
  EXPECT_FLOAT_EQ(pic->m_fYMin, 0.0f);
  // Without the span part there is no span code.
  CTestBytes shortNested;
  ArStr(shortNested, "");
  ArStr(shortNested, "");
  ArBytes(shortNested, Constant(1.0f));
  ArBytes(shortNested, Constant(0.0f));
  // The label before the mark may be empty; the codes are still found.
  r.text = "\x01" + Hex(shortNested);
  auto two = Read(r.Bytes(CByteArray()));
  EXPECT_EQ(two->m_yMaxCode, Constant(1.0f));
  EXPECT_EQ(two->m_bHasSpanCode, 0);
}

TEST_F(PicArchiveTest, ABrokenNestedPartIsLoggedAndLoadingGoesOn) {
  CTestBytes nested;
  ArStr(nested, "max");
  // The count claims 500 bytes and nothing follows it, so reading the nested part fails at its
  // first code.
  nested.W16(500);  // a byte array longer than what follows
  ArchiveRecord r;
  r.text = "\x01" + Hex(nested);
  auto pic = Read(r.Bytes(ReadsFloat(f)));
  EXPECT_TRUE(pic->m_yMaxCode.IsEmpty());
  EXPECT_TRUE(pic->m_yMinCode.IsEmpty());
  // The damage stays within the nested part. The pen code, which comes before the text in the
  // archive, is kept, and the curve still gets its buffer.
  EXPECT_EQ(pic->m_penCode[0], ReadsFloat(f));
  EXPECT_NE(pic->GetBuffer(), nullptr);
}

// Damaged copies of the whole object (with a pen code and the nested hex
// part of the text) load or are refused; what loads draws and updates.
TEST_F(PicArchiveTest, DamagedArchivesLoadOrAreRefusedCleanly) {
  ASSERT_TRUE(RegisterCurveClasses());
  ArchiveRecord r;
  r.text = "label\x01" + Hex(ThreeCodes());
  ctlarchive::Base base;
  base.right = 20;
  base.bottom = 20;
  // The same three parts in the same order as in Read: class tag, base part, own part.
  std::vector<BYTE> whole = archive_bytes::Cat({archive_bytes::NewClass("CDrawPic"), ctlarchive::BasePart(base)});
  const CTestBytes own = r.Bytes(ReadsFloat(f));
  whole.insert(whole.end(), own.vec().begin(), own.vec().end());
  archfuzz::FuzzArchivedObject("CDrawPic", whole, 0x5EED0B01u, 100, &doc);
}

TEST_F(PicArchiveTest, ACountLargerThanTheBytesLeftThrowsBeforeAllocating) {
  ArchiveRecord r;
  CTestBytes b = r.Bytes(CByteArray());
  std::vector<BYTE> raw = b.vec();
  // The count of the visibility code is the last word.
  raw[raw.size() - 1] = 0x7F;
  CTestBytes bad;
  bad.Raw(raw);
  auto pic = std::make_unique<CDrawPic>();
  CByteArray a = bad.Array();
  CArchive ar(a);
  EXPECT_THROW(pic->Serialize(ar), CArchiveException);
}

}  // namespace
