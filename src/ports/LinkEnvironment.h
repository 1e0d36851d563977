// What the link devices need of the runtime around them, installed by the
// shell at start-up (tests install their own): the serial port names after
// the port-mapping table of "System.ini", and the offset added to the UDP
// link's port numbers. The link's ports 101 to 199 are privileged on Linux:
// an installation either grants the runtime the capability to bind them or
// configures an offset that both stations use. Without an installed
// environment names stay as they are and the offset is 0.
#pragma once

#include <cstdint>

#include "os/CString.h"

class ILinkEnvironment {
public:
  virtual ~ILinkEnvironment() = default;
  virtual CString MapPortName(const CString& name) const = 0;
  virtual std::int32_t GetUdpPortOffset() const = 0;
};

// Not owned; nullptr removes it.
void SetLinkEnvironment(ILinkEnvironment* environment);
ILinkEnvironment* GetLinkEnvironment();

// Through the installed environment, or the defaults.
CString MapLinkPortName(const CString& name);
std::int32_t GetUdpPortOffset();
