// C0FrmMain: the single main window of the program and the owner of every
// run-time singleton: the storage container, the host-link manager, the run
// database, the data centre, the control document with the window table and
// the run scheduler. It starts and stops a run through a small state machine
// on the UI thread:
//
//   idle (0) -> starting (2) -> running (1) -> stopping (4) -> closing down
//   (3) -> idle (0); a failed start step goes back to idle with its undo; a
//   refused exit right goes from stopping back to running.
//
// It shuts the computer down or restarts it on request, answers the skin's
// zones and the host link's run requests, and keeps the per-window state of
// the project's window table. Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "curves/RecipeDialogs.h"
#include "hostlink/LinkHost.h"
#include "hostlink/LinkManager.h"
#include "rtdb/CenterData.h"
#include "shell/AnimationClock.h"
#include "shell/CtrlDoc.h"
#include "shell/CtrlDocWindowTable.h"
#include "shell/FrmMainParts.h"
#include "shell/FrmMainStartup.h"
#include "shell/ShellRecipeCellInput.h"
#include "shell/Skin.h"
#include "shell/UserWindowSource.h"
#include "shell/WndDCCache.h"
#include "storage/RunDatabase.h"

class CDiskSetCentreStorage;
class CMenu;
class CMenuBar;
class IMenuHost;
class CFrmMainRunWiring;
class CFrmAutomation;
class CLinkManager;
class C0DocUser;
class C0VwDraw;
class CRunDatabaseOnDiskSet;
class CViewControlHost;
class CMassDataCentreFace;
class CFrmObjModel;
class CObjModelNode;
struct CObjMethodRecord;
class IFrmPowerControl;
class IUserDialogs;
class IWindowTable;
struct CHostLinkSettings;

// The window id of the cover window while it is shown, else 0: the first key
// or button press then closes it.
extern std::int32_t g_coverWindowId;
// Set while a run stops; cleared when a run starts its 1-second timer.
extern std::uint8_t g_bRunStopping;

class C0FrmMain final : public CFrmMainStartup,
                        public ILinkHost,
                        public ISkinFrame,
                        public ICtrlDocFrame,
                        public IUserWindowSource {
public:
  enum RunState : std::uint8_t { kIdle = 0, kRunning = 1, kStarting = 2, kClosingDown = 3, kStopping = 4 };

  static constexpr UINT_PTR kSecondTimerId = 3112;
  static constexpr UINT kSecondTimerMs = 1000;
  static constexpr UINT_PTR kStorageTimerId = 3113;
  // Retries a close that had to wait for the start strategy.
  static constexpr UINT_PTR kCloseRetryTimerId = 3114;
  static constexpr UINT kCloseRetryMs = 100;
  // How many retries a close waits for the dialogs in front to end before it
  // is made under them.
  static constexpr int kCloseDialogRounds = 10;
  // Looks again for a set-aside document or a window switch that waited for
  // a script of the shown window to end.
  static constexpr UINT_PTR kScriptWaitTimerId = 3115;
  static constexpr UINT kScriptWaitMs = 100;
  // Shows, once the request that asked has returned, why a start was
  // refused while a download is open (the link's poll is not held up by
  // the box; starts refused meanwhile share it).
  static constexpr UINT_PTR kStartRefusedTimerId = 3116;
  // Alarm records are stored in passes: each record is written to the
  // storage's file when its request is handled, and the storage is committed
  // to the device once a pass ends: when the screen thread reaches the end
  // posted behind the records that opened it (once kAlarmSyncMs have passed
  // since the last commit), else when the pass is kAlarmSyncMs old, at the
  // latest by kAlarmPassTimerId once the queue is idle. So the device is
  // committed at most about every 200 ms in a storm, and a lone burst right
  // after its last record.
  static constexpr UINT_PTR kAlarmPassTimerId = 3117;
  static constexpr UINT kAlarmSyncMs = 200;
  static constexpr UINT kMsgAlarmPassEnd = 0x83F2;
  // The records whose request found the queue full are written in slices
  // of at most this many: what is left follows behind what the queue holds
  // then (kMsgUnpostedAlarmRecords), so that input and the screen's own work
  // are served between two slices however long a storm lasts.
  static constexpr int kUnpostedRecordsPerSlice = 256;
  static constexpr UINT kMsgUnpostedAlarmRecords = 0x83F3;
  static constexpr const char* kStartDuringDownloadUtf8 =
      "工程正在下载，下载结束或中断后才能启动运行";
  // The 1-second work looks at the memory every 30 ticks and frees the
  // caches below this much free address space.
  static constexpr unsigned kMemoryCheckTicks = 30;
  static constexpr std::uint64_t kLowMemoryBytes = 6291456;
  // A window is cached when free memory less this exceeds its need.
  static constexpr std::int64_t kWindowReserveBytes = 8388608;
  // The open-window history holds at most this many ids.
  static constexpr std::size_t kWindowHistory = 20;
  // The download marker: present, one byte 0x4F, once a download has ended
  // (the host link writes it and owns its name).
  static constexpr const char* kDownloadMarkerEntry = CLinkManager::kDownloadMarkerEntry;
  static constexpr BYTE kDownloadMarkerByte = CLinkManager::kDownloadMarkerByte;
  static constexpr const char* kNoExitRightUtf8 = "当前用户无权退出系统!";
  // Asks the frame, from any thread, for RequestStopRun on the UI thread.
  static constexpr UINT kMsgRequestStopRun = 0x83F0;

  C0FrmMain();
  ~C0FrmMain() override;

  // --- run states
  LRESULT OnStartRun();
  // 0 when a running or starting run was stopped, -1 otherwise. fromClose
  // is set by the close of the main window.
  LRESULT OnStopRun(bool fromClose = false);
  // The skin's Run and Stop zones, the host link, the exception policy.
  void RequestStartRun() override;
  void RequestStopRun() override;
  // The host link's stop before a clear or a download begin: OnStopRun at
  // once (not posted); a start whose start strategy still runs, or a stop
  // already under way, is left alone (refused).
  RunStopBeforeChange StopRunBeforeChange() override;
  // 0 shut down, 1 restart (WMU_SHUTDOWN).
  void ShutdownOrRestart(int what);
  void SetSecurityMode();
  int GetRunState() const override { return m_nRunState; }
  bool IsSecondTimerSet() const { return m_nSecondTimer != 0; }
  unsigned GetSecondTicks() const { return m_nSecondTicks; }
  bool GetLoginAtStart() const { return m_bLoginAtStart; }
  bool GetExitNeedsRight() const { return m_bExitNeedsRight; }
  bool GetConfirmShutdown() const { return m_bConfirmShutdown; }
  // The two flags the scripts may change before a shut-down or restart.
  bool& ExitNeedsRightFlag() { return m_bExitNeedsRight; }
  bool& ConfirmShutdownFlag() { return m_bConfirmShutdown; }
  // True when the download marker is in the container as a download's end
  // wrote it.
  bool IsProjectComplete();

  // --- hot keys, caches
  // A key-down's key code, offered to the hot-key strategies (key codes 48
  // to 123 and Enter, with the Shift and Control modifiers); true when one
  // took it. The run-time menus take their hot keys first.
  bool HandleHotKey(UINT keyCode);
  // Deletes the cached user-window documents; true when one was deleted.
  // Only on the UI thread (elsewhere nothing is freed).
  bool FreeCachedWindows();

  // --- user windows (FrmMainWindows.cpp)
  // Switches the view to the window (-1: the empty window); markOpen sets
  // its table state to open.
  void OpenUserWindow(std::int32_t id, std::int32_t markOpen, LPARAM unused = 0);
  // True when free memory less 8 MiB exceeds the document's need (64-bit
  // arithmetic); otherwise frees the cache and answers false.
  bool HasMemoryForWindow(const C0DocUser& doc);
  C0DocUser* GetDocIfCurrent(std::int32_t id) const;
  C0DocUser* GetCurrentDoc() const { return m_pCurDoc.get(); }
  C0VwDraw* GetView() const { return m_pView.get(); }
  // The recipe dialogs that the recipe built-ins' requests open.
  CRecipeDialogs& GetRecipeDialogs() { return m_recipeDialogs; }
  bool IsWindowCached(std::int32_t id) const { return m_cachedDocs.count(id) != 0; }
  // Documents a stop took out of the view while one of their scripts ran.
  std::size_t GetSetAsideDocCount() const { return m_setAsideDocs.size(); }
  std::size_t GetCachedWindowCount() const { return m_cachedDocs.size(); }
  CAnimationClock& GetAnimationClock() { return m_animationClock; }
  WndDCCache& GetWndDCCache() { return m_wndDCCache; }
  // --- run-time menus
  // Builds the run's menu bar from the control document's menu tree (once a
  // run: the built flag stops later rebuilds) and grows the window by the
  // bar; false when a menu could not be made.
  bool BuildRunMenus();
  // Appends one item and its sub-items to the parent menu.
  bool AppendMenuItem(CMenuObj* item, CMenu& parent);
  // Takes the bar away and shrinks the window back (run stop).
  void RemoveRunMenus(std::int32_t unused = 0);
  // A menu command 3000 .. 5000: runs its item, only while running.
  void OnMenuCommand(UINT id);
  // Enables each command of the menu about to open that the current user
  // may use (ids not found are enabled), only while running.
  void OnUpdateMenuCommands(CMenu& menu);
  bool AreMenusBuilt() const { return m_bMenusBuilt; }
  CMenuBar* GetMenuBar() const { return m_pMenuBar.get(); }
  const std::vector<std::unique_ptr<CMenu>>& GetRunMenus() const { return m_arrRunMenus; }
  // What the menu items act on (the frame's own one unless a test sets
  // its own; null puts the own one back).
  void SetMenuHost(IMenuHost* host);
  IMenuHost& MenuHost();
  static constexpr UINT kMenuCommandFirst = 3000;
  static constexpr UINT kMenuCommandLast = 5000;

  // --- IUserWindowSource
  // Trimmed by the reader; the preloaded copy first, then disk 0.
  void ReadCachedEntry(const CString& entryName, CByteArray& out) override;

  // --- window table
  bool HasUserWindow(std::int32_t id) const;
  bool IsWindowOpen(std::int32_t id) const;
  bool GetWindowTableFlag(std::int32_t id, std::int32_t& state) const;
  void SetWindowState(std::int32_t id, std::int32_t state);
  std::int32_t FindWindowIdByName(const CString& name) const;
  void GetWindowNameAt(int n, CString& name) const;
  int GetWindowCount() const;
  CString GetWindowEntryName(std::int32_t id) const override;
  void FillWindowLists(CStringArray& names, std::vector<std::int32_t>& openFlags,
                       std::vector<std::int32_t>& ids) const;
  const std::vector<std::int32_t>& GetOpenWindows() const { return m_openWindows; }
  // Opens the named window (posted) and closes every other open one.
  void OpenWindowsByName(const CString& name);
  int ReadStorageEntry(const CString& name, CByteArray& out, int disk = -1);
  int WriteStorageEntry(const CString& name, const CByteArray& data, int disk = -1);

  // --- ICtrlDocFrame
  void SetRunTimeMenus(bool enabled) override { m_bRunTimeMenus = enabled; }
  bool ReadWindowTable(CByteStream& stream) override;

  // --- ILinkHost
  void ClearWindowDcCache() override { m_wndDCCache.Clear(); }
  CStorageDiskSet* GetStorageDiskSet() override { return GetDiskSet(); }
  void CleanProjectFolders() override;

  // --- ISkinFrame
  void PostCloseRequest() override;
  void SetZoneCursor(bool hand) override;
  void InvalidateWindow() override;

  // --- the singletons
  CCenterData& GetCenterData() { return m_centerData; }
  // The application's type roots (not owned): the script object model of
  // the runs is built over them and installed in the data centre, the
  // engine and the automation object.
  void SetTypeRoots(CObjModelNode* typeRoot, CObjModelNode* dsTypeRoot);
  CFrmObjModel* GetObjModel() const { return m_pObjModel.get(); }
  // The data centre's automation object and what it controls.
  CFrmAutomation* GetAutomation() { return m_pAutomation.get(); }
  CRunDatabase& GetRunDatabaseMember() { return m_runDatabase; }
  C0DocCtrl* GetCtrlDoc() const { return m_pCtrlDoc.get(); }
  CLinkManager* GetLinkManager() const { return m_pLinkManager.get(); }
  IFrmRunScheduler& GetScheduler() { return *m_pScheduler; }
  // The run's scripts, built-ins and scheduler (the frame's own scheduler).
  CFrmMainRunWiring& GetRunWiring() { return *m_pOwnScheduler; }
  // The application's wait for worker threads (not owned).
  void SetThreadWaiter(IFrmThreadWaiter* waiter);
  // The parts the run start and stop call (the frame's own ones).
  IFrmRunParts& GetOwnRunParts() { return *m_pOwnParts; }
  // Publishes the frame's objects through their global pointers.
  void PublishGlobals();

  // --- neighbours (set before the first run)
  // The run scheduler (not owned); null puts the frame's own one back.
  void SetScheduler(IFrmRunScheduler* scheduler);
  // Parts put in front of the frame's own ones (not owned; tests); null
  // puts the own ones back.
  void SetRunParts(IFrmRunParts* parts) { m_pParts = parts != nullptr ? parts : m_pOwnParts.get(); }
  void SetPowerControl(IFrmPowerControl* power);
  void SetUserDialogs(IUserDialogs* dialogs) { m_centerData.SetUserDialogs(dialogs); }
  // The host link's settings for the window's creation; without them the
  // frame reads "System.ini" (the command line's link choice is set there by
  // the application).
  void SetLinkSettings(const CHostLinkSettings& settings);

  // The control document's reading, for the parts (LoadCtrlDoc).
  bool LoadCtrlDoc();

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnStorageReady() override;
  void OnWindowPlaced() override;
  void OnTick() override;
  void OnClose() override;

private:
  class CWindowTableView;
  class CDragWindow;

  bool HandleRequest(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The requests served with the view's windows and objects, the device
  // storage requests and the hooks of the run-time menus
  // (FrmMainObjRequests.cpp); false for any other message.
  bool HandleViewRequest(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void OnObjectRequest(UINT message, LPARAM lParam);
  bool RunFrameWindowMethod(CObjMethodRecord& record, std::int32_t windowId);
  void OnTimer(UINT_PTR id);
  // WMU_ALARM_RECORD: the record written in the open pass (opened for it
  // when none is).
  void OnAlarmRecord(std::int32_t id, std::int32_t recordNumber);
  void OnAlarmPassEndRequest();
  void OpenAlarmRecordPass();
  // Opens a pass for a record that came, with its end queued behind it and
  // its timer.
  void OpenTimedAlarmRecordPass();
  // A pass's end, and the 1-second work, also write the alarm records whose
  // request found the queue full (a storm of more requests than the queue
  // holds, or a screen thread held in a dialog), one slice of them: the
  // 1-second work opens a pass for them when none is open, and a slice that
  // leaves some queues kMsgUnpostedAlarmRecords for the next.
  void StoreUnpostedAlarmRecords();
  void OnUnpostedAlarmRecords();
  void WriteUnpostedAlarmSlice();
  // The run stop writes every such record before the data centre closes.
  void StoreAllUnpostedAlarmRecords();
  void EndAlarmRecordPass();
  void OnSecondTick();
  // Says the group records that were lost since the last look: requests the
  // run database refused (its request slots all pending).
  void SayRefusedSaveRequests();
  void OnOpenStartWindows();
  void OnCloseOrHideWindow(std::int32_t id, std::int32_t state);
  void CloseCurrentWindow(std::int32_t id, std::int32_t state);
  void DetachCurrentDoc();
  void AttachDoc(std::unique_ptr<C0DocUser> doc);
  void ShowEmptyWindow();
  void NoteWindowOpened(std::int32_t id);
  void LoadPrintSettings();
  void ApplyRunWindowStyle();
  bool CheckExitRight();
  void UndoFailedStart();
  // Once the run is up (a box then holds up nothing of its start), one box
  // for what the data centre's load found the operator is to be told.
  void ShowStartNotices();
  // One box naming the project entries that the start found damaged and
  // went on without.
  void ShowDamagedEntryNotice();
  // The box of a start that could not make a thread of the run or have its
  // memory (the run wiring said it on standard error at once).
  void ShowRunNotStartedBox();
  // Says on standard error and in a box that the control entry of a
  // complete project could not be read, so the run was not started.
  void ReportControlEntryUnreadable();
  // Removes the window requests a failed start left in the queue.
  void DropStartWindowRequests();
  void StopRunSteps();
  // Posts the close again after a short while (once until it fires).
  void ArmCloseRetry();
  // Answers every dialog in front of the frame No and then Cancel.
  void EndDialogsInFront();
  // A close of the window (a signal, the window manager) that comes up in
  // the loop of a dialog in front of the frame is not made there: the code
  // that opened the dialog goes on over the run's objects and buffers once
  // the loop returns, and the stop would free them under it. The dialogs are
  // ended first and the close is posted again once their loops have
  // returned; true when the close waits.
  bool EndDialogsBeforeClose();
  // A start asked for while a download is open: says why on standard error
  // and, through kStartRefusedTimerId, in a message box.
  void RefuseStartDuringDownload();
  // A start that came while a stop was under way, once that stop has ended:
  // asked for again (with the checks of a new request); not made when the
  // program closes, or when the stop was refused and the run is on.
  void StartAfterStop(bool closing);
  void ShowStartRefusedBox();
  // The stop's part for a shown document with a script on the stack: it is
  // kept (objects and stack area) and the view gets a fresh empty one.
  void SetAsideCurrentDoc();
  // The run's stop: the clock's sample buffers are freed, or kept while a
  // document is set aside.
  void ReleaseCurveBuffers();
  void ArmScriptWait();
  void OnScriptWaitTimer();
  bool IsInModalState() const;
  // Installs the run's graphics services (the data centre published, the
  // engine put into the documents' run context, the control host), or takes
  // them away.
  void InstallGraphicsServices(bool install);
  // Builds the link manager and its channel and opens the channel; false
  // (after a message to the user) when the link cannot be had.
  bool CreateHostLink();

  std::unique_ptr<CDiskSetCentreStorage> m_pCentreStorage;
  std::unique_ptr<CRunDatabaseOnDiskSet> m_pRunDatabaseStorage;
  std::unique_ptr<CHostLinkSettings> m_linkSettings;
  std::unique_ptr<CLinkManager> m_pLinkManager;
  std::uint8_t m_nRunState = kIdle;
  UINT_PTR m_nSecondTimer = 0;
  unsigned m_nSecondTicks = 0;
  // The run database's refused save requests already said.
  int m_nRefusedSavesSaid = 0;
  CWindowTable m_windowTable;
  std::vector<std::int32_t> m_openWindows;
  std::int32_t m_nCoverState = 0;
  bool m_bConfirmShutdown = true;
  bool m_bLoginAtStart = false;
  bool m_bExitNeedsRight = false;
  bool m_bRunTimeMenus = false;
  bool m_bCloseRetryPending = false;
  // Set while a close waits for the login of the exit right.
  bool m_bCloseAwaitsExitRight = false;
  // A start came while the run was stopping: it is made once the stop ends.
  bool m_bStartAfterStop = false;
  // Set while a start that failed is undone: its window requests are
  // dropped.
  bool m_bUndoingStart = false;
  // The closes in a row that found a dialog in front and ended it first.
  int m_nCloseDialogRounds = 0;
  bool m_bAlarmPassOpen = false;
  std::uint32_t m_dwAlarmPassStart = 0;
  std::uint32_t m_dwLastAlarmSync = 0;
  // Declared before the data centre: the data centre detaches from it when
  // it goes.
  CRunDatabase m_runDatabase;
  CCenterData m_centerData;
  std::unique_ptr<C0DocCtrl> m_pCtrlDoc;
  std::unique_ptr<CFrmMainRunWiring> m_pOwnScheduler;
  // The automation object of the data centre and the user dialogs; made after
  // the run wiring (whose engine it uses) and gone before it.
  std::unique_ptr<CFrmAutomation> m_pAutomation;
  IFrmRunScheduler* m_pScheduler = nullptr;
  std::unique_ptr<IFrmRunParts> m_pOwnParts;
  IFrmRunParts* m_pParts = nullptr;
  std::unique_ptr<IFrmPowerControl> m_pOwnPower;
  IFrmPowerControl* m_pPower = nullptr;
  std::unique_ptr<CWindowTableView> m_pWindowTableView;
  CAnimationClock m_animationClock;
  // The curves' sample buffers of the run stopped while a document was set
  // aside; freed with the last set-aside document. Declared before the
  // documents: a curve writes its view into its buffer when it goes.
  std::vector<std::unique_ptr<CurveSampleBuffer>> m_setAsideBuffers;
  WndDCCache m_wndDCCache;
  // The shown document and the documents of windows left, by window id.
  std::unique_ptr<C0DocUser> m_pCurDoc;
  std::map<std::int32_t, std::unique_ptr<C0DocUser>> m_cachedDocs;
  // Freed once none of their scripts runs any more (script-wait timer).
  std::vector<std::unique_ptr<C0DocUser>> m_setAsideDocs;
  // A window switch asked for while the shown window's script ran.
  bool m_bOpenPending = false;
  std::int32_t m_nPendingOpenId = -1;
  std::int32_t m_nPendingOpenMark = 0;
  bool m_bScriptWaitArmed = false;
  // Declared after the documents: it goes first.
  std::unique_ptr<C0VwDraw> m_pView;
  std::vector<std::unique_ptr<CMenu>> m_arrRunMenus;
  std::unique_ptr<CMenuBar> m_pMenuBar;
  std::unique_ptr<IMenuHost> m_pOwnMenuHost;
  IMenuHost* m_pMenuHost = nullptr;
  bool m_bMenusBuilt = false;
  std::unique_ptr<CDragWindow> m_pDragWindow;
  // The controls' way to the view, installed while a run is on.
  std::unique_ptr<CViewControlHost> m_pControlHost;
  std::unique_ptr<CMassDataCentreFace> m_pMassDataCentre;
  std::unique_ptr<CFrmObjModel> m_pObjModel;
  CSkinDrag m_drag;
  CShellRecipeCellInput m_recipeCellInput;
  CRecipeDialogs m_recipeDialogs{nullptr, &m_recipeCellInput};
};

// The main frame (g_pMainFrame); null before it exists.
C0FrmMain* GetMainFrame();
void SetMainFrame(C0FrmMain* frame);
