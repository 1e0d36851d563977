// Preloaded into a runtime that a test starts, this stands in for the C++
// allocation functions of the program: an allocation of more bytes than
// VEXO_TEST_NEW_LIMIT says fails as on a box out of memory (std::bad_alloc),
// every other one is taken from malloc. It is built without the sanitizers,
// whose own allocation functions end the process on a failure instead of
// throwing.
#include <cstdlib>
#include <new>

namespace {

std::size_t Limit() {
  static const std::size_t limit = [] {
    const char* text = std::getenv("VEXO_TEST_NEW_LIMIT");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10))
                           : static_cast<std::size_t>(-1);
  }();
  return limit;
}

void* Take(std::size_t size) {
  if (size > Limit()) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
