// End to end on a started collection thread: a driver-library device under
// a serial port device polls a simulated field device on the master end of
// a pseudo-terminal into a data object, and a data-object change reaches the
// wire byte for byte; garbled and missing replies are counted while the
// device keeps polling.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "devices/DevDll.h"
#include "devices/DevRegistry.h"
#include "devices/DevTestStreams.h"
#include "os/Clock.h"
#include "os/DynamicLibrary.h"
#include "os/Path.h"
#include "ports/DevHalComm.h"
#include "ports/PortDevices.h"
#include "ports/PtyPeer.h"
#include "rtdb/CenterData.h"
#include "script/ThreadCollect.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"

using porttest::PeerStep;
using porttest::PtyPeer;

namespace {

class PortsEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexo-ports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    std::filesystem::create_directories(m_dir + "/Drivers");
    std::filesystem::copy_file(std::string(VEXO_PORT_DRIVER_DIR) + "/linedriver.so", m_dir + "/Drivers/LINEDRIVER.DRV");
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    ASSERT_TRUE(m_driver.Load(ToSystemPath(m_dir + "/Drivers/LINEDRIVER.DRV")));
    reinterpret_cast<void (*)()>(m_driver.Symbol("LineDriverReset"))();
    m_errors = reinterpret_cast<std::int32_t (*)()>(m_driver.Symbol("LineDriverErrors"));
    ASSERT_NE(m_errors, nullptr);

    DataCentreBuilder builder;
    level = builder.AddFloat("Level", 0.0f);
    setpoint = builder.AddFloat("Setpoint", 0.0f);
    builder.Build(centre);
    SetCenterData(&centre);
    RegisterPortDevices(factory);
    RegisterDriverDevices(factory);
  }
  void TearDown() override {
    if (thread) {
      EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, 10000));
    }
    root.reset();
    SetCenterData(nullptr);
    m_driver.Free();
    SetProgramDirectoryForTests(CString());
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // The driver device: channel 0 an input float, channel 1 an output float.
  CTestBytes DriverChild() const {
    TestDriverDevice spec;
    spec.base.name = "Meter";
    spec.base.channelNames = {"level", "setpoint"};
    spec.base.channelDataIds = {level, setpoint};
    spec.base.channelKinds = {2, -2};
    spec.channelMultiples = {1, 1};
    spec.channelEndMarks = {0, 0, 1};
    spec.driverName = "LINEDRIVER.DRV";
    return spec.Bytes();
  }
  // Loads the port device with the driver child and starts its thread.
  void Start(CTestBytes portBytes) {
    CDevLoadContext context(factory);
    auto in = Reading(portBytes);
    root = factory.CreateDevice(28);
    ASSERT_TRUE(root->LoadStream(*in, context));
    thread = std::make_unique<CThreadCollect>(&root->GetCollectDevice(), nullptr);
    ASSERT_TRUE(thread->CreateThread());
    thread->ResumeThread();
    auto* child = static_cast<CDevDll*>(root->GetChild(0));
    for (int i = 0; i < 1000 && !child->HasModule(); ++i) Sleep(5);
    ASSERT_TRUE(child->HasModule());
  }
  void Collect() { ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_COLLECT, root->GetMessageParam(), 0)); }
  float Level() {
    float v = -1.0f;
    centre.GetFloatValue(level, v);
    return v;
  }
  bool WaitLevel(float want) {
    for (int i = 0; i < 1000 && Level() != want; ++i) Sleep(5);
    return Level() == want;
  }
  bool WaitErrors(int want) {
    for (int i = 0; i < 1000 && m_errors() < want; ++i) Sleep(5);
    return m_errors() >= want;
  }

  CCenterData centre;
  CDevFactory factory;
  std::int32_t level = -1;
  std::int32_t setpoint = -1;
  std::unique_ptr<CDevObj> root;
  std::unique_ptr<CThreadCollect> thread;
  std::int32_t (*m_errors)() = nullptr;

private:
  std::string m_dir;
  CDynamicLibrary m_driver;
};

}  // namespace

TEST_F(PortsEndToEnd, ADriverUnderASerialPortPollsTheFieldDeviceAndWritesToIt) {
  PtyPeer peer("COM5");
  ASSERT_TRUE(peer.IsOk());
  peer.Start();
  TestDeviceBase base;
  base.name = "Line";
  base.children = {{30, DriverChild()}};
  CTestBytes bytes = base.Bytes();
  bytes.I32(0).I32(0);  // no child names or phone numbers
  for (std::int32_t v : {512, 0, 5, 0, 8, 1, 0, 0, 1, 0, 0, 0, 0, 3, 60, 0}) bytes.I32(v);  // 19200 baud
  bytes.Str("").I32(-1);
  Start(bytes);
  EXPECT_EQ(peer.LineBaud(), 19200u);

  peer.Script({{"R\r", "12.5\r", 0, nullptr}});
  Collect();
  EXPECT_TRUE(WaitLevel(12.5f));

  // A garbled reply and a missing one are counted; the next pass works.
  peer.Script({{"R\r", "zz\r", 0, nullptr}});
  Collect();
  EXPECT_TRUE(WaitErrors(1));
  Collect();  // nobody answers
  EXPECT_TRUE(WaitErrors(2));
  peer.Script({{"R\r", "7\r", 0, nullptr}});
  Collect();
  EXPECT_TRUE(WaitLevel(7.0f));
  EXPECT_EQ(m_errors(), 2);

  const size_t before = peer.Received().size();
  centre.SetFloatValue(setpoint, 42.0f);
  const std::string want = "W42.000000\r";
  for (int i = 0; i < 1000 && peer.Received().substr(before).find(want) == std::string::npos; ++i) Sleep(5);
  EXPECT_EQ(peer.Received().substr(before), want);
}
