// Private parts of CDC shared by its source files: the ink a span is painted
// with and the scratch buffers that keep drawing free of allocation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Raster.h"

namespace dcdetail {

constexpr std::uint32_t kRgbMask = 0x00FFFFFF;

// The binary raster operation on native 0x00RRGGBB pixels.
inline std::uint32_t Rop2(int rop, std::uint32_t p, std::uint32_t d) {
  switch (rop) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(p | d) & kRgbMask;
    case R2_MASKNOTPEN: return ~p & d & kRgbMask;
    case R2_NOTCOPYPEN: return ~p & kRgbMask;
    case R2_MASKPENNOT: return p & ~d & kRgbMask;
    case R2_NOT: return ~d & kRgbMask;
    case R2_XORPEN: return (p ^ d) & kRgbMask;
    case R2_NOTMASKPEN: return ~(p & d) & kRgbMask;
    case R2_MASKPEN: return p & d;
    case R2_NOTXORPEN: return ~(p ^ d) & kRgbMask;
    case R2_NOP: return d;
    case R2_MERGENOTPEN: return (~p | d) & kRgbMask;
    case R2_MERGEPEN: return p | d;
    case R2_MERGEPENNOT: return (p | ~d) & kRgbMask;
    case R2_WHITE: return kRgbMask;
    default: return p;  // R2_COPYPEN
  }
}

// The 8 x 8 hatch cells, one byte per row, bit x set where the hatch line is.
const std::uint8_t* HatchRows(int hatch);

// Stores the columns l..r of a row cut to [a, b): il..ir (none when
// il > ir) in `inside` when `fill`, the rest in `edge`.
inline void StoreEdgedRow(std::uint32_t* row, int l, int r, int il, int ir, int a, int b, std::uint32_t edge,
                          std::uint32_t inside, bool fill) {
  if (l > a) a = l;
  if (r + 1 < b) b = r + 1;
  if (a >= b) return;
  if (il > ir) {
    il = b;
    ir = b - 1;
  }
  const int m0 = std::min(std::max(il, a), b);
  const int m1 = std::min(std::max(ir + 1, a), b);
  for (int x = a; x < m0; ++x) row[x] = edge;
  if (fill) std::fill(row + m0, row + m1, inside);
  for (int x = m1; x < b; ++x) row[x] = edge;
}

}  // namespace dcdetail

struct CDC::Ink {
  std::uint32_t color = 0;       // native
  std::uint32_t back = 0;        // native background of hatches
  const std::uint8_t* hatch = nullptr;  // null: solid
  bool opaque = true;            // hatch gaps take the background
  bool none = false;             // draws nothing (null brush)
  int rop = R2_COPYPEN;
  int orgX = 0;                  // brush origin, device pixels
  int orgY = 0;
};

struct CDC::Scratch {
  std::vector<raster::Span> fill;
  std::vector<raster::Span> on;
  std::vector<raster::Span> gap;
  std::vector<raster::Span> tmp;
  std::vector<raster::Span> sorted;  // NormalizeSpans' buffers
  std::vector<int> rowStarts;
  std::vector<POINT> points;
  std::vector<int> counts;
  raster::PolygonScanner scanner;
  struct Pixel {
    double key;
    int x;
    int y;
  };
  std::vector<Pixel> chain;
  std::vector<std::uint32_t> line;
  std::vector<int> columns;
  std::vector<raster::RowExtent> extents;  // the rows of a box shape
  std::vector<raster::RowExtent> innerExtents;
};
