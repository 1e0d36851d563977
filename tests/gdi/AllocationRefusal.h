// Allocations refused on demand: while a ScopedAllocationRefusal lives on a
// thread, every allocation of more than its byte count on that thread fails
// with std::bad_alloc, as on a box out of memory. The program's allocation
// functions (AllocationRefusal.cpp) take everything else from malloc.
#pragma once

#include <cstddef>

namespace gdi_test {

class ScopedAllocationRefusal {
public:
  explicit ScopedAllocationRefusal(std::size_t mostBytes);
  ~ScopedAllocationRefusal();
  ScopedAllocationRefusal(const ScopedAllocationRefusal&) = delete;
  ScopedAllocationRefusal& operator=(const ScopedAllocationRefusal&) = delete;

private:
  std::size_t m_previous;
};

}  // namespace gdi_test
