// CRunScheduler: starts and stops everything that runs on its own during a
// run (the set-point run manager, the periodic calls, the devices, the
// strategy threads, the two once-a-second threads and the main frame's run
// timers), and is the strategy pool through which every strategy run goes.
//
// It lives for the life of the program inside the main frame, is reached
// through g_pRunScheduler, and talks to the frame, the devices and the
// set-point run manager only through the small interfaces below, which the
// shell implements (tests install fakes).
//
// Ending threads: no thread is ever killed. A thread that must end is asked
// to (its stop request and stop event; strategy threads also see the script
// exit flag at every word of the engine and in every wait), then waited for
// with a time-out while the calling UI thread keeps its messages going. A
// thread that has not ended by then is reported through the host, detached
// with no lock held, and kept until it ends; the strategy blocks and triggers
// it may still read are kept with it. The next StartRun waits for such
// threads first and fails when they still have not ended.
//
// Starting threads: every thread of a run is made through the starter the
// scheduler was given (the platform's by default). A start that cannot make
// one of them, or cannot have the memory for one, fails whole: the host is
// told what could not be made, and the caller's StopRun stops the rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/Messages.h"
#include "os/Sync.h"
#include "os/SystemThread.h"
#include "os/WinTypes.h"
#include "script/RunStartFailure.h"
#include "script/StgyFuncFlow.h"
#include "script/StrategyContext.h"
#include "script/ThreadHost.h"
#include "script/TriggerLists.h"

class CByteArray;
class CStrategyBlock;
class CString;
class CThreadAutoTask;
class CThreadAutoTaskOnSecond;
class CThreadStrategy;
class CThreadTimer;
class CTriggerObj;
class CWinThread;
class IStgyRightsCheck;

// The device stop flag: set at run stop before the strategy pool stops, read
// by the collection threads (collection requests are ignored while it is set);
// cleared at run start before the devices start. Defined with the
// collection thread.
extern std::atomic<std::uint8_t> g_bStopDevices;

// Main-window timers the scheduler sets.
constexpr UINT_PTR kStartWindowTimerId = 14342;
constexpr UINT_PTR kStorageFlushTimerId = 3113;
// Thread message of a strategy thread: a new cyclic period (lParam ms).
constexpr UINT WMU_STGY_SET_PERIOD = 0x8046;

// A function run on a periodic-call thread.
using PeriodicCallFunction = void (*)();

// The project's main-control document as the run needs it. Owned by the
// scheduler from the run start to the run stop.
class IRunControlDoc {
public:
  virtual ~IRunControlDoc() = default;
  // The start window's number and its display time in seconds (negative: no
  // start window).
  virtual std::int32_t GetStartWindow() const = 0;
  virtual std::int32_t GetStartWindowTime() const = 0;
  // The refresh period and the three blink periods (which 0, 1, 2), in ms.
  virtual std::int32_t GetRefreshPeriod() const = 0;
  virtual void SetRefreshPeriod(std::int32_t ms) = 0;
  virtual std::int32_t GetBlinkPeriod(int which) const = 0;
  virtual void SetBlinkPeriod(int which, std::int32_t ms) = 0;
};

// The device-window document of a run: made by the scheduler's start through
// the host, deleted at the run stop.
class IRunDeviceDoc {
public:
  virtual ~IRunDeviceDoc() = default;
  // Reads the devices ("DevInfo.bin" in the program directory, else the
  // entry "VEXO_DEV"); false when neither could be read.
  virtual bool LoadDevices() = 0;
  virtual int GetTopDeviceCount() const = 0;
  // Makes the collection thread of top-level device `index`, created
  // suspended at the highest priority through host.GetThreadStarter(); none
  // when it cannot be made (the run start then fails). Its
  // initialisation ends with host.SignalThreadDone(thread) (also when it
  // fails) and then suspends itself until the scheduler resumes it. The
  // device side owns the thread and ends it in StopDevices.
  virtual CWinThread* CreateCollectThread(int index, IRunThreadHost& host) = 0;
  // WM_CLOSE to every collection thread, and waits for them. The thread
  // objects handed out stay valid until then.
  virtual void StopDevices() = 0;
};

class CRunScheduler;

// The set-point run manager of a run.
class IPlanRunManager {
public:
  virtual ~IPlanRunManager() = default;
  // Reads the set-point run log and starts its own 100 ms periodic call at
  // normal priority through scheduler.StartPeriodicCall; 1.
  virtual std::int32_t Start(CRunScheduler& scheduler) = 0;
  // Deletes every running entry and empties the registry.
  virtual void Stop() = 0;
  // One pass of the periodic call that Start began.
  virtual void Tick() {}
};

// What the scheduler needs of the main frame, the application and the data
// centre. Every call comes from the UI thread unless its line says otherwise.
class IRunSchedulerHost {
public:
  virtual ~IRunSchedulerHost() = default;

  // Documents and managers of a run (ownership passes to the scheduler).
  // The control document is none when the project has none.
  virtual std::unique_ptr<IRunControlDoc> LoadControlDocument() = 0;
  virtual std::unique_ptr<IRunDeviceDoc> CreateDeviceDocument() = 0;
  virtual std::unique_ptr<IPlanRunManager> CreatePlanRunManager() = 0;
  // Reads a storage entry; the array stays empty when there is none.
  virtual void ReadStorageEntry(const char* name, CByteArray& out) = 0;
  // True when the project's window table holds the window.
  virtual bool HasUserWindow(std::int32_t window) = 0;
  // g_nStartWindow: the start window's number while it is shown, else 0.
  virtual std::int32_t GetShownStartWindow() = 0;

  // The main window (any thread may post).
  virtual void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void SetMainWindowTimer(UINT_PTR id, UINT elapseMs, TIMERPROC callback) = 0;
  virtual void KillMainWindowTimer(UINT_PTR id) = 0;
  // The animation clock with the control document's four periods; Kick asks
  // for an immediate pass (called from a cyclic strategy thread).
  virtual void StartAnimationClock(const IRunControlDoc& doc) = 0;
  virtual void StopAnimationClock() = 0;
  virtual void KickAnimationClock() = 0;

  // The application: a worker thread is done (any thread).
  virtual void SignalThreadDone(CWinThread* thread) = 0;
  // CRuntimeApp::RunThreadAndWait: resumes the thread and waits, keeping the
  // UI thread's messages going, until it signals its end, the time-out
  // passes (negative: none) or the program is closing. Used for the start and
  // exit strategies.
  virtual void RunThreadAndWait(CWinThread* thread, int timeoutMs) = 0;
  // A thread did not end within its time-out when asked to stop; `what`
  // names it. It is detached and kept until it ends.
  virtual void ReportThreadNotEnded(const char* what) = 0;
  // The start could not make a thread of the run, or have the memory for
  // it; StartRun returns 0 right after.
  virtual void ReportRunNotStarted(const CRunStartFailure& failure) = 0;

  // The data centre.
  // The delayed-assignment call, run every 1000 ms on a periodic-call thread.
  virtual PeriodicCallFunction GetDelayedAssignmentCall() = 0;
  // Sets the data centre's stop event (scripts waiting in a wait-until return).
  virtual void SetDataCentreStopEvent() = 0;
  // Resets every script event that is marked in use and clears its mark.
  virtual void ResetScriptEvents() = 0;
  // On the primary once-a-second thread: the login-time check and the
  // once-a-second tick of the script timers, with the current time.
  virtual void OnSecondTick() = 0;
  // What strategies run against (engine, data access, devices); read at
  // every run start. Its blocks are none: the run's g_StrategyBlocks.
  virtual CStrategyContext GetStrategyContext() = 0;
  // The current user's rights, for key triggers; none: only mask 0 is held.
  virtual IStgyRightsCheck* GetRightsCheck() = 0;
};

class CRunScheduler final : public IRunThreadHost, public IStrategyThreadHost, public IStgyServerNotify {
public:
  // Time-outs of the run stop (ms). Threads asked to stop end within a few
  // milliseconds; these bound the wait for one that does not.
  struct StopTimeouts {
    DWORD deviceTimerMs = 10000;  // the device timer thread
    DWORD threadMs = 5000;        // every other group of threads the scheduler ends
    DWORD exitStrategyMs = 30000; // each exit strategy; a longer one is ended with the pool
    DWORD busyGraceMs = 10;       // the pool's busy threads see the exit flag first
  };

  // Threads are made through the starter (not owned; it outlives the
  // scheduler).
  explicit CRunScheduler(IRunSchedulerHost& host, IThreadStarter& starter = GetPlatformThreadStarter());
  // Stops a run that is still going and waits for detached threads.
  ~CRunScheduler() override;
  CRunScheduler(const CRunScheduler&) = delete;
  CRunScheduler& operator=(const CRunScheduler&) = delete;

  // The run start and stop (UI thread). StartRun: 1 started, 0 failed (the
  // caller then runs StopRun, which copes with any part of a start); a
  // thread it could not make, or memory it could not have, is reported to
  // the host first and ends the start at that step. Their
  // waits keep the UI thread's messages going; a start or stop asked for by
  // a message handled inside one of those waits does nothing.
  int StartRun();
  void StopRun();

  // The strategy pool (any thread).
  void RunStrategy(int index, CTriggerObj* trigger, BYTE force);
  void RunStrategyByNumber(std::int32_t number);
  // 1 when no block has the name, else 0.
  std::int32_t RunStrategyByName(const CString& name);
  int FindStrategyByNumber(std::int32_t number) const;
  bool FindStrategyIndex(std::int32_t number, int& index) const;
  void EnableStrategy(std::int32_t number, std::int32_t flag);
  // 1 done, 0 refused.
  int SetStrategyPeriod(std::int32_t number, std::int32_t periodMs);
  void StopStrategy(std::int32_t number);

  // Trigger scans.
  int RunKeyStrategies(std::int32_t keyCode);
  void RunAlarmStrategies(std::int32_t serial, std::int32_t dataId);
  void RunEventStrategies(std::int32_t dataId);
  void MarkWatchedData();
  // False while StartRun is still going; then true when there is no start
  // strategy or no pool thread runs the first one.
  bool IsStartStrategyDone();

  // Starts a CThreadAutoTask calling the function every period; false when
  // its thread could not be made (during a run start, that start then
  // fails).
  bool StartPeriodicCall(PeriodicCallFunction function, DWORD periodMs, int priority);
  // The set-point run manager of the current run; none between runs. Set
  // before the periodic calls start and cleared after they have ended.
  IPlanRunManager* GetPlanRunManager() const;
  // The set-point run manager's periodic call: ticks the manager of the
  // program's scheduler (g_pRunScheduler), when there is one.
  static void TickPlanRunManager();

  // Posts the keep-alive request to the main window (its periodic call).
  void PostKeepAlive();

  // The start window's display timer (UI thread).
  void OnStartWindowTimer();
  static void StartWindowTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  // "DataStorageFrshIntr" of section "MassStorage" of "VexoE.ini" in the
  // program directory; 5 when absent.
  static std::int32_t ReadStorageFlushInterval();

  // Stubs kept for the main frame and the server function.
  std::int32_t NotifyServer(std::int32_t argument) override;
  void NotifyStub() {}

  // IRunThreadHost (worker threads).
  void SignalThreadDone(CWinThread* thread) override;
  void AddPeriodicCall(CWinThread* thread) override;
  void InitTimedTriggers() override;
  void RunTimedStrategies() override;
  std::uint32_t SaveData(std::int32_t dataId) override;
  std::uint32_t SaveDataAtTime(std::int32_t dataId, std::int64_t seconds, std::int32_t milliseconds) override;
  // The scheduler's starter, keeping the error of a start that failed.
  IThreadStarter& GetThreadStarter() override;
  // IStrategyThreadHost (strategy threads).
  void RegisterThread(CThreadStrategy* thread) override;
  void UnregisterThread(CThreadStrategy* thread) override;
  const CStrategyContext& GetStrategyContext() override { return m_context; }
  void KickAnimationClock() override;

  // State, for the main frame and tests.
  CTriggerLists& GetTriggerLists() { return m_triggers; }
  bool IsRunning() const { return m_running; }
  int GetPoolSize() const;
  int GetBusyPoolThreadCount() const;
  int GetPeriodicCallCount() const;
  // Threads that did not end when asked and are still running.
  int GetDetachedThreadCount();
  // Waits (pumping, bounded by the thread time-out) until every such thread
  // has ended; false when one still runs. The start calls it first; the
  // frame calls it before the data-centre load, which rewrites records those
  // threads may still read.
  bool WaitForDetachedThreads();
  void SetStopTimeouts(const StopTimeouts& timeouts) { m_timeouts = timeouts; }

private:
  struct Impl;

  // Start steps; those that make threads answer false when one could not
  // be made (its failure noted).
  int StartSteps();
  void LoadStrategies();
  bool ShowStartWindow();
  void NormaliseBlinkPeriods();
  bool StartDevices();
  bool RunStartStrategies();
  bool StartCyclicThreads();
  bool StartInterruptThreads();
  bool StartOnceASecondThreads();
  void SetStorageFlushTimer();
  bool StartPeriodicCall(PeriodicCallFunction function, DWORD periodMs, int priority, RunPart part);
  // Makes a thread of the run through the starter, suspended; false (the
  // failure noted as `part`) when it could not be made.
  bool CreateRunThread(CWinThread& thread, RunPart part, std::int32_t index);
  // Keeps the first failure of a start; false.
  bool NoteStartFailure(RunPart part, std::int32_t index, int error);
  // Stop steps.
  void StopPeriodicCalls();
  void StopDeviceTimer();
  void StopInterruptThreads();
  void StopCyclicThreads();
  void RunExitStrategies();
  void StopStrategyPool();
  void StopOnceASecondThreads();
  void DeleteStrategies();
  // Run-once threads of the start and exit strategies; false when the
  // thread could not be made.
  bool RunStrategyAndWait(const CTriggerObj& trigger, int timeoutMs);
  // Takes the first owned strategy thread in cyclic (or interrupt) mode out
  // of the owned list; none when there is none.
  std::unique_ptr<CThreadStrategy> TakeThreadInMode(bool cyclic);
  // Waits (pumping) until the thread has ended or the deadline passed.
  bool WaitForThreadEnd(CWinThread& thread, DWORD timeoutMs);
  // Waits for an ended thread and deletes it; one that does not end in time
  // is reported, asked once more to stop and kept until it ends.
  void FinishThread(std::unique_ptr<CWinThread> thread, DWORD timeoutMs, const char* what);
  bool WaitForSignal(CWinThread* thread, DWORD timeoutMs);
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  CStrategyBlock* BlockAt(int index) const;

  std::unique_ptr<Impl> m_impl;
  IRunSchedulerHost& m_host;
  IThreadStarter& m_starter;
  CStrategyContext m_context;
  CTriggerLists m_triggers;
  StopTimeouts m_timeouts;
  bool m_running = false;
};

// The main frame's scheduler; set by the shell.
extern CRunScheduler* g_pRunScheduler;
