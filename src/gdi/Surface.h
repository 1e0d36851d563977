// A retained 32-bit picture: the target of every drawing call. Pixels are
// 0x00RRGGBB words (alpha byte unused), rows top-down, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "os/GdiTypes.h"

class CSurface {
public:
  CSurface() = default;
  CSurface(int width, int height, std::uint32_t fill = 0x00FFFFFF) { Resize(width, height, fill); }

  // The most pixels a surface holds (256 MB, far beyond any screen or page):
  // a larger size fails as out of memory.
  static constexpr std::size_t kMostPixels = std::size_t{1} << 26;

  // A size whose pixels cannot be had throws std::bad_alloc and leaves the
  // surface as it was: its size and pixels change only together.
  void Resize(int width, int height, std::uint32_t fill = 0x00FFFFFF) {
    const int w = width > 0 ? width : 0;
    const int h = height > 0 ? height : 0;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (count > kMostPixels) throw std::bad_alloc();
    if (count > m_pixels.capacity()) {
      std::vector<std::uint32_t> pixels(count, fill);
      m_pixels.swap(pixels);
    } else {
      m_pixels.assign(count, fill);  // within its capacity: no allocation
    }
    m_width = w;
    m_height = h;
  }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  std::uint32_t* Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }
  const std::uint32_t* Row(int y) const {
    return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
  }
  std::uint32_t* Data() { return m_pixels.data(); }
  const std::uint32_t* Data() const { return m_pixels.data(); }

  // Pixel access by COLORREF (0x00BBGGRR) for tests and simple callers.
  COLORREF GetPixel(int x, int y) const {
    if (!Contains(x, y)) return 0xFFFFFFFFu;
    return FromNative(Row(y)[x]);
  }
  void SetPixel(int x, int y, COLORREF c) {
    if (Contains(x, y)) Row(y)[x] = ToNative(c);
  }

  static std::uint32_t ToNative(COLORREF c) {
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           static_cast<std::uint32_t>(GetBValue(c));
  }
  static COLORREF FromNative(std::uint32_t p) {
    return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
  }

private:
  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint32_t> m_pixels;
};
