// The real-time curve's drawing: the label layout and value labels, the
// plot background, the grid anchored at the origin, the pens from the shown
// sample back to the buffer's tail, the bottom labels and the border.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/TimeFormat.h"
#include "curves/DrawPic.h"
#include "gdi/Dc.h"
#include "gdi/SoftArc.h"
#include "gdi/TextDraw.h"
#include "gdi/TextRenderer.h"
#include "os/Time.h"

namespace {

// Coordinates are held well inside the int range, so that the device
// context's offsets cannot overflow them; the raster clips them anyway.
constexpr double kCoordLimit = 1 << 30;

std::int32_t Coord(double v) {
  if (std::isnan(v)) return 0;
  if (v > kCoordLimit) return static_cast<std::int32_t>(kCoordLimit);
  if (v < -kCoordLimit) return -static_cast<std::int32_t>(kCoordLimit);
  return static_cast<std::int32_t>(std::trunc(v));
}

// The left end of the plotted span: right - W x Scale.
std::int32_t LeftOfSpan(const CRect& rc, float scale) {
  return Coord(rc.right - static_cast<double>(rc.Width()) * scale);
}

constexpr unsigned kLabelFormat = DT_SINGLELINE | DT_VCENTER;

template <class T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool MakeFrom(CPen& pen, const LOGPEN& log) { return CreatePenFromLogPen(&pen, &log) != FALSE; }
bool MakeFrom(CFont& font, const LOGFONT& log) { return font.CreateFontIndirect(&log); }

// A pen or font made from its stored record, made again when the record
// changes; null when it cannot be made.
template <class Object, class Record>
struct Cached {
  Record log{};
  Object object;
  bool made = false;
  bool ok = false;
  Object* For(const Record& want) {
    if (!made || !SameBytes(want, log)) {
      log = want;
      made = true;
      ok = MakeFrom(object, want);
    }
    return ok ? &object : nullptr;
  }
};
using CachedPen = Cached<CPen, LOGPEN>;
using CachedFont = Cached<CFont, LOGFONT>;

// The text measures of the label layout and what they were measured for.
struct LabelMeasures {
  bool known = false;
  const ITextRenderer* renderer = nullptr;
  LOGFONT xFont{};
  LOGFONT yFont{};
  float yMax = 0.0f;
  float yMin = 0.0f;
  std::int32_t decimals = 0;
  std::int32_t xHeight = 0;
  std::int32_t wTop = 0;
  std::int32_t wBottom = 0;
  std::int32_t topHeight = 0;
};

void DrawLineWith(CDC* pDC, CPen* pen, POINT from, POINT to) {
  if (!pen) return;
  CPen* old = pDC->SelectObject(pen);
  pDC->MoveTo(from);
  pDC->LineTo(to);
  if (old) pDC->SelectObject(old);
}

}  // namespace

struct CDrawPic::DrawCache {
  enum { kXMajor, kXMinor, kYMajor, kYMinor, kGridPens };
  CachedPen grid[kGridPens];
  CachedPen pens[kPens];
  CachedFont xFont;
  CachedFont yFont;
  LabelMeasures labels;
};

CDrawPic::DrawCache& CDrawPic::Cache() {
  if (!m_pDrawCache) m_pDrawCache = std::make_shared<DrawCache>();
  return *m_pDrawCache;
}

void DrawCurveLine(CDC* pDC, const LOGPEN& logPen, POINT from, POINT to) {
  CPen pen;
  if (!CreatePenFromLogPen(&pen, &logPen)) return;
  CPen* old = pDC->SelectObject(&pen);
  pDC->MoveTo(from);
  pDC->LineTo(to);
  if (old) pDC->SelectObject(old);
}

namespace {

CurveReach Widened(std::int64_t lo, std::int64_t hi, std::int64_t margin) {
  CurveReach r;
  if (lo >= hi) return r;
  r.from = lo - margin;
  r.to = hi + margin;
  return r;
}

}  // namespace

CurveReach VisibleCurveColumns(const CDC* pDC, std::int64_t margin) {
  RECT clip{};
  const int type = pDC->GetClipBox(&clip);
  if (type == RGN_ERROR || type == NULLREGION) return CurveReach();
  return Widened(clip.left, clip.right, margin);
}

CurveReach VisibleCurveRows(const CDC* pDC, std::int64_t margin) {
  RECT clip{};
  const int type = pDC->GetClipBox(&clip);
  if (type == RGN_ERROR || type == NULLREGION) return CurveReach();
  return Widened(clip.top, clip.bottom, margin);
}

std::int64_t CurveStep(std::int64_t x0, std::int64_t W, std::int64_t i, std::int64_t n) {
  return x0 + static_cast<std::int64_t>(static_cast<__int128>(W) * i / n);
}

std::int64_t FirstCurveStep(std::int64_t x0, std::int64_t W, std::int64_t n, std::int64_t at) {
  if (W <= 0 || n <= 0 || at <= x0) return 0;
  const __int128 i = static_cast<__int128>(at - x0) * n / W;
  return i > 1 ? static_cast<std::int64_t>(i) - 1 : 0;
}

std::int64_t CurveSeconds(double seconds) {
  constexpr double kMostSeconds = 1e11;
  if (std::isnan(seconds)) return 0;
  return static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -kMostSeconds, kMostSeconds)));
}

std::int64_t CurvePenReach(const LOGPEN& a, const LOGPEN& b) {
  constexpr std::int64_t kMostReach = 256;
  const std::int64_t w = std::max<std::int64_t>(std::llabs(a.lopnWidth.x), std::llabs(b.lopnWidth.x));
  return std::min(w, kMostReach) + 2;
}

void CDrawPic::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  if (!m_bInitialised) Initialise();
  // Hidden, or without a buffer (not a live document): nothing to show.
  if (m_bVisible <= 0 || !m_pBuffer) return;
  m_rcPlot = m_rcPos;
  // The fonts live through the whole drawing, and the context's selections
  // and colours are given back at its end.
  const int outer = pDC->SaveDC();
  DrawCache& cache = Cache();
  CFont* xFont = cache.xFont.For(m_xLabelFont);
  CFont* yFont = xFont ? cache.yFont.For(m_yLabelFont) : nullptr;
  const bool hasXFont = xFont != nullptr;
  const bool hasYFont = yFont != nullptr;
  if (hasYFont) LayoutAndValueLabels(pDC, xFont, yFont);
  if (m_bTransparent == 0) pDC->FillSolidRect(&m_rcPlot, m_logBrush.lbColor);
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&m_rcPlot);
  DrawGrid(pDC);
  DrawPens(pDC);
  pDC->RestoreDC(saved);
  if (hasXFont) DrawBottomLabels(pDC, xFont);
  DrawBorder(pDC);
  pDC->RestoreDC(outer);
}

void CDrawPic::LayoutAndValueLabels(CDC* pDC, CFont* xFont, CFont* yFont) {
  // The label extents are measured again only when a font, the range or the
  // text renderer changed.
  LabelMeasures& m = Cache().labels;
  LOGFONT xLog{}, yLog{};
  xFont->GetLogFont(&xLog);
  yFont->GetLogFont(&yLog);
  const ITextRenderer* renderer = GetTextRenderer();
  if (!m.known || m.renderer != renderer || !SameBytes(m.xFont, xLog) || !SameBytes(m.yFont, yLog) || !SameBytes(m.yMax, m_fYMax) ||
      !SameBytes(m.yMin, m_fYMin) || m.decimals != m_nYDecimals) {
    pDC->SelectObject(xFont);
    m.xHeight = pDC->GetTextExtent(CString("MMHHSS1234567890")).cy;
    pDC->SelectObject(yFont);
    const SIZE topExtent = pDC->GetTextExtent(FormatCurveValue(m_fYMax, m_nYDecimals));
    m.wTop = topExtent.cx;
    m.topHeight = topExtent.cy;
    m.wBottom = pDC->GetTextExtent(FormatCurveValue(m_fYMin, m_nYDecimals)).cx;
    m.renderer = renderer;
    m.xFont = xLog;
    m.yFont = yLog;
    m.yMax = m_fYMax;
    m.yMin = m_fYMin;
    m.decimals = m_nYDecimals;
    m.known = true;
  }
  pDC->SelectObject(yFont);
  m_nXLabelHeight = DeviceCoord(static_cast<std::int64_t>(m.xHeight) + 2);
  const std::int32_t wTop = m.wTop;
  const std::int32_t wBottom = m.wBottom;
  m_nYLabelWidth = DeviceCoord(static_cast<std::int64_t>(wTop > wBottom ? wTop : wBottom) + 6);
  if (m_bHideYLabels) m_nYLabelWidth = 0;
  if (m_bHideXLabels) m_nXLabelHeight = 0;
  m_rcPlot = CRect(ClampedSum(m_rcPos.left, m_nYLabelWidth), m_rcPos.top, m_rcPos.right,
                   ClampedSum(m_rcPos.bottom, -static_cast<std::int64_t>(m_nXLabelHeight)));
  if (m_rcPlot.left > m_rcPlot.right) m_rcPlot.left = m_rcPlot.right;
  if (m_rcPlot.bottom < m_rcPlot.top) m_rcPlot.bottom = m_rcPlot.top;
  pDC->SetTextColor(m_crYLabel);
  CRect column(m_rcPos.left, m_rcPos.top, ClampedSum(m_rcPos.left, static_cast<std::int64_t>(m_nYLabelWidth) - 4),
               ClampedSum(m_rcPos.bottom, -static_cast<std::int64_t>(m_nXLabelHeight)));
  if (column.bottom < column.top) column.bottom = column.top;
  if (m_bHideYLabels || m_nYLabelStep <= 0 || m_nYMajorCount <= 0) return;
  // More labels than pixel rows would only pile up (and a stored count of
  // millions would stall the paint): none are drawn then.
  if (m_nYMajorCount / m_nYLabelStep > column.Height()) return;
  const double d = (static_cast<double>(m_fYMax) - m_fYMin) / m_nYMajorCount;
  const std::int64_t h = m.topHeight;
  const std::int64_t columnHeight = column.Height();
  // Labels beyond the clip are clipped away: the walk starts and stops with
  // those that can show.
  const CurveReach rows = VisibleCurveRows(pDC, std::llabs(h) + 2);
  std::int64_t first = FirstCurveStep(column.top, columnHeight, m_nYMajorCount, rows.from);
  first -= first % m_nYLabelStep;
  for (std::int64_t i = first; i <= m_nYMajorCount; i += m_nYLabelStep) {
    double v = m_fYMax - i * d;
    if (std::fabs(v) < 1e-6) v = 0.0;
    std::int64_t boxTop = CurveStep(column.top, columnHeight, i, m_nYMajorCount) - h / 2;
    if (boxTop > rows.to) break;
    if (i == 0) boxTop += h / 2;
    if (i == m_nYMajorCount) boxTop = column.bottom - h / 2;
    CRect box(column.left, Coord(static_cast<double>(boxTop)), column.right, Coord(static_cast<double>(boxTop + h)));
    pDC->DrawText(FormatCurveValue(static_cast<float>(v), m_nYDecimals), &box, DT_RIGHT | kLabelFormat);
  }
}

void CDrawPic::DrawGrid(CDC* pDC) {
  if (m_bHideGrid) return;
  pDC->SelectStockObject(NULL_PEN);
  DrawCache& cache = Cache();
  const CRect& rc = m_rcPlot;
  const std::int64_t W = rc.Width();
  const std::int64_t n = static_cast<std::int64_t>(m_nXMajorCount) * m_nXMinorCount;
  if (n > 0 && W / n >= 1) {
    std::int64_t x0 = LeftOfSpan(rc, m_fScale);
    if (x0 > rc.left) x0 -= W;
    // Lines left of the plot are clipped away: the walk starts at the
    // first one that can show, whatever the scale.
    const CurveReach cols = VisibleCurveColumns(pDC, CurvePenReach(m_xMajorPen, m_xMinorPen));
    std::int64_t i = x0 < rc.left ? FirstCurveStep(x0, W, n, rc.left) : 0;
    i = std::max(i, FirstCurveStep(x0, W, n, cols.from));
    for (;; ++i) {
      const std::int64_t x = CurveStep(x0, W, i, n);
      if (x >= static_cast<std::int64_t>(rc.right) + 20 || x > cols.to) break;
      CPen* pen = i % m_nXMinorCount == 0 ? cache.grid[DrawCache::kXMajor].For(m_xMajorPen)
                                          : cache.grid[DrawCache::kXMinor].For(m_xMinorPen);
      DrawLineWith(pDC, pen, POINT{Coord(static_cast<double>(x)), ClampedSum(rc.top, 1)},
                   POINT{Coord(static_cast<double>(x)), ClampedSum(rc.bottom, -2)});
    }
  }
  const std::int64_t H = rc.Height();
  const std::int64_t m = static_cast<std::int64_t>(m_nYMajorCount) * m_nYMinorCount;
  // More lines than pixel rows would only paint over one another.
  if (m <= 0 || H / m < 1) return;
  const CurveReach rows = VisibleCurveRows(pDC, CurvePenReach(m_yMajorPen, m_yMinorPen));
  for (std::int64_t i = std::max<std::int64_t>(1, FirstCurveStep(rc.top, H, m, rows.from)); i < m; ++i) {
    const std::int64_t at = CurveStep(rc.top, H, i, m);
    if (at > rows.to) break;
    const std::int32_t y = Coord(static_cast<double>(at));
    CPen* pen = i % m_nYMinorCount == 0 ? cache.grid[DrawCache::kYMajor].For(m_yMajorPen)
                                        : cache.grid[DrawCache::kYMinor].For(m_yMinorPen);
    DrawLineWith(pDC, pen, POINT{ClampedSum(rc.left, 1), y}, POINT{rc.right, y});
  }
}

void CDrawPic::DrawPens(CDC* pDC) {
  m_fSpan = GetSpan();
  if (!m_pBuffer) return;
  const CurveSampleBuffer& b = *m_pBuffer;
  if (m_nShownIndex < 0 || m_nShownIndex >= CurveSampleBuffer::kSlots || b.m_nHead == b.m_nTail + 1) return;
  // The samples from the shown one back to the buffer's tail and their
  // columns, the same for every pen.
  std::int32_t order[kPoints];
  std::int32_t columns[kPoints];
  int count = 0;
  std::int32_t i = m_nShownIndex;
  while (i != b.m_nTail && count < CurveSampleBuffer::kSlots) {
    order[count++] = i;
    i = i == 0 ? CurveSampleBuffer::kSlots - 1 : i - 1;
  }
  if (i == b.m_nTail) order[count++] = b.m_nTail;
  const CRect& rc = m_rcPlot;
  const double width = m_fSpan != 0.0f ? m_fSpan : 1.0;
  const std::int32_t left = LeftOfSpan(rc, m_fScale);
  for (int n = 0; n < count; ++n) {
    const std::int32_t at = order[n];
    double dx = 0.0;
    if (IsTimeMode())
      dx = static_cast<double>(static_cast<std::int64_t>(b.TimeAt(at)) - m_nOrigin) + b.MillisAt(at) / 1000.0;
    else
      dx = static_cast<double>(b.XAt(at)) - GetOriginX();
    columns[n] = Coord(rc.Width() * dx / width + left);
  }
  double range = static_cast<double>(m_fYMax) - m_fYMin;
  // A range of 0 from the range expressions draws one unit.
  if (range == 0.0) range = 1.0;
  for (int k = 0; k < kPens; ++k) {
    const float* samples = b.PenSamples(k);
    if (!m_bPenEnabled[k] || !samples) continue;
    CPen* pen = Cache().pens[k].For(m_penStyles[k]);
    if (!pen) continue;
    for (int n = 0; n < count; ++n) {
      const double y = rc.bottom - rc.Height() * (static_cast<double>(samples[order[n]]) - m_fYMin) / range;
      m_pPointBuffer[n] = POINT{columns[n], Coord(y)};
    }
    CPen* old = pDC->SelectObject(pen);
    pDC->Polyline(m_pPointBuffer.get(), count);
    if (old) pDC->SelectObject(old);
  }
}

void CDrawPic::DrawBottomLabels(CDC* pDC, CFont* font) {
  if (m_bHideXLabels) return;
  pDC->SelectObject(font);
  pDC->SetTextColor(m_crXLabel);
  CRect band(ClampedSum(m_rcPos.left, m_nYLabelWidth), ClampedSum(m_rcPos.bottom, -static_cast<std::int64_t>(m_nXLabelHeight)),
             m_rcPos.right, m_rcPos.bottom);
  if (band.left > m_rcPos.right) band.left = m_rcPos.right;
  const std::int64_t W = band.Width();
  std::int64_t x0 = LeftOfSpan(band, m_fScale);
  const float span = GetSpan();
  const bool timeMode = IsTimeMode();
  const char* pattern = CurveTimePattern(m_nXLabelFormat);
  double firstX = GetOriginX();
  std::int64_t t0 = m_nOrigin;
  std::int32_t w = 0;
  if (timeMode) {
    w = pDC->GetTextExtent(CString(pattern)).cx;
    if (x0 > band.left) {
      x0 -= W;
      t0 -= CurveSeconds(static_cast<double>(span));
    }
  } else {
    // The width of the format text itself ("%1.0f"), as the labels measure.
    CString fmt("%1.0f");
    if (m_nXLabelFormat != 0) fmt.Format("%%1.%df", m_nXLabelFormat);
    w = pDC->GetTextExtent(fmt).cx;
    if (x0 > band.left) {
      x0 -= W;
      firstX -= span;
    }
  }
  if (m_nXLabelStep <= 0 || m_nXMajorCount <= 0 || W / m_nXMajorCount < 1) return;
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&band);
  // Labels beyond the band or the clip are clipped away: the walk covers
  // those that show, whatever the counts (a label moves by up to its width
  // when it meets the plot's edges).
  const CurveReach cols = VisibleCurveColumns(pDC, 2 * static_cast<std::int64_t>(std::abs(w)) + 2);
  const std::int64_t stopAt = std::min(timeMode ? static_cast<std::int64_t>(band.right) + 20 : m_rcPlot.right, cols.to);
  std::int64_t i = 0;
  const std::int64_t firstAt = std::max(static_cast<std::int64_t>(band.left) - w, cols.from);
  if (x0 < firstAt) {
    i = static_cast<std::int64_t>(static_cast<__int128>(firstAt - x0) * m_nXMajorCount / W);
    i -= i % m_nXLabelStep;
  }
  for (; ; i += m_nXLabelStep) {
    const std::int64_t x = CurveStep(x0, W, i, m_nXMajorCount);
    std::int64_t left = x - w / 2;
    if (left > stopAt) break;
    if (left < m_rcPlot.left && left + w > m_rcPlot.left) left = m_rcPlot.left;
    if (left < m_rcPlot.right && left + w > m_rcPlot.right) left = m_rcPlot.right - w;
    CRect box(Coord(static_cast<double>(left)), band.top, Coord(static_cast<double>(left + w)), band.bottom);
    CString text;
    if (timeMode) {
      const std::int64_t offset = CurveSeconds(static_cast<double>(i) * span / m_nXMajorCount);
      FormatTime(text, CTime(t0 + offset), pattern);
    } else {
      text = FormatCurveValue(static_cast<float>(firstX + static_cast<double>(i) * span / m_nXMajorCount),
                              m_nXLabelFormat);
    }
    pDC->DrawText(text, &box, DT_CENTER | kLabelFormat);
  }
  pDC->RestoreDC(saved);
}

void CDrawPic::DrawBorder(CDC* pDC) {
  CPen pen;
  if (!CreatePenFromLogPen(&pen, &m_logPen)) return;
  CPen* old = pDC->SelectObject(&pen);
  pDC->SelectStockObject(HOLLOW_BRUSH);
  pDC->Rectangle(&m_rcPlot);
  // The pen goes before it is destroyed; the brush comes back with the
  // drawing's saved state.
  if (old) pDC->SelectObject(old);
}
