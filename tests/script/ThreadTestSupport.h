// A recording fake of the owners of the run's worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "os/Sync.h"
#include "script/ThreadHost.h"

class FakeRunThreadHost : public IRunThreadHost {
public:
  void SignalThreadDone(CWinThread*) override {
    ++done;
    doneEvent.SetEvent();
  }
  void AddPeriodicCall(CWinThread*) override { ++periodicAdded; }
  void InitTimedTriggers() override {
    ++timedInit;
    initEvent.SetEvent();
  }
  void RunTimedStrategies() override { ++timedRuns; }
  std::uint32_t SaveData(std::int32_t dataId) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    saved.push_back(dataId);
    return 0;
  }
  std::vector<std::int32_t> Saved() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return saved;
  }

  std::atomic<int> done{0};
  std::atomic<int> periodicAdded{0};
  std::atomic<int> timedInit{0};
  std::atomic<int> timedRuns{0};
  CEvent doneEvent{FALSE, TRUE};
  CEvent initEvent{FALSE, TRUE};

private:
  std::mutex m_mutex;
  std::vector<std::int32_t> saved;
};
