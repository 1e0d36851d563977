// The sample ring of the real-time curves: first sample, wrap, due tests in
// time and X mode, explicit points, loading from the script arrays, clear.
#include <gtest/gtest.h>

#include "curves/RtCurveTestSupport.h"
#include "script/ScriptArrays.h"

namespace {


class SampleBufferTest : public ctltest::ControlRunTest {
protected:
  SampleBufferTest() {
    pens[0] = ReadsFloat(f);
    pens[2] = ReadsFloat(g);
  }
  // A time-axis buffer whose step is span / 280.
  CurveSampleBuffer Time(float span) { return CurveSampleBuffer(&run->context, 0, span, CByteArray(), pens); }
  // An X-axis buffer whose X is the float object g.
  CurveSampleBuffer XMode(float span) { return CurveSampleBuffer(&run->context, 1, span, ReadsFloat(g), pens); }
  // A sample offered at a calendar time whose steady count runs with it.
  static void SampleAt(CurveSampleBuffer& b, std::int32_t time, std::int32_t ms) {
    b.Sample(time, ms, static_cast<std::int64_t>(time) * 1000 + ms);
  }
  void SetF(float v) { ASSERT_EQ(0u, centre.SetFloatValue(f, v)); }
  void SetG(float v) { ASSERT_EQ(0u, centre.SetFloatValue(g, v)); }

  CByteArray pens[CurveSampleBuffer::kPens];
};

TEST_F(SampleBufferTest, TheConstructorGivesArraysOnlyToPensWithAnExpressionAndNoHistory) {
  CurveSampleBuffer b = Time(140.0f);
  EXPECT_EQ(b.m_bActive, 1);
  EXPECT_FLOAT_EQ(b.m_fStep, 0.5f);
  EXPECT_EQ(b.m_nHead, -1);
  EXPECT_EQ(b.m_nTail, -1);
  EXPECT_EQ(b.LastIndex(), -1);
  EXPECT_EQ(b.m_nSavedOrigin, -1);
  EXPECT_EQ(b.m_nSavedShownIndex, -1);
  EXPECT_FLOAT_EQ(b.m_fSavedScale, -1.0f);
  EXPECT_NE(b.PenSamples(0), nullptr);
  EXPECT_EQ(b.PenSamples(1), nullptr);
  EXPECT_NE(b.PenSamples(2), nullptr);
  EXPECT_EQ(b.PenSamples(6), nullptr);
  // The X expression is kept only off the time axis.
  EXPECT_TRUE(b.m_xCode.IsEmpty());
  EXPECT_FALSE(XMode(1.0f).m_xCode.IsEmpty());
}

TEST_F(SampleBufferTest, TheFirstSampleGoesToSlotZeroEvenWhenNotDueAndTheRingWrapsAfterSlot299) {
  CurveSampleBuffer b = Time(280.0f);  // step 1 s
  SetF(7.5f);
  SetG(-2.0f);
  SampleAt(b, 1000, 250);
  EXPECT_EQ(b.m_nHead, 1);
  EXPECT_EQ(b.m_nTail, 0);
  EXPECT_EQ(b.TimeAt(0), 1000);
  EXPECT_EQ(b.MillisAt(0), 250);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[0], 7.5f);
  EXPECT_FLOAT_EQ(b.PenSamples(2)[0], -2.0f);
  for (int s = 1; s <= 299; ++s) {
    SetF(static_cast<float>(s));
    SampleAt(b, 1000 + s, 250);
  }
  // Slot 299 was the last one: Head wraps to 0 and pushes Tail to 1.
  EXPECT_EQ(b.m_nHead, 0);
  EXPECT_EQ(b.m_nTail, 1);
  EXPECT_EQ(b.LastIndex(), 299);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[299], 299.0f);
  SampleAt(b, 1300, 250);
  EXPECT_EQ(b.TimeAt(0), 1300);
  EXPECT_EQ(b.m_nHead, 1);
  EXPECT_EQ(b.m_nTail, 2);
}

TEST_F(SampleBufferTest, TheMillisecondPartKeepsTheLow16BitsOfWhatTheClockGave) {
  CurveSampleBuffer b = Time(280.0f);
  SampleAt(b, 1000, 0x12D687);
  EXPECT_EQ(b.MillisAt(0), 0xD687);
}

TEST_F(SampleBufferTest, AStepOfHalfASecondWithCallsEvery100MillisecondsStoresEveryFifth) {
  CurveSampleBuffer b = Time(140.0f);
  SampleAt(b, 5000, 0);
  std::vector<int> stored;
  for (int call = 1; call <= 15; ++call) {
    const std::int32_t before = b.m_nHead;
    const std::int32_t ms = call * 100;
    SampleAt(b, 5000 + ms / 1000, ms % 1000);
    if (b.m_nHead != before) stored.push_back(call);
  }
  EXPECT_EQ(stored, (std::vector<int>{5, 10, 15}));
}

// The time axis measures its step on the steady count, not on the calendar
// times it stamps the samples with: a calendar set back goes on sampling and
// starts a new run at the first sample before the newest one, a calendar
// set forth neither hurries nor holds the next sample.
TEST_F(SampleBufferTest, TheTimeAxisKeepsItsStepWhenTheCalendarStepsAndRestartsTheRunWhenItGoesBack) {
  CurveSampleBuffer b = Time(280.0f);  // step 1 s
  const struct {
    std::int32_t time, ms;
    std::int64_t steady;
    std::int32_t head, tail;
  } offers[] = {
      {5000, 0, 0, 1, 0},        // the first sample
      {5000, 900, 900, 1, 0},    // not due
      {5001, 0, 1000, 2, 0},     // due
      {1401, 100, 1500, 2, 0},   // an hour back, half a second on: not due
      {1401, 600, 2000, 3, 2},   // due: a new run starts at its slot
      {1402, 600, 3000, 4, 2},
      {87802, 700, 3100, 4, 2},  // a day forth, 100 ms on: not due
      {87803, 600, 4000, 5, 2},  // due, the run goes on
      {87803, 700, 4100, 5, 2},
  };
  for (const auto& o : offers) {
    b.Sample(o.time, o.ms, o.steady);
    EXPECT_EQ(b.m_nHead, o.head) << o.steady;
    EXPECT_EQ(b.m_nTail, o.tail) << o.steady;
  }
  EXPECT_EQ(b.TimeAt(2), 1401);
  EXPECT_EQ(b.MillisAt(2), 600);
  EXPECT_EQ(b.TimeAt(4), 87803);
}

TEST_F(SampleBufferTest, AnInactiveBufferSamplesNothingUntilItIsActiveAgain) {
  CurveSampleBuffer b = Time(280.0f);
  b.SetActive(0);
  SampleAt(b, 100, 0);
  EXPECT_EQ(b.m_nHead, -1);
  b.SetActive(1);
  SampleAt(b, 100, 0);
  SampleAt(b, 101, 0);
  b.SetActive(0);
  SampleAt(b, 105, 0);
  EXPECT_EQ(b.m_nHead, 2);
  b.SetActive(1);
  SampleAt(b, 106, 0);
  EXPECT_EQ(b.m_nHead, 3);
  EXPECT_EQ(b.TimeAt(2), 106);
}

TEST_F(SampleBufferTest, InXModeAFallingXStoresAtOnceAndRestartsTheRunAtItsSlot) {
  CurveSampleBuffer b = XMode(28.0f);  // step 0.1
  SetG(1.0f);
  SampleAt(b, 0, 0);
  SetG(1.05f);  // within one step: not due
  SampleAt(b, 0, 0);
  EXPECT_EQ(b.m_nHead, 1);
  SetG(2.0f);
  SampleAt(b, 0, 0);
  SetG(3.0f);
  SampleAt(b, 0, 0);
  EXPECT_EQ(b.m_nHead, 3);
  EXPECT_EQ(b.m_nTail, 0);
  SetG(0.5f);  // X went back
  SampleAt(b, 0, 0);
  EXPECT_EQ(b.m_nHead, 4);
  EXPECT_EQ(b.m_nTail, 3);
  EXPECT_FLOAT_EQ(b.XAt(3), 0.5f);
  EXPECT_FLOAT_EQ(b.m_fLastX, 0.5f);
  // The pens read g too: slot 3 holds the value of that moment.
  EXPECT_FLOAT_EQ(b.PenSamples(2)[3], 0.5f);
}

TEST_F(SampleBufferTest, AddPointIsIgnoredOnTheTimeAxisAndDropsPointsWithinOneStep) {
  const float y[CurveSampleBuffer::kPens] = {1, 2, 3, 4, 5, 6};
  CurveSampleBuffer t = Time(280.0f);
  t.AddPoint(5.0f, y);
  EXPECT_EQ(t.m_nHead, -1);

  CurveSampleBuffer b = XMode(28.0f);  // step 0.1
  b.SetActive(0);
  b.AddPoint(1.0f, y);
  EXPECT_EQ(b.m_nHead, 1);
  EXPECT_EQ(b.m_nTail, 0);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[0], 1.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(2)[0], 3.0f);
  EXPECT_EQ(b.PenSamples(1), nullptr);
  b.AddPoint(1.05f, y);  // within one step ahead
  b.AddPoint(0.95f, y);  // and behind
  EXPECT_EQ(b.m_nHead, 1);
  b.AddPoint(2.0f, y);
  EXPECT_EQ(b.m_nHead, 2);
  b.AddPoint(0.0f, y);  // farther back than a step: a new run at slot 2
  EXPECT_EQ(b.m_nHead, 3);
  EXPECT_EQ(b.m_nTail, 2);
}

TEST_F(SampleBufferTest, ClearEmptiesTheHistoryButKeepsTheSavedViewAndTheActiveFlag) {
  CurveSampleBuffer b = Time(280.0f);
  SetF(3.0f);
  SampleAt(b, 10, 500);
  SampleAt(b, 11, 500);
  b.m_nSavedOrigin = 42;
  b.m_fSavedScale = 1.5f;
  b.m_nSavedShownIndex = 1;
  b.SetActive(0);
  b.Clear();
  EXPECT_EQ(b.m_nHead, -1);
  EXPECT_EQ(b.m_nTail, -1);
  EXPECT_EQ(b.TimeAt(1), 0);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[1], 0.0f);
  EXPECT_EQ(b.MillisAt(1), 500);
  EXPECT_EQ(b.m_nSavedOrigin, 42);
  EXPECT_FLOAT_EQ(b.m_fSavedScale, 1.5f);
  EXPECT_EQ(b.m_nSavedShownIndex, 1);
  EXPECT_EQ(b.m_bActive, 0);
}

class LoadArraysTest : public SampleBufferTest {
protected:
  void Fill(int n, std::int32_t size, float base) {
    ASSERT_EQ(arrays.SetArraySize(n, size), 0);
    for (std::int32_t i = 0; i < size; ++i) arrays.SetArrayFloat(n, i, base + static_cast<float>(i));
  }
  CScriptArrays arrays;
  // The run's arrays as the curve is handed them.
  const CScriptArrays* source = &arrays;
  const std::int32_t numbers[CurveSampleBuffer::kArrays] = {10, 11, 12, 13, 14, 15, 16};
};

TEST_F(LoadArraysTest, FiftyElementsFillSlotsZeroTo49AndAnEmptyXArrayChangesNothing) {
  CurveSampleBuffer b = XMode(28.0f);
  SampleAt(b, 0, 0);
  b.LoadFromArrays(source, numbers);  // array 10 is empty
  EXPECT_EQ(b.m_nHead, 1);
  Fill(10, 50, 100.0f);
  Fill(11, 50, 0.0f);
  Fill(13, 20, 500.0f);  // shorter: its missing elements read 0
  b.LoadFromArrays(source, numbers);
  EXPECT_EQ(b.m_nHead, 50);
  EXPECT_EQ(b.m_nTail, 0);
  EXPECT_EQ(b.LastIndex(), 49);
  EXPECT_FLOAT_EQ(b.XAt(0), 100.0f);
  EXPECT_FLOAT_EQ(b.XAt(49), 149.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[49], 49.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(2)[19], 519.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(2)[20], 0.0f);
  // An array number outside 0..255 reads as empty.
  const std::int32_t bad[CurveSampleBuffer::kArrays] = {-1, 11, 12, 13, 14, 15, 16};
  b.LoadFromArrays(source, bad);
  EXPECT_EQ(b.m_nHead, 50);
}

TEST_F(LoadArraysTest, FiveHundredElementsKeepTheLast299WithinTheRing) {
  CurveSampleBuffer b = XMode(28.0f);
  for (std::int32_t size : {299, 300, 500}) {
    Fill(10, size, 0.0f);
    Fill(11, size, 1000.0f);
    b.LoadFromArrays(source, numbers);
    EXPECT_EQ(b.m_nHead, 299) << size;
    EXPECT_EQ(b.m_nTail, 0) << size;
    EXPECT_EQ(b.LastIndex(), 298) << size;
    EXPECT_FLOAT_EQ(b.XAt(0), static_cast<float>(size - 299)) << size;
    EXPECT_FLOAT_EQ(b.XAt(298), static_cast<float>(size - 1)) << size;
    EXPECT_FLOAT_EQ(b.PenSamples(0)[298], 1000.0f + static_cast<float>(size - 1)) << size;
  }
  // The ring goes on from there: the next sample takes slot 299 and wraps.
  arrays.SetArrayFloat(10, 0, 0.0f);
  SetG(10000.0f);
  SampleAt(b, 0, 0);
  EXPECT_EQ(b.m_nHead, 0);
  EXPECT_EQ(b.m_nTail, 1);
}

TEST_F(LoadArraysTest, ATimeAxisRingTakesNoClockSecondsAmongTheLoadedXValues) {
  CurveSampleBuffer b = Time(28.0f);  // step 0.1 s
  SampleAt(b, 1000, 0);
  Fill(10, 50, 100.0f);
  Fill(11, 50, 0.0f);
  b.LoadFromArrays(source, numbers);
  SampleAt(b, 2000, 0);
  EXPECT_EQ(b.m_nHead, 50);
  EXPECT_FLOAT_EQ(b.XAt(49), 149.0f);
  // It goes on as the X axis the curve now shows.
  const float y[CurveSampleBuffer::kPens] = {7, 0, 0, 0, 0, 0};
  b.AddPoint(150.0f, y);
  EXPECT_EQ(b.m_nHead, 51);
  EXPECT_EQ(b.m_nTail, 0);
  EXPECT_FLOAT_EQ(b.XAt(50), 150.0f);
  EXPECT_FLOAT_EQ(b.PenSamples(0)[50], 7.0f);
}

TEST_F(LoadArraysTest, TheLoadedRunGoesOnFromItsNewestX) {
  CurveSampleBuffer b = XMode(28.0f);
  SetG(1000.0f);
  SampleAt(b, 0, 0);  // the last X is 1000
  Fill(10, 50, 100.0f);
  b.LoadFromArrays(source, numbers);
  EXPECT_FLOAT_EQ(b.m_fLastX, 149.0f);
  // A point past the loaded ones continues the run: the loaded history stays.
  const float y[CurveSampleBuffer::kPens] = {};
  b.AddPoint(150.0f, y);
  EXPECT_EQ(b.m_nTail, 0);
  // So does a sample past them; one below them starts a new run there.
  SetG(151.0f);
  SampleAt(b, 0, 0);
  EXPECT_EQ(b.m_nTail, 0);
  EXPECT_EQ(b.m_nHead, 52);
  SetG(10.0f);
  SampleAt(b, 0, 0);
  EXPECT_EQ(b.m_nTail, 52);
}

TEST_F(LoadArraysTest, WithoutTheRunsArraysNothingLoads) {
  source = nullptr;
  CurveSampleBuffer b = XMode(28.0f);
  Fill(10, 5, 0.0f);
  b.LoadFromArrays(source, numbers);
  EXPECT_EQ(b.m_nHead, -1);
}

}  // namespace
