/*
 * Collects the type ids and classes of the two port devices in one table and leaves registration
 * and its result to RegisterDeviceRows.
 */
#include "ports/PortDevices.h"

#include "devices/DevObj.h"
#include "ports/DevHalComm.h"
#include "ports/DevHalTcpip.h"

bool RegisterPortDevices(CDevFactory& factory, const char** failedName) {
  static const CDevClassRow kRows[] = {
      {CDevHalComm::kTypeId, &CDevHalComm::kClass},
      {CDevHalTcpip::kTypeId, &CDevHalTcpip::kClass},
  };
  return RegisterDeviceRows(factory, kRows, sizeof kRows / sizeof kRows[0], failedName);
}
