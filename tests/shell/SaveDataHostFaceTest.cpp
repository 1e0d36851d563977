// The shell's face for stored-data browsers: the window an object lies in,
// the print request sent to the main window and the time-range dialog run
// over the main window.
#include <gtest/gtest.h>

#include "common/MainWindowMessages.h"
#include "FrmMainTestSupport.h"
#include "graphics/DrawObj.h"
#include "os/Messages.h"
#include "shell/SaveDataHostFace.h"
#include "shell/UserDoc.h"
#include "tables/SaveDataTimeRangeDlg.h"
#include "widgets/CtrlCommon.h"
#include "ui/Window.h"

namespace {

class RecordingMain final : public CWnd {
public:
  // The number of the window to print travels in wParam. Every message, the noted one too, still
  // goes on to CWnd, so the window can be created and destroyed as usual.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_PRINT_WINDOW) printed.push_back(static_cast<std::int32_t>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<std::int32_t> printed;
};

TEST(SaveDataHostFaceTest, AnObjectsWindowIsTheIdOfTheUserWindowHoldingIt) {
  CSaveDataHostFace face;
  C0DocUser doc;
  doc.m_settings.nWindowId = 7;
  CDrawObj inWindow;
  // Only this object gets a document, so its answer is the document's nWindowId, 7; the loose one
  // has none and gives -1.
  inWindow.m_pDocument = &doc;
  CDrawObj loose;
  EXPECT_EQ(7, face.WindowNumberOf(inWindow));
  EXPECT_EQ(-1, face.WindowNumberOf(loose));
}

TEST(SaveDataHostFaceTest, ThePrintRequestIsSentToTheMainWindowAndNothingHappensWithoutOne) {
  InitUiThread();
  CSaveDataHostFace face;
  const HWND previous = GetMainWindowTarget();
  SetMainWindowTarget(nullptr);
  // With no target set, this call only has to return quietly.
  face.SendPrintWindow(3);
  RecordingMain main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, CString(), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  SetMainWindowTarget(main.GetSafeHwnd());
  face.SendPrintWindow(4);
  // The test runs no message loop before this check, so the request must have reached WindowProc
  // by the time SendPrintWindow returns.
  EXPECT_EQ(main.printed, (std::vector<std::int32_t>{4}));
  // Put back before the window is destroyed, so that the target never names a dead window.
  SetMainWindowTarget(previous);
  main.DestroyWindow();
}

SaveDataRangeChoice SampleChoice() {
  SaveDataRangeChoice c;
  c.flags = {1, 1, 1, 0, 0, 0, 1};
  c.period = 2;
  c.choice = 1;
  c.minutes = 30;
  c.divisionHour = 8;
  c.moment = {2021, 6, 16, 12, 0, 0};
  return c;
}

TEST(SaveDataHostFaceTest, TheRangeDialogShowsTheChoiceAndOnlyOkTakesTheEditedFieldsBack) {
  InitUiThread();
  GetHeadlessMessageBoxes().Reset();
  using D = SaveDataTimeRangeDlg;
  CSaveDataHostFace face;
  std::vector<CString> shown;
  // Runs while the dialog is open: it notes the texts first, since the edits overwrite them, and
  // clicks the closing button last. Both runs make the same edits, so only the button can account
  // for different results.
  auto edit = [&](CDialog& d, int button) {
    shown = {d.GetDlgItemText(D::kIdMinutes), d.GetDlgItemText(D::kIdDivisionHour), d.GetDlgItemText(D::kIdYear)};
    ::SendMessage(d.GetDlgItemHwnd(D::kIdPeriodChoice), BM_CLICK, 0, 0);
    ::SetWindowText(d.GetDlgItemHwnd(D::kIdMinutes), "15");
    ::SendMessage(d.GetDlgItemHwnd(D::kIdShowMillisecond), BM_SETCHECK, 0, 0);
    ::SendMessage(d.GetDlgItemHwnd(button), BM_CLICK, 0, 0);
  };
  SaveDataRangeChoice choice = SampleChoice();
  // The cancelled run comes first and must leave the choice alone, because the OK run starts from
  // the same object.
  face.SetRangeDialogInitHook([&](CDialog& d) { edit(d, IDCANCEL); });
  EXPECT_FALSE(face.RunRangeDialog(choice));
  EXPECT_EQ(shown, (std::vector<CString>{"30", "8", "2021"}));
  EXPECT_EQ(choice.choice, 1);
  EXPECT_EQ(choice.minutes, 30);
  EXPECT_EQ(choice.flags[6], 1);

  face.SetRangeDialogInitHook([&](CDialog& d) { edit(d, IDOK); });
  EXPECT_TRUE(face.RunRangeDialog(choice));
  EXPECT_EQ(choice.choice, 2);
  EXPECT_EQ(choice.minutes, 15);
  // Clearing the millisecond box turns only the last flag from 1 to 0.
  EXPECT_EQ(choice.flags, (std::array<std::int32_t, 7>{1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(choice.period, 2);
  EXPECT_EQ(choice.divisionHour, 8);
  EXPECT_EQ(choice.moment, (std::array<std::int32_t, 6>{2021, 6, 16, 12, 0, 0}));
}

class SaveDataHostFaceFrameTest : public frm_test::FrameFixture {};

TEST_F(SaveDataHostFaceFrameTest, TheRangeDialogIsModalOverTheMainWindow) {
  CreateFrame();
  CSaveDataHostFace face;
  HWND owner = nullptr;
  // Starts as true, so the check below fails if the filter never sees the WM_COMMAND.
  bool frameEnabled = true;
  face.SetRangeDialogInitHook([&](CDialog& d) {
    owner = ::GetWindow(d.GetSafeHwnd(), GW_OWNER);
    // The owner is disabled by the modal loop, which runs after this hook:
    // look once the loop takes a message.
    ::PostMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  struct Probe final : CMessageFilter {
    HWND frame = nullptr;
    bool* enabled = nullptr;
    // Taken when the probe is built, before it is installed, so it holds the earlier filter, to
    // which messages are passed on and which is restored later.
    CMessageFilter* previous = GetThreadMessageFilter();
    BOOL PreTranslateMessage(MSG* msg) override {
      if (msg->message == WM_COMMAND) *enabled = ::IsWindowEnabled(frame) != 0;
      return previous != nullptr ? previous->PreTranslateMessage(msg) : FALSE;
    }
  } probe;
  probe.frame = m_frame->GetSafeHwnd();
  probe.enabled = &frameEnabled;
  SetThreadMessageFilter(&probe);
  SaveDataRangeChoice choice = SampleChoice();
  EXPECT_FALSE(face.RunRangeDialog(choice));
  // The probe is a local object and must not stay installed after the test returns.
  SetThreadMessageFilter(probe.previous);
  EXPECT_EQ(owner, m_frame->GetSafeHwnd());
  EXPECT_FALSE(frameEnabled);
  // The main window has to be usable again once the dialog has closed.
  EXPECT_TRUE(::IsWindowEnabled(m_frame->GetSafeHwnd()));
}

}  // namespace
