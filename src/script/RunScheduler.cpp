/*
 * Starts and stops a run of strategies and devices and manages its threads in between. StartRun
 * waits for leftovers of the previous run, then StartSteps brings the parts up in a fixed order.
 * While the run lasts, scans turn keys, alarms, data changes and time into RunStrategy calls,
 * which use an idle pool thread or make a new one. StopRun takes the parts down, with the exit
 * strategies run midway; a thread that does not end in time goes to a detached list that delays
 * the deletion of strategies and the next start. Waits handle window messages, so the starting and
 * stopping flags refuse nested calls.
 */
#include "script/RunScheduler.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>

#include "common/ExceptionPolicy.h"
#include "common/IniFile.h"
#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Collections.h"
#include "os/Exceptions.h"
#include "os/Path.h"
#include "os/Thread.h"
#include "script/ScriptFlags.h"
#include "script/StgyDataAccess.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/StrategyEntry.h"
#include "script/ThreadAutoTask.h"
#include "script/ThreadAutoTaskOnSecond.h"
#include "script/ThreadStrategy.h"
#include "script/ThreadTimer.h"
#include "script/Trigger.h"
#include "script/TriggerAlarm.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLoop.h"

// Lets plain functions that get no object, such as the keep-alive call and the start window's
// timer procedure, find the scheduler. They test it for null, and the destructor clears it only if
// it still points at the object being destroyed.
CRunScheduler* g_pRunScheduler = nullptr;

namespace {

constexpr DWORD kDelayedAssignmentMs = 1000;
constexpr DWORD kKeepAliveMs = 275892;
constexpr std::int32_t kMinBlinkMs = 100;
// A refresh period under this limit is not raised to the limit but to kShortRefreshMs: 29 becomes
// 50, while 30 stays 30.
constexpr std::int32_t kMinRefreshMs = 30;
constexpr std::int32_t kShortRefreshMs = 50;
constexpr std::int32_t kMinCyclicMs = 10;
constexpr std::int32_t kDefaultFlushInterval = 5;
// RunStrategy drops a run when its count goes above this number, so it takes a 21st busy thread
// with the same trigger number to refuse the next run; with 20 the run still goes ahead.
constexpr int kMaxBusyPerTrigger = 20;
constexpr DWORD kDeviceStartPauseMs = 10;
// The waits look again after each slice, because they also test conditions that need not set the
// event they wait on, such as HasEnded.
constexpr DWORD kWaitSliceMs = 1;
constexpr UINT kMaxTimerMs = 0x7FFFFFFF;

using SteadyClock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 0.9 ms left already gives 0, which the wait loops take as
// the time-out. A deadline in the past gives 0 too, not a huge unsigned number.
DWORD MsLeft(SteadyClock::time_point deadline) {
  const auto now = SteadyClock::now();
  if (now >= deadline) return 0;
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
}

// The steady clock is used so that a change of the system time during a run neither cuts a wait
// short nor stretches it.
SteadyClock::time_point DeadlineIn(DWORD ms) { return SteadyClock::now() + std::chrono::milliseconds(ms); }

// The keep-alive call of its periodic-call thread: a plain function, so it
// reaches the main window through the scheduler's global pointer.
void PostKeepAliveCall() {
  if (g_pRunScheduler != nullptr) g_pRunScheduler->PostKeepAlive();
}

// The starter handed to the threads others make for the run (the devices'
// collection threads): the scheduler's own, keeping the error number of the
// last start that failed, which the maker does not pass on.
class CRecordingStarter final : public IThreadStarter {
public:
  explicit CRecordingStarter(IThreadStarter& inner) : m_inner(inner) {}
  int StartThread(void* (*entry)(void*), void* arg, std::size_t stackBytes, pthread_t& thread) override {
    const int error = m_inner.StartThread(entry, arg, stackBytes, thread);
    // A start that succeeds leaves an older error in place. StartDevices therefore empties the
    // store before each thread it asks for, so that what it reads afterwards belongs to that
    // thread.
    if (error != 0) m_lastError.store(error);
    return error;
  }
  // Reads and clears in one atomic step; 0 means no failed start since the last call.
  int TakeLastError() { return m_lastError.exchange(0); }

private:
  IThreadStarter& m_inner;
  std::atomic<int> m_lastError{0};
};

}  // namespace

// The scheduler's private state. The pool, the periodic calls, the detached threads and the
// signals each have their own lock, while the documents, the two flags and the start failure have
// none.
struct CRunScheduler::Impl {
  explicit Impl(IThreadStarter& starter) : handedOutStarter(starter) {}

  // The strategy pool: every existing strategy thread (registered by its
  // constructor), and the threads the scheduler owns (all of them but those
  // detached). Both under the pool lock.
  mutable CCriticalSection poolLock;
  // Plain pointers for searching, not ownership. A thread is listed here from its construction, so
  // it can be in the pool before strategyThreads owns it.
  std::vector<CThreadStrategy*> pool;
  std::vector<std::unique_ptr<CThreadStrategy>> strategyThreads;
  // New runs are taken only while a run is set up.
  bool acceptRuns = false;

  // Periodic calls: registered by the threads themselves, owned here.
  mutable CCriticalSection periodicLock;
  // Used only to list the threads; periodicThreads decides how long they live.
  std::vector<CWinThread*> periodic;
  std::vector<std::unique_ptr<CThreadAutoTask>> periodicThreads;

  std::unique_ptr<CThreadAutoTaskOnSecond> primary;
  std::unique_ptr<CThreadAutoTaskOnSecond> secondary;
  std::unique_ptr<IRunControlDoc> controlDoc;
  std::unique_ptr<IRunDeviceDoc> deviceDoc;
  std::unique_ptr<CThreadTimer> deviceTimer;
  // Manual reset: once set it stays set, which is why both the start and the stop of the device
  // timer reset it first.
  CEvent timerDone{FALSE, TRUE};
  std::unique_ptr<IPlanRunManager> planManager;
  // 0 means not read yet. The first run reads the ini file, and later runs of this scheduler reuse
  // the value.
  std::int32_t flushInterval = 0;

  // Threads that did not end when asked, and what they may still use.
  CCriticalSection detachedLock;
  // Holds the base class because periodic, timer, once-a-second and strategy threads can all end
  // up here.
  std::vector<std::unique_ptr<CWinThread>> detached;
  // Set when StopRun left blocks and triggers in place for detached threads. The next start or the
  // destructor deletes them once those threads have ended.
  bool strategiesKept = false;
  std::unique_ptr<IRunDeviceDoc> keptDeviceDoc;

  // Threads whose SignalThreadDone a start step waits for.
  std::mutex signalMutex;
  // Signals from threads not listed here are not stored, so the signalled list does not fill up
  // with pointers that no one will collect.
  std::vector<CWinThread*> awaited;
  std::vector<CWinThread*> signalled;
  CEvent signalEvent{FALSE, FALSE};

  // Both flags guard against re-entry: a message handled inside a wait may ask for a start or stop
  // while one is still under way.
  bool starting = false;
  bool stopping = false;
  // The first thing the current start could not make.
  std::optional<CRunStartFailure> startFailure;
  CRecordingStarter handedOutStarter;
};

// ---------------------------------------------------------------------------
// Construction

CRunScheduler::CRunScheduler(IRunSchedulerHost& host, IThreadStarter& starter)
    : m_impl(std::make_unique<Impl>(starter)), m_host(host), m_starter(starter) {}

// Ends a run still marked as running, which includes one whose start failed, and then gives
// detached threads one more time-out. What happens next depends on which threads are left: none,
// strategy threads only, or others as well.
CRunScheduler::~CRunScheduler() {
  if (m_running) StopRun();
  if (g_pRunScheduler == this) g_pRunScheduler = nullptr;
  if (!WaitForDetachedThreads()) {
    CSingleLock lock(&m_impl->detachedLock, TRUE);
    std::vector<std::unique_ptr<CWinThread>>& detached = m_impl->detached;
    const auto isStrategy = [](const std::unique_ptr<CWinThread>& t) {
      return dynamic_cast<CThreadStrategy*>(t.get()) != nullptr;
    };
    // One thread of another kind is enough to rule this way out: with two strategy threads and a
    // device timer left, all three take the path below.
    if (std::all_of(detached.begin(), detached.end(), isStrategy)) {
      // Strategy threads only: each is cut off the scheduler, which goes
      // now, shares the kept devices and deletes itself when it ends; the
      // last one to end frees the devices.
      std::shared_ptr<IRunDeviceDoc> devices(std::move(m_impl->keptDeviceDoc));
      for (std::unique_ptr<CWinThread>& thread : detached) {
        // The cut must come before the release: once DeleteWhenEnded is called the thread may
        // delete itself at any moment, so the pointer must not be used after it.
        static_cast<CThreadStrategy*>(thread.get())->CutOffHost(devices);
        thread.release()->DeleteWhenEnded();
      }
      detached.clear();
      return;
    }
    // Still running: their objects must outlive them, so they are left to
    // the end of the process rather than deleted under a running thread.
    for (std::unique_ptr<CWinThread>& thread : detached) (void)thread.release();
    detached.clear();
    (void)m_impl->keptDeviceDoc.release();
    return;
  }
  // No detached thread is left at this point, so nothing reads the kept blocks and triggers any
  // more.
  if (m_impl->strategiesKept) DeleteStrategies();
}

// ---------------------------------------------------------------------------
// Small helpers

void CRunScheduler::Post(UINT message, WPARAM wParam, LPARAM lParam) { m_host.PostToMainWindow(message, wParam, lParam); }

// Callers test the result for null, and EnableStrategy passes a search result straight in, so an
// index that names no block has to come back as null.
CStrategyBlock* CRunScheduler::BlockAt(int index) const { return m_context.Blocks().GetAt(index); }

// Waits for the real end of the thread, not for its signal, and handles messages meanwhile. A
// time-out of 0 still checks once, so a thread that has already ended is recognised even when a
// shared deadline has run out.
bool CRunScheduler::WaitForThreadEnd(CWinThread& thread, DWORD timeoutMs) {
  const auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    if (thread.HasEnded()) return true;
    const DWORD left = MsLeft(deadline);
    // Looks once more, because the thread may have ended between the first check and the reading
    // of the clock.
    if (left == 0) return thread.HasEnded();
    WaitWithPump(m_impl->signalEvent, std::min(left, kWaitSliceMs));
  }
}

// Takes ownership. A thread that ends in time is deleted when the parameter goes out of scope; any
// other moves to the detached list, because deleting the object under a running thread would leave
// that thread with freed memory.
void CRunScheduler::FinishThread(std::unique_ptr<CWinThread> thread, DWORD timeoutMs, const char* what) {
  if (!thread) return;
  if (WaitForThreadEnd(*thread, timeoutMs)) return;  // deleted here: it has ended
  // Asks once more through the thread layer (its stop request, the quit of
  // its message loop); this ends nothing by force and takes no lock.
  thread->EndByForce(0);
  // The host is told before the lock is taken, so its code does not run while the detached list is
  // locked.
  m_host.ReportThreadNotEnded(what);
  CSingleLock lock(&m_impl->detachedLock, TRUE);
  m_impl->detached.push_back(std::move(thread));
}

// Waits for a thread's SignalThreadDone. The caller must put the thread in the awaited list before
// it can run. The stored signal is looked for before waiting, so one that came early is not lost.
bool CRunScheduler::WaitForSignal(CWinThread* thread, DWORD timeoutMs) {
  const auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_impl->signalMutex);
      auto it = std::find(m_impl->signalled.begin(), m_impl->signalled.end(), thread);
      if (it != m_impl->signalled.end()) {
        m_impl->signalled.erase(it);
        m_impl->awaited.erase(std::remove(m_impl->awaited.begin(), m_impl->awaited.end(), thread),
                              m_impl->awaited.end());
        return true;
      }
    }
    const DWORD left = MsLeft(deadline);
    if (left == 0) {
      std::lock_guard<std::mutex> guard(m_impl->signalMutex);
      // Off the awaited list, a signal that comes later is ignored instead of being stored for a
      // wait that has given up.
      m_impl->awaited.erase(std::remove(m_impl->awaited.begin(), m_impl->awaited.end(), thread),
                            m_impl->awaited.end());
      return false;
    }
    WaitWithPump(m_impl->signalEvent, std::min(left, kWaitSliceMs));
  }
}

// Deletes detached threads as they end and returns true when none is left, or false after
// threadMs. StartRun and the destructor use the answer to decide whether strategies and devices of
// the old run may go.
bool CRunScheduler::WaitForDetachedThreads() {
  const auto deadline = DeadlineIn(m_timeouts.threadMs);
  for (;;) {
    {
      CSingleLock lock(&m_impl->detachedLock, TRUE);
      std::vector<std::unique_ptr<CWinThread>>& d = m_impl->detached;
      d.erase(std::remove_if(d.begin(), d.end(), [](const std::unique_ptr<CWinThread>& t) { return t->HasEnded(); }),
              d.end());
      if (d.empty()) {
        // The kept devices go only after the last detached thread, since the device timer may
        // still be ticking them.
        m_impl->keptDeviceDoc.reset();
        return true;
      }
    }
    const DWORD left = MsLeft(deadline);
    if (left == 0) return false;
    WaitWithPump(m_impl->signalEvent, std::min(left, kWaitSliceMs));
  }
}

// Counts only threads still running. One that ended after it was detached may still be in the
// list, but it no longer gives StopRun a reason to keep the strategies.
int CRunScheduler::GetDetachedThreadCount() {
  CSingleLock lock(&m_impl->detachedLock, TRUE);
  int running = 0;
  for (const std::unique_ptr<CWinThread>& t : m_impl->detached) {
    if (!t->HasEnded()) ++running;
  }
  return running;
}

int CRunScheduler::GetPoolSize() const {
  CSingleLock lock(&m_impl->poolLock, TRUE);
  return static_cast<int>(m_impl->pool.size());
}

int CRunScheduler::GetBusyPoolThreadCount() const {
  CSingleLock lock(&m_impl->poolLock, TRUE);
  return static_cast<int>(std::count_if(m_impl->pool.begin(), m_impl->pool.end(),
                                        [](const CThreadStrategy* t) { return t->IsBusy(); }));
}

int CRunScheduler::GetPeriodicCallCount() const {
  CSingleLock lock(&m_impl->periodicLock, TRUE);
  return static_cast<int>(m_impl->periodicThreads.size());
}

// ---------------------------------------------------------------------------
// Thread hosts

void CRunScheduler::SignalThreadDone(CWinThread* thread) {
  {
    std::lock_guard<std::mutex> guard(m_impl->signalMutex);
    // Checked and stored under one lock, so a wait that is giving up cannot take the thread off
    // the awaited list between the two steps.
    if (std::find(m_impl->awaited.begin(), m_impl->awaited.end(), thread) != m_impl->awaited.end()) {
      m_impl->signalled.push_back(thread);
    }
  }
  m_impl->signalEvent.SetEvent();
  // Passed on for every thread, awaited here or not, because RunThreadAndWait does its waiting in
  // the host.
  m_host.SignalThreadDone(thread);
}

void CRunScheduler::AddPeriodicCall(CWinThread* thread) {
  CSingleLock lock(&m_impl->periodicLock, TRUE);
  m_impl->periodic.push_back(thread);
}

void CRunScheduler::RegisterThread(CThreadStrategy* thread) {
  // RunStrategy makes a thread while it holds this lock, and that thread's constructor comes back
  // here, so the lock has to allow a second entry by its owner.
  CSingleLock lock(&m_impl->poolLock, TRUE);
  m_impl->pool.push_back(thread);
}

void CRunScheduler::UnregisterThread(CThreadStrategy* thread) {
  CSingleLock lock(&m_impl->poolLock, TRUE);
  std::vector<CThreadStrategy*>& pool = m_impl->pool;
  // A thread that is not in the list changes nothing, so a thread StopStrategyPool has already
  // removed may be passed again.
  pool.erase(std::remove(pool.begin(), pool.end(), thread), pool.end());
}

void CRunScheduler::KickAnimationClock() { m_host.KickAnimationClock(); }

IThreadStarter& CRunScheduler::GetThreadStarter() { return m_impl->handedOutStarter; }

std::uint32_t CRunScheduler::SaveData(std::int32_t dataId) {
  // Without data services the answer is 2, the same as in SaveDataAtTime.
  return m_context.data != nullptr ? m_context.data->SaveData(dataId) : 2;
}

std::uint32_t CRunScheduler::SaveDataAtTime(std::int32_t dataId, std::int64_t seconds, std::int32_t milliseconds) {
  return m_context.data != nullptr ? m_context.data->SaveDataAtTime(dataId, seconds, milliseconds) : 2;
}

std::int32_t CRunScheduler::NotifyServer(std::int32_t /*argument*/) { return -1; }

// ---------------------------------------------------------------------------
// Start

int CRunScheduler::StartRun() {
  // Refused calls return 0 without a report, just as a failed start does, so the return value
  // alone does not tell the two apart.
  if (m_running || m_impl->starting || m_impl->stopping) return 0;
  // Set before the first wait: a start or stop asked for by a message handled
  // inside it does nothing.
  m_impl->starting = true;
  struct StartingFlag {
    bool& flag;
    // A destructor clears the flag, so every return and also an exception leaves the scheduler
    // able to start again.
    ~StartingFlag() { flag = false; }
  } startingFlag{m_impl->starting};
  // Threads left running by the last stop still use its strategies and
  // devices: the new run waits for them, and does not start without.
  if (!WaitForDetachedThreads()) {
    m_host.ReportThreadNotEnded("a thread of the previous run");
    return 0;
  }
  // Must follow the wait above: until then a detached thread could still be reading these blocks
  // and triggers.
  if (m_impl->strategiesKept) DeleteStrategies();

  m_impl->startFailure.reset();
  int started = 0;
  try {
    started = StartSteps();
  } catch (const std::bad_alloc&) {
    // The run cannot have its memory: it is not started, and the caller's
    // stop ends what had begun. The exception policy, which ends the
    // program on a shortage, is not asked: the runtime stays, idle.
    NoteStartFailure(RunPart::kMemory, -1, ENOMEM);
    started = 0;
  }
  // Only a noted failure is reported. Some steps return 0 without noting one, for example when the
  // control document is missing, and then the return value is all the caller gets.
  if (started == 0 && m_impl->startFailure) m_host.ReportRunNotStarted(*m_impl->startFailure);
  return started;
}

// Returns 0 at the first step that fails and undoes nothing. The parts already started stay in
// their members, where StopRun finds them.
int CRunScheduler::StartSteps() {
  // Set before anything is made, so that after a failed start the destructor still sees a run to
  // stop.
  m_running = true;
  m_context = m_host.GetStrategyContext();
  // The previous stop leaves this flag at 1, which would end the new run's scripts.
  g_bStopScripts = 0;
  {
    CSingleLock lock(&m_impl->poolLock, TRUE);
    // Opened before the first step, so that a part started early can already ask for runs;
    // StopStrategyPool closes it again.
    m_impl->acceptRuns = true;
  }

  // 1. The set-point run manager.
  m_impl->planManager = m_host.CreatePlanRunManager();
  if (m_impl->planManager) m_impl->planManager->Start(*this);
  // Start gives no result here. A periodic call it asked this scheduler for and did not get shows
  // only as a noted failure.
  if (m_impl->startFailure) return 0;
  // 2. The delayed assignments of the data centre.
  if (PeriodicCallFunction call = m_host.GetDelayedAssignmentCall()) {
    if (!StartPeriodicCall(call, kDelayedAssignmentMs, THREAD_PRIORITY_NORMAL, RunPart::kDelayedAssignments)) return 0;
  }
  // 3. The devices.
  m_impl->deviceDoc = m_host.CreateDeviceDocument();
  if (!m_impl->deviceDoc || !m_impl->deviceDoc->LoadDevices()) return 0;
  // 4. The strategies and their triggers.
  LoadStrategies();
  // Tested only at step 10, so a missing control document lets the devices and start strategies
  // run first and fails the start afterwards.
  m_impl->controlDoc = m_host.LoadControlDocument();
  // 5., 6.
  const bool startWindowShown = ShowStartWindow();
  NormaliseBlinkPeriods();
  // 7.
  g_bStopDevices = 0;
  if (!StartDevices()) return 0;
  // 8.
  if (!startWindowShown) Post(WMU_OPEN_START_WINDOW, 0, 0);
  // 9.
  if (!RunStartStrategies()) return 0;
  // 10.
  if (!m_impl->controlDoc) return 0;
  // 11.
  if (m_impl->controlDoc->GetRefreshPeriod() < kMinRefreshMs) m_impl->controlDoc->SetRefreshPeriod(kShortRefreshMs);
  m_host.StartAnimationClock(*m_impl->controlDoc);
  // 12.
  if (!StartCyclicThreads() || !StartInterruptThreads()) return 0;
  // 13.
  if (!StartOnceASecondThreads()) return 0;
  // 14.
  SetStorageFlushTimer();
  // 15.
  if (!StartPeriodicCall(&PostKeepAliveCall, kKeepAliveMs, THREAD_PRIORITY_BELOW_NORMAL, RunPart::kKeepAlive)) {
    return 0;
  }
  // 16.
  Post(WMU_RUN_STARTED, 0, 0);
  return 1;
}

// Keeps the first failure, as later ones may only follow from it. Outside a start nothing is
// noted, which covers exit strategies and periodic calls asked for later. The result is false so
// that callers can return it directly.
bool CRunScheduler::NoteStartFailure(RunPart part, std::int32_t index, int error) {
  if (m_impl->starting && !m_impl->startFailure) m_impl->startFailure = CRunStartFailure{part, index, error};
  return false;
}

// The thread is made suspended so the caller can set its priority and store its owner before it
// runs. If this returns false, the caller's unique_ptr deletes the unused object.
bool CRunScheduler::CreateRunThread(CWinThread& thread, RunPart part, std::int32_t index) {
  if (thread.CreateThread(CREATE_SUSPENDED, 0, m_starter)) return true;
  return NoteStartFailure(part, index, thread.GetStartError());
}

void CRunScheduler::LoadStrategies() {
  CByteArray entry;
  m_host.ReadStorageEntry(kStrategyEntryName, entry);
  LoadStrategyEntry(entry, m_context.Blocks(), m_triggers, nullptr);
  // Has to follow the loading, because the marks are made from the triggers just read.
  MarkWatchedData();
}

// Returns true only when the window was asked for; on false StartSteps posts the general open
// request after the devices. A negative time means no start window, 0 shows it without a closing
// timer, and 5 closes it after 5000 ms.
bool CRunScheduler::ShowStartWindow() {
  IRunControlDoc* doc = m_impl->controlDoc.get();
  if (doc == nullptr) return false;
  const std::int32_t window = doc->GetStartWindow();
  const std::int32_t seconds = doc->GetStartWindowTime();
  if (seconds < 0 || !m_host.HasUserWindow(window)) return false;
  Post(WMU_OPEN_WINDOW, static_cast<WPARAM>(window), 1);
  if (seconds != 0) {
    // Calculated in 64 bits and then capped: 3,000,000 seconds are 3,000,000,000 ms, more than a
    // signed 32-bit number holds, and become 2,147,483,647.
    const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    m_host.SetMainWindowTimer(kStartWindowTimerId, static_cast<UINT>(std::min<std::int64_t>(ms, kMaxTimerMs)),
                              &CRunScheduler::StartWindowTimerProc);
  }
  return true;
}

void CRunScheduler::NormaliseBlinkPeriods() {
  IRunControlDoc* doc = m_impl->controlDoc.get();
  if (doc == nullptr) return;
  for (int which = 0; which < 3; ++which) {
    // Raises short periods only: 40 becomes 100, and 250 stays as it is.
    if (doc->GetBlinkPeriod(which) < kMinBlinkMs) doc->SetBlinkPeriod(which, kMinBlinkMs);
  }
}

// Works in two rounds. The first makes each collection thread and lets it run up to its own
// suspension; the second wakes them all to initialise their devices. The device timer comes last,
// when all devices have been asked to initialise.
bool CRunScheduler::StartDevices() {
  IRunDeviceDoc& doc = *m_impl->deviceDoc;
  g_bDevicesStarted = 0;
  std::vector<CWinThread*> threads;
  const int count = doc.GetTopDeviceCount();
  for (int i = 0; i < count; ++i) {
    (void)m_impl->handedOutStarter.TakeLastError();
    CWinThread* thread = doc.CreateCollectThread(i, *this);
    // The threads made so far wait in their initialisation; the stop of
    // the failed start ends them.
    if (thread == nullptr) {
      return NoteStartFailure(RunPart::kCollectThread, i, m_impl->handedOutStarter.TakeLastError());
    }
    {
      std::lock_guard<std::mutex> guard(m_impl->signalMutex);
      // Removes an old signal stored under the same address, which would otherwise end the wait
      // for the new thread before it has initialised.
      m_impl->signalled.erase(std::remove(m_impl->signalled.begin(), m_impl->signalled.end(), thread),
                              m_impl->signalled.end());
      // Must come before ResumeThread: SignalThreadDone drops the signal of a thread that is not
      // yet listed.
      m_impl->awaited.push_back(thread);
    }
    thread->ResumeThread();
    // Its initialisation signals and then suspends the thread.
    WaitForSignal(thread, m_timeouts.threadMs);
    // The signal comes shortly before the thread suspends itself, so this pause lets it get there;
    // a resume that came too early would be used up before the suspension.
    Sleep(kDeviceStartPauseMs);
    threads.push_back(thread);
  }
  // Only now do the threads take their queued initialise requests, so every
  // device initialises after all threads exist.
  for (CWinThread* thread : threads) {
    Sleep(kDeviceStartPauseMs);
    thread->ResumeThread();
    Sleep(kDeviceStartPauseMs);
  }
  g_bDevicesStarted = 1;

  m_impl->timerDone.ResetEvent();
  auto timer = std::make_unique<CThreadTimer>(&m_impl->timerDone, this);
  // The scheduler's unique_ptr deletes the object, so the thread must not also delete itself when
  // it ends.
  timer->m_bAutoDelete = FALSE;
  if (!CreateRunThread(*timer, RunPart::kDeviceTimer, -1)) return false;
  timer->SetThreadPriority(THREAD_PRIORITY_HIGHEST);
  timer->ResumeThread();
  m_impl->deviceTimer = std::move(timer);
  return true;
}

// Runs one start or exit strategy on a thread of its own and waits for it. False means only that
// the thread could not be created; a disabled switch, a missing block and a time-out all count as
// true.
bool CRunScheduler::RunStrategyAndWait(const CTriggerObj& trigger, int timeoutMs) {
  if (!m_context.Blocks().RunsStartAndExitStrategies()) return true;
  const int index = trigger.m_strategy;
  CStrategyBlock* block = BlockAt(index);
  if (block == nullptr) return true;
  // 0 marks the block as not cyclic, so SetStrategyPeriod, which looks for a period above 0,
  // passes it by.
  block->SetPeriod(0);
  auto owned = std::make_unique<CThreadStrategy>(*this);
  CThreadStrategy* thread = owned.get();
  thread->SetStrategy(index, nullptr);
  thread->SetCyclic(false);
  thread->SetRunOnce(true);
  // Only a start strategy fails its start; an exit strategy that cannot run
  // leaves the stop to go on.
  if (!CreateRunThread(*thread, RunPart::kStartStrategy, block->GetNumber())) return false;
  thread->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
  {
    CSingleLock lock(&m_impl->poolLock, TRUE);
    // Owned by the pool list before it runs, so that StopStrategyPool finds it if the wait below
    // returns early.
    m_impl->strategyThreads.push_back(std::move(owned));
  }
  // The thread is still suspended here; this call is what sets it going.
  m_host.RunThreadAndWait(thread, timeoutMs);
  // The app's wait returns at the thread's signal, just before its end, or
  // earlier when the program is closing or the time-out passed: a thread
  // still busy then stays in the pool, whose stop ends it.
  if (thread->IsBusy() || !WaitForThreadEnd(*thread, m_timeouts.threadMs)) return true;
  // Declared outside the locked block so that the thread object is deleted after the pool lock is
  // released.
  std::unique_ptr<CThreadStrategy> done;
  {
    CSingleLock lock(&m_impl->poolLock, TRUE);
    auto& threads = m_impl->strategyThreads;
    auto it = std::find_if(threads.begin(), threads.end(),
                           [thread](const std::unique_ptr<CThreadStrategy>& t) { return t.get() == thread; });
    // The waits above handle messages, so the list may have changed meanwhile; whoever took the
    // thread out now owns it.
    if (it == threads.end()) return true;
    done = std::move(*it);
    threads.erase(it);
  }
  return true;
}

bool CRunScheduler::RunStartStrategies() {
  // Loops over a copy of the list, because the wait inside handles messages and a change to the
  // original would break the iteration.
  const std::vector<CTriggerObj*> start = m_triggers.start;
  for (const CTriggerObj* trigger : start) {
    if (!RunStrategyAndWait(*trigger, -1)) return false;
  }
  return true;
}

void CRunScheduler::RunExitStrategies() {
  const std::vector<CTriggerObj*> exits = m_triggers.exit;
  // The result is ignored, so an exit strategy that cannot start does not keep the others from
  // running. Each one gets its own full exitStrategyMs.
  for (const CTriggerObj* trigger : exits) RunStrategyAndWait(*trigger, static_cast<int>(m_timeouts.exitStrategyMs));
}

// Gives each cyclic trigger a thread that stays for the whole run. A trigger whose block is
// missing or not enabled for loading is skipped and does not fail the start.
bool CRunScheduler::StartCyclicThreads() {
  for (const CTriggerLoop* trigger : m_triggers.cyclic) {
    CStrategyBlock* block = BlockAt(trigger->m_strategy);
    if (block == nullptr || block->GetLoadEnabled() == 0) continue;
    auto owned = std::make_unique<CThreadStrategy>(*this);
    CThreadStrategy* thread = owned.get();
    thread->SetStrategy(trigger->m_strategy, nullptr);
    thread->SetCyclic(true);
    if (!CreateRunThread(*thread, RunPart::kCyclicStrategy, block->GetNumber())) return false;
    thread->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    // Set before the thread is resumed, so its first cycle already has the period. A period of 3
    // ms is raised to 10 ms, and 500 stays.
    block->SetPeriod(std::max(trigger->m_period, kMinCyclicMs));
    {
      CSingleLock lock(&m_impl->poolLock, TRUE);
      m_impl->strategyThreads.push_back(std::move(owned));
    }
    thread->ResumeThread();
    Sleep(1);
  }
  return true;
}

bool CRunScheduler::StartInterruptThreads() {
  for (const CTriggerInterrupt* trigger : m_triggers.interrupt) {
    CStrategyBlock* block = BlockAt(trigger->m_strategy);
    if (block == nullptr || block->GetLoadEnabled() == 0) continue;
    auto owned = std::make_unique<CThreadStrategy>(*this);
    CThreadStrategy* thread = owned.get();
    thread->SetStrategy(trigger->m_strategy, nullptr);
    thread->SetInterrupt(true);
    if (!CreateRunThread(*thread, RunPart::kInterruptStrategy, block->GetNumber())) return false;
    thread->SetThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
    // The block must know its interrupt before the thread is resumed and starts to use it.
    block->SetInterrupt(trigger->m_interrupt);
    {
      CSingleLock lock(&m_impl->poolLock, TRUE);
      m_impl->strategyThreads.push_back(std::move(owned));
    }
    thread->ResumeThread();
    Sleep(1);
  }
  return true;
}

bool CRunScheduler::StartOnceASecondThreads() {
  auto start = [this](std::unique_ptr<CThreadAutoTaskOnSecond>& slot, int mode, int priority, RunPart part) {
    auto thread = std::make_unique<CThreadAutoTaskOnSecond>(*this);
    thread->m_bAutoDelete = FALSE;
    thread->SetMode(mode);
    if (!CreateRunThread(*thread, part, -1)) return false;
    thread->SetThreadPriority(priority);
    thread->ResumeThread();
    slot = std::move(thread);
    return true;
  };
  // The second thread is tried only if the first one started; otherwise the start fails with the
  // first one's part noted.
  return start(m_impl->primary, CThreadAutoTaskOnSecond::kTimedStrategies, THREAD_PRIORITY_BELOW_NORMAL,
               RunPart::kTimedStrategies) &&
         start(m_impl->secondary, CThreadAutoTaskOnSecond::kAutoSave, THREAD_PRIORITY_ABOVE_NORMAL,
               RunPart::kTimedSaving);
}

void CRunScheduler::SetStorageFlushTimer() {
  if (m_impl->flushInterval == 0) m_impl->flushInterval = ReadStorageFlushInterval();
  // The default interval of 5 gives 5 * 1000 * 12 = 60,000 ms, one minute. The product is 64 bits
  // wide because from an interval of 178,957 on it exceeds the timer's limit and is capped.
  const std::int64_t ms = static_cast<std::int64_t>(m_impl->flushInterval) * 1000 * 12;
  m_host.SetMainWindowTimer(kStorageFlushTimerId, static_cast<UINT>(std::min<std::int64_t>(ms, kMaxTimerMs)), nullptr);
}

std::int32_t CRunScheduler::ReadStorageFlushInterval() {
  // Stays in force when the file cannot be loaded.
  std::int32_t seconds = kDefaultFlushInterval;
  CIniFile ini;
  if (ini.Load(GetProgramDirectory() + "\\VexoE.ini")) {
    ini.GetLong(CString("MassStorage"), CString("DataStorageFrshIntr"), seconds);
  }
  // 0 or less would flush every 10 ms (or never): the default instead.
  return seconds > 0 ? seconds : kDefaultFlushInterval;
}

bool CRunScheduler::StartPeriodicCall(PeriodicCallFunction function, DWORD periodMs, int priority) {
  return StartPeriodicCall(function, periodMs, priority, RunPart::kPeriodicCall);
}

bool CRunScheduler::StartPeriodicCall(PeriodicCallFunction function, DWORD periodMs, int priority, RunPart part) {
  auto thread = std::make_unique<CThreadAutoTask>(this);
  thread->m_bAutoDelete = FALSE;
  thread->SetFunction(function);
  thread->SetPeriod(periodMs);
  if (!CreateRunThread(*thread, part, -1)) return false;
  thread->SetThreadPriority(priority);
  // Taken before the move, which leaves the unique_ptr empty.
  CThreadAutoTask* started = thread.get();
  {
    CSingleLock lock(&m_impl->periodicLock, TRUE);
    // The thread enters the list before it is resumed, so StopPeriodicCalls can find it from its
    // first moment on.
    m_impl->periodicThreads.push_back(std::move(thread));
  }
  started->ResumeThread();
  Sleep(1);
  return true;
}

IPlanRunManager* CRunScheduler::GetPlanRunManager() const { return m_impl->planManager.get(); }

// Uses the global pointer, so it can serve as a plain periodic function. It takes no lock and
// relies on StopRun stopping the periodic calls well before it deletes the manager.
void CRunScheduler::TickPlanRunManager() {
  if (g_pRunScheduler == nullptr) return;
  if (IPlanRunManager* manager = g_pRunScheduler->GetPlanRunManager()) manager->Tick();
}

void CRunScheduler::PostKeepAlive() { Post(WMU_KEEP_ALIVE, 0, 0); }

void CRunScheduler::OnStartWindowTimer() {
  // Window timers repeat, so it is removed first and the closing happens once.
  m_host.KillMainWindowTimer(kStartWindowTimerId);
  const std::int32_t window = m_host.GetShownStartWindow();
  if (window != 0) Post(WMU_CLOSE_WINDOW, static_cast<WPARAM>(window), 0);
}

void CRunScheduler::StartWindowTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (g_pRunScheduler != nullptr) g_pRunScheduler->OnStartWindowTimer();
}

// ---------------------------------------------------------------------------
// Stop

void CRunScheduler::StopRun() {
  // Does not ask for m_running. The steps below test their parts for null, so the stop also clears
  // up after a start that got only part of the way.
  if (m_impl->stopping || m_impl->starting) return;
  m_impl->stopping = true;
  struct StoppingFlag {
    bool& flag;
    ~StoppingFlag() { flag = false; }
  } stoppingFlag{m_impl->stopping};

  // 1.
  m_host.StopAnimationClock();
  // 2.
  StopPeriodicCalls();
  // 3.
  StopDeviceTimer();
  // 4.
  g_bStopScripts = 1;
  // The flag set above makes running blocks end while these threads are asked to stop.
  StopInterruptThreads();
  StopCyclicThreads();
  // Cleared again, or the exit strategies in the next step would be ended at once.
  // StopStrategyPool sets it for good until the next start.
  g_bStopScripts = 0;
  // 5.
  RunExitStrategies();
  // 6.
  m_host.SetDataCentreStopEvent();
  // 7.
  g_bStopDevices = 1;
  StopStrategyPool();
  // 8.
  if (m_impl->deviceDoc) m_impl->deviceDoc->StopDevices();
  // 9.
  StopOnceASecondThreads();
  // 10., 11. A thread that would not end may still read the blocks and
  // triggers (a strategy or once-a-second thread) or tick the devices (the
  // device timer): they are kept until it has ended; the next start waits
  // for it.
  const bool threadLeft = GetDetachedThreadCount() > 0;
  if (threadLeft) {
    m_impl->strategiesKept = true;
    // The move leaves deviceDoc empty, so the reset further down frees the devices only when no
    // thread is left.
    m_impl->keptDeviceDoc = std::move(m_impl->deviceDoc);
  } else {
    DeleteStrategies();
  }
  m_impl->controlDoc.reset();
  m_impl->deviceDoc.reset();
  // 12.
  if (m_impl->planManager) {
    m_impl->planManager->Stop();
    m_impl->planManager.reset();
  }
  // Cleared last, so a start asked for by a message during the stop is still refused.
  m_running = false;
}

void CRunScheduler::StopPeriodicCalls() {
  std::vector<std::unique_ptr<CThreadAutoTask>> threads;
  {
    CSingleLock lock(&m_impl->periodicLock, TRUE);
    // The list is emptied under the lock and worked through without it, so no thread is waited for
    // while the lock is held.
    threads.swap(m_impl->periodicThreads);
  }
  for (std::unique_ptr<CThreadAutoTask>& thread : threads) {
    thread->SignalStop();
    thread->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
  }
  // One deadline for all of them: if threadMs were 3000 and the first thread took 2000, the others
  // would share the remaining 1000 instead of getting 3000 each.
  const auto deadline = DeadlineIn(m_timeouts.threadMs);
  for (std::unique_ptr<CThreadAutoTask>& thread : threads) {
    // Serves only as a value to compare with; FinishThread may already have deleted the object.
    CWinThread* raw = thread.get();
    FinishThread(std::move(thread), MsLeft(deadline), "periodic-call thread");
    CSingleLock lock(&m_impl->periodicLock, TRUE);
    std::vector<CWinThread*>& list = m_impl->periodic;
    list.erase(std::remove(list.begin(), list.end(), raw), list.end());
  }
  CSingleLock lock(&m_impl->periodicLock, TRUE);
  m_impl->periodic.clear();
}

void CRunScheduler::StopDeviceTimer() {
  // Cleared even when there is no timer, as after a start that failed earlier.
  g_bDevicesStarted = 0;
  if (!m_impl->deviceTimer) return;
  m_impl->timerDone.ResetEvent();
  m_impl->deviceTimer->SignalStop();
  FinishThread(std::move(m_impl->deviceTimer), m_timeouts.deviceTimerMs, "device timer thread");
}

// Hands over one matching thread, or null when none is left, which ends the callers' loops. False
// selects interrupt threads, not simply non-cyclic ones, so ordinary pool threads stay for
// StopStrategyPool.
std::unique_ptr<CThreadStrategy> CRunScheduler::TakeThreadInMode(bool cyclic) {
  CSingleLock lock(&m_impl->poolLock, TRUE);
  auto& threads = m_impl->strategyThreads;
  auto it = std::find_if(threads.begin(), threads.end(), [cyclic](const std::unique_ptr<CThreadStrategy>& t) {
    return cyclic ? t->IsCyclic() : t->IsInterrupt();
  });
  if (it == threads.end()) return nullptr;
  std::unique_ptr<CThreadStrategy> thread = std::move(*it);
  threads.erase(it);
  return thread;
}

void CRunScheduler::StopInterruptThreads() {
  m_host.ResetScriptEvents();
  const auto deadline = DeadlineIn(m_timeouts.threadMs);
  while (std::unique_ptr<CThreadStrategy> thread = TakeThreadInMode(false)) {
    thread->RequestStop();
    // A suspended thread cannot see the stop request, so it is woken after the request has been
    // made.
    thread->ResumeThread();
    FinishThread(std::move(thread), MsLeft(deadline), "interrupt strategy thread");
  }
}

void CRunScheduler::StopCyclicThreads() {
  const auto deadline = DeadlineIn(m_timeouts.threadMs);
  while (std::unique_ptr<CThreadStrategy> thread = TakeThreadInMode(true)) {
    // A posted message also wakes a thread that is waiting on its message queue.
    thread->PostThreadMessage(WM_CLOSE, 0, 0);
    thread->RequestStop();
    thread->ResumeThread();
    FinishThread(std::move(thread), MsLeft(deadline), "cyclic strategy thread");
  }
}

void CRunScheduler::StopStrategyPool() {
  g_bStopScripts = 1;
  std::vector<std::unique_ptr<CThreadStrategy>> threads;
  {
    CSingleLock lock(&m_impl->poolLock, TRUE);
    // RunStrategy tests this under the same lock, so once it is cleared no new run can add a
    // thread to the list taken below.
    m_impl->acceptRuns = false;
  }
  // Busy threads see the exit flag first: a running block ends at its next
  // engine word, a wait at its next look at the stop event.
  Sleep(m_timeouts.busyGraceMs);
  {
    CSingleLock lock(&m_impl->poolLock, TRUE);
    threads.swap(m_impl->strategyThreads);
  }
  // Every thread is asked to stop; idle ones wake from their suspension and
  // end, busy ones end when their block returns.
  for (std::unique_ptr<CThreadStrategy>& thread : threads) {
    thread->RequestStop();
    thread->ResumeThread();
  }
  const auto deadline = DeadlineIn(m_timeouts.threadMs);
  for (std::unique_ptr<CThreadStrategy>& thread : threads) {
    CThreadStrategy* raw = thread.get();
    // Read before FinishThread, which may delete the thread.
    const bool wasBusy = raw->IsBusy();
    FinishThread(std::move(thread), MsLeft(deadline), wasBusy ? "busy strategy thread" : "strategy thread");
  }
  // A thread that was detached must not stay in the pool walks.
  CSingleLock lock(&m_impl->detachedLock, TRUE);
  for (const std::unique_ptr<CWinThread>& t : m_impl->detached) {
    // Takes the pool lock while the detached lock is held. Code that needs both must keep this
    // order, or two threads could block each other.
    if (auto* s = dynamic_cast<CThreadStrategy*>(t.get())) UnregisterThread(s);
  }
}

void CRunScheduler::StopOnceASecondThreads() {
  // Both are asked first and then waited for, the primary first.
  for (std::unique_ptr<CThreadAutoTaskOnSecond>* slot : {&m_impl->primary, &m_impl->secondary}) {
    // Empty when the start failed before this thread was made.
    if (!*slot) continue;
    (*slot)->SignalStop();
    (*slot)->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
  }
  const auto deadline = DeadlineIn(m_timeouts.threadMs);
  for (std::unique_ptr<CThreadAutoTaskOnSecond>* slot : {&m_impl->primary, &m_impl->secondary}) {
    if (*slot) FinishThread(std::move(*slot), MsLeft(deadline), "once-a-second thread");
  }
}

// May be called only when no thread of the run is left. Blocks and triggers go together because
// triggers name their strategy by its index in the block list. An exception is logged here, so the
// stop that called this goes on.
void CRunScheduler::DeleteStrategies() {
  try {
    m_context.Blocks().RemoveAll();
    m_triggers.RemoveAll();
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
  }
  m_impl->strategiesKept = false;
}

// ---------------------------------------------------------------------------
// The strategy pool

void CRunScheduler::RunStrategy(int index, CTriggerObj* trigger, BYTE force) {
  // The whole choice below is made under the pool lock, so two callers cannot both find a strategy
  // idle and start it twice.
  CStrategyBlock* block = BlockAt(index);
  if (block == nullptr) return;
  {
    CSingleLock lock(&m_impl->poolLock, TRUE);
    if (!m_impl->acceptRuns) return;
    // 1. Not twice at once unless forced.
    if (force == 0) {
      // Callers with force 0 (keys, timed triggers, calls by number or name) are refused while a
      // thread holds the strategy. Alarm and event triggers pass 1 and may run it several times in
      // parallel.
      for (const CThreadStrategy* thread : m_impl->pool) {
        if (thread->GetStrategyIndex() == index) return;
      }
    }
    // 2. The first idle thread takes it; too many busy runs of one trigger
    // number drop it.
    int busySameTrigger = 0;
    CThreadStrategy* taken = nullptr;
    for (CThreadStrategy* thread : m_impl->pool) {
      // TryAssign tests and takes in one call: true means the thread was idle and now holds this
      // run.
      if (thread->TryAssign(index, trigger)) {
        taken = thread;
        break;
      }
      if (trigger != nullptr && thread->IsBusy()) {
        const CTriggerObj* other = thread->GetTrigger();
        // Compares trigger numbers, not objects, and counts only threads passed before an idle one
        // is found. A run without a trigger is not limited here.
        if (other != nullptr && other->m_number == trigger->m_number && ++busySameTrigger > kMaxBusyPerTrigger) {
          return;
        }
      }
    }
    if (taken != nullptr) {
      block->SetPeriod(0);
      // An idle pool thread sleeps suspended; it is woken after the strategy is assigned and the
      // period cleared.
      taken->ResumeThread();
    } else {
      // 3. A new pool thread, which stays for later runs.
      auto owned = std::make_unique<CThreadStrategy>(*this);
      CThreadStrategy* thread = owned.get();
      block->SetPeriod(0);
      thread->SetRunOnce(false);
      thread->SetCyclic(false);
      // The constructor has already put the thread in the pool, but the lock is still held, so no
      // other caller can assign it first.
      thread->TryAssign(index, trigger);
      // The run is dropped and the new thread object deleted; the caller is not told.
      if (!thread->CreateThread(CREATE_SUSPENDED, 0, m_starter)) return;
      thread->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
      m_impl->strategyThreads.push_back(std::move(owned));
      thread->ResumeThread();
    }
  }
  // Outside the lock, so that the thread just woken can use the pool while this one gives way.
  Sleep(1);
}

void CRunScheduler::RunStrategyByNumber(std::int32_t number) {
  const int index = FindStrategyByNumber(number);
  if (index >= 0) RunStrategy(index, nullptr, 0);
}

// Takes the first name that matches, ignoring case. 0 says that the name was found, even if
// RunStrategy then dropped the run; 1 says it was not.
std::int32_t CRunScheduler::RunStrategyByName(const CString& name) {
  const CStrategyBlocks& blocks = m_context.Blocks();
  for (int i = 0; i < blocks.GetSize(); ++i) {
    if (blocks.GetAt(i)->GetName().CompareNoCase(name.c_str()) == 0) {
      RunStrategy(i, nullptr, 0);
      return 0;
    }
  }
  return 1;
}

int CRunScheduler::FindStrategyByNumber(std::int32_t number) const { return m_context.Blocks().FindEnabledIndex(number); }

// Uses FindIndex, where FindStrategyByNumber uses FindEnabledIndex. On failure the caller's index
// keeps its old value.
bool CRunScheduler::FindStrategyIndex(std::int32_t number, int& index) const {
  const int found = m_context.Blocks().FindIndex(number);
  if (found < 0) return false;
  index = found;
  return true;
}

void CRunScheduler::EnableStrategy(std::int32_t number, std::int32_t flag) {
  if (CStrategyBlock* block = BlockAt(FindStrategyByNumber(number))) block->SetEnabled(flag != 0);
}

// Changes the period of a cyclic strategy by posting a message to the block's timer owner. The
// answer 1 therefore means that the request was sent, not that the new period is already in use.
int CRunScheduler::SetStrategyPeriod(std::int32_t number, std::int32_t periodMs) {
  const CStrategyBlocks& blocks = m_context.Blocks();
  CStrategyBlock* block = nullptr;
  for (int i = 0; i < blocks.GetSize() && block == nullptr; ++i) {
    CStrategyBlock* b = blocks.GetAt(i);
    // A period above 0 marks a block whose cyclic thread was started, since the other ways of
    // running a strategy set it to 0.
    if (b->GetNumber() == number && b->GetLoadEnabled() > 0 && b->GetPeriod() > 0) block = b;
  }
  if (block == nullptr) return 0;
  const CTriggerLoop* trigger = nullptr;
  for (const CTriggerLoop* t : m_triggers.cyclic) {
    const CStrategyBlock* b = BlockAt(t->m_strategy);
    if (b != nullptr && b->GetNumber() == number) {
      trigger = t;
      break;
    }
  }
  if (trigger == nullptr || trigger->m_kind != STGY_KIND_LOOP || !trigger->IsCyclic() || periodMs < 0) return 0;
  ::PostThreadMessage(block->GetTimerOwner(), WMU_STGY_SET_PERIOD, 0, static_cast<LPARAM>(periodMs));
  return 1;
}

void CRunScheduler::StopStrategy(std::int32_t number) {
  // Finds the thread and leaves it alone: a running strategy runs to its end.
  const int index = FindStrategyByNumber(number);
  CSingleLock lock(&m_impl->poolLock, TRUE);
  (void)std::find_if(m_impl->pool.begin(), m_impl->pool.end(),
                     [index](const CThreadStrategy* t) { return t->GetStrategyIndex() == index; });
}

bool CRunScheduler::IsStartStrategyDone() {
  // While the start is still going (its waits keep the UI thread's messages
  // going) the start strategies are not done: a stop asked for meanwhile
  // would do nothing here and leave this run going under a frame that
  // believes it stopped.
  if (m_impl->starting) return false;
  if (m_triggers.start.empty()) return true;
  const int index = m_triggers.start.front()->m_strategy;
  // RunStrategyAndWait takes a finished thread out of the list and deletes it, so a start strategy
  // counts as done when no pool thread carries its index.
  CSingleLock lock(&m_impl->poolLock, TRUE);
  return std::none_of(m_impl->pool.begin(), m_impl->pool.end(),
                      [index](const CThreadStrategy* t) { return t->GetStrategyIndex() == index; });
}

// ---------------------------------------------------------------------------
// Scans

int CRunScheduler::RunKeyStrategies(std::int32_t keyCode) {
  // The rights check goes into the search, so a key the user may not use can be treated like one
  // without a trigger.
  const CTriggerKey* trigger = m_triggers.FindKeyTrigger(keyCode, m_host.GetRightsCheck());
  if (trigger == nullptr) return 0;
  // Passed without its trigger and unforced: holding the key down does not start the strategy
  // again while it is running.
  RunStrategy(trigger->m_strategy, nullptr, 0);
  return 1;
}

void CRunScheduler::RunAlarmStrategies(std::int32_t serial, std::int32_t dataId) {
  if (m_context.data == nullptr) return;
  for (CTriggerAlarm* trigger : m_triggers.alarm) {
    // Forced, and with its trigger, so several alarms can run the strategy side by side up to the
    // busy limit for that trigger number.
    if (trigger->Accepts(serial, dataId, *m_context.data) != 0) RunStrategy(trigger->m_strategy, trigger, 1);
  }
}

void CRunScheduler::RunEventStrategies(std::int32_t dataId) {
  if (m_context.data == nullptr) return;
  for (CTriggerEvent* trigger : m_triggers.event) {
    // Follows the alarm scan: each trigger that fires gets its own forced run, even if the
    // strategy is already busy.
    if (trigger->Fires(dataId, *m_context.data) != 0) RunStrategy(trigger->m_strategy, trigger, 1);
  }
}

void CRunScheduler::MarkWatchedData() {
  if (m_context.data != nullptr) m_triggers.MarkWatchedData(*m_context.data);
}

void CRunScheduler::InitTimedTriggers() {
  for (CTriggerLoop* trigger : m_triggers.timed) trigger->InitTimed();
}

// The once-a-second scan. A due strategy that is still running from an earlier time is skipped,
// because force is 0.
void CRunScheduler::RunTimedStrategies() {
  for (CTriggerLoop* trigger : m_triggers.timed) {
    if (trigger->IsDue() != 0) RunStrategy(trigger->m_strategy, nullptr, 0);
  }
  // Goes through the event triggers once more with -1 in place of a data id, as no single data
  // change caused this scan.
  RunEventStrategies(-1);
  m_host.OnSecondTick();
}
