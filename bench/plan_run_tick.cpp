// One tick of the set-point run manager with 100 running profiles of 10,000
// points each: the manager's periodic call has 100 ms for it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "curves/PlanRunManager.h"
#include "curves/RecipeData.h"
#include "os/Clock.h"
#include "os/Collections.h"
#include "os/Path.h"

namespace {

// One float output object; writes are counted, nothing else is kept.
class OneFloatObject final : public IRecipeData {
public:
  // Type and id lookups agree on one object: "out" is type 2 with id 0, and other names give type
  // 0 and id -1.
  std::int32_t GetDataType(const CString& name) override { return name == "out" ? 2 : 0; }
  std::int32_t GetDataID(const CString& name, std::int32_t) override { return name == "out" ? 0 : -1; }
  bool GetNameOfId(std::int32_t id, CString& name) override {
    if (id != 0) return false;
    name = "out";
    return true;
  }
  // The type is filled in even for an unknown id, so only the return value tells whether the
  // object exists.
  bool GetTypeOfId(std::int32_t id, std::int32_t& type) override {
    type = 2;
    return id == 0;
  }
  bool GetGroupMembers(std::int32_t, std::vector<std::int32_t>&) override { return false; }
  bool GetIntValue(std::int32_t, std::int32_t&) override { return false; }
  bool GetFloatValue(std::int32_t, float&) override { return false; }
  bool GetStringValue(std::int32_t, CString&) override { return false; }
  // The three setters share one counter, so the total does not depend on which type the manager
  // writes.
  void SetIntValue(std::int32_t, std::int32_t) override { ++writes; }
  void SetFloatValue(std::int32_t, float) override { ++writes; }
  void SetStringValue(std::int32_t, const CString&) override { ++writes; }
  bool EvalExpression(const CByteArray&, float&) override { return false; }
  void AddDelayedAssignment(std::int32_t, std::int32_t, const CString&) override {}
  bool ReadProjectEntry(const CString&, CByteArray&) override { return false; }
  std::int64_t writes = 0;
};

void BM_TickHundredLongProfiles(benchmark::State& state) {
  // The run log goes to a program directory of the bench's own.
  char pattern[] = "/tmp/vexo-bench-plan-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
  // is copied into dir only afterwards.
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = pattern;
  // Set before the manager exists, so that nothing it logs lands elsewhere.
  SetProgramDirectoryForTests(ToSystemPath(dir));
  FakeClock clock(1704103200, 0, 1000);
  ScopedClockForTests scoped(clock);
  OneFloatObject data;
  // The manager gets its time from this callback, which reads the fake clock installed above; its
  // time therefore moves only when the loop advances that clock.
  CPlanRunManager manager(data, [](std::int32_t& s, std::uint32_t& ms) {
    const ClockTime now = GetClockTime();
    s = static_cast<std::int32_t>(now.seconds);
    ms = static_cast<std::uint32_t>(now.milliseconds);
  });
  CPlanRecipe profile;
  for (int i = 0; i < 10000; ++i) {
    // Times rise by 1 from 0 to 9999 and values form a sawtooth from 0 to 99: point 250 has time
    // 250 and value 50.
    profile.Times.push_back(static_cast<float>(i));
    profile.Values.push_back(static_cast<float>(i % 100));
  }
  // Called once the points are all in, since it works from the filled lists.
  profile.RebuildValidPoints();
  for (int i = 0; i < 100; ++i) {
    CString name;
    name.Format("curve_%d", i);
    const std::int32_t key = manager.Register(name, 100, nullptr);
    // The 100 runs share one profile and one output but have their own names and keys, so the
    // points are stored once.
    manager.StartRun(key, &profile, "out");
  }
  for (auto _ : state) {
    // The clock moves before the tick, so each tick sees 100 ms of new time; ten ticks make one
    // second.
    clock.Advance(100);
    manager.Tick();
  }
  // The counter runs from the object's creation, so writes made while starting the runs are
  // included in the average.
  state.counters["writes_per_tick"] =
      benchmark::Counter(static_cast<double>(data.writes) / static_cast<double>(state.iterations()));
  SetProgramDirectoryForTests(CString());
  std::error_code ec;
  // The error_code form does not throw on a file system error, so a failed clean-up leaves the
  // result standing.
  std::filesystem::remove_all(dir, ec);
}
// 5,000 ticks are 500 s of run time, well inside the profiles.
BENCHMARK(BM_TickHundredLongProfiles)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
