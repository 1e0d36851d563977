// Regions as banded rectangle lists. A region is a list of rectangles sorted
// by top and then by left; rectangles with the same top form a band and share
// its bottom; bands do not overlap; inside a band rectangles neither overlap
// nor touch; two bands that touch never have the same spans (they are merged).
// This canonical form makes equality a plain comparison and lets a scan line
// find its band by binary search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/GdiObject.h"
#include "os/GdiTypes.h"

// Region types answered by combining and box queries.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Combination modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// RGNDATA header type for rectangle lists.
constexpr std::uint32_t RDH_RECTANGLES = 1;

// The region value: no handle, copyable, used by CRgn and by the device
// context's clipping. A region keeps the memory of its rectangles when it is
// emptied or built again, and a second buffer that combining and building
// write into before they swap it in: a region that is combined pass after
// pass stops allocating once both buffers have reached their size. A build
// or combination whose memory cannot be had (std::bad_alloc) leaves the
// region as it was.
class CBandedRegion {
public:
  CBandedRegion() = default;
  // Copies take the rectangles, not the spare buffer.
  CBandedRegion(const CBandedRegion& other) : m_rects(other.m_rects) {}
  CBandedRegion& operator=(const CBandedRegion& other) {
    if (this != &other) m_rects = other.m_rects;  // reuses this region's memory
    return *this;
  }
  CBandedRegion(CBandedRegion&&) noexcept = default;
  CBandedRegion& operator=(CBandedRegion&&) noexcept = default;
  // Exchanges the rectangles, with their memory, with the other region.
  void Swap(CBandedRegion& other) noexcept { m_rects.swap(other.m_rects); }

  void SetEmpty() { m_rects.clear(); }
  void SetRect(const RECT& rc);
  // Builds the union of any list of rectangles (empty ones are ignored).
  void SetRects(const RECT* rects, size_t count);
  // Builds the region from scan-line spans: y ascending (x0 need not be);
  // spans of one row may overlap or touch.
  struct Span {
    std::int32_t y;
    std::int32_t x0;
    std::int32_t x1;  // excluded
  };
  void SetSpans(const Span* spans, size_t count);

  bool IsEmpty() const { return m_rects.empty(); }
  int Type() const;
  RECT Bounds() const;
  const std::vector<RECT>& Rects() const { return m_rects; }

  void Offset(int dx, int dy);
  void IntersectRect(const RECT& rc);  // in place, no allocation
  // this = a op b for RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF; a or b may be this.
  void Combine(const CBandedRegion& a, const CBandedRegion& b, int mode);

  bool Contains(int x, int y) const;
  bool Intersects(const RECT& rc) const;
  // Index of the first rectangle of the band holding row y, or -1.
  int FindBand(int y) const;

  friend bool operator==(const CBandedRegion& a, const CBandedRegion& b);
  friend bool operator!=(const CBandedRegion& a, const CBandedRegion& b) { return !(a == b); }

private:
  std::vector<RECT> m_rects;
  std::vector<RECT> m_spare;  // what building and combining write, then swap in
  std::vector<RECT> m_work;   // the builders' sorted input, kept for reuse
};

class CRgn : public CGdiObject {
public:
  CRgn() = default;
  int GetObjectType() const override { return OBJ_REGION; }

  bool CreateRectRgn(int left, int top, int right, int bottom);
  bool CreateRectRgnIndirect(const RECT* rc);
  // The pixels Ellipse(left, top, right, bottom) paints with a one-pixel pen.
  bool CreateEllipticRgn(int left, int top, int right, int bottom);
  bool CreateEllipticRgnIndirect(const RECT* rc);
  // The pixels RoundRect(left, top, right, bottom, w, h) paints with a one-pixel pen.
  bool CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h);
  // The pixels the polygon fill paints (pixel centres inside; left and top
  // edges included, right and bottom edges excluded).
  bool CreatePolygonRgn(const POINT* points, int count, int fillMode);
  bool CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode);
  // Region data bytes: a 32-byte header (size 32, type 1, rectangle count,
  // data size, bounds) and the rectangles (16 bytes each). A header that is
  // short, of another size or type, or that counts more rectangles than the
  // bytes hold fails and leaves the region as it was.
  bool CreateFromData(const void* data, size_t size);

  // Answers RGN_ERROR when this, a or b is not created; RGN_COPY uses a only.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  bool CopyRgn(const CRgn* src);
  bool SetRectRgn(int left, int top, int right, int bottom);
  bool SetRectRgn(const RECT* rc) { return SetRectRgn(rc->left, rc->top, rc->right, rc->bottom); }
  int OffsetRgn(int dx, int dy);
  int OffsetRgn(POINT pt) { return OffsetRgn(pt.x, pt.y); }
  int GetRgnBox(RECT* rc) const;
  bool PtInRegion(int x, int y) const;
  bool PtInRegion(POINT pt) const { return PtInRegion(pt.x, pt.y); }
  bool RectInRegion(const RECT* rc) const;
  bool EqualRgn(const CRgn* other) const;
  // Writes the region data (header and rectangles) when size is large
  // enough and returns the bytes the data needs; 0 when not created.
  size_t GetRegionData(void* buffer, size_t size) const;

  const CBandedRegion& Data() const { return m_region; }
  CBandedRegion& Data() { return m_region; }

protected:
  void OnDelete() override { m_region.SetEmpty(); }

private:
  bool Created() { MarkCreated(); return true; }
  CBandedRegion m_region;
};
