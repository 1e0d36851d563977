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

// A head and a short shaft at each end of one line: the thumb drags.
bool InDoubleArrow(int x, int y) {
  constexpr int kCentre = 15, kTip = 2, kHeadEnd = 10, kShaftHalf = 2;
  const int fromEnd = y <= kCentre ? y : kSize - 1 - y;
  if (fromEnd >= kTip && fromEnd <= kHeadEnd) return std::abs(x - kCentre) <= fromEnd - kTip;
  return fromEnd > kHeadEnd && std::abs(x - kCentre) <= kShaftHalf;
}

// The up arrow moved down behind a bar: a page step.
constexpr int kPageShift = 3;
bool InPageArrow(int x, int y) {
  constexpr int kCentre = 15, kBarTop = 0, kBarBottom = 1, kBarHalf = 11;
  if (y >= kBarTop && y <= kBarBottom) return std::abs(x - kCentre) <= kBarHalf;
  return InUpArrow(x, y - kPageShift);
}

enum class Shape { kArrow, kDouble, kPage, kCross };
enum class Way { kUp, kDown, kLeft, kRight };

struct Look {
  Shape shape;
  Way way;
};

bool LookOf(UINT id, Look& look) {
  switch (id) {
    case 209: look = {Shape::kArrow, Way::kUp}; return true;
    case 210: look = {Shape::kArrow, Way::kDown}; return true;
    case 211: look = {Shape::kArrow, Way::kLeft}; return true;
    case 212: look = {Shape::kArrow, Way::kRight}; return true;
    // The stored-data browser: thumbs, arrows, tracks.
    case 218: look = {Shape::kDouble, Way::kLeft}; return true;
    case 219: look = {Shape::kDouble, Way::kUp}; return true;
    case 220: look = {Shape::kArrow, Way::kLeft}; return true;
    case 221: look = {Shape::kArrow, Way::kRight}; return true;
    case 222: look = {Shape::kArrow, Way::kUp}; return true;
    case 223: look = {Shape::kArrow, Way::kDown}; return true;
    case 224: look = {Shape::kPage, Way::kDown}; return true;
    case 225: look = {Shape::kCross, Way::kUp}; return true;
    case 226: look = {Shape::kPage, Way::kUp}; return true;
    case 227: look = {Shape::kPage, Way::kRight}; return true;
    case 228: look = {Shape::kPage, Way::kLeft}; return true;
    default: return false;
  }
}

bool InUpShape(Shape shape, int x, int y) {
  switch (shape) {
    case Shape::kArrow: return InUpArrow(x, y);
    case Shape::kDouble: return InDoubleArrow(x, y);
    case Shape::kPage: return InPageArrow(x, y);
    default: return InDoubleArrow(x, y) || InDoubleArrow(y, x);
  }
}

// The shape of the given way at (x, y): the upward shape turned.
bool InShape(const Look& look, int x, int y) {
  switch (look.way) {
    case Way::kUp: return InUpShape(look.shape, x, y);
    case Way::kDown: return InUpShape(look.shape, x, kSize - 1 - y);
    case Way::kLeft: return InUpShape(look.shape, y, x);
    default: return InUpShape(look.shape, y, kSize - 1 - x);
  }
}

// The hot spot: an arrow's tip, a page arrow's tip behind its bar, the
// centre of a double arrow or the cross.
POINT HotSpotOf(const Look& look) {
  int tip = 2;
  if (look.shape == Shape::kPage) tip += kPageShift;
  if (look.shape == Shape::kDouble || look.shape == Shape::kCross) return POINT{15, 15};
  switch (look.way) {
    case Way::kUp: return POINT{15, tip};
    case Way::kDown: return POINT{15, kSize - 1 - tip};
    case Way::kLeft: return POINT{tip, 15};
    default: return POINT{kSize - 1 - tip, 15};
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
  Look look{};
  if (!LookOf(id, look)) return false;
  out.data.assign(static_cast<size_t>(kSize * kRowBytes), 0);
  out.mask.assign(static_cast<size_t>(kSize * kRowBytes), 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (InShape(look, x, y)) {
        SetBit(out.data, x, y);
        SetBit(out.mask, x, y);
        continue;
      }
      // A white rim one pixel wide keeps the arrow visible on dark ground.
      bool rim = false;
      for (int dy = -1; dy <= 1 && !rim; ++dy)
        for (int dx = -1; dx <= 1 && !rim; ++dx) rim = InShape(look, x + dx, y + dy);
      if (rim) SetBit(out.mask, x, y);
    }
  }
  const POINT hot = HotSpotOf(look);
  out.hotX = hot.x;
  out.hotY = hot.y;
  return true;
}
