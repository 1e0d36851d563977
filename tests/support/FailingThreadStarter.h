// A thread starter that makes one chosen start fail, as a box out of
// threads or out of address space for a stack would, and hands every other
// start to the platform.
#pragma once

#include <atomic>
#include <cerrno>

#include "os/SystemThread.h"

class CFailingThreadStarter final : public IThreadStarter {
public:
  // The nth start from now (1: the next) fails with `error`; 0 fails none.
  void FailStart(int nth, int error = EAGAIN) {
    m_starts.store(0);
    m_error.store(error);
    m_failAt.store(nth);
  }
  // The starts asked for since the last FailStart, the failed one included.
  int Starts() const { return m_starts.load(); }

  int StartThread(void* (*entry)(void*), void* arg, std::size_t stackBytes, pthread_t& thread) override {
    const int n = ++m_starts;
    if (n == m_failAt.load()) return m_error.load();
    return GetPlatformThreadStarter().StartThread(entry, arg, stackBytes, thread);
  }

private:
  std::atomic<int> m_starts{0};
  std::atomic<int> m_failAt{0};
  std::atomic<int> m_error{EAGAIN};
};
