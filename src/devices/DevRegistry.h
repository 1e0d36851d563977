// The device classes of this folder in the device factory: each registers
// the type id it is stored under.
#pragma once

class CDevFactory;

// The driver-library device (type 30) and the network database device
// (type 31).
void RegisterDriverDevices(CDevFactory& factory);
// The protocol device (type 32) that runs under a link device.
void RegisterProtocolDevices(CDevFactory& factory);
