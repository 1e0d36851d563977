// The device timer thread and its list of ticked devices.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "os/Clock.h"
#include "os/Exceptions.h"
#include "script/ThreadTimer.h"
#include "ThreadTestSupport.h"

namespace {

constexpr DWORD kEndMs = 5000;

// Records the ticks; `order` collects device numbers in call order.
class FakeTimerDevice : public ITimerDevice {
public:
  FakeTimerDevice(int number, std::vector<int>* order) : m_number(number), m_order(order) {}
  void OnTick(std::uint32_t tick) override {
    lastTick = tick;
    if (m_order != nullptr) m_order->push_back(m_number);
    if (++ticks == 3) threeTicks.SetEvent();
    if (throwOnTick) throw CFileException(CFileException::hardIO);
  }
  std::atomic<std::uint32_t> lastTick{0};
  std::atomic<int> ticks{0};
  std::atomic<bool> throwOnTick{false};
  CEvent threeTicks{FALSE, TRUE};

private:
  int m_number;
  std::vector<int>* m_order;
};

class ThreadTimerTest : public ::testing::Test {
protected:
  ~ThreadTimerTest() override {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.clear();
    g_bDevicesStarted = 0;
  }
  void Add(ITimerDevice* d) {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.push_back(d);
  }
  FakeRunThreadHost host;
};

TEST_F(ThreadTimerTest, APassTicksEveryDeviceInOrderWithOneTickReading) {
  FakeClock clock(1700000000, 0, 777);
  ScopedClockForTests scoped(clock);
  std::vector<int> order;
  FakeTimerDevice a(1, &order), b(2, &order);
  Add(&a);
  Add(&b);
  CThreadTimer::TickDevices();
  EXPECT_TRUE(order.empty());  // devices not started yet
  g_bDevicesStarted = 1;
  CThreadTimer::TickDevices();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(a.lastTick.load(), 777u);
  EXPECT_EQ(b.lastTick.load(), 777u);
}

TEST_F(ThreadTimerTest, ThreadTicksUntilStoppedAndSetsTheTimerDoneEvent) {
  FakeTimerDevice a(1, nullptr);
  Add(&a);
  g_bDevicesStarted = 1;
  CEvent timerDone(FALSE, TRUE);
  auto t = std::make_unique<CThreadTimer>(&timerDone, &host);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(a.threeTicks.Wait(kEndMs), WAIT_OBJECT_0);
  t->SignalStop();
  ASSERT_EQ(timerDone.Wait(kEndMs), WAIT_OBJECT_0);
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(host.done.load(), 1);
}

TEST_F(ThreadTimerTest, APlatformExceptionFromATickEndsTheThread) {
  FakeTimerDevice a(1, nullptr);
  a.throwOnTick = true;
  Add(&a);
  g_bDevicesStarted = 1;
  CEvent timerDone(FALSE, TRUE);
  auto t = std::make_unique<CThreadTimer>(&timerDone, nullptr);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(a.ticks.load(), 1);
  EXPECT_TRUE(timerDone.IsSet());
}

TEST_F(ThreadTimerTest, StopBeforeStartEndsTheThread) {
  CEvent timerDone(FALSE, TRUE);
  auto t = std::make_unique<CThreadTimer>(&timerDone, nullptr);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread(CREATE_SUSPENDED));
  t->SignalStop();
  t->ResumeThread();
  EXPECT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_TRUE(timerDone.IsSet());
}

}  // namespace
