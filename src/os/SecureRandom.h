// Bytes from the operating system's random source, for password salts.
#pragma once

#include <cstddef>

// Fills the buffer; false when the system source could not deliver (the
// buffer is then not to be used).
bool FillSecureRandom(void* buffer, size_t length);
