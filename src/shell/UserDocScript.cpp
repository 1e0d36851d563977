// The user window as the script object model reaches it, on the UI thread:
// the window's own properties and methods, and property and method requests
// forwarded to its objects by name, with the redraw of a changed object.
#include <algorithm>

#include "common/MainWindowMessages.h"
#include "graphics/ObjModelInst.h"
#include "graphics/ObjRecords.h"
#include "os/Messages.h"
#include "rtdb/ValueText.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "shell/CtrlDocWindowTable.h"
#include "shell/FrmMain.h"
#include "shell/SubWnd.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "ui/Window.h"

namespace {

// Window properties.
constexpr std::uint32_t kPropName = 0;
// The ids from kPropLeft to kPropHeight are consecutive and stand for left, top, width and height.
// The setter and the getter index their field arrays with id - kPropLeft, so the ids and both
// arrays must keep the same order.
constexpr std::uint32_t kPropLeft = 1;
constexpr std::uint32_t kPropHeight = 4;
constexpr std::uint32_t kPropOpen = 5;
constexpr std::uint32_t kPropCaption = 6;

// Window methods this document runs (0 to 4 are the main frame's).
constexpr std::int32_t kMethodToTop = 5;
constexpr std::int32_t kMethodOpenSubWindow = 6;
constexpr std::int32_t kMethodCloseWindow = 7;
constexpr std::int32_t kMethodCloseSubWindows = 8;
constexpr int kSubWindowArguments = 6;

// A null target counts as no window, so such a request goes on to the object path, which refuses
// it.
bool IsWindowTarget(const CObjModelInst* target) { return target != nullptr && target->m_nKind == OBJKIND_WINDOW; }

// An integer argument popped from the engine's stack (a float is truncated).
std::int32_t PopInt(CScriptStack& stack) {
  CScriptValue cell;
  stack.Pop(cell);
  return cell.GetType() == SCRIPT_VT_FLOAT ? rtdb::TruncateToInt(cell.AsFloat()) : cell.AsInt();
}

// Normalizing first makes the extra unit grow the rectangle even if its corners are swapped: (10,
// 20, 5, 40) becomes (5, 20, 10, 40) and then (4, 19, 11, 41).
CRect Widened(const CRect& rc) {
  const CRect n = rc.Normalized();
  return CRect(n.left - 1, n.top - 1, n.right + 1, n.bottom + 1);
}

// Gives null while there is no view or its window does not exist. Callers must have a fallback for
// that.
HWND ViewParent() {
  C0VwDraw* view = GetUserView();
  return view != nullptr && view->GetSafeHwnd() != nullptr ? view->GetParent() : nullptr;
}

}  // namespace

// The caller reads the rectangle before the change, since the object itself only knows its present
// one. The union of both is invalidated, so an object that moved is also wiped from its old place.
void C0DocUser::RedrawChanged(CDrawObj* obj, const CRect& before) {
  C0VwDraw* view = GetUserView();
  if (view == nullptr || view->GetSafeHwnd() == nullptr) return;
  CRect after;
  obj->GetRect(&after);
  const CRect a = Widened(before);
  const CRect b = Widened(after);
  CRect rc = CRect::Union(a, b);
  // Object rectangles are in document coordinates, so the scroll offset is taken off before
  // Windows gets the rectangle.
  view->DocToClient(&rc);
  view->InvalidateRect(&rc, TRUE);
}

// The target is looked up by name on each request, and an unknown name gives false. For an object
// the result tells whether it changed and was redrawn, while a window target gives true whatever
// the property.
bool C0DocUser::SetProperty(CObjPropRecord* pRecord) {
  if (pRecord == nullptr) return false;
  if (IsWindowTarget(pRecord->pTarget)) return SetWindowProperty(*pRecord);
  CDrawObj* obj = pRecord->pTarget != nullptr ? FindObjectByName(pRecord->pTarget->m_strName) : nullptr;
  if (obj == nullptr) return false;
  CRect before;
  obj->GetRect(&before);
  const bool changed = obj->SetProperty(pRecord);
  if (changed) RedrawChanged(obj, before);
  return changed;
}

bool C0DocUser::GetProperty(CObjPropRecord* pRecord) {
  if (pRecord == nullptr) return false;
  if (IsWindowTarget(pRecord->pTarget)) {
    GetWindowProperty(*pRecord);
    return true;
  }
  CDrawObj* obj = pRecord->pTarget != nullptr ? FindObjectByName(pRecord->pTarget->m_strName) : nullptr;
  if (obj == nullptr) return false;
  // The object's result asks for a redraw and does not say whether the read succeeded, so false
  // can also follow a property that was read. No earlier rectangle is kept here: only the object's
  // present area is invalidated.
  const bool redraw = obj->GetProperty(pRecord);
  if (redraw) {
    if (C0VwDraw* view = GetUserView()) view->InvalidateObject(obj);
  }
  return redraw;
}

bool C0DocUser::CallMethod(CObjMethodRecord* pRecord) {
  if (pRecord == nullptr) return false;
  if (IsWindowTarget(pRecord->pTarget)) {
    CallWindowMethod(*pRecord);
    return true;
  }
  CDrawObj* obj = pRecord->pTarget != nullptr ? FindObjectByName(pRecord->pTarget->m_strName) : nullptr;
  if (obj == nullptr) return false;
  // This must come before the call, because the method may move or resize the object.
  CRect before;
  obj->GetRect(&before);
  const bool changed = obj->CallMethod(pRecord);
  if (changed) RedrawChanged(obj, before);
  return changed;
}

// An id above kPropCaption leaves bHandled as it was, which is how the caller can tell an unknown
// property. The name is marked as handled but stays unchanged, since no branch below writes it.
bool C0DocUser::SetWindowProperty(CObjPropRecord& record) {
  const std::uint32_t id = record.nPropId;
  if (id > kPropCaption) return true;
  record.bHandled = 1;
  if (id >= kPropLeft && id <= kPropHeight) {
    std::int32_t value = 0;
    if (record.nType == OBJPROP_INT) {
      value = record.nValue;
    } else if (record.nType == OBJPROP_FLOAT) {
      value = rtdb::TruncateToInt(record.fValue);
    } else {
      // A text value for a position or size leaves the setting as it is, though the request still
      // counts as handled.
      return true;
    }
    // The id picks the field: id 3 gives index 2, the width.
    std::int32_t* fields[] = {&m_settings.nLeft, &m_settings.nTop, &m_settings.nWidth, &m_settings.nHeight};
    *fields[id - kPropLeft] = value;
  } else if (id == kPropCaption) {
    m_settings.strCaption = record.strValue;
  } else if (id == kPropOpen && record.nType != OBJPROP_TEXT) {
    // A float is compared with zero and not truncated, so 0.5 shows the window.
    const bool show = record.nType == OBJPROP_FLOAT ? record.fValue != 0.0f : record.nValue != 0;
    const WPARAM windowId = static_cast<WPARAM>(m_settings.nWindowId);
    // Hiding the shown window may switch the view and delete this document:
    // nothing of it is touched after the request.
    const HWND main = GetMainWindowTarget();
    if (main != nullptr) ::SendMessage(main, show ? WMU_OPEN_WINDOW : WMU_HIDE_WINDOW, windowId, 0);
  }
  return true;
}

void C0DocUser::GetWindowProperty(CObjPropRecord& record) const {
  const std::uint32_t id = record.nPropId;
  if (id > kPropCaption) return;
  record.bHandled = 1;
  if (id == kPropName || id == kPropCaption) {
    record.nType = OBJPROP_TEXT;
    if (id == kPropName) {
      record.strValue = m_settings.strName;
    } else {
      const HWND parent = ViewParent();
      // The title of the live parent window is preferred. The stored caption serves only while
      // there is no such window.
      record.strValue = parent != nullptr ? ::GetWindowText(parent) : m_settings.strCaption;
    }
    return;
  }
  std::int32_t value = 0;
  if (id == kPropOpen) {
    std::int32_t state = -1;
    C0FrmMain* frame = GetMainFrame();
    // Reads 1 only if the frame exists, its table knows the window and the state there is open.
    // Every other case reads 0.
    value = frame != nullptr && frame->GetWindowTableFlag(m_settings.nWindowId, state) &&
                    state == CWindowTable::kStateOpen
                ? 1
                : 0;
  } else {
    const std::int32_t fields[] = {m_settings.nLeft, m_settings.nTop, m_settings.nWidth, m_settings.nHeight};
    value = fields[id - kPropLeft];
  }
  record.nType = OBJPROP_INT;
  // The number is stored in both forms, so the integer and the float field agree whichever one is
  // read.
  record.nValue = value;
  record.fValue = static_cast<float>(value);
}

// Arguments are popped before the result is pushed, so the result ends up on top of what the
// caller had. Without a stack the methods still run, with default arguments and no result. An
// unknown method leaves bHandled alone and pushes nothing.
void C0DocUser::CallWindowMethod(CObjMethodRecord& record) {
  CScriptStack* stack = record.pStack;
  switch (record.nMethod) {
    case kMethodToTop: {
      record.bHandled = 1;
      if (const HWND parent = ViewParent()) ::BringWindowToTop(parent);
      if (stack != nullptr) stack->Push(CScriptValue::Float(0.0f));
      return;
    }
    case kMethodCloseWindow: {
      record.bHandled = 1;
      const std::int32_t windowId = stack != nullptr ? PopInt(*stack) : -1;
      // The request is posted, not sent, so the window is closed only after this call has returned
      // and the result can still be pushed.
      if (const HWND main = GetMainWindowTarget()) {
        ::PostMessage(main, WMU_CLOSE_WINDOW, static_cast<WPARAM>(windowId), 0);
      }
      if (stack != nullptr) stack->Push(CScriptValue::Float(1.0f));
      return;
    }
    case kMethodOpenSubWindow: {
      record.bHandled = 1;
      // The six arguments in call order: the last one is on top.
      std::int32_t args[kSubWindowArguments] = {-1, 0, 0, 0, 0, 0};
      // Popping gives the arguments in reverse, so the loop fills args[5] first and args[0] last.
      // Without a stack the defaults stay: -1 and five zeros.
      for (int k = kSubWindowArguments - 1; k >= 0 && stack != nullptr; --k) args[k] = PopInt(*stack);
      auto sub = std::make_unique<CDrawSubWnd>(this, args[0], args[1], args[2], args[3], args[4],
                                               static_cast<std::uint32_t>(args[5]));
      // The name is copied before the move, because sub gives up its pointer in the next call.
      const CString name = sub->m_strName;
      AddObject(std::move(sub));
      // The name is a text of the run: its list frees it.
      if (stack != nullptr && record.pTemps != nullptr) stack->Push(CScriptValue::String(record.pTemps->New(name)));
      return;
    }
    case kMethodCloseSubWindows: {
      record.bHandled = 1;
      const HWND main = GetMainWindowTarget();
      // Posting keeps this walk valid: no sub-window is closed, and so none leaves the list, while
      // the loop runs.
      for (CDrawObj* obj : m_arrSubWnds) {
        const auto* sub = AsSubWnd(obj);
        if (sub != nullptr && main != nullptr) {
          ::PostMessage(main, WMU_CLOSE_WINDOW, static_cast<WPARAM>(sub->m_settings.nWindowId), 0);
        }
      }
      if (C0VwDraw* view = GetUserView()) {
        if (view->GetSafeHwnd() != nullptr) view->Invalidate(TRUE);
      }
      if (stack != nullptr) stack->Push(CScriptValue::Float(0.0f));
      return;
    }
    default:
      return;
  }
}
