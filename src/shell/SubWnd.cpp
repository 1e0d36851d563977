#include "shell/SubWnd.h"

#include <algorithm>

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "graphics/DrawView.h"
#include "graphics/EventDispatch.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "os/MulDiv.h"
#include "shell/UserView.h"
#include "ui/Window.h"
#include "widgets/CtrlScroll.h"

// A sub-window is made by its host document for a window shown inside
// another, never from an archive: its record creates nothing, so an archive
// naming it is refused.
const CRuntimeClass CDrawSubWnd::kClass{"CDrawSubWnd", 0, &CDrawCtrl::kClass, nullptr};

namespace {

// One redraw request shared by all sub-windows: reason 1 sets it, the next
// update of any sub-window takes it.
bool g_bSubWndRedraw = false;

// The box the design-unit mapping of a child goes through.
constexpr std::int32_t kMapBox = 1024;
constexpr char kBaseNameUtf8[] = "子窗口";

std::int32_t ScrollUnits(std::int32_t v) { return MulDiv(v * 39, 100, 1000); }

}  // namespace

// --- coordinate context ---------------------------------------------------------------

CSubWndCoordContext::CSubWndCoordContext(CDrawObj* child, const POINT* origin)
    : m_child(child), m_origin(*origin) {
  m_child->SaveSize(m_saved);
  m_saved.Finish().SetMode(0);
  m_child->ScaleFrom(CRect(0, 0, kMapBox, kMapBox));
  m_child->ScaleTo(CRect(m_origin.x, m_origin.y, m_origin.x + kMapBox, m_origin.y + kMapBox));
}

CSubWndCoordContext::~CSubWndCoordContext() {
  m_child->ScaleFrom(CRect(m_origin.x, m_origin.y, m_origin.x + kMapBox, m_origin.y + kMapBox));
  m_child->ScaleTo(CRect(0, 0, kMapBox, kMapBox));
  m_child->RestoreSize(m_saved);
}

// --- construction ---------------------------------------------------------------------

CDrawSubWnd::CDrawSubWnd(C0DocUser* host, std::int32_t windowId, std::int32_t left, std::int32_t top,
                         std::int32_t width, std::int32_t height, std::uint32_t options) {
  m_bDynamic = 1;
  m_pDocument = host;
  m_rcPos = CRect(left, top, left + width, top + height);
  m_dwOptions = options;
  m_ptOrigin = POINT{left, top};
  // The scratch document is never the current one: it only reads the entry,
  // with the host's run services, which the children bind to as they load.
  C0DocUser scratch;
  if (host != nullptr) scratch.SetRunContext(host->GetRunContext());
  if (scratch.LoadWindowById(windowId) && scratch.GetLoadFault().empty()) Load(scratch);
}

CDrawSubWnd::~CDrawSubWnd() {
  m_pVScroll.reset();
  m_pHScroll.reset();
  m_arrEvents.clear();
  while (!m_arrDraw.empty()) m_arrDraw.pop_back();
}

void CDrawSubWnd::Load(C0DocUser& doc) {
  const std::int32_t w = m_rcPos.Width();
  const std::int32_t h = m_rcPos.Height();
  // The children change owner; the scratch document keeps nothing of them.
  m_arrDraw = std::move(doc.m_arrDraw);
  doc.m_arrDraw.clear();
  m_arrRefresh = doc.m_arrRefresh;
  m_arrInput = doc.m_arrInput;
  m_arrPhase1 = doc.m_arrPhase1;
  m_arrPhase2 = doc.m_arrPhase2;
  m_arrPhase3 = doc.m_arrPhase3;
  m_arrAlarm = doc.m_arrAlarm;
  for (CDrawObjPtrArray* list : {&doc.m_arrRefresh, &doc.m_arrInput, &doc.m_arrPhase1, &doc.m_arrPhase2,
                                 &doc.m_arrPhase3, &doc.m_arrAlarm, &doc.m_arrOverlap, &doc.m_arrDynamic}) {
    list->clear();
  }
  doc.m_alarmDisplays.Clear();
  doc.m_arrKeyDown.clear();
  doc.m_arrKeyUp.clear();
  for (const auto& child : m_arrDraw) {
    child->m_pDocument = m_pDocument;
    child->m_nIndex = -1;
  }
  m_scriptOpen = doc.m_openScript;
  m_scriptCyclic = doc.m_cyclicScript;
  m_scriptClose = doc.m_closeScript;
  m_arrEvents = std::move(doc.m_arrWndEvents);
  doc.m_arrWndEvents.clear();
  m_nCyclicPeriod = std::max(doc.m_nCyclicPeriod, kMinCyclicPeriod);
  m_settings = doc.m_settings;

  const bool ownSize = HasOption(SUBWND_OWN_SIZE);
  const std::int32_t cw = ownSize ? m_settings.nWidth : w;
  const std::int32_t ch = ownSize ? m_settings.nHeight : h;
  if (HasOption(SUBWND_AT_CURSOR)) {
    PlaceAtCursor(cw, ch);
  } else {
    m_rcPos.right = m_rcPos.left + cw;
    m_rcPos.bottom = m_rcPos.top + ch;
  }
  m_ptOrigin = POINT{m_rcPos.left, m_rcPos.top};
  if (auto* host = dynamic_cast<C0DocUser*>(m_pDocument)) {
    CString name = GbkFromUtf8(kBaseNameUtf8);
    host->MakeUniqueObjectName(name);
    m_strName = name;
  }
  SetScrollRange();
  m_bWantHScroll = HasOption(SUBWND_HSCROLL);
  m_bWantVScroll = HasOption(SUBWND_VSCROLL);
}

void CDrawSubWnd::PlaceAtCursor(std::int32_t width, std::int32_t height) {
  C0VwDraw* view = GetUserView();
  if (view == nullptr || view->GetSafeHwnd() == nullptr) return;
  const DWORD pos = ::GetMessagePos();
  POINT pt{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
  view->ScreenToClient(&pt);
  // Client to document once; the visible part of the view likewise.
  view->ClientToDoc(&pt);
  CRect rc(pt.x, pt.y, pt.x + width, pt.y + height);
  RECT client{};
  view->GetClientRect(&client);
  view->ClientToDocRect(&client);
  if (rc.left < client.left) rc.OffsetRect(client.left - rc.left, 0);
  if (rc.right > client.right) rc.OffsetRect(client.right - rc.right, 0);
  if (rc.top < client.top) rc.OffsetRect(0, client.top - rc.top);
  if (rc.bottom > client.bottom) rc.OffsetRect(0, client.bottom - rc.bottom);
  m_rcPos = rc;
}

void CDrawSubWnd::SetScrollRange() {
  const std::int32_t mode = m_settings.arrSettings12to16[2];
  if (m_settings.GetScrollFlag() != 0 && mode >= 1 && mode <= 6) {
    std::int32_t cx = ScrollUnits(m_settings.arrSettings12to16[3]);
    std::int32_t cy = ScrollUnits(m_settings.arrSettings12to16[4]);
    if ((m_settings.arrSettings12to16[0] & 1) != 0) std::swap(cx, cy);
    m_szScrollRange = SIZE{cx, cy};
  } else {
    m_szScrollRange = SIZE{m_settings.nWidth, m_settings.nHeight};
  }
}

// --- updates ----------------------------------------------------------------------------

std::int32_t CDrawSubWnd::Update(CDrawView*, std::int32_t nReason) {
  if (nReason == 1) {
    g_bSubWndRedraw = true;
    return 1;
  }
  if (!g_bSubWndRedraw) return 0;
  g_bSubWndRedraw = false;
  return 1;
}

bool CDrawSubWnd::UpdateChildren(CDrawView* pView, CPendingRegions& regions, const CDrawObjPtrArray& list,
                                 std::int32_t reason) {
  bool changed = false;
  POINT scroll{0, 0};
  if (pView != nullptr) pView->OffsetByScroll(&scroll);
  CRgn nestedBefore;
  CRgn nestedAfter;
  const bool nested = m_bUpdatingChildren;
  CRgn& before = nested ? nestedBefore : m_rgnBefore;
  CRgn& after = nested ? nestedAfter : m_rgnAfter;
  m_bUpdatingChildren = true;
  for (CDrawObj* child : list) {
    CSubWndCoordContext context(child, &m_ptOrigin);
    child->GetRegion(&before);
    if (child->Update(pView, reason) == 0) continue;
    changed = true;
    child->GetRegion(&after);
    regions.Add(before, after, scroll.x, scroll.y);
  }
  m_bUpdatingChildren = nested;
  return changed;
}

void CDrawSubWnd::RunCyclicScript() {
  // The words are copied: the script may close this sub-window.
  const CByteArray words = m_scriptCyclic;
  RunObjectScript(GetRunContext(), words);
}

// --- drawing --------------------------------------------------------------------------

void CDrawSubWnd::Draw(CDC* pDC, CDC* pClipDC) {
  if (pDC == nullptr) return;
  if (pClipDC != nullptr && !pClipDC->RectVisible(&m_rcPos)) return;
  CBrush background;
  if (background.CreateSolidBrush(m_settings.crBackground)) pDC->FillRect(&m_rcPos, &background);
  const int saved = pDC->SaveDC();
  RECT device = m_rcPos;
  pDC->LPtoDP(&device);
  CRgn clip;
  clip.CreateRectRgnIndirect(&device);
  pDC->SelectClipRgn(&clip);
  for (const auto& child : m_arrDraw) {
    if (child->m_bVisible == 0) continue;
    CSubWndCoordContext context(child.get(), &m_ptOrigin);
    int childSaved = 0;
    if (child->m_pClipRect) {
      childSaved = pDC->SaveDC();
      child->m_pClipRect->NormalizeRect();
      pDC->IntersectClipRect(child->m_pClipRect.get());
    }
    child->Draw(pDC, pClipDC);
    if (childSaved != 0) pDC->RestoreDC(childSaved);
  }
  pDC->RestoreDC(saved);
  if (HasOption(SUBWND_FRAME)) {
    CPen black;
    if (black.CreatePen(PS_SOLID, 1, RGB(0, 0, 0))) {
      CGdiSelector pen;
      pen.Select(pDC, &black);
      CGdiSelector brush;
      brush.SelectOrStock(pDC, FALSE, nullptr, NULL_BRUSH);
      pDC->Rectangle(&m_rcPos);
    }
  }
  CreateBars();
}

std::int32_t CDrawSubWnd::VisibleExtent(bool vertical) const {
  const CRect rc = m_rcPos.Normalized();
  // The bar of the other direction lies over the content along this one.
  if (vertical) {
    const std::int32_t h = rc.Height();
    return m_bWantHScroll ? h - std::min(GetSystemMetrics(SM_CYHSCROLL), h) : h;
  }
  const std::int32_t w = rc.Width();
  return m_bWantVScroll ? w - std::min(GetSystemMetrics(SM_CXVSCROLL), w) : w;
}

void CDrawSubWnd::CreateBars() {
  C0VwDraw* view = GetUserView();
  if (view == nullptr || view->GetSafeHwnd() == nullptr) return;
  CRect rc = m_rcPos.Normalized();
  view->DocToClient(&rc);
  const int barH = GetSystemMetrics(SM_CYHSCROLL);
  const int barW = GetSystemMetrics(SM_CXVSCROLL);
  auto make = [view](std::unique_ptr<CScrollBar>& bar, DWORD style, const CRect& place, int range, int page) {
    bar = std::make_unique<CScrollBar>();
    if (!bar->Create(WS_CHILD | WS_VISIBLE | style, place, view->GetSafeHwnd(), 0)) {
      bar.reset();
      return;
    }
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = range;
    info.nPage = static_cast<UINT>(std::max(0, page));
    bar->SetScrollInfo(info);
  };
  // The page is the part of the rectangle the other bar leaves visible: at
  // the end of the range the window's last line stands above the
  // horizontal bar (left of the vertical one), not under it.
  if (m_bWantHScroll && !m_pHScroll) {
    CRect place = rc;
    place.top = std::max(rc.top, rc.bottom - barH);
    if (m_bWantVScroll) place.right -= std::min(barW, rc.Width());
    make(m_pHScroll, SBS_HORZ, place, m_szScrollRange.cx, VisibleExtent(false));
  }
  if (m_bWantVScroll && !m_pVScroll) {
    CRect place = rc;
    place.left = std::max(rc.left, rc.right - barW);
    if (m_bWantHScroll) place.bottom -= std::min(barH, rc.Height());
    make(m_pVScroll, SBS_VERT, place, m_szScrollRange.cy, VisibleExtent(true));
  }
}

bool CDrawSubWnd::OwnsScrollBar(HWND hwnd) const {
  return hwnd != nullptr && ((m_pHScroll && m_pHScroll->GetSafeHwnd() == hwnd) ||
                             (m_pVScroll && m_pVScroll->GetSafeHwnd() == hwnd));
}

void CDrawSubWnd::OnScroll(bool vertical, UINT code, int thumb) {
  CScrollBar* bar = GetScrollBar(vertical);
  if (bar == nullptr || code > 7) return;
  int p = bar->GetScrollPos();
  // Steps are of the part that can be seen: a page step shows next what
  // was just below the visible part, nothing is skipped under a bar.
  const int size = VisibleExtent(vertical);
  const int range = vertical ? m_szScrollRange.cy : m_szScrollRange.cx;
  switch (code) {
    case 0: p -= size / 10; break;
    case 1: p += size / 10; break;
    case 2: p -= size; break;
    case 3: p += size; break;
    // A dragged thumb moves the content with it and leaves it where the
    // thumb is let go.
    case 4:
    case 5: p = thumb; break;
    case 6: if (vertical) p = 0; break;
    case 7: p = range; break;
    default: break;
  }
  p = std::clamp(p, 0, std::max(0, range));
  // The bar keeps its page inside the range: the content moves as far as
  // the bar shows, so the window's end stays at the sub-window's edge.
  bar->SetScrollPos(p, TRUE);
  p = bar->GetScrollPos();
  if (vertical) {
    m_ptOrigin.y = m_rcPos.top - p;
  } else {
    m_ptOrigin.x = m_rcPos.left - p;
  }
  if (C0VwDraw* view = GetUserView()) {
    if (view->GetSafeHwnd() != nullptr) view->Invalidate(TRUE);
  }
}
