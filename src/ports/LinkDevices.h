// Registers the link devices with a device factory by their type ids: 33 the
// UDP link, 36 the multi-port card link, 37 the modem link. The device
// document's factory calls it once.
#pragma once

class CDevFactory;

// False when a type id or class name was taken already (its class name in
// *failedName).
[[nodiscard]] bool RegisterLinkDevices(CDevFactory& factory, const char** failedName = nullptr);
