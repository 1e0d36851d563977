#include "os/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os/Clock.h"
#include "os/MessageCoreInternal.h"
#include "os/Sync.h"
#include "os/Thread.h"

namespace {

// The platform this runtime was written for refuses a post once a queue
// holds this many messages; posters see FALSE and keep what they meant to pass.
constexpr size_t kMaxPostedPerQueue = 10000;
// Mouse and keyboard input is no post there: it waits apart from the posted
// messages, so a queue that posts have filled (an alarm storm) still takes
// every click and key. Here input goes into the same queue, behind what is
// there, with room of its own above the posts' limit: no post takes that room,
// and only this much input queued besides refuses more.
constexpr size_t kInputRoom = 4096;

// First id handed out for a thread timer set with id 0; far above the small
// ids the runtime chooses itself.
constexpr UINT_PTR kFirstAutoTimerId = 0x10000;

// A message sent from another thread, waiting in the receiver's queue. It
// lives on the sender's stack until the receiver marks it done.
struct SentItem {
  HWND hwnd = nullptr;                // target by handle, or
  CMessageTarget* direct = nullptr;   // a target called as it is
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<CThreadQueue> sender;  // woken when done
};

// A posted message; input messages also carry the key state of their moment.
struct PostedItem {
  MSG msg;
  bool input = false;
  msgcore::KeySnapshot keys;
};

struct TimerEntry {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  DWORD period = 1;
  DWORD last = 0;  // tick when the period started
  TIMERPROC proc = nullptr;
};

}  // namespace

// One thread's queue. Everything but the wake event is guarded by the mutex.
class CThreadQueue {
public:
  explicit CThreadQueue(DWORD id) : threadId(id) {}

  const DWORD threadId;
  std::mutex mutex;
  std::deque<PostedItem> posted;
  std::deque<SentItem*> sent;
  std::vector<TimerEntry> timers;
  bool quitPending = false;
  int quitCode = 0;
  bool closed = false;
  UINT_PTR nextAutoTimerId = kFirstAutoTimerId;
  // What the thread took last: GetMessagePos, GetMessageTime, GetKeyState.
  POINT lastPos;
  DWORD lastTime = 0;
  bool hasKeys = false;
  msgcore::KeySnapshot keys;
  // Set whenever something arrives that the owning thread may be waiting for.
  CEvent wake{FALSE, FALSE};
};

namespace {

struct TargetEntry {
  CMessageTarget* target = nullptr;
  std::shared_ptr<CThreadQueue> owner;
};

// Process-wide tables. Lock order: the registry first, then a queue.
struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<CThreadQueue>> queues;
  std::unordered_map<std::uintptr_t, TargetEntry> targets;
  std::uintptr_t nextHandle = 0x10000;  // handles are never reused
};

// Never destroyed: targets and thread queues that end during the program's
// exit (static objects, thread-local queues) still find it.
union ImmortalRegistry {
  Registry registry;
  ImmortalRegistry() : registry() {}
  ~ImmortalRegistry() {}
};

Registry& Reg() {
  static ImmortalRegistry holder;
  return holder.registry;
}

std::atomic<DWORD> g_uiThreadId{0};
std::atomic<std::uintptr_t> g_mainWindow{0};

// What the window core and the input layer installed (MessageCoreInternal.h).
std::atomic<msgcore::IWindowCore*> g_windowCore{nullptr};
std::atomic<msgcore::CursorSource> g_cursorSource{nullptr};

msgcore::IWindowCore* WindowCore() { return g_windowCore.load(std::memory_order_acquire); }

// The window core's answers; without it no handle is a window.
bool IsWindowHandle(HWND hwnd) {
  msgcore::IWindowCore* core = WindowCore();
  return core != nullptr && core->IsWindowHandle(hwnd);
}

bool FindPaintMessage(DWORD threadId, HWND filter, MSG* out) {
  msgcore::IWindowCore* core = WindowCore();
  return core != nullptr && core->FindPaintMessage(threadId, filter, out);
}

std::uintptr_t HandleValue(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }
HWND HandleFromValue(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }

// The calling thread's queue; closed when the thread ends.
struct CurrentQueueHolder {
  std::shared_ptr<CThreadQueue> queue;
  ~CurrentQueueHolder() {
    if (queue) msgcore::CloseQueue(queue);
  }
};

thread_local CurrentQueueHolder t_current;
thread_local CMessageFilter* t_filter = nullptr;
thread_local IMessagePollSource* t_poll = nullptr;

void PollInput(bool block) {
  if (t_poll != nullptr) t_poll->Poll(block);
}

// A wait of the core sleeps at most the poll interval while a poll source
// delivers the thread's input (INFINITE: the source wakes the thread itself).
DWORD CapWaitForPoll(DWORD wait) {
  if (t_poll == nullptr) return wait;
  return std::min(wait, std::max<DWORD>(1, t_poll->PollInterval()));
}

const std::shared_ptr<CThreadQueue>& CurrentQueuePtr() {
  if (!t_current.queue) t_current.queue = msgcore::CreateQueue(GetCurrentThreadId());
  return t_current.queue;
}

CThreadQueue& CurrentQueue() { return *CurrentQueuePtr(); }

TargetEntry LookupTarget(HWND hwnd) {
  if (hwnd == nullptr || hwnd == HWND_THREAD_ONLY) return {};
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.mutex);
  auto it = reg.targets.find(HandleValue(hwnd));
  return it == reg.targets.end() ? TargetEntry{} : it->second;
}

std::shared_ptr<CThreadQueue> LookupQueue(DWORD threadId) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.mutex);
  auto it = reg.queues.find(threadId);
  return it == reg.queues.end() ? nullptr : it->second;
}

// The queue that holds a target's timers, or the calling thread's for none.
std::shared_ptr<CThreadQueue> TimerQueue(HWND hwnd) {
  if (hwnd == nullptr) return CurrentQueuePtr();
  return LookupTarget(hwnd).owner;
}

bool PassesHandle(HWND messageHwnd, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == HWND_THREAD_ONLY) return messageHwnd == nullptr;
  return messageHwnd == filter;
}

bool PassesRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  if (message == WM_QUIT) return true;
  return filterMin <= message && message <= filterMax;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = time;
  m.pt = msgcore::CursorPos();
  return m;
}

// Taking a message makes its position, time and key state the thread's.
// The caller holds the queue's mutex.
void TakeMessageStateLocked(CThreadQueue& q, const MSG& msg, const msgcore::KeySnapshot* keys) {
  q.lastPos = msg.pt;
  q.lastTime = msg.time;
  if (keys != nullptr) {
    q.keys = *keys;
    q.hasKeys = true;
  }
}

// The due timer passing the filter that is most overdue; none when none is
// due. The caller holds the queue's mutex.
TimerEntry* DueTimerLocked(CThreadQueue& q, HWND hwnd, UINT filterMin, UINT filterMax, DWORD now) {
  if (!PassesRange(WM_TIMER, filterMin, filterMax)) return nullptr;
  TimerEntry* best = nullptr;
  DWORD bestLate = 0;
  for (TimerEntry& t : q.timers) {
    if (!PassesHandle(t.hwnd, hwnd)) continue;
    const DWORD elapsed = now - t.last;
    if (elapsed < t.period) continue;
    const DWORD late = elapsed - t.period;
    if (best == nullptr || late > bestLate) {
      best = &t;
      bestLate = late;
    }
  }
  return best;
}

// Milliseconds until the next timer passing the filter is due (0 when one is
// due), INFINITE when there is none.
DWORD NextTimerWait(CThreadQueue& q, HWND hwnd, UINT filterMin, UINT filterMax) {
  std::lock_guard<std::mutex> guard(q.mutex);
  if (!PassesRange(WM_TIMER, filterMin, filterMax)) return INFINITE;
  const DWORD now = GetTickCount();
  DWORD wait = INFINITE;
  for (const TimerEntry& t : q.timers) {
    if (!PassesHandle(t.hwnd, hwnd)) continue;
    const DWORD elapsed = now - t.last;
    const DWORD left = elapsed >= t.period ? 0 : t.period - elapsed;
    wait = std::min(wait, left);
  }
  return wait;
}

bool PaintPending(CThreadQueue& q, HWND hwnd, UINT filterMin, UINT filterMax, MSG* out) {
  if (!PassesRange(WM_PAINT, filterMin, filterMax) || hwnd == HWND_THREAD_ONLY) return false;
  return FindPaintMessage(q.threadId, hwnd, out);
}

// Takes (or just reads) the next message that passes the filter: a posted
// message in queue order, else the quit request (when takeQuit), else a
// window's WM_PAINT (never removed here), else the most overdue timer.
bool Retrieve(CThreadQueue& q, MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove,
              bool takeQuit) {
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (PassesHandle(it->msg.hwnd, hwnd) && PassesRange(it->msg.message, filterMin, filterMax)) {
        *out = it->msg;
        if (remove) {
          TakeMessageStateLocked(q, it->msg, it->input ? &it->keys : nullptr);
          q.posted.erase(it);
        }
        return true;
      }
    }
    if (takeQuit && q.quitPending) {
      *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount());
      if (remove) q.quitPending = false;
      return true;
    }
  }
  // The window lock is taken without the queue's: a post that arrives in
  // between is simply taken by the next retrieval.
  if (PaintPending(q, hwnd, filterMin, filterMax, out)) {
    if (remove) {
      std::lock_guard<std::mutex> guard(q.mutex);
      TakeMessageStateLocked(q, *out, nullptr);
    }
    return true;
  }
  std::lock_guard<std::mutex> guard(q.mutex);
  const DWORD now = GetTickCount();
  if (TimerEntry* t = DueTimerLocked(q, hwnd, filterMin, filterMax, now)) {
    *out = MakeMessage(t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), now);
    if (remove) {
      t->last = now;
      TakeMessageStateLocked(q, *out, nullptr);
    }
    return true;
  }
  return false;
}

// Whether a pump would find work: posted messages, a window to paint or a
// due timer.
bool HasPumpInput(CThreadQueue& q) {
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    if (!q.posted.empty() || !q.sent.empty()) return true;
    if (DueTimerLocked(q, nullptr, 0, 0, GetTickCount()) != nullptr) return true;
  }
  MSG paint;
  return FindPaintMessage(q.threadId, nullptr, &paint);
}

void Complete(SentItem& item, LRESULT result) {
  // Once done is set the sender may return and the item is gone: take what
  // is needed from it first.
  std::shared_ptr<CThreadQueue> sender = item.sender;
  item.result = result;
  item.done.store(true, std::memory_order_release);
  if (sender) sender->wake.SetEvent();
}

// Releases the sender even when the handler throws.
class CompletionGuard {
public:
  explicit CompletionGuard(SentItem& item) : m_item(item) {}
  ~CompletionGuard() { Complete(m_item, m_result); }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;
  void SetResult(LRESULT result) { m_result = result; }

private:
  SentItem& m_item;
  LRESULT m_result = 0;
};

// The target behind a handle when the calling thread owns it.
CMessageTarget* OwnedTarget(HWND hwnd) {
  const TargetEntry entry = LookupTarget(hwnd);
  if (entry.target == nullptr || !entry.owner || entry.owner->threadId != GetCurrentThreadId()) {
    return nullptr;
  }
  return entry.target;
}

void Deliver(SentItem& item) {
  CompletionGuard guard(item);
  CMessageTarget* target = item.direct != nullptr ? item.direct : OwnedTarget(item.hwnd);
  if (target != nullptr) guard.SetResult(target->OnMessage(item.message, item.wParam, item.lParam));
}

// Runs every message sent to this thread, including those that arrive while
// it does so.
void ServeSent(CThreadQueue& q) {
  for (;;) {
    SentItem* item = nullptr;
    {
      std::lock_guard<std::mutex> guard(q.mutex);
      if (q.sent.empty()) return;
      item = q.sent.front();
      q.sent.pop_front();
    }
    Deliver(*item);
  }
}

LRESULT SendAndWait(CThreadQueue& receiver, HWND hwnd, CMessageTarget* direct, UINT message,
                    WPARAM wParam, LPARAM lParam) {
  const std::shared_ptr<CThreadQueue>& self = CurrentQueuePtr();
  SentItem item;
  item.hwnd = hwnd;
  item.direct = direct;
  item.message = message;
  item.wParam = wParam;
  item.lParam = lParam;
  item.sender = self;
  {
    std::lock_guard<std::mutex> guard(receiver.mutex);
    if (receiver.closed) return 0;
    receiver.sent.push_back(&item);
  }
  receiver.wake.SetEvent();
  while (!item.done.load(std::memory_order_acquire)) {
    ServeSent(*self);
    if (item.done.load(std::memory_order_acquire)) break;
    self->wake.Wait(INFINITE);
  }
  // A wake taken here for a posted message is not lost: every wait of this
  // core looks at the queue before it sleeps.
  return item.result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queues for the thread layer

namespace msgcore {

std::shared_ptr<CThreadQueue> CreateQueue(DWORD threadId) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.mutex);
  auto& slot = reg.queues[threadId];
  if (!slot) slot = std::make_shared<CThreadQueue>(threadId);
  return slot;
}

void BindQueueToCurrentThread(const std::shared_ptr<CThreadQueue>& queue) { t_current.queue = queue; }

void CloseQueue(const std::shared_ptr<CThreadQueue>& queue) {
  if (!queue) return;
  {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> guard(reg.mutex);
    auto it = reg.queues.find(queue->threadId);
    if (it != reg.queues.end() && it->second == queue) reg.queues.erase(it);
  }
  std::deque<SentItem*> pending;
  {
    std::lock_guard<std::mutex> guard(queue->mutex);
    if (queue->closed) return;
    queue->closed = true;
    pending.swap(queue->sent);
    queue->posted.clear();
    queue->timers.clear();
    queue->quitPending = false;
  }
  for (SentItem* item : pending) Complete(*item, 0);
}

void RequestQuit(CThreadQueue& queue, int exitCode) {
  {
    std::lock_guard<std::mutex> guard(queue.mutex);
    if (queue.closed) return;
    queue.quitPending = true;
    queue.quitCode = exitCode;
  }
  queue.wake.SetEvent();
}

BOOL Post(CThreadQueue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PostedItem item;
  item.msg = MakeMessage(hwnd, message, wParam, lParam, GetTickCount());
  {
    std::lock_guard<std::mutex> guard(queue.mutex);
    if (queue.closed || queue.posted.size() >= kMaxPostedPerQueue) return FALSE;
    queue.posted.push_back(item);
  }
  queue.wake.SetEvent();
  return TRUE;
}

BOOL PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt, DWORD time,
               const KeySnapshot& keys) {
  const TargetEntry entry = LookupTarget(hwnd);
  if (entry.target == nullptr || !entry.owner) return FALSE;
  CThreadQueue& queue = *entry.owner;
  PostedItem item;
  item.msg.hwnd = hwnd;
  item.msg.message = message;
  item.msg.wParam = wParam;
  item.msg.lParam = lParam;
  item.msg.time = time;
  item.msg.pt = pt;
  item.input = true;
  item.keys = keys;
  {
    std::lock_guard<std::mutex> guard(queue.mutex);
    if (queue.closed) return FALSE;
    if (message == WM_MOUSEMOVE && !queue.posted.empty()) {
      PostedItem& last = queue.posted.back();
      if (last.input && last.msg.message == WM_MOUSEMOVE && last.msg.hwnd == hwnd) {
        last = item;
        return TRUE;
      }
    }
    if (queue.posted.size() >= kMaxPostedPerQueue + kInputRoom) return FALSE;
    queue.posted.push_back(item);
  }
  queue.wake.SetEvent();
  return TRUE;
}

bool GetThreadKeyState(KeySnapshot* out) {
  CThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> guard(q.mutex);
  if (!q.hasKeys) return false;
  *out = q.keys;
  return true;
}

void WakeThread(DWORD threadId) {
  const std::shared_ptr<CThreadQueue> queue = LookupQueue(threadId);
  if (queue) queue->wake.SetEvent();
}

void ReleaseTarget(CMessageTarget& target) { target.Unregister(); }

CMessageTarget* LookupTargetObject(HWND hwnd) { return LookupTarget(hwnd).target; }

void SetWindowCore(IWindowCore* core) { g_windowCore.store(core, std::memory_order_release); }

HWND RootWindow(HWND hwnd) {
  IWindowCore* core = WindowCore();
  return core != nullptr ? core->RootWindow(hwnd) : nullptr;
}

bool IsWindowEnabled(HWND hwnd) {
  IWindowCore* core = WindowCore();
  return core != nullptr && core->IsWindowEnabled(hwnd);
}

void EnableWindow(HWND hwnd, bool enable) {
  IWindowCore* core = WindowCore();
  if (core != nullptr) core->EnableWindow(hwnd, enable);
}

void SetCursorSource(CursorSource source) { g_cursorSource.store(source, std::memory_order_release); }

POINT CursorPos() {
  const CursorSource source = g_cursorSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : POINT();
}

}  // namespace msgcore

// ---------------------------------------------------------------------------
// Targets

CMessageTarget::~CMessageTarget() {
  if (m_hWnd != nullptr && IsWindowHandle(m_hWnd)) WindowCore()->DestroyForTarget(m_hWnd, true);
  Unregister();
}

HWND CMessageTarget::Create() {
  if (m_hWnd != nullptr) return m_hWnd;
  const std::shared_ptr<CThreadQueue>& owner = CurrentQueuePtr();
  Registry& reg = Reg();
  {
    std::lock_guard<std::mutex> guard(reg.mutex);
    const std::uintptr_t value = reg.nextHandle++;
    reg.targets[value] = TargetEntry{this, owner};
    m_hWnd = HandleFromValue(value);
  }
  DWORD none = 0;
  g_uiThreadId.compare_exchange_strong(none, owner->threadId);
  return m_hWnd;
}

void CMessageTarget::Destroy() {
  if (m_hWnd != nullptr && IsWindowHandle(m_hWnd)) {
    WindowCore()->DestroyForTarget(m_hWnd, false);
    return;
  }
  Unregister();
}

void CMessageTarget::Unregister() {
  if (m_hWnd == nullptr) return;
  const HWND hwnd = m_hWnd;
  m_hWnd = nullptr;
  std::shared_ptr<CThreadQueue> owner;
  {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> guard(reg.mutex);
    auto it = reg.targets.find(HandleValue(hwnd));
    if (it != reg.targets.end()) {
      owner = it->second.owner;
      reg.targets.erase(it);
    }
  }
  if (owner) {
    std::lock_guard<std::mutex> guard(owner->mutex);
    auto& timers = owner->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hwnd](const TimerEntry& t) { return t.hwnd == hwnd; }),
                 timers.end());
  }
  std::uintptr_t expected = HandleValue(hwnd);
  g_mainWindow.compare_exchange_strong(expected, 0);
}

BOOL IsWindow(HWND hwnd) { return LookupTarget(hwnd).target != nullptr ? TRUE : FALSE; }

DWORD GetWindowThreadId(HWND hwnd) {
  const TargetEntry entry = LookupTarget(hwnd);
  return entry.owner ? entry.owner->threadId : 0;
}

// ---------------------------------------------------------------------------
// Posting and sending

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) return msgcore::Post(CurrentQueue(), nullptr, message, wParam, lParam);
  const TargetEntry entry = LookupTarget(hwnd);
  if (entry.target == nullptr || !entry.owner) return FALSE;
  return msgcore::Post(*entry.owner, hwnd, message, wParam, lParam);
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::shared_ptr<CThreadQueue> queue = LookupQueue(threadId);
  if (!queue) return FALSE;
  return msgcore::Post(*queue, nullptr, message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const TargetEntry entry = LookupTarget(hwnd);
  if (entry.target == nullptr || !entry.owner) return 0;
  if (entry.owner->threadId == GetCurrentThreadId()) {
    return entry.target->OnMessage(message, wParam, lParam);
  }
  return SendAndWait(*entry.owner, hwnd, nullptr, message, wParam, lParam);
}

LRESULT SendMessageToThread(DWORD threadId, CMessageTarget& target, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  if (threadId == GetCurrentThreadId()) return target.OnMessage(message, wParam, lParam);
  const std::shared_ptr<CThreadQueue> queue = LookupQueue(threadId);
  if (!queue) return 0;
  return SendAndWait(*queue, nullptr, &target, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Retrieval and dispatch

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  CThreadQueue& q = CurrentQueue();
  bool block = false;
  for (;;) {
    ServeSent(q);
    PollInput(block);
    if (Retrieve(q, msg, hwnd, filterMin, filterMax, true, true)) {
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // The sleep may last until the next timer: the poll source reads and
    // shows everything once more right before it.
    if (!block) {
      block = true;
      continue;
    }
    q.wake.Wait(CapWaitForPoll(NextTimerWait(q, hwnd, filterMin, filterMax)));
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  CThreadQueue& q = CurrentQueue();
  ServeSent(q);
  PollInput(false);
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  return Retrieve(q, msg, hwnd, filterMin, filterMax, remove, true) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  CThreadQueue& q = CurrentQueue();
  bool block = false;
  for (;;) {
    ServeSent(q);
    PollInput(block);
    {
      std::lock_guard<std::mutex> guard(q.mutex);
      if (q.quitPending) return TRUE;
    }
    if (HasPumpInput(q)) return TRUE;
    if (!block) {
      block = true;  // a full poll before the sleep
      continue;
    }
    q.wake.Wait(CapWaitForPoll(NextTimerWait(q, nullptr, 0, 0)));
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  return msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST ? TRUE : FALSE;
}

DWORD GetMessagePos() {
  CThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> guard(q.mutex);
  return MAKELONG(q.lastPos.x, q.lastPos.y);
}

LONG GetMessageTime() {
  CThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> guard(q.mutex);
  return static_cast<LONG>(q.lastTime);
}

void SetThreadPollSource(IMessagePollSource* source) { t_poll = source; }

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // A callback timer: run the callback only when that timer exists on this
    // thread with exactly this callback, never an address a message carries.
    const std::shared_ptr<CThreadQueue> q = TimerQueue(msg->hwnd);
    if (!q || q->threadId != GetCurrentThreadId()) return 0;
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> guard(q->mutex);
      for (const TimerEntry& t : q->timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
            reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
          proc = t.proc;
        }
      }
    }
    if (proc != nullptr) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  CMessageTarget* target = OwnedTarget(msg->hwnd);
  if (target == nullptr) return 0;
  const bool windowMessage = (msg->message == WM_PAINT ||
                              (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)) &&
                             IsWindowHandle(msg->hwnd);
  if (!windowMessage) return target->OnMessage(msg->message, msg->wParam, msg->lParam);
  // The cursor update may destroy the window: look the target up again.
  msgcore::IWindowCore& core = *WindowCore();
  core.BeforeDispatch(*msg);
  target = OwnedTarget(msg->hwnd);
  if (target == nullptr) return 0;
  const unsigned serial = core.PaintSerial(msg->hwnd);
  const LRESULT result = target->OnMessage(msg->message, msg->wParam, msg->lParam);
  core.AfterDispatch(*msg, serial);
  return result;
}

void PostQuitMessage(int exitCode) { msgcore::RequestQuit(CurrentQueue(), exitCode); }

// ---------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd != nullptr && id == 0) return 0;
  const std::shared_ptr<CThreadQueue> q = TimerQueue(hwnd);
  if (!q) return 0;
  const DWORD period = elapse < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : elapse;
  {
    std::lock_guard<std::mutex> guard(q->mutex);
    if (q->closed) return 0;
    auto used = [&q, hwnd](UINT_PTR candidate) {
      return std::any_of(q->timers.begin(), q->timers.end(), [hwnd, candidate](const TimerEntry& t) {
        return t.hwnd == hwnd && t.id == candidate;
      });
    };
    if (id == 0) {
      do {
        id = q->nextAutoTimerId++;
      } while (id == 0 || used(id));
    }
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [hwnd, id](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) it = q->timers.insert(q->timers.end(), TimerEntry{});
    it->hwnd = hwnd;
    it->id = id;
    it->period = period;
    it->last = GetTickCount();
    it->proc = proc;
  }
  // A waiting owner recomputes how long it may sleep.
  q->wake.SetEvent();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  const std::shared_ptr<CThreadQueue> q = TimerQueue(hwnd);
  if (!q) return FALSE;
  std::lock_guard<std::mutex> guard(q->mutex);
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [hwnd, id](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Pumps

int PumpMessages(int maxMessages) {
  CThreadQueue& q = CurrentQueue();
  ServeSent(q);
  PollInput(false);
  int taken = 0;
  MSG msg;
  while (taken < maxMessages && Retrieve(q, &msg, nullptr, 0, 0, true, false)) {
    ++taken;
    if (msg.message == WM_QUIT) {
      // Keep it for the thread's own message loop, behind what is queued.
      PostQuitMessage(static_cast<int>(msg.wParam));
      continue;
    }
    if (t_filter == nullptr || !t_filter->PreTranslateMessage(&msg)) DispatchMessage(&msg);
    ServeSent(q);
  }
  return taken;
}

DWORD WaitWithPump(CEvent& event, DWORD timeout, int maxPerWake) {
  using SteadyClock = std::chrono::steady_clock;
  CThreadQueue& q = CurrentQueue();
  const auto start = SteadyClock::now();
  const auto elapsedMs = [start] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
  };
  if (maxPerWake < 1) maxPerWake = 1;
  bool block = false;
  for (;;) {
    ServeSent(q);
    PollInput(block);
    bool input = HasPumpInput(q);
    if (!input && !block) {
      // A full poll before the sleep, which may last until the next timer.
      PollInput(true);
      input = HasPumpInput(q);
    }
    block = true;
    DWORD wait = 0;
    if (!input) {
      wait = CapWaitForPoll(NextTimerWait(q, nullptr, 0, 0));
      if (timeout != INFINITE) {
        const std::uint64_t spent = elapsedMs();
        const DWORD left = spent >= timeout ? 0 : static_cast<DWORD>(timeout - spent);
        wait = std::min(wait, left);
      }
    }
    CEvent* events[2] = {&event, &q.wake};
    if (WaitForAnyEvent(events, 2, wait) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    PumpMessages(maxPerWake);
    if (timeout != INFINITE && elapsedMs() >= timeout) {
      return event.Wait(0) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
  }
}

void SetThreadMessageFilter(CMessageFilter* filter) { t_filter = filter; }

CMessageFilter* GetThreadMessageFilter() { return t_filter; }

// ---------------------------------------------------------------------------
// UI thread and main window

void InitUiThread() {
  CurrentQueue();
  g_uiThreadId.store(GetCurrentThreadId());
}

DWORD GetUiThreadId() { return g_uiThreadId.load(); }

bool IsUiThread() {
  const DWORD ui = g_uiThreadId.load();
  return ui != 0 && ui == GetCurrentThreadId();
}

HWND GetMainWindowTarget() { return HandleFromValue(g_mainWindow.load()); }

void SetMainWindowTarget(HWND hwnd) { g_mainWindow.store(HandleValue(hwnd)); }
