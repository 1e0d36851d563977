#include "script/ThreadStrategy.h"

#include <new>

#include "common/ExceptionPolicy.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "script/ScriptFlags.h"
#include "script/StgyDataAccess.h"
#include "script/StgyTickList.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/StrategyContext.h"
#include "script/ThreadHost.h"
#include "script/Trigger.h"

CEvent g_evtViewPassDone{FALSE, TRUE};

namespace {

constexpr UINT kSetPeriodMessage = 0x8046;
constexpr DWORD kExitPauseMs = 5;
constexpr DWORD kTimerSettleMs = 10;

}  // namespace

CThreadStrategy::CThreadStrategy(IStrategyThreadHost& host) : m_host(&host) {
  // The scheduler owns the object and deletes it once the thread has ended.
  m_bAutoDelete = FALSE;
  host.RegisterThread(this);
}

CThreadStrategy::~CThreadStrategy() {
  m_host.Call([this](IStrategyThreadHost& host) { host.UnregisterThread(this); });
}

void CThreadStrategy::CutOffHost(std::shared_ptr<void> keepAlive) {
  m_host.Detach();
  m_keepAlive = std::move(keepAlive);
}

bool CThreadStrategy::HostContext(CStrategyContext& out) {
  out = CStrategyContext();
  return m_host.Call([&out](IStrategyThreadHost& host) { out = host.GetStrategyContext(); });
}

void CThreadStrategy::SetStrategy(int index, CTriggerObj* trigger) {
  CSingleLock lock(&m_lock, TRUE);
  m_index = index;
  m_trigger = trigger;
}

bool CThreadStrategy::IsBusy() const {
  CSingleLock lock(&m_lock, TRUE);
  return m_busy != 0;
}

int CThreadStrategy::GetStrategyIndex() const {
  CSingleLock lock(&m_lock, TRUE);
  return m_index;
}

CTriggerObj* CThreadStrategy::GetTrigger() const {
  CSingleLock lock(&m_lock, TRUE);
  return m_trigger;
}

bool CThreadStrategy::TryAssign(int index, CTriggerObj* trigger) {
  // A run-once thread (also every thread not yet set up, run-once being the
  // default) takes no pool run: it ends after its own block, and a run handed
  // to it in the pause before its end would be lost.
  if (IsRunOnce() || IsCyclic() || IsInterrupt() || IsStopping()) return false;
  CSingleLock lock(&m_lock, TRUE);
  if (m_busy != 0 || m_index != -1 || !m_waitsForRuns) return false;
  m_index = index;
  m_trigger = trigger;
  // Busy from the hand-off on: a second request arriving before the thread
  // has woken must not take the same thread and overwrite this run.
  m_busy = 1;
  return true;
}

void CThreadStrategy::SignalStop() { m_stop.SetEvent(); }

void CThreadStrategy::RequestStop() {
  m_stopRequest.store(1);
  m_stop.SetEvent();
  // A cyclic thread lives in its message loop: WM_CLOSE ends it there.
  if (IsCyclic()) PostThreadMessage(WM_CLOSE, 0, 0);
}

bool CThreadStrategy::IsStopping() const { return m_stopRequest.load() != 0; }

bool CThreadStrategy::StopWanted() const { return IsStopping() || m_stop.IsSet() || IsStopRequested(); }

BOOL CThreadStrategy::InitInstance() { return TRUE; }

CStrategyBlock* CThreadStrategy::CurrentBlock() {
  CStrategyContext context;
  return HostContext(context) ? context.Blocks().GetAt(GetStrategyIndex()) : nullptr;
}

void CThreadStrategy::EvaluateBlock(CStrategyBlock& block) {
  // The run holds this copy, not the host's context, so an evaluation that
  // outlives its host reads nothing of it.
  CStrategyContext context;
  if (!HostContext(context) || context.engine == nullptr || context.data == nullptr) return;
  CStrategyRun run(context);
  std::int32_t continueFlag = 0;
  block.Evaluate(run, continueFlag);
}

bool CThreadStrategy::RunOnce() {
  CTriggerObj* trigger = nullptr;
  CStrategyBlock* block = nullptr;
  CStrategyContext context;
  if (!HostContext(context)) return false;
  {
    CSingleLock lock(&m_lock, TRUE);
    block = context.Blocks().GetAt(m_index);
    if (block == nullptr) return false;
    m_busy = 1;
    trigger = m_trigger;
  }
  block->AttachThread(this);
  bool confirmed = true;
  if (trigger != nullptr) {
    confirmed = context.data != nullptr && trigger->Confirm(*context.data) == 1;
  }
  if (confirmed && !StopWanted()) EvaluateBlock(*block);
  CSingleLock lock(&m_lock, TRUE);
  m_busy = 0;
  m_index = -1;
  m_trigger = nullptr;
  return true;
}

void CThreadStrategy::RunPooled() {
  try {
    for (;;) {
      if (!RunOnce() || IsRunOnce() || StopWanted()) break;
      // Waits for the next run. A resume that came before this point is kept
      // by the thread layer, so a hand-off is never lost.
      SuspendThread();
      if (m_stop.Wait(0) == WAIT_OBJECT_0 || StopWanted()) break;
    }
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
  }
}

int CThreadStrategy::Run() {
  int code = 0;
  if (IsCyclic()) {
    code = RunCyclic();
  } else {
    if (!IsInterrupt()) RunPooled();
    code = ExitInstance();
  }
  // Ended: the thread takes no further run and holds none.
  CSingleLock lock(&m_lock, TRUE);
  m_waitsForRuns = false;
  m_busy = 0;
  m_index = -1;
  m_trigger = nullptr;
  return code;
}

int CThreadStrategy::RunCyclic() {
  {
    CSingleLock lock(&m_lock, TRUE);
    m_busy = 1;
  }
  CStrategyBlock* block = CurrentBlock();
  if (block == nullptr || StopWanted()) return ExitInstance();
  block->AttachThread(this);
  m_timerId = static_cast<UINT_PTR>(block->GetNumber() + kTimerIdOffset);
  ::SetTimer(nullptr, m_timerId, static_cast<UINT>(block->GetPeriod()));
  Sleep(kTimerSettleMs);
  block->SetTimerOwner(m_nThreadID);
  // A stop asked for before the loop began: WM_CLOSE is already queued.
  return CWinThread::Run();
}

void CThreadStrategy::OnCyclicTimer() {
  if (ScriptsStopRequested() || StopWanted()) return;
  CStrategyContext context;
  if (!HostContext(context)) return;
  CStrategyBlock* block = context.Blocks().GetAt(GetStrategyIndex());
  if (block == nullptr) return;
  g_TimerFuncs.TickAll(context);
  g_CounterFuncs.TickAll(context);
  try {
    EvaluateBlock(*block);
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
  }
  if (GetStrategyIndex() == 1) {
    // Reset before the request so that a pass that ends at once is not missed.
    g_evtViewPassDone.ResetEvent();
    m_host.Call([](IStrategyThreadHost& host) { host.KickAnimationClock(); });
    WaitForAnyEvent({&g_evtViewPassDone, &m_stop}, kViewPassWaitMs);
  }
}

void CThreadStrategy::OnClose() {
  SetThreadPriority(THREAD_PRIORITY_HIGHEST);
  if (!IsCyclic() && !IsInterrupt()) return;
  if (IsCyclic() && m_timerId != 0) {
    ::KillTimer(nullptr, m_timerId);
    m_timerId = 0;
  }
  if (CStrategyBlock* block = CurrentBlock()) block->SetTimerOwner(0);
  // The message loop ends and runs ExitInstance.
  PostQuitMessage(0);
}

BOOL CThreadStrategy::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_TIMER:
      if (IsCyclic()) OnCyclicTimer();
      return TRUE;
    case kSetPeriodMessage:
      if (IsCyclic()) {
        if (m_timerId != 0) ::KillTimer(nullptr, m_timerId);
        if (CStrategyBlock* block = CurrentBlock()) {
          m_timerId = static_cast<UINT_PTR>(block->GetNumber() + kTimerIdOffset);
          ::SetTimer(nullptr, m_timerId, static_cast<UINT>(msg->lParam));
        }
      }
      return TRUE;
    default:
      return CWinThread::PreTranslateMessage(msg);
  }
}

int CThreadStrategy::ExitInstance() {
  Sleep(kExitPauseMs);
  m_host.Call([this](IStrategyThreadHost& host) { host.SignalThreadDone(this); });
  return CWinThread::ExitInstance();
}
