/*
 * Fills a buffer from getrandom, looping because one call may deliver fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "os/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

bool FillSecureRandom(void* buffer, size_t length) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t got = getrandom(p, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}
