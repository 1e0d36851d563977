// Channel links: attach and detach, the needed flag, the read mark, and the
// write command posted to the device threads with its limit of 100 pending.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "os/Clock.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

// Thread ids of the stand-in collection threads: far from those the
// platform hands out.
constexpr DWORD kThreadA = 0xF0000001;
constexpr DWORD kThreadB = 0xF0000002;

// The fixture's declaration order matters: members are built from top to bottom and destroyed from
// bottom to top. The centre therefore goes first, while the devices, the thread queues and the
// fake clock still exist. Links are locals of the tests and are gone before any of these.
class ChannelLinkTest : public ::testing::Test {
protected:
  // The builder hands out the ids that the tests use later, and the alarm needs the id of an
  // object already added. Nothing reaches the centre before Build. The object "member" stays a
  // plain integer here; its own test puts it into the timed save.
  void SetUp() override {
    DataCentreBuilder b;
    floating = b.AddFloat("f", 1.0f, -10.0f, 10.0f);
    integer = b.AddInteger("i", 5);
    text = b.AddString("s", "");
    event = b.AddEvent("e", "x");
    alarmed = b.AddInteger("alarmed", 0);
    b.WithAlarm(alarmed, DataCentreAlarmSpec{});
    member = b.AddInteger("member", 0);
    b.Build(centre);
  }
  // Draining empties the queue, so a second call returns just the writes posted since the first.
  // Some tests call this for that effect alone and drop the result.
  std::vector<std::string> Texts(DeviceThreadQueue& q) {
    std::vector<std::string> out;
    for (const DeviceThreadQueue::Write& w : q.Drain()) out.push_back(w.text);
    return out;
  }

  // The steady count starts at 500 s.
  FakeClock clock{1700000000, 0, 500000};
  // Takes a reference to the clock above, so it has to be declared after it.
  ScopedClockForTests installed{clock};
  DeviceThreadQueue threadA{kThreadA};
  DeviceThreadQueue threadB{kThreadB};
  FakeChannelDevice deviceA;
  FakeChannelDevice deviceB;
  CCenterData centre;
  std::int32_t floating = 0, integer = 0, text = 0, event = 0, alarmed = 0, member = 0;
};

TEST_F(ChannelLinkTest, AFreshLinkWasReadLongAgo) {
  CChannelLink link(&deviceA, kThreadA, 3);
  EXPECT_FALSE(link.IsNeeded());
  EXPECT_TRUE(link.GetReadFlag());
  EXPECT_TRUE(link.IsEnabled());
  // A new link starts with a last read 200 s before its creation: 500 - 200 = 300. That is beyond
  // the 120 s of the in-use check, so a link nobody reads falls out of use as soon as its first
  // read mark is spent.
  EXPECT_EQ(link.GetLastReadTime(), 500 - 200);
  EXPECT_EQ(link.GetChannel(), 3);
  EXPECT_EQ(link.GetThreadId(), kThreadA);
}

TEST_F(ChannelLinkTest, AChangedFloatIsWrittenToEachLinkedChannel) {
  CChannelLink first(&deviceA, kThreadA, 3);
  CChannelLink second(&deviceA, kThreadA, 7);
  CChannelLink other(&deviceB, kThreadB, 1);
  centre.AttachChannel(floating, &first, false);
  centre.AttachChannel(floating, &second, false);
  centre.AttachChannel(floating, &other, false);
  EXPECT_EQ(centre.SetFloatValue(floating, 2.5f), kResultOk);
  // The pending count belongs to the device and not to the link: two links on device A give 2, one
  // link on device B gives 1.
  EXPECT_EQ(deviceA.m_pending.load(), 2);
  EXPECT_EQ(deviceB.m_pending.load(), 1);
  const std::vector<DeviceThreadQueue::Write> writes = threadA.Drain();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].text, "VEXO_WRITE(3=2.5)");
  EXPECT_EQ(writes[1].text, "VEXO_WRITE(7=2.5)");
  // The message carries the address of the IChannelDevice part. The static_cast comes first
  // because the base part of an object need not lie at the object's own address, and a bare
  // reinterpret_cast would miss that difference.
  EXPECT_EQ(writes[0].device, reinterpret_cast<WPARAM>(static_cast<IChannelDevice*>(&deviceA)));
  EXPECT_EQ(Texts(threadB), (std::vector<std::string>{"VEXO_WRITE(1=2.5)"}));
  // An unchanged value writes nothing.
  centre.SetFloatValue(floating, 2.5f);
  EXPECT_TRUE(threadA.Drain().empty());
}

TEST_F(ChannelLinkTest, ValuesAreWrittenAsTheirTypeFormatsThem) {
  CChannelLink li(&deviceA, kThreadA, 1);
  CChannelLink ls(&deviceA, kThreadA, 2);
  CChannelLink le(&deviceA, kThreadA, 3);
  centre.AttachChannel(integer, &li, false);
  centre.AttachChannel(text, &ls, false);
  centre.AttachChannel(event, &le, false);
  centre.SetIntValue(integer, -42);
  // The percent sign must arrive unchanged, which would fail if the value were ever used as a
  // format string.
  centre.SetStringValue(text, "on 100%");
  centre.SetEventValue(event, "never written", 0);
  centre.SetFloatValue(floating, 0.000125f);  // not linked
  // The event object has a link too, yet its set posts nothing, so channel 3 is absent from the
  // list.
  EXPECT_EQ(Texts(threadA), (std::vector<std::string>{"VEXO_WRITE(1=-42)", "VEXO_WRITE(2=on 100%)"}));
}

TEST_F(ChannelLinkTest, NoMoreThan100WritesWaitOnOneThread) {
  CChannelLink link(&deviceA, kThreadA, 4);
  centre.AttachChannel(integer, &link, false);
  // Each set is a real change, since unchanged values are not written. The values run from 101 to
  // 205; the first 100 of them, 101 to 200, fill the limit and the last five are dropped, not kept
  // for later. This is why the last queued text below holds 200.
  for (int k = 1; k <= 105; ++k) centre.SetIntValue(integer, 100 + k);
  EXPECT_EQ(deviceA.m_pending.load(), 100);
  const std::vector<DeviceThreadQueue::Write> writes = threadA.Drain();
  ASSERT_EQ(writes.size(), 100u);
  EXPECT_EQ(writes.back().text, "VEXO_WRITE(4=200)");
  // Once the thread has handled them, writes flow again.
  deviceA.m_pending = 0;
  centre.SetIntValue(integer, 7);
  EXPECT_EQ(Texts(threadA), (std::vector<std::string>{"VEXO_WRITE(4=7)"}));
}

TEST_F(ChannelLinkTest, WithAFullThreadNothingIsPostedAndTheCountStays) {
  CChannelLink link(&deviceA, kThreadA, 4);
  centre.AttachChannel(floating, &link, false);
  // Only the count is raised; the queue itself is empty. The limit must therefore be judged by the
  // device's count and not by the length of the queue.
  deviceA.m_pending = 100;
  centre.SetFloatValue(floating, 3.0f);
  EXPECT_EQ(deviceA.m_pending.load(), 100);
  EXPECT_TRUE(threadA.Drain().empty());
}

TEST_F(ChannelLinkTest, AWriteNobodyCanTakeGivesItsSlotBack) {
  CChannelLink link(&deviceA, 0xF00000FF, 4);  // no such thread
  centre.AttachChannel(floating, &link, false);
  // The post fails because no queue exists for this thread id. The count must be back at 0
  // afterwards: if failed posts kept their slots, 100 of them would reach the limit and block the
  // device for good.
  centre.SetFloatValue(floating, 3.0f);
  EXPECT_EQ(deviceA.m_pending.load(), 0);
  deviceA.m_hasThread = false;
  centre.SetFloatValue(floating, 4.0f);  // a device without a collection thread
  EXPECT_EQ(deviceA.m_pending.load(), 0);
}

TEST_F(ChannelLinkTest, AttachingWithWriteNowWritesTheCurrentValue) {
  CChannelLink li(&deviceA, kThreadA, 1);
  CChannelLink lf(&deviceA, kThreadA, 2);
  CChannelLink ls(&deviceA, kThreadA, 3);
  CChannelLink le(&deviceA, kThreadA, 4);
  centre.AttachChannel(integer, &li, true);
  centre.AttachChannel(floating, &lf, true);
  centre.AttachChannel(text, &ls, true);  // empty text: nothing
  centre.AttachChannel(event, &le, true);  // events: nothing
  centre.AttachChannel(99, &le, true);     // bad id: nothing
  // The float 1.0 is written as "1", without decimals, and the writes appear in the order of the
  // attach calls.
  EXPECT_EQ(Texts(threadA), (std::vector<std::string>{"VEXO_WRITE(1=5)", "VEXO_WRITE(2=1)"}));
  // The event object keeps its link although nothing was written for it, and the attach to the bad
  // id added no second entry.
  EXPECT_EQ(centre.GetDataObj(event)->GetLinks().size(), 1u);
}

TEST_F(ChannelLinkTest, ADisabledLinkNeitherMarksReadsNorWrites) {
  CChannelLink link(&deviceA, kThreadA, 1);
  link.SetEnabled(false);
  // A new link has its read mark set, so it is cleared first; otherwise the check after the read
  // would prove nothing.
  link.SetReadFlag(false);
  centre.AttachChannel(floating, &link, true);
  // Moves the steady clock to 505 s, so that a wrongly marked read would show up as a read time
  // other than 300.
  clock.Advance(5000);
  float f = 0.0f;
  centre.GetFloatValue(floating, f);
  centre.SetFloatValue(floating, 6.0f);
  EXPECT_FALSE(link.GetReadFlag());
  EXPECT_EQ(link.GetLastReadTime(), 500 - 200);
  EXPECT_TRUE(threadA.Drain().empty());
}

TEST_F(ChannelLinkTest, AMutedDeviceKeepsItsOwnReadsAndWritesFromItsLinksOnThatThreadOnly) {
  CChannelLink own(&deviceA, kThreadA, 1);
  CChannelLink other(&deviceB, kThreadB, 2);
  // Cleared because a new link starts with the mark set, and the test wants to see that the muted
  // read leaves it clear.
  own.SetReadFlag(false);
  centre.AttachChannel(floating, &own, false);
  centre.AttachChannel(floating, &other, false);
  clock.Advance(5000);
  {
    // The mute holds for this device, on the thread that creates the object, until the end of the
    // scope.
    CChannelMute mute(&deviceA);
    EXPECT_TRUE(CChannelMute::IsMuted(&deviceA));
    EXPECT_FALSE(CChannelMute::IsMuted(&deviceB));
    float f = 0.0f;
    centre.GetFloatValue(floating, f);
    centre.SetFloatValue(floating, 6.0f);
    EXPECT_FALSE(own.GetReadFlag()) << "the device's own read marks nothing";
    EXPECT_TRUE(threadA.Drain().empty()) << "its own write does not come back";
    EXPECT_EQ(Texts(threadB), std::vector<std::string>{"VEXO_WRITE(2=6)"}) << "other devices still hear it";
    // Meanwhile a write on another thread still reaches the muted device.
    std::thread writer([&] { centre.SetFloatValue(floating, 7.0f); });
    // The write is posted on the writer's thread, so the join must come before the queue is looked
    // at.
    writer.join();
    EXPECT_EQ(Texts(threadA), std::vector<std::string>{"VEXO_WRITE(1=7)"});
    // Throws away the write of 7 that device B received as well.
    Texts(threadB);
  }
  EXPECT_FALSE(CChannelMute::IsMuted(&deviceA));
  centre.SetFloatValue(floating, 8.0f);
  EXPECT_EQ(Texts(threadA), std::vector<std::string>{"VEXO_WRITE(1=8)"}) << "unmuted at the end of the scope";
  Texts(threadB);
  centre.DetachChannel(floating, &own);
  centre.DetachChannel(floating, &other);
}

TEST_F(ChannelLinkTest, EveryReadOfTheValueMarksTheLinks) {
  CChannelLink link(&deviceA, kThreadA, 1);
  centre.AttachChannel(floating, &link, false);
  link.SetReadFlag(false);
  clock.Advance(3000);
  float f = 0.0f;
  centre.GetFloatValue(floating, f);
  EXPECT_TRUE(link.GetReadFlag());
  // The mark takes the steady time of the read: 500 s at the start plus the 3 s advanced.
  EXPECT_EQ(link.GetLastReadTime(), 503);
  // Other properties are no read of the value.
  link.SetReadFlag(false);
  std::int32_t i = 0;
  CString t;
  std::int32_t type = 0;
  centre.GetPropertyById(floating, kPropName, f, i, t, type);
  EXPECT_FALSE(link.GetReadFlag());
}

TEST_F(ChannelLinkTest, LinksToAlarmedOrTimedSavedObjectsAreNeeded) {
  // The object joins the timed save before its link is attached, so the attach finds it already a
  // member.
  centre.AddTimedSaveMember(member);
  CChannelLink la(&deviceA, kThreadA, 1);
  CChannelLink lm(&deviceA, kThreadA, 2);
  CChannelLink lp(&deviceA, kThreadA, 3);
  centre.AttachChannel(alarmed, &la, false);
  centre.AttachChannel(member, &lm, false);
  centre.AttachChannel(integer, &lp, false);
  EXPECT_TRUE(la.IsNeeded());
  EXPECT_TRUE(lm.IsNeeded());
  EXPECT_FALSE(lp.IsNeeded());
}

TEST_F(ChannelLinkTest, DetachRemovesTheFirstEntryOfTheLink) {
  CChannelLink link(&deviceA, kThreadA, 1);
  CChannelLink keep(&deviceA, kThreadA, 2);
  centre.AttachChannel(integer, &link, false);
  centre.AttachChannel(integer, &keep, false);
  centre.DetachChannel(integer, &link);
  // A bad id is ignored: the link "keep" stays in the list of the object it is really attached to.
  centre.DetachChannel(99, &keep);
  ASSERT_EQ(centre.GetDataObj(integer)->GetLinks().size(), 1u);
  EXPECT_EQ(centre.GetDataObj(integer)->GetLinks()[0], &keep);
  // A detached link no longer names a centre. A device thread relies on this sign when it decides
  // that a link may be freed.
  EXPECT_EQ(link.GetAttachedCenter(), nullptr);
}

TEST_F(ChannelLinkTest, ALinkThatGoesAwayLeavesNoTraceInItsObject) {
  auto link = std::make_unique<CChannelLink>(&deviceA, kThreadA, 1);
  centre.AttachChannel(integer, link.get(), false);
  // The object holds plain pointers to its links, so the link's destructor has to take itself out
  // of the list.
  link.reset();
  EXPECT_TRUE(centre.GetDataObj(integer)->GetLinks().empty());
  centre.SetIntValue(integer, 77);  // would write through a dangling link
  EXPECT_TRUE(threadA.Drain().empty());
}

TEST_F(ChannelLinkTest, ClosingTheObjectsReleasesTheirLinks) {
  CChannelLink link(&deviceA, kThreadA, 1);
  centre.AttachChannel(alarmed, &link, false);
  ASSERT_TRUE(link.IsNeeded());
  // Here the objects go first and the link lives on. It must lose both its centre and its needed
  // flag, as the alarmed object behind that flag no longer exists.
  centre.DestroyObjects();
  EXPECT_FALSE(link.IsNeeded());
  EXPECT_EQ(link.GetAttachedCenter(), nullptr);
}

// A device thread given up at a stop frees its links without the data lock
// once their centre reads clear, while a new download or the exit destroys
// the objects on another thread: the centre must not write into a link after
// it let it go (ThreadSanitizer sees such a write as a race with the free).
TEST_F(ChannelLinkTest, ALinkFreedOnceItsCentreReadsClearIsNotWrittenAgain) {
  constexpr int kObjects = 64;
  // The outcome of a race depends on timing, so the whole sequence runs 20 times with 64 links
  // each.
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    // The objects are made anew in each round because the round ends by destroying them. Their ids
    // are 0 to 63, which the loop below also uses as channel numbers.
    centre.CreateObjects(kObjects);
    std::vector<std::unique_ptr<CChannelLink>> links;
    for (int id = 0; id < kObjects; ++id) {
      links.push_back(std::make_unique<CChannelLink>(&deviceA, kThreadA, id));
      centre.AttachChannel(id, links.back().get(), false);
    }
    // Waits for one link after another without taking the data lock. It ends only if
    // DestroyObjects clears the centre of each link; one that kept its centre would hang the join
    // below.
    std::thread deviceThread([&links] {
      for (auto& link : links) {
        while (link->GetAttachedCenter() != nullptr) std::this_thread::yield();
        link.reset();  // as the device's DeleteLinks does for a detached link
      }
    });
    centre.DestroyObjects();
    deviceThread.join();
    // The join puts all resets on the other thread before this look at the vector.
    for (const auto& link : links) EXPECT_EQ(nullptr, link);
  }
}

}  // namespace

namespace {

// In use: always when needed, once on the first check after a read mark,
// else while the last read lies less than 120 s back.
TEST_F(ChannelLinkTest, InUseFollowsNeededFirstCheckAndTheLastRead) {
  CChannelLink fresh(&deviceA, kThreadA, 0);
  // The first check succeeds through the read mark and uses it up, so the second one has just the
  // age to go by: 200 s, which is too old.
  EXPECT_TRUE(fresh.IsInUse()) << "first check of a new link";
  EXPECT_FALSE(fresh.GetReadFlag());
  EXPECT_FALSE(fresh.IsInUse()) << "read 200 s before it was made";

  struct Case {
    std::uint32_t ageMs;
    bool inUse;
  };
  // The limit itself is out: an age of 119,999 ms still counts as in use, 120,000 ms does not.
  const Case ages[] = {{0, true}, {119000, true}, {119999, true}, {120000, false}, {121000, false}};
  for (const Case& c : ages) {
    CChannelLink link(&deviceA, kThreadA, 1);
    centre.AttachChannel(integer, &link, false);
    std::int32_t value = 0;
    centre.GetIntValue(integer, value);
    // This check spends the mark left by the read. Without it the next check would succeed through
    // the mark whatever the age, and the cases from 120,000 ms on would fail.
    EXPECT_TRUE(link.IsInUse()) << "the check after the read";
    clock.Advance(c.ageMs);
    EXPECT_EQ(c.inUse, link.IsInUse()) << c.ageMs;
    centre.DetachChannel(integer, &link);
    // Advance moves the calendar along with the steady clock, so the calendar is put back for the
    // next case. The steady clock runs on, which does no harm since each case makes its own read.
    clock.SetNow(1700000000);
  }

  // A calendar clock set back or forth between the read and the check
  // changes nothing: the age is counted on the steady clock.
  struct Step {
    std::int64_t step;
    std::uint32_t ageMs;
    bool inUse;
  };
  // A calendar age would give the wrong answer: after a day's step forward and 1 s it would be
  // 86,401 s, yet the link is in use; after an hour's step back and 121 s it would be negative,
  // yet the link is not.
  const Step steps[] = {{-3600, 121000, false}, {-3600, 1000, true}, {86400, 1000, true}, {86400, 121000, false}};
  for (const Step& c : steps) {
    CChannelLink link(&deviceA, kThreadA, 1);
    centre.AttachChannel(integer, &link, false);
    std::int32_t value = 0;
    centre.GetIntValue(integer, value);
    EXPECT_TRUE(link.IsInUse());
    clock.SetNow(1700000000 + c.step);
    clock.Advance(c.ageMs);
    EXPECT_EQ(c.inUse, link.IsInUse()) << c.step << " " << c.ageMs;
    centre.DetachChannel(integer, &link);
    clock.SetNow(1700000000);
  }

  CChannelLink needed(&deviceA, kThreadA, 2);
  centre.AttachChannel(alarmed, &needed, false);
  needed.SetReadFlag(false);
  // With the mark cleared and the last read 500 s or more back, the needed flag is all that can
  // keep the link in use. It is not used up by a check, so the second one gives the same answer.
  clock.Advance(500000);
  EXPECT_TRUE(needed.IsInUse());
  EXPECT_TRUE(needed.IsInUse());
  centre.DetachChannel(alarmed, &needed);
}

}  // namespace
