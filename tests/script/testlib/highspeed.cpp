// Functions of a test library in the form scripts call them: two
// pointer-sized arguments, a 32-bit result.
#include <cstdint>

extern "C" {

// Adds 1.5 to the second value of the block (the third data object in script
// order); a negative result when the count is not 4.
__attribute__((visibility("default"))) std::int32_t Addnum(std::intptr_t block, std::intptr_t count) {
  if (count != 4) return -5;
  float* values = reinterpret_cast<float*>(block);
  values[1] += 1.5f;
  return 42;
}

// The sum of the two arguments.
__attribute__((visibility("default"))) std::int32_t AddTwo(std::intptr_t a, std::intptr_t b) {
  return static_cast<std::int32_t>(a + b);
}

// Fails always.
__attribute__((visibility("default"))) std::int32_t Refuse(std::intptr_t, std::intptr_t) { return -9; }
}
