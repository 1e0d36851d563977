/*
 * Turns a rectangle and a few shape parameters into lists of rectangles, ellipses or polygons,
 * each tied to a step of a colour ramp. The geometry functions also hand back a ramp length,
 * except for the elbow strips, whose ramp runs over the arm's thickness. A caller builds a
 * CColorRamp from that length and paints the list from front to back, asking the ramp for the
 * colour of each step. Nothing here touches a device context or keeps state between calls.
 */
#include "graphics/ShadeGeometry.h"

#include "os/MulDiv.h"

namespace {

// Intermediate values are 64 bits wide, so that the products of a corrupt,
// huge rectangle cannot overflow; results are clamped back into 32 bits.
using Num = std::int64_t;

// A COLORREF holds red in the lowest byte, then green, then blue: 0x00804020 gives 32, 64 and 128
// for i = 0, 1 and 2.
Num Channel(COLORREF c, int i) { return static_cast<Num>((c >> (8 * i)) & 0xFF); }

std::int32_t N32(Num v) { return ClampToInt32(v); }
POINT P(Num x, Num y) { return MakePoint(N32(x), N32(y)); }
// A stored coordinate moved by `by`, clamped.
void Add(std::int32_t& v, Num by) { v = N32(v + by); }
CShadeRect Band(Num l, Num t, Num r, Num b, Num k) { return {CRect(N32(l), N32(t), N32(r), N32(b)), N32(k)}; }

// More steps than this only come from a corrupt rectangle or thickness (a
// window is 1024 pixels wide): such a shape draws nothing rather than walk
// and store millions of steps.
constexpr Num kMaxShadeSteps = 1 << 16;

// The strips across an elbow arm of thickness n: place(i) gives the strip's
// centre line and its two ends; the ramp index rises to the middle and falls.
template <class F>
std::vector<CShadeRect> ArmStrips(std::int32_t n, bool vertical, F place) {
  std::vector<CShadeRect> strips;
  // This return also keeps place() from running with a thickness of 0, by which it divides. A
  // negative n passes here but the loop then makes no strips.
  if (n == 0 || n > kMaxShadeSteps) return strips;
  Num k = 0;
  for (Num i = 0; i <= n; ++i) {
    Num c, e1, e2;
    place(i, &c, &e1, &e2);
    strips.push_back(vertical ? Band(c - 1, e1, c + 1, e2, k) : Band(e1, c - 1, e2, c + 1, k));
    // For n = 10, k climbs from 0 to 5 at i = 5 and is back at 0 at i = 10. For n = 5 it runs 0,
    // 1, 2, 1, 0, -1, so CColorRamp::At has to accept -1.
    k += i < n / 2 ? 1 : -1;
  }
  return strips;
}

}  // namespace

// Steps are kept in hundredths, and the factor 200 makes the ramp arrive at the centre colour at k
// = n / 2. A channel going from 0 to 255 over n = 20 gets step 2550, and k = 10 gives 2550 * 10 /
// 100 = 255. n is the divisor and must not be 0.
CColorRamp::CColorRamp(COLORREF edge, COLORREF centre, std::int32_t n) {
  for (int i = 0; i < 3; ++i) {
    m_edge[i] = Channel(edge, i);
    m_step[i] = MulDiv(Channel(centre, i) - m_edge[i], 200, n);
  }
}

COLORREF CColorRamp::At(std::int32_t k) const {
  COLORREF c = 0;
  for (int i = 0; i < 3; ++i) {
    Num v = m_edge[i] + Num{m_step[i]} * k / 100;
    // Steps outside 0..n/2 occur, and an overshooting channel would spill into its neighbour's
    // byte. With the step of 2550 above, k = 11 gives 280, held to 255.
    if (v > 255) v = 255;
    if (v < 0) v = 0;
    c |= static_cast<COLORREF>(v) << (8 * i);
  }
  return c;
}

std::vector<CShadeRect> PipeBands(const CRect& rc, std::int32_t orientation, std::int32_t* rampLength) {
  std::vector<CShadeRect> bands;
  Num L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  if (orientation == 0) {
    // The bands reach one pixel past both ends of the pipe. The ramp runs across the other axis,
    // so n is unaffected.
    B += 1;
    T -= 1;
    const Num n = R - L;
    *rampLength = N32(n);
    if (n / 2 > kMaxShadeSteps) return bands;
    // Both sides move in by one pixel per step: a width of 10 gives six bands, the last with no
    // width at the axis.
    for (Num k = 0; k <= n / 2; ++k) bands.push_back(Band(L + k, T, R - k, B, k));
  } else {
    R += 1;
    L -= 1;
    const Num n = B - T;
    *rampLength = N32(n);
    if (n / 2 > kMaxShadeSteps) return bands;
    for (Num k = 0; k <= n / 2; ++k) bands.push_back(Band(L, T + k, R, B - k, k));
  }
  return bands;
}

// Corner 0 puts the bend at the top left, 1 top right, 2 bottom right and 3 bottom left. x1 is the
// arm's straight end and x2 follows the diagonal of the bend, where the vertical arm's strips end
// too. With corner 0, h = 10 and v = 20, strip 5 ends at L - 1 + 5 * 20 / 10 = L + 9. x1 may be
// the larger of the two.
std::vector<CShadeRect> ElbowHorizontalStrips(const CRect& rc, std::int32_t corner, std::int32_t h, std::int32_t v) {
  const Num L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  return ArmStrips(h, false, [&](Num i, Num* y, Num* x1, Num* x2) {
    switch (corner) {
      case 0: *y = T + i; *x1 = R; *x2 = L - 1 + i * v / h; break;
      case 1: *y = T + i; *x1 = L; *x2 = R - i * v / h + 1; break;
      case 2: *y = B - h + i; *x1 = L; *x2 = R - v + 1 + i * v / h; break;
      default: *y = B - h + i; *x1 = R; *x2 = L + v - i * v / h - 1; break;
    }
  });
}

// The counterpart of the horizontal arm with the axes exchanged; both must use the same corner
// numbering and slope, or the arms would not meet along the diagonal.
std::vector<CShadeRect> ElbowVerticalStrips(const CRect& rc, std::int32_t corner, std::int32_t h, std::int32_t v) {
  const Num L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  return ArmStrips(v, true, [&](Num j, Num* x, Num* y1, Num* y2) {
    switch (corner) {
      case 0: *x = L + j; *y1 = B; *y2 = T - 1 + j * h / v; break;
      case 1: *x = R - v + j; *y1 = B; *y2 = T + h - j * h / v - 1; break;
      case 2: *x = R - v + j; *y1 = T; *y2 = B - h + 1 + j * h / v; break;
      default: *x = L + j; *y1 = T; *y2 = B - j * h / v + 1; break;
    }
  });
}

std::vector<CShadeRect> BallRings(const CRect& rc, std::int32_t* rampLength) {
  std::vector<CShadeRect> rings;
  const Num W = Num(rc.right) - rc.left, H = Num(rc.bottom) - rc.top;
  const Num a = W / 2, b = H / 2;
  CRect cur = rc;
  *rampLength = 0;
  if (a > kMaxShadeSteps || b > kMaxShadeSteps) return rings;
  // The longer axis moves one pixel per step and the shorter in proportion, so neither jumps by
  // more than a pixel. Testing a and b for 0 also protects the divisions below.
  if (H < W && a > 0) {
    *rampLength = N32(2 * a);
    for (Num i = 0; i <= a; ++i) {
      rings.push_back({cur, N32(i)});
      Add(cur.left, 1);
      Add(cur.right, -1);
      // Computed from rc rather than added up, so rounding does not accumulate. The value prepared
      // here serves ring i + 1, so the short axis trails by a step: with a = 10 and b = 5, ring 3
      // has top + 5 * 2 / 10 = top + 1.
      cur.top = N32(rc.top + b * i / a);
      cur.bottom = N32(rc.bottom - b * i / a);
    }
  } else if (b > 0) {
    *rampLength = N32(2 * b);
    for (Num j = 0; j <= b; ++j) {
      rings.push_back({cur, N32(j)});
      Add(cur.top, 1);
      Add(cur.bottom, -1);
      cur.left = N32(rc.left + a * j / b);
      cur.right = N32(rc.right - a * j / b);
    }
  }
  return rings;
}

std::vector<CRingStep> RingSteps(const CRect& rc, std::int32_t permille, std::int32_t* rampLength) {
  std::vector<CRingStep> steps;
  const Num L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  const Num W = R - L, H = B - T;
  Num dx = W * permille / 1000, dy = H * permille / 1000;
  // A thickness rounded down to 0 becomes 1, because dx and dy are divisors below and one of them
  // is the ramp length.
  if (dx == 0) dx = 1;
  if (dy == 0) dy = 1;
  *rampLength = 0;
  if (dx / 2 > kMaxShadeSteps || dy / 2 > kMaxShadeSteps) return steps;
  CRect outer(N32(L), N32(T), N32(R), N32(B)), inner(N32(L + dx), N32(T + dy), N32(R - dx), N32(B - dy));
  if (H < W) {
    *rampLength = N32(dx);
    // With W = 200, H = 100 and permille = 200, dx is 40 and there are 21 steps; at i = 20 both
    // left edges stand at L + 20.
    for (Num i = 0; i <= dx / 2; ++i) {
      steps.push_back({outer, inner, N32(i)});
      Add(outer.left, 1);
      Add(outer.right, -1);
      Add(inner.left, -1);
      Add(inner.right, 1);
      const Num e = dy * i / dx;
      outer.top = N32(T + e);
      inner.top = N32(T + dy - e);
      outer.bottom = N32(B - e);
      inner.bottom = N32(B - dy + e);
    }
  } else {
    *rampLength = N32(dy);
    for (Num j = 0; j <= dy / 2; ++j) {
      steps.push_back({outer, inner, N32(j)});
      Add(outer.top, 1);
      Add(outer.bottom, -1);
      Add(inner.top, -1);
      Add(inner.bottom, 1);
      const Num e = dx * j / dy;
      outer.left = N32(L + e);
      inner.left = N32(L + dx - e);
      outer.right = N32(R - e);
      inner.right = N32(R - dx + e);
    }
  }
  return steps;
}

std::vector<CPointList> Pentagon3DSteps(const CRect& rc, std::int32_t p, std::int32_t d, std::int32_t* rampLength) {
  std::vector<CPointList> steps;
  const Num L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  const Num W = R - L, H = B - T;
  CPointList pts;
  // The moves of P0, P1 (first) and P3, P4 (second) along x or y.
  bool alongX = true;
  // P2 is the tip and stays put, while the two points on either side of it close in on the axis.
  // Directions 2 and 3 list the points from the opposite side, hence the reversed sign.
  Num first = 1;
  switch (d) {
    case 0:
      pts = {P(L, B - 1), P(L, T + p * H / 100), P((L + R) / 2, T), P(R, T + p * H / 100), P(R, B)};
      break;
    case 1:
      pts = {P(L + 1, T), P(R - p * W / 100, T), P(R, (T + B) / 2), P(R - p * W / 100, B), P(L, B)};
      alongX = false;
      break;
    case 2:
      pts = {P(R, T + 1), P(R, B - p * H / 100), P((L + R) / 2, B), P(L, B - p * H / 100), P(L, T)};
      first = -1;
      break;
    case 3:
      pts = {P(R - 1, B), P(L + p * W / 100, B), P(L, (T + B) / 2), P(L + p * W / 100, T), P(R, T)};
      alongX = false;
      first = -1;
      break;
    default:
      *rampLength = 0;
      return steps;
  }
  const Num n = (d == 0 || d == 2) ? W : H;
  *rampLength = N32(n);
  if (n / 2 + 1 > kMaxShadeSteps) return steps;
  // Runs one step past the middle: for n = 100 there are 52 polygons, and in the last the sides
  // have crossed by a pixel.
  for (Num i = 0; i <= n / 2 + 1; ++i) {
    steps.push_back(pts);
    auto move = [alongX](POINT& pt, Num by) { Add(alongX ? pt.x : pt.y, by); };
    move(pts[0], first);
    move(pts[1], first);
    move(pts[3], -first);
    move(pts[4], -first);
  }
  return steps;
}
