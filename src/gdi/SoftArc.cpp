/*
 * Walks an ellipse column by column, the upper half first and then the lower, and hands each
 * unbroken run of points inside the sector to the DC. DrawArcPoints and DrawArcPointsF share
 * WalkArc and differ in its pie flag: a run becomes an open polyline, or a polygon closed through
 * the centre. The angles and truncated axes are derived once before the walk, and the points pass
 * through one shared buffer that is emptied after each run. Pen creation and the viewport setter
 * are independent of this.
 */
#include "gdi/SoftArc.h"

#include <cmath>
#include <cstdint>

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"

namespace {

// The constants of the arc arithmetic, as the drawing has always used them.
constexpr double kPi = 3.1415926535;
constexpr double kTwoPi = 6.283185307;
// Added before Trunc to round a non-negative value to the nearest integer, with an exact half
// going down: 2.5 becomes 2.9999999 and then 2.
constexpr double kRounding = 0.4999999;

struct Sector {
  int centreX;  // truncated centre and half axes
  int centreY;
  int halfA;
  int halfB;
  double r1;  // start and end angle, radians
  double r2;
  int startDx;  // x offsets of the start and end points on the ellipse
  int endDx;
};

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

int AddClamped(int a, int b) {
  const long long v = static_cast<long long>(a) + b;
  return static_cast<int>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

// Angle in degrees of the ray from the centre through (x, y), measured
// counter-clockwise with y upward, on the ellipse's own scale.
double RayAngle(double x, double y, double cx, double cy, double a, double b) {
  const double dx = x - cx;
  const double dy = y - cy;
  double angle = 0.0;
  if (std::trunc(dy) != 0.0) {
    // The factor a / b turns the ellipse into a circle. For the box 0, 0, 200, 100 and the point
    // (200, 0), dx is 100, dy is -50 and the ratio is -0.5 * 2 = -1, which gives 45 degrees.
    const double ratio = dx != 0.0 ? (dy / dx) * (a / b) : (dy > 0.0 ? HUGE_VAL : -HUGE_VAL);
    angle = -std::atan(ratio) * 180.0 / kPi;
  }
  if (dx < 0.0) angle += 180.0;
  if (angle < 0.0) angle += 360.0;
  while (std::trunc(angle) > 360.0) angle -= 360.0;
  return angle;
}

bool DeriveSector(const RECT* box, int xStart, int yStart, int xEnd, int yEnd, Sector* s) {
  const double l = box->left;
  const double t = box->top;
  const double r = box->right;
  const double b = box->bottom;
  const double cx = (l + r) / 2.0;
  const double cy = (t + b) / 2.0;
  const double a = std::fabs(l - r) / 2.0;
  const double bb = std::fabs(t - b) / 2.0;
  // WalkArc divides by halfA, so an axis that truncates to 0, such as the 0.5 of a box one pixel
  // wide, has to be refused here.
  if (std::trunc(a) == 0.0 || std::trunc(bb) == 0.0) return false;
  if (a > CArcPointBuffer::kMaxHalfAxis || bb > CArcPointBuffer::kMaxHalfAxis) return false;
  s->r1 = RayAngle(xStart, yStart, cx, cy, a, bb) * kPi / 180.0;
  s->r2 = RayAngle(xEnd, yEnd, cx, cy, a, bb) * kPi / 180.0;
  s->startDx = Trunc(std::cos(s->r1) * a + kRounding);
  s->endDx = Trunc(std::cos(s->r2) * a + kRounding);
  s->centreX = Trunc(cx);
  s->centreY = Trunc(cy);
  s->halfA = Trunc(a);
  s->halfB = Trunc(bb);
  return true;
}

// A start angle above the end angle means that the sector crosses angle 0: from 300 to 60 degrees,
// 350 and 10 are inside and 180 is not. Equal angles give the whole ellipse.
bool InSector(const Sector& s, double theta) {
  if (s.r1 < s.r2) return s.r1 <= theta && theta <= s.r2;
  if (s.r1 > s.r2) return theta >= s.r1 || theta <= s.r2;
  return true;
}

// Draws the collected run and empties it.
void FlushArcRun(CDC* dc, CArcPointBuffer& run, bool pie, const Sector& s) {
  const size_t n = run.Size();
  if (n == 0) return;
  if (!pie) {
    if (n > 1) dc->Polyline(run.Data(), static_cast<int>(n));
    run.Clear();
    return;
  }
  // Copied before the centre is appended, because Append changes what Back() answers and may move
  // the points.
  const POINT first = run[0];
  const POINT last = run.Back();
  const POINT centre{s.centreX, s.centreY};
  run.Append(centre);
  dc->Polygon(run.Data(), static_cast<int>(n + 1));
  // Each half of a pie is its own polygon: redraw the edge along the
  // horizontal axis so that the seam between the halves does not show.
  const int leftX = s.centreX - s.halfA;
  const int rightX = s.centreX + s.halfA;
  auto differs = [&](int x) { return x != s.centreX + s.startDx && x != s.centreX + s.endDx; };
  auto redraw = [&](POINT p) {
    const int oldRop = dc->SetROP2(R2_NOTXORPEN);
    dc->MoveTo(p);
    dc->LineTo(centre);
    dc->SetROP2(oldRop);
  };
  if (first.x == leftX && differs(first.x)) redraw(first);
  if (last.x == rightX && differs(last.x)) redraw(last);
  run.Clear();
}

BOOL WalkArc(CDC* dc, const RECT* box, int xStart, int yStart, int xEnd, int yEnd, bool pie) {
  if (!dc || !box) return FALSE;
  Sector s{};
  if (!DeriveSector(box, xStart, yStart, xEnd, yEnd, &s)) return FALSE;
  CArcPointBuffer& run = CArcPointBuffer::Shared();
  run.Clear();
  run.Reserve(s.halfA);
  for (int half = 0; half < 2; ++half) {
    for (int x = -s.halfA; x <= s.halfA; ++x) {
      double theta = std::acos(static_cast<double>(x) / s.halfA);
      // The mirrored angle runs from pi to two pi, so its sine is negative and the point falls
      // below the centre; both halves run from left to right.
      if (half == 1) theta = kTwoPi - theta;
      if (InSector(s, theta)) {
        run.Append(POINT{AddClamped(s.centreX, x), AddClamped(s.centreY, -Trunc(std::sin(theta) * s.halfB + kRounding))});
      } else {
        // A sector can leave and re-enter a half: from 150 to 30 degrees the upper half gives two
        // runs, which must not be joined across the gap.
        FlushArcRun(dc, run, pie, s);
      }
    }
    FlushArcRun(dc, run, pie, s);
  }
  return TRUE;
}

}  // namespace

void CArcPointBuffer::Reserve(int halfWidth) {
  const size_t need = 2 * static_cast<size_t>(halfWidth > 0 ? halfWidth : 0) + 2;
  if (m_points.capacity() < need) m_points.reserve(need);
}

CArcPointBuffer& CArcPointBuffer::Shared() {
  static CArcPointBuffer buffer;
  return buffer;
}

BOOL DrawArcPoints(CDC* dc, const RECT* box, int xStart, int yStart, int xEnd, int yEnd) {
  return WalkArc(dc, box, xStart, yStart, xEnd, yEnd, false);
}

BOOL DrawArcPointsF(CDC* dc, const RECT* box, int xStart, int yStart, int xEnd, int yEnd) {
  return WalkArc(dc, box, xStart, yStart, xEnd, yEnd, true);
}

BOOL CreatePenFromLogPen(CPen* pen, const LOGPEN* logPen) {
  if (!pen || !logPen) return FALSE;
  LOGPEN copy = *logPen;
  switch (copy.lopnStyle) {
    case PS_DOT:
    case PS_DASHDOT:
    case PS_DASHDOTDOT:
    case PS_INSIDEFRAME: copy.lopnStyle = PS_SOLID; break;
    default: break;
  }
  return pen->CreatePenIndirect(&copy) ? TRUE : FALSE;
}

// FALSE answers a null dc only; the outcome of SetViewportOrg is not looked at.
BOOL SetViewportOrgWrap(CDC* dc, int x, int y) {
  if (!dc) return FALSE;
  dc->SetViewportOrg(x, y);
  return TRUE;
}
