/*
 * Checks that CBaseDialog, unlike the plain CDialog, leaves the keyboard focus alone when an
 * activation message arrives while no window has it.
 */
#include "shell/BaseDialog.h"

#include <gtest/gtest.h>

#include "os/MessageBox.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"

namespace {

DlgTemplate TwoEdits() {
  DlgTemplate t;
  t.style = WS_POPUP;
  t.cx = 100;
  t.cy = 40;
  t.Add(DlgItemKind::kEdit, 1000, "", WS_TABSTOP, 0, 0, 80, 12)
      .Add(DlgItemKind::kEdit, 1001, "", WS_TABSTOP, 0, 20, 80, 12);
  return t;
}

class BaseDialogTest : public dlgtest::UiFixture {};

// Where the focus is after an activation that finds it outside the dialog.
template <class Dialog>
HWND FocusAfterActivation() {
  Dialog dlg(TwoEdits());
  // The start value is not null, so the null expected for CBaseDialog can come only from the hook
  // having run.
  HWND after = reinterpret_cast<HWND>(1);
  dlg.SetInitHook([&](CDialog& d) {
    ::SetFocus(nullptr);
    ::SendMessage(d.GetSafeHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    after = ::GetFocus();
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  return after;
}

TEST_F(BaseDialogTest, ActivationDoesNotMoveTheFocus) {
  EXPECT_NE(FocusAfterActivation<CDialog>(), nullptr);  // the plain dialog takes it
  EXPECT_EQ(FocusAfterActivation<CBaseDialog>(), nullptr);
}

}  // namespace
