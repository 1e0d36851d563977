// CDetachableHost: a worker thread's way to the object that owns it (its
// host), which the owner cuts when it gives the thread up: a thread whose
// stop timed out may still run for a while, and its owner may be destroyed
// meanwhile. Every call runs under the link's lock, and Detach takes the
// same lock, so once Detach has returned no call reaches the host any more
// and a call in progress has finished. Host calls made through it must be
// short and must not wait for the thread that detaches.
#pragma once

#include "os/Sync.h"

template <class Host>
class CDetachableHost {
public:
  explicit CDetachableHost(Host* host) : m_host(host) {}
  CDetachableHost(const CDetachableHost&) = delete;
  CDetachableHost& operator=(const CDetachableHost&) = delete;

  // Runs call(host) while the host is attached; false (call not run) once
  // it is cut off or when there never was one.
  template <class Function>
  bool Call(Function&& call) {
    CSingleLock lock(&m_lock, TRUE);
    if (m_host == nullptr) return false;
    call(*m_host);
    return true;
  }
  // Cuts the thread off its host, waiting for a call in progress.
  void Detach() {
    CSingleLock lock(&m_lock, TRUE);
    m_host = nullptr;
  }
  bool IsAttached() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_host != nullptr;
  }

private:
  mutable CCriticalSection m_lock;
  Host* m_host;
};
