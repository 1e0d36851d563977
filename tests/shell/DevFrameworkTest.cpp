// The device framework in the device document: devices made by type id,
// a device entry with nested trees read with ids from the run's counter and
// written back as it was, cut or unknown entries refused, and a property
// edit that restarts a device's collection thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/ByteStream.h"
#include "devices/DriverDirFixture.h"
#include "devscript/DevScript.h"
#include "os/Encoding.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "rtdb/CenterData.h"
#include "script/ScriptFlags.h"
#include "script/ThreadCollect.h"
#include "shell/DevDoc.h"
#include "shell/DevFramework.h"
#include "shell/FrmDeviceView.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ThreadSignalHost.h"

namespace {

class DevFrameworkTest : public ::testing::Test {
protected:
  // A port-less tree: a driver device on top with a driver device child.
  CTestBytes Entry() const {
    TestDriverDevice child;
    child.base.name = "Inner";
    TestDriverDevice top;
    top.base.name = "Outer";
    top.base.children = {{TestDriverDevice::kType, child.Bytes()}};
    TestDriverDevice second;
    second.base.name = "Second";
    return CTestBytes()
        .I32(2)
        .I32(TestDriverDevice::kType)
        .Raw(top.Bytes())
        .I32(TestDriverDevice::kType)
        .Raw(second.Bytes())
        .I32(1)
        .Str("k")
        .Str("v");
  }

  CCenterData centre;
  CFrmDeviceFactory factory{centre};
};

TEST_F(DevFrameworkTest, OnlyRegisteredTypesMakeDevices) {
  for (std::int32_t id : {27, 34, 35, 38, 39, 99}) EXPECT_EQ(nullptr, factory.CreateDevice(id)) << id;
  auto device = factory.CreateDevice(30);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(30, device->GetDevType());
  EXPECT_FALSE(device->HasCollectThread());
}

TEST_F(DevFrameworkTest, ThePortAndLinkDevicesAreRegisteredByTheirTypeIds) {
  for (std::int32_t id : {28, 29, 33, 36, 37}) {
    auto device = factory.CreateDevice(id);
    ASSERT_NE(nullptr, device) << id;
    EXPECT_EQ(id, device->GetDevType());
  }
}

TEST_F(DevFrameworkTest, TheNetworkDatabaseAndProtocolDevicesAreRegisteredByTheirTypeIds) {
  for (std::int32_t id : {31, 32}) {
    auto device = factory.CreateDevice(id);
    ASSERT_NE(nullptr, device) << id;
    EXPECT_EQ(id, device->GetDevType());
  }
}

TEST_F(DevFrameworkTest, TheScriptDeviceIsType40AndTakesDeviceScriptCalls) {
  auto device = factory.CreateDevice(40);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(40, device->GetDevType());
  IScriptDevice* script = device->AsScriptDevice();
  ASSERT_NE(nullptr, script);
  EXPECT_EQ(nullptr, factory.CreateDevice(30)->AsScriptDevice()) << "only the script device";
  // A call record filled directly: a device without methods refuses every
  // index, and leaves the done flag clear.
  struct Record : IDeviceCallRecord {
    const CString& GetTargetDeviceName() const override { return name; }
    CString name;
  } record;
  record.m_nMethod = 0;
  record.m_bDone = 1;
  EXPECT_FALSE(script->ExecRequest(record));
  EXPECT_EQ(0, record.m_bDone);
}

TEST_F(DevFrameworkTest, ScriptDevicesMadeForATreeTakeTheObjectModelsMethodList) {
  struct OneMethod final : IDevScriptMethodList {
    bool GetMethodWord(std::int32_t index, std::uint32_t& word) const override {
      word = 0x1234;
      return index == 0;
    }
  } methods;
  // Before a list is set, and then through the registry a tree's loader
  // uses for children, as for the top-level devices the factory makes.
  auto before = factory.Devices().CreateDevice(40);
  ASSERT_NE(nullptr, before);
  EXPECT_EQ(nullptr, static_cast<CDevScript&>(*before).GetMethodList());
  factory.SetScriptMethodList(&methods);
  auto child = factory.Devices().CreateDevice(40);
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(&methods, static_cast<CDevScript&>(*child).GetMethodList());
  factory.SetScriptMethodList(nullptr);
}

// The run's start notice names the devices that cannot work, in tree
// order, under one heading; a document whose devices all work gives none.
TEST_F(DevFrameworkTest, TheFailureNoticeNamesTheDevicesThatCannotWorkInTreeOrder) {
  C0DocDev doc(factory);
  ASSERT_EQ(C0DocDev::LoadStatus::ok, doc.LoadFromBytes(Entry().Array()));
  EXPECT_TRUE(doc.FailureNotice().IsEmpty());
  auto prepare = [](IDocDevice* device) { static_cast<CDocDevObj*>(device)->Device().PrepareRun(); };
  testing::internal::CaptureStderr();
  prepare(doc.GetDevice(1));
  prepare(doc.GetDevice(0)->GetChild(0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Utf8FromGbk(doc.FailureNotice()),
            "下列设备不能工作：\n设备“Inner”不采集：驱动文件Drivers\\TESTDRIVER.DRV不存在"
            "\n设备“Second”不采集：驱动文件Drivers\\TESTDRIVER.DRV不存在");
}

TEST_F(DevFrameworkTest, TheDeviceEntryLoadsTreesWithCountedIdsAndWritesBackAsItWas) {
  C0DocDev doc(factory);
  factory.LoadContext().deviceCounter = 7;
  factory.ResetDeviceIdCounter();
  const CTestBytes bytes = Entry();
  ASSERT_EQ(C0DocDev::LoadStatus::ok, doc.LoadFromBytes(bytes.Array()));
  ASSERT_EQ(2, doc.GetDeviceCount());
  IDocDevice* inner = doc.FindDeviceById(1);
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(CString("Inner"), inner->GetName());
  EXPECT_EQ(inner, doc.FindDeviceByName("inner"));
  EXPECT_EQ(CString("Second"), doc.FindDeviceById(2)->GetName());

  CByteStream out;
  out.WriteInt32(doc.GetDeviceCount());
  for (int i = 0; i < doc.GetDeviceCount(); ++i) {
    out.WriteInt32(doc.GetDevice(i)->GetDevType());
    doc.GetDevice(i)->SerializeStream(out);
  }
  out.WriteInt32(1);
  out.WriteString(CString("k"));
  out.WriteString(CString("v"));
  out.Finish();
  EXPECT_EQ(bytes.vec(), out.GetDataOrNull()->vec());
}

TEST_F(DevFrameworkTest, ACutOrUnknownChildFailsTheLoad) {
  const std::vector<BYTE> full = Entry().vec();
  C0DocDev doc(factory);
  CTestBytes cut;
  cut.Raw(std::vector<BYTE>(full.begin(), full.begin() + 60));
  EXPECT_EQ(C0DocDev::LoadStatus::truncated, doc.LoadFromBytes(cut.Array()));

  TestDriverDevice top;
  top.base.children = {{34, TestDriverDevice().Bytes()}};
  const CTestBytes unknown = CTestBytes().I32(1).I32(30).Raw(top.Bytes()).I32(0);
  EXPECT_NE(C0DocDev::LoadStatus::ok, doc.LoadFromBytes(unknown.Array()));
}

}  // namespace

namespace {

class DevFrameworkThreadTest : public DriverDirTest {
protected:
  // A run stopped by an earlier test leaves the stop flags set; the thread
  // would then drop every request.
  void SetUp() override {
    DriverDirTest::SetUp();
    SetCenterData(&centre);
    g_bStopScripts = 0;
    g_bStopDevices = 0;
  }
  void TearDown() override {
    SetCenterData(nullptr);
    g_bStopScripts = 0;
    g_bStopDevices = 0;
    DriverDirTest::TearDown();
  }
  // Loads the one driver device "Meter" (no timer) into the document and
  // starts its collection thread; the driver is initialised on return.
  void StartMeter(C0DocDev& doc, CThreadSignalHost& host, IDocDevice*& device) {
    TestDriverDevice meter;
    meter.base.name = "Meter";
    meter.base.period = 0;
    ASSERT_EQ(C0DocDev::LoadStatus::ok,
              doc.LoadFromBytes(CTestBytes().I32(1).I32(TestDriverDevice::kType).Raw(meter.Bytes()).I32(0).Array()));
    device = doc.GetDevice(0);
    CWinThread* thread = device->CreateCollectThread(host);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(nullptr, device->CreateCollectThread(host)) << "one thread per tree";
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, host.done.Wait(10000));
    thread->ResumeThread();
    ASSERT_TRUE(WaitUntil([&] { return TestDriverCount(&record->initCalls) == 1; }));
  }

  CCenterData centre;
  CFrmDeviceFactory factory{centre};
};

// A property edit while the run goes on: the device's thread is ended, the
// driver's editor runs, the change is saved and a new thread serves it.
TEST_F(DevFrameworkThreadTest, APropertyEditRestartsTheDevicesThread) {
  // The host outlives the document: a test that ends early leaves the thread
  // to the document's end, and the thread tells its host when it ends.
  CThreadSignalHost host;
  C0DocDev doc(factory);
  IDocDevice* device = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartMeter(doc, host, device));

  EXPECT_EQ(C0DocDev::EditOutcome::saved, doc.EditDeviceProperties(device));
  EXPECT_EQ(1, record->exitCalls) << "the old thread stopped the device";
  EXPECT_EQ(1, record->editCalls);
  EXPECT_EQ(CString("Meter (edited)"), device->GetName());
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/DevInfo.bin"));
  EXPECT_TRUE(device->HasCollectThread());
  EXPECT_TRUE(device->GetEnabled()) << "held disabled only during the edit";

  doc.StopDevices();
  EXPECT_TRUE(device->WaitCollectThread(0)) << "ended";
  EXPECT_EQ(2, record->exitCalls) << "the new thread's stop ends the driver again";
}

// A request under way on another thread (a strategy's device function or the
// automation interface) holds the thread's lock and waits on its done event
// while a property edit deletes that thread and starts a new one: both stay
// alive for the requester until it lets them go.
TEST_F(DevFrameworkThreadTest, ARequestUnderWayKeepsTheThreadsLockAndEventThroughAnEdit) {
  CThreadSignalHost host;
  C0DocDev doc(factory);
  IDocDevice* device = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartMeter(doc, host, device));

  CFrmDeviceView view(*device);
  ASSERT_TRUE(view.IsCollecting());
  const std::shared_ptr<CRequestSync> sync = view.GetRequestSync();
  CEvent held(FALSE, TRUE);
  CEvent edited(FALSE, TRUE);
  std::thread requester([&] {
    CSingleLock lock(&sync->lock, TRUE);
    held.SetEvent();
    edited.Wait(30000);
    sync->done.ResetEvent();
    sync->done.Wait(0);
    sync->pendingWrites.fetch_add(1);
  });
  ASSERT_EQ(WAIT_OBJECT_0, held.Wait(10000));
  EXPECT_EQ(C0DocDev::EditOutcome::saved, doc.EditDeviceProperties(device));
  edited.SetEvent();
  requester.join();
  EXPECT_NE(sync, view.GetRequestSync()) << "the new thread serves with its own";
  EXPECT_EQ(0, view.GetRequestSync()->pendingWrites.load());

  doc.StopDevices();
  EXPECT_TRUE(device->WaitCollectThread(0)) << "ended";
}

}  // namespace
