/*
 * Tests the device base class without a running collection thread: its byte stream, child lookup,
 * thread attachment, child guards and the timer's tick rule. A test subclass overrides the posting
 * hook, so messages are recorded instead of delivered and a collect stays pending until the test
 * ends it. Byte builders lay out devices item by item, nested children included, and one small
 * tree serves both the stream tests and the fixture. The tick tests pass tick counts in as plain
 * numbers, so nothing waits on a clock.
 */
#include "devices/DevObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/ByteStream.h"
#include "script/ThreadCollect.h"
#include "devices/DevTestStreams.h"
#include "support/ByteBuilder.h"

namespace {

// The type word written before each child in the test streams. It must match the registered type,
// or the factory cannot create the child and the load fails.
constexpr std::int32_t kTestType = 90;

// A device with one int32 of its own after the base, that records its posts.
class CTestDev : public CDevObj {
public:
  std::int32_t GetDevType() const override { return kTestType; }
  std::int32_t tail = 0;
  int posts = 0;
  bool postFails = false;
  // Ends the pending collect by hand. Posts are only recorded here, so no thread ever handles the
  // message and the pending count would otherwise stay at 1.
  void Drain() { EndPendingCollect(); }
  // Posts of any message, by device name.
  std::vector<std::pair<UINT, CString>>* log = nullptr;
  // Guard calls of this device as a parent: 'B' or 'E' and the child's name.
  std::vector<std::pair<char, CString>> guardCalls;
  std::vector<CString> writes;
  void BeginChild(CDevObj& child) override { guardCalls.emplace_back('B', child.GetName()); }
  void EndChild(CDevObj& child) override { guardCalls.emplace_back('E', child.GetName()); }
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override {
    writes.push_back(*text);
    // A value the base class does not return (it answers 0), so a 5 coming out of WriteChild
    // proves that the child's own override was reached.
    return 5;
  }

protected:
  // Fails when fewer than four bytes are left, which is how a stream cut inside the tail is
  // refused even though the base items were complete.
  bool LoadTail(CByteStream& stream, CDevLoadContext&) override { return stream.ReadInt32(tail); }
  void StoreTail(CByteStream& stream) const override { stream.WriteInt32(tail); }
  // Replaces the real post. Every message goes to the log, if one is set, but only the collect
  // message 0x8021 is counted and can be made to fail; the others report success.
  bool PostToThread(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Several devices can share one log, which then shows the order of posts across the whole tree
    // and not just per device.
    if (log != nullptr) log->emplace_back(message, GetName());
    if (message != 0x8021u) return true;
    EXPECT_EQ(wParam, GetMessageParam());
    EXPECT_EQ(lParam, 0);
    ++posts;
    return !postFails;
  }
};

// Knows the test type only, so any other type word in a stream is an unknown child type.
CDevFactory TestFactory() {
  CDevFactory factory;
  EXPECT_EQ(factory.Register(kTestType, [] { return std::make_unique<CTestDev>(); }), CDevFactory::RegisterResult::added);
  return factory;
}

// The 14 base items of a device with one channel, the given children bytes
// (count first), then the test tail.
CTestBytes Device(const std::string& name, std::int32_t enabled, const CTestBytes& children,
                  std::int32_t tail) {
  CTestBytes b;
  b.I32(1).Str("ch" + name);  // channel names
  b.I32(1).I32(7);            // data ids
  b.I32(1).I32(2);            // kinds
  b.Raw(children);
  b.Str(name).Str("desc");
  // Items 7 to 14. The third word is children detached, the fifth the period of 500, the sixth
  // children ticked separately, the seventh enabled and the last setting word 4. Tests that patch
  // or cut the bytes depend on this order.
  b.I32(11).I32(12).I32(0).I32(13).I32(500).I32(1).I32(enabled).I32(0x01000000);
  b.I32(tail);
  return b;
}

CTestBytes NoChildren() { return CTestBytes().I32(0); }

// root(a(b, c), d): ids in load order 0..4.
CTestBytes Tree() {
  // Children are built from the inside out, because a device's bytes contain those of its
  // children. Each child is preceded by its type word; the outermost device has none, as the
  // caller already holds the object to load into.
  CTestBytes aKids = CTestBytes().I32(2).I32(kTestType).Raw(Device("b", 1, NoChildren(), 2))
                         .I32(kTestType).Raw(Device("c", 1, NoChildren(), 3));
  CTestBytes rootKids = CTestBytes().I32(2).I32(kTestType).Raw(Device("a", 1, aKids, 1))
                            .I32(kTestType).Raw(Device("d", 0, NoChildren(), 4));
  return Device("root", 1, rootKids, 0);
}

// A loaded tree root(a(b, c), d), ids 0 to 4.
class DevObjTree : public testing::Test {
protected:
  // Loads with the fixture's own context, so its device counter stands at 5 afterwards and a
  // further load in a test carries on from there.
  void SetUp() override {
    auto in = Reading(Tree());
    ASSERT_TRUE(root.LoadStream(*in, context));
  }
  // Must stay declared before the context, which is constructed from it: members are initialised
  // in order of declaration.
  const CDevFactory factory = TestFactory();
  CDevLoadContext context{factory};
  CTestDev root;
};

TEST(DevObjStream, LoadsNestedTreeWithCounterIdsAndWritesBackByteIdentical) {
  const CDevFactory factory = TestFactory();
  CDevLoadContext context(factory);
  // A start other than 0 shows that ids come from the context. Root takes 5, a 6, b 7, c 8 and d
  // 9, a parent before its children, which leaves the counter at 10.
  context.deviceCounter = 5;
  CTestDev root;
  const CTestBytes bytes = Tree();
  auto in = Reading(bytes);
  ASSERT_TRUE(root.LoadStream(*in, context));
  EXPECT_EQ(context.deviceCounter, 10);
  EXPECT_EQ(root.GetDeviceId(), 5);
  ASSERT_EQ(root.GetChildCount(), 2);
  CDevObj* a = root.GetChild(0);
  EXPECT_EQ(a->GetName(), "a");
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(a->GetChild(1)->GetName(), "c");
  EXPECT_EQ(a->GetChild(1)->GetDeviceId(), 8);
  EXPECT_EQ(root.GetChild(1)->GetDeviceId(), 9);
  EXPECT_EQ(root.GetChannelNames()[0], "chroot");
  EXPECT_EQ(root.GetChannelDataIds()[0], 7);
  EXPECT_EQ(root.GetChannelKinds()[0], 2);
  EXPECT_EQ(root.GetCollectPeriod(), 500);
  EXPECT_EQ(root.GetChildrenTickedSeparately(), 1);
  EXPECT_EQ(root.GetSettingWord4(), 0x01000000);
  EXPECT_EQ(root.GetDescription(), "desc");
  EXPECT_EQ(static_cast<CTestDev*>(root.GetChild(1))->tail, 4);
  EXPECT_EQ(Written(root), bytes.vec());
}

// Only a stored 1 means enabled; a stored 2 or -1 loads as 0, and the configured value follows.
// This is stricter than SetEnabled, where a 7 reads back as 1 in the period test.
TEST(DevObjStream, EnabledOtherThanOneLoadsAsZero) {
  const CDevFactory factory = TestFactory();
  for (std::int32_t stored : {0, 1, 2, -1}) {
    CDevLoadContext context(factory);
    CTestDev dev;
    auto in = Reading(Device("x", stored, NoChildren(), 0));
    ASSERT_TRUE(dev.LoadStream(*in, context));
    EXPECT_EQ(dev.GetEnabled(), stored == 1 ? 1 : 0) << stored;
    EXPECT_EQ(dev.GetConfiguredEnabled(), dev.GetEnabled());
  }
}

TEST_F(DevObjTree, SecondLoadReplacesChildrenAndContinuesTheCounter) {
  auto second = Reading(Device("r2", 1, CTestBytes().I32(1).I32(kTestType).Raw(Device("z", 1, NoChildren(), 0)), 0));
  ASSERT_TRUE(root.LoadStream(*second, context));
  EXPECT_EQ(root.GetDeviceId(), 5);
  ASSERT_EQ(root.GetChildCount(), 1);
  EXPECT_EQ(root.GetChild(0)->GetName(), "z");
  EXPECT_EQ(root.GetChild(0)->GetDeviceId(), 6);
}

// The children come before the name in the stream, and a failed child must leave the old name and
// both old children in place. The same root is reused for each type, so a partial takeover would
// also show in the next round.
TEST_F(DevObjTree, UnknownChildTypeFailsTheLoadAndKeepsTheDevice) {
  for (std::int32_t badType : {27, 34, 35, 38, 39, 12345}) {
    auto bad = Reading(Device("bad", 1, CTestBytes().I32(1).I32(badType).Raw(Device("q", 1, NoChildren(), 0)), 0));
    EXPECT_FALSE(root.LoadStream(*bad, context)) << badType;
    EXPECT_EQ(root.GetName(), "root");
    EXPECT_EQ(root.GetChildCount(), 2);
  }
}

TEST(DevObjStream, EveryCutOfTheStreamFailsCleanly) {
  const CDevFactory factory = TestFactory();
  const std::vector<BYTE> full = Tree().vec();
  // Tries each length from 0 to one byte short of the full stream, with a new context and device
  // each time so that no state carries over.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    CTestBytes part;
    part.Raw(std::vector<BYTE>(full.begin(), full.begin() + static_cast<long>(cut)));
    CDevLoadContext context(factory);
    CTestDev root;
    auto in = Reading(part);
    EXPECT_FALSE(root.LoadStream(*in, context)) << "cut at " << cut;
    // The last four bytes are root's tail. From a cut at size minus 4 onwards the base items are
    // complete, so only the failed load is checked there.
    if (cut < full.size() - 4) {
      // Cut inside the 14 base items: none of them was taken over.
      EXPECT_EQ(root.GetChildCount(), 0) << "cut at " << cut;
      EXPECT_TRUE(root.GetName().IsEmpty()) << "cut at " << cut;
    }
  }
}

// A count is checked against the bytes left before it is used. The kinds case also guards the
// multiplication: 0x20000000 entries of four bytes make 0x80000000, which no longer fits a signed
// 32-bit size.
TEST(DevObjStream, CountsBeyondTheBytesLeftAreRefused) {
  const CDevFactory factory = TestFactory();
  struct Case { const char* what; CTestBytes bytes; };
  const std::vector<Case> cases = {
      {"names", CTestBytes().I32(0x7FFFFFFF)},
      {"negative names", CTestBytes().I32(-1)},
      {"ids", CTestBytes().I32(0).I32(1000).I32(1)},
      {"kinds", CTestBytes().I32(0).I32(0).I32(0x20000000)},
      {"children", CTestBytes().I32(0).I32(0).I32(0).I32(50)},
      {"text", CTestBytes().I32(1).I32(100).Raw("abc")},
  };
  for (const Case& c : cases) {
    CDevLoadContext context(factory);
    CTestDev root;
    // The filler leaves bytes to read after each bad count, so the load cannot fail merely because
    // the stream ended there. It is still too short for the larger counts: 1000 ids would need
    // 4000 bytes.
    auto in = Reading(CTestBytes(c.bytes).Fill(0, 64));
    EXPECT_FALSE(root.LoadStream(*in, context)) << c.what;
  }
}

TEST(DevObjStream, TreesDeeperThanTheLimitAreRefused) {
  const CDevFactory factory = TestFactory();
  CTestBytes nested = Device("leaf", 1, NoChildren(), 0);
  // Wraps the leaf kMaxDepth + 1 times, which puts it that many levels below the outermost device.
  for (int i = 0; i < CDevLoadContext::kMaxDepth + 1; ++i) {
    nested = Device("n", 1, CTestBytes().I32(1).I32(kTestType).Raw(nested), 0);
  }
  CDevLoadContext context(factory);
  CTestDev root;
  auto in = Reading(nested);
  EXPECT_FALSE(root.LoadStream(*in, context));
}

// Ids are found at any depth, so 2 reaches b under a. Names match direct children only and are
// case-sensitive: neither the grandchild "b" nor "D" is found.
TEST_F(DevObjTree, FindByIdSearchesDepthFirstAndByNameOnlyDirectChildren) {
  EXPECT_EQ(root.FindById(0), &root);
  ASSERT_NE(root.FindById(2), nullptr);
  EXPECT_EQ(root.FindById(2)->GetName(), "b");
  EXPECT_EQ(root.FindById(4)->GetName(), "d");
  EXPECT_EQ(root.FindById(5), nullptr);
  EXPECT_EQ(root.FindChildByName("d"), root.GetChild(1));
  EXPECT_EQ(root.FindChildByName("b"), nullptr);
  EXPECT_EQ(root.FindChildByName("D"), nullptr);
}

TEST_F(DevObjTree, StopRunClearsRunningAndThreadIdThroughTheTree) {
  root.SetRunFlag();
  // Flag and thread id are set on root and on b, two levels down, so clearing just root or its
  // direct children would not pass.
  root.FindById(2)->SetRunFlag();
  root.SetThreadId(77);
  root.FindById(2)->SetThreadId(77);
  root.StopRun();
  EXPECT_FALSE(root.IsRunning());
  EXPECT_FALSE(root.FindById(2)->IsRunning());
  EXPECT_EQ(root.GetThreadId(), 0u);
  EXPECT_EQ(root.FindById(2)->GetThreadId(), 0u);
}

TEST_F(DevObjTree, AttachThreadPostsInitialiseInTreeOrderInsideGuards) {
  std::vector<std::pair<UINT, CString>> log;
  for (std::int32_t id = 0; id < 5; ++id) static_cast<CTestDev*>(root.FindById(id))->log = &log;
  CThreadCollect thread(nullptr, nullptr);
  // The thread is never started; the id is set by hand so that the value copied into the devices
  // can be recognised.
  thread.m_nThreadID = 4242;
  root.OnTick(5000);  // leaves a pending collect, which the attach clears
  // Drops what the tick posted, so that the log holds only the messages sent by the attach.
  log.clear();
  EXPECT_EQ(root.AttachThread(&thread), 0);
  std::vector<CString> order;
  for (const auto& post : log) {
    EXPECT_EQ(post.first, 0x8030u);
    order.push_back(post.second);
  }
  // A parent is initialised before its children, and d is included although it was loaded as
  // disabled.
  EXPECT_EQ(order, (std::vector<CString>{"root", "a", "b", "c", "d"}));
  EXPECT_EQ(root.GetPendingCollects(), 0);
  EXPECT_EQ(root.GetLastTick(), 0u);
  EXPECT_EQ(root.FindById(3)->GetCollectThread(), &thread);
  EXPECT_EQ(root.FindById(3)->GetThreadId(), 4242u);
  auto* a = static_cast<CTestDev*>(root.FindById(1));
  EXPECT_EQ(a->guardCalls, (std::vector<std::pair<char, CString>>{{'B', "b"}, {'E', "b"}, {'B', "c"}, {'E', "c"}}));
  // A begin and an end for each of the direct children a and d. The calls for b and c go to a,
  // their own parent.
  EXPECT_EQ(root.guardCalls.size(), 4u);
}

TEST_F(DevObjTree, DetachedChildrenAreNotAttachedAndNoThreadMeansIdMinusOne) {
  // Item 9, children detached, of the outer device is the word after the
  // first two setting words: rewrite it in a copy of the bytes.
  CTestBytes bytes = Device("solo", 1, CTestBytes().I32(1).I32(kTestType).Raw(Device("k", 1, NoChildren(), 0)), 0);
  std::vector<BYTE> raw = bytes.vec();
  // Counted from the end: 4 bytes of tail, then six words back over setting word 4, enabled,
  // ticked separately, period and one more setting word to the start of the detached word. Writing
  // 1 to its first byte gives the value 1, since the words are little-endian.
  const size_t detachedAt = raw.size() - 4 /*tail*/ - 6 * 4;
  raw[detachedAt] = 1;
  CTestDev solo;
  auto in = Reading(CTestBytes().Raw(raw));
  ASSERT_TRUE(solo.LoadStream(*in, context));
  ASSERT_EQ(solo.GetChildrenDetached(), 1);
  std::vector<std::pair<UINT, CString>> log;
  solo.log = &log;
  static_cast<CTestDev*>(solo.GetChild(0))->log = &log;
  CThreadCollect thread(nullptr, nullptr);
  solo.AttachThread(&thread);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].second, "solo");
  EXPECT_EQ(solo.GetChild(0)->GetCollectThread(), nullptr);

  log.clear();
  root.AttachThread(nullptr);
  EXPECT_TRUE(log.empty());
  // The id -1 marks a device attached without a thread, as distinct from the 0 that StopRun
  // leaves.
  EXPECT_EQ(root.GetThreadId(), static_cast<DWORD>(-1));
  EXPECT_EQ(root.FindById(2)->GetThreadId(), static_cast<DWORD>(-1));
}

TEST_F(DevObjTree, WriteChildHandsTheTextToTheChildInsideTheGuard) {
  auto* d = static_cast<CTestDev*>(root.FindById(4));
  EXPECT_EQ(root.WriteChild(*d, std::make_unique<CString>("VEXO_WRITE(0=1)")), 5);
  EXPECT_EQ(d->writes, (std::vector<CString>{"VEXO_WRITE(0=1)"}));
  EXPECT_EQ(root.guardCalls, (std::vector<std::pair<char, CString>>{{'B', "d"}, {'E', "d"}}));
  // The base class takes ownership of the text even though it has no channel to write to, and
  // answers 0.
  CDevObj plain;
  EXPECT_EQ(plain.WriteChannel(std::make_unique<CString>("freed")), 0);
}

TEST(DevObjPeriod, SetPeriodRule) {
  struct Case { std::int32_t set; std::int32_t expect; };
  // 0 is kept and means no periodic collects, 1 to 29 are raised to 30, larger values stay as they
  // are, and a negative value becomes 1000.
  const Case cases[] = {{0, 0}, {1, 30}, {29, 30}, {30, 30}, {31, 31}, {5000, 5000}, {-5, 1000}};
  for (const Case& c : cases) {
    CTestDev dev;
    dev.SetEnabled(7);
    dev.SetPeriod(c.set);
    EXPECT_EQ(dev.GetCollectPeriod(), c.expect) << c.set;
    EXPECT_EQ(dev.GetEnabled(), 1) << "enabled is restored";
  }
}

// One row: period, enabled, a pending collect finished before the tick,
// the tick; expected posts so far, pending count and last tick after it.
struct TickStep {
  std::uint32_t tick;
  bool drainBefore;
  int posts;
  std::int32_t pending;
  std::uint32_t lastTick;
};
// The steps run in order on one device, so each row builds on the last tick and pending count left
// by the row before.
struct TickCase {
  const char* what;
  std::int32_t period;
  std::int32_t enabled;
  std::vector<TickStep> steps;
};

// A post needs a tick strictly later than last tick plus period: with 1000 from 0, tick 1000 does
// nothing and 1001 posts. While a collect is pending, a passed period still moves last tick (2002
// in the first case) but posts nothing. In the last case 0xFFFFFF00 + 1000 wraps to 744, so the
// tick 16 ms later already posts.
TEST(DevObjTick, TickRuleTable) {
  const std::vector<TickCase> cases = {
      {"posts once the period has passed, then holds while pending", 1000, 1,
       {{0, false, 0, 0, 0}, {500, false, 0, 0, 0}, {1000, false, 0, 0, 0}, {1001, false, 1, 1, 1001},
        {1500, false, 1, 1, 1001}, {2002, false, 1, 1, 2002}}},
      {"after the drain the next period posts again", 1000, 1,
       {{1001, false, 1, 1, 1001}, {2002, true, 2, 1, 2002}, {2500, true, 2, 0, 2002},
        {3003, false, 3, 1, 3003}}},
      {"period 0 never posts", 0, 1, {{5000, false, 0, 0, 0}, {100000, false, 0, 0, 0}}},
      {"disabled never posts", 1000, 0, {{5000, false, 0, 0, 0}, {100000, false, 0, 0, 0}}},
      {"a wrapped tick count resets last tick; the next post is one period later", 1000, 1,
       {{0xFFFFFF00u, false, 1, 1, 0xFFFFFF00u}, {5, true, 1, 0, 0}, {1000, false, 1, 0, 0},
        {1001, false, 2, 1, 1001}}},
      {"last tick plus period wraps in unsigned arithmetic", 1000, 1,
       {{0xFFFFFF00u, false, 1, 1, 0xFFFFFF00u}, {0xFFFFFF10u, true, 2, 1, 0xFFFFFF10u}}},
  };
  for (const TickCase& c : cases) {
    CTestDev dev;
    dev.SetEnabled(c.enabled);
    dev.SetPeriod(c.period);
    for (const TickStep& s : c.steps) {
      // The drain comes before the tick, so the same step can post again; the other way round the
      // pending collect would hold the post back.
      if (s.drainBefore) dev.Drain();
      dev.OnTick(s.tick);
      EXPECT_EQ(dev.posts, s.posts) << c.what << " at " << s.tick;
      EXPECT_EQ(dev.GetPendingCollects(), s.pending) << c.what << " at " << s.tick;
      EXPECT_EQ(dev.GetLastTick(), s.lastTick) << c.what << " at " << s.tick;
    }
  }
}

// What the device tells the timer thread names the first tick at which a
// pass posts: one millisecond earlier does nothing.
TEST(DevObjTick, MsUntilDueNamesTheFirstTickThatPosts) {
  CTestDev dev;
  dev.SetEnabled(1);
  dev.SetPeriod(1000);
  // The extra millisecond comes from the strict comparison: 0 + 1000 + 1. After the post at 1001
  // the next due tick is 2002, hence 502 at 1500 and 1 at 2001.
  EXPECT_EQ(dev.MsUntilDue(0), 1001u);
  dev.OnTick(1001);
  ASSERT_EQ(dev.posts, 1);
  dev.Drain();
  EXPECT_EQ(dev.MsUntilDue(1500), 502u);
  dev.OnTick(1500 + 501);
  EXPECT_EQ(dev.posts, 1);
  EXPECT_EQ(dev.MsUntilDue(2001), 1u);
  dev.OnTick(2002);
  EXPECT_EQ(dev.posts, 2);
  // The collect posted at 2002 has not been drained, so a pending request does not change the
  // answer.
  EXPECT_EQ(dev.MsUntilDue(9000), 0u);  // overdue
  EXPECT_EQ(dev.MsUntilDue(5), 0u);     // the tick count wrapped
  dev.SetEnabled(0);
  EXPECT_EQ(dev.MsUntilDue(9000), ITimerDevice::kNotDue);
  dev.SetEnabled(1);
  dev.SetPeriod(0);
  EXPECT_EQ(dev.MsUntilDue(9000), ITimerDevice::kNotDue);
}

// If the pending count stayed up after a failed post, no message would ever arrive to bring it
// down and the device would stop collecting. No period is set, so the first post at 2000 relies on
// the initial period being nonzero and below 2000.
TEST(DevObjTick, AFailedPostLeavesNoPendingRequest) {
  CTestDev dev;
  dev.SetEnabled(1);
  dev.postFails = true;
  dev.OnTick(2000);
  EXPECT_EQ(dev.posts, 1);
  EXPECT_EQ(dev.GetPendingCollects(), 0);
  dev.postFails = false;
  dev.OnTick(3001);
  EXPECT_EQ(dev.posts, 2);
  EXPECT_EQ(dev.GetPendingCollects(), 1);
}

// Records the order of BeginChild and EndChild.
class CGuardParent : public CDevObj {
public:
  // Keeps addresses instead of names, because the child in this test is never loaded and has no
  // name to tell it by.
  std::vector<std::pair<char, const CDevObj*>> calls;
  void BeginChild(CDevObj& child) override { calls.emplace_back('B', &child); }
  void EndChild(CDevObj& child) override { calls.emplace_back('E', &child); }
};

TEST(DevChildGuard, BracketsTheCallAlsoWhenItThrows) {
  CGuardParent parent;
  CTestDev child;
  try {
    // The guard's destructor makes the EndChild call, so it also runs while the exception unwinds
    // the block. The guard must therefore be a named local that lives until the block ends.
    CDevChildGuard guard(parent, child);
    throw 1;
  } catch (int) {
  }
  ASSERT_EQ(parent.calls.size(), 2u);
  EXPECT_EQ(parent.calls[0], std::make_pair('B', static_cast<const CDevObj*>(&child)));
  EXPECT_EQ(parent.calls[1], std::make_pair('E', static_cast<const CDevObj*>(&child)));
}

}  // namespace
