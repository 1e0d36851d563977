// The TCP server of the host link, polled by hand on the test's thread, with
// raw loopback peers: connections that end in the middle of a frame, a new
// connection coming while another has asked, and a peer that does not read.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/HostLink.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkSocketChannel.h"
#include "os/Socket.h"

using namespace hostlink_test;

namespace {

// A peer's end of a loopback connection: sends bytes, collects what comes
// back without waiting.
class RawPeer {
public:
  // A small receive buffer makes the peer's side of the connection fill up
  // soon when it does not read.
  bool Connect(std::uint16_t port, int receiveBuffer = 0) {
    if (!m_socket.CreateTcp()) return false;
    if (receiveBuffer > 0) {
      setsockopt(m_socket.GetDescriptor(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    return m_socket.Connect({kLoopbackIPv4, port}, 2000);
  }
  bool Send(const Bytes& bytes) {
    return m_socket.Send(bytes.data(), static_cast<int>(bytes.size()), 2000) == static_cast<int>(bytes.size());
  }
  void EndSending() { m_socket.ShutdownSend(); }
  void Close() { m_socket.Close(); }
  // Takes what has come; notes the end of the stream.
  void Drain() {
    std::uint8_t buffer[65536];
    for (;;) {
      const int r = m_socket.Receive(buffer, sizeof buffer);
      if (r > 0) {
        got.insert(got.end(), buffer, buffer + r);
        continue;
      }
      if (r == CSocket::kClosed || r == CSocket::kError) ended = true;
      return;
    }
  }

  Bytes got;
  bool ended = false;

private:
  CSocket m_socket;
};

class LinkSocketChannelTest : public ::testing::Test, protected LinkTestBed {
protected:
  void SetUp() override {
    SetDownloadPending(false);
    settings.socketPort = 0;
    manager = std::make_unique<CLinkManager>(&host, settings);
    channel = static_cast<CLinkSocketChannel*>(CreateHostLinkChannel(*manager));
    CString failure;
    ASSERT_TRUE(OpenHostLinkChannel(*channel, failure));
    port = channel->GetListenPort();
    ASSERT_NE(port, 0);
  }
  void TearDown() override { SetDownloadPending(false); }

  void Poll() { manager->PollActive(channel); }
  bool PollUntil(const std::function<bool()>& condition, int polls = 30000) {
    return PollLinkUntil(*manager, channel, condition, polls);
  }
  bool AnsweredWith(RawPeer& peer, const Bytes& expected) {
    return PollUntilAnswered(*manager, channel, peer, expected);
  }

  CHostLinkSettings settings;
  std::unique_ptr<CLinkManager> manager;
  CLinkSocketChannel* channel = nullptr;
  std::uint16_t port = 0;
};

}  // namespace

TEST_F(LinkSocketChannelTest, AFrameCutOffByACloseDoesNotHoldUpTheNextConnection) {
  // Whether the runtime sees the close before the next peer comes, or the
  // next peer replaces the cut connection directly.
  for (const bool closeSeenFirst : {true, false}) {
    SCOPED_TRACE(closeSeenFirst ? "close seen first" : "replaced directly");
    const Bytes big = EntryFrame("VEXO_WND_1", 600 * 1024);
    RawPeer cut;
    ASSERT_TRUE(cut.Connect(port));
    ASSERT_TRUE(cut.Send(Bytes(big.begin(), big.begin() + 100 * 1024)));
    ASSERT_TRUE(PollUntil([&] { return channel->GetInputSize() == 100u * 1024; }));
    cut.Close();
    if (closeSeenFirst) {
      ASSERT_TRUE(PollUntil([&] { return !channel->HasConnection(); }));
      EXPECT_EQ(channel->GetInputSize(), 0u);
    }
    RawPeer next;
    ASSERT_TRUE(next.Connect(port));
    ASSERT_TRUE(next.Send(GoodFrame(0x10002)));
    EXPECT_TRUE(AnsweredWith(next, AckFrame(0x10002)));
    EXPECT_EQ(channel->GetInputSize(), 0u);
  }
  EXPECT_TRUE(container.Read("VEXO_WND_1").empty());
}

TEST_F(LinkSocketChannelTest, RepliesGoOnlyToTheConnectionThatAsked) {
  RawPeer first;
  ASSERT_TRUE(first.Connect(port));
  ASSERT_TRUE(first.Send(GoodFrame(0x10006, Str("FIRST"))));
  // The second connection waits in the backlog while the first is served.
  RawPeer second;
  ASSERT_TRUE(second.Connect(port));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Poll();
  EXPECT_TRUE(AnsweredWith(first, Cat({MissingEntryReply("FIRST"), AckFrame(0x10006)})));
  second.Drain();
  EXPECT_TRUE(second.got.empty());

  // The next poll takes the second, which replaces the first.
  ASSERT_TRUE(second.Send(GoodFrame(0x10006, Str("SECOND"))));
  EXPECT_TRUE(AnsweredWith(second, Cat({MissingEntryReply("SECOND"), AckFrame(0x10006)})));
  first.Drain();
  EXPECT_TRUE(first.ended);
  EXPECT_EQ(first.got, Cat({MissingEntryReply("FIRST"), AckFrame(0x10006)}));
}

TEST_F(LinkSocketChannelTest, APeerThatEndsItsSideIsAnsweredFirst) {
  // More commands than one poll takes, then the end of the stream: every
  // one is answered, then the runtime closes the connection.
  const int count = 3 * CLinkChannel::kMaxFramesPerPoll + 1;
  Bytes frames;
  Bytes acks;
  for (int i = 0; i < count; ++i) {
    frames = Cat({frames, GoodFrame(0x10014)});
    acks = Cat({acks, AckFrame(0x10014)});
  }
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(peer.Send(frames));
  peer.EndSending();
  EXPECT_TRUE(AnsweredWith(peer, acks));
  ASSERT_TRUE(PollUntil([&] {
    peer.Drain();
    return peer.ended;
  }));
  EXPECT_EQ(peer.got, acks);
  EXPECT_FALSE(channel->HasConnection());
}

TEST_F(LinkSocketChannelTest, APeerThatDoesNotReadLosesItsConnectionAndNeverBlocksAPoll) {
  // An entry that does not pack: every reply is as large as the entry.
  const Bytes entry = UnpackableEntry(200 * 1024, 99);
  ASSERT_EQ(container.disks.WriteEntry("BIG", ToArray(entry), 0), 0);
  // Far more replies than the outgoing buffer and the socket buffers hold.
  const int requests = 200;
  Bytes frames;
  for (int i = 0; i < requests; ++i) frames = Cat({frames, GoodFrame(0x10006, Str("BIG"))});
  RawPeer deaf;
  ASSERT_TRUE(deaf.Connect(port, 4096));
  ASSERT_TRUE(deaf.Send(frames));

  // Each poll returns with what the peer did not take kept for later.
  ASSERT_TRUE(PollUntil([&] { return channel->GetPendingOutput() > 0; }, 20));
  EXPECT_TRUE(channel->HasConnection());
  int polls = 0;
  while (channel->HasConnection() && polls < 2 * requests) {
    EXPECT_LE(channel->GetPendingOutput(), CLinkSocketChannel::kMaxPendingOutput + 2 * entry.size());
    Poll();
    ++polls;
  }
  // The connection went, and with it its output, input and commands: not
  // all requests were served.
  EXPECT_FALSE(channel->HasConnection());
  EXPECT_LT(polls, requests / CLinkChannel::kMaxFramesPerPoll + 1);
  EXPECT_EQ(channel->GetPendingOutput(), 0u);
  EXPECT_EQ(channel->GetQueuedMessageCount(), 0u);
  EXPECT_EQ(channel->GetInputSize(), 0u);

  // The link serves the next peer at once.
  RawPeer next;
  ASSERT_TRUE(next.Connect(port));
  ASSERT_TRUE(next.Send(GoodFrame(0x10002)));
  EXPECT_TRUE(AnsweredWith(next, AckFrame(0x10002)));
}

TEST_F(LinkSocketChannelTest, WithoutAConnectionWritesGoNowhereAndReadsGiveNothing) {
  const BYTE bytes[3] = {1, 2, 3};
  BYTE buffer[8];
  EXPECT_EQ(channel->Write(bytes, 3), 0);
  EXPECT_EQ(channel->Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(channel->GetPendingOutput(), 0u);
}
