// Pieces shared by the fuzz targets: the input as a byte array, and a
// watchdog that ends script runs that loop for ever (random code can), as
// a stopping thread ends them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/Collections.h"
#include "support/RunWatchdog.h"

namespace fuzz {

inline CByteArray ToArray(const std::uint8_t* data, std::size_t size) {
  CByteArray bytes;
  bytes.vec().assign(data, data + size);
  return bytes;
}

// The watchdog that ends script runs that loop for ever.
using Watchdog = RunWatchdog;

}  // namespace fuzz
