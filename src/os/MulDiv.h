// MulDiv: value * mul / div with a 64-bit intermediate, rounded to the
// nearest integer with halves away from zero. A divisor of 0, or a result
// that does not fit in 32 bits, gives -1.
#pragma once

#include <cstdint>

std::int32_t MulDiv(std::int32_t value, std::int32_t mul, std::int32_t div);
