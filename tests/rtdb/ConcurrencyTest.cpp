// Typed sets from several threads at once: every change is evaluated exactly
// once under the data lock, alarm events get consecutive serials in the
// order they are announced, the pending-write limit holds across threads,
// and readers taking the data lock and the queue lock run alongside.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/MainWindowMessages.h"
#include "rtdb/AlmEventQueue.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

constexpr int kWriters = 4;
constexpr int kSetsPerWriter = 1000;

class CountingList : public IAlarmEventList {
public:
  void AddAlarmRow(const CAlmEvent&) override { ++rows; }
  void SetDone(bool) override {}
  int rows = 0;
};

TEST(ConcurrencyTest, SetsFromFourThreadsKeepEveryAlarmAndTheWriteLimit) {
  MainWindowRecorder recorder;
  constexpr DWORD kDeviceThread = 0xF0000010;
  DeviceThreadQueue deviceQueue(kDeviceThread);
  FakeChannelDevice device;

  CCenterData centre;
  DataCentreBuilder b;
  std::vector<std::int32_t> own;
  for (int t = 0; t < kWriters; ++t) {
    const std::int32_t id = b.AddFloat("w", 50.0f, 0.0f, 100.0f);
    DataCentreAlarmSpec alarm;
    alarm.kinds = kAlarmLow | kAlarmHigh;
    alarm.low = 20.0f;
    alarm.high = 80.0f;
    b.WithAlarm(id, alarm);
    own.push_back(id);
  }
  const std::int32_t shared = b.AddFloat("shared", 0.0f, -1.0e9f, 1.0e9f);
  const std::int32_t group = b.AddGroup("all", own);
  b.Build(centre);
  CChannelLink link(&device, kDeviceThread, 9);
  centre.AttachChannel(shared, &link, false);
  recorder.Take();

  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kSetsPerWriter; ++k) {
        // Every set of the own object starts or ends its high alarm.
        centre.SetFloatValue(own[static_cast<size_t>(t)], k % 2 == 0 ? 90.0f : 50.0f);
        // Every set of the shared object is a change (values never repeat).
        centre.SetFloatValue(shared, static_cast<float>(t * 100000 + k));
      }
    });
  }
  threads.emplace_back([&] {
    CountingList list;
    for (int k = 0; k < 500; ++k) {
      float f = 0.0f;
      centre.GetFloatValue(own[static_cast<size_t>(k % kWriters)], f);
      centre.GetAlarmEventQueue().CollectRecent(list, group, 1);
      CAlmEvent e;
      e.serial = centre.GetAlarmEventQueue().GetNewestSerial();
      centre.GetAlarmEventQueue().FindBySerial(e);
    }
  });
  for (std::thread& th : threads) th.join();

  constexpr int kEvents = kWriters * kSetsPerWriter;
  EXPECT_EQ(centre.GetAlarmEventQueue().GetNewestSerial(), kEvents);
  for (std::int32_t id : own) {
    const CAlmInfo& info = *centre.GetDataObj(id)->GetAlarmInfo();
    EXPECT_EQ(info.GetRaiseCount(), kSetsPerWriter / 2);
    EXPECT_EQ(info.GetActiveBits(), 0u);
  }
  const std::vector<PostedMessage> announced = recorder.Take(WMU_ALARM_CHANGED);
  ASSERT_EQ(announced.size(), static_cast<size_t>(kEvents));
  for (int k = 0; k < kEvents; ++k) ASSERT_EQ(announced[static_cast<size_t>(k)].wParam, static_cast<WPARAM>(k + 1));

  EXPECT_EQ(device.m_pending.load(), kMaxPendingWrites);
  EXPECT_EQ(deviceQueue.Drain().size(), static_cast<size_t>(kMaxPendingWrites));
}

}  // namespace
