// Software arcs and pen creation. Elliptic arcs and pies are computed point
// by point with sine and cosine and drawn as polylines and polygons, so that
// an arc looks the same on every device; every shape and control makes its
// pen through CreatePenFromLogPen.
#pragma once

#include <cstddef>
#include <vector>

#include "os/GdiTypes.h"
#include "os/WinTypes.h"

class CDC;
class CPen;
struct LOGPEN;

// Draws, counter-clockwise (y upward), the arc of the ellipse inscribed in
// box from the ray through (xStart, yStart) to the ray through (xEnd, yEnd),
// both from the ellipse's centre, with the DC's pen. Returns 0 without
// drawing when a half axis is 0 (or too large to walk), else 1.
BOOL DrawArcPoints(CDC* dc, const RECT* box, int xStart, int yStart, int xEnd, int yEnd);
// The same sector drawn as a pie: filled with the DC's brush, outlined with its pen.
BOOL DrawArcPointsF(CDC* dc, const RECT* box, int xStart, int yStart, int xEnd, int yEnd);

// Creates the pen from a copy of the LOGPEN in which the dotted, dash-dotted,
// dash-dot-dotted and inside-frame styles are solid; solid, dashed and null
// pens, the width and the colour stay. 0 when the pen cannot be created.
BOOL CreatePenFromLogPen(CPen* pen, const LOGPEN* logPen);

// Sets the DC's viewport origin; TRUE on success.
BOOL SetViewportOrgWrap(CDC* dc, int x, int y);

// The program's one buffer of arc points (UI thread only, not re-entrant).
// It holds 4096 points from the start and is sized by the box before a walk
// when a wider arc needs more, so a run never overflows it.
class CArcPointBuffer {
public:
  static constexpr size_t kInitialPoints = 4096;
  // Half axes above this are not walked: the walk costs one column per pixel
  // of width and the buffer grows with it.
  static constexpr int kMaxHalfAxis = 1 << 16;

  CArcPointBuffer() { m_points.reserve(kInitialPoints); }

  // Room for a whole run of a box whose horizontal half axis is halfWidth
  // (2 * halfWidth + 1 points and the centre).
  void Reserve(int halfWidth);
  size_t Capacity() const { return m_points.capacity(); }
  size_t Size() const { return m_points.size(); }
  POINT* Data() { return m_points.data(); }
  void Append(POINT p) { m_points.push_back(p); }
  void Clear() { m_points.clear(); }
  POINT& operator[](size_t i) { return m_points[i]; }
  POINT& Back() { return m_points.back(); }

  static CArcPointBuffer& Shared();

private:
  std::vector<POINT> m_points;
};
