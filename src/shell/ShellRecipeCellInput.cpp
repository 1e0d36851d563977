/*
 * Edits one recipe cell by setting up the soft keyboard or the numeric keypad, running it modally
 * and copying its text out on OK. On any other end the call returns false and leaves the output
 * string untouched.
 */
#include "shell/ShellRecipeCellInput.h"

#include "os/MessageBox.h"
#include "shell/FrmMain.h"
#include "shell/InputDlgs.h"

namespace {

// The words the grid hands the pop-ups: no data object (-1) and caller
// flag 0, then the two mode words.
constexpr std::int32_t kNoData = -1;
constexpr std::int32_t kCallerFlag = 0;
constexpr std::int32_t kModeFirst = 1;
constexpr std::int32_t kModeSecond = 0;

HWND Owner(HWND owner) {
  if (owner != nullptr) return owner;
  C0FrmMain* frame = GetMainFrame();
  return frame != nullptr ? frame->GetSafeHwnd() : nullptr;
}

}  // namespace

bool CShellRecipeCellInput::EditText(HWND owner, const CString& text, const CString& title, CString& result) {
  CKeyboardDlg dlg(Owner(owner));
  dlg.Setup(nullptr, kNoData, kCallerFlag, text, title, kModeFirst, kModeSecond);
  if (dlg.DoModal() != IDOK) return false;
  result = dlg.m_strResult;
  return true;
}

bool CShellRecipeCellInput::EditNumber(HWND owner, float value, const CString& title, float limitA, float limitB,
                                       CString& typed) {
  CNumKeypadDlg dlg(Owner(owner));
  dlg.Setup(nullptr, kNoData, kCallerFlag, value, title, kModeFirst, kModeSecond, limitA, limitB);
  if (dlg.DoModal() != IDOK) return false;
  // The text goes back rather than a parsed number, so the caller sees the digits as entered,
  // without a float's rounding.
  typed = dlg.m_strText;
  return true;
}
