// Values per second through a serial port device: a driver-library device
// with the line driver under a serial port device polls a field device that
// answers on the master end of a pseudo-terminal; each pass brings one value
// into a data object.
//
// The character-gap transaction of the serial transport is measured on its
// own: the request goes out, the far side answers it at once, and the reply
// ends at the first gap of silence. Allocations per transaction are counted
// by the global operator new of this program (every thread: the far side's
// short request and reply strings stay in their own storage).
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CountingAllocator.h"

#include "devices/DevDll.h"
#include "devices/DevRegistry.h"
#include "devices/DevTestStreams.h"
#include "os/Path.h"
#include "ports/HalComm.h"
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
    if (!RegisterPortDevices(factory)) std::abort();
    if (!RegisterDriverDevices(factory)) std::abort();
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

// Each transaction waits out at least the shortest gap of silence (5 ms):
// few of them keep the case short.
constexpr int kGapTransactions = 200;
constexpr int kFirstByteMs = 500;
constexpr int kGapChars = 3;  // at 9600 baud, below the shortest gap

void BM_SerialCharGapTransaction(benchmark::State& state) {
  porttest::PtyPeer peer("COM6");
  CHalComm hal;
  CHalCfgComm settings;
  settings.m_nPort = 6;
  const std::string reply = "0123456789AB\r";
  const std::vector<BYTE> request = {'R', '\r'};
  CByteArray data;
  auto transact = [&] {
    data.vec().assign(request.begin(), request.end());
    return hal.Transact(settings, data, 6, kFirstByteMs, kGapChars, 0) == static_cast<int>(reply.size());
  };
  if (!peer.IsOk()) {
    state.SkipWithError("set-up failed");
    return;
  }
  peer.Script(std::vector<porttest::PeerStep>(kGapTransactions + 1, porttest::PeerStep{"R\r", reply, 0, nullptr}));
  peer.Start();
  // The first transaction opens the port, outside the measurement.
  if (!transact()) {
    peer.Stop();
    state.SkipWithError("the far side did not answer");
    return;
  }
  const std::uint64_t before = benchalloc::g_allocations.load();
  for (auto _ : state) {
    if (!transact()) {
      state.SkipWithError("the reply was short");
      break;
    }
    benchmark::DoNotOptimize(data.GetData());
  }
  const std::uint64_t allocations = benchalloc::g_allocations.load() - before;
  peer.Stop();
  state.counters["allocs/transaction"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
// Wall time: a transaction sleeps through its gaps.
BENCHMARK(BM_SerialCharGapTransaction)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kGapTransactions)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
