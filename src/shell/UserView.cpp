/*
 * Shows one user window: it keeps the document's scroll position, runs its timers and scripts,
 * collects what its objects changed and paints the result. Update passes ask the objects for
 * changes, gather the touched regions in a refresh and a blink list, and flush them as one
 * invalidation; WM_PAINT then draws through an off-screen picture. Scripts and updates can close
 * sub-windows or replace the document, so m_pDoc and list membership are tested again after such
 * calls. OnInitialUpdate brings a window up and CloseWindowView takes it down, with ResetForWindow
 * between two windows.
 */
#include "shell/UserView.h"

#include <algorithm>
#include <exception>

#include "common/ExceptionPolicy.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "graphics/DrawObj.h"
#include "graphics/EventDispatch.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "script/ThreadStrategy.h"
#include "shell/FrmMainStartup.h"
#include "shell/LoggedStep.h"
#include "shell/SubWnd.h"
#include "shell/UserDoc.h"
#include "shell/WndDCCache.h"
#include "ui/WindowDc.h"
#include "widgets/CtrlScroll.h"

namespace {
// Points to the view constructed last. The destructor clears it only if it still names that view,
// so destroying an older view does not hide a newer one.
C0VwDraw* g_pDrawView = nullptr;
// Scroll positions by window name, kept outside the view so that a window reopened later starts
// where it was left. SetUpScrolling adds the entries and OnDraw updates them.
std::vector<CWndScrollPos> g_arrWndScrollPos;

constexpr const char* kViewClass = "VexoUserView";
constexpr UINT kHScrollId = 0xE900;
constexpr UINT kVScrollId = 0xE901;
constexpr int kLineStep = 10;

// The view's styles that a framework view would carry and this one drops.
constexpr DWORD kDroppedStyles = WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Remainder with the sign of the operand, as C++ gives it.
int Mod8(int v) { return v % 8; }

// Removes the queued messages of the window (null: all windows) in the range;
// a quit request met on the way is put back and ends the removal.
void DropMessages(HWND hwnd, UINT first, UINT last) {
  MSG msg;
  // The count bounds the removal, so a steady flow of new messages cannot hold the thread here.
  for (int guard = 0; guard < 100000 && ::PeekMessage(&msg, hwnd, first, last, PM_REMOVE); ++guard) {
    // PeekMessage hands out WM_QUIT whatever the filter range. The return matters as much as the
    // repost: going on would take the same quit request out again.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
  }
}


void FillBackground(CDC* pDC, COLORREF colour) {
  CBrush brush;
  if (!brush.CreateSolidBrush(colour)) return;
  // A fixed area is filled instead of the exact client size, and the clipping of the device
  // context limits what is really painted.
  const RECT all{0, 0, 10000, 10000};
  pDC->FillRect(&all, &brush);
}
}  // namespace

C0VwDraw* GetUserView() { return g_pDrawView; }
std::vector<CWndScrollPos>& GetWndScrollPositions() { return g_arrWndScrollPos; }

C0VwDraw::C0VwDraw() { g_pDrawView = this; }

C0VwDraw::~C0VwDraw() {
  // The window must go while this object is still a C0VwDraw. In a base destructor WM_DESTROY
  // would no longer reach the WindowProc of this class, and the close scripts would not run.
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  if (g_pDrawView == this) g_pDrawView = nullptr;
}

BOOL C0VwDraw::PreCreateWindow(CREATESTRUCT& cs) {
  WNDCLASS wc;
  wc.lpszClassName = kViewClass;
  // The two redraw styles invalidate the whole client area when its size changes, and CS_DBLCLKS
  // is what makes Windows send double-click messages.
  wc.style = CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.hasBackground = false;
  RegisterWindowClass(wc);
  cs.lpszClass = kViewClass;
  return TRUE;
}

BOOL C0VwDraw::CreateView(HWND parent) {
  return CreateEx(0, kViewClass, CString(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, g_rcViewArea, parent, 0xE900 + 0x81);
}

// Input is offered to HandleInput first, and a message it takes goes no further. Cases that return
// are finished here, while those that break also get the base class handling.
LRESULT C0VwDraw::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleInput(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_ERASEBKGND:
      // Claims the erase as done. The paint code fills the background itself, and an erase on the
      // screen before it would flicker.
      return TRUE;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_TIMER:
      // Other timer ids are swallowed without action.
      if (wParam == kCyclicTimerId) OnTimer();
      return 0;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A sub-window's bar scrolls that sub-window; the view's own bars the view.
      if (CDrawSubWnd* sub = FindScrollOwner(reinterpret_cast<HWND>(lParam))) {
        const auto word = static_cast<std::uintptr_t>(wParam);
        sub->OnScroll(message == WM_VSCROLL, LOWORD(word), HIWORD(word));
        return 0;
      }
      OnScroll(message == WM_VSCROLL, wParam);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCmdFilePrint || LOWORD(wParam) == kCmdFilePrintDirect) {
        OnFilePrint();
        return 0;
      }
      break;
    case WM_DESTROY:
      OnDestroy();
      // Breaks instead of returning, so the base class sees the destruction as well.
      break;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// --- coordinates --------------------------------------------------------------------

void C0VwDraw::ClientToDoc(POINT* pPoint) const {
  // With a scroll position of (100, 50), the client point (10, 20) is the document point (110,
  // 70).
  pPoint->x += m_ptScroll.x;
  pPoint->y += m_ptScroll.y;
}

void C0VwDraw::ClientToDocRect(RECT* pRect) const {
  pRect->left += m_ptScroll.x;
  pRect->right += m_ptScroll.x;
  pRect->top += m_ptScroll.y;
  pRect->bottom += m_ptScroll.y;
}

// The inverse of ClientToDocRect, needed for every object rectangle before it is invalidated.
void C0VwDraw::DocToClient(RECT* pRect) const {
  pRect->left -= m_ptScroll.x;
  pRect->right -= m_ptScroll.x;
  pRect->top -= m_ptScroll.y;
  pRect->bottom -= m_ptScroll.y;
}

void C0VwDraw::OffsetByScroll(POINT* pPoint) const {
  pPoint->x -= m_ptScroll.x;
  pPoint->y -= m_ptScroll.y;
}

void C0VwDraw::InvalidateObject(CDrawObj* pObj) {
  if (pObj == nullptr) return;
  CRect rc;
  pObj->GetRect(&rc);
  DocToClient(&rc);
  InvalidateRect(&rc, TRUE);
}

// --- scrolling ------------------------------------------------------------------------

void C0VwDraw::SetUpScrolling() {
  // A scrolling window takes its total size from the settings, with negative sizes read as 0, and
  // its start position from the remembered list. An unnamed window starts at the origin and is not
  // remembered.
  if (m_pDoc != nullptr && m_pDoc->m_settings.GetScrollFlag() != 0) {
    m_sizeTotal = SIZE{std::max(0, m_pDoc->m_settings.nWidth), std::max(0, m_pDoc->m_settings.nHeight)};
    POINT pt{0, 0};
    const CString& name = m_pDoc->m_settings.strName;
    if (!name.IsEmpty()) {
      auto it = std::find_if(g_arrWndScrollPos.begin(), g_arrWndScrollPos.end(),
                             [&name](const CWndScrollPos& p) { return p.strName == name; });
      if (it != g_arrWndScrollPos.end()) {
        pt = it->pt;
      } else {
        // The entry has to be made here, because OnDraw only updates entries that exist.
        g_arrWndScrollPos.push_back(CWndScrollPos{name, POINT{0, 0}});
      }
    }
    // The bars must be laid out first: ScrollToPosition treats a direction without a bar as fixed
    // at 0, so a remembered position would be lost.
    LayoutScrollBars();
    ScrollToPosition(pt);
  } else {
    // A total this small needs no bars in a client area of ordinary size, so the layout removes
    // those of the previous window.
    m_sizeTotal = SIZE{2, 2};
    LayoutScrollBars();
    ScrollToPosition(POINT{0, 0});
  }
}

void C0VwDraw::LayoutScrollBars() {
  if (GetSafeHwnd() == nullptr) return;
  RECT client;
  GetClientRect(&client);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // Each bar takes room from the other direction, so the vertical need is tested twice. With a
  // client of 300 by 200, a bar of 17 and a total of 290 by 250, the vertical bar is needed, which
  // leaves 283 across; 290 exceeds that, so the horizontal bar comes too.
  bool needV = m_sizeTotal.cy > client.bottom;
  bool needH = m_sizeTotal.cx > client.right - (needV ? bar : 0);
  needV = m_sizeTotal.cy > client.bottom - (needH ? bar : 0);
  const int width = client.right - (needV ? bar : 0);
  const int height = client.bottom - (needH ? bar : 0);
  auto place = [this](std::unique_ptr<CScrollBar>& sb, bool need, DWORD style, const RECT& rc, UINT id, int total,
                      int page) {
    if (!need) {
      // The pointer doubles as the sign that this direction can scroll, so a bar that is not
      // needed is destroyed and not just hidden.
      sb.reset();
      return;
    }
    if (!sb) {
      sb = std::make_unique<CScrollBar>();
      sb->Create(WS_CHILD | WS_VISIBLE | style, rc, GetSafeHwnd(), id);
    } else {
      sb->MoveWindow(rc);
    }
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // Windows lets a bar go up to nMax - nPage + 1. For a total of 500 and a page of 200 that is
    // 499 - 200 + 1 = 300, the same limit as in ScrollToPosition.
    info.nMax = total - 1;
    info.nPage = static_cast<UINT>(std::max(0, page));
    sb->SetScrollInfo(info);
  };
  place(m_pVScroll, needV, SBS_VERT, RECT{width, 0, client.right, height}, kVScrollId, m_sizeTotal.cy, height);
  place(m_pHScroll, needH, SBS_HORZ, RECT{0, height, width, client.bottom}, kHScrollId, m_sizeTotal.cx, width);
}

void C0VwDraw::ScrollToPosition(POINT pt) {
  RECT client{0, 0, 0, 0};
  if (GetSafeHwnd() != nullptr) GetClientRect(&client);
  const int width = client.right - (m_pVScroll ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  const int height = client.bottom - (m_pHScroll ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  const int maxX = std::max(0, static_cast<int>(m_sizeTotal.cx) - width);
  const int maxY = std::max(0, static_cast<int>(m_sizeTotal.cy) - height);
  // Positions are clamped here, so callers may pass values out of range. With a total height of
  // 500 and 200 visible, a request for 350 ends at 300. A direction without a bar goes back to 0.
  const POINT next{m_pHScroll ? std::clamp(static_cast<int>(pt.x), 0, maxX) : 0,
                   m_pVScroll ? std::clamp(static_cast<int>(pt.y), 0, maxY) : 0};
  // An unchanged position costs no repaint, for example a line up at the top.
  if (next.x == m_ptScroll.x && next.y == m_ptScroll.y) return;
  m_ptScroll = next;
  if (m_pHScroll) m_pHScroll->SetScrollPos(next.x);
  if (m_pVScroll) m_pVScroll->SetScrollPos(next.y);
  if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

// Gives null for a null handle, which Windows passes for a window's standard bars, and for the
// view's own bars. The caller then scrolls the view.
CDrawSubWnd* C0VwDraw::FindScrollOwner(HWND bar) const {
  if (m_pDoc == nullptr || bar == nullptr) return nullptr;
  for (CDrawObj* obj : m_pDoc->m_arrSubWnds) {
    CDrawSubWnd* sub = AsSubWnd(obj);
    if (sub != nullptr && sub->OwnsScrollBar(bar)) return sub;
  }
  return nullptr;
}

void C0VwDraw::OnScroll(bool vertical, WPARAM wParam) {
  CScrollBar* bar = vertical ? m_pVScroll.get() : m_pHScroll.get();
  if (bar == nullptr) return;
  const int page = static_cast<int>(bar->GetPage());
  int pos = vertical ? m_ptScroll.y : m_ptScroll.x;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = static_cast<short>(HIWORD(wParam)); break;
    case SB_TOP: pos = 0; break;
    // The total lies beyond the last valid position; ScrollToPosition cuts it down.
    case SB_BOTTOM: pos = vertical ? m_sizeTotal.cy : m_sizeTotal.cx; break;
    default: return;
  }
  ScrollToPosition(vertical ? POINT{m_ptScroll.x, pos} : POINT{pos, m_ptScroll.y});
}

// --- presentation -------------------------------------------------------------------

void C0VwDraw::RunWindowHandler(std::int32_t event) {
  if (m_pDoc == nullptr) return;
  if (CEventDispatch* handler = FindEventHandler(m_pDoc->m_arrWndEvents, event)) handler->RunEventScript(m_pDoc->GetRunContext());
}

// Gathers the handlers of event 6 for key down and of event 7 for key up, the window's own ahead
// of those of its objects. The lists hold plain pointers, each handler once, so OnObjectRemoved
// has to take them out before an object goes. The caller must make sure that m_pDoc is set.
void C0VwDraw::CollectKeyHandlers() {
  auto add = [](std::vector<CEventDispatch*>& list, CEventDispatch* handler) {
    if (handler != nullptr && std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
  };
  add(m_pDoc->m_arrKeyDown, FindEventHandler(m_pDoc->m_arrWndEvents, 6));
  add(m_pDoc->m_arrKeyUp, FindEventHandler(m_pDoc->m_arrWndEvents, 7));
  for (const auto& obj : m_pDoc->m_arrDraw) {
    add(m_pDoc->m_arrKeyDown, FindEventHandler(obj->m_arrEvents, 6));
    add(m_pDoc->m_arrKeyUp, FindEventHandler(obj->m_arrEvents, 7));
  }
}

void C0VwDraw::StartCyclicTimer() {
  C0DocUser& doc = *m_pDoc;
  if (doc.m_nCyclicPeriod <= kMinCyclicPeriod) doc.m_nCyclicPeriod = kMinCyclicPeriod;
  if (!doc.m_cyclicScript.IsEmpty()) {
    // Counting from now puts the first cyclic run a full period after the opening.
    doc.m_dwLastCyclicRun = ::GetTickCount();
    doc.m_bCyclicPresent = 1;
  } else {
    doc.m_dwLastCyclicRun = 0;
    doc.m_bCyclicPresent = 0;
  }
  const std::int32_t period = doc.m_bCyclicPresent != 0 ? doc.m_nCyclicPeriod : 0;
  // Without a script the stored timer period is left as it was, and NoteSubWindowTimer reads a
  // value of 0 or less as no period set.
  if (period > 0) doc.m_nViewTimerPeriod = period;
  // Without a cyclic script the timer, at the shortest interval, would only
  // serve the sub-windows' scripts: it starts with the first of them
  // (NoteSubWindowTimer) instead of waking the thread for nothing.
  if (GetSafeHwnd() != nullptr && doc.m_bCyclicPresent != 0) SetTimer(kCyclicTimerId, static_cast<UINT>(period));
}

// Brings a new window up in a fixed order: scrolling, static picture, first object updates, then
// the open script and the handler of event 8. Key handlers and the timer come last, so they take
// in what the scripts added or changed and no cyclic run can precede the open script.
void C0VwDraw::OnInitialUpdate() {
  if (m_pDoc == nullptr) return;
  CWaitCursor wait;
  const std::int32_t windowId = m_pDoc->m_settings.nWindowId;
  if (GetSafeHwnd() != nullptr) {
    ModifyStyle(kDroppedStyles, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  SetUpScrolling();
  if (m_pDoc->m_settings.nWindowId == windowId) {
    const CString& name = m_pDoc->m_settings.strName;
    // Lookup with a null result pointer only asks whether the picture is in the cache.
    if (!name.IsEmpty() && m_pCache != nullptr && !m_pCache->Lookup(name, nullptr)) {
      if (RenderStaticLayer() != nullptr) {
        for (CDrawObj* obj : m_pDoc->m_arrRefresh) obj->m_bRedraw = 1;
      }
    }
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
  }
  InitialUpdatePass();
  UpdateList(m_lstRefreshRgns, m_pDoc->m_arrRefresh, 0);
  UpdateList(m_lstBlinkRgns, m_pDoc->m_arrPhase2, 0);
  UpdateList(m_lstBlinkRgns, m_pDoc->m_arrPhase1, 0);
  UpdateList(m_lstBlinkRgns, m_pDoc->m_arrPhase3, 0);
  // Only the refresh regions are flushed here. Blink regions gathered above stay pending, and the
  // next UpdatePass flushes them instead of starting a new update.
  FlushPending(m_lstRefreshRgns);
  wait.Restore();
  m_pDoc->RunOpenScript();
  // A script may have switched the view to another document.
  if (m_pDoc == nullptr) return;
  RunWindowHandler(8);
  if (m_pDoc == nullptr) return;
  CollectKeyHandlers();
  StartCyclicTimer();
  // Drops the mouse input that queued up during the opening, so clicks meant for the former
  // picture do not hit the new objects.
  FlushMouseInput();
}

void C0VwDraw::InitialUpdatePass() {
  if (m_pDoc == nullptr) return;
  // Reason -1 marks the first pass over the objects; later passes use 0.
  UpdateList(m_lstRefreshRgns, m_pDoc->m_arrRefresh, -1);
  UpdateSubWindows(m_lstRefreshRgns, 0, -1);
}

bool C0VwDraw::UpdateSubWindows(CPendingRegions& pending, std::uint8_t phase, std::int32_t reason) {
  if (m_pDoc->m_arrSubWnds.empty()) return false;
  bool changed = false;
  // A child's update may close a sub-window: the walk goes over a copy.
  WalkScratch& scratch = EnterWalk();
  scratch.objects.assign(m_pDoc->m_arrSubWnds.begin(), m_pDoc->m_arrSubWnds.end());
  for (CDrawObj* obj : scratch.objects) {
    CDrawSubWnd* sub = AsSubWnd(obj);
    // An earlier child's update may have closed this sub-window or removed the document, so
    // membership in the live list is checked for each entry.
    if (sub == nullptr || m_pDoc == nullptr ||
        std::find(m_pDoc->m_arrSubWnds.begin(), m_pDoc->m_arrSubWnds.end(), obj) == m_pDoc->m_arrSubWnds.end()) {
      continue;
    }
    const CDrawObjPtrArray& list = phase == 0   ? sub->m_arrRefresh
                                   : phase == 1 ? sub->m_arrPhase1
                                   : phase == 2 ? sub->m_arrPhase2
                                                : sub->m_arrPhase3;
    if (sub->UpdateChildren(this, pending, list, reason)) changed = true;
  }
  // Gives back the buffer taken by EnterWalk. A return out of the loop would have to do the same,
  // or the depth would stay too high.
  --m_walkDepth;
  return changed;
}

void C0VwDraw::CloseWindowView() {
  if (m_bWindowOpen == 0) return;
  // Cleared before any script runs, so a close request from within the close scripts finds the
  // window already closed and returns at once.
  m_bWindowOpen = 0;
  if (GetSafeHwnd() != nullptr) KillTimer(kCyclicTimerId);
  if (m_pDoc != nullptr && !m_pDoc->m_cyclicScript.IsEmpty()) {
    m_pDoc->m_dwLastCyclicRun = 0;
    m_pDoc->m_bCyclicPresent = 0;
    m_pDoc->m_nViewTimerPeriod = -1;
  }
  // KillTimer does not remove WM_TIMER messages already queued, and one of them could still start
  // a cyclic script after the close.
  if (GetSafeHwnd() != nullptr) DropMessages(GetSafeHwnd(), WM_TIMER, WM_TIMER);
  RunWindowHandler(9);
  if (m_pDoc != nullptr) m_pDoc->RunCloseScript();
  while (!m_lstPopups.empty()) {
    CWnd* popup = m_lstPopups.front();
    // The entry leaves the list before its window is destroyed. A RemovePopup call during the
    // destruction then finds nothing, and the loop goes on with the new front.
    m_lstPopups.erase(m_lstPopups.begin());
    if (popup != nullptr && popup->GetSafeHwnd() != nullptr) popup->DestroyWindow();
  }
}

void C0VwDraw::ResetForWindow() {
  CloseWindowView();
  m_lstBlinkRgns.clear();
  m_lstRefreshRgns.clear();
  // Set again only after the old window is closed. Without it the next CloseWindowView would
  // return early and skip the close scripts.
  m_bWindowOpen = 1;
  if (m_pDoc != nullptr) {
    for (CDrawObj* sub : m_pDoc->m_arrSubWnds) OnObjectRemoved(sub);
  }
  m_lstPopups.clear();
}

// Prepares an object that joins an open window: it is updated, its key handlers are registered and
// a sub-window's cyclic script is started. The results of the updates are not needed, because the
// whole object is invalidated at the end.
void C0VwDraw::OnObjectAdded(CDrawObj* obj) {
  if (obj == nullptr) return;
  obj->Update(this, 0);
  obj->Update(this, -1);
  obj->Update(this, 0);
  if (m_pDoc != nullptr) {
    auto add = [](std::vector<CEventDispatch*>& list, CEventDispatch* handler) {
      if (handler != nullptr && std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
    };
    add(m_pDoc->m_arrKeyDown, FindEventHandler(obj->m_arrEvents, 6));
    add(m_pDoc->m_arrKeyUp, FindEventHandler(obj->m_arrEvents, 7));
    if (CDrawSubWnd* sub = AsSubWnd(obj)) NoteSubWindowTimer(*sub);
  }
  InvalidateObject(obj);
}

void C0VwDraw::NoteSubWindowTimer(CDrawSubWnd& sub) {
  if (sub.m_scriptCyclic.IsEmpty()) {
    sub.m_dwLastCyclicRun = 0;
    sub.m_bCyclicPresent = 0;
    return;
  }
  sub.m_dwLastCyclicRun = ::GetTickCount();
  sub.m_bCyclicPresent = 1;
  // The view's timer runs at the shortest period of the window and its
  // sub-windows.
  const std::int32_t period = sub.m_nCyclicPeriod;
  // With the timer at 1000, a sub-window period of 250 restarts it at 250, and a later one of 500
  // changes nothing. OnTimer measures each script's own period, so a faster timer does not make
  // the others run more often.
  if (period > 0 && (m_pDoc->m_nViewTimerPeriod <= 0 || period < m_pDoc->m_nViewTimerPeriod)) {
    m_pDoc->m_nViewTimerPeriod = period;
    if (GetSafeHwnd() != nullptr) {
      KillTimer(kCyclicTimerId);
      SetTimer(kCyclicTimerId, static_cast<UINT>(period));
    }
  } else if (m_pDoc->m_nViewTimerPeriod <= 0 && m_pDoc->m_bCyclicPresent == 0 && GetSafeHwnd() != nullptr) {
    // A window without a script of its own runs its timer at the shortest
    // interval once a sub-window has a script.
    SetTimer(kCyclicTimerId, 0);
  }
}

// Must run while the object still holds its events, since the handlers are found by address.
// Otherwise the key lists would keep pointers to deleted handlers.
void C0VwDraw::OnObjectRemoved(CDrawObj* obj) {
  if (obj == nullptr || m_pDoc == nullptr) return;
  for (std::vector<CEventDispatch*>* list : {&m_pDoc->m_arrKeyDown, &m_pDoc->m_arrKeyUp}) {
    for (const auto& handler : obj->m_arrEvents) {
      list->erase(std::remove(list->begin(), list->end(), handler.get()), list->end());
    }
  }
}

void C0VwDraw::AddPopup(CWnd* popup) {
  if (popup != nullptr) m_lstPopups.push_back(popup);
}

// Returns 0 if the popup was in the list and 1 if it was not.
int C0VwDraw::RemovePopup(CWnd* popup) {
  auto it = std::find(m_lstPopups.begin(), m_lstPopups.end(), popup);
  if (it == m_lstPopups.end()) return 1;
  m_lstPopups.erase(it);
  return 0;
}

// A null window covers all windows of this thread. The range ends before WM_MOUSEWHEEL, so wheel
// messages stay queued.
void C0VwDraw::FlushMouseInput() { DropMessages(nullptr, WM_MOUSEFIRST, 0x209); }

// --- timers and size ------------------------------------------------------------------

void C0VwDraw::OnTimer() {
  if (m_pDoc == nullptr) return;
  const std::uint32_t now = ::GetTickCount();
  // The timer may tick faster than this script's period: at 250 with a period of 1000, about every
  // fourth tick runs it.
  if (m_pDoc->m_bCyclicPresent != 0 &&
      static_cast<std::int64_t>(now - m_pDoc->m_dwLastCyclicRun) >= m_pDoc->m_nCyclicPeriod) {
    m_pDoc->RunCyclicScript();
    // The start tick is stored, not the end, so the script's own running time counts towards the
    // next period.
    if (m_pDoc != nullptr) m_pDoc->m_dwLastCyclicRun = now;
  }
  if (m_pDoc == nullptr) return;
  // Each sub-window at its own period, the tick read again for each.
  const CDrawObjPtrArray subs = m_pDoc->m_arrSubWnds;
  for (CDrawObj* obj : subs) {
    if (m_pDoc == nullptr) return;
    if (std::find(m_pDoc->m_arrSubWnds.begin(), m_pDoc->m_arrSubWnds.end(), obj) == m_pDoc->m_arrSubWnds.end()) {
      continue;
    }
    CDrawSubWnd* sub = AsSubWnd(obj);
    const std::uint32_t tick = ::GetTickCount();
    if (sub == nullptr || sub->m_bCyclicPresent == 0 ||
        static_cast<std::int64_t>(tick - sub->m_dwLastCyclicRun) < sub->m_nCyclicPeriod) {
      continue;
    }
    sub->RunCyclicScript();
    // The script may have closed its own sub-window. It is written to only if the list still holds
    // it.
    if (m_pDoc != nullptr &&
        std::find(m_pDoc->m_arrSubWnds.begin(), m_pDoc->m_arrSubWnds.end(), obj) != m_pDoc->m_arrSubWnds.end()) {
      sub->m_dwLastCyclicRun = tick;
    }
  }
}

void C0VwDraw::OnSize() {
  RECT rc;
  GetWindowRect(&rc);
  POINT origin{rc.left, rc.top};
  // GetWindowRect gives screen coordinates, while the view area is measured in the parent's client
  // area.
  if (HWND parent = GetParent()) ::ScreenToClient(parent, &origin);
  const bool placed = origin.x == g_rcViewArea.left && origin.y == g_rcViewArea.top &&
                      rc.right - rc.left == g_rcViewArea.right - g_rcViewArea.left &&
                      rc.bottom - rc.top == g_rcViewArea.bottom - g_rcViewArea.top;
  // The view is held at its fixed area. After a correction that changes the size, Windows sends
  // WM_SIZE again, and that pass does the layout and runs the handler of event 10.
  if (!placed) {
    MoveWindow(g_rcViewArea, TRUE);
    return;
  }
  LayoutScrollBars();
  RunWindowHandler(10);
}

void C0VwDraw::OnDestroy() {
  RunLoggedStep([this] {
    CloseWindowView();
    // CloseWindowView returns early for a window already closed, so the timer is stopped here in
    // any case.
    KillTimer(kCyclicTimerId);
  });
  m_pHScroll.reset();
  m_pVScroll.reset();
}

// --- updates ----------------------------------------------------------------------------

C0VwDraw::WalkScratch& C0VwDraw::EnterWalk() {
  // A deque keeps the buffers of the outer walks in place while a nested
  // walk adds its own.
  if (m_walkDepth == m_walkScratch.size()) m_walkScratch.emplace_back();
  return m_walkScratch[m_walkDepth++];
}

// Updates each object and hands the regions before and after a change to the given function. The
// list is copied first, since an update may alter the original. True means that at least one
// object changed.
template <class Changed>
bool C0VwDraw::WalkUpdates(const std::vector<CDrawObj*>& objects, std::int32_t reason, Changed&& changed) {
  bool any = false;
  WalkScratch& scratch = EnterWalk();
  scratch.objects.assign(objects.begin(), objects.end());
  for (CDrawObj* obj : scratch.objects) {
    if (obj == nullptr) continue;
    // Has to be read before Update, which may move or reshape the object.
    obj->GetRegion(&scratch.before);
    if (obj->Update(this, reason) == 0) continue;
    any = true;
    obj->GetRegion(&scratch.after);
    changed(scratch.before, scratch.after);
    obj->m_bRedraw = 1;
  }
  --m_walkDepth;
  return any;
}

bool C0VwDraw::UpdateList(std::deque<std::unique_ptr<CRgn>>& pending, const std::vector<CDrawObj*>& objects,
                          std::int32_t reason) {
  return WalkUpdates(objects, reason, [this, &pending](const CRgn& before, const CRgn& after) {
    if (!before.IsCreated() && !after.IsCreated()) return;
    auto region = std::make_unique<CRgn>();
    // CombineRgn and CopyRgn need a destination region that already exists, so an empty one is
    // made first.
    region->CreateRectRgn(0, 0, 0, 0);
    if (after.IsCreated() && before.IsCreated()) {
      region->CombineRgn(&after, &before, RGN_OR);
    } else {
      region->CopyRgn(after.IsCreated() ? &after : &before);
    }
    // Object regions are in document coordinates, but the invalidation takes client coordinates.
    region->OffsetRgn(-m_ptScroll.x, -m_ptScroll.y);
    pending.push_front(std::move(region));
  });
}

// Same walk as above, with the changes collected in one shared list instead of a region object for
// each.
bool C0VwDraw::UpdateList(CPendingRegions& pending, const std::vector<CDrawObj*>& objects, std::int32_t reason) {
  return WalkUpdates(objects, reason, [this, &pending](const CRgn& before, const CRgn& after) {
    pending.Add(before, after, -m_ptScroll.x, -m_ptScroll.y);
  });
}

void C0VwDraw::FlushPending(CPendingRegions& first, CPendingRegions& second) {
  if (first.empty() && second.empty()) return;
  // The regions are invalidated as one: their union is built in one step
  // instead of being merged into the update region one by one.
  const bool any = !first.Rects().empty() || !second.Rects().empty();
  // Without a window there is nothing to invalidate, and old regions must not wait for a later
  // one.
  if (GetSafeHwnd() == nullptr || !any) {
    first.clear();
    second.clear();
    return;
  }
  m_rgnFlush.CreateRectRgn(0, 0, 0, 0);
  // The same list may be passed twice. This test comes first so that a list is never appended to
  // itself.
  if (&first == &second || second.Rects().empty()) {
    m_rgnFlush.Data().SetRects(first.Rects().data(), first.Rects().size());
  } else if (first.Rects().empty()) {
    m_rgnFlush.Data().SetRects(second.Rects().data(), second.Rects().size());
  } else {
    // Both lists in one buffer: the second's rectangles follow the first's.
    first.Append(second);
    m_rgnFlush.Data().SetRects(first.Rects().data(), first.Rects().size());
  }
  first.clear();
  second.clear();
  // No erase is asked for, as the paint covers the background itself.
  InvalidateRgn(&m_rgnFlush, FALSE);
}

// Regions still pending are only flushed, without asking the objects again. Phase 0 waits for both
// lists, phases 1 to 3 only for the blink list, and a higher phase just flushes.
bool C0VwDraw::UpdatePass(std::uint8_t phase, std::uint32_t) {
  if (m_pDoc == nullptr) return false;
  bool result = false;
  phase &= 0xFF;
  if (phase == 0) {
    if (!m_lstBlinkRgns.empty() || !m_lstRefreshRgns.empty()) {
      result = true;
    } else {
      result = UpdateList(m_lstRefreshRgns, m_pDoc->m_arrRefresh, 0);
      if (m_pDoc != nullptr && UpdateSubWindows(m_lstRefreshRgns, 0, 0)) result = true;
    }
  } else if (phase <= 3) {
    if (!m_lstBlinkRgns.empty()) {
      result = true;
    } else {
      const std::vector<CDrawObj*>& list =
          phase == 1 ? m_pDoc->m_arrPhase1 : (phase == 2 ? m_pDoc->m_arrPhase2 : m_pDoc->m_arrPhase3);
      result = UpdateList(m_lstBlinkRgns, list, 0);
      if (m_pDoc != nullptr && UpdateSubWindows(m_lstBlinkRgns, phase, 0)) result = true;
    }
  }
  FlushPending(m_lstBlinkRgns, m_lstRefreshRgns);
  return result;
}

// Draws the static layers into a new bitmap of the client size and gives it to the cache under the
// window's name. The result is null if a resource fails or the cache does not hold this very
// bitmap afterwards.
CBitmap* C0VwDraw::RenderStaticLayer() {
  if (m_pDoc == nullptr || m_pCache == nullptr || GetSafeHwnd() == nullptr) return nullptr;
  RECT client;
  GetClientRect(&client);
  CClientDC clientDC(GetSafeHwnd());
  auto picture = std::make_unique<CBitmap>();
  if (client.right <= 0 || client.bottom <= 0 ||
      !picture->CreateCompatibleBitmap(&clientDC, client.right, client.bottom)) {
    return nullptr;
  }
  CDC memDC;
  if (!memDC.CreateCompatibleDC(&clientDC)) return nullptr;
  CBitmap* old = memDC.SelectObject(picture.get());
  memDC.IntersectClipRect(&client);
  // Set only around the drawing, so that code called from DrawLayers can tell the picture from a
  // screen paint.
  m_pDoc->m_bPicture = 1;
  CBrush brush;
  if (brush.CreateSolidBrush(m_pDoc->m_settings.crBackground)) {
    const RECT all{0, 0, 10000, 10000};
    memDC.FillRect(&all, &brush);
    memDC.SetBkMode(TRANSPARENT);
    m_pDoc->DrawLayers(&memDC, &memDC, &m_pDoc->m_arrOverlap, 1);
  }
  m_pDoc->m_bPicture = 0;
  // A bitmap should not stay selected in a device context when it passes to the cache.
  if (old != nullptr) memDC.SelectObject(old);
  // The plain pointer outlives the move and is used to check below that the cache kept this
  // bitmap.
  CBitmap* kept = picture.get();
  m_pCache->Add(m_pDoc->m_settings.strName, std::move(picture));
  CBitmap* found = nullptr;
  return m_pCache->Lookup(m_pDoc->m_settings.strName, &found) && found == kept ? kept : nullptr;
}

// --- painting -----------------------------------------------------------------------------

void C0VwDraw::OnPaint() {
  CPaintDC dc(GetSafeHwnd());
  // Lets objects draw in document coordinates: at scroll position (100, 50) the document point
  // (110, 70) lands on pixel (10, 20).
  dc.SetViewportOrg(-m_ptScroll.x, -m_ptScroll.y);
  OnDraw(&dc);
}

SIZE C0VwDraw::GetOffscreenSize() const { return m_pOffscreen ? m_pOffscreen->GetSize() : SIZE{0, 0}; }

bool C0VwDraw::EnsureOffscreen(int width, int height) {
  // The picture covers the client area and grows with it.
  const SIZE have = GetOffscreenSize();
  if (m_pOffscreen && have.cx >= width && have.cy >= height) return true;
  auto bigger = std::make_unique<CBitmap>();
  // Each side only grows: 800 by 600 followed by a request for 600 by 700 gives 800 by 700. If the
  // new bitmap fails, the old one stays.
  if (!bigger->CreateBitmap(std::max<int>(width, have.cx), std::max<int>(height, have.cy))) return false;
  m_pOffscreen = std::move(bigger);
  return true;
}

void C0VwDraw::PaintScreen(CDC* pDC) {
  const CString& name = m_pDoc->m_settings.strName;
  if (name.IsEmpty()) {
    FillBackground(pDC, m_pDoc->m_settings.crBackground);
    return;
  }
  // A picture that went from the cache (a download, a trim) is made again.
  if (m_pCache != nullptr && !m_pCache->Lookup(name, nullptr)) RenderStaticLayer();
  if (m_pCache == nullptr || !m_pCache->Lookup(name, nullptr)) return;
  RECT clipDoc;
  // The clip box comes in document coordinates because of the viewport origin. The copy at the end
  // needs it in client coordinates, so both forms are kept.
  pDC->GetClipBox(&clipDoc);
  RECT clipClient = clipDoc;
  DocToClient(&clipClient);
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  // The off-screen DC is kept from paint to paint with its buffers.
  if (!m_pMemDC) m_pMemDC = std::make_unique<CDC>();
  CDC& memDC = *m_pMemDC;
  const bool haveMem = memDC.CreateCompatibleDC(pDC) && EnsureOffscreen(client.right, client.bottom);
  // If the off-screen picture cannot be had, everything is drawn straight to the paint DC.
  CDC* target = haveMem ? &memDC : pDC;
  CBitmap* old = nullptr;
  if (haveMem) {
    old = memDC.SelectObject(m_pOffscreen.get());
    memDC.SetViewportOrg(-m_ptScroll.x, -m_ptScroll.y);
    // The remainder keeps its sign: a left edge of 13 gives 5, one of -3 gives -3.
    memDC.SetBrushOrg(Mod8(clipClient.left), Mod8(clipClient.top));
  }
  CBrush brush;
  if (brush.CreateSolidBrush(m_pDoc->m_settings.crBackground)) {
    const RECT all{0, 0, 10000, 10000};
    if (haveMem) {
      // Only the paint DC's region is copied from the picture: the
      // background goes there alone (the picture's pixels are the client
      // area's, as the paint DC's are). The objects are drawn through the
      // clip box: a box is cheaper to draw through than a scattered region.
      if (pDC->GetClipRgn(&m_rgnPaintClip)) {
        memDC.SelectClipRgn(&m_rgnPaintClip);
        memDC.FillRect(&all, &brush);
        memDC.SelectClipRgn(nullptr);
      } else {
        memDC.IntersectClipRect(&clipDoc);
        memDC.FillRect(&all, &brush);
      }
      memDC.IntersectClipRect(&clipDoc);
    } else {
      target->FillRect(&all, &brush);
    }
    target->SetBkMode(TRANSPARENT);
    m_pDoc->DrawLayers(target, pDC, nullptr, 1);
  }
  if (haveMem) {
    // Both origins go back to 0 because clipClient is already in client coordinates; otherwise the
    // scroll offset would be applied twice.
    memDC.SetViewportOrg(0, 0);
    pDC->SetViewportOrg(0, 0);
    pDC->BitBlt(clipClient.left, clipClient.top, clipClient.right - clipClient.left, clipClient.bottom - clipClient.top,
                &memDC, clipClient.left, clipClient.top, SRCCOPY);
    // Putting the old bitmap back frees the off-screen one, which EnsureOffscreen may replace at
    // the next paint.
    if (old != nullptr) memDC.SelectObject(old);
  }
}

void C0VwDraw::OnDraw(CDC* pDC) {
  if (pDC != nullptr && m_pDoc != nullptr) {
    const CString& name = m_pDoc->m_settings.strName;
    if (!name.IsEmpty()) {
      for (CWndScrollPos& pos : g_arrWndScrollPos) {
        if (pos.strName == name) {
          // Records the position actually painted, which SetUpScrolling reads when a window of
          // this name opens again.
          pos.pt = m_ptScroll;
          break;
        }
      }
    }
    RunLoggedStep([this, pDC] {
      if (pDC->IsPrinting()) {
        PaintPage(pDC);
      } else {
        PaintScreen(pDC);
      }
    });
  }
  // Set after each pass, even one without a document to draw.
  g_evtViewPassDone.SetEvent();
}
