// The outlines of the primitive shapes as vertex lists, worked out from the
// shape's rectangle in 32-bit integers: products before divisions, every
// division (halving of a sum included) truncating toward zero. An empty list
// means the shape draws nothing (a direction the shape does not know).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DrawRect.h"

using CPointList = std::vector<POINT>;

inline POINT MakePoint(std::int32_t x, std::int32_t y) {
  POINT p;
  p.x = x;
  p.y = y;
  return p;
}

CPointList DiamondOutline(const CRect& rc);
CPointList OctagonOutline(const CRect& rc, std::int32_t percent);
// The rectangle is expected normalised for the shapes that normalise.
CPointList CrossOutline(const CRect& rc, std::int32_t percent);
CPointList ParallelogramOutline(const CRect& rc, std::int32_t percent, std::int32_t dir);
CPointList TrapezoidOutline(const CRect& rc, std::int32_t percent, std::int32_t dir);
CPointList PentagonOutline(const CRect& rc, std::int32_t percent, std::int32_t dir);
CPointList HexagonOutline(const CRect& rc, std::int32_t percent, std::int32_t dir);
CPointList IsoscelesOutline(const CRect& rc, std::int32_t percent, std::int32_t dir);
CPointList RightTriangleOutline(const CRect& rc, std::int32_t dir);
// shaftDivisor is 8 for the first arrow and 4 for the second.
CPointList ArrowOutline(const CRect& rc, std::int32_t percent, std::int32_t dir, std::int32_t shaftDivisor);
CPointList Arrow3Outline(const CRect& rc, std::int32_t dir);
CPointList StarOutline(const CRect& rc, std::int32_t dir);
CPointList SealOutline(const CRect& rc);
// The cube's nine outline points P0..P8.
CPointList CubeOutline(const CRect& rc, std::int32_t percent, std::int32_t depthRight, std::int32_t depthUp);

// The half box's dividing line (two points) and its filled half.
struct CHalfBoxParts {
  POINT lineFrom;
  POINT lineTo;
  CRect half;
};
CHalfBoxParts HalfBoxParts(const CRect& rc, std::int32_t verticalSplit, std::int32_t half);

// The arc's start and end direction points.
struct CArcPoints {
  POINT start;
  POINT end;
};
CArcPoints ArcDirectionPoints(const CRect& rc, POINT ptStart, POINT ptEnd);

// The speech balloon: its body and tail fills and its outline of lines and
// corner arcs, for a normalised rectangle.
struct CBalloonParts {
  CRect body;          // filled with RoundRect
  SIZE corner;         // the body's corner size
  POINT tail[3];       // the filled tail
  POINT path[10];      // A, B, C, D, E, F, G, H, I, J of the outline
  CRect box[4];        // K0..K3, the corner arcs' boxes
};
// False for a side outside 0-3, which draws nothing.
bool BalloonParts(const CRect& rc, std::int32_t side, std::int32_t end, std::int32_t percent, CBalloonParts* out);
