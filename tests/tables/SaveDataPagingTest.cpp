// The stored-data browser's paging over a fake table source: the cache
// decision in both position modes, page fills, key comparison, the output
// of the selected record, the first and reset updates, the temporary time
// column and the button actions with a fake time-range dialog.
#include <gtest/gtest.h>

#include "storage/HisQueryFakes.h"
#include "storage/HisQueryValue.h"
#include "tables/SaveDataSupport.h"
#include "tables/TableTestSupport.h"

namespace {

using hisq::Dt;
using hisq::FakeRecord;
using savetest::LoadBrowser;

// Record i lies i whole minutes after the start of 2021. A negative i gives a time before the
// first record: -1 is 2020-12-31 23:59, which the key search uses as a moment in front of its
// cache.
COleDateTime RecordTime(int i) { return Dt(2021, 1, 1) + COleDateTimeSpan(0, 0, i, 0); }

// The numeric patterns fix the texts the tests compare: "0|0" shows the first record's number as
// "1 " and "2|0" shows 9.75 as "9.75 ", both with a trailing blank. Row 0 holds the captions, so a
// full page is rows 1 to 10.
saverec::Browser PagingBrowser() {
  saverec::Browser b = savetest::SequenceTimeValue("VEXO_Time", "0|0", "", "2|0");
  b.rowCount = 11;  // ten record rows
  return b;
}

class SaveDataPagingTest : public hisq::HisQueryClockTest {
protected:
  void SetUp() override {
    HisQueryClockTest::SetUp();
    Load(PagingBrowser());
  }
  // Replaces the browser and its caller but keeps the fakes and the document, so records and hosts
  // set up earlier still apply after a second Load. The caller refers to the browser and has to be
  // rebuilt with it.
  void Load(const saverec::Browser& spec) {
    browser = std::make_unique<CDrawSaveData>();
    browser->m_pDocument = &document;
    ASSERT_TRUE(LoadBrowser(*browser, spec));
    browser->SetData(&data);
    browser->SetHistoryServices(HisQueryServices{&tables, &source});
    caller = std::make_unique<savetest::MethodCaller>(*browser);
  }
  // Record i gets the value i + 0.75, so a value text names its record: "9.75 " is index 9, shown
  // with number 10. The fraction is exact in binary, so two decimals show it unrounded.
  void AddRecords(int count) {
    auto& records = tables.AddTable("Group1", {"Value"}).records;
    for (int i = 0; i < count; ++i) {
      FakeRecord r;
      r.time = RecordTime(i);
      r.values["Value"] = COleVariant(static_cast<double>(i) + 0.75);
      records.push_back(r);
    }
  }
  std::string Cell(int row, int column) const {
    return browser->m_pageTexts[row * browser->ColumnCount() + column].str();
  }
  // A cache of n rows from record `start` with values only.
  void FakeCache(int n, int start) {
    // Row r of this cache stands for record start + r, so FakeCache(90, 40) covers records 40 to
    // 129. The rows have no cells; a test that reads keys or texts must fill them first. Reference
    // number, page command and pageRows keep their values between calls.
    browser->m_query.rows.assign(static_cast<size_t>(n), SaveDataRow());
    for (int i = 0; i < n; ++i) browser->m_query.rows[static_cast<size_t>(i)].index = i;
    browser->m_query.firstNumber = start;
    browser->m_query.rowTotal = 1000;
  }

  hisq::FakeTableSource tables;
  hisq::FakeDataSource source;
  FakeTableData data;
  // The browser's document: the test hosts go into its run context.
  ListDocument document;
  std::unique_ptr<CDrawSaveData> browser;
  std::unique_ptr<savetest::MethodCaller> caller;
};

TEST_F(SaveDataPagingTest, FiftyRecordsAreQueriedOnceAndPagedFromTheCache) {
  AddRecords(50);
  browser->Update(nullptr, 0);
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(browser->m_query.rowTotal, 50);
  EXPECT_EQ(browser->m_query.rows.size(), 50u);
  EXPECT_EQ(Cell(0, 2), "Level");
  EXPECT_EQ(Cell(1, 0), "1 ");
  EXPECT_EQ(Cell(1, 1), "2021-01-01 00:00:00");
  EXPECT_EQ(Cell(10, 2), "9.75 ");
  caller->Call(14, {40});
  EXPECT_EQ(browser->m_nFirstShown, 40);
  EXPECT_EQ(Cell(1, 0), "41 ");
  caller->Call(9, {});
  EXPECT_EQ(browser->m_nFirstShown, 40);
  caller->Call(8, {});
  EXPECT_EQ(Cell(1, 0), "1 ");
  // Index 49 is the last record, so row 1 shows it and row 2 has none. Such a row has state 4,
  // record -1 and empty texts.
  caller->Call(14, {49});
  EXPECT_EQ(Cell(1, 0), "50 ");
  EXPECT_EQ(browser->m_rowStates[2], 4);
  EXPECT_EQ(browser->m_rowRecords[2], -1);
  EXPECT_TRUE(Cell(2, 0).empty());
  browser->Update(nullptr, 0);
  EXPECT_EQ(tables.calls.size(), 1u);
}

TEST_F(SaveDataPagingTest, LastPageOfASmallResultShowsItsRecords) {
  AddRecords(5);
  browser->Update(nullptr, 0);
  // Moving to index 3 first gives the next call something to undo. The last page would start at 5
  // - 10 = -5, so the start is held at 0.
  caller->Call(14, {3});
  caller->Call(9, {});
  EXPECT_EQ(browser->m_query.referenceNumber, 0);
  EXPECT_EQ(browser->m_nFirstShown, 0);
  EXPECT_EQ(Cell(1, 0), "1 ");
  EXPECT_EQ(Cell(5, 0), "5 ");
  EXPECT_EQ(browser->m_rowStates[6], 4);
}

TEST_F(SaveDataPagingTest, ForwardReloadWindowAfterAPageDown) {
  FakeCache(90, 0);
  CSavedDataQuery& q = browser->m_query;
  // The cache covers records 0 to 89 and a page from 85 needs 85 to 94. The bounds 89 and 124 are
  // 35 apart; 2 extra rows and the 2 of equalLastCount make a request of 39. pageRows is input,
  // the 90 set below, and also output.
  q.referenceNumber = 85;
  q.pageCommand = 7;
  q.pageRows = 90;
  q.equalLastCount = 2;
  bool reload = false;
  EXPECT_EQ(browser->CheckCache(reload), -1);
  EXPECT_TRUE(reload);
  EXPECT_EQ(q.top, 89);
  EXPECT_EQ(q.bottom, 124);
  EXPECT_EQ(q.pageDirection, 1);
  EXPECT_EQ(q.pageRows, 124 - 89 + 2 + 2);
  // Capacity no larger than a page and a cache away from 0: no reload.
  FakeCache(90, 10);
  q.referenceNumber = 95;
  // The reload above left 39 in pageRows, so it is set again. The page from 95 runs past the
  // cached records 10 to 99, yet the cache is kept and the result is the offset 95 - 10 = 85. The
  // flag is still true from the first call and has to be cleared by this one.
  q.pageRows = 10;
  EXPECT_EQ(browser->CheckCache(reload), 85);
  EXPECT_FALSE(reload);
}

TEST_F(SaveDataPagingTest, BackwardReloadFromACacheAboveZero) {
  FakeCache(90, 40);
  CSavedDataQuery& q = browser->m_query;
  // Record 45 is cached, at offset 5, but a page up this close to the cache start fetches earlier
  // rows. The bounds -35 and 0 span 35 rows; adding 2 and the 1 of equalFirstCount gives 38.
  // Direction 0 is backward, 1 forward.
  q.referenceNumber = 45;
  q.pageCommand = 6;
  q.equalFirstCount = 1;
  bool reload = false;
  EXPECT_EQ(browser->CheckCache(reload), -1);
  EXPECT_TRUE(reload);
  EXPECT_EQ(q.top, 10 - 45);
  EXPECT_EQ(q.bottom, 0);
  EXPECT_EQ(q.pageDirection, 0);
  EXPECT_EQ(q.pageRows, 0 + 35 + 2 + 1);
  // The same move inside the cache, and a cache at 0, keep it.
  q.referenceNumber = 60;
  EXPECT_EQ(browser->CheckCache(reload), 20);
  EXPECT_FALSE(reload);
  FakeCache(90, 0);
  // As close to the cache start as in the first case, but this cache begins at record 0, so
  // nothing lies before it to fetch.
  q.referenceNumber = 5;
  EXPECT_EQ(browser->CheckCache(reload), 5);
  EXPECT_FALSE(reload);
  // A target before the cache refills it from the window start 0.
  FakeCache(90, 40);
  q.referenceNumber = 10;
  EXPECT_EQ(browser->CheckCache(reload), -1);
  EXPECT_EQ(q.top, 0);
  EXPECT_EQ(q.bottom, 89);
  EXPECT_EQ(q.pageRows, 90);
}

TEST_F(SaveDataPagingTest, LocateInCacheWalksTheKeys) {
  saverec::Browser spec = PagingBrowser();
  // The time field is renamed in the settings, the type list and the column together, so that
  // column 1 still counts as the time column whose cells are the keys.
  spec.sourceTimeField = "Stamp";
  spec.timeFieldName = "Stamp";
  spec.fieldTypes = {{"Stamp", 10}};
  spec.columns[1].field = "Stamp";
  Load(spec);
  CSavedDataQuery& q = browser->m_query;
  FakeCache(5, 0);
  for (int i = 0; i < 5; ++i) q.rows[static_cast<size_t>(i)].cells = {COleVariant(), COleVariant(RecordTime(2 * i))};
  q.positionMode = 1;
  struct Case {
    int minutes;
    std::int32_t offset;
    bool reload;
  };
  // The keys lie at minutes 0, 2, 4, 6 and 8. An equal time gives its row and a time between two
  // keys the later one, so minute 3 yields row 2. Before the first or after the last key the
  // offset is 0 and a reload is asked for.
  const Case cases[] = {{4, 2, false}, {3, 2, false}, {-1, 0, true}, {20, 0, true}};
  for (const Case& c : cases) {
    q.referenceTime = COleVariant(RecordTime(c.minutes));
    // Starting from the opposite of the expected value makes the case fail if the call leaves the
    // flag untouched.
    bool reload = !c.reload;
    EXPECT_EQ(browser->LocateInCache(reload), c.offset) << c.minutes;
    EXPECT_EQ(reload, c.reload) << c.minutes;
  }
  // By record number: reload only when the page runs past the cache and
  // not past the total.
  q.positionMode = 0;
  // The page takes records 3 to 12 while the cache ends at 4. With a total of 1000 there is more
  // to load; with a total of 8 the page passes the end of the result and the cached rows are kept.
  q.referenceNumber = 3;
  bool reload = false;
  EXPECT_EQ(browser->LocateInCache(reload), 3);
  EXPECT_TRUE(reload);
  q.rowTotal = 8;
  EXPECT_EQ(browser->LocateInCache(reload), 3);
  EXPECT_FALSE(reload);
  // No time column: mode 1 reloads.
  browser->Columns()[1].kind = 0;
  browser->Columns()[1].name = "Other";
  q.positionMode = 1;
  EXPECT_EQ(browser->LocateInCache(reload), -1);
  EXPECT_TRUE(reload);
}

TEST_F(SaveDataPagingTest, AZeroDateShowsBlank) {
  FakeCache(2, 0);
  // The total is cut to the two cached rows so that row 3 counts as past the end. A date of 0.0 is
  // a valid OLE date, 1899-12-30, so the blank comes from the page fill and not from an invalid
  // value.
  browser->m_query.rowTotal = 2;
  CSavedDataQuery& q = browser->m_query;
  q.rows[0].cells = {COleVariant(static_cast<std::int32_t>(1)), COleVariant(COleDateTime(0.0)),
                     COleVariant(2.5)};
  q.rows[1].cells = {COleVariant(static_cast<std::int32_t>(2)), COleVariant(RecordTime(1)), COleVariant(3.0)};
  browser->FillPage(0);
  EXPECT_EQ(Cell(1, 1), "");
  EXPECT_EQ(Cell(1, 2), "2.50 ");
  EXPECT_EQ(Cell(2, 1), "2021-01-01 00:01:00");
  EXPECT_EQ(browser->m_rowRecords[2], 1);
  EXPECT_EQ(browser->m_rowStates[3], 4);
}

TEST(SaveDataCompareKey, NumbersTextsAndDates) {
  struct Case {
    COleVariant a, b;
    std::int32_t order;
  };
  // Two texts that both read as numbers compare by value, so "12" comes after "9" and "9" equals
  // "9.0". In "12a" against "9" one is no number, so they compare as texts and '1' sorts first.
  // The empty value sorts before the number.
  const Case cases[] = {
      {COleVariant("12"), COleVariant("9"), 1},
      {COleVariant("12a"), COleVariant("9"), -1},
      {COleVariant("9"), COleVariant("9.0"), 0},
      {COleVariant(2.0), COleVariant(static_cast<std::int32_t>(3)), -1},
      {COleVariant(3.0), COleVariant(3.0), 0},
      {COleVariant(Dt(2021, 1, 2)), COleVariant(Dt(2021, 1, 1)), 1},
      {COleVariant(), COleVariant(1.0), -1},
      {COleVariant("b"), COleVariant("a"), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CDrawSaveData::CompareKey(c.a, c.b), c.order);
}

// The value column writes to data object 5 as an integer and drops the fraction: 0.75 arrives as 0
// and 3.75 as 3, where rounding would give 1 and 4. The first update already selects a record,
// which explains the first write.
TEST_F(SaveDataPagingTest, SelectedRecordGoesToItsDataObjectAtEverySelectionChange) {
  AddRecords(20);
  browser->Update(nullptr, 0);
  ASSERT_EQ(data.writes.size(), 1u);
  EXPECT_EQ(data.writes[0], (FakeTableData::Write{'i', 5, 0.0, ""}));
  CObjPropRecord r;
  r.nPropId = 7;
  r.nType = 1;
  // This property counts page rows from 1, so 4 is record index 3. Method 1 below counts from 0,
  // and its 4 is record index 4.
  r.nValue = 4;
  browser->SetProperty(&r);
  ASSERT_EQ(data.writes.size(), 2u);
  EXPECT_EQ(data.writes[1], (FakeTableData::Write{'i', 5, 3.0, ""}));
  caller->Call(1, {4, 0});
  ASSERT_EQ(data.writes.size(), 3u);
  EXPECT_EQ(data.writes[2].number, 4.0);
  // A row without a record writes nothing.
  caller->Call(14, {19});
  const size_t before = data.writes.size();
  caller->Call(1, {5, 1});
  EXPECT_EQ(data.writes.size(), before);
}

TEST_F(SaveDataPagingTest, ReopeningTheWindowResetsTheCache) {
  AddRecords(30);
  browser->Update(nullptr, 0);
  caller->Call(14, {25});
  EXPECT_EQ(Cell(1, 0), "26 ");
  // The source changes while 30 rows are cached. An update with hint 0 would go on paging from
  // them; hint -1 drops the cache and the page position and queries again.
  tables.AddTable("Group1", {"Value"}).records.resize(12);
  browser->Update(nullptr, -1);
  EXPECT_EQ(tables.calls.size(), 2u);
  EXPECT_EQ(browser->m_query.rowTotal, 12);
  EXPECT_EQ(browser->m_query.rows.size(), 12u);
  EXPECT_EQ(browser->m_nFirstShown, 0);
  EXPECT_EQ(Cell(1, 0), "1 ");
}

TEST_F(SaveDataPagingTest, TemporaryTimeColumnIsGoneAfterEveryQuery) {
  saverec::Browser spec = PagingBrowser();
  // Without column 1 the browser shows no time, so the query adds a time column for itself: the
  // cached rows get three cells while the browser is back at two columns. Cell() relies on that
  // count as its stride.
  spec.columns.erase(spec.columns.begin() + 1);
  Load(spec);
  EXPECT_EQ(browser->m_query.showTime, 1);
  AddRecords(15);
  browser->Update(nullptr, 0);
  ASSERT_EQ(browser->ColumnCount(), 2);
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].fields.back(), "VEXO_Time");
  ASSERT_EQ(browser->m_query.rows.size(), 15u);
  EXPECT_EQ(browser->m_query.rows[0].cells.size(), 3u);
  EXPECT_EQ(Cell(2, 1), "1.75 ");
  // The second query throws, so the added column has to be removed on the error path too; row 1 is
  // then left without a record.
  tables.throwOnCall = 2;
  browser->Update(nullptr, -1);
  EXPECT_EQ(tables.calls.size(), 2u);
  EXPECT_EQ(browser->ColumnCount(), 2);
  EXPECT_EQ(browser->m_rowStates[1], 4);
}

TEST_F(SaveDataPagingTest, RangeObjectsGiveStartAndEnd) {
  // Both ends of the range are included: minutes 10 to 20 give 20 - 10 + 1 = 11 records, the first
  // with value 10.75.
  source.Add("StartText", 3, CString("2021-01-01 00:10:00"));
  source.Add("EndText", 3, CString("2021-01-01 00:20:00"));
  saverec::Browser spec = PagingBrowser();
  spec.rangeMode = 3;
  Load(spec);
  AddRecords(30);
  browser->Update(nullptr, 0);
  ASSERT_EQ(tables.calls.size(), 1u);
  EXPECT_EQ(tables.calls[0].start, Dt(2021, 1, 1, 0, 10, 0));
  EXPECT_EQ(tables.calls[0].end, Dt(2021, 1, 1, 0, 20, 0));
  EXPECT_EQ(browser->m_query.rowTotal, 11);
  EXPECT_EQ(Cell(1, 2), "10.75 ");
}

TEST_F(SaveDataPagingTest, SettingsButtonNeedsADateColumnAndStoresTheMomentChoice) {
  savetest::FakeHost host{document.run};
  saverec::Browser spec = PagingBrowser();
  spec.rangeMode = 3;
  // With no field types nothing is known to be a date, so the button opens no dialog although a
  // time column exists. The next load restores the type but sets settings to 0, which blocks the
  // dialog as well.
  spec.fieldTypes.clear();
  Load(spec);
  browser->ButtonAction(2);
  EXPECT_TRUE(host.shown.empty());

  spec.fieldTypes = {{"VEXO_Time", 10}};
  spec.settings = 0;
  Load(spec);
  browser->ButtonAction(2);
  EXPECT_TRUE(host.shown.empty());

  spec.settings = 1;
  Load(spec);
  AddRecords(20);
  browser->Update(nullptr, 0);
  host.answerOk = false;
  browser->ButtonAction(2);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].choice, 3);
  EXPECT_EQ(host.shown[0].moment[0], 2021);
  EXPECT_EQ(host.shown[0].moment[1], 6);
  EXPECT_EQ(browser->m_query.range.rangeMode, 3);
  EXPECT_EQ(browser->m_query.range.fixedStart[2], 16);

  host.answerOk = true;
  host.answerChoice = 3;
  // Choice 3 is stored as mode 4, so modes 3 and 4 both show as choice 3. The 4 is planted here to
  // show that taking a new range clears a count kept from the old query.
  browser->m_query.equalLastCount = 4;
  browser->ButtonAction(2);
  EXPECT_EQ(browser->m_query.range.rangeMode, 4);
  EXPECT_EQ(browser->m_query.equalLastCount, 0);
  // Mode 4 shows as choice 3 again.
  browser->ButtonAction(2);
  EXPECT_EQ(host.shown.back().choice, 3);
}

TEST_F(SaveDataPagingTest, ModifyDoneAndDeleteButtons) {
  AddRecords(30);
  browser->Update(nullptr, 0);
  // Button 0 switches edit mode on and off, and in edit mode button 2 deletes instead of opening
  // the settings.
  browser->ButtonAction(0);
  EXPECT_EQ(browser->m_nEditMode, 1);
  caller->Call(14, {12});
  browser->ButtonAction(2);  // delete: the page again from its first record
  EXPECT_EQ(browser->m_query.referenceNumber, 12);
  EXPECT_EQ(Cell(1, 0), "13 ");
  browser->ButtonAction(0);  // done
  EXPECT_EQ(browser->m_nEditMode, 0);
}

}  // namespace

namespace {

// Pages forward and back through more records than the cache holds; every
// page shows the records that follow (or precede) the last one.
TEST_F(SaveDataPagingTest, PageMovesSlideTheCacheThroughTheWholeResult) {
  AddRecords(200);
  browser->Update(nullptr, 0);
  ASSERT_EQ(browser->m_query.rows.size(), 90u);
  // Every page shows consecutive records from its first shown record on.
  auto checkPage = [&](int step) {
    // Number and value are checked together: with first 85, row 1 must read "86 " and "85.75 ". A
    // cache move that shifted the rows but not their numbers would break one of the two.
    const int first = browser->m_nFirstShown;
    for (int row = 1; row <= 10 && first + row <= 200; ++row) {
      ASSERT_EQ(Cell(row, 0), std::to_string(first + row) + " ") << step << " row " << row;
      ASSERT_EQ(Cell(row, 2), std::to_string(first + row - 1) + ".75 ") << step << " row " << row;
    }
  };
  int previous = 0;
  // A step may be shorter than a page where the cache moves, so 1 to 10 records of progress are
  // accepted. Full pages would need 19 steps; the limit of 40 leaves room for shorter ones.
  for (int step = 0; step < 40 && browser->m_nFirstShown < 190; ++step) {
    caller->Call(7, {});
    ASSERT_GT(browser->m_nFirstShown, previous) << step;
    ASSERT_LE(browser->m_nFirstShown, previous + 10) << step;
    previous = browser->m_nFirstShown;
    checkPage(step);
  }
  EXPECT_GE(browser->m_nFirstShown, 190);
  EXPECT_EQ(browser->m_query.rowTotal, 200);
  EXPECT_LT(tables.calls.size(), 12u);
  // The first page from a slid cache: a refill from the range's start.
  caller->Call(8, {});
  EXPECT_EQ(browser->m_query.firstNumber, 0);
  EXPECT_EQ(browser->m_query.rowTotal, 200);
  EXPECT_EQ(Cell(1, 2), "0.75 ");
  EXPECT_EQ(tables.calls.back().start, Dt(1971, 1, 1));
  caller->Call(14, {85});
  EXPECT_EQ(Cell(1, 0), "86 ");
  EXPECT_EQ(Cell(1, 2), "85.75 ");
  previous = browser->m_nFirstShown;
  for (int step = 0; step < 40 && browser->m_nFirstShown > 0; ++step) {
    caller->Call(6, {});
    ASSERT_LT(browser->m_nFirstShown, previous) << step;
    previous = browser->m_nFirstShown;
    checkPage(100 + step);
  }
  EXPECT_EQ(browser->m_nFirstShown, 0);
  caller->Call(11, {});
  EXPECT_EQ(Cell(1, 2), "1.75 ");
  caller->Call(10, {});
  EXPECT_EQ(Cell(1, 2), "0.75 ");
}

// A saved group of 460 records: nine pages are cached, the total is the
// range's. The last page shows the newest records and page steps through
// the whole result show every record once, at every cache move.
TEST_F(SaveDataPagingTest, TheLastPageShowsTheNewestRecordsAndStepsNeitherRepeatNorSkip) {
  AddRecords(460);
  browser->Update(nullptr, 0);
  ASSERT_EQ(browser->m_query.rows.size(), 90u);
  EXPECT_EQ(browser->m_query.rowTotal, 460);
  auto expectPage = [&](int first, const std::string& step) {
    // Stricter than the check in the test above: the start must match exactly and ten rows must be
    // filled, so first may be at most 460 - 10 = 450.
    ASSERT_EQ(browser->m_nFirstShown, first) << step;
    for (int row = 1; row <= 10; ++row) {
      ASSERT_EQ(Cell(row, 0), std::to_string(first + row) + " ") << step << " row " << row;
      ASSERT_EQ(Cell(row, 2), std::to_string(first + row - 1) + ".75 ") << step << " row " << row;
    }
  };
  caller->Call(9, {});
  expectPage(450, "last");
  caller->Call(6, {});
  expectPage(440, "page up from the last");
  caller->Call(9, {});
  caller->Call(10, {});
  expectPage(449, "one record up from the last");
  // From the first page to the last, page by page and then record by record.
  caller->Call(8, {});
  expectPage(0, "first");
  for (int first = 10; first <= 450; first += 10) {
    caller->Call(7, {});
    expectPage(first, "page down to " + std::to_string(first));
  }
  caller->Call(8, {});
  // Single steps meet the cache edge at other offsets than whole pages do: at first 81 the page
  // needs record 90, the first one outside rows 0 to 89.
  for (int first = 1; first <= 120; ++first) {
    caller->Call(11, {});
    expectPage(first, "record down to " + std::to_string(first));
  }
  // Back from the last page to the first.
  caller->Call(9, {});
  for (int first = 440; first >= 0; first -= 10) {
    caller->Call(6, {});
    expectPage(first, "page up to " + std::to_string(first));
  }
  // A record number past the cache shows its own page.
  caller->Call(14, {300});
  expectPage(300, "record 300");
}

TEST_F(SaveDataPagingTest, ColumnScrollActionsStayWithinTheColumns) {
  // The third call finds no further column and stays at 2, the last index. Going back stops at 1,
  // so column 0 is not reached.
  caller->Call(13, {});
  caller->Call(13, {});
  caller->Call(13, {});
  EXPECT_EQ(browser->m_nFirstScrollColumn, 2);
  caller->Call(12, {});
  caller->Call(12, {});
  caller->Call(12, {});
  EXPECT_EQ(browser->m_nFirstScrollColumn, 1);
}

}  // namespace

namespace {

TEST_F(SaveDataPagingTest, GoToSelectsOnThePageOrShowsAPageFromTheRecord) {
  AddRecords(50);
  browser->Update(nullptr, 0);
  // The page from index 10 shows numbers 11 to 20, and go-to counts records from 1. Number 15
  // becomes row 15 - 10 = 5 without a move; number 10 is index 9, so the page starts there with
  // row 1 selected.
  caller->Call(14, {10});
  CObjPropRecord r;
  r.nPropId = 11;
  r.nType = 1;
  r.nValue = 15;  // on the page (records 11 to 20)
  EXPECT_TRUE(browser->SetProperty(&r));
  EXPECT_EQ(browser->m_nFirstShown, 10);
  EXPECT_EQ(browser->m_nSelRow, 5);
  r.nValue = 10;  // the record just before the page
  EXPECT_TRUE(browser->SetProperty(&r));
  EXPECT_EQ(browser->m_nFirstShown, 9);
  EXPECT_EQ(browser->m_nSelRow, 1);
  EXPECT_EQ(Cell(1, 0), "10 ");
  r.nPropId = 12;
  r.nType = 2;
  r.fValue = 99.9f;  // past the total: the last record
  EXPECT_TRUE(browser->SetProperty(&r));
  EXPECT_EQ(browser->m_nFirstShown, 49);
  EXPECT_EQ(Cell(1, 0), "50 ");
}

TEST_F(SaveDataPagingTest, NewTimeRangeOfAnotherSourceLoadsAgain) {
  savetest::FakeHost host{document.run};
  saverec::Browser spec = PagingBrowser();
  // A source time field other than VEXO_Time takes another load path, whose query here asks for up
  // to 1000000 records.
  spec.sourceTimeField = "Stamp";
  Load(spec);
  AddRecords(30);
  browser->Update(nullptr, 0);
  const size_t before = tables.calls.size();
  host.answerChoice = 0;
  browser->ButtonAction(2);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_GT(tables.calls.size(), before);
  EXPECT_EQ(tables.calls.back().settings.maxRecords, 1000000);
  EXPECT_EQ(browser->m_query.range.rangeMode, 0);
  EXPECT_EQ(browser->m_query.rowTotal, 30);
  EXPECT_EQ(Cell(1, 0), "1 ");
}

}  // namespace
