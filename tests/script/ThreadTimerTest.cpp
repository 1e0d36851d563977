// The device timer thread and its list of ticked devices.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "os/Clock.h"
#include "os/Exceptions.h"
#include "script/ThreadTimer.h"
#include "ThreadTestSupport.h"
#include "os/MessageTestSupport.h"

namespace {

using testsupport::WaitUntil;

// Upper bound for the waits on the thread: each returns as soon as its event is set, so only a
// thread that hangs uses the full five seconds, and then the check fails instead of blocking the
// run.
constexpr DWORD kEndMs = 5000;

// Records the ticks; `order` collects device numbers in call order.
class FakeTimerDevice : public ITimerDevice {
public:
  // `order` may be null. The vector has no lock, so only the test that calls TickDevices on its
  // own thread passes one; the tests with a real thread pass nullptr and read the atomics.
  FakeTimerDevice(int number, std::vector<int>* order) : m_number(number), m_order(order) {}
  void OnTick(std::uint32_t tick) override {
    lastTick = tick;
    if (m_order != nullptr) m_order->push_back(m_number);
    // The count is raised before the throw below, so a tick that throws is still counted. The
    // event is manual-reset and stays set once the third tick has come.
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
    // The list and the started flag are globals shared by the tests. The list holds raw pointers
    // to devices that live in a test's body, so it is emptied under the lock before the next test
    // adds its own.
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
  // With the flag still 0 the pass must not reach the devices, although both are already in the
  // list.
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
  // Has to be set before the thread starts: an auto-deleting thread object destroys itself at its
  // end, and the unique_ptr would then delete it a second time.
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  // Three ticks show that the thread loops rather than making a single pass.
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
  // No host here: the thread must reach its end and set the done event without anyone to report
  // to.
  auto t = std::make_unique<CThreadTimer>(&timerDone, nullptr);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  // Exactly one tick: the exception left the loop, and no further pass was made.
  EXPECT_EQ(a.ticks.load(), 1);
  EXPECT_TRUE(timerDone.IsSet());
}

TEST_F(ThreadTimerTest, StopBeforeStartEndsTheThread) {
  CEvent timerDone(FALSE, TRUE);
  auto t = std::make_unique<CThreadTimer>(&timerDone, nullptr);
  t->m_bAutoDelete = FALSE;
  // Created suspended so that the stop request is certain to be in place before the thread runs
  // its first instruction.
  ASSERT_TRUE(t->CreateThread(CREATE_SUSPENDED));
  t->SignalStop();
  t->ResumeThread();
  EXPECT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_TRUE(timerDone.IsSet());
}

// Due every 300 ms of the tick count, and says so.
class EveryThreeHundred : public ITimerDevice {
public:
  void OnTick(std::uint32_t tick) override {
    ++passes;
    // Strictly more than 300, which is why MsUntilDue adds 301. With last at 1000, tick 1300 is no
    // turn and 1301 is; asked at 1200, MsUntilDue answers 101.
    if (tick > last.load() + 300) {
      last = tick;
      ++turns;
    }
  }
  std::uint32_t MsUntilDue(std::uint32_t tick) const override {
    const std::uint32_t due = last.load() + 301;
    return tick >= due ? 0 : due - tick;
  }
  std::atomic<std::uint32_t> last{0};
  std::atomic<int> passes{0};
  std::atomic<int> turns{0};
};

TEST_F(ThreadTimerTest, PassesInWhichNoDeviceIsDueAreLeftOut) {
  EveryThreeHundred device;
  // Starting from the current tick count makes the first turn wait its full interval; from 0 it
  // would normally be due at once.
  device.last = GetTickCount();
  Add(&device);
  g_bDevicesStarted = 1;
  auto t = std::make_unique<CThreadTimer>(nullptr, nullptr);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  EXPECT_TRUE(WaitUntil([&] { return device.turns.load() >= 3; }, 10000));
  t->SignalStop();
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  // On the 10 ms pace three turns take some ninety passes; a pass that
  // comes a little before its tick count is due adds one more.
  EXPECT_LE(device.passes.load(), 2 * device.turns.load() + 2);
}

// Not due until the test says so.
class DueOnRequest : public ITimerDevice {
public:
  void OnTick(std::uint32_t) override {
    if (due.load()) tickedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  }
  std::uint32_t MsUntilDue(std::uint32_t) const override {
    // Counted in a const method, hence mutable. The test reads it to learn how far the thread has
    // come.
    ++looks;
    return due.load() ? 0 : kNotDue;
  }
  std::atomic<bool> due{false};
  mutable std::atomic<int> looks{0};
  std::atomic<std::int64_t> tickedAt{0};
};

TEST_F(ThreadTimerTest, AChangeReportedWhileTheThreadSleepsLongBringsThePassAtOnce) {
  DueOnRequest device;
  Add(&device);
  g_bDevicesStarted = 1;
  auto t = std::make_unique<CThreadTimer>(nullptr, nullptr);
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  // The second look comes right before the long sleep.
  ASSERT_TRUE(WaitUntil([&] { return device.looks.load() >= 2; }));
  const auto changed = std::chrono::steady_clock::now();
  // Set before the wake: a thread woken first could look, still find kNotDue and go back to its
  // long sleep.
  device.due = true;
  CThreadTimer::WakeForChange();
  ASSERT_TRUE(WaitUntil([&] { return device.tickedAt.load() != 0; }));
  const std::chrono::steady_clock::time_point ticked{std::chrono::steady_clock::duration(device.tickedAt.load())};
  // Without the wake the pass would wait for the longest sleep.
  EXPECT_LT(ticked - changed, std::chrono::milliseconds(CThreadTimer::kLongestSleepMs / 2));
  t->SignalStop();
  ASSERT_EQ(t->WaitForEnd(kEndMs), WAIT_OBJECT_0);
}

}  // namespace
