/*
 * Takes a copy of a curve's settings and samples and draws it as an enlarged picture with grid,
 * labels, pens, cursor and legend. SetSource must come first, then Layout, which measures the
 * fonts and derives the plot rectangle from the frame. The plot stays fixed while the picture
 * rectangle, one or two plot widths wide, slides behind it; samples and grid are placed relative
 * to the picture and clipped to the plot. Moving the cursor recomputes its position and the pen
 * values that the legend shows, and drawing itself changes no state.
 */
#include "curves/CurveZoomView.h"

#include <algorithm>
#include <cmath>

#include "common/TimeFormat.h"
#include "curves/CurveSampleBuffer.h"
#include "curves/DrawPic.h"
#include "gdi/Dc.h"
#include "gdi/SoftArc.h"
#include "os/Time.h"

namespace {

constexpr int kSlots = CurveSampleBuffer::kSlots;
// Pixel positions are held well inside the int range.
constexpr double kCoordLimit = 1 << 28;
// The grid and label walks stop after this many steps whatever the counts.
constexpr std::int64_t kMaxLines = 100000;
constexpr int kCursorWidth = 3;
constexpr int kLegendSquare = 10;
constexpr unsigned kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// Converts to a pixel position, cutting toward zero. The limit is applied before the cast because
// converting a double outside the int range is undefined; NaN becomes 0.
int Coord(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::trunc(std::max(-kCoordLimit, std::min(kCoordLimit, v))));
}

bool ValidSlot(std::int32_t i) { return i >= 0 && i < kSlots; }

RECT Intersection(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give an empty result instead of one with negative size.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

CurveZoomSettings CDrawPicZoomSource::GetSettings() const {
  const CDrawPic& c = m_curve;
  CurveZoomSettings s;
  // Folds every nonzero X mode into 1, the value the view compares with.
  s.kind = c.m_nXMode == 0 ? 0 : 1;
  s.valueMin = c.m_fYMin;
  s.valueMax = c.m_fYMax;
  s.valueDecimals = c.m_nYDecimals;
  s.timeFont = c.m_xLabelFont;
  s.valueFont = c.m_yLabelFont;
  s.background = c.m_logBrush.lbColor;
  s.framePen = c.m_logPen;
  s.timeMajorPen = c.m_xMajorPen;
  s.timeMinorPen = c.m_xMinorPen;
  s.valueMajorPen = c.m_yMajorPen;
  s.valueMinorPen = c.m_yMinorPen;
  s.timeDivisions = c.m_nXMajorCount;
  s.timeMinor = c.m_nXMinorCount;
  s.valueDivisions = c.m_nYMajorCount;
  s.valueMinor = c.m_nYMinorCount;
  s.labelStep = c.m_nXLabelStep;
  s.labelFormat = c.m_nXLabelFormat;
  s.hideGrid = c.m_bHideGrid;
  s.hideValueLabels = c.m_bHideYLabels;
  s.hideTimeLabels = c.m_bHideXLabels;
  for (int k = 0; k < CDrawPic::kPens; ++k) s.pens[k] = c.m_penStyles[k];
  s.span = c.GetSpan();
  // The curve shows Origin + (Scale - 1) x span at its left edge.
  const double origin = s.kind == 0 ? static_cast<double>(c.m_nOrigin) : static_cast<double>(c.GetOriginX());
  // With origin 1000, scale 3 and span 60 the left edge is 1000 + 2 * 60 = 1120; scale 1 leaves
  // the origin as it is.
  s.leftEdge = origin + (static_cast<double>(c.m_fScale) - 1.0) * s.span;
  return s;
}

const CurveSampleBuffer* CDrawPicZoomSource::GetSamples() const { return m_curve.GetBuffer(); }

void CurveZoomView::SetSource(const ICurveZoomSource& source) {
  m_settings = source.GetSettings();
  m_times.clear();
  m_millis.clear();
  m_pens.clear();
  const CurveSampleBuffer* ring = source.GetSamples();
  // Head and tail are -1 before the first sample; the snapshot is then empty and the picture shows
  // no curves.
  if (ring == nullptr || !ValidSlot(ring->m_nHead) || !ValidSlot(ring->m_nTail)) return;
  const std::int32_t head = ring->m_nHead;
  const std::int32_t tail = ring->m_nTail;
  // The head slot is the next one to be written and is not counted. Tail 10 and head 15 give 5
  // samples; tail 5 and head 4 give 4 + 300 - 5 = 299.
  const int count = tail < head ? head - tail : head + kSlots - tail;
  for (int n = 0; n < count; ++n) {
    // Copies from the oldest to the newest, wrapping at the end of the ring: tail 298 with n = 3
    // reads slot 1.
    const std::int32_t i = (tail + n) % kSlots;
    // The same slot holds either an integer time or the bits of a float, so the accessor has to
    // follow the axis kind.
    m_times.push_back(m_settings.kind == 0 ? static_cast<double>(ring->TimeAt(i)) : static_cast<double>(ring->XAt(i)));
    m_millis.push_back(ring->MillisAt(i));
  }
  for (int k = 0; k < CurveSampleBuffer::kPens; ++k) {
    const float* samples = ring->PenSamples(k);
    // Pens without samples are dropped, so an index into m_pens is not the curve's pen number; the
    // style is copied along for that reason.
    if (samples == nullptr) continue;
    Pen pen;
    pen.style = m_settings.pens[k];
    for (int n = 0; n < count; ++n) pen.values.push_back(samples[(tail + n) % kSlots]);
    m_pens.push_back(std::move(pen));
  }
  m_cursorValues.assign(m_pens.size(), 0.0f);
}

CString CurveZoomView::ValueText(float value, std::int32_t decimals) { return FormatCurveValue(value, decimals); }

void CurveZoomView::Layout(CDC& dc, const RECT& frame, const RECT& legend) {
  m_frame = frame;
  m_legend = legend;
  // Restoring this state takes the local fonts out of the DC before they are destroyed.
  const int saved = dc.SaveDC();
  CFont timeFont, valueFont;
  if (timeFont.CreateFontIndirect(&m_settings.timeFont)) dc.SelectObject(&timeFont);
  m_timeLabelHeight = dc.GetTextExtent(CString("MMHHSS1234567890")).cy + 4;
  if (valueFont.CreateFontIndirect(&m_settings.valueFont)) dc.SelectObject(&valueFont);
  const int wMax = dc.GetTextExtent(ValueText(m_settings.valueMax, m_settings.valueDecimals)).cx;
  const int wMin = dc.GetTextExtent(ValueText(m_settings.valueMin, m_settings.valueDecimals)).cx;
  dc.RestoreDC(saved);
  // Room for the wider of the two limit texts plus 4 pixels. Hidden labels give their margin back
  // to the plot below.
  m_valueLabelWidth = std::max(wMax, wMin) + 4;
  if (m_settings.hideValueLabels) m_valueLabelWidth = 0;
  if (m_settings.hideTimeLabels) m_timeLabelHeight = 0;
  m_plot = RECT{frame.left + m_valueLabelWidth, frame.top, frame.right, frame.bottom - m_timeLabelHeight};
  // A frame smaller than its label margins leaves an empty plot, not an inverted one.
  if (m_plot.left > m_plot.right) m_plot.left = m_plot.right;
  if (m_plot.bottom < m_plot.top) m_plot.bottom = m_plot.top;
  m_picture = m_plot;
  m_zoomed = false;
  // Offset 0 also hides the cursor, as DrawCursor skips both ends of the plot.
  m_cursorOffset = 0;
  ComputeCursorValues();
}

void CurveZoomView::SetZoomed(bool zoomed) {
  m_zoomed = zoomed;
  const int plotWidth = m_plot.right - m_plot.left;
  m_picture.left = m_plot.left;
  // Zooming starts at the left half: a plot from 100 to 500 gets a picture from 100 to 900.
  // Switching back drops the paging offset.
  m_picture.right = m_plot.left + (zoomed ? 2 * plotWidth : plotWidth);
  CoverPlot();
}

void CurveZoomView::Page(int command) {
  if (!m_zoomed) return;
  const int width = PictureWidth();
  // One time division of the zoomed picture: 800 pixels with 8 divisions move by 100. A count of
  // zero or less moves by the full width, which CoverPlot then limits.
  const int step = width / (m_settings.timeDivisions > 0 ? m_settings.timeDivisions : 1);
  int dx = 0;
  switch (command) {
    case 1066:
    case 1067:
      // The zoomed picture is exactly two plots wide, so one page back already reaches the start;
      // the page forward below reaches the end in the same way.
      dx = m_plot.left - m_picture.left;
      break;
    case 1068:
      // Moving the picture to the right brings earlier samples into the plot.
      dx = step;
      break;
    case 1069:
      dx = -step;
      break;
    case 1070:
    case 1071:
      dx = m_plot.right - m_picture.right;
      break;
    default:
      return;
  }
  m_picture.left += dx;
  m_picture.right += dx;
  CoverPlot();
}

// Pushes the picture back when a gap would open at either side of the plot. With the plot at 100
// to 500, a picture moved to 140 to 940 returns to 100 to 900. The second test cannot undo the
// first, as the picture is never narrower than the plot.
void CurveZoomView::CoverPlot() {
  const int width = PictureWidth();
  if (m_picture.left > m_plot.left) {
    m_picture.left = m_plot.left;
    m_picture.right = m_plot.left + width;
  }
  if (m_picture.right < m_plot.right) {
    m_picture.right = m_plot.right;
    m_picture.left = m_plot.right - width;
  }
}

double CurveZoomView::AbscissaOf(int sample) const {
  const double t = m_times[static_cast<size_t>(sample)];
  // Adds the milliseconds as a fraction in time mode: 1000 s and 250 ms give 1000.25.
  return m_settings.kind == 0 ? t + m_millis[static_cast<size_t>(sample)] / 1000.0 : t;
}

bool CurveZoomView::XOf(double abscissa, int& x) const {
  const double span = m_settings.span;
  // A span of zero, infinity or NaN gives no scale, and callers then draw nothing.
  if (!(span != 0.0) || !std::isfinite(span)) return false;
  // With the picture at 100, 400 pixels wide, left edge 1000 and span 60, abscissa 1030 lands at
  // 100 + 30 * 400 / 60 = 300. Positions outside the plot are left to the clip region.
  x = Coord(m_picture.left + (abscissa - m_settings.leftEdge) * PictureWidth() / span);
  return true;
}

bool CurveZoomView::YOf(float value, int& y) const {
  const double range = static_cast<double>(m_settings.valueMax) - m_settings.valueMin;
  if (!(range != 0.0) || !std::isfinite(range)) return false;
  // Values grow upward from the bottom: in a plot from 10 to 210 with limits 0 and 100, value 25
  // gives 210 - 25 * 200 / 100 = 160.
  const double v = m_plot.bottom - (static_cast<double>(value) - m_settings.valueMin) * (m_plot.bottom - m_plot.top) / range;
  // Values beyond the limits run along the plot's edge, and NaN is drawn at the bottom.
  y = Coord(std::max<double>(m_plot.top, std::min<double>(m_plot.bottom, std::isnan(v) ? m_plot.bottom : v)));
  return true;
}

void CurveZoomView::SetCursorAt(int x) {
  // The offset counts from the plot, not the picture, so the line stays put on screen when the
  // picture moves.
  m_cursorOffset = std::max(0, std::min<int>(x - m_plot.left, m_plot.right - m_plot.left));
  ComputeCursorValues();
}

void CurveZoomView::ComputeCursorValues() {
  // Adds the part of the picture hidden to the left. Plot at 100, picture at -100 and offset 50
  // give 250; of 800 pixels over a span of 60 that is 18.75, cut to 18 whole seconds in time mode.
  const double x = m_plot.left - m_picture.left + m_cursorOffset;
  const int width = PictureWidth();
  const double share = width > 0 ? x * m_settings.span / width : 0.0;
  m_cursorPosition = m_settings.kind == 1 ? share + m_settings.leftEdge : m_settings.leftEdge + std::trunc(share);
  m_cursorFound = false;
  m_cursorValues.assign(m_pens.size(), 0.0f);
  // A cursor before the first sample has no values to show.
  if (m_times.empty() || AbscissaOf(0) > m_cursorPosition) return;
  for (int i = 1; i < SampleCount(); ++i) {
    // Takes the first sample, from the second one on, that is not before the cursor: with samples
    // at 10, 12 and 15, position 13 reads the values at 15. Past the last sample nothing is found.
    if (AbscissaOf(i) < m_cursorPosition) continue;
    m_cursorFound = true;
    for (size_t k = 0; k < m_pens.size(); ++k) m_cursorValues[k] = m_pens[k].values[static_cast<size_t>(i)];
    return;
  }
}

void CurveZoomView::DrawCursor(CDC& dc) const {
  if (m_cursorOffset <= 0 || m_cursorOffset >= m_plot.right - m_plot.left) return;
  CPen pen(PS_SOLID, kCursorWidth, RGB(255, 255, 255));
  CPen* old = dc.SelectObject(&pen);
  // XOR with white inverts the pixels, so a second call at the same offset restores them;
  // MoveCursorTo relies on this.
  const int mode = dc.SetROP2(R2_XORPEN);
  const int x = m_plot.left + m_cursorOffset;
  dc.MoveTo(x, m_plot.top);
  dc.LineTo(x, m_plot.bottom);
  dc.SetROP2(mode);
  if (old) dc.SelectObject(old);
}

void CurveZoomView::Paint(CDC& dc) const {
  if (dc.RectVisible(&m_frame)) {
    const int saved = dc.SaveDC();
    // Clears the label margins too, as the labels are drawn without a background of their own.
    dc.FillSolidRect(&m_frame, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    DrawValueLabels(dc);
    DrawTimeLabels(dc);
    // The picture shows through the plot only: the label margins stay.
    const RECT shown = Intersection(m_picture, m_plot);
    const int inner = dc.SaveDC();
    dc.IntersectClipRect(&shown);
    dc.FillSolidRect(&shown, m_settings.background);
    DrawGrid(dc);
    DrawPens(dc);
    // Lifts the clip, so that a border pen wider than one pixel is not cut at the plot's edge.
    dc.RestoreDC(inner);
    CPen frame;
    if (CreatePenFromLogPen(&frame, &m_settings.framePen)) {
      dc.SelectObject(&frame);
      dc.SelectStockObject(HOLLOW_BRUSH);
      dc.Rectangle(&m_plot);
    }
    // Also deselects the frame pen before it goes out of scope.
    dc.RestoreDC(saved);
  }
  PaintLegend(dc);
}

void CurveZoomView::DrawGrid(CDC& dc) const {
  const CurveZoomSettings& s = m_settings;
  if (s.hideGrid) return;
  const std::int64_t width = PictureWidth();
  // Twice as many major lines as label divisions: 4 divisions with 5 minor steps give n = 40, and
  // every fifth line is major, so 8 major steps span the picture.
  const std::int64_t n = 2LL * s.timeDivisions * s.timeMinor;
  // A nonzero n also means a nonzero timeMinor, which the modulo below divides by.
  if (width > 0 && n > 0 && n <= kMaxLines) {
    for (std::int64_t k = 1; k <= kMaxLines; ++k) {
      const std::int64_t x = m_picture.left + width * k / n;
      if (x >= m_picture.right + 20) break;
      const LOGPEN& pen = k % s.timeMinor == 0 ? s.timeMajorPen : s.timeMinorPen;
      DrawCurveLine(&dc, pen, POINT{Coord(static_cast<double>(x)), m_picture.top + 1},
                    POINT{Coord(static_cast<double>(x)), m_picture.bottom - 2});
    }
  }
  const std::int64_t height = m_picture.bottom - m_picture.top;
  // Three major steps for one value division: 2 divisions with 5 minor steps give 30 steps, of
  // which every fifth is major. The picture's top and bottom edges get no line.
  const std::int64_t m = 3LL * s.valueDivisions * s.valueMinor;
  if (m <= 0 || m > kMaxLines) return;
  for (std::int64_t k = 1; k < m; ++k) {
    const int y = Coord(static_cast<double>(m_picture.top + height * k / m));
    const LOGPEN& pen = k % s.valueMinor == 0 ? s.valueMajorPen : s.valueMinorPen;
    DrawCurveLine(&dc, pen, POINT{m_picture.left + 1, y}, POINT{m_picture.right, y});
  }
}

void CurveZoomView::DrawPens(CDC& dc) const {
  const int count = SampleCount();
  // Without the two end samples, fewer than three leave nothing to draw.
  if (count < 3) return;
  std::vector<POINT> points;
  for (const Pen& pen : m_pens) {
    points.clear();
    // The first and the last sample are left out.
    for (int i = 1; i < count - 1; ++i) {
      POINT p{};
      // Failure depends on the span and value limits, which the pens share, so no other pen could
      // be placed either.
      if (!XOf(AbscissaOf(i), p.x) || !YOf(pen.values[static_cast<size_t>(i)], p.y)) return;
      points.push_back(p);
    }
    CPen gdiPen;
    if (!CreatePenFromLogPen(&gdiPen, &pen.style)) continue;
    CPen* old = dc.SelectObject(&gdiPen);
    dc.Polyline(points.data(), static_cast<int>(points.size()));
    if (old) dc.SelectObject(old);
  }
}

void CurveZoomView::DrawValueLabels(CDC& dc) const {
  const CurveZoomSettings& s = m_settings;
  const std::int64_t height = m_picture.bottom - m_picture.top;
  // More divisions than pixels would put several labels on one row.
  if (s.hideValueLabels || s.valueDivisions < 1 || s.valueDivisions > height) return;
  CFont font;
  if (font.CreateFontIndirect(&s.valueFont)) dc.SelectObject(&font);
  const int h = dc.GetTextExtent(CString("0")).cy;
  // Labels run downward from the maximum: limits 0 and 100 with 4 divisions give 100, 75, 50, 25
  // and 0.
  const double step = (static_cast<double>(s.valueMax) - s.valueMin) / s.valueDivisions;
  for (std::int64_t k = 0; k <= s.valueDivisions; ++k) {
    const int y = Coord(static_cast<double>(m_picture.top + k * height / s.valueDivisions));
    RECT box{m_frame.left, y - h / 2, m_picture.left - 2, y - h / 2 + h};
    dc.DrawText(ValueText(static_cast<float>(s.valueMax - k * step), s.valueDecimals), &box, DT_RIGHT | kLabelFormat);
  }
}

CString CurveZoomView::TimeLabel(double abscissa) const {
  // On an X axis labelFormat is the number of decimals; in time mode it selects the time pattern.
  if (m_settings.kind == 1) return ValueText(static_cast<float>(abscissa), m_settings.labelFormat);
  CString text;
  FormatTime(text, CTime(static_cast<std::int64_t>(std::trunc(abscissa))), CurveTimePattern(m_settings.labelFormat));
  return text;
}

void CurveZoomView::DrawTimeLabels(CDC& dc) const {
  const CurveZoomSettings& s = m_settings;
  const std::int64_t width = PictureWidth();
  // A labelStep of zero or less would keep the loop from advancing, and timeDivisions is a
  // divisor.
  if (s.hideTimeLabels || s.timeDivisions <= 0 || s.labelStep <= 0 || width <= 0) return;
  CFont font;
  if (font.CreateFontIndirect(&s.timeFont)) dc.SelectObject(&font);
  const RECT band{m_frame.left, m_plot.bottom, m_frame.right, m_frame.bottom};
  // k counts divisions, of which labelStep are passed at a time: left edge 1000, span 60, 4
  // divisions and step 2 put 1000, 1030 and 1060 across the picture.
  for (std::int64_t k = 0; k <= kMaxLines; k += s.labelStep) {
    const std::int64_t x = m_picture.left + width * k / s.timeDivisions;
    if (x > m_frame.right + 20) break;
    const CString text = TimeLabel(s.leftEdge + static_cast<double>(s.span) * k / s.timeDivisions);
    const int w = dc.GetTextExtent(text).cx;
    std::int64_t left = x - w / 2;
    // A label that would cross the frame's right edge moves left until it fits.
    if (left + w > m_frame.right) left = m_frame.right - w;
    if (left < m_frame.left) left = m_frame.left;
    RECT box{Coord(static_cast<double>(left)), band.top, Coord(static_cast<double>(left + w)), band.bottom};
    dc.DrawText(text, &box, DT_CENTER | kLabelFormat);
  }
}

CString CurveZoomView::CursorTimeText() const {
  CString text;
  if (m_settings.kind == 1) {
    text.Format("%g", m_cursorPosition);
  } else {
    FormatTime(text, CTime(static_cast<std::int64_t>(m_cursorPosition)), "%m-%d %H:%M:%S");
  }
  return text;
}

void CurveZoomView::PaintLegend(CDC& dc) const {
  const int saved = dc.SaveDC();
  // The opaque fill removes the old texts, so the legend can be redrawn in place as the cursor
  // moves.
  dc.FillSolidRect(&m_legend, RGB(255, 255, 255));
  CBrush black(RGB(0, 0, 0));
  dc.FrameRect(&m_legend, &black);
  CFont font;
  if (font.CreateFontIndirect(&m_settings.valueFont)) dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  // The time takes one and a half slots and each pen one: a legend 450 wide with 3 pens has slots
  // of 100, the pens starting at 150, 250 and 350.
  const double slot = (m_legend.right - m_legend.left) / (m_pens.size() + 1.5);
  const int middle = (m_legend.top + m_legend.bottom) / 2;
  auto square = [&](double slotLeft) {
    const int left = Coord(slotLeft) + 3;
    return RECT{left, middle - kLegendSquare / 2, left + kLegendSquare, middle - kLegendSquare / 2 + kLegendSquare};
  };
  auto textBox = [&](const RECT& sq, double slotRight) {
    return RECT{sq.right + 3, m_legend.top + 1, Coord(slotRight), m_legend.bottom - 1};
  };
  RECT first = square(m_legend.left);
  dc.FrameRect(&first, &black);
  RECT tt = first;
  dc.DrawText(CString("TT"), &tt, DT_CENTER | kLabelFormat);
  RECT timeBox = textBox(first, m_legend.left + 1.5 * slot);
  dc.DrawText(CursorTimeText(), &timeBox, DT_LEFT | kLabelFormat);
  for (size_t k = 0; k < m_pens.size(); ++k) {
    const double left = m_legend.left + (1.5 + k) * slot;
    RECT sq = square(left);
    dc.FillSolidRect(&sq, m_pens[k].style.lopnColor);
    // Without a sample at the cursor the colour squares remain and the numbers are left out.
    if (!m_cursorFound) continue;
    CString value;
    value.Format("%g", static_cast<double>(m_cursorValues[k]));
    RECT box = textBox(sq, left + slot);
    dc.DrawText(value, &box, DT_LEFT | kLabelFormat);
  }
  // Takes the local font out of the DC before it is destroyed.
  dc.RestoreDC(saved);
}
