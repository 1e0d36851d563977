// Typed get and set with their result codes, the system variables at a fixed
// time, and the property access by id.
#include <gtest/gtest.h>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

// Ids of the objects every test here works on.
struct Ids {
  // Each field but the last holds an id handed out by the builder. `count` is the number of
  // objects, so it is the first id past the end of the array and serves the tests as a bad id.
  std::int32_t integer, floating, text, event, group, zero, minusTwo, count;
};

// Fills the centre with one object of each kind the tests need and returns their ids. The ids come
// from the Add calls, but the objects exist in the centre only after Build.
Ids BuildStandard(CCenterData& centre) {
  DataCentreBuilder b;
  Ids ids{};
  ids.integer = b.AddInteger("Count", 5, -100, 100);
  ids.floating = b.AddFloat("Level", 2.5f, 0.0f, 100.0f);
  ids.text = b.AddString("Text", "abc");
  ids.event = b.AddEvent("Evt", "20240102030405123hello");
  ids.group = b.AddGroup("Grp", {0, 1, 99});
  // This object and the next carry type codes 0 and -2. The typed calls tried on them answer wrong
  // type rather than bad id, because the objects do exist.
  ids.zero = b.AddOther("Zero", 0);
  ids.minusTwo = b.AddOther("MinusTwo", -2);
  // Set by hand to the number of Add calls above, so adding or removing an object means changing
  // it too. Otherwise the bad-id cases would hit a real object or skip past the first free id.
  ids.count = 7;
  b.Build(centre);
  return ids;
}

class TypedAccessTest : public ::testing::Test {
protected:
  // googletest builds a new fixture for each test, so values set in one test never reach another.
  void SetUp() override { ids = BuildStandard(centre); }
  CCenterData centre;
  Ids ids{};
};

enum class Op { GetInt, GetFloat, GetString, GetEvent, SetInt, SetFloat, SetString, SetEvent };

// One row of the result-code table: an operation, its target and the code it must answer.
struct AccessCase {
  Op op;
  // A pointer to member lets a row name an object by its field in Ids. Rows for system variables
  // leave it null and give their negative id directly.
  std::int32_t Ids::*object;  // the object, or null to use `id`
  std::int32_t id;
  // The codes are 0 for kResultOk, 1 for kResultWrongType and 2 for kResultBadId.
  std::uint32_t expected;
};

// Runs one operation and keeps only its result code, dropping any value read. The sets write fixed
// values, so later rows see changed contents but the same object types.
std::uint32_t RunOp(CCenterData& c, Op op, std::int32_t id) {
  std::int32_t i = 0;
  float f = 0.0f;
  CString s;
  switch (op) {
    case Op::GetInt: return c.GetIntValue(id, i);
    case Op::GetFloat: return c.GetFloatValue(id, f);
    case Op::GetString: return c.GetStringValue(id, s);
    case Op::GetEvent: return c.GetEventValue(id, s);
    case Op::SetInt: return c.SetIntValue(id, 7);
    case Op::SetFloat: return c.SetFloatValue(id, 7.0f);
    case Op::SetString: return c.SetStringValue(id, "x");
    case Op::SetEvent: return c.SetEventValue(id, "x", 0);
  }
  // Reached only for a value outside the enumerators. No row expects 99, so it would show up as a
  // failure.
  return 99;
}

TEST_F(TypedAccessTest, EveryOperationAnswersItsResultCode) {
  // The rows probe both sides of each limit. Floats can be read at -1 and -10 but not at -11,
  // texts at -11 and -13 but not at -10 or -14. An event can be read through GetString but not
  // written through SetString.
  const AccessCase cases[] = {
      {Op::GetInt, &Ids::integer, 0, 0},      {Op::GetInt, &Ids::floating, 0, 1},
      {Op::GetInt, &Ids::text, 0, 1},         {Op::GetInt, &Ids::group, 0, 1},
      {Op::GetInt, &Ids::zero, 0, 1},         {Op::GetInt, &Ids::minusTwo, 0, 1},
      {Op::GetInt, &Ids::count, 0, 2},        {Op::GetInt, nullptr, -7, 2},
      {Op::GetInt, nullptr, -14, 2},          {Op::GetFloat, &Ids::floating, 0, 0},
      {Op::GetFloat, &Ids::integer, 0, 1},    {Op::GetFloat, &Ids::event, 0, 1},
      {Op::GetFloat, nullptr, -1, 0},         {Op::GetFloat, nullptr, -10, 0},
      {Op::GetFloat, nullptr, -11, 2},        {Op::GetFloat, nullptr, -14, 2},
      {Op::GetFloat, &Ids::count, 0, 2},      {Op::GetString, &Ids::text, 0, 0},
      {Op::GetString, &Ids::event, 0, 0},     {Op::GetString, &Ids::integer, 0, 1},
      {Op::GetString, nullptr, -11, 0},       {Op::GetString, nullptr, -13, 0},
      {Op::GetString, nullptr, -10, 2},       {Op::GetString, nullptr, -14, 2},
      {Op::GetEvent, &Ids::event, 0, 0},      {Op::GetEvent, &Ids::text, 0, 1},
      {Op::GetEvent, nullptr, -13, 2},        {Op::SetInt, &Ids::integer, 0, 0},
      {Op::SetInt, &Ids::floating, 0, 1},     {Op::SetInt, &Ids::zero, 0, 1},
      {Op::SetInt, nullptr, -10, 2},          {Op::SetFloat, &Ids::floating, 0, 0},
      {Op::SetFloat, &Ids::integer, 0, 1},    {Op::SetFloat, &Ids::group, 0, 1},
      {Op::SetFloat, nullptr, -10, 0},        {Op::SetFloat, nullptr, -9, 2},
      {Op::SetFloat, nullptr, -11, 2},        {Op::SetString, &Ids::text, 0, 0},
      {Op::SetString, &Ids::event, 0, 1},     {Op::SetString, &Ids::zero, 0, 1},
      {Op::SetString, nullptr, -12, 2},       {Op::SetEvent, &Ids::event, 0, 0},
      {Op::SetEvent, &Ids::text, 0, 1},       {Op::SetEvent, &Ids::count, 0, 2},
  };
  for (const AccessCase& c : cases) {
    // For the row {GetInt, &Ids::floating, 0, 1} this picks ids.floating and ignores the 0. For
    // {GetFloat, nullptr, -10, 0} it takes -10 itself.
    const std::int32_t id = c.object != nullptr ? ids.*c.object : c.id;
    EXPECT_EQ(RunOp(centre, c.op, id), c.expected) << "op " << static_cast<int>(c.op) << " id " << id;
  }
}

TEST_F(TypedAccessTest, WithoutAProjectEveryObjectIdIsBad) {
  CCenterData empty;
  for (Op op : {Op::GetInt, Op::GetFloat, Op::GetString, Op::GetEvent, Op::SetInt, Op::SetFloat, Op::SetString,
                Op::SetEvent}) {
    // Id 0 is the lowest id an array could hold, so its refusal shows that there are no objects at
    // all.
    EXPECT_EQ(RunOp(empty, op, 0), kResultBadId);
  }
  float f = -1.0f;
  // System variables need no objects, so the year can be read from a centre that was never built.
  EXPECT_EQ(empty.GetFloatValue(kSysYear, f), kResultOk);
  // After the objects are destroyed, an id that was good before is answered like one that never
  // existed.
  centre.DestroyObjects();
  EXPECT_EQ(RunOp(centre, Op::GetInt, ids.integer), kResultBadId);
}

TEST_F(TypedAccessTest, AFailedGetLeavesItsOutputsAlone) {
  // The starting values differ from those stored in the objects, so an output overwritten by a
  // failed call would be noticed.
  std::int32_t i = 4242;
  float f = 42.5f;
  CString s("keep");
  std::int32_t counter = 77;
  EXPECT_EQ(centre.GetIntValue(ids.floating, i), kResultWrongType);
  EXPECT_EQ(centre.GetFloatValue(ids.count, f), kResultBadId);
  EXPECT_EQ(centre.GetStringValue(ids.group, s), kResultWrongType);
  EXPECT_EQ(centre.GetEventValue(ids.text, s, &counter), kResultWrongType);
  EXPECT_EQ(i, 4242);
  EXPECT_EQ(f, 42.5f);
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(counter, 77);
}

TEST_F(TypedAccessTest, SetsAreReadBack) {
  ASSERT_EQ(centre.SetIntValue(ids.integer, -300), kResultOk);  // integers are not limited to their range
  // 99.5 lies inside the 0 to 100 given to AddFloat, so this line says nothing about how a float
  // outside its range is treated.
  ASSERT_EQ(centre.SetFloatValue(ids.floating, 99.5f), kResultOk);
  ASSERT_EQ(centre.SetStringValue(ids.text, "New"), kResultOk);
  std::int32_t i = 0;
  float f = 0.0f;
  CString s;
  EXPECT_EQ(centre.GetIntValue(ids.integer, i), kResultOk);
  EXPECT_EQ(i, -300);
  EXPECT_EQ(centre.GetFloatValue(ids.floating, f), kResultOk);
  EXPECT_EQ(f, 99.5f);
  EXPECT_EQ(centre.GetStringValue(ids.text, s), kResultOk);
  EXPECT_EQ(s, "New");
}

TEST_F(TypedAccessTest, EventTextComesWholeWithTheChangeCounterOnRequest) {
  CString s;
  EXPECT_EQ(centre.GetStringValue(ids.event, s), kResultOk);
  EXPECT_EQ(s, "20240102030405123hello");
  ASSERT_EQ(centre.SetEventValue(ids.event, "other", 0), kResultOk);
  // The counter starts at -99, so the 1 read below must come from the call. It stands at 1 after
  // the single SetEventValue above.
  std::int32_t counter = -99;
  EXPECT_EQ(centre.GetEventValue(ids.event, s, &counter), kResultOk);
  EXPECT_EQ(s, "other");
  EXPECT_EQ(counter, 1);
  CString only;
  // The counter argument may be left out when only the text is wanted.
  EXPECT_EQ(centre.GetEventValue(ids.event, only), kResultOk);
  EXPECT_EQ(only, "other");
}

TEST_F(TypedAccessTest, PageNumberIsTheOnlySettableSystemVariable) {
  // The page number is kept as a whole number with the fraction cut off toward zero: 3.9 becomes
  // 3, and -2.7 below becomes -2, where rounding down would give -3.
  ASSERT_EQ(centre.SetFloatValue(kSysPageNum, 3.9f), kResultOk);
  float f = 0.0f;
  EXPECT_EQ(centre.GetFloatValue(kSysPageNum, f), kResultOk);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(centre.GetPageNumber(), 3);
  EXPECT_EQ(centre.SetFloatValue(kSysPageNum, -2.7f), kResultOk);
  EXPECT_EQ(centre.GetPageNumber(), -2);
  // Even the settable variable is reached only through the float call; the integer call answers
  // bad id.
  EXPECT_EQ(centre.SetIntValue(kSysPageNum, 5), kResultBadId);
}

// A fixed moment: Sunday 2005-06-05 13:14:15 in Shanghai.
class SystemVariableTest : public TypedAccessTest {
protected:
  // The order of these members matters. The zone must be set before CTime turns the local time
  // into seconds, the clock needs `now`, and the installed scope refers to the clock and so must
  // be destroyed before it.
  ScopedTimeZone zone{kTzShanghai};
  std::int64_t now = CTime(2005, 6, 5, 13, 14, 15).GetTime();
  FakeClock clock{now, 250, 1000};
  ScopedClockForTests installed{clock};
};

TEST_F(SystemVariableTest, NumericVariablesComeFromTheLocalClock) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, the run time expected below.
  centre.SetRunStartTime(now - 3725);
  // The timer value is the seconds since midnight: 13 * 3600 + 14 * 60 + 15 = 47655. The week
  // variable counts from Sunday as 0.
  const struct {
    std::int32_t id;
    float expected;
  } cases[] = {
      {kSysYear, 2005.0f}, {kSysMonth, 6.0f},  {kSysDay, 5.0f},       {kSysHour, 13.0f},     {kSysMinute, 14.0f},
      {kSysSecond, 15.0f}, {kSysWeek, 0.0f},   {kSysTimer, 47655.0f}, {kSysRunTime, 3725.0f}, {kSysPageNum, 0.0f},
  };
  for (const auto& c : cases) {
    float f = -1.0f;
    EXPECT_EQ(centre.GetFloatValue(c.id, f), kResultOk) << c.id;
    EXPECT_EQ(f, c.expected) << c.id;
  }
  std::int32_t i = 0;
  EXPECT_EQ(centre.GetIntValue(kSysWeek, i), kResultBadId);
}

// The run time is how long the run has been on: a calendar clock set back
// an hour or forth a day leaves it going on second by second.
TEST_F(SystemVariableTest, RunTimeGoesOnWhenTheCalendarClockSteps) {
  centre.SetRunStartTime(now - 3725);
  EXPECT_EQ(centre.GetRunStartTime(), now - 3725);
  const struct {
    std::int64_t step;
    float expected;
  } cases[] = {{0, 3725.0f}, {-3600, 3726.0f}, {86400, 3727.0f}, {-86400 - 7200, 3728.0f}};
  for (const auto& c : cases) {
    // Each step is added to the time the clock shows now, so the steps add up over the rows. Only
    // the calendar moves here; the run time must not follow it.
    clock.SetNow(GetClockSeconds() + c.step, 250);
    float f = -1.0f;
    EXPECT_EQ(centre.GetFloatValue(kSysRunTime, f), kResultOk);
    EXPECT_EQ(f, c.expected) << c.step;
    // One second of real running per row. This is why the expected values go 3725, 3726, 3727,
    // 3728 whatever the step was.
    clock.Advance(1000);
  }
}

TEST_F(SystemVariableTest, TextVariablesFormatTheDateTimeAndUser) {
  CString s;
  EXPECT_EQ(centre.GetStringValue(kSysDate, s), kResultOk);
  EXPECT_EQ(s, "2005-06-05");
  EXPECT_EQ(centre.GetStringValue(kSysTime, s), kResultOk);
  EXPECT_EQ(s, "13:14:15");
  EXPECT_EQ(centre.GetStringValue(kSysUserName, s), kResultOk);
  EXPECT_EQ(s, "");
  // The literal is UTF-8 while the centre's texts are GBK, so it is converted before it is stored
  // and compared.
  const CString user = GbkFromUtf8("管理员");
  centre.SetCurrentUserName(user);
  EXPECT_EQ(centre.GetStringValue(kSysUserName, s), kResultOk);
  EXPECT_EQ(s, user);
}

TEST_F(SystemVariableTest, TimerCountsFromLocalMidnight) {
  // Seven seconds into Monday, the day after the fixture's Sunday, so the timer starts over at 7
  // and the week variable goes from 0 to 1.
  clock.SetNow(CTime(2005, 6, 6, 0, 0, 7).GetTime());
  float f = 0.0f;
  EXPECT_EQ(centre.GetFloatValue(kSysTimer, f), kResultOk);
  EXPECT_EQ(f, 7.0f);
  EXPECT_EQ(centre.GetFloatValue(kSysWeek, f), kResultOk);
  EXPECT_EQ(f, 1.0f);
}

// --- Property access by id --------------------------------------------------

TEST_F(TypedAccessTest, PropertyAccessByIdRefusesIdsOutsideTheArray) {
  float f = 0.0f;
  std::int32_t i = 0;
  CString s;
  std::int32_t type = 0;
  // Access by id covers objects only. GetFloatValue takes -1 as a system variable, but here it is
  // refused, and with 1 rather than kResultBadId.
  EXPECT_EQ(centre.GetPropertyById(-1, 0, f, i, s, type), 1u);
  EXPECT_EQ(centre.GetPropertyById(ids.count, 0, f, i, s, type), 1u);
  EXPECT_EQ(centre.SetPropertyById(-3, 0, 1.0f, 1, s, 1), 1u);
  EXPECT_EQ(centre.SetPropertyById(ids.count, 0, 1.0f, 1, s, 1), 1u);
  EXPECT_EQ(centre.GetPropertyById(ids.floating, 0, f, i, s, type), 0u);
  EXPECT_EQ(f, 2.5f);
  // A float object fills the integer output as well: 2 beside the value 2.5. The type output tells
  // which one counts.
  EXPECT_EQ(i, 2);
  EXPECT_EQ(type, kArgFloat);
}

TEST_F(TypedAccessTest, PropertySetOfAStringWithoutItsTextAnswersOne) {
  DataCentreBuilder b;
  const std::int32_t id = b.AddOther("Bare", kTypeString);  // a string object that owns no text
  // Building again replaces the standard objects, so the fixture's `ids` no longer apply and only
  // `id` may be used from here on.
  b.Build(centre);
  EXPECT_EQ(centre.SetStringValue(id, "x"), kResultWrongType);
  EXPECT_EQ(centre.SetPropertyById(id, kPropValue, 0.0f, 0, "x", kArgText), 1u);
  CString s("keep");
  // The get answers OK although there is no text to copy, and the output keeps its old content. A
  // good result code alone does not prove that the output was written.
  EXPECT_EQ(centre.GetStringValue(id, s), kResultOk);
  EXPECT_EQ(s, "keep");
}

}  // namespace
