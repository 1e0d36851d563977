// The local (copy-data) channel of the host link, polled by hand on the
// test's thread, with raw local peers: several connections speaking at
// once, a connection that ends in the middle of a frame, one that stops in
// the middle of a frame, and a peer that does not read.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/HostLink.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkMsgChannel.h"
#include "os/Clock.h"
#include "os/LocalChannel.h"

using namespace hostlink_test;

namespace {

// A peer's end of a local connection: sends bytes in pieces of the
// configuration program's size, collects what comes back without waiting.
class RawLocalPeer {
public:
  bool Connect(const CString& path) {
    m_connection = CLocalConnection::Connect(path);
    return m_connection != nullptr;
  }
  bool Send(const Bytes& bytes) {
    for (size_t at = 0; at < bytes.size(); at += CLinkMsgChannel::kPieceSize) {
      const int piece = static_cast<int>(std::min<size_t>(CLinkMsgChannel::kPieceSize, bytes.size() - at));
      if (m_connection->SendPiece(bytes.data() + at, piece, 2000) != piece) return false;
    }
    return true;
  }
  void Close() { m_connection.reset(); }
  // Takes what has come; notes the end of the connection.
  void Drain() {
    std::uint8_t buffer[CLocalConnection::kMaxPieceSize];
    while (m_connection) {
      const int r = m_connection->ReceivePiece(buffer, sizeof buffer);
      if (r > 0) {
        got.insert(got.end(), buffer, buffer + r);
        continue;
      }
      if (r != CLocalConnection::kWouldBlock) ended = true;
      return;
    }
  }

  Bytes got;
  bool ended = false;

private:
  std::unique_ptr<CLocalConnection> m_connection;
};

class LinkMsgChannelTest : public ::testing::Test, protected LinkTestBed {
protected:
  void SetUp() override {
    SetDownloadPending(false);
    settings.linkKind = CHostLinkSettings::kCopyData;
    manager = std::make_unique<CLinkManager>(&host, settings);
    channel = static_cast<CLinkMsgChannel*>(CreateHostLinkChannel(*manager));
    ASSERT_TRUE(channel->IsListening());
    path = GetAppFilePath(settings.localChannelName);
  }
  void TearDown() override { SetDownloadPending(false); }

  void Poll() { manager->PollActive(channel); }
  bool PollUntil(const std::function<bool()>& condition, int polls = 30000) {
    return PollLinkUntil(*manager, channel, condition, polls);
  }
  bool AnsweredWith(RawLocalPeer& peer, const Bytes& expected) {
    return PollUntilAnswered(*manager, channel, peer, expected);
  }

  CHostLinkSettings settings;
  std::unique_ptr<CLinkManager> manager;
  CLinkMsgChannel* channel = nullptr;
  CString path;
};

}  // namespace

TEST_F(LinkMsgChannelTest, AFrameCutOffByACloseDoesNotHoldUpTheNextConnection) {
  const Bytes big = EntryFrame("VEXO_WND_1", 600 * 1024);
  RawLocalPeer cut;
  ASSERT_TRUE(cut.Connect(path));
  ASSERT_TRUE(cut.Send(Bytes(big.begin(), big.begin() + 60 * 1024)));
  ASSERT_TRUE(PollUntil([&] { return channel->GetInputSize() == 60u * 1024; }));
  RawLocalPeer next;
  ASSERT_TRUE(next.Connect(path));
  cut.Close();
  ASSERT_TRUE(next.Send(GoodFrame(0x10002)));
  EXPECT_TRUE(AnsweredWith(next, AckFrame(0x10002)));
  EXPECT_EQ(channel->GetInputSize(), 0u);
  EXPECT_TRUE(container.Read("VEXO_WND_1").empty());
}

TEST_F(LinkMsgChannelTest, ConnectionsThatSpeakAtOnceAreServedInTurnAndEachGetsOnlyItsReplies) {
  RawLocalPeer first;
  RawLocalPeer second;
  ASSERT_TRUE(first.Connect(path));
  ASSERT_TRUE(second.Connect(path));
  // Both have sent before the runtime looks: their pieces never share an
  // input, and each reply goes to the connection that asked.
  ASSERT_TRUE(first.Send(GoodFrame(0x10006, Str("FIRST"))));
  ASSERT_TRUE(second.Send(GoodFrame(0x10006, Str("SECOND"))));
  const Bytes firstReply = Cat({MissingEntryReply("FIRST"), AckFrame(0x10006)});
  const Bytes secondReply = Cat({MissingEntryReply("SECOND"), AckFrame(0x10006)});
  ASSERT_TRUE(PollUntil([&] {
    first.Drain();
    second.Drain();
    return first.got.size() >= firstReply.size() && second.got.size() >= secondReply.size();
  }));
  EXPECT_EQ(first.got, firstReply);
  EXPECT_EQ(second.got, secondReply);
  // Both stay connected; the first speaks again and is answered again.
  EXPECT_FALSE(first.ended);
  first.got.clear();
  ASSERT_TRUE(first.Send(GoodFrame(0x10002)));
  EXPECT_TRUE(AnsweredWith(first, AckFrame(0x10002)));
  second.Drain();
  EXPECT_EQ(second.got, secondReply);
}

TEST_F(LinkMsgChannelTest, APeerStuckInAFrameKeepsItsTurnUntilItHasBeenSilentTooLong) {
  FakeClock clock(0, 0, 1000);
  clock.SetSleepMode(FakeClock::SleepMode::kReal);
  SetClockForTests(&clock);
  const Bytes big = EntryFrame("VEXO_WND_1", 64 * 1024);
  RawLocalPeer stuck;
  ASSERT_TRUE(stuck.Connect(path));
  ASSERT_TRUE(stuck.Send(Bytes(big.begin(), big.begin() + 8 * 1024)));
  ASSERT_TRUE(PollUntil([&] { return channel->GetInputSize() == 8u * 1024; }));
  RawLocalPeer other;
  ASSERT_TRUE(other.Connect(path));
  ASSERT_TRUE(other.Send(GoodFrame(0x10002)));
  clock.Advance(CLinkMsgChannel::kStalledPeerMs - 1);
  for (int i = 0; i < 20; ++i) Poll();
  other.Drain();
  EXPECT_TRUE(other.got.empty()) << "a frame in progress keeps its peer";
  EXPECT_EQ(channel->GetInputSize(), 8u * 1024);

  clock.Advance(1);
  EXPECT_TRUE(AnsweredWith(other, AckFrame(0x10002)));
  stuck.Drain();
  EXPECT_TRUE(stuck.ended) << "the stuck peer lost its connection with its frame";
  ResetClockForTests();
}

TEST_F(LinkMsgChannelTest, APeerThatDoesNotReadLosesItsConnectionAndNeverBlocksAPoll) {
  // An entry that does not pack: every reply is as large as the entry.
  const Bytes entry = UnpackableEntry(200 * 1024, 7);
  ASSERT_EQ(container.disks.WriteEntry("BIG", ToArray(entry), 0), 0);
  const int requests = 200;
  Bytes frames;
  for (int i = 0; i < requests; ++i) frames = Cat({frames, GoodFrame(0x10006, Str("BIG"))});
  RawLocalPeer deaf;
  ASSERT_TRUE(deaf.Connect(path));
  ASSERT_TRUE(deaf.Send(frames));

  int polls = 0;
  auto slowest = std::chrono::steady_clock::duration::zero();
  ASSERT_TRUE(PollUntil([&] { return channel->HasPeer(); }, 100));
  while (channel->HasPeer() && polls < 2 * requests) {
    EXPECT_LE(channel->GetPendingOutput(), CLinkMsgChannel::kMaxPendingOutput + 2 * entry.size());
    const auto start = std::chrono::steady_clock::now();
    Poll();
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    ++polls;
  }
  EXPECT_FALSE(channel->HasPeer());
  EXPECT_LT(polls, requests / CLinkChannel::kMaxFramesPerPoll + 1);
  EXPECT_LT(slowest, std::chrono::seconds(2)) << "no poll waits for the peer";
  EXPECT_EQ(channel->GetPendingOutput(), 0u);
  EXPECT_EQ(channel->GetQueuedMessageCount(), 0u);
  EXPECT_EQ(channel->GetInputSize(), 0u);

  RawLocalPeer next;
  ASSERT_TRUE(next.Connect(path));
  ASSERT_TRUE(next.Send(GoodFrame(0x10002)));
  EXPECT_TRUE(AnsweredWith(next, AckFrame(0x10002)));
}

TEST_F(LinkMsgChannelTest, WithoutAPeerRepliesAreDroppedAndReadsGiveNothing) {
  const BYTE bytes[3] = {1, 2, 3};
  BYTE buffer[8];
  EXPECT_EQ(channel->Write(bytes, 3), 1);
  EXPECT_EQ(channel->Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(channel->GetPendingOutput(), 0u);
}
