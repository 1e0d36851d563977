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
    stamps.push_back(Stamp{dataId, -1, -1});
    return 0;
  }
  std::uint32_t SaveDataAtTime(std::int32_t dataId, std::int64_t seconds, std::int32_t milliseconds) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    saved.push_back(dataId);
    stamps.push_back(Stamp{dataId, seconds, milliseconds});
    return 0;
  }
  // The ids saved, in order, on time and made up alike.
  std::vector<std::int32_t> Saved() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return saved;
  }
  // Each save with the time it was given: -1 for a save stamped now.
  struct Stamp {
    std::int32_t id;
    std::int64_t seconds;
    std::int32_t milliseconds;
    bool operator==(const Stamp& o) const { return id == o.id && seconds == o.seconds && milliseconds == o.milliseconds; }
  };
  std::vector<Stamp> Stamps() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return stamps;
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
  std::vector<Stamp> stamps;
};
