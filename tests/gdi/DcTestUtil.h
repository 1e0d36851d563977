// Helpers of the drawing tests: a picture area as rows of characters, one
// character per known colour, so that expected rasters can be written out.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "os/GdiTypes.h"
#include "gdi/Surface.h"

inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace dctest {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kDark = RGB(128, 128, 128);

using Legend = std::vector<std::pair<COLORREF, char>>;

inline Legend DefaultLegend() {
  return {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}, {kGrey, 'l'}, {kDark, 's'}};
}

// Rows y0..y1-1 of columns x0..x1-1; '?' for a colour not in the legend.
inline std::vector<std::string> Rows(const CSurface& s, int x0, int y0, int x1, int y1,
                                     const Legend& legend = DefaultLegend()) {
  std::vector<std::string> rows;
  for (int y = y0; y < y1; ++y) {
    std::string row;
    for (int x = x0; x < x1; ++x) {
      const COLORREF c = s.GetPixel(x, y);
      char ch = '?';
      for (const auto& e : legend) {
        if (e.first == c) {
          ch = e.second;
          break;
        }
      }
      row += ch;
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::string> Rows(const CSurface& s, const Legend& legend = DefaultLegend()) {
  return Rows(s, 0, 0, s.Width(), s.Height(), legend);
}

// A picture with a varied background, so that raster operations that should
// cancel out are seen to do so on every kind of pixel.
inline void FillNoise(CSurface& s) {
  unsigned v = 12345u;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      v = v * 1103515245u + 12345u;
      s.Row(y)[x] = (v >> 8) & 0x00FFFFFFu;
    }
  }
}

inline bool SamePixels(const CSurface& a, const CSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Row(y)[x] != b.Row(y)[x]) return false;
    }
  }
  return true;
}

inline int CountColor(const CSurface& s, COLORREF c) {
  int n = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == c ? 1 : 0;
  }
  return n;
}

}  // namespace dctest
