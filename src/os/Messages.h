// The message core: per-thread message queues, message targets with handles,
// posted and sent messages, timers and the pumps that waits of the UI thread
// run on. No window is needed: a target is any object with a message handler,
// owned by the thread that created it.
//
// Rules the rest of the runtime relies on:
// - PostMessage / PostThreadMessage queue the message (first in, first out per
//   queue) and return at once.
// - SendMessage on the target's own thread calls the handler directly. From
//   another thread it queues the message and blocks until the owning thread
//   has run the handler, and returns its result. While it blocks, the sender
//   keeps serving messages sent to its own thread, so two threads sending to
//   each other do not lock each other out.
// - A thread serves the messages sent to it inside every wait of this core:
//   GetMessage, PeekMessage, WaitMessage, PumpMessages and WaitWithPump. A
//   thread blocked elsewhere (a plain event wait, a sleep) serves nothing; a
//   sender to it waits until it comes back to the core.
// - Retrieval order: sent messages (served, never returned), posted messages
//   (input included) that pass the filter in queue order, the quit request,
//   WM_PAINT, then WM_TIMER. WM_PAINT is generated while a visible window of
//   the thread has an update region (Window.h) and is never removed by a
//   peek: painting removes it. WM_TIMER is generated only when nothing of
//   the above passes the filter, and a timer never has more than one
//   WM_TIMER pending: it is made when it is retrieved, and the timer's
//   period starts again when it is removed, so a slow handler leaves no
//   backlog, and KillTimer leaves nothing behind.
// - Timers and message times run on GetTickCount of the platform clock, so a
//   test clock moves them.
// - Every message records the cursor position of its moment in MSG::pt;
//   input messages also carry the key state of their moment. Taking a
//   message makes both the thread's current ones (GetMessagePos,
//   GetMessageTime, GetKeyState of Input.h).
#pragma once

#include <memory>

#include "os/WinTypes.h"

class CEvent;
class CMessageTarget;
class CThreadQueue;

namespace msgcore {
void ReleaseTarget(CMessageTarget& target);
}

// A receiver of messages. Create registers it with the calling thread, which
// owns it from then on: its handler runs only on that thread. The handle stays
// valid until Destroy or the destructor. Destroy it on its owning thread.
// A target can also be a window (Window.h): its handle is then a window
// handle with a place in the window tree.
class CMessageTarget {
public:
  CMessageTarget() = default;
  virtual ~CMessageTarget();
  CMessageTarget(const CMessageTarget&) = delete;
  CMessageTarget& operator=(const CMessageTarget&) = delete;

  // Registers the target with the calling thread and returns its handle (the
  // same handle when it is registered already). The first thread to register
  // a target becomes the UI thread unless one was named with InitUiThread.
  HWND Create();
  // Unregisters the target and kills its timers; messages still queued for it
  // are dropped when they come up, senders waiting on it get 0. A window is
  // destroyed as DestroyWindow does it (its messages included); from the
  // destructor the target itself gets no more messages.
  void Destroy();

  HWND GetSafeHwnd() const { return m_hWnd; }

  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
  friend void msgcore::ReleaseTarget(CMessageTarget& target);
  void Unregister();

  HWND m_hWnd = nullptr;
};

// Hook of a thread whose user input comes from outside the message core (the
// screen backend): every wait calls Poll first and Poll(true) right before it
// sleeps, at most PollInterval ms (INFINITE: until a timer, a message or the
// source's own msgcore::WakeThread); Poll queues input, runs no handlers.
class IMessagePollSource {
public:
  virtual ~IMessagePollSource() = default;
  // block: the caller is about to sleep (else it only looks at the queue).
  virtual void Poll(bool block) = 0;
  virtual DWORD PollInterval() const = 0;
};

// The calling thread's poll source (not owned); nullptr removes it.
void SetThreadPollSource(IMessagePollSource* source);

// Hook that sees every message a pump of this thread takes before it is
// dispatched (the thread's PreTranslateMessage). TRUE means handled: the
// message is not dispatched.
class CMessageFilter {
public:
  virtual ~CMessageFilter() = default;
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Handle filter of GetMessage/PeekMessage that selects thread messages only
// (those posted without a target).
inline HWND const HWND_THREAD_ONLY = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Runs target.OnMessage on the given thread inside one of its waits and
// returns its result; a direct call when threadId is the caller's. The target
// need not be registered. 0 when the thread has no queue (or its queue closes
// before it served the message). This is how platform services hand work to
// the UI thread (message boxes).
LRESULT SendMessageToThread(DWORD threadId, CMessageTarget& target, UINT message, WPARAM wParam,
                            LPARAM lParam);

// Retrieval from the calling thread's queue. hwnd: nullptr any message of the
// thread, HWND_THREAD_ONLY thread messages only, else messages of that target.
// A range of 0, 0 takes every message; WM_QUIT passes every range.
// GetMessage blocks until a message passes and returns FALSE for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until the calling thread's queue has a message or a due timer.
BOOL WaitMessage();
// Calls the target's handler (on its own thread only), or the timer callback
// of a WM_TIMER whose timer exists with that callback. 0 when nothing runs.
// Before a mouse message reaches a window, the window gets WM_SETCURSOR; a
// WM_PAINT whose handler did not paint validates the window afterwards.
LRESULT DispatchMessage(const MSG* msg);
// Key messages get their characters from the input layer, which queues
// WM_CHAR itself; this only answers whether the message is a key message.
BOOL TranslateMessage(const MSG* msg);
// The screen position (x low word, y high word) and the time of the last
// message the calling thread took from its queue.
DWORD GetMessagePos();
LONG GetMessageTime();
// Asks the calling thread's message loop to end: WM_QUIT with the code comes
// after every posted message already queued.
void PostQuitMessage(int exitCode);

// Timers. With a target they belong to the target's thread; with no target to
// the calling thread (WM_TIMER with no target). The given id is kept, also for
// a thread timer (a thread timer with id 0 gets a new one; a target timer
// needs an id other than 0); setting an existing id restarts it with the new
// period and callback. Periods below the platform's shortest interval,
// USER_TIMER_MINIMUM (10 ms), are that interval, so period 0 means 10 ms.
// Returns the id, 0 on failure (unknown target, id 0 with a target).
constexpr UINT USER_TIMER_MINIMUM = 10;
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Serves the sent messages of the calling thread and dispatches at most
// maxMessages of its posted messages and timers, each through the thread's
// message filter first. A WM_QUIT met on the way is kept for the thread's
// message loop. Returns the number of messages taken.
int PumpMessages(int maxMessages);

// Waits until the event is set or the time-out passes (INFINITE: none) while
// the calling thread keeps its queue going: sent messages are served at
// once, posted messages and timers are pumped, at most maxPerWake between two
// looks at the event. WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD WaitWithPump(CEvent& event, DWORD timeout, int maxPerWake = 10);

// The calling thread's message filter (none by default; a worker thread has
// its own PreTranslateMessage installed). Not owned.
void SetThreadMessageFilter(CMessageFilter* filter);
CMessageFilter* GetThreadMessageFilter();

BOOL IsWindow(HWND hwnd);
// The thread that owns the target; 0 for an unknown handle.
DWORD GetWindowThreadId(HWND hwnd);

// The UI thread: the thread that called InitUiThread last, else the first
// thread that registered a target; 0 before either.
void InitUiThread();
DWORD GetUiThreadId();
bool IsUiThread();

// The main window's request target that worker code posts and sends its
// requests to. Set by the shell; tests install a target of their own.
HWND GetMainWindowTarget();
void SetMainWindowTarget(HWND hwnd);

// For the thread layer: queues made ahead of their thread, so that messages
// can be posted to a worker before it runs.
namespace msgcore {
// Makes and registers an empty queue for the thread id.
std::shared_ptr<CThreadQueue> CreateQueue(DWORD threadId);
// Makes the queue the calling thread's own.
void BindQueueToCurrentThread(const std::shared_ptr<CThreadQueue>& queue);
// Unregisters the queue: later posts fail, waiting senders get 0, queued
// posts are dropped and its timers end. Safe to call twice.
void CloseQueue(const std::shared_ptr<CThreadQueue>& queue);
BOOL Post(CThreadQueue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The queue's quit request, as PostQuitMessage on its own thread; cannot fail
// on a full queue.
void RequestQuit(CThreadQueue& queue, int exitCode);
}  // namespace msgcore
