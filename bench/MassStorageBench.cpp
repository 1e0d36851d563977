// Mass storage: appending small group records and a time-range query over
// them, in records per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/OleDateTime.h"
#include "os/Path.h"
#include "os/Variant.h"
#include "storage/MassDataCentre.h"
#include "storage/MassIndexStore.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

// Fills a table with a million records under a temporary drive root and times that, then times
// queries that read the whole table back. Store installs the drive root, clock and data centre for
// everything that runs, so only one Store may live at a time; its table exists only after Fill.
constexpr int kRecords = 1000000;
constexpr std::int32_t kStart = 1588298400;

// Keeps index entries in memory, so the index itself costs no disk access. Names are matched with
// their case, and reading a missing one leaves the output untouched.
class MemoryIndex : public IMassIndexStore {
public:
  std::int32_t ReadIndexEntry(const CString& name, CByteArray& out) override {
    auto it = m_entries.find(name.str());
    if (it == m_entries.end()) return kNoEntry;
    out = it->second;
    return kDone;
  }
  std::int32_t WriteIndexEntry(const CString& name, const CByteArray& bytes) override {
    m_entries[name.str()] = bytes;
    return kDone;
  }
  std::int32_t DeleteIndexEntry(const CString& name) override { return m_entries.erase(name.str()) ? kDone : kNoEntry; }

private:
  std::map<std::string, CByteArray> m_entries;
};

// Group "G" with an integer and a float member.
class TwoMemberCentre : public IMassDataCentre {
public:
  // The group answers as id 0 with type -1; its members carry ids 1 and 2 and types of their own.
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    if (name.CompareNoCase("G") != 0) return -1;
    type = -1;
    return 0;
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& ids) override {
    if (id != 0) return -1;
    ids = {1, 2};
    return 0;
  }
  std::int32_t GetNameById(std::int32_t id, CString& name) override {
    name = CString(id == 1 ? "v" : "f");
    return 1;
  }
  std::int32_t GetTypeById(std::int32_t id, std::int32_t& type) override {
    type = id == 1 ? 1 : 2;
    return 0;
  }
  std::int32_t EvalExpressionWithArgs(const CByteArray&, float&, const COleVariant*, int) override { return 1; }
};

// Sixteen bytes: time, milliseconds, then v and f in member order. Record 1234 holds milliseconds
// 234, v 1234 and f 617.0; halves of numbers this small are exact in a float.
CByteArray Record(std::int32_t t, std::int32_t i) {
  CByteArray r(16);
  const float f = static_cast<float>(i) * 0.5f;
  const std::int32_t ms = i % 1000;
  std::memcpy(r.GetData(), &t, 4);
  std::memcpy(r.GetData() + 4, &ms, 4);
  std::memcpy(r.GetData() + 8, &i, 4);
  std::memcpy(r.GetData() + 12, &f, 4);
  return r;
}

// A temporary drive root holding one table of kRecords records, ten a
// second; the clock follows the records so that files are named by their
// time.
struct Store {
  Store() {
    char tmpl[] = "/tmp/vexo_massbench_XXXXXX";
    root = ::mkdtemp(tmpl);
    SetDriveRoot(root);
    SetClockForTests(&clock);
    SetMassDataCentre(&centre);
  }
  ~Store() {
    // The table must go while the drive root, clock and centre are still installed; left to member
    // destruction it would outlive them, as members go only after this body.
    table.reset();
    SetMassDataCentre(nullptr);
    ResetClockForTests();
    SetDriveRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void Fill() {
    table = std::make_unique<CMassTable>(CString("C:\\Data\\G.inf"), &index);
    table->LoadIndex();
    for (int i = 0; i < kRecords; ++i) {
      const std::int32_t t = kStart + i / 10;
      // Moved before the first record of each second: records 20 to 29 all carry kStart + 2.
      if (i % 10 == 0) clock.SetNow(t);
      table->AddRecord(t, Record(t, i));
    }
    table->Flush();
  }

  std::string root;
  FakeClock clock{kStart};
  MemoryIndex index;
  TwoMemberCentre centre;
  std::unique_ptr<CMassTable> table;
};

void BM_AppendRecords(benchmark::State& state) {
  for (auto _ : state) {
    // Made inside the loop, so creating and removing the folder is timed along with the appends.
    Store store;
    store.Fill();
    benchmark::DoNotOptimize(store.table->GetFileRefs().size());
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_QueryTimeRange(benchmark::State& state) {
  Store store;
  // Filled once before the loop, so only the queries are timed.
  store.Fill();
  CStringArray fields;
  fields.Add(CString("VEXO_Time"));
  fields.Add(CString("v"));
  fields.Add(CString("f"));
  const COleDateTime start(static_cast<std::int64_t>(kStart));
  // One second past the last record, which lies at kStart + 99999, so the range covers them all.
  const COleDateTime end(static_cast<std::int64_t>(kStart + kRecords / 10));
  std::int64_t delivered = 0;
  for (auto _ : state) {
    QuerySettings settings;
    CQueryResult result(3);
    store.table->Query(CString("G"), fields, start, end, result, settings);
    delivered += settings.matchCount;
    benchmark::DoNotOptimize(result[0].GetCount());
  }
  // Each pass must match every record, 2,000,000 over the two iterations; otherwise the rate would
  // describe a smaller query.
  if (delivered != static_cast<std::int64_t>(kRecords) * state.iterations()) state.SkipWithError("records missing");
  state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueryTimeRange)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
