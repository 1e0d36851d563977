// The stored-data browser paging through a stored group of 100,000 records
// (one float member, one record every 10 s) in the mass storage of a real
// storage container, read through the run database's table source: from
// the first page to the last one by page-down moves, each move answered
// from the row cache or by sliding it forward. Reports the time per move.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "StorageBenchSupport.h"
#include "os/Clock.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "storage/HisQueryValue.h"
#include "storage/MassTableDef.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseOnDiskSet.h"
#include "storage/RunDatabaseTableSource.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"
#include "tables/DrawSaveData.h"

namespace {

constexpr std::int32_t kStart = 1588291200;  // 2020-05-01 00:00:00 UTC
constexpr int kStep = 10;
constexpr int kRecords = 100000;
constexpr int kGridRows = 21;  // twenty records a page

// The group "Rec" with the float member f1, written once for all cases.
struct StoredRecords {
  StoredRecords() {
    CTableDefRec definition;
    definition.name = CString("Rec");
    definition.AddMember(CString("f1"), 2, -1);
    ok = StartStorageContainer(set) &&
         set.CreateDataStore(CString(CStorageManager::kStoreName), {definition}, CStorageManager::kDefaultInfoSize,
                             0) == 0 &&
         Write();
    database.SetStorage(&storage);
  }
  ~StoredRecords() { database.SetStorage(nullptr); }
  bool Write() {
    CByteArray record(12);
    for (int i = 0; i < kRecords; ++i) {
      const std::int32_t t = kStart + kStep * i;
      const std::int32_t ms = 0;
      const float v = static_cast<float>(i % 1000);
      clock.SetNow(t);
      std::memcpy(record.GetData(), &t, 4);
      std::memcpy(record.GetData() + 4, &ms, 4);
      std::memcpy(record.GetData() + 8, &v, 4);
      std::int32_t number = 0;
      if (set.WriteRecord(CString("Rec"), number, record, 0) != 0) return false;
    }
    return set.FlushDisk(0) == 0;
  }

  FakeClock clock{kStart};
  FloatGroupCentre group{"Rec", 1, "f"};
  ScopedBenchProgramDirectory scope{"savedata", &clock, &group};
  CStorageDiskSet set;
  CRunDatabaseOnDiskSet storage{set};
  CRunDatabase database;
  CRunDatabaseTableSource tables{&database};
  bool ok = false;
};

StoredRecords& Records() {
  static StoredRecords records;
  return records;
}

SaveDataColumn Column(const CString& name, std::int16_t kind, const char* pattern) {
  SaveDataColumn c;
  c.name = name;
  c.kind = kind;
  c.Pattern() = pattern;
  c.DeriveFormat();
  return c;
}

std::unique_ptr<CDrawSaveData> Browser() {
  auto browser = std::make_unique<CDrawSaveData>();
  CSavedDataQuery& q = browser->m_query;
  q.columns = {Column(HisSequenceCaption(), 1, "0|0"), Column(CString("VEXO_Time"), 10, "YYYY-MM-DD HH:mm:SS"),
               Column(CString("f1"), 2, "1|0")};
  q.configuredTimeName = "VEXO_Time";
  q.range.timeFieldName = "VEXO_Time";
  browser->m_sourceTexts[0] = "Rec";
  q.gridRows = kGridRows;
  browser->SetHistoryServices(HisQueryServices{&Records().tables, nullptr});
  browser->Update(nullptr, 0);
  return browser;
}

void BM_PageFirstToLast(benchmark::State& state) {
  if (!Records().ok) {
    state.SkipWithError("the records could not be written");
    return;
  }
  std::int64_t moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto browser = Browser();
    state.ResumeTiming();
    const std::int32_t lastPage = kRecords - (kGridRows - 1);
    // Bounded: twice the pages there are (a move at a cache edge can fall
    // one record short of a page).
    for (int step = 0; step <= 2 * kRecords / (kGridRows - 1) && browser->m_nFirstShown < lastPage; ++step) {
      browser->m_query.pageCommand = 7;
      browser->ScrollAction();
      ++moves;
    }
    if (browser->m_nFirstShown < lastPage || browser->m_query.rowTotal != kRecords) {
      state.SkipWithError("the last page was not reached");
      return;
    }
  }
  state.counters["per_move"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageFirstToLast)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
