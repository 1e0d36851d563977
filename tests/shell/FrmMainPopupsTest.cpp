// The pop-up input dialogs on the real frame: owned by the main window and
// registered with the user-window view while they are up.
#include <gtest/gtest.h>

#include "FrmMainTestSupport.h"
#include "shell/InputDlgs.h"
#include "shell/ShellInputDialogs.h"
#include "shell/UserView.h"

namespace frm_test {
namespace {

class FrmMainPopupsTest : public FrameFixture {
protected:
  void TearDown() override {
    SetInputDlgInitHook(nullptr);
    FrameFixture::TearDown();
  }
};

TEST_F(FrmMainPopupsTest, TheKeypadIsOwnedByTheMainWindowAndInTheViewsListWhileUp) {
  CreateFrame();
  C0VwDraw* view = m_frame->GetView();
  ASSERT_NE(view, nullptr);
  CShellInputDialogs dialogs;
  dialogs.Install();
  CDialog* shown = nullptr;
  HWND owner = nullptr;
  int foundInView = -1;
  SetInputDlgInitHook([&](CDialog& d) {
    shown = &d;
    owner = ::GetWindow(d.GetSafeHwnd(), GW_OWNER);
    foundInView = view->RemovePopup(&d);
    view->AddPopup(&d);
    d.EndDialog(IDCANCEL);
  });
  const KeypadDialogResult r = dialogs.RunKeypad(view, 3, 0, 2.0f, "", 0, 0);
  EXPECT_EQ(r.nAnswer, IDCANCEL);
  EXPECT_EQ(foundInView, 0);
  EXPECT_EQ(owner, m_frame->GetSafeHwnd());
  // Gone from the list once its window went.
  EXPECT_EQ(view->RemovePopup(shown), 1);
}

}  // namespace
}  // namespace frm_test
