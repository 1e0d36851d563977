// The history curve's drawing: the layout into labels, buttons and plot, the
// grid, the pens' lines, the zoom handles, the cursor line with its
// information box, and the cursor readout.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/TimeFormat.h"
#include "controls/CtrlSupport.h"
#include "curves/CurveImageList.h"
#include "curves/DrawHisPic.h"
#include "curves/DrawPic.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "os/StringTable.h"
#include "rtdb/CenterData.h"

namespace {

// A COLORREF holds blue, green and red from the high byte down, so this is full red and green with
// half blue, a light yellow.
constexpr COLORREF kBoxFill = 0x7DFFFF;
constexpr COLORREF kButtonFace = 0xC0C0C0;

// The pattern "%1.<decimals>f", the count held to what a float can show
// (a damaged record's count would make a text of thousands of digits).
CString ValueText(float v, std::int32_t decimals) { return FormatCurveValue(v, decimals); }

CString Decimal(std::uint32_t v) {
  CString out;
  out.Format("%u", v);
  return out;
}

// A font selected for a scope; Ok() is false when it could not be made. The
// DC's state is saved around it, so that the font it held before comes
// back even when that was none.
class CScopedFont {
public:
  // Members are initialised in the order they are declared, so m_font has to stay declared before
  // m_ok, whose initialiser creates the font.
  CScopedFont(CDC* pDC, const LOGFONT& lf) : m_pDC(pDC), m_ok(m_font.CreateFontIndirect(&lf)) {
    if (!m_ok) return;
    m_saved = pDC->SaveDC();
    pDC->SelectObject(&m_font);
  }
  // Zero means that no state was saved, as after a font that could not be made. The restore runs
  // before m_font is destroyed, so the font is out of the DC by the time it is deleted.
  ~CScopedFont() {
    if (m_saved != 0) m_pDC->RestoreDC(m_saved);
  }
  CScopedFont(const CScopedFont&) = delete;
  CScopedFont& operator=(const CScopedFont&) = delete;
  bool Ok() const { return m_ok; }

private:
  CFont m_font;
  CDC* m_pDC;
  bool m_ok;
  int m_saved = 0;
};

// A pen made from a LOGPEN selected for a scope.
class CScopedPen {
public:
  CScopedPen(CDC* pDC, const LOGPEN& lp) {
    CreatePenFromLogPen(&m_pen, &lp);
    m_select.Select(pDC, &m_pen);
  }

private:
  CPen m_pen;
  // Declared after m_pen, and so destroyed before it: the selection ends while the pen still
  // exists.
  CGdiSelector m_select;
};

// Clipping of a DC narrowed for a scope.
class CScopedClip {
public:
  // The state is saved before the clip is narrowed, so the destructor brings the wider clip back,
  // along with whatever else was changed in the DC meanwhile.
  CScopedClip(CDC* pDC, const RECT& rc) : m_pDC(pDC), m_saved(pDC->SaveDC()) { pDC->IntersectClipRect(&rc); }
  ~CScopedClip() { m_pDC->RestoreDC(m_saved); }
  CScopedClip(const CScopedClip&) = delete;
  CScopedClip& operator=(const CScopedClip&) = delete;

private:
  CDC* m_pDC;
  int m_saved;
};

// A computed position as a pixel coordinate: values beyond any screen (and
// values that are not numbers) are held inside a range that drawing takes.
std::int32_t ToPixel(double v) {
  // Only a NaN differs from itself. It has to be caught here because clamp would pass it on, and
  // converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // The clamp comes before the cast, since a double outside the integer's range cannot be
  // converted: 5e9 becomes 1000000.
  return static_cast<std::int32_t>(std::clamp(v, -1.0e6, 1.0e6));
}

// The grid lines across a length: none when there would be more lines than
// pixels (a corrupt division count draws no grid rather than hanging).
std::int64_t GridLines(std::int32_t major, std::int32_t minor, std::int32_t length) {
  // Multiplied in 64 bits so that large counts cannot overflow. A minor count below 1 counts as 1:
  // 10 major by 5 minor divisions give 50 lines, which a length of 40 pixels turns into 0.
  const std::int64_t n = static_cast<std::int64_t>(major) * std::max(minor, 1);
  return n > 0 && n <= std::max(length, 1) ? n : 0;
}

CRect Deflated(const CRect& rc, int d) { return InflatedClamped(rc, -d); }

}  // namespace

// Measures the label texts first, because the plot gets only what the labels and buttons leave.
// The drawing methods read the sizes, rectangles and label texts set here, so this runs before
// them; on false, Draw paints nothing.
bool CDrawHisPic::Layout(CDC* pDC) {
  CRect rc = DeviceRect(m_rcPos);
  rc.NormalizeRect();
  {
    CScopedFont font(pDC, m_fontTime);
    if (!font.Ok()) return false;
    m_nTimeRowHeight =
        m_bTimeLabelsHidden ? 0 : DeviceCoord(static_cast<std::int64_t>(pDC->GetTextExtent(CString("MMHHSS1234567890")).cy) + 2);
  }
  TakeReferenceRange();
  // The first pen's decimals serve for all the value labels, whatever the other pens use.
  const std::int32_t decimals = m_arrPens.empty() ? 0 : m_arrPens[0].decimals;
  {
    CScopedFont font(pDC, m_fontValue);
    if (!font.Ok()) return false;
    const SIZE top = pDC->GetTextExtent(ValueText(m_fRefMax, decimals));
    const SIZE bottom = pDC->GetTextExtent(ValueText(m_fRefMin, decimals));
    // The column fits the wider of the two end values, with 6 pixels to spare. Hidden labels take
    // no width, which moves the plot and the buttons to the left edge.
    m_nValueLabelWidth = m_bValueLabelsHidden ? 0 : DeviceCoord(static_cast<std::int64_t>(std::max(top.cx, bottom.cx)) + 6);
    m_nValueTextHeight = m_bValueLabelsHidden ? 0 : DeviceCoord(top.cy);
  }
  // An eighth of the shorter side, so the seven buttons fit across: with a height of 280 and 350
  // pixels beside the labels, the size is 35 and the row takes 245. The outer max holds the size
  // at 0 when the labels are wider than the rectangle.
  m_nButtonSize = m_bButtons ? std::max(std::min(rc.Height(), rc.Width() - m_nValueLabelWidth) / 8, 0) : 0;
  m_nButtonCount = 7;
  // Only the first button's square is kept; DrawButtons finds the others by moving it right in
  // steps of m_nButtonSize.
  m_rcButton.left = rc.left + m_nValueLabelWidth;
  m_rcButton.right = m_rcButton.left + m_nButtonSize;
  m_rcButton.bottom = rc.bottom;
  m_rcButton.top = m_rcButton.bottom - m_nButtonSize;
  // From top to bottom come the plot, the time labels and the buttons. In a small rectangle the
  // deductions can put an edge past its opposite one, hence the normalising afterwards.
  m_rcPlot = Deflated(CRect(rc.left + m_nValueLabelWidth, rc.top, rc.right,
                            rc.bottom - m_nTimeRowHeight - m_nButtonSize), 5);
  m_rcPlot.NormalizeRect();

  const std::int32_t labels = LabelCount();
  // A row of n labels bounds n - 1 segments. One label or none counts as one segment, which keeps
  // the divisors below from being zero. A plot of 800 pixels with 5 labels and a span of 3600
  // seconds gives 200 pixels and 900 seconds per label.
  const float segments = labels > 1 ? static_cast<float>(labels - 1) : 1.0f;
  m_fPixelsPerLabel = static_cast<float>(m_rcPlot.Width()) / segments;
  m_fSecondsPerLabel = m_fSpan / segments;
  m_fLiveInterval = m_fSpan / 800.0f;

  if (!m_bValueLabelsHidden) {
    const std::size_t n = m_arrValueLabels.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Index 0 holds the lowest value: 5 labels from 0 to 100 read 0, 25, 50, 75, 100. A single
      // label shows the bottom value, which avoids dividing by n - 1 = 0.
      const float v = n > 1 ? m_fValueBottom + static_cast<float>(i) * (m_fValueTop - m_fValueBottom) /
                                                   static_cast<float>(n - 1)
                            : m_fValueBottom;
      m_arrValueLabels[i] = ValueText(v, decimals);
    }
  }
  for (std::size_t i = 0; i < m_arrLabelTimes.size(); ++i) {
    // Cut to whole seconds: at 7.5 seconds per label the offsets are 0, 7, 15, 22. TimeToX and
    // UpdateCursorReadout measure from these label times.
    const std::int64_t s = static_cast<std::int64_t>(static_cast<float>(i) * m_fSecondsPerLabel);
    m_arrLabelTimes[i] = static_cast<DATE>(hiscurve::AddSeconds(m_tStart, s));
  }
  return true;
}

// The layout is computed anew on each draw. The order of the calls is the stacking order: the grid
// fills the plot's background and so precedes the curves, the cursor box covers the curves, and
// the handles lie on top.
void CDrawHisPic::Draw(CDC* pDC, CDC* pClipDC) {
  if (pDC == nullptr || IsOutsideClip(pClipDC)) return;
  if (Layout(pDC)) {
    DrawButtons(pDC);
    DrawValueLabels(pDC);
    DrawTimeLabels(pDC);
    DrawGrid(pDC);
    DrawCurves(pDC);
    DrawCursorAndBox(pDC);
    DrawHandles(pDC);
  }
  // Reached after a failed layout too; the early return above leaves the flag as it was.
  m_bNotDrawn = 0;
}

void CDrawHisPic::DrawButtons(CDC* pDC) {
  if (m_nButtonSize <= 0) return;
  const CCurveImageList& images = SharedCurveImageList();
  CBrush black(0x000000);
  for (std::int32_t i = 0; i < m_nButtonCount; ++i) {
    CRect sq = m_rcButton;
    sq.OffsetRect(i * m_nButtonSize, 0);
    pDC->FrameRect(&sq, &black);
    // The parts are nested: a black frame of one pixel, the two-pixel edge inside it, then the
    // face. A square of 35 leaves 33 for the edge and 29 for the face and its image.
    CRect edge = Deflated(sq, 1);
    pDC->DrawEdge(&edge, m_pressed[static_cast<std::size_t>(i)] ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const CRect face = Deflated(sq, 3);
    pDC->FillSolidRect(&face, kButtonFace);
    images.DrawStretched(pDC, i, face);
  }
}

void CDrawHisPic::DrawValueLabels(CDC* pDC) {
  if (m_bValueLabelsHidden || m_arrValueLabels.empty()) return;
  CScopedFont font(pDC, m_fontValue);
  if (!font.Ok()) return;
  CRect rc = DeviceRect(m_rcPos);
  rc.NormalizeRect();
  // Ends 4 pixels short of the label column, which keeps the right-aligned texts off the plot. The
  // min and max keep the band from turning inside out in a small rectangle.
  const CRect band(rc.left, rc.top, std::min(rc.left - 4 + m_nValueLabelWidth, rc.right),
                   std::max(rc.bottom - m_nTimeRowHeight - m_nButtonSize, rc.top));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(m_crValue);
  const std::int32_t th = m_nValueTextHeight;
  const std::int32_t count = static_cast<std::int32_t>(m_arrValueLabels.size());
  const std::int32_t divisions = std::max(m_nValueMajor, 0);
  // Only the labels that can show are drawn.
  const CurveReach rows = VisibleCurveRows(pDC, 0);
  for (std::int64_t i = 0; i <= divisions; i += m_nValueLabelStep) {
    // Rows run from the top down but the labels are stored from the lowest value up, so the index
    // is reversed: with 5 labels, 4 divisions and a step of 1, row 0 takes label 4 and row 4 takes
    // label 0.
    const std::int64_t label = count - i / m_nValueLabelStep - 1;
    if (label < 0) break;
    std::int64_t top = band.top - th / 2 + (divisions > 0 ? CurveStep(0, band.Height(), i, divisions) : 0);
    // Labels are centred on their division, which would put half of the first and last texts
    // outside the band. The first therefore starts 2 pixels above the band's top and the last ends
    // 2 pixels below its bottom.
    if (i == 0) top = band.top - 2;
    if (i + m_nValueLabelStep > divisions && i > 0) top = static_cast<std::int64_t>(band.bottom) - th + 2;
    if (top > rows.to || top + th < rows.from) continue;
    CRect text(band.left, DeviceCoord(top), band.right, DeviceCoord(top + th));
    pDC->DrawText(m_arrValueLabels[static_cast<std::size_t>(label)], &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}

void CDrawHisPic::DrawTimeLabels(CDC* pDC) {
  if (m_bTimeLabelsHidden || m_nTimeLabelStep <= 0) return;
  CScopedFont font(pDC, m_fontTime);
  if (!font.Ok()) return;
  CRect rc = DeviceRect(m_rcPos);
  rc.NormalizeRect();
  const CRect band(std::min(rc.left + m_nValueLabelWidth, rc.right),
                   std::max(rc.bottom - m_nButtonSize - m_nTimeRowHeight, rc.top), rc.right,
                   rc.bottom - m_nButtonSize);
  CString sample;
  // The sample has two digits in the month, day, hour, minute and second. Its width, plus one
  // average character, is used for every label.
  FormatDateTime(sample, COleDateTime(2002, 12, 12, 12, 12, 12), m_strLabelPattern.c_str());
  TEXTMETRIC tm{};
  pDC->GetTextMetrics(&tm);
  const std::int32_t width = pDC->GetTextExtent(sample).cx + tm.tmAveCharWidth;
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(m_crTime);
  // When this scope ends, the text colour and background mode held at this point come back as
  // well. The font's restore runs after it, as font was made earlier, and returns the DC to its
  // state on entry.
  CScopedClip clip(pDC, band);
  const std::int32_t last = m_nTimeMajor > 0 ? m_nTimeMajor / m_nTimeLabelStep : 0;
  // Only the labels that can show are formatted and drawn.
  const CurveReach cols = VisibleCurveColumns(pDC, 0);
  // Two limits are needed: last follows from the divisions, while LabelCount() bounds the index
  // into m_arrLabelTimes.
  for (std::int32_t i = 0; i <= last && i < LabelCount(); ++i) {
    std::int64_t centre =
        m_nTimeMajor > 0
            ? CurveStep(band.left, band.Width(), static_cast<std::int64_t>(i) * m_nTimeLabelStep, m_nTimeMajor)
            : band.left;
    // The end labels move inwards by half their width so that the clip does not cut them: with the
    // band starting at 50 and a width of 80, the first label covers 50 to 130.
    if (i == 0) centre += width / 2;
    else if (i == last) centre -= width / 2;
    const std::int64_t left = centre - width / 2;
    if (left > cols.to || left + width < cols.from) continue;
    CString text;
    FormatDateTime(text, COleDateTime(m_arrLabelTimes[static_cast<std::size_t>(i)]), m_strLabelPattern.c_str());
    CRect r(DeviceCoord(left), band.top, DeviceCoord(left + width), band.bottom);
    pDC->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}

void CDrawHisPic::DrawGrid(CDC* pDC) {
  if (!m_bTransparent) pDC->FillSolidRect(&m_rcPlot, m_logBrush.lbColor);
  if (!m_bGridHidden) {
    // Lines beyond the clip are clipped away: the walks cover those that
    // can show, whatever the counts and the rectangle.
    const std::int64_t nt = GridLines(m_nTimeMajor, m_nTimeMinor, m_rcPlot.Width());
    const CurveReach cols = VisibleCurveColumns(pDC, CurvePenReach(m_penTimeMajor, m_penTimeMinor));
    // Steps 0 and nt would fall on the plot's own edges, so the walk covers only those between;
    // the frame below draws the edges when a pen is used.
    for (std::int64_t i = std::max<std::int64_t>(1, FirstCurveStep(m_rcPlot.left, m_rcPlot.Width(), nt, cols.from));
         i < nt; ++i) {
      const std::int64_t at = CurveStep(m_rcPlot.left, m_rcPlot.Width(), i, nt);
      if (at > cols.to) break;
      // Each m_nTimeMinor-th line is a major one: 4 major by 5 minor divisions make 20 steps, of
      // which 5, 10 and 15 get the major pen.
      const bool major = m_nTimeMinor <= 1 || i % m_nTimeMinor == 0;
      CScopedPen pen(pDC, major ? m_penTimeMajor : m_penTimeMinor);
      const std::int32_t x = static_cast<std::int32_t>(at);
      pDC->MoveTo(x, m_rcPlot.top);
      pDC->LineTo(x, m_rcPlot.bottom);
    }
    const std::int64_t nv = GridLines(m_nValueMajor, m_nValueMinor, m_rcPlot.Height());
    const CurveReach rows = VisibleCurveRows(pDC, CurvePenReach(m_penValueMajor, m_penValueMinor));
    for (std::int64_t i = std::max<std::int64_t>(1, FirstCurveStep(m_rcPlot.top, m_rcPlot.Height(), nv, rows.from));
         i < nv; ++i) {
      const std::int64_t at = CurveStep(m_rcPlot.top, m_rcPlot.Height(), i, nv);
      if (at > rows.to) break;
      const bool major = m_nValueMinor <= 1 || i % m_nValueMinor == 0;
      CScopedPen pen(pDC, major ? m_penValueMajor : m_penValueMinor);
      const std::int32_t y = static_cast<std::int32_t>(at);
      pDC->MoveTo(m_rcPlot.left, y);
      pDC->LineTo(m_rcPlot.right, y);
    }
  }
  CGdiSelector brush;
  // Rectangle also fills its inside with the current brush; the hollow one leaves the grid
  // visible.
  brush.Select(pDC, GetStockObject(HOLLOW_BRUSH));
  if (m_bUsePen) {
    CScopedPen pen(pDC, m_logPen);
    pDC->Rectangle(&m_rcPlot);
  }
}

// Dense data puts many records into one pixel column. The vertical
// segments of a run of points in one column paint, for a solid one-pixel
// pen drawn by copy, every row from the run's lowest to its highest point
// except perhaps the run's last point, and the line that leaves the column
// starts on that point. So when a line follows, the run is drawn as three
// segments: to one end of its rows, to the other and back to its last
// point, which paints the same pixels. A run that a gap or the end of the data
// closes is drawn point by point.
void CDrawHisPic::FlushColumnRun(CDC* pDC, bool lineFollows) {
  if (m_columnRun.empty()) return;
  // A run of three points or fewer needs no more than three segments anyway, so it is drawn as it
  // is.
  if (lineFollows && m_columnRun.size() > 3) {
    const auto range = std::minmax_element(m_columnRun.begin(), m_columnRun.end());
    // The run starts where the last line or move ended. DrawCurves leaves the DC on the column's
    // first point, which is not itself in m_columnRun.
    const std::int64_t from = pDC->GetCurrentPosition().y;
    const std::int64_t last = m_columnRun.back();
    std::int64_t low = *range.first;
    std::int64_t high = *range.second;
    // The shorter way over both ends; the pixels are the same either way.
    if (std::llabs(from - high) + std::llabs(last - low) < std::llabs(from - low) + std::llabs(last - high)) {
      std::swap(low, high);
    }
    pDC->LineTo(m_nColumnX, static_cast<std::int32_t>(low));
    pDC->LineTo(m_nColumnX, static_cast<std::int32_t>(high));
    pDC->LineTo(m_nColumnX, static_cast<std::int32_t>(last));
  } else {
    for (const std::int32_t y : m_columnRun) pDC->LineTo(m_nColumnX, y);
  }
  m_columnRun.clear();
}

// Draws each shown pen as one path through its records, clipped to the plot. Points that share a
// pixel column are gathered in m_columnRun and handed to FlushColumnRun as soon as the path leaves
// the column, breaks at a gap or ends.
void CDrawHisPic::DrawCurves(CDC* pDC) {
  CScopedClip clip(pDC, m_rcPlot);
  for (std::size_t p = 0; p < m_arrPens.size() && p < m_arrValues.size(); ++p) {
    const HisCurveItem& pen = m_arrPens[p];
    if (!pen.shown) continue;
    const std::vector<float>& values = m_arrValues[p];
    // Records are paired with times by index, so the shorter of the two arrays sets the count.
    const std::size_t n = std::min(values.size(), m_arrTimes.size());
    if (n == 0) continue;
    CScopedPen line(pDC, pen.line);
    // Only a solid pen of one pixel drawn by copy paints a column run the
    // same way whatever path covers it.
    const bool columns = !m_bDrawEveryRecord && pen.line.lopnStyle == PS_SOLID && pen.line.lopnWidth.x <= 1 &&
                         pDC->GetROP2() == R2_COPYPEN;
    m_columnRun.clear();
    float top = 0, bottom = 0;
    MapPenRange(pen.maximum, pen.minimum, top, bottom);
    // TimeToX moves this index forwards and keeps it between calls, so the labels are walked once
    // per pen rather than searched for each record. Each pen starts again at 0.
    std::int32_t label = 0;
    // A DATE counts days, so the limit in seconds is divided by 86400: 3600 seconds become about
    // 0.0417.
    const double gapDays = static_cast<double>(m_nGapLimit) / 86400.0;
    for (std::size_t k = 0; k < n; ++k) {
      const DATE t = m_arrTimes[k];
      const std::int32_t x = TimeToX(t, label);
      // The factor scales the value before it is mapped, whereas the offset is in pixels and is
      // taken off afterwards; as y grows downwards, a positive offset raises the curve.
      const std::int32_t y = ToPixel(static_cast<double>(ValueToY(values[k] * pen.factor, bottom, top)) - pen.offset);
      if (k == 0) {
        pDC->MoveTo(x, y);
        m_nColumnX = x;
        continue;
      }
      const DATE previous = m_arrTimes[k - 1];
      // A record no later than the one before it is left out, so the path does not run backwards
      // in time.
      if (t <= previous) continue;
      if (m_bGapBreak && t - previous > gapDays) {
        FlushColumnRun(pDC, false);
        pDC->MoveTo(x, y);
      } else if (columns && x == m_nColumnX) {
        m_columnRun.push_back(y);
        continue;
      } else {
        // The run has to be painted first, so that this line starts from the column's last point.
        // Without column gathering the run is empty and the flush does nothing.
        FlushColumnRun(pDC, true);
        pDC->LineTo(x, y);
      }
      m_nColumnX = x;
    }
    FlushColumnRun(pDC, false);
  }
}

// Finds the last label at or before t and adds the seconds since that label, so the cut seconds in
// the label times do not shift the records. Because labelIndex only moves forwards, calls that
// share it have to come in ascending time. A time before the first label lands left of the plot.
std::int32_t CDrawHisPic::TimeToX(DATE t, std::int32_t& labelIndex) const {
  const std::int32_t count = LabelCount();
  if (count <= 0) return m_rcPlot.left;
  while (labelIndex < count - 1 && t >= m_arrLabelTimes[static_cast<std::size_t>(labelIndex + 1)]) ++labelIndex;
  if (labelIndex < 0 || labelIndex >= count) labelIndex = 0;
  const std::int32_t segments = count > 1 ? count - 1 : 1;
  // The small addition makes up for rounding in the DATE difference: a whole second that comes out
  // as 0.9999999 would otherwise be cut to 0.
  const double seconds = std::trunc((t - m_arrLabelTimes[static_cast<std::size_t>(labelIndex)]) * 86400.0 + 1e-6);
  // With the plot at 60, 800 pixels wide, and 5 labels 900 seconds apart, a time 450 seconds past
  // label 2 gives 60 + 400 + 100 = 560.
  double x = m_rcPlot.left + static_cast<double>(m_rcPlot.Width()) * labelIndex / segments;
  if (m_fSecondsPerLabel != 0.0f) x += seconds * m_fPixelsPerLabel / m_fSecondsPerLabel;
  return ToPixel(x);
}

// Maps b to the plot's bottom and t to its top: with the bottom at 300, a height of 200 and a
// range of 0 to 100, the value 25 lies at 250. An empty range gives the bottom line instead of a
// division by zero. Values outside the range land outside the plot and are left to the clip.
std::int32_t CDrawHisPic::ValueToY(float v, float b, float t) const {
  if (t == b) return m_rcPlot.bottom;
  return m_rcPlot.bottom - ToPixel(static_cast<double>(m_rcPlot.Height()) * (v - b) / (t - b));
}

// The zoom settings are thousandths of the plot's side: 250 on a width of 800 is 200 pixels from
// the left. Handles 0 and 1 sit on the left edge, the others on the bottom edge. The products are
// formed in 64 bits to avoid overflow.
POINT CDrawHisPic::HandlePoint(std::int32_t which) const {
  switch (which) {
    case 0: return POINT{m_rcPlot.left, ClampedSum(m_rcPlot.top, std::int64_t{m_rcPlot.Height()} * m_nValueZoom[0] / 1000)};
    case 1: return POINT{m_rcPlot.left, ClampedSum(m_rcPlot.top, std::int64_t{m_rcPlot.Height()} * m_nValueZoom[1] / 1000)};
    case 2: return POINT{ClampedSum(m_rcPlot.left, std::int64_t{m_rcPlot.Width()} * m_nTimeZoom[0] / 1000), m_rcPlot.bottom};
    default: return POINT{ClampedSum(m_rcPlot.left, std::int64_t{m_rcPlot.Width()} * m_nTimeZoom[1] / 1000), m_rcPlot.bottom};
  }
}

void CDrawHisPic::DrawHandles(CDC* pDC) {
  if (!m_bHandles) return;
  const CCurveImageList& images = SharedCurveImageList();
  for (std::int32_t h = 0; h < 4; ++h) {
    const POINT pt = HandlePoint(h);
    if (h < 2) {
      images.DrawAt(pDC, 8, POINT{pt.x - 5, pt.y - 5});
    } else {
      images.DrawAt(pDC, 9, POINT{pt.x - 5, pt.y - 7});
    }
  }
}

// White combined by XOR inverts the pixels beneath, so a second call with the same m_nCursorX and
// plot takes the line away again.
void CDrawHisPic::DrawCursorLine(CDC* pDC) {
  CScopedClip clip(pDC, m_rcPlot);
  CPen white(PS_SOLID, 2, 0xFFFFFF);
  CGdiSelector select;
  select.Select(pDC, &white);
  const int oldRop = pDC->SetROP2(R2_XORPEN);
  pDC->MoveTo(m_nCursorX, m_rcPlot.top);
  pDC->LineTo(m_nCursorX, m_rcPlot.bottom);
  pDC->SetROP2(oldRop);
}

void CDrawHisPic::DrawCursorAndBox(CDC* pDC) {
  if (!m_bCursor) return;
  // The header cells are read just below for the row height, so the table has to exist by now.
  if (m_info[0].empty()) InitInfoTable();
  CScopedFont font(pDC, m_fontTime);
  if (!font.Ok()) return;
  const std::int32_t rowH = pDC->GetTextExtent(m_info[1][0]).cy + 4;
  const std::int32_t rows = static_cast<std::int32_t>(m_info[0].size());
  // The first column holds colour swatches and is as wide as a row is high, which makes its cells
  // square.
  std::int32_t widths[5] = {rowH, 0, 0, 0, 0};
  for (std::size_t c = 1; c < 5; ++c) {
    std::int32_t w = 0;
    for (const CString& text : m_info[c]) w = std::max<std::int32_t>(w, pDC->GetTextExtent(text).cx);
    widths[c] = w + 4;
  }
  const std::int32_t boxW = widths[0] + widths[1] + widths[2] + widths[3] + widths[4];
  const std::int32_t boxH = rowH * rows;
  const POINT mouse = m_ptLastMouse;
  CRect box;
  // The box starts in the corner of the plot given by the quadrant. If it follows, it moves only
  // once the mouse is more than 10 pixels clear of it in both directions, and then stops 10 pixels
  // short: in quadrant 1, with the box ending at 200, 100 and the mouse at 260, 150, the box is
  // moved to end at 250, 140.
  switch (m_nQuadrant) {
    case 1: {
      box = CRect(m_rcPlot.left, m_rcPlot.top, m_rcPlot.left + boxW, m_rcPlot.top + boxH);
      if (m_bBoxFollows && mouse.x > box.right + 10 && mouse.y > box.bottom + 10)
        box.OffsetRect(mouse.x - 10 - box.right, mouse.y - 10 - box.bottom);
      break;
    }
    case 3: {
      box = CRect(m_rcPlot.left, m_rcPlot.bottom - boxH, m_rcPlot.left + boxW, m_rcPlot.bottom);
      if (m_bBoxFollows && mouse.x > box.right + 10 && mouse.y < box.top - 10)
        box.OffsetRect(mouse.x - 10 - box.right, mouse.y + 10 - box.top);
      break;
    }
    case 4: {
      box = CRect(m_rcPlot.right - boxW, m_rcPlot.bottom - boxH, m_rcPlot.right, m_rcPlot.bottom);
      if (m_bBoxFollows && mouse.x < box.left - 10 && mouse.y < box.top - 10)
        box.OffsetRect(mouse.x + 10 - box.left, mouse.y + 10 - box.top);
      break;
    }
    default: {
      box = CRect(m_rcPlot.right - boxW, m_rcPlot.top, m_rcPlot.right, m_rcPlot.top + boxH);
      if (m_nQuadrant == 2 && m_bBoxFollows && mouse.x < box.left - 10 && mouse.y > box.bottom + 10)
        box.OffsetRect(mouse.x + 10 - box.left, mouse.y - 10 - box.bottom);
      break;
    }
  }
  m_rcBox = box;
  // Drawn before the box, whose fill then covers the part of the line behind it.
  DrawCursorLine(pDC);

  CScopedClip clip(pDC, m_rcPlot);
  pDC->FillSolidRect(&box, kBoxFill);
  CPen black(PS_SOLID, 1, 0x000000);
  CGdiSelector selectPen;
  selectPen.Select(pDC, &black);
  CGdiSelector selectBrush;
  selectBrush.Select(pDC, GetStockObject(HOLLOW_BRUSH));
  pDC->Rectangle(&box);
  for (std::int32_t r = 1; r < rows; ++r) {
    pDC->MoveTo(box.left, box.top + r * rowH);
    pDC->LineTo(box.right, box.top + r * rowH);
  }
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(m_crTime);
  std::int32_t x = box.left;
  for (std::size_t c = 0; c < 5; ++c) {
    if (c > 0) {
      pDC->MoveTo(x, box.top);
      pDC->LineTo(x, box.bottom);
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      const CRect cell(x, box.top + r * rowH, x + widths[c], box.top + (r + 1) * rowH);
      // The row count comes from column 0 but indexes all five columns, which works because
      // UpdateInfoTable resizes them together.
      const CString& text = m_info[c][static_cast<std::size_t>(r)];
      if (c == 0) {
        if (!text.IsEmpty()) {
          const CRect swatch = Deflated(cell, 2);
          // Column 0 stores colours as decimal text written by Decimal, and this turns them back:
          // "255" is pure red. The header's cell is empty and gets no swatch.
          pDC->FillSolidRect(&swatch, static_cast<COLORREF>(std::strtoul(text.c_str(), nullptr, 10)));
        }
      } else {
        CRect t = cell;
        pDC->DrawText(text, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
    }
    x += widths[c];
  }
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}

// --- the information table -----------------------------------------------------

void CDrawHisPic::InitInfoTable() {
  // The rows are the header and the clock. They have to be made before UpdateInfoTable is called,
  // as it returns at once while column 0 is empty.
  for (auto& column : m_info) column.assign(2, CString());
  m_info[1][0] = LoadResString(IDS_CURVE_INFO_CONTENT);
  m_info[2][0] = LoadResString(IDS_CURVE_INFO_RANGE);
  m_info[3][0] = LoadResString(IDS_CURVE_INFO_VALUE);
  m_info[4][0] = LoadResString(IDS_CURVE_INFO_UNIT);
  UpdateInfoTable();
}

// Takes the largest unit first and passes the remainder on, leaving out parts that are zero: 90061
// seconds give 1 of each unit, 3605 only 1 hour and 5 seconds. A span below one second gives an
// empty text.
CString CDrawHisPic::LengthText() const {
  std::int64_t s = static_cast<std::int64_t>(m_fSpan);
  const struct {
    std::int64_t seconds;
    unsigned id;
  } parts[] = {{86400, IDS_UNIT_DAY}, {3600, IDS_UNIT_HOUR}, {60, IDS_UNIT_MINUTE_SHORT}, {1, IDS_UNIT_SECOND}};
  CString out;
  for (const auto& part : parts) {
    const std::int64_t n = s / part.seconds;
    s %= part.seconds;
    if (n == 0) continue;
    out.AppendFormat("%d", static_cast<int>(n));
    out += LoadResString(part.id);
  }
  return out;
}

void CDrawHisPic::UpdateInfoTable() {
  if (m_info[0].empty()) return;
  std::size_t rows = 2;
  for (const HisCurveItem& pen : m_arrPens) rows += pen.shown ? 1 : 0;
  // Resizing keeps the cells that remain. Column 3 is not written here, so its values stay until
  // UpdateCursorReadout replaces them.
  for (auto& column : m_info) column.resize(rows);
  m_info[0][1] = Decimal(m_crTime);
  m_info[1][1] = LoadResString(IDS_CURVE_INFO_CLOCK);
  m_info[2][1] = LengthText();
  m_info[4][1] = CString();
  std::size_t r = 2;
  for (const HisCurveItem& pen : m_arrPens) {
    // Hidden pens take no row. UpdateCursorReadout counts its rows by the same rule, and the two
    // have to agree for values to stand beside their names.
    if (!pen.shown) continue;
    float top = 0, bottom = 0;
    MapPenRange(pen.maximum, pen.minimum, top, bottom);
    m_info[0][r] = Decimal(pen.line.lopnColor);
    m_info[1][r] = pen.nameLink.name;
    m_info[2][r] = ValueText(bottom, pen.decimals) + "~" + ValueText(top, pen.decimals);
    m_info[4][r] = pen.unit;
    ++r;
  }
}

// Goes the opposite way to TimeToX, from a pixel to a label segment and on to a time, then looks
// up the record there. It fills the table's value column and also writes the values found to the
// data items linked to the pens.
void CDrawHisPic::UpdateCursorReadout(std::int32_t x) {
  if (m_fPixelsPerLabel <= 0.0f || m_arrLabelTimes.empty()) return;
  const std::int32_t count = LabelCount();
  const std::int32_t segments = count > 1 ? count - 1 : 1;
  const float dx = static_cast<float>(x - m_rcPlot.left);
  const std::int32_t i = static_cast<std::int32_t>(dx / m_fPixelsPerLabel);
  // Outside the segments the former readout stays. The test on dx is needed because the cast cuts
  // towards zero, so a position slightly left of the plot would also give i = 0.
  if (dx < 0 || i < 0 || i >= segments) return;
  const float within = std::fmod(dx, m_fPixelsPerLabel);
  // With 200 pixels and 900 seconds per label, dx = 450 lies in segment 2, 50 pixels in, which
  // makes 225 seconds.
  const std::int64_t offset = static_cast<std::int64_t>(within * m_fSecondsPerLabel / m_fPixelsPerLabel);
  COleDateTime cursor = hiscurve::AddSeconds(COleDateTime(m_arrLabelTimes[static_cast<std::size_t>(i)]), offset);

  const DATE c = static_cast<DATE>(cursor);
  // k is the first record later than the cursor, so k - 1 is the latest one at or before it. The
  // search relies on m_arrTimes being in ascending order.
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(m_arrTimes.begin(), m_arrTimes.end(), c) - m_arrTimes.begin());
  std::int64_t chosen = -1;
  // A cursor before the first record, or at or after the last, has no record on both sides and
  // chooses none; neither does one inside a gap where the curve is broken.
  if (k > 0 && k < m_arrTimes.size()) {
    const bool gap = m_bGapBreak && (m_arrTimes[k] - m_arrTimes[k - 1]) * 86400.0 > m_nGapLimit + 1e-6;
    if (!gap) chosen = static_cast<std::int64_t>(k - 1);
  }
  // The clock row then shows the chosen record's own time rather than the time under the pixel.
  if (chosen >= 0) cursor = COleDateTime(m_arrTimes[static_cast<std::size_t>(chosen)]);

  if (m_info[0].empty()) InitInfoTable();
  UpdateInfoTable();
  FormatDateTime(m_info[3][1], cursor, m_strLabelPattern.c_str());
  CCenterData* centre = ctrl::Centre(GetRunContext());
  std::size_t r = 2;
  for (std::size_t p = 0; p < m_arrPens.size(); ++p) {
    const HisCurveItem& pen = m_arrPens[p];
    if (!pen.shown) continue;
    // There can be more pens than value arrays; a reference needs a lasting empty vector to bind
    // to in that case.
    static const std::vector<float> kNoValues;
    const std::vector<float>& values = p < m_arrValues.size() ? m_arrValues[p] : kNoValues;
    const bool found = chosen >= 0 && static_cast<std::size_t>(chosen) < values.size();
    // Without a record the cell is emptied, so that no value from an earlier cursor position
    // remains.
    m_info[3][r++] = found ? ValueText(values[static_cast<std::size_t>(chosen)], pen.decimals) : CString();
    if (!found || pen.nameLink.dataId < 0 || centre == nullptr) continue;
    // The value goes out as recorded, without the factor and offset that DrawCurves applies for
    // display.
    const float v = values[static_cast<std::size_t>(chosen)];
    std::int32_t type = 0;
    if (centre->GetTypeById(pen.nameLink.dataId, type) != 0) continue;
    // The cast drops the fraction towards zero: 3.9 is written as 3.
    if (type == 1) centre->SetIntValue(pen.nameLink.dataId, static_cast<std::int32_t>(v));
    if (type == 2) centre->SetFloatValue(pen.nameLink.dataId, v);
    if (type == 3) {
      CString text;
      text.Format("%g", static_cast<double>(v));
      centre->SetStringValue(pen.nameLink.dataId, text);
    }
  }
}
