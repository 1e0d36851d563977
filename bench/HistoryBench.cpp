// History write and the one-day query, through the run's path, side by side
// with SQLite 3 holding the same rows (WAL, an index on the time,
// transactions of 100). One day at one record a second: 86,401 records of a
// group with eight float members; the query asks for the time and the eight
// values (9 values a row).
//
// The run's path: CStorageDiskSet::WriteRecord on the container as the shell
// starts it ("VexoE.Dat", "SysInfo.Dat" in a temporary program directory),
// the data-group store "VEXO_DB", CStorageManager::WriteTableRecord and
// CMassTable::AddRecord. Each accepted record is in the operating system's
// hands when the call returns; data files are committed to the device when
// a new one starts and at the flush that ends the write.
//
// SQLite runs three times: with its own default for WAL (synchronous=FULL,
// every transaction committed to the device), with synchronous=NORMAL (every
// transaction handed to the operating system, the device committed at
// checkpoints), both in transactions of 100 rows, and with synchronous=NORMAL
// and a transaction per row. Only the last makes the run's path's promise:
// in transactions of 100 a row reaches the operating system with its
// transaction's commit, up to 99 rows later. The ratios are printed after the run, from the best
// iteration of each side (the machine may be shared): records per second of
// the run's path over SQLite's, query time over SQLite's. The write ratios
// are given twice: by real time (what a caller waits, commits to the device
// included) and by the process's CPU time over the timed part (the least
// of the iterations). The bytes each
// side hands to the operating system per record written (the process's
// write count of /proc/self/io over the timed part, the fewest of the
// iterations) are printed with them.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(VEXO_BENCH_SQLITE)
#include <sqlite3.h>
#endif

#include "os/Clock.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/OleDateTime.h"
#include "os/Path.h"
#include "os/Variant.h"
#include "StorageBenchSupport.h"
#include "storage/MassDataCentre.h"
#include "storage/MassTableDef.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"
#include "storage/StorageStartup.h"

namespace {

constexpr int kRecords = 86401;
constexpr int kMembers = 8;
constexpr std::int32_t kDayStart = 1588291200;  // 2020-05-01 00:00:00 UTC
constexpr int kRowsPerTransaction = 100;

float Value(int record, int member) { return static_cast<float>(record % 1000) * 0.5f + static_cast<float>(member); }

// Group "Hist" (id 0) with members m1..m8 (ids 1..8), all floats.
class HistCentre : public FloatGroupCentre {
public:
  HistCentre() : FloatGroupCentre("Hist", kMembers, "m") {}
};

CByteArray Record(int i) {
  CByteArray r(8 + 4 * kMembers);
  const std::int32_t t = kDayStart + i;
  const std::int32_t ms = 0;
  std::memcpy(r.GetData(), &t, 4);
  std::memcpy(r.GetData() + 4, &ms, 4);
  for (int m = 0; m < kMembers; ++m) {
    const float v = Value(i, m);
    std::memcpy(r.GetData() + 8 + 4 * m, &v, 4);
  }
  return r;
}

CTableDefArray Definitions() {
  CTableDefRec d;
  d.name = CString("Hist");
  for (int m = 1; m <= kMembers; ++m) {
    CString name;
    name.Format("m%d", m);
    d.AddMember(name, 2, -1);
  }
  return {d};
}

CStringArray QueryFields() {
  CStringArray fields;
  fields.Add(CString("VEXO_Time"));
  for (int m = 1; m <= kMembers; ++m) {
    CString name;
    name.Format("m%d", m);
    fields.Add(name);
  }
  return fields;
}

// A temporary program directory on drive C:, the clock following the
// records so that data files are named by their time.
struct ProgramDirectory {
  FakeClock clock{kDayStart};
  HistCentre centre;
  ScopedBenchProgramDirectory scope{"histbench", &clock, &centre};
};

// The container with the store set up, as at a run start.
struct RunStorage {
  RunStorage() {
    ok = StartStorageContainer(set) &&
         set.CreateDataStore(CString(CStorageManager::kStoreName), Definitions(), CStorageManager::kDefaultInfoSize,
                             0) == 0;
  }
  CStorageDiskSet set;
  bool ok = false;
};

bool WriteDay(ProgramDirectory& dir, RunStorage& run) {
  const CString table("Hist");
  for (int i = 0; i < kRecords; ++i) {
    dir.clock.SetNow(kDayStart + i);
    std::int32_t number = 0;
    if (run.set.WriteRecord(table, number, Record(i), 0) != 0) return false;
  }
  return run.set.FlushDisk(0) == 0;
}

int QueryDay(RunStorage& run, const CStringArray& fields) {
  CQueryResult result(fields.GetSize());
  QuerySettings settings;
  run.set.QueryByTime(CString("Hist"), fields, COleDateTime(static_cast<std::int64_t>(kDayStart)),
                      COleDateTime(static_cast<std::int64_t>(kDayStart + kRecords - 1)), result, settings, 0);
  benchmark::DoNotOptimize(result[kMembers].GetCount());
  return result[0].GetCount();
}

// Bytes this process has handed to write calls so far; -1 where the system
// does not count them.
double BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// Figures of this run, printed as ratios at the end.
std::map<std::string, double>& Figures() {
  static std::map<std::string, double> figures;
  return figures;
}

// CPU seconds this process has used so far (all its threads).
double CpuSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return -1;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The least CPU time an iteration took.
void NoteCpu(double& least, double before) {
  const double after = CpuSeconds();
  if (before < 0 || after < 0) return;
  least = least < 0 ? after - before : std::min(least, after - before);
}

// The fewest bytes an iteration wrote per record.
void NoteBytes(double& fewest, double before) {
  const double after = BytesWritten();
  if (before < 0 || after < 0) return;
  const double perRecord = (after - before) / kRecords;
  fewest = fewest < 0 ? perRecord : std::min(fewest, perRecord);
}

void BM_RunPathWrite(benchmark::State& state) {
  double seconds = 0;
  double bytes = -1;
  double cpu = -1;
  for (auto _ : state) {
    ProgramDirectory dir;
    RunStorage run;
    if (!run.ok) {
      state.SkipWithError("container not started");
      return;
    }
    const double before = BytesWritten();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!WriteDay(dir, run)) {
      state.SkipWithError("a write was refused");
      return;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NoteCpu(cpu, cpuBefore);
    NoteBytes(bytes, before);
    seconds = seconds == 0 ? s : std::min(seconds, s);
    state.SetIterationTime(s);
  }
  const double rate = kRecords / seconds;
  state.counters["records_per_second"] = rate;
  Figures()["write.run"] = rate;
  if (cpu > 0) {
    state.counters["cpu_ms_per_day"] = cpu * 1000.0;
    Figures()["cpu.run"] = kRecords / cpu;
  }
  if (bytes >= 0) {
    state.counters["bytes_per_record"] = bytes;
    Figures()["bytes.run"] = bytes;
  }
}
BENCHMARK(BM_RunPathWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// first: a container opened afresh (as after a restart) and queried once;
// repeated: the same query again on that container.
void RunPathQuery(benchmark::State& state, bool repeated) {
  ProgramDirectory dir;
  {
    RunStorage run;
    if (!run.ok || !WriteDay(dir, run)) {
      state.SkipWithError("the day could not be written");
      return;
    }
  }
  const CStringArray fields = QueryFields();
  double best = 1e9;
  std::unique_ptr<RunStorage> run;
  for (auto _ : state) {
    state.PauseTiming();
    if (!repeated || !run) {
      run.reset();
      run = std::make_unique<RunStorage>();
      if (repeated) QueryDay(*run, fields);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int rows = QueryDay(*run, fields);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rows != kRecords) {
      state.SkipWithError("rows missing");
      return;
    }
  }
  state.counters["best_ms_per_query"] = best * 1000.0;
  Figures()[repeated ? "query.repeated.run" : "query.first.run"] = best;
}
void BM_RunPathQueryFirst(benchmark::State& state) { RunPathQuery(state, false); }
void BM_RunPathQueryRepeated(benchmark::State& state) { RunPathQuery(state, true); }
BENCHMARK(BM_RunPathQueryFirst)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_RunPathQueryRepeated)->Unit(benchmark::kMillisecond)->Iterations(15);

#if defined(VEXO_BENCH_SQLITE)

struct SqliteDb {
  explicit SqliteDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~SqliteDb() { sqlite3_close(db); }
  bool Exec(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  sqlite3* db = nullptr;
};

struct Statement {
  Statement(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt); }
  sqlite3_stmt* stmt = nullptr;
};

const char* kInsert = "INSERT INTO hist VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
const char* kSelect = "SELECT t, m1, m2, m3, m4, m5, m6, m7, m8 FROM hist WHERE t BETWEEN ?1 AND ?2 ORDER BY t";

bool SqliteWriteDay(SqliteDb& db, bool fullSync, int rowsPerTransaction = kRowsPerTransaction) {
  if (!db.Exec("PRAGMA journal_mode=WAL") ||
      !db.Exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL") ||
      !db.Exec("CREATE TABLE hist (t INTEGER, ms INTEGER, m1 REAL, m2 REAL, m3 REAL, m4 REAL, m5 REAL, m6 REAL, "
               "m7 REAL, m8 REAL)") ||
      !db.Exec("CREATE INDEX hist_t ON hist (t)")) {
    return false;
  }
  Statement insert(db.db, kInsert);
  if (!insert.stmt) return false;
  for (int i = 0; i < kRecords; ++i) {
    if (i % rowsPerTransaction == 0 && !db.Exec("BEGIN")) return false;
    sqlite3_bind_int(insert.stmt, 1, kDayStart + i);
    sqlite3_bind_int(insert.stmt, 2, 0);
    for (int m = 0; m < kMembers; ++m) sqlite3_bind_double(insert.stmt, 3 + m, Value(i, m));
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) return false;
    sqlite3_reset(insert.stmt);
    if ((i % rowsPerTransaction == rowsPerTransaction - 1 || i == kRecords - 1) && !db.Exec("COMMIT")) return false;
  }
  return true;
}

void SqliteWrite(benchmark::State& state, bool fullSync, int rowsPerTransaction, const char* figure) {
  double seconds = 0;
  double bytes = -1;
  double cpu = -1;
  for (auto _ : state) {
    ProgramDirectory dir;
    const double before = BytesWritten();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    {
      SqliteDb db(dir.scope.root + "/hist.db");
      if (!SqliteWriteDay(db, fullSync, rowsPerTransaction)) {
        state.SkipWithError("sqlite write failed");
        return;
      }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NoteCpu(cpu, cpuBefore);
    NoteBytes(bytes, before);
    seconds = seconds == 0 ? s : std::min(seconds, s);
    state.SetIterationTime(s);
  }
  const double rate = kRecords / seconds;
  state.counters["records_per_second"] = rate;
  Figures()[std::string("write.sqlite.") + figure] = rate;
  if (cpu > 0) {
    state.counters["cpu_ms_per_day"] = cpu * 1000.0;
    Figures()[std::string("cpu.sqlite.") + figure] = kRecords / cpu;
  }
  if (bytes >= 0) {
    state.counters["bytes_per_record"] = bytes;
    Figures()[std::string("bytes.sqlite.") + figure] = bytes;
  }
}
void BM_SqliteWriteFullSync(benchmark::State& state) { SqliteWrite(state, true, kRowsPerTransaction, "full"); }
void BM_SqliteWriteNormalSync(benchmark::State& state) { SqliteWrite(state, false, kRowsPerTransaction, "normal"); }
void BM_SqliteWriteNormalSyncRowCommits(benchmark::State& state) { SqliteWrite(state, false, 1, "normal.row"); }
BENCHMARK(BM_SqliteWriteFullSync)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_SqliteWriteNormalSync)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_SqliteWriteNormalSyncRowCommits)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The rows as a caller keeps them: the time and eight values each.
struct Row {
  std::int64_t t;
  double v[kMembers];
};

// The rows go to a new vector each time, as the run's path builds a new
// result.
int SqliteQueryDay(SqliteDb& db, Statement& select) {
  std::vector<Row> rows;
  sqlite3_bind_int(select.stmt, 1, kDayStart);
  sqlite3_bind_int(select.stmt, 2, kDayStart + kRecords - 1);
  while (sqlite3_step(select.stmt) == SQLITE_ROW) {
    Row r;
    r.t = sqlite3_column_int64(select.stmt, 0);
    for (int m = 0; m < kMembers; ++m) r.v[m] = sqlite3_column_double(select.stmt, 1 + m);
    rows.push_back(r);
  }
  sqlite3_reset(select.stmt);
  benchmark::DoNotOptimize(rows.data());
  (void)db;
  return static_cast<int>(rows.size());
}

void SqliteQuery(benchmark::State& state, bool repeated) {
  ProgramDirectory dir;
  const std::string path = dir.scope.root + "/hist.db";
  {
    SqliteDb db(path);
    if (!SqliteWriteDay(db, false)) {
      state.SkipWithError("sqlite write failed");
      return;
    }
  }
  double best = 1e9;
  std::unique_ptr<SqliteDb> db;
  std::unique_ptr<Statement> select;
  for (auto _ : state) {
    state.PauseTiming();
    if (!repeated || !db) {
      select.reset();
      db.reset();
      db = std::make_unique<SqliteDb>(path);
      select = std::make_unique<Statement>(db->db, kSelect);
      if (repeated) SqliteQueryDay(*db, *select);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int n = SqliteQueryDay(*db, *select);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (n != kRecords) {
      state.SkipWithError("rows missing");
      return;
    }
  }
  state.counters["best_ms_per_query"] = best * 1000.0;
  Figures()[repeated ? "query.repeated.sqlite" : "query.first.sqlite"] = best;
}
void BM_SqliteQueryFirst(benchmark::State& state) { SqliteQuery(state, false); }
void BM_SqliteQueryRepeated(benchmark::State& state) { SqliteQuery(state, true); }
BENCHMARK(BM_SqliteQueryFirst)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SqliteQueryRepeated)->Unit(benchmark::kMillisecond)->Iterations(15);

#endif

void PrintRatios() {
  std::map<std::string, double>& f = Figures();
  auto ratio = [&](const char* label, const char* ours, const char* theirs) {
    if (f.count(ours) && f.count(theirs) && f[theirs] > 0) std::printf("%-44s %.2fx\n", label, f[ours] / f[theirs]);
  };
  ratio("history write / SQLite (synchronous=FULL)", "write.run", "write.sqlite.full");
  ratio("history write / SQLite (synchronous=NORMAL)", "write.run", "write.sqlite.normal");
  ratio("history write / SQLite (NORMAL, row commits)", "write.run", "write.sqlite.normal.row");
  ratio("history write per CPU s / SQLite (FULL)", "cpu.run", "cpu.sqlite.full");
  ratio("history write per CPU s / SQLite (NORMAL)", "cpu.run", "cpu.sqlite.normal");
  ratio("history write per CPU s / SQLite (NORMAL, row)", "cpu.run", "cpu.sqlite.normal.row");
  ratio("one-day query first, time / SQLite's", "query.first.run", "query.first.sqlite");
  ratio("one-day query repeated, time / SQLite's", "query.repeated.run", "query.repeated.sqlite");
  if (f.count("bytes.run")) std::printf("%-44s %.0f B\n", "history write, bytes per record", f["bytes.run"]);
  if (f.count("bytes.sqlite.normal")) {
    std::printf("%-44s %.0f B\n", "SQLite (synchronous=NORMAL), bytes per record", f["bytes.sqlite.normal"]);
  }
  ratio("history write bytes / SQLite's (NORMAL)", "bytes.run", "bytes.sqlite.normal");
#if !defined(VEXO_BENCH_SQLITE)
  std::printf("SQLite not found: no comparison\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
