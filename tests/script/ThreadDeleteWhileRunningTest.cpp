// Deleting a periodic-call, once-a-second or device timer thread object while
// its thread is still busy: the thread is asked to stop and has ended,
// through its own ExitInstance, before the object's members (the stop event
// its loop waits on) go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "os/Clock.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "script/AutoTaskInfo.h"
#include "script/ScriptFlags.h"
#include "script/ThreadAutoTask.h"
#include "script/ThreadAutoTaskOnSecond.h"
#include "script/ThreadTimer.h"
#include "ThreadTestSupport.h"

namespace {

constexpr DWORD kBoundMs = 5000;  // generous bound; never reached when correct

// Busy work that lasts until the calling worker thread is asked to stop
// (bounded, so that a fault fails the test instead of hanging it).
CEvent g_busy{FALSE, TRUE};
void BusyUntilAskedToStop() {
  g_busy.SetEvent();
  CWinThread* self = CWinThread::GetCurrent();
  for (DWORD waited = 0; self != nullptr && !self->IsStopRequested() && waited < kBoundMs; ++waited) Sleep(1);
}

class BusyInitHost final : public FakeRunThreadHost {
public:
  void InitTimedTriggers() override {
    FakeRunThreadHost::InitTimedTriggers();
    BusyUntilAskedToStop();
  }
};

class BusyTickDevice final : public ITimerDevice {
public:
  void OnTick(std::uint32_t) override { BusyUntilAskedToStop(); }
};

class ThreadDeleteWhileRunningTest : public ::testing::Test {
protected:
  ThreadDeleteWhileRunningTest() {
    g_busy.ResetEvent();
    g_bStopScripts = 0;
    g_AutoTaskInfos.clear();
  }
};

TEST_F(ThreadDeleteWhileRunningTest, APeriodicCallThread) {
  FakeRunThreadHost host;
  auto thread = std::make_unique<CThreadAutoTask>(&host);
  thread->m_bAutoDelete = FALSE;
  thread->SetFunction(&BusyUntilAskedToStop);
  thread->SetPeriod(1);
  ASSERT_TRUE(thread->CreateThread());
  ASSERT_EQ(WAIT_OBJECT_0, g_busy.Wait(kBoundMs));
  thread.reset();
  EXPECT_EQ(1, host.done.load());
}

TEST_F(ThreadDeleteWhileRunningTest, AOnceASecondThread) {
  BusyInitHost host;
  auto thread = std::make_unique<CThreadAutoTaskOnSecond>(host);
  thread->m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread->CreateThread());
  ASSERT_EQ(WAIT_OBJECT_0, g_busy.Wait(kBoundMs));
  thread.reset();
  EXPECT_EQ(1, host.done.load());
}

TEST_F(ThreadDeleteWhileRunningTest, ADeviceTimerThread) {
  FakeRunThreadHost host;
  CEvent timerDone{FALSE, TRUE};
  BusyTickDevice device;
  {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.push_back(&device);
  }
  g_bDevicesStarted = 1;
  auto thread = std::make_unique<CThreadTimer>(&timerDone, &host);
  thread->m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread->CreateThread());
  const DWORD busy = g_busy.Wait(kBoundMs);
  thread.reset();
  g_bDevicesStarted = 0;
  {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.clear();
  }
  ASSERT_EQ(WAIT_OBJECT_0, busy);
  EXPECT_TRUE(timerDone.IsSet());
  EXPECT_EQ(1, host.done.load());
}

}  // namespace
