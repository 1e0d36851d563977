// Synchronisation objects of the runtime: a recursive critical section with a
// scoped guard, and events (manual or automatic reset) with timed waits on one
// or on several events at once.
//
// All objects may be used from any thread. None of them may be destroyed while
// another thread still waits on it or holds it.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>

#include "os/WinTypes.h"

// A recursive mutual-exclusion lock: the thread that holds it may lock it
// again and must unlock it as often. Lock and unlock are inline: the data
// centre takes its lock on every typed access, and a call into the library on
// each side would cost as much as the access itself.
class CCriticalSection {
public:
  CCriticalSection() = default;
  ~CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  // Blocks until the calling thread holds the lock; always TRUE.
  BOOL Lock() {
    m_mutex.lock();
    return TRUE;
  }
  // TRUE when the lock was free (or already held by the caller) and is now held.
  BOOL TryLock() { return m_mutex.try_lock() ? TRUE : FALSE; }
  BOOL Unlock() {
    m_mutex.unlock();
    return TRUE;
  }

private:
  std::recursive_mutex m_mutex;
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
