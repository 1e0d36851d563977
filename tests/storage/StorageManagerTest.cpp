// The data-group store: the schema file, reconciling tables with the
// definitions of two run starts, confinement of group names, the free-space
// threshold, making room, routing writes and queries, deleting a table's
// data.
#include <gtest/gtest.h>

#include <chrono>

#include "os/OleDateTime.h"
#include "storage/MassTable.h"
#include "storage/MassTestHelpers.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageManager.h"
#include "storage/StorageSettingsNotice.h"

namespace {

using rundbtest::Bytes;
using rundbtest::Definition;
using rundbtest::FakeDiskSpace;
using rundbtest::Member;
using rundbtest::TextRecord;

constexpr std::int32_t kT0 = 1700000000;

CStringArray Fields(std::initializer_list<const char*> names) {
  CStringArray a;
  for (const char* n : names) a.Add(CString(n));
  return a;
}

class StorageManagerTest : public rundbtest::ProgramDirectoryTest {
protected:
  // A store as a run start makes it (a new object each time, as after a
  // restart of the program).
  std::unique_ptr<CStorageManager> StartRun(const CTableDefArray& definitions) {
    auto store = std::make_unique<CStorageManager>(nullptr);
    EXPECT_EQ(0, store->SetUp(definitions, &index));
    return store;
  }

  int Count(CStorageManager& store, const char* table) {
    CQueryResult result(1);
    QuerySettings settings;
    store.QueryTable(CString(table), Fields({"VEXO_Time"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                     COleDateTime(3000, 1, 1, 0, 0, 0), result, settings);
    return result[0].GetCount();
  }

  masstest::FakeIndexStore index;
  FakeDiskSpace space;
};

const std::vector<Member> kTextMember = {{"msg", 3}};

TEST_F(StorageManagerTest, TheSchemaFileHoldsEveryTableDefinitionAsHandWritten) {
  centre.AddGroup("A", {{"x", 1}, {"y", 2}});
  const CTableDefArray defs = {Definition("A", {{"x", 1}, {"y", 2}}), Definition("B", kTextMember)};
  auto store = StartRun(defs);
  EXPECT_EQ(2, store->GetTableCount());
  const std::vector<BYTE> expected = Bytes()
                                         .I32(2)
                                         .Str("A").I32(2).Str("x").I32(1).I32(-1).Str("y").I32(2).I32(-1)
                                         .Str("B").I32(1).Str("msg").I32(3).I32(-1)
                                         .vec();
  EXPECT_EQ(expected, ReadNative("prog/Data/VEXO_DB.inf"));
  EXPECT_EQ(CString("VEXO_DB"), store->GetName());
}

TEST_F(StorageManagerTest, TwoRunStartsKeepChangeOrDropTheTables) {
  for (const char* g : {"Keep", "Change", "Gone"}) centre.AddGroup(g, kTextMember);
  {
    auto store = StartRun({Definition("Keep", kTextMember), Definition("Change", kTextMember),
                           Definition("Gone", kTextMember)});
    for (const char* g : {"Keep", "Change", "Gone"}) {
      EXPECT_EQ(0, store->WriteTableRecord(CString(g), TextRecord(kT0, 0, {"one"})));
      EXPECT_EQ(0, store->WriteTableRecord(CString(g), TextRecord(kT0 + 1, 0, {"two"})));
    }
    EXPECT_EQ(0, store->Flush());
  }
  ASSERT_TRUE(index.Has("Change.inf"));
  ASSERT_EQ(1u, DataFileCount("Change"));

  // Second run: "Change" has another member type, "Gone" is no longer saved.
  auto store = StartRun({Definition("Keep", kTextMember), Definition("Change", {{"msg", 1}}),
                         Definition("New", kTextMember)});
  EXPECT_EQ(3, store->GetTableCount());
  EXPECT_EQ(2, Count(*store, "Keep"));
  EXPECT_EQ(0, Count(*store, "Change"));
  EXPECT_FALSE(Exists("prog/Data/Change"));  // its history went with the change
  EXPECT_FALSE(index.Has("Gone.inf"));
  EXPECT_EQ(1u, DataFileCount("Gone"));  // a vanished group keeps its data files
  EXPECT_EQ(nullptr, store->FindTable(CString("Gone")));
  // The schema lists the kept table first, then the tables made anew.
  const std::vector<BYTE> schema = ReadNative("prog/Data/VEXO_DB.inf");
  const std::vector<BYTE> expected = Bytes()
                                         .I32(3)
                                         .Str("Keep").I32(1).Str("msg").I32(3).I32(-1)
                                         .Str("Change").I32(1).Str("msg").I32(1).I32(-1)
                                         .Str("New").I32(1).Str("msg").I32(3).I32(-1)
                                         .vec();
  EXPECT_EQ(expected, schema);
}

TEST_F(StorageManagerTest, AnUnchangedRunStartLeavesTheSchemaFileAlone) {
  centre.AddGroup("A", kTextMember);
  StartRun({Definition("A", kTextMember)});
  const auto path = Native("prog/Data/VEXO_DB.inf");
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(5));
  const auto before = std::filesystem::last_write_time(path);
  StartRun({Definition("a", kTextMember)});  // names match without regard to case
  EXPECT_EQ(before, std::filesystem::last_write_time(path));
}

TEST_F(StorageManagerTest, ADamagedSchemaFileCountsAsNoTablesAndHistoryIsFoundAgain) {
  centre.AddGroup("A", kTextMember);
  {
    auto store = StartRun({Definition("A", kTextMember)});
    store->WriteTableRecord(CString("A"), TextRecord(kT0, 0, {"x"}));
    store->Flush();
  }
  std::ofstream(Native("prog/Data/VEXO_DB.inf"), std::ios::binary | std::ios::trunc) << "\x05\x00\x00\x00zz";
  auto store = StartRun({Definition("A", kTextMember)});
  EXPECT_EQ(1, store->GetTableCount());
  EXPECT_EQ(1, Count(*store, "A"));
}

TEST_F(StorageManagerTest, AGroupNameFromTheDownloadNeverLeadsADeletionOutOfTheFolder) {
  // "..\victim" would name the folder C:\prog\victim beside the data folder.
  std::filesystem::create_directories(Native("prog/victim"));
  std::ofstream(Native("prog/victim/keep.txt")) << "mine";
  std::ofstream(Native("prog/victim.inf")) << "mine too";
  StartRun({Definition("..\\victim", kTextMember)});
  auto store = StartRun({Definition("..\\victim", {{"msg", 2}})});  // changed: history would be deleted
  store->DeleteTableData(CString("..\\victim"));
  EXPECT_TRUE(Exists("prog/victim/keep.txt"));
  EXPECT_TRUE(Exists("prog/victim.inf"));
}

TEST_F(StorageManagerTest, WritesAndQueriesForUnknownTables) {
  auto store = StartRun({});
  EXPECT_EQ(3, store->WriteTableRecord(CString("nobody"), TextRecord(kT0, 0, {"x"})));
  EXPECT_EQ(0, Count(*store, "nobody"));
  COleDateTime t;
  EXPECT_EQ(3, store->GetLastRecordTime(CString("nobody"), t));
  CByteArray block;
  EXPECT_EQ(3, store->OpenReadCursor(CString("nobody"), t, block));
}

TEST_F(StorageManagerTest, DeletingATablesDataRemovesItsFilesAndTheTableStartsAgain) {
  centre.AddGroup("A", kTextMember);
  auto store = StartRun({Definition("A", kTextMember)});
  store->WriteTableRecord(CString("A"), TextRecord(kT0, 0, {"x"}));
  store->Flush();
  ASSERT_EQ(1u, DataFileCount("A"));
  EXPECT_EQ(0, store->DeleteTableData(CString("a")));
  EXPECT_FALSE(Exists("prog/Data/A"));
  EXPECT_EQ(0, Count(*store, "A"));
  EXPECT_TRUE(store->FindTable(CString("A"))->GetFileRefs().empty());
  // Nothing of the old writer comes back; a new record starts a new file.
  EXPECT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0 + 5, 0, {"y"})));
  store->Flush();
  EXPECT_EQ(1, Count(*store, "A"));
  EXPECT_EQ(1u, DataFileCount("A"));
}

// --- free space -----------------------------------------------------------------

struct ThresholdCase {
  const char* setting;  // the ini line, or empty for none
  std::uint64_t driveBytes;
  std::int32_t expected;
};

class StorageManagerThreshold : public StorageManagerTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(StorageManagerThreshold, TheSettingIsRaisedOrLowered) {
  const ThresholdCase& c = GetParam();
  if (*c.setting) WriteSettings(std::string("[MassStorage]\r\n") + c.setting + "\r\n");
  space.totalBytes = c.driveBytes;
  CStorageManager store(nullptr);
  store.IsDiskFull();
  EXPECT_EQ(c.expected, store.GetFreeSpaceThreshold());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StorageManagerThreshold,
    ::testing::Values(ThresholdCase{"", 2ull << 30, 500}, ThresholdCase{"DataStorageFreeSpace=100", 2ull << 30, 500},
                      ThresholdCase{"DataStorageFreeSpace=300000", 2ull << 30, 209715},
                      ThresholdCase{"DataStorageFreeSpace=4000", 2ull << 30, 4000},
                      ThresholdCase{"DataStorageFreeSpace=-1", 2ull << 30, 500},
                      ThresholdCase{"DataStorageFreeSpace=-99", 2ull << 30, 500}));

TEST_F(StorageManagerTest, TheDriveIsFullAtOrBelowTheThresholdWhichIsReadOnce) {
  CStorageManager store(nullptr);
  std::uint64_t freeBytes = 500 * 1024;
  space.freeBytes = [&] { return freeBytes; };
  EXPECT_EQ(1, store.IsDiskFull());
  freeBytes = 501 * 1024;
  EXPECT_EQ(0, store.IsDiskFull());
  WriteSettings("[MassStorage]\r\nDataStorageFreeSpace=9000\r\n");
  EXPECT_EQ(0, store.IsDiskFull());
  EXPECT_EQ(500, store.GetFreeSpaceThreshold());
}

// Record writes look at the free space at the first write, after a new data
// file, and otherwise at most once a second: the count of looks over a run
// of writes within one file is bounded by the seconds the run took.
TEST_F(StorageManagerTest, RecordWritesLookAtTheFreeSpaceOnlyWhenACheckIsDue) {
  centre.AddGroup("A", kTextMember);
  auto store = StartRun({Definition("A", kTextMember)});
  ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0, 0, {"x"})));
  // The first record started a file: the next write looks again.
  const int afterFirst = space.queries;
  ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0 + 1, 0, {"x"})));
  EXPECT_EQ(afterFirst + 1, space.queries);
  const int before = space.queries;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 2; i < 500; ++i) ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0 + i, 0, {"x"})));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(1u, DataFileCount("A"));
  EXPECT_LE(space.queries - before, static_cast<int>(seconds.count()) + 1);
}

// A notice that the settings were written makes the next write read the
// threshold again and look at the free space at once.
TEST_F(StorageManagerTest, ASettingsNoticeMakesTheNextWriteReadTheSettingsAndLook) {
  centre.AddGroup("A", kTextMember);
  auto store = StartRun({Definition("A", kTextMember)});
  ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0, 0, {"x"})));
  ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0 + 1, 0, {"x"})));
  EXPECT_EQ(500, store->GetFreeSpaceThreshold());
  WriteSettings("[MassStorage]\r\nDataStorageFreeSpace=9000\r\n");
  std::uint64_t freeBytes = 8000 * 1024;
  space.freeBytes = [&] { return freeBytes; };
  // Without the notice the file is not read for the write.
  ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0 + 2, 0, {"x"})));
  EXPECT_EQ(500, store->GetFreeSpaceThreshold());
  NotifyStorageSettingsWritten();
  const int before = space.queries;
  // The drive is now below the new threshold and one file cannot be
  // deleted: the write is refused.
  EXPECT_EQ(5, store->WriteTableRecord(CString("A"), TextRecord(kT0 + 3, 0, {"x"})));
  EXPECT_EQ(9000, store->GetFreeSpaceThreshold());
  EXPECT_LT(before, space.queries);
  // A store that goes away stops listening: the notice reaches nobody.
  store.reset();
  NotifyStorageSettingsWritten();
}

TEST_F(StorageManagerTest, AFreeSpaceThatCannotBeReadDeletesNothing) {
  space.fail = true;
  CStorageManager store(nullptr);
  EXPECT_EQ(0, store.IsDiskFull());
  EXPECT_EQ(0, store.MakeRoom());
}

TEST_F(StorageManagerTest, MakeRoomDeletesTheOldestFilesUntilTheDriveHasRoom) {
  centre.AddGroup("A", kTextMember);
  auto store = StartRun({Definition("A", kTextMember)});
  // About four records a page, 32 a file: 13 files.
  const std::string text(990, 'q');
  for (int i = 0; i < 13 * 32; ++i) ASSERT_EQ(0, store->WriteTableRecord(CString("A"), TextRecord(kT0 + i, 0, {text})));
  store->Flush();
  ASSERT_EQ(13u, DataFileCount("A"));
  // The drive has room again once at most 10 files are left.
  space.freeBytes = [&] { return DataFileCount("A") > 10 ? 100 * 1024 : 100ull * 1024 * 1024; };
  EXPECT_EQ(0, store->MakeRoom());
  EXPECT_EQ(10u, DataFileCount("A"));
  EXPECT_EQ(10u, store->FindTable(CString("A"))->GetFileRefs().size());
  // The oldest records went with their files.
  CQueryResult result(1);
  QuerySettings settings;
  settings.maxRecords = 1;
  store->QueryTable(CString("A"), Fields({"VEXO_Time"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                    COleDateTime(3000, 1, 1, 0, 0, 0), result, settings);
  ASSERT_EQ(1, result[0].GetCount());
  EXPECT_NEAR(COleDateTime(static_cast<std::int64_t>(kT0 + 3 * 32)).m_dt, result[0].GetHead().GetDate(), 1e-9);
}

// A drive keeps blocks for the administrator that a runtime not run as root
// cannot write into: the room that counts is the room left to this process.
TEST_F(StorageManagerTest, TheRoomThatCountsIsTheRoomLeftToTheRuntime) {
  space.freeBytes = [] { return 100ull * 1024 * 1024; };
  space.availableBytes = [] { return 100 * 1024; };
  CStorageManager store(nullptr);
  EXPECT_EQ(1, store.IsDiskFull());
  space.availableBytes = [] { return 100ull * 1024 * 1024; };
  EXPECT_EQ(0, store.IsDiskFull());
}

TEST_F(StorageManagerTest, AFullDriveWithOneFileLeftRefusesWritesAndFlushes) {
  centre.AddGroup("A", kTextMember);
  auto store = StartRun({Definition("A", kTextMember)});
  store->WriteTableRecord(CString("A"), TextRecord(kT0, 0, {"x"}));
  store->Flush();
  space.freeBytes = [] { return 10 * 1024; };
  EXPECT_EQ(5, store->WriteTableRecord(CString("A"), TextRecord(kT0 + 1, 0, {"y"})));
  EXPECT_EQ(5, store->Flush());
  EXPECT_EQ(16, store->MakeRoom());
  EXPECT_EQ(1u, DataFileCount("A"));
}

TEST_F(StorageManagerTest, TheItemOperationsOfTheStoreDoNothing) {
  CStorageManager store(nullptr);
  std::int32_t n = 0;
  CByteArray bytes;
  CQueryResult result(1);
  EXPECT_EQ(0, store.AppendRecord(n, bytes));
  EXPECT_EQ(0, store.GetPageData(0, bytes));
  EXPECT_EQ(0, store.QueryByTime(Fields({"x"}), COleDateTime(), COleDateTime(), result));
  EXPECT_EQ(4, store.Read(bytes));
  EXPECT_EQ(4, store.Write(bytes));
  EXPECT_EQ(0, store.Attach(CString("VEXO_DB"), {}));
  EXPECT_EQ(CString("VEXO_DB"), store.GetName());
}

}  // namespace
