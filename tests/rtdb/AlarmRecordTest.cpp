// Alarm records written to a real alarm table: the record of a start, the
// end and acknowledgement times patched into it, records handled after
// their successors were made, a start that could not be written, and starts
// and ends made on a worker thread while the UI thread writes them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "rtdb/AlarmRecordPatch.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "storage/AlarmPage.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;
using centre_test::Bytes;
using centre_test::F32At;
using centre_test::I32At;

namespace {

constexpr std::int64_t kT0 = 1700000000;

class AlarmTableRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    clock.SetNow(kT0, 100);
    centre.SetStorage(&container.Storage());
    DataCentreBuilder b;
    temp = b.AddFloat("Temp", 20.0f, -100.0f, 200.0f);
    DataCentreAlarmSpec high;
    high.kinds = kAlarmHigh | kAlarmHighDeviation;
    high.high = 50.0f;
    high.highHigh = 150.0f;
    high.base = 40.0f;
    high.highDeviation = 100.0f;
    high.recordFlag = 1;
    high.alarmText = "too hot";
    high.kindTexts = {CString(""), CString(""), CString("hot!")};
    b.WithAlarm(temp, high);
    b.WithDatabaseId(temp, 4711);
    pump = b.AddInteger("Pump", 0);
    DataCentreAlarmSpec sw;
    sw.kinds = kAlarmSwitchOn;
    sw.base = 1.0f;
    sw.recordFlag = 1;
    b.WithAlarm(pump, sw);
    b.Build(centre);
    mainWindow.Take();
  }

  int WritePosted() { return mainWindow.WriteAlarmRecords(centre); }

  Bytes TableRecord(std::int32_t number) { return container.AlarmRecord(number); }

  FakeClock clock;
  ScopedClockForTests clockScope{clock};
  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  CCenterData centre;
  std::int32_t temp = -1;
  std::int32_t pump = -1;
};

// The table is written with the data lock free: a history query holds the
// storage's lock while it asks the data centre, so a record written under
// the data lock could wait for the query while the query waits for it.
TEST_F(AlarmTableRecordTest, TheTableIsWrittenAndPatchedWithTheDataLockFree) {
  container.Storage().watchedLock = &centre.GetDataLock();
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 60.0f));
  ASSERT_EQ(1, WritePosted());
  clock.SetNow(kT0 + 5, 0);
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 10.0f));
  ASSERT_EQ(1, WritePosted());
  container.Storage().watchedLock = nullptr;
  EXPECT_EQ(3, container.Storage().watchedCalls);  // the start, then the end's read and patch
  EXPECT_EQ(0, container.Storage().callsUnderWatchedLock);
  EXPECT_EQ(kT0 + 5, I32At(TableRecord(0), 16));
}

TEST_F(AlarmTableRecordTest, StartRecordAndItsPatchedEnd) {
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 60.0f));
  ASSERT_EQ(1, WritePosted());
  ASSERT_EQ(1, container.AlarmTable().GetPageCount());
  Bytes r = TableRecord(0);
  ASSERT_GE(r.size(), 60u);
  EXPECT_EQ(kT0, I32At(r, 0));   // written now
  EXPECT_EQ(kT0, I32At(r, 8));   // the start
  for (size_t offset : {16, 20, 24, 28}) EXPECT_EQ(0, I32At(r, offset)) << offset;
  EXPECT_EQ(4711, I32At(r, 32));
  EXPECT_EQ(static_cast<std::int32_t>(kAlarmHigh), I32At(r, 36));
  EXPECT_EQ(60.0f, F32At(r, 40));
  EXPECT_EQ(50.0f, F32At(r, 44));
  EXPECT_EQ(0.0f, F32At(r, 48));
  centre_test::EntryBytes texts;
  texts.Str("Temp").Str("hot!");
  EXPECT_EQ(texts.vec(), Bytes(r.begin() + 52, r.end()));

  clock.SetNow(kT0 + 5, 0);
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 10.0f));
  ASSERT_EQ(1, WritePosted());
  r = TableRecord(0);
  EXPECT_EQ(kT0 + 5, I32At(r, 16));
  EXPECT_EQ(0, I32At(r, 24));
  EXPECT_EQ(kT0, I32At(r, 8));
}

TEST_F(AlarmTableRecordTest, EndAndAcknowledgementMadeBeforeTheStartWasWritten) {
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 60.0f));
  clock.SetNow(kT0 + 2, 0);
  ASSERT_EQ(kResultOk, centre.AckAlarm(temp));
  clock.SetNow(kT0 + 3, 0);
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 10.0f));
  {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    EXPECT_EQ(3, centre.GetDataObj(temp)->GetAlarmInfo()->GetPendingRecordCount());
  }
  ASSERT_EQ(3, WritePosted());
  const Bytes r = TableRecord(0);
  EXPECT_EQ(kT0, I32At(r, 8));
  EXPECT_EQ(kT0 + 3, I32At(r, 16));
  EXPECT_EQ(kT0 + 2, I32At(r, 24));
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  EXPECT_EQ(0, centre.GetDataObj(temp)->GetAlarmInfo()->GetPendingRecordCount());
}

// In a pass of the main window the end of an alarm whose start lies in an
// older page is patched without that page being read again, and the
// container's disk is committed to the device only when the pass ends: the
// table header that counts the records, then the root copies that name it.
TEST_F(AlarmTableRecordTest, APassPatchesAnOlderPageWithoutReadingItAndCommitsAtItsEnd) {
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 60.0f));
  ASSERT_EQ(1, WritePosted());
  // Later alarms of other objects fill the start's page and begin another.
  CByteArray later;
  later.vec() = TableRecord(0);
  for (int i = 0; i < 300; ++i) {
    std::int32_t number = -1;
    ASSERT_EQ(0, container.DiskSet().WriteRecord(CString("VEXO_ALARM"), number, later, 0));
  }
  ASSERT_GE(container.AlarmTable().GetPageCount(), 2);
  container_test::CMemoryDisk& disk = container.Disk(0);
  disk.ClearReadAndFlushCounts();
  auto pageReads = [&] {
    int n = 0;
    for (int p = 0; p < container.AlarmTable().GetPageCount(); ++p) {
      for (const SectorExtent& e : container.AlarmTable().GetPage(p)->m_extents) {
        for (std::uint32_t sector = e.first; sector <= e.last; ++sector) n += disk.sectorReads[sector];
      }
    }
    return n;
  };

  centre.BeginAlarmRecordPass();
  clock.SetNow(kT0 + 9, 0);
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 10.0f));
  ASSERT_EQ(kResultOk, centre.SetIntValue(pump, 1));
  ASSERT_EQ(2, WritePosted());
  EXPECT_EQ(0, pageReads()) << "no page read again";
  EXPECT_EQ(0, disk.flushes);
  centre.EndAlarmRecordPass();
  EXPECT_EQ(2, disk.flushes);
  EXPECT_EQ(kT0 + 9, I32At(TableRecord(0), 16));
  EXPECT_EQ(static_cast<std::int32_t>(kAlarmSwitchOn), I32At(TableRecord(301), 36));
}

TEST_F(AlarmTableRecordTest, RecordsByTheOwnersType) {
  // A deviation start carries the base value; an integer start its value
  // and the base.
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 145.0f));
  ASSERT_EQ(kResultOk, centre.SetIntValue(pump, 3));
  ASSERT_EQ(3, WritePosted());
  std::vector<Bytes> records = {TableRecord(0), TableRecord(1), TableRecord(2)};
  bool sawDeviation = false;
  bool sawSwitch = false;
  for (const Bytes& r : records) {
    const auto kind = static_cast<std::uint32_t>(I32At(r, 36));
    if (kind == kAlarmHighDeviation) {
      sawDeviation = true;
      EXPECT_EQ(145.0f, F32At(r, 40));
      EXPECT_EQ(100.0f, F32At(r, 44));
      EXPECT_EQ(40.0f, F32At(r, 48));
    } else if (kind == kAlarmSwitchOn) {
      sawSwitch = true;
      EXPECT_EQ(3.0f, F32At(r, 40));
      EXPECT_EQ(1.0f, F32At(r, 44));
      EXPECT_EQ(0.0f, F32At(r, 48));
    }
  }
  EXPECT_TRUE(sawDeviation);
  EXPECT_TRUE(sawSwitch);
}

TEST_F(AlarmTableRecordTest, UnwrittenStartPatchesNothingAndTakenRecordsDoNothing) {
  container.Storage().failRecordWrites = true;
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 60.0f));
  ASSERT_EQ(kResultOk, centre.SetFloatValue(temp, 10.0f));
  const std::vector<PostedMessage> posted = mainWindow.Take(WMU_ALARM_RECORD);
  ASSERT_EQ(2u, posted.size());
  for (const PostedMessage& m : posted) centre.WriteAlarmRecord(temp, static_cast<std::int32_t>(m.lParam));
  EXPECT_EQ(0, container.AlarmTable().GetPageCount());
  {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    EXPECT_EQ(-1, centre.GetDataObj(temp)->GetAlarmInfo()->GetRaisedRecordId(kAlarmHigh));
  }
  // The same message again, a bad id, an object without alarm information.
  const int writes = container.Storage().recordWrites;
  centre.WriteAlarmRecord(temp, static_cast<std::int32_t>(posted[0].lParam));
  centre.WriteAlarmRecord(99, 1);
  centre.WriteAlarmRecord(-1, 1);
  EXPECT_EQ(writes, container.Storage().recordWrites);
}

TEST_F(AlarmTableRecordTest, StartsAndEndsOnAWorkerWhileTheUiThreadWrites) {
  constexpr int kCycles = 60;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int k = 0; k < kCycles; ++k) {
      clock.SetNow(kT0 + 10 * k, 0);
      centre.SetFloatValue(temp, 60.0f);
      clock.SetNow(kT0 + 10 * k + 4, 0);
      centre.SetFloatValue(temp, 10.0f);
    }
    done = true;
  });
  int written = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!done.load() || written < 2 * kCycles) && std::chrono::steady_clock::now() < deadline) {
    written += WritePosted();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(2 * kCycles, written);
  for (int k = 0; k < kCycles; ++k) {
    const Bytes r = TableRecord(k);
    ASSERT_GE(r.size(), 32u);
    EXPECT_EQ(kT0 + 10 * k, I32At(r, 8)) << k;
    EXPECT_EQ(kT0 + 10 * k + 4, I32At(r, 16)) << k;
    EXPECT_EQ(0, I32At(r, 24)) << k;
  }
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  EXPECT_EQ(0, centre.GetDataObj(temp)->GetAlarmInfo()->GetPendingRecordCount());
}

TEST(PatchAlarmTimeTest, WritesTheTwoPlaces) {
  CByteArray record(40);
  ASSERT_TRUE(PatchAlarmTime(record, 0x01020304, 999, kPatchEndTime));
  ASSERT_TRUE(PatchAlarmTime(record, 0x0A0B0C0D, 7, kPatchAckTime));
  Bytes expected(40, 0);
  const Bytes end = {0x04, 0x03, 0x02, 0x01, 0xE7, 0x03, 0x00, 0x00};
  const Bytes ack = {0x0D, 0x0C, 0x0B, 0x0A, 0x07, 0x00, 0x00, 0x00};
  std::copy(end.begin(), end.end(), expected.begin() + 16);
  std::copy(ack.begin(), ack.end(), expected.begin() + 24);
  EXPECT_EQ(expected, record.vec());
  CByteArray shortRecord(30);
  EXPECT_FALSE(PatchAlarmTime(shortRecord, 1, 1, kPatchAckTime));
  EXPECT_EQ(Bytes(30, 0), shortRecord.vec());
  EXPECT_FALSE(PatchAlarmTime(record, 1, 1, 2));
}

}  // namespace
