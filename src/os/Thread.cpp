/*
 * Runs a CWinThread object on its own system thread and lets other threads suspend, resume,
 * message and stop it. Both sides work on a State guarded by its mutex and held by shared
 * ownership, so the thread can still signal its end after the object is deleted. CreateThread
 * makes the queue and starts the runner, which binds the queue, waits out a suspended start, calls
 * the virtual methods, closes the queue and sets the ended event last. A stop is a flag, a wake-up
 * and a quit request; a thread that meets it while suspending itself unwinds to the runner.
 */
#include "os/Thread.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

#include "os/Sync.h"

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local CWinThread* t_currentThread = nullptr;

DWORD AllocateThreadId() {
  DWORD id = 0;
  while (id == 0) id = g_nextThreadId.fetch_add(1);
  return id;
}

// Carries a worker thread to its entry when it is ended from inside. Not an
// exception class of the platform, so catch sites for those do not take it.
struct ThreadEndUnwind {
  int exitCode;
};

constexpr int kForcedExitCode = -1;

}  // namespace

DWORD GetCurrentThreadId() {
  // The runner presets t_threadId, so on a CWinThread this equals m_nThreadID; other threads draw
  // an id on their first call.
  if (t_threadId == 0) t_threadId = AllocateThreadId();
  return t_threadId;
}

struct CWinThread::State {
  std::mutex mutex;
  std::condition_variable resumed;
  DWORD suspendCount = 0;
  bool keptResume = false;
  bool stopRequested = false;
  bool started = false;
  bool finishing = false;   // the thread has left its code
  // Written together with finishing; DeleteWhenEnded reads it so that the object is not deleted
  // twice.
  bool deletesItself = false;
  bool deleteOnEnd = false;
  int priority = THREAD_PRIORITY_NORMAL;
  int exitCode = 0;
  int startError = 0;
  DWORD id = 0;
  CSystemThread thread;
  std::shared_ptr<CThreadQueue> queue;
  CEvent ended{FALSE, TRUE};

  bool OnOwnThread() const { return thread.IsCurrent(); }

  void RequestStop() {
    std::shared_ptr<CThreadQueue> q;
    {
      std::lock_guard<std::mutex> guard(mutex);
      stopRequested = true;
      // The copy keeps the queue alive and lets the quit request be made without holding this
      // mutex.
      q = queue;
    }
    resumed.notify_all();
    if (q) msgcore::RequestQuit(*q, kForcedExitCode);
  }
};

struct CWinThreadRunner {
  static void Main(CWinThread* self, std::shared_ptr<CWinThread::State> st) {
    t_threadId = st->id;
    msgcore::BindQueueToCurrentThread(st->queue);
    t_currentThread = self;
    SetThreadMessageFilter(self);
    bool run = false;
    {
      std::unique_lock<std::mutex> lock(st->mutex);
      // A stop request also releases a suspended start; run is then false, InitInstance is not
      // called and the exit code is -1.
      st->resumed.wait(lock, [&st] { return st->suspendCount == 0 || st->stopRequested; });
      run = !st->stopRequested;
    }
    int code = run ? 0 : kForcedExitCode;
    if (run) {
      try {
        code = self->InitInstance() ? self->Run() : self->ExitInstance();
      } catch (const ThreadEndUnwind& end) {
        code = end.exitCode;
      }
    }
    SetThreadMessageFilter(nullptr);
    t_currentThread = nullptr;
    msgcore::CloseQueue(st->queue);
    bool deleteSelf = false;
    {
      std::lock_guard<std::mutex> guard(st->mutex);
      st->exitCode = code;
      st->finishing = true;
      // Decided under the mutex: a DeleteWhenEnded call either came earlier and set deleteOnEnd,
      // or comes later and sees finishing.
      deleteSelf = self->m_bAutoDelete || st->deleteOnEnd;
      st->deletesItself = deleteSelf;
    }
    // From here on the object may be gone unless this thread deletes it.
    if (deleteSelf) delete self;
    // st still holds the State here, even when the object has just been deleted.
    st->ended.SetEvent();
  }
};

CWinThread::CWinThread() : m_state(std::make_shared<State>()) {}

CWinThread::~CWinThread() {
  State& st = *m_state;
  if (!st.thread.Joinable()) return;
  if (st.OnOwnThread()) {
    st.thread.Detach();
    return;
  }
  st.RequestStop();
  st.thread.Join();
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize) {
  return CreateThread(createFlags, stackSize, GetPlatformThreadStarter());
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, IThreadStarter& starter) {
  State& st = *m_state;
  // Held across the start: the new thread stops at this mutex in Main, so it cannot reach
  // InitInstance before the handle and started are set.
  std::lock_guard<std::mutex> guard(st.mutex);
  if (st.started) {
    st.startError = EINVAL;
    return FALSE;
  }
  st.id = AllocateThreadId();
  st.suspendCount = (createFlags & CREATE_SUSPENDED) != 0 ? 1 : 0;
  m_nThreadID = st.id;
  int error = 0;
  try {
    st.queue = msgcore::CreateQueue(st.id);
    CWinThread* self = this;
    std::shared_ptr<State> state = m_state;
    error = st.thread.Start([self, state] { CWinThreadRunner::Main(self, state); },
                            stackSize != 0 ? stackSize : GetDefaultStackBytes(), starter);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  st.startError = error;
  // A failed start leaves started false and drops the queue, so CreateThread may be called again.
  if (error != 0) {
    if (st.queue) msgcore::CloseQueue(st.queue);
    st.queue.reset();
    m_nThreadID = 0;
    return FALSE;
  }
  st.started = true;
  return TRUE;
}

int CWinThread::GetStartError() const {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  return m_state->startError;
}

DWORD CWinThread::SuspendThread() {
  State& st = *m_state;
  std::unique_lock<std::mutex> lock(st.mutex);
  if (!st.started) return static_cast<DWORD>(-1);
  // Example: a thread created suspended has count 1; a suspend from another thread returns 1 and
  // leaves 2, so two resumes are needed.
  if (!st.OnOwnThread()) return st.suspendCount++;
  if (st.keptResume) {
    st.keptResume = false;
    return st.suspendCount;
  }
  if (st.stopRequested) {
    lock.unlock();
    throw ThreadEndUnwind{kForcedExitCode};
  }
  const DWORD previous = st.suspendCount++;
  st.resumed.wait(lock, [&st] { return st.suspendCount == 0 || st.stopRequested; });
  // A count above 0 means that the stop request ended the wait. When the count did reach 0 the
  // call returns normally, even if a stop was requested too.
  if (st.suspendCount != 0) {
    lock.unlock();
    throw ThreadEndUnwind{kForcedExitCode};
  }
  return previous;
}

DWORD CWinThread::ResumeThread() {
  State& st = *m_state;
  std::lock_guard<std::mutex> guard(st.mutex);
  if (!st.started) return static_cast<DWORD>(-1);
  const DWORD previous = st.suspendCount;
  // A second early resume only sets the same flag again. With count 2, the first resume returns 2
  // and wakes nobody; the next returns 1 and wakes the thread.
  if (st.suspendCount == 0) {
    st.keptResume = true;
  } else if (--st.suspendCount == 0) {
    st.resumed.notify_all();
  }
  return previous;
}

int CWinThread::GetThreadPriority() const {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  return m_state->priority;
}

BOOL CWinThread::SetThreadPriority(int priority) {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  m_state->priority = priority;
  return TRUE;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<CThreadQueue> q;
  {
    std::lock_guard<std::mutex> guard(m_state->mutex);
    q = m_state->queue;
  }
  return q ? msgcore::Post(*q, nullptr, message, wParam, lParam) : FALSE;
}

DWORD CWinThread::WaitForEnd(DWORD milliseconds) const {
  {
    std::lock_guard<std::mutex> guard(m_state->mutex);
    // Only the runner sets ended, so an infinite wait on a thread that was never started would not
    // return.
    if (!m_state->started) return WAIT_OBJECT_0;
  }
  return m_state->ended.Wait(milliseconds);
}

bool CWinThread::HasEnded() const { return WaitForEnd(0) == WAIT_OBJECT_0; }

int CWinThread::GetExitCode() const {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  return m_state->exitCode;
}

BOOL CWinThread::EndByForce(DWORD waitMilliseconds) {
  State& st = *m_state;
  {
    std::lock_guard<std::mutex> guard(st.mutex);
    if (!st.started) return TRUE;
  }
  // The thread cannot wait for its own end, so it unwinds to the runner from here and the call
  // does not return.
  if (st.OnOwnThread()) throw ThreadEndUnwind{kForcedExitCode};
  st.RequestStop();
  return st.ended.Wait(waitMilliseconds) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

bool CWinThread::IsStopRequested() const {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  return m_state->stopRequested;
}

void CWinThread::DeleteWhenEnded() {
  bool deleteNow = false;
  {
    std::lock_guard<std::mutex> guard(m_state->mutex);
    if (!m_state->started) {
      deleteNow = true;
    } else if (m_state->finishing) {
      // The runner has already decided: either it deletes the object itself, or the delete falls
      // to this call.
      deleteNow = !m_state->deletesItself;
    } else {
      m_state->deleteOnEnd = true;
    }
  }
  // Done after the mutex is released, because the delete may destroy the State that contains it.
  if (deleteNow) delete this;
}

CWinThread* CWinThread::GetCurrent() { return t_currentThread; }

BOOL CWinThread::InitInstance() { return TRUE; }

int CWinThread::Run() {
  MSG msg;
  for (;;) {
    const BOOL got = ::GetMessage(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      m_nQuitCode = static_cast<int>(msg.wParam);
      break;
    }
    // A message for which PreTranslateMessage answers TRUE goes no further.
    if (!PreTranslateMessage(&msg)) ::DispatchMessage(&msg);
  }
  return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }

int CWinThread::ExitInstance() { return m_nQuitCode; }

// The catch in CWinThreadRunner::Main receives this and takes the value as the thread's exit code.
void AfxEndThread(UINT exitCode) { throw ThreadEndUnwind{static_cast<int>(exitCode)}; }
