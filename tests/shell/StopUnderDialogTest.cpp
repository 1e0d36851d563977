// A run stopped while a dialog that a push button's click script opened is
// still up: the stop is served inside the dialog's loop, and when the dialog
// closes the button's click goes on. The window's objects must still be
// there then; afterwards the view shows the empty window, and a new run
// starts.
#include <gtest/gtest.h>

#include "WindowRunSupport.h"
#include "common/MainWindowMessages.h"
#include "controls/ControlRecords.h"
#include "rtdb/CentreTestSupport.h"
#include "support/CodeWords.h"
#include "support/WindowEntryWriter.h"

namespace frm_test {
namespace {

const CRect kButton(20, 20, 120, 50);
constexpr std::int32_t kMotor = 0;
// The built-in that asks the main window for the login dialog.
constexpr std::uint32_t kLoginBuiltin = 46;

// The login dialog: while it is up, requests come in and are served by the
// dialog's own loop until `done`; then the dialog is given up.
class LoopingLoginDialog final : public IUserDialogs {
public:
  bool RunLogin(const IUserManagerSession&, CLoginChoice&) override {
    ++shown;
    if (onShow) onShow();
    CEvent never(FALSE, TRUE);
    for (int i = 0; i < 200 && !done(); ++i) WaitWithPump(never, 10);
    if (onClose) onClose();
    return false;
  }
  bool RunChangePassword(const CString&, const CUserInfo&, CString&) override { return false; }
  void RunUserManager(IUserManagerSession&) override {}

  std::function<void()> onShow;
  std::function<bool()> done;
  std::function<void()> onClose;
  int shown = 0;
};

class StopUnderDialogTest : public WindowRunFixture {
protected:
  void RunButtonWindow() {
    ctltest::ButtonRecord button;
    button.text = "Login";
    button.clickScript = Statements(Code().Call(kLoginBuiltin).StoreFloat(kMotor));
    // The latched data action runs after the click script.
    button.kinds[7] = 2;
    button.params[7] = kMotor;
    wndrec::Window w;
    w.id = 1;
    w.name = "Buttons";
    w.objects = {button.Record(kButton)};
    RunWindow(centre_test::DataCentreEntry(kMotor, {DataObject("Motor", kMotor, 2, "0")}), w.Bytes());
  }
};

TEST_F(StopUnderDialogTest, AStopWhileTheClickScriptsDialogIsUpLeavesTheButtonAliveUntilTheClickEnds) {
  RunButtonWindow();
  LoopingLoginDialog dialog;
  HWND frame = m_frame->GetSafeHwnd();
  dialog.onShow = [frame] { ::PostMessage(frame, WMU_STOP_RUN, 0, 0); };
  dialog.done = [this] { return m_frame->GetRunState() == C0FrmMain::kIdle; };
  std::size_t setAsideUnderDialog = 0;
  dialog.onClose = [&] { setAsideUnderDialog = m_frame->GetSetAsideDocCount(); };
  m_frame->SetUserDialogs(&dialog);

  ClickAt(Centre(kButton));
  Pump(300);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(setAsideUnderDialog, 1u) << "the window stays alive under its click script";
  EXPECT_EQ(m_frame->GetSetAsideDocCount(), 0u) << "and is freed once the click has ended";
  // The view shows the empty window.
  ASSERT_NE(m_frame->GetCurrentDoc(), nullptr);
  EXPECT_EQ(m_frame->GetView()->GetDocument(), m_frame->GetCurrentDoc());
  EXPECT_EQ(m_frame->GetCurrentDoc()->m_settings.nWindowId, -1);
  EXPECT_TRUE(m_frame->GetCurrentDoc()->m_arrDraw.empty());

  // A new run comes up and shows the window again.
  m_frame->SetUserDialogs(&m_dialogs);
  StartRunning();
  m_frame->OpenUserWindow(1, 1);
  ASSERT_NE(m_frame->GetCurrentDoc(), nullptr);
  EXPECT_EQ(m_frame->GetCurrentDoc()->m_settings.nWindowId, 1);
  EXPECT_EQ(m_frame->GetCurrentDoc()->m_arrDraw.size(), 1u);
  EXPECT_EQ(m_frame->OnStopRun(), 0);
}

// A window switch served by the dialog's loop waits until the click script
// that opened the dialog has ended, then is made.
TEST_F(StopUnderDialogTest, AWindowSwitchWhileTheClickScriptsDialogIsUpWaitsForTheClick) {
  RunButtonWindow();
  LoopingLoginDialog dialog;
  HWND frame = m_frame->GetSafeHwnd();
  int polls = 0;
  dialog.onShow = [frame] { ::PostMessage(frame, WMU_OPEN_WINDOW, static_cast<WPARAM>(-1), 0); };
  dialog.done = [&polls] { return ++polls > 30; };
  std::int32_t shownUnderDialog = 0;
  dialog.onClose = [&] { shownUnderDialog = m_frame->GetCurrentDoc()->m_settings.nWindowId; };
  m_frame->SetUserDialogs(&dialog);

  ClickAt(Centre(kButton));
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(shownUnderDialog, 1);
  ASSERT_TRUE(PumpUntil([this] { return m_frame->GetCurrentDoc()->m_settings.nWindowId == -1; }));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
}

}  // namespace
}  // namespace frm_test
