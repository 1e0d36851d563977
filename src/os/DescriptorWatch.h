// Wakes one thread's message-core waits when a file descriptor that the
// thread reads itself has something to read (the display connection of the
// screen backend), so that the thread can sleep until its next timer or
// message instead of looking at the descriptor on a short time-out.
//
// The watch is one-shot: once it has woken the thread it looks at the
// descriptor again only after Arm, which the owning thread calls after it
// has read what was there. A descriptor that reports an error or a hang-up
// ends the watch (Failed); the owner then goes back to polling.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "os/SystemThread.h"
#include "os/WinTypes.h"

class CDescriptorWatch {
  struct Key {
    explicit Key() = default;
  };

public:
  // Starts watching fd (not owned) for the thread threadId; not armed yet.
  // Null when no watcher can be started.
  static std::unique_ptr<CDescriptorWatch> Start(int fd, DWORD threadId);
  // Made by Start only.
  CDescriptorWatch(Key key, int fd, DWORD threadId, int stopFd);
  ~CDescriptorWatch();
  CDescriptorWatch(const CDescriptorWatch&) = delete;
  CDescriptorWatch& operator=(const CDescriptorWatch&) = delete;

  // Looks at the descriptor again: the next byte readable wakes the thread.
  void Arm();
  bool Failed() const { return m_failed.load(std::memory_order_acquire); }
  // The number of times the watch woke its thread.
  unsigned Wakes() const { return m_wakes.load(std::memory_order_relaxed); }

private:
  void Run();

  const int m_fd;
  const DWORD m_threadId;
  const int m_stopFd;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_armed = false;
  bool m_stop = false;
  std::atomic<bool> m_failed{false};
  std::atomic<unsigned> m_wakes{0};
  CSystemThread m_worker;
};
