// The run database over a storage container of memory disks: the table
// operations' per-disk steps create the alarm table and the data-group store
// on disk 0, the tables' index entries go to disk 1 through the container,
// and save requests queued on a worker come back from the table query.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <memory>
#include <thread>

#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "os/OleDateTime.h"
#include "storage/AlarmTable.h"
#include "storage/ContainerTestSupport.h"
#include "storage/MassIndexOnDiskSet.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseHost.h"
#include "storage/RunDatabaseMessages.h"
#include "storage/RunDatabaseStorage.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageManagerTableOps.h"

namespace {

using rundbtest::Bytes;

// Drives the run database end to end over disks held in memory. CRunDatabase calls
// ContainerStorage, which runs the table steps directly on disk 0 and passes commits and entry
// reads to the disk set. Save and delete requests are only queued, so a test must pump messages
// before it queries their effect. The fixture connects host, storage and target window before
// StartRun creates the tables.
constexpr std::int32_t kNow = 1700000000;

// The run database's storage seam over the container: disk 0's table steps
// (run here without the facade's lock, as the test has one thread touching
// the container), entries through the facade.
class ContainerStorage : public IRunDatabaseStorage {
public:
  explicit ContainerStorage(CStorageDiskSet& set) : m_set(set), m_index(set) {}

  // The last argument is unnamed and ignored: this and the other table steps run on disk 0
  // whatever the caller passes. Only ReadEntry uses its disk number.
  int CreateDataStore(const CString& name, const CTableDefArray& definitions, std::int32_t size, int) override {
    return table_ops::CreateDataStore(Disk0(), name, definitions, size, &m_index);
  }
  int CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t unused, std::int32_t pageSize,
                       std::int32_t second, int) override {
    // Kept for the tests, which call SetUpAlarmTable without looking at a result: 0 means a new
    // table, 3 that a usable one was already there.
    lastAlarmTableResult = table_ops::CreateAlarmTable(Disk0(), name, size, unused, pageSize, second);
    return lastAlarmTableResult;
  }
  void CommitAll() override { m_set.CommitAll(); }
  int WriteRecord(const CString& table, std::int32_t& number, const CByteArray& record, int) override {
    return table_ops::WriteRecord(Disk0(), table, number, record);
  }
  int QueryByTime(const CString& table, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                  CQueryResult& result, QuerySettings& settings, int) override {
    return table_ops::QueryByTime(Disk0(), table, fields, start, end, result, settings);
  }
  int ClearDataTable(const CString& table, int) override { return table_ops::ClearDataTable(Disk0(), table); }
  int ReadEntry(const CString& name, CByteArray& out, int disk) override { return m_set.ReadEntry(name, out, disk); }

  CStorageDiskBase& Disk0() { return *m_set.GetDisk(0); }
  // Starts at -1 so that a run which never got to CreateAlarmTable cannot pass for a success, 0.
  int lastAlarmTableResult = -1;

private:
  // Held by reference, so the container must outlive this object.
  CStorageDiskSet& m_set;
  // A member rather than a local, so the address given to CreateDataStore stays valid as long as
  // this object lives.
  CMassIndexOnDiskSet m_index;
};



CStringArray Fields(std::initializer_list<const char*> names) {
  CStringArray a;
  for (const char* n : names) a.Add(CString(n));
  return a;
}

class RunDatabaseContainerTest : public rundbtest::ProgramDirectoryTest {
protected:
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    // The member type 2 matches the one StartRun registers, and LevelRecord stores a float for it.
    centre.AddGroup("Tank", {{"level", 2}});
    database.SetHost(&host);
    database.SetStorage(&storage);
    SetMainWindowTarget(window.Create());
  }
  void TearDown() override {
    // The target is cleared before the window goes, so nothing is sent to a destroyed window.
    SetMainWindowTarget(nullptr);
    window.Destroy();
    rundbtest::ProgramDirectoryTest::TearDown();
  }
  // The entry for Tank is registered before SetUpDataTables, which needs it to know which table to
  // build. After database.Close the whole sequence can be run again.
  void StartRun() {
    database.AllocIndexTable(1, 1);
    CStringArray members;
    members.Add(CString("level"));
    database.AddObjectEntry(CString("Tank"), members, {2});
    database.SetUpDataTables(1);
    database.SetUpAlarmTable();
  }
  // Builds 16 bytes: three 4-byte integers, then the float. The record's time is not in here; it
  // comes from the arguments of QueueSaveRequest or from the host.
  static std::vector<BYTE> LevelRecord(float level) {
    return Bytes().I32(1).I32(2).I32(12).F32(level).vec();
  }

  // Declaration order matters: storage and window both take the container's set, and window also
  // takes the database, so the container must be built first and destroyed last.
  container_test::MemoryContainer container = container_test::MemoryContainer::Fresh(512, 256);
  ContainerStorage storage{*container.set};
  // The 7 is the millisecond value that the query later returns as VEXO_TimeMS.
  rundbtest::RecordHeapHost host{kNow, 7, {"Tank"}};
  CRunDatabase database;
  rundbtest::StorageRequestWindow window{database, *container.set};
};

TEST_F(RunDatabaseContainerTest, ARunStartCreatesTheStoreAndTheAlarmTableOnDisk0) {
  StartRun();
  EXPECT_EQ(0, storage.lastAlarmTableResult);
  ASSERT_NE(nullptr, table_ops::FindDataStore(storage.Disk0()));
  CAlarmTable* table = table_ops::FindAlarmTable(storage.Disk0(), CString("VEXO_ALARM"));
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(CAlarmTable::kDefaultAreaSize, table->GetLength());
  EXPECT_EQ(CAlarmTable::kDefaultPageSize, table->GetPageSize());
  // A second run start keeps the usable table and its records.
  std::int32_t number = -1;
  ASSERT_EQ(0, table_ops::WriteRecord(storage.Disk0(), CString("VEXO_ALARM"), number,
                                      Bytes().I32(kNow).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0)
                                          .I32(1).F32(1).F32(2).F32(0).Str("Tank").Str("high").Array()));
  database.Close();
  StartRun();
  // 3 instead of 0: the table was found and left in place, which the one row read below confirms.
  EXPECT_EQ(3, storage.lastAlarmTableResult);
  CQueryResult result(2);
  // kNow falls on 14 November 2023 in UTC, inside the year asked for.
  database.QueryTable(CString("VEXO_ALARM"), Fields({"ALMNAME", "INFO"}), COleDateTime(2023, 1, 1, 0, 0, 0),
                      COleDateTime(2024, 1, 1, 0, 0, 0), nullptr, result);
  ASSERT_EQ(1, result[0].GetCount());
  EXPECT_EQ(CString("Tank"), result[0].GetHead().GetString());
  EXPECT_EQ(CString("high"), result[1].GetHead().GetString());
}

TEST_F(RunDatabaseContainerTest, AWorkersSaveRequestIsReturnedByTheTableQuery) {
  StartRun();
  int queued = 0;
  std::thread worker([&] {
    const std::vector<BYTE> record = LevelRecord(12.5f);
    // The request carries memory from the host, because the local vector ends with the lambda,
    // before the message is handled.
    queued = database.QueueSaveRequest(0, host.Allocate(record), static_cast<std::int32_t>(record.size()), false, 0, 0);
  });
  // After the join, queued can be read without a lock.
  worker.join();
  ASSERT_EQ(1, queued);
  PumpMessages(10);
  // Handling the request must give its allocation back to the host.
  EXPECT_EQ(0u, host.Outstanding());
  CQueryResult result(2);
  // The group was registered as Tank, so this also checks that the lookup ignores case.
  database.QueryTable(CString("tank"), Fields({"VEXO_TimeMS", "level"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                      COleDateTime(3000, 1, 1, 0, 0, 0), nullptr, result);
  ASSERT_EQ(1, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{7}), result[0].GetHead());
  EXPECT_EQ(COleVariant(12.5f), result[1].GetHead());
  // The container's flush request writes the table's index to disk 1.
  EXPECT_EQ(1, SendMessage(window.GetSafeHwnd(), WMU_FLUSH_STORAGE, 0, 0));
  // SendMessage returns after the handler has run, so the entry can be read without pumping.
  CByteArray index;
  EXPECT_EQ(0, container.set->ReadEntry(CString("Tank.inf"), index, 1));
  EXPECT_GT(index.GetSize(), 12);
}

TEST_F(RunDatabaseContainerTest, HistoryDeleteThroughTheMessageEmptiesTheTable) {
  StartRun();
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> record = LevelRecord(static_cast<float>(i));
    database.QueueSaveRequest(0, host.Allocate(record), static_cast<std::int32_t>(record.size()), true, kNow + i, 0);
  }
  // The saves must be handled first, or the delete would have no rows to remove.
  PumpMessages(10);
  ASSERT_EQ(1, database.RequestHistoryDelete(0, 0.0f));
  // The request above is only queued; the rows go during this second pump.
  PumpMessages(10);
  CQueryResult result(1);
  database.QueryTable(CString("Tank"), Fields({"level"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                      COleDateTime(3000, 1, 1, 0, 0, 0), nullptr, result);
  EXPECT_EQ(0, result[0].GetCount());
}

TEST_F(RunDatabaseContainerTest, TableStepsOnNamesOfOtherKindsAndWithoutAStore) {
  CStorageDiskBase& disk = storage.Disk0();
  // An entry that is no table. Steps that need a table answer 4 for it and 2 for a name that does
  // not exist.
  ASSERT_EQ(0, container.set->WriteEntry(CString("PLAIN"), container_test::ToArray(std::string("abc")), 0));
  EXPECT_EQ(4, table_ops::CreateAlarmTable(disk, CString("plain"), 131072, 0, 16384, 65536));
  std::int32_t n = 0;
  EXPECT_EQ(4, table_ops::WriteRecord(disk, CString("PLAIN"), n, container_test::ToArray(std::string("x"))));
  EXPECT_EQ(2, table_ops::WriteRecord(disk, CString("nothing"), n, container_test::ToArray(std::string("x"))));
  CQueryResult result(1);
  QuerySettings settings;
  const COleDateTime t;
  EXPECT_EQ(2, table_ops::QueryByTime(disk, CString("nothing"), Fields({"x"}), t, t, result, settings));
  // The query is the exception: it answers 0 and adds no row, as the count at the end shows.
  EXPECT_EQ(0, table_ops::QueryByTime(disk, CString("PLAIN"), Fields({"x"}), t, t, result, settings));
  EXPECT_EQ(2, table_ops::ClearDataTable(disk, CString("nothing")));
  COleDateTime last;
  EXPECT_EQ(4, table_ops::GetLastRecordTime(disk, CString("PLAIN"), last));
  EXPECT_EQ(2, table_ops::GetLastRecordTime(disk, CString("nothing"), last));
  CByteArray block;
  EXPECT_EQ(4, table_ops::GetReadCursor(disk, CString("PLAIN"), t, block));
  // With a store, an unknown table answers its own results.
  ASSERT_EQ(0, table_ops::CreateDataStore(disk, CString("VEXO_DB"), {}, 65536, nullptr));
  // The same missing name now reaches the store: the query's 2 becomes 0 without rows, and the 2
  // of the write and of the last record time becomes 3.
  EXPECT_EQ(0, table_ops::QueryByTime(disk, CString("nothing"), Fields({"x"}), t, t, result, settings));
  EXPECT_EQ(3, table_ops::WriteRecord(disk, CString("nothing"), n, container_test::ToArray(std::string("abcd"))));
  EXPECT_EQ(3, table_ops::GetLastRecordTime(disk, CString("nothing"), last));
  EXPECT_EQ(0, result[0].GetCount());
}

TEST_F(RunDatabaseContainerTest, AnAlarmTableThatDoesNotFitTheDiskLeavesNoItem) {
  CStorageDiskBase& disk = storage.Disk0();
  EXPECT_EQ(5, table_ops::CreateAlarmTable(disk, CString("VEXO_ALARM"), 4 * 1024 * 1024, 0, 16384, 65536));
  // An area of 500 bytes is smaller than a single page of 16384, which has its own result, apart
  // from the 5 for an area too large for the disk.
  EXPECT_EQ(13, table_ops::CreateAlarmTable(disk, CString("VEXO_ALARM"), 500, 0, 16384, 65536));
  // A leftover item would be found under this name by the next attempt to create the table.
  EXPECT_EQ(nullptr, disk.FindItem(CString("VEXO_ALARM")));
}

}  // namespace
