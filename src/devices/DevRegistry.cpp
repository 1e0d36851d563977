#include "devices/DevRegistry.h"

#include <memory>

#include "devices/DevDll.h"

void RegisterDriverDevices(CDevFactory& factory) {
  factory.Register(CDevDll::kTypeId, [] { return std::make_unique<CDevDll>(); });
}
