// A driver-library device on its own collection thread: requests through the
// data centre's automation reach the driver, and a thread given up at the
// stop keeps its tree and driver until it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "devices/DevCollectThread.h"
#include "devices/DevDll.h"
#include "devices/DevTestStreams.h"
#include "devices/DriverDirFixture.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "rtdb/CenterDataAutomationSource.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ThreadSignalHost.h"

namespace {

class COneDevice final : public IAutomationDevices {
public:
  explicit COneDevice(CDevObj& device) : m_device(device) {}
  IAutomationDevice* FindDeviceByName(const CString& name) override {
    return name.CompareNoCase(m_device.GetName()) == 0 ? &m_device.GetAutomationDevice() : nullptr;
  }
  bool GetDeviceNameById(std::int32_t, CString&) override { return false; }

private:
  CDevObj& m_device;
};

// A driver device on a collection thread of its own, initialised.
class DriverThreadTest : public DriverDirTest {
protected:
  void StartTree(const TestDriverDevice& spec, std::shared_ptr<CDevDll> device) {
    tree = std::move(device);
    CDevFactory factory;
    CDevLoadContext context(factory);
    auto in = Reading(spec.Bytes());
    ASSERT_TRUE(tree->LoadStream(*in, context));
    thread = CDevCollectThread::Create(tree, &host, THREAD_PRIORITY_HIGHEST);
    ASSERT_NE(nullptr, thread);
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, host.done.Wait(10000)) << "the thread's initialisation";
    thread->ResumeThread();
    ASSERT_TRUE(WaitUntil([&] { return TestDriverCount(&record->initCalls) == 1; })) << "the initialise request";
  }
  void TearDown() override {
    if (thread != nullptr) {
      std::unique_ptr<CThreadCollect> running = std::move(thread);
      EXPECT_TRUE(CThreadCollect::StopAndJoin(running, 10000));
    }
    tree.reset();
    SetCenterData(nullptr);
    DriverDirTest::TearDown();
  }

  CCenterData centre;
  CThreadSignalHost host;
  std::shared_ptr<CDevDll> tree;
  std::unique_ptr<CDevCollectThread> thread;
};

class DevDllThreadTest : public DriverThreadTest {
protected:
  void SetUp() override {
    DriverDirTest::SetUp();
    DataCentreBuilder b;
    level = b.AddFloat("Level", 1.5f);
    b.Build(centre);
    SetCenterData(&centre);
    TestDriverDevice spec;
    spec.base.name = "Meter";
    spec.base.period = 0;
    spec.base.channelNames = {"c0", "c1"};
    spec.base.channelDataIds = {-1, level};
    spec.base.channelKinds = {1, 2};
    spec.channelMultiples = {1, 1};
    spec.channelEndMarks = {0, 0};
    StartTree(spec, std::make_shared<CDevDll>());
  }

  std::int32_t level = 0;
};

TEST_F(DevDllThreadTest, AutomationRequestsReachTheDriverOnItsThread) {
  CCenterDataAutomationSource source(centre);
  COneDevice devices(*tree);
  source.SetDevices(&devices);
  EXPECT_EQ(1, source.GetDeviceState("meter")) << "enabled and running";
  EXPECT_EQ(0, source.GetDeviceState("other"));

  EXPECT_EQ(0, source.SetDevice("Meter", 6, "VEXO_WRITE(1=2.5)"));
  EXPECT_EQ(1, record->ioCalls) << "the write was carried out before the answer";
  EXPECT_STREQ("VEXO_WRITE(1=2.500000)", record->command);
  float value = 0.0f;
  centre.GetFloatValue(level, value);
  EXPECT_FLOAT_EQ(2.5f, value);

  const std::int32_t before = record->collectCalls;
  EXPECT_EQ(0, source.SetDevice("Meter", 4, ""));
  EXPECT_EQ(before + 1, record->collectCalls) << "collect now";

  EXPECT_EQ(0, source.SetDevice("Meter", 2, ""));
  EXPECT_EQ(3, source.GetDeviceState("Meter")) << "disabled, still running";
  EXPECT_EQ(3, source.SetDevice("Meter", 3, ""));
  EXPECT_EQ(0, source.SetDevice("Meter", 1, ""));
  EXPECT_EQ(1, source.GetDeviceState("Meter"));
}

TEST_F(DevDllThreadTest, AThreadGivenUpKeepsItsTreeAndDriverUntilItEnds) {
  TestDriverSetHold(control, 1);
  ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, CDevObj::kCollectMessage, tree->GetMessageParam(), 0));
  ASSERT_TRUE(WaitUntil([&] { return TestDriverCount(&record->collectsEntered) == 1; }))
      << "the driver is inside its collection";
  thread->RequestStop();
  EXPECT_FALSE(thread->WaitForStop(20)) << "held in the driver";
  std::weak_ptr<CDevDll> watch = tree;
  CDevCollectThread::GiveUp(std::move(thread));
  tree.reset();
  EXPECT_FALSE(watch.expired()) << "the thread still shares the tree";
  EXPECT_EQ(0, TestDriverCount(&record->exitCalls)) << "the driver is still loaded";
  TestDriverSetHold(control, 0);
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); })) << "the tree goes with the thread";
  // The last owner lets the tree go before its destructor ends the driver on
  // the thread: the end is waited for by its count.
  EXPECT_TRUE(WaitUntil([&] { return TestDriverCount(&record->exitCalls) != 0; })) << "the driver was ended";
  EXPECT_EQ(1, TestDriverCount(&record->exitCalls));
}

// A driver device that lets another writer run between the writes of its
// write-back, while its own links are muted on its thread.
class CWriteBackWithWriter final : public CDevDll {
public:
  // Run once, on a thread of its own and waited for, after the next write.
  std::function<void()> meanwhile;

protected:
  void WriteObject(CCenterData& centre, std::int32_t dataId, std::int32_t type, float number,
                   const CString& text) override {
    CDevDll::WriteObject(centre, dataId, type, number, text);
    if (!meanwhile) return;
    std::function<void()> writer = std::move(meanwhile);
    meanwhile = nullptr;
    std::thread(writer).join();
  }
};

// Channel 0 an integer input "In", channel 1 an integer output "Out".
class DevDllWriteBackTest : public DriverThreadTest {
protected:
  void SetUp() override {
    DriverDirTest::SetUp();
    DataCentreBuilder b;
    in = b.AddInteger("In", 0);
    out = b.AddInteger("Out", 0);
    b.Build(centre);
    SetCenterData(&centre);
    TestDriverDevice spec;
    spec.base.name = "Meter";
    spec.base.period = 0;
    spec.base.channelNames = {"in", "out"};
    spec.base.channelDataIds = {in, out};
    spec.base.channelKinds = {1, -1};
    spec.channelMultiples = {1, 1};
    spec.channelEndMarks = {0, 0};
    device = std::make_shared<CWriteBackWithWriter>();
    StartTree(spec, device);
    // The output's value at the start has reached the driver.
    ASSERT_TRUE(WaitUntil([&] { return TestDriverCount(&record->ioCalls) == 1; }));
  }

  std::int32_t in = 0, out = 0;
  std::shared_ptr<CWriteBackWithWriter> device;
};

TEST_F(DevDllWriteBackTest, AnOutputSetByAnotherThreadDuringTheWriteBackIsPostedAndTheWriteBackIsNot) {
  CCenterDataAutomationSource source(centre);
  COneDevice devices(*tree);
  source.SetDevices(&devices);
  control->deliver = 1;
  control->states[0] = 3;
  control->numbers[0] = 7;
  device->meanwhile = [&] { EXPECT_EQ(0u, centre.SetIntValue(out, 42)); };
  // A pass writes 7 into "In"; meanwhile a strategy's thread sets "Out".
  EXPECT_EQ(0, source.SetDevice("Meter", 4, ""));
  std::int32_t value = 0;
  centre.GetIntValue(in, value);
  EXPECT_EQ(7, value);
  EXPECT_FALSE(device->meanwhile) << "the writer ran inside the write-back";
  // Every write posted during that pass is handled before a second pass,
  // which collects the same value and writes nothing back.
  EXPECT_EQ(0, source.SetDevice("Meter", 4, ""));
  EXPECT_EQ(2, TestDriverCount(&record->ioCalls)) << "the output's write and no echo of the write-back";
  EXPECT_STREQ("VEXO_WRITE(1=42.000000)", record->command);
}

}  // namespace
