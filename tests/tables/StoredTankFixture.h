// A run database over a real storage container for the table tests: the
// container started as at a run start, the data group "Tank" with the float
// member "level", records written one by one at seconds after kStart, and
// the run database's table source the tables query.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "os/Clock.h"
#include "storage/HisQueryFakes.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseOnDiskSet.h"
#include "storage/RunDatabaseTableSource.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"

namespace tabletest {

class StoredTankTest : public rundbtest::ProgramDirectoryTest {
protected:
  static constexpr std::int32_t kStart = 1622505600;  // 2021-06-01 00:00:00 UTC

  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    centre.AddGroup("Tank", {{"level", 2}});
    SetClockForTests(&clock);
    ASSERT_TRUE(StartStorageContainer(set));
    CTableDefArray definitions{rundbtest::Definition("Tank", {{"level", 2}})};
    ASSERT_EQ(
        set.CreateDataStore(CString(CStorageManager::kStoreName), definitions, CStorageManager::kDefaultInfoSize, 0),
        0);
    database.SetStorage(&storage);
    const std::int32_t level = source.Add("level", 2);
    source.Add("Tank", -1, CString(), {level});
  }
  void TearDown() override {
    database.SetStorage(nullptr);
    ResetClockForTests();
    rundbtest::ProgramDirectoryTest::TearDown();
  }
  void Write(std::int32_t second, float level) {
    clock.SetNow(kStart + second);
    CByteArray record(12);
    const std::int32_t ms = 0;
    const std::int32_t t = kStart + second;
    std::memcpy(record.GetData(), &t, 4);
    std::memcpy(record.GetData() + 4, &ms, 4);
    std::memcpy(record.GetData() + 8, &level, 4);
    std::int32_t number = 0;
    ASSERT_EQ(set.WriteRecord(CString("Tank"), number, record, 0), 0);
  }

  FakeClock clock{kStart};
  CStorageDiskSet set;
  CRunDatabaseOnDiskSet storage{set};
  CRunDatabase database;
  CRunDatabaseTableSource tables{&database};
  hisq::FakeDataSource source;
};

}  // namespace tabletest
