// Channels per second through a driver-library device: one collection pass
// of 1,000 float channels, each bound to its data object, in two processing
// groups (a range conversion over the first 500, a smoothing filter over the
// rest), with a driver that delivers a new value for every channel in every
// pass, so that every pass writes all 1,000 data objects.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/ByteStream.h"
#include "devices/DevDll.h"
#include "os/Path.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"

namespace {

constexpr std::int32_t kChannels = 1000;

void WriteInts(CByteStream& s, std::int32_t count, std::int32_t value) {
  s.WriteInt32(count);
  for (std::int32_t i = 0; i < count; ++i) s.WriteInt32(value);
}

void WriteFloat(CByteStream& s, float f) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof f, "float is 32 bits");
  __builtin_memcpy(&bits, &f, sizeof bits);
  s.WriteInt32(static_cast<std::int32_t>(bits));
}

// The device entry of the benchmark's device.
void WriteDevice(CByteStream& s) {
  s.WriteInt32(kChannels);
  for (std::int32_t c = 0; c < kChannels; ++c) s.WriteString(CString(("ch" + std::to_string(c)).c_str()));
  s.WriteInt32(kChannels);
  for (std::int32_t c = 0; c < kChannels; ++c) s.WriteInt32(c);
  WriteInts(s, kChannels, 2);   // float input channels
  s.WriteInt32(0);              // no children
  s.WriteString(CString("Bench"));
  s.WriteString(CString(""));
  for (std::int32_t word : {0, 0, 0, 0, 1000, 0, 1, 0}) s.WriteInt32(word);
  s.WriteString(CString("BENCHDRIVER.DRV"));
  s.WriteInt32(0);              // property blob
  s.WriteInt32(0);              // property texts 1
  s.WriteInt32(0);              // property texts 2
  s.WriteInt32(0);              // property choices
  s.WriteInt32(0);              // editor texts 1
  s.WriteInt32(0);              // editor numbers
  WriteInts(s, kChannels, 0);   // end marks: every channel goes to the driver
  s.WriteInt32(0);              // editor texts 2
  WriteInts(s, kChannels, 1);   // every channel in every pass
  s.WriteInt32(2);              // groups
  // A range conversion 0..5000 -> 0..100 over channels 0 to 499.
  s.WriteInt32(1);
  s.WriteInt32(0x105);
  for (float bound : {0.0f, 5000.0f, 0.0f, 100.0f}) {
    WriteFloat(s, bound);
    s.WriteInt32(0);
  }
  s.WriteInt32(0);
  s.WriteInt32(kChannels / 2 - 1);
  s.WriteString(CString("scale"));
  // A smoothing filter over channels 500 to 999.
  s.WriteInt32(1);
  s.WriteInt32(0x108);
  s.WriteInt32(kChannels / 2);
  s.WriteInt32(kChannels - 1);
  s.WriteString(CString("smooth"));
}

struct BenchRun {
  BenchRun() {
    char pattern[] = "/tmp/vexo-bench-driver-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    std::filesystem::create_directories(dir + "/Drivers");
    std::filesystem::copy_file(VEXO_BENCH_DRIVER, dir + "/Drivers/BENCHDRIVER.DRV");
    SetProgramDirectoryForTests(ToSystemPath(dir));
    {
      CSingleLock guard(&centre.GetDataLock(), TRUE);
      centre.CreateObjects(kChannels);
      for (std::int32_t id = 0; id < kChannels; ++id) {
        CDataObj& obj = *centre.GetDataObj(id);
        obj.SetType(rtdb::kTypeFloat);
        obj.SetName(CString(("v" + std::to_string(id)).c_str()));
        obj.SetFloatRange(-1.0e6f, 1.0e6f);
        obj.LoadFloatValue(0.0f);
      }
    }
    SetCenterData(&centre);
    CByteStream stream;
    WriteDevice(stream);
    stream.Finish();
    stream.SetMode(0);
    CDevFactory factory;
    CDevLoadContext context(factory);
    ready = device.LoadStream(stream, context);
    device.AttachThread(nullptr);
    ready = ready && device.InitRun() == 1 && device.HasModule();
  }
  ~BenchRun() {
    device.StopRun();
    SetCenterData(nullptr);
    SetProgramDirectoryForTests(CString());
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  std::string dir;
  CCenterData centre;
  CDevDll device;
  bool ready = false;
};

void BM_DriverDeviceCollect(benchmark::State& state) {
  BenchRun run;
  if (!run.ready) {
    state.SkipWithError("the benchmark's driver device did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run.device.Collect(0));
  state.SetItemsProcessed(state.iterations() * kChannels);
  state.counters["channels/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kChannels),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DriverDeviceCollect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
