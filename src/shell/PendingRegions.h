// The changed areas an update pass collects before it invalidates them as
// one region: the rectangles of each changed object's old and new regions,
// in client coordinates. The buffer keeps its capacity across passes, so a
// pass of the usual size allocates nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "gdi/Region.h"
#include "os/GdiTypes.h"

class CPendingRegions {
public:
  // Adds the union of an object's region before and after its change,
  // moved by (dx, dy); nothing when neither region exists.
  void Add(const CRgn& before, const CRgn& after, int dx, int dy) {
    if (!before.IsCreated() && !after.IsCreated()) return;
    ++m_count;
    for (const CRgn* region : {&before, &after}) {
      if (!region->IsCreated()) continue;
      for (const RECT& rc : region->Data().Rects()) {
        m_rects.push_back(RECT{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy});
      }
    }
  }
  // Moves the other list's areas to the end of this one.
  void Append(CPendingRegions& other) {
    m_rects.insert(m_rects.end(), other.m_rects.begin(), other.m_rects.end());
    m_count += other.m_count;
    other.clear();
  }
  // The number of changed objects collected.
  std::size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  const std::vector<RECT>& Rects() const { return m_rects; }
  void clear() {
    m_rects.clear();
    m_count = 0;
  }

private:
  std::vector<RECT> m_rects;
  std::size_t m_count = 0;
};
