// Storage blocks of the history table over a fake table source: statistics
// rows, the raw-record window with its follow-up queries, paging and
// clamping, printed pages, the stored-value conversions, and the main
// frame's reload request sent from a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/Encoding.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "storage/HisQueryFakes.h"
#include "storage/HisQueryValue.h"
#include "tables/HisCellText.h"
#include "tables/HisGridTestSupport.h"
#include "tables/TableTestSupport.h"
#include "ui/Window.h"

namespace {

using hisq::Dt;
using hisq::FakeDataSource;
using hisq::FakeRecord;
using hisq::FakeTableSource;
using hisrec::Cell;
using histest::LoadHisTable;
using histest::RegularTable;

// A table of `rows` x `columns` whose every cell belongs to one storage
// block bound to group "G1" (fields by the block's layout).
class StorageBlockTest : public ::testing::Test {
protected:
  // The group takes the ids returned by the two Add calls as its members, so V and T have to be
  // registered before G1.
  void SetUp() override {
    const std::int32_t v = source.Add("V", 1);
    const std::int32_t t = source.Add("T", 3);
    source.Add("G1", -1, CString(), {v, t});
    table = &tables.AddTable("G1", {"VEXO_TimeMS", "V", "T"});
  }
  void AddRecord(int minute, COleVariant v, COleVariant t = COleVariant()) {
    FakeRecord record;
    record.time = Dt(2021, 6, 1, 0, minute, 0);
    record.values["V"] = v;
    record.values["T"] = t;
    table->records.push_back(record);
  }
  // Loads the block and runs the first update pass (the first query).
  void Load(int rows, int columns, std::int32_t recordsDown, std::vector<std::int32_t> statistics,
            std::vector<std::string> fields) {
    ASSERT_TRUE(LoadHisTable(grid, RegularTable(rows, columns, 20, 40, 0, 0, [&](int r, int c, Cell& cell) {
                               cell.mode = 4;
                               // Cell (0, 0) alone carries the block id and the settings. The
                               // other cells hold -1, yet the tests read the block's results from
                               // them too.
                               cell.blockId = (r == 0 && c == 0) ? 1 : -1;
                               if (r == 0 && c == 0) {
                                 cell.source = "G1";
                                 cell.recordsDown = recordsDown;
                                 cell.showButtons = 1;
                                 cell.statistics = statistics;
                                 cell.fields = fields;
                               }
                             })));
    // Data and services must be in place before Update, because that call already sends the query.
    // Records and faults therefore have to be set up before a test calls Load.
    grid.SetData(&data);
    grid.SetHistoryServices(HisQueryServices{&tables, &source});
    grid.Update(nullptr, 0);
    master = grid.GetCell(0, 0);
  }
  std::string Text(int r, int c) { return grid.GetCell(r, c)->GetText().str(); }

  FakeTableSource tables;
  FakeDataSource source;
  FakeTableSource::Table* table = nullptr;
  FakeTableData data;
  CHisGrid grid;
  CHisGridCell* master = nullptr;
};

TEST_F(StorageBlockTest, StatisticsOfTenTwentyThirty) {
  for (int i = 1; i <= 3; ++i) AddRecord(i, COleVariant(static_cast<std::int32_t>(10 * i)));
  Load(1, 6, 1, {0, 1, 2, 3, 4, 5}, {"V", "V", "V", "V", "V", "V"});
  ASSERT_EQ(master->rows.size(), 1u);
  // Modes 0 to 5 over 10, 20, 30 give the sum 60, the average 60 / 3 = 20, the maximum 30, the
  // minimum 10, the first 10 and the last 30. All six columns use one field, so a result has to be
  // kept per column, not per field.
  const char* expected[] = {"60", "20", "30", "10", "10", "30"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(0, c), expected[c]) << "mode " << c;
  EXPECT_EQ(tables.calls.at(0).settings.maxRecords, 1000000);
}

TEST_F(StorageBlockTest, IncrementTotalCountsRestarts) {
  // A value below its predecessor counts as a restart from 0 and adds itself in full: 150 - 100 =
  // 50, then 20 after the drop, then 70 - 20 = 50, together 120.
  const std::int32_t values[] = {100, 150, 20, 70};
  for (int i = 0; i < 4; ++i) AddRecord(i, COleVariant(values[i]));
  Load(1, 1, 1, {6}, {"V"});
  EXPECT_EQ(Text(0, 0), "120");
}

TEST_F(StorageBlockTest, FloatFieldsAverageInSinglePrecision) {
  AddRecord(1, COleVariant(0.1f));
  AddRecord(2, COleVariant(0.2f));
  AddRecord(3, COleVariant(0.4f));
  Load(1, 2, 1, {1, 0}, {"V", "V"});
  ASSERT_EQ(master->rows.size(), 1u);
  // Type and exact value are both compared: summing in double and narrowing at the end may round
  // differently from this float sum taken in record order.
  const COleVariant& average = master->rows[0][0];
  ASSERT_EQ(average.GetType(), VT_R4);
  EXPECT_EQ(average.GetFloat(), (0.1f + 0.2f + 0.4f) / 3.0f);
  EXPECT_EQ(master->rows[0][1].GetType(), VT_R4);
}

TEST_F(StorageBlockTest, TextFieldShowsTheLastTextOrTheFirstForModeFour) {
  AddRecord(1, COleVariant(1), COleVariant("a"));
  AddRecord(2, COleVariant(2), COleVariant("b"));
  AddRecord(3, COleVariant(3), COleVariant("c"));
  Load(1, 3, 1, {0, 4, 5}, {"T", "T", "T"});
  EXPECT_EQ(Text(0, 0), "c");
  EXPECT_EQ(Text(0, 1), "a");
  EXPECT_EQ(Text(0, 2), "c");
}

// A number after a text starts its field afresh; times keep the first or
// the last; the record-number column shows the first or the last number.
TEST_F(StorageBlockTest, StatisticsOverMixedKindsTimesAndRecordNumbers) {
  AddRecord(1, COleVariant(5), COleVariant("a"));
  AddRecord(2, COleVariant("x"), COleVariant(3));
  AddRecord(3, COleVariant(7), COleVariant(4));
  const std::string number = HisSequenceCaption().str();
  // V runs 5, "x", 7: the text discards the 5, so the sum is 7 and not 12. T runs "a", 3, 4, whose
  // maximum is 4. Modes 5 and 4 pick minutes 3 and 1 from the time field, and record numbers 2 and
  // 0, since numbering starts at 0.
  Load(1, 6, 1, {0, 2, 5, 4, 5, 4}, {"V", "T", "VEXO_Time", "VEXO_Time", number, number});
  ASSERT_EQ(master->rows.size(), 1u);
  EXPECT_EQ(Text(0, 0), "7");
  EXPECT_EQ(Text(0, 1), "4");
  const std::vector<COleVariant>& row = master->rows[0];
  ASSERT_EQ(row.size(), 6u);
  ASSERT_EQ(row[2].GetType(), VT_DATE);
  EXPECT_EQ(row[2].GetDate(), static_cast<DATE>(Dt(2021, 6, 1, 0, 3, 0)));
  ASSERT_EQ(row[3].GetType(), VT_DATE);
  EXPECT_EQ(row[3].GetDate(), static_cast<DATE>(Dt(2021, 6, 1, 0, 1, 0)));
  EXPECT_EQ(Text(0, 4), "2");
  EXPECT_EQ(Text(0, 5), "0");
}

TEST_F(StorageBlockTest, NoRecordsNoRowAndEmptyCells) {
  Load(2, 2, 1, {0, 0}, {"V", "V"});
  // Without records the sum row is missing altogether. A row holding 0 would put "0" into the
  // cells, whereas nothing stored must read as blank.
  EXPECT_TRUE(master->rows.empty());
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(Text(r, c), "");
}

TEST_F(StorageBlockTest, DisabledQueryOrModeTwoBlocksStayEmpty) {
  AddRecord(1, COleVariant(5));
  Load(1, 1, 1, {0}, {"V"});
  // Showing 5 first proves that the record is found, so the blanks below come from the changed
  // settings. sourceKind goes back to 0 before storageMode changes, which leaves storageMode as
  // the sole cause of the second blank.
  EXPECT_EQ(Text(0, 0), "5");
  master->sourceKind = 1;
  grid.Update(nullptr, -1);
  EXPECT_EQ(Text(0, 0), "");
  master->sourceKind = 0;
  master->storageMode = 2;
  grid.Update(nullptr, -1);
  EXPECT_EQ(Text(0, 0), "");
}

TEST_F(StorageBlockTest, ScrollingClampsAtBothEnds) {
  for (int i = 0; i < 5; ++i) AddRecord(i, COleVariant(i));
  // Mode 7 keeps one row per record instead of a summary. Five rows in a two-row block make 5 - 2
  // = 3 the last offset, so a step of 10 stops at 3 and a step of -100 at 0.
  Load(2, 1, 1, {7}, {"V"});
  ASSERT_EQ(master->rows.size(), 5u);
  EXPECT_EQ(Text(0, 0), "0");
  EXPECT_EQ(Text(1, 0), "1");
  master->ScrollRows(grid, 10);
  EXPECT_EQ(master->scrollPosition, 3);
  EXPECT_EQ(Text(0, 0), "3");
  EXPECT_EQ(Text(1, 0), "4");
  master->ScrollRows(grid, -100);
  EXPECT_EQ(master->scrollPosition, 0);
  EXPECT_EQ(Text(0, 0), "0");
}

TEST_F(StorageBlockTest, RecordsAcrossShowFieldsDownTheRows) {
  for (int i = 0; i < 3; ++i) AddRecord(i, COleVariant(i), COleVariant("t"));
  // With recordsDown 0 the block is turned: the column selects the record and the row the field,
  // so cell (1, 0) is T of record 0 and cell (0, 1) is V of record 1.
  Load(2, 2, 0, {7}, {"V", "T"});
  EXPECT_EQ(Text(0, 0), "0");
  EXPECT_EQ(Text(1, 0), "t");
  EXPECT_EQ(Text(0, 1), "1");
  // The time field appended for paging is not shown.
  EXPECT_EQ(master->m_bTimeFieldAdded, 1);
}

TEST_F(StorageBlockTest, RawWindowFollowsUpForwardAndBackward) {
  for (int i = 0; i < 40; ++i) AddRecord(i, COleVariant(i));
  Load(2, 1, 1, {7}, {"V"});
  // B = 2: the first query asks for 9 x B records.
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].settings.maxRecords, 18);
  ASSERT_EQ(master->rows.size(), 18u);
  for (int i = 0; i < 15; ++i) master->ScrollRows(grid, 1);
  EXPECT_EQ(tables.calls.size(), 1u) << "offset 15 is still inside the window";
  master->ScrollRows(grid, 1);
  // Offset 16 = base + 8 x B: five pages more from the last held time.
  ASSERT_EQ(tables.calls.size(), 2u);
  EXPECT_EQ(tables.calls[1].settings.maxRecords, 10);
  // The query starts at the time of the last held record, so record 17 comes back a second time.
  // Records 17 to 26 add 9 new ones to the 18 held, and 9 are dropped at the front to stay at 18,
  // which moves the base to 9.
  EXPECT_EQ(hisq::Show(tables.calls[1].start), hisq::Show(Dt(2021, 6, 1, 0, 17, 0)));
  EXPECT_EQ(master->rows.size(), 18u);
  EXPECT_EQ(master->rowOffset, 9);
  // The scroll position counts from the first record of the range, not from the window: position
  // 16 with base 9 is held row 7.
  EXPECT_EQ(master->scrollPosition, 16);
  EXPECT_EQ(Text(0, 0), "16");
  EXPECT_EQ(Text(1, 0), "17");
  // Seven steps back reach offset 9, which equals the base and is still held, so no query is due
  // yet.
  for (int i = 0; i < 7; ++i) master->ScrollRows(grid, -1);
  EXPECT_EQ(tables.calls.size(), 2u);
  master->ScrollRows(grid, -1);
  // Offset 8 lies below the base 9: five pages back up to the first time.
  ASSERT_EQ(tables.calls.size(), 3u);
  // The backward query ends at the first held record, so minute 9 is fetched twice as well.
  // Records 0 to 8 are new, nine rows leave the far end, and the window holds 0 to 17 again.
  EXPECT_EQ(hisq::Show(tables.calls[2].end), hisq::Show(Dt(2021, 6, 1, 0, 9, 0)));
  EXPECT_EQ(master->rows.size(), 18u);
  EXPECT_EQ(master->rowOffset, 0);
  EXPECT_EQ(Text(0, 0), "8");
  EXPECT_EQ(Text(1, 0), "9");
}

TEST_F(StorageBlockTest, PrintedPagesAndAPagePastTheEnd) {
  for (int i = 0; i < 25; ++i) AddRecord(i, COleVariant(i));
  Load(10, 1, 1, {7}, {"V"});
  // Pages count from 1, and the result tells whether another page follows: 25 records make pages
  // of 10, 10 and 5, so page 3 is shown but returns false.
  EXPECT_TRUE(master->ShowPage(grid, 1));
  EXPECT_TRUE(master->ShowPage(grid, 2));
  EXPECT_EQ(Text(0, 0), "10");
  EXPECT_FALSE(master->ShowPage(grid, 3));
  EXPECT_EQ(Text(4, 0), "24");
  EXPECT_EQ(Text(5, 0), "");
  // Page 9 would begin at record 80. It has to blank the texts that page 3 left in rows 0 to 4.
  EXPECT_FALSE(master->ShowPage(grid, 9));
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Text(r, 0), "");
  EXPECT_EQ(master->scrollPosition, 0) << "printing keeps the shown page";
}

TEST_F(StorageBlockTest, TheCellsTimeRangeBoundsTheQuery) {
  for (int i = 0; i < 10; ++i) AddRecord(i, COleVariant(i));
  // The range counts back from the current time, so the clock has to stand at 00:10 before Update
  // runs. Three minutes back is the start 00:07, and 7 + 8 + 9 = 24, where all ten records would
  // give 45.
  FakeClock clock(CTime(2021, 6, 1, 0, 10, 0).GetTime());
  ScopedClockForTests scope(clock);
  ASSERT_TRUE(LoadHisTable(grid, RegularTable(1, 1, 20, 40, 0, 0, [](int, int, Cell& cell) {
                             cell.mode = 4, cell.blockId = 1, cell.source = "G1", cell.statistics = {0},
                             cell.fields = {"V"};
                             // The last 3 minutes: records 7, 8 and 9.
                             cell.rangeMode = 1, cell.minutes = 3;
                           })));
  grid.SetData(&data);
  grid.SetHistoryServices(HisQueryServices{&tables, &source});
  grid.Update(nullptr, 0);
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(hisq::Show(tables.calls[0].start), hisq::Show(Dt(2021, 6, 1, 0, 7, 0)));
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "24");
}

TEST_F(StorageBlockTest, AStorageFaultLeavesTheBlockEmpty) {
  AddRecord(1, COleVariant(5));
  // The fault must be armed before Load, whose Update makes the first query. Reaching the checks
  // below shows that the exception doesn't leave Update.
  tables.throwOnCall = 1;
  Load(1, 1, 1, {0}, {"V"});
  EXPECT_TRUE(master->rows.empty());
  EXPECT_EQ(Text(0, 0), "");
}

// --------------------------------------------------------- conversions

TEST(HisValueConversion, VariantKinds) {
  double number = -1;
  CString text;
  COleDateTime date;
  int kind = -1;
  COleVariant v;
  v.SetBool(true);
  EXPECT_TRUE(VariantToValue(v, number, text, date, kind));
  EXPECT_EQ(number, 1.0);
  // Kind 2 marks a number, 3 a text and 0 a type that isn't converted, as currency below.
  EXPECT_EQ(kind, 2);
  const CString held("stored");
  // By-reference variants hold an address, so held, small, byte and inner must stay alive while v
  // is converted.
  v.SetByRef(VT_BSTR, &held);
  EXPECT_TRUE(VariantToValue(v, number, text, date, kind));
  EXPECT_EQ(text, "stored");
  EXPECT_EQ(kind, 3);
  v.SetCurrency(12345);
  EXPECT_FALSE(VariantToValue(v, number, text, date, kind));
  EXPECT_EQ(kind, 0);
  const std::int16_t small = -7;
  const std::uint8_t byte = 200;
  COleVariant inner;
  inner.SetByRef(VT_I2, &small);
  v.SetByRef(VT_VARIANT, &inner);
  EXPECT_TRUE(VariantToValue(v, number, text, date, kind));
  EXPECT_EQ(number, -7.0);
  EXPECT_EQ(kind, 2);
  // The byte is unsigned: read as signed, 200 would come out as 200 - 256 = -56.
  v.SetByRef(VT_UI1, &byte);
  EXPECT_TRUE(VariantToValue(v, number, text, date, kind));
  EXPECT_EQ(number, 200.0);
  v.SetByRef(VT_CY, nullptr);
  EXPECT_FALSE(VariantToValue(v, number, text, date, kind));
  // A variant referring to itself ends at the depth bound.
  COleVariant loop;
  loop.SetByRef(VT_VARIANT, &loop);
  EXPECT_FALSE(VariantToValue(loop, number, text, date, kind));
}

TEST(HisValueConversion, DatePatterns) {
  EXPECT_EQ(tables::DatePatternToCodes("yyyy-MM-dd hh:mm:ss"), "%Y-%m-%d %H:%M:%S");
  EXPECT_EQ(tables::DatePatternToCodes(""), "%Y-%m-%d %H:%M:%S");
  // The place, not the letter case, tells month from minute: here mm stands before the hour and
  // becomes %m, while MM after it becomes %M, the reverse of the first pattern. The literals go
  // through GbkFromUtf8 because the pattern is handled as GBK text.
  EXPECT_EQ(tables::DatePatternToCodes(GbkFromUtf8("yyyy年mm月dd日 hh时MM分ss秒")),
            GbkFromUtf8("%Y年%m月%d日 %H时%M分%S秒"));
  EXPECT_EQ(tables::DatePatternToCodes("YY/DD HH"), "%y/%d %H");
  CStringArray parts;
  parts.Add(" yyyy-MM-dd hh:mm:ss ");
  CString text;
  bool isNumber = true;
  double number = 5;
  VariantToCellText(COleVariant(COleDateTime(2005, 1, 27, 10, 5, 9)), text, isNumber, number, "%g", parts);
  EXPECT_EQ(text, "2005-01-27 10:05:09");
  EXPECT_FALSE(isNumber);
}

TEST(HisValueConversion, StateTextsTextsAndFormats) {
  CStringArray parts;
  parts.Add("off");
  parts.Add("on");
  parts.Add("fault");
  struct Case {
    double value;
    const char* text;
  };
  // The value is cut to a whole number and then limited to the three parts: 2.9 gives 2, 7 is held
  // at 2, -1 at 0, and 1.5 gives 1, where rounding would give 2. A state text isn't a number, so
  // the flag is cleared and number becomes 0.
  for (const Case& c : {Case{2.9, "fault"}, Case{7, "fault"}, Case{-1, "off"}, Case{1.5, "on"}}) {
    CString text;
    bool isNumber = true;
    double number = 3;
    VariantToCellText(COleVariant(c.value), text, isNumber, number, "", parts);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_FALSE(isNumber);
    EXPECT_EQ(number, 0.0);
  }
  CString text;
  bool isNumber = false;
  double number = 0;
  // A non-empty format takes precedence over the state texts, and its trailing blank is kept.
  VariantToCellText(COleVariant(2.5), text, isNumber, number, "%.2f ", parts);
  EXPECT_EQ(text, "2.50 ");
  EXPECT_TRUE(isNumber);
  EXPECT_EQ(number, 2.5);
  // A text shows the pattern in its place, an empty text nothing.
  VariantToCellText(COleVariant("abc"), text, isNumber, number, "", parts);
  EXPECT_EQ(text, "off");
  VariantToCellText(COleVariant("abc"), text, isNumber, number, "", CStringArray());
  EXPECT_EQ(text, "abc");
  VariantToCellText(COleVariant(""), text, isNumber, number, "", parts);
  EXPECT_EQ(text, "");
  // Unknown kinds leave the outputs.
  isNumber = true;
  // The text is empty already from the call above, so the flag and the 9 are what show that
  // nothing was written.
  number = 9;
  VariantToCellText(COleVariant(), text, isNumber, number, "%g", parts);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(isNumber);
  EXPECT_EQ(number, 9.0);
  VariantToColumnText(COleVariant(1.7), text, isNumber, number, "", "yes", "no");
  EXPECT_EQ(text, "yes");
  // 0.7 gives the second text, so the value is neither rounded nor just tested for being other
  // than 0.
  VariantToColumnText(COleVariant(0.7), text, isNumber, number, "", "yes", "no");
  EXPECT_EQ(text, "no");
}

// ------------------------------------------- the reload request (WM_APP+77)

// Stands for the main frame: serves the reload request on its thread.
class ReloadWindow : public CWnd {
protected:
  // 0x804D is WM_APP (0x8000) + 77. Windows runs this on the thread that created the window,
  // whichever thread sent the message, and that is what moves the reload to the UI thread.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == 0x804D) return ReloadHistoryTableRequest(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Notes the thread of every query.
class ThreadNotingSource : public FakeTableSource {
public:
  int QueryTable(const CString& name, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                 const HisQueryConditionList& conditions, CQueryResult& result, QuerySettings& settings) override {
    queryThread = GetCurrentThreadId();
    return FakeTableSource::QueryTable(name, fields, start, end, conditions, result, settings);
  }
  // Starts at 0, which is no valid thread id, so a query that never ran can't pass for one on the
  // UI thread.
  std::atomic<DWORD> queryThread{0};
};

TEST(HisGridReloadRequest, SentFromAWorkerReloadsOnTheUiThreadAndReleasesIt) {
  ThreadNotingSource tables;
  FakeDataSource source;
  source.Add("G1", -1);
  tables.AddTable("G1", {});
  CHisGrid grid;
  ASSERT_TRUE(LoadHisTable(grid, RegularTable(1, 1, 20, 40, 0, 0, [](int, int, Cell& cell) {
                             cell.mode = 4, cell.blockId = 1, cell.source = "G1", cell.statistics = {0},
                             cell.fields = {"VEXO_Time"};
                           })));
  // No Update is called here, so the query noted by the source can come from the reload request
  // alone.
  grid.SetHistoryServices(HisQueryServices{&tables, &source});
  ReloadWindow window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, CString(), 0, CRect(0, 0, 10, 10), nullptr, 0));
  const HWND hwnd = window.GetSafeHwnd();
  CEvent done;
  std::atomic<bool> returned{false};
  // SendMessage returns after the window has handled the message, so a wait without pumping on
  // this thread would leave both threads stuck. The lambda refers to locals of the test, so the
  // worker must be joined before they go out of scope.
  std::thread worker([&] {
    ::SendMessage(hwnd, 0x804D, reinterpret_cast<WPARAM>(&done), reinterpret_cast<LPARAM>(&grid));
    returned = true;
  });
  // The UI thread serves the sent request while it waits for the event.
  EXPECT_EQ(WaitWithPump(done, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  // The event may be set before SendMessage has returned in the worker, so the flag is checked
  // after the join.
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(tables.queryThread.load(), GetCurrentThreadId());
  EXPECT_EQ(ReloadHistoryTableRequest(0, 0), 0) << "null parameters are ignored";
  window.DestroyWindow();
}

}  // namespace
