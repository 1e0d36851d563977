// The run database's exchange slots of the network database devices and the
// main window's three storage requests on a slot: store a record, read the
// newest record's time, read the answer block for a peer.
#include <gtest/gtest.h>

#include <cstring>

#include "common/MainWindowMessages.h"
#include "os/OleDateTime.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseMessages.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"

namespace {

// Base time in Unix seconds; record i is stamped kT0 + i, so stored records differ by one second
// and the expected newest time is exact.
constexpr std::int32_t kT0 = 1700000000;
const std::vector<rundbtest::Member> kTank = {{"count", 1}, {"level", 2}};

// With all slots taken, allocation returns -1 instead of reusing one.
TEST(ExchangeSlots, FiveSlotsAreTakenInOrderAndGivenBackAtTheRunStop) {
  CRunDatabase database;
  for (int i = 0; i < CRunDatabase::kExchangeSlotCount; ++i) EXPECT_EQ(i, database.AllocExchangeSlot());
  EXPECT_EQ(-1, database.AllocExchangeSlot());
  database.GetExchangeSlot(3).tableName = CString("old");
  database.FreeExchangeSlot(3);
  // Index 7 lies past the last slot, so freeing it must change nothing; slot 3 is still the next
  // one handed out.
  database.FreeExchangeSlot(7);
  EXPECT_EQ(3, database.AllocExchangeSlot());
  // The name set before the free must not reach the next holder of the slot.
  EXPECT_TRUE(database.GetExchangeSlot(3).tableName.IsEmpty());
  database.Close();
  // Close gives back the slots still held, so numbering starts at 0 again.
  EXPECT_EQ(0, database.AllocExchangeSlot());
}

class ExchangeRequestTest : public rundbtest::ProgramDirectoryTest {
protected:
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    centre.AddGroup("Tank", kTank);
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(0, set.CreateDataStore(CString(CStorageManager::kStoreName), {rundbtest::Definition("Tank", kTank)},
                                     CStorageManager::kDefaultInfoSize, 0));
    slot = database.AllocExchangeSlot();
    ASSERT_EQ(0, slot);
    // The requests carry only a slot number; the slot's table name ties them to the store created
    // above.
    database.GetExchangeSlot(slot).tableName = CString("Tank");
  }
  LRESULT Request(UINT message, WPARAM wParam) {
    // Starts at -1, which is neither the 1 of success nor the 0 of refusal, so a handler that sets
    // no result fails the caller's check.
    LRESULT result = -1;
    EXPECT_TRUE(HandleStorageRequest(&database, &set, state, message, wParam, 0, result));
    return result;
  }
  // Field order is time, i, then the count and level of kTank: i = 2 gives kT0 + 2, 2, 20, 1.0.
  static CByteArray TankRecord(std::int32_t i) {
    return rundbtest::Bytes().I32(kT0 + i).I32(i).I32(i * 10).F32(0.5f * static_cast<float>(i)).Array();
  }

  CStorageDiskSet set;
  CRunDatabase database;
  StorageRequestState state{true, true};
  int slot = -1;
};

TEST_F(ExchangeRequestTest, StoredRecordsComeBackNewerThanTheRequestedTime) {
  CExchangeSlot& s = database.GetExchangeSlot(slot);
  const COleDateTime untouched(2000, 1, 1, 0, 0, 0);
  s.time = untouched;
  // An empty store is still a success: the result is 1 and the slot's time keeps its old value.
  EXPECT_EQ(1, Request(WMU_STORAGE_LAST_TIME, slot));
  EXPECT_EQ(untouched, s.time);  // nothing stored yet
  for (int i = 0; i < 3; ++i) {
    s.buffer = TankRecord(i);
    EXPECT_EQ(1, Request(WMU_STORAGE_WRITE, slot));
  }
  EXPECT_EQ(1, Request(WMU_STORAGE_LAST_TIME, slot));
  EXPECT_EQ(COleDateTime(static_cast<std::int64_t>(kT0 + 2)), s.time);
  // The start time is exclusive: from kT0, record 0 is left out and records 1 and 2 are returned.
  s.startTime = COleDateTime(static_cast<std::int64_t>(kT0));
  EXPECT_EQ(1, Request(WMU_STORAGE_READ, slot));
  rundbtest::Bytes body;
  // The leading 0 holds the place of the block's size, known only once the body is complete.
  body.I32(0).Str("BEGIN").I32(2).Str("HEAD").I32(4).I32(10).I32(1).I32(1).I32(2).Str("HEAD");
  body.Raw(TankRecord(1).vec()).Raw(TankRecord(2).vec()).Str("END");
  std::vector<BYTE> want = body.vec();
  const auto size = static_cast<std::int32_t>(want.size());
  // The size counts its own four bytes as well.
  std::memcpy(want.data(), &size, 4);
  EXPECT_EQ(want, s.buffer2.vec());
  // Nothing newer: an empty answer.
  s.startTime = COleDateTime(static_cast<std::int64_t>(kT0 + 2));
  EXPECT_EQ(1, Request(WMU_STORAGE_READ, slot));
  // The earlier answer must be cleared from buffer2, or the peer would get it twice.
  EXPECT_TRUE(s.buffer2.IsEmpty());
}

TEST_F(ExchangeRequestTest, ASlotOutsideTheFiveOrNoContainerIsRefused) {
  LRESULT result = -1;
  // Slot 5 is one past the last index; the message still counts as handled, and the refusal shows
  // only in the result of 0.
  EXPECT_TRUE(HandleStorageRequest(&database, &set, state, WMU_STORAGE_WRITE, 5, 0, result));
  EXPECT_EQ(0, result);
  EXPECT_TRUE(HandleStorageRequest(&database, nullptr, state, WMU_STORAGE_READ, 0, 0, result));
  EXPECT_EQ(0, result);
}

}  // namespace
