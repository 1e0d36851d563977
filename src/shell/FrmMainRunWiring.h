// The run's machinery behind the main frame: the script engine with the
// run's built-in table, the stores of the scripts (timers, arrays, events,
// libraries), the data centre's run hooks and the run scheduler with its
// host. The frame owns one; its scheduler is the frame's run scheduler.
#pragma once

#include <memory>
#include <optional>

#include "graphics/RunContext.h"
#include "rtdb/CenterDataRunHooks.h"
#include "script/RunScheduler.h"
#include "script/Trigger.h"
#include "shell/FrmMainParts.h"

class C0FrmMain;
class CBuiltinTable;
class CCenterData;
class CRunBuiltins;
class CScriptEngine;
class IScriptObjectModel;
struct CFrmMainRunStores;

class IAutomationStrategies;
class IDevScriptMethodList;
class IControlHost;
class IHisGridViewLookup;
class IInputDialogs;
class IPopupInput;
class ISaveDataHost;

class CFrmMainRunWiring final : public IFrmRunScheduler,
                                public IRunSchedulerHost,
                                public ICenterDataRunHooks,
                                public IStgyRightsCheck {
public:
  explicit CFrmMainRunWiring(C0FrmMain& frame);
  ~CFrmMainRunWiring() override;
  CFrmMainRunWiring(const CFrmMainRunWiring&) = delete;
  CFrmMainRunWiring& operator=(const CFrmMainRunWiring&) = delete;

  // The application's wait for worker threads (not owned); without one a
  // thread is resumed and not waited for.
  void SetThreadWaiter(IFrmThreadWaiter* waiter) { m_pWaiter = waiter; }
  CRunScheduler& Scheduler() { return *m_pScheduler; }
  // The method list of the device-script type root, for the script devices
  // of later runs (not owned; null: none).
  void SetScriptMethodList(const IDevScriptMethodList* methods);
  const CScriptEngine& Engine() const;
  // The engine's object model (not owned; null: none, object opcodes fail).
  void SetObjectModel(IScriptObjectModel* model);
  const CBuiltinTable& Builtins() const;
  // The run's services as the user-window documents are handed them; it
  // lives as long as the wiring.
  const CRunContext& GetRunContext() const { return m_runContext; }
  // The pop-up input dialogs the documents' input connections and boxes
  // open (not owned; null: the stand-ins).
  void SetInputDialogs(IInputDialogs* dialogs) { m_runContext.pInputDialogs = dialogs; }
  // The pop-up keyboard and keypad of the documents' stand-in dialogs and
  // of their objects' own dialogs (not owned; null: the widgets' built-in
  // ones).
  void SetPopupInput(IPopupInput* input) { m_runContext.pPopupInput = input; }
  // Puts the engine into the context at the run's start and takes it out at
  // its stop: the documents' objects see a run exactly in between.
  void SetRunOn(bool on) { m_runContext.pEngine = on ? &Engine() : nullptr; }
  // The control host the documents' controls reach the view and the frame
  // through (not owned; null: none).
  void SetControlHost(IControlHost* host);
  // The faces the documents' history tables and stored-data browsers reach
  // the shell through (not owned; they outlive the wiring; null: none).
  void SetHisGridViews(IHisGridViewLookup* views);
  void SetSaveDataHost(ISaveDataHost* host);
  // The strategies the documents' combo boxes run by name (not owned; null:
  // none).
  void SetStrategies(IAutomationStrategies* strategies) { m_runContext.pStrategies = strategies; }

  // IFrmRunScheduler
  bool StartRun() override;
  void StopRun() override;
  // What the last start could not make, once (none when it made all).
  std::optional<CRunStartFailure> TakeStartFailure();
  bool IsStartStrategyDone() override;
  bool RunKeyStrategies(std::int32_t code) override;

  // IRunSchedulerHost
  std::unique_ptr<IRunControlDoc> LoadControlDocument() override;
  std::unique_ptr<IRunDeviceDoc> CreateDeviceDocument() override;
  std::unique_ptr<IPlanRunManager> CreatePlanRunManager() override;
  void ReadStorageEntry(const char* name, CByteArray& out) override;
  bool HasUserWindow(std::int32_t window) override;
  std::int32_t GetShownStartWindow() override;
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SetMainWindowTimer(UINT_PTR id, UINT elapseMs, TIMERPROC callback) override;
  void KillMainWindowTimer(UINT_PTR id) override;
  void StartAnimationClock(const IRunControlDoc& doc) override;
  void StopAnimationClock() override;
  void KickAnimationClock() override;
  void SignalThreadDone(CWinThread* thread) override;
  void RunThreadAndWait(CWinThread* thread, int timeoutMs) override;
  void ReportThreadNotEnded(const char* what) override;
  // Says it on standard error and keeps it for the frame's box.
  void ReportRunNotStarted(const CRunStartFailure& failure) override;
  PeriodicCallFunction GetDelayedAssignmentCall() override;
  void SetDataCentreStopEvent() override;
  void ResetScriptEvents() override;
  void OnSecondTick() override;
  CStrategyContext GetStrategyContext() override;
  IStgyRightsCheck* GetRightsCheck() override { return this; }

  // ICenterDataRunHooks
  void ClearScriptExitFlag() override;
  void AddAutoTask(std::int32_t dataId, std::int32_t periodSeconds) override;
  void GetPreloadWindowNames(CStringArray& names) override;
  void ResetScriptTimers() override;
  void ClearLibraryTable() override;
  void FreeLibraries() override;
  void SaveScriptTimers() override;
  void CloseRecipes() override;

  // IStgyRightsCheck
  bool CheckRight(std::uint32_t mask) override;

private:
  C0FrmMain& m_frame;
  CCenterData& m_centre;
  IFrmThreadWaiter* m_pWaiter = nullptr;
  std::unique_ptr<CFrmMainRunStores> m_pStores;
  CRunContext m_runContext;
  std::optional<CRunStartFailure> m_startFailure;
  // Made last and destroyed first: its destructor still calls the host.
  std::unique_ptr<CRunScheduler> m_pScheduler;
};
