#include "ui/CursorImages.h"

#include <cstdlib>

namespace {

constexpr int kSize = CursorImage::kSize;
constexpr int kRowBytes = kSize / 8;

// The arrow pointing up: a head from the tip at row 2 widening one pixel a
// row on each side down to row 13, and a shaft 7 pixels wide below it.
bool InUpArrow(int x, int y) {
  constexpr int kCentre = 15, kTip = 2, kHeadEnd = 13, kShaftEnd = 28, kShaftHalf = 3;
  if (y >= kTip && y <= kHeadEnd) return std::abs(x - kCentre) <= y - kTip;
  if (y > kHeadEnd && y <= kShaftEnd) return std::abs(x - kCentre) <= kShaftHalf;
  return false;
}

// The arrow of the given direction at (x, y): the up arrow turned.
bool InArrow(UINT id, int x, int y) {
  switch (id) {
    case 209:
      return InUpArrow(x, y);
    case 210:
      return InUpArrow(x, kSize - 1 - y);
    case 211:
      return InUpArrow(y, x);
    case 212:
      return InUpArrow(y, kSize - 1 - x);
    default:
      return false;
  }
}

void SetBit(std::vector<std::uint8_t>& plane, int x, int y) {
  plane[static_cast<size_t>(y * kRowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
}

bool Bit(const std::vector<std::uint8_t>& plane, int x, int y) {
  return (plane[static_cast<size_t>(y * kRowBytes + x / 8)] & (0x80u >> (x % 8))) != 0;
}

}  // namespace

int CursorImage::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= kSize || y >= kSize || mask.size() != static_cast<size_t>(kSize * kRowBytes)) return -1;
  if (!Bit(mask, x, y)) return -1;
  return Bit(data, x, y) ? 1 : 0;
}

bool GetOwnCursorImage(UINT id, CursorImage& out) {
  if (id < 209 || id > 212) return false;
  out.data.assign(static_cast<size_t>(kSize * kRowBytes), 0);
  out.mask.assign(static_cast<size_t>(kSize * kRowBytes), 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (InArrow(id, x, y)) {
        SetBit(out.data, x, y);
        SetBit(out.mask, x, y);
        continue;
      }
      // A white rim one pixel wide keeps the arrow visible on dark ground.
      bool rim = false;
      for (int dy = -1; dy <= 1 && !rim; ++dy)
        for (int dx = -1; dx <= 1 && !rim; ++dx) rim = InArrow(id, x + dx, y + dy);
      if (rim) SetBit(out.mask, x, y);
    }
  }
  // The hot spot is the arrow's tip.
  switch (id) {
    case 209:
      out.hotX = 15, out.hotY = 2;
      break;
    case 210:
      out.hotX = 15, out.hotY = kSize - 3;
      break;
    case 211:
      out.hotX = 2, out.hotY = 15;
      break;
    default:
      out.hotX = kSize - 3, out.hotY = 15;
      break;
  }
  return true;
}
