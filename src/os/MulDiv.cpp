/*
 * Scales an integer by a fraction, working on unsigned magnitudes and putting the sign back last.
 */
#include "os/MulDiv.h"

#include <limits>

std::int32_t MulDiv(std::int32_t value, std::int32_t mul, std::int32_t div) {
  if (div == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(value) * mul;
  // Round on magnitudes so that halves go away from zero whatever the signs.
  const bool negative = (product < 0) != (div < 0);
  const std::uint64_t p = product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
  const std::uint64_t d = div < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(div))
                                  : static_cast<std::uint64_t>(div);
  // Half the divisor turns truncation into rounding: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives
  // -4.
  const std::uint64_t q = (p + d / 2) / d;
  if (negative) {
    // A magnitude of 2147483648 still fits when negative.
    if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return -1;
    return static_cast<std::int32_t>(0 - static_cast<std::int64_t>(q));
  }
  if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<std::int32_t>(q);
}
