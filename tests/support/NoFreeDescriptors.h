// While one lives, the process has no file descriptor left: the soft limit
// of open files is lowered to the lowest free descriptor, so that every
// open, opendir or socket fails with EMFILE as when all are in use. Meant
// for the few lines of a test that meet that condition; the limit is put
// back at once. Nothing of the test may wait for another thread meanwhile.
// A sanitizer build checks a polymorphic type it meets for the first time
// through a pipe: the code under the scope must have run once before (with
// the failure injected otherwise), or that check reports a false fault.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class ScopedNoFreeDescriptors {
public:
  ScopedNoFreeDescriptors() {
    m_armed = ::getrlimit(RLIMIT_NOFILE, &m_previous) == 0;
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0) m_armed = false;
    if (!m_armed) return;
    ::close(lowestFree);
    rlimit lowered = m_previous;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    m_armed = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~ScopedNoFreeDescriptors() {
    if (m_armed) ::setrlimit(RLIMIT_NOFILE, &m_previous);
  }
  ScopedNoFreeDescriptors(const ScopedNoFreeDescriptors&) = delete;
  ScopedNoFreeDescriptors& operator=(const ScopedNoFreeDescriptors&) = delete;
  // False when the limit could not be lowered (the test then proves nothing).
  bool Armed() const { return m_armed; }

private:
  rlimit m_previous{};
  bool m_armed = false;
};
