#include "os/Sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point DeadlineAfter(DWORD milliseconds) {
  return SteadyClock::now() + std::chrono::milliseconds(milliseconds);
}

// A thread waiting on several events at once. Each event it waits on knows
// it while the wait lasts and wakes it when the event is set; the waiter
// then looks at every event again.
struct MultiWaiter {
  std::mutex mutex;
  std::condition_variable wake;
  bool woken = false;

  void Wake() {
    std::lock_guard<std::mutex> guard(mutex);
    woken = true;
    wake.notify_one();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// CCriticalSection

std::uintptr_t CCriticalSection::CurrentThreadTagSlow() {
  static thread_local char marker;
  return reinterpret_cast<std::uintptr_t>(&marker);
}

// The futex calls address the atomic's integer itself.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the lock state must be a plain integer for the futex");

void CCriticalSection::LockContended() {
  // A short spin first: the data lock is held over a few loads and stores,
  // far less than a sleep and a wake-up take.
  for (int spin = 0; spin < 100; ++spin) {
    int expected = kFree;
    if (m_state.load(std::memory_order_relaxed) == kFree &&
        m_state.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
      return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  // Marked as waited on, so that the holder's Unlock wakes a sleeper; a
  // thread that takes the lock this way keeps the mark, which costs at most
  // one wake-up that finds nobody.
  while (m_state.exchange(kWaited, std::memory_order_acquire) != kFree) {
    syscall(SYS_futex, reinterpret_cast<int*>(&m_state), FUTEX_WAIT_PRIVATE, kWaited, nullptr, nullptr, 0);
  }
}

void CCriticalSection::WakeOne() {
  syscall(SYS_futex, reinterpret_cast<int*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// ---------------------------------------------------------------------------
// CEvent

struct CEvent::Impl {
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool set = false;
  bool manual = false;
  std::vector<MultiWaiter*> waiters;  // multi-event waits currently on this event

  // Takes the event when it is set; the caller holds the mutex.
  bool TakeLocked() {
    if (!set) return false;
    if (!manual) set = false;
    return true;
  }

  bool TryTake() {
    std::lock_guard<std::mutex> guard(mutex);
    return TakeLocked();
  }

  // Registers a multi-event waiter unless the event can be taken at once.
  bool TakeOrRegister(MultiWaiter* waiter) {
    std::lock_guard<std::mutex> guard(mutex);
    if (TakeLocked()) return true;
    waiters.push_back(waiter);
    return false;
  }

  void Unregister(MultiWaiter* waiter) {
    std::lock_guard<std::mutex> guard(mutex);
    waiters.erase(std::remove(waiters.begin(), waiters.end(), waiter), waiters.end());
  }
};

CEvent::CEvent(BOOL initiallySet, BOOL manualReset) : m_impl(std::make_unique<Impl>()) {
  m_impl->set = initiallySet != FALSE;
  m_impl->manual = manualReset != FALSE;
}

CEvent::~CEvent() = default;

BOOL CEvent::SetEvent() {
  Impl& e = *m_impl;
  std::lock_guard<std::mutex> guard(e.mutex);
  if (e.set) return TRUE;
  e.set = true;
  // Multi-event waiters are all woken: each looks again and at most one of
  // them takes an automatic-reset event; the rest wait on.
  for (MultiWaiter* w : e.waiters) w->Wake();
  if (e.manual) {
    e.changed.notify_all();
  } else {
    e.changed.notify_one();
  }
  return TRUE;
}

BOOL CEvent::ResetEvent() {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  m_impl->set = false;
  return TRUE;
}

DWORD CEvent::Wait(DWORD milliseconds) {
  Impl& e = *m_impl;
  std::unique_lock<std::mutex> lock(e.mutex);
  const auto isSet = [&e] { return e.set; };
  if (milliseconds == INFINITE) {
    e.changed.wait(lock, isSet);
  } else if (!e.changed.wait_until(lock, DeadlineAfter(milliseconds), isSet)) {
    return WAIT_TIMEOUT;
  }
  e.TakeLocked();
  return WAIT_OBJECT_0;
}

bool CEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->set;
}

bool CEvent::IsManualReset() const { return m_impl->manual; }

// ---------------------------------------------------------------------------
// Waits on several events

DWORD WaitForAnyEvent(CEvent* const* events, int count, DWORD milliseconds) {
  if (events == nullptr || count <= 0) return WAIT_FAILED;
  for (int i = 0; i < count; ++i) {
    if (events[i] == nullptr) return WAIT_FAILED;
  }
  const auto deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
  MultiWaiter waiter;
  for (;;) {
    // Test the events in order and register with each one not yet set, so
    // that a set arriving after its test wakes this wait.
    int registered = 0;
    for (; registered < count; ++registered) {
      if (events[registered]->m_impl->TakeOrRegister(&waiter)) {
        for (int j = 0; j < registered; ++j) events[j]->m_impl->Unregister(&waiter);
        return WAIT_OBJECT_0 + static_cast<DWORD>(registered);
      }
    }
    bool timedOut = false;
    {
      std::unique_lock<std::mutex> lock(waiter.mutex);
      const auto woken = [&waiter] { return waiter.woken; };
      if (milliseconds == INFINITE) {
        waiter.wake.wait(lock, woken);
      } else {
        timedOut = !waiter.wake.wait_until(lock, deadline, woken);
      }
      waiter.woken = false;
    }
    for (int j = 0; j < count; ++j) events[j]->m_impl->Unregister(&waiter);
    if (timedOut) {
      for (int j = 0; j < count; ++j) {
        if (events[j]->m_impl->TryTake()) return WAIT_OBJECT_0 + static_cast<DWORD>(j);
      }
      return WAIT_TIMEOUT;
    }
  }
}

DWORD WaitForAnyEvent(std::initializer_list<CEvent*> events, DWORD milliseconds) {
  return WaitForAnyEvent(events.begin(), static_cast<int>(events.size()), milliseconds);
}
