// Link devices on real collection threads, over UDP on loopback: the timer's
// collect requests drive the passes, a child's message and its answer go
// both ways, and a stop ends a send that would otherwise wait long.
#include <gtest/gtest.h>

#include <unistd.h>

#include "os/Clock.h"
#include "os/Messages.h"
#include "ports/DevCommTcpip.h"
#include "ports/LinkDeviceTestKit.h"
#include "ports/LinkEnvironment.h"
#include "script/ThreadCollect.h"
#include "support/WaitUntil.h"

namespace {

class COffsetEnvironment : public ILinkEnvironment {
public:
  std::int32_t GetUdpPortOffset() const override { return 40000 + static_cast<std::int32_t>(::getpid() % 20000); }
};

std::unique_ptr<CDevCommTcpip> LoadUdp(const std::string& name, const std::string& child, const char* remote,
                                       const char* local) {
  return LoadLinkDevice<CDevCommTcpip>(name, {child}, {remote, local, "160"});
}

std::unique_ptr<CThreadCollect> Start(CDevCommTcpip& link) {
  auto thread = std::make_unique<CThreadCollect>(&link.GetCollectDevice(), nullptr);
  if (!thread->CreateThread()) return nullptr;
  thread->ResumeThread();
  return thread;
}

class LinkThreadTest : public ::testing::Test {
protected:
  void SetUp() override { SetLinkEnvironment(&environment); }
  void TearDown() override { SetLinkEnvironment(nullptr); }
  COffsetEnvironment environment;
};

TEST_F(LinkThreadTest, TwoLinksOnTheirThreadsExchangeAMessageAndItsAnswer) {
  auto a = LoadUdp("A", "p1", "127.0.0.2", "127.0.0.1");
  auto b = LoadUdp("B", "p2", "127.0.0.1", "127.0.0.2");
  auto* p1 = dynamic_cast<CTestProtocolChild*>(a->GetChild(0));
  auto* p2 = dynamic_cast<CTestProtocolChild*>(b->GetChild(0));
  p1->peer = "p2";
  p2->peer = "p1";
  p2->answer = true;
  p1->toSay = std::string(5000, 'w');
  auto ta = Start(*a);
  auto tb = Start(*b);
  ASSERT_NE(nullptr, ta);
  ASSERT_NE(nullptr, tb);
  ASSERT_TRUE(WaitUntil([&] { return a->GetCollectThread() != nullptr && b->GetCollectThread() != nullptr; }));
  // The device timer's part: a tick posts a collect while no pass runs.
  const bool answered = WaitUntil([&] {
    a->OnTick(::GetTickCount());
    b->OnTick(::GetTickCount());
    return p1->receivedCount.load() > 0;
  });
  EXPECT_TRUE(CThreadCollect::StopAndJoin(ta, 10000));
  EXPECT_TRUE(CThreadCollect::StopAndJoin(tb, 10000));
  ASSERT_TRUE(answered);
  EXPECT_EQ(0, p1->sayResult.load());
  ASSERT_EQ(1u, p2->received.size());
  EXPECT_EQ(std::string(5000, 'w'), p2->received[0]);
  ASSERT_EQ(1u, p1->received.size());
  EXPECT_EQ("re:" + std::string(5000, 'w'), p1->received[0]);
  a->StopRun();
  b->StopRun();
}

TEST_F(LinkThreadTest, AStopEndsASendToAStationThatNeverAnswers) {
  auto a = LoadUdp("A", "p1", "127.0.0.9", "127.0.0.1");
  auto* p1 = dynamic_cast<CTestProtocolChild*>(a->GetChild(0));
  p1->peer = "p2";
  p1->sayBudget = 100000000;  // only the stop can end it
  p1->toSay = "never answered";
  auto ta = Start(*a);
  ASSERT_NE(nullptr, ta);
  ASSERT_TRUE(WaitUntil([&] { return a->GetCollectThread() != nullptr; }));
  ASSERT_TRUE(WaitUntil([&] {
    a->OnTick(::GetTickCount());
    return p1->saying.load();
  }));
  EXPECT_TRUE(CThreadCollect::StopAndJoin(ta, 10000));
  // The thread's own stop flag ends the send in a wait (4), or the close
  // message is seen first at the start of a burst (5).
  const std::int32_t result = p1->sayResult.load();
  EXPECT_TRUE(result == 4 || result == 5) << result;
  a->StopRun();
}

}  // namespace
