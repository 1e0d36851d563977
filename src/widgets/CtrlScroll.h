// The scroll-bar control: a horizontal (SBS_HORZ) or vertical (SBS_VERT)
// bar with two arrow buttons, a trough and a thumb. It keeps a range, a
// page and a position but never moves the position itself: every action is
// told to the parent as WM_HSCROLL / WM_VSCROLL (wParam: the SB_ code in the
// low word and, for the thumb codes, the position in the high word; lParam:
// the bar's handle), and the parent answers with SetScrollPos. Pressing an
// arrow or the trough repeats on a timer while the button is held; dragging
// the thumb reports SB_THUMBTRACK positions and ends with SB_THUMBPOSITION;
// every mouse or key action ends with SB_ENDSCROLL. With WS_TABSTOP the bar
// takes the focus on a click and follows the arrow, page, Home and End keys.
// A disabled bar, or one whose page covers its whole range, shows no thumb
// and reports nothing.
#pragma once

#include <optional>

#include "ui/Window.h"

class CDC;

// Styles.
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

// Codes of WM_HSCROLL / WM_VSCROLL.
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

// Which bar a scroll-info call means; a control is always SB_CTL.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;

// Messages of the control.
constexpr UINT SBM_SETPOS = 0x00E0;          // wParam pos, lParam redraw; previous pos
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;        // wParam min, lParam max
constexpr UINT SBM_GETRANGE = 0x00E3;        // wParam int* min, lParam int* max
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;   // wParam ESB_ flags
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;   // wParam redraw, lParam SCROLLINFO*; new pos
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;   // lParam SCROLLINFO*

// Arrow enabling.
constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_LTUP = 0x0001;
constexpr UINT ESB_DISABLE_LEFT = 0x0001;
constexpr UINT ESB_DISABLE_UP = 0x0001;
constexpr UINT ESB_DISABLE_RTDN = 0x0002;
constexpr UINT ESB_DISABLE_RIGHT = 0x0002;
constexpr UINT ESB_DISABLE_DOWN = 0x0002;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;

// Scroll-info members.
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

class CScrollBar : public CWnd {
public:
  // The parts of the bar, in the order they lie from the top (left).
  enum class Part { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

  // Auto-repeat of a held arrow or trough: the first repeat after the delay,
  // then one every rate (milliseconds of the platform clock).
  static constexpr UINT kRepeatDelay = 400;
  static constexpr UINT kRepeatRate = 100;
  static constexpr int kMinThumb = 8;

  CScrollBar() = default;
  ~CScrollBar() override;

  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);

  int GetScrollPos() const { return m_pos; }
  // Clamps the position into the range; answers the previous one.
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  void GetScrollRange(int* minPos, int* maxPos) const;
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  // Sets the members the mask names; answers the new position.
  int SetScrollInfo(const SCROLLINFO& info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
  UINT GetPage() const { return m_page; }
  // The largest position: the range's end less one page.
  int GetScrollLimit() const;
  // False when the page covers the whole range.
  bool CanScroll() const { return GetScrollLimit() > m_min; }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);
  UINT GetDisabledArrows() const { return m_disabledArrows; }
  bool IsVertical() const;

  // Geometry in client pixels (empty rectangles for parts not shown).
  RECT GetPartRect(Part part) const;
  Part HitTest(POINT client) const;
  // The part held down (kNone when none) and, while the thumb is dragged,
  // the position it stands for.
  Part GetPressedPart() const { return m_pressed; }
  int GetTrackPos() const { return m_dragging ? m_trackPos : m_pos; }

  // For a parent that scrolls by whole rows (columns) and keeps the bar's
  // position as its first row less `lowest`: the first row a scroll code
  // asks for (a line or a page of this bar from `first`, the thumb's track
  // position, either end), clamped to [lowest, highest]; nullopt for
  // SB_ENDSCROLL and codes that move nothing.
  std::optional<int> FirstAfter(WORD code, int first, int lowest, int highest) const;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  struct Layout {
    int length = 0;     // along the bar
    int breadth = 0;    // across it
    int arrow = 0;      // length of each arrow button
    int thumbStart = 0; // from the top (left) edge
    int thumbLength = 0;
  };
  Layout ComputeLayout(int pos) const;
  RECT AlongRect(int from, int to) const;
  int Along(POINT pt) const;
  bool Interactive() const;
  bool PartEnabled(Part part) const;
  void Notify(WORD code, int pos);
  void Act(Part part);
  void OnButtonDown(POINT pt);
  void OnMouseMove(POINT pt);
  void OnButtonUp();
  void OnTimer();
  void OnKeyDown(UINT vk);
  void StopTracking(bool notify);
  int TrackPosFor(int along) const;
  void Clamp();
  void Redraw(BOOL redraw);
  void Paint(CDC& dc);

  int m_min = 0;
  int m_max = 100;
  UINT m_page = 0;
  int m_pos = 0;
  UINT m_disabledArrows = ESB_ENABLE_BOTH;
  Part m_pressed = Part::kNone;
  bool m_pointerOver = false;  // the pointer is over the pressed part
  bool m_dragging = false;
  int m_dragOffset = 0;        // pointer minus thumb start when the drag began
  int m_trackPos = 0;
  POINT m_lastPoint{};
  bool m_keyScrolling = false;
};
