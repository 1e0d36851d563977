// The data function: assignment, indirect copy, save, acknowledge, limits.
#include <gtest/gtest.h>

#include "script/StgyFuncData.h"
#include "script/StgyTestSupport.h"

namespace {

// Runs data functions built from their fields and compares both the result code and what reached
// the fake data centre.
class StgyFuncDataTest : public StrategyTest {
protected:
  // In a direct assignment m_value is the expression for the new value. With m_indirect set, the
  // same field holds the id of the target, and the id given here becomes the source.
  static std::unique_ptr<CStgyFuncData> Assigning(std::int32_t id, std::int32_t type, CByteArray value) {
    auto f = std::make_unique<CStgyFuncData>();
    f->m_dataId = id;
    f->m_dataType = type;
    f->m_assign = 1;
    f->m_value = std::move(value);
    return f;
  }
  ScriptResult Run(std::unique_ptr<CStgyFuncData>& f) { return Run(*f); }
  ScriptResult Run(CStgyFuncData& f) {
    std::int32_t flag = 0;
    const ScriptResult r = Exec(f, flag);
    // The flag must be 1 after every run, also after one that ends with an error, so a failing
    // function still reports itself as done.
    EXPECT_EQ(1, flag);
    return r;
  }
};

TEST_F(StgyFuncDataTest, DirectAssignmentByType) {
  const std::int32_t i = data.AddInt(0);
  const std::int32_t fl = data.AddFloat(0.0f);
  const std::int32_t s = data.AddString("");
  const std::int32_t e = data.AddEvent("");
  struct Case {
    float value;
    std::int32_t expected;
  } truncations[] = {{3.9f, 3}, {-3.9f, -3}, {0.5f, 0}};
  // Floats are cut toward zero for an integer object: -3.9 gives -3, where rounding down would
  // give -4.
  for (const Case& c : truncations) {
    auto f = Assigning(i, 1, ConstExpr(c.value));
    EXPECT_EQ(SCRIPT_OK, Run(f));
    EXPECT_EQ(c.expected, data.At(i).i);
  }
  // An empty expression counts as 1.0, so the object receives 1.
  auto empty = Assigning(i, 1, CByteArray());
  EXPECT_EQ(SCRIPT_OK, Run(empty));
  EXPECT_EQ(1, data.At(i).i);

  auto toFloat = Assigning(fl, 2, ConstExpr(2.25f));
  EXPECT_EQ(SCRIPT_OK, Run(toFloat));
  EXPECT_FLOAT_EQ(2.25f, data.At(fl).f);

  auto toText = Assigning(s, 3, TextExpr("hello"));
  EXPECT_EQ(SCRIPT_OK, Run(toText));
  EXPECT_EQ(CString("hello"), data.At(s).text);

  auto toEvent = Assigning(e, 4, TextExpr("alarm on"));
  EXPECT_EQ(SCRIPT_OK, Run(toEvent));
  EXPECT_EQ(CString("alarm on"), data.At(e).text);
}

TEST_F(StgyFuncDataTest, NegativeIdDoesNothing) {
  const std::int32_t i = data.AddInt(4);
  auto f = Assigning(-1, 1, ConstExpr(9.0f));
  // The save flag shows that the negative id skips the whole function and not just the assignment.
  // The result is still success, unlike for an unknown positive id, which answers 2.
  f->m_save = 1;
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_EQ(4, data.At(i).i);
  EXPECT_EQ(0, data.saves);
}

TEST_F(StgyFuncDataTest, FailedAssignmentEndsTheFunction) {
  const std::int32_t i = data.AddInt(0);
  // With alarm information present, acknowledging and setting limits could succeed, so their
  // absence below is due to the failed assignment alone.
  data.SetAlarm(i, 0);
  auto f = Assigning(i, 2, ConstExpr(1.0f));  // the object is no float: 1
  f->m_save = 1;
  f->m_acknowledge = 1;
  f->m_limitMask = 1;
  EXPECT_EQ(1u, Run(f));
  EXPECT_EQ(0, data.saves);
  EXPECT_EQ(0, data.acks);
  EXPECT_TRUE(data.limitSets.empty());

  auto badExpr = Assigning(i, 1, CByteArray(10));
  EXPECT_EQ(SCRIPT_BAD_BLOCK, Run(badExpr));
}

TEST_F(StgyFuncDataTest, SaveAndAcknowledge) {
  const std::int32_t i = data.AddInt(0);
  CStgyFuncData f;
  f.m_dataId = i;
  f.m_save = 1;
  f.m_acknowledge = 1;
  // Saving comes before acknowledging and is not undone when the acknowledge fails, hence one save
  // with result 5.
  EXPECT_EQ(5u, Run(f));  // saved, then no alarm information to acknowledge
  EXPECT_EQ(1, data.saves);
  data.SetAlarm(i, 0);
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_EQ(2, data.saves);
  EXPECT_EQ(1, data.acks);

  CStgyFuncData badId;
  badId.m_dataId = 50;
  badId.m_save = 1;
  EXPECT_EQ(2u, Run(badId));
}

TEST_F(StgyFuncDataTest, IndirectCopyByTypes) {
  const std::int32_t i = data.AddInt(7);
  const std::int32_t fl = data.AddFloat(-2.75f);
  const std::int32_t s = data.AddString("text");
  const std::int32_t ti = data.AddInt(0);
  const std::int32_t tf = data.AddFloat(0.0f);
  const std::int32_t ts = data.AddString("");
  // The type describes the source; the target's own type decides how the value is converted or
  // whether it is written at all.
  auto copy = [&](std::int32_t from, std::int32_t type, CByteArray block) {
    auto f = Assigning(from, type, std::move(block));
    f->m_indirect = 1;
    return Run(f);
  };
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, IdBlock(tf)));
  EXPECT_FLOAT_EQ(7.0f, data.At(tf).f);
  EXPECT_EQ(SCRIPT_OK, copy(fl, 2, IdBlock(ti)));
  // A float going into an integer is cut toward zero here too: -2.75 gives -2.
  EXPECT_EQ(-2, data.At(ti).i);
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, IdBlock(ts)));  // a text target gets nothing
  EXPECT_EQ(CString(""), data.At(ts).text);
  EXPECT_EQ(SCRIPT_OK, copy(s, 3, IdBlock(ts)));
  EXPECT_EQ(CString("text"), data.At(ts).text);
  EXPECT_EQ(1u, copy(s, 3, IdBlock(ti)));  // a text into an integer: wrong type
  // 400 is an acceptable id that no object has, so the data centre's code 2 comes back. The ids
  // refused below never get that far and answer 0.
  EXPECT_EQ(2u, copy(i, 1, IdBlock(400)));  // no such target

  // Refused targets: nothing happens, result 0.
  const int writes = data.writes;
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, IdBlock(40001)));
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, IdBlock(-1)));
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, IdBlock(-9)));
  // A block of the wrong length, too short or too long, is treated like a refused id.
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, CByteArray(3)));
  EXPECT_EQ(SCRIPT_OK, copy(i, 1, CByteArray(8)));
  EXPECT_EQ(writes, data.writes);
}

TEST_F(StgyFuncDataTest, IndirectEventCopyNeedsMoreThanSixteenCharacters) {
  const std::int32_t source = data.AddEvent("");
  const std::int32_t target = data.AddEvent("old");
  auto f = Assigning(source, 4, IdBlock(target));
  f->m_indirect = 1;
  // With 16 characters the copy is skipped, yet the run still succeeds; one character more is
  // enough for it to happen.
  data.At(source).text = "2024010112000000";  // 16 characters
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_EQ(CString("old"), data.At(target).text);
  data.At(source).text = "20240101120000000";  // 17
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_EQ(CString("20240101120000000"), data.At(target).text);
  EXPECT_EQ(0, data.lastStamp);  // the text carries its own stamp
}

TEST_F(StgyFuncDataTest, LimitsAreProcessedInTheirOrder) {
  const std::int32_t id = data.AddFloat(0.0f);
  data.SetAlarm(id, 0);
  CStgyFuncData f;
  f.m_dataId = id;
  // 127 sets all seven bits. Each slot gets its own value, 10 plus the slot number, so a limit
  // stored under a wrong selector would show.
  f.m_limitMask = 127;
  for (int slot = 0; slot < 7; ++slot) f.m_limits[static_cast<size_t>(slot)] = ConstExpr(10.0f + slot);
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_EQ((std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}), data.limitSets);
  // Bit 64 is slot 6 (the base, selector 4); bit 32 is slot 4 (selector 6).
  EXPECT_FLOAT_EQ(16.0f, data.At(id).limits[4]);
  EXPECT_FLOAT_EQ(14.0f, data.At(id).limits[6]);
  EXPECT_FLOAT_EQ(15.0f, data.At(id).limits[5]);

  data.limitSets.clear();
  // 96 is 64 + 32. The limits are set in the order of their selectors, 4 before 6, although the
  // bit for selector 4 is the larger one.
  f.m_limitMask = 96;
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_EQ((std::vector<std::int32_t>{4, 6}), data.limitSets);

  data.limitSets.clear();
  f.m_limitMask = 4;
  f.m_limits[2] = CByteArray();  // an empty expression sets 1.0
  EXPECT_EQ(SCRIPT_OK, Run(f));
  EXPECT_FLOAT_EQ(1.0f, data.At(id).limits[2]);

  CStgyFuncData noAlarm;
  noAlarm.m_dataId = data.AddInt(0);
  noAlarm.m_limitMask = 1;
  EXPECT_EQ(5u, Run(noAlarm));
}

TEST_F(StgyFuncDataTest, LimitsReadOutIntoTargets) {
  const std::int32_t id = data.AddFloat(0.0f);
  data.SetAlarm(id, 0);
  data.At(id).limits[2] = 7.8f;  // high
  data.At(id).limits[0] = -3.5f; // low-low
  const std::int32_t ti = data.AddInt(0);
  const std::int32_t tf = data.AddFloat(0.0f);
  const std::int32_t ts = data.AddString("");
  CStgyFuncData f;
  f.m_dataId = id;
  f.m_limitMask = 1 | 2 | 4;
  // Mode 1 turns a limit around: the slot's block names a target object, and the current limit is
  // copied into it instead of being set.
  f.m_limitModes = {1, 1, 1, 0, 0, 0, 0};
  f.m_limits[0] = IdBlock(ti);
  // Skipping this slot does not end the work: slot 2 after it is still copied.
  f.m_limits[1] = IdBlock(ts);  // a text target is skipped
  f.m_limits[2] = IdBlock(tf);
  EXPECT_EQ(SCRIPT_OK, Run(f));
  // The integer target gets the limit cut toward zero, -3.5 to -3, while the float target keeps
  // 7.8.
  EXPECT_EQ(-3, data.At(ti).i);
  EXPECT_FLOAT_EQ(7.8f, data.At(tf).f);
  EXPECT_EQ(CString(""), data.At(ts).text);
  EXPECT_TRUE(data.limitSets.empty());

  // Refused or unknown targets are skipped.
  f.m_limits[0] = IdBlock(40001);
  // No object has the id 300, yet the run succeeds. The indirect copy differs here: it answers 2
  // for an unknown target.
  f.m_limits[1] = IdBlock(300);
  f.m_limits[2] = CByteArray(2);
  EXPECT_EQ(SCRIPT_OK, Run(f));
}

}  // namespace
