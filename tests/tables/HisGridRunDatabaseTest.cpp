// Storage blocks of the history table over the real run database: the
// storage container started as at a run start, a data group written record
// by record, and the table's queries through the run database's table
// source.
#include <gtest/gtest.h>

#include "tables/HisGridTestSupport.h"
#include "tables/StoredTankFixture.h"
#include "tables/TableTestSupport.h"

namespace {

using hisrec::Cell;
using histest::LoadHisTable;
using histest::RegularTable;

class HisGridRunDatabaseTest : public tabletest::StoredTankTest {
protected:
  // lastMinutes: the block's range is the last so many minutes, else all.
  void Load(int rows, int columns, std::vector<std::int32_t> statistics, std::vector<std::string> fields,
            std::int32_t lastMinutes = 0) {
    ASSERT_TRUE(LoadHisTable(grid, RegularTable(rows, columns, 20, 40, 0, 0, [&](int r, int c, Cell& cell) {
                               cell.mode = 4;
                               cell.blockId = (r == 0 && c == 0) ? 1 : -1;
                               if (r == 0 && c == 0)
                                 cell.source = "Tank", cell.recordsDown = 1, cell.statistics = statistics,
                                 cell.fields = fields, cell.minutes = lastMinutes,
                                 cell.rangeMode = lastMinutes > 0 ? 1 : 0;
                             })));
    grid.SetData(&data);
    grid.SetHistoryServices(HisQueryServices{&tables, &source});
    grid.Update(nullptr, 0);
  }
  std::string Text(int r, int c) { return grid.GetCell(r, c)->GetText().str(); }

  FakeTableData data;
  CHisGrid grid;
};

TEST_F(HisGridRunDatabaseTest, StatisticsOfStoredRecords) {
  for (int i = 1; i <= 3; ++i) Write(10 * i, 10.0f * static_cast<float>(i));
  Load(1, 6, {0, 1, 2, 3, 4, 5}, {"level", "level", "level", "level", "level", "level"});
  const char* expected[] = {"60", "20", "30", "10", "10", "30"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(0, c), expected[c]) << "mode " << c;
}

// The night summer time ends in Berlin (2020-10-25, 01:00 UTC): a record
// of level 1 every 10 s from 02:40 summer time to 02:10 standard time. The
// page that runs from the first pass of 02:xx into the second seems, read
// as local times, to end before it starts. At 03:20 standard time the last
// hour, from 02:20, holds the 120 records from 02:40 to 02:59 summer time.
TEST_F(HisGridRunDatabaseTest, TheLastHourAfterTheAutumnChangeCountsEveryRecordOfIt) {
  ScopedTimeZone berlin(kTzBerlin);
  constexpr std::int32_t kAt0240SummerTime = 1603586400;  // 00:40 UTC
  for (int i = 0; i <= 180; ++i) Write(kAt0240SummerTime - kStart + 10 * i, 1.0f);
  clock.SetNow(kAt0240SummerTime + 6000);  // 02:20 UTC
  Load(1, 1, {0}, {"level"}, 60);
  EXPECT_EQ(Text(0, 0), "120");
}

TEST_F(HisGridRunDatabaseTest, RawWindowPagesThroughStoredRecords) {
  for (int i = 0; i < 40; ++i) Write(10 * i, static_cast<float>(i));
  Load(2, 2, {7}, {"level", "VEXO_Time"});
  CHisGridCell* master = grid.GetCell(0, 0);
  ASSERT_EQ(master->rows.size(), 18u);
  EXPECT_EQ(Text(1, 0), "1");
  for (int i = 0; i < 16; ++i) master->ScrollRows(grid, 1);
  EXPECT_EQ(master->rowOffset, 9);
  EXPECT_EQ(master->rows.size(), 18u);
  EXPECT_EQ(Text(0, 0), "16");
  EXPECT_EQ(Text(1, 0), "17");
  EXPECT_EQ(Text(0, 1), "2021-06-01 00:02:40");
  for (int i = 0; i < 30; ++i) master->ScrollRows(grid, 1);
  EXPECT_EQ(Text(0, 0), "38");
  EXPECT_EQ(Text(1, 0), "39");
  for (int i = 0; i < 60; ++i) master->ScrollRows(grid, -1);
  EXPECT_EQ(master->rowOffset, 0);
  EXPECT_EQ(Text(0, 0), "0");
}

}  // namespace
