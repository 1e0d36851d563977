// Alarm evaluation: the exact sequence of alarm events (kind, state, order)
// for limits, deviations, switch, change and event alarms, the occurrence
// threshold, acknowledgement, the alarm properties, the data centre's alarm
// operations and the pending alarm records.
#include <gtest/gtest.h>

#include <vector>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "rtdb/AlmEvent.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

// An event cut down to the two fields the sequences compare. In the expected lists below state 0
// is a start, 1 an end and 2 an acknowledgement; times, texts and limits are checked separately by
// the tests that need them.
struct Ev {
  std::uint32_t kind;
  std::int32_t state;
  bool operator==(const Ev& o) const { return kind == o.kind && state == o.state; }
};

// Lets gtest print a failed sequence readably. The kind is a bit mask and so goes out in hex; the
// stream is put back to decimal because the hex setting would otherwise stick and spoil the state
// and whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{0x" << std::hex << e.kind << std::dec << "," << e.state << "}";
}

using Evs = std::vector<Ev>;

// Reads the events that entered the ring since the last call, oldest first.
class EventTail {
public:
  // Starts behind the newest event, so whatever entered the ring earlier is left out. Create the
  // tail after Build and after any sets whose events do not matter to the test.
  explicit EventTail(CCenterData& centre) : m_centre(centre) {
    m_last = centre.GetAlarmEventQueue().GetNewestSerial();
  }
  std::vector<CAlmEvent> NewEvents() {
    std::vector<CAlmEvent> out;
    for (;;) {
      CAlmEvent e;
      // The serial is the search key: FindBySerial fills in the rest of the event, and a result
      // other than 0 means that no such event was found. Serials are taken to rise by one per
      // event, so the first failed lookup ends the reading.
      e.serial = m_last + 1;
      if (m_centre.GetAlarmEventQueue().FindBySerial(e) != 0) break;
      out.push_back(e);
      // Moves on only after a hit, so the serial that was not found is the first one asked for by
      // the next call.
      ++m_last;
    }
    return out;
  }
  // Consumes the events just as NewEvents does, so each event shows up in one call only. A call
  // whose result is ignored serves to skip events.
  Evs New() {
    Evs out;
    for (const CAlmEvent& e : NewEvents()) out.push_back({e.kind, e.state});
    return out;
  }

private:
  CCenterData& m_centre;
  std::int32_t m_last;
};

// One step of a case: the value to set and the events it must give.
struct Step {
  // Holds values of both object types; the test casts it to the type of the case before setting
  // it.
  double value;
  // An empty list is an expectation too: the step must give no event at all.
  Evs events;
};

struct AlarmCase {
  const char* name;
  std::int32_t type;  // kTypeInteger or kTypeFloat
  double initial;
  DataCentreAlarmSpec alarm;
  // Steps run in order on one object, so each starts from the value, active alarms and occurrence
  // count the earlier ones left behind.
  std::vector<Step> steps;
};

DataCentreAlarmSpec Spec(std::uint32_t kinds) {
  DataCentreAlarmSpec s;
  s.kinds = kinds;
  return s;
}

// Limit kinds are 0x1 low-low, 0x2 low, 0x4 high and 0x8 high-high; limits whose bit is missing
// are simply passed as 0. With a threshold of 3 a start comes on the third evaluation in alarm and
// an end on the third one out of it, while 0 lets both happen at once.
DataCentreAlarmSpec Limits(std::uint32_t kinds, float ll, float l, float h, float hh, std::int32_t threshold = 0) {
  DataCentreAlarmSpec s = Spec(kinds);
  s.lowLow = ll;
  s.low = l;
  s.high = h;
  s.highHigh = hh;
  s.threshold = threshold;
  return s;
}

// Low and high are distances from the base, not absolute limits. With base 50 and 5 on either
// side, 45 already starts 0x10, 55 starts 0x20, and 50 ends the alarm.
DataCentreAlarmSpec Deviation(std::uint32_t kinds, float base, float low, float high, std::int32_t threshold = 0) {
  DataCentreAlarmSpec s = Spec(kinds);
  s.base = base;
  s.lowDeviation = low;
  s.highDeviation = high;
  s.threshold = threshold;
  return s;
}

// The switch code travels in the base field. Change alarms use this helper as well, with code 0,
// merely to get at the record flag.
DataCentreAlarmSpec Switch(std::uint32_t kinds, float code, std::int32_t recordFlag = 0) {
  DataCentreAlarmSpec s = Spec(kinds);
  s.base = code;
  s.recordFlag = recordFlag;
  return s;
}

// Works on its own copy of the spec, so it can wrap any of the helpers above.
DataCentreAlarmSpec WithThreshold(DataCentreAlarmSpec s, std::int32_t threshold) {
  s.threshold = threshold;
  return s;
}

// The table is a local static, built on first use, because the suite instantiation below already
// asks for its size while the program's static objects are being set up. A global table would
// depend on the order of initialisation.
const std::vector<AlarmCase>& Cases() {
  static const std::vector<AlarmCase> cases = {
      {"high and high-high: ends come before starts", kTypeFloat, 0.0, Limits(0xC, 0, 0, 80, 90),
       {{95, {{0x8, 0}}}, {85, {{0x8, 1}, {0x4, 0}}}, {85, {}}, {50, {{0x4, 1}}}}},
      {"low-low and low", kTypeFloat, 50.0, Limits(0x3, 10, 20, 0, 0),
       {{10, {{0x1, 0}}}, {20, {{0x1, 1}, {0x2, 0}}}, {20.5, {{0x2, 1}}}, {20.5, {}}}},
      {"all four limits: only one limit bit at a time", kTypeFloat, 50.0, Limits(0xF, 10, 20, 80, 90),
       {{5, {{0x1, 0}}}, {95, {{0x1, 1}, {0x8, 0}}}, {15, {{0x8, 1}, {0x2, 0}}}}},
      {"deviations: low is tested before high", kTypeFloat, 50.0, Deviation(0x30, 50, 5, 5),
       {{45, {{0x10, 0}}}, {55, {{0x10, 1}, {0x20, 0}}}, {50, {{0x20, 1}}}}},
      {"limit and deviation groups in one evaluation", kTypeFloat, 50.0,
       [] {
         DataCentreAlarmSpec s = Limits(0x4 | 0x20, 0, 0, 80, 0);
         // The two groups end at different values: the high limit is 80, while the deviation
         // starts from 50 + 20 = 70. So 85 starts both, 75 ends only the limit alarm, and 60 ends
         // the deviation too.
         s.base = 50;
         s.highDeviation = 20;
         return s;
       }(),
       {{85, {{0x4, 0}, {0x20, 0}}}, {75, {{0x4, 1}}}, {60, {{0x20, 1}}}}},
      {"threshold 3: starts on the third, ends after three", kTypeFloat, 50.0, Limits(0x4, 0, 0, 80, 0, 3),
       {{90, {}}, {90, {}}, {90, {{0x4, 0}}}, {50, {}}, {50, {}}, {50, {{0x4, 1}}}}},
      {"threshold 2 on deviations only", kTypeFloat, 0.0, Deviation(0x20, 0, 0, 10, 2),
       {{15, {}}, {15, {{0x20, 0}}}, {0, {}}, {0, {{0x20, 1}}}}},
      {"threshold counts evaluations of an unchanged value", kTypeFloat, 0.0, Limits(0x4, 0, 0, 80, 0, 2),
       {{90, {}}, {90, {{0x4, 0}}}}},
      {"a bit change restarts the occurrence count", kTypeFloat, 50.0, Limits(0xC, 0, 0, 80, 90, 2),
       {{85, {}}, {95, {}}, {95, {{0x8, 0}}}}},
      {"values outside the range are not evaluated", kTypeFloat, 50.0, Limits(0x4, 0, 0, 80, 0),
       {{200, {}}, {90, {{0x4, 0}}}, {-200, {}}, {50, {{0x4, 1}}}}},
      {"switch code 1: alarm while not 0", kTypeInteger, 0.0, Switch(0x100, 1),
       {{1, {{0x100, 0}}}, {7, {}}, {0, {{0x100, 1}}}}},
      {"switch code 0: alarm while 0", kTypeInteger, 1.0, Switch(0x80, 0),
       {{0, {{0x80, 0}}}, {0, {}}, {3, {{0x80, 1}}}}},
      {"switch code other than 0 or 1: no alarm", kTypeInteger, 0.0, Switch(0x180, 2), {{1, {}}, {0, {}}}},
      {"rising change: an unchanged write ends it", kTypeInteger, 0.0, Spec(0x400),
       {{5, {{0x400, 0}}}, {5, {{0x400, 1}}}, {0, {}}, {2, {{0x400, 0}}}}},
      {"falling change away from non-zero", kTypeInteger, 5.0, Spec(0x200),
       {{0, {{0x200, 0}}}, {0, {{0x200, 1}}}, {3, {}}, {4, {{0x200, 0}}}}},
      {"change alarm without records never ends", kTypeInteger, 1.0, Spec(0x800),
       {{2, {{0x800, 0}}}, {3, {}}, {3, {}}}},
      {"change alarm with records starts at every change", kTypeInteger, 1.0, Switch(0x800, 0, 1),
       {{2, {{0x800, 0}}}, {3, {{0x800, 0}}}, {3, {}}, {4, {{0x800, 0}}}}},
      {"change and rising change start in their order", kTypeInteger, 0.0, Spec(0xC00),
       {{5, {{0x800, 0}, {0x400, 0}}}, {5, {{0x400, 1}}}}},
      {"switch and change alarms together", kTypeInteger, 0.0, Switch(0x100 | 0x800 | 0x400, 1),
       {{1, {{0x100, 0}, {0x800, 0}, {0x400, 0}}}, {1, {{0x400, 1}}}, {0, {{0x100, 1}}}}},
      {"integer threshold 2", kTypeInteger, 0.0, WithThreshold(Switch(0x100, 1), 2),
       {{1, {}}, {1, {{0x100, 0}}}, {0, {}}, {0, {{0x100, 1}}}}},
  };
  return cases;
}

// The parameter is an index into Cases(), so the number in a failing test's name is the position
// of its row.
class AlarmSequenceTest : public ::testing::TestWithParam<size_t> {};

TEST_P(AlarmSequenceTest, GivesTheExactEvents) {
  const AlarmCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  CCenterData centre;
  DataCentreBuilder b;
  // The range of -100 to 100 matters: it is what makes the steps with 200 and -200 fall outside
  // and go unevaluated.
  const std::int32_t id = c.type == kTypeInteger ? b.AddInteger("x", static_cast<std::int32_t>(c.initial), -100, 100)
                                                 : b.AddFloat("x", static_cast<float>(c.initial), -100.0f, 100.0f);
  b.WithAlarm(id, c.alarm);
  b.Build(centre);
  EventTail tail(centre);
  for (size_t k = 0; k < c.steps.size(); ++k) {
    const Step& step = c.steps[k];
    if (c.type == kTypeInteger)
      centre.SetIntValue(id, static_cast<std::int32_t>(step.value));
    else
      centre.SetFloatValue(id, static_cast<float>(step.value));
    // Reading the tail after every step ties each event to the step that caused it. Since a
    // mismatch does not stop the loop, later steps still run and report on their own.
    EXPECT_EQ(tail.New(), step.events) << "step " << k << " value " << step.value;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmSequenceTest, ::testing::Range<size_t>(0, Cases().size()));

// A group that watches no kind is still evaluated while it has an alarm
// active: the next set ends it.
TEST(AlarmGroupTest, AnActiveAlarmOfAGroupWithoutKindsEndsOnTheNextSet) {
  struct Case {
    DataCentreAlarmSpec alarm;
    std::uint32_t active;
  };
  const Case cases[] = {
      {Limits(0x4, 0, 0, 80, 0), 0x20},  // a deviation bit, only a limit watched
      {Deviation(0x20, 0, 0, 90), 0x4},  // a limit bit, only a deviation watched
  };
  for (const Case& c : cases) {
    CCenterData centre;
    DataCentreBuilder b;
    const std::int32_t id = b.AddFloat("x", 50.0f, -100.0f, 100.0f);
    b.WithAlarm(id, c.alarm);
    b.Build(centre);
    // Puts the bit in directly, as no value could start a kind that is not watched. The tail is
    // created afterwards, so only what the next set does is seen.
    ASSERT_EQ(centre.SetActiveAlarms(id, c.active), kResultOk);
    EventTail tail(centre);
    // 40 lies below the limit of 80 in the first case and below the deviation of 90 from base 0 in
    // the second, so the watched kind starts nothing and the end is the only event.
    centre.SetFloatValue(id, 40.0f);
    EXPECT_EQ(tail.New(), (Evs{{c.active, 1}})) << "active 0x" << std::hex << c.active;
    // Preset to a value other than the expected 0, so the check fails if the call leaves it
    // untouched.
    std::uint32_t bits = 1;
    centre.GetActiveAlarms(id, bits);
    EXPECT_EQ(bits, 0u);
  }
}

// --- Event contents and other kinds ---------------------------------------------

class AlarmTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataCentreBuilder b;
    high = b.AddFloat("Tank", 50.0f, 0.0f, 100.0f);
    // Tank has two independent thresholds that the tests rely on: the high alarm at 80 and the
    // deviation alarm at 40 + 20 = 60. A value of 85 starts both, 70 ends only the high alarm, and
    // 58 ends both.
    DataCentreAlarmSpec tankAlarm = Limits(0x4 | 0x20, 0, 0, 80, 0);
    tankAlarm.base = 40;
    tankAlarm.highDeviation = 20;
    // The position decides which kind a text belongs to: index 2 is the text of 0x4 and index 5
    // that of 0x20.
    tankAlarm.kindTexts = {"ll", "l", "high text", "hh", "ld", "hd text", "off", "on", "fall", "rise", "chg"};
    b.WithAlarm(high, tankAlarm);
    pump = b.AddInteger("Pump", 0, 0, 1);
    b.WithAlarm(pump, Switch(0x100, 1.7f));
    log = b.AddEvent("Log", "start");
    // No kinds are given here; setting the event object still raises its alarm.
    DataCentreAlarmSpec logAlarm;
    logAlarm.alarmText = "log alarm";
    logAlarm.kindTexts = {"x"};
    b.WithAlarm(log, logAlarm);
    plain = b.AddInteger("Plain", 0);
    // Plain has no alarm information, yet acknowledging the group still succeeds. The member order
    // also shows in the events: those of Tank come before those of Pump.
    group = b.AddGroup("Both", {high, pump, plain});
    b.Build(centre);
  }
  CCenterData centre;
  std::int32_t high = 0, pump = 0, log = 0, plain = 0, group = 0;
};

TEST_F(AlarmTest, EventsCarryTheObjectAndTheKindsLimitAndText) {
  FakeClock clock(1700000000, 250, 5000);
  ScopedClockForTests installed(clock);
  EventTail tail(centre);
  centre.SetFloatValue(high, 85.0f);
  const std::vector<CAlmEvent> events = tail.NewEvents();
  // One set gives two events, the limit group's first and then the deviation group's, with
  // consecutive serials.
  ASSERT_EQ(events.size(), 2u);
  const CAlmEvent& e = events[0];
  EXPECT_EQ(e.dataId, high);
  EXPECT_EQ(e.dataType, kTypeFloat);
  EXPECT_EQ(e.alarmName, "Tank");
  EXPECT_EQ(e.kind, 0x4u);
  EXPECT_EQ(e.state, kAlarmRaised);
  EXPECT_EQ(e.floatValue, 85.0f);
  EXPECT_EQ(e.floatLimit, 80.0f);
  EXPECT_EQ(e.base, 40.0f);
  EXPECT_EQ(e.description, "high text");
  EXPECT_EQ(e.time, 1700000000);
  EXPECT_EQ(events[1].kind, 0x20u);
  // For a deviation kind the event carries the distance of 20, not the value of 60 at which it
  // starts; the base is a field of its own.
  EXPECT_EQ(events[1].floatLimit, 20.0f);
  EXPECT_EQ(events[1].description, "hd text");
  EXPECT_EQ(events[1].serial, e.serial + 1);
}

TEST_F(AlarmTest, IntegerEventsCarryTheValueAndTheTruncatedCode) {
  centre.GetDataObj(pump)->GetAlarmInfo()->SetBase(1.7f);
  EventTail tail(centre);
  centre.SetIntValue(pump, 1);
  const std::vector<CAlmEvent> events = tail.NewEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].intValue, 1);
  // 1.7 arrives as 1, so the fraction is cut off; rounding would give 2.
  EXPECT_EQ(events[0].intLimit, 1);
  EXPECT_EQ(events[0].dataType, kTypeInteger);
  EXPECT_EQ(events[0].description, "");  // no kind texts
}

TEST_F(AlarmTest, EveryEventSetStartsAnEventAlarmChangedOrNot) {
  EventTail tail(centre);
  centre.SetEventValue(log, "one", 0);
  centre.SetEventValue(log, "one", 0);
  centre.SetEventValue(log, "ONE", 0);  // no change, still an alarm
  const std::vector<CAlmEvent> events = tail.NewEvents();
  ASSERT_EQ(events.size(), 3u);
  for (const CAlmEvent& e : events) {
    EXPECT_EQ(e.kind, kAlarmEvent);
    EXPECT_EQ(e.state, kAlarmRaised);
    // Holds for the third event as well: "ONE" counted as no change, so the stored text remained
    // "one".
    EXPECT_EQ(e.valueText, "one");
    // The event kind takes the alarm text, although a kind text "x" is present.
    EXPECT_EQ(e.description, "log alarm");
    EXPECT_EQ(e.dataType, kTypeEvent);
  }
  std::int32_t count = 0;
  EXPECT_EQ(centre.GetAlarmCount(log, count), kResultOk);
  EXPECT_EQ(count, 3);
}

TEST_F(AlarmTest, AcknowledgementGivesOneEventPerGroup) {
  centre.SetFloatValue(high, 85.0f);
  std::int32_t acked = 1;
  centre.GetAlarmAcked(high, acked);
  EXPECT_EQ(acked, 0);
  EventTail tail(centre);
  EXPECT_EQ(centre.AckAlarm(high), kResultOk);
  const std::vector<CAlmEvent> events = tail.NewEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ((Ev{events[0].kind, events[0].state}), (Ev{0x4, kAlarmAcknowledged}));
  EXPECT_EQ(events[0].floatLimit, 80.0f);
  EXPECT_EQ((Ev{events[1].kind, events[1].state}), (Ev{0x20, kAlarmAcknowledged}));
  centre.GetAlarmAcked(high, acked);
  EXPECT_EQ(acked, 1);
  centre.AckAlarm(high);
  EXPECT_EQ(tail.New(), Evs{});
  // A new start needs a new acknowledgement; a group that did not start
  // again stays acknowledged.
  centre.SetFloatValue(high, 70.0f);  // the high alarm ends, the deviation stays
  centre.SetFloatValue(high, 90.0f);
  // 70 is under the limit of 80 but still above 60, so only the high alarm ends, and 90 then
  // starts it anew while the deviation runs on.
  EXPECT_EQ(tail.New(), (Evs{{0x4, 1}, {0x4, 0}}));
  centre.AckAlarm(high);
  EXPECT_EQ(tail.New(), (Evs{{0x4, 2}}));
}

TEST_F(AlarmTest, AcknowledgingAGroupAcknowledgesItsMembers) {
  centre.SetFloatValue(high, 85.0f);
  centre.SetIntValue(pump, 1);
  EventTail tail(centre);
  EXPECT_EQ(centre.AckAlarm(group), kResultOk);
  EXPECT_EQ(tail.New(), (Evs{{0x4, 2}, {0x20, 2}, {0x100, 2}}));
  EXPECT_EQ(centre.AckAlarm(plain), kResultNoAlarmInfo);
  EXPECT_EQ(centre.AckAlarm(99), kResultBadId);
  // Event alarms are not acknowledged.
  centre.SetEventValue(log, "x", 0);
  // Skips the start event of the set above, so the next check sees only what the acknowledgement
  // adds.
  tail.New();
  EXPECT_EQ(centre.AckAlarm(log), kResultOk);
  EXPECT_EQ(tail.New(), Evs{});
}

TEST_F(AlarmTest, DisablingClearsTheAlarmsWithoutEndEvents) {
  centre.SetFloatValue(high, 85.0f);
  EventTail tail(centre);
  EXPECT_EQ(centre.EnableAlarm(high, 0), 1.0f);
  std::uint32_t bits = 0;
  centre.GetActiveAlarms(high, bits);
  EXPECT_EQ(bits, 0x20u);  // the deviation stays
  // 10 would end the deviation if it were evaluated. While the alarm is disabled the set gives no
  // event, and the 0x20 bit remains active.
  centre.SetFloatValue(high, 10.0f);
  EXPECT_EQ(tail.New(), Evs{});
  EXPECT_EQ(centre.EnableAlarm(high, 1), 0.0f);
  centre.SetFloatValue(high, 90.0f);
  // 90 is also beyond the deviation's 60, but that alarm was never ended, so only the cleared high
  // alarm starts again.
  EXPECT_EQ(tail.New(), (Evs{{0x4, 0}}));
  EXPECT_EQ(centre.EnableAlarm(plain, 1), 0.0f);
  EXPECT_EQ(centre.EnableAlarm(-3, 1), 0.0f);
}

TEST_F(AlarmTest, ActiveAlarmsAndCounts) {
  std::uint32_t bits = 1;
  EXPECT_EQ(centre.GetActiveAlarms(plain, bits), kResultNoAlarmInfo);
  EXPECT_EQ(centre.GetActiveAlarms(50, bits), kResultBadId);
  EXPECT_EQ(centre.SetActiveAlarms(high, 0xFFFFFFFFu), kResultOk);
  centre.GetActiveAlarms(high, bits);
  // Of all 32 bits, 0x40 and those above 0x1000 are dropped. The rest is kept in two words that
  // the call joins: 0x1F8F for the main group and 0x30 for the deviations.
  EXPECT_EQ(bits, 0x1FBFu);
  const CAlmInfo& info = *centre.GetDataObj(high)->GetAlarmInfo();
  EXPECT_EQ(info.GetActiveBits(), 0x1F8Fu);
  EXPECT_EQ(info.GetActiveDeviationBits(), 0x30u);
  centre.SetActiveAlarms(high, 0);

  std::int32_t count = -1;
  centre.SetFloatValue(high, 85.0f);  // limit and deviation start
  centre.GetAlarmCount(high, count);
  EXPECT_EQ(count, 2);
  centre.SetFloatValue(high, 58.0f);  // both end: no active alarm, no count
  centre.GetAlarmCount(high, count);
  // The count reads 0 only because nothing is active; the starts are not forgotten. The next set
  // adds two to the earlier two, which gives the 4 below.
  EXPECT_EQ(count, 0);
  centre.SetFloatValue(high, 85.0f);
  centre.GetAlarmCount(high, count);
  EXPECT_EQ(count, 4);
}

TEST_F(AlarmTest, LimitsBySelectorAndByKind) {
  // Selectors run from 0 to 6 and kinds from 1 to 7, but not in step: the base is selector 4,
  // paired here with kind 7. The row with 2.9 shows that a fractional kind is accepted.
  const struct {
    int selector;
    float kind;
    std::uint32_t maskBit;
  } cases[] = {
      {0, 1.0f, 0x400}, {1, 2.9f, 0x200}, {2, 3.0f, 0x100}, {3, 4.0f, 0x80},
      {4, 7.0f, 0x800}, {5, 5.0f, 0x2000}, {6, 6.0f, 0x1000},
  };
  for (const auto& c : cases) {
    // Every row writes its own value, and the call by kind adds 100, so a read that hit another
    // limit or returned the older value would not match.
    const float v = 10.0f + static_cast<float>(c.selector);
    EXPECT_EQ(centre.SetAlarmLimit(high, v, c.selector), kResultOk);
    float read = 0.0f;
    EXPECT_EQ(centre.GetAlarmLimit(high, c.selector, read), kResultOk);
    EXPECT_EQ(read, v) << c.selector;
    EXPECT_NE(centre.GetDataObj(high)->GetChangeMask() & c.maskBit, 0u) << c.selector;
    EXPECT_EQ(centre.SetAlarmLimitByKind(high, v + 100.0f, c.kind), 0.0f);
    EXPECT_EQ(centre.GetAlarmLimitByKind(high, read, c.kind), 0.0f);
    EXPECT_EQ(read, v + 100.0f) << c.selector;
  }
  float read = 123.0f;
  // An unknown selector still reports success but leaves the output alone, hence the preset 123.
  // The calls by kind differ: they return 0 for success and 1 for a bad kind, a bad id or an
  // object without alarm information.
  EXPECT_EQ(centre.GetAlarmLimit(high, 7, read), kResultOk);
  EXPECT_EQ(read, 123.0f);
  EXPECT_EQ(centre.SetAlarmLimit(high, 1.0f, 9), kResultOk);
  EXPECT_EQ(centre.SetAlarmLimit(plain, 1.0f, 0), kResultNoAlarmInfo);
  EXPECT_EQ(centre.SetAlarmLimitByKind(high, 1.0f, 0.0f), 1.0f);
  EXPECT_EQ(centre.SetAlarmLimitByKind(high, 1.0f, 8.0f), 1.0f);
  EXPECT_EQ(centre.SetAlarmLimitByKind(-1, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(centre.SetAlarmLimitByKind(centre.GetObjectCount(), 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(centre.SetAlarmLimitByKind(plain, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(centre.GetAlarmLimitByKind(plain, read, 1.0f), 1.0f);
}

// --- Alarm properties 9 to 29 ---------------------------------------------------

TEST_F(AlarmTest, AlarmPropertiesSetTheirFieldsAndChangeBits) {
  // argType tells which of f and i carries the input. Flags are reduced to 0 or 1, so 5 and 2.0
  // both read back as 1, and the threshold 3.9 is cut to 3. The value comes back in the float even
  // where the property's type is integer.
  const struct {
    int property;
    float f;
    std::int32_t i;
    std::int32_t argType;
    std::uint32_t maskBit;
    float readFloat;
    std::int32_t readType;
  } cases[] = {
      {kPropAlarmRecordFlag, 0.0f, 5, kArgInteger, 0x20, 1.0f, kArgInteger},
      {kPropAlarmPrintFlag, 2.0f, 0, kArgFloat, 0x40, 1.0f, kArgInteger},
      {kPropHighHighLimit, 0.0f, 95, kArgInteger, 0x80, 95.0f, kArgFloat},
      {kPropHighLimit, 81.5f, 0, kArgFloat, 0x100, 81.5f, kArgFloat},
      {kPropLowLimit, 12.5f, 0, kArgFloat, 0x200, 12.5f, kArgFloat},
      {kPropLowLowLimit, 2.5f, 0, kArgFloat, 0x400, 2.5f, kArgFloat},
      {kPropBaseValue, 45.0f, 0, kArgFloat, 0x800, 45.0f, kArgFloat},
      {kPropHighDeviation, 7.0f, 0, kArgFloat, 0x1000, 7.0f, kArgFloat},
      {kPropLowDeviation, 6.0f, 0, kArgFloat, 0x2000, 6.0f, kArgFloat},
      {kPropWatchLowLow, 1.0f, 0, kArgFloat, 0x20000, 1.0f, kArgInteger},
      {kPropThreshold, 3.9f, 0, kArgFloat, 0x8000, 3.0f, kArgInteger},
      {kPropAlarmWord, 0.0f, 17, kArgInteger, 0x10000, 17.0f, kArgInteger},
  };
  CDataObj& obj = *centre.GetDataObj(high);
  for (const auto& c : cases) {
    EXPECT_EQ(obj.SetProperty(c.property, c.f, c.i, "", c.argType), 0);
    EXPECT_NE(obj.GetChangeMask() & c.maskBit, 0u) << c.property;
    float f = -1.0f;
    std::int32_t i = -1;
    CString t;
    std::int32_t type = 0;
    obj.GetProperty(c.property, f, i, t, type);
    EXPECT_EQ(f, c.readFloat) << c.property;
    EXPECT_EQ(type, c.readType) << c.property;
  }
  const CAlmInfo& info = *obj.GetAlarmInfo();
  // SetUp watches 0x4 and 0x20; the kPropWatchLowLow row added 0x1. Clearing kPropWatchHigh below
  // then removes 0x4 alone and leaves 0x21.
  EXPECT_EQ(info.GetKindBits(), 0x4u | 0x20u | 0x1u);
  EXPECT_EQ(info.GetThreshold(), 3);

  obj.SetProperty(kPropWatchHigh, 0.0f, 0, "", kArgInteger);
  EXPECT_EQ(info.GetKindBits(), 0x20u | 0x1u);
  obj.SetProperty(kPropAlarmText, 0.0f, 0, "comment", kArgText);
  EXPECT_NE(obj.GetChangeMask() & 0x4000u, 0u);
  float f = 0.0f;
  std::int32_t i = 0;
  CString t;
  std::int32_t type = 0;
  obj.GetProperty(kPropAlarmText, f, i, t, type);
  EXPECT_EQ(t, "comment");
  EXPECT_EQ(type, kArgText);

  // Enabled has no change bit; active and kind bits are read only.
  const std::uint32_t before = obj.GetChangeMask();
  obj.SetProperty(kPropAlarmEnabled, 0.0f, 0, "", kArgInteger);
  EXPECT_FALSE(info.IsEnabled());
  obj.SetProperty(kPropActiveBits, 0.0f, 4, "", kArgInteger);
  obj.SetProperty(kPropKindBits, 0.0f, 0, "", kArgInteger);
  EXPECT_EQ(obj.GetChangeMask(), before);
  EXPECT_EQ(info.GetKindBits(), 0x21u);
  obj.GetProperty(kPropKindBits, f, i, t, type);
  EXPECT_EQ(i, 0x21);
}

TEST_F(AlarmTest, ActiveBitsPropertyJoinsBothGroups) {
  centre.SetFloatValue(high, 85.0f);
  float f = 0.0f;
  std::int32_t i = 0;
  CString t;
  std::int32_t type = 0;
  centre.GetPropertyById(high, kPropActiveBits, f, i, t, type);
  EXPECT_EQ(i, 0x24);
  EXPECT_EQ(type, kArgInteger);
  centre.GetPropertyById(high, kPropWatchHigh, f, i, t, type);
  EXPECT_EQ(i, 1);
  centre.GetPropertyById(high, kPropWatchLow, f, i, t, type);
  EXPECT_EQ(i, 0);
}

TEST(AlarmDescriptionTest, KindTextsAreLookedUpInTheirOrder) {
  CAlmInfo info;
  EXPECT_EQ(info.DescribeKind(0x4), "");  // no kind texts: nothing
  info.SetAlarmText("comment");
  // Each text names its own index, so a result shows directly which entry was used. Bit 0x40 has
  // no entry, so from 0x80 on the index is one less than the bit's position: 0x80 is index 6 and
  // 0x800 index 10.
  for (const char* t : {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"}) info.KindTexts().Add(t);
  EXPECT_EQ(info.DescribeKind(0x1), "t0");
  EXPECT_EQ(info.DescribeKind(0x20), "t5");
  EXPECT_EQ(info.DescribeKind(0x180), "t7");  // 0x100 is looked at before 0x80
  EXPECT_EQ(info.DescribeKind(0xE00), "t10");
  // The order of the search is not simply from high to low: 0x800 wins in 0xE00, but of 0x200 and
  // 0x400 the lower bit is taken first.
  EXPECT_EQ(info.DescribeKind(0x600), "t8");
  EXPECT_EQ(info.DescribeKind(0x1000), "comment");
  EXPECT_EQ(info.DescribeKind(0), "");
  info.KindTexts()[7] = "";
  // An empty text does not end the search: with index 7 blank, 0x180 falls through from 0x100 to
  // the text of 0x80.
  EXPECT_EQ(info.DescribeKind(0x180), "t6");
  EXPECT_EQ(info.LimitOfKind(0x40), 0.0f);
  EXPECT_EQ(info.LimitOfKind(0xC), 0.0f);
}

// --- Pending alarm records ---------------------------------------------------------

TEST(AlarmRecordTest, RecordsAreQueuedAndAnnouncedToTheMainWindow) {
  MainWindowRecorder recorder;
  FakeClock clock(1700000100, 0, 0);
  ScopedClockForTests installed(clock);
  CCenterData centre;
  DataCentreBuilder b;
  const std::int32_t id = b.AddFloat("Rec", 0.0f, -100.0f, 100.0f);
  DataCentreAlarmSpec spec = Limits(0x4, 0, 0, 80, 0);
  spec.recordFlag = 1;
  b.WithAlarm(id, spec);
  b.Build(centre);
  // Discards what building the centre may have posted, so the messages taken later stem from the
  // four calls below.
  recorder.Take();

  centre.SetFloatValue(id, 90.0f);
  centre.SetFloatValue(id, 10.0f);
  centre.SetFloatValue(id, 95.0f);
  centre.AckAlarm(id);
  const std::vector<PostedMessage> posted = recorder.Take(WMU_ALARM_RECORD);
  ASSERT_EQ(posted.size(), 4u);
  for (size_t k = 0; k < posted.size(); ++k) {
    EXPECT_EQ(posted[k].wParam, static_cast<WPARAM>(id));
    // The message carries just the object's id and the record's number, counted from 1; the record
    // itself waits in the object's alarm information until TakeRecord fetches it.
    EXPECT_EQ(posted[k].lParam, static_cast<LPARAM>(k + 1));
  }
  CAlmInfo& info = *centre.GetDataObj(id)->GetAlarmInfo();
  EXPECT_EQ(info.GetPendingRecordCount(), 4);
  CAlmRecord r;
  ASSERT_TRUE(info.TakeRecord(1, r));
  EXPECT_EQ(r.state, kAlarmRaised);
  EXPECT_EQ(r.kind, 0x4u);
  EXPECT_EQ(r.floatValue, 90.0f);
  EXPECT_EQ(r.raiseNumber, 1);
  EXPECT_EQ(r.linkedRecord, -1);
  EXPECT_EQ(r.time, 1700000100);
  ASSERT_TRUE(info.TakeRecord(2, r));
  EXPECT_EQ(r.state, kAlarmEnded);
  EXPECT_EQ(r.raiseNumber, 1);
  EXPECT_EQ(r.floatValue, 0.0f);
  // Record 4 is taken while 3 is still waiting, so records can be fetched in any order.
  ASSERT_TRUE(info.TakeRecord(4, r));
  EXPECT_EQ(r.state, kAlarmAcknowledged);
  // raiseNumber counts the starts and is not a record number: the second start is record 3, yet
  // its acknowledgement carries 2.
  EXPECT_EQ(r.raiseNumber, 2);
  EXPECT_FALSE(info.TakeRecord(4, r));
  // Numbers 1, 2 and 4 are free again, 3 is pending: the next gets 1.
  EXPECT_EQ(info.MakeRecord(0x4, kAlarmEnded), 1);
  EXPECT_EQ(info.MakeRecord(0x4, kAlarmEnded), 2);
  // The records just made hold 1 and 2 and the second start still holds 3, so 4 is the lowest free
  // number.
  EXPECT_EQ(info.MakeRecord(0x4, kAlarmEnded), 4);
}

}  // namespace
