/*
 * A helper thread blocks in poll on behalf of another thread and wakes it through the message
 * core. Arm and the destructor set flags under the mutex and signal the condition variable; Run
 * sleeps on that until armed, polls, disarms itself and wakes the owner. The eventfd lets the
 * destructor end a poll that has no time-out.
 */
#include "os/DescriptorWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "os/MessageCoreInternal.h"

std::unique_ptr<CDescriptorWatch> CDescriptorWatch::Start(int fd, DWORD threadId) {
  if (fd < 0) return nullptr;
  const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) return nullptr;
  auto watch = std::make_unique<CDescriptorWatch>(Key{}, fd, threadId, stopFd);
  CDescriptorWatch* self = watch.get();
  // Without a watcher the owner polls; the destructor closes the stop
  // descriptor.
  if (watch->m_worker.Start([self] { self->Run(); }) != 0) return nullptr;
  return watch;
}

CDescriptorWatch::CDescriptorWatch(Key /*key*/, int fd, DWORD threadId, int stopFd)
    : m_fd(fd), m_threadId(threadId), m_stopFd(stopFd) {}

CDescriptorWatch::~CDescriptorWatch() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  const std::uint64_t one = 1;
  // The watcher may be inside poll: the stop descriptor ends it.
  if (::write(m_stopFd, &one, sizeof one) < 0) {
    // A counter that cannot take one more is already readable.
  }
  // Run uses the mutex, the flags and both descriptors, so the thread must be gone before the stop
  // descriptor is closed and the members are destroyed.
  m_worker.Join();
  ::close(m_stopFd);
}

void CDescriptorWatch::Arm() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_armed) return;
    m_armed = true;
  }
  m_changed.notify_all();
}

void CDescriptorWatch::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_armed || m_stop; });
      if (m_stop) return;
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (fds[1].revents != 0) return;
    const bool broken = r < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (!broken && (fds[0].revents & POLLIN) == 0) continue;
    {
      // Disarming comes before the wake: an Arm that the woken thread calls at once would
      // otherwise be overwritten here and its request lost.
      std::lock_guard<std::mutex> guard(m_mutex);
      m_armed = false;
    }
    if (broken) m_failed.store(true, std::memory_order_release);
    m_wakes.fetch_add(1, std::memory_order_relaxed);
    msgcore::WakeThread(m_threadId);
    if (broken) return;
  }
}
