// What a protocol device uses of the link device it sits under, and what the
// link uses of its protocol children. The link devices live in ports/, above
// this folder: a protocol device finds its parent's face with
// dynamic_cast<ILinkDevice*>(GetParent()).
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/Collections.h"

class CDevObj;

// A child device that speaks through a link.
class ILinkProtocolDevice {
public:
  virtual ~ILinkProtocolDevice() = default;
  // The name of the protocol device of the peer runtime.
  virtual CString GetPeerDeviceName() const = 0;
  // The link's pass hands its tick to every child, in child order: a child
  // whose own period has elapsed collects now.
  virtual void TickFromParent(std::uint32_t tick) = 0;
};

// The link's messaging object, acting for the child bound last.
class ILinkDispatch {
public:
  virtual ~ILinkDispatch() = default;
  // Binds the object to the child: its name is the own device name, its peer
  // name the target device name of the messages written.
  virtual void SetOwner(CDevObj& device) = 0;
  // 0 delivered, 1 given up after retries, 4 not ready or busy, 5 interrupted.
  virtual std::int32_t Write(const BYTE* data, std::int32_t length, std::int32_t budget, std::int32_t tag) = 0;
  // 0 and the message's data, its sender remembered for the next Write; 3 none.
  virtual std::int32_t Read(CByteArray& data, std::int32_t budget, std::int32_t keepAll) = 0;
  // The line delivered bytes within the last 30 seconds.
  virtual bool IsConnected() = 0;
  virtual void SetReplyAddress(const CString& address) = 0;
};

// A link device as its children see it.
class ILinkDevice {
public:
  virtual ~ILinkDevice() = default;
  virtual ILinkDispatch& GetLinkDispatch() = 0;
};
