/*
 * Lets registrations with equal settings share one transport, with both lists guarded by a single
 * mutex. Register stores its own copy of the settings and hands back the copy's address; that
 * address is also the client key given to the transport and the key by which Unregister finds the
 * entry. While the registry lives, a transport leaves the list only when DetachClient answers that
 * it has deleted itself.
 */
#include "rtdb/ComPortRegistry.h"

#include <algorithm>

#include "os/Clock.h"
#include "os/Sync.h"

CComPortRegistry::~CComPortRegistry() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_registrations.clear();
  // Transports own themselves while they have clients; those still here at
  // the end belong to nobody else.
  for (IPortTransport* transport : m_transports) delete transport;
  m_transports.clear();
}

IPortSettings* CComPortRegistry::Register(const IPortSettings& settings) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::unique_ptr<IPortSettings> copy = settings.Copy();
  if (!copy) return nullptr;
  // Taken before the move below empties copy. The object stays at this address when the vector
  // grows, so the caller can hold the pointer until Unregister.
  IPortSettings* registration = copy.get();
  m_registrations.push_back(std::move(copy));
  for (IPortTransport* transport : m_transports) {
    if (registration->EqualsTransport(*transport)) {
      transport->AttachClient(registration);
      registration->SetTransport(transport);
      return registration;
    }
  }
  IPortTransport* transport = registration->CreateTransport();
  if (transport == nullptr) {
    // Takes back the entry pushed above, which is still the last one because the lock is held
    // throughout.
    m_registrations.pop_back();
    return nullptr;
  }
  m_transports.push_back(transport);
  transport->AttachClient(registration);
  registration->SetTransport(transport);
  return registration;
}

void CComPortRegistry::Unregister(IPortSettings* registration) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto held = std::find_if(m_registrations.begin(), m_registrations.end(),
                           [registration](const std::unique_ptr<IPortSettings>& r) { return r.get() == registration; });
  if (held == m_registrations.end()) return;
  // A transport that keeps other clients answers false just like one that never had this client,
  // so the loop then runs through the rest without effect. The registration is erased only
  // afterwards, as its address is still passed to the transports here.
  for (auto it = m_transports.begin(); it != m_transports.end(); ++it) {
    if ((*it)->DetachClient(registration)) {
      m_transports.erase(it);  // it has deleted itself
      break;
    }
  }
  m_registrations.erase(held);
}

void CComPortRegistry::StopAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (IPortTransport* transport : m_transports) {
    // The flag goes before the event, so that a thread woken by the event already finds it set.
    transport->SetStopFlag(1);
    transport->GetWakeUpEvent().SetEvent();
    Sleep(1);
  }
}

int CComPortRegistry::GetTransportCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_transports.size());
}

int CComPortRegistry::GetRegistrationCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_registrations.size());
}
