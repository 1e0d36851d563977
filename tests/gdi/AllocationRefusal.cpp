// The allocation functions of the gdi test program: malloc and free, with
// the refusal of ScopedAllocationRefusal in front.
#include "AllocationRefusal.h"

#include <cstdlib>
#include <new>

namespace {

// The default is the largest size_t, which no request can exceed, so nothing is refused outside a
// scope. Each thread has its own limit.
thread_local std::size_t t_mostBytes = static_cast<std::size_t>(-1);

// A request of exactly the limit still passes. Zero bytes become one, because malloc(0) may return
// null, which would look like a failure.
void* Take(std::size_t size) {
  if (size > t_mostBytes) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

// The exception must be caught here: leaving a noexcept function would end the program.
void* TakeOrNull(std::size_t size) noexcept {
  try {
    return Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace gdi_test {

// Keeping the earlier limit lets scopes nest; an inner scope replaces the outer limit, even with a
// larger one.
ScopedAllocationRefusal::ScopedAllocationRefusal(std::size_t mostBytes) : m_previous(t_mostBytes) {
  t_mostBytes = mostBytes;
}

ScopedAllocationRefusal::~ScopedAllocationRefusal() { t_mostBytes = m_previous; }

}  // namespace gdi_test

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
// Every form of delete ends in free, since Take gets its blocks from malloc.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
