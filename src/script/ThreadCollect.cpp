#include "script/ThreadCollect.h"

#include <algorithm>
#include <cstdio>

#include "common/ExceptionPolicy.h"
#include "os/CString.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "rtdb/ChannelLink.h"
#include "script/ScriptFlags.h"
#include "script/StgyFuncDev.h"
#include "script/ThreadHost.h"

std::atomic<std::uint8_t> g_bStopDevices{0};

namespace {

constexpr DWORD kExitPauseMs = 5;
constexpr DWORD kWaitSliceMs = 10;
constexpr int kPumpPerSlice = 10;

std::unique_ptr<CString> TakeText(LPARAM lParam) {
  return std::unique_ptr<CString>(reinterpret_cast<CString*>(lParam));
}

std::unique_ptr<CDeviceScriptCall> TakeScriptCall(LPARAM lParam) {
  return std::unique_ptr<CDeviceScriptCall>(reinterpret_cast<CDeviceScriptCall*>(lParam));
}

}  // namespace

CDeviceScriptCall::CDeviceScriptCall()
    : m_outcome(std::make_shared<std::atomic<ScriptCallOutcome>>(ScriptCallOutcome::queued)) {}

CDeviceScriptCall::~CDeviceScriptCall() {
  ScriptCallOutcome expected = ScriptCallOutcome::queued;
  m_outcome->compare_exchange_strong(expected, ScriptCallOutcome::dropped);
}

CThreadCollect::CThreadCollect(ICollectDevice* device, IRunThreadHost* host) : m_pDevice(device), m_host(host) {
  m_bAutoDelete = FALSE;
}

CThreadCollect::~CThreadCollect() {
  // The base class would wait only after this object's members are gone,
  // while the thread may still use them.
  EndBeforeDestruction();
}

void CThreadCollect::EndBeforeDestruction() {
  // A thread that deletes itself runs this on its own thread, after its end.
  if (GetCurrentThreadId() == m_nThreadID || HasEnded()) return;
  RequestStop();
  WaitForEnd(INFINITE);
}

void CThreadCollect::AddTimerDevice(ITimerDevice* device) {
  {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    g_TimerDevices.push_back(device);
  }
  CThreadTimer::WakeForChange();
}

void CThreadCollect::JoinTimerList(ICollectDevice& device) {
  {
    CSingleLock lock(&g_csDevTimerList, TRUE);
    if (!TouchesOutside()) return;  // abandoned while starting
    g_TimerDevices.push_back(&device);
    m_timerDevices.push_back(&device);
  }
  CThreadTimer::WakeForChange();
}

void CThreadCollect::LeaveTimerList() {
  CSingleLock lock(&g_csDevTimerList, TRUE);
  for (ITimerDevice* device : m_timerDevices) {
    auto it = std::find(g_TimerDevices.begin(), g_TimerDevices.end(), device);
    if (it != g_TimerDevices.end()) g_TimerDevices.erase(it);
  }
  m_timerDevices.clear();
}

BOOL CThreadCollect::InitInstance() {
  m_start.store(StartState::starting);
  m_bPaused.store(0);
  // A failed start returns FALSE; the thread layer then runs ExitInstance,
  // which tells the host.
  if (m_pDevice == nullptr || m_bStopping.load()) return FALSE;
  try {
    if (m_pDevice->AttachThread(this) < 0) return FALSE;
    m_bAttached = true;
    const std::int32_t period = m_pDevice->GetCollectPeriod();
    if (period == 1 || period == 2) m_pDevice->SetCollectPeriod(kMinTimerPeriod);
    JoinTimerList(*m_pDevice);
    if (m_pDevice->ChildrenOnParentThread() && m_pDevice->ChildrenCollectedOnOwn()) {
      const int count = m_pDevice->GetChildCount();
      for (int i = 0; i < count; ++i) {
        ICollectDevice* child = m_pDevice->GetChild(i);
        if (child == nullptr) continue;
        const std::int32_t childPeriod = child->GetCollectPeriod();
        if (childPeriod <= 0) continue;
        if (childPeriod < kMinTimerPeriod) child->SetCollectPeriod(kMinTimerPeriod);
        JoinTimerList(*child);
      }
    }
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  }
  // The device start waits for this, then resumes every collection thread.
  m_host.Call([this](IRunThreadHost& host) { host.SignalThreadDone(this); });
  ParkUntilStarted();
  return TRUE;
}

void CThreadCollect::ParkUntilStarted() {
  // The stopping mark and the parked state are each written before the
  // other is read, so a stop either keeps the thread from suspending or
  // finds it parked and resumes it.
  m_start.store(StartState::parked);
  if (!m_bStopping.load()) {
    try {
      SuspendThread();
    } catch (...) {
      // The thread is being ended in its suspension: leave the device and
      // free the queue before the unwinding goes on.
      m_start.store(StartState::running);
      ExitInstance();
      throw;
    }
  }
  m_start.store(StartState::running);
}

int CThreadCollect::Run() {
  MSG msg;
  while (!m_bClosed) {
    const BOOL got = ::GetMessage(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      m_nQuitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (!PreTranslateMessage(&msg)) ::DispatchMessage(&msg);
  }
  return m_bExited ? m_nQuitCode : ExitInstance();
}

bool CThreadCollect::IsRequest(UINT message) const {
  switch (message) {
    case WMD_DEVICE_COLLECT:
    case WMD_DEVICE_WRITE:
    case STGY_WMD_COLLECT_NOW:
    case STGY_WMD_SET_PERIOD:
    case STGY_WMD_ENABLE:
    case WMD_DEVICE_INIT_RUN:
    case WMD_DEVICE_SCRIPT_CALL:
      return true;
    default:
      return false;
  }
}

BOOL CThreadCollect::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_CLOSE) {
    OnClose();
    return TRUE;
  }
  if (!IsRequest(msg->message)) return CWinThread::PreTranslateMessage(msg);
  if (ScriptsStopRequested() || !TouchesOutside()) {
    Discard(*msg);
    return TRUE;
  }
  HandleRequest(*msg);
  return TRUE;
}

void CThreadCollect::HandleRequest(const MSG& msg) {
  ICollectDevice* target = m_pDevice != nullptr ? m_pDevice->FindServedDevice(msg.wParam) : nullptr;
  const int argument = static_cast<int>(msg.lParam);
  bool setDone = true;
  // A text or call taken over here is freed on every way out of the try.
  try {
    switch (msg.message) {
      case WMD_DEVICE_COLLECT:
        setDone = false;
        if (g_bStopDevices.load() != 0 || IsPaused()) break;
        if (target != nullptr) CollectOn(*target, argument);
        break;
      case WMD_DEVICE_WRITE: {
        std::unique_ptr<CString> text = TakeText(msg.lParam);
        if (target != nullptr) WriteTo(*target, std::move(text));
        break;
      }
      case STGY_WMD_COLLECT_NOW:
        ::Sleep(0);
        if (target != nullptr) CollectOn(*target, argument);
        break;
      case STGY_WMD_SET_PERIOD:
        if (target != nullptr) target->SetPeriod(static_cast<std::int32_t>(msg.lParam));
        break;
      case STGY_WMD_ENABLE:
        if (target != nullptr) target->SetEnabled(msg.lParam != 0);
        break;
      case WMD_DEVICE_INIT_RUN:
        if (target != nullptr) target->InitRun();
        break;
      case WMD_DEVICE_SCRIPT_CALL: {
        std::unique_ptr<CDeviceScriptCall> call = TakeScriptCall(msg.lParam);
        if (target != nullptr && call != nullptr) {
          call->MarkTaken();
          target->OnScriptCall(std::move(call));
        }
        break;
      }
      default:
        break;
    }
  } catch (const CException& e) {
    LogException(e);
  }
  EndRequest(setDone, msg.message == WMD_DEVICE_WRITE);
}

void CThreadCollect::EndRequest(bool signal, bool write) {
  if (write) TakeOnePendingWrite();
  if (signal) m_sync->done.SetEvent();
}

void CThreadCollect::CollectOn(ICollectDevice& target, int argument) {
  if (&target == m_pDevice) {
    m_pDevice->Collect(argument);
  } else {
    m_pDevice->CollectChild(target, argument);
  }
}

void CThreadCollect::WriteTo(ICollectDevice& target, std::unique_ptr<CString> text) {
  if (&target == m_pDevice) {
    m_pDevice->WriteChannel(std::move(text));
  } else {
    m_pDevice->WriteChild(target, std::move(text));
  }
}

void CThreadCollect::Discard(const MSG& msg) {
  switch (msg.message) {
    case WMD_DEVICE_WRITE:
      TakeText(msg.lParam).reset();
      TakeOnePendingWrite();
      break;
    case WMD_DEVICE_SCRIPT_CALL:
      // Its caller waits for the done event and then reads that the call
      // was dropped.
      TakeScriptCall(msg.lParam).reset();
      m_sync->done.SetEvent();
      break;
    default:
      break;
  }
}

void CThreadCollect::TakeOnePendingWrite() {
  std::int32_t count = m_sync->pendingWrites.load();
  while (count > 0 && !m_sync->pendingWrites.compare_exchange_weak(count, count - 1)) {
  }
}

void CThreadCollect::OnClose() {
  SetThreadPriority(THREAD_PRIORITY_HIGHEST);
  ExitInstance();
  m_sync->done.SetEvent();
  m_bClosed = true;
}

int CThreadCollect::ExitInstance() {
  if (m_bExited) return m_nQuitCode;
  m_bExited = true;
  if (m_bAttached && TouchesOutside()) {
    try {
      m_pDevice->StopRun();
    } catch (const CException& e) {
      LogException(e);
    }
    m_pDevice->ClearThread();
  }
  LeaveTimerList();
  ReleaseQueuedRequests();
  ::Sleep(kExitPauseMs);
  m_sync->done.SetEvent();
  m_host.Call([this](IRunThreadHost& host) { host.SignalThreadDone(this); });
  return CWinThread::ExitInstance();
}

void CThreadCollect::ReleaseQueuedRequests() {
  // From here on every poster finds the limit reached. Writes counted before
  // may still be on their way; each lands in the queue (or its post fails
  // and the poster takes its count back), so wait a little for them.
  const std::int32_t counted = m_sync->pendingWrites.exchange(kWritesClosed);
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WMD_DEVICE_WRITE) {
        Discard(msg);
        continue;
      }
      TakeText(msg.lParam).reset();
      m_sync->pendingWrites.fetch_sub(1);
    }
    // Counted writes not yet seen: those counted before the close, plus late
    // counts, minus failed posts and the writes freed above.
    const std::int32_t outstanding = counted + (m_sync->pendingWrites.load() - kWritesClosed);
    if (outstanding <= 0 || ::GetTickCount() - start >= kInFlightWaitMs) break;
    ::Sleep(1);
  }
}

void CThreadCollect::RequestStop() {
  m_bStopping.store(true);
  PostThreadMessage(WM_CLOSE, 0, 0);
  // A thread parked for the device start, or one whose start is still held,
  // goes on and ends: it sees the mark or the WM_CLOSE.
  const StartState state = m_start.load();
  if (state == StartState::parked || state == StartState::notStarted) ResumeThread();
}

bool CThreadCollect::WaitForStop(DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    if (WaitForEnd(kWaitSliceMs) == WAIT_OBJECT_0) return true;
    if (IsUiThread()) PumpMessages(kPumpPerSlice);
    if (timeoutMs != INFINITE && ::GetTickCount() - start >= timeoutMs) return HasEnded();
  }
}

void CThreadCollect::Abandon(std::unique_ptr<CThreadCollect> thread) {
  if (!thread) return;
  thread->m_bAbandoned.store(true);
  // The owner may destroy the host as soon as this returns.
  thread->m_host.Detach();
  // The next run's timer thread must not tick devices of this one.
  thread->LeaveTimerList();
  thread.release()->DeleteWhenEnded();
}

bool CThreadCollect::StopAndJoin(std::unique_ptr<CThreadCollect>& thread, DWORD timeoutMs) {
  if (!thread) return true;
  thread->RequestStop();
  if (thread->WaitForStop(timeoutMs)) {
    thread.reset();
    return true;
  }
  std::fprintf(stderr, "vexo_runtime: collection thread %u did not end within %u ms; left to end by itself\n",
               static_cast<unsigned>(thread->m_nThreadID), static_cast<unsigned>(timeoutMs));
  Abandon(std::move(thread));
  return false;
}
