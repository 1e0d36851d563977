// The collection thread of a top-level device: its requests, the pending
// writes, its start and its bounded stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "rtdb/ChannelLink.h"
#include "script/ScriptFlags.h"
#include "script/StgyFuncDev.h"
#include "script/ThreadCollect.h"
#include "ThreadTestSupport.h"

namespace {

// Upper bound for the waits in these tests. Being generous, it costs time only when something
// hangs, and a hang then becomes a failed check.
constexpr DWORD kEndMs = 5000;

// The device calls in the order the collection thread made them.
class CallLog {
public:
  void Add(std::string entry) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_entries.push_back(std::move(entry));
    }
    // Notified after the lock is released, so a woken waiter does not run straight into the held
    // mutex.
    m_changed.notify_all();
  }
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping, so entries logged before the call count too. The
    // result is false if the count is not reached in time.
    return m_changed.wait_for(lock, std::chrono::milliseconds(kEndMs), [&] { return m_entries.size() >= count; });
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, because the collection thread may go on adding entries while the test looks
    // at them.
    return m_entries;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
  }
  bool Contains(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_entries;
};

// A script call that counts its deletion.
class ProbeCall : public CDeviceScriptCall {
public:
  explicit ProbeCall(std::atomic<int>* deleted) : m_deleted(deleted) {}
  // The counter belongs to the test and must outlive the call, which may be freed on the
  // collection thread.
  ~ProbeCall() override { ++*m_deleted; }

private:
  std::atomic<int>* m_deleted;
};

// A device that records every call; its channel links find the pending-write
// count of its thread as a real device does.
class FakeCollectDevice : public ICollectDevice, public IChannelDevice {
public:
  // The log is shared by reference among the devices of a test, so calls to parent and child
  // appear in one common order.
  FakeCollectDevice(std::string name, CallLog& log, std::int32_t period = 0)
      : m_name(std::move(name)), m_log(log), m_period(period) {}

  void AddChild(FakeCollectDevice& child) { m_children.push_back(&child); }
  // The two base classes sit at different addresses within the object. The cast to the exact base
  // must come before the cast to an integer, or the value would not match the one that the thread
  // or a link uses.
  WPARAM Param() { return reinterpret_cast<WPARAM>(static_cast<ICollectDevice*>(this)); }
  WPARAM LinkParam() { return reinterpret_cast<WPARAM>(static_cast<IChannelDevice*>(this)); }
  const std::string& Name() const { return m_name; }

  // The parameter is only compared and never dereferenced, so the address of an unknown device is
  // harmless here and gives null. The search goes one level deep.
  ICollectDevice* FindServedDevice(WPARAM param) override {
    if (param == Param() || param == LinkParam()) return this;
    for (FakeCollectDevice* child : m_children) {
      if (param == child->Param() || param == child->LinkParam()) return child;
    }
    return nullptr;
  }
  int AttachThread(CThreadCollect* thread) override {
    Log("AttachThread");
    // The entry is logged before the block, so a test can find the call in the log while the
    // thread is still held here. The wait is bounded, so a test that fails early does not leave
    // the thread held for good.
    if (blockAttach) {
      entered.SetEvent();
      release.Wait(kEndMs);
    }
    // A negative result means refusal, and then no device remembers the thread. Otherwise the
    // children get the same thread as the parent, so writes through their links count against one
    // shared total.
    if (attachResult >= 0) {
      m_thread.store(thread);
      for (FakeCollectDevice* child : m_children) child->m_thread.store(thread);
    }
    return attachResult;
  }
  void ClearThread() override {
    Log("ClearThread");
    m_thread.store(nullptr);
  }
  void InitRun() override { Log("InitRun"); }
  void Collect(int argument) override {
    Log("Collect(" + std::to_string(argument) + ")");
    if (blockCollect) {
      entered.SetEvent();
      // A cooperative device gives up when its thread is asked to stop.
      while (release.Wait(5) != WAIT_OBJECT_0) {
        CThreadCollect* thread = m_thread.load();
        if (watchStopping && thread != nullptr && thread->IsStopping()) break;
      }
    }
    // Thrown after the call was logged, so the log shows that the request arrived even though it
    // failed.
    if (throwOnCollect) throw CFileException(CFileException::hardIO);
  }
  void CollectChild(ICollectDevice& child, int argument) override {
    Log("CollectChild(" + Of(child) + "," + std::to_string(argument) + ")");
  }
  void WriteChannel(std::unique_ptr<CString> text) override {
    // Blocks before logging: a held write is missing from the log but has already left the queue.
    if (blockWrites) writesReleased.Wait(kEndMs);
    Log("WriteChannel(" + std::string(text->c_str()) + ")");
  }
  void WriteChild(ICollectDevice& child, std::unique_ptr<CString> text) override {
    Log("WriteChild(" + Of(child) + "," + std::string(text->c_str()) + ")");
  }
  void SetPeriod(std::int32_t ms) override { Log("SetPeriod(" + std::to_string(ms) + ")"); }
  void SetEnabled(bool enabled) override { Log(std::string("SetEnabled(") + (enabled ? "1" : "0") + ")"); }
  // The parameter owns the call, so the call is deleted on return and the deletion can be counted.
  void OnScriptCall(std::unique_ptr<CDeviceScriptCall> call) override {
    Log(call ? "OnScriptCall" : "OnScriptCall(none)");
  }
  void StopRun() override { Log("StopRun"); }
  std::int32_t GetCollectPeriod() const override { return m_period.load(); }
  void SetCollectPeriod(std::int32_t ms) override { m_period.store(ms); }
  bool ChildrenOnParentThread() const override { return childrenOnParentThread; }
  bool ChildrenCollectedOnOwn() const override { return childrenCollectedOnOwn; }
  int GetChildCount() const override { return static_cast<int>(m_children.size()); }
  ICollectDevice* GetChild(int index) const override { return m_children[static_cast<size_t>(index)]; }
  void OnTick(std::uint32_t) override {}

  std::atomic<std::int32_t>* GetPendingWriteCount() override {
    // Null while no thread is attached. The pointer is loaded once, so the test and the use see
    // the same value even if it is cleared meanwhile.
    CThreadCollect* thread = m_thread.load();
    return thread != nullptr ? &thread->GetPendingWrites() : nullptr;
  }

  // The plain fields must be set before the thread is created, as nothing guards them. The atomic
  // ones may also change while it runs.
  int attachResult = 0;
  bool childrenOnParentThread = true;
  bool childrenCollectedOnOwn = true;
  std::atomic<bool> blockAttach{false};
  std::atomic<bool> blockCollect{false};
  std::atomic<bool> watchStopping{false};
  std::atomic<bool> throwOnCollect{false};
  std::atomic<bool> blockWrites{false};
  // These events start unset and are reset by hand only, so a set one stays set and a wait that
  // begins late still succeeds.
  CEvent entered{FALSE, TRUE};
  CEvent release{FALSE, TRUE};
  CEvent writesReleased{FALSE, TRUE};

private:
  // The reference cast throws if a device of another type turns up, so a wrong child cannot be
  // logged under a false name.
  static std::string Of(ICollectDevice& device) { return dynamic_cast<FakeCollectDevice&>(device).Name(); }
  void Log(const std::string& what) { m_log.Add(m_name + "." + what); }

  std::string m_name;
  CallLog& m_log;
  std::atomic<std::int32_t> m_period;
  std::vector<FakeCollectDevice*> m_children;
  // Atomic because the collection thread stores it while links used on the test thread read it.
  std::atomic<CThreadCollect*> m_thread{nullptr};
};

// Sets an event when the thread object is gone (it deletes itself once abandoned).
class ProbedThreadCollect : public CThreadCollect {
public:
  ProbedThreadCollect(ICollectDevice* device, IRunThreadHost* host, CEvent* destroyed)
      : CThreadCollect(device, host), m_destroyed(destroyed) {}
  // Runs before the base destructor, so the event marks the beginning of the destruction. The
  // event itself must outlive the thread object.
  ~ProbedThreadCollect() override { m_destroyed->SetEvent(); }

private:
  CEvent* m_destroyed;
};

template <typename Pred>
bool WaitUntil(Pred pred) {
  // Uses the steady clock, so a change of the system time neither shortens nor stretches the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<ITimerDevice*> TimerDevices() {
  // The list is shared with the collection threads, so it is copied under its lock and compared
  // afterwards without it.
  CSingleLock lock(&g_csDevTimerList, TRUE);
  return g_TimerDevices;
}

class ThreadCollectTest : public ::testing::Test {
protected:
  ThreadCollectTest() {
    // The stop flags are global. They are cleared at both ends, so a test that fails halfway does
    // not hand a set flag to the next one.
    g_bStopScripts = 0;
    g_bStopDevices = 0;
    top.AddChild(child);
  }
  ~ThreadCollectTest() override {
    g_bStopScripts = 0;
    g_bStopDevices = 0;
    CSingleLock lock(&g_csDevTimerList, TRUE);
    // The list holds plain pointers to the devices of the fixture. This body runs before those
    // members are destroyed, so no dangling entry is left for the next test.
    g_TimerDevices.clear();
  }

  // As the device start does it: create suspended, resume, wait for the set-up
  // signal, resume again.
  void Start(CThreadCollect& thread) { Start(thread, host); }
  // Takes the host as an argument for the test that owns and destroys its own. The done event is
  // cleared first, since a signal left from an earlier run would end the wait before the set-up.
  static void Start(CThreadCollect& thread, FakeRunThreadHost& by) {
    by.doneEvent.ResetEvent();
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    thread.ResumeThread();
    ASSERT_EQ(by.doneEvent.Wait(kEndMs), WAIT_OBJECT_0);
    by.doneEvent.ResetEvent();
    // The first resume lets the thread run its set-up, after which it parks. This second one lets
    // it go on to serve requests.
    thread.ResumeThread();
  }
  std::unique_ptr<CThreadCollect> Started() {
    auto thread = std::make_unique<CThreadCollect>(&top, &host);
    // A failed assertion leaves only Start, so the thread is handed back even then.
    Start(*thread);
    return thread;
  }
  // Posts a write as a link's poster does: count one, then post.
  BOOL PostWrite(CThreadCollect& thread, WPARAM device, const char* text) {
    // Counted before posting: the thread may handle the message at once, and its decrement must
    // find the write already counted.
    thread.GetPendingWrites().fetch_add(1);
    auto command = std::make_unique<CString>(text);
    if (!thread.PostThreadMessage(WMD_DEVICE_WRITE, device, reinterpret_cast<LPARAM>(command.get()))) {
      thread.GetPendingWrites().fetch_sub(1);
      return FALSE;
    }
    // From here the receiving thread owns the text. Until the post has succeeded the pointer stays
    // owned here, so a refused post frees it and takes the count back.
    command.release();
    return TRUE;
  }
  // Once the device has seen this request, everything posted before it has
  // been handled (the done event would not tell: any request sets it).
  void Sync(CThreadCollect& thread) {
    // Counts the entries instead of looking for one, because earlier calls of Sync in the same
    // test leave the same text in the log.
    const auto seen = [&] {
      const auto entries = log.Entries();
      return std::count(entries.begin(), entries.end(), "top.InitRun");
    };
    const auto before = seen();
    ASSERT_TRUE(thread.PostThreadMessage(WMD_DEVICE_INIT_RUN, top.Param(), 0));
    ASSERT_TRUE(WaitUntil([&] { return seen() > before; }));
    // The request is done once the thread has set the event after the call.
    ASSERT_EQ(thread.GetDoneEvent().Wait(kEndMs), WAIT_OBJECT_0);
  }

  FakeRunThreadHost host;
  CallLog log;
  FakeCollectDevice top{"top", log};
  FakeCollectDevice child{"child", log, 50};
  std::atomic<int> callsDeleted{0};
};

TEST_F(ThreadCollectTest, EveryRequestReachesItsDeviceWithItsArguments) {
  struct Case {
    UINT message;
    bool toChild;
    LPARAM argument;
    const char* expected;
    bool setsDone;
  };
  // Collects and writes for a child go through the parent, as CollectChild or WriteChild, while
  // period, enable and set-up requests reach the child itself. The argument is unused in the write
  // and script call rows, whose message carries a pointer instead.
  const Case cases[] = {
      {WMD_DEVICE_COLLECT, false, 1, "top.Collect(1)", false},
      {WMD_DEVICE_COLLECT, true, 0, "top.CollectChild(child,0)", false},
      {WMD_DEVICE_WRITE, false, 0, "top.WriteChannel(VEXO_WRITE(4=2.5))", true},
      {WMD_DEVICE_WRITE, true, 0, "top.WriteChild(child,VEXO_WRITE(4=2.5))", true},
      {STGY_WMD_COLLECT_NOW, false, 1, "top.Collect(1)", true},
      {STGY_WMD_COLLECT_NOW, true, 0, "top.CollectChild(child,0)", true},
      {STGY_WMD_SET_PERIOD, true, 500, "child.SetPeriod(500)", true},
      {STGY_WMD_SET_PERIOD, false, 40, "top.SetPeriod(40)", true},
      {STGY_WMD_ENABLE, false, 0, "top.SetEnabled(0)", true},
      {STGY_WMD_ENABLE, true, 1, "child.SetEnabled(1)", true},
      {WMD_DEVICE_INIT_RUN, true, 0, "child.InitRun", true},
      {WMD_DEVICE_SCRIPT_CALL, false, 0, "top.OnScriptCall", true},
  };
  auto thread = Started();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    FakeCollectDevice& target = c.toChild ? child : top;
    // The size before the request is also the index of the entry it will add, so each row checks
    // its own entry.
    const size_t before = log.Size();
    // Cleared before posting, so that a set event can only come from the request of this row.
    thread->GetDoneEvent().ResetEvent();
    if (c.message == WMD_DEVICE_WRITE) {
      ASSERT_TRUE(PostWrite(*thread, target.Param(), "VEXO_WRITE(4=2.5)"));
    } else if (c.message == WMD_DEVICE_SCRIPT_CALL) {
      auto call = std::make_unique<ProbeCall>(&callsDeleted);
      ASSERT_TRUE(thread->PostThreadMessage(c.message, target.Param(), reinterpret_cast<LPARAM>(call.get())));
      call.release();
    } else {
      ASSERT_TRUE(thread->PostThreadMessage(c.message, target.Param(), c.argument));
    }
    ASSERT_TRUE(log.WaitForCount(before + 1));
    EXPECT_EQ(log.Entries()[before], c.expected);
    if (c.setsDone) {
      EXPECT_EQ(thread->GetDoneEvent().Wait(kEndMs), WAIT_OBJECT_0);
    }
  }
  Sync(*thread);
  EXPECT_EQ(thread->GetPendingWrites().load(), 0);
  EXPECT_EQ(callsDeleted.load(), 1);
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, APlainCollectLeavesTheDoneEventAlone) {
  auto thread = Started();
  thread->GetDoneEvent().ResetEvent();
  const size_t before = log.Size();
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 0));
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 1));
  // The second collect can start only after the first is finished, so by now an event set after
  // the first one would show.
  ASSERT_TRUE(log.WaitForCount(before + 2));
  EXPECT_FALSE(thread->GetDoneEvent().IsSet());
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, CollectIsIgnoredWhileDevicesStopOrThePauseIsSetButCollectNowIsNot) {
  for (int paused = 0; paused <= 1; ++paused) {
    SCOPED_TRACE(paused ? "paused" : "devices stopping");
    auto thread = Started();
    g_bStopDevices = paused ? 0 : 1;
    thread->SetPaused(paused != 0);
    const size_t before = log.Size();
    ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 1));
    thread->GetDoneEvent().ResetEvent();
    // Collect-now carries 0 and the plain collect carried 1, so the single new entry tells which
    // of the two got through. As requests are handled in order, the ignored one has been passed by
    // then.
    ASSERT_TRUE(thread->PostThreadMessage(STGY_WMD_COLLECT_NOW, top.Param(), 0));
    ASSERT_EQ(thread->GetDoneEvent().Wait(kEndMs), WAIT_OBJECT_0);
    ASSERT_EQ(log.Size(), before + 1);
    EXPECT_EQ(log.Entries()[before], "top.Collect(0)");
    g_bStopDevices = 0;
    EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
  }
}

TEST_F(ThreadCollectTest, StartRaisesShortPeriodsAndPutsTheServedDevicesOnTheTimerList) {
  // Declared before the thread, so these devices are destroyed after it.
  FakeCollectDevice slow("slow", log, 2), off("off", log, 0), negative("negative", log, -1), fast("fast", log, 1);
  top.SetCollectPeriod(1);
  top.AddChild(slow);
  top.AddChild(off);
  top.AddChild(negative);
  top.AddChild(fast);
  auto thread = Started();
  EXPECT_EQ(top.GetCollectPeriod(), 3);
  EXPECT_EQ(child.GetCollectPeriod(), 50);
  EXPECT_EQ(slow.GetCollectPeriod(), 3);
  EXPECT_EQ(fast.GetCollectPeriod(), 3);
  EXPECT_EQ(off.GetCollectPeriod(), 0);
  // Periods 1 and 2 have been raised to 3, while 0 and -1 keep their values and those children
  // stay off the list. The order is the parent first, then the children as they were added.
  EXPECT_EQ(TimerDevices(), (std::vector<ITimerDevice*>{&top, &child, &slow, &fast}));
  EXPECT_EQ(host.done.load(), 1);  // the set-up signal
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
  // The devices of an ended thread are ticked no more.
  EXPECT_TRUE(TimerDevices().empty());
  EXPECT_EQ(host.done.load(), 2);
}

TEST_F(ThreadCollectTest, ChildrenNotCollectedOnTheirOwnStayOffTheTimerList) {
  top.childrenCollectedOnOwn = false;
  top.SetCollectPeriod(0);
  auto thread = Started();
  EXPECT_EQ(top.GetCollectPeriod(), 0);
  // The child has a period of 50 and is still left out. The parent is listed although its period
  // is 0, which would have kept a child off.
  EXPECT_EQ(TimerDevices(), (std::vector<ITimerDevice*>{&top}));
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, ARefusedThreadEndsWithoutTouchingTheDevice) {
  top.attachResult = -1;
  auto thread = std::make_unique<CThreadCollect>(&top, &host);
  ASSERT_TRUE(thread->CreateThread());
  ASSERT_EQ(thread->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  // The one entry proves that a refused thread calls neither StopRun nor ClearThread. Its host is
  // nevertheless told of the end.
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"top.AttachThread"}));
  EXPECT_TRUE(TimerDevices().empty());
  EXPECT_EQ(host.done.load(), 1);

  // A thread without a device must end the same way, raising the count of the shared host to 2.
  auto orphan = std::make_unique<CThreadCollect>(nullptr, &host);
  ASSERT_TRUE(orphan->CreateThread());
  ASSERT_EQ(orphan->WaitForEnd(kEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(host.done.load(), 2);
}

// The mended fault: writes dropped while the scripts stop used to keep their
// text and their pending count.
TEST_F(ThreadCollectTest, RequestsWhileScriptsStopAreDroppedWithTheirTextsAndCounts) {
  auto thread = Started();
  CChannelLink link(&top, thread->m_nThreadID, 7);
  CChannelLink childLink(&child, thread->m_nThreadID, 8);
  const auto before = log.Entries();
  g_bStopScripts = 1;
  for (UINT message : {WMD_DEVICE_COLLECT, STGY_WMD_COLLECT_NOW, STGY_WMD_SET_PERIOD, STGY_WMD_ENABLE,
                       WMD_DEVICE_INIT_RUN}) {
    ASSERT_TRUE(thread->PostThreadMessage(message, top.Param(), 1));
  }
  for (int i = 0; i < 5; ++i) link.Write("1.5");
  childLink.Write("2");
  // With this one, seven writes are pending: five from the link, one from the child's link and
  // this one. Seven texts must be freed for the count to return to 0.
  ASSERT_TRUE(PostWrite(*thread, top.Param(), "reset"));
  // The call goes last: once it is freed, everything before it was dropped.
  auto call = std::make_unique<ProbeCall>(&callsDeleted);
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_SCRIPT_CALL, top.Param(), reinterpret_cast<LPARAM>(call.release())));
  ASSERT_TRUE(WaitUntil([&] { return callsDeleted.load() == 1; }));
  EXPECT_EQ(thread->GetPendingWrites().load(), 0);
  g_bStopScripts = 0;
  Sync(*thread);
  // The only new entry is the InitRun of Sync, posted after the flag was cleared, so the dropped
  // requests are not kept and delivered later.
  auto expected = before;
  expected.push_back("top.InitRun");
  EXPECT_EQ(log.Entries(), expected);
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, AWriteToADeviceTheThreadDoesNotServeIsFreedAndCounted) {
  auto thread = Started();
  // Never added to top, so FindServedDevice gives null for it. The thread must still free the
  // text, lower the count and set the done event.
  FakeCollectDevice stranger("stranger", log);
  const size_t before = log.Size();
  thread->GetDoneEvent().ResetEvent();
  ASSERT_TRUE(PostWrite(*thread, stranger.Param(), "VEXO_WRITE(1=1)"));
  ASSERT_EQ(thread->GetDoneEvent().Wait(kEndMs), WAIT_OBJECT_0);
  Sync(*thread);
  EXPECT_EQ(log.Size(), before + 1);  // only the InitRun of Sync
  EXPECT_EQ(thread->GetPendingWrites().load(), 0);
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, PendingWritesCountUpToTheLinkLimitAndBackToZero) {
  top.blockWrites = true;
  auto thread = Started();
  CChannelLink link(&top, thread->m_nThreadID, 3);
  // Five more than the limit. The write held in the device has left the queue but stays counted,
  // so the limit covers the one in progress as well as those waiting.
  for (int i = 0; i < kMaxPendingWrites + 5; ++i) link.Write("9");
  // The first write is held in the device; the rest wait in the queue, and the
  // limit stopped the link at 100.
  EXPECT_EQ(thread->GetPendingWrites().load(), kMaxPendingWrites);
  top.writesReleased.SetEvent();
  Sync(*thread);
  EXPECT_EQ(thread->GetPendingWrites().load(), 0);
  const auto entries = log.Entries();
  // Exactly the limit arrives: the five surplus writes were given up when written, not delayed.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "top.WriteChannel(VEXO_WRITE(3=9))"), kMaxPendingWrites);
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, WritesQueuedBehindTheCloseAreFreedAndLaterWritesRefused) {
  top.blockCollect = true;
  auto thread = Started();
  CChannelLink link(&top, thread->m_nThreadID, 5);
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 0));
  // The thread is now known to be inside Collect, so what is posted next must queue up behind it
  // in this order: the close, three writes and the call.
  ASSERT_EQ(top.entered.Wait(kEndMs), WAIT_OBJECT_0);
  thread->RequestStop();
  for (int i = 0; i < 3; ++i) link.Write("7");
  auto call = std::make_unique<ProbeCall>(&callsDeleted);
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_SCRIPT_CALL, top.Param(), reinterpret_cast<LPARAM>(call.release())));
  // The thread is still held, so none of the three can have been handled yet.
  EXPECT_EQ(thread->GetPendingWrites().load(), 3);
  top.release.SetEvent();
  ASSERT_TRUE(thread->WaitForStop(kEndMs));
  EXPECT_FALSE(log.Contains("top.WriteChannel(VEXO_WRITE(5=7))"));
  EXPECT_TRUE(log.Contains("top.StopRun"));
  EXPECT_TRUE(log.Contains("top.ClearThread"));
  EXPECT_EQ(callsDeleted.load(), 1);
  // The count stays closed, so a poster that still holds it posts nothing.
  EXPECT_FALSE(thread->IsAcceptingWrites());
  EXPECT_GE(thread->GetPendingWrites().load(), kMaxPendingWrites);
  EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_HIGHEST);
}

TEST_F(ThreadCollectTest, APlatformExceptionFromADeviceCallIsLoggedAndTheThreadGoesOn) {
  top.throwOnCollect = true;
  auto thread = Started();
  thread->GetDoneEvent().ResetEvent();
  ASSERT_TRUE(thread->PostThreadMessage(STGY_WMD_COLLECT_NOW, top.Param(), 0));
  // The event comes even though the device call threw, so a requester is not left waiting.
  ASSERT_EQ(thread->GetDoneEvent().Wait(kEndMs), WAIT_OBJECT_0);
  // Passes only if the thread still takes requests after the exception.
  Sync(*thread);
  EXPECT_FALSE(thread->HasEnded());
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, ABlockedDeviceCallDoesNotHoldUpTheStop) {
  top.blockCollect = true;
  CEvent destroyed(FALSE, TRUE);
  std::unique_ptr<CThreadCollect> thread = std::make_unique<ProbedThreadCollect>(&top, &host, &destroyed);
  Start(*thread);
  CChannelLink link(&top, thread->m_nThreadID, 2);
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 0));
  ASSERT_EQ(top.entered.Wait(kEndMs), WAIT_OBJECT_0);
  // This collect and the write below wait behind the held one. They are there to show that an
  // abandoned thread discards what is still queued.
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 1));
  link.Write("3");

  const auto start = std::chrono::steady_clock::now();
  // Gives up after 100 ms because the device never returns. The 2000 ms allowed below leaves room
  // for a slow machine while still catching a stop that waits for the device.
  EXPECT_FALSE(CThreadCollect::StopAndJoin(thread, 100));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  // Ownership has passed on even though the stop failed: the thread object now deletes itself when
  // its run ends.
  EXPECT_FALSE(thread);
  // The devices leave the timer list when the thread is given up, although it is still stuck in
  // its call.
  EXPECT_TRUE(TimerDevices().empty());

  const int doneBefore = host.done.load();
  top.release.SetEvent();
  // The checks below are for things that must not happen, so they mean something only once the
  // thread is finished.
  ASSERT_EQ(destroyed.Wait(kEndMs), WAIT_OBJECT_0);
  // Once given up, the thread touched neither its device nor its host again,
  // and freed the write still queued.
  EXPECT_FALSE(log.Contains("top.Collect(1)"));
  EXPECT_FALSE(log.Contains("top.StopRun"));
  EXPECT_FALSE(log.Contains("top.WriteChannel(VEXO_WRITE(2=3))"));
  EXPECT_EQ(host.done.load(), doneBefore);
}

// The owner gives the thread up while the device still holds it in its
// start, and destroys the host at once (on the heap for the address
// checks): the thread, once the device lets it go, never calls that host.
TEST_F(ThreadCollectTest, AThreadGivenUpInItsStartNeverCallsTheHostItsOwnerDestroyed) {
  top.blockAttach = true;
  auto owner = std::make_unique<FakeRunThreadHost>();
  CEvent destroyed(FALSE, TRUE);
  std::unique_ptr<CThreadCollect> thread = std::make_unique<ProbedThreadCollect>(&top, owner.get(), &destroyed);
  // Start cannot be used here, since it waits for the set-up signal and this thread is held in
  // AttachThread before giving it.
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  thread->ResumeThread();
  ASSERT_EQ(top.entered.Wait(kEndMs), WAIT_OBJECT_0);
  EXPECT_FALSE(CThreadCollect::StopAndJoin(thread, 100));
  EXPECT_EQ(owner->done.load(), 0);
  // Must come before the release, so that the thread goes on only when the host is already gone.
  owner.reset();
  top.release.SetEvent();
  ASSERT_EQ(destroyed.Wait(kEndMs), WAIT_OBJECT_0);
  EXPECT_FALSE(log.Contains("top.StopRun"));
}

// A requester woken by the done event of its write reads the pending count
// without that write: the count goes down before the event is set.
TEST_F(ThreadCollectTest, AWriteLeavesThePendingCountBeforeTheDoneEventIsSet) {
  auto thread = Started();
  int countedAfterDone = 0;
  // The order of two quick steps is at stake, and a single round could miss a wrong order, so it
  // is tried many times.
  for (int i = 0; i < 500; ++i) {
    thread->GetDoneEvent().ResetEvent();
    ASSERT_TRUE(PostWrite(*thread, top.Param(), "VEXO_WRITE(1=1)"));
    // Spins instead of waiting, to read the count as soon as possible after the event is set.
    while (!thread->GetDoneEvent().IsSet()) {
    }
    if (thread->GetPendingWrites().load() != 0) ++countedAfterDone;
  }
  EXPECT_EQ(countedAfterDone, 0);
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
}

TEST_F(ThreadCollectTest, ADeviceThatWatchesTheStoppingMarkEndsInTime) {
  top.blockCollect = true;
  top.watchStopping = true;
  auto thread = Started();
  ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 0));
  ASSERT_EQ(top.entered.Wait(kEndMs), WAIT_OBJECT_0);
  // The release event is never set in this test, so only the stopping mark can end the held
  // Collect. It must therefore be raised while the request is still running, not when the close is
  // taken from the queue.
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
  EXPECT_TRUE(log.Contains("top.StopRun"));
}

TEST_F(ThreadCollectTest, StopEndsAThreadWaitingForTheDeviceStartOrNotStartedYet) {
  auto parked = std::make_unique<CThreadCollect>(&top, &host);
  ASSERT_TRUE(parked->CreateThread(CREATE_SUSPENDED));
  // Only the first resume is given, so after its set-up the thread stays parked until the stop
  // wakes it.
  parked->ResumeThread();
  ASSERT_EQ(host.doneEvent.Wait(kEndMs), WAIT_OBJECT_0);
  CChannelLink link(&top, parked->m_nThreadID, 1);
  link.Write("4");  // queued while the thread waits for the device start
  EXPECT_TRUE(CThreadCollect::StopAndJoin(parked, kEndMs));
  // What came before the close is still carried out.
  EXPECT_TRUE(log.Contains("top.WriteChannel(VEXO_WRITE(1=4))"));
  EXPECT_TRUE(log.Contains("top.StopRun"));
  EXPECT_TRUE(TimerDevices().empty());

  const size_t before = log.Size();
  auto held = std::make_unique<CThreadCollect>(&top, &host);
  ASSERT_TRUE(held->CreateThread(CREATE_SUSPENDED));
  // This thread was never resumed at all. The stop must still get it to end, and the unchanged log
  // shows that it did so without calling a device.
  EXPECT_TRUE(CThreadCollect::StopAndJoin(held, kEndMs));
  EXPECT_EQ(log.Size(), before);  // never attached
}

TEST_F(ThreadCollectTest, EndingAWaitingThreadFromOutsideStillLeavesItsDevice) {
  auto thread = std::make_unique<CThreadCollect>(&top, &host);
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  thread->ResumeThread();
  ASSERT_EQ(host.doneEvent.Wait(kEndMs), WAIT_OBJECT_0);
  CChannelLink link(&top, thread->m_nThreadID, 1);
  link.Write("4");
  // No stop was requested and the second resume never came, yet the thread must still leave
  // through StopRun and take its devices off the timer list.
  EXPECT_TRUE(thread->EndByForce(kEndMs));
  EXPECT_TRUE(log.Contains("top.StopRun"));
  EXPECT_TRUE(TimerDevices().empty());
}

// An owner that deletes the thread object, and then its host, as soon as the
// ending thread has set its done event: deleting the object waits for the
// thread's end, so the host is told before either goes and the thread
// touches nothing freed (the host lives on the heap for the address checks).
TEST_F(ThreadCollectTest, TheThreadAndItsHostMayGoOnceTheEndingThreadSetsTheDoneEvent) {
  // Repeated because the fault looked for depends on timing: the ending thread may still be
  // running when its done event wakes this one.
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    auto owner = std::make_unique<FakeRunThreadHost>();
    auto thread = std::make_unique<CThreadCollect>(&top, owner.get());
    Start(*thread, *owner);
    // An assertion that fails inside Start does not end this test by itself.
    if (HasFatalFailure()) return;
    thread->GetDoneEvent().ResetEvent();
    thread->RequestStop();
    ASSERT_EQ(thread->GetDoneEvent().Wait(kEndMs), WAIT_OBJECT_0);
    thread.reset();
    // The end is reported before the object has finished being deleted, so the count can be read
    // here without another wait.
    EXPECT_EQ(owner->done.load(), 2) << "told of the set-up and of the end";
    owner.reset();
  }
  const auto entries = log.Entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "top.StopRun"), 100);
}

TEST_F(ThreadCollectTest, RepeatedStartAndStop) {
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE(run);
    auto thread = Started();
    CChannelLink link(&top, thread->m_nThreadID, run);
    link.Write("1");
    ASSERT_TRUE(thread->PostThreadMessage(WMD_DEVICE_COLLECT, top.Param(), 0));
    Sync(*thread);
    EXPECT_EQ(thread->GetPendingWrites().load(), 0);
    // The same two entries in each round: nothing is left over from the thread before, and no
    // device is listed twice.
    EXPECT_EQ(TimerDevices(), (std::vector<ITimerDevice*>{&top, &child}));
    ASSERT_TRUE(CThreadCollect::StopAndJoin(thread, kEndMs));
    EXPECT_TRUE(TimerDevices().empty());
    // The host is shared by the rounds and its count is never reset. Each round adds one for the
    // set-up and one for the end, so the fifth ends at 10.
    EXPECT_EQ(host.done.load(), 2 * run);
  }
  const auto entries = log.Entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "top.StopRun"), 5);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "top.ClearThread"), 5);
}

}  // namespace
