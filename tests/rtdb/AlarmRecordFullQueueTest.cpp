// Alarm records whose request to the main window could not be posted because
// its queue was full: the data centre notes their objects, and the main
// window's writing of them brings every such record into the alarm table, a
// start before its end, also with more objects than the note list holds and
// with requests still queued that name the records' numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/RtdbTestSupport.h"
#include "rtdb/UnpostedAlarmRecords.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;
using centre_test::Bytes;
using centre_test::I32At;

namespace {

constexpr std::int64_t kT0 = 1700000000;
constexpr int kManyObjects = CUnpostedAlarmRecords::kMaxIds + 6;

class AlarmRecordFullQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    clock.SetNow(kT0, 0);
    centre.SetStorage(&container.Storage());
    DataCentreBuilder b;
    DataCentreAlarmSpec high;
    high.kinds = kAlarmHigh;
    high.high = 50.0f;
    high.highHigh = 1000.0f;
    high.recordFlag = 1;
    for (int i = 0; i < kManyObjects; ++i) b.WithAlarm(b.AddFloat(CString(("T" + std::to_string(i)).c_str()), 0.0f), high);
    b.Build(centre);
    mainWindow.Take();
  }
  // Nothing of this test stays queued for the next one.
  void TearDown() override { mainWindow.Take(); }

  // Fills the main window's queue with other requests until it refuses one.
  void FillQueue() {
    while (PostMessage(mainWindow.GetSafeHwnd(), WMU_EMPTY_REQUEST, 0, 0)) ++filler;
  }
  // Takes n of the filler requests out again (room for n requests).
  void MakeRoom(int n) {
    MSG msg;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(PeekMessage(&msg, mainWindow.GetSafeHwnd(), WMU_EMPTY_REQUEST, WMU_EMPTY_REQUEST, PM_REMOVE));
  }
  void DrainFiller() {
    MSG msg;
    while (PeekMessage(&msg, mainWindow.GetSafeHwnd(), WMU_EMPTY_REQUEST, WMU_EMPTY_REQUEST, PM_REMOVE)) {
    }
  }
  int WritePosted() { return mainWindow.WriteAlarmRecords(centre); }

  // Object i goes into alarm at kT0 + start and out of it at kT0 + end.
  void RaiseAndEnd(int i, int start, int end) {
    clock.SetNow(kT0 + start, 0);
    ASSERT_EQ(kResultOk, centre.SetFloatValue(i, 60.0f));
    clock.SetNow(kT0 + end, 0);
    ASSERT_EQ(kResultOk, centre.SetFloatValue(i, 10.0f));
  }

  int TableRecords() {
    int n = 0;
    for (CByteArray bytes; container.DiskSet().ReadAlarmRecord(CString("VEXO_ALARM"), n, bytes, 0) == 0 && !bytes.IsEmpty();
         bytes.RemoveAll())
      ++n;
    return n;
  }
  Bytes TableRecord(std::int32_t number) { return container.AlarmRecord(number); }
  // The start and end times (seconds after kT0, -1 for none) of a table record.
  using TimePair = std::pair<std::int64_t, std::int64_t>;
  static TimePair Times(std::int64_t start, std::int64_t end) { return {start, end}; }
  TimePair StartAndEnd(std::int32_t number) {
    const Bytes r = TableRecord(number);
    if (r.size() < 20) return {-1, -1};
    return {I32At(r, 8) - kT0, I32At(r, 16) == 0 ? -1 : I32At(r, 16) - kT0};
  }
  int Pending(int id) {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    return centre.GetDataObj(id)->GetAlarmInfo()->GetPendingRecordCount();
  }

  FakeClock clock;
  ScopedClockForTests clockScope{clock};
  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  CCenterData centre;
  int filler = 0;
};

// Every start and end of a burst that found the queue full reaches the
// table, once the main window writes what its requests did not bring.
TEST_F(AlarmRecordFullQueueTest, RecordsOfAFullQueueAreAllWrittenStartBeforeEnd) {
  for (int objects : {1, 5, kManyObjects}) {
    SCOPED_TRACE(objects);
    const int before = TableRecords();
    FillQueue();
    ASSERT_GT(filler, 0);
    for (int i = 0; i < objects; ++i) RaiseAndEnd(i, 100 * objects + i, 100 * objects + 50 + i);
    EXPECT_TRUE(centre.HasUnpostedAlarmRecords());
    DrainFiller();
    EXPECT_EQ(0, WritePosted()) << "no request of these records was queued";

    EXPECT_EQ(2 * objects, centre.WriteUnpostedAlarmRecords());
    EXPECT_FALSE(centre.HasUnpostedAlarmRecords());
    ASSERT_EQ(before + objects, TableRecords());
    for (int i = 0; i < objects; ++i) {
      EXPECT_EQ(Times(100 * objects + i, 100 * objects + 50 + i),
                StartAndEnd(before + i))
          << i;
      EXPECT_EQ(0, Pending(i)) << i;
    }
    EXPECT_EQ(0, centre.WriteUnpostedAlarmRecords()) << "nothing is written twice";
  }
}

// A start whose request was queued and an end whose request found the queue
// full: both are written, the start first, and the start's request, handled
// afterwards, does nothing.
TEST_F(AlarmRecordFullQueueTest, AStartWithItsRequestQueuedIsWrittenBeforeItsUnpostedEnd) {
  FillQueue();
  MakeRoom(2);
  RaiseAndEnd(0, 1, 7);  // the start's alarm event and its request take the last room
  ASSERT_TRUE(centre.HasUnpostedAlarmRecords());
  EXPECT_EQ(2, centre.WriteUnpostedAlarmRecords());
  EXPECT_EQ(Times(1, 7), StartAndEnd(0));
  EXPECT_EQ(1, WritePosted());
  EXPECT_EQ(1, TableRecords());
  EXPECT_EQ(Times(1, 7), StartAndEnd(0));
}

// Written without their requests, records free their numbers, and a request
// still queued then names a later record of that number: it writes that
// record and every one made before it, in the order made, so the later end
// still finds its start in the table.
TEST_F(AlarmRecordFullQueueTest, AQueuedRequestOfAReusedNumberKeepsTheOrderMade) {
  FillQueue();
  clock.SetNow(kT0 + 1, 0);
  ASSERT_EQ(kResultOk, centre.SetFloatValue(0, 60.0f));  // record 1, not posted
  MakeRoom(2);  // for the end's alarm event and its request
  clock.SetNow(kT0 + 2, 0);
  ASSERT_EQ(kResultOk, centre.SetFloatValue(0, 10.0f));  // record 2, posted
  EXPECT_EQ(2, centre.WriteUnpostedAlarmRecords());
  DrainFiller();
  // The request of record 2 is still queued; the next start and end are
  // records 1 and 2 again.
  RaiseAndEnd(0, 5, 9);
  EXPECT_EQ(3, WritePosted());
  ASSERT_EQ(2, TableRecords());
  EXPECT_EQ(Times(1, 2), StartAndEnd(0));
  EXPECT_EQ(Times(5, 9), StartAndEnd(1));
  EXPECT_EQ(0, Pending(0));
}

}  // namespace
