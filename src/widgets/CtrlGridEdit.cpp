/*
 * Sorts the keys of an in-place edit into those that end it, those that change a number's sign or
 * point, and those left to CEdit. Ending an edit goes through the grid, which can then read from
 * m_lastKey and m_lastShift how it ended.
 */
#include "widgets/CtrlGridEdit.h"

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGrid.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"

CGridInPlaceEdit::~CGridInPlaceEdit() = default;

void CGridInPlaceEdit::PutText(const CString& text) {
  SetWindowText(text);  // the caret goes to the end
  ctrl::NotifyParent(GetSafeHwnd(), EN_CHANGE);
}

// The decimal point, minus and plus keys of a number-only field; true when
// the key was one of them.
bool CGridInPlaceEdit::HandleNumberKey(UINT vk) {
  const bool point = vk == VK_DECIMAL || vk == VK_OEM_PERIOD;
  const bool minus = vk == VK_SUBTRACT || vk == VK_OEM_MINUS;
  const bool plus = vk == VK_ADD;
  if (!point && !minus && !plus) return false;
  CString text = GetWindowText();
  int start = 0;
  int end = 0;
  GetSel(&start, &end);
  // Only the copy is cut here; the field changes through PutText. With ".5" selected in "12.5",
  // the point key leaves "12" and stores "12.".
  if (end > start) text.Delete(start, end - start);
  if (point) {
    if (text.Find('.') < 0) PutText(text + ".");
  } else if (minus) {
    if (text.IsEmpty() || text[0] != '-') PutText(CString("-") + text);
  } else if (!text.IsEmpty() && text[0] == '-') {
    PutText(text.Mid(1));
  }
  return true;
}

LRESULT CGridInPlaceEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      // Without these codes a dialog would keep Enter, Escape, Tab and the arrows for itself.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const UINT vk = static_cast<UINT>(wParam);
      switch (vk) {
        case VK_RETURN:
          m_grid.CommitFromEditor();
          return 0;
        case VK_ESCAPE:
          m_grid.EndEditing(false);
          return 0;
        case VK_TAB:
          // Recorded before EndEditing, because control passes to the grid there.
          m_lastKey = VK_TAB;
          m_lastShift = GetKeyState(VK_SHIFT) < 0;
          m_grid.EndEditing(true);
          return 0;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
          if (m_endOnArrows || GetKeyState(VK_CONTROL) < 0) {
            m_lastKey = vk;
            m_grid.EndEditing(true);  // the focus goes back to the grid
            return 0;
          }
          break;
        default:
          // The key still goes on to CEdit afterwards, whether or not it was handled.
          if ((GetStyle() & ES_NUMBER) != 0) HandleNumberKey(vk);
          break;
      }
      return CEdit::WindowProc(message, wParam, lParam);
    }
    case WM_CHAR:
      // The characters of Enter, Escape and Tab were handled as keys.
      if (wParam == '\r' || wParam == '\n' || wParam == 27 || wParam == '\t') return 0;
      return CEdit::WindowProc(message, wParam, lParam);
    case WM_KILLFOCUS: {
      // The edit field finishes its own focus handling before the grid hears of the loss.
      const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
      m_grid.EditorLostFocus();
      return result;
    }
    default:
      return CEdit::WindowProc(message, wParam, lParam);
  }
}
