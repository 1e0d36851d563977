// The input side of the user-window view: presses, releases, clicks, double
// clicks and moves of the mouse, keys and the focus loss reach the window's
// own handlers and the objects of its input list; a key press offers its
// hot-key code to the objects. The view remembers no pressed object between
// messages: a release asks every object of the input list.
#include <algorithm>

#include "controls/CtrlSupport.h"
#include "graphics/DrawObj.h"
#include "graphics/EventDispatch.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "shell/LoggedStep.h"
#include "shell/SubWnd.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"

namespace {

// Update reasons the view passes to an object (the controls answer them).
constexpr std::int32_t kPressed = kReasonPress;
constexpr std::int32_t kReleased = kReasonRelease;
constexpr std::int32_t kReleasedAgain = kReasonReleaseElsewhere;
constexpr std::int32_t kClicked = kReasonClick;

// Window and object events the view raises.
constexpr std::int32_t kEventClick = 0;
constexpr std::int32_t kEventLeftDouble = 1;
constexpr std::int32_t kEventRightDouble = 2;
constexpr std::int32_t kEventPress = 3;
constexpr std::int32_t kEventMove = 4;
constexpr std::int32_t kEventRelease = 5;

constexpr UINT kKeyStateBit20 = 0x20;

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

CRect Widened(const CRect& rc) { return CRect(rc.left - 1, rc.top - 1, rc.right + 1, rc.bottom + 1); }

void SetArrowCursor() { ::SetCursor(::LoadCursor(IDC_ARROW)); }

// Runs `act` on the first child of the sub-window that `hit` accepts, inside
// the child's coordinate context.
template <class Hit, class Act>
void ForFirstHitChild(CDrawSubWnd& sub, Hit hit, Act act) {
  for (CDrawObj* child : sub.m_arrInput) {
    CSubWndCoordContext context(child, &sub.m_ptOrigin);
    if (!hit(child)) continue;
    act(child);
    return;
  }
}

}  // namespace

std::int32_t C0VwDraw::HotKeyCode(UINT key, bool shift, bool control) {
  if (key != 0x0D && (key < 0x30 || key > 0x7B)) return -1;
  const std::int32_t modifiers = (shift ? 1 : 0) | (control ? 2 : 0);
  return modifiers * 256 + static_cast<std::int32_t>(key);
}

bool C0VwDraw::GetLastMousePoint(POINT* pPoint) const {
  if (pPoint == nullptr || GetSafeHwnd() == nullptr) return false;
  const DWORD pos = ::GetMessagePos();
  POINT pt{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
  ScreenToClient(&pt);
  ClientToDoc(&pt);
  *pPoint = pt;
  return true;
}

C0VwDraw::CMouseParams C0VwDraw::MakeMouseParams(UINT flags, POINT docPt) {
  float buttons = 0;
  if ((flags & MK_LBUTTON) != 0) buttons += 1;
  if ((flags & MK_RBUTTON) != 0) buttons += 2;
  if ((flags & MK_MBUTTON) != 0) buttons += 4;
  float keys = 0;
  if ((flags & MK_SHIFT) != 0) keys += 1;
  if ((flags & MK_CONTROL) != 0) keys += 2;
  if ((flags & kKeyStateBit20) != 0) keys += 4;
  CMouseParams params;
  params.texts.assign(4, CString());
  params.values = {buttons, keys, static_cast<float>(docPt.x), static_cast<float>(docPt.y)};
  return params;
}

bool C0VwDraw::IsHitWith(CDrawObj* obj, const CRect& rc, POINT docPt) const {
  return obj->m_bVisible != 0 && rc.Normalized().PtInRect(docPt) && obj->IsOperable();
}

bool C0VwDraw::IsHit(CDrawObj* obj, POINT docPt) const {
  CRect rc;
  obj->GetRect(&rc);
  return IsHitWith(obj, rc, docPt);
}

// A visible sub-window whose rectangle holds the point ends every search.
bool C0VwDraw::IsSubWndHit(CDrawSubWnd* sub, POINT docPt) {
  return sub->m_bVisible != 0 && sub->m_rcPos.Normalized().PtInRect(docPt);
}

std::vector<CDrawObj*> C0VwDraw::InputWalk() const {
  return m_pDoc != nullptr ? m_pDoc->m_arrInput : std::vector<CDrawObj*>();
}

bool C0VwDraw::IsStillInput(CDrawObj* obj, std::uint32_t generation) const {
  if (m_pDoc == nullptr) return false;
  if (m_pDoc->GetRemovalCount() == generation) return true;
  return std::find(m_pDoc->m_arrInput.begin(), m_pDoc->m_arrInput.end(), obj) != m_pDoc->m_arrInput.end();
}

std::int32_t C0VwDraw::UpdateAndRedraw(CDrawObj* obj, std::int32_t reason) {
  CRect before;
  obj->GetRect(&before);
  const std::int32_t changed = obj->Update(this, reason);
  if (changed != 0 && GetSafeHwnd() != nullptr) {
    CRect after;
    obj->GetRect(&after);
    CRect rc = CRect::Union(Widened(before.Normalized()), Widened(after.Normalized()));
    DocToClient(&rc);
    InvalidateRect(&rc, TRUE);
  }
  return changed;
}

void C0VwDraw::RunWindowEvent(std::int32_t event, const CMouseParams* params) {
  if (m_pDoc == nullptr) return;
  CEventDispatch* handler = FindEventHandler(m_pDoc->m_arrWndEvents, event);
  if (handler == nullptr) return;
  if (params != nullptr) handler->SetParameters(m_pDoc->GetRunContext(), params->texts, params->values);
  handler->RunEventScript(m_pDoc->GetRunContext());
}

void C0VwDraw::RunObjectEvent(CDrawObj* obj, std::int32_t event, const CMouseParams* params) {
  CEventDispatch* handler = FindEventHandler(obj->m_arrEvents, event);
  if (handler == nullptr) return;
  if (params != nullptr) handler->SetParameters(obj->GetRunContext(), params->texts, params->values);
  handler->RunEventScript(obj->GetRunContext());
}

// Every object of the input list, hit or not, is told that the buttons are
// up: a pressed object goes back to its released state wherever the release
// happened.
void C0VwDraw::ReleasePass() {
  const std::uint32_t generation = m_pDoc->GetRemovalCount();
  for (CDrawObj* obj : InputWalk()) {
    if (!IsStillInput(obj, generation)) continue;
    if (CDrawSubWnd* sub = AsSubWnd(obj)) {
      // The sub-window itself is not asked, its children are.
      for (CDrawObj* child : sub->m_arrInput) {
        CSubWndCoordContext context(child, &sub->m_ptOrigin);
        if (UpdateAndRedraw(child, kReleased) == 0) UpdateAndRedraw(child, kReleasedAgain);
      }
      continue;
    }
    if (UpdateAndRedraw(obj, kReleased) == 0) UpdateAndRedraw(obj, kReleasedAgain);
  }
}

void C0VwDraw::ClickOne(CDrawObj* obj, const CMouseParams* params, std::uint32_t generation, bool child) {
  if (params != nullptr) {
    RunObjectEvent(obj, kEventRelease, params);
    const CMouseParams empty;
    RunObjectEvent(obj, kEventClick, &empty);
    // A handler may have closed the window or taken the object away.
    if (!IsViewAlive() || (!child && !IsStillInput(obj, generation))) return;
  }
  UpdateAndRedraw(obj, kClicked);
}

// The top-most hit object gets the click: its release and click handlers
// (left button only) and the click update.
void C0VwDraw::ClickPass(POINT docPt, const CMouseParams* params) {
  const std::uint32_t generation = m_pDoc->GetRemovalCount();
  for (CDrawObj* obj : InputWalk()) {
    if (!IsStillInput(obj, generation)) continue;
    if (CDrawSubWnd* sub = AsSubWnd(obj)) {
      if (!IsSubWndHit(sub, docPt)) continue;
      ForFirstHitChild(
          *sub, [&](CDrawObj* child) { return IsHit(child, docPt); },
          [&](CDrawObj* child) { ClickOne(child, params, generation, true); });
      return;
    }
    if (!IsHit(obj, docPt)) continue;
    ClickOne(obj, params, generation, false);
    return;
  }
}

void C0VwDraw::OnLButtonDown(UINT flags, POINT pt) {
  CWaitCursor wait;
  if (GetSafeHwnd() == nullptr) return;
  SetFocus();
  SetCapture();
  ClientToDoc(&pt);
  const CMouseParams params = MakeMouseParams(flags, pt);
  RunWindowEvent(kEventPress, &params);
  if (!IsViewAlive()) return;
  RunLoggedStep([&] {
    // Every operable object under the cursor is pressed, the top-most first.
    const std::uint32_t generation = m_pDoc->GetRemovalCount();
    for (CDrawObj* obj : InputWalk()) {
      if (!IsViewAlive()) return;
      if (!IsStillInput(obj, generation)) continue;
      if (CDrawSubWnd* sub = AsSubWnd(obj)) {
        if (!IsSubWndHit(sub, pt)) continue;
        // Only the first hit child is pressed, and the search ends here.
        ForFirstHitChild(
            *sub, [&](CDrawObj* child) { return IsHit(child, pt); },
            [&](CDrawObj* child) {
              UpdateAndRedraw(child, kPressed);
              RunObjectEvent(child, kEventPress, &params);
            });
        return;
      }
      if (!IsHit(obj, pt)) continue;
      UpdateAndRedraw(obj, kPressed);
      RunObjectEvent(obj, kEventPress, &params);
    }
  });
}

void C0VwDraw::OnLButtonUp(UINT flags, POINT pt) {
  CWaitCursor wait;
  ClientToDoc(&pt);
  const CMouseParams params = MakeMouseParams(flags, pt);
  RunWindowEvent(kEventRelease, &params);
  const CMouseParams empty;
  RunWindowEvent(kEventClick, &empty);
  if (GetSafeHwnd() == nullptr) return;
  ::ReleaseCapture();
  if (m_pDoc == nullptr) return;
  RunLoggedStep([&] {
    ReleasePass();
    if (IsViewAlive()) ClickPass(pt, &params);
  });
}

void C0VwDraw::OnRButtonUp(UINT, POINT pt) {
  CWaitCursor wait;
  if (GetSafeHwnd() == nullptr) return;
  ::ReleaseCapture();
  if (m_pDoc == nullptr) return;
  RunLoggedStep([&] {
    ReleasePass();
    ClientToDoc(&pt);
    // No handler of the window or of an object runs for the right button.
    if (IsViewAlive()) ClickPass(pt, nullptr);
  });
}

void C0VwDraw::OnDoubleClick(std::int32_t event, UINT flags, POINT pt) {
  HCURSOR objectCursor = nullptr;
  {
    CWaitCursor wait;
    RunWindowEvent(event, nullptr);
    if (!IsViewAlive()) return;
    SetFocus();
    ClientToDoc(&pt);
    RunLoggedStep([&] {
      const std::uint32_t generation = m_pDoc->GetRemovalCount();
      auto dblClick = [&](CDrawObj* obj) {
        objectCursor = obj->GetCursor(pt.x, pt.y);
        obj->OnDblClick(this, flags, &pt);
        RunObjectEvent(obj, event, nullptr);
      };
      for (CDrawObj* obj : InputWalk()) {
        if (!IsStillInput(obj, generation)) continue;
        if (CDrawSubWnd* sub = AsSubWnd(obj)) {
          if (!IsSubWndHit(sub, pt)) continue;
          ForFirstHitChild(*sub, [&](CDrawObj* child) { return IsHit(child, pt); }, dblClick);
          return;
        }
        if (!IsHit(obj, pt)) continue;
        dblClick(obj);
        return;
      }
    });
  }
  // The hit object's cursor outlasts the wait cursor.
  if (objectCursor != nullptr) ::SetCursor(objectCursor);
}

void C0VwDraw::OnMouseMove(UINT flags, POINT pt) {
  ClientToDoc(&pt);
  const CMouseParams params = MakeMouseParams(flags, pt);
  RunWindowEvent(kEventMove, &params);
  if (!IsViewAlive()) return;
  const std::vector<CDrawObj*> walk = InputWalk();
  const std::uint32_t generation = m_pDoc->GetRemovalCount();
  for (CDrawObj* obj : walk) {
    if (!IsStillInput(obj, generation)) continue;
    if (CDrawSubWnd* sub = AsSubWnd(obj)) {
      if (!IsSubWndHit(sub, pt)) continue;
      // Each child is tested with the rectangle it had before the move.
      bool found = false;
      ForFirstHitChild(
          *sub,
          [&](CDrawObj* child) {
            CRect rc;
            child->GetRect(&rc);
            child->OnMouseMove(this, flags, pt.x, pt.y);
            return IsHitWith(child, rc, pt);
          },
          [&](CDrawObj* child) {
            found = true;
            ::SetCursor(child->GetCursor(pt.x, pt.y));
            RunObjectEvent(child, kEventMove, &params);
          });
      if (!found) SetArrowCursor();
      return;
    }
    // The object is tested with the rectangle it had before it saw the move.
    CRect rc;
    obj->GetRect(&rc);
    obj->OnMouseMove(this, flags, pt.x, pt.y);
    if (!IsHitWith(obj, rc, pt)) continue;
    ::SetCursor(obj->GetCursor(pt.x, pt.y));
    for (CDrawObj* other : walk) {
      if (IsStillInput(other, generation)) other->OnMouseMove(this, flags, pt.x, pt.y);
    }
    if (m_pClock != nullptr) m_pClock->Kick();
    if (IsStillInput(obj, generation)) RunObjectEvent(obj, kEventMove, &params);
    return;
  }
  SetArrowCursor();
}

void C0VwDraw::OnKey(bool down, UINT key, UINT keyFlags) {
  if (m_pDoc == nullptr) return;
  const std::vector<CString> texts(2, CString());
  const std::vector<float> values{static_cast<float>(key), static_cast<float>(keyFlags)};
  // A handler may open another window or change the lists: a copy is walked.
  const std::vector<CEventDispatch*> handlers = down ? m_pDoc->m_arrKeyDown : m_pDoc->m_arrKeyUp;
  const C0DocUser* doc = m_pDoc;
  for (CEventDispatch* handler : handlers) {
    if (m_pDoc != doc) break;
    const std::vector<CEventDispatch*>& live = down ? m_pDoc->m_arrKeyDown : m_pDoc->m_arrKeyUp;
    if (std::find(live.begin(), live.end(), handler) == live.end()) continue;
    handler->SetParameters(m_pDoc->GetRunContext(), texts, values);
    handler->RunEventScript(m_pDoc->GetRunContext());
  }
}

void C0VwDraw::OnKillFocus() {
  ::ReleaseCapture();
  if (m_pDoc == nullptr) return;
  CSingleLock lock(&m_pDoc->ListLock(), TRUE);
  if (m_pDoc->m_arrDraw.empty()) return;
  // The answers are not used: nothing is redrawn for a focus loss.
  for (CDrawObj* obj : InputWalk()) {
    if (CDrawSubWnd* sub = AsSubWnd(obj)) {
      for (CDrawObj* child : sub->m_arrInput) {
        CSubWndCoordContext context(child, &sub->m_ptOrigin);
        child->Update(this, kReleased);
      }
      continue;
    }
    obj->Update(this, kReleased);
  }
}

BOOL C0VwDraw::PreTranslateMessage(MSG* msg) {
  if (msg == nullptr || m_pDoc == nullptr) return FALSE;
  if (PreTranslateSubWindows(*msg)) return TRUE;
  if (msg->message == WM_KEYDOWN) {
    const std::int32_t code = HotKeyCode(static_cast<UINT>(msg->wParam), ::GetKeyState(VK_SHIFT) < 0,
                                         ::GetKeyState(VK_CONTROL) < 0);
    // The key goes on to normal processing whether an object took it or not.
    if (code >= 0) m_pDoc->RouteKey(code);
  }
  return FALSE;
}

bool C0VwDraw::PreTranslateSubWindows(const MSG& msg) {
  const bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MBUTTONDBLCLK;
  const bool escape = msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
  if (!mouse && !escape) return false;
  // The cursor of the message in document coordinates, compared with each
  // rectangle (one rule for scrolled and unscrolled windows alike).
  POINT pt = msg.pt;
  if (GetSafeHwnd() != nullptr) ScreenToClient(&pt);
  ClientToDoc(&pt);
  const CDrawObjPtrArray subs = m_pDoc->m_arrSubWnds;
  for (CDrawObj* obj : subs) {
    CDrawSubWnd* sub = AsSubWnd(obj);
    if (sub == nullptr) continue;
    const bool inside = sub->m_rcPos.Normalized().PtInRect(pt);
    if (sub->HasOption(SUBWND_MODAL)) {
      if (!mouse) continue;
      if (inside) return false;
      if (msg.message == WM_MOUSEMOVE) SetArrowCursor();
      return true;
    }
    if (sub->HasOption(SUBWND_TRANSIENT)) {
      if ((mouse && !inside && msg.message != WM_MOUSEMOVE) || escape) {
        m_pDoc->DeleteObject(sub);
        if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
        return false;
      }
      if (mouse && inside) return false;
    }
  }
  return false;
}

// Dispatches the input messages; false for every other message.
bool C0VwDraw::HandleInput(UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT flags = static_cast<UINT>(wParam);
  // The objects' scripts run inside; a stop or a window switch served by a
  // dialog they open leaves the document alive until the input is handled.
  const CDocInputScope scope(m_pDoc);
  switch (message) {
    case WM_LBUTTONDOWN:
      Default(message, wParam, lParam);
      OnLButtonDown(flags, PointOf(lParam));
      return true;
    case WM_LBUTTONUP:
      Default(message, wParam, lParam);
      OnLButtonUp(flags, PointOf(lParam));
      return true;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(kEventLeftDouble, flags, PointOf(lParam));
      return true;
    case WM_RBUTTONDOWN:
      return true;
    case WM_RBUTTONUP:
      OnRButtonUp(flags, PointOf(lParam));
      return true;
    case WM_RBUTTONDBLCLK:
      OnDoubleClick(kEventRightDouble, flags, PointOf(lParam));
      return true;
    case WM_MOUSEMOVE:
      OnMouseMove(flags, PointOf(lParam));
      if (GetSafeHwnd() != nullptr) Default(message, wParam, lParam);
      return true;
    case WM_KEYDOWN:
      OnKey(true, static_cast<UINT>(wParam), HIWORD(static_cast<std::uintptr_t>(lParam)));
      if (GetSafeHwnd() != nullptr) RunLoggedStep([&] { Default(message, wParam, lParam); });
      return true;
    case WM_KEYUP:
      OnKey(false, static_cast<UINT>(wParam), HIWORD(static_cast<std::uintptr_t>(lParam)));
      Default(message, wParam, lParam);
      return true;
    case WM_KILLFOCUS:
      Default(message, wParam, lParam);
      OnKillFocus();
      return true;
    default:
      return false;
  }
}
