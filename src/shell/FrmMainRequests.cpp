// The main frame's requests that need no user-window view, its timers and
// its hot keys.
#include <cstdio>
#include <memory>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "ui/Input.h"
#include "os/SystemServices.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"
#include "script/RecipeBuiltins.h"
#include "script/RunScheduler.h"
#include "script/StgyMainThreadCall.h"
#include "script/StrategyBlocks.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/SubWnd.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "shell/UserWndManageDlg.h"
#include "storage/RunDatabaseMessages.h"
#include "tables/HisGrid.h"

namespace {

// The window manager's view of the frame: its window table and its queue.
class CFrameWindowList final : public IUserWndManageHost {
public:
  // Keeps only a reference, so the list must not outlive the frame; the window manager case builds
  // it on the stack around its dialog.
  explicit CFrameWindowList(C0FrmMain& frame) : m_frame(frame) {}
  void GetWindowList(CStringArray& names, std::vector<std::int32_t>& openFlags,
                     std::vector<std::int32_t>& ids) override {
    m_frame.FillWindowLists(names, openFlags, ids);
  }
  void PostRequest(UINT message, WPARAM wParam) override { m_frame.PostMessage(message, wParam, 0); }

private:
  C0FrmMain& m_frame;
};

}  // namespace

// True means the request is taken and result is its answer. Storage requests are tried first, then
// view requests, then the switch; result is set to 0 in between, so a case that sets nothing
// answers 0.
bool C0FrmMain::HandleRequest(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  StorageRequestState storage;
  // Both flags hold in kRunning alone: while a run is starting or stopping, storage requests see
  // neither.
  storage.running = m_nRunState == kRunning;
  storage.active = m_nRunState == kRunning;
  if (HandleStorageRequest(&m_runDatabase, GetDiskSet(), storage, message, wParam, lParam, result)) return true;

  if (HandleViewRequest(message, wParam, lParam, result)) return true;
  result = 0;
  switch (message) {
    case WMU_START_RUN:
      result = OnStartRun();
      return true;
    case WMU_STOP_RUN:
      // False marks a stop that does not come from a close: if the start strategy is still
      // running, OnStopRun posts WM_CLOSE instead of arming the close retry.
      result = OnStopRun(false);
      return true;
    case kMsgRequestStopRun:
      RequestStopRun();
      return true;
    case WMU_SHUTDOWN:
      ShutdownOrRestart(static_cast<int>(wParam));
      return true;
    case WMU_DOWNLOAD_CHANGED:
      Invalidate(TRUE);
      result = 1;
      return true;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return true;
    case WMU_OPEN_WINDOW:
      // Undoing a failed start can pump the queue; an open request met then is swallowed, not kept
      // for later.
      if (m_bUndoingStart) return true;
      OpenUserWindow(static_cast<std::int32_t>(wParam), 1, lParam);
      BuildRunMenus();
      return true;
    case WMU_REFRESH_WINDOW:
      // Only the window on display is refreshed; for another id the request is taken without
      // effect.
      if (GetDocIfCurrent(static_cast<std::int32_t>(wParam)) != nullptr && m_pView) m_pView->InitialUpdatePass();
      return true;
    case WMU_PRINT_WINDOW:
      if (GetDocIfCurrent(static_cast<std::int32_t>(wParam)) != nullptr && m_pView) {
        m_pView->PostMessage(WM_COMMAND, C0VwDraw::kCmdFilePrintDirect, 0);
      }
      return true;
    case CAnimationClock::kMsgKick:
      m_animationClock.OnKick();
      return true;
    case WMU_OPEN_START_WINDOW:
      if (!m_bUndoingStart) OnOpenStartWindows();
      return true;
    case WMU_CLOSE_WINDOW:
      OnCloseOrHideWindow(static_cast<std::int32_t>(wParam), CWindowTable::kStateClosed);
      return true;
    case WMU_HIDE_WINDOW:
      OnCloseOrHideWindow(static_cast<std::int32_t>(wParam), CWindowTable::kStateHidden);
      return true;
    case WMU_RUN_STRATEGY:
      m_pOwnScheduler->Scheduler().RunStrategyByNumber(static_cast<std::int32_t>(wParam));
      return true;
    case WMU_ALARM_CHANGED:
      // Every alarm display of the current window queues the event.
      if (C0DocUser* doc = GetCurrentDoc()) {
        doc->NotifyAlarmChange(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
      }
      m_pOwnScheduler->Scheduler().RunAlarmStrategies(static_cast<std::int32_t>(wParam),
                                                       static_cast<std::int32_t>(lParam));
      return true;
    case WMU_WATCHED_DATA_CHANGED:
      m_pOwnScheduler->Scheduler().RunEventStrategies(static_cast<std::int32_t>(wParam));
      return true;
    case WMU_STGY_PROC_CALL:
    case WMU_STGY_SERVER_CALL:
    case WMU_STGY_ADDIN_CALL:
      result = DispatchStrategyCall(message, wParam, lParam, g_StrategyBlocks, &m_pOwnScheduler->Scheduler());
      return true;
    case WMU_ALARM_RECORD:
      OnAlarmRecord(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
      return true;
    case kMsgAlarmPassEnd:
      OnAlarmPassEndRequest();
      return true;
    case kMsgUnpostedAlarmRecords:
      OnUnpostedAlarmRecords();
      return true;
    case WMU_RETAIN_ALL_VALUES:
      m_centerData.RetainAllValues();
      return true;
    case WMU_RETAIN_VALUE: {
      const auto index = static_cast<std::int32_t>(wParam);
      // The index comes from the message, so one outside 0 to count - 1 is dropped here, though
      // the request still counts as handled.
      if (index >= 0 && index < m_centerData.GetObjectCount()) m_centerData.RetainValue(index);
      return true;
    }
    case WMU_SAVE_RETAINED:
      m_centerData.SaveRetainedValues();
      return true;
    case WMU_LOGIN:
      m_centerData.Login();
      return true;
    case WMU_LOGOUT:
      m_centerData.Logout(FALSE);
      return true;
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      // Commands outside the menu range are reported as not taken, which leaves them to the
      // caller.
      if (id < kMenuCommandFirst || id > kMenuCommandLast) return false;
      OnMenuCommand(id);
      return true;
    }
    case WMU_RECIPE_DIALOG:
      // Sent by a recipe built-in, which waits for the dialogs' result.
      if (wParam != 0) {
        m_recipeDialogs.SetMainWindow(GetSafeHwnd());
        // The request object is only borrowed: its sender still reads it after the answer, so it
        // is not freed here, unlike the text of WMU_DATA_TEXT.
        result = RunRecipeDialogRequest(*reinterpret_cast<CRecipeDialogRequest*>(wParam), m_recipeDialogs);
      }
      return true;
    case WMU_WINDOW_MANAGER: {
      CFrameWindowList windows(*this);
      CUserWndManageDlg dlg(windows, GetSafeHwnd());
      dlg.DoModal();
      return true;
    }
    case WMU_USER_MANAGER:
      m_centerData.OpenUserManager();
      return true;
    case WMU_CHANGE_PASSWORD:
      m_centerData.ChangePassword();
      return true;
    case WMU_DATA_TEXT: {
      // The text belongs to the frame from the post on.
      std::unique_ptr<CString> text(reinterpret_cast<CString*>(lParam));
      if (text) m_centerData.IgnoreText(*text);
      return true;
    }
    case WMU_RELOAD_HISTORY_TABLES:
      result = ReloadHistoryTableRequest(wParam, lParam);
      return true;
    case WMU_SET_ACTIVEX:
      // Nothing in this program takes the request; its text is freed.
      delete reinterpret_cast<CString*>(wParam);
      return true;
    case WMU_KEEP_ALIVE:
    case WMU_NOTIFY_SERVER:
    case WMU_EMPTY_REQUEST:
    case WMU_SYSTEM_EXIT:
      return true;
    default:
      return false;
  }
}

// Groups alarm records into passes: the first record opens one, later records join it, and
// whichever comes first of this interval check, the timer or the posted end request closes it.
void C0FrmMain::OnAlarmRecord(std::int32_t id, std::int32_t recordNumber) {
  if (!m_bAlarmPassOpen) OpenTimedAlarmRecordPass();
  m_centerData.WriteAlarmRecord(id, recordNumber);
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
  // gives 0x200, that is 512 ms.
  if (::GetTickCount() - m_dwAlarmPassStart >= kAlarmSyncMs) EndAlarmRecordPass();
}

void C0FrmMain::OpenTimedAlarmRecordPass() {
  OpenAlarmRecordPass();
  SetTimer(kAlarmPassTimerId, kAlarmSyncMs);
  // Queued behind the records already waiting, so those are written into this pass before its end
  // is considered.
  PostMessage(kMsgAlarmPassEnd);
}

// Sets no timer and posts no end, so a caller that uses it directly must end the pass itself.
void C0FrmMain::OpenAlarmRecordPass() {
  m_centerData.BeginAlarmRecordPass();
  m_bAlarmPassOpen = true;
  m_dwAlarmPassStart = ::GetTickCount();
}

// The writing is done by EndAlarmRecordPass, one slice at most; a pass that is already open is
// ended early along with it.
void C0FrmMain::StoreUnpostedAlarmRecords() {
  if (!m_centerData.HasUnpostedAlarmRecords()) return;
  if (!m_bAlarmPassOpen) OpenAlarmRecordPass();
  EndAlarmRecordPass();
}

void C0FrmMain::OnUnpostedAlarmRecords() {
  // Several slice requests may be queued at once; the ones that come after the last record was
  // written stop here without opening an empty pass.
  if (!m_centerData.HasUnpostedAlarmRecords()) return;
  // The next slice belongs to the open pass, or opens one as a record does.
  if (!m_bAlarmPassOpen) OpenTimedAlarmRecordPass();
  WriteUnpostedAlarmSlice();
  if (::GetTickCount() - m_dwAlarmPassStart >= kAlarmSyncMs) EndAlarmRecordPass();
}

void C0FrmMain::WriteUnpostedAlarmSlice() {
  // The limit for each call lets other messages have their turn between slices.
  m_centerData.WriteUnpostedAlarmRecords(kUnpostedRecordsPerSlice);
  // A request that finds nothing left does nothing; a queue too full for it
  // leaves the rest to the next pass's end or the 1-second work.
  if (m_centerData.HasUnpostedAlarmRecords()) PostMessage(kMsgUnpostedAlarmRecords);
}

// Writes without the slice limit, because the run stop closes the data centre right afterwards and
// a slice posted for later would come too late.
void C0FrmMain::StoreAllUnpostedAlarmRecords() {
  if (!m_centerData.HasUnpostedAlarmRecords()) return;
  if (!m_bAlarmPassOpen) OpenAlarmRecordPass();
  m_centerData.WriteUnpostedAlarmRecords();
  EndAlarmRecordPass();
}

void C0FrmMain::OnAlarmPassEndRequest() {
  // The records queued behind the ones the pass was opened for are its
  // own; an end asked for within the interval is left to the timer.
  if (::GetTickCount() - m_dwLastAlarmSync >= kAlarmSyncMs) EndAlarmRecordPass();
}

void C0FrmMain::EndAlarmRecordPass() {
  // The timer, the posted request, a record and the run stop can all ask for the end; those that
  // come after the first find the pass closed and do nothing.
  if (!m_bAlarmPassOpen) return;
  // The records whose request could not be posted belong to the pass too.
  WriteUnpostedAlarmSlice();
  // Cleared only after the last slice is written, and before the data centre ends its pass, so
  // that slice still falls inside the pass.
  m_bAlarmPassOpen = false;
  if (GetSafeHwnd() != nullptr) KillTimer(kAlarmPassTimerId);
  m_centerData.EndAlarmRecordPass();
  m_dwLastAlarmSync = ::GetTickCount();
}

void C0FrmMain::OnTimer(UINT_PTR id) {
  switch (id) {
    case kSecondTimerId:
      OnSecondTick();
      break;
    case kStorageTimerId:
      PostMessage(WMU_FLUSH_STORAGE);
      break;
    case kScriptWaitTimerId:
      OnScriptWaitTimer();
      break;
    case kStartRefusedTimerId:
      // The refusal sets this timer instead of showing the box itself, so the box opens from the
      // message loop; ShowStartRefusedBox kills the timer, which makes it fire once.
      ShowStartRefusedBox();
      break;
    case kAlarmPassTimerId:
      EndAlarmRecordPass();
      break;
    case kCloseRetryTimerId:
      KillTimer(kCloseRetryTimerId);
      // Cleared before the close is posted: ArmCloseRetry does nothing while the flag is set, so a
      // close that is held up again could not arm another try.
      m_bCloseRetryPending = false;
      PostMessage(WM_CLOSE);
      break;
    default:
      m_animationClock.OnTimer(id);
      break;
  }
}

void C0FrmMain::SayRefusedSaveRequests() {
  const int refused = m_runDatabase.GetRefusedRequestCount();
  // The database's count is a running total and the member holds the part already reported: with 3
  // reported and 5 counted, the message says 2 and 5 is remembered.
  if (refused == m_nRefusedSavesSaid) return;
  std::fprintf(stderr,
               "vexo_runtime: data-group records not stored: save requests refused: %d (the run database's request "
               "slots were all waiting for the screen thread)\n",
               refused - m_nRefusedSavesSaid);
  m_nRefusedSavesSaid = refused;
}

void C0FrmMain::OnSecondTick() {
  // Comes before the stopping check, so leftover alarm records are also stored on a tick that
  // arrives during a stop.
  StoreUnpostedAlarmRecords();
  SayRefusedSaveRequests();
  if (g_bRunStopping) return;
  ++m_nSecondTicks;
  // Counted up first, so the memory check falls on every kMemoryCheckTicks-th tick and not on the
  // first one, unless that constant is 1.
  if (m_nSecondTicks % kMemoryCheckTicks != 0) return;
  MemoryStatus status;
  // The limit is held against the free address space, not the physical memory; if the status
  // cannot be read, nothing is freed.
  if (GetSystemServices().GetMemoryStatus(status) && status.availVirtual < kLowMemoryBytes) {
    FreeCachedWindows();
    m_wndDCCache.TrimForMemory(kLowMemoryBytes);
  }
}

void C0FrmMain::OnOpenStartWindows() {
  // The request was queued, so the run may have ended before it arrives; the start windows belong
  // to a starting or running run only.
  if (m_nRunState != kStarting && m_nRunState != kRunning) return;
  if (!m_pCtrlDoc) return;
  for (std::int32_t id : m_pCtrlDoc->m_arrStartupIds) {
    // Posted one by one in the order of the list, not opened here: a start that fails can still
    // take the waiting requests out of the queue with DropStartWindowRequests.
    if (HasUserWindow(id)) PostMessage(WMU_OPEN_WINDOW, static_cast<WPARAM>(id), 0);
  }
}

void C0FrmMain::OnCloseOrHideWindow(std::int32_t id, std::int32_t state) {
  // A request while a modal dialog is open is dropped.
  if (!IsWindowEnabled()) return;
  // Sub-windows of the shown window that show window id go first.
  if (m_pCurDoc) {
    // A copy is walked because DeleteObject may change the document's own array, which would upset
    // the iterators; the objects are taken from last to first.
    const CDrawObjPtrArray subs = m_pCurDoc->m_arrSubWnds;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      const CDrawSubWnd* sub = AsSubWnd(*it);
      if (sub != nullptr && sub->m_settings.nWindowId == id) m_pCurDoc->DeleteObject(*it);
    }
  }
  // Id -1 is never closed as the current window and goes on to the table update below.
  if (GetDocIfCurrent(id) != nullptr && id != -1) {
    CloseCurrentWindow(id, state);
    return;
  }
  // A window that is not shown only changes its table state (a closed one
  // also leaves the open-window list).
  SetWindowState(id, state);
  if (state == CWindowTable::kStateClosed) {
    for (auto it = m_openWindows.begin(); it != m_openWindows.end();) {
      // Erasing yields the next position, so repeated ids all go: closing 3 in 3, 5, 3 leaves 5. A
      // hidden window keeps its place in the list.
      it = *it == id ? m_openWindows.erase(it) : it + 1;
    }
  }
}

bool C0FrmMain::HandleHotKey(UINT keyCode) {
  // Lets through Enter (13) and the virtual keys from the digit 0 (48) to F12 (123); other keys
  // are reported as not used.
  if (keyCode != 13 && (keyCode < 48 || keyCode > 123)) return false;
  std::int32_t modifier = 0;
  // A negative key state means the key is held down. Alt is not looked at, so it makes no
  // difference to the code.
  if (GetKeyState(VK_SHIFT) < 0) modifier |= 1;
  if (GetKeyState(VK_CONTROL) < 0) modifier |= 2;
  if (!m_pCtrlDoc) return false;
  // Key in the low word, modifiers in the high word: Ctrl+F5 is 116 | (2 << 16) = 131188, and
  // Shift with Ctrl gives 3 in the high word.
  const std::int32_t code = static_cast<std::int32_t>(keyCode) | (modifier << 16);
  // The first menu has precedence, and only in menu mode 0: a key it takes does not reach the key
  // strategies.
  if (m_pCtrlDoc->m_nMenuMode == 0 && !m_pCtrlDoc->m_arrMenus.empty() &&
      m_pCtrlDoc->m_arrMenus[0].HandleHotKey(code, MenuHost())) {
    return true;
  }
  return m_pScheduler->RunKeyStrategies(code);
}
