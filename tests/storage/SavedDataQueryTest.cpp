// The stored-data browser's queries: the whole range, one page with the
// trimming of boundary duplicates, and the full load into the row buffer.
#include "storage/SavedDataQuery.h"

#include "HisQueryFakes.h"
#include "os/Encoding.h"
#include "storage/HisQueryValue.h"

namespace {

using hisq::Dt;
using hisq::FakeRecord;
using hisq::FakeTableSource;

// Gives the four format slots distinct texts, so a check on one of them shows which slot was
// copied: slot 2 of "VEXO_Time" reads "VEXO_Time-f2".
SaveDataColumn Column(const CString& name, std::int16_t kind = 0) {
  SaveDataColumn c;
  c.name = name;
  c.kind = kind;
  for (int i = 0; i < 4; ++i) c.formats[i].Format("%s-f%d", name.c_str(), i);
  return c;
}

// Wires the browser to an in-memory table source. The browser holds only a pointer to tables, so
// tables is declared first and outlives it. The defaults give three columns (sequence, time,
// value) and an empty Group1; a test that needs data calls AddRecords before it queries.
class SavedDataQueryTest : public hisq::HisQueryClockTest {
protected:
  void SetUp() override {
    HisQueryClockTest::SetUp();
    browser.services.tables = &tables;
    // The blanks are deliberate: the query has to reach the source as "Group1".
    browser.tableName = " Group1 ";
    browser.range.timeFieldName = "VEXO_Time";
    browser.columns = {Column(HisSequenceCaption()), Column("VEXO_Time", 10), Column("Value")};
    browser.configuredTimeName = "VEXO_Time";
    // LoadRows counts a page as gridRows - 1 rows, so 5 gives pages of 4 and a window of nine
    // pages, or 36 rows.
    browser.gridRows = 5;
    tables.AddTable("Group1", {"Value"});
  }

  // count records one minute apart from 2021-01-01 00:00, Value = index.
  void AddRecords(int count, const COleDateTime& first = Dt(2021, 1, 1)) {
    auto& records = tables.AddTable("Group1", {"Value"}).records;
    // Adding the table again hands back the list it already has, so without the clear a second
    // call would append to the old records.
    records.clear();
    for (int i = 0; i < count; ++i) {
      FakeRecord r;
      r.time = first + COleDateTimeSpan(0, 0, i, 0);
      // Value equals the record's index, so a cell or a list entry tells which record it came
      // from.
      r.values["Value"] = COleVariant(static_cast<std::int32_t>(i));
      records.push_back(r);
    }
  }

  FakeTableSource tables;
  CSavedDataQuery browser;
};

// Neither the sequence column nor the column without a name is a stored field, so both must be
// missing from the requested fields. The result then holds one list per requested field, which
// puts Value at index 1 although it is column 2.
TEST_F(SavedDataQueryTest, QueryAllQueriesTheNamedFieldsOfTheWholeRange) {
  browser.columns.push_back(Column(""));
  browser.condition.Add(0x55);
  browser.conditionList.items.push_back("c1");
  AddRecords(3);
  CQueryResult result;
  ASSERT_EQ(browser.QueryAll(result), 1);
  ASSERT_EQ(tables.calls.size(), 1u);
  const hisq::QueryCall& call = tables.calls[0];
  EXPECT_EQ(call.table, "Group1");
  EXPECT_EQ(call.fields, (std::vector<CString>{"VEXO_Time", "Value"}));
  EXPECT_EQ(call.start, Dt(1971, 1, 1));
  EXPECT_EQ(call.end, Dt(3000, 1, 1));
  EXPECT_EQ(call.settings.flags, 6);
  EXPECT_EQ(call.settings.noInterval, 1);
  EXPECT_EQ(call.settings.maxRecords, 1000000);
  EXPECT_TRUE(call.settings.condition.IsEmpty());  // the condition is for pages
  EXPECT_EQ(call.conditions, (std::vector<CString>{"c1"}));
  ASSERT_EQ(result.GetSize(), 2);
  EXPECT_EQ(result[1].GetCount(), 3);
}

// Each refusal is set up alone, with the previous setting put back first, so a 0 can only come
// from the setting under test. The empty call list shows that the refusal comes before the source
// is asked.
TEST_F(SavedDataQueryTest, QueryAllRefusesWithoutRangeTableOrName) {
  CQueryResult result;
  browser.range.rangeMode = 7;
  EXPECT_EQ(browser.QueryAll(result), 0);
  browser.range.rangeMode = 0;
  browser.sourceKind = 1;
  EXPECT_EQ(browser.QueryAll(result), 0);
  browser.sourceKind = 0;
  // A name of blanks only is trimmed to nothing and counts as no name.
  browser.tableName = "   ";
  EXPECT_EQ(browser.QueryAll(result), 0);
  EXPECT_TRUE(tables.calls.empty());
  // Only the sequence column: the query runs with no fields and asks nothing.
  browser.tableName = "Group1";
  browser.columns = {Column(HisSequenceCaption())};
  EXPECT_EQ(browser.QueryAll(result), 1);
  EXPECT_TRUE(tables.calls.empty());
  EXPECT_EQ(result.GetSize(), 0);
}

// The page starts at the last buffered time itself, not after it, because further records may
// share that time. Rows already in the buffer therefore come back, and equalLastCount tells how
// many to drop from the head.
TEST_F(SavedDataQueryTest, NextPageStartsAtTheLastTimeAndDropsItsDuplicates) {
  // Records 0..9; records 3 and 4 share a time with the buffer's last row.
  AddRecords(10);
  auto& records = tables.AddTable("Group1", {"Value"}).records;
  records[3].time = records[2].time;
  records[4].time = records[2].time;
  // With an empty buffer the range would be computed afresh and the end of 00:07 set below would
  // be lost.
  browser.rows.resize(3);  // the range was computed for the first window
  browser.rangeStart = Dt(1971, 1, 1);
  browser.rangeEnd = Dt(2021, 1, 1, 0, 7, 0);
  browser.lastTime = records[2].time;
  browser.equalLastCount = 2;
  browser.pageCommand = 7;
  browser.pageDirection = 1;
  browser.pageRows = 6;
  browser.rowTotal = 3;
  browser.condition.Add(1);
  browser.condition.Add(2);

  CQueryResult result;
  ASSERT_EQ(browser.QueryPage(result), 1);
  const hisq::QueryCall& call = tables.calls.at(0);
  EXPECT_EQ(call.start, records[2].time);
  EXPECT_EQ(call.end, Dt(2021, 1, 1, 0, 7, 0));  // never beyond the range end
  EXPECT_EQ(call.settings.flags, 6);
  EXPECT_EQ(call.settings.maxRecords, 6);
  EXPECT_EQ(call.settings.noInterval, 1);
  // Unlike QueryAll, a page query passes the browser's condition on.
  EXPECT_EQ(call.settings.condition, browser.condition);
  // Found: records 2,3,4 (same time), 5, 6, 7; the first two are dropped.
  EXPECT_EQ(browser.pageRows, 4);
  ASSERT_EQ(result[1].GetCount(), 4);
  EXPECT_EQ(result[1].GetHead().GetLong(), 4);
  EXPECT_EQ(result[1].GetTail().GetLong(), 7);
  // The time list is trimmed together with the value list; entries at the same position must keep
  // belonging to one record.
  EXPECT_EQ(result[0].GetCount(), 4);
  // The total is the first window's count of the range; a page adds nothing.
  EXPECT_EQ(browser.rowTotal, 3);
}

// Mirror of the forward page: the window ends at firstTime inclusive, and equalFirstCount entries
// are dropped from the tail, where the rows already buffered come back.
TEST_F(SavedDataQueryTest, PreviousPageEndsAtTheFirstTimeAndDoesNotCount) {
  AddRecords(10);
  browser.rows.resize(3);
  browser.rangeStart = Dt(1971, 1, 1);
  browser.rangeEnd = Dt(3000, 1, 1);
  browser.firstTime = Dt(2021, 1, 1, 0, 6, 0);
  browser.equalFirstCount = 1;
  browser.pageCommand = 5;
  browser.pageDirection = 0;
  browser.pageRows = 4;
  browser.rowTotal = 20;
  CQueryResult result;
  ASSERT_EQ(browser.QueryPage(result), 1);
  const hisq::QueryCall& call = tables.calls.at(0);
  EXPECT_EQ(call.start, Dt(1971, 1, 1));
  EXPECT_EQ(call.end, Dt(2021, 1, 1, 0, 6, 0));
  EXPECT_EQ(call.settings.flags, 5);
  // The newest four up to the first time, ascending: 3,4,5,6; one dropped at the tail.
  ASSERT_EQ(result[1].GetCount(), 3);
  EXPECT_EQ(result[1].GetHead().GetLong(), 3);
  EXPECT_EQ(result[1].GetTail().GetLong(), 5);
  EXPECT_EQ(browser.pageRows, 3);
  EXPECT_EQ(browser.rowTotal, 20);
}

// Commands 7 and 8 continue from lastTime, 5 and 6 from firstTime; 0 and 3 use the whole range.
// Whether that time bounds the start or the end depends on command and order together. With
// command 0 the order changes the flags from 6 to 9, while command 3 keeps 6 even with order 1.
// The table has no records here, and a page that finds nothing still returns 1.
TEST_F(SavedDataQueryTest, PageWindowsAndModesByCommandAndOrder) {
  const struct {
    std::int32_t command, order;
    std::uint16_t flags;
    bool startAtEdge, endAtEdge;
  } cases[] = {
      {7, 0, 6, true, false}, {8, 1, 9, false, true}, {6, 0, 5, false, true},
      {5, 1, 10, true, false}, {0, 1, 9, false, false}, {0, 0, 6, false, false}, {3, 1, 6, false, false},
  };
  for (const auto& c : cases) {
    // Cleared so that calls.at(0) below is the call of this case.
    tables.calls.clear();
    // The empty buffer makes QueryPage compute the full range again for each case.
    browser.rows.clear();
    browser.pageCommand = c.command;
    browser.order = c.order;
    browser.firstTime = Dt(2021, 1, 1, 0, 1, 0);
    browser.lastTime = Dt(2021, 1, 1, 0, 2, 0);
    CQueryResult result;
    ASSERT_EQ(browser.QueryPage(result), 1);
    const hisq::QueryCall& call = tables.calls.at(0);
    EXPECT_EQ(call.settings.flags, c.flags) << c.command << "/" << c.order;
    const COleDateTime edge = (c.command == 7 || c.command == 8) ? browser.lastTime : browser.firstTime;
    EXPECT_EQ(call.start, c.startAtEdge ? edge : Dt(1971, 1, 1)) << c.command << "/" << c.order;
    EXPECT_EQ(call.end, c.endAtEdge ? edge : Dt(3000, 1, 1)) << c.command << "/" << c.order;
  }
}

TEST_F(SavedDataQueryTest, PageSettingsDoNotReachTheNextQuery) {
  // Each query has settings of its own: the page's condition, limit and mode
  // are gone in the whole-range query that follows, also after a failed page.
  AddRecords(4);
  browser.condition.Add(9);
  browser.pageCommand = 7;
  browser.order = 1;
  browser.pageRows = 2;
  // Makes the first call throw. The source records that call too, so the whole-range query is
  // found at calls.at(1).
  tables.throwOnCall = 1;
  CQueryResult page;
  EXPECT_THROW(browser.QueryPage(page), std::runtime_error);
  CQueryResult all;
  ASSERT_EQ(browser.QueryAll(all), 1);
  const hisq::QueryCall& call = tables.calls.at(1);
  EXPECT_EQ(call.settings.flags, 6);
  EXPECT_EQ(call.settings.maxRecords, 1000000);
  EXPECT_TRUE(call.settings.condition.IsEmpty());
  EXPECT_EQ(call.settings.filter, nullptr);
  EXPECT_EQ(all[1].GetCount(), 4);
}

// The range ends one second before the current time: at 13:00:00 the end is 12:59:59. Buffered
// rows freeze it, so that pages fetched later belong to the same range as the rows on display;
// emptying the buffer lets the range follow the clock again.
TEST_F(SavedDataQueryTest, ComputeRangeKeepsTheRangeWhileRowsAreBuffered) {
  browser.range.rangeMode = 1;
  browser.range.minutes = 10;
  ASSERT_EQ(browser.ComputeRange(), 1);
  EXPECT_EQ(hisq::Show(browser.rangeStart), "2021-06-16 11:50:00");
  browser.rows.resize(1);
  SetNow(2021, 6, 16, 13, 0, 0);
  ASSERT_EQ(browser.ComputeRange(), 1);
  EXPECT_EQ(hisq::Show(browser.rangeEnd), "2021-06-16 11:59:59");
  browser.rows.clear();
  ASSERT_EQ(browser.ComputeRange(), 1);
  EXPECT_EQ(hisq::Show(browser.rangeEnd), "2021-06-16 12:59:59");
  // The buffer is empty at this point, so the mode is really evaluated. QueryPage gives up with 0
  // as well, before it asks the source.
  browser.range.rangeMode = 9;
  EXPECT_EQ(browser.ComputeRange(), 0);
  CQueryResult result;
  EXPECT_EQ(browser.QueryPage(result), 0);
  EXPECT_TRUE(tables.calls.empty());
}

// The window starts four pages before the reference: 100 - 4 * 4 = 84. It holds nine pages, 9 * 4
// = 36 rows, so records 84 to 119 are buffered.
TEST_F(SavedDataQueryTest, LoadRowsBuffersNinePagesAroundTheReferenceNumber) {
  AddRecords(200);
  browser.positionMode = 0;
  browser.referenceNumber = 100;
  browser.LoadRows();
  EXPECT_EQ(browser.rowTotal, 200);
  EXPECT_EQ(browser.firstNumber, 84);
  ASSERT_EQ(browser.rows.size(), 36u);
  for (int r = 0; r < 36; ++r) {
    const SaveDataRow& row = browser.rows[static_cast<size_t>(r)];
    // The index is the row's place in the buffer, not its record number.
    EXPECT_EQ(row.index, r);
    EXPECT_EQ(row.state, 0);
    EXPECT_EQ(row.cells[0].GetLong(), 84 + r + 1) << r;  // 1 + the record number
    EXPECT_EQ(row.cells[2].GetLong(), 84 + r) << r;
  }
  EXPECT_EQ(browser.timeColumnKind, 10);
  EXPECT_EQ(browser.timeTexts[2], "VEXO_Time-f2");
  // The first and last values come from the whole range, records 0 and 199, not from the 36
  // buffered rows.
  EXPECT_EQ(browser.firstValue, COleVariant(Dt(2021, 1, 1)));
  EXPECT_EQ(browser.lastValue, COleVariant(Dt(2021, 1, 1) + COleDateTimeSpan(0, 0, 199, 0)));
}

// The start is clamped after the four pages are subtracted. Reference 10 gives 10 - 16 = -6, so 0;
// reference 500 gives 484, cut to the last record, 199, which leaves one row. With 50 records and
// reference 30 the start is 14 and exactly 36 rows remain. A grid of 3 has pages of 2 rows, so
// nine pages are 18.
TEST_F(SavedDataQueryTest, LoadRowsClampsTheReferenceAndThePageCount) {
  const struct {
    int records, reference, grid, first;
    size_t buffered;
  } cases[] = {{200, 10, 5, 0, 36}, {200, 500, 5, 199, 1}, {50, 30, 5, 14, 36}, {20, 100, 2, 19, 1},
               {20, 0, 3, 0, 18}};
  for (const auto& c : cases) {
    AddRecords(c.records);
    // Starts each case with an empty buffer, so no rows of the previous case can be counted.
    browser.rows.clear();
    browser.gridRows = c.grid;
    browser.referenceNumber = c.reference;
    browser.LoadRows();
    EXPECT_EQ(browser.firstNumber, c.first) << c.reference;
    EXPECT_EQ(browser.rows.size(), c.buffered) << c.reference;
  }
}

TEST_F(SavedDataQueryTest, LoadRowsPlacesTheWindowByReferenceTime) {
  AddRecords(100);
  browser.positionMode = 1;
  browser.referenceTime = COleVariant(Dt(2021, 1, 1, 0, 50, 0));  // record 50
  browser.LoadRows();
  // The first later record is 51: f = 52 - 16.
  EXPECT_EQ(browser.firstNumber, 36);
  // Newest first: the first record not later than the reference is record 0.
  browser.order = 1;
  // The search runs over the records in ascending time, before the rows are sorted. Record 0
  // already meets the condition, and 1 - 16 is clamped to 0.
  browser.LoadRows();
  EXPECT_EQ(browser.firstNumber, 0);
  // No such record, and no time column: record 0.
  browser.order = 0;
  browser.referenceTime = COleVariant(Dt(2030, 1, 1));
  browser.LoadRows();
  EXPECT_EQ(browser.firstNumber, 0);
}

// The source delivers ascending records; the descending order comes from the sort over the
// buffered rows.
TEST_F(SavedDataQueryTest, LoadRowsSortsByTheConfiguredTimeColumn) {
  AddRecords(5);
  browser.order = 1;
  browser.LoadRows();
  ASSERT_EQ(browser.rows.size(), 5u);
  // Newest first; the cells move with their rows, the row index stays.
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(browser.rows[static_cast<size_t>(r)].cells[2].GetLong(), 4 - r);
    EXPECT_EQ(browser.rows[static_cast<size_t>(r)].index, r);
  }
}

// Only rowTotal - firstNumber rows count as records, here 13 - 10 = 3. Minutes 3, 1, 2 become 1,
// 2, 3, and the fourth row keeps its 0 although it is the smallest.
TEST_F(SavedDataQueryTest, SortRowsSortsOnlyTheRecordsOfTheBrowse) {
  std::vector<SaveDataRow> rows(4);
  const int minutes[] = {3, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    rows[static_cast<size_t>(i)].cells = {COleVariant(Dt(2021, 1, 1, 0, minutes[i], 0)),
                                          COleVariant(static_cast<std::int32_t>(minutes[i]))};
  }
  browser.rowTotal = 13;
  browser.firstNumber = 10;  // three records of the browse in the buffer
  browser.SortRows(rows, 0, true);
  EXPECT_EQ(rows[0].cells[1].GetLong(), 1);
  EXPECT_EQ(rows[1].cells[1].GetLong(), 2);
  EXPECT_EQ(rows[2].cells[1].GetLong(), 3);
  EXPECT_EQ(rows[3].cells[1].GetLong(), 0);
  // Now 13 records would remain but the buffer has four rows, so the sort is limited to those
  // four: 3, 2, 1, 0.
  browser.firstNumber = 0;
  browser.SortRows(rows, 0, false);
  EXPECT_EQ(rows[0].cells[1].GetLong(), 3);
  EXPECT_EQ(rows[3].cells[1].GetLong(), 0);
}

TEST_F(SavedDataQueryTest, LoadRowsShowsAlarmKindTextsInTheAlarmTable) {
  auto& alarm = tables.AddTable("VEXO_ALARM", {"Type"}).records;
  // One value for each path: an integer with a text, an integer without one, a float that is
  // matched like an integer, and a string that is left as it is.
  const COleVariant kinds[] = {COleVariant(static_cast<std::int32_t>(256)), COleVariant(static_cast<std::int32_t>(3)),
                               COleVariant(4.0f), COleVariant("text")};
  for (int i = 0; i < 4; ++i) {
    FakeRecord r;
    r.time = Dt(2021, 1, 1, 0, i, 0);
    r.values["Type"] = kinds[i];
    alarm.push_back(r);
  }
  // The lower-case name must still be recognised as the alarm table.
  browser.tableName = "vexo_alarm";
  tables.AddTable("vexo_alarm", {"Type"}).records = alarm;
  browser.columns = {Column("VEXO_Time", 10), Column("Type")};
  browser.LoadRows();
  ASSERT_EQ(browser.rows.size(), 4u);
  EXPECT_EQ(browser.rows[0].cells[1], COleVariant(GbkFromUtf8("开关量报警")));
  // A number without a text shows an empty string, not the number.
  EXPECT_EQ(browser.rows[1].cells[1], COleVariant(CString()));
  EXPECT_EQ(browser.rows[2].cells[1], COleVariant(GbkFromUtf8("上限报警")));
  EXPECT_EQ(browser.rows[3].cells[1], COleVariant("text"));
  // The kind column loses its second format once its cells hold texts; the first one stays.
  EXPECT_TRUE(browser.columns[1].formats[1].IsEmpty());
  EXPECT_EQ(browser.columns[1].formats[0], "Type-f0");
}

TEST_F(SavedDataQueryTest, LoadRowsWithoutRecordsKeepsTheBuffer) {
  browser.rows.resize(2);
  browser.rows[0].cells = {COleVariant("kept")};
  browser.firstNumber = 7;
  browser.rowTotal = 9;
  // An empty range: row total 0, buffer and first number stay.
  browser.LoadRows();
  EXPECT_EQ(browser.rowTotal, 0);
  EXPECT_EQ(browser.firstNumber, 7);
  ASSERT_EQ(browser.rows.size(), 2u);
  EXPECT_EQ(browser.rows[0].cells[0], COleVariant("kept"));
  // No stored table: the row total stays too, the time column's format is taken.
  browser.rowTotal = 9;
  browser.sourceKind = 2;
  browser.timeColumnKind = 0;
  browser.LoadRows();
  EXPECT_EQ(browser.rowTotal, 9);
  EXPECT_EQ(browser.timeColumnKind, 10);
  // A grid of one row loads nothing.
  browser.sourceKind = 0;
  // One row would make a page of 1 - 1 = 0 rows, so there is no window to load.
  browser.gridRows = 1;
  tables.calls.clear();
  browser.LoadRows();
  EXPECT_TRUE(tables.calls.empty());
}

TEST_F(SavedDataQueryTest, LoadRowsFindsTheFirstValueInTheBufferWhenTheTimeListIsEmpty) {
  // The time column shows a field that the table lacks; the first buffered
  // time cell is empty too, so the first value falls back to the last one.
  AddRecords(3);
  // No sequence column here, so Value is cell 0.
  browser.columns = {Column("Value"), Column("Stamp", 10)};
  browser.configuredTimeName = "Stamp";
  browser.LoadRows();
  ASSERT_EQ(browser.rows.size(), 3u);
  EXPECT_TRUE(browser.firstValue.IsEmpty());
  EXPECT_TRUE(browser.lastValue.IsEmpty());
  EXPECT_EQ(browser.timeColumnKind, 10);
  EXPECT_EQ(browser.rows[2].cells[0].GetLong(), 2);
}

// The configured name is tried first, then the range's time field name, then the column kind.
// Names are compared without blanks at the ends and without regard to case. The name returned is
// the one searched for, not the column's own spelling: "times" for the column "TIMES".
TEST_F(SavedDataQueryTest, FindTimeColumnSearchOrder) {
  browser.columns = {Column(HisSequenceCaption(), 10), Column("Value", 10), Column("vexo_time", 2),
                     Column("TIMES", 1)};
  CString name;
  int kind = 0;
  int index = 0;
  browser.configuredTimeName = " times ";
  ASSERT_EQ(browser.FindTimeColumn(name, kind, index), 1);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(name, "times");
  browser.configuredTimeName = "Missing";
  ASSERT_EQ(browser.FindTimeColumn(name, kind, index), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(name, "VEXO_Time");
  // Neither name: the first named column of kind 10, whatever its name.
  browser.range.timeFieldName = "Other";
  ASSERT_EQ(browser.FindTimeColumn(name, kind, index), 1);
  // The search by kind does not skip the sequence column, so column 0 wins over Value, which also
  // has kind 10.
  EXPECT_EQ(index, 0);
  browser.columns = {Column("Value")};
  EXPECT_EQ(browser.FindTimeColumn(name, kind, index), 0);
  // A failed search resets all three outputs, so nothing of the previous hit remains in them.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(kind, 0);
  EXPECT_TRUE(name.IsEmpty());
  // The sequence caption never matches by name.
  browser.columns = {Column(HisSequenceCaption(), 2)};
  browser.configuredTimeName = HisSequenceCaption();
  EXPECT_EQ(browser.FindTimeColumn(name, kind, index), 0);
}

}  // namespace
