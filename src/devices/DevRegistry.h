// The device classes of this folder in the device factory: each registers
// the type id it is stored under and its class record. False when a type
// id or class name was taken already (its class name in *failedName).
#pragma once

class CDevFactory;

// The driver-library device (type 30) and the network database device
// (type 31).
[[nodiscard]] bool RegisterDriverDevices(CDevFactory& factory, const char** failedName = nullptr);
// The protocol device (type 32) that runs under a link device.
[[nodiscard]] bool RegisterProtocolDevices(CDevFactory& factory, const char** failedName = nullptr);
