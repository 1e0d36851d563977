// Storage blocks of the history table over one month of stored history: a
// group of four float members written every 10 s for 30 days (259,200
// records) into the mass storage of a real storage container, read back
// through the run database's table source.
//   - the first page of a raw-record block (20 rows: 9 pages asked for);
//   - a follow-up page at mid-month (the block's range starts at mid-month,
//     the shown page reaches the window's end and five pages more come);
//   - a statistics block over the whole month (average, maximum, minimum,
//     increment total: every record folded).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "StorageBenchSupport.h"
#include "os/Path.h"
#include "storage/MassDataCentre.h"
#include "storage/MassTableDef.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseOnDiskSet.h"
#include "storage/RunDatabaseTableSource.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"
#include "tables/HisGrid.h"
#include "tables/TableData.h"

namespace {

constexpr std::int32_t kMonthStart = 1588291200;  // 2020-05-01 00:00:00 UTC
constexpr int kStep = 10;
constexpr int kRecords = 30 * 24 * 360;
constexpr int kMembers = 4;
constexpr int kPageRows = 20;

float Value(int record, int member) { return static_cast<float>((record * 7 + member * 13) % 500) + 0.5f; }

// Group "Hist" (id 0) with the float members f1..f4 (ids 1..4), as both the
// mass storage and the history queries look them up.
class HistGroup : public FloatGroupCentre, public IHisDataSource {
public:
  HistGroup() : FloatGroupCentre("Hist", kMembers, "f") {}
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    return FloatGroupCentre::FindDataIdAndType(name, type);
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& ids) override {
    return FloatGroupCentre::GetGroupMembers(id, ids);
  }
  int GetNameById(std::int32_t id, CString& name) override { return FloatGroupCentre::GetNameById(id, name); }
  std::uint32_t GetStringValue(std::int32_t, CString&) override { return 1; }
};

// No expressions, no write-back: the blocks alone.
class QuietData : public ITableData {
public:
  std::uint32_t EvalExpression(const CByteArray&, float&) override { return 7; }
  std::uint32_t EvalStringExpression(const CByteArray&, CString&) override { return 7; }
  int GetNumberByName(const CString&, double&) override { return 0; }
  std::uint32_t SetIntValue(std::int32_t, std::int32_t) override { return 0; }
  std::uint32_t SetFloatValue(std::int32_t, float) override { return 0; }
  std::uint32_t SetStringValue(std::int32_t, const CString&) override { return 0; }
  std::int32_t GetPageNumber() override { return 0; }
};

// The month on disk once for all cases: a temporary program directory on
// drive C:, the container as the shell starts it, the clock following the
// records so that data files are named by their time.
struct StoredMonth {
  StoredMonth() {
    CTableDefRec definition;
    definition.name = CString("Hist");
    for (int m = 1; m <= kMembers; ++m) {
      CString name;
      name.Format("f%d", m);
      definition.AddMember(name, 2, -1);
    }
    ok = StartStorageContainer(set) &&
         set.CreateDataStore(CString(CStorageManager::kStoreName), {definition}, CStorageManager::kDefaultInfoSize,
                             0) == 0 &&
         WriteMonth();
    database.SetStorage(&storage);
  }
  ~StoredMonth() { database.SetStorage(nullptr); }
  bool WriteMonth() {
    CByteArray record(8 + 4 * kMembers);
    for (int i = 0; i < kRecords; ++i) {
      const std::int32_t t = kMonthStart + kStep * i;
      const std::int32_t ms = 0;
      clock.SetNow(t);
      std::memcpy(record.GetData(), &t, 4);
      std::memcpy(record.GetData() + 4, &ms, 4);
      for (int m = 0; m < kMembers; ++m) {
        const float v = Value(i, m);
        std::memcpy(record.GetData() + 8 + 4 * m, &v, 4);
      }
      std::int32_t number = 0;
      if (set.WriteRecord(CString("Hist"), number, record, 0) != 0) return false;
    }
    // "Now" is the month's end: a range of the last 15 days starts mid-month.
    clock.SetNow(kMonthStart + kStep * kRecords);
    return set.FlushDisk(0) == 0;
  }

  FakeClock clock{kMonthStart};
  HistGroup group;
  ScopedBenchProgramDirectory scope{"histable", &clock, &group};
  CStorageDiskSet set;
  CRunDatabaseOnDiskSet storage{set};
  CRunDatabase database;
  CRunDatabaseTableSource tables{&database};
  bool ok = false;
};

StoredMonth& Month() {
  static StoredMonth month;
  return month;
}

// A table of one storage block, `rows` x `columns`, records down.
std::unique_ptr<CHisGrid> BlockTable(int rows, int columns, std::vector<std::int32_t> statistics,
                                     const std::vector<const char*>& fields, QuietData& data) {
  auto grid = std::make_unique<CHisGrid>();
  for (int r = 0; r < rows; ++r) {
    grid->m_rowBottoms.push_back(20 * (r + 1));
    grid->m_rowRecords.emplace_back();
  }
  for (int c = 0; c < columns; ++c) {
    auto column = std::make_unique<CHisGridCol>();
    column->m_nRight = 60 * (c + 1);
    for (int r = 0; r < rows; ++r) {
      auto cell = std::make_unique<CHisGridCell>();
      cell->m_nMode = CHisGridCell::kModeQuery;
      cell->storageMode = CHisGridCell::kModeQuery;
      cell->m_nDataBlockId = (r == 0 && c == 0) ? 1 : -1;
      cell->SplitPattern();
      cell->DeriveFormat();
      if (r == 0 && c == 0) {
        cell->tableName = "Hist";
        cell->m_bRecordsDown = 1;
        cell->statisticsModes = statistics;
        for (const char* f : fields) cell->columns.Add(f);
      }
      column->m_cells.push_back(std::move(cell));
    }
    grid->m_columns.push_back(std::move(column));
  }
  grid->SetData(&data);
  grid->SetHistoryServices(HisQueryServices{&Month().tables, &Month().group});
  return grid;
}

const std::vector<const char*> kRawFields = {"VEXO_Time", "f1", "f2", "f3", "f4"};

void BM_RawBlockFirstPage(benchmark::State& state) {
  if (!Month().ok) {
    state.SkipWithError("the month could not be written");
    return;
  }
  QuietData data;
  auto grid = BlockTable(kPageRows, 5, {7}, kRawFields, data);
  for (auto _ : state) {
    benchmark::DoNotOptimize(grid->ReloadStoredCells());
    if (grid->GetCell(0, 0)->rows.size() != 9u * kPageRows) {
      state.SkipWithError("the window is not full");
      return;
    }
  }
}
BENCHMARK(BM_RawBlockFirstPage)->Unit(benchmark::kMillisecond);

void BM_RawBlockFollowUpMidMonth(benchmark::State& state) {
  if (!Month().ok) {
    state.SkipWithError("the month could not be written");
    return;
  }
  QuietData data;
  auto grid = BlockTable(kPageRows, 5, {7}, kRawFields, data);
  CHisGridCell& master = *grid->GetCell(0, 0);
  master.range.rangeMode = 1;
  master.range.minutes = 15 * 24 * 60;
  for (auto _ : state) {
    state.PauseTiming();
    grid->ReloadStoredCells();
    master.ScrollRows(*grid, 8 * kPageRows - 1);
    state.ResumeTiming();
    // One step onto the window's last pages: five pages more are read.
    master.ScrollRows(*grid, 1);
    if (master.rowOffset <= 0) {
      state.SkipWithError("no follow-up query ran");
      return;
    }
  }
}
BENCHMARK(BM_RawBlockFollowUpMidMonth)->Unit(benchmark::kMillisecond);

void BM_MonthStatisticsBlock(benchmark::State& state) {
  if (!Month().ok) {
    state.SkipWithError("the month could not be written");
    return;
  }
  QuietData data;
  auto grid = BlockTable(1, 4, {1, 2, 3, 6}, {"f1", "f2", "f3", "f4"}, data);
  for (auto _ : state) {
    benchmark::DoNotOptimize(grid->ReloadStoredCells());
    if (grid->GetCell(0, 0)->rows.size() != 1u) {
      state.SkipWithError("no statistics row");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MonthStatisticsBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
