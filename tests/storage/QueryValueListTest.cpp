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

}  // namespace
