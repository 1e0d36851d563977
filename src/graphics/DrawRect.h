// CRect: a RECT with the few operations the graphic objects use.
#pragma once

#include <cstdint>
#include <utility>

#include "os/GdiTypes.h"

struct CRect : RECT {
  CRect() = default;
  CRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  CRect(const RECT& rc) : RECT(rc) {}  // NOLINT: as the system's type converts

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  void OffsetRect(std::int32_t dx, std::int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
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
  // The overlap of two normalised rectangles; (0, 0, 0, 0) when they do not
  // overlap.
  static CRect Intersection(const CRect& a, const CRect& b) {
    CRect rc(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
             a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    if (rc.IsRectEmpty()) return CRect();
    return rc;
  }
};
