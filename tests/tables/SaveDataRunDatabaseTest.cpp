// The stored-data browser over the real run database: a data group written
// record by record into a started storage container, read page by page
// through the run database's table source.
#include <gtest/gtest.h>

#include <string>

#include "tables/SaveDataSupport.h"
#include "tables/StoredTankFixture.h"

namespace {

class SaveDataRunDatabaseTest : public tabletest::StoredTankTest {
protected:
  void Load(const char* sourceTimeField) {
    saverec::Browser spec = savetest::SequenceTimeValue("VEXO_Time", "0|0", "", "1|0");
    spec.sourceTexts[0] = "Tank";
    spec.columns[2].field = "level";
    spec.fieldTypes = {{"VEXO_Time", 10}, {"level", 2}};
    spec.sourceTimeField = sourceTimeField;
    spec.rowCount = 11;
    ASSERT_TRUE(savetest::LoadBrowser(browser, spec));
    browser.SetHistoryServices(HisQueryServices{&tables, &source});
  }
  std::string Cell(int row, int column) const {
    return browser.m_pageTexts[row * browser.ColumnCount() + column].str();
  }
  void Records(int count) {
    for (int i = 0; i < count; ++i) Write(10 * i, static_cast<float>(i));
  }

  CDrawSaveData browser;
  savetest::MethodCaller caller{browser};
};

TEST_F(SaveDataRunDatabaseTest, FiftyRecordsFillTheCacheOnce) {
  Records(50);
  Load("VEXO_Time");
  browser.Update(nullptr, 0);
  EXPECT_EQ(browser.m_query.rowTotal, 50);
  ASSERT_EQ(browser.m_query.rows.size(), 50u);
  EXPECT_EQ(Cell(1, 1), "2021-06-01 00:00:00");
  EXPECT_EQ(Cell(1, 2), "0.0 ");
  const std::int32_t start = browser.m_query.firstNumber;
  for (int i = 0; i < 4; ++i) caller.Call(7, {});
  EXPECT_EQ(browser.m_nFirstShown, 40);
  EXPECT_EQ(Cell(10, 0), "50 ");
  EXPECT_EQ(Cell(10, 2), "49.0 ");
  caller.Call(8, {});
  EXPECT_EQ(Cell(1, 2), "0.0 ");
  EXPECT_EQ(browser.m_query.firstNumber, start);
  EXPECT_EQ(browser.m_query.rows.size(), 50u);
}

TEST_F(SaveDataRunDatabaseTest, PagesSlideThroughTwoHundredStoredRecords) {
  Records(200);
  Load("VEXO_Time");
  browser.Update(nullptr, 0);
  ASSERT_EQ(browser.m_query.rows.size(), 90u);
  for (int step = 0; step < 40 && browser.m_nFirstShown < 190; ++step) {
    caller.Call(7, {});
    const int first = browser.m_nFirstShown;
    ASSERT_EQ(Cell(1, 2), std::to_string(first) + ".0 ") << step;
  }
  EXPECT_GE(browser.m_nFirstShown, 190);
  // Every record counted once; the last page ends at the last record.
  EXPECT_EQ(browser.m_query.rowTotal, 200);
  caller.Call(9, {});
  EXPECT_EQ(browser.m_nFirstShown, 190);
  EXPECT_EQ(Cell(10, 2), "199.0 ");
  EXPECT_EQ(Cell(10, 0), "200 ");
}

TEST_F(SaveDataRunDatabaseTest, OtherSourcesLoadNinePagesAroundTheTarget) {
  Records(200);
  Load("Stamp");
  browser.Update(nullptr, 0);
  EXPECT_EQ(browser.m_query.rowTotal, 200);
  EXPECT_EQ(browser.m_query.rows.size(), 90u);
  caller.Call(14, {120});
  // The full load places the cache start four pages before the target.
  EXPECT_EQ(browser.m_query.firstNumber, 80);
  EXPECT_EQ(Cell(1, 2), "120.0 ");
  EXPECT_EQ(Cell(1, 0), "121 ");
}

}  // namespace
