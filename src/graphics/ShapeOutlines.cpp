/*
 * Computes the vertices of the primitive shapes from a rectangle, a percentage and a direction,
 * without touching a device context. Most functions unpack the rectangle into a Geo, work in 64
 * bits and pass their results through P or Box, which clamp them to 32 bits. The polygon functions
 * return a point list, and for several of them a direction they do not know gives an empty one,
 * which the drawing code takes as nothing to draw. The half box, arc and balloon return structures
 * whose points, clip half or corner boxes the drawing code combines in a fixed order.
 */
#include "graphics/ShapeOutlines.h"

namespace {

// Intermediate values are 64 bits wide, so that the products of a corrupt,
// huge rectangle cannot overflow; results are clamped back into 32 bits.
using Num = std::int64_t;

// The notation of the outlines: the rectangle's edges, the last column and
// row inside it, and the two pairs of sizes.
struct Geo {
  // For (0,0)-(100,50), R1 is 99 and B1 is 49, W is 100 and W1 is 99. Outlines built on R1 and B1
  // keep their strokes inside the rectangle, whose right and bottom edges are exclusive.
  explicit Geo(const CRect& rc)
      : L(rc.left), T(rc.top), R(rc.right), B(rc.bottom), R1(R - 1), B1(B - 1), W(R - L), H(B - T), W1(R1 - L),
        H1(B1 - T) {}
  // Members are initialised in this order, and R1, W1 and H1 are derived from earlier ones, so the
  // order must not change.
  Num L, T, R, B, R1, B1, W, H, W1, H1;
};

POINT P(Num x, Num y) { return MakePoint(ClampToInt32(x), ClampToInt32(y)); }
CRect Box(Num l, Num t, Num r, Num b) { return CRect(ClampToInt32(l), ClampToInt32(t), ClampToInt32(r), ClampToInt32(b)); }

}  // namespace

// Starts at the top and goes clockwise. Opposite corners share the same rounded half, so they stay
// in line when the size is odd.
CPointList DiamondOutline(const CRect& rc) {
  const Geo g(rc);
  const Num hw = g.W1 / 2, hh = g.H1 / 2;
  return {P(g.L + hw, g.T), P(g.R1, g.T + hh), P(g.L + hw, g.B1), P(g.L, g.T + hh)};
}

CPointList OctagonOutline(const CRect& rc, std::int32_t p) {
  const Geo g(rc);
  const Num c = p * g.H / 200;
  // The cut is derived from the height, so in a narrow shape it could exceed half the width. With
  // H = 100 and p = 50, c is 25; at W = 40, e is held to 20 and the upper corners nearly meet
  // instead of crossing.
  const Num e = g.W / 2 <= c ? g.W / 2 : c;
  return {P(g.L + e, g.T),  P(g.R1 - e, g.T),  P(g.R1, g.T + c), P(g.R1, g.B1 - c),
          P(g.R1 - e, g.B1), P(g.L + e, g.B1), P(g.L, g.B1 - c), P(g.L, g.T + c)};
}

CPointList CrossOutline(const CRect& rc, std::int32_t p) {
  const Geo g(rc);
  // The notches are square and sized by the shorter side: with W1 = 100, H1 = 60 and p = 50, c is
  // 60 * 50 / 200 = 15. At p = 100 the notches take up the whole shorter side and the arms shrink
  // to nothing.
  const Num c = (g.H1 < g.W1 ? g.H1 : g.W1) * p / 200;
  return {P(g.L + c, g.T),      P(g.R1 - c, g.T),      P(g.R1 - c, g.T + c), P(g.R1, g.T + c),
          P(g.R1, g.B1 - c),    P(g.R1 - c, g.B1 - c), P(g.R1 - c, g.B1),    P(g.L + c, g.B1),
          P(g.L + c, g.B1 - c), P(g.L, g.B1 - c),      P(g.L, g.T + c),      P(g.L + c, g.T + c)};
}

CPointList ParallelogramOutline(const CRect& rc, std::int32_t p, std::int32_t d) {
  const Geo g(rc);
  // Directions 0 and 1 shift the horizontal edges, the others the vertical ones. With W1 = 100, p
  // = 25 and d = 0, the top runs from L to R1 - 25 and the bottom from L + 25 to R1. This
  // condition and the switch must agree on which directions are horizontal; values outside 0-3
  // count as 3 in both.
  const Num s = (d == 0 || d == 1) ? g.W1 * p / 100 : g.H1 * p / 100;
  switch (d) {
    case 0: return {P(g.L, g.T), P(g.R1 - s, g.T), P(g.R1, g.B1), P(g.L + s, g.B1)};
    case 1: return {P(g.L + s, g.T), P(g.R1, g.T), P(g.R1 - s, g.B1), P(g.L, g.B1)};
    case 2: return {P(g.L, g.T), P(g.R1, g.T + s), P(g.R1, g.B1), P(g.L, g.B1 - s)};
    default: return {P(g.L, g.T + s), P(g.R1, g.T), P(g.R1, g.B1 - s), P(g.L, g.B1)};
  }
}

CPointList TrapezoidOutline(const CRect& rc, std::int32_t p, std::int32_t d) {
  const Geo g(rc);
  // The division by 200 spreads the percentage over both ends of the short side, so p = 100
  // reduces it to a point. The short side is at the bottom for 0, left for 1, top for 2 and right
  // for 3.
  const Num s = (d == 0 || d == 2) ? g.W1 * p / 200 : g.H1 * p / 200;
  switch (d) {
    case 0: return {P(g.L, g.T), P(g.R1, g.T), P(g.R1 - s, g.B1), P(g.L + s, g.B1)};
    case 1: return {P(g.L, g.T + s), P(g.R1, g.T), P(g.R1, g.B1), P(g.L, g.B1 - s)};
    case 2: return {P(g.L + s, g.T), P(g.R1 - s, g.T), P(g.R1, g.B1), P(g.L, g.B1)};
    case 3: return {P(g.L, g.T), P(g.R1, g.T + s), P(g.R1, g.B1 - s), P(g.L, g.B1)};
    default: return {};
  }
}

CPointList PentagonOutline(const CRect& rc, std::int32_t p, std::int32_t d) {
  const Geo g(rc);
  // s is the distance from the tip's edge to the shoulders: with d = 0, H1 = 100 and p = 30 they
  // lie 30 below the tip. The tip points up, right, down and left for 0 to 3.
  const Num s = (d == 0 || d == 2) ? p * g.H1 / 100 : p * g.W1 / 100;
  const Num mx = (g.L + g.R1) / 2, my = (g.T + g.B1) / 2;
  switch (d) {
    case 0: return {P(g.L, g.B1), P(g.L, g.T + s), P(mx, g.T), P(g.R1, g.T + s), P(g.R1, g.B1)};
    case 1: return {P(g.L, g.T), P(g.R1 - s, g.T), P(g.R1, my), P(g.R1 - s, g.B1), P(g.L, g.B1)};
    case 2: return {P(g.R1, g.T), P(g.R1, g.B1 - s), P(mx, g.B1), P(g.L, g.B1 - s), P(g.L, g.T)};
    case 3: return {P(g.R1, g.B1), P(g.L + s, g.B1), P(g.L, my), P(g.L + s, g.T), P(g.R1, g.T)};
    default: return {};
  }
}

CPointList HexagonOutline(const CRect& rc, std::int32_t p, std::int32_t d) {
  const Geo g(rc);
  const Num hw = g.W1 / 2, hh = g.H1 / 2;
  // Direction 0 has its points at the left and right; any other value puts them at the top and
  // bottom.
  if (d == 0) {
    const Num s = p * hw / 100;
    return {P(g.L, g.T + hh), P(g.L + s, g.T), P(g.R1 - s, g.T), P(g.R1, g.T + hh), P(g.R1 - s, g.B1),
            P(g.L + s, g.B1)};
  }
  // The percentage applies to half the height, so p = 100 brings the side corners together at
  // mid-height and the figure becomes a diamond, while p = 0 leaves a rectangle.
  const Num s = p * hh / 100;
  return {P(g.L + hw, g.T), P(g.R1, g.T + s), P(g.R1, g.B1 - s), P(g.L + hw, g.B1), P(g.L, g.B1 - s),
          P(g.L, g.T + s)};
}

CPointList IsoscelesOutline(const CRect& rc, std::int32_t p, std::int32_t d) {
  const Geo g(rc);
  // s slides the apex along the edge opposite the base, and p = 50 centres it. The base is at the
  // top, right, bottom and left for 0 to 3, and s is measured so that the figure turns rather than
  // mirrors: from the right for 0, from the left for 2.
  const Num s = (d == 0 || d == 2) ? p * g.W1 / 100 : p * g.H1 / 100;
  switch (d) {
    case 0: return {P(g.L, g.T), P(g.R1, g.T), P(g.R1 - s, g.B1)};
    case 1: return {P(g.R1, g.T), P(g.R1, g.B1), P(g.L, g.B1 - s)};
    case 2: return {P(g.R1, g.B1), P(g.L, g.B1), P(g.L + s, g.T)};
    case 3: return {P(g.L, g.B1), P(g.L, g.T), P(g.R1, g.T + s)};
    default: return {};
  }
}

CPointList RightTriangleOutline(const CRect& rc, std::int32_t d) {
  const Geo g(rc);
  // The first point is the right angle: top left, top right, bottom right and bottom left for 0 to
  // 3.
  switch (d) {
    case 0: return {P(g.L, g.T), P(g.R1, g.T), P(g.L, g.B1)};
    case 1: return {P(g.R1, g.T), P(g.R1, g.B1), P(g.L, g.T)};
    case 2: return {P(g.R1, g.B1), P(g.L, g.B1), P(g.R1, g.T)};
    case 3: return {P(g.L, g.B1), P(g.L, g.T), P(g.R1, g.B1)};
    default: return {};
  }
}

// The list starts at the tip and goes clockwise; the tip points up, right, down and left for 0 to
// 3. q is the shaft's inset on each side and h the length of the head. With d = 0, W = 80, H =
// 100, p = 40 and div = 8, the head is 40 long and the shaft begins 10 in from either side. These
// points use the full edges R and B, not R1 and B1.
CPointList ArrowOutline(const CRect& rc, std::int32_t p, std::int32_t d, std::int32_t div) {
  const Geo g(rc);
  const bool upDown = d == 0 || d == 2;
  const Num q = upDown ? g.W / div : g.H / div;
  const Num h = upDown ? p * g.H / 100 : p * g.W / 100;
  const Num mx = (g.L + g.R) / 2, my = (g.T + g.B) / 2;
  switch (d) {
    case 0:
      return {P(mx, g.T), P(g.R, g.T + h), P(g.R - q, g.T + h), P(g.R - q, g.B), P(g.L + q, g.B),
              P(g.L + q, g.T + h), P(g.L, g.T + h)};
    case 1:
      return {P(g.R, my), P(g.R - h, g.B), P(g.R - h, g.B - q), P(g.L, g.B - q), P(g.L, g.T + q),
              P(g.R - h, g.T + q), P(g.R - h, g.T)};
    case 2:
      return {P(mx, g.B), P(g.L, g.B - h), P(g.L + q, g.B - h), P(g.L + q, g.T), P(g.R - q, g.T),
              P(g.R - q, g.B - h), P(g.R, g.B - h)};
    case 3:
      return {P(g.L, my), P(g.L + h, g.T), P(g.L + h, g.T + q), P(g.R, g.T + q), P(g.R, g.B - q),
              P(g.L + h, g.B - q), P(g.L + h, g.B)};
    default: return {};
  }
}

CPointList Arrow3Outline(const CRect& rc, std::int32_t d) {
  const Geo g(rc);
  const Num mx = (g.L + g.R) / 2, my = (g.T + g.B) / 2;
  switch (d) {
    // The fourth point is a notch in the base, two thirds of the way from the tip: with T = 0 and
    // B = 90 it lies at (0 + 180) / 3 = 60. The other directions weight the base edge double in
    // the same way.
    case 0: return {P(g.L, g.B), P(mx, g.T), P(g.R, g.B), P(mx, (g.T + 2 * g.B) / 3)};
    case 1: return {P(g.L, g.T), P(g.R, my), P(g.L, g.B), P((g.R + 2 * g.L) / 3, my)};
    case 2: return {P(g.R, g.T), P(mx, g.B), P(g.L, g.T), P(mx, (g.B + 2 * g.T) / 3)};
    case 3: return {P(g.R, g.B), P(g.L, my), P(g.R, g.T), P((g.L + 2 * g.R) / 3, my)};
    default: return {};
  }
}

namespace {

// The star's point-up figure in 1/10000 of the rectangle: for each vertex
// the x term (side: -1 from the right, +1 from the left, 0 the middle) and
// the y term measured from the top (-1 means the bottom edge itself).
struct StarTerm {
  Num xSide;
  // Ignored when xSide is 0, as the vertex then lies on the middle line.
  Num xFrac;
  Num yFrac;  // -1: the bottom edge
};
// Starts at the tip and goes clockwise, alternating outer and inner corners. In a 100 by 100
// rectangle the second entry lies 38 in from the right edge and 38 below the top.
constexpr StarTerm kStar[10] = {{0, 0, 0},    {-1, 3816, 3802}, {-1, 0, 3802}, {-1, 3125, 6198}, {-1, 1941, -1},
                                {0, 0, 7656}, {1, 1941, -1},    {1, 3125, 6198}, {1, 0, 3802},  {1, 3816, 3802}};

}  // namespace

CPointList StarOutline(const CRect& rc, std::int32_t d) {
  const Geo g(rc);
  const Num mx = (g.L + g.R) / 2, my = (g.T + g.B) / 2;
  CPointList pts;
  if (d == 0 || d == 2) {
    // Point up (d 0) or its mirror top to bottom (d 2).
    for (const StarTerm& s : kStar) {
      Num x = mx;
      if (s.xSide < 0) x = g.R - s.xFrac * g.W / 10000;
      if (s.xSide > 0) x = g.L + s.xFrac * g.W / 10000;
      Num y;
      // A negative term picks the edge itself, so the feet land on it without rounding. Mirroring
      // touches y alone, which reverses the direction of travel but not the filled area.
      if (s.yFrac < 0)
        y = d == 0 ? g.B : g.T;
      else
        y = d == 0 ? g.T + s.yFrac * g.H / 10000 : g.B - s.yFrac * g.H / 10000;
      pts.push_back(P(x, y));
    }
    return pts;
  }
  if (d == 1 || d == 3) {
    // Point right (d 1) or its mirror left to right (d 3): the x terms run
    // from the right edge, the y terms are the point-up figure's x terms.
    const Num kx[10] = {0, 3802, 3802, 6198, -1, 7656, -1, 6198, 3802, 3802};
    // The pairs are side and fraction: -1 measures up from the bottom, 1 down from the top, 0
    // means the middle. For d = 1 in a 100 by 100 rectangle at the origin, entry 2 gives x = 100 -
    // 38 = 62 and y = 100.
    const Num ky[10][2] = {{0, 0},  {-1, 3816}, {-1, 0},  {-1, 3125}, {-1, 1941},
                                    {0, 0},  {1, 1941},  {1, 3125}, {1, 0},    {1, 3816}};
    for (int i = 0; i < 10; ++i) {
      Num x;
      if (i == 0)
        x = d == 1 ? g.R : g.L;
      else if (kx[i] < 0)
        x = d == 1 ? g.L : g.R;
      else
        x = d == 1 ? g.R - kx[i] * g.W / 10000 : g.L + kx[i] * g.W / 10000;
      Num y = my;
      if (ky[i][0] < 0) y = ky[i][1] == 0 ? g.B : g.B - ky[i][1] * g.H / 10000;
      if (ky[i][0] > 0) y = ky[i][1] == 0 ? g.T : g.T + ky[i][1] * g.H / 10000;
      pts.push_back(P(x, y));
    }
    return pts;
  }
  return pts;
}

namespace {

// The seal's first quarter, vertices 2 to 8, in 1/100000 of the rectangle
// from the left and the top.
constexpr Num kSeal[7][2] = {{13115, 42723}, {3672, 30845},  {18885, 29061}, {14689, 14554},
                                      {29180, 18779}, {30230, 3756},  {42689, 13146}};

}  // namespace

// Builds 32 vertices from seven table entries: one point at the middle of each side, and the
// entries reflected into the four quarters between them.
CPointList SealOutline(const CRect& rc) {
  const Geo g(rc);
  const Num mx = (g.L + g.R) / 2, my = (g.T + g.B) / 2;
  // The distance is from the nearer side, so the same value serves both halves: for W = 200, entry
  // 0 gives 13115 * 200 / 100000 = 26, used as L + 26 and R - 26.
  auto fx = [&](int i) { return kSeal[i][0] * g.W / 100000; };
  auto fy = [&](int i) { return kSeal[i][1] * g.H / 100000; };
  CPointList pts;
  pts.push_back(P(g.L, my));
  for (int i = 0; i < 7; ++i) pts.push_back(P(g.L + fx(i), g.T + fy(i)));
  pts.push_back(P(mx, g.T));
  // Every second quarter reads the table backwards. This keeps the walk clockwise from one side's
  // middle to the next; reading forwards would make the outline cross itself.
  for (int i = 6; i >= 0; --i) pts.push_back(P(g.R - fx(i), g.T + fy(i)));
  pts.push_back(P(g.R, my));
  for (int i = 0; i < 7; ++i) pts.push_back(P(g.R - fx(i), g.B - fy(i)));
  pts.push_back(P(mx, g.B));
  for (int i = 6; i >= 0; --i) pts.push_back(P(g.L + fx(i), g.B - fy(i)));
  return pts;
}

CPointList CubeOutline(const CRect& rc, std::int32_t p, std::int32_t right, std::int32_t up) {
  const Geo g(rc);
  // d is the height of the front face and e the depth. Both come from the height, and e is used
  // for x and y alike, so the receding edges run at 45 degrees. For H1 = 100 and p = 70 they are
  // 70 and 30.
  const Num d = g.H1 * p / 100;
  const Num e = g.H1 - d;
  const Num L = g.L, T = g.T, R1 = g.R1, B1 = g.B1;
  // The four cases are mirror images with one numbering, which CDrawCube::Draw depends on: 0 to 3
  // are the top or bottom face, 4 repeats 0, 8 repeats 2, and 3 is the inner corner joined to 6 by
  // a separate line.
  if (up && right)
    return {P(R1, T),  P(L + e, T),      P(L, B1 - d), P(R1 - e, B1 - d), P(R1, T),
            P(R1, T + d), P(R1 - e, B1), P(L, B1),     P(L, B1 - d)};
  if (up)
    return {P(L, T),     P(R1 - e, T),  P(R1, B1 - d), P(L + e, B1 - d), P(L, T),
            P(L, T + d), P(L + e, B1),  P(R1, B1),     P(R1, B1 - d)};
  if (right)
    return {P(L, T + d),      P(L + e, B1), P(R1, B1),    P(R1 - e, T + d), P(L, T + d),
            P(L, T),          P(R1 - e, T), P(R1, B1 - d), P(R1, B1)};
  return {P(R1, T + d), P(R1 - e, B1), P(L, B1),     P(L + e, T + d), P(R1, T + d),
          P(R1, T),     P(L + e, T),   P(L, B1 - d), P(L, B1)};
}

CHalfBoxParts HalfBoxParts(const CRect& rc, std::int32_t verticalSplit, std::int32_t half) {
  CHalfBoxParts parts;
  parts.half = rc;
  if (!verticalSplit) {
    // Widened before adding, since the sum of two 32-bit edges may not fit. For top 10 and bottom
    // 60 the dividing line is at 35.
    const Num my = (Num(rc.top) + rc.bottom) / 2;
    parts.lineFrom = P(rc.left, my);
    parts.lineTo = P(rc.right, my);
    // For a horizontal split, 0 selects the lower half; for a vertical split below, 0 selects the
    // left one.
    if (half == 0)
      parts.half.top = ClampToInt32(my);
    else
      parts.half.bottom = ClampToInt32(my);
  } else {
    const Num mx = (Num(rc.left) + rc.right) / 2;
    parts.lineFrom = P(mx, rc.top);
    parts.lineTo = P(mx, rc.bottom);
    if (half == 0)
      parts.half.right = ClampToInt32(mx);
    else
      parts.half.left = ClampToInt32(mx);
  }
  return parts;
}

CArcPoints ArcDirectionPoints(const CRect& rc, POINT ptStart, POINT ptEnd) {
  const Num W = Num(rc.right) - rc.left, H = Num(rc.bottom) - rc.top;
  CArcPoints pts;
  // The start is an offset from the bottom right corner and the end an offset from the top left,
  // both in percent of the size. With W = 200, a start x of -50 lies 100 left of the right edge,
  // and an end x of 50 lies 100 right of the left edge.
  pts.start = P(rc.right + ptStart.x * W / 100, rc.bottom + ptStart.y * H / 100);
  pts.end = P(rc.left + ptEnd.x * W / 100, rc.top + ptEnd.y * H / 100);
  return pts;
}

bool BalloonParts(const CRect& rc, std::int32_t side, std::int32_t end, std::int32_t q, CBalloonParts* out) {
  // Returns before writing to *out, so the caller must not use the parts after a false.
  if (side < 0 || side > 3) return false;
  const Geo g(rc);
  // The tail takes a sixth of the size on its side, and the body's corners are quarter ellipses
  // with radii w6 and h6.
  const Num w6 = g.W / 6, h6 = g.H / 6;
  const Num L = g.L, T = g.T, R1 = g.R1, B1 = g.B1;
  // Divided by 200, so q = 100 moves the tip to the middle of the side and smaller values keep it
  // nearer the chosen end: W1 = 119 and q = 50 give 29.
  const Num qx = g.W1 * q / 200, qy = g.H1 * q / 200;
  CBalloonParts& b = *out;
  b.corner.cx = ClampToInt32(2 * w6);
  b.corner.cy = ClampToInt32(2 * h6);
  POINT tip0{}, third0{}, tip1{}, third1{};
  switch (side) {
    case 0:
      // The extra pixel makes up for RoundRect leaving out its right and bottom edges. Path points
      // and arc boxes use R1 and B1 directly.
      b.body = Box(L, T, R1 + 1, B1 - h6 + 1);
      tip0 = P(R1 - qx, B1);
      third0 = P(R1 - w6 - w6 / 2, B1 - h6);
      tip1 = P(L + qx, B1);
      third1 = P(L + w6 + w6 / 2, B1 - h6);
      // All four sides follow one scheme: the path starts on the side away from the tail and runs
      // clockwise, 4 and 7 are the ends of the edge that carries the tail, and 5 and 6 are filled
      // in below.
      b.path[0] = P(L + w6, T);
      b.path[1] = P(R1 - w6, T);
      b.path[2] = P(R1, T + h6);
      b.path[3] = P(R1, B1 - 2 * h6);
      b.path[4] = P(R1 - w6, B1 - h6);
      b.path[7] = P(L + w6, B1 - h6);
      b.path[8] = P(L, B1 - 2 * h6);
      b.path[9] = P(L, T + h6);
      // Boxes 0 to 3 round the corners between points 1-2, 3-4, 7-8 and 9-0, the pairs
      // CDrawBalloon::Draw passes with them.
      b.box[0] = Box(R1 - 2 * w6, T, R1, T + 2 * h6);
      b.box[1] = Box(R1 - 2 * w6, T + 3 * h6, R1, B1 - h6);
      b.box[2] = Box(L, T + 3 * h6, L + 2 * w6, B1 - h6);
      b.box[3] = Box(L, T, L + 2 * w6, T + 2 * h6);
      break;
    case 1:
      b.body = Box(L + w6, T, R1 + 1, B1 + 1);
      tip0 = P(L, B1 - qy);
      third0 = P(L + w6, B1 - h6 - h6 / 2);
      tip1 = P(L, T + qy);
      third1 = P(L + w6, T + h6 + h6 / 2);
      b.path[0] = P(R1, T + h6);
      b.path[1] = P(R1, B1 - h6);
      b.path[2] = P(R1 - w6, B1);
      b.path[3] = P(L + 2 * w6, B1);
      b.path[4] = P(L + w6, B1 - h6);
      b.path[7] = P(L + w6, T + h6);
      b.path[8] = P(L + 2 * w6, T);
      b.path[9] = P(R1 - w6, T);
      b.box[0] = Box(R1 - 2 * w6, B1 - 2 * h6, R1, B1);
      b.box[1] = Box(L + w6, B1 - 2 * h6, L + 3 * w6, B1);
      b.box[2] = Box(L + w6, T, L + 3 * w6, T + 2 * h6);
      b.box[3] = Box(R1 - 2 * w6, T, R1, T + 2 * h6);
      break;
    case 2:
      b.body = Box(L, T + h6, R1 + 1, B1 + 1);
      tip0 = P(L + qx, T);
      third0 = P(L + w6 + w6 / 2, T + h6);
      tip1 = P(R1 - qx, T);
      third1 = P(R1 - w6 - w6 / 2, T + h6);
      b.path[0] = P(R1 - w6, B1);
      b.path[1] = P(L + w6, B1);
      b.path[2] = P(L, B1 - h6);
      b.path[3] = P(L, T + 2 * h6);
      b.path[4] = P(L + w6, T + h6);
      b.path[7] = P(R1 - w6, T + h6);
      b.path[8] = P(R1, T + 2 * h6);
      b.path[9] = P(R1, B1 - h6);
      b.box[0] = Box(L, B1 - 2 * h6, L + 2 * w6, B1);
      b.box[1] = Box(L, T + h6, L + 2 * w6, T + 3 * h6);
      b.box[2] = Box(R1 - 2 * w6, T + h6, R1, T + 3 * h6);
      b.box[3] = Box(R1 - 2 * w6, B1 - 2 * h6, R1, B1);
      break;
    default:
      b.body = Box(L, T, R1 - w6 + 1, B1 + 1);
      tip0 = P(R1, T + qy);
      third0 = P(R1 - w6, T + h6 + h6 / 2);
      tip1 = P(R1, B1 - qy);
      third1 = P(R1 - w6, B1 - h6 - h6 / 2);
      b.path[0] = P(L, B1 - h6);
      b.path[1] = P(L, T + h6);
      b.path[2] = P(L + w6, T);
      b.path[3] = P(R1 - 2 * w6, T);
      b.path[4] = P(R1 - w6, T + h6);
      b.path[7] = P(R1 - w6, B1 - h6);
      b.path[8] = P(R1 - 2 * w6, B1);
      b.path[9] = P(L + w6, B1);
      b.box[0] = Box(L, T, L + 2 * w6, T + 2 * h6);
      b.box[1] = Box(R1 - 3 * w6, T, R1 - w6, T + 2 * h6);
      b.box[2] = Box(R1 - 3 * w6, B1 - 2 * h6, R1 - w6, B1);
      b.box[3] = Box(L, B1 - 2 * h6, L + 2 * w6, B1);
      break;
  }
  // The tail's first point is E at end 0 and H at the other end; the path
  // walks E, F, G, H either way.
  if (end == 0) {
    b.tail[0] = b.path[4];
    b.tail[1] = tip0;
    b.tail[2] = third0;
    // Near point 4 the path visits the tip first and then returns to the body edge; near point 7
    // it follows the edge first and reaches the tip last. Swapping the two would make the outline
    // cross itself.
    b.path[5] = tip0;
    b.path[6] = third0;
  } else {
    b.tail[0] = b.path[7];
    b.tail[1] = tip1;
    b.tail[2] = third1;
    b.path[5] = third1;
    b.path[6] = tip1;
  }
  return true;
}
