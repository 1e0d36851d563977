// Pieces shared by the fuzz targets: the input as a byte array, and a
// watchdog that ends script runs that loop for ever (random code can), as
// a stopping thread ends them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "os/Collections.h"

namespace fuzz {

inline CByteArray ToArray(const std::uint8_t* data, std::size_t size) {
  CByteArray bytes;
  bytes.vec().assign(data, data + size);
  return bytes;
}

// Calls `stop` once a run has gone on for longer than the limit. One thread
// for the whole fuzzing process, started at the first run.
class Watchdog {
public:
  explicit Watchdog(std::chrono::milliseconds limit) : m_limit(limit), m_thread([this] { Watch(); }) {}
  ~Watchdog() {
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

}  // namespace fuzz
