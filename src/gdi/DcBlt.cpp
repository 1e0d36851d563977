// Block transfers and rectangle fills of CDC.
#include <algorithm>
#include <cstring>

#include "gdi/Dc.h"
#include "gdi/DcInternal.h"
#include "gdi/Surface.h"

using dcdetail::kRgbMask;

namespace {

// Copies pixel blocks and fills rectangles and regions for CDC. The block transfers turn logical
// origins into device pixels and meet in TransferRows, which reads the operation from the rop
// code, clips the destination and works row by row. It hands copies of unchanged width between two
// different surfaces to CopyRows and puts other pixels through a column table and, unless it is a
// plain copy, Rop3. The fills do not pass through there: they choose an Ink and give device
// rectangles to PaintDeviceRect.
bool UsesSource(std::uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// Compares the half of the truth table for pattern bit 1 with the half for 0; equal halves mean
// the pattern has no influence. For 0xF0 they are F and 0, so the pattern counts; for 0xCC both
// are C.
bool UsesPattern(std::uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// The ternary raster operation from its truth table: bit k of the code is the
// result for pattern bit k>>2, source bit (k>>1)&1 and destination bit k&1.
std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  // Shortcuts that must give the same result as the loop below. Those with a complement are masked
  // because ~ can set bits outside the colour.
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return kRgbMask;
    case 0xCC: return s;
    case 0xEE: return s | d;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0x33: return ~s & kRgbMask;
    case 0x55: return ~d & kRgbMask;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    case 0x44: return s & ~d & kRgbMask;
    case 0x11: return ~(s | d) & kRgbMask;
    case 0xBB: return (~s | d) & kRgbMask;
    case 0xFB: return (p | ~s | d) & kRgbMask;
    default: break;
  }
  // Joins one term for each set bit of the code. 0x88 has bits 3 and 7 set: (~p & s & d) | (p & s
  // & d), which is s & d.
  std::uint32_t r = 0;
  for (int k = 0; k < 8; ++k) {
    if (!((code >> k) & 1)) continue;
    r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  }
  return r & kRgbMask;
}

}  // namespace

// Gives the selected brush's colour at a device pixel. When skip comes back true the caller must
// leave the destination pixel alone, as in the gaps of a hatch with a transparent background.
std::uint32_t CDC::PatternPixel(int x, int y, bool* skip) const {
  const LOGBRUSH& b = m_state.brushLog;
  *skip = false;
  if (b.lbStyle == BS_SOLID) return CSurface::ToNative(b.lbColor);
  if (b.lbStyle == BS_HATCHED) {
    // The pattern repeats every 8 pixels from the brush origin. The unsigned cast keeps this right
    // to the left of or above it: an offset of -1 gives row 7.
    const std::uint8_t bits =
        dcdetail::HatchRows(b.lbHatch)[static_cast<unsigned>(y - m_state.brushOrg.y) & 7u];
    if ((bits >> (static_cast<unsigned>(x - m_state.brushOrg.x) & 7u)) & 1u) return CSurface::ToNative(b.lbColor);
    if (m_state.bkMode == OPAQUE) return CSurface::ToNative(m_state.bkColor);
  }
  *skip = true;
  return 0;
}

// Needs a destination range already cut to the clip window, a positive h, equal widths and no
// horizontal flip. Rows may still be stretched or flipped.
bool CDC::CopyRows(CSurface* dst, const CSurface* src, int cx0, int cx1, int ry0, int ry1, std::int64_t dx0,
                   std::int64_t dy0, std::int64_t h, std::int64_t sx0, std::int64_t sy0, std::int64_t sh, bool flipY) {
  // Column c takes source column sx0 + (c - dx0): the columns inside the
  // source are one run, copied row by row without a column table.
  const std::int64_t shift = sx0 - dx0;
  // -shift is the destination column that takes source column 0. With dx0 = 10 and sx0 = -3, shift
  // is -13 and copying starts no earlier than column 13.
  const int c0 = static_cast<int>(std::max<std::int64_t>(cx0, -shift));
  const int c1 = static_cast<int>(std::min<std::int64_t>(cx1, src->Width() - shift));
  if (c0 >= c1) return true;
  for (int row = ry0; row < ry1; ++row) {
    // Picks the source row by rounding down: for h = 4 and sh = 2, rows 0..3 take 0, 0, 1, 1. The
    // product is formed in 64 bits.
    std::int64_t s = (row - dy0) * sh / h;
    if (flipY) s = sh - 1 - s;
    const std::int64_t sy = sy0 + s;
    // Rows that fall outside the source leave the destination as it was.
    if (sy < 0 || sy >= src->Height()) continue;
    const std::uint32_t* srow = src->Row(static_cast<int>(sy));
    std::uint32_t* drow = dst->Row(row);
    ForEachVisible(row, c0, c1, [&](int a, int b) {
      // memcpy requires that the two surfaces differ; TransferRows keeps copies within one surface
      // away from here.
      std::memcpy(drow + a, srow + (a + shift), sizeof(std::uint32_t) * static_cast<size_t>(b - a));
    });
  }
  return true;
}

// Takes device coordinates for the destination and surface coordinates for the source. It fails
// only without a target or without a source the operation needs; an empty or fully clipped
// transfer counts as success.
bool CDC::TransferRows(int x, int y, int width, int height, const CSurface* src, int xSrc, int ySrc, int srcWidth,
                       int srcHeight, std::uint32_t rop) {
  CSurface* dst = GetSurface();
  if (!dst) return false;
  const std::uint8_t code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
  const bool useSrc = UsesSource(code);
  const bool usePat = UsesPattern(code);
  if (useSrc && !src) return false;
  // Without a source its size is irrelevant, so a zero source size must not end the transfer
  // below.
  if (!useSrc) {
    srcWidth = width;
    srcHeight = height;
  }
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return true;
  bool flipX = false;
  bool flipY = false;
  std::int64_t dx0 = x;
  std::int64_t dy0 = y;
  std::int64_t w = width;
  std::int64_t h = height;
  std::int64_t sx0 = xSrc;
  std::int64_t sy0 = ySrc;
  std::int64_t sw = srcWidth;
  std::int64_t sh = srcHeight;
  // A negative extent runs back from the start and mirrors: x = 50 with width -10 covers columns
  // 40..49. A negative source extent as well cancels the mirroring.
  if (w < 0) { dx0 += w; w = -w; flipX = !flipX; }
  if (h < 0) { dy0 += h; h = -h; flipY = !flipY; }
  if (useSrc) {
    if (sw < 0) { sx0 += sw; sw = -sw; flipX = !flipX; }
    if (sh < 0) { sy0 += sh; sh = -sh; flipY = !flipY; }
  } else {
    sw = w;
    sh = h;
  }

  const RECT win = ClipWindow();
  // Clipping happens in 64 bits before the cast, so far-off edges cannot overflow an int.
  const int cx0 = static_cast<int>(std::max<std::int64_t>(dx0, win.left));
  const int cx1 = static_cast<int>(std::min<std::int64_t>(dx0 + w, win.right));
  const int ry0 = static_cast<int>(std::max<std::int64_t>(dy0, win.top));
  const int ry1 = static_cast<int>(std::min<std::int64_t>(dy0 + h, win.bottom));
  if (cx0 >= cx1 || ry0 >= ry1) return true;

  const bool plainCopy = code == 0xCC && !flipX && sw == w;
  const bool sameSurface = useSrc && src == dst;
  // When a block moves down within its own surface, the lowest row goes first. Moving rows 0..9
  // down by 2 from the top would overwrite row 2 before it is read for row 4.
  const bool bottomUp = sameSurface && sy0 < dy0;
  if (plainCopy && !sameSurface) return CopyRows(dst, src, cx0, cx1, ry0, ry1, dx0, dy0, h, sx0, sy0, sh, flipY);

  Scratch& sc = *m_scratch;
  sc.columns.resize(static_cast<size_t>(cx1 - cx0));
  // Works out the source column of each destination column once for all rows; -1 marks a column
  // outside the source.
  for (int c = cx0; c < cx1; ++c) {
    std::int64_t s = (c - dx0) * sw / w;
    if (flipX) s = sw - 1 - s;
    const std::int64_t col = sx0 + s;
    sc.columns[static_cast<size_t>(c - cx0)] =
        (useSrc && (col < 0 || col >= src->Width())) ? -1 : static_cast<int>(useSrc ? col : 0);
  }

  for (int k = 0; k < ry1 - ry0; ++k) {
    const int row = bottomUp ? ry1 - 1 - k : ry0 + k;
    const std::uint32_t* srow = nullptr;
    if (useSrc) {
      std::int64_t s = (row - dy0) * sh / h;
      if (flipY) s = sh - 1 - s;
      const std::int64_t sy = sy0 + s;
      if (sy < 0 || sy >= src->Height()) continue;
      srow = src->Row(static_cast<int>(sy));
      if (sameSurface) {
        // Reads from a copy of the row, since painting may overwrite source pixels that columns
        // further on still need.
        sc.line.assign(srow, srow + src->Width());
        srow = sc.line.data();
      }
    }
    std::uint32_t* drow = dst->Row(row);
    ForEachVisible(row, cx0, cx1, [&](int a, int b) {
      if (plainCopy) {
        // One to one copy of the columns that exist in the source.
        int c = a;
        while (c < b && sc.columns[static_cast<size_t>(c - cx0)] < 0) ++c;
        // Without scaling or mirroring the valid columns form one run of consecutive source
        // columns, so a single move covers them.
        int e = c;
        while (e < b && sc.columns[static_cast<size_t>(e - cx0)] >= 0) ++e;
        if (c < e) std::memmove(drow + c, srow + sc.columns[static_cast<size_t>(c - cx0)], sizeof(std::uint32_t) * static_cast<size_t>(e - c));
        return;
      }
      for (int c = a; c < b; ++c) {
        std::uint32_t s = 0;
        if (useSrc) {
          const int col = sc.columns[static_cast<size_t>(c - cx0)];
          if (col < 0) continue;
          s = srow[col];
        }
        std::uint32_t p = 0;
        if (usePat) {
          bool skip = false;
          p = PatternPixel(c, row, &skip);
          if (skip) continue;
        }
        // The old destination pixel is an operand, so each pixel must be written just once.
        drow[c] = Rop3(code, p, s, drow[c]);
      }
    });
  }
  return true;
}

bool CDC::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
  const std::uint8_t code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
  // There is no source here, so operations that depend on one are refused.
  if (UsesSource(code)) return false;
  const POINT d = ToDevice(x, y);
  return TransferRows(d.x, d.y, width, height, nullptr, 0, 0, width, height, rop);
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, std::uint32_t rop) {
  // Passing the same extents twice keeps the scale at one to one, and the two flips of a negative
  // width or height cancel out.
  return StretchBlt(x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

bool CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     std::uint32_t rop) {
  const std::uint8_t code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
  const CSurface* s = nullptr;
  POINT sp{};
  if (UsesSource(code)) {
    if (!src || !src->GetSurface()) return false;
    s = src->GetSurface();
    // The source position goes through the origins of the source DC, not of this one.
    sp = src->ToDevice(xSrc, ySrc);
  }
  const POINT d = ToDevice(x, y);
  return TransferRows(d.x, d.y, width, height, s, sp.x, sp.y, srcWidth, srcHeight, rop);
}

int CDC::StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                       const CSurface& bits, std::uint32_t rop) {
  if (bits.Width() <= 0 || bits.Height() <= 0 || srcWidth == 0 || srcHeight == 0) return 0;
  const POINT d = ToDevice(x, y);
  if (!TransferRows(d.x, d.y, width, height, &bits, xSrc, ySrc, srcWidth, srcHeight, rop)) return 0;
  // Answers the height of the source rectangle, whatever the stretching or clipping.
  return srcHeight < 0 ? -srcHeight : srcHeight;
}

// ---- rectangle fills ----

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  if (!rect || !brush || !brush->IsCreated()) return;
  // Reversed rectangles count as empty and are not swapped.
  if (rect->left >= rect->right || rect->top >= rect->bottom) return;
  PaintDeviceRect(ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom),
                  BrushInk(brush->LogBrush(), R2_COPYPEN));
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
  if (!rect || !brush || !brush->IsCreated()) return;
  if (rect->left >= rect->right || rect->top >= rect->bottom) return;
  const RECT d = ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
  const Ink ink = BrushInk(brush->LogBrush(), R2_COPYPEN);
  PaintDeviceRect(RECT{d.left, d.top, d.right, d.top + 1}, ink);
  if (d.bottom - 1 > d.top) PaintDeviceRect(RECT{d.left, d.bottom - 1, d.right, d.bottom}, ink);
  // The sides leave out the top and bottom rows already painted. For a box of 0,0,5,4 the rows 0
  // and 3 are full and the sides cover rows 1..2.
  PaintDeviceRect(RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1}, ink);
  if (d.right - 1 > d.left) PaintDeviceRect(RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1}, ink);
}

void CDC::InvertRect(const RECT* rect) {
  if (!rect || rect->left >= rect->right || rect->top >= rect->bottom) return;
  Ink ink;
  // R2_NOT depends on the destination alone, so the ink needs no colour.
  ink.rop = R2_NOT;
  PaintDeviceRect(ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom), ink);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  if (!rect) return;
  // Set before the test for an empty rectangle, so the background colour changes even when nothing
  // is painted.
  SetBkColor(color);
  if (rect->left >= rect->right || rect->top >= rect->bottom) return;
  Ink ink;
  ink.color = CSurface::ToNative(color);
  PaintDeviceRect(ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom), ink);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT rc{x, y, raster::ClampCoord(static_cast<std::int64_t>(x) + cx), raster::ClampCoord(static_cast<std::int64_t>(y) + cy)};
  // Negative sizes are accepted: x = 10 with cx = -4 fills columns 6..9.
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  FillSolidRect(&rc, color);
}

namespace {

// Paints every rectangle of a logical region moved to device pixels.
template <class Paint>
void ForEachDeviceRect(const CRgn* region, POINT offset, Paint&& paint) {
  for (const RECT& r : region->Data().Rects()) {
    paint(RECT{raster::ClampCoord(static_cast<std::int64_t>(r.left) + offset.x),
               raster::ClampCoord(static_cast<std::int64_t>(r.top) + offset.y),
               raster::ClampCoord(static_cast<std::int64_t>(r.right) + offset.x),
               raster::ClampCoord(static_cast<std::int64_t>(r.bottom) + offset.y)});
  }
}

}  // namespace

bool CDC::FillRgn(CRgn* region, CBrush* brush) {
  if (!region || !region->IsCreated() || !brush || !brush->IsCreated()) return false;
  const Ink ink = BrushInk(brush->LogBrush(), R2_COPYPEN);
  // Mapping only shifts coordinates, so the device position of logical (0, 0) is the offset for
  // every rectangle of the region.
  ForEachDeviceRect(region, ToDevice(0, 0), [&](const RECT& rc) { PaintDeviceRect(rc, ink); });
  return true;
}

bool CDC::PaintRgn(CRgn* region) {
  if (!region || !region->IsCreated()) return false;
  // Unlike FillRgn this uses the selected brush and obeys the current ROP2 mode.
  const Ink ink = BrushInk(m_state.brushLog, m_state.rop2);
  ForEachDeviceRect(region, ToDevice(0, 0), [&](const RECT& rc) { PaintDeviceRect(rc, ink); });
  return true;
}

bool CDC::InvertRgn(CRgn* region) {
  if (!region || !region->IsCreated()) return false;
  Ink ink;
  ink.rop = R2_NOT;
  ForEachDeviceRect(region, ToDevice(0, 0), [&](const RECT& rc) { PaintDeviceRect(rc, ink); });
  return true;
}
