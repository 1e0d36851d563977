// The run stop (running -> stopping -> closing down -> idle, or back to
// running when the exit right is refused), shut-down and restart, and the
// run requests of the skin, the host link and the shell services.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/ExceptionPolicy.h"
#include "common/MainWindowMessages.h"
#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "ui/Window.h"
#include "shell/FrmMain.h"
#include "shell/ViewControlHost.h"
#include "shell/FrmMainPower.h"
#include "shell/LoggedStep.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"

namespace {
constexpr const char* kShutDownQuestionUtf8 = "是否关机?";
constexpr const char* kShutDownCaptionUtf8 = "关机确认";
constexpr const char* kRestartQuestionUtf8 = "是否重新起动?";
constexpr const char* kRestartCaptionUtf8 = "重新起动确认";

// One stop step: an exception is written to the log and the next step runs.
template <class Step>
void Guarded(Step step) {
  RunLoggedStep(step);
}

// A close of the program that needs the exit right waits for the login at
// the panel; a runtime without a display has no one to answer it, and its
// signals only bring more closes that wait the same way.
void SayCloseAwaitsExitRight(bool again) {
  if (again) {
    std::fprintf(stderr,
                 "vexo_runtime: the close still waits for the exit right: the login at the panel decides; without a "
                 "display only SIGKILL ends the runtime, without the run's stop\n");
    return;
  }
  std::fprintf(stderr,
               "vexo_runtime: the close waits for the exit right: the project lets only a user with the right leave "
               "the run, and the login asking for it is open at the panel; a login with the right stops the run and "
               "the runtime closes, a refused or cancelled one keeps both on; without a display no one can answer "
               "it, and only SIGKILL ends the runtime, without the run's stop\n");
}

// A run start kept during a run stop that is dropped, and why.
void SayKeptStartNotMade(const char* why) {
  std::fprintf(stderr, "vexo_runtime: the run start asked for during the run stop is not made: %s\n", why);
}
}  // namespace

bool C0FrmMain::CheckExitRight() {
  const auto mask = static_cast<std::uint32_t>(m_pCtrlDoc ? m_pCtrlDoc->m_nExitRights : 0);
  const bool allowed = m_pParts->Login() && m_pParts->CheckRight(mask);
  if (allowed) return true;
  if (GetShellServices() != nullptr) ShowTitledMessageBox(GbkFromUtf8(kNoExitRightUtf8), MB_OK | MB_ICONSTOP, nullptr);
  return false;
}

LRESULT C0FrmMain::OnStopRun(bool fromClose) {
  switch (m_nRunState) {
    case kRunning:
      m_nRunState = kStopping;
      if (m_bExitNeedsRight && m_pCtrlDoc) {
        if (fromClose) SayCloseAwaitsExitRight(false);
        m_bCloseAwaitsExitRight = fromClose;
        const bool allowed = CheckExitRight();
        m_bCloseAwaitsExitRight = false;
        if (!allowed) {
          if (m_nRunState == kStopping) m_nRunState = kRunning;
          // A start asked for meanwhile finds the run on.
          if (m_nRunState == kRunning) m_bStartAfterStop = false;
          return -1;
        }
        // The login ran a loop of its own; another stop may have ended the run.
        if (m_nRunState != kStopping) return -1;
      }
      break;
    case kStarting:
      if (!m_pParts->IsStartStrategyDone()) {
        if (fromClose) {
          // The close is tried again shortly, not in a tight loop of posts.
          ArmCloseRetry();
        } else {
          PostMessage(WM_CLOSE);
        }
        return -1;
      }
      break;
    case kClosingDown:
      // The stop waits for the run's threads and pumps meanwhile; a close
      // that comes up then is tried again once the run is down, not lost.
      if (fromClose) ArmCloseRetry();
      return -1;
    case kStopping:
      // A close while the exit right is asked for is left to that login.
      if (fromClose && m_bCloseAwaitsExitRight) SayCloseAwaitsExitRight(true);
      return -1;
    default:
      return -1;
  }
  StopRunSteps();
  StartAfterStop(fromClose || m_bCloseRetryPending);
  return 0;
}

void C0FrmMain::StartAfterStop(bool closing) {
  if (!m_bStartAfterStop) return;
  m_bStartAfterStop = false;
  if (m_nRunState != kIdle) return;
  if (closing) {
    SayKeptStartNotMade("the program is closing");
    return;
  }
  RequestStartRun();
}

void C0FrmMain::ArmCloseRetry() {
  if (m_bCloseRetryPending) return;
  m_bCloseRetryPending = true;
  SetTimer(kCloseRetryTimerId, kCloseRetryMs);
}

void C0FrmMain::SetAsideCurrentDoc() {
  if (m_pView) m_pView->ResetForWindow();
  m_setAsideDocs.push_back(std::move(m_pCurDoc));
  auto empty = std::make_unique<C0DocUser>();
  empty->SetAutoDelete(false);
  empty->ResetDocument();
  AttachDoc(std::move(empty));
  ArmScriptWait();
}

void C0FrmMain::ReleaseCurveBuffers() {
  if (m_setAsideDocs.empty()) {
    m_animationClock.Reset();
    return;
  }
  // A set-aside document's curves go on over their buffers when the dialog
  // loop that the stop came up in returns (and write their view into them
  // when they go): the buffers leave the clock but stay until the last
  // set-aside document is freed.
  for (auto& buffer : m_animationClock.TakeBuffers()) m_setAsideBuffers.push_back(std::move(buffer));
}

void C0FrmMain::ArmScriptWait() {
  if (m_bScriptWaitArmed || GetSafeHwnd() == nullptr) return;
  m_bScriptWaitArmed = true;
  SetTimer(kScriptWaitTimerId, kScriptWaitMs);
}

void C0FrmMain::OnScriptWaitTimer() {
  m_setAsideDocs.erase(std::remove_if(m_setAsideDocs.begin(), m_setAsideDocs.end(),
                                      [](const std::unique_ptr<C0DocUser>& doc) { return !doc->IsRunningScript(); }),
                       m_setAsideDocs.end());
  if (m_setAsideDocs.empty()) m_setAsideBuffers.clear();
  if (m_bOpenPending && !(m_pCurDoc && m_pCurDoc->IsRunningScript())) {
    m_bOpenPending = false;
    OpenUserWindow(m_nPendingOpenId, m_nPendingOpenMark);
  }
  if (m_setAsideDocs.empty() && !m_bOpenPending) {
    KillTimer(kScriptWaitTimerId);
    m_bScriptWaitArmed = false;
  }
}

void C0FrmMain::StopRunSteps() {
  Guarded([this] { m_pParts->Logout(true); });
  RemoveRunMenus();
  ClearWindowDcCache();
  m_nRunState = kClosingDown;
  m_openWindows.clear();
  g_coverWindowId = 0;
  m_nCoverState = 0;
  g_bRunStopping = 1;
  if (m_nSecondTimer != 0 && GetSafeHwnd() != nullptr) KillTimer(m_nSecondTimer);
  m_nSecondTimer = 0;
  Guarded([this] { m_pParts->StopScheduler(); });
  StoreAllUnpostedAlarmRecords();
  EndAlarmRecordPass();
  Guarded([this] { m_pParts->CloseCenterData(); });
  Guarded([this] { m_pParts->CloseRunDatabase(); });
  // Nothing of the window runs on the closed run any more.
  InstallGraphicsServices(false);
  m_nRunState = kIdle;
  m_bConfirmShutdown = true;
  m_bLoginAtStart = false;
  m_bExitNeedsRight = false;
  PublishGlobals();
  // A window switch that waited for a script is not made after the run.
  m_bOpenPending = false;
  if (m_pCurDoc && m_pCurDoc->IsRunningScript()) {
    // The stop came up inside a dialog that one of the window's scripts
    // opened: that script goes on over the document's objects once the
    // dialog closes, so they are not deleted under it.
    SetAsideCurrentDoc();
  } else if (m_pCurDoc) {
    m_pCurDoc->ResetDocument();
  }
  if (m_pView) m_pView->ResetForWindow();
  GetWndScrollPositions().clear();
  FreeCachedWindows();
  ReleaseCurveBuffers();
  if (m_pView && m_pView->GetSafeHwnd() != nullptr) {
    m_pView->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    m_pView->OnInitialUpdate();
    m_pView->Invalidate(TRUE);
  }
  if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

bool C0FrmMain::IsInModalState() const { return GetSafeHwnd() != nullptr && !IsWindowEnabled(); }

void C0FrmMain::RequestStartRun() {
  if (IsDownloadPending()) {
    RefuseStartDuringDownload();
    return;
  }
  if (m_nRunState == kClosingDown) {
    // The stop waits for the run's threads and takes requests meanwhile:
    // the new run is started once the stop has ended.
    m_bStartAfterStop = true;
    return;
  }
  if (IsInModalState()) {
    // The dialog in front is asked to close; the run is not started.
    const HWND above = ::GetWindow(GetSafeHwnd(), GW_HWNDPREV);
    if (above != nullptr) ::PostMessage(above, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (m_nRunState == kIdle) {
      std::fprintf(stderr, "vexo_runtime: the run was not started: a dialog was open in front of the main window; "
                           "it was asked to close, and the next start request starts the run\n");
    }
    return;
  }
  PostMessage(WMU_START_RUN);
}

void C0FrmMain::RefuseStartDuringDownload() {
  std::fprintf(stderr, "vexo_runtime: the run was not started: a download from the host link is open; a start "
                       "runs once the download has ended, or once it is dropped because its client is gone\n");
  if (GetSafeHwnd() != nullptr) SetTimer(kStartRefusedTimerId, 1);
}

void C0FrmMain::ShowStartRefusedBox() {
  KillTimer(kStartRefusedTimerId);
  const CString text = GbkFromUtf8(kStartDuringDownloadUtf8);
  try {
    if (IShellServices* services = GetShellServices()) {
      services->MessageBoxText(text, MB_OK | MB_ICONINFORMATION, GetSafeHwnd());
    } else {
      ShowMessageBox(text, GbkFromUtf8(kApplicationTitleUtf8), MB_OK | MB_ICONINFORMATION, GetSafeHwnd());
    }
  } catch (const CException& e) {
    LogException(e);
  }
}

void C0FrmMain::EndDialogsInFront() {
  // Every dialog of the UI thread in front of the frame is answered No and
  // then Cancel, topmost first. A dialog that asks on its way out (whether
  // to save its changes) gets the same answer without a new box: the stop or
  // close that ends the dialogs never waits for someone at the panel.
  const CEndingDialogsScope ending;
  for (HWND window : GetWindowsAbove(GetSafeHwnd(), GetUiThreadId())) {
    if (::IsWindow(window)) ::SendMessage(window, WM_COMMAND, IDNO, 0);
    if (::IsWindow(window)) ::SendMessage(window, WM_COMMAND, IDCANCEL, 0);
  }
}

void C0FrmMain::RequestStopRun() {
  // A start kept during the stop would be undone by the stop requests that
  // follow it (the host link's client asks again until the run is idle): the
  // last request wins, and the dropped start is said.
  if ((m_nRunState == kStopping || m_nRunState == kClosingDown) && m_bStartAfterStop) {
    m_bStartAfterStop = false;
    SayKeptStartNotMade("a later stop request came");
  }
  if (IsInModalState()) {
    if (m_nRunState == kStopping) return;
    // The run goes on until a new request.
    EndDialogsInFront();
    return;
  }
  PostMessage(WMU_STOP_RUN);
}

bool C0FrmMain::EndDialogsBeforeClose() {
  if (!IsInModalState()) {
    m_nCloseDialogRounds = 0;
    return false;
  }
  // The exit right is being asked for: its login decides, as before.
  if (m_nRunState == kStopping) return true;
  // A dialog that ends on neither answer does not hold the close for long.
  if (m_nCloseDialogRounds >= kCloseDialogRounds) {
    m_nCloseDialogRounds = 0;
    return false;
  }
  ++m_nCloseDialogRounds;
  EndDialogsInFront();
  ArmCloseRetry();
  return true;
}

RunStopBeforeChange C0FrmMain::StopRunBeforeChange() {
  if (m_nRunState == kIdle) return RunStopBeforeChange::wasIdle;
  // A stop of a start whose start strategy still runs would close the main
  // window instead; a stop under way is not ended from here.
  if (m_nRunState == kStarting && !m_pParts->IsStartStrategyDone()) return RunStopBeforeChange::refused;
  if (m_nRunState != kRunning && m_nRunState != kStarting) return RunStopBeforeChange::refused;
  OnStopRun(false);
  return m_nRunState == kIdle ? RunStopBeforeChange::stopped : RunStopBeforeChange::refused;
}

void C0FrmMain::ShutdownOrRestart(int what) {
  if (what != 0 && what != 1) return;
  if (m_nRunState == kRunning) {
    if (m_bExitNeedsRight && m_pCtrlDoc) {
      if (!CheckExitRight()) return;
    } else if (m_bConfirmShutdown) {
      int answer = IDNO;
      try {
        ::SetForegroundWindow(GetSafeHwnd());
        answer = ShowMessageBox(GbkFromUtf8(what == 0 ? kShutDownQuestionUtf8 : kRestartQuestionUtf8),
                                GbkFromUtf8(what == 0 ? kShutDownCaptionUtf8 : kRestartCaptionUtf8),
                                MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2, GetSafeHwnd());
      } catch (const CException& e) {
        LogException(e);
      }
      if (answer != IDYES) return;
    }
  }
  if (what == 0) {
    OnStopRun(false);
    // The computer is not shut down under a run that is still going.
    if (m_nRunState != kIdle) return;
    m_pPower->ShutDown();
  } else {
    OnClose();
    if (!IsClosing()) return;
    m_pPower->Restart();
  }
}
