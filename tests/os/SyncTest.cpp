/*
 * Checks the recursive lock, its scope guard, the events and the wait for one of several events.
 * The lock tests probe from a second thread, because the holder itself could take a recursive lock
 * again. The event tests mostly use a zero timeout to read a state without sleeping, and such a
 * wait still takes an automatic event. Where threads are involved, the tests wait for a signal or
 * a counter, and join before they read plain variables written by the other thread.
 */
#include "os/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os/MessageTestSupport.h"

using testsupport::WaitUntil;

namespace {

// Whether another thread could take the lock right now.
bool FreeForOtherThread(CCriticalSection& cs) {
  // The probing thread gives the lock back itself, since an unlock from another thread has no
  // effect. The join makes the plain bool readable here and leaves the lock as it was found.
  bool taken = false;
  std::thread other([&] {
    taken = cs.TryLock() != FALSE;
    if (taken) cs.Unlock();
  });
  other.join();
  return taken;
}

}  // namespace

// The lock counts: two Locks need two Unlocks, and after the first one the count is still 1, so
// other threads stay out.
TEST(CriticalSection, IsRecursiveAndHeldUntilTheLastUnlock) {
  CCriticalSection cs;
  cs.Lock();
  cs.Lock();
  EXPECT_FALSE(FreeForOtherThread(cs));
  cs.Unlock();
  EXPECT_FALSE(FreeForOtherThread(cs));
  cs.Unlock();
  EXPECT_TRUE(FreeForOtherThread(cs));
}

TEST(CriticalSection, SingleLockReleasesOnEveryWayOut) {
  CCriticalSection cs;
  {
    CSingleLock lock(&cs, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(FreeForOtherThread(cs));
  }
  EXPECT_TRUE(FreeForOtherThread(cs));

  // Leaving by an exception must run the guard's destructor just like the normal end of the scope.
  try {
    CSingleLock lock(&cs, TRUE);
    throw std::runtime_error("leave the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(FreeForOtherThread(cs));

  // Without the second argument the guard starts unlocked and can be locked later.
  CSingleLock late(&cs);
  EXPECT_FALSE(late.IsLocked());
  late.Lock();
  late.Lock();  // a second Lock of the same guard does not lock twice
  late.Unlock();
  EXPECT_FALSE(late.IsLocked());
  EXPECT_TRUE(FreeForOtherThread(cs));
}

TEST(CriticalSection, SerialisesThreads) {
  CCriticalSection cs;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CSingleLock lock(&cs, TRUE);
        // Reading and writing are two separate steps, so without the lock two threads could see
        // the same value and lose a count. Four threads with 20000 rounds each must give exactly
        // 80000.
        const long seen = counter;
        counter = seen + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(CriticalSection, TryLockOfTheHolderNestsAndOfAnotherThreadFails) {
  CCriticalSection cs;
  ASSERT_TRUE(cs.TryLock());
  // A successful TryLock by the holder adds to the count like Lock does, so it needs its own
  // Unlock.
  EXPECT_TRUE(cs.TryLock());
  cs.Unlock();
  EXPECT_FALSE(FreeForOtherThread(cs));
  cs.Unlock();
  EXPECT_TRUE(FreeForOtherThread(cs));
}

// An unlock from a thread that does not hold the lock must neither free it
// for others nor spoil the holder's count.
TEST(CriticalSection, UnlockByAnotherThreadChangesNothing) {
  CCriticalSection cs;
  cs.Lock();
  // Starts as TRUE, so the check below passes only if Unlock really returned FALSE.
  BOOL answer = TRUE;
  std::thread other([&] { answer = cs.Unlock(); });
  other.join();
  EXPECT_FALSE(answer);
  EXPECT_FALSE(FreeForOtherThread(cs));
  cs.Unlock();
  EXPECT_TRUE(FreeForOtherThread(cs));
  EXPECT_FALSE(cs.Unlock());  // nobody holds it: still nothing changes
  EXPECT_TRUE(FreeForOtherThread(cs));
}

// A thread that finds the lock held long enough to go to sleep is woken by
// the holder's last unlock.
TEST(CriticalSection, SleepingWaiterIsWokenByTheLastUnlock) {
  CCriticalSection cs;
  cs.Lock();
  // The second Lock makes the first Unlock below a partial one, which must not let the waiter in.
  cs.Lock();
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    cs.Lock();
    taken = true;
    cs.Unlock();
  });
  // Gives the waiter time to fall asleep. A slow machine cannot fail the check, as the waiter
  // cannot get the lock before the last Unlock anyway.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken);
  cs.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken);
  cs.Unlock();
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(FreeForOtherThread(cs));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  // The first argument is the initial state, the second chooses manual reset.
  CEvent ev(TRUE, TRUE);
  EXPECT_TRUE(ev.IsManualReset());
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  ev.ResetEvent();
  EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
  ev.SetEvent();
  EXPECT_TRUE(ev.IsSet());
}

TEST(Event, AutoResetIsTakenByTheWait) {
  // Set at the start with automatic reset: the first successful wait takes the signal, so the
  // second one times out.
  CEvent ev(TRUE, FALSE);
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  EXPECT_FALSE(ev.IsSet());
  EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
  ev.SetEvent();
  ev.SetEvent();  // sets do not add up
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, TimedWaitTimesOutAfterItsTime) {
  CEvent ev;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ev.Wait(15), WAIT_TIMEOUT);
  const auto spent = std::chrono::steady_clock::now() - start;
  // Only the lower limit is checked; how late a thread wakes depends on the load of the machine.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 15);
}

TEST(Event, WaitReturnsWhenAnotherThreadSets) {
  CEvent ev;
  // The order of setter and waiter does not matter, because a set event stays set until a wait
  // takes it.
  std::thread setter([&] { ev.SetEvent(); });
  EXPECT_EQ(ev.Wait(5000), WAIT_OBJECT_0);
  setter.join();
}

TEST(Event, AutoResetWakesOneWaiterPerSet) {
  CEvent ev;  // automatic reset
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      ev.Wait(INFINITE);
      ++woken;
    });
  }
  // A waiter of several events competes for the same sets.
  CEvent other;
  waiters.emplace_back([&] {
    CEvent* both[2] = {&other, &ev};
    // other is never set, so the only valid answer is index 1, the place of ev in the list.
    if (WaitForAnyEvent(both, 2, INFINITE) == WAIT_OBJECT_0 + 1) ++woken;
  });
  for (int expected = 1; expected <= 4; ++expected) {
    ev.SetEvent();
    // The next set has to wait for this wake-up: two sets before a take count as one, and a waiter
    // would then sleep forever.
    ASSERT_TRUE(WaitUntil([&] { return woken.load() == expected; }));
    // The set was taken by exactly one waiter: nothing is left for another.
    EXPECT_FALSE(ev.IsSet());
    EXPECT_EQ(woken.load(), expected);
  }
  for (std::thread& t : waiters) t.join();
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  CEvent ev(FALSE, TRUE);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      ev.Wait(INFINITE);
      ++woken;
    });
  }
  // A waiter that starts late gets through as well, since nothing resets the event.
  ev.SetEvent();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_TRUE(ev.IsSet());
}

TEST(WaitForAny, ReportsTheFirstSetEventInOrder) {
  CEvent manual(TRUE, TRUE);
  CEvent automatic(TRUE, FALSE);
  CEvent unset;
  // Index 0 is unset and skipped, so the automatic event at index 1 is reported and taken. The
  // second call then reaches the manual one at index 2.
  EXPECT_EQ(WaitForAnyEvent({&unset, &automatic, &manual}, 0), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(automatic.IsSet());  // taken
  EXPECT_TRUE(manual.IsSet());      // left alone
  EXPECT_EQ(WaitForAnyEvent({&unset, &automatic, &manual}, 0), WAIT_OBJECT_0 + 2);
  EXPECT_TRUE(manual.IsSet());      // a manual-reset event is never taken
}

TEST(WaitForAny, TimesOutWhenNoneIsSet) {
  CEvent a;
  CEvent b;
  EXPECT_EQ(WaitForAnyEvent({&a, &b}, 0), WAIT_TIMEOUT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForAnyEvent({&a, &b}, 10), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            10);
}

TEST(WaitForAny, WakesWhenALaterEventIsSetFromAnotherThread) {
  CEvent a;
  CEvent b;
  CEvent started(FALSE, TRUE);
  // Starts with a value that the test does not accept, so a missing result cannot pass.
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] {
    started.SetEvent();
    result = WaitForAnyEvent({&a, &b}, 5000);
  });
  // started is set just before the wait begins, so b may be set before or after the waiter sleeps;
  // both must give index 1.
  started.Wait();
  b.SetEvent();
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(b.IsSet());
}

TEST(WaitForAny, RefusesAnEmptyOrNullList) {
  CEvent a;
  EXPECT_EQ(WaitForAnyEvent(nullptr, 0, 0), WAIT_FAILED);
  CEvent* withNull[2] = {&a, nullptr};
  // One null entry spoils the whole list, even behind a valid event.
  EXPECT_EQ(WaitForAnyEvent(withNull, 2, 0), WAIT_FAILED);
}
