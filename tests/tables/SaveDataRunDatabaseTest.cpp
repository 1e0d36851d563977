// The stored-data browser over the real run database: a data group written
// record by record into a started storage container, read page by page
// through the run database's table source; and the alarm table, as the
// example project's alarm log browses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "storage/AlarmTable.h"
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

// A browser over the alarm table as the example's alarm log has it: no
// source time field, so that the general query reads the table and shows
// the kinds as their texts, and the start as the time column.
class SaveDataAlarmTableTest : public tabletest::StoredTankTest {
protected:
  void SetUp() override {
    tabletest::StoredTankTest::SetUp();
    ASSERT_EQ(0, set.CreateAlarmTable(CString(CAlarmTable::kTableName), CAlarmTable::kDefaultAreaSize, 0,
                                      CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, 0));
  }
  // One alarm record in the table's layout: written at `second`, started
  // then, not ended, not acknowledged.
  void WriteAlarm(std::int32_t second, std::int32_t kind, float value, float limit) {
    clock.SetNow(kStart + second);
    const std::string name = savetest::Gbk("温度");
    std::vector<BYTE> r;
    const auto i32 = [&](std::int32_t v) {
      BYTE b[4];
      std::memcpy(b, &v, 4);
      r.insert(r.end(), b, b + 4);
    };
    const auto f32 = [&](float v) {
      BYTE b[4];
      std::memcpy(b, &v, 4);
      r.insert(r.end(), b, b + 4);
    };
    i32(kStart + second);
    i32(0);
    i32(kStart + second);
    for (int k = 0; k < 5; ++k) i32(0);  // start ms, end, end ms, acknowledgement, its ms
    i32(1);                              // data id
    i32(kind);
    f32(value);
    f32(limit);
    f32(0.0f);
    i32(static_cast<std::int32_t>(name.size()));
    r.insert(r.end(), name.begin(), name.end());
    i32(0);  // no alarm text
    CByteArray record;
    record.vec() = r;
    std::int32_t number = 0;
    ASSERT_EQ(0, set.WriteRecord(CString(CAlarmTable::kTableName), number, record, 0));
  }
  static saverec::Column Column(const char* field, const char* pattern) {
    saverec::Column c;
    c.field = field;
    c.caption = field;
    c.pattern = pattern;
    return c;
  }
  std::string Cell(int row, int column) const {
    return browser.m_pageTexts[row * browser.ColumnCount() + column].str();
  }

  CDrawSaveData browser;
};

TEST_F(SaveDataAlarmTableTest, ListsTheStoredAlarmsOldestFirstWithTheirKindTexts) {
  WriteAlarm(10, 4, 80.5f, 75.0f);
  WriteAlarm(12, 8, 96.0f, 95.0f);
  WriteAlarm(15, 4, 78.0f, 75.0f);
  saverec::Browser spec;
  spec.fieldTypes = {{"TIMES", 10}};
  spec.columns = {Column(savetest::Sequence().c_str(), "0|0"), Column("TIMES", ""), Column("ALMNAME", ""),
                  Column("TYPE", ""), Column("VALUE", "1|0")};
  spec.sourceTexts[0] = CAlarmTable::kTableName;
  spec.sourceTimeField = "";
  spec.timeFieldName = "TIMES";
  const std::int32_t monthToSecond[7] = {0, 1, 1, 1, 1, 1, 0};
  std::copy(std::begin(monthToSecond), std::end(monthToSecond), std::begin(spec.timeFlags));
  spec.rangeMode = 0;
  spec.rowCount = 6;
  ASSERT_TRUE(savetest::LoadBrowser(browser, spec));
  browser.SetHistoryServices(HisQueryServices{&tables, &source});
  browser.Update(nullptr, 0);
  EXPECT_EQ(browser.m_query.rowTotal, 3);
  const std::vector<std::vector<std::string>> rows = {
      {"1 ", "06-01 00:00:10", savetest::Gbk("温度"), savetest::Gbk("上限报警"), "80.5 "},
      {"2 ", "06-01 00:00:12", savetest::Gbk("温度"), savetest::Gbk("上上限报警"), "96.0 "},
      {"3 ", "06-01 00:00:15", savetest::Gbk("温度"), savetest::Gbk("上限报警"), "78.0 "},
      {"", "", "", "", ""}};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      EXPECT_EQ(Cell(static_cast<int>(r) + 1, static_cast<int>(c)), rows[r][c]) << "row " << r + 1 << ", column " << c;
    }
  }
}

}  // namespace
