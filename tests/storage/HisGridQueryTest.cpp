// The history table cell's queries: field list, column map, the page query
// beyond the held rows with its limits, the whole-range load and the row
// callbacks.
#include "storage/HisGridQuery.h"

#include "HisQueryFakes.h"
#include "os/Encoding.h"
#include "storage/HisQueryValue.h"

namespace {

using hisq::Dt;
using hisq::FakeDataSource;
using hisq::FakeRecord;
using hisq::FakeTableSource;

// Checks CHisGridQuery against 200 in-memory records, where record i lies i minutes after
// 2021-01-01 and has the temperature i. QueryGridRows replaces the held rows with a load over the
// configured range. QueryPage and QueryHistoryRows fetch beyond the first or last held row, so
// their tests fill cell.rows beforehand. As the temperature is the record number, a gap or a
// duplicate where old and new rows meet shows up in the values.
COleDateTime RecordTime(int i) { return Dt(2021, 1, 1) + COleDateTimeSpan(0, 0, i, 0); }

class HisGridQueryTest : public hisq::HisQueryClockTest {
protected:
  void SetUp() override {
    // This override hides the base version, so the time zone and the clock are fixed only through
    // this call; the inherited TearDown undoes both.
    HisQueryClockTest::SetUp();
    const std::int32_t temp = data.Add("Temp", 2);
    const std::int32_t label = data.Add("Label", 3);
    // The member order, Temp then Label, sets the field order of the query. The columns below name
    // them the other way round and in different case, so values have to be found by name.
    data.Add("Group1", -1, CString(), {temp, label});
    data.Add("Plain", 1);
    cell.services.tables = &tables;
    cell.services.data = &data;
    cell.tableName = " Group1 ";
    cell.columns.Add(kHisTimeField);
    cell.columns.Add("label");
    cell.columns.Add("TEMP");
    cell.firstRow = 2;
    // The row limit follows from this span: 9 times 10 rows is the 90 that the tests below expect.
    cell.lastRow = 11;  // spans 10 rows
    auto& records = tables.AddTable("Group1", {"VEXO_TimeMS", "Temp", "Label"}).records;
    for (int i = 0; i < 200; ++i) {
      FakeRecord r;
      r.time = RecordTime(i);
      r.values["VEXO_TimeMS"] = COleVariant(static_cast<std::int32_t>(i % 1000));
      r.values["Temp"] = COleVariant(static_cast<float>(i));
      CString text;
      text.Format("L%d", i);
      r.values["Label"] = COleVariant(text);
      records.push_back(r);
    }
  }

  // Held rows for records first..first+count-1 (time, label, temp).
  void HoldRecords(int first, int count) {
    cell.rows.clear();
    for (int i = first; i < first + count; ++i) {
      CString text;
      text.Format("L%d", i);
      cell.rows.push_back({COleVariant(RecordTime(i)), COleVariant(text), COleVariant(static_cast<float>(i))});
    }
  }

  float Temp(size_t r) const { return cell.rows.at(r).at(2).GetFloat(); }

  FakeDataSource data;
  FakeTableSource tables;
  CHisGridQuery cell;
};

// A group adds its members after the two time fields and a plain object adds nothing. The alarm
// table has a fixed list of its own, recognised without regard to case and without an object of
// that name in the data source.
TEST_F(HisGridQueryTest, FieldListsOfGroupsAndOfTheAlarmTable) {
  cell.QueryGridRows(2, 0, 11, 2);
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].table, "Group1");
  EXPECT_EQ(tables.calls[0].fields, (std::vector<CString>{"VEXO_Time", "VEXO_TimeMS", "Temp", "Label"}));

  cell.tableName = "Plain";  // not a group: no members
  cell.QueryGridRows(2, 0, 11, 2);
  EXPECT_EQ(tables.calls.back().fields, (std::vector<CString>{"VEXO_Time", "VEXO_TimeMS"}));

  cell.tableName = "vexo_alarm";
  cell.QueryGridRows(2, 0, 11, 2);
  EXPECT_EQ(tables.calls.back().fields,
            (std::vector<CString>{"VEXO_Time", "VEXO_TimeMS", "TIMES", "TIMESMS", "TIMEE", "TIMEMS", "TIMEA",
                                  "TIMEAMS", "ID", "TYPE", "VALUE", "LIMITVALUE", "STANDVALUE", "ALMNAME",
                                  "INFO"}));
}

TEST_F(HisGridQueryTest, GridRowsListRecordsThroughTheColumnMap) {
  cell.columns.Add(HisSequenceCaption());
  cell.columns.Add(" Unknown ");
  cell.columns.Add(" VEXO_TimeMS ");
  cell.range.rangeMode = 3;  // no objects named: the whole range
  cell.scrollPosition = 5;
  cell.rowOffset = 7;
  // A leftover of an earlier load. It must be dropped, or 91 rows would be held and row 0 would
  // not be record 0.
  cell.rows.push_back({COleVariant("old")});
  cell.QueryGridRows(2, 0, 11, 5);
  EXPECT_EQ(cell.firstRow, 2);
  EXPECT_EQ(cell.lastColumn, 5);
  EXPECT_EQ(cell.scrollPosition, 0);
  EXPECT_EQ(cell.rowOffset, 0);
  const hisq::QueryCall& call = tables.calls.at(0);
  EXPECT_EQ(call.settings.maxRecords, 90);
  EXPECT_EQ(call.settings.flags, 6);
  EXPECT_NE(call.settings.noInterval, 0);
  EXPECT_EQ(call.start, Dt(1971, 1, 1));
  EXPECT_EQ(call.end, Dt(3000, 1, 1));
  ASSERT_EQ(cell.rows.size(), 90u);
  for (size_t r = 0; r < 3; ++r) {
    const auto& row = cell.rows[r];
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[0], COleVariant(RecordTime(static_cast<int>(r))));
    CString label;
    label.Format("L%d", static_cast<int>(r));
    EXPECT_EQ(row[1], COleVariant(label));  // member names without regard to case
    EXPECT_EQ(row[2].GetFloat(), static_cast<float>(r));
    CString number;
    number.Format("%d", static_cast<int>(r));
    EXPECT_EQ(row[3], COleVariant(number));                             // the sequence
    EXPECT_EQ(row[4], COleVariant(RecordTime(static_cast<int>(r))));  // unknown: the time
    EXPECT_EQ(row[5].GetLong(), static_cast<std::int32_t>(r));         // trimmed, the milliseconds
  }
}

TEST_F(HisGridQueryTest, AlarmColumnsShowTheirOwnFields) {
  // The table has three columns besides the time. The fake returns empty lists for the remaining
  // alarm fields, and the row must still be built from those that have values.
  auto& alarms = tables.AddTable("VEXO_ALARM", {"VEXO_TimeMS", "TYPE", "ALMNAME"}).records;
  FakeRecord r;
  r.time = RecordTime(3);
  r.values["TYPE"] = COleVariant(static_cast<std::int32_t>(4));
  r.values["ALMNAME"] = COleVariant("Tank");
  alarms.push_back(r);
  cell.tableName = "VEXO_ALARM";
  cell.columns.RemoveAll();
  cell.columns.Add("VEXO_Time");
  cell.columns.Add("Type");
  cell.columns.Add("AlmName");
  cell.QueryGridRows(0, 0, 9, 2);
  ASSERT_EQ(cell.rows.size(), 1u);
  EXPECT_EQ(cell.rows[0][0], COleVariant(RecordTime(3)));
  EXPECT_EQ(cell.rows[0][1].GetLong(), 4);
  EXPECT_EQ(cell.rows[0][2], COleVariant("Tank"));
}

// The first statistics mode decides. With 7 the limit is 90 and time order 1 turns the query to
// newest first, flags 9. With 0 or 3 the limit is 1000000, and with 0 even time order 1 keeps
// flags 6.
TEST_F(HisGridQueryTest, WholeRangeOrderAndLimitFollowTheStatisticsMode) {
  const struct {
    std::int32_t order, statistics;
    std::uint16_t flags;
    std::int32_t limit;
  } cases[] = {{0, 7, 6, 90}, {1, 7, 9, 90}, {1, 0, 6, 1000000}, {0, 3, 6, 1000000}, {2, 7, 6, 90}};
  for (const auto& c : cases) {
    tables.calls.clear();
    cell.timeOrder = c.order;
    cell.statisticsModes = {c.statistics, 0, 0};
    cell.QueryGridRows(2, 0, 11, 2);
    ASSERT_EQ(tables.calls.size(), 1u);
    EXPECT_EQ(tables.calls[0].settings.flags, c.flags) << c.order << "/" << c.statistics;
    EXPECT_EQ(tables.calls[0].settings.maxRecords, c.limit) << c.order << "/" << c.statistics;
  }
  // Statistics are folded by the table's cell; the listing keeps no rows.
  EXPECT_EQ(cell.rows.size(), 90u);
  cell.statisticsModes = {1};
  cell.QueryGridRows(2, 0, 11, 2);
  EXPECT_TRUE(cell.rows.empty());
}

TEST_F(HisGridQueryTest, ForwardPageRefetchesTheBoundaryRowsAndKeepsNinePages) {
  // 15 held rows, the last 3 sharing one time.
  HoldRecords(0, 15);
  cell.rows[12][0] = COleVariant(RecordTime(14));
  cell.rows[13][0] = COleVariant(RecordTime(14));
  // For a known name AddTable returns the existing table, so the 200 records are still there and
  // the query sees the two times changed below.
  auto& records = tables.AddTable("Group1", {"VEXO_TimeMS", "Temp", "Label"}).records;
  records[12].time = RecordTime(14);
  records[13].time = RecordTime(14);
  cell.scrollDirection = 1;
  cell.condition.Add(3);
  CQueryResult result;
  // The start bound is inclusive and would deliver the rows at the last held time twice. The three
  // rows with that time are therefore taken out, 15 - 3 = 12, and fetched again. The limit grows
  // by equalLastCount to 50 + 2 = 52, which is 3 old and 49 new records. Appending them is left to
  // the caller.
  ASSERT_EQ(cell.QueryPage(cell.tableName, result), 1);
  EXPECT_EQ(cell.rows.size(), 12u);
  EXPECT_EQ(cell.equalLastCount, 2);
  EXPECT_EQ(cell.equalFirstCount, 0);
  EXPECT_EQ(cell.lastTime, RecordTime(14));
  const hisq::QueryCall& call = tables.calls.at(0);
  EXPECT_EQ(call.start, RecordTime(14));
  EXPECT_EQ(call.end, Dt(3000, 1, 1));
  EXPECT_EQ(call.settings.maxRecords, 52);
  EXPECT_EQ(call.settings.flags, 6);
  EXPECT_EQ(call.settings.condition, cell.condition);
  EXPECT_EQ(result[0].GetCount(), 52);
}

TEST_F(HisGridQueryTest, HistoryRowsAppendForwardAndCutTheFront) {
  HoldRecords(0, 88);
  cell.scrollDirection = 1;
  cell.rowOffset = 0;
  cell.QueryHistoryRows();
  // Row 87 was fetched again with 49 new records: 137 rows, cut to 90.
  EXPECT_EQ(tables.calls.at(0).start, RecordTime(87));
  EXPECT_EQ(tables.calls.at(0).settings.maxRecords, 50);
  ASSERT_EQ(cell.rows.size(), 90u);
  // The offset grows by the rows cut from the front: 137 - 90 = 47.
  EXPECT_EQ(cell.rowOffset, 47);
  EXPECT_EQ(Temp(0), 47.0f);
  EXPECT_EQ(Temp(89), 136.0f);
  for (size_t r = 1; r < cell.rows.size(); ++r) EXPECT_EQ(Temp(r), Temp(r - 1) + 1.0f) << r;
}

TEST_F(HisGridQueryTest, HistoryRowsInsertBackwardAndCutTheEnd) {
  HoldRecords(100, 90);
  cell.scrollDirection = 0;
  cell.rowOffset = 100;
  cell.QueryHistoryRows();
  const hisq::QueryCall& call = tables.calls.at(0);
  EXPECT_EQ(call.end, RecordTime(100));
  // Newest first is needed because of the limit: in ascending order the 50 records would be 0 to
  // 49, not the ones next to the held rows. The descending result must then be turned round before
  // it goes in front.
  EXPECT_EQ(call.settings.flags, 9);
  EXPECT_EQ(call.settings.maxRecords, 50);
  // Records 51..100 in front, ascending; the window keeps 90 rows.
  ASSERT_EQ(cell.rows.size(), 90u);
  EXPECT_EQ(Temp(0), 51.0f);
  EXPECT_EQ(Temp(89), 140.0f);
  for (size_t r = 1; r < cell.rows.size(); ++r) EXPECT_EQ(Temp(r), Temp(r - 1) + 1.0f) << r;
  // Record 100 was fetched again, so 49 of the 50 rows are new in front: 100 - 49 = 51.
  EXPECT_EQ(cell.rowOffset, 51);
}

TEST_F(HisGridQueryTest, NewestFirstPagesContinueTheOrder) {
  // Held rows newest first: forward goes to older records.
  cell.timeOrder = 1;
  cell.rows.clear();
  for (int i = 120; i > 110; --i) cell.rows.push_back({COleVariant(RecordTime(i)), COleVariant(), COleVariant()});
  cell.scrollDirection = 1;
  cell.QueryHistoryRows();
  EXPECT_EQ(tables.calls.at(0).end, RecordTime(111));
  EXPECT_EQ(tables.calls.at(0).settings.flags, 9);
  cell.scrollDirection = 0;
  // Backward now means newer records, so the query starts at the time of the top row and runs
  // oldest first, which keeps the limited result next to the held rows.
  cell.QueryHistoryRows();
  EXPECT_EQ(tables.calls.at(1).start, cell.firstTime);
  EXPECT_EQ(tables.calls.at(1).settings.flags, 6);
}

// The page query sets its own condition, order and limit. The grid load that follows must start
// from fresh settings, or it would be filtered and sorted like the page.
TEST_F(HisGridQueryTest, APageConditionDoesNotReachTheNextQuery) {
  HoldRecords(0, 3);
  cell.condition.Add(7);
  cell.timeOrder = 1;
  cell.QueryHistoryRows();
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].settings.condition.GetSize(), 1);
  cell.condition.RemoveAll();
  cell.timeOrder = 0;
  cell.QueryGridRows(2, 0, 11, 2);
  ASSERT_EQ(tables.calls.size(), 2u);
  EXPECT_TRUE(tables.calls[1].settings.condition.IsEmpty());
  EXPECT_EQ(tables.calls[1].settings.flags, 6);
  EXPECT_EQ(tables.calls[1].settings.maxRecords, 90);
}

TEST_F(HisGridQueryTest, PageQueryRefusesWithoutTimeColumnRowsOrTable) {
  CQueryResult result;
  EXPECT_EQ(cell.QueryPage(cell.tableName, result), 0);  // no rows
  HoldRecords(0, 3);
  // This name is compared exactly, while member columns are found without regard to case. Each
  // cause of refusal is undone before the next one is set, so a single cause is tested at a time.
  cell.columns.SetAt(0, "vexo_time");  // not exactly "VEXO_Time"
  EXPECT_EQ(cell.QueryPage(cell.tableName, result), 0);
  cell.columns.SetAt(0, "VEXO_Time");
  cell.sourceKind = 1;
  EXPECT_EQ(cell.QueryPage(cell.tableName, result), 0);
  cell.sourceKind = 0;
  EXPECT_EQ(cell.QueryPage("   ", result), 0);
  EXPECT_TRUE(tables.calls.empty());
  // The refusals come before the boundary rows are taken out, so nothing is lost.
  EXPECT_EQ(cell.rows.size(), 3u);
  cell.storageMode = 2;
  cell.QueryHistoryRows();
  EXPECT_TRUE(tables.calls.empty());
  EXPECT_EQ(cell.rows.size(), 3u);
}

TEST_F(HisGridQueryTest, AFailedPageQueryGivesTheTakenRowsBack) {
  HoldRecords(0, 5);
  // Rows 3 and 4 now share a time, so the forward page takes out both. Their temperatures still
  // differ and show that they come back in the old order after the exception.
  cell.rows[3][0] = COleVariant(RecordTime(4));
  tables.throwOnCall = 1;
  cell.scrollDirection = 1;
  EXPECT_THROW(cell.QueryHistoryRows(), std::runtime_error);
  ASSERT_EQ(cell.rows.size(), 5u);
  EXPECT_EQ(Temp(3), 3.0f);
  EXPECT_EQ(Temp(4), 4.0f);
  // The log was not emptied, so the backward query is call 2.
  tables.throwOnCall = 2;
  cell.scrollDirection = 0;
  EXPECT_THROW(cell.QueryHistoryRows(), std::runtime_error);
  ASSERT_EQ(cell.rows.size(), 5u);
  EXPECT_EQ(Temp(0), 0.0f);
}

TEST_F(HisGridQueryTest, AnUnknownRangeModeQueriesFromTheZeroDate) {
  // Without a time field the whole range would be used and the unknown mode would go unnoticed.
  cell.range.timeFieldName = "VEXO_Time";
  cell.range.rangeMode = 4;
  cell.QueryGridRows(2, 0, 11, 2);
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].start, COleDateTime());
  EXPECT_EQ(tables.calls[0].end, COleDateTime());
  EXPECT_TRUE(cell.rows.empty());
}

TEST_F(HisGridQueryTest, RowCallbacksSeeEveryRecordAndTheFinalCount) {
  // Receives one call per record, then a closing call with the negative number of records visited.
  // 200 records give 0 to 199 and then -200; answering false at record 2 ends the walk, and the
  // closing call is -3.
  struct CountingCell : CHisGridQuery {
    bool AddQueryRow(std::int32_t record, const COleVariant* row, std::int32_t count, COleVariant* w1,
                     COleVariant* w2) override {
      seen.push_back(record);
      EXPECT_EQ(count, 3);
      EXPECT_NE(w1, nullptr);
      EXPECT_NE(w2, nullptr);
      if (record >= 0) last = row[2];
      return record < stopAfter;
    }
    std::vector<std::int32_t> seen;
    COleVariant last;
    std::int32_t stopAfter = 1000;
  } counting;
  counting.services = cell.services;
  counting.tableName = "Group1";
  counting.columns = cell.columns;
  // Mode 0 raises the limit to 1000000; with 90 the callback could not see the 200 records.
  counting.statisticsModes = {0};
  counting.range.timeFieldName = "VEXO_Time";
  counting.range.rangeMode = 4;  // unknown: the zero range, no records
  counting.QueryGridRows(0, 0, 0, 2);
  // An empty result does not even cause the closing call.
  EXPECT_TRUE(counting.seen.empty());
  counting.range.rangeMode = 0;
  counting.QueryGridRows(0, 0, 0, 2);
  ASSERT_EQ(counting.seen.size(), 201u);
  EXPECT_EQ(counting.seen.back(), -200);
  EXPECT_EQ(counting.last.GetFloat(), 199.0f);
  counting.seen.clear();
  counting.stopAfter = 2;
  counting.QueryGridRows(0, 0, 0, 2);
  EXPECT_EQ(counting.seen, (std::vector<std::int32_t>{0, 1, 2, -3}));
}

}  // namespace
