#include "ports/PortDevices.h"

#include "devices/DevObj.h"
#include "ports/DevHalComm.h"
#include "ports/DevHalTcpip.h"

void RegisterPortDevices(CDevFactory& factory) {
  factory.Register(CDevHalComm::kTypeId, [] { return std::make_unique<CDevHalComm>(); });
  factory.Register(CDevHalTcpip::kTypeId, [] { return std::make_unique<CDevHalTcpip>(); });
}
