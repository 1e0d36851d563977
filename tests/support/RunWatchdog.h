// A watchdog for runs of random script code. Header only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Calls `stop` once a run has gone on for longer than the limit: for tests
// and fuzz targets that run random code, which can loop for ever. One
// watching thread for the watchdog's life.
class RunWatchdog {
public:
  explicit RunWatchdog(std::chrono::milliseconds limit) : m_limit(limit), m_thread([this] { Watch(); }) {}
  ~RunWatchdog() {
    m_done = true;
    m_thread.join();
  }
  void RunStarts(std::function<void()> stop) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = std::move(stop);
    }
    m_started = Now();
  }
  void RunEnds() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_started = 0;
    m_stop = nullptr;
  }

private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Watch() {
    while (!m_done) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::int64_t started = m_started;
        if (started != 0 && Now() - started > m_limit.count() && m_stop) m_stop();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::chrono::milliseconds m_limit;
  std::atomic<bool> m_done{false};
  std::atomic<std::int64_t> m_started{0};
  std::mutex m_lock;
  std::function<void()> m_stop;
  std::thread m_thread;
};

