// A counting replacement of the global operator new and delete, for the
// benchmark programs that report heap allocations per pass or per draw.
// Include it in exactly one source file of a program: it defines the
// replacement functions themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchalloc {

// Heap allocations made by this program since it started.
inline std::atomic<std::uint64_t> g_allocations{0};

inline void* CountedAllocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace benchalloc

void* operator new(std::size_t size) { return benchalloc::CountedAllocate(size); }
void* operator new[](std::size_t size) { return benchalloc::CountedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
