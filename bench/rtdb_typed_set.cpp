// Typed sets per second of a float object, against a plain store of the same
// values into a float guarded by a mutex (with the same change test), in one
// program run:
// - an object with no alarm information and nobody watching it: the common
//   case, what the data centre adds to the store and the change test;
// - an object with two limit alarms (low and high), from one thread and from
//   four threads at once (each thread sets its own object); the values
//   alternate inside the range without alarm, or cross the high limit on
//   every set (an alarm start or end each time).
// At the end the ratios are printed as the plain store's time over the typed
// set's (1 would be as fast as the plain store), in processor time, each
// measured in interleaved turns of the two sides (InterleavedRatio.h).
//
// The runtime always runs many threads. The C library takes and releases its
// mutexes without a locked instruction while a process has never started a
// second thread, so in a bare single-threaded run the plain store would be
// measured in a state that never occurs in the runtime, and its time would
// depend on whether a multi-threaded case happened to run before it. One idle
// thread is started before the benchmarks, so that every case, the
// comparison included, is measured as in a multi-threaded program.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "InterleavedRatio.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"

namespace {

constexpr int kMaxThreads = 4;
// Ids 0..kMaxThreads-1 carry the limit alarms; the one after them has none.
constexpr std::int32_t kPlainObject = kMaxThreads;

// One data centre for the whole program: a float per thread with a low alarm
// at 20 and a high alarm at 80, and one float without alarm information.
CCenterData& Centre() {
  static CCenterData* centre = [] {
    static CCenterData instance;
    CSingleLock guard(&instance.GetDataLock(), TRUE);
    instance.CreateObjects(kMaxThreads + 1);
    for (std::int32_t id = 0; id <= kMaxThreads; ++id) {
      CDataObj& obj = *instance.GetDataObj(id);
      obj.SetType(rtdb::kTypeFloat);
      obj.SetName("Level");
      obj.SetFloatRange(0.0f, 100.0f);
      obj.LoadFloatValue(50.0f);
      if (id == kPlainObject) continue;
      CAlmInfo& info = obj.CreateAlarmInfo(id);
      info.Attach(&obj, obj.GetName(), id);
      info.SetKindBits(rtdb::kAlarmLow | rtdb::kAlarmHigh);
      info.SetLimits(0.0f, 20.0f, 80.0f, 0.0f);
    }
    return &instance;
  }();
  return *centre;
}

void SetFloat(benchmark::State& state, std::int32_t id, float first, float second) {
  CCenterData& centre = Centre();
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(centre.SetFloatValue(id, flip ? first : second));
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TypedSetFloat_NoAlarmInfo(benchmark::State& state) { SetFloat(state, kPlainObject, 40.0f, 60.0f); }
void BM_TypedSetFloat_NoAlarmChange(benchmark::State& state) { SetFloat(state, state.thread_index(), 40.0f, 60.0f); }
void BM_TypedSetFloat_AlarmEverySet(benchmark::State& state) { SetFloat(state, state.thread_index(), 50.0f, 90.0f); }

// The comparison: a float behind a mutex, set with the same change test.
class PlainStore {
public:
  bool Set(float value) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (value == m_value) return false;
    m_value = value;
    return true;
  }

private:
  std::mutex m_lock;
  float m_value = 50.0f;
};

void BM_PlainMutexStore(benchmark::State& state) {
  static PlainStore store;
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.Set(flip ? 40.0f : 60.0f));
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations());
}

// The ratio lines, on one thread: each typed set against the plain store in
// interleaved turns of about 2 ms of processor time, 201 pairs.
void PrintRatios() {
  std::printf("\nPlain store time / typed set time, one thread (1: as fast as the plain store), interleaved turns\n");
  constexpr int kPairs = 201;
  constexpr double kTurnSeconds = 0.002;
  CCenterData& centre = Centre();
  PlainStore store;
  bool plainFlip = false;
  const auto plain = [&] {
    benchmark::DoNotOptimize(store.Set(plainFlip ? 40.0f : 60.0f));
    plainFlip = !plainFlip;
  };
  const auto typed = [&centre](std::int32_t id) {
    return [&centre, id, flip = false]() mutable {
      benchmark::DoNotOptimize(centre.SetFloatValue(id, flip ? 40.0f : 60.0f));
      flip = !flip;
    };
  };
  benchratio::PrintLine("no alarm information",
                        benchratio::MeasureCpuPairs(kPairs, kTurnSeconds, typed(kPlainObject), plain), 0.9);
  benchratio::PrintLine("limit alarms, no alarm change", benchratio::MeasureCpuPairs(kPairs, kTurnSeconds, typed(0), plain),
                        0.5);
}

BENCHMARK(BM_PlainMutexStore)->UseRealTime();
BENCHMARK(BM_TypedSetFloat_NoAlarmInfo)->UseRealTime();
BENCHMARK(BM_TypedSetFloat_NoAlarmChange)->Threads(1)->Threads(kMaxThreads)->UseRealTime();
BENCHMARK(BM_TypedSetFloat_AlarmEverySet)->Threads(1)->Threads(kMaxThreads)->UseRealTime();


// A thread that does nothing until the benchmarks are over.
class IdleThread {
public:
  IdleThread() : m_thread([this] {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return m_done; });
  }) {}
  ~IdleThread() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;

private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  IdleThread idle;
  return benchratio::RunBenchmarksThenRatios(argc, argv, PrintRatios);
}
