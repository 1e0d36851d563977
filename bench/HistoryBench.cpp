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
// transaction's commit, up to 99 rows later. The ratios are printed after the run, each measured
// in interleaved turns of the two sides (InterleavedRatio.h; the machine may be shared), as
// SQLite's time over the run's path's for the same work (above 1: the run's path is faster): for
// the writes, of the day's first three hours, the run's records per second over SQLite's. A query reads
// every value of its result as a curve does. The first query of a process
// (after it wrote the day, and after a start of the storage on a day
// written before) is measured in a process of its own, by its real time
// and by its CPU time (the machine may be shared); the query on a fresh
// storage object in this process, whose allocator and code are warm, and
// the repeated query follow; those that read a day written before read
// four days in turn, each written anew. The write ratios
// are given twice: by real time (what a caller waits, commits to the device
// included) and by the process's CPU time over the timed part. The bytes each
// side hands to the operating system per record written (the process's
// write count of /proc/self/io over the timed part, the fewest of the
// iterations) are printed with them.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#include "InterleavedRatio.h"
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

// Record i of the day, written into the caller's buffer: the run's path
// encodes each record into one work buffer that it keeps (a new array for
// every record charged an allocation to our side that the run does not make).
void FillRecord(int i, CByteArray& r) {
  r.SetSize(8 + 4 * kMembers);
  const std::int32_t t = kDayStart + i;
  const std::int32_t ms = 0;
  std::memcpy(r.GetData(), &t, 4);
  std::memcpy(r.GetData() + 4, &ms, 4);
  for (int m = 0; m < kMembers; ++m) {
    const float v = Value(i, m);
    std::memcpy(r.GetData() + 8 + 4 * m, &v, 4);
  }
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
// With an existing folder (a day another process wrote) the clock stands
// at the day's last record, where the writer left it.
struct ProgramDirectory {
  explicit ProgramDirectory(const std::string& existing = std::string())
      : clock(existing.empty() ? kDayStart : kDayStart + kRecords - 1),
        scope("histbench", &clock, &centre, existing) {}
  FakeClock clock;
  HistCentre centre;
  ScopedBenchProgramDirectory scope;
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

// The day's first `records` records (the whole day by default).
bool WriteDay(ProgramDirectory& dir, RunStorage& run, int records = kRecords) {
  const CString table("Hist");
  CByteArray work;
  for (int i = 0; i < records; ++i) {
    dir.clock.SetNow(kDayStart + i);
    FillRecord(i, work);
    std::int32_t number = 0;
    if (run.set.WriteRecord(table, number, work, 0) != 0) return false;
  }
  return run.set.FlushDisk(0) == 0;
}

// Every value of the result, read as a curve reads it: the plain numbers
// where the list keeps them, else through its variant.
double ReadValues(const CQueryResult& result) {
  double sum = 0;
  const CQueryValueList& times = result[0];
  const int rows = times.GetCount();
  for (int r = 0; r < rows; ++r) {
    sum += times.HoldsDates() ? times.DateAt(static_cast<size_t>(r)) : times.GetAt(r).GetDate();
  }
  for (int m = 1; m <= kMembers; ++m) {
    const CQueryValueList& list = result[m];
    const int n = list.GetCount();
    for (int r = 0; r < n; ++r) sum += list.HoldsFloats() ? list.FloatAt(static_cast<size_t>(r)) : list.GetAt(r).GetFloat();
  }
  return sum;
}

// The day's query with every value read; the number of rows (-1 when a
// list has not as many values as the times).
int QueryDay(RunStorage& run, const CStringArray& fields) {
  CQueryResult result(fields.GetSize());
  QuerySettings settings;
  run.set.QueryByTime(CString("Hist"), fields, COleDateTime(static_cast<std::int64_t>(kDayStart)),
                      COleDateTime(static_cast<std::int64_t>(kDayStart + kRecords - 1)), result, settings, 0);
  benchmark::DoNotOptimize(ReadValues(result));
  for (int m = 1; m <= kMembers; ++m) {
    if (result[m].GetCount() != result[0].GetCount()) return -1;
  }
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

// The bytes per record each side wrote, printed at the end.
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
  if (cpu > 0) {
    state.counters["cpu_ms_per_day"] = cpu * 1000.0;
  }
  if (bytes >= 0) {
    state.counters["bytes_per_record"] = bytes;
    Figures()["bytes.run"] = bytes;
  }
}
BENCHMARK(BM_RunPathWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// fresh object: a container opened afresh and queried once, 15 times in
// this process, whose allocator and code are warm by then (the best of
// them); repeated: the same query again on that container. The firsts of a
// process are measured below.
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
}
void BM_RunPathQueryFreshObject(benchmark::State& state) { RunPathQuery(state, false); }
void BM_RunPathQueryRepeated(benchmark::State& state) { RunPathQuery(state, true); }
BENCHMARK(BM_RunPathQueryFreshObject)->Unit(benchmark::kMillisecond)->Iterations(15);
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

bool SqliteWriteDay(SqliteDb& db, bool fullSync, int rowsPerTransaction = kRowsPerTransaction, int records = kRecords) {
  if (!db.Exec("PRAGMA journal_mode=WAL") ||
      !db.Exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL") ||
      !db.Exec("CREATE TABLE hist (t INTEGER, ms INTEGER, m1 REAL, m2 REAL, m3 REAL, m4 REAL, m5 REAL, m6 REAL, "
               "m7 REAL, m8 REAL)") ||
      !db.Exec("CREATE INDEX hist_t ON hist (t)")) {
    return false;
  }
  Statement insert(db.db, kInsert);
  if (!insert.stmt) return false;
  for (int i = 0; i < records; ++i) {
    if (i % rowsPerTransaction == 0 && !db.Exec("BEGIN")) return false;
    sqlite3_bind_int(insert.stmt, 1, kDayStart + i);
    sqlite3_bind_int(insert.stmt, 2, 0);
    for (int m = 0; m < kMembers; ++m) sqlite3_bind_double(insert.stmt, 3 + m, Value(i, m));
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) return false;
    sqlite3_reset(insert.stmt);
    if ((i % rowsPerTransaction == rowsPerTransaction - 1 || i == records - 1) && !db.Exec("COMMIT")) return false;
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
  if (cpu > 0) {
    state.counters["cpu_ms_per_day"] = cpu * 1000.0;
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
}
void BM_SqliteQueryFreshObject(benchmark::State& state) { SqliteQuery(state, false); }
void BM_SqliteQueryRepeated(benchmark::State& state) { SqliteQuery(state, true); }
BENCHMARK(BM_SqliteQueryFreshObject)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SqliteQueryRepeated)->Unit(benchmark::kMillisecond)->Iterations(15);

#endif

// ---- the first query of a process ----
// The query a curve or a table asks when its window opens, in a process
// that has not queried before: its allocator, its code and the storage's
// caches are cold, the files are in the operating system's cache (just
// written). Each measurement is a new process (this program started again
// with --first-query=<case> <folder>) that does one timed query and prints
// its seconds. The cases: the process that has just written the day
// (written), and a process that starts the storage on a day written before
// (started). SQLite is measured the same way: its statement is prepared
// in the timed part, as the window asks, on the connection that wrote the
// day or on one opened at the start.

constexpr const char* kFirstQueryFlag = "--first-query=";

// The real and the CPU seconds of one query; negative when it failed.
struct QueryTime {
  double seconds = -1;
  double cpu = -1;
};

// Times the query: rows() runs it and answers the rows it read.
template <class Rows>
QueryTime Timed(Rows rows) {
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int n = rows();
  QueryTime t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpu = CpuSeconds() - cpuBefore;
  if (n != kRecords) t.seconds = -1;
  return t;
}

QueryTime TimedRunQuery(RunStorage& run) {
  const CStringArray fields = QueryFields();
  return Timed([&] { return QueryDay(run, fields); });
}

#if defined(VEXO_BENCH_SQLITE)
QueryTime TimedSqliteQuery(SqliteDb& db) {
  return Timed([&] {
    Statement select(db.db, kSelect);
    return select.stmt ? SqliteQueryDay(db, select) : -1;
  });
}
#endif

// In the started process: the time of its one query.
QueryTime FirstQueryOfThisProcess(const std::string& which, const std::string& folder) {
  if (which == "run.written") {
    ProgramDirectory dir;
    RunStorage run;
    if (!run.ok || !WriteDay(dir, run)) return {};
    return TimedRunQuery(run);
  }
  if (which == "run.started") {
    ProgramDirectory dir(folder);
    RunStorage run;
    return run.ok ? TimedRunQuery(run) : QueryTime();
  }
#if defined(VEXO_BENCH_SQLITE)
  if (which == "sqlite.written") {
    ProgramDirectory dir;
    SqliteDb db(dir.scope.root + "/hist.db");
    if (!SqliteWriteDay(db, false)) return {};
    return TimedSqliteQuery(db);
  }
  if (which == "sqlite.started") {
    SqliteDb db(folder + "/hist.db");
    return TimedSqliteQuery(db);
  }
#endif
  return {};
}

// Starts this program for one first query: its time.
QueryTime FirstQueryInNewProcess(const std::string& which, const std::string& folder) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const std::string flag = std::string(kFirstQueryFlag) + which;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl("/proc/self/exe", "bench_HistoryBench", flag.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  QueryTime t;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return t;
  if (std::sscanf(text.c_str(), "%lf %lf", &t.seconds, &t.cpu) != 2) return QueryTime();
  return t;
}

// The day the started processes open, written once by this process.
bool WriteDayFor(const std::string& which, ProgramDirectory& dir) {
  if (which == "run.started") {
    RunStorage run;
    return run.ok && WriteDay(dir, run);
  }
#if defined(VEXO_BENCH_SQLITE)
  if (which == "sqlite.started") {
    SqliteDb db(dir.scope.root + "/hist.db");
    return SqliteWriteDay(db, false);
  }
#endif
  return true;
}

void FirstQuery(benchmark::State& state, const char* which) {
  ProgramDirectory dir;
  if (!WriteDayFor(which, dir)) {
    state.SkipWithError("the day could not be written");
    return;
  }
  double best = 1e9;
  double bestCpu = 1e9;
  for (auto _ : state) {
    const QueryTime t = FirstQueryInNewProcess(which, dir.scope.root);
    if (t.seconds < 0) {
      state.SkipWithError("the query's process failed");
      return;
    }
    state.SetIterationTime(t.seconds);
    best = std::min(best, t.seconds);
    bestCpu = std::min(bestCpu, t.cpu);
  }
  state.counters["best_ms_per_query"] = best * 1000.0;
  state.counters["best_cpu_ms_per_query"] = bestCpu * 1000.0;
}
void BM_RunPathQueryFirstAfterWrite(benchmark::State& state) { FirstQuery(state, "run.written"); }
void BM_RunPathQueryFirstAfterStart(benchmark::State& state) { FirstQuery(state, "run.started"); }
BENCHMARK(BM_RunPathQueryFirstAfterWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_RunPathQueryFirstAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
#if defined(VEXO_BENCH_SQLITE)
void BM_SqliteQueryFirstAfterWrite(benchmark::State& state) { FirstQuery(state, "sqlite.written"); }
void BM_SqliteQueryFirstAfterStart(benchmark::State& state) { FirstQuery(state, "sqlite.started"); }
BENCHMARK(BM_SqliteQueryFirstAfterWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_SqliteQueryFirstAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
#endif

// ---- the ratio lines ----
// Each comparison runs its two sides in interleaved turns, the run's path and
// SQLite one right after the other; the line gives the median of the
// per-pair ratios with their spread. A turn is what the benchmark above
// times once: a day written, a query asked.

#if defined(VEXO_BENCH_SQLITE)

// The real and the process's CPU seconds of one turn; negative when it
// failed.
struct Turn {
  double seconds = -1;
  double cpu = -1;
};

template <class Work>
Turn TimedTurn(Work work) {
  const double cpu = benchratio::ProcessSeconds();
  const double wall = benchratio::WallSeconds();
  Turn t;
  if (!work()) return t;
  t.seconds = benchratio::WallSeconds() - wall;
  t.cpu = benchratio::ProcessSeconds() - cpu;
  return t;
}

// The pairs of turns of one comparison, kept over one or more calls of Run
// (the query turns read several sets of files in turn): the ratio of their
// real times and the ratio of their CPU times, each line printed when both
// sides were measured in every call.
class CTurnRatios {
public:
  // fastestLine: for turns that each start a process of their own, the line
  // of the ratio of the two sides' fastest turns (none when null).
  CTurnRatios(const char* wallLine, const char* cpuLine, const char* fastestLine = nullptr)
      : m_wallLine(wallLine), m_cpuLine(cpuLine), m_fastestLine(fastestLine) {}

  template <class Ours, class Theirs>
  void Run(int pairs, Ours ours, Theirs theirs) {
    Turn o, t;
    const bool ok = benchratio::Interleave(
        pairs, [&] { return (o = ours()).seconds >= 0; }, [&] { return (t = theirs()).seconds >= 0; },
        [&] {
          m_wall.Add(o.seconds, t.seconds);
          m_cpu.Add(o.cpu, t.cpu);
        });
    if (!ok) m_failed = true;
  }
  void Fail() { m_failed = true; }

  void Print() const {
    if (m_failed) {
      benchratio::PrintNotMeasured(m_wallLine, "a turn failed");
      return;
    }
    const benchratio::Spread wall = m_wall.Result();
    benchratio::PrintLine(m_wallLine, wall);
    benchratio::PrintLine(m_cpuLine, m_cpu.Result());
    if (m_fastestLine) benchratio::PrintFastestLine(m_fastestLine, wall);
  }

private:
  const char* m_wallLine;
  const char* m_cpuLine;
  const char* m_fastestLine;
  benchratio::CRatioSamples m_wall, m_cpu;
  bool m_failed = false;
};

template <class Ours, class Theirs>
void PrintTurnRatios(int pairs, const char* wallLine, const char* cpuLine, Ours ours, Theirs theirs) {
  CTurnRatios ratios(wallLine, cpuLine);
  ratios.Run(pairs, ours, theirs);
  ratios.Print();
}

// A write turn writes the day's first three hours (10,800 records): a
// whole day of SQLite with a commit per row takes some 20 s. 15 pairs of
// each comparison, 9 with the row commits.
constexpr int kTurnRecords = 3 * 3600;
constexpr int kWritePairs = 15;
constexpr int kRowCommitPairs = 9;
// Pairs of first queries of a process (each process that queries after
// the write writes a whole day first), and of queries in this process. The
// queries that read a day written before read four such days in turn, each
// written anew by both sides: how a set of files lies in the page cache
// and on the device moves a query's time by a quarter and more from one
// set to the next, alike for all pairs that read it, so that with a
// single set the median followed the set rather than the code. The pairs
// of first queries after a start are many, and their line also gives the
// ratio of each side's fastest process (PrintFastestLine says why).
constexpr int kFirstQueryPairs = 11;
constexpr int kDaySets = 4;
constexpr int kStartedQueryPairsPerSet = 10;
constexpr int kQueryPairsPerSet = 10;

Turn RunWriteTurn() {
  ProgramDirectory dir;
  RunStorage run;
  if (!run.ok) return {};
  return TimedTurn([&] { return WriteDay(dir, run, kTurnRecords); });
}

Turn FirstQueryTurn(const char* which, const std::string& folder) {
  const QueryTime q = FirstQueryInNewProcess(which, folder);
  Turn t;
  t.seconds = q.seconds;
  t.cpu = q.cpu;
  return t;
}

#endif

void PrintRatios() {
  std::printf("\nSQLite's time / the run's path's for the same work, interleaved turns (above 1: the run's path is\n"
              "faster; for the writes of three hours, the run's records per second over SQLite's)\n");
#if defined(VEXO_BENCH_SQLITE)
  const auto sqliteWrite = [](bool fullSync, int rowsPerTransaction) {
    return [=] {
      ProgramDirectory dir;
      return TimedTurn([&] {
        SqliteDb db(dir.scope.root + "/hist.db");
        return SqliteWriteDay(db, fullSync, rowsPerTransaction, kTurnRecords);
      });
    };
  };
  PrintTurnRatios(kWritePairs, "history write / SQLite (synchronous=FULL)", "history write per CPU s / SQLite (FULL)",
                  RunWriteTurn, sqliteWrite(true, kRowsPerTransaction));
  PrintTurnRatios(kWritePairs, "history write / SQLite (synchronous=NORMAL)", "history write per CPU s / SQLite (NORMAL)",
                  RunWriteTurn, sqliteWrite(false, kRowsPerTransaction));
  PrintTurnRatios(kRowCommitPairs, "history write / SQLite (NORMAL, row commits)",
                  "history write per CPU s / SQLite (NORMAL, row)", RunWriteTurn, sqliteWrite(false, 1));

  PrintTurnRatios(
      kFirstQueryPairs, "one-day query, first after the write", "first after the write, CPU time",
      [] { return FirstQueryTurn("run.written", std::string()); },
      [] { return FirstQueryTurn("sqlite.written", std::string()); });

  // A day of each side in one folder, for the first query after a start
  // and for the queries in this process; a new folder for each set.
  CTurnRatios started("one-day query, first after a start", "first after a start, CPU time",
                      "first after a start, fastest processes");
  CTurnRatios fresh("one-day query, fresh object, warm", "fresh object, warm, CPU time");
  CTurnRatios repeated("one-day query repeated", "repeated, CPU time");
  const CStringArray fields = QueryFields();
  const auto runQuery = [&](RunStorage& run) { return TimedTurn([&] { return QueryDay(run, fields) == kRecords; }); };
  const auto sqliteQuery = [&](SqliteDb& db, Statement& select) {
    return TimedTurn([&] { return SqliteQueryDay(db, select) == kRecords; });
  };
  for (int set = 0; set < kDaySets; ++set) {
    ProgramDirectory dir;
    const std::string database = dir.scope.root + "/hist.db";
    if (!WriteDayFor("run.started", dir) || !WriteDayFor("sqlite.started", dir)) {
      benchratio::PrintNotMeasured("the query ratios", "the day could not be written");
      return;
    }
    const std::string& folder = dir.scope.root;
    started.Run(
        kStartedQueryPairsPerSet, [&] { return FirstQueryTurn("run.started", folder); },
        [&] { return FirstQueryTurn("sqlite.started", folder); });
    fresh.Run(
        kQueryPairsPerSet,
        [&] {
          RunStorage run;
          return run.ok ? runQuery(run) : Turn();
        },
        [&] {
          SqliteDb db(database);
          Statement select(db.db, kSelect);
          return select.stmt ? sqliteQuery(db, select) : Turn();
        });
    RunStorage run;
    SqliteDb db(database);
    Statement select(db.db, kSelect);
    // The first query of each object is not kept: the repeated ones are.
    if (!run.ok || !select.stmt || runQuery(run).seconds < 0 || sqliteQuery(db, select).seconds < 0) {
      repeated.Fail();
    } else {
      repeated.Run(
          kQueryPairsPerSet, [&] { return runQuery(run); }, [&] { return sqliteQuery(db, select); });
    }
  }
  started.Print();
  fresh.Print();
  repeated.Print();
#endif
  std::map<std::string, double>& f = Figures();
  if (f.count("bytes.run")) std::printf("%-44s %.0f B\n", "history write, bytes per record", f["bytes.run"]);
  if (f.count("bytes.sqlite.normal")) {
    std::printf("%-44s %.0f B\n", "SQLite (synchronous=NORMAL), bytes per record", f["bytes.sqlite.normal"]);
  }
  if (f.count("bytes.run") && f.count("bytes.sqlite.normal") && f["bytes.sqlite.normal"] > 0) {
    std::printf("%-44s %.2fx\n", "history write bytes / SQLite's (NORMAL)", f["bytes.run"] / f["bytes.sqlite.normal"]);
  }
#if !defined(VEXO_BENCH_SQLITE)
  std::printf("SQLite not found: no comparison\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // A process started for one first query prints its seconds and ends.
  const size_t flagLength = std::strlen(kFirstQueryFlag);
  if (argc == 3 && std::strncmp(argv[1], kFirstQueryFlag, flagLength) == 0) {
    const QueryTime t = FirstQueryOfThisProcess(argv[1] + flagLength, argv[2]);
    if (t.seconds < 0) return 1;
    std::printf("%.9f %.9f\n", t.seconds, t.cpu);
    return 0;
  }
  return benchratio::RunBenchmarksThenRatios(argc, argv, PrintRatios);
}
