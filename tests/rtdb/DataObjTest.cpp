// The data object record: the value change and its effects, the properties 0
// to 8 with the change mask, event stamps and counters, the event-text
// operations and the script methods.
#include <gtest/gtest.h>

#include <vector>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataMethodStack.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

class DataObjTest : public ::testing::Test {
protected:
  // The ranges matter to the tests: 0 to 10 for the integer, -5 to 50 for the float. All five
  // objects are watched for changes, and the recorder is emptied last, so that each test starts
  // without messages from the setup.
  void SetUp() override {
    DataCentreBuilder b;
    integer = b.AddInteger("i", 5, 0, 10);
    floating = b.AddFloat("f", 1.0f, -5.0f, 50.0f);
    text = b.AddString("s", "abc");
    event = b.AddEvent("e", "old");
    group = b.AddGroup("g", {integer, floating});
    b.Build(centre);
    centre.MarkChangeNotify({integer, floating, text, event, group});
    recorder.Take();
  }
  // Takes the messages out of the recorder, so a second call returns just the newer ones.
  std::vector<PostedMessage> Changes() { return recorder.Take(WMU_WATCHED_DATA_CHANGED); }
  static PostedMessage Changed(std::int32_t id) { return {WMU_WATCHED_DATA_CHANGED, static_cast<WPARAM>(id), 0}; }

  // Declared before the centre and so destroyed after it: the recorder is there for as long as the
  // centre can post.
  MainWindowRecorder recorder;
  CCenterData centre;
  std::int32_t integer = 0, floating = 0, text = 0, event = 0, group = 0;
};

TEST_F(DataObjTest, AChangedValueIsPostedOnceAndAnUnchangedOneNot) {
  centre.SetIntValue(integer, 9);
  centre.SetIntValue(integer, 9);
  centre.SetFloatValue(floating, 2.0f);
  centre.SetFloatValue(floating, 2.0f);
  centre.SetStringValue(text, "ABC");  // texts compare with case
  centre.SetStringValue(text, "ABC");
  EXPECT_EQ(Changes(), (std::vector<PostedMessage>{Changed(integer), Changed(floating), Changed(text)}));
}

TEST_F(DataObjTest, OnlyWatchedObjectsArePosted) {
  // SetUp marked all objects as watched, so the mark is taken away here.
  centre.GetDataObj(integer)->SetChangeNotify(false);
  centre.SetIntValue(integer, 1);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(DataObjTest, EventObjectsPostNothing) {
  centre.SetEventValue(event, "new", 0);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(DataObjTest, IntegerValuesAreNotLimitedButFloatsOutsideTheirRangeAreDropped) {
  // 11 lies above the maximum of 10 and is stored all the same.
  EXPECT_EQ(centre.SetIntValue(integer, 11), kResultOk);
  std::int32_t i = 0;
  centre.GetIntValue(integer, i);
  EXPECT_EQ(i, 11);

  // A dropped value still returns kResultOk, so a caller cannot tell from the result that nothing
  // was stored. The value stays 1 and no message is posted. The bounds themselves are allowed, as
  // the set to 50 further down shows.
  EXPECT_EQ(centre.SetFloatValue(floating, 50.001f), kResultOk);
  EXPECT_EQ(centre.SetFloatValue(floating, -5.5f), kResultOk);
  float f = 0.0f;
  centre.GetFloatValue(floating, f);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(Changes(), (std::vector<PostedMessage>{Changed(integer)}));
  EXPECT_EQ(centre.SetFloatValue(floating, 50.0f), kResultOk);
  centre.GetFloatValue(floating, f);
  EXPECT_EQ(f, 50.0f);
}

TEST_F(DataObjTest, PropertyArgumentsConvertToTheObjectsType) {
  CString none;
  // The fraction is cut off and not rounded: 7.9 becomes 7.
  centre.SetPropertyById(integer, kPropValue, 7.9f, 0, none, kArgFloat);
  std::int32_t i = 0;
  centre.GetIntValue(integer, i);
  EXPECT_EQ(i, 7);
  // The argument type decides which field counts. Marked as text, the 3.0 and the 3 are both
  // ignored and the integer becomes 0.
  centre.SetPropertyById(integer, kPropValue, 3.0f, 3, none, kArgText);  // no number in a text argument
  centre.GetIntValue(integer, i);
  EXPECT_EQ(i, 0);
  centre.SetPropertyById(floating, kPropValue, 0.0f, 4, none, kArgInteger);
  float f = 0.0f;
  centre.GetFloatValue(floating, f);
  EXPECT_EQ(f, 4.0f);
  // Out-of-range floats have no integer: the processor's answer.
  CDataObj& obj = *centre.GetDataObj(floating);
  // The range has to be widened first, since 1e20 lies above the maximum of 50 and would be
  // dropped.
  obj.SetFloatRange(-1e30f, 1e30f);
  centre.SetFloatValue(floating, 1e20f);
  float fo = 0.0f;
  std::int32_t io = 0;
  CString to;
  std::int32_t type = 0;
  obj.GetProperty(kPropValue, fo, io, to, type);
  EXPECT_EQ(io, INT32_MIN);
}

// One property set and the change bit it should leave. The argument type tells which of the three
// values counts; a mask of 0 means that no bit is marked.
struct PropertyCase {
  int property;
  float f;
  std::int32_t i;
  const char* text;
  std::int32_t argType;
  std::uint32_t maskBit;
};

TEST_F(DataObjTest, PropertySetsMarkTheirChangeBits) {
  const PropertyCase cases[] = {
      {kPropMinimum, 0.0f, -3, "", kArgInteger, kChangeMinimum},
      {kPropMaximum, 20.7f, 0, "", kArgFloat, kChangeMaximum},
      {kPropFirstText, 0.0f, 0, "first", kArgText, kChangeFirstText},
      {kPropSecondText, 0.0f, 0, "second", kArgText, kChangeSecondText},
      {kPropRetainedText, 0.0f, 0, "77", kArgText, kChangeRetained},
      {kPropUserWord, 12.9f, 0, "", kArgFloat, kChangeUserWord},
      {kPropName, 0.0f, 0, "renamed", kArgText, 0},
      {kPropType, 0.0f, 2, "", kArgInteger, 0},
      {30, 1.0f, 1, "", kArgInteger, 0},
      {kPropHighLimit, 1.0f, 1, "", kArgInteger, 0},  // no alarm information: nothing
  };
  for (const PropertyCase& c : cases) {
    // A new object for each case, because the change bits of earlier cases would otherwise still
    // be in the mask.
    CDataObj obj;
    obj.SetType(kTypeInteger);
    obj.SetName("n");
    // The result is 0 for ignored properties too, so only the mask shows whether anything was
    // changed.
    EXPECT_EQ(obj.SetProperty(c.property, c.f, c.i, c.text, c.argType), 0) << c.property;
    EXPECT_EQ(obj.GetChangeMask(), c.maskBit) << c.property;
  }
  CDataObj obj;
  obj.SetType(kTypeInteger);
  obj.SetProperty(kPropMaximum, 20.7f, 0, "", kArgFloat);
  obj.SetProperty(kPropUserWord, 12.9f, 0, "", kArgFloat);
  obj.SetProperty(kPropName, 0.0f, 0, "renamed", kArgText);
  obj.SetProperty(kPropType, 0.0f, 2, "", kArgInteger);
  // Float arguments lose their fraction on the way to integer fields: 20.7 gives 20 and 12.9 gives
  // 12.
  EXPECT_EQ(obj.GetIntMaximum(), 20);
  EXPECT_EQ(obj.GetUserWord(), 12);
  // This object was never given a name, and the set through the property left it empty. The name
  // and the type can be read as properties but not set as such.
  EXPECT_EQ(obj.GetName(), "");
  EXPECT_EQ(obj.GetType(), kTypeInteger);
}

TEST_F(DataObjTest, BoundsOfObjectsWithoutARangeStayAlone) {
  CDataObj obj;
  obj.SetType(kTypeString);
  obj.SetProperty(kPropMinimum, 1.0f, 1, "", kArgInteger);
  EXPECT_EQ(obj.GetChangeMask(), 0u);
  // Starts at 9, like the integer below, so that the zeros found afterwards are known to have been
  // written by the call.
  float f = 9.0f;
  std::int32_t i = 9;
  CString t;
  std::int32_t type = 0;
  obj.GetProperty(kPropMaximum, f, i, t, type);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(type, kArgFloat);
}

TEST_F(DataObjTest, PropertyGetsReportTheFields) {
  CDataObj& obj = *centre.GetDataObj(floating);
  obj.SetFirstText("one");
  obj.SetSecondText("two");
  float f = 0.0f;
  std::int32_t i = 0;
  CString t;
  std::int32_t type = 0;
  obj.GetProperty(kPropName, f, i, t, type);
  EXPECT_EQ(t, "f");
  EXPECT_EQ(type, kArgText);
  obj.GetProperty(kPropMinimum, f, i, t, type);
  EXPECT_EQ(f, -5.0f);
  // A bound of a float object is reported in both number fields.
  EXPECT_EQ(i, -5);
  EXPECT_EQ(type, kArgFloat);
  obj.GetProperty(kPropFirstText, f, i, t, type);
  EXPECT_EQ(t, "one");
  obj.GetProperty(kPropSecondText, f, i, t, type);
  EXPECT_EQ(t, "two");
  obj.GetProperty(kPropRetainedText, f, i, t, type);
  // The retained text matches the start value 1.0, written without decimals.
  EXPECT_EQ(t, "1");
  obj.GetProperty(kPropType, f, i, t, type);
  // The type number comes back as a float and as an integer, and the text left over from the call
  // before is cleared.
  EXPECT_EQ(f, 2.0f);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(t, "");
  EXPECT_EQ(type, kArgInteger);
  // Alarm properties of an object without alarm information.
  type = 0;
  obj.GetProperty(kPropHighLimit, f, i, t, type);
  EXPECT_EQ(type, kArgFloat);
  obj.GetProperty(kPropAlarmText, f, i, t, type);
  EXPECT_EQ(type, kArgText);
  // 77 serves as a marker: an unknown property leaves even the type untouched, while the alarm
  // properties above report theirs although there is no alarm information.
  type = 77;
  obj.GetProperty(30, f, i, t, type);
  EXPECT_EQ(type, 77);
}

// --- Event objects -------------------------------------------------------------

class EventStampTest : public DataObjTest {
protected:
  // The zone has to be in force before the clock below is built, because CTime reads its arguments
  // as local time. All three members exist before the base class's SetUp runs, so the centre is
  // also built under this zone and clock.
  ScopedTimeZone zone{kTzShanghai};
  FakeClock clock{CTime(2024, 3, 9, 8, 7, 6).GetTime(), 0, 0};
  ScopedClockForTests installed{clock};
};

TEST_F(EventStampTest, StampedTextsCarryTheLocalTimeAndCountTheirChanges) {
  // The last argument asks for a stamp in front of the text; with 0 the text is stored as given.
  centre.SetEventValue(event, "boot", 1);
  CString s;
  std::int32_t counter = 0;
  centre.GetEventValue(event, s, &counter);
  // The stamp has 17 digits: year, month, day, hour, minute and second, then three for the
  // milliseconds.
  EXPECT_EQ(s, "20240309080706000boot");
  EXPECT_EQ(counter, 1);
  centre.SetEventValue(event, "boot", 1);  // the same second: the same text
  centre.GetEventValue(event, s, &counter);
  EXPECT_EQ(counter, 1);
  clock.Advance(1000);
  centre.SetEventValue(event, "boot", 1);
  centre.GetEventValue(event, s, &counter);
  EXPECT_EQ(s, "20240309080707000boot");
  EXPECT_EQ(counter, 2);
}

TEST_F(EventStampTest, TextsThatDifferOnlyInCaseAreNoChange) {
  centre.SetEventValue(event, "Same", 0);
  centre.SetEventValue(event, "Same", 0);
  // Differs from the stored text only in case, so it neither replaces it nor raises the counter.
  // String objects behave differently: there such a text is a change.
  centre.SetEventValue(event, "SAME", 0);
  CString s;
  std::int32_t counter = 0;
  centre.GetEventValue(event, s, &counter);
  EXPECT_EQ(s, "Same");
  EXPECT_EQ(counter, 1);
  // Only the first set counted as a change, so the previous text is still the one from the setup.
  EXPECT_EQ(*centre.GetDataObj(event)->PreviousText(), "old");
}

TEST_F(EventStampTest, EventTextDropsTheStamp) {
  CString s("keep");
  EXPECT_EQ(centre.GetEventText(event, s), kResultWrongType);  // "old" is shorter than a stamp
  EXPECT_EQ(s, "keep");
  // The text is two-byte GBK, and removing the stamp must leave its bytes whole.
  centre.SetEventValue(event, GbkFromUtf8("启动"), 1);
  EXPECT_EQ(centre.GetEventText(event, s), kResultOk);
  EXPECT_EQ(s, GbkFromUtf8("启动"));
  EXPECT_EQ(centre.GetEventText(text, s), kResultWrongType);
  EXPECT_EQ(centre.GetEventText(99, s), kResultBadId);
}

TEST_F(EventStampTest, IntervalCountsSecondsAndMilliseconds) {
  centre.SetEventValue(event, "20240309120000500a", 0);
  // The interval runs from the previous text to the current one, so two sets are needed: from
  // 12:00:00.500 to 12:00:01.200 is 0.7 s.
  centre.SetEventValue(event, "20240309120001200b", 0);
  float interval = 0.0f;
  EXPECT_EQ(centre.GetEventInterval(event, interval), kResultOk);
  EXPECT_FLOAT_EQ(interval, 0.7f);
  // Across midnight and a month end.
  centre.SetEventValue(event, "20240229235959999x", 0);
  // From 23:59:59.999 on 29 February to 00:00:01.001 on 1 March is 1.002 s, which comes out right
  // only if 2024 is counted as a leap year.
  centre.SetEventValue(event, "20240301000001001y", 0);
  EXPECT_EQ(centre.GetEventInterval(event, interval), kResultOk);
  EXPECT_FLOAT_EQ(interval, 1.002f);
}

TEST_F(EventStampTest, StampFieldsOutOfRangeAreRefused) {
  // The first eight entries each have one field out of range: the years 1968 and 2040, month 13,
  // day 0, day 32, hour 25, minute 61 and second 61.
  const char* bad[] = {
      "19680101000000000", "20400101000000000", "20241301000000000", "20240100000000000",
      "20240132000000000", "20240101250000000", "20240101006100000", "20240101000061000",
      "20240101000000999",  // valid, the control case
      "2024010100000",      // too short
  };
  // Runs parallel to the list above and must keep the same length, since the loop takes its count
  // from that list. 1 stands for a refused stamp, 0 for an accepted one.
  const std::uint32_t expected[] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
  for (size_t k = 0; k < sizeof(bad) / sizeof(bad[0]); ++k) {
    centre.SetEventValue(event, bad[k], 0);
    // Reset for each entry, so that no value is carried over from the one before.
    float seconds = -1.0f;
    EXPECT_EQ(centre.GetEventSeconds(event, seconds), expected[k]) << bad[k];
  }
  // Hour 24, minute 60 and second 60 pass and roll over.
  centre.SetEventValue(event, "19800101240000000", 0);
  float seconds = 0.0f;
  EXPECT_EQ(centre.GetEventSeconds(event, seconds), kResultOk);
  // Hour 24 of 1 January 1980 is the start of the next day. The count begins at midnight of that 1
  // January, hence 24 * 3600 = 86400.
  EXPECT_EQ(seconds, 86400.0f);
}

TEST_F(EventStampTest, EventSecondsCountEverySecondAndTheMilliseconds) {
  centre.SetEventValue(event, "19800101000010500x", 0);
  float seconds = 0.0f;
  EXPECT_EQ(centre.GetEventSeconds(event, seconds), kResultOk);
  // 10 s and 500 ms after the start of the count. Both 10.5 and 86400 are exact as floats, so
  // plain equality will do.
  EXPECT_EQ(seconds, 10.5f);
  centre.SetEventValue(event, "19800102000000000x", 0);
  EXPECT_EQ(centre.GetEventSeconds(event, seconds), kResultOk);
  EXPECT_EQ(seconds, 86400.0f);
  EXPECT_EQ(centre.GetEventSeconds(integer, seconds), kResultWrongType);
}

// --- Script methods -------------------------------------------------------------

class FakeStack : public IDataMethodStack {
public:
  // Takes the value pushed last and gives 0 when the stack is empty.
  std::int32_t PopInteger() override {
    if (integers.empty()) return 0;
    const std::int32_t v = integers.back();
    integers.pop_back();
    return v;
  }
  void PushFloat(float value) override { pushed.push_back(value); }
  std::vector<std::int32_t> integers;
  std::vector<float> pushed;
};

TEST_F(DataObjTest, ScriptMethodsPushOneResultEach) {
  FakeStack stack;
  centre.SetIntValue(integer, 8);
  EXPECT_EQ(centre.CallDataMethod(integer, 1, stack), 0u);  // retain
  EXPECT_EQ(centre.GetDataObj(integer)->GetRetainedText(), "8");
  // The method pops from the end, so it gets 1500 as the milliseconds first and then 100 as the
  // seconds. The check that the stack is empty shows that it took both.
  stack.integers = {100, 1500};  // seconds pushed first, milliseconds last
  EXPECT_EQ(centre.CallDataMethod(group, 2, stack), 0u);
  EXPECT_TRUE(stack.integers.empty());
  EXPECT_EQ(centre.CallDataMethod(group, 0, stack), 0u);  // nothing can be queued without a run database
  EXPECT_EQ(centre.CallDataMethod(integer, 3, stack), 0u);
  EXPECT_EQ(centre.CallDataMethod(integer, 4, stack), 0u);  // does nothing
  // Five calls but four results, in the order of the calls: method 4 pushes nothing.
  EXPECT_EQ(stack.pushed, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(centre.CallDataMethod(-1, 1, stack), 1u);
  // Ids run from 0 to the object count less one, so the count itself is the first bad id at the
  // upper end.
  EXPECT_EQ(centre.CallDataMethod(centre.GetObjectCount(), 1, stack), 1u);
}

}  // namespace
