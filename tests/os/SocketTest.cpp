// TCP and UDP on the loopback interface only, with ports of the system's
// choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "os/Socket.h"

namespace {

// A listening server on 127.0.0.1 and a client connected to it.
struct LoopbackPair {
  // The steps depend on each other: the port is known only after Bind, and the client needs it to
  // connect. The checks are EXPECT because ASSERT cannot be used in a constructor, so a failed
  // step does not stop the later ones.
  LoopbackPair() {
    EXPECT_TRUE(server.CreateTcp());
    EXPECT_TRUE(server.SetReuseAddress(true));
    // Port 0 lets the system pick a free port; GetLocalAddress reads the real one back below.
    EXPECT_TRUE(server.Bind({kLoopbackIPv4, 0}));
    EXPECT_TRUE(server.Listen(5));
    EXPECT_TRUE(server.GetLocalAddress(address));
    EXPECT_TRUE(client.CreateTcp());
    // The system completes the connection through the listen queue, so one thread can connect
    // first and accept afterwards.
    EXPECT_TRUE(client.Connect(address, 2000));
    EXPECT_TRUE(server.WaitReadable(2000));
    EXPECT_TRUE(server.Accept(accepted, &peer));
  }
  CSocket server, client, accepted;
  SocketAddress address, peer;
};

// TCP keeps no message boundaries, so the bytes may come in several pieces. Each wait has its own
// 2000 ms; on a timeout, a close or an error the count so far is returned, which may be less than
// want.
int ReceiveAll(CSocket& s, char* buf, int want) {
  int got = 0;
  while (got < want && s.WaitReadable(2000)) {
    const int r = s.Receive(buf + got, want - got);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

}  // namespace

TEST(Socket, ParsesDottedAddresses) {
  const struct {
    const char* text;
    bool ok;
    std::uint32_t ip;
  } cases[] = {{"127.0.0.1", true, 0x7F000001u}, {"0.0.0.0", true, 0}, {"*", true, 0}, {"", true, 0},
               {"192.168.10.20", true, 0xC0A80A14u}, {"256.1.1.1", false, 0}, {"1.2.3", false, 0},
               {"localhost", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at a value no case expects, so a parser that reports success without writing the
    // address is noticed.
    std::uint32_t ip = 99;
    EXPECT_EQ(ParseIPv4(c.text, ip), c.ok);
    if (c.ok) {
      EXPECT_EQ(ip, c.ip);
    }
  }
  std::uint32_t ip = 0;
  EXPECT_TRUE(ResolveIPv4("localhost", ip));
  // Only the leading 127 is checked, as the whole 127.x.x.x range is loopback.
  EXPECT_EQ(ip >> 24, 127u);
  EXPECT_EQ((SocketAddress{0x7F000001u, 80}).IpText(), "127.0.0.1");
}

TEST(Socket, TcpConnectAcceptSendReceive) {
  LoopbackPair p;
  EXPECT_NE(p.address.port, 0);
  EXPECT_EQ(p.peer.ip, kLoopbackIPv4);
  char buf[16] = {};
  // Nothing has been sent yet, so the read must come back at once with its own code, apart from an
  // error or a close.
  EXPECT_EQ(p.accepted.Receive(buf, sizeof buf), CSocket::kWouldBlock);
  EXPECT_EQ(p.client.Send("hello", 5, 1000), 5);
  EXPECT_EQ(ReceiveAll(p.accepted, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(p.accepted.GetPendingBytes(), 0);
  EXPECT_FALSE(p.server.Accept(p.accepted));  // nothing pending: no accept, and no block
}

TEST(Socket, LargeSendArrivesWhole) {
  LoopbackPair p;
  std::string big(3 * 1024 * 1024, '\0');
  // The pattern repeats only every 256 bytes, so lost or swapped bytes show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  std::string got(big.size(), '\0');
  int received = 0;
  // The receiver drains while the sender waits for room.
  std::thread reader([&] { received = ReceiveAll(p.accepted, &got[0], static_cast<int>(got.size())); });
  EXPECT_EQ(p.client.Send(big.data(), static_cast<int>(big.size()), 5000), static_cast<int>(big.size()));
  // The join must come before received and got are read, since the reader thread writes both.
  reader.join();
  EXPECT_EQ(received, static_cast<int>(big.size()));
  EXPECT_EQ(got, big);
}

TEST(Socket, SendTimesOutWhenThePeerTakesNothing) {
  LoopbackPair p;
  std::string chunk(1 << 20, 'x');
  int result = 0;
  // Nobody reads at the other end, so the buffers fill up after some rounds and a send finds no
  // room within 50 ms. The loop stops at the first negative result, or after 64 MiB.
  for (int i = 0; i < 64 && result >= 0; ++i) result = p.client.Send(chunk.data(), static_cast<int>(chunk.size()), 50);
  EXPECT_EQ(result, CSocket::kError);
}

TEST(Socket, PeerCloseReadsAsClosedAndHangUpIsSeen) {
  LoopbackPair p;
  // Ending the sending side makes the peer readable without data, which Receive must report as
  // closed and not as "would block".
  p.client.ShutdownSend();
  ASSERT_TRUE(p.accepted.WaitReadable(2000));
  char buf[4];
  EXPECT_EQ(p.accepted.Receive(buf, sizeof buf), CSocket::kClosed);
  p.client.Close();
  // Now both directions of the accepted connection are finished, and HasFailed has to tell.
  p.accepted.ShutdownSend();
  EXPECT_TRUE(p.accepted.HasFailed());
}

TEST(Socket, ConnectToAClosedPortFails) {
  // The probe only borrows a port number from the system and never listens on it.
  CSocket probe;
  ASSERT_TRUE(probe.CreateTcp());
  ASSERT_TRUE(probe.Bind({kLoopbackIPv4, 0}));
  SocketAddress unused;
  ASSERT_TRUE(probe.GetLocalAddress(unused));
  probe.Close();  // the port is free again and nobody listens
  CSocket client;
  ASSERT_TRUE(client.CreateTcp());
  EXPECT_FALSE(client.Connect(unused, 1000));
  EXPECT_NE(client.GetLastError(), 0);
}

TEST(Socket, UdpDatagramsKeepTheirBoundariesAndSender) {
  CSocket a, b;
  ASSERT_TRUE(a.CreateUdp());
  ASSERT_TRUE(b.CreateUdp());
  ASSERT_TRUE(a.Bind({kLoopbackIPv4, 0}));
  ASSERT_TRUE(b.Bind({kLoopbackIPv4, 0}));
  SocketAddress aAddr, bAddr;
  ASSERT_TRUE(a.GetLocalAddress(aAddr));
  ASSERT_TRUE(b.GetLocalAddress(bAddr));
  // Both datagrams are queued before the first read; the reads must give 3 and then 5 bytes, not 8
  // at once.
  EXPECT_EQ(a.SendTo("one", 3, bAddr), 3);
  EXPECT_EQ(a.SendTo("three", 5, bAddr), 5);
  char buf[16];
  SocketAddress from;
  ASSERT_TRUE(b.WaitReadable(2000));
  EXPECT_EQ(b.ReceiveFrom(buf, sizeof buf, &from), 3);
  EXPECT_EQ(from, aAddr);
  ASSERT_TRUE(b.WaitReadable(2000));
  EXPECT_EQ(b.ReceiveFrom(buf, sizeof buf, &from), 5);
  EXPECT_EQ(std::string(buf, 5), "three");
  EXPECT_EQ(b.ReceiveFrom(buf, sizeof buf, &from), CSocket::kWouldBlock);
}

TEST(Socket, OperationsOnAClosedSocketFail) {
  // The socket is never created, so every call has to fail by its return value. Pending bytes are
  // -1 here, because 0 would mean an open socket with nothing to read.
  CSocket s;
  char buf[4];
  EXPECT_EQ(s.Send("x", 1, 0), CSocket::kError);
  EXPECT_EQ(s.Receive(buf, 4), CSocket::kError);
  EXPECT_EQ(s.GetPendingBytes(), -1);
  EXPECT_FALSE(s.WaitReadable(0));
  EXPECT_TRUE(s.HasFailed());
}
