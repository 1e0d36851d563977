/*
 * Checks the message layer in which each thread has a queue: posts wait there in order, sends run
 * the handler on the thread that owns the target, and due timers yield messages once no posts are
 * waiting. The test thread is the UI thread, and workers run a function body and are waited for
 * before their test ends. Recording targets note what reaches their handler, which separates a
 * message merely taken with PeekMessage or GetMessage from one that was dispatched. The TimerTest
 * cases run on a fake clock, so their time passes only when a test moves it.
 */
#include "os/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "os/Clock.h"
#include "os/MessageTestSupport.h"
#include "os/Sync.h"
#include "os/Thread.h"

using testsupport::DrainQueue;
using testsupport::RecordingTarget;
using testsupport::WaitUntil;

namespace {

constexpr UINT kPing = WM_APP + 0x100;
constexpr UINT kDone = WM_APP + 0x101;
// The range tests depend on these offsets: a range from 0x05 to 0x11 above WM_APP admits kClose
// and kOpenStart and leaves out kOpen at 0x01.
constexpr UINT kOpen = WM_APP + 0x01;
constexpr UINT kClose = WM_APP + 0x05;
constexpr UINT kOpenStart = WM_APP + 0x11;

// A worker whose InitInstance runs a function on the worker thread.
class BodyThread : public CWinThread {
public:
  // The workers are locals of their tests, so the object must not delete itself when its thread
  // ends.
  explicit BodyThread(std::function<void()> body) : m_body(std::move(body)) { m_bAutoDelete = FALSE; }
  BOOL InitInstance() override {
    m_body();
    return FALSE;
  }

private:
  std::function<void()> m_body;
};

// The test thread is the UI thread; every test starts with an empty queue.
class MessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    DrainQueue();
  }
  // A filter installed by a test is a local of that test and gone by now, so the thread must not
  // keep its pointer for the next one.
  void TearDown() override {
    SetMainWindowTarget(nullptr);
    SetThreadMessageFilter(nullptr);
    DrainQueue();
  }
};

// The timer tests run on a clock that stands still until they move it.
class TimerTest : public MessagesTest {
protected:
  // The last value is the starting tick. The traces below count from 1000.
  FakeClock clock{0, 0, 1000};
  // Declared after the clock and so destroyed before it: the replacement ends while the clock
  // still exists.
  ScopedClockForTests useClock{clock};
};

// Takes messages without dispatching them, so handlers stay untouched by what is returned here.
// The ids come back in the order of removal.
std::vector<UINT> TakeAll(HWND filter = nullptr) {
  std::vector<UINT> ids;
  MSG msg;
  while (PeekMessage(&msg, filter, 0, 0, PM_REMOVE)) ids.push_back(msg.message);
  return ids;
}

}  // namespace

TEST_F(MessagesTest, PostsAreDeliveredFirstInFirstOut) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  // The ids fall from kPing + 10 to kPing + 6 while wParam rises, so delivery sorted by id would
  // fail the comparison.
  for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostMessage(hwnd, kPing + 10 - i, i, 0));
  EXPECT_TRUE(target.seen.empty());  // a post returns before the handler runs
  EXPECT_EQ(PumpMessages(100), 5);
  EXPECT_EQ(target.Messages(), (std::vector<UINT>{kPing + 10, kPing + 9, kPing + 8, kPing + 7, kPing + 6}));
}

TEST_F(MessagesTest, PostsFromAWorkerKeepTheirOrderAmongThreadMessages) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  const DWORD ui = GetCurrentThreadId();
  // Even numbers go to the window and odd ones to the thread, so the order can hold only if both
  // kinds share one sequence. kDone is posted last and ends the reading loop after the 50 numbered
  // messages.
  BodyThread worker([&] {
    for (UINT i = 0; i < 50; ++i) {
      if (i % 2 == 0) {
        PostMessage(hwnd, kPing, i, 0);
      } else {
        PostThreadMessage(ui, kPing, i, 0);
      }
    }
    PostThreadMessage(ui, kDone, 0, 0);
  });
  ASSERT_TRUE(worker.CreateThread());
  std::vector<WPARAM> order;
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) && msg.message != kDone) order.push_back(msg.wParam);
  ASSERT_EQ(order.size(), 50u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  worker.WaitForEnd(5000);
}

TEST_F(MessagesTest, PeekFiltersByRangeAndRemovesOnlyWhenAsked) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  PostMessage(hwnd, kOpen, 1, 0);
  PostMessage(hwnd, kOpenStart, 2, 0);
  PostMessage(hwnd, kClose, 3, 0);

  MSG msg;
  // Both ends of the range count as inside. kOpen is first in the queue but lies below the range,
  // so it is passed over and stays queued.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, kClose, kOpenStart, PM_NOREMOVE));
  EXPECT_EQ(msg.message, kOpenStart);  // the first one in range, in queue order
  EXPECT_EQ(msg.hwnd, hwnd);
  // The same message comes again, because the peek before it left it in place.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, kClose, kOpenStart, PM_REMOVE));
  EXPECT_EQ(msg.message, kOpenStart);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, kClose, kOpenStart, PM_REMOVE));
  EXPECT_EQ(msg.message, kClose);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, kClose, kOpenStart, PM_REMOVE));
  // With 0 and 0 as the range nothing is filtered out, so the message that was passed over appears
  // now.
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{kOpen}));
  EXPECT_TRUE(target.seen.empty());  // peeking dispatches nothing
}

TEST_F(MessagesTest, PeekFiltersByTarget) {
  RecordingTarget a;
  RecordingTarget b;
  const HWND ha = a.Create();
  const HWND hb = b.Create();
  PostMessage(ha, kPing, 1, 0);
  PostThreadMessage(GetCurrentThreadId(), kPing, 2, 0);
  PostMessage(hb, kPing, 3, 0);

  MSG msg;
  // The two earlier messages do not match and keep their places.
  ASSERT_TRUE(PeekMessage(&msg, hb, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // This filter admits only messages posted to the thread itself, which carry no target. The one
  // for the first target is skipped although it is older.
  ASSERT_TRUE(PeekMessage(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessage(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(MessagesTest, QuitComesAfterQueuedPostsAndPassesEveryFilter) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  PostMessage(hwnd, kPing, 0, 0);
  PostQuitMessage(9);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kPing);
  // The range admits only WM_USER, yet the quit gets through. Otherwise a filtered loop could
  // never be told to end. FALSE reports the quit, and wParam holds the exit code.
  EXPECT_FALSE(GetMessage(&msg, nullptr, WM_USER, WM_USER));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(MessagesTest, SendOnTheOwningThreadIsADirectCall) {
  RecordingTarget target([](UINT, WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; });
  const HWND hwnd = target.Create();
  EXPECT_EQ(SendMessage(hwnd, kPing, 40, 2), 42);
  ASSERT_EQ(target.seen.size(), 1u);
  EXPECT_EQ(target.seen[0].threadId, GetCurrentThreadId());
  // The send left nothing in the queue; it did not travel as a post.
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(MessagesTest, WorkerSendToTheMainWindowReturnsTheResultWhileTheUiThreadWaits) {
  // A ping of 21 comes back as 42. Other messages give -1, so a mix-up would show in the result.
  RecordingTarget mainWindow([](UINT message, WPARAM w, LPARAM) {
    return message == kPing ? static_cast<LRESULT>(w) * 2 : -1;
  });
  SetMainWindowTarget(mainWindow.Create());
  CEvent done(FALSE, TRUE);
  std::atomic<LRESULT> result{0};
  BodyThread worker([&] {
    result = SendMessage(GetMainWindowTarget(), kPing, 21, 0);
    done.SetEvent();
  });
  ASSERT_TRUE(worker.CreateThread());
  // The worker is blocked in its send until this thread pumps. A wait that did not pump would
  // leave the two waiting for each other until the time-out.
  ASSERT_EQ(WaitWithPump(done, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(result.load(), 42);
  ASSERT_EQ(mainWindow.seen.size(), 1u);
  EXPECT_EQ(mainWindow.seen[0].threadId, GetCurrentThreadId());  // handled on the UI thread
  worker.WaitForEnd(5000);
}

TEST_F(MessagesTest, SentMessagesAreServedInsideGetMessageAndNeverReturned) {
  RecordingTarget target([](UINT, WPARAM, LPARAM) { return 7; });
  const HWND hwnd = target.Create();
  const DWORD ui = GetCurrentThreadId();
  std::atomic<LRESULT> result{0};
  BodyThread worker([&] {
    result = SendMessage(hwnd, kPing, 0, 0);
    // Posted only after the send has returned, so once the UI thread receives kDone the result is
    // already stored.
    PostThreadMessage(ui, kDone, 0, 0);
  });
  ASSERT_TRUE(worker.CreateThread());
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kDone);  // the sent message was run, not returned
  EXPECT_EQ(result.load(), 7);
  ASSERT_EQ(target.seen.size(), 1u);
  worker.WaitForEnd(5000);
}

TEST_F(MessagesTest, SentMessagesAreServedInsidePeekMessage) {
  RecordingTarget target([](UINT, WPARAM, LPARAM) { return 5; });
  const HWND hwnd = target.Create();
  CEvent done(FALSE, TRUE);
  std::atomic<LRESULT> result{0};
  BodyThread worker([&] {
    result = SendMessage(hwnd, kPing, 0, 0);
    done.SetEvent();
  });
  ASSERT_TRUE(worker.CreateThread());
  MSG msg;
  // Each round must return FALSE: the sent message runs inside the call but is not handed out. The
  // result is stored before the event is set, so it can be read after the loop.
  ASSERT_TRUE(WaitUntil([&] {
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    return done.IsSet();
  }));
  EXPECT_EQ(result.load(), 5);
  worker.WaitForEnd(5000);
}

TEST_F(MessagesTest, TwoThreadsSendingToEachOtherDoNotBlock) {
  RecordingTarget mainWindow([](UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(w) + 1; });
  const HWND mainHwnd = mainWindow.Create();
  // The worker's target forwards to the UI thread while the UI thread is
  // blocked in its own send to the worker.
  class Forwarder : public CMessageTarget {
  public:
    explicit Forwarder(HWND to) : m_to(to) {}
    ~Forwarder() override { Destroy(); }
    LRESULT OnMessage(UINT message, WPARAM w, LPARAM) override {
      return SendMessage(m_to, message, w * 10, 0) * 100;
    }

  private:
    HWND m_to;
  };
  std::atomic<HWND> workerHwnd{nullptr};
  CEvent quit(FALSE, TRUE);
  BodyThread worker([&] {
    // Created inside the body, so the worker owns the target and handles what is sent to it.
    Forwarder forwarder(mainHwnd);
    workerHwnd = forwarder.Create();
    // The pumping wait keeps the worker serving sends until the test tells it to quit.
    WaitWithPump(quit, INFINITE);
  });
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_TRUE(WaitUntil([&] { return workerHwnd.load() != nullptr; }));
  // The worker gets 4 and sends 40 back. This thread, still inside its own send, runs mainWindow's
  // handler, which gives 41, and the forwarder returns 41 * 100 = 4100. If a waiting sender did
  // not serve incoming sends, both threads would hang.
  EXPECT_EQ(SendMessage(workerHwnd.load(), kPing, 4, 0), 4100);
  quit.SetEvent();
  EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
}

TEST_F(MessagesTest, DestroyedTargetsTakeNoMessages) {
  auto target = std::make_unique<RecordingTarget>([](UINT, WPARAM, LPARAM) { return 1; });
  const HWND hwnd = target->Create();
  SetMainWindowTarget(hwnd);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetWindowThreadId(hwnd), GetCurrentThreadId());
  PostMessage(hwnd, kPing, 0, 0);
  // The destructor destroys the target while a post for it is still queued. It also clears the
  // main window, which was this handle.
  target.reset();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetMainWindowTarget(), nullptr);
  EXPECT_FALSE(PostMessage(hwnd, kPing, 0, 0));
  EXPECT_EQ(SendMessage(hwnd, kPing, 0, 0), 0);
  EXPECT_EQ(PumpMessages(10), 1);  // the earlier post comes up and is dropped
}

TEST_F(MessagesTest, SenderIsReleasedWhenTheReceivingThreadEnds) {
  CEvent ready(FALSE, TRUE);
  CEvent release(FALSE, TRUE);
  std::atomic<HWND> workerHwnd{nullptr};
  BodyThread worker([&] {
    RecordingTarget target([](UINT, WPARAM, LPARAM) { return 99; });
    workerHwnd = target.Create();
    ready.SetEvent();
    // A plain wait does not serve sends, so the pending one can be released only by the end of the
    // target or its thread.
    release.Wait();  // serves nothing, then ends
  });
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
  // This thread is about to block in SendMessage, so another one has to release the worker. The
  // short sleep gives the send time to get under way first.
  std::thread releaser([&] {
    Sleep(5);
    release.SetEvent();
  });
  // Zero instead of 99 shows that the handler never ran.
  EXPECT_EQ(SendMessage(workerHwnd.load(), kPing, 0, 0), 0);
  releaser.join();
  worker.WaitForEnd(5000);
}

TEST_F(MessagesTest, WaitWithPumpPumpsWhileWaitingAndTimesOut) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  for (int i = 0; i < 3; ++i) PostMessage(hwnd, kPing, i, 0);
  CEvent never;
  // The event is never set, so the wait must end by time-out, with the three posts handled on the
  // way.
  EXPECT_EQ(WaitWithPump(never, 5), WAIT_TIMEOUT);
  EXPECT_EQ(target.seen.size(), 3u);
}

TEST_F(MessagesTest, WaitWithPumpLooksAtTheEventBetweenBatches) {
  CEvent event(FALSE, TRUE);
  // The event is set by the fifth message, in the middle of the first batch of ten. The batch is
  // finished before the event is looked at, so 10 are handled and 25 - 10 = 15 remain.
  RecordingTarget target([&](UINT, WPARAM w, LPARAM) {
    if (w == 4) event.SetEvent();
    return 0;
  });
  const HWND hwnd = target.Create();
  for (int i = 0; i < 25; ++i) PostMessage(hwnd, kPing, i, 0);
  EXPECT_EQ(WaitWithPump(event, INFINITE, 10), WAIT_OBJECT_0);
  EXPECT_EQ(target.seen.size(), 10u);  // one batch, then the event was seen
  EXPECT_EQ(TakeAll().size(), 15u);
}

TEST_F(MessagesTest, WaitWithPumpChecksTheEventBeforePumping) {
  RecordingTarget target;
  PostMessage(target.Create(), kPing, 0, 0);
  CEvent set(TRUE, FALSE);
  // The event is already set, so the wait ends before the first batch and the post stays
  // unhandled.
  EXPECT_EQ(WaitWithPump(set, 1000), WAIT_OBJECT_0);
  EXPECT_FALSE(set.IsSet());  // an automatic-reset event is taken
  EXPECT_TRUE(target.seen.empty());
}

TEST_F(MessagesTest, PumpsKeepTheQuitRequestForTheMessageLoop) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  // The quit stands ahead of the ping. The pump has to pass it by without losing it, or the outer
  // loop that calls GetMessage would never learn that it should end.
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 5, 0);
  PostMessage(hwnd, kPing, 0, 0);
  CEvent never;
  EXPECT_EQ(WaitWithPump(never, 2), WAIT_TIMEOUT);
  EXPECT_EQ(target.seen.size(), 1u);  // pumped past the quit
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(MessagesTest, PumpHandsMessagesToTheThreadFilterFirst) {
  class SwallowPing : public CMessageFilter {
  public:
    // TRUE means the message is dealt with and must not be dispatched.
    BOOL PreTranslateMessage(MSG* msg) override {
      ++seen;
      return msg->message == kPing ? TRUE : FALSE;
    }
    int seen = 0;
  } filter;
  SetThreadMessageFilter(&filter);
  RecordingTarget target;
  const HWND hwnd = target.Create();
  PostMessage(hwnd, kPing, 0, 0);
  PostMessage(hwnd, kDone, 0, 0);
  // A swallowed message still counts as pumped: two were taken, though only kDone reached the
  // target.
  EXPECT_EQ(PumpMessages(10), 2);
  EXPECT_EQ(filter.seen, 2);
  EXPECT_EQ(target.Messages(), (std::vector<UINT>{kDone}));
}

TEST_F(MessagesTest, PostingToAMissingThreadFails) {
  EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, kPing, 0, 0));
  EXPECT_EQ(SendMessage(nullptr, kPing, 0, 0), 0);
}

TEST_F(MessagesTest, AFullQueueRefusesFurtherPosts) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  // The bound of 20000 only keeps the loop finite should nothing be refused; the limit expected is
  // 10000 waiting messages.
  int accepted = 0;
  while (accepted < 20000 && PostMessage(hwnd, kPing, 0, 0)) ++accepted;
  EXPECT_EQ(accepted, 10000);
  DrainQueue();
  EXPECT_TRUE(PostMessage(hwnd, kPing, 0, 0));
}

TEST_F(MessagesTest, UiThreadIsTheOneThatInitialised) {
  EXPECT_EQ(GetUiThreadId(), GetCurrentThreadId());
  EXPECT_TRUE(IsUiThread());
  // Starts as true, so the check passes only if the other thread really stored FALSE. The join
  // comes before the read, so a plain bool is enough.
  bool workerIsUi = true;
  std::thread other([&] { workerIsUi = IsUiThread(); });
  other.join();
  EXPECT_FALSE(workerIsUi);
}

TEST_F(TimerTest, TimerFiresOnlyWhenDueAndHasOnePendingAtMost) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  ASSERT_EQ(SetTimer(hwnd, 7, 100), 7u);
  MSG msg;
  clock.Advance(99);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // The timer was due at 1100 and the tick is now 2099. The missed periods are merged into one
  // message.
  clock.Advance(1000);  // ten periods pass unserved
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 7u);
  // The peek above did not remove the tick, so the pump still delivers it, and only once.
  EXPECT_EQ(PumpMessages(100), 1);
  EXPECT_EQ(target.Messages(), (std::vector<UINT>{WM_TIMER}));
  // The period starts again when the timer message is taken.
  clock.Advance(99);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // The new period counts from 2099, when the message was taken, so it ends at 2199. Had the timer
  // kept its first rhythm, it would have come up at 2100 already.
  clock.Advance(1);
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, TimerWaitsForAnIdleQueue) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 1, 10);
  // The timer has been due since 1010, before either post is made, yet both posts come out ahead
  // of it.
  clock.Advance(50);
  PostMessage(hwnd, kPing, 0, 0);
  PostMessage(hwnd, kDone, 0, 0);
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{kPing, kDone, WM_TIMER}));
}

TEST_F(TimerTest, RangeAndTargetFiltersApplyToTimers) {
  RecordingTarget a;
  RecordingTarget b;
  const HWND ha = a.Create();
  const HWND hb = b.Create();
  SetTimer(ha, 1, 10);
  clock.Advance(10);
  MSG msg;
  // WM_TIMER lies below WM_APP, so a range of application messages holds the timer back.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, 0xFFFF, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessage(&msg, hb, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, ha, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

TEST_F(TimerTest, MostOverdueTimerComesFirst) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 1, 100);
  SetTimer(hwnd, 2, 10);
  clock.Advance(100);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);  // 90 ms late against 0 ms
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  // Timer 2 was restarted at 1100 and is next due at 1110; its missed periods bring no extra
  // messages.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, KillAndResetTimers) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 3, 10);
  EXPECT_TRUE(KillTimer(hwnd, 3));
  EXPECT_FALSE(KillTimer(hwnd, 3));
  clock.Advance(100);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

  SetTimer(hwnd, 4, 10);
  clock.Advance(5);
  // Restarted at 1005, the timer is due at 1055. It must stay silent at 1054, which also shows
  // that the old due time of 1010 is gone.
  EXPECT_EQ(SetTimer(hwnd, 4, 50), 4u);  // the same id: restarted with the new period
  clock.Advance(49);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(1);
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, DestroyingTheTargetEndsItsTimers) {
  auto target = std::make_unique<RecordingTarget>();
  const HWND hwnd = target->Create();
  SetTimer(hwnd, 1, 10);
  target.reset();
  clock.Advance(100);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, ThreadTimerKeepsItsId) {
  ASSERT_EQ(SetTimer(nullptr, 25, 10), 25u);
  // An id of 0 asks for a new one, which must differ from the 25 already in use.
  const UINT_PTR fresh = SetTimer(nullptr, 0, 10);
  EXPECT_NE(fresh, 0u);
  EXPECT_NE(fresh, 25u);
  clock.Advance(10);
  MSG first;
  MSG second;
  ASSERT_TRUE(PeekMessage(&first, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&second, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
  EXPECT_EQ(first.hwnd, nullptr);
  EXPECT_EQ(first.message, WM_TIMER);
  // Both timers fall due at the same tick, so the test checks that both ids arrive and leaves
  // their order open.
  std::vector<UINT_PTR> ids{first.wParam, second.wParam};
  EXPECT_NE(std::find(ids.begin(), ids.end(), 25u), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), fresh), ids.end());
  // Timers repeat, so both still exist after firing and have to be killed.
  EXPECT_TRUE(KillTimer(nullptr, 25));
  EXPECT_TRUE(KillTimer(nullptr, fresh));
}

namespace {
// A timer callback is a plain function without a context argument, so its calls are collected in a
// global that the test clears first.
std::vector<UINT_PTR> g_timerCalls;
void TimerCallback(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) g_timerCalls.push_back(id);
}
// Adds 1000 so that a call to this function could be told from one to TimerCallback.
void OtherFunction(HWND, UINT, UINT_PTR id, DWORD) { g_timerCalls.push_back(id + 1000); }
}  // namespace

TEST_F(TimerTest, CallbackTimerRunsItsCallbackInsteadOfTheHandler) {
  g_timerCalls.clear();
  RecordingTarget target;
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 14342, 10, &TimerCallback);
  clock.Advance(10);
  // The callback's run counts as a pumped message although no handler sees it.
  EXPECT_EQ(PumpMessages(10), 1);
  EXPECT_EQ(g_timerCalls, (std::vector<UINT_PTR>{14342}));
  EXPECT_TRUE(target.seen.empty());

  // A posted WM_TIMER that names some other function runs nothing.
  PostMessage(hwnd, WM_TIMER, 14342, reinterpret_cast<LPARAM>(&OtherFunction));
  // The message is taken and counted, but neither function runs. A call to OtherFunction would
  // have added 15342 to the list.
  EXPECT_EQ(PumpMessages(10), 1);
  EXPECT_EQ(g_timerCalls.size(), 1u);
  EXPECT_TRUE(target.seen.empty());
  // Without a callback a posted WM_TIMER goes to the handler.
  PostMessage(hwnd, WM_TIMER, 1, 0);
  EXPECT_EQ(PumpMessages(10), 1);
  EXPECT_EQ(target.Messages(), (std::vector<UINT>{WM_TIMER}));
}

TEST_F(MessagesTest, GetMessageWakesForARealTimer) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  // This test runs without the fake clock and posts nothing, so GetMessage has to wake by itself
  // when the timer falls due.
  SetTimer(hwnd, 2, 3);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 2u);
  KillTimer(hwnd, 2);
}

TEST_F(TimerTest, ASlowHandlerLeavesNoBacklog) {
  bool slow = true;
  RecordingTarget target([this, &slow](UINT message, WPARAM, LPARAM) {
    // The message is taken at 1100, which makes the next one due at 1200. The handler moves the
    // clock to 1650, and only its first run is slow.
    if (message == WM_TIMER && slow) clock.Advance(550);  // five and a half periods inside the handler
    slow = false;
    return 0;
  });
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 1, 100);
  clock.Advance(100);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessage(&msg);
  // One tick is due (its period passed during the handler), not five.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  DispatchMessage(&msg);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // The second tick was taken at 1650, so the next is due at 1750: nothing at 1749, one message a
  // millisecond later.
  clock.Advance(99);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  clock.Advance(1);
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // The last tick was only taken and not dispatched, so the handler has seen two.
  EXPECT_EQ(target.seen.size(), 2u);
}

TEST_F(TimerTest, KillTimerDropsATickThatWasDue) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 5, 10);
  clock.Advance(30);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  // The tick was already visible to a peek, but it goes with its timer and does not linger as a
  // queued message would.
  KillTimer(hwnd, 5);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(PumpMessages(10), 0);
}

TEST_F(TimerTest, PeriodsBelowTheShortestIntervalAreTenMilliseconds) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  // Periods of 0 and 3 are both raised to 10: nothing at 1009, both timers at 1010.
  SetTimer(hwnd, 1, 0);
  SetTimer(hwnd, 2, 3);
  MSG msg;
  clock.Advance(9);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  clock.Advance(1);
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_TIMER, WM_TIMER}));
}

TEST_F(TimerTest, TimersRunAcrossTheWrapOfTheTickCount) {
  // Set before the timer starts, so that its period spans the wrap of the 32-bit tick.
  clock.SetTick(0xFFFFFFF0u);
  RecordingTarget target;
  const HWND hwnd = target.Create();
  SetTimer(hwnd, 1, 100);
  MSG msg;
  clock.Advance(0x20);  // the tick is 0x10 now
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // 0x20 is 32, so the remaining 68 complete the 100. The tick is then 0xFFFFFFF0 + 100, which
  // wraps to 0x54.
  clock.Advance(100 - 0x20);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.time, 0x00000054u);
}

TEST_F(TimerTest, MessagesRecordTheirTimeAndTheThreadTakesIt) {
  RecordingTarget target;
  const HWND hwnd = target.Create();
  PostMessage(hwnd, kPing, 0, 0);
  clock.Advance(25);
  PostMessage(hwnd, kPing, 1, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // The stamp is the time of posting: the message is taken at 1025 but carries 1000.
  EXPECT_EQ(msg.time, 1000u);
  EXPECT_EQ(GetMessageTime(), 1000);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.time, 1025u);
  EXPECT_EQ(GetMessageTime(), 1000);  // a peek without removal takes nothing
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageTime(), 1025);
}

// A poll source that needs no time-out: what it has shows up at the poll
// right before the thread sleeps, which must come, or the thread would sleep
// with the input unread.
TEST_F(MessagesTest, APollSourceWithoutTimeOutIsPolledInFullRightBeforeTheThreadSleeps) {
  std::atomic<UINT> got{0};
  BodyThread worker([&] {
    struct Source final : IMessagePollSource {
      bool posted = false;
      void Poll(bool block) override {
        // Only the blocking poll yields input. A thread that went to sleep after an ordinary poll
        // alone would never receive the ping.
        if (block && !posted) {
          posted = true;
          PostThreadMessage(GetCurrentThreadId(), kPing, 0, 0);
        }
      }
      // INFINITE asks for no periodic wake-up, so the poll before sleeping is the only chance to
      // notice the input.
      DWORD PollInterval() const override { return INFINITE; }
    } source;
    SetThreadPollSource(&source);
    MSG msg;
    if (GetMessage(&msg, nullptr, 0, 0)) got = msg.message;
    // The source is a local of the body, so it is unhooked before it goes out of scope.
    SetThreadPollSource(nullptr);
  });
  ASSERT_TRUE(worker.CreateThread());
  const bool seen = WaitUntil([&] { return got.load() != 0; });
  if (!seen) worker.PostThreadMessage(kDone, 0, 0);  // releases a worker asleep on the input
  EXPECT_TRUE(seen);
  EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_EQ(got.load(), kPing);
}
