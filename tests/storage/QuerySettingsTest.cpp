// The query settings' defaults and mode rules, and the time filter.
#include <gtest/gtest.h>

#include "os/OleDateTime.h"
#include "storage/QuerySettings.h"
#include "storage/TimeRangeCursor.h"

namespace {

// Pins the rules a query takes from its settings: the defaults, what a flags value means for scan
// order, sorting, delivery side and deletion, and when the match count ends a query. The time
// range filter is tested on its own, with times at and just outside both ends.
TEST(QuerySettingsTest, ResetRestoresTheDefaultsButKeepsFilterAndCondition) {
  QuerySettings s;
  EXPECT_EQ(s.flags, 6);
  EXPECT_EQ(s.maxRecords, 1000000);
  CTimeRangeCursor filter(COleDateTime(2020, 1, 1, 0, 0, 0), COleDateTime(2020, 1, 2, 0, 0, 0), 0, 0, 0);
  s.flags = 9;
  s.maxRecords = 3;
  s.matchCount = 7;
  s.interval = 2.5f;
  s.noInterval = 1;
  s.filter = &filter;
  s.condition.Add(1);
  s.ResetDefaults();
  EXPECT_EQ(s.flags, 6);
  EXPECT_EQ(s.maxRecords, 1000000);
  EXPECT_EQ(s.matchCount, 0);
  EXPECT_EQ(s.interval, 0.0f);
  EXPECT_EQ(s.noInterval, 0);
  EXPECT_EQ(s.filter, &filter);
  EXPECT_EQ(s.condition.GetSize(), 1);
}

TEST(QuerySettingsTest, ModesDecideScanOrderSortingAndDeliverySide) {
  // 9 and 5 differ only in the delivery side, 6 and 10 only in sorting.
  const struct {
    std::uint16_t flags;
    bool newestFirst, sorts, atHead, deletes;
  } cases[] = {{6, false, false, true, false},  // unsorted: delivery side unused
               {9, true, true, false, false},
               {5, true, true, true, false},
               {10, false, true, true, false},
               {32, false, false, false, true}};
  for (const auto& c : cases) {
    QuerySettings s;
    s.flags = c.flags;
    EXPECT_EQ(s.ScansNewestFirst(), c.newestFirst) << c.flags;
    EXPECT_EQ(s.SortsPages(), c.sorts) << c.flags;
    EXPECT_EQ(s.DeliversAtHead(), c.atHead) << c.flags;
    EXPECT_EQ(s.DeletesInRange(), c.deletes) << c.flags;
  }
}

TEST(QuerySettingsTest, TheLimitIsReachedAtMaxRecords) {
  QuerySettings s;
  // With a limit of 2, one match leaves the query open and the second closes it: equal already
  // counts as reached.
  s.maxRecords = 2;
  s.matchCount = 1;
  EXPECT_FALSE(QueryLimitReached(s));
  s.matchCount = 2;
  EXPECT_TRUE(QueryLimitReached(s));
}

TEST(TimeRangeCursorTest, AcceptsTheRangeWithBothEndsAndWithMillisecondsWhenAsked) {
  const COleDateTime start(2020, 5, 1, 10, 0, 0);
  const COleDateTime end(2020, 5, 1, 10, 0, 10);
  // Both ends carry 500 ms, but without the flag they are ignored, so the start at 0 ms and the
  // end at 999 ms pass.
  CTimeRangeCursor plain(start, end, 500, 500, 0);
  EXPECT_EQ(plain.GetLastAccepted(), start);
  EXPECT_TRUE(plain.Accept(start, 0));
  EXPECT_TRUE(plain.Accept(end, 999));
  EXPECT_FALSE(plain.Accept(COleDateTime(2020, 5, 1, 9, 59, 59), 999));
  EXPECT_FALSE(plain.Accept(COleDateTime(2020, 5, 1, 10, 0, 11), 0));
  // The later time refused just before did not move the last accepted one.
  EXPECT_EQ(plain.GetLastAccepted(), end);

  CTimeRangeCursor withMs(start, end, 500, 250, CTimeRangeCursor::kWithMilliseconds);
  EXPECT_FALSE(withMs.Accept(start, 499));
  EXPECT_TRUE(withMs.Accept(start, 500));
  EXPECT_TRUE(withMs.Accept(end, 250));
  EXPECT_FALSE(withMs.Accept(end, 251));
  EXPECT_TRUE(withMs.AcceptRow(nullptr, 0));
}

}  // namespace
