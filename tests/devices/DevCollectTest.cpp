// The collection side of a device: the base collection pass with its queue
// drain, the child calls, and the faces the collection thread and the data
// centre's automation use.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/DevObj.h"
#include "devices/DevTestStreams.h"
#include "os/CString.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "os/Thread.h"
#include "rtdb/ChannelLink.h"
#include "script/StgyFuncDev.h"
#include "script/ThreadCollect.h"
#include "support/ByteBuilder.h"

namespace {

constexpr std::int32_t kCollType = 91;

// Records what the device is asked to do, in one log shared by a tree:
// "name:argument" for a collect, "B name"/"E name" for the guard calls of a
// parent, "init name", "write name text".
class CCollDev : public CDevObj {
public:
  std::int32_t GetDevType() const override { return kCollType; }
  std::vector<std::string>* log = nullptr;
  // Counts the log entries, for a test thread waiting on a collection thread.
  std::atomic<int>* noted = nullptr;
  int ticksPosted = 0;

  std::int32_t Collect(std::int32_t argument) override {
    Note(std::string(GetName()) + ":" + std::to_string(argument));
    return CDevObj::Collect(argument);
  }
  std::int32_t InitRun() override {
    Note("init " + std::string(GetName()));
    return 0;
  }
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override {
    Note("write " + std::string(GetName()) + " " + std::string(*text));
    return 0;
  }
  void BeginChild(CDevObj& child) override { Note("B " + std::string(child.GetName())); }
  void EndChild(CDevObj& child) override { Note("E " + std::string(child.GetName())); }

protected:
  bool PostToThread(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == CDevObj::kCollectMessage) {
      ++ticksPosted;  // the timer's requests are only counted
      return true;
    }
    return CDevObj::PostToThread(message, wParam, lParam);
  }

private:
  void Note(const std::string& entry) {
    if (log != nullptr) log->push_back(entry);
    if (noted != nullptr) noted->fetch_add(1);
  }
};

CDevFactory CollFactory() {
  CDevFactory factory;
  EXPECT_EQ(factory.Register(kCollType, [] { return std::make_unique<CCollDev>(); }), CDevFactory::RegisterResult::added);
  return factory;
}

CTestBytes Dev(const std::string& name, std::int32_t enabled, std::int32_t detached, std::int32_t ticked,
               const CTestBytes& children) {
  CTestBytes b;
  b.I32(0).I32(0).I32(0);  // no channels
  b.Raw(children);
  b.Str(name).Str("");
  b.I32(0).I32(0).I32(detached).I32(0).I32(500).I32(ticked).I32(enabled).I32(0);
  return b;
}

CTestBytes Leaf(const std::string& name, std::int32_t enabled) { return Dev(name, enabled, 0, 0, CTestBytes().I32(0)); }

// root(a(b), c disabled, d) with the root's detached and ticked words given.
CTestBytes Tree(std::int32_t detached, std::int32_t ticked) {
  CTestBytes aKids = CTestBytes().I32(1).I32(kCollType).Raw(Leaf("b", 1));
  CTestBytes kids = CTestBytes().I32(3).I32(kCollType).Raw(Dev("a", 1, 0, 0, aKids)).I32(kCollType).Raw(Leaf("c", 0))
                        .I32(kCollType).Raw(Leaf("d", 1));
  return Dev("root", 1, detached, ticked, kids);
}

class DevCollect : public testing::Test {
protected:
  void Load(std::int32_t detached, std::int32_t ticked) {
    CDevLoadContext context(factory);
    auto in = Reading(Tree(detached, ticked));
    ASSERT_TRUE(root.LoadStream(*in, context));
    for (std::int32_t id = 0; id < 5; ++id) Dev(id).log = &log;
  }
  CCollDev& Dev(std::int32_t id) { return static_cast<CCollDev&>(*root.FindById(id)); }
  CCollDev& Named(const char* name) {
    for (std::int32_t id = 0; id < 5; ++id) {
      if (Dev(id).GetName() == name) return Dev(id);
    }
    ADD_FAILURE() << name;
    return root;
  }
  void TearDown() override { g_bStopDevices.store(0); }

  const CDevFactory factory = CollFactory();
  CCollDev root;
  std::vector<std::string> log;
};

TEST_F(DevCollect, BasePassCollectsEnabledChildrenInGuardsUnlessDetachedOrTicked) {
  struct Case {
    std::int32_t detached;
    std::int32_t ticked;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> collected = {"root:0", "B a", "a:0", "B b", "b:0", "E b", "E a", "B d", "d:0", "E d"};
  const std::vector<Case> cases = {
      {0, 0, collected},
      {1, 0, {"root:0"}},
      {0, 1, {"root:0"}},
      {0, 2, {"root:0"}},
      {-1, 0, {"root:0"}},
  };
  std::uint32_t tick = 0;
  for (const Case& c : cases) {
    log.clear();
    Load(c.detached, c.ticked);
    root.SetEnabled(1);
    tick += 1000;
    root.OnTick(tick);  // one pending collect
    ASSERT_EQ(root.GetPendingCollects(), 1);
    EXPECT_EQ(root.Collect(0), 0);
    EXPECT_EQ(log, c.expected) << c.detached << "/" << c.ticked;
    EXPECT_EQ(root.GetPendingCollects(), 0);
    EXPECT_EQ(root.Collect(0), 0);
    EXPECT_EQ(root.GetPendingCollects(), 0) << "never below zero";
  }
}

TEST_F(DevCollect, DeviceStopFlagEndsThePassBeforeAnyChild) {
  Load(0, 0);
  g_bStopDevices.store(1);
  root.Collect(1);
  EXPECT_EQ(log, (std::vector<std::string>{"root:1"}));
}

TEST_F(DevCollect, ServedDeviceIsLookedUpByParamInTheTree) {
  Load(0, 0);
  ICollectDevice& face = root.GetCollectDevice();
  CCollDev& b = Named("b");
  EXPECT_EQ(face.FindServedDevice(root.GetMessageParam()), &face);
  EXPECT_EQ(face.FindServedDevice(b.GetMessageParam()), &b.GetCollectDevice());
  // What a channel link of the device posts.
  IChannelDevice* linkDevice = &b;
  EXPECT_EQ(face.FindServedDevice(reinterpret_cast<WPARAM>(linkDevice)), &b.GetCollectDevice());
  EXPECT_EQ(face.FindServedDevice(0), nullptr);
  EXPECT_EQ(face.FindServedDevice(0xDEAD), nullptr);
  CCollDev stranger;
  EXPECT_EQ(face.FindServedDevice(stranger.GetMessageParam()), nullptr);
  // A child finds only its own subtree.
  EXPECT_EQ(Named("a").GetCollectDevice().FindServedDevice(Named("d").GetMessageParam()), nullptr);
}

TEST_F(DevCollect, DetachedChildrenAreNotServed) {
  Load(1, 0);
  ICollectDevice& face = root.GetCollectDevice();
  EXPECT_EQ(face.FindServedDevice(root.GetMessageParam()), &face);
  EXPECT_EQ(face.FindServedDevice(Named("a").GetMessageParam()), nullptr);
  EXPECT_FALSE(face.ChildrenOnParentThread());
}

TEST_F(DevCollect, FaceCallsReachTheDeviceAndGuardTheChildCalls) {
  Load(0, 1);
  ICollectDevice& face = root.GetCollectDevice();
  CCollDev& b = Named("b");
  face.CollectChild(b.GetCollectDevice(), 1);
  face.WriteChild(b.GetCollectDevice(), std::make_unique<CString>("VEXO_WRITE(0=1)"));
  face.WriteChannel(std::make_unique<CString>("cmd"));
  face.InitRun();
  EXPECT_EQ(log, (std::vector<std::string>{"B b", "b:1", "E b", "B b", "write b VEXO_WRITE(0=1)", "E b",
                                           "write root cmd", "init root"}));
  // A device of another tree is neither collected nor written; the text is freed.
  log.clear();
  CCollDev stranger;
  face.CollectChild(stranger.GetCollectDevice(), 0);
  face.WriteChild(stranger.GetCollectDevice(), std::make_unique<CString>("x"));
  face.CollectChild(face, 0);
  EXPECT_TRUE(log.empty());

  EXPECT_TRUE(face.ChildrenOnParentThread());
  EXPECT_TRUE(face.ChildrenCollectedOnOwn());
  ASSERT_EQ(face.GetChildCount(), 3);
  EXPECT_EQ(face.GetChild(2), &Named("d").GetCollectDevice());
  EXPECT_EQ(face.GetChild(3), nullptr);
  EXPECT_EQ(face.GetChild(-1), nullptr);
  face.SetCollectPeriod(2);
  EXPECT_EQ(root.GetCollectPeriod(), 2) << "taken as given";
  face.SetPeriod(2);
  EXPECT_EQ(face.GetCollectPeriod(), 30);
  face.SetEnabled(false);
  EXPECT_EQ(root.GetEnabled(), 0);
  face.SetEnabled(true);
  EXPECT_EQ(root.GetEnabled(), 1);
  face.OnTick(100000);
  EXPECT_EQ(root.ticksPosted, 1);
  face.StopRun();
  EXPECT_EQ(root.GetThreadId(), 0u);
}

TEST_F(DevCollect, AutomationFaceReportsTheThreadRecord) {
  Load(0, 0);
  CCollDev& a = Named("a");
  IAutomationDevice& autoA = a.GetAutomationDevice();
  EXPECT_FALSE(autoA.HasCollectionThread());
  EXPECT_EQ(a.GetPendingWriteCount(), nullptr);
  autoA.GetRequestSync()->pendingWrites.store(0);  // the device's own while it has no thread
  CThreadCollect thread(&root.GetCollectDevice(), nullptr);
  thread.m_nThreadID = 4711;  // no such queue: the initialise posts fail
  root.AttachThread(&thread);
  EXPECT_TRUE(autoA.HasCollectionThread());
  EXPECT_EQ(autoA.GetThreadId(), 4711u);
  EXPECT_EQ(&autoA.GetRequestSync()->lock, &thread.GetLock());
  EXPECT_EQ(&autoA.GetRequestSync()->done, &thread.GetDoneEvent());
  EXPECT_EQ(&autoA.GetRequestSync()->pendingWrites, &thread.GetPendingWrites());
  EXPECT_EQ(a.GetPendingWriteCount(), &thread.GetPendingWrites());
  EXPECT_EQ(autoA.GetMessageParam(), a.GetMessageParam());
  autoA.SetAnswerValue(-3);
  EXPECT_EQ(a.GetRequestResult(), -3);
  EXPECT_EQ(autoA.GetAnswerValue(), -3);
  EXPECT_TRUE(autoA.IsEnabled());
  EXPECT_FALSE(autoA.IsRunning());
  a.SetRunFlag();
  EXPECT_TRUE(autoA.IsRunning());
  a.SetEnabled(0);
  EXPECT_FALSE(autoA.IsEnabled());
  // The root does not tick its children on their own: a period change goes
  // to the parent's thread. A top-level device uses its own.
  a.SetThreadId(99);
  EXPECT_EQ(autoA.GetPeriodThreadId(), 4711u);
  EXPECT_EQ(root.GetAutomationDevice().GetPeriodThreadId(), 4711u);
  root.GetCollectDevice().ClearThread();
  EXPECT_FALSE(root.GetAutomationDevice().HasCollectionThread());
  EXPECT_EQ(root.GetThreadId(), 4711u) << "the id stays until StopRun";
  root.StopRun();
  EXPECT_FALSE(autoA.HasCollectionThread());
}

// The collection and UI threads set and clear the run flag while scripts on
// other threads read it (the device state built-in): ThreadSanitizer sees a
// plain flag as a race.
TEST_F(DevCollect, TheRunFlagIsReadOnOtherThreadsWhileItIsSetAndCleared) {
  Load(0, 0);
  CCollDev& a = Named("a");
  IAutomationDevice& face = a.GetAutomationDevice();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) static_cast<void>(face.IsRunning());
  });
  for (int i = 0; i < 2000; ++i) {
    a.SetRunFlag();
    a.StopRun();
  }
  done.store(true);
  reader.join();
  EXPECT_FALSE(face.IsRunning());
  a.SetRunFlag();
  EXPECT_TRUE(face.IsRunning());
}

TEST_F(DevCollect, PeriodThreadIsTheDevicesOwnWhenTheParentTicksItsChildren) {
  Load(0, 1);
  CCollDev& a = Named("a");
  root.SetThreadId(10);
  a.SetThreadId(20);
  EXPECT_EQ(a.GetAutomationDevice().GetPeriodThreadId(), 20u);
}

// The base pass drains the queue of the thread it runs on. The test thread
// plays the collection thread: the thread object is not started, its id is
// the test thread's, so posts land in the test's own queue.
class DevDrain : public DevCollect {
protected:
  void SetUp() override {
    Load(0, 0);
    Flush();
    thread.m_nThreadID = ::GetCurrentThreadId();
    root.AttachThread(&thread);
    std::vector<UINT> inits;
    MSG msg{};
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) inits.push_back(msg.message);
    EXPECT_EQ(inits, std::vector<UINT>(5, CDevObj::kInitRunMessage));
    thread.GetDoneEvent().ResetEvent();
    log.clear();
  }
  void TearDown() override {
    Flush();
    DevCollect::TearDown();
  }
  void Post(UINT message, CCollDev& target, LPARAM lParam) {
    ASSERT_TRUE(::PostThreadMessage(::GetCurrentThreadId(), message, target.GetMessageParam(), lParam));
  }
  void PostWrite(CCollDev& target, const char* text) {
    thread.GetPendingWrites().fetch_add(1);
    auto owned = std::make_unique<CString>(text);
    Post(WMD_DEVICE_WRITE, target, reinterpret_cast<LPARAM>(owned.get()));
    owned.release();
  }
  // What is left in the queue, in order; frees the texts left there.
  std::vector<UINT> Flush() {
    std::vector<UINT> left;
    MSG msg{};
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      left.push_back(msg.message);
      if (msg.message == WMD_DEVICE_WRITE) std::unique_ptr<CString>(reinterpret_cast<CString*>(msg.lParam)).reset();
    }
    return left;
  }
  CThreadCollect thread{&root.GetCollectDevice(), nullptr};
};

TEST_F(DevDrain, RequestsAreCarriedOutAndCollectsDroppedBeforeTheChildren) {
  Post(WMD_DEVICE_COLLECT, Named("a"), 0);
  Post(STGY_WMD_SET_PERIOD, Named("c"), 31);
  Post(STGY_WMD_COLLECT_NOW, Named("b"), 1);
  Post(STGY_WMD_ENABLE, Named("c"), 1);
  Post(0x7777, Named("a"), 0);
  root.Collect(0);
  EXPECT_EQ(log, (std::vector<std::string>{"root:0", "B b", "b:1", "E b", "B a", "a:0", "B b", "b:0", "E b", "E a",
                                           "B c", "c:0", "E c", "B d", "d:0", "E d"}));
  EXPECT_EQ(Named("c").GetCollectPeriod(), 31);
  EXPECT_EQ(Named("c").GetEnabled(), 1);
  EXPECT_TRUE(thread.GetDoneEvent().Wait(0) == WAIT_OBJECT_0);
  EXPECT_TRUE(Flush().empty());
}

TEST_F(DevDrain, AWriteIsCarriedOutAndEndsThePass) {
  PostWrite(Named("b"), "VEXO_WRITE(0=5)");
  Post(STGY_WMD_ENABLE, Named("c"), 1);
  root.Collect(0);
  EXPECT_EQ(log, (std::vector<std::string>{"root:0", "B b", "write b VEXO_WRITE(0=5)", "E b"}));
  EXPECT_EQ(thread.GetPendingWrites().load(), 0);
  EXPECT_TRUE(thread.GetDoneEvent().Wait(0) == WAIT_OBJECT_0);
  EXPECT_EQ(Flush(), std::vector<UINT>{STGY_WMD_ENABLE});
  EXPECT_EQ(Named("c").GetEnabled(), 0);
}

TEST_F(DevDrain, AWriteForTheTopDeviceGoesToItsWriteChannel) {
  PostWrite(root, "cmd");
  root.Collect(0);
  EXPECT_EQ(log, (std::vector<std::string>{"root:0", "write root cmd"}));
}

TEST_F(DevDrain, CloseAndQuitStayQueuedAndEndThePass) {
  for (UINT message : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_QUIT)}) {
    log.clear();
    Post(STGY_WMD_SET_PERIOD, Named("d"), 40);
    ASSERT_TRUE(::PostThreadMessage(::GetCurrentThreadId(), message, 0, 0));
    Post(STGY_WMD_SET_PERIOD, Named("d"), 50);
    root.Collect(0);
    EXPECT_EQ(log, (std::vector<std::string>{"root:0"})) << message;
    EXPECT_EQ(Named("d").GetCollectPeriod(), 40);
    EXPECT_EQ(Flush(), (std::vector<UINT>{message, STGY_WMD_SET_PERIOD})) << message;
  }
}

TEST_F(DevDrain, AQueuedScriptCallIsDroppedAndFreed) {
  auto call = std::make_unique<CDeviceScriptCall>();
  Post(WMD_DEVICE_SCRIPT_CALL, root, reinterpret_cast<LPARAM>(call.get()));
  call.release();
  root.Collect(0);
  EXPECT_EQ(log.size(), 10u);  // the pass went on through every enabled child
  EXPECT_TRUE(Flush().empty());
}

// A call the pass drops is not left for its caller to take as run: the
// caller, woken by the done event, reads that it was dropped.
TEST_F(DevDrain, AScriptCallThePassDropsWakesItsCallerAsDropped) {
  auto call = std::make_unique<CDeviceScriptCall>();
  const auto outcome = call->GetOutcome();
  Post(WMD_DEVICE_SCRIPT_CALL, Named("b"), reinterpret_cast<LPARAM>(call.release()));
  root.Collect(0);
  EXPECT_EQ(outcome->load(), ScriptCallOutcome::dropped);
  EXPECT_TRUE(thread.GetDoneEvent().Wait(0) == WAIT_OBJECT_0);
}

TEST_F(DevDrain, TheThreadsStopMarkEndsThePass) {
  thread.RequestStop();  // posts close to the test queue
  root.Collect(0);
  EXPECT_EQ(log, (std::vector<std::string>{"root:0"}));
}

TEST_F(DevDrain, AnotherThreadsQueueIsNotDrained) {
  for (std::int32_t id = 0; id < 5; ++id) Dev(id).SetThreadId(::GetCurrentThreadId() + 1000);
  Post(STGY_WMD_SET_PERIOD, Named("d"), 40);
  root.Collect(0);
  EXPECT_EQ(Named("d").GetCollectPeriod(), 500);
  EXPECT_EQ(Flush(), std::vector<UINT>{STGY_WMD_SET_PERIOD});
}

// Waits, bounded, until the collection thread has logged the count.
bool WaitForNotes(const std::atomic<int>& noted, int count) {
  for (int i = 0; i < 30000 && noted.load() < count; ++i) ::Sleep(1);
  return noted.load() >= count;
}

TEST_F(DevCollect, ARealThreadInitialisesInTreeOrderAndServesRequestsNamedByParam) {
  Load(0, 0);
  std::atomic<int> noted{0};
  for (std::int32_t id = 0; id < 5; ++id) Dev(id).noted = &noted;
  auto thread = std::make_unique<CThreadCollect>(&root.GetCollectDevice(), nullptr);
  ASSERT_TRUE(thread->CreateThread());
  thread->ResumeThread();  // the start's resume, kept when it comes early
  const std::vector<std::string> attached = {"B a", "B b", "E b", "E a", "B c", "E c", "B d", "E d",
                                             "init root", "init a", "init b", "init c", "init d"};
  ASSERT_TRUE(WaitForNotes(noted, static_cast<int>(attached.size())));

  CCollDev& b = Named("b");
  CChannelLink link(&b, thread->m_nThreadID, 3);
  link.Write("7.5");
  ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_COLLECT, 0xDEAD, 0));
  ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_COLLECT, Named("a").GetMessageParam(), 1));
  const std::vector<std::string> served = {"B b", "write b VEXO_WRITE(3=7.5)", "E b",
                                           "B a", "a:1", "B b", "b:1", "E b", "E a"};
  EXPECT_TRUE(WaitForNotes(noted, static_cast<int>(attached.size() + served.size())));
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, 5000));

  std::vector<std::string> expected = attached;
  expected.insert(expected.end(), served.begin(), served.end());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(root.GetCollectThread(), nullptr);
  EXPECT_EQ(b.GetCollectThread(), nullptr);
  EXPECT_EQ(b.GetPendingWriteCount(), nullptr);
}

}  // namespace
