// The decodings a table's queries keep: a repeated query over unchanged
// files reads no file again, and a change of a file by another writer, the
// table's own writes and deletions all bring the new records.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "MassTestHelpers.h"
#include "os/OleDateTime.h"
#include "storage/MassColumns.h"
#include "storage/MassDecodeCache.h"
#include "storage/MassDecodedFile.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

using namespace masstest;

namespace {

constexpr std::int32_t kT0 = 1588298400;

class MassDecodeCacheTest : public MassDiskTest {
protected:
  void SetUp() override {
    MassDiskTest::SetUp();
    m_clock.SetNow(kT0);
  }
  // Records of about 1300 bytes: three a page, 24 a file.
  static CByteArray Record(std::int32_t i, std::int32_t v) {
    return Bytes().I32(kT0 + i).I32(0).I32(v).Str(std::string(1300, 'p')).Array();
  }
  void Fill(CMassTable& table, int from, int to) {
    for (int i = from; i < to; ++i) {
      m_clock.SetNow(kT0 + i);
      ASSERT_EQ(table.AddRecord(kT0 + i, Record(i, i)), kMassOk);
    }
  }
  std::vector<int> Values(CMassTable& table) {
    CStringArray fields;
    fields.Add(CString("v"));
    CQueryResult result(1);
    QuerySettings settings;
    EXPECT_EQ(table.Query(CString("G"), fields, COleDateTime(static_cast<std::int64_t>(kT0 - 10)),
                          COleDateTime(static_cast<std::int64_t>(kT0 + 1000)), result, settings),
              kMassOk);
    std::vector<int> values;
    for (const COleVariant& v : result[0]) values.push_back(v.GetLong());
    return values;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
  }
  // Lets the files' last change lie far enough back to be kept.
  static void LetTheFilesSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  ScopedTimeZone m_tz{kTzShanghai};
  FakeClock m_clock;
  ScopedClockForTests m_useClock{m_clock};
  FakeIndexStore m_store;
  FakeDataCentre m_centre{{{"v", 1}, {"pad", 3}}};
  ScopedDataCentre m_useCentre{&m_centre};
};

TEST_F(MassDecodeCacheTest, ARepeatedQueryOverUnchangedFilesReadsNoFile) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  Fill(table, 0, 60);  // files of 24, 24 and 12 records; the last is the writer's
  ASSERT_EQ(table.GetFileRefs().size(), 3u);
  LetTheFilesSettle();
  ASSERT_EQ(Values(table), Range(0, 59));
  EXPECT_EQ(table.GetDecodeCache().GetEntryCount(), 2u);
  // The closed files are not read again; the writer's comes from memory
  // and one read of its own file.
  const std::vector<std::string> files = FilesIn("Data/G");
  ASSERT_EQ(files.size(), 3u);
  {
    ScopedFileFaults faults;
    faults.Add(FileFault{FileOp::Read, files[0], 1, 0, EIO, -1});
    faults.Add(FileFault{FileOp::Read, files[1], 1, 0, EIO, -1});
    EXPECT_EQ(Values(table), Range(0, 59));
  }
}

TEST_F(MassDecodeCacheTest, AFileJustChangedIsDecodedAgainUntilItsChangeLiesBack) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  Fill(table, 0, 30);
  // Queried at once, the files' stamps are too recent to keep.
  ASSERT_EQ(Values(table), Range(0, 29));
  EXPECT_EQ(table.GetDecodeCache().GetEntryCount(), 0u);
  LetTheFilesSettle();
  ASSERT_EQ(Values(table), Range(0, 29));
  EXPECT_EQ(table.GetDecodeCache().GetEntryCount(), 1u);
}

TEST_F(MassDecodeCacheTest, AFileChangedByAnotherWriterGivesItsNewRecords) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  Fill(table, 0, 30);
  LetTheFilesSettle();
  ASSERT_EQ(Values(table), Range(0, 29));
  ASSERT_EQ(table.GetDecodeCache().GetEntryCount(), 1u);
  // Another process rewrites the value of the first record in place: same
  // size, same name.
  const std::string first = Native("Data/G/" + FilesIn("Data/G")[0]);
  {
    std::fstream file(first, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(16 + 4 + 8);
    const std::int32_t value = 777;
    file.write(reinterpret_cast<const char*>(&value), 4);
  }
  std::vector<int> expected = Range(0, 29);
  expected[0] = 777;
  EXPECT_EQ(Values(table), expected);
}

TEST_F(MassDecodeCacheTest, TheTablesOwnWritesAndDeletionsShowAtOnce) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  Fill(table, 0, 47);
  LetTheFilesSettle();
  ASSERT_EQ(Values(table), Range(0, 46));
  // The writer's file takes new records, then the writer moves on to a new
  // file: every record is there each time.
  Fill(table, 47, 48);
  EXPECT_EQ(Values(table), Range(0, 47));
  Fill(table, 48, 50);
  EXPECT_EQ(Values(table), Range(0, 49));
  ASSERT_EQ(table.DeleteFirstFile(), 1);
  EXPECT_EQ(table.GetDecodeCache().GetEntryCount(), 0u);
  EXPECT_EQ(Values(table), Range(24, 49));
}

// Each way the oldest file goes while its decoding is kept: the table's own
// deletions, a query in the deleting mode, and a deletion behind the
// table's back. The next query has the records of the files left.
TEST_F(MassDecodeCacheTest, AFileDeletedInAnyWayLeavesTheNextQuery) {
  enum class Way { First, Fraction, RangeQuery, Outside };
  for (const Way way : {Way::First, Way::Fraction, Way::RangeQuery, Way::Outside}) {
    SCOPED_TRACE(static_cast<int>(way));
    FakeIndexStore store;
    CMassTable table(CString("C:\\Data\\G.inf"), &store);
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    Fill(table, 0, 50);  // files of 24, 24 and 2 records
    LetTheFilesSettle();
    ASSERT_EQ(Values(table), Range(0, 49));
    ASSERT_EQ(table.GetDecodeCache().GetEntryCount(), 2u);
    switch (way) {
      case Way::First:
        ASSERT_EQ(table.DeleteFirstFile(), 1);
        break;
      case Way::Fraction:
        ASSERT_EQ(table.DeleteOldestFraction(0.1f), kMassOk);
        break;
      case Way::RangeQuery: {
        CStringArray fields;
        fields.Add(CString("v"));
        CQueryResult result(1);
        QuerySettings settings;
        settings.flags = QuerySettings::kDeleteInRange;
        ASSERT_EQ(table.Query(CString("G"), fields, COleDateTime(static_cast<std::int64_t>(kT0 - 10)),
                              COleDateTime(static_cast<std::int64_t>(kT0 + 23)), result, settings),
                  kMassOk);
        break;
      }
      case Way::Outside:
        ASSERT_TRUE(fs::remove(Native("Data/G/" + FilesIn("Data/G")[0])));
        break;
    }
    EXPECT_EQ(Values(table), Range(24, 49));
    table.EmptyFileList();
    fs::remove_all(Native("Data"));
  }
}

// One page of hand-written records of an integer and a float member:
// complete ones, one cut short before the float, one with bytes behind its
// members and one too short for its times. Rows keep the page's order and
// each member array one place per row.
TEST(MassDecodedFile, DecodesCompleteShortAndLongerRecordsInPageOrder) {
  CMassColumns columns;
  columns.columns = {{CString("VEXO_Time"), 1}, {CString("VEXO_TimeMS"), 1}, {CString("v"), 1}, {CString("f"), 2}};
  const Bytes records = Bytes()
                            .I32(16).I32(kT0).I32(1).I32(10).F32(1.5f)           // complete
                            .I32(12).I32(kT0 + 1).I32(2).I32(20)                 // no float
                            .I32(16).I32(kT0 + 2).I32(3).I32(30).F32(3.5f)       // complete
                            .I32(4).I32(99)                                      // no row
                            .I32(20).I32(kT0 + 3).I32(4).I32(40).F32(4.5f).I32(7)  // longer
                            .I32(16).I32(kT0 + 4).I32(5).I32(50).F32(5.5f);      // complete
  CMassDecodedFile file;
  file.Reset(columns);
  file.AddPage(kT0, kT0 + 4, records.vec().data(), static_cast<std::int32_t>(records.size()));
  ASSERT_EQ(file.RowCount(), 5);
  ASSERT_EQ(file.Pages().size(), 1u);
  EXPECT_EQ(file.Pages()[0].rows, 5);
  const std::int32_t seconds[] = {kT0, kT0 + 1, kT0 + 2, kT0 + 3, kT0 + 4};
  const std::int32_t ms[] = {1, 2, 3, 4, 5};
  const std::int32_t longs[] = {10, 20, 30, 40, 50};
  const float floats[] = {1.5f, 0.0f, 3.5f, 4.5f, 5.5f};
  const int present[] = {2, 1, 2, 2, 2};
  const CMassDecodedFile::Member& v = file.Members()[0];
  const CMassDecodedFile::Member& f = file.Members()[1];
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(file.Seconds()[row], seconds[row]);
    EXPECT_EQ(file.Milliseconds()[row], ms[row]);
    EXPECT_EQ(file.Longs(v.slot)[row], longs[row]);
    EXPECT_EQ(file.Floats(f.slot)[row], floats[row]);
    EXPECT_EQ(file.MembersOf(row), present[row]);
  }
}

// The cache on its own: what the running query uses stays, the least
// recently used of the rest goes first, and a decoding that does not fit is
// left to the caller.
TEST(MassDecodeCache, KeepsWhatTheRunningQueryUsesWithinItsBudget) {
  CMassColumns columns;
  columns.columns = {{CString("VEXO_Time"), 1}, {CString("VEXO_TimeMS"), 1}, {CString("v"), 1}};
  auto decoding = [&] {
    auto d = std::make_unique<CMassDecodedFile>();
    d->Reset(columns);
    const Bytes records = Bytes().I32(12).I32(kT0).I32(0).I32(1);
    d->AddPage(kT0, kT0, records.vec().data(), static_cast<std::int32_t>(records.size()));
    return d;
  };
  const size_t one = decoding()->ByteSize();
  CMassDecodeCache cache(2 * one);
  const CMassFileStamp stamp;
  CMassFileStamp other;
  other.size = 1;
  cache.BeginQuery();
  for (const char* path : {"a", "b", "c"}) {
    auto d = decoding();
    const bool kept = cache.Put(CString(path), stamp, d) != nullptr;
    EXPECT_EQ(kept, std::string(path) != "c") << path;
    EXPECT_EQ(kept, d == nullptr) << path;
  }
  cache.BeginQuery();
  EXPECT_NE(cache.Find(CString("b"), stamp), nullptr);
  auto d = decoding();
  EXPECT_NE(cache.Put(CString("c"), stamp, d), nullptr);
  EXPECT_EQ(cache.Find(CString("a"), stamp), nullptr);
  EXPECT_NE(cache.Find(CString("b"), stamp), nullptr);
  // Another stamp is another file: its decoding goes.
  EXPECT_EQ(cache.Find(CString("c"), other), nullptr);
  EXPECT_EQ(cache.GetEntryCount(), 1u);
}

}  // namespace
