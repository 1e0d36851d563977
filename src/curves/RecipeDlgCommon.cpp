/*
 * Small helpers that let a dialog work on recipe texts and on its grid without running past a
 * short row or a missing focus cell, plus an adapter that answers cell input calls through the
 * widgets' pop-up input.
 */
#include "curves/RecipeDlgCommon.h"

#include "widgets/CtrlGrid.h"
#include "widgets/PopupInput.h"

namespace recipedlg {

CString Element(const CStringArray& row, int index) {
  return index >= 0 && index < row.GetSize() ? row[index] : CString();
}

void SetElement(CStringArray& row, int index, const CString& text) {
  if (index < 0) return;
  if (index >= row.GetSize()) row.SetSize(index + 1);
  row[index] = text;
}

int TextWidth(const CNewGridCtrl& grid, const CString& text) {
  return static_cast<int>(grid.GetTextExtent(text).cx * 1.3);
}

void EndFocusEdit(CNewGridCtrl& grid) {
  const CCellID focus = grid.GetFocusCell();
  if (!grid.IsValid(focus)) return;
  if (CGridCellBase* cell = grid.GetCell(focus.row, focus.col)) cell->EndEdit();
}

const NM_GRIDVIEW* BeginEditOf(const CNewGridCtrl* grid, UINT message, LPARAM lParam) {
  if (message != WM_NOTIFY || lParam == 0 || grid == nullptr) return nullptr;
  // Until sender and code match, only the common header may be read: other notifications carry
  // other structures behind it.
  const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
  return nm->hdr.hwndFrom == grid->GetSafeHwnd() && nm->hdr.code == GVN_BEGINLABELEDIT ? nm : nullptr;
}

// Judges signs and points only: "-1.5" passes, "1-5" and "1.2.3" do not, and an empty text passes.
bool IsKeypadTextAccepted(const CString& typed) {
  const char* s = typed;
  int minus = 0;
  int points = 0;
  for (int i = 0; s[i] != '\0'; ++i) {
    if (s[i] == '-') {
      if (i != 0) return false;
      ++minus;
    }
    if (s[i] == '.') ++points;
  }
  return minus <= 1 && points <= 1;
}

}  // namespace recipedlg

CWidgetRecipeCellInput::CWidgetRecipeCellInput(IPopupInput* input)
    : m_input(input != nullptr ? *input : GetBuiltInPopupInput()) {}

bool CWidgetRecipeCellInput::EditText(HWND owner, const CString& text, const CString&, CString& result) {
  return m_input.EditText(owner, text, false, result);
}

bool CWidgetRecipeCellInput::EditNumber(HWND owner, float value, const CString&, float, float, CString& typed) {
  CString start;
  // Six significant digits: 0.1f starts as 0.1, 1234567 as 1.23457e+06.
  start.Format("%g", static_cast<double>(value));
  double entered = 0.0;
  if (!m_input.EditNumber(owner, start, entered)) return false;
  typed.Format("%g", entered);
  return true;
}
