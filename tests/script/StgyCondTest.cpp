// The data-object and expression conditions.
#include <gtest/gtest.h>

#include "script/StgyCond.h"
#include "script/StgyTestSupport.h"

namespace {

// Builds conditions that have just one test switched on; a test that needs both sets the other
// flag itself.
class StgyCondTest : public StrategyTest {
protected:
  // The selector names the relation of the object's value to the reference: 0 is below, 1 is equal
  // and 2 is above.
  static std::unique_ptr<CStgyConnData> ValueCondition(std::int32_t id, std::int32_t type, CByteArray compare,
                                                       std::int32_t selector) {
    auto c = std::make_unique<CStgyConnData>();
    c->m_dataId = id;
    c->m_dataType = type;
    c->m_compare = std::move(compare);
    c->m_selector = selector;
    c->m_valueTest = 1;
    return c;
  }
  static std::unique_ptr<CStgyConnData> AlarmCondition(std::int32_t id, std::int32_t kind) {
    auto c = std::make_unique<CStgyConnData>();
    c->m_dataId = id;
    c->m_dataType = 1;
    c->m_alarmTest = 1;
    c->m_alarmKind = kind;
    return c;
  }
};

// An empty reference counts as 1.0, so the integer 1 equals it and 5 is above it. With the unknown
// type 7 the stored 5 is not used: against a reference of 5 the outcome is below, not equal.
TEST_F(StgyCondTest, NumericValueClassesAgainstTheReference) {
  const std::int32_t i5 = data.AddInt(5);
  const std::int32_t f = data.AddFloat(2.5f);
  const std::int32_t i1 = data.AddInt(1);
  struct Case {
    std::int32_t id, type;
    CByteArray compare;
    std::int32_t selector;
    bool holds;
  } cases[] = {
      {i5, 1, ConstExpr(5.0f), 1, true},   {i5, 1, ConstExpr(5.0f), 2, false}, {i5, 1, ConstExpr(5.0f), 0, false},
      {i5, 1, ConstExpr(6.0f), 0, true},   {i5, 1, ConstExpr(4.5f), 2, true},  {f, 2, ConstExpr(2.0f), 2, true},
      {f, 2, ConstExpr(2.5f), 1, true},    {f, 2, FloatObjExpr(f), 1, true},   {i1, 1, CByteArray(), 1, true},
      {i5, 1, CByteArray(), 2, true},      {i5, 7, ConstExpr(5.0f), 0, true},  {i5, 7, ConstExpr(5.0f), 1, false},
  };
  // Each row gets a new condition, so nothing remembered from one row can affect the next.
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " type " << c.type << " selector " << c.selector);
    auto cond = ValueCondition(c.id, c.type, c.compare, c.selector);
    EXPECT_EQ(c.holds, Holds(cond));
  }
}

TEST_F(StgyCondTest, TextsCompareWithoutRegardToCase) {
  const std::int32_t s = data.AddString("abc");
  auto equal = ValueCondition(s, 3, TextExpr("ABC"), 1);
  EXPECT_TRUE(Holds(equal));
  auto after = ValueCondition(s, 3, TextExpr("ABB"), 2);
  EXPECT_TRUE(Holds(after));
  auto before = ValueCondition(s, 3, TextExpr("abd"), 0);
  EXPECT_TRUE(Holds(before));
  auto empty = ValueCondition(s, 3, CByteArray(), 2);  // an empty reference is the empty text
  EXPECT_TRUE(Holds(empty));
}

TEST_F(StgyCondTest, EventConditionHoldsOncePerChangeAndNeverFirst) {
  // An event text starts with a 17-digit time stamp, followed by the message.
  const std::int32_t e = data.AddEvent("20240101000000000one");
  auto cond = ValueCondition(e, 4, CByteArray(), 1);
  // The first evaluation only remembers the event, as there is nothing yet to compare it with. The
  // second sees the same event and does not hold either.
  EXPECT_FALSE(Holds(cond));
  EXPECT_FALSE(Holds(cond));
  data.SetEvent(e, "20240101000001000two");
  EXPECT_TRUE(Holds(cond));
  EXPECT_FALSE(Holds(cond));
  data.SetEvent(e, "20240101000002000three");
  EXPECT_TRUE(Holds(cond));
}

TEST_F(StgyCondTest, AlwaysTrueRules) {
  CStgyConnData none;  // data id -1
  EXPECT_TRUE(Holds(none));
  const std::int32_t i = data.AddInt(0);
  CStgyConnData noTest;
  noTest.m_dataId = i;
  // The object has no alarm information, so reading its alarms would answer 5. The condition holds
  // without that read, because the alarm test flag is off.
  noTest.m_alarmKind = 4;  // no test flag but a kind: holds
  EXPECT_TRUE(Holds(noTest));
  noTest.m_alarmKind = 0;  // no test at all: does not hold
  EXPECT_FALSE(Holds(noTest));
  noTest.m_thirdTest = 1;  // the third flag only keeps rule 1 from holding
  noTest.m_alarmKind = 4;
  EXPECT_FALSE(Holds(noTest));
}

TEST_F(StgyCondTest, AlarmBitKinds) {
  const std::int32_t id = data.AddInt(0);
  struct Case {
    std::int32_t kind;
    std::int32_t bits;
    bool holds;
  } cases[] = {
      {4, 0, false}, {4, 2, true},   {5, 8, true},   {5, 4, false},  {6, 4, true},  {7, 2, true},  {8, 1, true},
      {8, 2, false}, {16, 16, true}, {16, 32, false}, {32, 32, true}, {9, 63, false}, {0, 63, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " bits " << c.bits);
    data.SetAlarm(id, c.bits);
    auto cond = AlarmCondition(id, c.kind);
    EXPECT_EQ(c.holds, Holds(cond));
  }
}

TEST_F(StgyCondTest, AlarmCountClearAndAcknowledgeKinds) {
  const std::int32_t id = data.AddInt(0);
  // Gives the object alarm information with no bit set; without it the alarm read would fail with
  // 5.
  data.SetAlarm(id, 0);

  // Kind 1 needs an active alarm and an alarm count that differs from the one last seen, so a
  // second alarm counts even if the first never cleared.
  auto counted = AlarmCondition(id, 1);
  EXPECT_FALSE(Holds(counted));  // no alarm
  data.SetAlarm(id, 4);
  data.extra[id].alarmCount = 1;
  EXPECT_TRUE(Holds(counted));
  EXPECT_FALSE(Holds(counted));  // same alarm count
  data.extra[id].alarmCount = 2;
  EXPECT_TRUE(Holds(counted));

  // Kind 2 must first see the object in alarm; it then holds once when the bits are back to 0.
  auto cleared = AlarmCondition(id, 2);
  EXPECT_FALSE(Holds(cleared));  // in alarm
  data.SetAlarm(id, 0);
  EXPECT_TRUE(Holds(cleared));   // just cleared
  EXPECT_FALSE(Holds(cleared));  // not again
  EXPECT_EQ(0, cleared->GetLastSeen());

  // Kind 3 holds once when the value falls from 1 back to 0, not when it rises. It needs no active
  // alarm, since the bits are 0 here. The first 0 does not count, because no 1 came before it.
  auto acked = AlarmCondition(id, 3);
  data.extra[id].acked = 0;
  EXPECT_FALSE(Holds(acked));
  data.extra[id].acked = 1;
  EXPECT_FALSE(Holds(acked));
  data.extra[id].acked = 0;
  EXPECT_TRUE(Holds(acked));
  EXPECT_FALSE(Holds(acked));
}

// The condition holds if either test does. The three steps have only the alarm test true, then
// neither, then only the value test (11 is above 10).
TEST_F(StgyCondTest, ValueTestAndAlarmTestAreAlternatives) {
  const std::int32_t id = data.AddInt(3);
  data.SetAlarm(id, 4);
  auto cond = ValueCondition(id, 1, ConstExpr(10.0f), 2);  // 3 is not above 10
  cond->m_alarmTest = 1;
  cond->m_alarmKind = 6;
  EXPECT_TRUE(Holds(cond));  // the alarm test holds
  data.SetAlarm(id, 0);
  EXPECT_FALSE(Holds(cond));
  data.At(id).i = 11;
  EXPECT_TRUE(Holds(cond));  // the value test holds
}

// The result code of the failing step comes back unchanged: 2 for an unknown id, 1 for a wrong
// type, 5 for missing alarm information, and the engine's own code for a reference that is no
// valid block.
TEST_F(StgyCondTest, ErrorsOfReadsAndExpressionsAreAnswered) {
  const std::int32_t id = data.AddInt(1);
  std::int32_t flag = 9;
  auto badId = ValueCondition(77, 1, ConstExpr(1.0f), 1);
  EXPECT_EQ(2u, Eval(badId, flag));
  auto wrongType = ValueCondition(id, 2, ConstExpr(1.0f), 1);
  EXPECT_EQ(1u, Eval(wrongType, flag));
  auto noAlarm = AlarmCondition(id, 4);
  EXPECT_EQ(5u, Eval(noAlarm, flag));
  CByteArray tenBytes(10);
  auto badExpr = ValueCondition(id, 1, tenBytes, 1);
  EXPECT_EQ(SCRIPT_BAD_BLOCK, Eval(badExpr, flag));
  auto badEvent = ValueCondition(id, 4, CByteArray(), 1);
  EXPECT_EQ(1u, Eval(badEvent, flag));
}

TEST_F(StgyCondTest, ExpressionConditionModes) {
  struct Case {
    std::int32_t mode;
    float value;
    bool holds;
  } cases[] = {
      {0, 1.0f, true},  {0, 0.0f, false}, {0, -0.5f, false}, {0, -1.5f, true}, {0, 0.99f, false},
      {1, 0.0f, true},  {1, 2.0f, false}, {1, -0.5f, true},  {4, 1.0f, false}, {-1, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
    CStgyConnIF cond;
    cond.m_mode = c.mode;
    cond.m_expression = ConstExpr(c.value);
    EXPECT_EQ(c.holds, Holds(cond));
  }
  CStgyConnIF empty;  // an empty expression counts as 1.0
  EXPECT_TRUE(Holds(empty));
}

TEST_F(StgyCondTest, ExpressionEdgesHoldOncePerEdge) {
  const std::int32_t x = data.AddInt(0);
  // Each condition keeps its own last state, so both can follow the same object without disturbing
  // each other.
  CStgyConnIF rising;
  rising.m_mode = CStgyConnIF::kRising;
  rising.m_expression = IntObjExpr(x);
  CStgyConnIF falling;
  falling.m_mode = CStgyConnIF::kFalling;
  falling.m_expression = IntObjExpr(x);

  // Only changes between zero and nonzero are edges, so the step from 1 to 5 is none. The leading
  // 1 is no rising edge, because no earlier state is known.
  const std::vector<std::int32_t> values = {1, 0, 1, 1, 5, 0, 0, 1};
  // The first evaluation never holds; then each edge holds once.
  const std::vector<bool> rises = {false, false, true, false, false, false, false, true};
  const std::vector<bool> falls = {false, true, false, false, false, true, false, false};
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    data.At(x).i = values[i];
    EXPECT_EQ(rises[i], Holds(rising));
    EXPECT_EQ(falls[i], Holds(falling));
  }
}

TEST_F(StgyCondTest, ExpressionErrorLeavesTheFlag) {
  CStgyConnIF cond;
  cond.m_expression = FloatExpr(Code().ReadInt(55));  // a bad id inside the expression
  // The start value is neither 0 nor 1, so an error path that wrote a result would show.
  std::int32_t flag = 7;
  EXPECT_EQ(2u, Eval(cond, flag));
  EXPECT_EQ(7, flag);
}

}  // namespace
