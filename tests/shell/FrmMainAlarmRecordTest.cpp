// The main frame stores alarm records in passes: each record is in the
// container's file once its request has been handled, and the header that
// counts the records (with the one commit to the device) follows when the
// pass ends: at the end request queued behind the records, once the pass is
// 200 ms old in a storm, by the pass timer once the queue is idle, or when
// the frame goes.
#include <cstring>
#include <fstream>
#include <functional>

#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/RtdbTypes.h"
#include "storage/AlarmTable.h"
#include "storage/AlarmTableFileReader.h"
#include "storage/StorageDiskSet.h"
#include "support/DataCentreBuilder.h"

namespace frm_test {
namespace {

class FrmMainAlarmRecordTest : public FrameFixture {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    clock.SetSleepMode(FakeClock::SleepMode::kReal);
    CreateFrame();
    disks = m_frame->GetStorageDiskSet();
    ASSERT_NE(disks, nullptr);
    ASSERT_EQ(0, disks->CreateAlarmTable(CString(CAlarmTable::kTableName), CAlarmTable::kDefaultAreaSize, 0,
                                         CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, 0));
    disks->CommitAll();
    DataCentreBuilder b;
    DataCentreAlarmSpec high;
    high.kinds = rtdb::kAlarmHigh;
    high.high = 50.0f;
    high.highHigh = 1000.0f;
    high.recordFlag = 1;
    for (int i = 0; i < kObjects; ++i) b.WithAlarm(b.AddFloat(CString(("T" + std::to_string(i)).c_str()), 0.0f), high);
    b.Build(m_frame->GetCenterData());
  }

  // Object i goes into alarm: its alarm record is queued for the frame.
  void Raise(int i) { ASSERT_EQ(rtdb::kResultOk, m_frame->GetCenterData().SetFloatValue(i, 60.0f)); }

  // Hands the frame its next queued message of that kind; false when none.
  bool HandleNext(UINT message) {
    MSG msg;
    if (!::PeekMessage(&msg, m_frame->GetSafeHwnd(), message, message, PM_REMOVE)) return false;
    ::DispatchMessage(&msg);
    return true;
  }
  int HandleAll(UINT message) {
    int n = 0;
    while (HandleNext(message)) ++n;
    return n;
  }

  // The alarm table as a reader that follows its header finds it in the file.
  alarm_file_reader::Table TableInFile() const {
    std::ifstream in(m_dir + "/VexoE.Dat", std::ios::binary | std::ios::ate);
    alarm_file_reader::Bytes file(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return alarm_file_reader::Reader(file).ReadAlarmTable();
  }
  // Records the header counts, and records the newest page's own directory
  // holds (a killed process finds those).
  std::int32_t CountedInFile() const {
    const alarm_file_reader::Table t = TableInFile();
    return t.found && !t.pages.empty() ? t.pages.back().last + 1 : -1;
  }
  std::int32_t WrittenInFile() const {
    const alarm_file_reader::Table t = TableInFile();
    if (!t.found || t.pages.empty()) return -1;
    std::int32_t k = 0;
    while (!alarm_file_reader::Reader::RecordOf(t.pages.back(), k).empty()) ++k;
    return k;
  }

  static constexpr int kObjects = 40;
  FakeClock clock{1700000000, 0, 50000};
  ScopedClockForTests clockScope{clock};
  CStorageDiskSet* disks = nullptr;
};

TEST_F(FrmMainAlarmRecordTest, RecordsQueuedTogetherAreWrittenAtOnceAndCountedWhenTheirPassEnds) {
  for (int i = 0; i < 30; ++i) Raise(i);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
    if (i == 0 || i == 29) {
      EXPECT_EQ(i + 1, WrittenInFile()) << "the record is in the file when its request returns";
    }
  }
  EXPECT_TRUE(disks->IsRecordPassOpen());
  EXPECT_EQ(0, CountedInFile()) << "the header follows at the pass's end";
  // The end queued behind the records.
  ASSERT_TRUE(HandleNext(C0FrmMain::kMsgAlarmPassEnd));
  EXPECT_FALSE(disks->IsRecordPassOpen());
  EXPECT_EQ(30, CountedInFile());
}

TEST_F(FrmMainAlarmRecordTest, InAStormThePassEndsOnceItIsTheIntervalOld) {
  Raise(0);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  ASSERT_TRUE(disks->IsRecordPassOpen());
  // The records keep coming: the end request finds the last commit fresh.
  ASSERT_TRUE(HandleNext(C0FrmMain::kMsgAlarmPassEnd));
  EXPECT_FALSE(disks->IsRecordPassOpen()) << "a first pass ends at its end request";
  Raise(1);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  clock.Advance(C0FrmMain::kAlarmSyncMs / 2);
  ASSERT_TRUE(HandleNext(C0FrmMain::kMsgAlarmPassEnd));
  EXPECT_TRUE(disks->IsRecordPassOpen()) << "within the interval of the last commit the pass goes on";
  Raise(2);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  EXPECT_TRUE(disks->IsRecordPassOpen());
  clock.Advance(C0FrmMain::kAlarmSyncMs / 2);
  Raise(3);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  EXPECT_FALSE(disks->IsRecordPassOpen()) << "the pass is the interval old";
  EXPECT_EQ(4, CountedInFile());
}

TEST_F(FrmMainAlarmRecordTest, APassLeftOpenEndsByItsTimerOnceTheQueueIsIdle) {
  Raise(0);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  ASSERT_TRUE(HandleNext(C0FrmMain::kMsgAlarmPassEnd));
  Raise(1);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  ASSERT_TRUE(HandleNext(C0FrmMain::kMsgAlarmPassEnd));
  ASSERT_TRUE(disks->IsRecordPassOpen());
  EXPECT_EQ(1, CountedInFile());
  HandleAll(WMU_ALARM_CHANGED);
  clock.Advance(C0FrmMain::kAlarmSyncMs);
  EXPECT_TRUE(PumpUntil([&] { return !disks->IsRecordPassOpen(); }));
  EXPECT_EQ(2, CountedInFile());
}

TEST_F(FrmMainAlarmRecordTest, AnOpenPassEndsWhenTheFrameGoes) {
  Raise(0);
  ASSERT_TRUE(HandleNext(WMU_ALARM_RECORD));
  ASSERT_TRUE(disks->IsRecordPassOpen());
  m_frame.reset();
  // The frame's container went with it: the file is read as a restart finds it.
  EXPECT_EQ(1, CountedInFile());
}

// Requests that found the frame's queue full (a burst of more alarm records
// than it holds, or a screen thread held in a dialog): the records are still
// stored, by the 1-second work, or with the pass open when its end comes.
class FrmMainFullQueueAlarmRecordTest : public FrmMainAlarmRecordTest {
protected:
  // No filler stays queued for the next test.
  void TearDown() override {
    DrainFiller();
    FrmMainAlarmRecordTest::TearDown();
  }
  // Fills the frame's queue with requests that do nothing until it refuses
  // one, and leaves room for `room` messages.
  void FillQueue(int room) {
    int filled = 0;
    while (::PostMessage(m_frame->GetSafeHwnd(), WMU_EMPTY_REQUEST, 0, 0)) ++filled;
    ASSERT_GT(filled, room);
    MSG msg;
    for (int i = 0; i < room; ++i) ASSERT_TRUE(::PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_EMPTY_REQUEST, WMU_EMPTY_REQUEST, PM_REMOVE));
  }
  void DrainFiller() { HandleAll(WMU_EMPTY_REQUEST); }
  // Object i went into alarm at its second i and out at its second 20 + i.
  void RaiseAndEnd(int i) {
    clock.SetNow(kT0 + i, 0);
    Raise(i);
    clock.SetNow(kT0 + 20 + i, 0);
    ASSERT_EQ(rtdb::kResultOk, m_frame->GetCenterData().SetFloatValue(i, 10.0f));
  }
  // Every object 0..n-1 has its record, start and end, in the table.
  void ExpectAllStored(int n) {
    EXPECT_EQ(n, CountedInFile());
    for (int i = 0; i < n; ++i) {
      CByteArray bytes;
      ASSERT_EQ(0, disks->ReadAlarmRecord(CString(CAlarmTable::kTableName), i, bytes, 0)) << i;
      ASSERT_GE(bytes.GetSize(), 20) << i;
      const auto at = [&](int offset) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes.GetData() + offset, 4);
        return v;
      };
      EXPECT_EQ(kT0 + i, at(8)) << i;
      EXPECT_EQ(kT0 + 20 + i, at(16)) << i;
    }
  }
  static constexpr std::int64_t kT0 = 1700000000;
};

TEST_F(FrmMainFullQueueAlarmRecordTest, TheSecondTickStoresTheRecordsWhoseRequestsFoundTheQueueFull) {
  FillQueue(0);
  for (int i = 0; i < kObjects; ++i) RaiseAndEnd(i);
  DrainFiller();
  EXPECT_EQ(0, HandleAll(WMU_ALARM_RECORD));
  ::SendMessage(m_frame->GetSafeHwnd(), WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_FALSE(disks->IsRecordPassOpen());
  ExpectAllStored(kObjects);
}

TEST_F(FrmMainFullQueueAlarmRecordTest, APassEndStoresTheRecordsLeftBehindWithItsOwn) {
  // Room for the alarm event and the record request of the first start.
  FillQueue(2);
  for (int i = 0; i < kObjects; ++i) RaiseAndEnd(i);
  DrainFiller();
  ASSERT_EQ(1, HandleAll(WMU_ALARM_RECORD));
  ASSERT_TRUE(disks->IsRecordPassOpen());
  ASSERT_TRUE(HandleNext(C0FrmMain::kMsgAlarmPassEnd));
  EXPECT_FALSE(disks->IsRecordPassOpen());
  ExpectAllStored(kObjects);
}

// A window of the screen thread that notes how many alarm records were
// still waiting when an input message reached it.
class CInputMarker final : public CWnd {
public:
  explicit CInputMarker(std::function<std::int64_t()> pending) : m_pending(std::move(pending)) {}
  std::int64_t PendingWhenServed() const { return m_pendingWhenServed; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONDOWN) m_pendingWhenServed = m_pending();
    return CWnd::WindowProc(message, wParam, lParam);
  }

private:
  std::function<std::int64_t()> m_pending;
  std::int64_t m_pendingWhenServed = -1;
};

// A storm of records whose requests found the queue full is written in
// slices: a click queued behind the 1-second work is served after one
// slice, not after every record, and the slices queued behind it store the
// rest.
TEST_F(FrmMainFullQueueAlarmRecordTest, AClickQueuedBehindALongSweepIsServedAfterOneSlice) {
  constexpr int kCycles = 4;
  constexpr std::int64_t kRecords = 2 * kCycles * kObjects;
  static_assert(kRecords > C0FrmMain::kUnpostedRecordsPerSlice, "more records than one slice");
  FillQueue(0);
  for (int c = 0; c < kCycles; ++c) {
    for (int i = 0; i < kObjects; ++i) {
      Raise(i);
      ASSERT_EQ(rtdb::kResultOk, m_frame->GetCenterData().SetFloatValue(i, 10.0f));
    }
  }
  DrainFiller();
  auto pending = [this] {
    std::int64_t n = 0;
    for (int i = 0; i < kObjects; ++i) n += m_frame->GetCenterData().GetDataObj(i)->GetAlarmInfo()->GetPendingRecordCount();
    return n;
  };
  ASSERT_EQ(kRecords, pending());
  CInputMarker marker(pending);
  ASSERT_TRUE(marker.CreateEx(0, nullptr, CString(), WS_POPUP, RECT{0, 0, 1, 1}, nullptr, 0));
  ASSERT_TRUE(m_frame->PostMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0));
  ASSERT_TRUE(::PostMessage(marker.GetSafeHwnd(), WM_LBUTTONDOWN, 0, 0));
  MSG msg;
  while (marker.PendingWhenServed() < 0 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  EXPECT_EQ(kRecords - C0FrmMain::kUnpostedRecordsPerSlice, marker.PendingWhenServed());
  // The rest follows; the pass they opened ends by its timer.
  HandleAll(C0FrmMain::kMsgUnpostedAlarmRecords);
  EXPECT_EQ(0, pending());
  clock.Advance(C0FrmMain::kAlarmSyncMs);
  EXPECT_TRUE(PumpUntil([&] { return !disks->IsRecordPassOpen(); }));
  EXPECT_EQ(kCycles * kObjects, CountedInFile());
  marker.DestroyWindow();
}

}  // namespace
}  // namespace frm_test
