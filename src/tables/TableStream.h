// Stream reads shared by the table models.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/GraphReader.h"

namespace tables {

// `count` items (already checked against the bytes left) made and loaded
// one by one, each appended before it loads, so that a cut stream keeps
// every item it reached. False at the first item that fails.
template <class T>
bool LoadOwnedItems(CGraphReader& in, std::int32_t count, std::vector<std::unique_ptr<T>>& out) {
  out.clear();
  out.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    out.push_back(std::make_unique<T>());
    if (!out.back()->LoadFromStream(in)) return false;
  }
  return true;
}

}  // namespace tables
