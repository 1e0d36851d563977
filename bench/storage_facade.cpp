// Throughput of the storage facade: 1,000 entries of 4 KiB written into and
// read back from the container files, reported as entries per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/Path.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"

namespace {

constexpr int kEntries = 1000;
constexpr int kEntryBytes = 4096;

// A container on fresh files in a temporary program directory.
class BenchContainer {
public:
  // mkdtemp rewrites the X's in place, so the pattern has to be a writable local array. The
  // program directory is set before the start, so that the container opens on the fresh directory;
  // if mkdtemp fails, the start is skipped and ok() stays false.
  BenchContainer() {
    char pattern[] = "/tmp/vexo_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_dir = made ? made : "";
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    m_ok = made != nullptr && StartStorageContainer(m_set);
    // Names are made up front, so that formatting them costs nothing inside the timed loops.
    for (int i = 0; i < kEntries; ++i) m_names.emplace_back(("BENCH_ENTRY_" + std::to_string(i)).c_str());
  }
  // The error_code overload keeps a failed removal from throwing, which would end the program from
  // a destructor.
  ~BenchContainer() {
    SetProgramDirectoryForTests(CString());
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  bool ok() const { return m_ok; }
  CStorageDiskSet& set() { return m_set; }
  const CString& name(int i) const { return m_names[static_cast<size_t>(i)]; }

private:
  std::string m_dir;
  CStorageDiskSet m_set;
  bool m_ok = false;
  std::vector<CString> m_names;
};

CByteArray Payload(int seed) {
  CByteArray data(kEntryBytes);
  // The pattern repeats every 256 bytes and shifts with the seed: for seed 1, byte 0 is 7, byte 1
  // is 38 and byte 10 is 317 & 0xFF = 61.
  for (int i = 0; i < kEntryBytes; ++i) data[i] = static_cast<BYTE>((i * 31 + seed * 7) & 0xFF);
  return data;
}

void BM_WriteEntries(benchmark::State& state) {
  BenchContainer container;
  if (!container.ok()) {
    state.SkipWithError("the container could not be started");
    return;
  }
  const CByteArray data = Payload(1);
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass writes the same names, so the disk is formatted before each one, with the timer
    // stopped.
    container.set().FormatDisk(0);
    state.ResumeTiming();
    for (int i = 0; i < kEntries; ++i) {
      if (container.set().WriteEntry(container.name(i), data, 0) != 0) {
        state.SkipWithError("a write failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  // kIsRate divides the total by the measured time: three passes make 3,000 entries, so 1.5 s
  // would show as 2,000 per second.
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

void BM_ReadEntries(benchmark::State& state) {
  BenchContainer container;
  if (!container.ok()) {
    state.SkipWithError("the container could not be started");
    return;
  }
  // Filled once before timing starts; each entry gets its own seed, so neighbouring entries
  // differ.
  for (int i = 0; i < kEntries; ++i) container.set().WriteEntry(container.name(i), Payload(i), 0);
  CByteArray out;
  for (auto _ : state) {
    for (int i = 0; i < kEntries; ++i) {
      // One buffer serves all reads. The size is checked, the contents are not compared, which
      // keeps the comparison out of the time.
      if (container.set().ReadEntry(container.name(i), out, 0) != 0 || out.GetSize() != kEntryBytes) {
        state.SkipWithError("a read failed");
        return;
      }
    }
    benchmark::DoNotOptimize(out.GetData());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall-clock time is used because CPU time would leave out waiting for the files.
BENCHMARK(BM_WriteEntries)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
