// What a driver-library device asks of the port device above it. A serial
// port device re-opens its shared line with its own settings, fills the
// driver context with port kind 2 and the line's descriptor, and switches to
// a child's own phone number; a TCP/IP port device fills the context with
// port kind 1 and its socket's call table and reconnects when asked. A call
// that does not apply to the kind of port does nothing.
//
// A port device shows this face through CDevObj::GetPortParent; every call
// comes on the collection thread of the tree.
#pragma once

#include <cstdint>

#include "devices/DriverAbi.h"

class CDevObj;

class IDevPortParent {
public:
  virtual ~IDevPortParent() = default;
  // Re-opens the shared port with this port device's settings (under the
  // port's own lock). 0 when the port is open; the caller goes on either way
  // and learns of a failure from the driver's result.
  virtual std::int32_t OpenPort() = 0;
  // Writes the port kind and the port handle into the context.
  virtual void FillDriverContext(VexoDriverContext& context) = 0;
  // From now on dials the child's own phone number (modem lines).
  virtual void UseChildPhone(CDevObj& child) = 0;
  // Drops and re-makes the connection after a failed pass.
  virtual void Connect() = 0;
};
