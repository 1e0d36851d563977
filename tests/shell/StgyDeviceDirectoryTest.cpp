// The device function of run strategies against the devices of a loaded
// device document, each tree served by its real collection thread: enable,
// disable, a period change, collect now and a write reach the device (and
// the test driver behind it) before the function returns; names that find
// no device, or a device whose thread is not running, do nothing at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "devices/DriverDirFixture.h"
#include "os/Thread.h"
#include "rtdb/CenterData.h"
#include "script/StgyFuncDev.h"
#include "script/StrategyContext.h"
#include "shell/DevDoc.h"
#include "shell/DevFramework.h"
#include "shell/StgyDeviceDirectory.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ThreadSignalHost.h"

namespace {

class StgyDeviceDirectoryTest : public DriverDirTest {
protected:
  void SetUp() override {
    DriverDirTest::SetUp();
    SetCenterData(&centre);
    // A driver device on top with a driver child that its thread serves;
    // neither collects on the timer (disabled), so every collection below
    // is one the function asked for.
    TestDriverDevice inner;
    inner.base.name = "Inner";
    inner.base.enabled = 0;
    inner.base.period = 500;
    TestDriverDevice meter;
    meter.base.name = "Meter";
    meter.base.enabled = 0;
    meter.base.period = 1000;
    meter.base.children = {{TestDriverDevice::kType, inner.Bytes()}};
    ASSERT_EQ(C0DocDev::LoadStatus::ok,
              doc.LoadFromBytes(CTestBytes().I32(1).I32(TestDriverDevice::kType).Raw(meter.Bytes()).I32(0).Array()));
    SetDevDoc(&doc);
    context.devices = &directory;
  }
  void TearDown() override {
    doc.StopDevices();
    SetDevDoc(nullptr);
    SetCenterData(nullptr);
    DriverDirTest::TearDown();
  }

  void StartThread() {
    CWinThread* thread = doc.GetDevice(0)->CreateCollectThread(host);
    ASSERT_NE(nullptr, thread);
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, host.done.Wait(10000));
    thread->ResumeThread();
    ASSERT_TRUE(WaitUntil([&] { return TestDriverCount(&record->initCalls) == 2; }));
  }

  CDevObj& Device(const char* name) { return static_cast<CDocDevObj*>(doc.FindDeviceByName(name))->Device(); }

  // Runs the function once; the time it took, in ms.
  long long Run(const char* name, std::int32_t operation, std::int32_t argument = 0, const char* text = "") {
    CStgyFuncDev f;
    f.m_device = name;
    f.m_operation = operation;
    f.m_argument = argument;
    f.m_text = text;
    CStrategyRun run(context);
    std::int32_t flag = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SCRIPT_OK, f.Execute(run, flag));
    EXPECT_EQ(1, flag);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }

  CCenterData centre;
  CFrmDeviceFactory factory{centre};
  C0DocDev doc{factory};
  CThreadSignalHost host;
  CStgyDeviceDirectory directory;
  CStrategyContext context;
};

// Each request was carried out and reported done before the function
// returned: no waiting in the test.
TEST_F(StgyDeviceDirectoryTest, EnableAndDisableSwitchTheNamedDeviceOnItsThread) {
  StartThread();
  Run("Meter", CStgyFuncDev::kEnable);
  EXPECT_EQ(1, Device("Meter").GetEnabled());
  EXPECT_EQ(0, Device("Inner").GetEnabled());
  Run("Meter", CStgyFuncDev::kDisable);
  EXPECT_EQ(0, Device("Meter").GetEnabled());
  // A child is found by name ignoring case and served by its parent's thread.
  Run("inner", CStgyFuncDev::kEnable);
  EXPECT_EQ(1, Device("Inner").GetEnabled());
  EXPECT_EQ(0, Device("Meter").GetEnabled());
  Run("INNER", CStgyFuncDev::kDisable);
  EXPECT_EQ(0, Device("Inner").GetEnabled());
}

TEST_F(StgyDeviceDirectoryTest, APeriodOf30MsOrMoreIsSetAndAShorterOneIsNot) {
  StartThread();
  Run("Meter", CStgyFuncDev::kSetPeriod, 250);
  EXPECT_EQ(250, Device("Meter").GetCollectPeriod());
  // The child's change goes to the thread that collects it, its parent's.
  Run("Inner", CStgyFuncDev::kSetPeriod, 30);
  EXPECT_EQ(30, Device("Inner").GetCollectPeriod());
  EXPECT_EQ(250, Device("Meter").GetCollectPeriod());
  Run("Meter", CStgyFuncDev::kSetPeriod, 29);
  EXPECT_EQ(250, Device("Meter").GetCollectPeriod());
  Run("Meter", CStgyFuncDev::kSetPeriod, -5);
  EXPECT_EQ(250, Device("Meter").GetCollectPeriod());
}

TEST_F(StgyDeviceDirectoryTest, CollectNowRunsOnePassOfTheDriver) {
  StartThread();
  const int before = record->collectCalls;
  Run("Meter", CStgyFuncDev::kCollectNow);
  EXPECT_EQ(before + 1, record->collectCalls);
  Run("Meter", CStgyFuncDev::kCollectNow);
  EXPECT_EQ(before + 2, record->collectCalls);
}

TEST_F(StgyDeviceDirectoryTest, AWriteReachesTheDriverAndLeavesNoWritePending) {
  StartThread();
  Run("Meter", CStgyFuncDev::kWrite, 0, "RESET 7");
  EXPECT_EQ(1, record->ioCalls);
  EXPECT_STREQ("RESET 7", record->command);
  std::atomic<std::int32_t>* pending = Device("Meter").GetPendingWriteCount();
  ASSERT_NE(nullptr, pending);
  // The thread reports the write done, then takes it off the count.
  ASSERT_TRUE(WaitUntil([&] { return pending->load() == 0; }));
  // With the limit of pending writes reached nothing is posted.
  pending->store(kStgyMaxPendingWrites);
  Run("Meter", CStgyFuncDev::kWrite, 0, "RESET 8");
  EXPECT_EQ(1, record->ioCalls);
  EXPECT_STREQ("RESET 7", record->command);
  pending->store(0);
}

TEST_F(StgyDeviceDirectoryTest, UnknownNamesAndDevicesWithoutARunningThreadReturnAtOnce) {
  // Loaded, but no collection thread yet.
  EXPECT_LT(Run("Meter", CStgyFuncDev::kEnable), 500);
  EXPECT_EQ(0, Device("Meter").GetEnabled());
  StartThread();
  const int collects = record->collectCalls;
  EXPECT_LT(Run("Pump", CStgyFuncDev::kEnable), 500);
  EXPECT_LT(Run("Pump", CStgyFuncDev::kCollectNow), 500);
  EXPECT_LT(Run("", CStgyFuncDev::kSetPeriod, 300), 500);
  EXPECT_EQ(collects, record->collectCalls);
  EXPECT_EQ(0, Device("Meter").GetEnabled());
  EXPECT_EQ(1000, Device("Meter").GetCollectPeriod());
  // Once the run has stopped the devices, their names find no thread.
  doc.StopDevices();
  EXPECT_LT(Run("Meter", CStgyFuncDev::kEnable), 500);
  EXPECT_EQ(0, Device("Meter").GetEnabled());
  // Without a device document nothing is found.
  SetDevDoc(nullptr);
  EXPECT_EQ(nullptr, directory.FindStgyDevice("Meter"));
}

}  // namespace
