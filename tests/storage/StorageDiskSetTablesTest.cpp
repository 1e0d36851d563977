// The container's table operations: the alarm table and the data-group store
// created, written, read and queried through the facade, on memory disks and
// on the disk files, across a restart of the container; the disk-index and
// missing-name results; and the run database over the facade adapter on the
// real container.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/AlarmTable.h"
#include "storage/ContainerTestSupport.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseHost.h"
#include "storage/RunDatabaseMessages.h"
#include "storage/RunDatabaseOnDiskSet.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageItem.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"

namespace {

using rundbtest::Bytes;
using rundbtest::Definition;
using rundbtest::Member;

constexpr std::int32_t kT0 = 1700000000;  // 2023-11-14 22:13:20 UTC
// Lookups ignore case, and several tests use another spelling of these names on purpose.
const CString kAlarm("VEXO_ALARM");
const CString kStore("VEXO_DB");

CStringArray Fields(std::initializer_list<const char*> names) {
  CStringArray a;
  for (const char* n : names) a.Add(CString(n));
  return a;
}

// An alarm record in its stored layout: times, data id, kind, three values,
// object name and text.
CByteArray AlarmRecord(std::int32_t t, std::int32_t ms, const std::string& name, const std::string& info) {
  // The first line is eight 4-byte values (32 bytes) and the second five more (20 bytes), so the
  // fixed part is 52 bytes long and the two texts follow it. The third value is t - 5, which keeps
  // the two times of a record distinguishable.
  return Bytes()
      .I32(t).I32(ms).I32(t - 5).I32(0).I32(0).I32(0).I32(0).I32(0)
      .I32(42).I32(4).F32(81.5f).F32(80.0f).F32(0.0f)
      .Str(name).Str(info)
      .Array();
}

// The range is wide enough to take in the records written here, so a query is narrowed by its
// settings and not by time.
const COleDateTime kFrom(1971, 1, 1, 0, 0, 0);
const COleDateTime kTo(3000, 1, 1, 0, 0, 0);

// The values of one field over the whole time range.
std::vector<COleVariant> Column(CStorageDiskSet& set, const CString& table, const char* field, int disk = 0,
                                int* status = nullptr) {
  // A result has one list per requested field, in the order of the fields; with a single field its
  // values are in list 0. The status goes out through the pointer, so a caller can tell an empty
  // table (0) from a missing one (2).
  CQueryResult result(1);
  QuerySettings settings;
  const int r = set.QueryByTime(table, Fields({field}), kFrom, kTo, result, settings, disk);
  if (status) *status = r;
  return std::vector<COleVariant>(result[0].begin(), result[0].end());
}

std::vector<COleVariant> Texts(std::initializer_list<const char*> texts) {
  std::vector<COleVariant> out;
  for (const char* t : texts) out.emplace_back(CString(t));
  return out;
}

int CreateDefaultAlarmTable(CStorageDiskSet& set, int disk = 0) {
  // Returns 0 when the table is made and 3 when one of that name is already there. The tests use
  // the 3 to show that an existing table was kept and not replaced.
  return set.CreateAlarmTable(kAlarm, CAlarmTable::kDefaultAreaSize, 0, CAlarmTable::kDefaultPageSize,
                              CAlarmTable::kDefaultSecondParameter, disk);
}

// The number beside a member is its value type: 1 goes with the 4-byte integer and 2 with the
// float that LevelRecord writes, 3 with the text of the Log group.
const std::vector<Member> kLevels = {{"count", 1}, {"level", 2}};
const std::vector<Member> kMessages = {{"msg", 3}};

// The order and types must agree with the groups that SetUp registers and with the records built
// here, because the stored bytes carry no description of their own.
CTableDefArray TwoGroups() { return {Definition("Tank", kLevels), Definition("Log", kMessages)}; }

CByteArray LevelRecord(std::int32_t t, std::int32_t ms, std::int32_t count, float level) {
  // Time, milliseconds and then the members in the order of kLevels, 16 bytes in all. A changed
  // kLevels needs a changed record here.
  return Bytes().I32(t).I32(ms).I32(count).F32(level).Array();
}

class StorageDiskSetTables : public rundbtest::ProgramDirectoryTest {
protected:
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    // The base class has to be set up first. The groups repeat the definitions of TwoGroups(), so
    // the registered groups and the store's tables describe the same records.
    centre.AddGroup("Tank", kLevels);
    centre.AddGroup("Log", kMessages);
  }
  rundbtest::FakeDiskSpace space;
};

// --- the alarm table --------------------------------------------------------------------

// A project clear takes every entry and keeps the alarm table with its
// records and numbering; inside a batch the disk's file keeps what the clear
// removed until the batch ends, so a revert (or a restart) finds it whole.
TEST_F(StorageDiskSetTables, AProjectClearKeepsTheAlarmTableAndInABatchReachesTheFileOnlyWithTheBatch) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  CStorageDiskSet& set = *c.set;
  ASSERT_EQ(0, CreateDefaultAlarmTable(set));
  // This fixes a committed state that holds the still empty alarm table, before records and
  // entries are added.
  set.CommitAll();
  for (std::int32_t i = 0; i < 3; ++i) {
    std::int32_t number = -1;
    ASSERT_EQ(0, set.WriteRecord(kAlarm, number, AlarmRecord(kT0 + i, 0, "Tank", "high"), 0));
  }
  ASSERT_EQ(0, set.WriteEntry(CString("VEXO_CTRLDOC"), Bytes().Str("doc").Array(), 0));
  ASSERT_EQ(0, set.WriteEntry(CString("VEXO_WND_1"), Bytes().Str("window").Array(), 0));
  CByteArray out;
  {
    // While this object lives, the changes to the directory are held back, which is what gives the
    // revert below something to go back to.
    CStorageBatch batch(set);
    ASSERT_EQ(0, set.ClearProjectItems(0));
    EXPECT_EQ(2, set.ReadEntry(CString("VEXO_CTRLDOC"), out, 0));
    ASSERT_EQ(0, set.WriteEntry(CString("VEXO_STGY"), Bytes().Str("new").Array(), 0));
    // The revert undoes both directions: the two cleared entries are back with their content, and
    // VEXO_STGY, written after the clear, is gone again (result 2).
    ASSERT_EQ(0, set.RevertDisk(0));
    EXPECT_EQ(0, set.ReadEntry(CString("VEXO_CTRLDOC"), out, 0));
    EXPECT_EQ(Bytes().Str("doc").Array(), out);
    EXPECT_EQ(0, set.ReadEntry(CString("VEXO_WND_1"), out, 0));
    EXPECT_EQ(2, set.ReadEntry(CString("VEXO_STGY"), out, 0));
  }
  // Without a batch the clear is committed at once; the run start keeps
  // the table it finds, and numbering goes on.
  ASSERT_EQ(0, set.ClearProjectItems(0));
  // Here the revert finds nothing to undo, since the clear before it was committed on its own. One
  // item is left, the alarm table.
  ASSERT_EQ(0, set.RevertDisk(0));
  ASSERT_EQ(1, c.disk0->GetItemCount());
  EXPECT_EQ(kItemKindAlarmTable, c.disk0->GetItemAt(0)->GetKind());
  EXPECT_EQ(2, set.ReadEntry(CString("VEXO_CTRLDOC"), out, 0));
  ASSERT_EQ(3, CreateDefaultAlarmTable(set));
  for (std::int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, set.ReadAlarmRecord(kAlarm, i, out, 0)) << i;
    EXPECT_EQ(AlarmRecord(kT0 + i, 0, "Tank", "high"), out) << i;
  }
  // The number is an output; starting from -1 shows that the call has set it. The three kept
  // records have the numbers 0 to 2, so the next one is 3.
  std::int32_t next = -1;
  ASSERT_EQ(0, set.WriteRecord(kAlarm, next, AlarmRecord(kT0 + 9, 0, "Tank", "high"), 0));
  EXPECT_EQ(3, next);
}

TEST_F(StorageDiskSetTables, AlarmTableIsCreatedOnceWrittenReadModifiedAndQueried) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  CStorageDiskSet& set = *c.set;
  ASSERT_EQ(0, CreateDefaultAlarmTable(set));
  EXPECT_EQ(3, CreateDefaultAlarmTable(set));
  // The spelling differs and the disk index is -1, yet the existing table must be found; otherwise
  // a second one would appear beside it.
  EXPECT_EQ(3, set.CreateAlarmTable(CString("vexo_alarm"), CAlarmTable::kDefaultAreaSize, 0,
                                    CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, -1));
  ASSERT_EQ(1, c.disk0->GetItemCount());
  EXPECT_EQ(kItemKindAlarmTable, c.disk0->GetItemAt(0)->GetKind());

  const char* names[] = {"Tank", "Pump", "Valve"};
  for (std::int32_t i = 0; i < 3; ++i) {
    std::int32_t number = -1;
    ASSERT_EQ(0, set.WriteRecord(CString("Vexo_Alarm"), number, AlarmRecord(kT0 + i, 0, names[i], "high"), 0));
    EXPECT_EQ(i, number);
  }
  CByteArray stored;
  ASSERT_EQ(0, set.ReadAlarmRecord(kAlarm, 1, stored, 0));
  EXPECT_EQ(AlarmRecord(kT0 + 1, 0, "Pump", "high"), stored);
  // The records are numbered 0 to 2, so 3 is the first number past the end and gives 6. Modifying
  // a record that does not exist gives 7 instead, as checked further down.
  EXPECT_EQ(6, set.ReadAlarmRecord(kAlarm, 3, stored, 0));

  // An acknowledge overwrites the fixed part in place.
  CByteArray acknowledged = AlarmRecord(kT0 + 1, 0, "Pump", "high");
  // Byte 24 is the low byte of the seventh 4-byte value, which AlarmRecord leaves at 0. The length
  // stays the same, so the record can be replaced where it lies.
  acknowledged.vec()[24] = 0x77;
  ASSERT_EQ(0, set.ModifyAlarmRecord(kAlarm, 1, acknowledged, 0));
  ASSERT_EQ(0, set.ReadAlarmRecord(kAlarm, 1, stored, 0));
  EXPECT_EQ(acknowledged, stored);
  EXPECT_EQ(7, set.ModifyAlarmRecord(kAlarm, 9, acknowledged, 0));

  int status = -1;
  EXPECT_EQ(Texts({"Tank", "Pump", "Valve"}), Column(set, kAlarm, "ALMNAME", 0, &status));
  EXPECT_EQ(0, status);
  // Settings travel with the query: order and limit, and the count comes back.
  QuerySettings settings;
  settings.flags = QuerySettings::kModeNewestFirst;
  // Three records lie in the range, but the limit ends the query after the two newest, and
  // matchCount then reports 2 and not 3.
  settings.maxRecords = 2;
  CQueryResult newest(1);
  ASSERT_EQ(0, set.QueryByTime(CString("vexo_alarm"), Fields({"ALMNAME"}), kFrom, kTo, newest, settings, -1));
  EXPECT_EQ(Texts({"Valve", "Pump"}), std::vector<COleVariant>(newest[0].begin(), newest[0].end()));
  EXPECT_EQ(2, settings.matchCount);

  CByteArray cursor;
  EXPECT_EQ(0, set.GetReadCursor(kAlarm, kFrom, cursor, 0));
  COleDateTime last(2000, 1, 1, 0, 0, 0);
  ASSERT_EQ(0, set.FlushDisk(0));
  EXPECT_EQ(0, set.GetLastRecordTime(kAlarm, last, 0));
  // The last record is at kT0 + 2, two seconds after 22:13:20. The values are in days, so the
  // tolerance of 1e-6 is about 0.09 seconds.
  EXPECT_NEAR(COleDateTime(2023, 11, 14, 22, 13, 22).m_dt, last.m_dt, 1e-6);
}

TEST_F(StorageDiskSetTables, TableOperationsOnAPlainEntryAnswerWrongKind) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  CStorageDiskSet& set = *c.set;
  ASSERT_EQ(0, set.WriteEntry(CString("PLAIN"), container_test::ToArray(std::string("abc")), 0));
  // Result 4 means that the name belongs to an item of another kind. Creation must not replace
  // such an entry, and its three bytes are read back at the end.
  EXPECT_EQ(4, set.CreateAlarmTable(CString("plain"), CAlarmTable::kDefaultAreaSize, 0,
                                    CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, 0));
  EXPECT_EQ(4, set.CreateDataStore(CString("plain"), TwoGroups(), 65536, 0));
  std::int32_t number = 0;
  EXPECT_EQ(4, set.WriteRecord(CString("PLAIN"), number, container_test::ToArray(std::string("x")), 0));
  CByteArray block;
  EXPECT_EQ(4, set.GetReadCursor(CString("PLAIN"), kFrom, block, 0));
  COleDateTime last;
  EXPECT_EQ(4, set.GetLastRecordTime(CString("PLAIN"), last, 0));
  // A query of another item's name leaves the result alone.
  CQueryResult result(1);
  // A value put in beforehand shows whether the query clears the result. This query is no error:
  // it returns 0 and leaves the count at 1.
  result[0].AddTail(COleVariant(std::int32_t{5}));
  QuerySettings settings;
  EXPECT_EQ(0, set.QueryByTime(CString("PLAIN"), Fields({"x"}), kFrom, kTo, result, settings, 0));
  EXPECT_EQ(1, result[0].GetCount());
  EXPECT_EQ(container_test::Text("abc"), container_test::ReadBack(set, "PLAIN", 0));
}

TEST_F(StorageDiskSetTables, AnAlarmTableThatCannotBeMadeLeavesTheDiskAsItWas) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  // Comparing the free list as well as the item count catches sectors that were taken for the
  // table and not given back after the failure.
  const SectorExtentList freeBefore = c.disk0->GetFreeList();
  // Disk 0 has 512 sectors of 1024 bytes, 512 KiB together, so an area of 4 MiB can never fit and
  // gives 5. The area of 500 below is refused for its own value, with 13.
  EXPECT_EQ(5, c.set->CreateAlarmTable(kAlarm, 4 * 1024 * 1024, 0, CAlarmTable::kDefaultPageSize,
                                       CAlarmTable::kDefaultSecondParameter, 0));
  EXPECT_EQ(13, c.set->CreateAlarmTable(kAlarm, 500, 0, CAlarmTable::kDefaultPageSize,
                                        CAlarmTable::kDefaultSecondParameter, 0));
  EXPECT_EQ(0, c.disk0->GetItemCount());
  EXPECT_EQ(freeBefore, c.disk0->GetFreeList());
}

// --- the data-group store -------------------------------------------------------------------

TEST_F(StorageDiskSetTables, DataStoreWritesQueriesAndClearsItsTables) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  CStorageDiskSet& set = *c.set;
  ASSERT_EQ(0, set.CreateDataStore(kStore, TwoGroups(), CStorageManager::kDefaultInfoSize, 0));
  ASSERT_EQ(1, c.disk0->GetItemCount());
  // The directory has a single item for the store; its two groups are tables inside it, which is
  // why the item count stays 1 while the table count is 2.
  auto* store = dynamic_cast<CStorageManager*>(c.disk0->GetItemAt(0));
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(2, store->GetTableCount());
  // The store keeps no sectors of the disk.
  EXPECT_TRUE(store->GetExtents().empty());

  std::int32_t number = -1;
  // The name given is that of a table and not of the store. The facade finds the store behind it,
  // again without regard to case, as the next line shows.
  ASSERT_EQ(0, set.WriteRecord(CString("Tank"), number, LevelRecord(kT0, 250, 3, 12.5f), 0));
  ASSERT_EQ(0, set.WriteRecord(CString("tank"), number, LevelRecord(kT0 + 1, 0, 4, 13.0f), 0));
  ASSERT_EQ(0, set.WriteRecord(CString("Log"), number, rundbtest::TextRecord(kT0, 0, {"started"}), 0));
  // With a store on the disk, an unknown name gives 3. Without one the same kind of call gives 2,
  // as NamesThatAreNeitherAnItemNorATableOfAStoreGiveNoItem checks.
  EXPECT_EQ(3, set.WriteRecord(CString("Other"), number, LevelRecord(kT0, 0, 1, 1.0f), 0));

  CQueryResult result(3);
  QuerySettings settings;
  ASSERT_EQ(0, set.QueryByTime(CString("Tank"), Fields({"VEXO_TimeMS", "count", "level"}), kFrom, kTo, result,
                               settings, 0));
  // Tank holds two records: 250 ms with count 3 and level 12.5, then count 4 with level 13.0. Head
  // and tail of a list are thus the older and the newer record, and the same place in each list
  // belongs to the same record.
  ASSERT_EQ(2, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{250}), result[0].GetHead());
  EXPECT_EQ(COleVariant(std::int32_t{3}), result[1].GetHead());
  EXPECT_EQ(COleVariant(12.5f), result[2].GetHead());
  EXPECT_EQ(COleVariant(13.0f), result[2].GetTail());
  EXPECT_EQ(2, settings.matchCount);
  EXPECT_EQ(Texts({"started"}), Column(set, CString("Log"), "msg"));

  COleDateTime last(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(0, set.GetLastRecordTime(CString("Tank"), last, 0));
  EXPECT_NEAR(COleDateTime(2023, 11, 14, 22, 13, 21).m_dt, last.m_dt, 1e-6);
  EXPECT_EQ(3, set.GetLastRecordTime(CString("Other"), last, 0));
  CByteArray cursor;
  EXPECT_EQ(0, set.GetReadCursor(CString("Tank"), kFrom, cursor, 0));
  EXPECT_EQ(3, set.GetReadCursor(CString("Other"), kFrom, cursor, 0));

  // The index entries of the tables are kept on disk 1.
  ASSERT_EQ(0, set.FlushDisk(0));
  CByteArray index;
  EXPECT_EQ(0, set.ReadEntry(CString("Tank.inf"), index, 1));
  EXPECT_GT(index.GetSize(), 0);

  // Clearing removes the records of this one table and keeps its definition: a query still gives 0
  // with no values, and Log keeps its text.
  ASSERT_EQ(0, set.ClearDataTable(CString("tank"), 0));
  int status = -1;
  EXPECT_TRUE(Column(set, CString("Tank"), "level", 0, &status).empty());
  EXPECT_EQ(0, status);
  EXPECT_EQ(Texts({"started"}), Column(set, CString("Log"), "msg"));
  // A cleared table takes records again.
  ASSERT_EQ(0, set.WriteRecord(CString("Tank"), number, LevelRecord(kT0 + 9, 0, 5, 2.0f), 0));
  EXPECT_EQ(std::vector<COleVariant>{COleVariant(2.0f)}, Column(set, CString("Tank"), "level"));

  // Setting the existing store up again keeps it and its tables.
  EXPECT_EQ(0, set.CreateDataStore(kStore, TwoGroups(), CStorageManager::kDefaultInfoSize, 0));
  EXPECT_EQ(1, c.disk0->GetItemCount());
  EXPECT_EQ(std::vector<COleVariant>{COleVariant(2.0f)}, Column(set, CString("Tank"), "level"));
}

TEST_F(StorageDiskSetTables, ADataStoreThatDoesNotFitTheDiskIsNotMade) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  // The size asked for is measured against the disk although the store takes no sectors from it: 4
  // MiB against 512 KiB gives 5.
  EXPECT_EQ(5, c.set->CreateDataStore(kStore, TwoGroups(), 4 * 1024 * 1024, 0));
  EXPECT_EQ(0, c.disk0->GetItemCount());
  int status = -1;
  Column(*c.set, CString("Tank"), "level", 0, &status);
  // With no store made, the table name leads nowhere, and that is 2 and not an empty result with
  // 0.
  EXPECT_EQ(2, status);
}

// --- disk index and missing names -------------------------------------------------------------

TEST_F(StorageDiskSetTables, ABadDiskIndexIsRefusedBeforeAnythingIsTouched) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  CStorageDiskSet& set = *c.set;
  const CByteArray record = AlarmRecord(kT0, 0, "Tank", "high");
  // 2 is just past the last disk, -2 just below the -1 that stands for no particular disk, and 100
  // is far outside.
  for (int bad : {2, -2, 100}) {
    EXPECT_EQ(1, CreateDefaultAlarmTable(set, bad)) << bad;
    EXPECT_EQ(1, set.CreateDataStore(kStore, TwoGroups(), 65536, bad)) << bad;
    std::int32_t number = -5;
    EXPECT_EQ(1, set.WriteRecord(kAlarm, number, record, bad)) << bad;
    // A refused call must leave the number as the caller set it.
    EXPECT_EQ(-5, number);
    CQueryResult result(1);
    QuerySettings settings;
    EXPECT_EQ(1, set.QueryByTime(kAlarm, Fields({"ID"}), kFrom, kTo, result, settings, bad)) << bad;
    CByteArray cursor;
    EXPECT_EQ(1, set.GetReadCursor(CString("Tank"), kFrom, cursor, bad)) << bad;
    COleDateTime last;
    EXPECT_EQ(1, set.GetLastRecordTime(kAlarm, last, bad)) << bad;
    EXPECT_EQ(1, set.ClearDataTable(CString("Tank"), bad)) << bad;
  }
  EXPECT_EQ(0, c.disk0->GetItemCount());
  EXPECT_EQ(0, c.disk1->GetItemCount());
}

TEST_F(StorageDiskSetTables, NamesThatAreNeitherAnItemNorATableOfAStoreGiveNoItem) {
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  CStorageDiskSet& set = *c.set;
  // One name goes through the six table calls on the given disk, and each of them has to answer 2,
  // so that no call falls back to another disk or reports a mere empty table.
  const auto expectNoItem = [&](const CString& name, int disk) {
    std::int32_t number = 0;
    EXPECT_EQ(2, set.WriteRecord(name, number, LevelRecord(kT0, 0, 1, 1.0f), disk)) << disk;
    int status = -1;
    Column(set, name, "level", disk, &status);
    EXPECT_EQ(2, status) << disk;
    CByteArray cursor;
    EXPECT_EQ(2, set.GetReadCursor(name, kFrom, cursor, disk)) << disk;
    COleDateTime last;
    EXPECT_EQ(2, set.GetLastRecordTime(name, last, disk)) << disk;
    EXPECT_EQ(2, set.ClearDataTable(name, disk)) << disk;
    CByteArray bytes;
    EXPECT_EQ(2, set.ReadAlarmRecord(name, 0, bytes, disk)) << disk;
  };
  // The store on disk 0 does not answer for disk 1.
  ASSERT_EQ(0, set.CreateDataStore(kStore, TwoGroups(), 65536, 0));
  expectNoItem(CString("Tank"), 1);
  // Without the store, its former tables are no names at all.
  ASSERT_EQ(0, set.DeleteEntry(kStore, 0));
  expectNoItem(CString("Tank"), -1);
}

// --- the container on its files, across a restart ----------------------------------------------

TEST_F(StorageDiskSetTables, TablesAndEntriesOnDisk0SurviveARestartOfTheContainer) {
  const container_test::Bytes project = container_test::Pattern(6000, 3);
  {
    // The first container has to be closed before the second starts, since its files are refused
    // to another opener while it runs.
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(0, set.WriteEntry(CString("VEXO_CTRLDOC"), container_test::ToArray(project), 0));
    ASSERT_EQ(0, set.CreateDataStore(kStore, TwoGroups(), CStorageManager::kDefaultInfoSize, 0));
    ASSERT_EQ(0, CreateDefaultAlarmTable(set));
    std::int32_t number = -1;
    ASSERT_EQ(0, set.WriteRecord(kAlarm, number, AlarmRecord(kT0, 1, "Tank", "high"), 0));
    ASSERT_EQ(0, set.WriteRecord(kAlarm, number, AlarmRecord(kT0 + 1, 2, "Pump", "low"), 0));
    ASSERT_EQ(0, set.WriteRecord(CString("Tank"), number, LevelRecord(kT0, 0, 7, 3.5f), 0));
    // This entry is placed after both tables exist, so it would expose an alarm table or store
    // whose space was not properly marked as taken.
    ASSERT_EQ(0, set.WriteEntry(CString("AFTER"), container_test::ToArray(std::string("written later")), 0));
    // As the run does: the periodic flush, and the commit of the run start.
    ASSERT_EQ(0, set.FlushDisk(0));
    set.CommitAll();
  }
  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  CStorageDiskBase& disk0 = *set.GetDisk(0);
  ASSERT_FALSE(disk0.IsRefused());
  // Every item of disk 0 is back, with its kind.
  ASSERT_EQ(4, disk0.GetItemCount());
  ASSERT_NE(nullptr, disk0.FindItem(kAlarm));
  EXPECT_EQ(kItemKindAlarmTable, disk0.FindItem(kAlarm)->GetKind());
  ASSERT_NE(nullptr, disk0.FindItem(kStore));
  EXPECT_EQ(kItemKindDataStore, disk0.FindItem(kStore)->GetKind());
  EXPECT_EQ(project, container_test::ReadBack(set, "VEXO_CTRLDOC", 0));
  EXPECT_EQ(container_test::Text("written later"), container_test::ReadBack(set, "AFTER", 0));

  // The alarm table is usable as it was, with its records.
  EXPECT_EQ(3, CreateDefaultAlarmTable(set));
  CByteArray stored;
  ASSERT_EQ(0, set.ReadAlarmRecord(kAlarm, 1, stored, 0));
  EXPECT_EQ(AlarmRecord(kT0 + 1, 2, "Pump", "low"), stored);
  EXPECT_EQ(Texts({"Tank", "Pump"}), Column(set, kAlarm, "ALMNAME"));
  std::int32_t number = -1;
  ASSERT_EQ(0, set.WriteRecord(kAlarm, number, AlarmRecord(kT0 + 2, 0, "Valve", "high"), 0));
  // The two records from before the restart have the numbers 0 and 1, so the numbering is
  // recovered from disk and does not begin again.
  EXPECT_EQ(2, number);

  // The run start sets the store up again; the group's history is found.
  ASSERT_EQ(0, set.CreateDataStore(kStore, TwoGroups(), CStorageManager::kDefaultInfoSize, 0));
  EXPECT_EQ(std::vector<COleVariant>{COleVariant(3.5f)}, Column(set, CString("Tank"), "level"));
  // Entries are written and deleted beside the tables as before.
  ASSERT_EQ(0, set.WriteEntry(CString("VEXO_CTRLDOC"), container_test::ToArray(std::string("v2")), 0));
  EXPECT_EQ(container_test::Text("v2"), container_test::ReadBack(set, "VEXO_CTRLDOC", 0));
  EXPECT_EQ(0, set.DeleteEntry(CString("AFTER"), 0));
}

// Disk 1 of 1024 sectors with a hand-written directory in sector 1000: the
// entry "ABC" (3 bytes in sector 900), the data-group store (no sectors) and
// an alarm table over sectors 700-830 with page size 16384 and second
// parameter 65536.
std::unique_ptr<container_test::CMemoryDisk> DiskWithAllKinds() {
  using container_test::Cat;
  using container_test::HandFrame;
  using container_test::I32s;
  using container_test::Text;
  using container_test::Xor;
  // A stored text is a 4-byte length followed by its bytes, without a closing zero.
  const auto str = [](const std::string& s) { return Cat({I32s({static_cast<std::uint32_t>(s.size())}), Text(s)}); };
  // After the header each item has three numbers, its name and an extent list that begins with its
  // count. The last of the three numbers is the item's length: 3, 65536 and 131072. The store has
  // a count of 0 and so no extents, while the alarm table adds its page size and second parameter
  // after its extent. The whole image is 20 + 31 + 27 + 46 + 8 = 132 bytes and fits in one sector
  // record.
  const container_test::Bytes image =
      Cat({I32s({0xFCFD, 0xFCFD, 4, 1, 3}),
           I32s({1, 1, 3}), str("ABC"), I32s({1, 900, 900}),
           I32s({2, 2, 65536}), str("VEXO_DB"), I32s({0}),
           I32s({0, 0, 131072}), str("VEXO_ALARM"), I32s({1, 700, 830, 16384, 65536}),
           I32s({0, 0})});
  auto disk = std::make_unique<container_test::CMemoryDisk>(1, 1024);
  disk->PutSector(900, HandFrame(Text("xyz"), Xor(Text("xyz"))));
  disk->PutSector(1000, HandFrame(image, Xor(image)));
  // The boot record gives the length of the directory (132) and its one extent, sector 1000 to
  // 1000. Were the length to differ from the image, the directory could not be read back as it was
  // written.
  const container_test::Bytes boot = I32s({0xFAFB, 0xFAFB, static_cast<std::uint32_t>(image.size()), 1, 1000, 1000});
  // Both boot copies are written alike, so the mount does not have to fall back from one to the
  // other.
  disk->PutSector(2, HandFrame(boot, Xor(boot)));
  disk->PutSector(3, HandFrame(boot, Xor(boot)));
  return disk;
}

TEST_F(StorageDiskSetTables, AHandWrittenDirectoryWithEveryItemKindMounts) {
  auto c = container_test::MemoryContainer::Open(std::make_unique<container_test::CMemoryDisk>(0, 512),
                                                 DiskWithAllKinds());
  CStorageDiskBase& disk = *c.disk1;
  ASSERT_FALSE(disk.IsRefused());
  ASSERT_EQ(3, disk.GetItemCount());
  EXPECT_EQ(container_test::Text("xyz"), container_test::ReadBack(*c.set, "abc", 1));
  auto* store = dynamic_cast<CStorageManager*>(disk.FindItem(kStore));
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(65536, store->GetLength());
  auto* table = dynamic_cast<CAlarmTable*>(disk.FindItem(kAlarm));
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(131072, table->GetLength());
  EXPECT_EQ(16384, table->GetPageSize());
  EXPECT_EQ(65536, table->GetSecondParameter());
  // The table's area is held; the store holds nothing.
  EXPECT_EQ((SectorExtentList{{0, 1}, {4, 699}, {831, 899}, {901, 999}, {1001, 1023}}), disk.GetFreeList());
  // The store is set up from the definitions of the run.
  EXPECT_EQ(0, c.set->CreateDataStore(kStore, TwoGroups(), 65536, 1));
  // The same store object is asked again: the directory names no tables, and the two groups come
  // from the call above.
  EXPECT_EQ(2, store->GetTableCount());
  std::int32_t number = -1;
  EXPECT_EQ(0, c.set->WriteRecord(CString("Log"), number, rundbtest::TextRecord(kT0, 0, {"on disk 1"}), 1));
  EXPECT_EQ(Texts({"on disk 1"}), Column(*c.set, CString("Log"), "msg", 1));
}

// --- the run database over the facade ------------------------------------------------------------



class RunDatabaseOnDiskSetTest : public StorageDiskSetTables {
protected:
  // One run of the program: container, run database and main window, and the
  // run start that sets up the store and the alarm table.
  struct Run {
    // The members are built from top to bottom and destroyed in reverse. The container comes first
    // because the adapter and the window refer to it, and so it outlives them.
    CStorageDiskSet set;
    CRunDatabaseOnDiskSet storage{set};
    // The 7 comes back as the milliseconds of the saved record in the query of the test below.
    rundbtest::RecordHeapHost host{kT0, 7, {"Tank"}};
    CRunDatabase database;
    std::unique_ptr<rundbtest::StorageRequestWindow> window;

    bool Start() {
      // Nothing else is set up when the container fails to start, so the window stays null and the
      // destructor has to allow for that.
      if (!StartStorageContainer(set)) return false;
      // Host and storage must be in place before the tables are set up, since that step reaches
      // the container through them. The window is made the main target before any save request is
      // queued, because such a request is handled as a message to it.
      database.SetHost(&host);
      database.SetStorage(&storage);
      window = std::make_unique<rundbtest::StorageRequestWindow>(database, set);
      SetMainWindowTarget(window->Create());
      database.AllocIndexTable(1, 1);
      CStringArray members;
      members.Add(CString("count"));
      members.Add(CString("level"));
      database.AddObjectEntry(CString("Tank"), members, {1, 2});
      database.SetUpDataTables(1);
      database.SetUpAlarmTable();
      return true;
    }
    ~Run() {
      // The database is closed while window, host and container still exist. The target is then
      // cleared before the window is destroyed, so no message can be sent to a window that is
      // gone.
      database.Close();
      SetMainWindowTarget(nullptr);
      if (window) window->Destroy();
      database.SetHost(nullptr);
    }
    std::vector<COleVariant> Levels() {
      CQueryResult result(2);
      database.QueryTable(CString("tank"), Fields({"VEXO_TimeMS", "level"}), kFrom, kTo, nullptr, result);
      // The level is the second field asked for, so its values are in list 1.
      return std::vector<COleVariant>(result[1].begin(), result[1].end());
    }
  };

  static std::vector<BYTE> GroupRecord(std::int32_t count, float level) {
    // Five 4-byte values take the first 20 bytes; the fourth and fifth, 20 and 24, are the byte
    // offsets at which count and level follow. The whole record is 28 bytes, and another member
    // would shift both offsets.
    return Bytes().I32(2).I32(1).I32(2).I32(20).I32(24).I32(count).F32(level).vec();
  }
};

TEST_F(RunDatabaseOnDiskSetTest, ASaveRequestBecomesARecordOfTheTableQueryAndOutlivesARestart) {
  {
    Run run;
    ASSERT_TRUE(run.Start());
    CStorageDiskBase& disk0 = *run.set.GetDisk(0);
    ASSERT_NE(nullptr, disk0.FindItem(kAlarm));
    EXPECT_EQ(kItemKindAlarmTable, disk0.FindItem(kAlarm)->GetKind());
    ASSERT_NE(nullptr, disk0.FindItem(kStore));
    EXPECT_EQ(kItemKindDataStore, disk0.FindItem(kStore)->GetKind());

    const std::vector<BYTE> record = GroupRecord(3, 12.5f);
    // The request is only queued here and returns 1; the record has not reached the table yet. The
    // block comes from the host, which counts it until it is released.
    ASSERT_EQ(1, run.database.QueueSaveRequest(0, run.host.Allocate(record), static_cast<std::int32_t>(record.size()),
                                               false, 0, 0));
    // Handling the queued message writes the record. Afterwards the block must be released and the
    // slot free, or repeated saves would use up both.
    PumpMessages(10);
    EXPECT_EQ(0u, run.host.Outstanding());
    EXPECT_FALSE(run.database.IsSlotPending(run.database.GetLastSlot()));

    CQueryResult result(3);
    run.database.QueryTable(CString("Tank"), Fields({"VEXO_TimeMS", "count", "level"}), kFrom, kTo, nullptr, result);
    ASSERT_EQ(1, result[0].GetCount());
    EXPECT_EQ(COleVariant(std::int32_t{7}), result[0].GetHead());
    EXPECT_EQ(COleVariant(std::int32_t{3}), result[1].GetHead());
    EXPECT_EQ(COleVariant(12.5f), result[2].GetHead());

    // An alarm record through the same seam, and the periodic flush.
    std::int32_t number = -1;
    ASSERT_EQ(0, run.storage.WriteRecord(kAlarm, number, AlarmRecord(kT0, 0, "Tank", "high"), 0));
    // The flush goes through the window, as in a running program, and 1 is its answer for success.
    // It is the last step before the first run closes.
    EXPECT_EQ(1, SendMessage(run.window->GetSafeHwnd(), WMU_FLUSH_STORAGE, 0, 0));
  }
  // The next program start finds the group's record and the alarm.
  Run run;
  ASSERT_TRUE(run.Start());
  EXPECT_FALSE(run.set.GetDisk(0)->IsRefused());
  // Exactly one value is expected: the setup in Start() must neither lose the stored record nor
  // add another.
  EXPECT_EQ(std::vector<COleVariant>{COleVariant(12.5f)}, run.Levels());
  CQueryResult alarms(1);
  run.database.QueryTable(kAlarm, Fields({"ALMNAME"}), kFrom, kTo, nullptr, alarms);
  EXPECT_EQ(Texts({"Tank"}), std::vector<COleVariant>(alarms[0].begin(), alarms[0].end()));
}

}  // namespace
