/*
 * Checks the arithmetic on inclusive sector runs and the free-list operations built on it. Single
 * extents are counted, cut, walked and merged first; the list functions then allocate from a free
 * list, give runs back to it and take single sectors out. Allocation turns a byte count into
 * sectors, takes them from the end of the list and leaves the list unchanged when it cannot
 * satisfy the request. Empty and reversed extents count as zero sectors throughout.
 */
#include <gtest/gtest.h>

#include "storage/SectorExtent.h"

namespace {

using List = SectorExtentList;

// Both ends belong to the extent, so 3 to 9 holds 9 - 3 + 1 = 7 sectors. A reversed pair must give
// 0 and not wrap around as an unsigned difference would.
TEST(SectorExtent, CountsEmptyAndCorruptAsNothing) {
  EXPECT_EQ(SectorExtent().GetCount(), 0u);
  EXPECT_EQ(SectorExtent(5, SectorExtent::kNoSector).GetCount(), 0u);
  EXPECT_EQ(SectorExtent(9, 3).GetCount(), 0u);
  EXPECT_TRUE(SectorExtent(9, 3).IsCorrupt());
  EXPECT_EQ(SectorExtent(3, 9).GetCount(), 7u);
  EXPECT_EQ(SectorExtent(4, 4).GetCount(), 1u);
}

TEST(SectorExtent, TakeFromEndKeepsTheLowerPart) {
  SectorExtent e(0, 1023);
  EXPECT_EQ(e.TakeFromEnd(2), SectorExtent(1022, 1023));
  EXPECT_EQ(e, SectorExtent(0, 1021));
  // Asking for more than is left hands over the remainder and empties the extent; the caller has
  // to check how much it got.
  EXPECT_EQ(e.TakeFromEnd(2000), SectorExtent(0, 1021));
  EXPECT_TRUE(e.IsEmpty());
}

TEST(SectorExtent, NextSectorWalksEveryOneOnce) {
  SectorExtent e(7, 9);
  // kNoSector as the cursor means "not started"; it must be set again before another walk.
  std::uint32_t cursor = SectorExtent::kNoSector;
  std::vector<std::uint32_t> seen;
  while (e.NextSector(cursor)) seen.push_back(cursor);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{7, 8, 9}));
  cursor = SectorExtent::kNoSector;
  EXPECT_FALSE(SectorExtent(9, 7).NextSector(cursor));
  EXPECT_FALSE(SectorExtent().NextSector(cursor));
}

// Only a result of 0 changes the base extent. An overlap answers -1 just like an extent that lies
// before, so -1 alone does not prove that the two are disjoint.
TEST(SectorExtent, MergeAnswersTouchAfterOrOther) {
  struct Case {
    SectorExtent base, other;
    int result;
    SectorExtent after;
  };
  const Case cases[] = {
      {{10, 19}, {20, 29}, 0, {10, 29}},   // touches above
      {{10, 19}, {0, 9}, 0, {0, 19}},      // touches below
      {{10, 19}, {40, 49}, 1, {10, 19}},   // lies after
      {{10, 19}, {0, 5}, -1, {10, 19}},    // lies before
      {{10, 19}, {15, 25}, -1, {10, 19}},  // overlaps
  };
  for (const Case& c : cases) {
    SectorExtent e = c.base;
    EXPECT_EQ(e.Merge(c.other), c.result) << c.other.first;
    EXPECT_EQ(e, c.after) << c.other.first;
  }
}

// The count is bytes / 1008 + 1 in whole numbers: 1007 gives 1, 1008 gives 2, and 11088 = 11 *
// 1008 gives 12.
TEST(SectorExtent, SectorsForBytesTakesOneMoreForExactMultiples) {
  EXPECT_EQ(SectorsForBytes(0), 1u);
  EXPECT_EQ(SectorsForBytes(1000), 1u);
  EXPECT_EQ(SectorsForBytes(1007), 1u);
  EXPECT_EQ(SectorsForBytes(1008), 2u);
  EXPECT_EQ(SectorsForBytes(11088), 12u);
}

struct AllocationCase {
  const char* name;
  List freeBefore;
  std::uint64_t bytes;
  bool ok;
  List taken;
  List freeAfter;
};

class Allocation : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(Allocation, TakesTheHighestSectorsFirst) {
  const AllocationCase& c = GetParam();
  List freeList = c.freeBefore;
  // Starts with an old entry, so the comparison also shows that the output is replaced, even when
  // the allocation fails.
  List out{{77, 78}};
  EXPECT_EQ(AllocateFromList(freeList, c.bytes, out), c.ok);
  EXPECT_EQ(out, c.taken);
  EXPECT_EQ(freeList, c.freeAfter);
}

// In two_runs the 12 sectors are the whole run 20 to 29 plus 8 and 9 from the run below, listed in
// the order taken. In exactly_all, 9 * 1008 bytes need 10 sectors, which uses up the list. 30000
// bytes need 30 sectors, more than the 20 that are free.
INSTANTIATE_TEST_SUITE_P(
    Examples, Allocation,
    ::testing::Values(
        AllocationCase{"fresh_1000_bytes", {{0, 1023}}, 1000, true, {{1023, 1023}}, {{0, 1022}}},
        AllocationCase{"fresh_1008_bytes", {{0, 1023}}, 1008, true, {{1022, 1023}}, {{0, 1021}}},
        AllocationCase{"two_runs", {{0, 9}, {20, 29}}, 11088, true, {{20, 29}, {8, 9}}, {{0, 7}}},
        AllocationCase{"too_little", {{0, 9}}, 11088, false, {}, {{0, 9}}},
        AllocationCase{"too_little_keeps_order", {{0, 9}, {20, 29}}, 30000, false, {}, {{0, 9}, {20, 29}}},
        AllocationCase{"exactly_all", {{0, 9}}, 9 * 1008, true, {{0, 9}}, {}}),
    [](const ::testing::TestParamInfo<AllocationCase>& info) { return std::string(info.param.name); });

TEST(FreeIntoList, MergesWithTheFirstTouchingRunOrKeepsOrder) {
  struct Case {
    List freeBefore, freed, freeAfter;
  };
  const Case cases[] = {
      {{{0, 9}, {20, 29}}, {{10, 19}}, {{0, 19}, {20, 29}}},  // only the first neighbour absorbs
      {{{0, 9}, {20, 29}}, {{40, 49}}, {{0, 9}, {20, 29}, {40, 49}}},
      {{{20, 29}}, {{0, 9}}, {{0, 9}, {20, 29}}},
      {{{0, 9}, {40, 49}}, {{20, 29}}, {{0, 9}, {20, 29}, {40, 49}}},
      {{}, {{5, 6}, {7, 8}}, {{5, 8}}},
      // A corrupt, an empty and an already free extent never enter the list.
      {{{0, 9}}, {{30, 20}, {}, {5, 6}}, {{0, 9}}},
  };
  for (const Case& c : cases) {
    List freeList = c.freeBefore;
    List freed = c.freed;
    FreeIntoList(freeList, freed);
    EXPECT_EQ(freeList, c.freeAfter);
    // The freed list is emptied even when none of its extents were accepted, so the same runs
    // cannot be given back twice.
    EXPECT_TRUE(freed.empty());
  }
}

// Sector 2 lies inside the run and splits it; 3 and 100 are then ends and only shorten a run.
// Sector 2 is no longer listed the second time, hence false.
TEST(RemoveSectorFromList, SplitsShortensOrRemoves) {
  List list{{0, 100}};
  EXPECT_TRUE(RemoveSectorFromList(list, 2));
  EXPECT_EQ(list, (List{{0, 1}, {3, 100}}));
  EXPECT_TRUE(RemoveSectorFromList(list, 3));
  EXPECT_EQ(list, (List{{0, 1}, {4, 100}}));
  EXPECT_TRUE(RemoveSectorFromList(list, 100));
  EXPECT_EQ(list, (List{{0, 1}, {4, 99}}));
  EXPECT_FALSE(RemoveSectorFromList(list, 2));
  List single{{7, 7}};
  EXPECT_TRUE(RemoveSectorFromList(single, 7));
  EXPECT_TRUE(single.empty());
}

TEST(CountSectors, AddsOnlyWhatExtentsHold) {
  // 10 + 10 from the two proper runs, nothing from the reversed and the empty one.
  EXPECT_EQ(CountSectors({{0, 9}, {20, 29}, {40, 30}, {}}), 20u);
}

}  // namespace
