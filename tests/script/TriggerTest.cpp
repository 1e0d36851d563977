// Time-of-day, event, alarm and key triggers with an injected clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "os/Clock.h"
#include "os/Time.h"
#include "script/Trigger.h"
#include "script/TriggerAlarm.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLists.h"
#include "script/TriggerLoop.h"
#include "script/StgyTestSupport.h"

namespace {

// A fake clock whose Sleep also runs a hook, to change the world while a
// confirmation sleeps.
class HookedClock final : public IClock {
public:
  ClockTime Now() override { return fake.Now(); }
  std::uint32_t TickCount() override { return fake.TickCount(); }
  std::int64_t SteadyMilliseconds() override { return fake.SteadyMilliseconds(); }
  // The fake's own Sleep runs before the hook, so the hook acts at the end of the wait and the
  // caller sees the changed world when it returns. `slept` adds up over calls until a test resets
  // it.
  void Sleep(std::uint32_t ms) override {
    slept += ms;
    fake.Sleep(ms);
    if (onSleep) onSleep();
  }
  FakeClock fake;
  std::function<void()> onSleep;
  std::uint32_t slept = 0;
};

class TriggerTest : public StrategyTest {
protected:
  TriggerTest() : scoped(clock) {
    const char* tz = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer from getenv. hadTz keeps an unset
    // variable apart from an empty one, so the destructor can restore either.
    if (tz) savedTz = tz;
    hadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~TriggerTest() override {
    if (hadTz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Moves the wall clock that the time-of-day triggers read. The delays of event triggers run on
  // the tick count instead, which tests move with Advance or SetTick.
  void At(int year, int month, int day, int hour, int minute, int second) {
    clock.fake.SetNow(CTime(year, month, day, hour, minute, second).GetTime());
  }
  static std::unique_ptr<CTriggerLoop> Timed(std::int32_t unit, int month, int day, int hour, int minute, int second) {
    auto t = std::make_unique<CTriggerLoop>();
    // The upper 16 bits hold the unit plus one, so that a packed value of 0 can mean no unit; unit
    // 7 packs to 0x80001.
    t->m_packed = static_cast<std::int32_t>((static_cast<std::uint32_t>(unit + 1) << 16) | 1u);
    t->m_month = month;
    t->m_day = day;
    t->m_hour = hour;
    t->m_minute = minute;
    t->m_second = second;
    return t;
  }
  // The object must already be in `data`, since Watch looks the name up and the object's value at
  // that moment is what the first change is compared with. The watched list is thrown away because
  // tests call Fires directly.
  std::unique_ptr<CTriggerEvent> Event(const std::string& name, std::int32_t kind, std::int32_t delay) {
    auto t = std::make_unique<CTriggerEvent>();
    t->m_name = name.c_str();
    t->m_eventKind = kind;
    t->m_delay = delay;
    std::vector<std::int32_t> watched;
    t->Watch(watched, data);
    return t;
  }
  // Sets the object and asks the trigger as the change announcement does.
  std::int32_t Change(CTriggerEvent& t, std::int32_t id, std::int32_t value) {
    // The value has to be stored first, as Fires is given just the id and reads the new value from
    // the data.
    data.At(id).i = value;
    return t.Fires(id, data);
  }

  HookedClock clock;
  ScopedClockForTests scoped;
  std::string savedTz;
  bool hadTz = false;
};

// --- Time-of-day loop triggers ---------------------------------------------------

TEST_F(TriggerTest, DailyTriggerFiresOncePerDay) {
  auto early = Timed(CTriggerLoop::kDaily, 1, 1, 8, 0, 0);
  At(2024, 3, 10, 7, 59, 0);
  // Initialised before 8:00, the trigger still has today's firing ahead of it.
  early->InitTimed();
  EXPECT_EQ(0, early->IsDue());
  At(2024, 3, 10, 8, 0, 0);
  EXPECT_EQ(1, early->IsDue());
  EXPECT_EQ(0, early->IsDue());
  At(2024, 3, 10, 15, 0, 0);
  EXPECT_EQ(0, early->IsDue());
  At(2024, 3, 11, 7, 59, 59);
  EXPECT_EQ(0, early->IsDue());
  At(2024, 3, 11, 8, 0, 0);
  EXPECT_EQ(1, early->IsDue());

  auto late = Timed(CTriggerLoop::kDaily, 1, 1, 8, 0, 0);
  At(2024, 3, 10, 8, 1, 0);
  // Initialised a minute after 8:00, today counts as already fired. The new day alone is not
  // enough either: at midnight hour 0 is below 8, so it waits until 8:00.
  late->InitTimed();
  EXPECT_EQ(0, late->IsDue());
  At(2024, 3, 10, 23, 59, 59);
  EXPECT_EQ(0, late->IsDue());
  At(2024, 3, 11, 0, 0, 0);
  EXPECT_EQ(0, late->IsDue());
  At(2024, 3, 11, 8, 0, 0);
  EXPECT_EQ(1, late->IsDue());
}

TEST_F(TriggerTest, TimeOfDayFieldsAreComparedOneByOne) {
  auto t = Timed(CTriggerLoop::kDaily, 1, 1, 10, 30, 0);
  At(2024, 3, 10, 9, 0, 0);
  t->InitTimed();
  At(2024, 3, 10, 11, 10, 0);
  EXPECT_EQ(0, t->IsDue());  // minute 10 is below 30, though 10:30 has passed
  // Hour 11, minute 30 and second 0 each reach their own field, so this is the first reading of
  // the day that fires.
  At(2024, 3, 10, 11, 30, 0);
  EXPECT_EQ(1, t->IsDue());
}

TEST_F(TriggerTest, HourlyAndMinuteTriggers) {
  // An hourly trigger leaves its hour field out of the comparison and remembers the hour it last
  // fired in.
  auto hourly = Timed(CTriggerLoop::kHourly, 1, 1, 0, 30, 0);
  At(2024, 3, 10, 10, 10, 0);
  hourly->InitTimed();
  std::vector<std::int32_t> fired;
  // Counts minutes of the day, from 610 (10:10) to 759 (12:39), and polls once for each. Minutes
  // 31 to 59 of an hour would also satisfy the comparison, so the single entry per hour shows that
  // the hour is remembered.
  for (int minute = 10 * 60 + 10; minute < 12 * 60 + 40; ++minute) {
    At(2024, 3, 10, minute / 60, minute % 60, 0);
    if (hourly->IsDue()) fired.push_back(minute);
  }
  EXPECT_EQ((std::vector<std::int32_t>{10 * 60 + 30, 11 * 60 + 30, 12 * 60 + 30}), fired);

  auto everyMinute = Timed(CTriggerLoop::kEveryMinute, 1, 1, 0, 0, 15);
  At(2024, 3, 10, 10, 10, 20);
  everyMinute->InitTimed();
  // Second 20 is past 15, so minute 10 is recorded as done and the next firing belongs to minute
  // 11.
  EXPECT_EQ(10, everyMinute->GetLastFired());
  At(2024, 3, 10, 10, 11, 14);
  EXPECT_EQ(0, everyMinute->IsDue());
  At(2024, 3, 10, 10, 11, 15);
  EXPECT_EQ(1, everyMinute->IsDue());
  At(2024, 3, 10, 10, 11, 50);
  EXPECT_EQ(0, everyMinute->IsDue());
}

TEST_F(TriggerTest, YearlyAndMonthlyTriggers) {
  auto yearly = Timed(CTriggerLoop::kYearly, 6, 15, 12, 0, 0);
  At(2024, 5, 1, 0, 0, 0);
  yearly->InitTimed();
  // June 15 is still ahead, so the previous year is recorded as the last one fired.
  EXPECT_EQ(2023, yearly->GetLastFired());
  At(2024, 7, 1, 12, 0, 0);
  EXPECT_EQ(0, yearly->IsDue());  // day 1 is below 15
  At(2024, 7, 15, 12, 0, 0);
  EXPECT_EQ(1, yearly->IsDue());
  // Month 8 and day 20 both reach their fields; what holds the trigger back is that 2024 has
  // already fired.
  At(2024, 8, 20, 12, 0, 0);
  EXPECT_EQ(0, yearly->IsDue());
  At(2025, 6, 15, 12, 0, 0);
  EXPECT_EQ(1, yearly->IsDue());

  auto monthly = Timed(CTriggerLoop::kMonthly, 1, 20, 6, 0, 0);
  At(2024, 3, 25, 0, 0, 0);
  monthly->InitTimed();
  EXPECT_EQ(3, monthly->GetLastFired());  // this month's firing time has passed
  At(2024, 4, 20, 5, 59, 59);
  EXPECT_EQ(0, monthly->IsDue());
  At(2024, 4, 20, 6, 0, 0);
  EXPECT_EQ(1, monthly->IsDue());
}

TEST_F(TriggerTest, InitialisationClampsFieldsAndOtherUnitsNeverFire) {
  // Negative fields are raised to 0, which makes the firing time 00:00:00. At 9:00 that has
  // passed, so day 10 is recorded as fired.
  auto t = Timed(CTriggerLoop::kDaily, -3, -1, -5, 0, -9);
  At(2024, 3, 10, 9, 0, 0);
  t->InitTimed();
  EXPECT_EQ(0, t->m_month);
  EXPECT_EQ(0, t->m_day);
  EXPECT_EQ(0, t->m_hour);
  EXPECT_EQ(0, t->m_second);
  EXPECT_EQ(10, t->GetLastFired());

  auto unknown = Timed(7, 1, 1, 0, 0, 0);
  auto cyclic = std::make_unique<CTriggerLoop>();  // packed 0: no unit
  unknown->InitTimed();
  cyclic->InitTimed();
  // Noon on three new days would satisfy a daily trigger with these fields, so the silence comes
  // from the unit.
  for (int day = 11; day < 14; ++day) {
    At(2024, 3, day, 12, 0, 0);
    EXPECT_EQ(0, unknown->IsDue());
    EXPECT_EQ(0, cyclic->IsDue());
  }
}

// --- Event triggers --------------------------------------------------------------

TEST_F(TriggerTest, WatchResolvesItsObject) {
  const std::int32_t level = data.AddNamed("Level", 1, 0);
  // The second argument is the kind of object: 1 is an integer read through `i`, 2 a float read
  // through `f`, 3 a text.
  data.AddNamed("Text", 3);
  std::vector<std::int32_t> watched;
  CTriggerEvent found;
  found.m_name = "Level";
  // A negative delay is raised to 0 by Watch.
  found.m_delay = -50;
  found.Watch(watched, data);
  EXPECT_EQ(level, found.GetDataId());
  EXPECT_EQ(0, found.m_delay);

  CTriggerEvent missing;
  missing.m_name = "Nope";
  missing.Watch(watched, data);
  EXPECT_EQ(-1, missing.GetDataId());
  // An id of -1 is how the periodic pass asks, naming no object. A trigger whose lookup failed
  // also holds -1, and must not take the two for a match.
  EXPECT_EQ(0, missing.Fires(-1, data));

  CTriggerEvent text;
  text.m_name = "Text";
  text.m_eventKind = CTriggerEvent::kValueChanged;
  text.Watch(watched, data);
  EXPECT_EQ(0, text.Fires(-1, data));  // a text object never fires
  // The text object is listed although it cannot fire; the name that was not found adds nothing.
  EXPECT_EQ((std::vector<std::int32_t>{level, data.names["Text"]}), watched);

  CTriggerEvent unwatched;  // not initialised: the once-a-second pass skips it
  unwatched.m_name = "Level";
  data.At(level).i = 1;
  EXPECT_EQ(0, unwatched.Fires(-1, data));
}

TEST_F(TriggerTest, BecomesTrueWithoutDelayFiresOnEveryRise) {
  const std::int32_t x = data.AddNamed("X", 1, 0);
  auto t = Event("X", CTriggerEvent::kBecomesTrue, 0);
  std::vector<std::int32_t> fired;
  // Watch saw 0, so the first 1 is a rise. The repeated 1 is no change, the 0 is a fall, and the
  // last 1 is a rise again.
  for (std::int32_t v : {1, 1, 0, 1}) fired.push_back(Change(*t, x, v));
  EXPECT_EQ((std::vector<std::int32_t>{1, 0, 0, 1}), fired);
  EXPECT_EQ(0, t->Fires(x + 1, data));  // an id it does not watch
}

TEST_F(TriggerTest, BecomesTrueWithDelayFiresOncePerRiseAfterTheDelay) {
  const std::int32_t x = data.AddNamed("X", 1, 0);
  auto t = Event("X", CTriggerEvent::kBecomesTrue, 2000);
  EXPECT_EQ(0, Change(*t, x, 1));  // armed
  clock.fake.Advance(1000);
  EXPECT_EQ(0, t->Fires(-1, data));
  // Brings the time since the rise to exactly 2000 ms, which is already enough.
  clock.fake.Advance(1000);
  EXPECT_EQ(1, t->Fires(-1, data));
  clock.fake.Advance(1000);
  EXPECT_EQ(0, t->Fires(-1, data));  // once per rise
  EXPECT_EQ(0, Change(*t, x, 0));
  EXPECT_EQ(0, Change(*t, x, 1));
  clock.fake.Advance(2500);
  // Going from 1 to 2 is no new rise, so the delay still counts from the earlier one: 2500 ms have
  // passed and the trigger fires on this change instead of waiting for a pass.
  EXPECT_EQ(1, Change(*t, x, 2));  // still true when the delay is over
  EXPECT_EQ(0, t->Fires(-1, data));

  // Released after the delay but before a pass noticed: fires at the release.
  EXPECT_EQ(0, Change(*t, x, 0));
  EXPECT_EQ(0, Change(*t, x, 1));
  clock.fake.Advance(2500);
  EXPECT_EQ(1, Change(*t, x, 0));
  // Released before the delay: never fires.
  EXPECT_EQ(0, Change(*t, x, 1));
  // 500 ms is short of the 2000, so the release disarms the trigger and the long wait that follows
  // brings nothing.
  clock.fake.Advance(500);
  EXPECT_EQ(0, Change(*t, x, 0));
  clock.fake.Advance(5000);
  EXPECT_EQ(0, t->Fires(-1, data));
}

TEST_F(TriggerTest, BecomesFalseMirrorsBecomesTrue) {
  // Starts at 1, so that the first 0 is a real fall.
  const std::int32_t x = data.AddNamed("X", 1, 1);
  auto t = Event("X", CTriggerEvent::kBecomesFalse, 0);
  std::vector<std::int32_t> fired;
  for (std::int32_t v : {0, 0, 1, 0}) fired.push_back(Change(*t, x, v));
  EXPECT_EQ((std::vector<std::int32_t>{1, 0, 0, 1}), fired);
}

TEST_F(TriggerTest, TrueAfterFalseNeedsToHaveSeenTheFall) {
  const std::int32_t x = data.AddNamed("X", 1, 0);
  // The 0 the object holds at the start does not count as a fall; only a change to 0 seen by the
  // trigger arms it.
  auto t = Event("X", CTriggerEvent::kTrueAfterFalse, 0);
  EXPECT_EQ(0, Change(*t, x, 1));  // first rise: no fall seen before
  EXPECT_EQ(0, Change(*t, x, 0));  // arms
  EXPECT_EQ(1, Change(*t, x, 1));
  EXPECT_EQ(0, Change(*t, x, 1));
  EXPECT_EQ(0, Change(*t, x, 2));  // no change of the truth value

  // For this kind the delay is the least time the value must have been false. It is measured at
  // the rise: 500 ms of 1000 is refused, 1500 ms is accepted.
  auto delayed = Event("X", CTriggerEvent::kTrueAfterFalse, 1000);
  EXPECT_EQ(0, Change(*delayed, x, 0));
  clock.fake.Advance(500);
  EXPECT_EQ(0, Change(*delayed, x, 1));  // false for too short a time
  EXPECT_EQ(0, Change(*delayed, x, 0));
  clock.fake.Advance(1500);
  EXPECT_EQ(1, Change(*delayed, x, 1));

  // The mirror case: the 1 found at the start is no rise, so the first fall does not fire, the
  // rise arms, and the second fall fires.
  auto falling = Event("X", CTriggerEvent::kFalseAfterTrue, 0);  // X is 1 now
  EXPECT_EQ(0, Change(*falling, x, 0));
  EXPECT_EQ(0, Change(*falling, x, 1));
  EXPECT_EQ(1, Change(*falling, x, 0));
}

TEST_F(TriggerTest, ValueChangedFiresOnEveryChange) {
  const std::int32_t f = data.AddNamed("F", 2, 0, 1.0f);
  auto t = Event("F", CTriggerEvent::kValueChanged, 0);
  auto set = [&](float v) {
    data.At(f).f = v;
    return t->Fires(f, data);
  };
  EXPECT_EQ(1, set(1.5f));
  EXPECT_EQ(0, set(1.5f));
  EXPECT_EQ(1, set(0.25f));
  EXPECT_EQ(1, t->Confirm(data));
  // A kind outside the known ones is refused by Confirm as well as by Fires, even though the value
  // does change to 9.
  t->m_eventKind = 5;
  EXPECT_EQ(0, t->Confirm(data));
  EXPECT_EQ(0, set(9.0f));
}

TEST_F(TriggerTest, DelayIsMeasuredAcrossATickWrap) {
  const std::int32_t x = data.AddNamed("X", 1, 0);
  // 1,024 ms before the 32-bit count wraps to 0. Unsigned subtraction still gives the elapsed
  // time: 0x400 - 0xFFFFFC00 is 0x800, or 2048. A signed or plain greater-than comparison of the
  // two readings would go wrong here.
  clock.fake.SetTick(0xFFFFFC00u);
  auto t = Event("X", CTriggerEvent::kBecomesTrue, 2000);
  EXPECT_EQ(0, Change(*t, x, 1));
  clock.fake.SetTick(0x100u);  // 1,280 ms later
  EXPECT_EQ(0, t->Fires(-1, data));
  clock.fake.SetTick(0x400u);  // 2,048 ms after the rise
  EXPECT_EQ(1, t->Fires(-1, data));
}

// --- Alarm triggers --------------------------------------------------------------

TEST_F(TriggerTest, AlarmTriggerAcceptsEventsOfItsObjectInItsState) {
  const std::int32_t level = data.AddInt(0);
  const std::int32_t other = data.AddInt(0);
  // Arguments are the event's id, its object, and 0 for raised or 1 for ended. Accepts looks the
  // event up by that id, so one that has left the queue is refused.
  data.PutAlarmEvent(10, level, 0);
  data.PutAlarmEvent(11, level, 1);
  data.PutAlarmEvent(12, other, 0);
  CTriggerAlarm t;
  t.m_dataId = level;
  t.m_state = CTriggerAlarm::kRaised;
  EXPECT_EQ(1, t.Accepts(10, level, data));
  EXPECT_EQ(0, t.Accepts(11, level, data));  // ended, not raised
  EXPECT_EQ(0, t.Accepts(12, other, data));  // another object
  EXPECT_EQ(0, t.Accepts(99, level, data));  // no longer in the queue
  t.m_state = CTriggerAlarm::kEnded;
  EXPECT_EQ(1, t.Accepts(11, level, data));
  t.m_state = 3;
  EXPECT_EQ(0, t.Accepts(10, level, data));
}

TEST_F(TriggerTest, GroupAlarmTriggerRemembersTheMember) {
  const std::int32_t a = data.AddInt(0);
  const std::int32_t b = data.AddInt(0);
  const std::int32_t outsider = data.AddInt(0);
  const std::int32_t group = data.AddGroup({a, b});
  data.PutAlarmEvent(1, b, 0);
  data.PutAlarmEvent(2, outsider, 0);
  CTriggerAlarm t;
  t.m_dataId = group;
  // With this flag m_dataId is taken as a group, and an event of any of its members is accepted.
  // The accepted member is kept for Confirm, which has no event to go by.
  t.m_groupFlag = CTriggerAlarm::kGroupMode;
  EXPECT_EQ(0, t.Accepts(2, outsider, data));
  EXPECT_EQ(1, t.Accepts(1, b, data));
  EXPECT_EQ(b, t.GetMember());

  // The confirmation tests the member, which must still be in the group.
  data.SetAlarm(b, 4);
  t.m_delay = 100;
  EXPECT_EQ(1, t.Confirm(data));
  // Replaces the member list without b. Its alarm is unchanged, so the refusal comes from the
  // membership alone.
  data.extra[group].members = {a};
  EXPECT_EQ(0, t.Confirm(data));
}

TEST_F(TriggerTest, AlarmConfirmationChecksTheStateAfterItsDelay) {
  const std::int32_t level = data.AddInt(0);
  // In these checks 4 and 2 count as being in alarm and 0 as not.
  data.SetAlarm(level, 4);
  CTriggerAlarm raised;
  raised.m_dataId = level;
  raised.m_state = CTriggerAlarm::kRaised;
  raised.m_delay = 500;
  EXPECT_EQ(1, raised.Confirm(data));  // still in alarm after 500 ms
  EXPECT_EQ(500u, clock.slept);

  // The alarm ends while the confirmation waits: the strategy does not run.
  clock.onSleep = [&] { data.SetAlarm(level, 0); };
  EXPECT_EQ(0, raised.Confirm(data));
  clock.onSleep = nullptr;

  CTriggerAlarm ended;
  ended.m_dataId = level;
  ended.m_state = CTriggerAlarm::kEnded;
  ended.m_delay = 200;
  EXPECT_EQ(1, ended.Confirm(data));
  data.SetAlarm(level, 2);
  EXPECT_EQ(0, ended.Confirm(data));

  clock.slept = 0;
  CTriggerAlarm noDelay;
  // No object was added under this id. Without a delay Confirm agrees at once and does not look at
  // the object.
  noDelay.m_dataId = 99;
  noDelay.m_delay = 0;
  EXPECT_EQ(1, noDelay.Confirm(data));
  CTriggerAlarm acked;
  acked.m_dataId = level;
  acked.m_state = CTriggerAlarm::kAcknowledged;
  EXPECT_EQ(1, acked.Confirm(data));
  EXPECT_EQ(0u, clock.slept);  // neither waits

  CTriggerAlarm unreadable;
  unreadable.m_dataId = data.AddInt(0);  // no alarm information
  EXPECT_EQ(0, unreadable.Confirm(data));
}

// --- Key triggers ----------------------------------------------------------------

class FakeRights final : public IStgyRightsCheck {
public:
  // A mask of 0 is open to everyone; otherwise one shared bit is enough. Mask 4 is refused for
  // groups 0 and accepted for groups 4.
  bool CheckRight(std::uint32_t mask) override { return mask == 0 || (mask & userGroups) != 0; }
  std::uint32_t userGroups = 0;
};

TEST_F(TriggerTest, KeyTriggersAcceptTheirKeyForUsersWithTheRight) {
  CTriggerLists lists;
  auto add = [&](std::int32_t code, std::uint32_t mask, std::int32_t number) {
    auto k = std::make_unique<CTriggerKey>();
    k->m_keyCode = code;
    k->m_rightMask = mask;
    k->m_number = number;
    // `all` owns the trigger, while `key` holds a raw pointer in search order. The pointer is
    // taken before the move, which leaves `k` empty.
    lists.key.push_back(k.get());
    lists.all.push_back(std::move(k));
  };
  // The modifier sits above the low 16 bits that hold the key: 2 * 65536 + 65 = 131137. The plain
  // key 65 is therefore a different code and finds trigger 3.
  const std::int32_t ctrlA = (2 << 16) | 65;
  add(ctrlA, 4, 1);
  add(ctrlA, 0, 2);
  add(65, 0, 3);
  FakeRights rights;
  ASSERT_NE(nullptr, lists.FindKeyTrigger(ctrlA, &rights));
  EXPECT_EQ(2, lists.FindKeyTrigger(ctrlA, &rights)->m_number);  // the first one needs group bit 4
  rights.userGroups = 4;
  // Both triggers would accept now; the one added first wins.
  EXPECT_EQ(1, lists.FindKeyTrigger(ctrlA, &rights)->m_number);
  EXPECT_EQ(3, lists.FindKeyTrigger(65, &rights)->m_number);
  EXPECT_EQ(nullptr, lists.FindKeyTrigger(66, &rights));
  // Without a rights check only the trigger open to everyone accepts.
  EXPECT_EQ(2, lists.FindKeyTrigger(ctrlA, nullptr)->m_number);
}

}  // namespace
