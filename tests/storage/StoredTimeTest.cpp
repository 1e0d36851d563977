// History stored past 2038-01-19 03:14:07 UTC: the record times, page and
// file spans and the index keep unsigned 32-bit seconds (good to 2106) in
// their int32 slots, read back at their time, and a query of the day finds
// them; a record before that moment keeps its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MassTestHelpers.h"
#include "os/OleDateTime.h"
#include "storage/MassFile.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

using namespace masstest;

constexpr std::int64_t k2040 = 2214216000;  // 2040-03-01 12:00:00 UTC
constexpr std::int64_t k2037 = 2145873600;  // 2037-12-31 12:00:00 UTC
// The int32 slot of a time, as the run clock stamps it: its low 32 bits.
constexpr std::int32_t kStored2040 = static_cast<std::int32_t>(k2040 - (std::int64_t{1} << 32));
constexpr std::int32_t kStored2037 = static_cast<std::int32_t>(k2037);

class StoredTimeTest : public MassDiskTest {
protected:
  void SetUp() override {
    MassDiskTest::SetUp();
    m_clock.SetNow(k2040);
  }
  std::unique_ptr<CMassTable> OpenTable() {
    auto table = std::make_unique<CMassTable>(CString("C:\\Data\\G.inf"), &m_store);
    EXPECT_EQ(kMassOk, table->LoadIndex());
    return table;
  }
  // Time and value of the records stored on the day that starts at `day`.
  static std::vector<std::pair<COleDateTime, std::int32_t>> Day(CMassTable& table, const COleDateTime& day) {
    CQueryResult result(2);
    QuerySettings settings;
    CStringArray fields;
    fields.Add(CString("VEXO_Time"));
    fields.Add(CString("v"));
    table.Query(CString("G"), fields, day, COleDateTime(static_cast<DATE>(day) + 1.0 - 1.0 / 86400), result,
                settings);
    std::vector<std::pair<COleDateTime, std::int32_t>> rows;
    for (int i = 0; i < result[0].GetCount(); ++i) {
      rows.emplace_back(COleDateTime(result[0].GetAt(i).GetDate()), result[1].GetAt(i).GetLong());
    }
    return rows;
  }

  ScopedTimeZone m_tz{kTzUtc};
  FakeClock m_clock;
  ScopedClockForTests m_useClock{m_clock};
  FakeIndexStore m_store;
  FakeDataCentre m_centre{{{"v", 1}}};
  ScopedDataCentre m_useCentre{&m_centre};
};

TEST_F(StoredTimeTest, ARecordStampedAfter2038IsFoundOnItsDayAndOneBeforeKeepsItsBytes) {
  {
    auto table = OpenTable();
    ASSERT_EQ(kMassOk, table->AddRecord(kStored2037, IntRecord(kStored2037, 0, 1).Array()));
    ASSERT_EQ(kMassOk, table->AddRecord(kStored2040, IntRecord(kStored2040, 250, 2).Array()));
    ASSERT_EQ(kMassOk, table->Flush());
    using Rows = std::vector<std::pair<COleDateTime, std::int32_t>>;
    EXPECT_EQ((Rows{{COleDateTime(2040, 3, 1, 12, 0, 0), 2}}), Day(*table, COleDateTime(2040, 3, 1, 0, 0, 0)));
    EXPECT_EQ((Rows{{COleDateTime(2037, 12, 31, 12, 0, 0), 1}}), Day(*table, COleDateTime(2037, 12, 31, 0, 0, 0)));
    EXPECT_TRUE(Day(*table, COleDateTime(1901, 12, 13, 0, 0, 0)).empty());
  }
  // The file is named by the clock's day; the page states the span from the
  // record of 2037 to the one of 2040, and the index the same. The record
  // of 2037 is the bytes it always was: 2145873600 is 0x7FE76EC0.
  ASSERT_EQ(std::vector<std::string>{"12000020400301.000"}, FilesIn("Data/G"));
  const std::vector<BYTE> file = ReadNative("Data/G/12000020400301.000");
  const Bytes page = Bytes()
                         .I32(32).I32(32).I32(kStored2037).I32(kStored2040)
                         .I32(12).Byte(0xC0).Byte(0x6E).Byte(0xE7).Byte(0x7F).I32(0).I32(1)
                         .I32(12).I32(kStored2040).I32(250).I32(2)
                         .Raw("XXXXXXXX");
  EXPECT_EQ(page.vec(), std::vector<BYTE>(file.begin(), file.begin() + static_cast<long>(page.size())));
  const std::vector<BYTE>& index = m_store.Get("G.inf").vec();
  EXPECT_EQ(Bytes().I32(kStored2040).I32(kStored2037).I32(1).vec(),
            std::vector<BYTE>(index.begin(), index.begin() + 12));

  // A later start reads the file and the index the same way.
  auto table = OpenTable();
  ASSERT_NE(nullptr, table->GetWriter());
  EXPECT_EQ(kStored2040, table->GetWriter()->GetLatest());
  EXPECT_EQ(1u, Day(*table, COleDateTime(2040, 3, 1, 0, 0, 0)).size());
  COleDateTime latest;
  table->GetLatestTime(latest);
  EXPECT_EQ(COleDateTime(2040, 3, 1, 12, 0, 0), latest);
}

}  // namespace
