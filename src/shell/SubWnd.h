// CDrawSubWnd: another user window shown inside a rectangle of the window
// on screen (the host). Built at run time by the host window's method 6: the
// window is loaded into a scratch document, whose objects, scripts, handlers
// and settings the sub-window takes over. The host files it as one object;
// the view updates its children, runs its cyclic script and maps its
// children into host coordinates for hit tests. Optional scroll bars, child
// controls of the view made at the first draw, move the content inside the
// rectangle. Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "common/ByteStream.h"
#include "graphics/DrawObj.h"
#include "os/Collections.h"
#include "shell/PendingRegions.h"
#include "shell/UserDoc.h"

class CRgn;
class CScrollBar;

constexpr std::uint32_t SUBWND_MODAL = 0x01;
constexpr std::uint32_t SUBWND_TRANSIENT = 0x02;
constexpr std::uint32_t SUBWND_HSCROLL = 0x04;
constexpr std::uint32_t SUBWND_VSCROLL = 0x08;
constexpr std::uint32_t SUBWND_FRAME = 0x10;
constexpr std::uint32_t SUBWND_AT_CURSOR = 0x20;
constexpr std::uint32_t SUBWND_OWN_SIZE = 0x40;

// A child of a sub-window mapped into host-window coordinates for the
// context's lifetime: its exact size is saved first and restored after.
class CSubWndCoordContext {
public:
  CSubWndCoordContext(CDrawObj* child, const POINT* origin);
  ~CSubWndCoordContext();
  CSubWndCoordContext(const CSubWndCoordContext&) = delete;
  CSubWndCoordContext& operator=(const CSubWndCoordContext&) = delete;

private:
  CByteStream m_saved;
  CDrawObj* m_child;
  POINT m_origin;
};

class CDrawSubWnd final : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  static constexpr std::int32_t kMinCyclicPeriod = 50;

  // Loads window `windowId` through a scratch document; a window that
  // cannot be loaded gives an empty sub-window at the given rectangle.
  CDrawSubWnd(C0DocUser* host, std::int32_t windowId, std::int32_t left, std::int32_t top, std::int32_t width,
              std::int32_t height, std::uint32_t options);
  ~CDrawSubWnd() override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;

  // Updates the children of one of the child lists, each mapped into host
  // coordinates; the changed regions, in client coordinates, are appended
  // to `regions`. True when a child changed.
  bool UpdateChildren(CDrawView* pView, CPendingRegions& regions, const CDrawObjPtrArray& list, std::int32_t reason);
  // Runs the cyclic script when its words are whole and end with the end word.
  void RunCyclicScript();
  bool HasOption(std::uint32_t mask) const { return (m_dwOptions & mask) != 0; }
  // A scroll code of one of the bars (the code table; the thumb codes 4
  // and 5 scroll to `thumb`, the thumb's position); the bar of the other
  // direction, and codes 8 and above, do nothing.
  void OnScroll(bool vertical, UINT code, int thumb = 0);
  // The bar of that direction, or null.
  CScrollBar* GetScrollBar(bool vertical) const { return vertical ? m_pVScroll.get() : m_pHScroll.get(); }
  bool OwnsScrollBar(HWND hwnd) const;

  std::uint32_t m_dwLastCyclicRun = 0;
  std::int32_t m_bCyclicPresent = 0;
  CByteArray m_scriptOpen;
  CByteArray m_scriptCyclic;
  CByteArray m_scriptClose;
  SIZE m_szScrollRange{0, 0};
  POINT m_ptOrigin{0, 0};
  std::int32_t m_nCyclicPeriod = -1;
  CWndSettings m_settings;
  std::vector<std::unique_ptr<CDrawObj>> m_arrDraw;
  CDrawObjPtrArray m_arrRefresh;
  CDrawObjPtrArray m_arrInput;
  CDrawObjPtrArray m_arrPhase1;
  CDrawObjPtrArray m_arrPhase2;
  CDrawObjPtrArray m_arrPhase3;
  CDrawObjPtrArray m_arrAlarm;
  std::uint32_t m_dwOptions = 0;

private:
  void Load(C0DocUser& doc);
  void PlaceAtCursor(std::int32_t width, std::int32_t height);
  void SetScrollRange();
  void CreateBars();
  // The rectangle's height (vertical) or width less the bar of the other
  // direction, when there is one.
  std::int32_t VisibleExtent(bool vertical) const;

  // Whether the bars are wanted; their windows are made at the first draw.
  bool m_bWantHScroll = false;
  bool m_bWantVScroll = false;
  std::unique_ptr<CScrollBar> m_pHScroll;
  std::unique_ptr<CScrollBar> m_pVScroll;
  // The regions of the child being updated, kept between passes so that a
  // pass allocates nothing; an update walk started inside one uses its own.
  CRgn m_rgnBefore;
  CRgn m_rgnAfter;
  bool m_bUpdatingChildren = false;
};

// The sub-window an object is, or null.
inline CDrawSubWnd* AsSubWnd(CDrawObj* obj) { return dynamic_cast<CDrawSubWnd*>(obj); }
