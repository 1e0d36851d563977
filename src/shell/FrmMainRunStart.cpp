// The run start: idle -> starting -> running, each failing step going back
// to idle with exactly its undo.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/ExceptionPolicy.h"
#include "common/MainWindowMessages.h"
#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/MessageBox.h"
#include "os/StringTable.h"
#include "ui/Window.h"
#include "graphics/GraphicsServices.h"
#include "script/RunStartFailure.h"
#include "shell/DevDoc.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/MassDataCentreFace.h"
#include "shell/ViewControlHost.h"
#include "storage/StorageManager.h"

bool C0FrmMain::LoadCtrlDoc() {
  m_pCtrlDoc = std::make_unique<C0DocCtrl>();
  CStorageDiskSet* disks = GetDiskSet();
  if (disks == nullptr) return false;
  if (!m_pCtrlDoc->ReadCtrlDocEntry(*disks, *this)) return false;
  // A damaged entry still starts the run with what could be read of it; the
  // box comes once the run is up.
  const std::string damage = m_pCtrlDoc->DamageReport(GetWindowCount());
  if (!damage.empty()) std::fprintf(stderr, "vexo_runtime: %s\n", damage.c_str());
  return true;
}

void C0FrmMain::SetSecurityMode() {
  if (!m_pCtrlDoc) return;
  switch (m_pCtrlDoc->m_nSecurityMode) {
    case 0:
      m_bLoginAtStart = false;
      m_bExitNeedsRight = true;
      break;
    case 1:
      m_bLoginAtStart = true;
      m_bExitNeedsRight = false;
      break;
    case 2:
      m_bLoginAtStart = false;
      m_bExitNeedsRight = false;
      break;
    case 3:
      m_bLoginAtStart = true;
      m_bExitNeedsRight = true;
      break;
    default:
      break;
  }
}

void C0FrmMain::ApplyRunWindowStyle() {
  ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
              SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void C0FrmMain::InstallGraphicsServices(bool install) {
  if (install) {
    // The graphic objects reach the program's data centre, this frame's,
    // while the run's engine is in their documents' run context.
    SetCenterData(&m_centerData);
    m_pOwnScheduler->SetRunOn(true);
    if (!m_pControlHost) m_pControlHost = std::make_unique<CViewControlHost>(this);
    m_pOwnScheduler->SetControlHost(m_pControlHost.get());
    // History queries take a saved group's columns from its members.
    m_pMassDataCentre = std::make_unique<CMassDataCentreFace>(m_centerData, m_pOwnScheduler->Engine());
    SetMassDataCentre(m_pMassDataCentre.get());
    return;
  }
  if (m_pMassDataCentre && GetMassDataCentre() == m_pMassDataCentre.get()) SetMassDataCentre(nullptr);
  m_pMassDataCentre.reset();
  m_pOwnScheduler->SetControlHost(nullptr);
  m_pOwnScheduler->SetRunOn(false);
}

void C0FrmMain::ShowRunNotStartedBox() {
  const std::optional<CRunStartFailure> failure = m_pOwnScheduler->TakeStartFailure();
  if (!failure) return;
  try {
    ShowTitledMessageBox(RunStartFailureBoxText(*failure), MB_OK | MB_ICONSTOP, GetSafeHwnd());
  } catch (const CException& e) {
    LogException(e);
  }
}

void C0FrmMain::ReportControlEntryUnreadable() {
  std::fprintf(stderr, "vexo_runtime: the run was not started: the project entry %s cannot be read (it is missing "
                       "or damaged); download the project again\n", C0DocCtrl::kEntryName);
  try {
    ShowTitledMessageBox(GbkFromUtf8((std::string("工程数据") + C0DocCtrl::kEntryName +
                                      "无法读出（已损坏），运行不能启动，请重新下载工程").c_str()),
                         MB_OK | MB_ICONSTOP, GetSafeHwnd());
  } catch (const CException& e) {
    LogException(e);
  }
}

void C0FrmMain::DropStartWindowRequests() {
  MSG msg;
  for (UINT request : {WMU_OPEN_WINDOW, WMU_OPEN_START_WINDOW}) {
    while (::PeekMessage(&msg, GetSafeHwnd(), request, request, PM_REMOVE)) {
    }
  }
}

void C0FrmMain::UndoFailedStart() {
  InstallGraphicsServices(false);
  m_pParts->CloseCenterData();
  m_pParts->CloseRunDatabase();
  m_nRunState = kIdle;
  Invalidate(TRUE);
}

LRESULT C0FrmMain::OnStartRun() {
  if (m_nRunState == kClosingDown || m_nRunState == kStopping) {
    // A request that waited in the queue behind a stop: made once the stop
    // has ended (or dropped when the stop is refused and the run goes on).
    m_bStartAfterStop = true;
    return 0;
  }
  if (m_nRunState != kIdle) return 0;
  // A request posted before a download began.
  if (IsDownloadPending()) {
    RefuseStartDuringDownload();
    return 0;
  }
  // A project whose download did not end (the marker is written last) is
  // not run: its entries may be those of two different projects.
  if (!IsProjectComplete()) {
    std::fprintf(stderr, "vexo_runtime: the run was not started: the container holds no complete project; "
                         "download one first\n");
    return 0;
  }
  m_nRunState = kStarting;
  m_animationClock.Reset();
  SayUnreadableStorageSettings();

  if (!m_pParts->LoadProject()) {
    m_nRunState = kIdle;
    Invalidate(TRUE);
    ReportControlEntryUnreadable();
    return 0;
  }
  if (!m_pParts->LoadCenterData()) {
    m_pParts->StopScheduler();
    UndoFailedStart();
    return 0;
  }
  ApplyRunWindowStyle();
  SetSecurityMode();
  if (m_bLoginAtStart) {
    const auto mask = static_cast<std::uint32_t>(m_pCtrlDoc ? m_pCtrlDoc->m_nExitRights : 0);
    const bool allowed = m_pParts->Login() && m_pParts->CheckRight(mask);
    // The login dialog runs a loop of its own: a stop may have ended the
    // start meanwhile.
    if (m_nRunState != kStarting) return 0;
    if (!allowed) {
      IShellServices* services = GetShellServices();
      if (services != nullptr) services->MessageBoxRes(IDS_USER_NOT_AUTHORISED, MB_OK | MB_ICONSTOP, nullptr);
      if (m_nRunState != kStarting) return 0;
      UndoFailedStart();
      return 0;
    }
  }
  g_bRunStopping = 0;
  // The graphic objects' handlers, connections and window scripts run on
  // this run's engine over its data centre.
  InstallGraphicsServices(true);
  m_nSecondTimer = SetTimer(kSecondTimerId, kSecondTimerMs);
  const bool started = m_pParts->StartScheduler();
  // The scheduler's start waits with the queue going: a stop may have run.
  if (m_nRunState != kStarting) return 0;
  if (!started) {
    // The start windows it asked for are not opened over a run that is not
    // there: not while its stop waits with the queue going, nor later.
    m_bUndoingStart = true;
    m_pParts->StopScheduler();
    // A failed start leaves no 1-second work behind.
    if (m_nSecondTimer != 0) KillTimer(m_nSecondTimer);
    m_nSecondTimer = 0;
    UndoFailedStart();
    DropStartWindowRequests();
    m_bUndoingStart = false;
    // What the start could not make is shown once it is undone: the box's
    // loop then meets an idle runtime.
    ShowRunNotStartedBox();
    return 0;
  }
  m_nRunState = kRunning;
  ShowStartNotices();
  ShowDamagedEntryNotice();
  return 0;
}

void C0FrmMain::ShowDamagedEntryNotice() {
  CString notice = m_pCtrlDoc ? m_pCtrlDoc->DamageNotice() : CString();
  const CString centre = m_centerData.DamagedEntryNotice();
  if (!notice.IsEmpty() && !centre.IsEmpty()) notice += "\n";
  notice += centre;
  if (notice.IsEmpty()) return;
  ShowTitledMessageBox(notice, MB_OK | MB_ICONWARNING, GetSafeHwnd());
}

void C0FrmMain::ShowStartNotices() {
  CString notice = m_centerData.OversizedGroupsNotice();
  const C0DocDev* devices = GetDevDoc();
  const CString failed = devices != nullptr ? devices->FailureNotice() : CString();
  if (!failed.IsEmpty()) notice += (notice.IsEmpty() ? CString() : CString("\n\n")) + failed;
  if (notice.IsEmpty()) return;
  ShowTitledMessageBox(notice, MB_OK | MB_ICONWARNING, GetSafeHwnd());
}
