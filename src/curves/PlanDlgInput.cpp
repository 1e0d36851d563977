/*
 * Helpers shared by dialogs that take values through a pop-up input object. Numbers and texts are
 * fetched from the input passed in, and EnterNumber writes its output once the limits have been
 * checked. The rest builds a common dialog frame, moves group boxes beneath the other controls and
 * turns a mouse release in an edit box into a callback.
 */
#include "curves/PlanDlgInput.h"

#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "widgets/CtrlCommon.h"
#include "widgets/PopupInput.h"

namespace plandlg {

bool EnterNumber(IPopupInput& input, HWND owner, double initial, double lower, double upper, double& value) {
  CString text;
  text.Format("%g", initial);
  double entered = 0.0;
  if (!input.EditNumber(owner, text, entered)) return false;
  // NaN fails both comparisons and is refused with the out-of-range values.
  if (!(entered >= lower && entered <= upper)) return false;
  value = entered;
  return true;
}

bool EnterText(IPopupInput& input, HWND owner, const CString& text, CString& result) {
  return input.EditText(owner, text, false, result);
}

IPopupInput& InputOrBuiltIn(IPopupInput* input) { return input != nullptr ? *input : GetBuiltInPopupInput(); }

int Ask(HWND owner, const char* utf8Text, UINT style) {
  return ShowTitledMessageBox(GbkFromUtf8(utf8Text), style, owner);
}

HWND DefaultOwner() {
  const HWND main = GetMainWindowTarget();
  return IsWindow(main) ? main : nullptr;
}

DlgTemplate DialogTemplate(int cx, int cy, const CString& caption) {
  DlgTemplate t;
  t.caption = caption;
  t.style = caption.IsEmpty() ? WS_POPUP : WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = cx;
  t.cy = cy;
  t.fontFace = GbkFromUtf8("宋体");
  t.pointSize = 9;
  return t;
}

void GroupBoxesToBack(HWND dialog) {
  for (HWND child : GetChildWindows(dialog)) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
    // Other window classes use the low style bits differently, so the type bits alone could match
    // a control that is no button. A group box also answers WM_GETDLGCODE with DLGC_STATIC, and
    // both must hold.
    if ((style & BS_TYPEMASK) != BS_GROUPBOX || ::SendMessage(child, WM_GETDLGCODE, 0, 0) != DLGC_STATIC) continue;
    ::SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

CClickEdit::~CClickEdit() = default;

LRESULT CClickEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
  // The base class has already handled the message and may have destroyed the window, hence the
  // handle test.
  if (message == WM_LBUTTONUP && m_onClick && GetSafeHwnd() != nullptr && ::IsWindowEnabled(GetSafeHwnd())) {
    m_onClick();
  }
  return result;
}

}  // namespace plandlg
