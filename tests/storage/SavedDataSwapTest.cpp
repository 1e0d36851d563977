// The browser's page swap: the first window, forward and backward moves of
// the buffered window with their sequence numbers, the boundary times and
// the temporary time column.
#include "storage/SavedDataQuery.h"

#include "HisQueryFakes.h"
#include "storage/HisQueryValue.h"

namespace {

using hisq::Dt;
using hisq::FakeRecord;
using hisq::FakeTableSource;

SaveDataColumn Column(const CString& name, std::int16_t kind = 0) {
  SaveDataColumn c;
  c.name = name;
  c.kind = kind;
  c.formats[0] = name + "-pattern";
  return c;
}

COleDateTime RecordTime(int i) { return Dt(2021, 1, 1) + COleDateTimeSpan(0, 0, i, 0); }

class SavedDataSwapTest : public hisq::HisQueryClockTest {
protected:
  void SetUp() override {
    HisQueryClockTest::SetUp();
    browser.services.tables = &tables;
    browser.tableName = "Group1";
    browser.range.timeFieldName = "VEXO_Time";
    browser.configuredTimeName = "VEXO_Time";
    browser.columns = {Column(HisSequenceCaption()), Column("VEXO_Time", 10), Column("Value")};
    browser.gridRows = 5;
    auto& records = tables.AddTable("Group1", {"Value"}).records;
    for (int i = 0; i < 30; ++i) {
      FakeRecord r;
      r.time = RecordTime(i);
      r.values["Value"] = COleVariant(static_cast<std::int32_t>(i));
      records.push_back(r);
    }
  }

  // The first window of 10 records (view at the top of an empty buffer).
  void FirstWindow() {
    browser.top = 0;
    browser.bottom = 3;
    browser.pageCommand = 0;
    browser.pageRows = 10;
    browser.mfSwapDBToSrcEx();
  }

  std::int32_t Serial(int r) const { return browser.rows.at(static_cast<size_t>(r)).cells[0].GetLong(); }
  std::int32_t Value(int r) const { return browser.rows.at(static_cast<size_t>(r)).cells[2].GetLong(); }

  FakeTableSource tables;
  CSavedDataQuery browser;
};

TEST_F(SavedDataSwapTest, FirstWindowFillsTheBufferFromRecordOne) {
  FirstWindow();
  // The total is the range's (30 records), not the buffer's.
  EXPECT_EQ(browser.rowTotal, 30);
  EXPECT_EQ(browser.firstNumber, 0);
  ASSERT_EQ(browser.rows.size(), 10u);
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(Serial(r), r + 1);
    EXPECT_EQ(Value(r), r);
    EXPECT_EQ(browser.rows[static_cast<size_t>(r)].index, r);
  }
  EXPECT_EQ(browser.firstTime, RecordTime(0));
  EXPECT_EQ(browser.lastTime, RecordTime(9));
  EXPECT_EQ(browser.equalFirstCount, 0);
  EXPECT_EQ(browser.equalLastCount, 0);
  EXPECT_EQ(browser.timeColumnKind, 10);
  EXPECT_EQ(browser.timeTexts[0], "VEXO_Time-pattern");
  // The key values span the range, for the thumb.
  EXPECT_EQ(browser.firstValue, COleVariant(RecordTime(0)));
  EXPECT_EQ(browser.lastValue, COleVariant(RecordTime(29)));
}

TEST_F(SavedDataSwapTest, ForwardSwapMovesTheWindowAndKeepsTheSerialNumbers) {
  FirstWindow();
  // The view reached the end of the buffer with 4 visible rows: 4 new rows.
  browser.top = 9;
  browser.bottom = 12;
  browser.pageCommand = 7;
  browser.pageDirection = 1;
  browser.pageRows = 5;
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(tables.calls.back().start, RecordTime(9));
  EXPECT_EQ(browser.firstNumber, 4);
  ASSERT_EQ(browser.rows.size(), 10u);
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(Value(r), r + 4) << r;
    EXPECT_EQ(Serial(r), r + browser.firstNumber + 1) << r;
    // The index is the row's place in the buffer after the move.
    EXPECT_EQ(browser.rows[static_cast<size_t>(r)].index, r) << r;
  }
  // A move keeps the range's total and key values.
  EXPECT_EQ(browser.rowTotal, 30);
  EXPECT_EQ(browser.firstTime, RecordTime(4));
  EXPECT_EQ(browser.lastTime, RecordTime(13));
  EXPECT_EQ(browser.lastValue, COleVariant(RecordTime(29)));
}

TEST_F(SavedDataSwapTest, BackwardSwapMovesTheWindowAndKeepsTheSerialNumbers) {
  FirstWindow();
  browser.top = 9;
  browser.bottom = 12;
  browser.pageCommand = 7;
  browser.pageDirection = 1;
  browser.pageRows = 5;
  browser.mfSwapDBToSrcEx();
  ASSERT_EQ(browser.firstNumber, 4);
  // The view reached the start: bring 3 rows back in front.
  browser.top = -2;
  browser.bottom = 0;
  browser.pageCommand = 5;
  browser.pageDirection = 0;
  browser.pageRows = 4;
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(tables.calls.back().end, RecordTime(4));
  EXPECT_EQ(tables.calls.back().settings.flags, 5);
  EXPECT_EQ(browser.firstNumber, 1);
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(Value(r), r + 1) << r;
    EXPECT_EQ(Serial(r), r + browser.firstNumber + 1) << r;
  }
  // A previous page adds nothing to the row total.
  EXPECT_EQ(browser.rowTotal, 30);
}

TEST_F(SavedDataSwapTest, AWindowAtTheFirstRecordDoesNotMoveBackward) {
  FirstWindow();
  browser.top = -2;
  browser.bottom = 0;
  browser.pageCommand = 5;
  browser.pageDirection = 0;
  browser.pageRows = 4;
  browser.firstTime = RecordTime(5);  // records before it exist
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(browser.firstNumber, 0);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Value(r), r);
}

TEST_F(SavedDataSwapTest, ForwardSwapOverRecordsSharingTheLastTime) {
  // Records 9, 10 and 11 share one time. After the first window the buffer's
  // last row is record 9, so the page query drops nothing; the next forward
  // page starts at that time again and trims the duplicates it holds.
  auto& records = tables.AddTable("Group1", {"Value"}).records;
  records[10].time = RecordTime(9);
  records[11].time = RecordTime(9);
  FirstWindow();
  browser.top = 9;
  browser.bottom = 10;  // two new rows
  browser.pageCommand = 7;
  browser.pageDirection = 1;
  browser.pageRows = 3;
  browser.mfSwapDBToSrcEx();
  // Records 9, 10, 11 came back: row 7 repeats record 9, then 10 and 11.
  ASSERT_EQ(browser.firstNumber, 2);
  EXPECT_EQ(Value(7), 9);
  EXPECT_EQ(Value(8), 10);
  EXPECT_EQ(Value(9), 11);
  EXPECT_EQ(browser.lastTime, RecordTime(9));
  EXPECT_EQ(browser.equalLastCount, 2);
  // The next page asks for the duplicates again and drops them.
  browser.pageRows = 2 + 2 + 1;
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(tables.calls.back().start, RecordTime(9));
  EXPECT_EQ(tables.calls.back().settings.maxRecords, 5);
  EXPECT_EQ(browser.firstNumber, 4);
  EXPECT_EQ(Value(7), 11);
  EXPECT_EQ(Value(8), 12);
  EXPECT_EQ(Value(9), 13);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Serial(r), r + browser.firstNumber + 1) << r;
}

TEST_F(SavedDataSwapTest, FirstWindowAfterAFullLoadNumbersFromOne) {
  // The full load leaves first number 0; a first window then still shows
  // row r as number r + 1.
  browser.LoadRows();
  ASSERT_EQ(browser.firstNumber, 0);
  browser.rows.clear();
  FirstWindow();
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Serial(r), r + 1) << r;
}

TEST_F(SavedDataSwapTest, OtherTimeNamesMakeAFullLoad) {
  browser.configuredTimeName = "Value";
  browser.pageRows = 3;
  browser.mfSwapDBToSrcEx();
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].settings.maxRecords, 1000000);
  EXPECT_EQ(browser.rows.size(), 30u);
}

TEST_F(SavedDataSwapTest, TheTemporaryTimeColumnIsRemovedOnEveryPath) {
  browser.columns = {Column(HisSequenceCaption()), Column("Value")};
  browser.showTime = 1;
  FirstWindow();
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].fields, (std::vector<CString>{"Value", "VEXO_Time"}));
  ASSERT_EQ(browser.columns.size(), 2u);
  // The rows were arranged by the temporary column's times.
  EXPECT_EQ(browser.lastTime, RecordTime(9));
  EXPECT_EQ(browser.rows[1].cells[1].GetLong(), 1);
  ASSERT_EQ(browser.rows[0].cells.size(), 3u);
  EXPECT_EQ(browser.rows[0].cells[2], COleVariant(RecordTime(0)));

  // A query that fails leaves the columns as they were.
  tables.throwOnCall = 2;
  browser.top = 9;
  browser.bottom = 10;
  browser.pageCommand = 7;
  EXPECT_THROW(browser.mfSwapDBToSrcEx(), std::runtime_error);
  EXPECT_EQ(browser.columns.size(), 2u);
  EXPECT_EQ(browser.columns.back().name, "Value");
  // So does an empty page.
  tables.throwOnCall = 0;
  browser.lastTime = Dt(2030, 1, 1);
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(browser.columns.size(), 2u);
}

TEST_F(SavedDataSwapTest, SerialColumnInSecondPlaceShiftsTheLaterLists) {
  browser.columns = {Column("A"), Column(HisSequenceCaption()), Column("B"), Column(""), Column("C")};
  CQueryResult result(3);
  for (int list = 0; list < 3; ++list) {
    for (int v = 0; v < 2; ++v) result[list].AddTail(COleVariant(static_cast<std::int32_t>(list * 10 + v)));
  }
  std::vector<SaveDataRow> rows(2);
  browser.firstNumber = -1;
  browser.mfSwapDBToSrcEx1(result, rows, 0, 1, 0, 1);
  EXPECT_EQ(rows[1].cells[0].GetLong(), 1);   // A: list 0
  EXPECT_EQ(rows[1].cells[1].GetLong(), 2);   // the serial: r + 1
  EXPECT_EQ(rows[1].cells[2].GetLong(), 11);  // B: list 1
  EXPECT_TRUE(rows[1].cells[3].IsEmpty());    // no name
  EXPECT_EQ(rows[1].cells[4].GetLong(), 21);  // C: list 2
  // A short list leaves the later cells empty, an index out of range is
  // clamped to the rows there are.
  result[2].RemoveTail();
  std::vector<SaveDataRow> three(3);
  browser.mfSwapDBToSrcEx1(result, three, 1, 5, 0, 1);
  EXPECT_TRUE(three[0].cells.empty());
  EXPECT_EQ(three[1].cells[4].GetLong(), 20);
  EXPECT_TRUE(three[2].cells[4].IsEmpty());
}

TEST_F(SavedDataSwapTest, ShiftRowWindowNeedsRecordsAndATimeColumn) {
  CQueryResult empty(3);
  EXPECT_EQ(browser.ShiftRowWindow(empty), 0);
  CQueryResult result(2);
  result[0].AddTail(COleVariant(RecordTime(0)));
  result[1].AddTail(COleVariant(static_cast<std::int32_t>(0)));
  browser.range.timeFieldName = "Stamp";
  EXPECT_EQ(browser.ShiftRowWindow(result), 0);
  browser.range.timeFieldName = "vexo_time";
  EXPECT_EQ(browser.ShiftRowWindow(result), 1);
}

TEST_F(SavedDataSwapTest, MovesLargerThanTheBufferStayInside) {
  FirstWindow();
  // A view larger than the buffer at its end: the move is cut to the buffer.
  browser.top = 9;
  browser.bottom = 40;
  browser.pageCommand = 7;
  browser.pageDirection = 1;
  browser.pageRows = 20;
  browser.mfSwapDBToSrcEx();
  ASSERT_EQ(browser.rows.size(), 10u);
  EXPECT_EQ(browser.firstNumber, 9);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Value(r), r + 9) << r;
}

}  // namespace

namespace {

// The browser's cache contract: a refill from record 0 (window start 0)
// counts the whole range afresh instead of adding to the old total, replaces
// a longer old buffer, and keeps the total when it finds nothing.
TEST_F(SavedDataSwapTest, RefillCountsTheResultAfresh) {
  FirstWindow();
  ASSERT_EQ(browser.rowTotal, 30);
  browser.rows.resize(14);
  browser.firstNumber = -1;
  browser.rowTotal = 99;
  browser.pageRows = 6;
  FirstWindow();
  EXPECT_EQ(browser.rowTotal, 30);
  EXPECT_EQ(browser.rows.size(), 10u);
  browser.pageRows = 4;
  browser.top = 0;
  browser.pageCommand = 0;
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(browser.rowTotal, 30);
  EXPECT_EQ(browser.rows.size(), 4u);
  EXPECT_EQ(Value(3), 3);
  // Nothing found: the cache and its total stay.
  tables.AddTable("Group1", {"Value"}).records.clear();
  browser.mfSwapDBToSrcEx();
  EXPECT_EQ(browser.rowTotal, 30);
  EXPECT_EQ(browser.rows.size(), 4u);
}

}  // namespace
