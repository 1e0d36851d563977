// CComPortRegistry: serial port devices with equal port settings share one
// transport. Every serial port device registers its settings when it sets up
// its port and unregisters them when it releases it; the registry keeps a copy
// of each registration, finds or makes the transport for it, and can tell
// every transport to stop.
//
// The port devices and their transports implement the two interfaces below.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "os/WinTypes.h"

class CEvent;
class IPortTransport;

// The port settings a serial port device registers (the registration).
class IPortSettings {
public:
  virtual ~IPortSettings() = default;
  // A new settings object of the same class with the same settings.
  virtual std::unique_ptr<IPortSettings> Copy() const = 0;
  // True when the port and every setting match those of the transport.
  virtual bool EqualsTransport(const IPortTransport& transport) const = 0;
  // A new transport for these settings. The transport owns itself: it
  // deletes itself when its last client detaches.
  virtual IPortTransport* CreateTransport() const = 0;
  // The transport the registration uses.
  virtual void SetTransport(IPortTransport* transport) = 0;
  virtual IPortTransport* GetTransport() const = 0;
};

// A transport shared by the registrations with equal settings.
class IPortTransport {
public:
  virtual ~IPortTransport() = default;
  virtual void AttachClient(IPortSettings* settings) = 0;
  // Removes the client; true when no client is left and the transport has
  // deleted itself, false otherwise (also when it was not a client).
  virtual bool DetachClient(IPortSettings* settings) = 0;
  // The stop flag (a byte) and the wake-up event of the transport's thread.
  virtual void SetStopFlag(BYTE flag) = 0;
  virtual CEvent& GetWakeUpEvent() = 0;
};

class CComPortRegistry {
public:
  CComPortRegistry() = default;
  // Deletes every registration and every transport still held.
  ~CComPortRegistry();
  CComPortRegistry(const CComPortRegistry&) = delete;
  CComPortRegistry& operator=(const CComPortRegistry&) = delete;

  // Keeps a copy of the settings, attaches it to the first transport with
  // equal settings or to a new one, and answers the copy.
  IPortSettings* Register(const IPortSettings& settings);
  // Detaches and deletes the registration; one the registry does not hold is
  // ignored.
  void Unregister(IPortSettings* registration);
  // Sets the stop flag of every transport and wakes it, 1 ms apart.
  void StopAll();

  int GetTransportCount() const;
  int GetRegistrationCount() const;

private:
  mutable std::mutex m_lock;
  std::vector<IPortTransport*> m_transports;
  std::vector<std::unique_ptr<IPortSettings>> m_registrations;
};
