// The set-point curve's drawing: layout, value labels, status strip and
// buttons, the plot with its run-anchored grid, the profile lines and the
// measured pens, and the border.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/TimeFormat.h"
#include "curves/CurveImageList.h"
#include "curves/DrawPlanPicRun.h"
#include "curves/PlanCurveStatus.h"
#include "gdi/Dc.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "os/Time.h"

namespace {

// Paints one set-point curve in a fixed order: Draw measures the fonts and works out the layout,
// DrawBody fills the label column, status strip, plot and time band, and the border closes the
// picture. The layout stays in m_layout after the paint, where the mouse zones read it. The grid
// and the time labels both start from GridShift, which keeps the labels under the major lines.
// Profile lines and measured pens fill the same point buffer in turn, so one line must be painted
// before the next is built.
constexpr int kFirstButtonIcon = 137;

// The set-point curve's button faces: icons 137 to 148, image i for button i,
// made on the first draw of any set-point curve.
CCurveImageList& PlanButtonImages() {
  static CCurveImageList list;
  // Later calls skip the fill; adding the icons again would break the rule that the image index
  // equals the button index.
  if (!list.IsCreated()) {
    list.Create(32, 32, 0, CDrawPlanPic_Run::kButtons, 0);
    for (int i = 0; i < CDrawPlanPic_Run::kButtons; ++i) list.Add(LoadCurveIcon(kFirstButtonIcon + i));
  }
  return list;
}

void Polyline(CDC* pDC, const LOGPEN& logPen, const POINT* pts, int n) {
  // An empty line creates no pen.
  if (n < 1) return;
  CPen pen;
  if (!CreatePenFromLogPen(&pen, &logPen)) return;
  CPen* old = pDC->SelectObject(&pen);
  pDC->Polyline(pts, n);
  // The local pen must leave the device context before it is destroyed at return.
  if (old) pDC->SelectObject(old);
}

// The shift of the run-anchored grid: the fraction of a plot width by which
// the left edge lies past the last grid start, rounded half up.
std::int32_t GridShift(double originMinusStart, double span, double width) {
  // Written as negated comparisons so that a NaN span or width gives no shift as well.
  if (!(span > 0) || !(width > 0)) return 0;
  // In plot widths this is (originMinusStart - span) / span. With 150 s since the start, a span of
  // 100 s and a width of 400, a is 0.5 and the shift 200. With 50 s since the start a is -0.5 and
  // the shift -200; the callers then move one width back.
  const double a = (originMinusStart - span) * (width / span) / width;
  const double q = width * (a - std::trunc(a));
  // The fraction must exceed one half to round up: 200.6 gives 201 and 200.5 gives 200. A negative
  // q just loses its fraction, so -200.7 gives -200.
  return TruncToInt(q - std::trunc(q) > 0.5 ? std::trunc(q) + 1 : std::trunc(q));
}

// A time since the run start as the label format shows it.
CString RunTimeLabel(std::int64_t t, std::int32_t format) {
  CString text;
  // A time before the run start shows as 0, never as a negative number.
  const long long s = t < 0 ? 0 : t;
  switch (format) {
    case 0: text.Format("%lld", s); break;
    case 1: text.Format("%lld", s / 60); break;
    case 2: text.Format("%lld", s / 3600); break;
    // Parts are not padded with zeros: 3725 s shows as 62:5 here, 1:2 in format 4 and 1:2:5 in the
    // default format.
    case 3: text.Format("%lld:%lld", s / 60, s % 60); break;
    case 4: text.Format("%lld:%lld", s / 3600, (s % 3600) / 60); break;
    default: text.Format("%lld:%lld:%lld", s / 3600, (s % 3600) / 60, s % 60); break;
  }
  return text;
}

}  // namespace

// Returns false when a font cannot be made, which leaves the previous layout in place. The fonts
// belong to the caller because they stay selected in the device context after the return.
bool CDrawPlanPic_Run::MeasureAndLayOut(CDC* pDC, CFont& xFont, CFont& yFont) {
  m_view.YMin = m_fYMin;
  m_view.YMax = m_fYMax;
  // The label widths below are measured from the visible range, so that range is brought up to
  // date first.
  m_view.ClampViewY();
  if (!xFont.CreateFontIndirect(&m_xLabelFont)) return false;
  pDC->SelectObject(&xFont);
  m_nXLabelHeight = DeviceCoord(static_cast<std::int64_t>(pDC->GetTextExtent(CString("MMHHSS1234567890")).cy) + 2);
  // Measured while the time-label font is still selected, the font DrawBody also selects for the
  // status strip.
  const int runWidth = pDC->GetTextExtent(PlanRunBoxSample()).cx;
  if (!yFont.CreateFontIndirect(&m_yLabelFont)) return false;
  pDC->SelectObject(&yFont);
  const int wTop = pDC->GetTextExtent(FormatCurveValue(m_view.ViewYMax, m_nYDecimals)).cx;
  const int wBottom = pDC->GetTextExtent(FormatCurveValue(m_view.ViewYMin, m_nYDecimals)).cx;
  // The wider of the two end labels decides: widths 42 and 36 give a column of 48.
  // LayoutAndValueLabels ends its label boxes 4 pixels short of the plot.
  m_nYLabelWidth = DeviceCoord(static_cast<std::int64_t>(wTop > wBottom ? wTop : wBottom) + 6);
  if (m_bHideYLabels) m_nYLabelWidth = 0;
  if (m_bHideXLabels) m_nXLabelHeight = 0;
  Layout(m_nYLabelWidth, runWidth);
  return true;
}

void CDrawPlanPic_Run::Draw(CDC* pDC, CDC* pClipDC) {
  const int outer = pDC->SaveDC();
  CFont xFont, yFont;
  // Runs before the clip test, so the zones in m_layout follow the curve's position even when
  // nothing is painted.
  const bool laidOut = MeasureAndLayOut(pDC, xFont, yFont);
  if (!IsOutsideClip(pClipDC)) {
    if (!m_bInitialised) Initialise();
    if (m_bVisible > 0 && laidOut) {
      DrawBody(pDC, xFont, yFont);
      // Needs m_rcPlot from DrawBody, and comes last so that the curves do not paint over the
      // frame.
      if (m_bDrawBorder) DrawBorder(pDC);
    }
  }
  // Takes the local fonts out of the device context before their destructors run.
  pDC->RestoreDC(outer);
}

void CDrawPlanPic_Run::DrawBody(CDC* pDC, CFont& xFont, CFont& yFont) {
  PlanButtonImages();
  // The value labels of the visible range, left of the chart; the plot is
  // the chart less the label column and the time-label band.
  const CRect pos = m_rcPos;
  // LayoutAndValueLabels works on the base's position and range, so the chart and the zoomed range
  // stand in for them during that call. They must be put back at once: Update copies m_fYMin and
  // m_fYMax into the view as the configured range.
  const float yMax = m_fYMax, yMin = m_fYMin;
  m_rcPos = m_layout.Chart;
  m_fYMax = m_view.ViewYMax;
  m_fYMin = m_view.ViewYMin;
  LayoutAndValueLabels(pDC, &xFont, &yFont);
  m_rcPos = pos;
  m_fYMax = yMax;
  m_fYMin = yMin;
  if (m_items.NoControlBar == 0) {
    // The value labels left their own font selected.
    pDC->SelectObject(&xFont);
    PlanRunInfo info;
    DrawPlanStatus(pDC, m_layout, m_run.GetInfo(info) ? &info : nullptr);
    DrawButtons(pDC);
  }
  if (m_bTransparent == 0) pDC->FillSolidRect(&m_rcPlot, m_logBrush.lbColor);
  // Keeps grid and curves inside the plot; the clip is lifted again before the time labels, which
  // lie below it.
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&m_rcPlot);
  DrawRunGrid(pDC);
  DrawProfileLines(pDC);
  DrawMeasuredPens(pDC);
  pDC->RestoreDC(saved);
  if (m_bHideXLabels == 0) DrawTimeLabels(pDC, xFont);
}

void CDrawPlanPic_Run::DrawTimeLabels(CDC* pDC, CFont& xFont) {
  const CRect& chart = m_layout.Chart;
  CRect band(ClampedSum(chart.left, m_nYLabelWidth), ClampedSum(chart.bottom, -static_cast<std::int64_t>(m_nXLabelHeight)),
             chart.right, chart.bottom);
  if (band.left > band.right) band.left = band.right;
  const std::int64_t W = band.Width();
  m_view.Span = m_fSpan;
  const double s = m_view.VisibleSpan();
  // Fewer than one pixel per major step draws no labels. The check also ensures that the loop
  // below moves right on each pass and so ends.
  if (!(s > 0) || W <= 0 || m_nXLabelStep <= 0 || m_nXMajorCount <= 0 || W / m_nXMajorCount < 1) return;
  pDC->SelectObject(&xFont);
  pDC->SetTextColor(m_crXLabel);
  pDC->SetBkMode(TRANSPARENT);
  const CString pattern(CurveTimePattern(m_nXLabelFormat));
  const std::int32_t w = pDC->GetTextExtent(pattern).cx;
  const double p = static_cast<double>(W) / s;
  const std::int32_t shift = GridShift(static_cast<double>(m_view.Origin) - m_nRunStart, s, static_cast<double>(W));
  std::int64_t x0 = static_cast<std::int64_t>(band.left) - shift;
  // The shift turned back into seconds: at 400 pixels for 100 s, a shift of 200 is 50 s, so the
  // label at x0 stands for Origin - 50.
  const double back = shift / p;
  std::int64_t t0 = m_view.Origin - CurveSeconds(back - std::trunc(back) > 0.5 ? std::trunc(back) + 1
                                                                                             : std::trunc(back));
  // A negative shift puts x0 inside the band. One width and one span back keep position and time
  // paired: left + 200 at Origin + 50 becomes left - 200 at Origin - 50.
  if (x0 > band.left) {
    x0 -= W;
    t0 -= CurveSeconds(s);
  }
  if (m_nXMode == 1) t0 = t0 - m_nRunStart < 0 ? 0 : t0 - m_nRunStart;
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&band);
  // Labels beyond the clip are clipped away: the walk starts and stops
  // with those that can show (a label moves by up to its width when it
  // meets the plot's edges), whatever the counts.
  const CurveReach cols = VisibleCurveColumns(pDC, 2 * static_cast<std::int64_t>(std::abs(w)) + 2);
  std::int64_t first = 0;
  if (x0 < cols.from) {
    first = FirstCurveStep(x0, W, m_nXMajorCount, cols.from);
    // Rounded down to a multiple of the step, so a partial repaint labels the same grid lines as a
    // full one: 7 with step 3 becomes 6.
    first -= first % m_nXLabelStep;
  }
  for (std::int64_t i = first;; i += m_nXLabelStep) {
    const std::int64_t x = CurveStep(x0, W, i, m_nXMajorCount);
    CRect box(TruncToInt(static_cast<double>(x - w / 2)), band.top, 0, band.bottom);
    box.right = ClampedSum(box.left, w);
    if (box.left > static_cast<std::int64_t>(band.right) + 20 || x > cols.to) break;
    const std::int64_t t = t0 + CurveSeconds(static_cast<double>(i) * s / m_nXMajorCount);
    // A label crossing a plot edge is pushed inside whole: with the edge at 100, a box from 90 to
    // 130 moves to 100 to 140.
    if (box.left < m_rcPlot.left && box.right > m_rcPlot.left) {
      box.left = m_rcPlot.left;
      box.right = ClampedSum(box.left, w);
    } else if (box.left < m_rcPlot.right && box.right > m_rcPlot.right) {
      box.right = m_rcPlot.right;
      box.left = ClampedSum(box.right, -static_cast<std::int64_t>(w));
    }
    CString text;
    if (m_nXMode == 1)
      text = RunTimeLabel(t, m_nXLabelFormat);
    else
      FormatTime(text, CTime(t), pattern);
    pDC->DrawText(text, &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  pDC->RestoreDC(saved);
}

void CDrawPlanPic_Run::DrawButtons(CDC* pDC) {
  const CCurveImageList& images = PlanButtonImages();
  for (int i = 0; i < kButtons; ++i) {
    // The button goes first and returns the rectangle its icon is then drawn into.
    const CRect face = DrawPlanButton(pDC, m_layout.Buttons[i], m_bButtonPressed[i] == 1);
    images.DrawInRect(pDC, i, face);
  }
}

void CDrawPlanPic_Run::DrawRunGrid(CDC* pDC) {
  if (m_bHideGrid) return;
  pDC->SelectStockObject(NULL_PEN);
  const CRect& rc = m_rcPlot;
  const std::int64_t W = rc.Width();
  m_view.Span = m_fSpan;
  const double s = m_view.VisibleSpan();
  std::int64_t x0 = static_cast<std::int64_t>(rc.left) - GridShift(static_cast<double>(m_view.Origin) - m_nRunStart, s, static_cast<double>(W));
  if (x0 > rc.left) x0 -= W;
  const std::int64_t n = static_cast<std::int64_t>(m_nXMajorCount) * m_nXMinorCount;
  // The minor count is tested by itself because two negative counts would give a positive product.
  if (n > 0 && m_nXMinorCount > 0 && W / n >= 1) {
    // Lines beyond the clip are clipped away: the walk covers those that
    // can show, whatever the counts.
    const CurveReach cols = VisibleCurveColumns(pDC, CurvePenReach(m_xMajorPen, m_xMinorPen));
    for (std::int64_t i = FirstCurveStep(x0, W, n, cols.from);; ++i) {
      const std::int64_t x = CurveStep(x0, W, i, n);
      if (x >= static_cast<std::int64_t>(rc.right) + 20 || x > cols.to) break;
      const LOGPEN& pen = (i % m_nXMinorCount == 0) ? m_xMajorPen : m_xMinorPen;
      const std::int32_t xi = TruncToInt(static_cast<double>(x));
      DrawCurveLine(pDC, pen, POINT{xi, ClampedSum(rc.top, 1)}, POINT{xi, ClampedSum(rc.bottom, -2)});
    }
  }
  const std::int64_t H = rc.Height();
  const std::int64_t m = static_cast<std::int64_t>(m_nYMajorCount) * m_nYMinorCount;
  if (m <= 0 || m_nYMinorCount <= 0 || H / m < 1) return;
  const CurveReach rows = VisibleCurveRows(pDC, CurvePenReach(m_yMajorPen, m_yMinorPen));
  // Runs from 1 to m - 1, leaving the plot's top and bottom edges to the border.
  for (std::int64_t i = std::max<std::int64_t>(1, FirstCurveStep(rc.top, H, m, rows.from)); i < m; ++i) {
    const std::int64_t at = CurveStep(rc.top, H, i, m);
    if (at > rows.to) break;
    const std::int32_t y = TruncToInt(static_cast<double>(at));
    const LOGPEN& pen = (i % m_nYMinorCount == 0) ? m_yMajorPen : m_yMinorPen;
    DrawCurveLine(pDC, pen, POINT{ClampedSum(rc.left, 1), y}, POINT{rc.right, y});
  }
}

void CDrawPlanPic_Run::DrawProfileLines(CDC* pDC) {
  const CPlanProfileSet& set = m_items.Profiles;
  const std::int32_t cur = set.CurRecipe;
  PlanRunInfo info;
  // The lines are anchored at the run's start, so without a registered run there is nothing to
  // place.
  if (cur < 0 || cur >= static_cast<std::int32_t>(set.Recipes.size()) || !m_run.GetInfo(info)) return;
  PlanLineStyle style;
  style.UpperBandPercent = set.UpperBandPercent;
  style.LowerBandPercent = set.LowerBandPercent;
  style.UpperLimit = set.UpperLimit;
  style.LowerLimit = set.LowerLimit;
  m_view.Span = m_fSpan;
  for (int j = 0; j < PlanCurveItems::kLines; ++j) {
    const size_t k = static_cast<size_t>(j);
    // Both lists can be shorter than kLines; a line without a flag or a pen is skipped.
    if (k >= m_items.LineShown.size() || m_items.LineShown[k] == 0 || k >= m_items.LinePens.size()) continue;
    int n = 0;
    if (BuildLinePoints(m_view, m_rcPlot, j, set.Recipes[static_cast<size_t>(cur)],
                        TruncToInt(static_cast<double>(info.Start)), style, m_pPointBuffer.get(), kPoints, n))
      Polyline(pDC, m_items.LinePens[k], m_pPointBuffer.get(), n);
  }
}

void CDrawPlanPic_Run::DrawMeasuredPens(CDC* pDC) {
  if (!m_pBuffer) return;
  const CurveSampleBuffer& b = *m_pBuffer;
  if (m_nShownIndex < 0 || b.m_nHead == b.m_nTail + 1) return;
  const double s = m_view.VisibleSpan();
  const double range = static_cast<double>(m_view.ViewYMax) - m_view.ViewYMin;
  // Both values are divisors below.
  if (!(s > 0) || range == 0) return;
  const CRect& rc = m_rcPlot;
  for (int k = 0; k < kPens; ++k) {
    const float* samples = b.PenSamples(k);
    if (m_bPenEnabled[k] == 0 || samples == nullptr) continue;
    int n = 0;
    // Walks back through the ring from the shown sample, going from slot 0 to the last slot, and
    // stops before the tail.
    for (std::int32_t i = m_nShownIndex; i != b.m_nTail && n < kPoints - 1;
         i = i == 0 ? CurveSampleBuffer::kSlots - 1 : i - 1) {
      const double t = (static_cast<double>(b.TimeAt(i)) - m_view.Origin) + b.MillisAt(i) / 1000.0;
      // With left 50, width 400 and a span of 100 s, a sample 25 s after the origin lands at x
      // 150.
      m_pPointBuffer[n].x = TruncToInt(rc.left + rc.Width() * t / s);
      // Values grow upwards: bottom 300, height 200 and a view of 0 to 50 put the value 10 at y
      // 260.
      m_pPointBuffer[n].y = TruncToInt(rc.bottom - rc.Height() * (samples[i] - m_view.ViewYMin) / range);
      ++n;
    }
    Polyline(pDC, m_penStyles[k], m_pPointBuffer.get(), n);
  }
}
