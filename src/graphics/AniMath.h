// Integer helpers of the run-time geometry of graphic objects: rectangle
// arithmetic is done in 64 bits and brought back into 32 bits by clamping,
// so that a wild value from data or a script never wraps a rectangle.
#pragma once

#include <cstdint>

#include "graphics/DrawRect.h"  // ClampToInt32

// The centre coordinate of a span, truncating toward zero.
inline std::int64_t SpanCentre(std::int32_t a, std::int32_t b) {
  return (static_cast<std::int64_t>(a) + b) / 2;
}

inline std::int64_t SpanLength(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(b) - a; }

// The rectangle moved by (dx, dy), each edge clamped.
inline CRect OffsetClamped(const CRect& rc, std::int64_t dx, std::int64_t dy) {
  return CRect(ClampToInt32(rc.left + dx), ClampToInt32(rc.top + dy), ClampToInt32(rc.right + dx),
               ClampToInt32(rc.bottom + dy));
}
