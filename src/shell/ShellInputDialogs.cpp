/*
 * Runs the choice dialog, the keypad and the soft keyboard modally and copies their outcome into a
 * result once they close. The Run calls pass on an owner view and a data id and set the pop-up
 * registry; the Edit calls serve plain fields with neither and answer with a bool. Install makes
 * this object the pop-up input, and the destructor undoes that.
 */
#include "shell/ShellInputDialogs.h"

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "shell/FrmMain.h"
#include "shell/InputDlgs.h"

namespace {

// The dialogs are owned by the main window, as the framework's default
// parent: it stays disabled while one is up.
HWND OwnerOr(HWND owner) {
  if (owner != nullptr) return owner;
  C0FrmMain* frame = GetMainFrame();
  return frame != nullptr ? frame->GetSafeHwnd() : nullptr;
}

}  // namespace

CShellInputDialogs::~CShellInputDialogs() {
  if (!m_installed) return;
  // Another object may have been installed since; its installation must survive, so the pop-up
  // input is reset only while it is still this one.
  if (&GetPopupInput() == this) SetPopupInput(nullptr);
}

void CShellInputDialogs::Install() {
  SetPopupInput(this);
  m_installed = true;
}

ChoiceDialogResult CShellInputDialogs::RunChoice(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag,
                                                 const CString& title, const CString& first,
                                                 const CString& second) {
  CChoiceDlg dlg(OwnerOr(nullptr));
  dlg.SetPopupRegistry(m_pPopupRegistry);
  dlg.Setup(pOwner, nDataId, nFlag, title, first, second, 0, 0);
  dlg.DoModal();
  ChoiceDialogResult r;
  // Copied whatever DoModal returned, unlike the keypad and keyboard calls, which hand their value
  // over on IDOK alone.
  r.nDataId = dlg.m_nDataId;
  r.nCallerFlag = dlg.m_nCallerFlag;
  r.nChoice = dlg.m_nChoice;
  r.bClosedByButton = dlg.m_bClosedByButton;
  return r;
}

KeypadDialogResult CShellInputDialogs::RunKeypad(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag,
                                                 float value, const CString& title, float limitA, float limitB) {
  CNumKeypadDlg dlg(OwnerOr(nullptr));
  dlg.SetPopupRegistry(m_pPopupRegistry);
  dlg.Setup(pOwner, nDataId, nFlag, value, title, 0, 0, limitA, limitB);
  KeypadDialogResult r;
  // Every end other than IDOK, a dialog that failed to open included, is folded into IDCANCEL, so
  // callers have two answers to handle.
  r.nAnswer = dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
  r.nDataId = dlg.m_nDataId;
  r.nCallerFlag = dlg.m_nCallerFlag;
  if (r.nAnswer == IDOK) r.fValue = dlg.m_model.m_fValue;
  return r;
}

KeyboardDialogResult CShellInputDialogs::RunKeyboard(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag,
                                                     const CString& text, const CString& title) {
  CKeyboardDlg dlg(OwnerOr(nullptr));
  dlg.SetPopupRegistry(m_pPopupRegistry);
  dlg.Setup(pOwner, nDataId, nFlag, text, title, 0, 0);
  KeyboardDialogResult r;
  r.nAnswer = dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
  r.nDataId = dlg.m_nDataId;
  r.nCallerFlag = dlg.m_nCallerFlag;
  if (r.nAnswer == IDOK) r.strResult = dlg.m_strResult;
  return r;
}

bool CShellInputDialogs::EditText(HWND owner, const CString& text, bool masked, CString& result) {
  CKeyboardDlg dlg(OwnerOr(owner), masked);
  dlg.Setup(nullptr, 0, 0, text, GbkFromUtf8("请输入:"), 0, 0);
  // Cancelling returns before the assignment, so the caller's text stays as it was.
  if (dlg.DoModal() != IDOK) return false;
  result = dlg.m_strResult;
  return true;
}

bool CShellInputDialogs::EditNumber(HWND owner, const CString& text, double& value) {
  CNumKeypadDlg dlg(OwnerOr(owner));
  // SetupText starts the keypad from the field's text and takes no title, so the title is set
  // separately before the dialog runs.
  dlg.SetupText(text);
  dlg.m_strTitle = GbkFromUtf8("请输入:");
  if (dlg.DoModal() != IDOK) return false;
  // A dialog field keeps every digit typed: the unrounded conversion.
  value = dlg.m_model.m_dValue;
  return true;
}
