// C0VwDraw: the single view of the program, a child of the main frame at the
// skin's view rectangle, showing the current user window. It opens and
// closes a window's presentation (first updates, open and close scripts and
// handlers, the cyclic-script timer), runs the update passes the animation
// clock calls and turns each changed object's old and new regions into
// pending regions, and paints double-buffered: the window's layers drawn
// into an off-screen picture of the client size, the clip rectangle copied
// to the screen. A named window starts from its cached static picture.
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "graphics/DrawRect.h"
#include "graphics/DrawView.h"
#include "os/CString.h"
#include "shell/AnimationClock.h"
#include "shell/PendingRegions.h"
#include "ui/Window.h"

class CBitmap;
class CDC;
class CDrawObj;
class CDrawSubWnd;
class CRgn;
class C0DocUser;
class CScrollBar;
class WndDCCache;

// A remembered scroll position of a window name.
struct CWndScrollPos {
  CString strName;
  POINT pt{0, 0};
};

// How printed pages leave the program: each page a PNG file in the spool
// folder, and a command run when the job ends (none by default).
struct CPrintSettings {
  int dpi = 100;
  std::string spoolFolder;  // POSIX path; empty: "PrintSpool" in the program directory
  CString endCommand;       // GBK command line; empty: none
};

class C0VwDraw final : public CWnd, public CDrawView, public IAnimationPassTarget {
public:
  static constexpr UINT_PTR kCyclicTimerId = 1;
  // The two print commands (with and without a print dialog; there is none).
  static constexpr UINT kCmdFilePrint = 57607;
  static constexpr UINT kCmdFilePrintDirect = 57608;
  static constexpr std::int32_t kMinCyclicPeriod = 50;
  // Printing repeats the refresh update at most this often per page.
  static constexpr int kMaxPrintUpdates = 1001;

  C0VwDraw();
  ~C0VwDraw() override;

  // A child of the parent at g_rcViewArea.
  BOOL CreateView(HWND parent);
  // The document the view shows (not owned) and the picture cache.
  void SetDocument(C0DocUser* doc) { m_pDoc = doc; }
  C0DocUser* GetDocument() const { return m_pDoc; }
  void SetPictureCache(WndDCCache* cache) { m_pCache = cache; }

  // --- presentation
  void OnInitialUpdate();
  void CloseWindowView();
  void ResetForWindow();
  bool IsWindowOpen() const { return m_bWindowOpen != 0; }
  void OnObjectAdded(CDrawObj* obj);
  void OnObjectRemoved(CDrawObj* obj);

  // --- updates
  bool UpdatePass(std::uint8_t phase, std::uint32_t tick) override;
  void InitialUpdatePass();
  // Updates the objects and queues one region per changed object (the union
  // of its old and new regions, in client coordinates). True when one changed.
  bool UpdateList(std::deque<std::unique_ptr<CRgn>>& pending, const std::vector<CDrawObj*>& objects,
                  std::int32_t reason);
  // The same update, the changed areas collected as rectangles in reused buffers.
  bool UpdateList(CPendingRegions& pending, const std::vector<CDrawObj*>& objects, std::int32_t reason);
  std::size_t PendingBlinkCount() const { return m_lstBlinkRgns.size(); }
  std::size_t PendingRefreshCount() const { return m_lstRefreshRgns.size(); }
  // Draws the window's static objects into a new picture of the client size
  // and hands it to the cache; the picture, or null.
  CBitmap* RenderStaticLayer();

  // --- painting and printing
  void OnDraw(CDC* pDC);
  // The print command: pages while the document's print flag is set again.
  // Answers the number of pages printed.
  int OnFilePrint();
  void SetPrintSettings(const CPrintSettings& settings) { m_print = settings; }
  const std::vector<std::string>& GetPrintedFiles() const { return m_printedFiles; }
  SIZE GetOffscreenSize() const;

  // --- input helpers
  // Drops every queued mouse message of the UI thread.
  static void FlushMouseInput();
  void AddPopup(CWnd* popup);
  int RemovePopup(CWnd* popup);

  // --- mouse and keyboard (UserViewInput.cpp)
  // The view's part of the thread's pre-translation: modal sub-windows
  // swallow mouse input outside them, transient ones close on a click
  // outside or Escape, and a key press offers its hot-key code to the
  // window's objects. True when the message is swallowed.
  BOOL PreTranslateMessage(MSG* msg);
  // The clock asked for an immediate pass on a move over an object (not
  // owned; null: none).
  void SetAnimationClock(CAnimationClock* clock) { m_pClock = clock; }
  // The cursor position of the last message the UI thread took, in
  // document coordinates; false without a view window.
  bool GetLastMousePoint(POINT* pPoint) const;
  // The hot-key code of a key press: (Shift 1 | Ctrl 2) x 256 + key for the
  // keys 0x30 to 0x7B and Enter; -1 for every other key.
  static std::int32_t HotKeyCode(UINT key, bool shift, bool control);

  // --- scrolling
  POINT GetScrollPosition() const { return m_ptScroll; }
  void ScrollToPosition(POINT pt);
  SIZE GetTotalSize() const { return m_sizeTotal; }

  // --- CDrawView
  void ClientToDoc(POINT* pPoint) const override;
  void ClientToDocRect(RECT* pRect) const override;
  void DocToClient(RECT* pRect) const override;
  void OffsetByScroll(POINT* pPoint) const override;
  void InvalidateObject(CDrawObj* pObj) override;
  void InvalidateClient(const RECT* pRect, BOOL bErase) override { InvalidateRect(pRect, bErase); }
  HWND GetViewWindow() const override { return GetSafeHwnd(); }

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  // The mouse parameter set of a message: buttons, keys, x, y (document).
  struct CMouseParams {
    std::vector<CString> texts;
    std::vector<float> values;
  };
  static CMouseParams MakeMouseParams(UINT flags, POINT docPt);
  bool HandleInput(UINT message, WPARAM wParam, LPARAM lParam);
  bool IsViewAlive() const { return GetSafeHwnd() != nullptr && m_pDoc != nullptr; }
  bool IsHit(CDrawObj* obj, POINT docPt) const;
  static bool IsSubWndHit(CDrawSubWnd* sub, POINT docPt);
  void ClickOne(CDrawObj* obj, const CMouseParams* params, std::uint32_t generation, bool child);
  // Modal and transient sub-windows' part of the pre-translation: true when
  // the message is swallowed.
  bool PreTranslateSubWindows(const MSG& msg);
  bool IsHitWith(CDrawObj* obj, const CRect& rc, POINT docPt) const;
  // The objects of the input list to walk (a copy: handlers may change the
  // list) and whether an object is still filed in it.
  std::vector<CDrawObj*> InputWalk() const;
  bool IsStillInput(CDrawObj* obj, std::uint32_t generation) const;
  std::int32_t UpdateAndRedraw(CDrawObj* obj, std::int32_t reason);
  void RunWindowEvent(std::int32_t event, const CMouseParams* params);
  static void RunObjectEvent(CDrawObj* obj, std::int32_t event, const CMouseParams* params);
  void ReleasePass();
  void ClickPass(POINT docPt, const CMouseParams* params);
  void OnLButtonDown(UINT flags, POINT pt);
  void OnLButtonUp(UINT flags, POINT pt);
  void OnRButtonUp(UINT flags, POINT pt);
  void OnDoubleClick(std::int32_t event, UINT flags, POINT pt);
  void OnMouseMove(UINT flags, POINT pt);
  void OnKey(bool down, UINT key, UINT keyFlags);
  void OnKillFocus();
  void OnPaint();
  void OnTimer();
  void OnSize();
  void OnScroll(bool vertical, WPARAM wParam);
  void OnDestroy();
  void SetUpScrolling();
  void LayoutScrollBars();
  // Invalidates what the lists collected as one region and empties them.
  void FlushPending(CPendingRegions& first, CPendingRegions& second);
  void FlushPending(CPendingRegions& pending) { FlushPending(pending, pending); }
  // Each sub-window's children of the phase (0 the refresh children).
  bool UpdateSubWindows(CPendingRegions& pending, std::uint8_t phase, std::int32_t reason);
  // The buffers of one level of update walks (an update may start another).
  struct WalkScratch {
    std::vector<CDrawObj*> objects;
    CRgn before;
    CRgn after;
  };
  WalkScratch& EnterWalk();
  // Walks a copy of the objects (an update may add or remove objects); each
  // changed object's old and new regions go to `changed`.
  template <class Changed>
  bool WalkUpdates(const std::vector<CDrawObj*>& objects, std::int32_t reason, Changed&& changed);
  void NoteSubWindowTimer(CDrawSubWnd& sub);
  CDrawSubWnd* FindScrollOwner(HWND bar) const;
  void RunWindowHandler(std::int32_t event);
  void CollectKeyHandlers();
  void StartCyclicTimer();
  void PaintScreen(CDC* pDC);
  void PaintPage(CDC* pDC);
  bool PrintOnePage(int page);
  void StartEndCommand(int pages);
  bool EnsureOffscreen(int width, int height);

  C0DocUser* m_pDoc = nullptr;
  WndDCCache* m_pCache = nullptr;
  CAnimationClock* m_pClock = nullptr;
  std::unique_ptr<CBitmap> m_pOffscreen;
  // Kept by the paints: the off-screen DC with its buffers, and the copy of
  // the paint region.
  std::unique_ptr<CDC> m_pMemDC;
  CRgn m_rgnPaintClip;
  BYTE m_bWindowOpen = 1;
  CPendingRegions m_lstBlinkRgns;
  CPendingRegions m_lstRefreshRgns;
  // Reused by the passes: the walk buffers per nesting level and the region
  // a pass invalidates.
  std::deque<WalkScratch> m_walkScratch;
  std::size_t m_walkDepth = 0;
  CRgn m_rgnFlush;
  std::vector<CWnd*> m_lstPopups;
  POINT m_ptScroll{0, 0};
  SIZE m_sizeTotal{2, 2};
  std::unique_ptr<CScrollBar> m_pHScroll;
  std::unique_ptr<CScrollBar> m_pVScroll;
  CPrintSettings m_print;
  std::vector<std::string> m_printedFiles;
};

// The single view (g_pDrawView); null while there is none.
C0VwDraw* GetUserView();
// The remembered scroll positions by window name (g_arrWndScrollPos).
std::vector<CWndScrollPos>& GetWndScrollPositions();
