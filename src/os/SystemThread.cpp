/*
 * Makes POSIX threads with a chosen stack size and ties each to one owner object. Start puts the
 * body on the heap and passes its address through the starter to RunBody, which owns it from then
 * on. m_joinable tells whether the handle still has to be joined or detached, so Join and Detach
 * do nothing a second time.
 */
#include "os/SystemThread.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The figures are set for the optimised build; the sanitizers' frames are
// larger (measured in the debug build with AddressSanitizer: up to three
// times the optimised build's need, which the figures' margins with this
// factor still cover).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VEXO_TSAN)
constexpr std::size_t kSanitizerStackFactor = 2;
#else
constexpr std::size_t kSanitizerStackFactor = 1;
#endif

std::size_t UsableStackSize(std::size_t asked) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const long least = ::sysconf(_SC_THREAD_STACK_MIN);
  std::size_t size = asked * kSanitizerStackFactor;
  if (least > 0 && size < static_cast<std::size_t>(least)) size = static_cast<std::size_t>(least);
  if (page > 0) {
    const auto p = static_cast<std::size_t>(page);
    // Rounds up to whole pages: with 4096-byte pages, 300000 becomes 74 * 4096 = 303104, while
    // 262144 stays as it is.
    size = (size + p - 1) / p * p;
  }
  return size;
}

class CPlatformThreadStarter final : public IThreadStarter {
public:
  int StartThread(void* (*entry)(void*), void* arg, std::size_t stackBytes, pthread_t& thread) override {
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error != 0) return error;
    error = pthread_attr_setstacksize(&attr, UsableStackSize(stackBytes));
    if (error == 0) error = pthread_create(&thread, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    return error;
  }
};

void* RunBody(void* arg) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

IThreadStarter& GetPlatformThreadStarter() {
  static CPlatformThreadStarter starter;
  return starter;
}

const char* DescribeThreadStartError(int error) {
  if (error == ENOMEM) return "out of memory";
  if (error == EAGAIN) return "no thread or no memory for its stack";
  return std::strerror(error);
}

CSystemThread::~CSystemThread() {
  if (!m_joinable) return;
  // A thread cannot join itself, so an object destroyed on its own thread lets go of it instead.
  if (IsCurrent()) {
    Detach();
  } else {
    Join();
  }
}

int CSystemThread::Start(std::function<void()> body, std::size_t stackBytes, IThreadStarter& starter) {
  if (m_joinable) return EINVAL;
  std::unique_ptr<std::function<void()>> kept;
  try {
    kept = std::make_unique<std::function<void()>>(std::move(body));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  // Until the start has succeeded, kept owns the body, so a failed start frees it here. After
  // success the new thread may already have run and deleted it, so the pointer is only given up,
  // not used.
  const int error = starter.StartThread(&RunBody, kept.get(), stackBytes, m_handle);
  if (error != 0) return error;
  (void)kept.release();  // the thread owns it now
  m_joinable = true;
  return 0;
}

bool CSystemThread::IsCurrent() const { return m_joinable && pthread_equal(m_handle, pthread_self()) != 0; }

void CSystemThread::Join() {
  if (!m_joinable) return;
  pthread_join(m_handle, nullptr);
  m_joinable = false;
}

void CSystemThread::Detach() {
  if (!m_joinable) return;
  pthread_detach(m_handle);
  m_joinable = false;
}
