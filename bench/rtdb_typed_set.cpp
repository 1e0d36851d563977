// Typed sets per second of a float object with two limit alarms (low and
// high), from one thread and from four threads at once. Each thread sets its
// own object; the values alternate inside the range without alarm, or cross
// the high limit on every set (an alarm start or end each time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"

namespace {

constexpr int kMaxThreads = 4;

// One data centre for the whole program: a float per thread with a low alarm
// at 20 and a high alarm at 80.
CCenterData& Centre() {
  static CCenterData* centre = [] {
    static CCenterData instance;
    CSingleLock guard(&instance.GetDataLock(), TRUE);
    instance.CreateObjects(kMaxThreads);
    for (std::int32_t id = 0; id < kMaxThreads; ++id) {
      CDataObj& obj = *instance.GetDataObj(id);
      obj.SetType(rtdb::kTypeFloat);
      obj.SetName("Level");
      obj.SetFloatRange(0.0f, 100.0f);
      obj.LoadFloatValue(50.0f);
      CAlmInfo& info = obj.CreateAlarmInfo(id);
      info.Attach(&obj, obj.GetName(), id);
      info.SetKindBits(rtdb::kAlarmLow | rtdb::kAlarmHigh);
      info.SetLimits(0.0f, 20.0f, 80.0f, 0.0f);
    }
    return &instance;
  }();
  return *centre;
}

void SetFloatWithLimitAlarms(benchmark::State& state, float first, float second) {
  CCenterData& centre = Centre();
  const std::int32_t id = state.thread_index();
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(centre.SetFloatValue(id, flip ? first : second));
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TypedSetFloat_NoAlarmChange(benchmark::State& state) { SetFloatWithLimitAlarms(state, 40.0f, 60.0f); }
void BM_TypedSetFloat_AlarmEverySet(benchmark::State& state) { SetFloatWithLimitAlarms(state, 50.0f, 90.0f); }

BENCHMARK(BM_TypedSetFloat_NoAlarmChange)->Threads(1)->Threads(kMaxThreads)->UseRealTime();
BENCHMARK(BM_TypedSetFloat_AlarmEverySet)->Threads(1)->Threads(kMaxThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
