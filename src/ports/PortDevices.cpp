#include "ports/PortDevices.h"

#include "devices/DevObj.h"
#include "ports/DevHalComm.h"

void RegisterPortDevices(CDevFactory& factory) {
  factory.Register(CDevHalComm::kTypeId, [] { return std::make_unique<CDevHalComm>(); });
}
