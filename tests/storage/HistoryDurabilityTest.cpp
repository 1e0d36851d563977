// Durability of history records: a writer killed at any point after a record
// was accepted loses none of them, a page write that fails keeps the
// records written before it, and an index entry never names data pages that
// could not be committed to the device first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "MassTestHelpers.h"
#include "os/FileFaults.h"
#include "os/OleDateTime.h"
#include "storage/MassFile.h"
#include "storage/MassPage.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"
#include "support/KilledChild.h"
#include "support/PageHeaderReader.h"

namespace {

constexpr std::int32_t kT0 = 1700000000;
const std::vector<rundbtest::Member> kTank = {{"count", 1}, {"level", 2}};

CByteArray TankRecord(std::int32_t i) {
  return rundbtest::Bytes().I32(kT0 + i).I32(i % 1000).I32(i).F32(static_cast<float>(i) * 0.25f).Array();
}

CStringArray Fields(std::initializer_list<const char*> names) {
  CStringArray a;
  for (const char* n : names) a.Add(CString(n));
  return a;
}

// The `count` member (the int32 at offset 8) of the records of a folder's
// data files, as a reader that follows the page headers alone finds them.
std::vector<std::int32_t> CountsByPageHeaders(const std::string& folder) {
  return page_header_reader::Int32sOfFolder(folder, 8);
}

std::vector<std::int32_t> Sequence(int n) {
  std::vector<std::int32_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
  return v;
}

// --- a killed writer ---------------------------------------------------------------------

class KilledWriterTest : public rundbtest::ProgramDirectoryTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    centre.AddGroup("Tank", kTank);
  }

  // The child's whole life: the container as the shell starts it, the
  // data-group store, N records through the container's write, then the
  // count to the parent and a wait for the kill (bounded: 30 s).
  [[noreturn]] static void RunChild(int n, int reportFd) {
    CStorageDiskSet set;
    if (!StartStorageContainer(set)) ::_exit(3);
    if (set.CreateDataStore(CString(CStorageManager::kStoreName), {rundbtest::Definition("Tank", kTank)},
                            CStorageManager::kDefaultInfoSize, 0) != 0) {
      ::_exit(4);
    }
    for (int i = 0; i < n; ++i) {
      std::int32_t number = 0;
      if (set.WriteRecord(CString("Tank"), number, TankRecord(i), 0) != 0) ::_exit(5);
    }
    ReportAndAwaitKill(reportFd, n);
  }
};

TEST_P(KilledWriterTest, FindsEveryAcceptedRecordAfterReopening) {
  const int n = GetParam();
  const KilledChild killed = RunAndKill([n](int reportFd) { RunChild(n, reportFd); });
  ASSERT_TRUE(killed.reaped);
  ASSERT_TRUE(killed.reported) << "the child stopped early, status " << killed.status;
  ASSERT_EQ(n, killed.count);
  ASSERT_TRUE(WIFSIGNALED(killed.status));

  // A reader that follows the page headers finds every record the child
  // wrote, in order.
  EXPECT_EQ(Sequence(n), CountsByPageHeaders(Native("prog/Data/Tank")));

  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  ASSERT_EQ(0, set.CreateDataStore(CString(CStorageManager::kStoreName), {rundbtest::Definition("Tank", kTank)},
                                   CStorageManager::kDefaultInfoSize, 0));
  CQueryResult result(3);
  QuerySettings settings;
  ASSERT_EQ(0, set.QueryByTime(CString("Tank"), Fields({"VEXO_TimeMS", "count", "level"}),
                               COleDateTime(1971, 1, 1, 0, 0, 0), COleDateTime(3000, 1, 1, 0, 0, 0), result,
                               settings, 0));
  ASSERT_EQ(n, result[1].GetCount());
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(COleVariant(std::int32_t{i % 1000}), result[0].GetAt(i)) << i;
    ASSERT_EQ(COleVariant(std::int32_t{i}), result[1].GetAt(i)) << i;
    ASSERT_EQ(COleVariant(static_cast<float>(i) * 0.25f), result[2].GetAt(i)) << i;
  }
}

// One record; part of the first page; pages full and one begun; a second
// data file begun (a file holds 8 pages of 203 such records).
INSTANTIATE_TEST_SUITE_P(Counts, KilledWriterTest, ::testing::Values(1, 150, 800, 2000));

// --- page writes and the order of data and index ------------------------------------------

using namespace masstest;

class HistoryOrderTest : public MassDiskTest {
protected:
  void SetUp() override {
    MassDiskTest::SetUp();
    m_clock.SetNow(kT0);
  }
  // Records 0..n-1 of kT0 + i; false at the first that is refused.
  bool AddRecords(CMassTable& table, int from, int to) {
    for (int i = from; i < to; ++i) {
      if (table.AddRecord(kT0 + i, TankRecord(i)) != kMassOk) return false;
    }
    return true;
  }
  // The count of records in the table's data files as a fresh reader finds
  // them on the disk.
  int RecordsOnDisk(const CMassTable& table) const {
    int count = 0;
    for (const CStoreFileRef& ref : table.GetFileRefs()) {
      CMassFile file(nullptr, ref.fullPath, 0, 0);
      if (file.Load(false, false) != kMassOk) continue;
      for (int p = 0; p < file.GetPageCount(); ++p) {
        CByteArray data;
        if (file.ReadPageData(file.GetPage(p)->GetOffset(), data) == kMassOk) count += data.GetSize() / 20;
      }
    }
    return count;
  }

  // The table "G" with its index loaded.
  std::unique_ptr<CMassTable> LoadedTable() {
    auto table = std::make_unique<CMassTable>(CString("C:\\Data\\G.inf"), &m_store);
    EXPECT_EQ(kMassOk, table->LoadIndex());
    return table;
  }
  // The first 12 bytes of the index entry: latest, earliest, file count.
  std::vector<BYTE> IndexHead() const {
    const std::vector<BYTE>& bytes = m_store.Get("G.inf").vec();
    return std::vector<BYTE>(bytes.begin(), bytes.begin() + 12);
  }

  FakeClock m_clock;
  ScopedClockForTests m_useClock{m_clock};
  FakeIndexStore m_store;
};

TEST_F(HistoryOrderTest, EveryAcceptedRecordIsInTheFileBeforeAnyFlush) {
  auto owned = LoadedTable();
  CMassTable& table = *owned;
  for (int i = 0; i < 450; ++i) {
    ASSERT_EQ(kMassOk, table.AddRecord(kT0 + i, TankRecord(i)));
    if (i == 0 || i == 202 || i == 203 || i == 449) {
      EXPECT_EQ(i + 1, RecordsOnDisk(table)) << i;
    }
  }
}

// After every record's write has returned, the page headers in the file
// count it: a reader that follows them alone finds every record, inside a
// page, across pages and across files.
TEST_F(HistoryOrderTest, ThePageHeadersCountEveryRecordWhenItsWriteReturns) {
  auto owned = LoadedTable();
  CMassTable& table = *owned;
  // Every record of the first pages, and the records around the start of
  // the second file.
  const int perFile = 8 * 203;
  for (int i = 0; i < perFile + 3; ++i) {
    ASSERT_EQ(kMassOk, table.AddRecord(kT0 + i, TankRecord(i)));
    if (i < 450 || i >= perFile - 3) {
      ASSERT_EQ(Sequence(i + 1), CountsByPageHeaders(Native("Data/G"))) << "after record " << i;
    }
  }
}

struct FailedWriteCase {
  int recordsBefore;     // records accepted before the one whose write fails
  int failingWrite;      // which of that record's file writes fails
  long shortCount = -1;  // bytes that failing write stores first (-1: none)
};

class HistoryFailedWriteTest : public HistoryOrderTest, public ::testing::WithParamInterface<FailedWriteCase> {};

// A record whose write fails is refused, is taken out of its page and
// leaves every record accepted before it on the disk, whichever of its
// writes fails; the same record is accepted when the writes work again.
TEST_P(HistoryFailedWriteTest, KeepsTheRecordsBeforeIt) {
  const FailedWriteCase& c = GetParam();
  auto owned = LoadedTable();
  CMassTable& table = *owned;
  ASSERT_TRUE(AddRecords(table, 0, c.recordsBefore));
  {
    ScopedFileFaults faults(FileFault{FileOp::Write, "Data/G/", c.failingWrite, 1, EIO, c.shortCount});
    EXPECT_EQ(kMassWriteFailed, table.AddRecord(kT0 + c.recordsBefore, TankRecord(c.recordsBefore)));
  }
  EXPECT_EQ(c.recordsBefore, RecordsOnDisk(table));
  EXPECT_EQ(Sequence(c.recordsBefore), CountsByPageHeaders(Native("Data/G")));
  ASSERT_EQ(kMassOk, table.AddRecord(kT0 + c.recordsBefore, TankRecord(c.recordsBefore)));
  EXPECT_EQ(c.recordsBefore + 1, RecordsOnDisk(table));
  EXPECT_EQ(Sequence(c.recordsBefore + 1), CountsByPageHeaders(Native("Data/G")));
  ASSERT_EQ(kMassOk, table.Flush());
  EXPECT_EQ(c.recordsBefore + 1, RecordsOnDisk(table));
}

// Inside a page a record takes one write (the whole page); one that stores
// the page's header and the start of its records before it fails leaves the
// page counting the records before the record. The record after 203 takes
// two: the new page's covering used length, then the new page (the full
// page is ended exactly only by a commit, once it is on the device).
INSTANTIATE_TEST_SUITE_P(Writes, HistoryFailedWriteTest,
                         ::testing::Values(FailedWriteCase{10, 1}, FailedWriteCase{10, 1, 40},
                                           FailedWriteCase{203, 1}, FailedWriteCase{203, 2}));

TEST_F(HistoryOrderTest, AFlushWritesTheIndexOnlyAfterTheDataReachedTheDevice) {
  auto owned = LoadedTable();
  CMassTable& table = *owned;
  ASSERT_TRUE(AddRecords(table, 0, 300));
  const CByteArray indexBefore = m_store.Get("G.inf");
  const int writesBefore = m_store.writes;
  {
    ScopedFileFaults faults(FileFault{FileOp::Flush, "Data/G/", 1, 1, EIO, -1});
    EXPECT_EQ(kMassWriteFailed, table.Flush());
  }
  EXPECT_EQ(writesBefore, m_store.writes);
  EXPECT_EQ(indexBefore.vec(), m_store.Get("G.inf").vec());
  ASSERT_EQ(kMassOk, table.Flush());
  EXPECT_EQ(writesBefore + 1, m_store.writes);
  // The index now states the span of all 300 records.
  const Bytes head = Bytes().I32(kT0 + 299).I32(kT0).I32(1);
  EXPECT_EQ(head.vec(), IndexHead());
}

struct RotationCase {
  int failingSync;            // 1: the old file's commit fails; 0: none
  std::int32_t result;        // of the record that starts the new file
  size_t listedFiles;         // files in the table's list after it
};

class HistoryRotationTest : public HistoryOrderTest, public ::testing::WithParamInterface<RotationCase> {};

// At a rotation the old file is committed with its last page before the
// index names the new file; a commit that fails leaves the index entry as it
// was, and the next flush commits the old file before it writes the index.
TEST_P(HistoryRotationTest, TheIndexNamesTheNewFileOnlyAfterBothFilesWereCommitted) {
  const RotationCase& c = GetParam();
  auto owned = LoadedTable();
  CMassTable& table = *owned;
  const int perFile = 8 * 203;
  ASSERT_TRUE(AddRecords(table, 0, perFile));
  ASSERT_EQ(1u, table.GetFileRefs().size());
  const CByteArray indexBefore = m_store.Get("G.inf");
  {
    ScopedFileFaults faults;
    if (c.failingSync > 0) faults.Add(FileFault{FileOp::Flush, "Data/G/", c.failingSync, 1, EIO, -1});
    EXPECT_EQ(c.result, table.AddRecord(kT0 + perFile, TankRecord(perFile)));
  }
  EXPECT_EQ(c.listedFiles, table.GetFileRefs().size());
  if (c.failingSync > 0) {
    EXPECT_EQ(indexBefore.vec(), m_store.Get("G.inf").vec());
  } else {
    const Bytes head = Bytes().I32(kT0 + perFile).I32(kT0).I32(2);
    EXPECT_EQ(head.vec(), IndexHead());
  }
  if (c.failingSync > 0) {
    // The old file is committed again by the next flush (after the writer's
    // own file); while that fails too the index still waits.
    ScopedFileFaults faults(FileFault{FileOp::Flush, "Data/G/", 2, 1, EIO, -1});
    EXPECT_EQ(kMassWriteFailed, table.Flush());
    EXPECT_EQ(indexBefore.vec(), m_store.Get("G.inf").vec());
  }
  // The next flush brings the index up to the files.
  ASSERT_EQ(kMassOk, table.Flush());
  EXPECT_EQ(static_cast<std::int32_t>(c.listedFiles), MassLoadInt32(m_store.Get("G.inf").GetData() + 8));
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryRotationTest,
                         ::testing::Values(RotationCase{0, kMassOk, 2}, RotationCase{1, kMassOk, 2}));

}  // namespace
