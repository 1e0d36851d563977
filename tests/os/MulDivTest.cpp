// MulDiv: 64-bit intermediate, halves away from zero, -1 for a divisor of 0
// or a result beyond 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "os/MulDiv.h"

namespace {

struct MulDivCase {
  std::int32_t value, mul, div, expected;
};

TEST(MulDivTest, RoundsHalvesAwayFromZeroWithAWideProduct) {
  const MulDivCase cases[] = {
      {5000, 3, 10000, 2},        // 1.5 rounds up
      {-5000, 3, 10000, -2},      // -1.5 rounds away from zero
      {5000, -3, 10000, -2},
      {-5000, -3, 10000, 2},
      {5000, 3, -10000, -2},
      {4999, 3, 10000, 1},        // 1.4997
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {-2, 1, 3, -1},
      {7, 0, 5, 0},
      {100000, 100000, 100000, 100000},  // the product needs 64 bits
      {std::numeric_limits<std::int32_t>::max(), 2, 2, std::numeric_limits<std::int32_t>::max()},
      {std::numeric_limits<std::int32_t>::min(), 1, 1, std::numeric_limits<std::int32_t>::min()},
      {3, 10000, 0, -1},          // no divisor
      {std::numeric_limits<std::int32_t>::max(), 2, 1, -1},  // beyond 32 bits
      {std::numeric_limits<std::int32_t>::min(), -1, 1, -1},
  };
  for (const MulDivCase& c : cases)
    EXPECT_EQ(c.expected, MulDiv(c.value, c.mul, c.div)) << c.value << " * " << c.mul << " / " << c.div;
}

}  // namespace
