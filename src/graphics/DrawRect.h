// CRect: a RECT with the few operations the graphic objects use.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "os/GdiTypes.h"

// A 64-bit result brought back into 32 bits by clamping: the geometry of
// graphic objects is computed in 64 bits so that a wild coordinate from a
// stored entry, data or a script never wraps.
inline std::int32_t ClampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// a + b of two coordinates or a coordinate and a distance, clamped.
inline std::int32_t ClampedSum(std::int64_t a, std::int64_t b) { return ClampToInt32(a + b); }

struct CRect : RECT {
  CRect() = default;
  CRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  CRect(const RECT& rc) : RECT(rc) {}  // NOLINT: as the system's type converts

  // Width and height, and the edges after a move, clamped into 32 bits.
  std::int32_t Width() const { return ClampToInt32(static_cast<std::int64_t>(right) - left); }
  std::int32_t Height() const { return ClampToInt32(static_cast<std::int64_t>(bottom) - top); }
  void OffsetRect(std::int64_t dx, std::int64_t dy) {
    left = ClampToInt32(left + dx);
    right = ClampToInt32(right + dx);
    top = ClampToInt32(top + dy);
    bottom = ClampToInt32(bottom + dy);
  }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  CRect Normalized() const {
    CRect rc = *this;
    rc.NormalizeRect();
    return rc;
  }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Left and top edges inside, right and bottom outside.
  bool PtInRect(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
  // The smallest rectangle holding both, empty ones included.
  static CRect Union(const CRect& a, const CRect& b) {
    return CRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
                 a.bottom > b.bottom ? a.bottom : b.bottom);
  }
  // The overlap of two normalised rectangles; (0, 0, 0, 0) when they do not
  // overlap.
  static CRect Intersection(const CRect& a, const CRect& b) {
    CRect rc(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
             a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    if (rc.IsRectEmpty()) return CRect();
    return rc;
  }
};

// The rectangle grown by d on every side (shrunk for a negative d), each
// edge clamped.
inline CRect InflatedClamped(const CRect& rc, std::int64_t d) {
  return CRect(ClampedSum(rc.left, -d), ClampedSum(rc.top, -d), ClampedSum(rc.right, d), ClampedSum(rc.bottom, d));
}
