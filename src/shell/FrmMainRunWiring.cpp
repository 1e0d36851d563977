/*
 * Connects the main frame, the data centre and the run scheduler, so that a project's scripts,
 * devices and recipes can run. The long-lived parts (script engine, built-in table, script stores,
 * device factory, recipe data) are built once with the frame in one struct; the control view,
 * device document and plan manager are made afresh on request. Calls pass both ways: the frame
 * starts and stops the scheduler through the wiring, and the scheduler and the data centre call
 * back into the wiring, which forwards to the frame or the stores. The stores must exist before
 * the scheduler, and the scheduler must go before them.
 */
#include "shell/FrmMainRunWiring.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "common/ExceptionPolicy.h"
#include "common/MainWindowMessages.h"
#include "common/ShellServices.h"
#include "os/Collections.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "os/Thread.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "script/AutoSaveTimes.h"
#include "script/AutoTaskInfo.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/CenterDataExportSource.h"
#include "script/ExportBuiltin.h"
#include "script/RecordFileBuiltins.h"
#include "script/DataServicesOnCenterData.h"
#include "script/LibraryCall.h"
#include "curves/CurveDialogs.h"
#include "curves/PlanRunManager.h"
#include "curves/RecipeStore.h"
#include "script/RecipeBuiltins.h"
#include "script/RunBuiltins.h"
#include "script/RunServicesOnPlatform.h"
#include "script/ScriptArrays.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/ScriptServicesOnCenterData.h"
#include "script/ScriptTimers.h"
#include "script/StgyCenterDataAccess.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/SysBuiltins.h"
#include "script/UserServicesOnCenterData.h"
#include "script/WindowBuiltins.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"
#include "shell/DevFramework.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainAutomation.h"
#include "shell/StgyDeviceDirectory.h"
#include "rtdb/CenterDataAutomationSource.h"

namespace {

// Handed out as a plain function pointer by GetDelayedAssignmentCall, so it can carry no state and
// looks the data centre up at each call. With no centre the call does nothing.
void ApplyDelayedAssignments() {
  CCenterData* centre = GetCenterData();
  if (centre != nullptr) centre->ApplyPendingAssignments();
}

// The control document of the running project, read through the frame at
// every call (the frame replaces it at each run start).
class CRunControlDocView final : public IRunControlDoc {
public:
  // Holds the frame and not the document, because a document pointer kept here would go stale when
  // the frame replaces it.
  explicit CRunControlDocView(C0FrmMain& frame) : m_frame(frame) {}
  // With no document the start window and its time read as -1, while the periods read as 0 and the
  // setters do nothing.
  std::int32_t GetStartWindow() const override { return Doc() ? Doc()->m_nCoverWindow : -1; }
  std::int32_t GetStartWindowTime() const override { return Doc() ? Doc()->m_nCoverTime : -1; }
  std::int32_t GetRefreshPeriod() const override { return Doc() ? Doc()->m_nRefreshPeriod : 0; }
  void SetRefreshPeriod(std::int32_t ms) override {
    if (Doc()) Doc()->m_nRefreshPeriod = ms;
  }
  std::int32_t GetBlinkPeriod(int which) const override {
    const std::int32_t* field = Blink(which);
    return field ? *field : 0;
  }
  void SetBlinkPeriod(int which, std::int32_t ms) override {
    std::int32_t* field = Blink(which);
    if (field) *field = ms;
  }

private:
  C0DocCtrl* Doc() const { return m_frame.GetCtrlDoc(); }
  // Maps the zero-based index onto the fields numbered from 1: 0 gives m_nBlinkPeriod1, 2 gives
  // m_nBlinkPeriod3. Any other index, or a missing document, gives null, which the getter turns
  // into 0 and the setter ignores.
  std::int32_t* Blink(int which) const {
    C0DocCtrl* doc = Doc();
    if (doc == nullptr) return nullptr;
    switch (which) {
      case 0:
        return &doc->m_nBlinkPeriod1;
      case 1:
        return &doc->m_nBlinkPeriod2;
      case 2:
        return &doc->m_nBlinkPeriod3;
      default:
        return nullptr;
    }
  }
  C0FrmMain& m_frame;
};

// The device document of a run.
class CRunDeviceDocOnDevDoc final : public IRunDeviceDoc {
public:
  CRunDeviceDocOnDevDoc(IDeviceFactory& factory, CStorageDiskSet* storage)
      : m_factory(factory), m_doc(factory), m_storage(storage) {
    // Publishes the document of this run as the global one, through which GetDeviceName finds
    // devices by id. The global holds the address of a member, so this object must not be copied
    // or moved while it is registered.
    SetDevDoc(&m_doc);
  }
  ~CRunDeviceDocOnDevDoc() override {
    // Withdraws only its own registration. If the next run's document has registered itself before
    // this one is destroyed, the newer pointer stays in place.
    if (GetDevDoc() == &m_doc) SetDevDoc(nullptr);
  }
  // Every run numbers its devices from 0.
  bool LoadDevices() override {
    // The reset must come before the load, since the devices are created through this same factory
    // while the document loads.
    m_factory.ResetDeviceIdCounter();
    return m_doc.LoadDevices(m_storage);
  }
  int GetTopDeviceCount() const override { return m_doc.GetDeviceCount(); }
  CWinThread* CreateCollectThread(int index, IRunThreadHost& host) override {
    // The index runs from 0 to the count less one: with 3 devices, 2 is the last that yields a
    // thread, and 3 or -1 yields null.
    if (index < 0 || index >= m_doc.GetDeviceCount()) return nullptr;
    return m_doc.GetDevice(index)->CreateCollectThread(host);
  }
  void StopDevices() override { m_doc.StopDevices(); }

private:
  IDeviceFactory& m_factory;
  C0DocDev m_doc;
  CStorageDiskSet* m_storage;
};

}  // namespace

// The services of the built-ins that the frame and the scheduler answer.
class CFrmWindowServices final : public IWindowBuiltinServices, public ISysBuiltinScheduler {
public:
  // Takes the scheduler pointer by reference, because this object is built while that pointer is
  // still null. Later changes to it are seen here without any further call; while it is null, the
  // strategy calls do nothing or return 0.
  CFrmWindowServices(C0FrmMain& frame, CRunScheduler*& scheduler) : m_frame(frame), m_scheduler(scheduler) {}

  bool GetWindowTableFlag(std::int32_t window, std::int32_t& word) override {
    return m_frame.GetWindowTableFlag(window, word);
  }
  CString GetWindowName(std::int32_t row) override {
    CString name;
    m_frame.GetWindowNameAt(row, name);
    return name;
  }
  void OpenWindowsByName(const CString& name) override { m_frame.OpenWindowsByName(name); }
  void PostSetActiveX(const CString& first, std::int32_t number, const CString& second) override {
    // The frame frees the text when it takes the request.
    auto text = std::make_unique<CString>(first + "\t" + second);
    // Ownership passes to the message only when the post succeeds. If it fails, the unique_ptr
    // still holds the text and frees it on return. The two strings travel as one, so "A" and "B"
    // arrive as "A", a tab, then "B".
    if (m_frame.PostMessage(WMU_SET_ACTIVEX, reinterpret_cast<WPARAM>(text.get()), static_cast<LPARAM>(number))) {
      text.release();
    }
  }
  void RunStrategyByNumber(std::int32_t number) override {
    if (m_scheduler != nullptr) m_scheduler->RunStrategyByNumber(number);
  }
  CString GetStgyName(std::int32_t index) override {
    // Reads the global strategy blocks and not the scheduler, so it needs no scheduler pointer. An
    // index without a block gives an empty name.
    const CStrategyBlock* block = g_StrategyBlocks.GetAt(index);
    return block != nullptr ? block->GetName() : CString();
  }
  void EnableStrategy(std::int32_t number, bool on) override {
    if (m_scheduler != nullptr) m_scheduler->EnableStrategy(number, on ? 1 : 0);
  }
  int SetStrategyPeriod(std::int32_t number, std::int32_t milliseconds) override {
    return m_scheduler != nullptr ? m_scheduler->SetStrategyPeriod(number, milliseconds) : 0;
  }
  // The devices of the run, as the data centre's automation reaches them.
  int GetDeviceState(const CString& device) override {
    // The automation is asked for at each call and may be absent; the state is then 0, the same
    // value SetDevice returns in that case.
    CFrmAutomation* automation = m_frame.GetAutomation();
    return automation != nullptr ? automation->Source().GetDeviceState(device) : 0;
  }
  int SetDevice(const CString& device, std::int32_t operation, const CString& parameter) override {
    CFrmAutomation* automation = m_frame.GetAutomation();
    return automation != nullptr ? automation->Source().SetDevice(device, operation, parameter) : 0;
  }
  CString GetDeviceName(std::int32_t id) override {
    // Goes through the globally registered device document, which exists only while a device
    // document object is registered. With no document or no such id the name is empty.
    C0DocDev* doc = GetDevDoc();
    IDocDevice* device = doc != nullptr ? doc->FindDeviceById(id) : nullptr;
    return device != nullptr ? device->GetName() : CString();
  }
  void LookUpStrategy(int number) override {
    // The result of the search is dropped; the caller learns nothing from it, not even whether the
    // number exists.
    if (m_scheduler != nullptr) m_scheduler->FindStrategyByNumber(number);
  }

private:
  C0FrmMain& m_frame;
  CRunScheduler*& m_scheduler;
};

// The project file name scripts see (the record files' default name): the
// container file of the program directory.
class CFrmProjectFileName final : public IProjectFileName {
public:
  CString GetProjectFileName() override { return GetAppFilePath("VexoE.Dat"); }
};

// The data export reaches the container once the frame has opened it; before
// that (and when it failed) there are no groups and no index entries.
class CFrmExportSource final : public IDataExportSource {
public:
  CFrmExportSource(C0FrmMain& frame, CCenterData& centre) : m_frame(frame), m_centre(centre) {}
  void GetGroups(std::vector<CExportGroup>& out) override {
    // The real source is a temporary built for each call, since the disk set may appear after this
    // object was made. Without a disk set the list is left exactly as the caller passed it.
    if (CStorageDiskSet* disks = m_frame.GetDiskSet()) CCenterDataExportSource(m_centre, *disks).GetGroups(out);
  }
  void FlushDataDisk() override {
    if (CStorageDiskSet* disks = m_frame.GetDiskSet()) CCenterDataExportSource(m_centre, *disks).FlushDataDisk();
  }
  int ReadIndexEntry(const CString& name, CByteArray& out) override {
    CStorageDiskSet* disks = m_frame.GetDiskSet();
    // Returns 1 when there is no container and leaves the output bytes untouched, so callers must
    // test the result before using them.
    return disks != nullptr ? CCenterDataExportSource(m_centre, *disks).ReadIndexEntry(name, out) : 1;
  }
  CString GetProgramDirectory() override { return GetAppDirectory(); }

private:
  C0FrmMain& m_frame;
  CCenterData& m_centre;
};

// The set-point curves' way to the run manager of the scheduler's current
// run (none between runs).
class CSchedulerPlanRunManagers final : public IPlanRunManagerSource {
public:
  explicit CSchedulerPlanRunManagers(CRunScheduler* const& scheduler) : m_scheduler(scheduler) {}
  CPlanRunManager* GetCurrentPlanRunManager() override {
    // The scheduler hands out the interface, while the curves need the concrete class made by
    // CreatePlanRunManager. The cast gives null both for a missing manager and for one of another
    // class.
    return m_scheduler != nullptr ? dynamic_cast<CPlanRunManager*>(m_scheduler->GetPlanRunManager()) : nullptr;
  }

private:
  CRunScheduler* const& m_scheduler;
};

// Everything the run's scripts stand on, built once with the frame.
struct CFrmMainRunStores {
  // Members are built in the order of their declaration, not of this list. A member passed to
  // another by reference or pointer for use during construction must therefore be declared above
  // it, as the table is above the engine.
  CFrmMainRunStores(C0FrmMain& frame, CCenterData& centre)
      : scriptData(centre),
        stores(centre),
        dataServices(centre, &autoSaveTimes),
        userServices(centre, &frame.ExitNeedsRightFlag(), &frame.ConfirmShutdownFlag()),
        windowServices(frame, schedulerPointer),
        exportSource(frame, centre),
        engine(scriptData, table),
        stgyData(centre),
        devices(centre),
        recipeData(centre, engine,
                   [&frame](const CString& name, CByteArray& bytes) {
                     // The frame's read reports success as 0, while the recipe data wants true for
                     // success, hence the comparison. The lambda keeps a reference to the frame,
                     // so the frame must outlive these stores.
                     return frame.ReadStorageEntry(name, bytes, -1) == 0;
                   }),
        recipeStore(recipeData),
        planManagers(schedulerPointer) {
    // The set of services is a local, but its pointers lead to members of this struct. The struct
    // must therefore stay at one address for as long as the built-ins use them.
    CRunBuiltinServices services;
    services.mainWindow = &mainWindow;
    services.data = &dataServices;
    services.users = &userServices;
    services.timers = &stores.Timers();
    services.arrays = &stores.Arrays();
    services.libraries = &stores.Libraries();
    services.serial = &serial;
    // One object answers both the window and the scheduler interface, so the two pointers share
    // the same frame and scheduler references.
    services.windows = &windowServices;
    services.scheduler = &windowServices;
    services.projectFile = &projectFile;
    services.exportSource = &exportSource;
    services.clockSetter = &clockSetter;
    services.recipes = &recipeStore;
    builtins = RegisterRunBuiltins(table, services);
    std::string fault;
    // The check makes sense only after the registration above has filled the table; the text it
    // writes into fault says what to report.
    if (!table.CheckComplete(&fault)) StopOnIncompleteBuiltins(fault);
  }

  // Null until the wiring's constructor fills it in. windowServices and planManagers hold
  // references to this very variable, so it must be changed in place and must outlive them.
  CRunScheduler* schedulerPointer = nullptr;
  CCenterDataAccess scriptData;
  CScriptStoresOnCenterData stores;
  CAutoSaveTimesOnRecords autoSaveTimes;
  CDataServicesOnCenterData dataServices;
  CUserServicesOnCenterData userServices;
  CBuiltinMainWindowOnTarget mainWindow;
  CSerialChannelSourceOnPorts serial;
  CFrmWindowServices windowServices;
  CFrmProjectFileName projectFile;
  CFrmExportSource exportSource;
  CSystemClockSetter clockSetter;
  CBuiltinTable table;
  std::unique_ptr<CRunBuiltins> builtins;
  // Declared after the table it is given and before recipeData, which is given the engine; moving
  // it would hand out a reference to an object not yet built.
  CScriptEngine engine;
  CStgyCenterDataAccess stgyData;
  // The strategies' device functions find the devices of the run's device
  // document, which is loaded after the strategy context is taken.
  CStgyDeviceDirectory stgyDevices;
  CFrmDeviceFactory devices;
  CRecipeDataOnCenterData recipeData;
  CRecipeStore recipeStore;
  // The history curves' set-up dialogs.
  CHisCurveDialogs curveDialogs;
  CSchedulerPlanRunManagers planManagers;
};

// Sets the list on the one factory that CreateDeviceDocument passes to each device document, so
// there is no need to repeat the call for a new run.
void CFrmMainRunWiring::SetScriptMethodList(const IDevScriptMethodList* methods) {
  m_pStores->devices.SetScriptMethodList(methods);
}

// The stores come first with a null scheduler pointer, then the scheduler, which takes this object
// as its host. Only then can the pointer be filled in, which closes the circle between the two.
// The run context gets borrowed pointers into the stores and the frame, not copies.
CFrmMainRunWiring::CFrmMainRunWiring(C0FrmMain& frame)
    : m_frame(frame),
      m_centre(frame.GetCenterData()),
      m_pStores(std::make_unique<CFrmMainRunStores>(frame, m_centre)),
      m_pScheduler(std::make_unique<CRunScheduler>(*this)) {
  m_pStores->schedulerPointer = m_pScheduler.get();
  g_pRunScheduler = m_pScheduler.get();
  m_centre.SetRunHooks(this);
  // The trend curves load their histories from the run's script arrays.
  m_runContext.pScriptArrays = &m_pStores->stores.Arrays();
  // The real-time curves register their sample buffers with the frame's
  // animation clock, which fills them at every pass.
  m_runContext.pCenterData = &m_centre;
  PutRunFace<ICurveSampleRegistry>(m_runContext, &frame.GetAnimationClock(), "ICurveSampleRegistry");
  PutRunFace<IHisCurveDialogs>(m_runContext, &m_pStores->curveDialogs, "IHisCurveDialogs");
  PutRunFace<IPlanRunManagerSource>(m_runContext, &m_pStores->planManagers, "IPlanRunManagerSource");
}

CFrmMainRunWiring::~CFrmMainRunWiring() {
  // Emptied first, so that the documents' context no longer points at stores and frame parts that
  // are about to go.
  m_runContext = CRunContext();
  m_centre.SetRunHooks(nullptr);
  // The address is kept because m_pScheduler is null after the reset. It is needed once more
  // below, only to compare it, so that a global already pointing at another scheduler is left
  // alone.
  CRunScheduler* const mine = m_pScheduler.get();
  m_pScheduler.reset();
  m_pStores->schedulerPointer = nullptr;
  if (g_pRunScheduler == mine) g_pRunScheduler = nullptr;
}

void CFrmMainRunWiring::SetControlHost(IControlHost* host) {
  PutRunFace<IControlHost>(m_runContext, host, "IControlHost");
}
void CFrmMainRunWiring::SetHisGridViews(IHisGridViewLookup* views) {
  PutRunFace<IHisGridViewLookup>(m_runContext, views, "IHisGridViewLookup");
}
void CFrmMainRunWiring::SetSaveDataHost(ISaveDataHost* host) {
  PutRunFace<ISaveDataHost>(m_runContext, host, "ISaveDataHost");
}

const CScriptEngine& CFrmMainRunWiring::Engine() const { return m_pStores->engine; }
void CFrmMainRunWiring::SetObjectModel(IScriptObjectModel* model) { m_pStores->engine.SetObjectModel(model); }
const CBuiltinTable& CFrmMainRunWiring::Builtins() const { return m_pStores->table; }

// --- IFrmRunScheduler ---------------------------------------------------------------

bool CFrmMainRunWiring::StartRun() {
  // Set again at each start, because the constructor of another wiring may have put its own
  // scheduler there, or its destructor may have cleared it.
  g_pRunScheduler = m_pScheduler.get();
  // Cleared before the start and not after it: ReportRunNotStarted fills it during the start, and
  // a failure from an earlier attempt must not be taken for a new one.
  m_startFailure.reset();
  return m_pScheduler->StartRun() != 0;
}

std::optional<CRunStartFailure> CFrmMainRunWiring::TakeStartFailure() {
  // Copied out before the reset, so a failure is delivered once; a second call without a new start
  // returns nothing.
  std::optional<CRunStartFailure> failure = m_startFailure;
  m_startFailure.reset();
  return failure;
}

void CFrmMainRunWiring::StopRun() {
  // The stop must come first, because the detached threads counted below are those it leaves
  // behind. One such thread is enough to keep the whole list.
  m_pScheduler->StopRun();
  // The automatic-save records of the run go with it (the load makes them
  // anew), unless a thread that did not end when asked (the save thread, a
  // script setting a save time) may still be walking them.
  if (m_pScheduler->GetDetachedThreadCount() == 0) g_AutoTaskInfos.clear();
}

bool CFrmMainRunWiring::IsStartStrategyDone() { return m_pScheduler->IsStartStrategyDone(); }

bool CFrmMainRunWiring::RunKeyStrategies(std::int32_t code) { return m_pScheduler->RunKeyStrategies(code) != 0; }

// --- IRunSchedulerHost --------------------------------------------------------------

std::unique_ptr<IRunControlDoc> CFrmMainRunWiring::LoadControlDocument() {
  // Loads nothing itself: the frame must already hold the control document. Null tells the
  // scheduler that there is none.
  if (m_frame.GetCtrlDoc() == nullptr) return nullptr;
  return std::make_unique<CRunControlDocView>(m_frame);
}

std::unique_ptr<IRunDeviceDoc> CFrmMainRunWiring::CreateDeviceDocument() {
  return std::make_unique<CRunDeviceDocOnDevDoc>(m_pStores->devices, m_frame.GetDiskSet());
}

std::unique_ptr<IPlanRunManager> CFrmMainRunWiring::CreatePlanRunManager() {
  // Each manager is new, but all of them work on the recipe data of the stores, which stays across
  // runs.
  return std::make_unique<CPlanRunManager>(m_pStores->recipeData);
}

void CFrmMainRunWiring::ReadStorageEntry(const char* name, CByteArray& out) {
  out.RemoveAll();
  // Cleared again on failure so that bytes from a partial read cannot be taken for an entry. The
  // caller sees a failed read and an empty entry alike, as an empty array.
  if (m_frame.ReadStorageEntry(CString(name), out, -1) != 0) out.RemoveAll();
}

bool CFrmMainRunWiring::HasUserWindow(std::int32_t window) { return m_frame.HasUserWindow(window); }

std::int32_t CFrmMainRunWiring::GetShownStartWindow() { return g_coverWindowId; }

void CFrmMainRunWiring::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is read once, so the test and the post use the same value. Without a window the
  // message is dropped and the caller is not told.
  const HWND main = m_frame.GetSafeHwnd();
  if (main != nullptr) ::PostMessage(main, message, wParam, lParam);
}

void CFrmMainRunWiring::SetMainWindowTimer(UINT_PTR id, UINT elapseMs, TIMERPROC callback) {
  if (m_frame.GetSafeHwnd() != nullptr) ::SetTimer(m_frame.GetSafeHwnd(), id, elapseMs, callback);
}

void CFrmMainRunWiring::KillMainWindowTimer(UINT_PTR id) {
  if (m_frame.GetSafeHwnd() != nullptr) ::KillTimer(m_frame.GetSafeHwnd(), id);
}

// The animation clock belongs to the user-window view, which this program
// does not show yet: there is nothing to pace.
void CFrmMainRunWiring::StartAnimationClock(const IRunControlDoc& doc) {
  // The periods are copied by value into the clock's settings before it starts. A later change
  // through the document view does not reach this copy.
  CAnimationPeriods periods;
  periods.refresh = doc.GetRefreshPeriod();
  periods.blink1 = doc.GetBlinkPeriod(0);
  periods.blink2 = doc.GetBlinkPeriod(1);
  periods.blink3 = doc.GetBlinkPeriod(2);
  CAnimationClock& clock = m_frame.GetAnimationClock();
  clock.SetPeriods(periods);
  clock.Start();
}

void CFrmMainRunWiring::StopAnimationClock() { m_frame.GetAnimationClock().Stop(); }

// Any thread: the pass is posted to the main window.
void CFrmMainRunWiring::KickAnimationClock() { m_frame.GetAnimationClock().Kick(); }

void CFrmMainRunWiring::SignalThreadDone(CWinThread* thread) {
  if (m_pWaiter != nullptr) m_pWaiter->SignalThreadDone(thread);
}

void CFrmMainRunWiring::RunThreadAndWait(CWinThread* thread, int timeoutMs) {
  // With a waiter, the thread and the time limit go to it unchanged, a null thread included.
  // Without one, the call returns straight after resuming the thread and the time limit has no
  // effect.
  if (m_pWaiter != nullptr) {
    m_pWaiter->RunThreadAndWait(thread, timeoutMs);
  } else if (thread != nullptr) {
    thread->ResumeThread();
  }
}

void CFrmMainRunWiring::ReportThreadNotEnded(const char* what) {
  // A null text is replaced by an empty one, since appending a null pointer to a std::string is
  // undefined.
  LogException(CException(std::string("thread did not end when asked: ") + (what != nullptr ? what : "")));
}

void CFrmMainRunWiring::ReportRunNotStarted(const CRunStartFailure& failure) {
  // The verb depends on the part that failed: memory "could not be had", anything else "could not
  // be made".
  std::fprintf(stderr,
               "vexo_runtime: the run was not started: %s could not be %s; what had started is stopped again and "
               "the runtime stays idle\n",
               DescribeRunStartFailure(failure).c_str(), failure.part == RunPart::kMemory ? "had" : "made");
  m_startFailure = failure;
}

PeriodicCallFunction CFrmMainRunWiring::GetDelayedAssignmentCall() { return &ApplyDelayedAssignments; }

void CFrmMainRunWiring::SetDataCentreStopEvent() { m_centre.GetStopEvent().SetEvent(); }

void CFrmMainRunWiring::ResetScriptEvents() { m_pStores->stores.Events().ResetMarked(); }

void CFrmMainRunWiring::OnSecondTick() {
  // The login check runs before the script timers advance, so a script timer handled in this tick
  // meets the login state as the check left it.
  m_centre.CheckLoginTime(CTime::GetCurrentTime());
  m_pStores->stores.Timers().Tick();
}

CStrategyContext CFrmMainRunWiring::GetStrategyContext() {
  // The context only borrows the engine, data and device directory from the stores. Copies of it
  // stay usable across runs, but not after the wiring is destroyed.
  CStrategyContext context;
  context.engine = &m_pStores->engine;
  context.data = &m_pStores->stgyData;
  context.devices = &m_pStores->stgyDevices;
  return context;
}

// --- ICenterDataRunHooks ------------------------------------------------------------

void CFrmMainRunWiring::ClearScriptExitFlag() { g_bStopScripts = 0; }

void CFrmMainRunWiring::AddAutoTask(std::int32_t dataId, std::int32_t periodSeconds) {
  // Appends without looking for an existing record, so adding the same id twice leaves two. The
  // whole seconds are stored as a double: 60 becomes 60.0.
  g_AutoTaskInfos.emplace_back(dataId, static_cast<double>(periodSeconds));
}

void CFrmMainRunWiring::GetPreloadWindowNames(CStringArray& names) {
  const C0DocCtrl* doc = m_frame.GetCtrlDoc();
  if (doc == nullptr) return;
  // Appends to whatever the caller's array already holds. Without a control document the array is
  // left unchanged.
  for (int i = 0; i < doc->m_arrPreloadNames.GetSize(); ++i) names.Add(doc->m_arrPreloadNames[i]);
}

void CFrmMainRunWiring::ResetScriptTimers() {
  // Does more than its name says: it runs the load step of the script stores as a whole, giving
  // them the path of the container file.
  m_pStores->stores.OnLoad(GetAppFilePath("VexoE.Dat"));
}

void CFrmMainRunWiring::ClearLibraryTable() { m_pStores->stores.Libraries().Clear(); }

void CFrmMainRunWiring::FreeLibraries() { m_pStores->stores.Libraries().FreeAll(); }

void CFrmMainRunWiring::SaveScriptTimers() { m_pStores->stores.Timers().SaveAll(); }

void CFrmMainRunWiring::CloseRecipes() {
  // The built-ins hold the open recipes. The pointer is tested because it stays null until the
  // registration in the stores' constructor has returned.
  if (m_pStores->builtins) m_pStores->builtins->Recipes().CloseAll();
}

// Reached by the scheduler through GetRightsCheck, which returns this object. The data centre
// answers with a BOOL, so the comparison turns any non-zero value into true.
bool CFrmMainRunWiring::CheckRight(std::uint32_t mask) { return m_centre.CheckRight(mask) != FALSE; }
