// What the link devices need of the runtime around them, installed by the
// shell at start-up (tests install their own): the offset added to the UDP
// link's port numbers. The link's ports 101 to 199 are privileged on Linux:
// an installation either grants the runtime the capability to bind them or
// configures an offset that both stations use. (Serial port names go
// through the port map of the serial layer, which the shell fills from
// "System.ini".)
#pragma once

#include <cstdint>

class ILinkEnvironment {
public:
  virtual ~ILinkEnvironment() = default;
  virtual std::int32_t GetUdpPortOffset() const = 0;
};

// Not owned; nullptr removes it.
void SetLinkEnvironment(ILinkEnvironment* environment);
ILinkEnvironment* GetLinkEnvironment();

// Through the installed environment, or 0.
std::int32_t GetUdpPortOffset();
