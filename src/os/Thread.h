// Worker threads with a message queue of their own.
//
// CWinThread runs InitInstance, then Run (by default a message loop that hands
// each message to PreTranslateMessage and then to its target), then
// ExitInstance, on a thread of its own. The queue exists from CreateThread on,
// so messages can be posted to a thread that is still suspended.
//
// What differs from a thread of the desktop platform, because POSIX has no
// way to stop or kill a thread from outside:
// - SuspendThread called by the thread on itself blocks it until it is
//   resumed. Called from another thread it only counts: the thread runs on
//   until it suspends itself, and the resumes needed to release it include
//   those counts. A thread that has not begun its code yet (created
//   suspended) begins only when the count is back at 0.
// - A ResumeThread that arrives while the thread is not suspended is kept
//   (at most one) and makes its next self-suspension return at once, so that
//   a hand-off "set the work, resume" is never lost when the resume comes
//   before the thread has suspended itself.
// - EndByForce does not kill. It sets the thread's stop request, asks its
//   message loop to quit (WM_QUIT with exit code -1, after the messages
//   already queued; this cannot fail on a full queue), cancels a start that
//   is still suspended and ends a thread blocked in its own SuspendThread at
//   that point (by unwinding, so every lock it holds on the way is released).
//   It then waits the given time and reports whether the thread has ended.
//   A thread busy elsewhere must poll IsStopRequested (or its own stop flags)
//   to end; when it does not end in time it is still running, and its object
//   must not be deleted: DeleteWhenEnded hands the object to the thread.
// - Ending a thread from inside (AfxEndThread, a stop met in SuspendThread)
//   unwinds its stack with an object that is no platform exception: code on
//   worker threads that catches everything (catch (...)) must rethrow.
// - Priorities are recorded and read back but do not change scheduling
//   (raising a thread's priority needs privileges on Linux).
#pragma once

#include <memory>

#include "os/Messages.h"
#include "os/SystemThread.h"
#include "os/WinTypes.h"

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The id of the calling thread: never 0, unique for the life of the process.
DWORD GetCurrentThreadId();

class CWinThread : public CMessageFilter {
public:
  CWinThread();
  // Ends a thread that still runs first (stop request, then waits for it
  // without limit): delete a running thread only when it is known to stop.
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread before
  // InitInstance. FALSE when it was started already or could not start
  // (GetStartError says why). The stack is stackSize bytes, 0 meaning the
  // class's own need (GetDefaultStackBytes). The starter makes the system
  // thread (by default the platform's).
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0);
  BOOL CreateThread(DWORD createFlags, UINT stackSize, IThreadStarter& starter);
  // The error number of the last CreateThread that could not start the
  // thread (EINVAL: it was started already); 0 after one that did.
  int GetStartError() const;

  // The previous suspend count; (DWORD)-1 when the thread was never created.
  DWORD SuspendThread();
  DWORD ResumeThread();

  int GetThreadPriority() const;
  BOOL SetThreadPriority(int priority);

  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Waits for the end of the thread: WAIT_OBJECT_0 when it has ended (or was
  // never created), else WAIT_TIMEOUT.
  DWORD WaitForEnd(DWORD milliseconds) const;
  bool HasEnded() const;
  // The exit code once the thread has ended.
  int GetExitCode() const;

  // See the header comment. TRUE when the thread had ended when it returned.
  BOOL EndByForce(DWORD waitMilliseconds);
  bool IsStopRequested() const;
  // Deletes this object once the thread has ended (at once when it has). The
  // object must have been made with new.
  void DeleteWhenEnded();

  // The CWinThread running the calling thread, or none.
  static CWinThread* GetCurrent();

  // The stack a thread of this class needs when its maker names none:
  // kThreadStackBytes, more for a class whose code nests deeper.
  virtual std::size_t GetDefaultStackBytes() const { return kThreadStackBytes; }

  virtual BOOL InitInstance();
  // The message loop: GetMessage, PreTranslateMessage, DispatchMessage until
  // WM_QUIT; then ExitInstance, whose result is the thread's exit code.
  virtual int Run();
  BOOL PreTranslateMessage(MSG* msg) override;
  // The exit code: the code of the WM_QUIT that ended the loop, else 0.
  virtual int ExitInstance();

  DWORD m_nThreadID = 0;
  // Delete the object when the thread ends (it must then have been made with new).
  BOOL m_bAutoDelete = TRUE;

protected:
  int m_nQuitCode = 0;

private:
  friend struct CWinThreadRunner;
  struct State;
  std::shared_ptr<State> m_state;
};

// Ends the calling worker thread at once (unwinding its stack; ExitInstance is
// not called). Only for a thread run by CWinThread.
[[noreturn]] void AfxEndThread(UINT exitCode);
