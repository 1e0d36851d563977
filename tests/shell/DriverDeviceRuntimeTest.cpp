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
#include "support/DeviceStreamBuilder.h"

namespace {

using namespace runtime_process;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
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
  EXPECT_TRUE(WaitFor([&] { return Count(ReadText(marks), "collect Meter") >= 3; }, Millis(30000)))
      << ReadText(marks) << ReadText(dir.File("output.txt"));
  const std::string started = ReadText(marks);
  EXPECT_EQ(0u, started.find("init Meter\n")) << "initialised once, before its first collection: " << started;
  EXPECT_EQ(1u, Count(started, "init Meter"));

  ASSERT_TRUE(client->StopRun());
  EXPECT_TRUE(WaitFor([&] { return Count(ReadText(marks), "exit Meter") == 1; }, Millis(30000))) << ReadText(marks);
  client.reset();
  EXPECT_EQ(runtime.Stop(), 0);
}

}  // namespace
