/*
 * Checks the life of a CWinThread: creation, suspension, its message queue, exit codes, forced
 * ending, deletion and stack size. Two helper workers carry most tests: one runs the normal
 * message loop and records what arrives, the other runs a function given by the test inside
 * InitInstance. A TRUE from InitInstance leads into the loop, a FALSE straight to ExitInstance.
 * Events and atomics carry the results to the test thread; plain members are read only after the
 * worker has ended. Most workers live on the test's stack, so a test waits for the end before it
 * returns.
 */
#include "os/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <memory>
#include <vector>

#include "os/Clock.h"
#include "os/MessageTestSupport.h"
#include "os/Sync.h"
#include "support/FailingThreadStarter.h"

using testsupport::WaitUntil;

namespace {

constexpr UINT kRecord = WM_APP + 1;

// A worker that records its life and the thread messages it receives.
class RecordingThread : public CWinThread {
public:
  // Most tests keep the object on the stack, where a thread deleting its own object would be
  // fatal. A test that wants self-deletion sets the flag again on a heap object.
  RecordingThread() { m_bAutoDelete = FALSE; }
  ~RecordingThread() override {
    // The event belongs to the test and must outlive the object, as it is the only sign left after
    // a self-deletion.
    if (destroyed != nullptr) destroyed->SetEvent();
  }

  BOOL InitInstance() override {
    idInside = GetCurrentThreadId();
    currentInside = CWinThread::GetCurrent();
    // Set after the two values above are stored, so whoever has waited for this event can read
    // them.
    initialised.SetEvent();
    return initResult;
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    // Takes only its own message, and only when it was posted to the thread and not to a window.
    // The rest goes on to the normal handling.
    if (msg->hwnd == nullptr && msg->message == kRecord) {
      received.push_back(static_cast<int>(msg->wParam));
      // The sender marks its last message with lParam 1, so the test needs to wait only once.
      if (msg->lParam == 1) recorded.SetEvent();
      return TRUE;
    }
    return FALSE;
  }

  int ExitInstance() override {
    exited = true;
    if (exitFlag != nullptr) *exitFlag = true;
    // The base class supplies the exit code, which is the wParam of WM_QUIT after a normal loop.
    return CWinThread::ExitInstance();
  }

  BOOL initResult = TRUE;
  // Manual reset keeps the event set, so a test can check it more than once.
  CEvent initialised{FALSE, TRUE};
  CEvent recorded{FALSE, TRUE};
  CEvent* destroyed = nullptr;
  std::atomic<bool>* exitFlag = nullptr;
  std::atomic<DWORD> idInside{0};
  std::atomic<CWinThread*> currentInside{nullptr};
  std::atomic<bool> exited{false};
  std::vector<int> received;  // read after the thread has ended
};

// A worker whose InitInstance runs a given function.
class FunctionThread : public CWinThread {
public:
  // The function gets the thread object, because a suspension or a look at the stop request has to
  // go through it.
  explicit FunctionThread(std::function<BOOL(FunctionThread&)> body) : m_body(std::move(body)) {
    m_bAutoDelete = FALSE;
  }
  ~FunctionThread() override {
    if (destroyed != nullptr) destroyed->SetEvent();
  }
  BOOL InitInstance() override { return m_body(*this); }
  int ExitInstance() override {
    exited = true;
    // No test expects 77. An ExitInstance that ran by mistake would show up where -1 or 42 should
    // be.
    return 77;
  }

  CEvent* destroyed = nullptr;
  std::atomic<bool> exited{false};

private:
  std::function<BOOL(FunctionThread&)> m_body;
};

}  // namespace

TEST(Thread, SuspendedThreadStartsOnResume) {
  RecordingThread t;
  ASSERT_TRUE(t.CreateThread(CREATE_SUSPENDED));
  // The id exists before the thread runs, which lets others post messages to it early.
  EXPECT_NE(t.m_nThreadID, 0u);
  EXPECT_EQ(t.initialised.Wait(10), WAIT_TIMEOUT);
  // ResumeThread returns the count before the call: 1 means it was suspended once and starts now.
  EXPECT_EQ(t.ResumeThread(), 1u);
  EXPECT_EQ(t.initialised.Wait(5000), WAIT_OBJECT_0);
  EXPECT_EQ(t.idInside.load(), t.m_nThreadID);
  EXPECT_NE(t.m_nThreadID, GetCurrentThreadId());
  EXPECT_EQ(t.currentInside.load(), &t);
  // The test's own thread was not made by a CWinThread, so it has no current object.
  EXPECT_EQ(CWinThread::GetCurrent(), nullptr);
  EXPECT_FALSE(t.CreateThread());  // once only
  // The wParam of WM_QUIT becomes the exit code, here 3.
  ASSERT_TRUE(t.PostThreadMessage(WM_QUIT, 3, 0));
  EXPECT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_EQ(t.GetExitCode(), 3);
  EXPECT_TRUE(t.exited);
}

TEST(Thread, MessagesPostedBeforeTheStartArriveInOrder) {
  RecordingThread t;
  ASSERT_TRUE(t.CreateThread(CREATE_SUSPENDED));
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(t.PostThreadMessage(kRecord, i, 0));
  // The same queue reached by thread id instead of through the object. The order must hold across
  // both ways.
  ASSERT_TRUE(PostThreadMessage(t.m_nThreadID, kRecord, 6, 1));
  t.ResumeThread();
  ASSERT_EQ(t.recorded.Wait(5000), WAIT_OBJECT_0);
  t.PostThreadMessage(WM_QUIT, 0, 0);
  ASSERT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  // The vector has no lock; it may be read here because the thread has ended.
  EXPECT_EQ(t.received, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(t.PostThreadMessage(kRecord, 7, 0));  // its queue is gone
  EXPECT_FALSE(PostThreadMessage(t.m_nThreadID, kRecord, 7, 0));
}

TEST(Thread, FailedInitInstanceRunsExitInstanceOnly) {
  RecordingThread t;
  t.initResult = FALSE;
  ASSERT_TRUE(t.CreateThread());
  // No WM_QUIT is needed, since a FALSE from InitInstance keeps the thread out of the message
  // loop.
  ASSERT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_TRUE(t.exited);
  EXPECT_EQ(t.GetExitCode(), 0);
}

TEST(Thread, ResumeBeforeTheSelfSuspensionIsKept) {
  CEvent go(FALSE, TRUE);
  CEvent passed(FALSE, TRUE);
  FunctionThread t([&](FunctionThread& self) {
    // Holds the thread back until the test has called ResumeThread, which forces the order this
    // test is about.
    go.Wait();
    self.SuspendThread();  // the resume came first: returns at once
    passed.SetEvent();
    return FALSE;
  });
  ASSERT_TRUE(t.CreateThread());
  EXPECT_EQ(t.ResumeThread(), 0u);  // not suspended: kept for later
  go.SetEvent();
  EXPECT_EQ(passed.Wait(5000), WAIT_OBJECT_0);
  EXPECT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
}

TEST(Thread, SelfSuspensionWaitsForTheResume) {
  CEvent suspending(FALSE, TRUE);
  CEvent passed(FALSE, TRUE);
  std::atomic<int> rounds{0};
  FunctionThread t([&](FunctionThread& self) {
    for (int i = 0; i < 2; ++i) {
      // Set just before the suspension. A resume that falls in between is not lost, as it is kept
      // for the coming suspension.
      suspending.SetEvent();
      self.SuspendThread();
      ++rounds;
    }
    passed.SetEvent();
    return FALSE;
  });
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(suspending.Wait(5000), WAIT_OBJECT_0);
  // Must be reset before the resume; otherwise the second wait for this event could be satisfied
  // by the first round.
  suspending.ResetEvent();
  EXPECT_EQ(passed.Wait(10), WAIT_TIMEOUT);
  t.ResumeThread();
  // Once the first round is counted, the next signal can come only from the second one.
  ASSERT_TRUE(WaitUntil([&] { return rounds.load() == 1; }));
  ASSERT_EQ(suspending.Wait(5000), WAIT_OBJECT_0);
  t.ResumeThread();
  EXPECT_EQ(passed.Wait(5000), WAIT_OBJECT_0);
  EXPECT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_EQ(rounds.load(), 2);
}

TEST(Thread, SuspensionFromOutsideOnlyCounts) {
  CEvent running(FALSE, TRUE);
  CEvent go(FALSE, TRUE);
  CEvent passed(FALSE, TRUE);
  FunctionThread t([&](FunctionThread&) {
    running.SetEvent();
    go.Wait();
    passed.SetEvent();
    return FALSE;
  });
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(running.Wait(5000), WAIT_OBJECT_0);
  // Returns the former count, 0, and raises it to 1. Only the thread itself stops in
  // SuspendThread.
  EXPECT_EQ(t.SuspendThread(), 0u);
  go.SetEvent();
  // The thread is not stopped where it runs.
  EXPECT_EQ(passed.Wait(5000), WAIT_OBJECT_0);
  // Takes back the count left by the suspension from outside, hence the answer 1.
  EXPECT_EQ(t.ResumeThread(), 1u);
  EXPECT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
}

TEST(Thread, SuspensionBeforeTheStartHoldsTheStart) {
  RecordingThread t;
  ASSERT_TRUE(t.CreateThread(CREATE_SUSPENDED));
  // The count goes from 1 to 2, so two resumes are needed: the first returns 2 and leaves 1, the
  // second returns 1 and lets the thread start.
  EXPECT_EQ(t.SuspendThread(), 1u);
  EXPECT_EQ(t.ResumeThread(), 2u);
  EXPECT_EQ(t.initialised.Wait(10), WAIT_TIMEOUT);
  EXPECT_EQ(t.ResumeThread(), 1u);
  EXPECT_EQ(t.initialised.Wait(5000), WAIT_OBJECT_0);
  EXPECT_TRUE(t.EndByForce(5000));
}

TEST(Thread, EndByForceLeavesAMessageLoop) {
  RecordingThread t;
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(t.initialised.Wait(5000), WAIT_OBJECT_0);
  // No WM_QUIT is posted by the test, so the forced end itself has to get the thread out of its
  // loop.
  EXPECT_TRUE(t.EndByForce(5000));
  EXPECT_TRUE(t.HasEnded());
  EXPECT_TRUE(t.IsStopRequested());
  EXPECT_TRUE(t.exited);  // the loop ended normally
  // A forced end gives -1 in place of the code from ExitInstance.
  EXPECT_EQ(t.GetExitCode(), -1);
}

TEST(Thread, EndByForceCancelsASuspendedStart) {
  RecordingThread t;
  ASSERT_TRUE(t.CreateThread(CREATE_SUSPENDED));
  EXPECT_TRUE(t.EndByForce(5000));
  EXPECT_EQ(t.initialised.Wait(0), WAIT_TIMEOUT);  // never ran
  // Since InitInstance never ran, ExitInstance has nothing to undo and is not called either.
  EXPECT_FALSE(t.exited);
  EXPECT_EQ(t.GetExitCode(), -1);
}

TEST(Thread, EndByForceEndsASelfSuspendedThreadAndReleasesItsLocks) {
  CCriticalSection cs;
  CEvent suspending(FALSE, TRUE);
  std::atomic<bool> afterSuspend{false};
  FunctionThread t([&](FunctionThread& self) {
    // The guard sits on the worker's stack. The forced end has to unwind that stack from inside
    // SuspendThread, or the lock would stay held for good.
    CSingleLock lock(&cs, TRUE);
    suspending.SetEvent();
    self.SuspendThread();
    afterSuspend = true;
    return TRUE;
  });
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(suspending.Wait(5000), WAIT_OBJECT_0);
  EXPECT_TRUE(t.EndByForce(5000));
  // The code after the suspension must not run, and ExitInstance is skipped as well.
  EXPECT_FALSE(afterSuspend);
  EXPECT_FALSE(t.exited);
  EXPECT_EQ(t.GetExitCode(), -1);
  // Taken from the test's thread, so it succeeds only if the ended worker has released the lock.
  EXPECT_TRUE(cs.TryLock());
  cs.Unlock();
}

TEST(Thread, EndByForceReportsABusyThreadThatDoesNotStop) {
  CEvent release(FALSE, TRUE);
  CEvent busy(FALSE, TRUE);
  CEvent destroyed(FALSE, TRUE);
  // On the heap, because this thread outlasts the attempt to end it, and its object must exist as
  // long as it runs.
  auto* t = new FunctionThread([&](FunctionThread&) {
    busy.SetEvent();
    release.Wait();  // does not look at the stop request
    return FALSE;
  });
  t->destroyed = &destroyed;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(busy.Wait(5000), WAIT_OBJECT_0);
  // False means the thread was still running after 5 ms. The stop request stays in force all the
  // same.
  EXPECT_FALSE(t->EndByForce(5));
  EXPECT_TRUE(t->IsStopRequested());
  EXPECT_FALSE(t->HasEnded());
  t->DeleteWhenEnded();  // the thread takes its object along
  // The worker still waits for release, so its object may not be gone yet.
  EXPECT_EQ(destroyed.Wait(0), WAIT_TIMEOUT);
  release.SetEvent();
  // Also protects the test's own events: the worker uses them by reference, so the test may not
  // return before the object is gone.
  EXPECT_EQ(destroyed.Wait(5000), WAIT_OBJECT_0);
}

TEST(Thread, EndByForceEndsAThreadThatPollsTheStopRequest) {
  CEvent running(FALSE, TRUE);
  FunctionThread t([&](FunctionThread& self) {
    running.SetEvent();
    while (!self.IsStopRequested()) Sleep(1);
    return FALSE;
  });
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(running.Wait(5000), WAIT_OBJECT_0);
  EXPECT_TRUE(t.EndByForce(5000));
  // The function saw the request and returned by itself, so the normal way out through
  // ExitInstance was taken.
  EXPECT_TRUE(t.exited);
}

TEST(Thread, AfxEndThreadEndsAtOnceWithItsCode) {
  FunctionThread t([](FunctionThread&) -> BOOL {
    // AfxEndThread does not return, which is why this function has a result type but no return
    // statement.
    AfxEndThread(42);
  });
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_EQ(t.GetExitCode(), 42);
  // Ending from within jumps over ExitInstance, so the code stays 42 and not 77.
  EXPECT_FALSE(t.exited);
}

TEST(Thread, AutoDeleteThreadDeletesItself) {
  CEvent destroyed(FALSE, TRUE);
  auto* t = new RecordingThread;
  t->m_bAutoDelete = TRUE;
  t->destroyed = &destroyed;
  ASSERT_TRUE(t->CreateThread());
  // The pointer is still good here, because the thread remains in its loop until it gets this
  // message. Afterwards the object may vanish at any moment, so only the event is used.
  ASSERT_TRUE(t->PostThreadMessage(WM_QUIT, 0, 0));
  EXPECT_EQ(destroyed.Wait(5000), WAIT_OBJECT_0);
}

TEST(Thread, DeletingARunningLoopThreadEndsItFirst) {
  // A plain worker: its own destructor is the last code of the object, so the
  // thread's loop never runs on a half-destroyed object.
  auto t = std::make_unique<CWinThread>();
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  // Copied now, because the object is gone when the id is tried again below.
  const DWORD id = t->m_nThreadID;
  ASSERT_TRUE(PostThreadMessage(id, kRecord, 0, 0));
  t.reset();  // returns only when the thread has left its loop
  EXPECT_FALSE(PostThreadMessage(id, kRecord, 0, 0));
}

TEST(Thread, PriorityIsRecorded) {
  RecordingThread t;
  // The thread is never started; the value is kept in the object and can be set beforehand.
  EXPECT_EQ(t.GetThreadPriority(), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(t.SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(t.GetThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
}

TEST(Thread, NeverCreatedThreadCountsAsEnded) {
  RecordingThread t;
  // There is nothing to wait for, so even a zero timeout succeeds at once. The resume below
  // answers -1, as there is no suspension count to return.
  EXPECT_EQ(t.WaitForEnd(0), WAIT_OBJECT_0);
  EXPECT_EQ(t.ResumeThread(), static_cast<DWORD>(-1));
  EXPECT_FALSE(t.PostThreadMessage(kRecord, 0, 0));
}

TEST(Thread, ThreadIdsAreDistinctAndStable) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  // A plain std::thread gets an id too, not only one made by CWinThread.
  std::thread t([&] { other = GetCurrentThreadId(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

namespace {

// Records the size of the stack it runs on.
class StackProbeThread : public CWinThread {
public:
  // 0 stands for no wish of its own, so the base class's default is used.
  explicit StackProbeThread(std::size_t ownDefault = 0) : m_ownDefault(ownDefault) { m_bAutoDelete = FALSE; }
  std::size_t GetDefaultStackBytes() const override {
    return m_ownDefault != 0 ? m_ownDefault : CWinThread::GetDefaultStackBytes();
  }
  BOOL InitInstance() override {
    pthread_attr_t attr;
    // Asks the system for the attributes of the running thread. The call fills attr with resources
    // of its own, so a destroy has to follow success.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      std::size_t size = 0;
      if (pthread_attr_getstacksize(&attr, &size) == 0) stackBytes = size;
      pthread_attr_destroy(&attr);
    }
    // Ends the thread right after the measurement, without a message loop.
    return FALSE;
  }
  // Stays 0 if the query fails, which the lower limit in the test then catches.
  std::atomic<std::size_t> stackBytes{0};

private:
  std::size_t m_ownDefault;
};

}  // namespace

// Hands every start to the platform and keeps the stack size asked for.
class StackSizeRecorder final : public IThreadStarter {
public:
  // Notes the size and passes the call on unchanged, so the thread really runs and its end can be
  // waited for.
  int StartThread(void* (*entry)(void*), void* arg, std::size_t stackBytes, pthread_t& thread) override {
    asked.push_back(stackBytes);
    return GetPlatformThreadStarter().StartThread(entry, arg, stackBytes, thread);
  }
  std::vector<std::size_t> asked;
};

// The stack is what the maker names, else what the class says it needs,
// else the small default; not the platform's default of 8 MiB.
TEST(Thread, AThreadGetsTheStackItsMakerOrItsClassAsksFor) {
  // A 0 in makerBytes or classBytes means that this side names no size.
  struct Case {
    UINT makerBytes;
    std::size_t classBytes;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 0, kThreadStackBytes},
      {512 * 1024, 0, 512 * 1024},
      {0, 1024 * 1024, 1024 * 1024},
      {384 * 1024, 1024 * 1024, 384 * 1024},
  };
  StackSizeRecorder recorder;
  for (const Case& c : cases) {
    StackProbeThread t(c.classBytes);
    // With 384 KiB from the maker and 1 MiB from the class, the starter must be asked for 384 KiB:
    // the maker wins even with the smaller size.
    ASSERT_TRUE(t.CreateThread(0, c.makerBytes, recorder));
    ASSERT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
    EXPECT_EQ(recorder.asked.back(), c.expected) << c.makerBytes << " " << c.classBytes;
  }
  // The system's thread has it (a sanitizer build doubles it; a stack the
  // thread library kept from an ended thread may be up to four times as
  // large): far from 8 MiB.
  StackProbeThread t;
  ASSERT_TRUE(t.CreateThread());
  ASSERT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_GE(t.stackBytes.load(), kThreadStackBytes);
  EXPECT_LT(t.stackBytes.load(), 4u * 1024 * 1024);
}

// A start the system refuses leaves the thread as if never made, with the
// reason; the same object starts once the system gives a thread.
TEST(Thread, AStartTheSystemRefusesLeavesTheThreadUnstartedWithTheReason) {
  CFailingThreadStarter starter;
  // Makes the first start fail with EAGAIN, the code pthread_create gives when the system lacks
  // the resources for another thread.
  starter.FailStart(1, EAGAIN);
  RecordingThread t;
  EXPECT_FALSE(t.CreateThread(0, 0, starter));
  EXPECT_EQ(t.GetStartError(), EAGAIN);
  // No id may remain from the failed start, and no queue either, so the post below is refused.
  EXPECT_EQ(t.m_nThreadID, 0u);
  EXPECT_FALSE(t.PostThreadMessage(kRecord, 1, 0));
  // Counts as ended, like a thread that was never created, so nobody waits for it in vain.
  EXPECT_EQ(t.WaitForEnd(0), WAIT_OBJECT_0);
  ASSERT_TRUE(t.CreateThread(0, 0, starter));
  // A successful start clears the reason of the earlier failure.
  EXPECT_EQ(t.GetStartError(), 0);
  EXPECT_EQ(t.initialised.Wait(5000), WAIT_OBJECT_0);
  ASSERT_TRUE(t.PostThreadMessage(WM_QUIT, 0, 0));
  EXPECT_EQ(t.WaitForEnd(5000), WAIT_OBJECT_0);
  // Both attempts went through the given starter, the refused one included.
  EXPECT_EQ(starter.Starts(), 2);
}
