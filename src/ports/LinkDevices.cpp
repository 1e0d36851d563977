/*
 * Passes the factory one static table that pairs type ids with device classes; a further device
 * needs only its row, as the count follows the table.
 */
#include "ports/LinkDevices.h"

#include "devices/DevObj.h"
#include "ports/DevCommModem.h"
#include "ports/DevCommMoxa.h"
#include "ports/DevCommTcpip.h"

bool RegisterLinkDevices(CDevFactory& factory, const char** failedName) {
  static const CDevClassRow kRows[] = {
      {CDevCommTcpip::kTypeId, &CDevCommTcpip::kClass},
      {CDevCommMoxa::kTypeId, &CDevCommMoxa::kClass},
      {CDevCommModem::kTypeId, &CDevCommModem::kClass},
  };
  return RegisterDeviceRows(factory, kRows, sizeof kRows / sizeof kRows[0], failedName);
}
