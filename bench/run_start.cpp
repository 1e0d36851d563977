// The data centre's part of a run start on projects of 12,500, 25,000 and
// 50,000 data objects: the load of "VEXO_DATACENTRE" (every odd float object
// with limit alarms, every tenth one a member of 1-s saved groups of 100, so
// that a channel's start asks both whether its object is alarmed and whether
// it is saved), of "VEXO_ALARMINFO" (one entry per alarmed object) and of the
// retained values,
// the run database's table map of the saved groups, and one device channel
// attached to every object, as the devices' links attach at the start; then
// the close. The entries are served from memory, so the figures are the data
// centre's own work, which is what grows with the project.
//
// The ratio lines measure the growth: the time of a start of 50,000 objects
// against that of four starts of 12,500 (and two of 25,000), in interleaved
// turns; 1 is a start linear in the project, 0.25 (0.5) one that grows with
// its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InterleavedRatio.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreStorage.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/RtdbTypes.h"
#include "storage/RunDatabase.h"
#include "support/ByteBuilder.h"

namespace {

constexpr std::int32_t kGroupMembers = 100;
// One object in this many is a member of a saved group (an even id: saved
// members carry no alarm).
constexpr std::int32_t kSavedShare = 10;

bool IsAlarmed(std::int32_t id) { return id % 2 == 1; }
constexpr DWORD kCollectionThread = 0xF0000021;

using Bytes = CTestBytes;

// One object record of the 31 fields.
void PutRecord(Bytes& e, std::int32_t id, std::int32_t type, const std::string& name, std::int32_t saveMode,
               const std::vector<std::int32_t>& members, std::int32_t alarmInfoId) {
  e.I32(1000 + id).Str(name).Str("").Str("").I32(type).I32(0).I32(1).I32(0).I32(0).I32(saveMode);
  e.I32(0).I32(0).I32(0).Str("");
  for (int f = 15; f <= 21; ++f) e.I32(0);
  e.Str("50").F32(0.0f).F32(100.0f).I32(0).I32(id).I32(0).I32(0);
  e.I32(static_cast<std::int32_t>(members.size()));
  for (std::int32_t m : members) e.I32(m);
  e.I32(alarmInfoId);
}

// The entries of a project of n objects: groups of kGroupMembers floats,
// one group for every kSavedShare * kGroupMembers objects, the rest floats.
struct Project {
  std::int32_t objects = 0;
  std::int32_t groups = 0;
  std::map<std::pair<std::string, int>, CByteArray> entries;
};

Project MakeProject(std::int32_t n) {
  Project p;
  p.objects = n;
  p.groups = n / (kSavedShare * kGroupMembers);
  const std::int32_t floats = n - p.groups;
  Bytes centre;
  centre.I32(n).I32(n - 1).I32(p.groups);
  Bytes alarms;
  alarms.I32(floats / 2);
  for (std::int32_t id = 0; id < floats; ++id) {
    PutRecord(centre, id, rtdb::kTypeFloat, "F" + std::to_string(id), 0, {}, IsAlarmed(id) ? id : -1);
    if (!IsAlarmed(id)) continue;
    // Low and high limits the value of 50 stays between.
    alarms.I32(id).I32(0).Str("").I32(0).I32(1).I32(static_cast<std::int32_t>(rtdb::kAlarmLow | rtdb::kAlarmHigh));
    alarms.F32(0.0f).F32(10.0f).F32(90.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f);
  }
  for (std::int32_t g = 0; g < p.groups; ++g) {
    std::vector<std::int32_t> members;
    for (std::int32_t m = 0; m < kGroupMembers; ++m) {
      members.push_back(g * kSavedShare * kGroupMembers + m * kSavedShare);
    }
    PutRecord(centre, floats + g, rtdb::kTypeGroup, "G" + std::to_string(g), 1, members, -1);
  }
  for (std::int32_t i = 0; i < n; ++i) centre.Str("");
  // An empty object-model instance tree and type node, no triples, the last word.
  centre.Str("root").Str("").I32(0).I32(0).I32(0).I32(0);
  centre.I32(1).I32(2).I32(3).I32(4).I32(5).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
  centre.I32(0).I32(0);
  Bytes retained;
  retained.I32(n);
  for (std::int32_t id = 0; id < n; ++id) retained.Str("50");
  p.entries[{"VEXO_DATACENTRE", 0}] = centre.Array();
  p.entries[{"VEXO_ALARMINFO", 0}] = alarms.Array();
  p.entries[{"SaveInfo.bin", 1}] = retained.Array();
  return p;
}

// The project's entries from memory (disk -1 is disk 0).
class ProjectStorage final : public ICentreStorage {
public:
  explicit ProjectStorage(const Project& project) : m_project(project) {}
  int ReadEntry(const CString& name, CByteArray& out, int diskIndex) override {
    const auto found = m_project.entries.find({name.str(), diskIndex < 0 ? 0 : diskIndex});
    if (found == m_project.entries.end()) return 2;
    out = found->second;
    return 0;
  }
  int WriteEntry(const CString&, const CByteArray&, int) override { return 0; }
  int FlushDisk(int) override { return 0; }
  int WriteRecord(const CString&, std::int32_t& recordNumber, const CByteArray&, int) override {
    recordNumber = 0;
    return 0;
  }
  int ReadAlarmRecord(const CString&, std::int32_t, CByteArray&, int) override { return 2; }
  int ModifyAlarmRecord(const CString&, std::int32_t, const CByteArray&, int) override { return 2; }
  void BeginRecordPass() override {}
  void EndRecordPass() override {}

private:
  const Project& m_project;
};

class Device final : public IChannelDevice {
public:
  std::atomic<std::int32_t>* GetPendingWriteCount() override { return &m_pending; }

private:
  std::atomic<std::int32_t> m_pending{0};
};

// A data centre, its run database and a device with a channel for every
// object of one project.
class StartFixture {
public:
  explicit StartFixture(std::int32_t n) : m_project(MakeProject(n)), m_storage(m_project) {
    m_centre.SetStorage(&m_storage);
    m_centre.AttachRunDatabase(&m_runDatabase);
    for (std::int32_t id = 0; id < n; ++id) {
      m_links.push_back(std::make_unique<CChannelLink>(&m_device, kCollectionThread, id));
    }
  }
  ~StartFixture() { m_centre.AttachRunDatabase(nullptr); }
  StartFixture(const StartFixture&) = delete;
  StartFixture& operator=(const StartFixture&) = delete;

  // One start and its stop; false when the load failed.
  bool StartAndStop() {
    if (m_centre.Load() != 1 || m_centre.GetObjectCount() != m_project.objects) return false;
    for (std::int32_t id = 0; id < m_project.objects; ++id) {
      m_centre.AttachChannel(id, m_links[static_cast<size_t>(id)].get(), false);
    }
    // Needed: an alarmed object's channel (1) and a saved one's (0); not
    // needed: one neither alarmed nor saved (2), a group's (the last).
    const bool linked = m_links[1]->IsNeeded() && m_links[0]->IsNeeded() && !m_links[2]->IsNeeded() &&
                        !m_links.back()->IsNeeded();
    m_centre.Close();
    m_runDatabase.Close();
    return linked;
  }

private:
  Project m_project;
  ProjectStorage m_storage;
  CRunDatabase m_runDatabase;
  CCenterData m_centre;
  Device m_device;
  std::vector<std::unique_ptr<CChannelLink>> m_links;
};

void BM_RunStart(benchmark::State& state) {
  StartFixture fixture(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    if (!fixture.StartAndStop()) {
      state.SkipWithError("the project did not load as made");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RunStart)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Growth of the start: one start of 50,000 objects against `parts` starts of
// 50,000 / parts objects, in interleaved turns of about 0.3 s each.
void PrintGrowth(const char* what, int parts) {
  StartFixture large(50000);
  StartFixture small(50000 / parts);
  bool ok = true;
  const auto one = [&] { ok = large.StartAndStop() && ok; };
  const auto several = [&] {
    for (int i = 0; i < parts; ++i) ok = small.StartAndStop() && ok;
  };
  const benchratio::Spread spread = benchratio::MeasureCpuPairs(5, 0.3, one, several);
  if (!ok) {
    benchratio::PrintNotMeasured(what, "a project did not load as made");
    return;
  }
  benchratio::PrintLine(what, spread, 0.8);
}

void PrintRatios() {
  std::printf("\nStarts of smaller projects / one start of 50,000 objects (1: linear in the project; "
              "0.25 and 0.5: growing with its square), interleaved turns\n");
  PrintGrowth("4 starts of 12,500 / 1 start of 50,000", 4);
  PrintGrowth("2 starts of 25,000 / 1 start of 50,000", 2);
}

}  // namespace

int main(int argc, char** argv) { return benchratio::RunBenchmarksThenRatios(argc, argv, PrintRatios); }
