/*
 * Static tables pair type ids with class records, and RegisterDeviceRows enters them into the
 * given factory. Its result goes back unchanged, so a caller has to check it before relying on the
 * classes.
 */
#include "devices/DevRegistry.h"

#include "devices/CommProtocol.h"
#include "devices/DevDll.h"
#include "devices/NetDBAsync.h"

bool RegisterDriverDevices(CDevFactory& factory, const char** failedName) {
  static const CDevClassRow kRows[] = {
      {CDevDll::kTypeId, &CDevDll::kClass},
      {CDevNetDBAsync::kTypeId, &CDevNetDBAsync::kClass},
  };
  return RegisterDeviceRows(factory, kRows, sizeof kRows / sizeof kRows[0], failedName);
}

bool RegisterProtocolDevices(CDevFactory& factory, const char** failedName) {
  static const CDevClassRow kRows[] = {{CDevCommProtocol::kTypeId, &CDevCommProtocol::kClass}};
  return RegisterDeviceRows(factory, kRows, 1, failedName);
}
