// A result list against a plain double-ended queue: the same values in the
// same order after any run of additions and removals at both ends, and
// positions outside the list refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "storage/QueryResult.h"

namespace {

void ExpectSame(const std::deque<std::int32_t>& model, const CQueryValueList& list) {
  ASSERT_EQ(static_cast<int>(model.size()), list.GetCount());
  ASSERT_EQ(model.empty(), list.IsEmpty());
  std::vector<COleVariant> walked(list.begin(), list.end());
  ASSERT_EQ(model.size(), walked.size());
  for (size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(COleVariant(model[i]), list.GetAt(static_cast<int>(i))) << i;
    ASSERT_EQ(COleVariant(model[i]), walked[i]) << i;
  }
  if (!model.empty()) {
    EXPECT_EQ(COleVariant(model.front()), list.GetHead());
    EXPECT_EQ(COleVariant(model.back()), list.GetTail());
  }
}

TEST(QueryValueList, FollowsADequeThroughAdditionsAndRemovalsAtBothEnds) {
  CQueryValueList list;
  std::deque<std::int32_t> model;
  std::uint32_t x = 12345;
  for (std::int32_t step = 0; step < 5000; ++step) {
    x = x * 1103515245u + 12345u;
    switch ((x >> 16) % 5) {
      case 0:
      case 1: list.AddTail(COleVariant(step)); model.push_back(step); break;
      case 2: list.AddHead(COleVariant(step)); model.push_front(step); break;
      case 3: list.RemoveHead(); if (!model.empty()) model.pop_front(); break;
      default: list.RemoveTail(); if (!model.empty()) model.pop_back(); break;
    }
    if (step % 97 == 0) ExpectSame(model, list);
  }
  ExpectSame(model, list);
  list.RemoveAll();
  model.clear();
  ExpectSame(model, list);
  // Emptied by removals, the list takes values at its head again.
  list.AddHead(COleVariant(std::int32_t{7}));
  list.RemoveTail();
  list.RemoveHead();
  list.AddHead(COleVariant(std::int32_t{8}));
  model.push_front(8);
  ExpectSame(model, list);
}

TEST(QueryValueList, PositionsOutsideTheListAreRefused) {
  CQueryValueList list;
  EXPECT_THROW(list.GetAt(0), std::out_of_range);
  list.AddTail(COleVariant(std::int32_t{1}));
  list.AddHead(COleVariant(std::int32_t{0}));
  EXPECT_NO_THROW(list.GetAt(1));
  EXPECT_THROW(list.GetAt(2), std::out_of_range);
  EXPECT_THROW(list.GetAt(-1), std::out_of_range);
  list.RemoveHead();
  EXPECT_EQ(COleVariant(std::int32_t{1}), list.GetAt(0));
  EXPECT_THROW(list.GetAt(1), std::out_of_range);
}

// Values of one kind are kept as plain numbers and read back as the
// variants they were added as; a value of another kind keeps every value.
TEST(QueryValueList, TypedValuesReadBackAsTheirVariantsWhateverFollows) {
  CQueryValueList list;
  std::vector<float> floats;
  for (int i = 0; i < 2500; ++i) floats.push_back(static_cast<float>(i) * 0.5f);
  list.AddTailFloats(floats.data(), 1500);
  list.AddTailFloat(floats[1500]);
  list.AddTail(COleVariant(floats[1501]));
  list.AddTailFloats(floats.data() + 1502, floats.size() - 1502);
  list.AddHeadFloat(-1.0f);
  ASSERT_EQ(list.GetCount(), 2501);
  EXPECT_EQ(list.GetAt(0), COleVariant(-1.0f));
  for (int i = 0; i < 2500; ++i) ASSERT_EQ(list.GetAt(i + 1), COleVariant(floats[static_cast<size_t>(i)])) << i;

  // An integer among the floats, an empty value and a text: all stay.
  list.AddTail(COleVariant(std::int32_t{7}));
  list.AddTail(COleVariant());
  list.AddTailFloat(2.5f);
  list.AddHead(COleVariant("t"));
  ASSERT_EQ(list.GetCount(), 2505);
  EXPECT_EQ(list.GetHead(), COleVariant("t"));
  EXPECT_EQ(list.GetAt(1), COleVariant(-1.0f));
  EXPECT_EQ(list.GetAt(2501), COleVariant(floats[2499]));
  EXPECT_EQ(list.GetAt(2502), COleVariant(std::int32_t{7}));
  EXPECT_TRUE(list.GetAt(2503).IsEmpty());
  EXPECT_EQ(list.GetTail(), COleVariant(2.5f));

  // Dates and integers, copied and walked.
  CQueryValueList dates;
  const double days[3] = {43952.0, 43952.5, 43953.25};
  dates.AddTailDates(days, 3);
  dates.AddHeadDate(43951.0);
  const CQueryValueList copy = dates;
  std::vector<COleVariant> walked(copy.begin(), copy.end());
  ASSERT_EQ(walked.size(), 4u);
  EXPECT_EQ(walked[0], COleVariant::FromDate(43951.0));
  EXPECT_EQ(walked[3], COleVariant::FromDate(43953.25));
  EXPECT_EQ(copy.begin()->GetType(), VT_DATE);
  CQueryValueList longs;
  const std::int32_t values[2] = {3, 4};
  longs.AddTailLongs(values, 2);
  longs.AddHeadLong(2);
  longs.RemoveTail();
  ASSERT_EQ(longs.GetCount(), 2);
  EXPECT_EQ(longs.GetAt(0), COleVariant(std::int32_t{2}));
  EXPECT_EQ(longs.GetAt(1), COleVariant(std::int32_t{3}));
  longs.RemoveAll();
  longs.AddTailFloat(1.0f);
  EXPECT_EQ(longs.GetHead(), COleVariant(1.0f));
}

// The plain-number readers walk from the head across blocks, stop at the
// count asked for, and refuse a list of another kind without calling.
TEST(QueryValueList, PlainNumberReadersVisitInOrderOnlyTheirKind) {
  CQueryValueList floats;
  for (int i = 0; i < 1500; ++i) floats.AddTailFloat(static_cast<float>(i));
  for (int i = 1; i <= 600; ++i) floats.AddHeadFloat(static_cast<float>(-i));
  std::vector<float> seen;
  ASSERT_TRUE(floats.ForEachFloat(2000, [&](float v) { seen.push_back(v); }));
  ASSERT_EQ(seen.size(), 2000u);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(COleVariant(seen[i]), floats.GetAt(static_cast<int>(i))) << i;
  int calls = 0;
  EXPECT_FALSE(floats.ForEachLong(10, [&](std::int32_t) { ++calls; }));
  EXPECT_FALSE(floats.HoldsDates());

  CQueryValueList longs;
  longs.AddTailLong(4);
  longs.AddTailLong(9);
  std::vector<std::int32_t> got;
  ASSERT_TRUE(longs.ForEachLong(10, [&](std::int32_t v) { got.push_back(v); }));
  EXPECT_EQ(got, (std::vector<std::int32_t>{4, 9}));
  // A text turns the list into variants: no plain numbers any more.
  longs.AddTail(COleVariant("t"));
  EXPECT_FALSE(longs.ForEachLong(10, [&](std::int32_t) { ++calls; }));
  EXPECT_EQ(calls, 0);

  CQueryValueList dates;
  EXPECT_FALSE(dates.HoldsDates());
  dates.AddTailDate(44000.5);
  EXPECT_TRUE(dates.HoldsDates());
}

}  // namespace
