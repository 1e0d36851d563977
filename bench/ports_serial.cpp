// Values per second through a serial port device: a driver-library device
// with the line driver under a serial port device polls a field device that
// answers on the master end of a pseudo-terminal; each pass brings one value
// into a data object.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "devices/DevDll.h"
#include "devices/DevRegistry.h"
#include "devices/DevTestStreams.h"
#include "os/Path.h"
#include "ports/PortDevices.h"
#include "ports/PtyPeer.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"

namespace {

constexpr int kPasses = 2000;

void BM_SerialPortValues(benchmark::State& state) {
  char pattern[] = "/tmp/vexo-bench-ports-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = pattern;
  std::filesystem::create_directories(dir + "/Drivers");
  std::filesystem::copy_file(std::string(VEXO_PORT_DRIVER_DIR) + "/linedriver.so", dir + "/Drivers/LINEDRIVER.DRV");
  SetProgramDirectoryForTests(ToSystemPath(dir));
  porttest::PtyPeer peer("COM5");
  CCenterData centre;
  DataCentreBuilder builder;
  const std::int32_t level = builder.AddFloat("Level", 0.0f);
  builder.Build(centre);
  SetCenterData(&centre);
  {
    CDevFactory factory;
    RegisterPortDevices(factory);
    RegisterDriverDevices(factory);
    TestDriverDevice driver;
    driver.base.channelNames = {"level"};
    driver.base.channelDataIds = {level};
    driver.base.channelKinds = {2};
    driver.channelMultiples = {1};
    driver.channelEndMarks = {0, 1};
    driver.driverName = "LINEDRIVER.DRV";
    TestDeviceBase base;
    base.children = {{30, driver.Bytes()}};
    CTestBytes bytes = base.Bytes();
    bytes.I32(0).I32(0);
    for (std::int32_t v : {512, 0, 5, 0, 12, 1, 0, 0, 1, 0, 0, 0, 0, 3, 60, 0}) bytes.I32(v);  // 115200 baud
    bytes.Str("").I32(-1);
    CDevLoadContext context(factory);
    auto in = Reading(bytes);
    auto root = factory.CreateDevice(28);
    if (!peer.IsOk() || !root->LoadStream(*in, context)) {
      state.SkipWithError("set-up failed");
    } else {
      root->AttachThread(nullptr);
      static_cast<CDevDll*>(root->GetChild(0))->InitRun();
      // The field device answers every request; its value alternates so
      // that every pass writes the data object.
      int turn = 0;
      auto answer = [&turn](const std::string&) { return (++turn % 2) ? std::string("1.5\r") : std::string("2.5\r"); };
      std::vector<porttest::PeerStep> steps(kPasses + 100, porttest::PeerStep{"R\r", "", 0, answer});
      peer.Script(steps);
      peer.Start();
      for (auto _ : state) root->Collect(0);
      state.SetItemsProcessed(state.iterations());
      peer.Stop();
      root->StopRun();
    }
  }
  SetCenterData(nullptr);
  SetProgramDirectoryForTests(CString());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
// Wall time: a pass waits for the far side, which the thread's CPU time leaves out.
BENCHMARK(BM_SerialPortValues)->Unit(benchmark::kMicrosecond)->Iterations(kPasses)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
