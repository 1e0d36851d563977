// Synchronisation objects of the runtime: a recursive critical section with a
// scoped guard, and events (manual or automatic reset) with timed waits on one
// or on several events at once.
//
// All objects may be used from any thread. None of them may be destroyed while
// another thread still waits on it or holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "os/WinTypes.h"

// The ThreadSanitizer build (VEXO_TSAN) tells the sanitizer what the critical
// section is: a recursive lock. It then sees its holders, reports races with
// the sets of locks held, and checks the order in which threads take our locks
// against each other and against the thread library's. Other builds compile
// none of it.
#if defined(VEXO_TSAN)
#include <sanitizer/tsan_interface.h>
#define VEXO_TSAN_LOCK(call) call
#else
#define VEXO_TSAN_LOCK(call) ((void)0)
#endif

// A recursive mutual-exclusion lock: the thread that holds it may lock it
// again and must unlock it as often. Lock and unlock are inline and take one
// atomic operation each when nobody waits: the data centre takes its lock on
// every typed access, and a call into the thread library on each side would
// cost as much as the access itself. A thread that finds the lock held spins a
// little, then sleeps on a futex until the holder wakes it. An Unlock by a
// thread that does not hold the lock changes nothing and answers FALSE.
class CCriticalSection {
public:
  CCriticalSection() { VEXO_TSAN_LOCK(__tsan_mutex_create(this, kTsanFlags)); }
  ~CCriticalSection() { VEXO_TSAN_LOCK(__tsan_mutex_destroy(this, kTsanFlags)); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  // Blocks until the calling thread holds the lock; always TRUE.
  BOOL Lock() {
    VEXO_TSAN_LOCK(__tsan_mutex_pre_lock(this, kTsanFlags));
    if (!NestOrTake()) {
      LockContended();
      Own();
    }
    VEXO_TSAN_LOCK(__tsan_mutex_post_lock(this, kTsanFlags, 0));
    return TRUE;
  }
  // TRUE when the lock was free (or already held by the caller) and is now held.
  BOOL TryLock() {
    VEXO_TSAN_LOCK(__tsan_mutex_pre_lock(this, kTsanFlags | __tsan_mutex_try_lock));
    const bool taken = NestOrTake();
    VEXO_TSAN_LOCK(__tsan_mutex_post_lock(
        this, kTsanFlags | __tsan_mutex_try_lock | (taken ? 0u : __tsan_mutex_try_lock_failed), 0));
    return taken ? TRUE : FALSE;
  }
  BOOL Unlock() {
    if (m_owner.load(std::memory_order_relaxed) != CurrentThreadTag()) return FALSE;
    VEXO_TSAN_LOCK(__tsan_mutex_pre_unlock(this, 0));
    if (--m_depth == 0) {
      m_owner.store(0, std::memory_order_relaxed);
      if (m_state.exchange(kFree, std::memory_order_release) == kWaited) WakeOne();
    }
    VEXO_TSAN_LOCK(__tsan_mutex_post_unlock(this, 0));
    return TRUE;
  }

private:
  // States of m_state: free, held, held with a thread that may sleep on it.
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kWaited = 2;
#if defined(VEXO_TSAN)
  static constexpr unsigned kTsanFlags = __tsan_mutex_write_reentrant | __tsan_mutex_not_static;
#endif

  // A value unique to each running thread: its thread pointer, where the
  // compiler can read it in one instruction.
  static std::uintptr_t CurrentThreadTag() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
    return CurrentThreadTagSlow();
#endif
  }
  static std::uintptr_t CurrentThreadTagSlow();
  // One level more for the holder, or the lock taken when it is free: false
  // when another thread holds it.
  bool NestOrTake() {
    if (m_owner.load(std::memory_order_relaxed) == CurrentThreadTag()) {
      ++m_depth;
      return true;
    }
    int expected = kFree;
    if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
      return false;
    Own();
    return true;
  }
  // Records the caller as the holder of a lock it has just taken.
  void Own() {
    m_owner.store(CurrentThreadTag(), std::memory_order_relaxed);
    m_depth = 1;
  }
  // The lock was not free: spins, then sleeps until it is taken.
  void LockContended();
  void WakeOne();

  std::atomic<int> m_state{kFree};
  // The tag of the holding thread, 0 when none. Only the holder writes its own
  // tag here, so a thread reads its own tag only while it holds the lock.
  std::atomic<std::uintptr_t> m_owner{0};
  unsigned m_depth = 0;  // read and written by the holder only
};

// Holds a critical section for its lifetime (or between Lock and Unlock) and
// releases it on every way out of the scope.
class CSingleLock {
public:
  explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE) : m_section(section) {
    if (initialLock) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  BOOL Lock() {
    if (m_section == nullptr) return FALSE;
    if (!m_locked) {
      m_section->Lock();
      m_locked = true;
    }
    return TRUE;
  }
  BOOL Unlock() {
    if (m_section == nullptr || !m_locked) return FALSE;
    m_section->Unlock();
    m_locked = false;
    return TRUE;
  }
  BOOL IsLocked() const { return m_locked ? TRUE : FALSE; }

private:
  CCriticalSection* m_section;
  bool m_locked = false;
};

// An event. A manual-reset event stays set until ResetEvent and releases every
// waiter; an automatic-reset event releases exactly one waiter per set and is
// cleared by the wait that takes it. Setting an event that is already set
// changes nothing (sets do not add up).
class CEvent {
public:
  explicit CEvent(BOOL initiallySet = FALSE, BOOL manualReset = FALSE);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  BOOL SetEvent();
  BOOL ResetEvent();

  // Waits until the event is set or the milliseconds pass (INFINITE: no
  // limit; 0: just test). WAIT_OBJECT_0 when the event was taken, else
  // WAIT_TIMEOUT.
  DWORD Wait(DWORD milliseconds = INFINITE);

  // The current state, without taking an automatic-reset event.
  bool IsSet() const;
  bool IsManualReset() const;

private:
  friend DWORD WaitForAnyEvent(CEvent* const* events, int count, DWORD milliseconds);
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Waits until one of the events is set or the milliseconds pass. Returns
// WAIT_OBJECT_0 + i for the first set event in array order (an automatic-reset
// event is taken, the others are left alone), WAIT_TIMEOUT when none was set
// in time, WAIT_FAILED for an empty or null list.
DWORD WaitForAnyEvent(CEvent* const* events, int count, DWORD milliseconds);
DWORD WaitForAnyEvent(std::initializer_list<CEvent*> events, DWORD milliseconds);

// What a serving thread shares with the threads that post requests to it: the
// lock a requester holds from its post until its answer, the done event
// (manual reset) the serving thread sets after each handled request, and the
// count of writes posted and not handled yet. Requesters hold it by shared
// ownership for the whole request, so a serving thread object that is deleted
// meanwhile (a device edit replaces it) frees none of it under them.
struct CRequestSync {
  CCriticalSection lock;
  CEvent done{FALSE, TRUE};
  std::atomic<std::int32_t> pendingWrites{0};
};
