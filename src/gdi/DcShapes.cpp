// Lines, polylines, polygons and the box and arc shapes of CDC.
//
// Every shape is turned into row spans: the outline (pen pixels and, for
// styled pens in opaque mode, the gaps in the background colour) and the
// interior (brush). The interior is painted without the outline's pixels, so
// each pixel of a shape is painted once and XOR-style raster operations give
// the same picture as copying would on a blank background.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gdi/Dc.h"
#include "gdi/DcInternal.h"
#include "gdi/Surface.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Wider pens are drawn this wide: enough for any picture, small enough to
// keep the arithmetic in range whatever a stored pen says.
constexpr int kMaxPenWidth = 1 << 16;
// Boxes larger than this are outlined through a sampled curve instead of
// their pixel boundary, so that work stays bounded.
constexpr int kMaxTracedExtent = 1 << 15;

constexpr int kPatternLength = 24;

struct PatternTables {
  bool dash[kPatternLength];
  bool dot[kPatternLength];
  bool dashDot[kPatternLength];
  bool dashDotDot[kPatternLength];

  static void Fill(bool* out, std::initializer_list<int> runs) {
    int i = 0;
    bool on = true;
    for (int run : runs) {
      for (int k = 0; k < run; ++k) out[i++] = on;
      on = !on;
    }
  }
  PatternTables() {
    Fill(dash, {18, 6});
    Fill(dot, {3, 3, 3, 3, 3, 3, 3, 3});
    Fill(dashDot, {9, 6, 3, 6});
    Fill(dashDotDot, {9, 3, 3, 3, 3, 3});
  }
};

const PatternTables& Patterns() {
  static const PatternTables tables;
  return tables;
}

int FloorDiv2(int a, int b) {
  // (a + b) / 2 rounded down, without overflow for clamped coordinates.
  const long long s = static_cast<long long>(a) + b;
  return static_cast<int>(s >= 0 ? s / 2 : -((-s + 1) / 2));
}

// The style position after a cosmetic line from a to b: the dash pattern
// goes on where the line ended.
std::int64_t NextStyleBase(std::int64_t base, POINT a, POINT b) {
  const std::int64_t dx = std::llabs(static_cast<long long>(b.x) - a.x);
  const std::int64_t dy = std::llabs(static_cast<long long>(b.y) - a.y);
  return (base + std::max(dx, dy)) % (kPatternLength * 1024);
}

// True when no pixel of the line from a to b can lie in the window: both
// ends are beyond one of its edges (the line stays between its ends).
bool OutsideWindow(POINT a, POINT b, const RECT& w) {
  return (a.x < w.left && b.x < w.left) || (a.x >= w.right && b.x >= w.right) || (a.y < w.top && b.y < w.top) ||
         (a.y >= w.bottom && b.y >= w.bottom);
}

// Walks the cosmetic lines of an open path (each without its end point) and
// applies `paint` to every pixel of them that lies in the window, in the
// order of the walk.
template <class Paint>
void WalkThinPath(const POINT* points, int count, const RECT& w, std::uint32_t* pixels, std::size_t pitch,
                  Paint&& paint) {
  for (int i = 0; i + 1 < count; ++i) {
    const POINT a = points[i];
    const POINT b = points[i + 1];
    if (OutsideWindow(a, b, w)) continue;
    raster::WalkLine(a.x, a.y, b.x, b.y, false, w, [&](int x, int y, std::int64_t) {
      if (x < w.left || x >= w.right || y < w.top || y >= w.bottom) return;
      std::uint32_t& pixel = pixels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)];
      pixel = paint(pixel);
    });
  }
}

double NormalizeAngle(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  if (a >= kTwoPi) a -= kTwoPi;
  return a;
}

}  // namespace

using Span = raster::Span;

bool CDC::PenVisible() const { return m_state.penLog.lopnStyle != PS_NULL; }

bool CDC::PenIsWide() const { return m_state.penLog.lopnWidth.x > 1; }

const bool* CDC::PenPattern(int* length) const {
  *length = kPatternLength;
  if (PenIsWide()) return nullptr;
  switch (m_state.penLog.lopnStyle) {
    case PS_DASH: return Patterns().dash;
    case PS_DOT: return Patterns().dot;
    case PS_DASHDOT: return Patterns().dashDot;
    case PS_DASHDOTDOT: return Patterns().dashDotDot;
    default: return nullptr;
  }
}

// ---- outline collection ----

void CDC::CollectCosmeticLine(POINT a, POINT b, bool includeLast, std::int64_t* styleBase) {
  Scratch& sc = *m_scratch;
  int patternLength = 0;
  const bool* pattern = PenPattern(&patternLength);
  const bool gaps = pattern && m_state.bkMode == OPAQUE;
  const std::int64_t base = *styleBase;
  struct Run {
    bool have = false;
    bool on = true;
    int y = 0;
    int x0 = 0;
    int x1 = 0;
  } run;
  auto flush = [&]() {
    if (run.have) (run.on ? sc.on : sc.gap).push_back(Span{run.y, run.x0, run.x1});
    run.have = false;
  };
  raster::WalkLine(a.x, a.y, b.x, b.y, includeLast, ClipWindow(), [&](int x, int y, std::int64_t step) {
    const bool on = !pattern || pattern[(base + step) % patternLength];
    if (!on && !gaps) {
      flush();
      return;
    }
    if (run.have && run.y == y && run.on == on) {
      if (x == run.x1) {
        ++run.x1;
        return;
      }
      if (x == run.x0 - 1) {
        --run.x0;
        return;
      }
    }
    flush();
    run.have = true;
    run.on = on;
    run.y = y;
    run.x0 = x;
    run.x1 = x + 1;
  });
  flush();
  *styleBase = NextStyleBase(base, a, b);
}

bool CDC::PaintThinSolidPath(const POINT* points, int count) {
  int patternLength = 0;
  if (PenIsWide() || PenPattern(&patternLength) != nullptr) return false;
  CSurface* s = GetSurface();
  if (!s) return false;
  const CBandedRegion& clip = EffectiveClip();
  if (clip.Rects().size() > 1) return false;
  if (clip.Rects().empty()) return true;
  // The pixels of a pen line are painted once each per line, in the order of
  // the walk, as the row spans of the general path paint them; with one clip
  // rectangle the test of a pixel is the window itself.
  const RECT w = m_effBounds;
  const Ink ink = PenInk();
  std::uint32_t* pixels = s->Row(0);
  const std::size_t pitch = static_cast<std::size_t>(s->Width());
  if (ink.rop == R2_COPYPEN) {
    const std::uint32_t color = ink.color;
    WalkThinPath(points, count, w, pixels, pitch, [color](std::uint32_t) { return color; });
  } else {
    WalkThinPath(points, count, w, pixels, pitch,
                 [&ink](std::uint32_t d) { return dcdetail::Rop2(ink.rop, ink.color, d); });
  }
  return true;
}

void CDC::CollectWideLine(POINT a, POINT b) {
  const int width = std::min(static_cast<int>(m_state.penLog.lopnWidth.x), kMaxPenWidth);
  raster::CapsuleSpans(a.x, a.y, b.x, b.y, width / 2.0, ClipWindow(), m_scratch->on);
}

void CDC::CollectPath(const POINT* points, int count, bool closed) {
  if (count <= 0) return;
  if (PenIsWide()) {
    if (count == 1) CollectWideLine(points[0], points[0]);
    for (int i = 0; i + 1 < count; ++i) CollectWideLine(points[i], points[i + 1]);
    if (closed && count > 2) CollectWideLine(points[count - 1], points[0]);
    return;
  }
  std::int64_t base = 0;
  for (int i = 0; i + 1 < count; ++i) CollectCosmeticLine(points[i], points[i + 1], false, &base);
  if (closed && count > 1) CollectCosmeticLine(points[count - 1], points[0], false, &base);
}

void CDC::PaintOutlineOnly(bool normalize) {
  Scratch& sc = *m_scratch;
  if (normalize) raster::NormalizeSpans(sc.on, sc.sorted, sc.rowStarts);
  PaintSpans(sc.on, PenInk());
  PaintSpans(sc.gap, GapInk());
  sc.on.clear();
  sc.gap.clear();
}

void CDC::PaintComposite(bool fillWithBrush) {
  Scratch& sc = *m_scratch;
  raster::NormalizeSpans(sc.on, sc.sorted, sc.rowStarts);
  raster::NormalizeSpans(sc.gap, sc.sorted, sc.rowStarts);
  if (!sc.gap.empty() && !sc.on.empty()) {
    // Where the outline meets itself a pixel may be both dash and gap: the
    // dash wins, so that the pixel is painted once.
    sc.tmp.clear();
    raster::SubtractSpans(sc.gap, sc.on, sc.tmp);
    sc.gap.swap(sc.tmp);
  }
  if (fillWithBrush && !sc.fill.empty()) {
    sc.tmp.clear();
    raster::SubtractSpans(sc.fill, sc.on, sc.tmp);
    if (sc.gap.empty()) {
      sc.fill.swap(sc.tmp);
    } else {
      sc.fill.clear();
      raster::SubtractSpans(sc.tmp, sc.gap, sc.fill);
    }
    PaintSpans(sc.fill, BrushInk(m_state.brushLog, m_state.rop2));
  }
  PaintSpans(sc.on, PenInk());
  PaintSpans(sc.gap, GapInk());
  sc.fill.clear();
  sc.on.clear();
  sc.gap.clear();
  sc.tmp.clear();
}

// ---- lines ----

POINT CDC::MoveTo(int x, int y) {
  const POINT old = m_state.curPos;
  m_state.curPos = POINT{x, y};
  m_styleBase = 0;
  return old;
}

bool CDC::LineTo(int x, int y) {
  const POINT a = ToDevice(m_state.curPos.x, m_state.curPos.y);
  const POINT b = ToDevice(x, y);
  if (PenVisible()) {
    if (PenIsWide()) {
      CollectWideLine(a, b);
      PaintOutlineOnly(true);
    } else {
      const POINT ends[2] = {a, b};
      if (PaintThinSolidPath(ends, 2)) {
        m_styleBase = NextStyleBase(m_styleBase, a, b);
      } else {
        CollectCosmeticLine(a, b, false, &m_styleBase);
        PaintOutlineOnly(false);
      }
    }
  }
  m_state.curPos = POINT{x, y};
  return true;
}

bool CDC::Polyline(const POINT* points, int count) {
  if (!points || count < 2) return false;
  if (!PenVisible()) return true;
  Scratch& sc = *m_scratch;
  sc.points.clear();
  for (int i = 0; i < count; ++i) sc.points.push_back(ToDevice(points[i].x, points[i].y));
  if (PaintThinSolidPath(sc.points.data(), count)) return true;
  CollectPath(sc.points.data(), count, false);
  PaintOutlineOnly(PenIsWide());
  return true;
}

// ---- polygons ----

bool CDC::Polygon(const POINT* points, int count) { return PolyPolygon(points, &count, 1); }

bool CDC::PolyPolygon(const POINT* points, const int* counts, int polygons) {
  if (!points || !counts || polygons <= 0) return false;
  Scratch& sc = *m_scratch;
  sc.points.clear();
  sc.counts.clear();
  for (int p = 0; p < polygons; ++p) {
    if (counts[p] < 2) return false;
    sc.counts.push_back(counts[p]);
  }
  const POINT* src = points;
  for (int p = 0; p < polygons; ++p) {
    for (int i = 0; i < counts[p]; ++i, ++src) sc.points.push_back(ToDevice(src->x, src->y));
  }
  const bool brush = m_state.brushLog.lbStyle != BS_NULL;
  if (brush) {
    sc.scanner.Fill(sc.points.data(), sc.counts.data(), polygons, m_state.polyFillMode, ClipWindow(), sc.fill);
  }
  if (PenVisible()) {
    const POINT* base = sc.points.data();
    for (int p = 0; p < polygons; ++p) {
      CollectPath(base, sc.counts[static_cast<size_t>(p)], true);
      base += sc.counts[static_cast<size_t>(p)];
    }
  }
  PaintComposite(brush);
  return true;
}

// ---- rectangles, rounded rectangles and ellipses ----

namespace {

enum BoxKind { kRectKind = 0, kRoundKind = 1, kEllipseKind = 2 };

// Corner half axes of a box of the shape; grow widens the path's corners
// (positive for the outer edge of a wide pen, negative for its inner edge).
struct Corners {
  int kind;
  double pathRx;
  double pathRy;

  void Get(int x0, int y0, int x1, int y1, double grow, double* rx, double* ry) const {
    *rx = 0.0;
    *ry = 0.0;
    if (kind == kEllipseKind) {
      *rx = (x1 - x0) / 2.0;
      *ry = (y1 - y0) / 2.0;
    } else if (kind == kRoundKind && pathRx > 0.0 && pathRy > 0.0) {
      *rx = std::min(std::max(pathRx + grow, 0.0), (x1 - x0) / 2.0);
      *ry = std::min(std::max(pathRy + grow, 0.0), (y1 - y0) / 2.0);
      if (*rx <= 0.0 || *ry <= 0.0) {
        *rx = 0.0;
        *ry = 0.0;
      }
    }
  }
};

// Walks rows yFirst..yLast of the closed box x0..x1 by y0..y1 with corner
// half axes rx, ry, calling visit(y, l, r, il, ir) for each row the shape
// reaches: l..r is the row's extent and il..ir its interior (empty when
// il > ir), the pixels whose rows above and below reach past them too; the
// rest of l..r is the outline. The extents of the rows and the rows next to
// them are worked out once, into `extents`.
template <class Visit>
void WalkBoxRows(int x0, int y0, int x1, int y1, double rx, double ry, int yFirst, int yLast,
                 std::vector<raster::RowExtent>& extents, Visit&& visit) {
  if (yFirst > yLast) return;
  const int first = yFirst > y0 ? yFirst - 1 : yFirst;
  const int last = yLast < y1 ? yLast + 1 : yLast;
  raster::RoundedBox(x0, y0, x1, y1, rx, ry).Rows(first, last, extents);
  const raster::RowExtent none;
  const auto extentOf = [&](int y) -> const raster::RowExtent& {
    return y < first || y > last ? none : extents[static_cast<size_t>(y - first)];
  };
  for (int y = yFirst; y <= yLast; ++y) {
    const raster::RowExtent& cur = extentOf(y);
    if (cur.l > cur.r) continue;
    const raster::RowExtent& up = extentOf(y - 1);
    const raster::RowExtent& down = extentOf(y + 1);
    int il = cur.l + 1;
    int ir = cur.r - 1;
    if (up.l <= up.r && down.l <= down.r) {
      il = std::max(il, std::max(up.l, down.l));
      ir = std::min(ir, std::min(up.r, down.r));
    } else {
      ir = il - 1;
    }
    visit(y, cur.l, cur.r, il, ir);
  }
}

// Calls visit(x, y) for each outline pixel of the closed box, row by row.
template <class Visit>
void WalkBoxOutline(int x0, int y0, int x1, int y1, double rx, double ry, std::vector<raster::RowExtent>& extents,
                    Visit&& visit) {
  WalkBoxRows(x0, y0, x1, y1, rx, ry, y0, y1, extents, [&](int y, int l, int r, int il, int ir) {
    for (int x = l; x <= r; ++x) {
      if (il <= ir && x == il) {
        x = ir;
        continue;
      }
      visit(x, y);
    }
  });
}

}  // namespace

bool CDC::Rectangle(int left, int top, int right, int bottom) {
  DrawBoxShape(left, top, right, bottom, kRectKind, 0, 0);
  return true;
}

bool CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  DrawBoxShape(left, top, right, bottom, kRoundKind, width, height);
  return true;
}

bool CDC::Ellipse(int left, int top, int right, int bottom) {
  DrawBoxShape(left, top, right, bottom, kEllipseKind, 0, 0);
  return true;
}

void CDC::DrawBoxShape(int left, int top, int right, int bottom, int kind, int cornerW, int cornerH) {
  Scratch& sc = *m_scratch;
  RECT d = ToDeviceRect(left, top, right, bottom);
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  const RECT win = ClipWindow();
  const bool brush = m_state.brushLog.lbStyle != BS_NULL;

  Corners corners{kind, 0.0, 0.0};
  if (kind == kRoundKind) {
    // The corner's size, whatever its sign (in 64 bits: INT_MIN has no
    // positive int), held to the box.
    const int cw = static_cast<int>(std::min<long long>(std::llabs(cornerW), d.right - d.left));
    const int ch = static_cast<int>(std::min<long long>(std::llabs(cornerH), d.bottom - d.top));
    corners.pathRx = cw > 1 ? (cw - 1) / 2.0 : 0.0;
    corners.pathRy = ch > 1 ? (ch - 1) / 2.0 : 0.0;
  }
  double rx = 0.0;
  double ry = 0.0;

  if (!PenVisible()) {
    // Without a pen the fill leaves out the right and bottom edge.
    if (!brush) return;
    const int x1 = d.right - 2;
    const int y1 = d.bottom - 2;
    if (x1 < d.left || y1 < d.top) return;
    corners.Get(d.left, d.top, x1, y1, 0.0, &rx, &ry);
    CSurface* target = GetSurface();
    if (!target) return;
    const CBandedRegion& clip = EffectiveClip();
    const Ink fill = BrushInk(m_state.brushLog, m_state.rop2);
    const int yFirst = std::max(static_cast<int>(d.top), static_cast<int>(win.top));
    const int yLast = std::min(y1, static_cast<int>(win.bottom) - 1);
    raster::RoundedBox(d.left, d.top, x1, y1, rx, ry).Rows(yFirst, yLast, sc.extents);
    for (int y = yFirst; y <= yLast; ++y) {
      const raster::RowExtent& e = sc.extents[static_cast<size_t>(y - yFirst)];
      if (e.l <= e.r) PaintSpanIn(*target, clip, y, e.l, e.r + 1, fill);
    }
    return;
  }

  const int x0 = d.left;
  const int y0 = d.top;
  const int x1 = d.right - 1;
  const int y1 = d.bottom - 1;
  if (x1 < x0 || y1 < y0) return;

  if (PenIsWide()) {
    const int w = std::min(static_cast<int>(m_state.penLog.lopnWidth.x), kMaxPenWidth);
    const bool inside = m_state.penLog.lopnStyle == PS_INSIDEFRAME;
    const int ox0 = inside ? x0 : x0 - w / 2;
    const int oy0 = inside ? y0 : y0 - w / 2;
    const int ox1 = inside ? x1 : x1 + (w - 1) / 2;
    const int oy1 = inside ? y1 : y1 + (w - 1) / 2;
    const double grow = inside ? 0.0 : (w - 1) / 2.0;
    const int ix0 = ox0 + w;
    const int iy0 = oy0 + w;
    const int ix1 = ox1 - w;
    const int iy1 = oy1 - w;
    double orx = 0.0;
    double ory = 0.0;
    double irx = 0.0;
    double iry = 0.0;
    corners.Get(ox0, oy0, ox1, oy1, grow, &orx, &ory);
    if (ix0 <= ix1 && iy0 <= iy1) corners.Get(ix0, iy0, ix1, iy1, grow - w, &irx, &iry);
    // The ring and the inside of each row are disjoint: painted as found.
    CSurface* target = GetSurface();
    if (!target) return;
    const CBandedRegion& clip = EffectiveClip();
    const Ink penInk = PenInk();
    const Ink fill = BrushInk(m_state.brushLog, m_state.rop2);
    const int yFirst = std::max(oy0, static_cast<int>(win.top));
    const int yLast = std::min(oy1, static_cast<int>(win.bottom) - 1);
    raster::RoundedBox(ox0, oy0, ox1, oy1, orx, ory).Rows(yFirst, yLast, sc.extents);
    if (ix0 <= ix1 && iy0 <= iy1) {
      raster::RoundedBox(ix0, iy0, ix1, iy1, irx, iry).Rows(yFirst, yLast, sc.innerExtents);
    } else {
      sc.innerExtents.assign(sc.extents.size(), raster::RowExtent{});
    }
    for (int y = yFirst; y <= yLast; ++y) {
      const raster::RowExtent& o = sc.extents[static_cast<size_t>(y - yFirst)];
      const raster::RowExtent& i = sc.innerExtents[static_cast<size_t>(y - yFirst)];
      if (o.l > o.r) continue;
      if (i.l > i.r || (o.l <= i.l && i.r <= o.r)) {
        PaintEdgedRowIn(*target, clip, y, o.l, o.r, i.l, i.r, penInk, fill);
        continue;
      }
      // An inside reaching past the ring's row is filled as it is.
      PaintSpanIn(*target, clip, y, i.l, i.r + 1, fill);
      if (o.l < i.l) PaintSpanIn(*target, clip, y, o.l, i.l, penInk);
      if (i.r < o.r) PaintSpanIn(*target, clip, y, i.r + 1, o.r + 1, penInk);
    }
    return;
  }

  corners.Get(x0, y0, x1, y1, 0.0, &rx, &ry);
  int patternLength = 0;
  const bool* pattern = PenPattern(&patternLength);
  const bool traceable = (x1 - x0) <= kMaxTracedExtent && (y1 - y0) <= kMaxTracedExtent;

  if (pattern && kind == kRectKind && traceable) {
    // Styled rectangle outline: the four sides clockwise from the top left.
    POINT path[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (x1 == x0 || y1 == y0) {
      std::int64_t base = 0;
      CollectCosmeticLine(path[0], path[2], true, &base);
    } else {
      CollectPath(path, 4, true);
    }
    if (brush) raster::RoundedBoxSpans(x0, y0, x1, y1, 0.0, 0.0, win, sc.fill);
    PaintComposite(brush);
    return;
  }

  if (pattern && traceable) {
    // Styled curve: the boundary pixels in order round the centre (counter-
    // clockwise from the right), the pattern advancing one step per pixel.
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    sc.chain.clear();
    WalkBoxOutline(x0, y0, x1, y1, rx, ry, sc.extents, [&](int x, int y) {
      sc.chain.push_back(Scratch::Pixel{NormalizeAngle(std::atan2(-(y - cy), x - cx)), x, y});
    });
    std::sort(sc.chain.begin(), sc.chain.end(), [](const Scratch::Pixel& a, const Scratch::Pixel& b) {
      if (a.key != b.key) return a.key < b.key;
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const bool gaps = m_state.bkMode == OPAQUE;
    for (size_t i = 0; i < sc.chain.size(); ++i) {
      const Scratch::Pixel& p = sc.chain[i];
      if (pattern[i % static_cast<size_t>(patternLength)]) {
        sc.on.push_back(Span{p.y, p.x, p.x + 1});
      } else if (gaps) {
        sc.gap.push_back(Span{p.y, p.x, p.x + 1});
      }
    }
    if (brush) raster::RoundedBoxSpans(x0, y0, x1, y1, rx, ry, win, sc.fill);
    PaintComposite(brush);
    return;
  }

  // Solid one-pixel outline: the pixels of the closed shape with a
  // neighbour outside it; the rest is the interior. Outline and interior of
  // a row are disjoint, so they are painted as found; each row's extent is
  // worked out once and kept for the rows next to it.
  CSurface* target = GetSurface();
  if (!target) return;
  const CBandedRegion& clip = EffectiveClip();
  const Ink penInk = PenInk();
  const Ink fill = BrushInk(m_state.brushLog, m_state.rop2);
  const int yFirst = std::max(y0, static_cast<int>(win.top));
  const int yLast = std::min(y1, static_cast<int>(win.bottom) - 1);
  if (clip.Rects().size() == 1 && penInk.rop == R2_COPYPEN && fill.rop == R2_COPYPEN && !fill.hatch) {
    // One clip rectangle, the window, and solid colours copied: each row is
    // cut to the window and stored straight.
    std::uint32_t* const pixels = target->Row(0);
    const std::size_t pitch = static_cast<std::size_t>(target->Width());
    const int a = win.left;
    const int b = win.right;
    WalkBoxRows(x0, y0, x1, y1, rx, ry, yFirst, yLast, sc.extents, [&](int y, int l, int r, int il, int ir) {
      dcdetail::StoreEdgedRow(pixels + static_cast<std::size_t>(y) * pitch, l, r, il, ir, a, b, penInk.color,
                              fill.color, !fill.none);
    });
    return;
  }
  WalkBoxRows(x0, y0, x1, y1, rx, ry, yFirst, yLast, sc.extents, [&](int y, int l, int r, int il, int ir) {
    PaintEdgedRowIn(*target, clip, y, l, r, il, ir, penInk, fill);
  });
}

// ---- arcs, pies and chords ----

namespace {
enum ArcKind { kArcKind = 0, kPieKind = 1, kChordKind = 2 };
}

bool CDC::Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
  DrawArcShape(left, top, right, bottom, x3, y3, x4, y4, kArcKind);
  return true;
}

bool CDC::Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
  DrawArcShape(left, top, right, bottom, x3, y3, x4, y4, kPieKind);
  return true;
}

bool CDC::Chord(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
  DrawArcShape(left, top, right, bottom, x3, y3, x4, y4, kChordKind);
  return true;
}

void CDC::BuildEllipseChain(int x0, int y0, int x1, int y1, double startAngle, double span) {
  Scratch& sc = *m_scratch;
  sc.chain.clear();
  const double cx = (x0 + x1) / 2.0;
  const double cy = (y0 + y1) / 2.0;
  const double rx = (x1 - x0) / 2.0;
  const double ry = (y1 - y0) / 2.0;
  auto add = [&](int x, int y) {
    const double key = NormalizeAngle(std::atan2(-(y - cy), x - cx) - startAngle);
    if (key <= span + 1e-12) sc.chain.push_back(Scratch::Pixel{key, x, y});
  };
  if (x1 - x0 > kMaxTracedExtent || y1 - y0 > kMaxTracedExtent) {
    // Sampled curve for boxes far larger than any picture.
    constexpr int kSamples = 8192;
    for (int i = 0; i < kSamples; ++i) {
      const double phi = startAngle + span * i / (kSamples - 1);
      const double t = std::atan2(rx * std::sin(phi), ry * std::cos(phi));
      const int x = static_cast<int>(std::lround(cx + rx * std::cos(t)));
      const int y = static_cast<int>(std::lround(cy - ry * std::sin(t)));
      sc.chain.push_back(Scratch::Pixel{span * i / (kSamples - 1), x, y});
    }
    return;
  }
  WalkBoxOutline(x0, y0, x1, y1, rx, ry, sc.extents, add);
  std::sort(sc.chain.begin(), sc.chain.end(), [](const Scratch::Pixel& a, const Scratch::Pixel& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
}

void CDC::DrawArcShape(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4, int kind) {
  Scratch& sc = *m_scratch;
  const bool pen = PenVisible();
  const bool brush = kind != kArcKind && m_state.brushLog.lbStyle != BS_NULL;
  if (!pen && !brush) return;
  RECT d = ToDeviceRect(left, top, right, bottom);
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  const int x0 = d.left;
  const int y0 = d.top;
  // Without a pen the fill leaves out the right and bottom edge.
  const int x1 = d.right - (pen ? 1 : 2);
  const int y1 = d.bottom - (pen ? 1 : 2);
  if (x1 < x0 || y1 < y0) return;
  const double cx = (x0 + x1) / 2.0;
  const double cy = (y0 + y1) / 2.0;
  const POINT ps = ToDevice(x3, y3);
  const POINT pe = ToDevice(x4, y4);
  const double start = NormalizeAngle(std::atan2(-(ps.y - cy), ps.x - cx));
  double span = NormalizeAngle(std::atan2(-(pe.y - cy), pe.x - cx) - start);
  if (span < 1e-12) span = kTwoPi;
  BuildEllipseChain(x0, y0, x1, y1, start, span);
  if (sc.chain.empty()) return;

  const POINT centre{FloorDiv2(x0, x1), FloorDiv2(y0, y1)};
  sc.points.clear();
  if (kind == kPieKind) sc.points.push_back(centre);
  for (const Scratch::Pixel& p : sc.chain) sc.points.push_back(POINT{p.x, p.y});

  if (brush) {
    const int n = static_cast<int>(sc.points.size());
    sc.scanner.Fill(sc.points.data(), &n, 1, ALTERNATE, ClipWindow(), sc.fill);
  }
  if (pen) {
    if (PenIsWide()) {
      const int n = static_cast<int>(sc.points.size());
      if (kind == kArcKind) {
        CollectPath(sc.points.data(), n, false);
      } else {
        CollectPath(sc.points.data(), n, true);
      }
    } else {
      int patternLength = 0;
      const bool* pattern = PenPattern(&patternLength);
      const bool gaps = pattern && m_state.bkMode == OPAQUE;
      std::int64_t base = 0;
      for (const Scratch::Pixel& p : sc.chain) {
        const bool on = !pattern || pattern[base % patternLength];
        if (on) {
          sc.on.push_back(Span{p.y, p.x, p.x + 1});
        } else if (gaps) {
          sc.gap.push_back(Span{p.y, p.x, p.x + 1});
        }
        ++base;
      }
      const POINT first{sc.chain.front().x, sc.chain.front().y};
      const POINT last{sc.chain.back().x, sc.chain.back().y};
      if (kind == kPieKind) {
        CollectCosmeticLine(last, centre, false, &base);
        CollectCosmeticLine(centre, first, false, &base);
      } else if (kind == kChordKind) {
        CollectCosmeticLine(last, first, false, &base);
      }
    }
  }
  if (kind == kArcKind) {
    PaintOutlineOnly(PenIsWide());
  } else {
    PaintComposite(brush);
  }
}
