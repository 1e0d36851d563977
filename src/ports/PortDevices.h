// The port devices' entries in the device factory: the serial port device
// (type 28) and the TCP/IP port device (type 29). The shell calls this when
// it builds its factory; tests call it on a factory of their own.
#pragma once

class CDevFactory;

// False when a type id or class name was taken already (its class name in
// *failedName).
[[nodiscard]] bool RegisterPortDevices(CDevFactory& factory, const char** failedName = nullptr);
