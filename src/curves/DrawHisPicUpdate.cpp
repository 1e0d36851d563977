// The history curve's update by the view: refresh, press, release and click,
// paging by the button strip, dragging of the zoom handles with automatic
// scrolling beyond the plot's edges, mouse moves and cursors, live sampling
// and the publication of the window to data objects.
#include <algorithm>
#include <cmath>

#include "controls/CtrlSupport.h"
#include "curves/DrawHisPic.h"
#include "graphics/RunContext.h"
#include "os/Clock.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"
#include "ui/Window.h"

namespace {

// Cursor resources of the button strip, the handles and the bars.
constexpr UINT kCursorTimeBar = 218;
constexpr UINT kCursorValueBar = 219;
constexpr UINT kCursorStartHandle = 220;
constexpr UINT kCursorEndHandle = 221;
constexpr UINT kCursorUpperHandle = 222;
constexpr UINT kCursorLowerHandle = 223;

// The result is signed and negative when b lies before a; Update relies on this to notice a
// calendar clock that was set back.
std::int64_t WholeSeconds(const COleDateTime& a, const COleDateTime& b) { return hiscurve::SecondsBetween(a, b); }

// Whole seconds from one steady count to a later one.
std::int64_t SteadySeconds(std::int64_t fromMs, std::int64_t toMs) { return (toMs - fromMs) / 1000; }

}  // namespace

// The buttons lie side by side, each the first rectangle moved right by its index times the size:
// with size 24, button 2 is moved by 48. The index is also the one DoButtonAction takes; -1 means
// no button.
std::int32_t CDrawHisPic::HitButton(POINT pt) const {
  if (m_nButtonSize <= 0) return -1;
  for (std::int32_t i = 0; i < m_nButtonCount; ++i) {
    CRect rc = m_rcButton;
    rc.OffsetRect(i * m_nButtonSize, 0);
    if (rc.PtInRect(pt)) return i;
  }
  return -1;
}

// A square of 40 by 40 around the handle's point. Handles 0 and 1 are the upper and lower value
// handles, 2 and 3 the start and end handles.
CRect CDrawHisPic::HandleArea(std::int32_t which) const {
  const POINT pt = HandlePoint(which);
  return CRect(pt.x - 20, pt.y - 20, pt.x + 20, pt.y + 20);
}

// The bar's area includes the areas of both its handles, so a caller must give the handles
// precedence: GetCursor tests them first, Press lets them override the bar.
CRect CDrawHisPic::BarArea(bool value) const {
  return value ? CRect::Union(HandleArea(0), HandleArea(1)) : CRect::Union(HandleArea(2), HandleArea(3));
}

// Click, release and press are handled and left at once; other reasons go on to dragging,
// publishing and live sampling. A result other than 0 makes OnMouseMove redraw.
std::int32_t CDrawHisPic::Update(CDrawView* pView, std::int32_t nReason) {
  const COleDateTime now = COleDateTime::GetCurrentTime();
  std::int32_t result = 0;
  // A pending reload is done before the view and the mouse are looked at, so it does not depend on
  // either. Without a mouse point nothing further runs, live sampling included.
  if (m_bReloadNeeded) {
    m_bReloadNeeded = false;
    ComputeWindowFromStartMode();
    QueryGridRecords();
    result = 1;
  }
  IControlHost* host = ctrl::Host(GetRunContext());
  POINT pt{0, 0};
  if (pView == nullptr || host == nullptr || !host->GetLastMousePoint(pView, &pt)) return result;
  const std::int32_t hit = HitButton(pt);
  switch (nReason) {
    case kReasonClick:
      // Each press, release, click and mouse move restarts the hold that keeps live sampling from
      // moving the window under the user.
      m_nLastActivityMs = GetSteadyMilliseconds();
      if (hit >= 0) {
        DoButtonAction(hit);
        QueryGridRecords();
      }
      m_pressed.fill(0);
      return 1;
    case kReasonRelease:
      m_nLastActivityMs = GetSteadyMilliseconds();
      // Dragging in time moves the window without querying, so its records are fetched once, on
      // release. Modes 1 to 3 change the value axis only and need no query.
      if (m_nDragMode >= 4 && m_nDragMode <= 6) QueryGridRecords();
      m_nDragMode = 0;
      m_pressed.fill(0);
      return 1;
    case kReasonPress:
      m_nLastActivityMs = GetSteadyMilliseconds();
      m_pressed.fill(0);
      if (hit >= 0) m_pressed[static_cast<std::size_t>(hit)] = 1;
      Press(pt);
      return 1;
    default: break;
  }
  if (m_bHandles) {
    bool beyondTime = m_bBeyondTime, beyondValue = m_bBeyondValue;
    if (ContinueDrag(pt, beyondTime, beyondValue)) result = 1;
    m_bBeyondTime = beyondTime;
    m_bBeyondValue = beyondValue;
  }
  // This comes after the drag and before sampling, because it refreshes m_fSpan and
  // m_fLiveInterval, which the live steps below use.
  PublishWindow();
  const std::int64_t steady = GetSteadyMilliseconds();
  // Whole seconds are compared strictly: with a hold of 10, 10999 ms counts as 10 and still waits,
  // 11000 ms passes. The steady clock keeps both waits independent of changes to the calendar
  // clock.
  if (m_bLive && SteadySeconds(m_nLastActivityMs, steady) > m_nLiveHold &&
      SteadySeconds(m_nLastLiveMs, steady) > m_nLivePeriod) {
    m_nLastLiveMs = steady;
    // Samples that lie after now: the calendar clock was set back. They
    // cannot stay on one time axis with the samples to come, and the window
    // is filled again from the store at the new time.
    if (!m_arrTimes.empty() && WholeSeconds(COleDateTime(m_arrTimes.back()), now) < 0) ClearCurveData();
    // The stored records end one second before now and the live sample is taken at now, so filling
    // must come first to keep the time list ascending.
    if (FillUnsampledSpan(now)) result = 1;
    if (SampleLiveValues()) result = 1;
    // The lists now cover the live window, so it is noted as the queried one, the pair that
    // LoadCurveData compares with the window.
    m_tQueriedStart = m_tStart;
    m_tQueriedEnd = m_tEnd;
  }
  return result;
}

// The press fixes the drag mode and its starting point: 1 upper limit, 2 lower limit, 3 both, 4
// start, 5 end, 6 both times. m_nAnchor serves FollowHandles, while m_fAnchorValue and m_tAnchor
// serve ContinueDrag; both measure from m_ptPress.
void CDrawHisPic::Press(POINT pt) {
  if (m_bHandles) {
    m_ptPress = pt;
    m_nDragMode = 0;
    bool clearBeyond = false;
    if (BarArea(true).PtInRect(pt)) {
      m_nDragMode = 3;
      m_nAnchor = m_nValueZoom[0];
      m_fAnchorValue = m_fValueTop;
      // When the whole bar is dragged, the limits for automatic scrolling are not the plot's edges
      // but the places of the two handles at the press, so their offsets are kept.
      m_nHandleOffset[0] = HandlePoint(0).y - m_rcPlot.top;
      m_nHandleOffset[1] = HandlePoint(1).y - m_rcPlot.top;
      clearBeyond = true;
    }
    if (BarArea(false).PtInRect(pt)) {
      m_nChangeKind = 0;
      m_nDragMode = 6;
      m_nAnchor = m_nTimeZoom[0];
      m_tAnchor = m_tStart;
      m_nHandleOffset[0] = HandlePoint(2).x - m_rcPlot.left;
      m_nHandleOffset[1] = HandlePoint(3).x - m_rcPlot.left;
      clearBeyond = true;
    }
    // Tested after the bars on purpose: a handle lies inside its bar's area, and its mode must
    // replace the bar's.
    if (HandleArea(0).PtInRect(pt)) {
      m_nDragMode = 1;
      m_nAnchor = m_nValueZoom[0];
      m_fAnchorValue = m_fValueTop;
      clearBeyond = true;
    } else if (HandleArea(1).PtInRect(pt)) {
      m_nDragMode = 2;
      m_nAnchor = m_nValueZoom[1];
      m_fAnchorValue = m_fValueBottom;
      clearBeyond = true;
    } else if (HandleArea(2).PtInRect(pt)) {
      // Kinds 1 and 2 tell the loading that one edge moved: GetTimeWindow then keeps the whole
      // window for the query and LoadCurveData clears the lists first.
      m_nChangeKind = 1;
      m_nDragMode = 4;
      m_nAnchor = m_nTimeZoom[0];
      m_tAnchor = m_tStart;
      clearBeyond = true;
    } else if (HandleArea(3).PtInRect(pt)) {
      m_nChangeKind = 2;
      m_nDragMode = 5;
      m_nAnchor = m_nTimeZoom[1];
      m_tAnchor = m_tEnd;
      clearBeyond = false;
    }
    if (clearBeyond) m_bBeyondTime = m_bBeyondValue = false;
    // Scrolling is timed from here, so the time before the press does not count.
    m_dwScrollClock = GetTickCount();
  }
  if (m_bCursor && m_rcPlot.PtInRect(pt)) m_nCursorX = pt.x;
}

// There are four cases. Beyond the edge for a second time, the window scrolls by elapsed time; on
// first crossing only the clock starts; on coming back only the anchor is reset; inside, the
// window follows the mouse. The result is true only in the two cases that move something.
bool CDrawHisPic::ContinueDrag(POINT pt, bool& beyondTime, bool& beyondValue) {
  const std::int32_t mode = m_nDragMode;
  if (mode < 1 || mode > 6) return false;
  const std::int32_t h = m_rcPlot.Height(), w = m_rcPlot.Width();
  const bool valueMode = mode <= 3;
  // The extent is a divisor below, so a plot without height or width cannot be dragged in that
  // direction.
  if ((valueMode && h == 0) || (!valueMode && w == 0)) return false;
  // Which way the mouse is beyond the edge: -1 up or back, 1 down or
  // forward, 0 inside.
  std::int32_t dir = 0;
  if (mode == 1 || mode == 2) dir = pt.y < m_rcPlot.top ? -1 : (pt.y > m_rcPlot.bottom ? 1 : 0);
  if (mode == 3)
    dir = pt.y < m_rcPlot.top + m_nHandleOffset[0] ? -1 : (pt.y > m_rcPlot.top + m_nHandleOffset[1] ? 1 : 0);
  if (mode == 4 || mode == 5) dir = pt.x < m_rcPlot.left ? -1 : (pt.x > m_rcPlot.right ? 1 : 0);
  if (mode == 6)
    dir = pt.x < m_rcPlot.left + m_nHandleOffset[0] ? -1 : (pt.x > m_rcPlot.left + m_nHandleOffset[1] ? 1 : 0);
  bool& beyond = valueMode ? beyondValue : beyondTime;
  // Read before the next line overwrites it, since beyond refers to the caller's flag.
  const bool wasBeyond = beyond;
  beyond = dir != 0;
  const float r = m_fRefMax - m_fRefMin;
  // Dragging over the full height moves the limit by twice the reference range. With a range of
  // 100 and a height of 400, 40 pixels upward give 2 * 100 * 40 / 400 = 20.
  const float dv = 2.0f * r * static_cast<float>(m_ptPress.y - pt.y) / static_cast<float>(h);
  const std::int64_t dt =
      static_cast<std::int64_t>(m_fPreparedSpan * 2.0f * static_cast<float>(pt.x - m_ptPress.x) / static_cast<float>(w));

  if (dir != 0 && wasBeyond) {
    const std::uint32_t tick = GetTickCount();
    // The unsigned difference stays right when the tick count wraps around. A clock of 0xFFFFFFFF
    // counts as not started and gives no elapsed time.
    const std::uint32_t elapsed = m_dwScrollClock == 0xFFFFFFFFu ? 0 : tick - m_dwScrollClock;
    m_dwScrollClock = tick;
    const float sign = dir < 0 ? 1.0f : -1.0f;  // up (value) raises; back (time) moves earlier
    if (valueMode) {
      // The step grows with the time since the last call, so the pace does not depend on how often
      // updates come: range 100, speed 50 and 100 ms give 100 * 50 * 100 / 500000 = 1.
      const float step = r * static_cast<float>(m_nScrollSpeed) * static_cast<float>(elapsed) / 500000.0f;
      if (mode == 1 || mode == 3) m_fValueTop += sign * step;
      if (mode == 2 || mode == 3) m_fValueBottom += sign * step;
    } else {
      // The same rule in time, cut to whole seconds: a span of 3600 s, speed 50 and 100 ms give 36
      // s.
      const std::int64_t step = static_cast<std::int64_t>(static_cast<double>(m_fPreparedSpan) * m_nScrollSpeed *
                                                          static_cast<double>(elapsed) / 500000.0);
      const std::int64_t signedStep = dir < 0 ? -step : step;
      if (mode == 4 || mode == 6) m_tStart = hiscurve::AddSeconds(m_tStart, signedStep);
      if (mode == 5 || mode == 6) m_tEnd = hiscurve::AddSeconds(m_tEnd, signedStep);
      if (mode == 6) m_pendingShift = COleDateTimeSpan(static_cast<double>(signedStep) / 86400.0);
    }
    return true;
  }
  if (dir != 0) {
    // Restarting the clock keeps the time spent inside the plot out of the first scroll step.
    m_dwScrollClock = GetTickCount();
    return false;
  }
  // Scrolling has moved the limits away from the old anchor, so the anchor is set back from the
  // present limit. With the top at 150 and dv = 20 it becomes 130, and the next move continues
  // from 150 instead of jumping.
  if (wasBeyond) {
    switch (mode) {
      case 1:
      case 3: m_fAnchorValue = m_fValueTop - dv; break;
      case 2: m_fAnchorValue = m_fValueBottom - dv; break;
      case 4:
      case 6: m_tAnchor = hiscurve::AddSeconds(m_tStart, -dt); break;
      default: m_tAnchor = hiscurve::AddSeconds(m_tEnd, -dt); break;
    }
    return false;
  }
  switch (mode) {
    case 1: m_fValueTop = m_fAnchorValue + dv; break;
    case 2: m_fValueBottom = m_fAnchorValue + dv; break;
    case 3: {
      // The change is taken from the top and applied to both limits, so the height stays the same.
      const float moved = m_fAnchorValue + dv - m_fValueTop;
      m_fValueTop += moved;
      m_fValueBottom += moved;
      break;
    }
    case 4: m_tStart = hiscurve::AddSeconds(m_tAnchor, dt); break;
    case 5: m_tEnd = hiscurve::AddSeconds(m_tAnchor, dt); break;
    default: {
      const COleDateTime start = hiscurve::AddSeconds(m_tAnchor, dt);
      // The end moves by the same seconds as the start. It has to be done before m_tStart is
      // replaced, because the distance is measured from the old start.
      m_tEnd = hiscurve::AddSeconds(m_tEnd, WholeSeconds(m_tStart, start));
      m_tStart = start;
      break;
    }
  }
  return true;
}

// This moves the drawn handles, in thousandths of the plot, while ContinueDrag moves the window
// itself. On a plot 500 wide, 50 pixels to the right are 100 thousandths. Positions are computed
// from the press, so rounding does not build up.
bool CDrawHisPic::FollowHandles(POINT pt) {
  const std::int32_t h = m_rcPlot.Height(), w = m_rcPlot.Width();
  const bool valueMode = m_nDragMode >= 1 && m_nDragMode <= 3;
  if (m_nDragMode < 1 || m_nDragMode > 6 || (valueMode && h == 0) || (!valueMode && w == 0)) return false;
  const std::int32_t dy = h != 0 ? (pt.y - m_ptPress.y) * 1000 / h : 0;
  const std::int32_t dx = w != 0 ? (pt.x - m_ptPress.x) * 1000 / w : 0;
  auto moveBoth = [this](std::int32_t* zoom, std::int32_t delta) {
    const std::int32_t distance = zoom[1] - zoom[0];
    // The distance between the handles is kept at the ends of the scale: 200 and 500 moved by 900
    // stop at 700 and 1000.
    zoom[0] = std::clamp(m_nAnchor + delta, 0, 1000 - distance);
    zoom[1] = zoom[0] + distance;
  };
  switch (m_nDragMode) {
    // A handle stops at the other one, so the pair stays in order.
    case 1: m_nValueZoom[0] = std::clamp(m_nAnchor + dy, 0, m_nValueZoom[1]); break;
    case 2: m_nValueZoom[1] = std::clamp(m_nAnchor + dy, m_nValueZoom[0], 1000); break;
    case 3: moveBoth(m_nValueZoom, dy); break;
    case 4:
      m_nChangeKind = 1;
      m_nTimeZoom[0] = std::clamp(m_nAnchor + dx, 0, m_nTimeZoom[1]);
      break;
    case 5:
      m_nChangeKind = 2;
      m_nTimeZoom[1] = std::clamp(m_nAnchor + dx, m_nTimeZoom[0], 1000);
      break;
    default:
      // This replaces the 0 set by Press, so after the whole bar was dragged the query on release
      // takes the full window instead of only a shifted part.
      m_nChangeKind = 1;
      moveBoth(m_nTimeZoom, dx);
      break;
  }
  return true;
}

void CDrawHisPic::OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) {
  if (m_bNotDrawn) return;
  const POINT pt{x, y};
  // A repeated message for the same point is ignored and does not renew the hold on live sampling
  // either.
  if (pt.x == m_ptLastMouse.x && pt.y == m_ptLastMouse.y) return;
  m_ptLastMouse = pt;
  bool redraw = false;
  // Flags other than 0 mean that a button or key is held; a plain move leaves the handles where
  // they are.
  if (nFlags != 0 && m_bHandles) redraw = FollowHandles(pt);
  CRect rc = m_rcPos;
  rc.NormalizeRect();
  if (m_bCursor && rc.PtInRect(pt)) {
    m_nCursorX = x;
    if (m_rcPlot.PtInRect(pt)) {
      UpdateCursorReadout(x);
      redraw = true;
      const std::int64_t midX = (static_cast<std::int64_t>(m_rcPlot.left) + m_rcPlot.right) / 2;
      const std::int64_t midY = (static_cast<std::int64_t>(m_rcPlot.top) + m_rcPlot.bottom) / 2;
      // The quadrants are 1 lower right, 3 upper right, 2 lower left and 4 upper left; a point on
      // a middle line counts as right or lower.
      if (x >= midX) m_nQuadrant = y >= midY ? 1 : 3;
      else m_nQuadrant = y >= midY ? 2 : 4;
    }
  }
  // The refresh carries on the drag of the window itself; its result is joined with the flags
  // above, so one move causes at most one redraw here.
  if (Update(pView, kReasonRefresh) != 0) redraw = true;
  if (redraw) ctrl::InvalidateDocRect(GetRunContext(), pView, InflatedClamped(rc, 3));
  m_nLastActivityMs = GetSteadyMilliseconds();
}

HCURSOR CDrawHisPic::GetCursor(std::int32_t x, std::int32_t y) {
  const POINT pt{x, y};
  CRect strip = m_rcButton;
  // The strip is widened from the first button to all of them.
  strip.right = strip.left + m_nButtonCount * m_nButtonSize;
  if (m_nButtonSize > 0 && strip.PtInRect(pt)) return LoadCursor(IDC_DRAWOBJ_HAND);
  if (m_bHandles) {
    if (HandleArea(0).PtInRect(pt)) return LoadCursor(kCursorUpperHandle);
    if (HandleArea(1).PtInRect(pt)) return LoadCursor(kCursorLowerHandle);
    if (HandleArea(2).PtInRect(pt)) return LoadCursor(kCursorStartHandle);
    if (HandleArea(3).PtInRect(pt)) return LoadCursor(kCursorEndHandle);
    if (BarArea(true).PtInRect(pt)) return LoadCursor(kCursorValueBar);
    if (BarArea(false).PtInRect(pt)) return LoadCursor(kCursorTimeBar);
  }
  if (m_rcPlot.PtInRect(pt)) return LoadCursor(IDC_DRAWOBJ_HAND);
  return LoadCursor(IDC_ARROW);
}

// Kind 0 with a pending shift lets GetTimeWindow cut the query to the new part: moving a 3600 s
// window forward by 600 s queries only its last 600 s. The caller has to query afterwards.
void CDrawHisPic::ShiftWindow(std::int64_t seconds) {
  m_tStart = hiscurve::AddSeconds(m_tStart, seconds);
  m_tEnd = hiscurve::AddSeconds(m_tEnd, seconds);
  m_pendingShift = COleDateTimeSpan(static_cast<double>(seconds) / 86400.0);
  m_nChangeKind = 0;
}

IHisCurveDialogs* CDrawHisPic::RunDialogs() const {
  return GetRunFace<IHisCurveDialogs>(GetRunContext());
}

// The buttons move the window by the published span or parts of it. Except for button 7, querying
// is left to the callers.
void CDrawHisPic::DoButtonAction(std::int32_t index) {
  const std::int64_t span = static_cast<std::int64_t>(m_fSpan);
  // With a span of 3600 s and 6 major divisions a step is 600 s; without divisions it is the whole
  // span.
  const std::int64_t division = m_nTimeMajor > 0 ? span / m_nTimeMajor : span;
  switch (index) {
    case 0: ShiftWindow(-span); break;
    case 1: ShiftWindow(-(span / 2)); break;
    case 2: ShiftWindow(-division); break;
    case 3: ShiftWindow(division); break;
    case 4: ShiftWindow(span / 2); break;
    case 5: ShiftWindow(span); break;
    case 6: {
      IHisCurveDialogs* dialogs = RunDialogs();
      HisTimeDialogResult r;
      r.start = m_tStart;
      r.end = m_tEnd;
      if (dialogs == nullptr || !dialogs->EditTime(*this, r)) break;
      const bool valid = r.start.GetStatus() == COleDateTime::valid && r.end.GetStatus() == COleDateTime::valid;
      // Confirming the dialog with the same times keeps the points already held.
      if (valid && (r.start != m_tStart || r.end != m_tEnd)) ClearCurveData();
      if (valid) {
        m_tStart = r.start;
        m_tEnd = r.end;
      }
      m_nStartMode = r.mode + 2;
      m_nLatestCount = r.latestCount;
      m_nLatestUnit = r.latestUnit;
      m_nTodayHour = r.todayHour;
      m_nYesterdayHour = r.yesterdayHour;
      m_nThisMonthDay = r.thisMonthDay;
      m_nLastMonthDay = r.lastMonthDay;
      // It takes no arguments, so the mode and its settings must be stored in the members before
      // this call.
      ComputeWindowFromStartMode();
      PublishWindow();
      break;
    }
    case 7: {
      IHisCurveDialogs* dialogs = RunDialogs();
      // The dialog edits a copy, so cancelling leaves the pens untouched.
      std::vector<HisCurveItem> pens = m_arrPens;
      if (dialogs == nullptr || !dialogs->EditProperties(*this, pens)) break;
      ClearCurveData();
      for (HisCurveItem& pen : pens) pen.UpdatePenRange();
      m_arrPens = std::move(pens);
      // Values are found by pen index, so the lists are rebuilt to match the new pens, one empty
      // list each.
      m_arrValues.assign(m_arrPens.size(), std::vector<float>());
      m_arrTimes.clear();
      TakeReferenceRange();
      if (!m_arrPens.empty()) {
        m_fValueTop = m_fRefMax;
        m_fValueBottom = m_fRefMin;
      }
      m_bForceReload = 1;
      QueryGridRecords();
      m_bForceReload = 0;
      break;
    }
    default: break;
  }
}

std::int32_t CDrawHisPic::SampleLiveValues() {
  const COleDateTime now = COleDateTime::GetCurrentTime();
  const std::int64_t interval = static_cast<std::int64_t>(m_fLiveInterval);
  // Samples must be more than one interval apart, which limits the points in a span: 3600 s gives
  // 3600 / 800 = 4.5, cut to 4, so the next sample comes after 5 s.
  if (!m_arrTimes.empty() && WholeSeconds(COleDateTime(m_arrTimes.back()), now) <= interval) return 0;
  if (m_arrValues.size() != m_arrPens.size()) m_arrValues.resize(m_arrPens.size());
  m_arrTimes.push_back(static_cast<DATE>(now));
  CCenterData* centre = ctrl::Centre(GetRunContext());
  for (std::size_t p = 0; p < m_arrPens.size(); ++p) {
    const HisCurveItem& pen = m_arrPens[p];
    if (!pen.shown) continue;
    std::vector<float>& values = m_arrValues[p];
    // A pen that cannot be read, or whose text is blank, repeats its last value, or 0 when it has
    // none. Each shown pen thus gets exactly one value for the new time.
    float v = values.empty() ? 0.0f : values.back();
    if (pen.dataId >= 0 && centre != nullptr) {
      if (pen.dataType == 1) {
        std::int32_t i = 0;
        if (centre->GetIntValue(pen.dataId, i) == 0) v = static_cast<float>(i);
      } else if (pen.dataType == 2) {
        float f = 0.0f;
        if (centre->GetFloatValue(pen.dataId, f) == 0) v = f;
      } else if (pen.dataType == 3) {
        CString text;
        if (centre->GetStringValue(pen.dataId, text) == 0) {
          text.Trim();
          if (!text.IsEmpty()) v = rtdb::NarrowToFloat(rtdb::ParseDecimalNumber(text));
        }
      }
    }
    values.push_back(v);
  }
  // Samples older than one span leave the head of every list.
  const DATE oldest = static_cast<DATE>(hiscurve::AddSeconds(now, -static_cast<std::int64_t>(m_fSpan)));
  // The count is found in the ascending time list and then applied to every value list. Hidden
  // pens get no samples, so their lists may be shorter and the count is limited to their size.
  const std::size_t drop =
      static_cast<std::size_t>(std::lower_bound(m_arrTimes.begin(), m_arrTimes.end(), oldest) - m_arrTimes.begin());
  if (drop > 0) {
    m_arrTimes.erase(m_arrTimes.begin(), m_arrTimes.begin() + static_cast<std::ptrdiff_t>(drop));
    for (std::vector<float>& values : m_arrValues)
      values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(std::min(drop, values.size())));
  }
  if (!m_arrTimes.empty()) {
    // The window begins at the oldest sample kept, so while fewer samples than a span are held its
    // end lies after now.
    m_tStart = COleDateTime(m_arrTimes.front());
    m_tEnd = hiscurve::AddSeconds(m_tStart, static_cast<std::int64_t>(m_fSpan));
  }
  return 1;
}

// Queries the stored records for the time in which no live samples were taken, for example while
// the user held the curve. False means there was no gap and nothing changed.
bool CDrawHisPic::FillUnsampledSpan(const COleDateTime& now) {
  const std::int64_t span = static_cast<std::int64_t>(m_fSpan);
  if (span <= 0) return false;
  // The gap that sampling at the live pace leaves between two samples, and a
  // second more for a refresh that comes late.
  const std::int64_t pace = std::max<std::int64_t>(static_cast<std::int64_t>(m_fLiveInterval), m_nLivePeriod) + 1;
  // Now itself is the live sample's; the stored records fill up to before it.
  const COleDateTime end = hiscurve::AddSeconds(now, -1);
  const COleDateTime start = hiscurve::AddSeconds(end, -span);
  COleDateTime from = start;
  if (!m_arrTimes.empty()) {
    const COleDateTime last(m_arrTimes.back());
    // With an interval of 4 s and a period of 5 s the pace is 6, so a last sample up to 7 s old
    // counts as no gap.
    if (WholeSeconds(last, now) <= pace + 1) return false;
    if (last > from) from = last;
  }
  // Loaded as a move forward onto the live window: only what follows the
  // last held point is queried, and what falls out of the window is dropped.
  m_tStart = start;
  m_tEnd = end;
  m_nChangeKind = 0;
  // GetTimeWindow subtracts this shift from the end, which leads back to from. With the last
  // sample 600 s before now, 599 s are queried; with nothing held, the shift is the full span.
  m_pendingShift = COleDateTimeSpan(static_cast<double>(WholeSeconds(from, end)) / 86400.0);
  QueryGridRecords();
  return true;
}

void CDrawHisPic::WriteLinkFloat(std::size_t link, float value) {
  CCenterData* centre = ctrl::Centre(GetRunContext());
  // A negative id marks a link without a data object; such a link is passed over silently.
  if (centre == nullptr || link >= m_arrLinks.size() || m_arrLinks[link].dataId < 0) return;
  centre->SetFloatValue(m_arrLinks[link].dataId, value);
}

// The span is refreshed on every call, because the buttons, SetStartByText and the live steps work
// from m_fSpan. Links 0, 1 and 2 receive the start, the length and the unit's name, and are
// written only after a change.
void CDrawHisPic::PublishWindow() {
  const std::int64_t span = WholeSeconds(m_tStart, m_tEnd);
  m_fSpan = static_cast<float>(span);
  m_fLiveInterval = m_fSpan / 800.0f;
  CCenterData* centre = ctrl::Centre(GetRunContext());
  if (m_tStart != m_tLastPublished) {
    m_tLastPublished = m_tStart;
    std::int32_t type = 0;
    if (centre != nullptr && !m_arrLinks.empty() && m_arrLinks[0].dataId >= 0 &&
        centre->GetTypeById(m_arrLinks[0].dataId, type) == 0 && type == 3)
      centre->SetStringValue(m_arrLinks[0].dataId, hiscurve::FormatTime(m_tStart));
  }
  static const double kPublishedUnit[] = {1.0, 60.0, 3600.0, 86400.0, 2592000.0, 31449600.0};
  // The table holds seconds per unit, so 5400 s with unit 1 are published as 1.5. A code outside
  // it publishes plain seconds.
  const double unit = m_nLengthUnit >= 0 && m_nLengthUnit <= 5 ? kPublishedUnit[m_nLengthUnit] : 1.0;
  const float length = static_cast<float>(static_cast<double>(span) / unit);
  if (length == m_fLastPublishedLength) return;
  m_fLastPublishedLength = length;
  WriteLinkFloat(1, length);
  if (centre != nullptr && m_arrLinks.size() > 2 && m_arrLinks[2].dataId >= 0) {
    std::int32_t code = m_nLengthUnit;
    CString name;
    if (GetUnitName(code, name, true)) centre->SetStringValue(m_arrLinks[2].dataId, name);
  }
}
