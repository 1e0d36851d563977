// The set-point curve's own load items (both forms, hand-written bytes), its
// span units and its link to the run manager under the real run scheduler.
#include <gtest/gtest.h>

#include <cmath>

#include "curves/CurvesTestSupport.h"
#include "curves/PlanCurveItems.h"
#include "curves/PlanCurveRun.h"
#include "curves/PlanCurveSpan.h"
#include "curves/PlanRunTestSupport.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphTestSupport.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/MessageBox.h"
#include "os/Clock.h"
#include "os/Thread.h"

namespace {

// Items 40..49 with one recipe of two points, five flags and two pens.
CTestBytes StreamItems(const std::string& suffix) {
  // The items have no tags and are read purely by position, so the order and width of every entry
  // here must match the reader.
  CTestBytes b;
  b.I32(250);                          // output period
  b.I32(1).I32(2).I32(3).I32(4);       // ignored rectangle
  b.I32(0);                            // current recipe
  // One recipe: name, time unit, entry mode, point count, then time and value in pairs, here (0,
  // 5) and (60, 50).
  b.I32(1).Str("ramp").I32(1).I32(0).I32(2).F32(0).F32(5).F32(60).F32(50);
  b.F32(90).F32(10).F32(5).F32(2.5f);  // limits and bands
  // The first number is the count, followed by that many flags.
  b.I32(5).I32(1).I32(0).I32(1).I32(0).I32(1);
  // Two pens of four numbers each: colour, style, and the x and y of the width.
  b.I32(2).I32(0x0000FF).I32(0).I32(2).I32(0).I32(0x00FF00).I32(2).I32(1).I32(0);
  b.Str("out").Str(suffix).I32(1);
  return b;
}

TEST(PlanCurveItemsTest, StreamItemsLoadEveryField) {
  auto stream = ReadingStream(StreamItems("Window1*"));
  CGraphReader in(*stream);
  PlanCurveItems items;
  ASSERT_TRUE(ReadPlanCurveItems(in, items)) << in.Fault();
  // The reader must stop exactly at the end. An item read too short or too long would shift all
  // that follow it.
  EXPECT_EQ(stream->GetPosition(), static_cast<std::int32_t>(StreamItems("Window1*").size()));
  EXPECT_EQ(items.OutputPeriod, 250);
  EXPECT_EQ(items.Profiles.CurRecipe, 0);
  ASSERT_EQ(items.Profiles.Recipes.size(), 1u);
  const CPlanRecipe& r = items.Profiles.Recipes[0];
  EXPECT_EQ(r.Name, CString("ramp"));
  EXPECT_EQ(r.TimeUnit, 1);
  EXPECT_EQ(r.EntryMode, 0);
  // The pairs in the stream are split into two arrays that share an index.
  EXPECT_EQ(r.Times, (std::vector<float>{0, 60}));
  EXPECT_EQ(r.Values, (std::vector<float>{5, 50}));
  // The valid points are ready straight after loading; the test does not call RebuildValidPoints.
  EXPECT_EQ(r.GetValidCount(), 2);
  EXPECT_FLOAT_EQ(items.Profiles.UpperLimit, 90);
  EXPECT_FLOAT_EQ(items.Profiles.LowerLimit, 10);
  EXPECT_FLOAT_EQ(items.Profiles.UpperBandPercent, 5);
  EXPECT_FLOAT_EQ(items.Profiles.LowerBandPercent, 2.5f);
  EXPECT_EQ(items.LineShown, (std::vector<std::int32_t>{1, 0, 1, 0, 1}));
  ASSERT_EQ(items.LinePens.size(), 2u);
  EXPECT_EQ(items.LinePens[0].lopnColor, 0x0000FFu);
  EXPECT_EQ(items.LinePens[0].lopnStyle, 0u);
  EXPECT_EQ(items.LinePens[0].lopnWidth.x, 2);
  EXPECT_EQ(items.LinePens[1].lopnColor, 0x00FF00u);
  EXPECT_EQ(items.LinePens[1].lopnStyle, 2u);
  EXPECT_EQ(items.LinePens[1].lopnWidth.x, 1);
  EXPECT_EQ(items.Profiles.OutputName, CString("out"));
  // The star that ends the stored suffix is cut off during loading.
  EXPECT_EQ(items.KeySuffix, CString("Window1"));
  EXPECT_EQ(items.NoControlBar, 1);
}

TEST(PlanCurveItemsTest, OnlyTheLastStarOfTheSuffixGoes) {
  // One star goes, and only from the very end; a star in front stays and an empty suffix is
  // accepted.
  EXPECT_EQ(TrimKeySuffix("a**"), CString("a*"));
  EXPECT_EQ(TrimKeySuffix("*a"), CString("*a"));
  EXPECT_EQ(TrimKeySuffix(""), CString(""));
}

// Counts far beyond the bytes left are refused before anything is made.
TEST(PlanCurveItemsTest, OversizedCountsAreRefused) {
  struct Case {
    const char* what;
    CTestBytes bytes;
  };
  CTestBytes head;
  // Output period, four rectangle numbers and the current recipe: what comes before the recipe
  // count. Each case copies this head and adds just enough to reach the count it spoils.
  head.I32(100).I32(0).I32(0).I32(0).I32(0).I32(0);
  std::vector<Case> cases;
  cases.push_back({"recipes", CTestBytes(head).I32(0x10000000)});
  // The recipe itself is complete up to its point count, so the refusal has to come from inside
  // the recipe loop.
  cases.push_back({"points", CTestBytes(head).I32(1).Str("r").I32(0).I32(0).I32(0x7FFFFFFF)});
  // No recipes and four limits lead up to the flag count. At 4 bytes a flag, 0x20000000 flags are
  // 2^31 bytes, one more than a signed 32-bit size can hold.
  cases.push_back({"flags", CTestBytes(head).I32(0).F32(0).F32(0).F32(0).F32(0).I32(0x20000000)});
  // A pen takes 16 bytes, so 0x08000000 pens also come to 2^31 bytes.
  cases.push_back({"pens", CTestBytes(head).I32(0).F32(0).F32(0).F32(0).F32(0).I32(0).I32(0x08000000)});
  cases.push_back({"negative", CTestBytes(head).I32(-1)});
  for (const auto& c : cases) {
    auto stream = ReadingStream(c.bytes);
    CGraphReader in(*stream);
    PlanCurveItems items;
    EXPECT_FALSE(ReadPlanCurveItems(in, items)) << c.what;
    // The refusal also leaves the reader itself in its failed state, so a caller that checks only
    // the reader notices it.
    EXPECT_FALSE(in.Ok()) << c.what;
  }
}

// The archive form keeps the item order of the stream form; the strings are written by ArStr
// instead of Str.
TEST(PlanCurveItemsTest, ArchiveItemsLoadEveryField) {
  CTestBytes b;
  b.I32(500).I32(0).I32(0).I32(0).I32(0).I32(1);
  b.I32(2);
  ArStr(b, "a").I32(0).I32(1).I32(1).F32(0).F32(1);
  // A recipe without points is allowed and still counts, so the current recipe 1 is this one.
  ArStr(b, "b").I32(2).I32(0).I32(0);
  b.F32(100).F32(-100).F32(10).F32(20);
  b.I32(3).I32(1).I32(1).I32(0);
  b.I32(1).I32(0x123456).I32(1).I32(3).I32(0);
  ArStr(b, "target");
  ArStr(b, "W2*");
  b.I32(0);
  CArchive ar(b.vec().data(), b.size());
  PlanCurveItems items;
  ReadPlanCurveItems(ar, items);
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
  EXPECT_EQ(items.OutputPeriod, 500);
  EXPECT_EQ(items.Profiles.CurRecipe, 1);
  ASSERT_EQ(items.Profiles.Recipes.size(), 2u);
  EXPECT_EQ(items.Profiles.Recipes[1].Name, CString("b"));
  EXPECT_EQ(items.Profiles.Recipes[1].TimeUnit, 2);
  EXPECT_FLOAT_EQ(items.Profiles.LowerLimit, -100);
  EXPECT_FLOAT_EQ(items.Profiles.LowerBandPercent, 20);
  EXPECT_EQ(items.LineShown, (std::vector<std::int32_t>{1, 1, 0}));
  ASSERT_EQ(items.LinePens.size(), 1u);
  EXPECT_EQ(items.LinePens[0].lopnColor, 0x123456u);
  EXPECT_EQ(items.LinePens[0].lopnWidth.x, 3);
  EXPECT_EQ(items.Profiles.OutputName, CString("target"));
  EXPECT_EQ(items.KeySuffix, CString("W2"));
}

// The archive reader returns no result, so it reports a bad count by an exception where the stream
// reader returns false.
TEST(PlanCurveItemsTest, ArchiveCountBeyondTheBytesThrows) {
  CTestBytes b;
  b.I32(500).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0x01000000);
  CArchive ar(b.vec().data(), b.size());
  PlanCurveItems items;
  EXPECT_THROW(ReadPlanCurveItems(ar, items), CArchiveException);
}

// --- span units

TEST(PlanCurveSpanTest, ReadingTheSpanInItsUnit) {
  // Seconds in each unit from 0 to 5: second, minute, hour, day, month of 30 days, and year of 12
  // such months, that is 360 days.
  const float factors[] = {1, 60, 3600, 86400, 2592000, 31104000};
  for (std::int32_t unit = 0; unit <= 5; ++unit) {
    PlanSpan s;
    s.SpanUnit = unit;
    s.Span = 2 * factors[unit];
    s.DayAligned = 1;
    EXPECT_FLOAT_EQ(GetSpanInUnit(s), 2.0f) << unit;
    // Reading is not free of side effects: it clears the day alignment for seconds and minutes and
    // keeps it from hours upwards.
    EXPECT_EQ(s.DayAligned, unit >= 2 ? 1 : 0) << unit;
  }
  PlanSpan odd;
  odd.SpanUnit = 9;
  odd.Span = 7;
  odd.DayAligned = 1;
  // An unknown unit returns the span unscaled and drops the day alignment.
  EXPECT_FLOAT_EQ(GetSpanInUnit(odd), 7.0f);
  EXPECT_EQ(odd.DayAligned, 0);
}

TEST(PlanCurveSpanTest, SettingTheSpan) {
  PlanSpan s;
  s.SpanUnit = 1;
  s.Span = 60;
  s.HasSpanCode = 1;
  // 60 s is already 1 minute, so nothing changes and the span code survives. A NaN is refused in
  // the same way.
  EXPECT_FALSE(SetSpanInUnit(s, 1.0f));
  EXPECT_FALSE(SetSpanInUnit(s, std::nanf("")));
  EXPECT_FLOAT_EQ(s.Span, 60);
  EXPECT_EQ(s.HasSpanCode, 1);
  EXPECT_TRUE(SetSpanInUnit(s, 2.0f));
  EXPECT_FLOAT_EQ(s.Span, 120);
  // A span that really changes no longer matches its code, so the code is dropped.
  EXPECT_EQ(s.HasSpanCode, 0);

  PlanSpan hours;
  hours.SpanUnit = 2;
  hours.DayAligned = 1;
  EXPECT_TRUE(SetSpanInUnit(hours, 3.0f));
  EXPECT_FLOAT_EQ(hours.Span, 10800);
  EXPECT_EQ(hours.DayAligned, 1);
}

TEST(PlanCurveSpanTest, ChangingTheUnitKeepsTheNumber) {
  struct Case {
    std::int32_t from, to;
    float span, expected;
  };
  // The stored span is scaled so that its number in the unit stays. A span of 10 s is 10/60 of a
  // minute; as 14400 s it is 10/60 of a day.
  const Case cases[] = {
      {1, 3, 10, 10 * 60 * 24},   // minutes to days: by 60 and by 24
      {3, 1, 1440, 1},            // back down
      {0, 5, 2, 2 * 60 * 60 * 24 * 30 * 12},
      {2, 0, 1, 1},               // 1/3600 is held at 1
      {4, 4, 7, 7},
  };
  for (const auto& c : cases) {
    PlanSpan s;
    s.Span = c.span;
    s.SpanUnit = c.from;
    ChangeSpanUnit(s, c.from, c.to);
    EXPECT_FLOAT_EQ(s.Span, c.expected) << c.from << "->" << c.to;
    EXPECT_EQ(s.SpanUnit, c.to);
  }
  PlanSpan odd;
  odd.Span = 60;
  odd.DayAligned = 1;
  ChangeSpanUnit(odd, 0x7FFFFFFF, 4);  // from years (the nearest unit) down by 12, no two-billion-step walk
  // One step down from years to months divides 60 by 12.
  EXPECT_FLOAT_EQ(odd.Span, 5.0f);
  EXPECT_EQ(odd.DayAligned, 0);
}

// --- the run link

class PlanCurveRunTest : public planrun::PlanRunFixture {
protected:
  // The boxes' records and queued answers live outside the fixture, so they are reset before and
  // after each test; otherwise one test's prompts would show up in the next one's Asked().
  void SetUp() override {
    PlanRunFixture::SetUp();
    GetHeadlessMessageBoxes().Reset();
    CPlanRecipe ramp;
    ramp.Name = "ramp";
    // The ramp begins at 1, so the first value written to the output is already enough for the
    // test that waits for it.
    ramp.Times = {0, 1000};
    ramp.Values = {1, 1001};
    // The points were filled in by hand, so the valid ones have to be worked out before the recipe
    // can be started.
    ramp.RebuildValidPoints();
    profiles.Recipes.push_back(ramp);
    profiles.CurRecipe = 0;
    profiles.OutputName = "out";
  }
  void TearDown() override {
    GetHeadlessMessageBoxes().Reset();
    PlanRunFixture::TearDown();
  }
  // The texts come in the order the boxes were shown, so a test can check the number of prompts as
  // well as their wording.
  static std::vector<CString> Asked() {
    std::vector<CString> texts;
    for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) texts.push_back(r.text);
    return texts;
  }
  CPlanProfileSet profiles;
};

// The scheduler is not started here, so there is no manager to register with. Each call refuses by
// its return value, and the confirm call does so before it asks anything.
TEST_F(PlanCurveRunTest, WithoutAManagerNothingHappens) {
  CPlanCurveRun run(&doc.owner);
  EXPECT_FALSE(run.Register("c_w", 100));
  PlanRunInfo info;
  EXPECT_FALSE(run.GetInfo(info));
  EXPECT_EQ(run.SetRunning(1, profiles), CPlanCurveRun::Switch::kNothing);
  EXPECT_FALSE(run.SetOutputOn(1));
  EXPECT_EQ(run.ConfirmRunSwitch(profiles), CPlanCurveRun::Switch::kNothing);
  EXPECT_TRUE(Asked().empty());
}

TEST_F(PlanCurveRunTest, OneNameOneEntry) {
  EXPECT_EQ(CPlanCurveRun::RunName("Curve0", "Window1"), CString("Curve0_Window1"));
  scheduler.StartRun();
  CPlanCurveRun a(&doc.owner), b(&doc.owner);
  ASSERT_TRUE(a.Register("Curve0_Window1", 100));
  // Names differing only in case share one entry: both links hold the same key and the manager
  // counts one.
  ASSERT_TRUE(b.Register("curve0_window1", 100));
  EXPECT_EQ(a.Key(), b.Key());
  EXPECT_EQ(CPlanCurveRun::Manager(&doc.run)->GetEntryCount(), 1);
}

TEST_F(PlanCurveRunTest, RunBoxAsksAndSwitchesOnlyOnYes) {
  scheduler.StartRun();
  CPlanCurveRun run(&doc.owner);
  ASSERT_TRUE(run.Register("c_w", 100));
  // Each answer is queued just before the box that takes it, and this No must leave the curve
  // stopped.
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  EXPECT_EQ(run.ConfirmRunSwitch(profiles), CPlanCurveRun::Switch::kNothing);
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  EXPECT_EQ(run.ConfirmRunSwitch(profiles), CPlanCurveRun::Switch::kStarted);
  PlanRunInfo info;
  ASSERT_TRUE(run.GetInfo(info));
  EXPECT_EQ(info.Running, 1);
  // Starting also switches the output on when the output object exists.
  EXPECT_EQ(info.Output, 1);
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  EXPECT_EQ(run.ConfirmRunSwitch(profiles), CPlanCurveRun::Switch::kNothing);
  ASSERT_TRUE(run.GetInfo(info));
  EXPECT_EQ(info.Running, 1);
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  EXPECT_EQ(run.ConfirmRunSwitch(profiles), CPlanCurveRun::Switch::kStopped);
  ASSERT_TRUE(run.GetInfo(info));
  EXPECT_EQ(info.Running, 0);
  // The question follows the state at the moment of asking: start while stopped, stop while
  // running. Each appears twice, since a No leaves the state as it was.
  const std::vector<CString> expected = {GbkFromUtf8("是否启动运行?"), GbkFromUtf8("是否启动运行?"),
                                         GbkFromUtf8("是否停止运行?"), GbkFromUtf8("是否停止运行?")};
  EXPECT_EQ(Asked(), expected);
}

TEST_F(PlanCurveRunTest, NoStartWithoutAValidRecipe) {
  scheduler.StartRun();
  CPlanCurveRun run(&doc.owner);
  ASSERT_TRUE(run.Register("c_w", 100));
  // There is one recipe, at index 0, so index 1 is just past the end and there is nothing to run.
  profiles.CurRecipe = 1;
  EXPECT_EQ(run.SetRunning(1, profiles), CPlanCurveRun::Switch::kNothing);
  PlanRunInfo info;
  ASSERT_TRUE(run.GetInfo(info));
  EXPECT_EQ(info.Running, 0);
}

TEST_F(PlanCurveRunTest, OutputSwitchesOnOnlyForAnExistingObjectWhileRunning) {
  scheduler.StartRun();
  CPlanCurveRun run(&doc.owner);
  ASSERT_TRUE(run.Register("c_w", 100));
  // The output flag after a Yes to the output box.
  auto outputAfterYes = [&run]() {
    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
    // True means that the box was answered Yes, not that the output changed; the flag has to be
    // read back from the manager.
    EXPECT_TRUE(run.ConfirmOutputSwitch());
    PlanRunInfo info;
    EXPECT_TRUE(run.GetInfo(info));
    return info.Output;
  };
  // Not running: Yes is answered but the output stays off.
  EXPECT_EQ(outputAfterYes(), 0);
  // Running on a missing object: still off.
  profiles.OutputName = "missing";
  // A missing output object does not prevent the run from starting; it only keeps the output off.
  ASSERT_EQ(run.SetRunning(1, profiles), CPlanCurveRun::Switch::kStarted);
  EXPECT_EQ(outputAfterYes(), 0);
  // Running on "out": the start switched it on; off and on again by the box.
  ASSERT_EQ(run.SetRunning(0, profiles), CPlanCurveRun::Switch::kStopped);
  profiles.OutputName = "out";
  ASSERT_EQ(run.SetRunning(1, profiles), CPlanCurveRun::Switch::kStarted);
  // The start had already switched the output on, so this Yes switches it off.
  EXPECT_EQ(outputAfterYes(), 0);
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  EXPECT_FALSE(run.ConfirmOutputSwitch());
  EXPECT_EQ(outputAfterYes(), 1);
  const std::vector<CString> asked = Asked();
  // Four boxes answered Yes and one answered No. SetRunning is called directly and asks nothing.
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0], GbkFromUtf8("是否控制输出?"));
  EXPECT_EQ(asked[2], GbkFromUtf8("是否停止输出?"));
  EXPECT_EQ(asked[3], GbkFromUtf8("是否控制输出?"));
}

// A box backend that, while its box is up, tries a second prompt (as the
// view's timers would through the curve's update).
class ReenteringBoxes final : public IMessageBoxBackend {
public:
  // The nested calls are made while the outer prompt still waits for its answer, so they meet the
  // link in its prompting state.
  int Show(const MessageBoxRequest&) override {
    ++shown;
    if (run != nullptr) {
      nestedRun = run->ConfirmRunSwitch(*profiles);
      nestedOutput = run->ConfirmOutputSwitch();
      wasPrompting = run->IsPrompting();
    }
    return IDYES;
  }
  CPlanCurveRun* run = nullptr;
  const CPlanProfileSet* profiles = nullptr;
  int shown = 0;
  // These start values are the opposite of what the test expects, so it cannot pass if the nested
  // calls were not made.
  CPlanCurveRun::Switch nestedRun = CPlanCurveRun::Switch::kStarted;
  bool nestedOutput = true;
  bool wasPrompting = false;
};

TEST_F(PlanCurveRunTest, NoSecondPromptWhileOneIsUp) {
  scheduler.StartRun();
  CPlanCurveRun run(&doc.owner);
  ASSERT_TRUE(run.Register("c_w", 100));
  ReenteringBoxes boxes;
  boxes.run = &run;
  boxes.profiles = &profiles;
  SetMessageBoxBackend(&boxes);
  const CPlanCurveRun::Switch outer = run.ConfirmRunSwitch(profiles);
  // The backend is a local object, so it is unhooked right after the prompt, before a later box
  // could reach it once it is gone.
  SetMessageBoxBackend(nullptr);
  // Both nested prompts returned without showing a box, and the outer one still carried out its
  // Yes.
  EXPECT_EQ(boxes.shown, 1);
  EXPECT_TRUE(boxes.wasPrompting);
  EXPECT_EQ(boxes.nestedRun, CPlanCurveRun::Switch::kNothing);
  EXPECT_FALSE(boxes.nestedOutput);
  EXPECT_EQ(outer, CPlanCurveRun::Switch::kStarted);
  EXPECT_FALSE(run.IsPrompting());
}

TEST_F(PlanCurveRunTest, ADetachedRunGoesOnWriting) {
  scheduler.StartRun();
  std::int32_t key = -1;
  {
    // The link is destroyed at the end of this block while the curve is running. The entry belongs
    // to the manager and outlives it.
    CPlanCurveRun run(&doc.owner);
    ASSERT_TRUE(run.Register("c_w", 100));
    key = run.Key();
    ASSERT_EQ(run.SetRunning(1, profiles), CPlanCurveRun::Switch::kStarted);
  }
  float value = 0;
  // The value is written by the running scheduler at its own pace, so the test polls for up to 500
  // x 10 ms, about 5 s, and stops at the first value of 1 or more.
  for (int i = 0; i < 500 && value < 1.0f; ++i) {
    Sleep(10);
    centre.GetFloatValue(output, value);
  }
  EXPECT_GE(value, 1.0f);
  CPlanCurveRun again(&doc.owner);
  // Registering the same name finds the entry left behind, with the same key and still running,
  // instead of making a new one.
  ASSERT_TRUE(again.Register("c_w", 100));
  EXPECT_EQ(again.Key(), key);
  PlanRunInfo info;
  ASSERT_TRUE(again.GetInfo(info));
  EXPECT_EQ(info.Running, 1);
}

TEST_F(PlanCurveRunTest, RedrawRequestIsTakenOnce) {
  CPlanCurveRun run(&doc.owner);
  EXPECT_FALSE(run.TakeRedrawRequest());
  // The request comes in through the owner interface and is kept in the link itself, so neither a
  // manager nor a registration is needed. Taking it clears it.
  static_cast<IPlanRunOwner&>(run).RequestRedraw();
  EXPECT_TRUE(run.TakeRedrawRequest());
  EXPECT_FALSE(run.TakeRedrawRequest());
}

}  // namespace
