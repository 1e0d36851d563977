// The three deletions of data files: the oldest file, the oldest fraction
// and the files wholly inside a time span; and that none of them reaches a
// file outside the table's folder.
#include <gtest/gtest.h>

#include "MassTestHelpers.h"
#include "os/OleDateTime.h"
#include "storage/MassFile.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"

using namespace masstest;

namespace {

// The values are seconds since 1970; the cast to 64 bits names the constructor that takes such a
// time.
COleDateTime At(std::int32_t t) { return COleDateTime(static_cast<std::int64_t>(t)); }

class MassDeleteTest : public MassDiskTest {
protected:
  // A table with n empty data files f000..f<n-1>, file k spanning
  // [1000 + 100k, 1099 + 100k].
  void MakeTable(int n) {
    Bytes index;
    // The index opens with the latest time, the earliest time and the number of files: for n = 5
    // that is 1499, 1000 and 5. Each entry then gives a name, its earliest and its latest time.
    index.I32(1099 + 100 * (n - 1)).I32(1000).I32(n);
    for (int k = 0; k < n; ++k) {
      const std::string name = FileName(k);
      index.Str(name).I32(1000 + 100 * k).I32(1099 + 100 * k);
      // The files must exist on disk as well, since the results tested below depend on whether a
      // file could really be removed.
      WriteNative("Data/G/" + name, DataFile(Bytes(), 0, 0));
    }
    m_store.entries[FakeIndexStore::Key(CString("G.inf"))] = index.Array();
    m_table = std::make_unique<CMassTable>(CString("C:\\Data\\G.inf"), &m_store);
    // A failed ASSERT leaves only this helper; the calling test would run on with a table that did
    // not load.
    ASSERT_EQ(m_table->LoadIndex(), kMassOk);
  }
  static std::string FileName(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", k);
    return name;
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const CStoreFileRef& ref : m_table->GetFileRefs()) {
      const std::string& p = ref.fullPath.str();
      // Keeps what follows the last backslash, so the list compares directly with the bare names
      // from FilesIn.
      names.push_back(p.substr(p.rfind('\\') + 1));
    }
    return names;
  }
  // Both ends are included: Names(1, 2) gives f001 and f002.
  static std::vector<std::string> Names(int first, int last) {
    std::vector<std::string> v;
    for (int k = first; k <= last; ++k) v.push_back(FileName(k));
    return v;
  }

  ScopedTimeZone m_tz{kTzShanghai};
  // The table gets the address of this store, so the store stands before m_table and is destroyed
  // after it.
  FakeIndexStore m_store;
  std::unique_ptr<CMassTable> m_table;
};

// The count is a tenth of the files rounded down, but one at least: 19 files give 1.9 and lose
// one, 25 give 2.5 and lose two, 2 give 0.2 and still lose one. A single file is kept.
TEST_F(MassDeleteTest, OldestFractionDeletesAtLeastOneFileOfTwoOrMore) {
  const struct {
    int files;
    std::int32_t result;
    int deleted;
  } cases[] = {{1, kMassNothingDeleted, 0}, {2, kMassOk, 1}, {10, kMassOk, 1}, {19, kMassOk, 1},
               {20, kMassOk, 2}, {25, kMassOk, 2}};
  for (const auto& c : cases) {
    std::error_code ec;
    // Clears the files the case before left behind, so that FilesIn shows this case alone; the
    // form with an error code does not throw.
    fs::remove_all(Native("Data"), ec);
    MakeTable(c.files);
    EXPECT_EQ(m_table->DeleteOldestFraction(0.1f), c.result) << c.files;
    EXPECT_EQ(Listed(), Names(c.deleted, c.files - 1)) << c.files;
    EXPECT_EQ(FilesIn("Data/G"), Names(c.deleted, c.files - 1)) << c.files;
  }
}

// One of three files is due, f000, but it is already gone from disk. The result counts files
// really removed, hence kMassNothingDeleted, while the entry leaves the list all the same.
TEST_F(MassDeleteTest, OldestFractionDropsTheReferenceOfAFileThatWouldNotGo) {
  MakeTable(3);
  fs::remove(Native("Data/G/f000"));
  EXPECT_EQ(m_table->DeleteOldestFraction(0.1f), kMassNothingDeleted);
  EXPECT_EQ(Listed(), Names(1, 2));
}

TEST_F(MassDeleteTest, InRangeDeletesExactlyTheFilesWhollyInside) {
  MakeTable(5);  // [1000,1099] [1100,1199] [1200,1299] [1300,1399] [1400,1499]
  // Both ends of the span are inclusive: f001 starts at exactly 1100 and f003 ends at exactly
  // 1399, and both go.
  m_table->DeleteInRange(At(1100), At(1399));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"f000", "f004"}));
  EXPECT_EQ(FilesIn("Data/G"), (std::vector<std::string>{"f000", "f004"}));
  // A span that cuts a file keeps it.
  m_table->DeleteInRange(At(1001), At(1499));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"f000"}));
}

TEST_F(MassDeleteTest, InRangeJudgesTheWriterByTheRecordsItHoldsInMemory) {
  MakeTable(2);
  ASSERT_NE(m_table->GetWriter(), nullptr);
  // The writer (f001, listed up to 1199) has taken a newer record.
  ASSERT_EQ(m_table->AddRecord(5000, IntRecord(5000, 0, 1).Array()), kMassOk);
  // By its listed range f001 would lie inside 900 to 4000; the record of 5000 in memory keeps it.
  // f000 goes.
  m_table->DeleteInRange(At(900), At(4000));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"f001"}));
  ASSERT_NE(m_table->GetWriter(), nullptr);
  // When the writer's file does go, the writer goes with it: the next record
  // starts a new file instead of writing into a file no scan can read.
  m_table->DeleteInRange(At(900), At(6000));
  EXPECT_TRUE(m_table->GetFileRefs().empty());
  EXPECT_EQ(m_table->GetWriter(), nullptr);
  EXPECT_TRUE(FilesIn("Data/G").empty());
}

// DeleteFirstFile answers with the number of files removed, 0 or 1, and not with a kMass code.
TEST_F(MassDeleteTest, FirstFileNeedsTwoFilesAndMovesTheEarliestTime) {
  MakeTable(1);
  EXPECT_EQ(m_table->DeleteFirstFile(), 0);
  EXPECT_EQ(Listed(), Names(0, 0));
  MakeTable(3);
  EXPECT_EQ(m_table->DeleteFirstFile(), 1);
  EXPECT_EQ(Listed(), Names(1, 2));
  EXPECT_EQ(m_table->GetEarliestTime(), 1100);
  fs::remove(Native("Data/G/f001"));
  // Unlike DeleteOldestFraction, a failed removal here keeps the entry: f001 is gone from disk but
  // stays listed.
  EXPECT_EQ(m_table->DeleteFirstFile(), 0);
  EXPECT_EQ(Listed(), Names(1, 2));
}

TEST_F(MassDeleteTest, NoDeletionReachesAFileOutsideTheTablesFolder) {
  WriteNative("victim", {1});
  WriteNative("Data/victim", {1});
  // Seen from C:\Data\G, the first name climbs to C:\victim, the second gives that path outright
  // and the third is the folder C:\Data itself.
  m_store.entries[FakeIndexStore::Key(CString("G.inf"))] = Bytes()
                                                               .I32(2000)
                                                               .I32(1000)
                                                               .I32(3)
                                                               .Str("..\\..\\victim").I32(1000).I32(1001)
                                                               .Str("C:\\victim").I32(1002).I32(1003)
                                                               .Str("..").I32(1004).I32(1005)
                                                               .Array();
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  // The fraction asks for the whole list and the span covers the listed times 1000 to 1005, so no
  // entry is spared merely for its age.
  table.DeleteOldestFraction(1.0f);
  table.DeleteInRange(At(0), At(100000));
  EXPECT_TRUE(fs::exists(Native("victim")));
  EXPECT_TRUE(fs::exists(Native("Data/victim")));
}

}  // namespace
