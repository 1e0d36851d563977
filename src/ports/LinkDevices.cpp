#include "ports/LinkDevices.h"

#include "ports/DevCommModem.h"
#include "ports/DevCommMoxa.h"
#include "ports/DevCommTcpip.h"

void RegisterLinkDevices(CDevFactory& factory) {
  factory.Register(CDevCommTcpip::kTypeId, [] { return std::make_unique<CDevCommTcpip>(); });
  factory.Register(CDevCommMoxa::kTypeId, [] { return std::make_unique<CDevCommMoxa>(); });
  factory.Register(CDevCommModem::kTypeId, [] { return std::make_unique<CDevCommModem>(); });
}
