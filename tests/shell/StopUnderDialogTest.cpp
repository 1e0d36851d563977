// A run stopped while a dialog that a push button's click script opened is
// still up: the stop is served inside the dialog's loop, and when the dialog
// closes the button's click goes on. The window's objects must still be
// there then; afterwards the view shows the empty window, and a new run
// starts. The same for the set-point curve's chooser and editor, opened
// from a click on the curve's select button: the curve goes on over its
// sample buffer once their loops return.
#include <gtest/gtest.h>

#include "WindowRunSupport.h"
#include "common/MainWindowMessages.h"
#include "controls/ControlRecords.h"
#include "curves/DrawHisPic.h"
#include "curves/HisPicRecords.h"
#include "curves/PlanCurveRecord.h"
#include "curves/PlanRecipeChooseDlg.h"
#include "curves/PlanRecipeDlg.h"
#include "shell/UserDoc.h"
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

// The set-point curve alone in the window. What each of its dialogs does
// once it is up is posted to its own loop: there a stop posted by a
// window's script is served before the dialog ends.
class StopUnderCurveDialogTest : public WindowRunFixture {
protected:
  void RunPlanWindow() {
    wndrec::Window w;
    w.id = 1;
    w.name = "Plan";
    w.objects = {planrec::PlanRecord().Bytes(CRect(10, 10, 410, 250))};
    RunWindow(centre_test::DataCentreEntry(kMotor, {DataObject("f", kMotor, 2, "0")}), w.Bytes());
    plan = dynamic_cast<CDrawPlanPic_Run*>(m_frame->GetCurrentDoc()->GetDrawObjectAt(0));
    ASSERT_NE(plan, nullptr);
    // The first passes lay the curve out and register its buffer.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->GetAnimationClock().GetBufferCount() == 1; }));
    Pump(100);
  }
  // A click on the curve's select button.
  void ClickSelect() {
    const CRect b = plan->m_layout.Buttons[11];
    ClickAt(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  }
  // Posts the stop to the frame, then the end of the dialogs, to the loop
  // of the dialog that is up.
  void PostStopThenCancel(std::initializer_list<HWND> dialogs) const {
    ::PostMessage(m_frame->GetSafeHwnd(), WMU_STOP_RUN, 0, 0);
    for (HWND d : dialogs) ::PostMessage(d, WM_COMMAND, IDCANCEL, 0);
  }
  // After the dialogs: the run stopped under them, the window stayed alive
  // until the click ended and was freed then, with its buffers.
  void ExpectStoppedAndFreed() {
    Pump(300);
    EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
    EXPECT_EQ(m_frame->GetSetAsideDocCount(), 0u);
    EXPECT_EQ(m_frame->GetAnimationClock().GetBufferCount(), 0u);
    ASSERT_NE(m_frame->GetCurrentDoc(), nullptr);
    EXPECT_TRUE(m_frame->GetCurrentDoc()->m_arrDraw.empty());
    // A new run shows the window and its curve again.
    StartRunning();
    m_frame->OpenUserWindow(1, 1);
    ASSERT_NE(m_frame->GetCurrentDoc(), nullptr);
    EXPECT_EQ(m_frame->GetCurrentDoc()->m_arrDraw.size(), 1u);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->GetAnimationClock().GetBufferCount() == 1; }));
    EXPECT_EQ(m_frame->OnStopRun(), 0);
  }

  CDrawPlanPic_Run* plan = nullptr;
};

// A stop posted while the chooser is up is served in the chooser's loop:
// the curve's update after the loop must still find its sample buffer.
TEST_F(StopUnderCurveDialogTest, AStopWhileTheChooserIsUpLeavesTheCurvesBufferAliveUntilTheClickEnds) {
  ASSERT_NO_FATAL_FAILURE(RunPlanWindow());
  int shown = 0;
  plan->SetDialogInitHook([&](CDialog& d) {
    ++shown;
    PostStopThenCancel({d.GetSafeHwnd()});
  });
  ClickSelect();
  EXPECT_EQ(shown, 1);
  ExpectStoppedAndFreed();
}

// The same with the editor that the chooser opens up over it.
TEST_F(StopUnderCurveDialogTest, AStopWhileTheEditorIsUpOverTheChooserLeavesTheCurvesBufferAlive) {
  ASSERT_NO_FATAL_FAILURE(RunPlanWindow());
  HWND chooser = nullptr;
  int editors = 0;
  plan->SetDialogInitHook([&](CDialog& d) {
    if (dynamic_cast<CPlanRecipeChooseDlg*>(&d) != nullptr) {
      chooser = d.GetSafeHwnd();
      ::PostMessage(chooser, WM_COMMAND, CPlanRecipeChooseDlg::kIdEdit, 0);
      return;
    }
    ++editors;
    PostStopThenCancel({d.GetSafeHwnd(), chooser});
  });
  ClickSelect();
  EXPECT_NE(chooser, nullptr);
  EXPECT_EQ(editors, 1);
  ExpectStoppedAndFreed();
}

// A window switch served in the chooser's loop sets the window aside with
// its curve; a stop that comes after it, still in the loop, must keep the
// curve's buffer as well.
TEST_F(StopUnderCurveDialogTest, AStopAfterAWindowSwitchUnderTheChooserLeavesTheCurvesBufferAlive) {
  ASSERT_NO_FATAL_FAILURE(RunPlanWindow());
  plan->SetDialogInitHook([&](CDialog& d) {
    ::PostMessage(m_frame->GetSafeHwnd(), WMU_OPEN_WINDOW, static_cast<WPARAM>(-1), 0);
    PostStopThenCancel({d.GetSafeHwnd()});
  });
  ClickSelect();
  ExpectStoppedAndFreed();
}

// The history curve's time and pen dialogs, opened as its buttons do (in
// the window's input): a stop served in their loops leaves the curve alive
// for what it does once they return.
TEST_F(StopUnderCurveDialogTest, AStopWhileTheHistoryCurvesDialogsAreUpLeavesTheCurveAlive) {
  hisrec_test::HisPicRec rec;
  rec.group = "Tank";
  hisrec_test::PenRec pen;
  pen.content = "level";
  rec.pens = {pen};
  rec.choices = {"level"};
  wndrec::Window w;
  w.id = 1;
  w.name = "Trend";
  w.objects = {hisrec_test::HisPicRecord(rec, CRect(10, 10, 410, 250))};
  ASSERT_NO_FATAL_FAILURE(
      RunWindow(centre_test::DataCentreEntry(kMotor, {DataObject("level", kMotor, 2, "0")}), w.Bytes()));
  auto* curve = dynamic_cast<CDrawHisPic*>(m_frame->GetCurrentDoc()->GetDrawObjectAt(0));
  ASSERT_NE(curve, nullptr);
  Pump(100);
  for (std::int32_t button : {6, 7}) {
    if (m_frame->GetRunState() != C0FrmMain::kRunning) StartRunning();
    m_frame->OpenUserWindow(1, 1);
    curve = dynamic_cast<CDrawHisPic*>(m_frame->GetCurrentDoc()->GetDrawObjectAt(0));
    ASSERT_NE(curve, nullptr);
    // The dialog's loop takes the stop first, then the stop request, which
    // answers the dialog in front No and Cancel.
    const HWND frame = m_frame->GetSafeHwnd();
    ::PostMessage(frame, WMU_STOP_RUN, 0, 0);
    ::PostMessage(frame, C0FrmMain::kMsgRequestStopRun, 0, 0);
    {
      const CDocInputScope scope(m_frame->GetCurrentDoc());
      curve->DoButtonAction(button);
      EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle) << button;
      EXPECT_EQ(m_frame->GetSetAsideDocCount(), 1u) << button;
    }
    Pump(300);
    EXPECT_EQ(m_frame->GetSetAsideDocCount(), 0u) << button;
  }
}

}  // namespace
}  // namespace frm_test
