// The real runtime program with a project whose device entry holds a
// top-level driver-library device: the project and the C test driver go
// over the host link, the run starts the device's collection thread, the
// driver is initialised and collects on the device timer, and the run stop
// ends it. The test driver notes what it does in a file the device's
// description names. Loopback only; every wait is bounded.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "EmptyProjectSupport.h"
#include "RuntimeProcess.h"
#include "hostlink/HostLinkClient.h"
#include "os/Socket.h"
#include "support/DeviceStreamBuilder.h"
#include "support/TextCount.h"

namespace {

using namespace runtime_process;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The device entry: one top-level driver device, no text pairs.
CByteArray DeviceEntry(const fs::path& marks) {
  TestDriverDevice device;
  device.base.name = "Meter";
  device.base.description = "mark:" + marks.string();
  device.base.period = 100;
  device.base.channelNames = {"c0"};
  device.base.channelDataIds = {-1};
  device.base.channelKinds = {1};
  device.channelMultiples = {1};
  device.channelEndMarks = {0};
  return CTestBytes().I32(1).I32(TestDriverDevice::kType).Raw(device.Bytes()).I32(0).Array();
}

TEST(DriverDeviceRuntimeTest, ADownloadedProjectWithADriverDeviceRunsItsDriver) {
  if (!fs::exists(BuildDir() / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  ProgramDirectory dir;
  ASSERT_TRUE(dir.Ready());
  const fs::path marks = dir.File("marks.txt");
  RuntimeProcess runtime;
  ASSERT_TRUE(runtime.Start(dir.Program(), {}, "offscreen", dir.File("output.txt")));
  std::uint16_t port = 0;
  WaitFor([&] { return !runtime.Running() || (port = HostLinkPort(dir.File("output.txt"))) != 0; }, Millis(30000));
  ASSERT_NE(port, 0) << ReadText(dir.File("output.txt"));

  auto client = CHostLinkClient::ConnectTcp("127.0.0.1", port);
  ASSERT_NE(client, nullptr);
  client->SetAnswerTimeout(15000);
  std::vector<std::pair<CString, CByteArray>> entries;
  for (const auto& entry : empty_project::Entries()) {
    entries.emplace_back(CString(entry.first),
                         std::string(entry.first) == "VEXO_DEV" ? DeviceEntry(marks) : entry.second);
  }
  ASSERT_TRUE(client->DownloadProject(entries));
  const std::string driver = ReadText(fs::path(VEXO_DEVICE_DRIVER_DIR) / "testdriver.so");
  ASSERT_FALSE(driver.empty());
  CByteArray driverBytes;
  driverBytes.vec().assign(driver.begin(), driver.end());
  ASSERT_TRUE(client->SendDriverFile("TestDriver.drv", driverBytes));
  ASSERT_TRUE(fs::exists(dir.File("Drivers/TESTDRIVER.DRV")));

  ASSERT_TRUE(client->StartRun());
  EXPECT_TRUE(WaitFor([&] { return CountOccurrences(ReadText(marks), "collect Meter") >= 3; }, Millis(30000)))
      << ReadText(marks) << ReadText(dir.File("output.txt"));
  const std::string started = ReadText(marks);
  EXPECT_EQ(0u, started.find("init Meter\n")) << "initialised once, before its first collection: " << started;
  EXPECT_EQ(1u, CountOccurrences(started, "init Meter"));

  ASSERT_TRUE(client->StopRun());
  EXPECT_TRUE(WaitFor([&] { return CountOccurrences(ReadText(marks), "exit Meter") == 1; }, Millis(30000))) << ReadText(marks);
  client.reset();
  EXPECT_EQ(runtime.Stop(), 0);
}

// Two devices that cannot work: a driver device whose driver file is not in
// "Drivers", and a TCP/IP port device whose UDP port another program holds
// (a second runtime of the project). Each is named once on standard error,
// with the file or port and the reason, and both in the run's start notice.
TEST(DriverDeviceRuntimeTest, AMissingDriverAndATakenPortAreNamedOnceAndInTheStartNotice) {
  if (!fs::exists(BuildDir() / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  CSocket holder;
  SocketAddress held;
  ASSERT_TRUE(ParseIPv4("127.0.0.1", held.ip));
  ASSERT_TRUE(holder.CreateUdp() && holder.Bind(held) && holder.GetLocalAddress(held));
  ProgramDirectory dir;
  ASSERT_TRUE(dir.Ready());
  RuntimeProcess runtime;
  ASSERT_TRUE(runtime.Start(dir.Program(), {}, "offscreen", dir.File("output.txt")));
  std::uint16_t port = 0;
  WaitFor([&] { return !runtime.Running() || (port = HostLinkPort(dir.File("output.txt"))) != 0; }, Millis(30000));
  ASSERT_NE(port, 0) << ReadText(dir.File("output.txt"));

  TestDriverDevice meter;
  meter.driverName = "ABSENT.DRV";
  meter.base.name = "Meter";
  meter.base.period = 100;
  meter.base.channelNames = {"c0"};
  meter.base.channelDataIds = {-1};
  meter.base.channelKinds = {1};
  meter.channelMultiples = {1};
  meter.channelEndMarks = {0};
  TestDeviceBase net;
  net.name = "Net";
  CTestBytes netBytes = net.Bytes();
  netBytes.Str("127.0.0.1").Str("").I32(held.port).I32(3000).I32(0).I32(0);
  const CByteArray devices =
      CTestBytes().I32(2).I32(TestDriverDevice::kType).Raw(meter.Bytes()).I32(29).Raw(netBytes).I32(0).Array();
  auto client = CHostLinkClient::ConnectTcp("127.0.0.1", port);
  ASSERT_NE(client, nullptr);
  client->SetAnswerTimeout(15000);
  std::vector<std::pair<CString, CByteArray>> entries;
  for (const auto& entry : empty_project::Entries()) {
    entries.emplace_back(CString(entry.first), std::string(entry.first) == "VEXO_DEV" ? devices : entry.second);
  }
  ASSERT_TRUE(client->DownloadProject(entries));
  ASSERT_TRUE(client->StartRun());
  const std::string box = "下列设备不能工作：";
  EXPECT_TRUE(WaitFor([&] { return ReadText(dir.File("output.txt")).find(box) != std::string::npos; }, Millis(30000)))
      << ReadText(dir.File("output.txt"));
  ASSERT_TRUE(client->StopRun());
  client.reset();
  EXPECT_EQ(runtime.Stop(), 0);

  const std::string output = ReadText(dir.File("output.txt"));
  const std::string driverLine = "vexo_runtime: the device \"Meter\" collects nothing: its driver " +
                                 dir.File("Drivers/ABSENT.DRV").string() + " is missing\n";
  const std::string portLine = "vexo_runtime: the device \"Net\" collects nothing: its UDP port 127.0.0.1:" +
                               std::to_string(held.port) + " cannot be bound (Address already in use)\n";
  EXPECT_EQ(1u, CountOccurrences(output, driverLine)) << output;
  EXPECT_EQ(1u, CountOccurrences(output, portLine)) << output;
  const size_t at = output.find(box);
  ASSERT_NE(std::string::npos, at) << output;
  const size_t lineStart = output.rfind('\n', at) + 1;
  const std::string boxLine = output.substr(lineStart, output.find('\n', at) - lineStart);
  EXPECT_EQ(0u, boxLine.find("vexo_runtime: message box")) << boxLine;
  EXPECT_EQ(1u, CountOccurrences(output, box)) << "one box: " << output;
  EXPECT_NE(std::string::npos, boxLine.find("设备“Meter”不采集：驱动文件Drivers\\ABSENT.DRV不存在")) << boxLine;
  EXPECT_NE(std::string::npos, boxLine.find("设备“Net”不采集：UDP端口127.0.0.1:" + std::to_string(held.port) + "无法绑定"))
      << boxLine;
}

}  // namespace
