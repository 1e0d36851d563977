/*
 * Lays out and paints the bar, and turns mouse, timer and key messages into scroll codes for the
 * parent. ComputeLayout is the one source of geometry: painting, hit testing and dragging go
 * through it, so they agree on where the thumb lies. A press starts in OnButtonDown, lives in
 * m_pressed, m_dragging and m_trackPos, and ends in StopTracking. Notify sends synchronously, so
 * the parent may move, disable or re-range the bar before a handler goes on; state is therefore
 * set before the parent is told.
 */
#include "widgets/CtrlScroll.h"

#include <algorithm>
#include <cstdint>

#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "os/Messages.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
constexpr UINT_PTR kRepeatTimer = 1;
}

CScrollBar::~CScrollBar() = default;

BOOL CScrollBar::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
  return CWnd::Create(nullptr, CString(), style | WS_CHILD, rect, parent, id);
}

bool CScrollBar::IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }

// The range counts both ends, so a page of 10 in 0..100 stops at 100 - 10 + 1 = 91, where the page
// shows 91..100. A page of 0 is set apart because the same sum would give 101, one past the range.
int CScrollBar::GetScrollLimit() const {
  const int limit = m_page == 0 ? m_max : static_cast<int>(static_cast<std::int64_t>(m_max) - m_page + 1);
  return std::max(limit, m_min);
}

void CScrollBar::Clamp() { m_pos = std::max(m_min, std::min(m_pos, GetScrollLimit())); }

void CScrollBar::Redraw(BOOL redraw) {
  if (redraw && GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Tells the parent nothing, so a parent may call it while it handles a scroll code. During a drag
// the thumb is drawn from m_trackPos and does not jump to the new position.
int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
  const int previous = m_pos;
  m_pos = pos;
  Clamp();
  if (m_pos != previous) Redraw(redraw);
  return previous;
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
  if (minPos != nullptr) *minPos = m_min;
  if (maxPos != nullptr) *maxPos = m_max;
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = minPos;
  info.nMax = maxPos;
  SetScrollInfo(info, redraw);
}

// Range, page and position are applied in this order because each is bounded by the one before.
// With a range of 0..9 a page of 20 is cut to 10, the limit becomes 0 and the position falls to 0.
// The cut page is stored, so a wider range set later does not bring the 20 back.
int CScrollBar::SetScrollInfo(const SCROLLINFO& info, BOOL redraw) {
  if ((info.fMask & SIF_RANGE) != 0) {
    m_min = info.nMin;
    m_max = std::max(info.nMin, info.nMax);
  }
  const std::int64_t span = static_cast<std::int64_t>(m_max) - m_min + 1;
  if ((info.fMask & SIF_PAGE) != 0) m_page = info.nPage;
  if (static_cast<std::int64_t>(m_page) > span) m_page = static_cast<UINT>(span);
  if ((info.fMask & SIF_POS) != 0) m_pos = info.nPos;
  Clamp();
  // A new range or page can leave a drag no room to move; StopTracking then sends SB_ENDSCROLL to
  // the parent from inside this call.
  if (m_dragging && !CanScroll()) StopTracking(false);
  Redraw(redraw);
  return m_pos;
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
  if (info == nullptr) return FALSE;
  info->fMask = mask;
  if ((mask & SIF_RANGE) != 0) {
    info->nMin = m_min;
    info->nMax = m_max;
  }
  if ((mask & SIF_PAGE) != 0) info->nPage = m_page;
  if ((mask & SIF_POS) != 0) info->nPos = m_pos;
  if ((mask & SIF_TRACKPOS) != 0) info->nTrackPos = GetTrackPos();
  return TRUE;
}

BOOL CScrollBar::EnableScrollBar(UINT arrows) {
  const UINT previous = m_disabledArrows;
  m_disabledArrows = arrows & ESB_DISABLE_BOTH;
  if (m_disabledArrows == ESB_DISABLE_BOTH && m_pressed != Part::kNone) StopTracking(false);
  if (previous != m_disabledArrows) Redraw(TRUE);
  return previous != m_disabledArrows ? TRUE : FALSE;
}

bool CScrollBar::Interactive() const {
  return GetSafeHwnd() != nullptr && IsWindowEnabled() && CanScroll() && m_disabledArrows != ESB_DISABLE_BOTH;
}

// The thumb and troughs work as long as one arrow does. False for kNone makes OnButtonDown ignore
// a click that hits no part.
bool CScrollBar::PartEnabled(Part part) const {
  switch (part) {
    case Part::kLineUp: return (m_disabledArrows & ESB_DISABLE_LTUP) == 0;
    case Part::kLineDown: return (m_disabledArrows & ESB_DISABLE_RTDN) == 0;
    case Part::kNone: return false;
    default: return m_disabledArrows != ESB_DISABLE_BOTH;
  }
}

// A thumb length of 0 tells callers there is no thumb; the arrows are filled in either way. A
// vertical bar 16 wide and 100 long, with range 0..99, page 10 and position 45, has arrows of 16
// and a track of 68. The thumb works out at 6 and is raised to 8, which leaves 60 free pixels for
// 90 steps, so it starts at 16 + 45 * 60 / 90 = 46.
CScrollBar::Layout CScrollBar::ComputeLayout(int pos) const {
  Layout l;
  RECT rc;
  GetClientRect(&rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  l.length = IsVertical() ? height : width;
  l.breadth = IsVertical() ? width : height;
  l.arrow = std::max(0, std::min(l.breadth, l.length / 2));
  const int track = l.length - 2 * l.arrow;
  // CanScroll also guarantees that steps below is above 0, so the division holds.
  if (!IsWindowEnabled() || !CanScroll() || track <= 0) return l;
  const std::int64_t span = static_cast<std::int64_t>(m_max) - m_min + 1;
  int thumb = m_page == 0 ? l.breadth : static_cast<int>(track * static_cast<std::int64_t>(m_page) / span);
  thumb = std::max(thumb, kMinThumb);
  if (thumb > track) return l;  // no room for a thumb
  const int free = track - thumb;
  const std::int64_t steps = static_cast<std::int64_t>(GetScrollLimit()) - m_min;
  l.thumbLength = thumb;
  l.thumbStart = l.arrow + static_cast<int>((static_cast<std::int64_t>(pos) - m_min) * free / steps);
  return l;
}

RECT CScrollBar::AlongRect(int from, int to) const {
  RECT rc;
  GetClientRect(&rc);
  if (to <= from) return RECT{};
  if (IsVertical()) return ctrl::MakeRect(0, from, rc.right, to);
  return ctrl::MakeRect(from, 0, to, rc.bottom);
}

int CScrollBar::Along(POINT pt) const { return IsVertical() ? pt.y : pt.x; }

RECT CScrollBar::GetPartRect(Part part) const {
  const Layout l = ComputeLayout(GetTrackPos());
  const int thumbEnd = l.thumbStart + l.thumbLength;
  switch (part) {
    case Part::kLineUp: return AlongRect(0, l.arrow);
    case Part::kLineDown: return AlongRect(l.length - l.arrow, l.length);
    case Part::kThumb: return l.thumbLength > 0 ? AlongRect(l.thumbStart, thumbEnd) : RECT{};
    case Part::kPageUp: return l.thumbLength > 0 ? AlongRect(l.arrow, l.thumbStart) : RECT{};
    case Part::kPageDown: return l.thumbLength > 0 ? AlongRect(thumbEnd, l.length - l.arrow) : RECT{};
    case Part::kNone: break;
  }
  return RECT{};
}

CScrollBar::Part CScrollBar::HitTest(POINT client) const {
  RECT rc;
  GetClientRect(&rc);
  if (!ctrl::PtInRect(rc, client)) return Part::kNone;
  for (Part part : {Part::kLineUp, Part::kPageUp, Part::kThumb, Part::kPageDown, Part::kLineDown}) {
    if (ctrl::PtInRect(GetPartRect(part), client)) return part;
  }
  return Part::kNone;
}

// The high word holds 16 bits, so a larger position arrives cut. A parent that needs the full
// value reads GetTrackPos, as FirstAfter does.
void CScrollBar::Notify(WORD code, int pos) {
  HWND parent = GetParent();
  if (parent == nullptr) return;
  ::SendMessage(parent, IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CScrollBar::Act(Part part) {
  switch (part) {
    case Part::kLineUp: Notify(SB_LINEUP, 0); break;
    case Part::kLineDown: Notify(SB_LINEDOWN, 0); break;
    case Part::kPageUp: Notify(SB_PAGEUP, 0); break;
    case Part::kPageDown: Notify(SB_PAGEDOWN, 0); break;
    default: break;
  }
}

// Reverses ComputeLayout, from free pixels back to steps. In the example there, a thumb start of
// 46 gives (30 * 90 * 2 + 60) / 120 = 45. Taking off m_dragOffset keeps the grabbed point of the
// thumb under the pointer, and clamping start lets the pointer run past the arrows.
int CScrollBar::TrackPosFor(int along) const {
  const Layout l = ComputeLayout(m_pos);
  const int free = l.length - 2 * l.arrow - l.thumbLength;
  if (l.thumbLength == 0 || free <= 0) return m_pos;
  const int start = std::max(l.arrow, std::min(along - m_dragOffset, l.arrow + free));
  const std::int64_t steps = static_cast<std::int64_t>(GetScrollLimit()) - m_min;
  // Rounded to the nearest position.
  return m_min + static_cast<int>(((start - l.arrow) * steps * 2 + free) / (2 * free));
}

// A page of 0 counts as 1 so that a page code still moves. From row 5 with a page of 4,
// SB_PAGEDOWN asks for row 9. If highest lies below lowest, the answer is lowest.
std::optional<int> CScrollBar::FirstAfter(WORD code, int first, int lowest, int highest) const {
  const int page = std::max(1, static_cast<int>(m_page));
  int pos = first;
  switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    // StopTracking ends the drag before it sends SB_THUMBPOSITION, so GetTrackPos then answers
    // m_pos: the parent has to have followed the SB_THUMBTRACK codes with SetScrollPos.
    case SB_THUMBPOSITION: pos = lowest + GetTrackPos(); break;
    case SB_TOP: pos = lowest; break;
    case SB_BOTTOM: pos = highest; break;
    default: return std::nullopt;
  }
  return std::max(lowest, std::min(pos, std::max(lowest, highest)));
}

void CScrollBar::OnButtonDown(POINT pt) {
  if (!Interactive()) return;
  if ((GetStyle() & WS_TABSTOP) != 0) SetFocus();
  const Part part = HitTest(pt);
  if (!PartEnabled(part)) return;
  m_pressed = part;
  m_pointerOver = true;
  m_lastPoint = pt;
  SetCapture();
  if (part == Part::kThumb) {
    const Layout l = ComputeLayout(m_pos);
    m_dragging = true;
    m_trackPos = m_pos;
    m_dragOffset = Along(pt) - l.thumbStart;
    Redraw(TRUE);
    return;
  }
  Redraw(TRUE);
  Act(part);
  // The parent may have ended the press during Act. The timer is started all the same, and OnTimer
  // kills it when it finds no part pressed.
  SetTimer(kRepeatTimer, kRepeatDelay);
}

void CScrollBar::OnMouseMove(POINT pt) {
  if (m_pressed == Part::kNone) return;
  m_lastPoint = pt;
  if (m_dragging) {
    const int pos = TrackPosFor(Along(pt));
    if (pos != m_trackPos) {
      m_trackPos = pos;
      Redraw(TRUE);
      Notify(SB_THUMBTRACK, pos);
    }
    return;
  }
  const bool over = HitTest(pt) == m_pressed;
  if (over != m_pointerOver) {
    m_pointerOver = over;
    Redraw(TRUE);
  }
}

void CScrollBar::OnTimer() {
  if (m_pressed == Part::kNone || m_dragging) {
    KillTimer(kRepeatTimer);
    return;
  }
  // A held trough stops repeating once the thumb has reached the pointer.
  m_pointerOver = HitTest(m_lastPoint) == m_pressed;
  if (m_pointerOver) Act(m_pressed);
  // Setting the same timer again replaces the long first delay with the shorter rate. The press is
  // tested once more because the parent may have ended it during Act.
  if (m_pressed != Part::kNone) SetTimer(kRepeatTimer, kRepeatRate);
}

void CScrollBar::StopTracking(bool completed) {
  if (m_pressed == Part::kNone) return;
  const bool wasDragging = m_dragging;
  const int track = m_trackPos;
  // The press is cleared before the capture goes, so a WM_CAPTURECHANGED that follows from
  // ReleaseCapture finds nothing pressed and SB_ENDSCROLL is sent once.
  m_pressed = Part::kNone;
  m_dragging = false;
  m_pointerOver = false;
  if (GetSafeHwnd() != nullptr) {
    KillTimer(kRepeatTimer);
    if (::GetCapture() == GetSafeHwnd()) ReleaseCapture();
  }
  Redraw(TRUE);
  // A cancelled drag sends no SB_THUMBPOSITION, and the thumb is drawn at m_pos again.
  if (completed && wasDragging) Notify(SB_THUMBPOSITION, track);
  Notify(SB_ENDSCROLL, 0);
}

void CScrollBar::OnButtonUp() { StopTracking(true); }

void CScrollBar::OnKeyDown(UINT vk) {
  if (!Interactive()) return;
  WORD code = 0;
  switch (vk) {
    case VK_UP:
    case VK_LEFT: code = SB_LINEUP; break;
    case VK_DOWN:
    case VK_RIGHT: code = SB_LINEDOWN; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return;
  }
  // A disabled arrow also blocks the page key and the Home or End key of its direction.
  const bool up = code == SB_LINEUP || code == SB_PAGEUP || code == SB_TOP;
  if (!PartEnabled(up ? Part::kLineUp : Part::kLineDown)) return;
  // A held key sends many codes; the flag makes WM_KEYUP close them with a single SB_ENDSCROLL.
  m_keyScrolling = true;
  Notify(code, 0);
}

void CScrollBar::Paint(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  const Layout l = ComputeLayout(GetTrackPos());
  const bool live = Interactive();
  RECT track = AlongRect(l.arrow, l.length - l.arrow);
  dc.FillSolidRect(&track, GetSysColor(COLOR_SCROLLBAR));
  for (Part page : {Part::kPageUp, Part::kPageDown}) {
    if (m_pressed == page && m_pointerOver) {
      RECT held = GetPartRect(page);
      dc.FillSolidRect(&held, GetSysColor(COLOR_3DDKSHADOW));
    }
  }
  const unsigned up = IsVertical() ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  const unsigned down = IsVertical() ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  for (Part arrow : {Part::kLineUp, Part::kLineDown}) {
    RECT button = GetPartRect(arrow);
    if (button.right <= button.left || button.bottom <= button.top) continue;
    unsigned state = arrow == Part::kLineUp ? up : down;
    if (m_pressed == arrow && m_pointerOver) state |= DFCS_PUSHED;
    if (!live || !PartEnabled(arrow)) state |= DFCS_INACTIVE;
    dc.DrawFrameControl(&button, DFC_SCROLL, state);
  }
  if (l.thumbLength > 0) {
    RECT thumb = GetPartRect(Part::kThumb);
    dc.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
    dc.DrawEdge(&thumb, EDGE_RAISED, BF_RECT);
  }
  if (::GetFocus() == GetSafeHwnd() && l.thumbLength > 0) {
    RECT focus = GetPartRect(Part::kThumb);
    // Two pixels in, the focus frame lies inside the raised edge; a thumb too small for that gets
    // none.
    focus.left += 2;
    focus.top += 2;
    focus.right -= 2;
    focus.bottom -= 2;
    if (focus.right > focus.left && focus.bottom > focus.top) dc.DrawFocusRect(&focus);
  }
}

LRESULT CScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case SBM_SETPOS:
      return SetScrollPos(static_cast<int>(static_cast<LONG_PTR>(wParam)), lParam != 0 ? TRUE : FALSE);
    case SBM_GETPOS:
      return m_pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int previous = m_pos;
      SetScrollRange(static_cast<int>(static_cast<LONG_PTR>(wParam)), static_cast<int>(lParam),
                     message == SBM_SETRANGEREDRAW ? TRUE : FALSE);
      return previous;
    }
    case SBM_GETRANGE:
      GetScrollRange(reinterpret_cast<int*>(wParam), reinterpret_cast<int*>(lParam));
      return 0;
    case SBM_ENABLE_ARROWS:
      return EnableScrollBar(static_cast<UINT>(wParam));
    case SBM_SETSCROLLINFO:
      if (lParam == 0) return m_pos;
      return SetScrollInfo(*reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0 ? TRUE : FALSE);
    case SBM_GETSCROLLINFO: {
      SCROLLINFO* info = reinterpret_cast<SCROLLINFO*>(lParam);
      return info != nullptr ? GetScrollInfo(info, info->fMask) : FALSE;
    }
    case WM_LBUTTONDOWN:
    // The second click of a quick pair comes as a double click; treating it as a press keeps fast
    // clicking on an arrow going.
    case WM_LBUTTONDBLCLK:
      OnButtonDown(ctrl::PointOf(lParam));
      return 0;
    case WM_MOUSEMOVE:
      // A move without the button held means its release went elsewhere:
      // the press ends there, and the bare pointer moves nothing.
      if ((wParam & MK_LBUTTON) == 0) {
        OnButtonUp();
        return 0;
      }
      OnMouseMove(ctrl::PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp();
      return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) {
        OnTimer();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      StopTracking(false);
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam));
      return 0;
    case WM_KEYUP:
      if (m_keyScrolling) {
        m_keyScrolling = false;
        Notify(SB_ENDSCROLL, 0);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SIZE:
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_ENABLE:
      // A disabled bar must not keep the capture or the repeat timer.
      if (wParam == 0) StopTracking(false);
      Invalidate(FALSE);
      return 0;
    default:
      if (const auto r = ctrl::CommonMessage(*this, nullptr, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
