/*
 * Moves the three head fields in fixed order, stopping at the first failure.
 */
#include "devices/ProtocolStreamHead.h"

#include "devices/DevFieldIo.h"

bool ExchangeProtocolHead(CDevFieldIo& io, CString& localName, CString& description, std::int32_t& period) {
  return io.Text(localName) && io.Text(description) && io.Int(period);
}
