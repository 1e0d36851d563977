#include "devices/DevRegistry.h"

#include <memory>

#include "devices/CommProtocol.h"
#include "devices/DevDll.h"
#include "devices/NetDBAsync.h"

void RegisterDriverDevices(CDevFactory& factory) {
  factory.Register(CDevDll::kTypeId, [] { return std::make_unique<CDevDll>(); });
  factory.Register(CDevNetDBAsync::kTypeId, [] { return std::make_unique<CDevNetDBAsync>(); });
}

void RegisterProtocolDevices(CDevFactory& factory) {
  factory.Register(CDevCommProtocol::kTypeId, [] { return std::make_unique<CDevCommProtocol>(); });
}
