// Cost of committing container entries, against a plain file written with
// one fdatasync per commit, in the same run:
//   BM_Download/N/1       a download of N entries of 4,000 bytes into fresh
//                         container files, the way the host link runs one:
//                         the marker deleted, the entries and then the
//                         marker written in one batch, committed once.
//   BM_Download/N/0       the same download without a batch: every entry,
//                         and the marker, commits the directory on its own.
//   BM_EntryCommit/N      one entry rewritten and committed on its own in a
//                         container that holds N entries.
// Counters: write_amp   bytes the process wrote (write/pwrite, from
//                       /proc/self/io "wchar") per entry byte stored;
//           bytes_per_entry, syncs (fdatasync calls of the container per
//                       download, or per commit);
//           vs_file     container time over the time of the plain file
//                       storing the same entries, one fdatasync each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/Path.h"
#include "storage/StorageDisk.h"
#include "storage/StorageDiskSet.h"

namespace {

constexpr int kEntryBytes = 4000;
constexpr int kDisk0MiB = 8;
constexpr int kDisk1MiB = 1;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Bytes this process has passed to write calls so far.
long long WrittenBytes() {
  std::ifstream in("/proc/self/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// A container disk file that counts its syncs.
class CountingDisk : public CStorageDisk {
public:
  CountingDisk(int index, int sizeMiB, long* syncs) : CStorageDisk(index, sizeMiB), m_syncs(syncs) {}
  void FlushFile() override {
    ++*m_syncs;
    CStorageDisk::FlushFile();
  }

private:
  long* m_syncs;
};

// A temporary program directory on the disk (not a memory file system, so
// that fdatasync costs what it does).
class BenchDirectory {
public:
  BenchDirectory() {
    char pattern[] = "/tmp/vexo_commit_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made ? made : "";
    SetProgramDirectoryForTests(ToSystemPath(m_path));
  }
  ~BenchDirectory() {
    SetProgramDirectoryForTests(CString());
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;
  bool ok() const { return !m_path.empty(); }
  std::string File(const char* name) const { return m_path + "/" + name; }
  void RemoveContainer() const {
    std::remove(File("VexoE.Dat").c_str());
    std::remove(File("SysInfo.Dat").c_str());
  }

private:
  std::string m_path;
};

// The two container disks on their files, syncs counted.
class BenchContainer {
public:
  BenchContainer() {
    for (int i = 0; i < 2; ++i) {
      auto disk = std::make_unique<CountingDisk>(i, i == 0 ? kDisk0MiB : kDisk1MiB, &syncs);
      disk->Initialize();
      m_set.AddDisk(std::move(disk), i == 1);
    }
  }
  bool ok() const {
    for (int i = 0; i < m_set.GetDiskCount(); ++i) {
      if (m_set.GetDisk(i)->IsFailed() || m_set.GetDisk(i)->IsRefused()) return false;
    }
    return m_set.GetDiskCount() == 2;
  }
  CStorageDiskSet& set() { return m_set; }
  long syncs = 0;

private:
  CStorageDiskSet m_set;
};

CByteArray Payload(int length, int seed) {
  CByteArray data(length);
  for (int i = 0; i < length; ++i) data[i] = static_cast<BYTE>((i * 31 + seed * 7) & 0xFF);
  return data;
}

CString EntryName(int i) { return CString(("VEXO_WND_" + std::to_string(i)).c_str()); }

// The comparison: a plain file that stores `count` entries of the same
// size, each written at its place with one positioned write and synced.
// Seconds taken, or -1 when the file could not be written.
double PlainFileSeconds(const BenchDirectory& dir, int count) {
  const int fd = ::open(dir.File("plain.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  const CByteArray data = Payload(kEntryBytes, 3);
  bool good = true;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count && good; ++i) {
    const off_t at = static_cast<off_t>(i) * kEntryBytes;
    good = ::pwrite(fd, data.GetData(), kEntryBytes, at) == kEntryBytes && ::fdatasync(fd) == 0;
  }
  const double seconds = Seconds(start);
  ::close(fd);
  return good ? seconds : -1;
}

void BM_Download(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const bool batched = state.range(1) != 0;
  BenchDirectory dir;
  if (!dir.ok()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::vector<CByteArray> payloads;
  for (int i = 0; i < entries; ++i) payloads.push_back(Payload(kEntryBytes, i));
  const CByteArray marker = Payload(1, 0);

  double containerSeconds = 0;
  double fileSeconds = 0;
  long long bytes = 0;
  long syncs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dir.RemoveContainer();
    auto container = std::make_unique<BenchContainer>();
    if (!container->ok()) {
      state.SkipWithError("the container could not be started");
      return;
    }
    CStorageDiskSet& set = container->set();
    container->syncs = 0;
    state.ResumeTiming();

    const long long before = WrittenBytes();
    const Clock::time_point start = Clock::now();
    set.DeleteEntry(CString("filedownloadok"), 0);
    bool good = true;
    {
      std::unique_ptr<CStorageBatch> batch = batched ? std::make_unique<CStorageBatch>(set) : nullptr;
      for (int i = 0; i < entries; ++i) {
        if (set.WriteEntry(EntryName(i), payloads[static_cast<size_t>(i)], 0) != 0) good = false;
      }
      good = set.WriteEntry(CString("filedownloadok"), marker, 0) == 0 && good;
      if (batch) good = batch->Commit() == 0 && good;
    }
    containerSeconds += Seconds(start);
    bytes += WrittenBytes() - before;
    syncs += container->syncs;

    state.PauseTiming();
    if (!good) {
      state.SkipWithError("a write failed");
      return;
    }
    const double plain = PlainFileSeconds(dir, entries);
    if (plain < 0) {
      state.SkipWithError("the plain file could not be written");
      return;
    }
    fileSeconds += plain;
    container.reset();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  const double stored = runs * entries * kEntryBytes;
  state.counters["write_amp"] = static_cast<double>(bytes) / stored;
  state.counters["bytes_per_entry"] = static_cast<double>(bytes) / (runs * entries);
  state.counters["syncs"] = static_cast<double>(syncs) / runs;
  state.counters["vs_file"] = containerSeconds / fileSeconds;
}
BENCHMARK(BM_Download)
    ->ArgsProduct({{100, 1000, 1500}, {1, 0}})
    ->ArgNames({"entries", "batch"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_EntryCommit(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  BenchDirectory dir;
  BenchContainer container;
  if (!dir.ok() || !container.ok()) {
    state.SkipWithError("the container could not be started");
    return;
  }
  CStorageDiskSet& set = container.set();
  {
    CStorageBatch fill(set);
    for (int i = 0; i < entries; ++i) set.WriteEntry(EntryName(i), Payload(kEntryBytes, i), 0);
  }
  // Two lengths in turn, so that every commit moves the entry and writes
  // a new directory; new bytes every time, so that no sector is skipped as
  // unchanged.
  constexpr int kVersions = 64;
  std::vector<CByteArray> versions;
  for (int i = 0; i < kVersions; ++i) versions.push_back(Payload(kEntryBytes - (i % 2) * 10, 1000 + i));

  double containerSeconds = 0;
  long long bytes = 0;
  long commits = 0;
  container.syncs = 0;
  for (auto _ : state) {
    const long long before = WrittenBytes();
    const Clock::time_point start = Clock::now();
    const CByteArray& version = versions[static_cast<size_t>(commits % kVersions)];
    const int result = set.WriteEntry(EntryName(static_cast<int>(commits % entries)), version, 0);
    containerSeconds += Seconds(start);
    bytes += WrittenBytes() - before;
    ++commits;
    if (result != 0) {
      state.SkipWithError("a write failed");
      return;
    }
  }
  const long syncs = container.syncs;
  const double fileSeconds = PlainFileSeconds(dir, static_cast<int>(commits));
  state.counters["write_amp"] = static_cast<double>(bytes) / (static_cast<double>(commits) * kEntryBytes);
  state.counters["bytes_per_entry"] = static_cast<double>(bytes) / static_cast<double>(commits);
  state.counters["syncs"] = static_cast<double>(syncs) / static_cast<double>(commits);
  state.counters["vs_file"] = fileSeconds > 0 ? containerSeconds / fileSeconds : 0;
}
BENCHMARK(BM_EntryCommit)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(1500)
    ->ArgName("entries")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
