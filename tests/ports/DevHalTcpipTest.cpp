// The TCP/IP port device on loopback: its stream form, the TCP client, the
// TCP server with one served connection (the newest, from the allowed peer
// only), UDP with the source filter, reconnects on failure, the driver's
// socket calls and the automation object's members.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "devices/DevTestStreams.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/DevHalTcpip.h"
#include "ports/PortDevices.h"
#include "support/DeviceStreamBuilder.h"
#include "support/TextCount.h"
#include "support/ThreadSignalHost.h"

namespace {

SocketAddress Loopback(int port, std::uint32_t ip = kLoopbackIPv4) {
  SocketAddress a;
  a.ip = ip;
  a.port = static_cast<std::uint16_t>(port);
  return a;
}

// A loopback port nobody listens on now.
int FreePort() {
  CSocket probe;
  probe.CreateTcp();
  // Port 0 lets the system choose. The socket closes on return, so the number is free again but
  // not reserved for the caller.
  probe.Bind(Loopback(0));
  SocketAddress a;
  probe.GetLocalAddress(a);
  return a.port;
}

// Polls the device until `want` bytes are buffered or a bounded number of
// passes ran out; the bytes taken.
std::string ReadAll(CDevHalTcpip& device, size_t want) {
  std::string got;
  WaitUntil([&] {
    // A fresh array for each pass, because the read takes the bytes out of the device and the text
    // collects them across passes.
    CByteArray bytes;
    std::int32_t count = 0;
    device.ReadBuffered(&bytes, &count);
    got.append(bytes.vec().begin(), bytes.vec().end());
    return got.size() >= want;
  });
  // Also reached when the wait ran out, so callers compare the text itself. It can be longer than
  // asked for if more had arrived.
  return got;
}

std::string ReceiveAll(CSocket& socket, size_t want) {
  std::string got;
  char buffer[256];
  // At most 300 waits of 10 ms, about three seconds without data. A close or an error ends the
  // loop early with what has come so far.
  for (int i = 0; i < 300 && got.size() < want; ++i) {
    if (!socket.WaitReadable(10)) continue;
    const int n = socket.Receive(buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

bool SendText(CDevHalTcpip& device, const std::string& s) {
  // SendData reports success as 0; this turns it into true for the expectations.
  return device.SendData(reinterpret_cast<const BYTE*>(s.data()), static_cast<int>(s.size())) == 0;
}

// Flags 1, 0 make a TCP client, 1, 1 a TCP server and 0, 0 a UDP port. An empty remote address
// sets no restriction on the peer. The device is not connected yet.
std::unique_ptr<CDevHalTcpip> Device(int tcp, int server, const char* local, int localPort, const char* remote,
                                      int remotePort) {
  auto d = std::make_unique<CDevHalTcpip>();
  d->m_nTcp = tcp;
  d->m_nServer = server;
  d->m_strLocalAddress = local;
  d->m_nLocalPort = localPort;
  d->m_strRemoteAddress = remote;
  d->m_nRemotePort = remotePort;
  return d;
}

// Connects a client socket from the given local address to the port.
bool ConnectFrom(CSocket& client, std::uint32_t fromIp, int port) {
  // Binding before connecting fixes the source address the server sees; local port 0 leaves the
  // port number to the system.
  return client.CreateTcp() && client.Bind(Loopback(0, fromIp)) && client.Connect(Loopback(port), 1000);
}

// Polls accepts until the device serves a connection (bounded).
bool WaitAccepted(CDevHalTcpip& device) {
  return WaitUntil([&] {
    // The device takes a waiting client only when it is polled, so the test has to drive the
    // accepts itself.
    device.PollAccept();
    return device.HasAcceptedConnection();
  });
}

}  // namespace

TEST(DevHalTcpipStream, LoadsTheTailAndWritesItBackByteIdentical) {
  CDevFactory factory;
  EXPECT_TRUE(RegisterPortDevices(factory));
  // 29 is the type number under which the factory must know the TCP/IP device.
  auto made = factory.CreateDevice(29);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetDevType(), 29);
  TestDeviceBase base;
  CTestBytes bytes = base.Bytes();
  // Stored order: local address, remote address, local port, remote port, then the TCP and server
  // flags. All but the flags differ in value, so swapped fields would show.
  bytes.Str("127.0.0.1").Str("10.0.0.2").I32(4001).I32(502).I32(1).I32(1);
  CDevLoadContext context(factory);
  CDevHalTcpip device;
  auto in = Reading(bytes);
  ASSERT_TRUE(device.LoadStream(*in, context));
  EXPECT_EQ(device.m_strLocalAddress, "127.0.0.1");
  EXPECT_EQ(device.m_strRemoteAddress, "10.0.0.2");
  EXPECT_EQ(device.m_nLocalPort, 4001);
  EXPECT_EQ(device.m_nRemotePort, 502);
  EXPECT_EQ(device.m_nTcp, 1);
  EXPECT_EQ(device.m_nServer, 1);
  EXPECT_EQ(Written(device), bytes.vec());
  CTestBytes cut = base.Bytes();
  // The second text announces 100 bytes and none follow.
  cut.Str("127.0.0.1").I32(100);  // a text longer than the bytes left
  CDevHalTcpip other;
  auto bad = Reading(cut);
  EXPECT_FALSE(other.LoadStream(*bad, context));
  // 3000 is the device's own starting value, so the failed load has left the port alone.
  EXPECT_EQ(other.m_nLocalPort, 3000);
}

TEST(DevHalTcpipClient, ExchangesWithItsPeerAndReconnectsAfterAFailedSend) {
  CSocket listener;
  // Bound to port 0 and asked for its number afterwards, so the test cannot collide with a port
  // already in use.
  ASSERT_TRUE(listener.CreateTcp() && listener.Bind(Loopback(0)) && listener.Listen(5));
  SocketAddress at;
  listener.GetLocalAddress(at);
  auto device = Device(1, 0, "", 0, "127.0.0.1", at.port);
  // 0 means that the connect was started. It need not be complete, which is why the peer is
  // accepted in a polling loop.
  EXPECT_EQ(device->Connect(), 0);
  CSocket peer;
  WaitUntil([&] { return listener.Accept(peer); });
  ASSERT_TRUE(peer.IsOpen());
  EXPECT_TRUE(SendText(*device, "PING"));
  EXPECT_EQ(ReceiveAll(peer, 4), "PING");
  ASSERT_EQ(peer.Send("PONG", 4, 1000), 4);
  EXPECT_EQ(ReadAll(*device, 4), "PONG");

  // A peer that is not listening: the connect is under way, the send fails,
  // re-creates the socket and says so.
  auto lonely = Device(1, 0, "", 0, "127.0.0.1", FreePort());
  EXPECT_EQ(lonely->Connect(), 0);
  // Real time for the refusal to come back, so that the send meets a failed connection and not one
  // still under way.
  Sleep(20);
  EXPECT_FALSE(SendText(*lonely, "X"));
}

TEST(DevHalTcpipServer, ServesTheNewestClientAndOnlyTheAllowedPeer) {
  // The server needs a known, fixed port, because the clients must find it again after the
  // listener has been re-created.
  const int port = FreePort();
  auto device = Device(1, 1, "127.0.0.1", port, "", 0);
  ASSERT_EQ(device->Connect(), 0);
  VexoDriverContext context{};
  device->FillDriverContext(context);
  EXPECT_EQ(context.portKind, VEXO_PORT_TCPIP);
  EXPECT_EQ(context.portHandle, 0);  // no client yet
  EXPECT_FALSE(SendText(*device, "nobody"));  // and the listener is made again
  // The failed send must leave a usable listener behind, since the first client connects to it
  // next.
  EXPECT_TRUE(device->HasSocket());

  CSocket first;
  ASSERT_TRUE(ConnectFrom(first, kLoopbackIPv4, port));
  ASSERT_TRUE(WaitAccepted(*device));
  ASSERT_EQ(first.Send("one", 3, 1000), 3);
  EXPECT_EQ(ReadAll(*device, 3), "one");
  CSocket second;
  ASSERT_TRUE(ConnectFrom(second, kLoopbackIPv4, port));
  // Polls until the first client sees its connection closed, which shows that the device has
  // replaced it. The pass count keeps a missing close from hanging the test.
  for (int i = 0; i < 200; ++i) {
    device->PollAccept();
    char probe;
    if (first.WaitReadable(5) && first.Receive(&probe, 1) == CSocket::kClosed) break;
  }
  // The reply must reach the second client, now the only one served.
  EXPECT_TRUE(SendText(*device, "two"));
  EXPECT_EQ(ReceiveAll(second, 3), "two");

  // The driver's socket calls go through the served connection.
  device->FillDriverContext(context);
  ASSERT_NE(context.portHandle, 0);
  // For a TCP/IP port the handle is the address of a table of socket functions, not a system
  // handle. It stays 0 until a client is served.
  auto* calls = reinterpret_cast<VexoSocketCalls*>(context.portHandle);
  // The size field lets a driver check the table's layout before calling through it.
  EXPECT_EQ(calls->size, static_cast<intptr_t>(sizeof(VexoSocketCalls)));
  EXPECT_EQ(calls->is_connected(calls->socket), 1);
  EXPECT_EQ(calls->send(calls->socket, "abc", 3), 3);
  EXPECT_EQ(ReceiveAll(second, 3), "abc");
  ASSERT_EQ(second.Send("xyz", 3, 1000), 3);
  char buffer[8] = {};
  // Asks for two of the three bytes that were sent. The third must stay queued and come with the
  // next call, which returns the 1 byte there is and does not wait for more.
  EXPECT_EQ(calls->receive(calls->socket, buffer, 2, 1000), 2);
  EXPECT_EQ(calls->receive(calls->socket, buffer + 2, 8, 1000), 1);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  device->Disconnect();
}

TEST(DevHalTcpipServer, APeerOtherThanTheRemoteAddressIsRefused) {
  const int port = FreePort();
  // The remote address acts as the filter here, and its port is 0 because the client's source port
  // is not known beforehand.
  auto device = Device(1, 1, "127.0.0.1", port, "127.0.0.2", 0);
  ASSERT_EQ(device->Connect(), 0);
  CSocket stranger;
  ASSERT_TRUE(ConnectFrom(stranger, kLoopbackIPv4, port));
  // The refusal happens inside PollAccept, so the loop ends on the counter and not on an accepted
  // connection.
  WaitUntil([&] {
    device->PollAccept();
    return device->GetRefusedCount() != 0;
  });
  EXPECT_EQ(device->GetRefusedCount(), 1);
  EXPECT_FALSE(device->HasAcceptedConnection());
  CSocket allowed;
  std::uint32_t ip = 0;
  ASSERT_TRUE(ParseIPv4("127.0.0.2", ip));
  ASSERT_TRUE(ConnectFrom(allowed, ip, port));
  EXPECT_TRUE(WaitAccepted(*device));
  // Still one: accepting the allowed peer must not count as a refusal.
  EXPECT_EQ(device->GetRefusedCount(), 1);
}

TEST(DevHalTcpipServer, APortInUseFailsTheStart) {
  CSocket holder;
  // The holder keeps the port for the whole test, so the device's own attempt to take it cannot
  // succeed.
  ASSERT_TRUE(holder.CreateTcp() && holder.Bind(Loopback(0)) && holder.Listen(1));
  SocketAddress at;
  holder.GetLocalAddress(at);
  auto device = Device(1, 1, "127.0.0.1", at.port, "", 0);
  EXPECT_EQ(device->Connect(), -1);
  // The thread start must pass the same failure on to its caller.
  EXPECT_EQ(device->AttachThread(nullptr), -1);
}

// A device named as the project names it.
class CNamedTcpip final : public CDevHalTcpip {
public:
  // The name is set directly because it appears in the messages and these devices are not loaded
  // from a stream.
  explicit CNamedTcpip(const char* name) { EditName() = name; }
};

// A port that another program holds (a second runtime of the project) fails
// the start, and the device, the port and the reason are said once, however
// often the socket is tried again.
TEST(DevHalTcpipPortInUse, FailsTheStartAndIsNamedOnce) {
  struct Case {
    int tcp;
    const char* said;
    const char* notice;
  };
  // The %d takes the port number at run time. Each protocol has its own wording: UDP fails to
  // bind, TCP fails to listen.
  const Case cases[] = {
      {0, "collects nothing: its UDP port 127.0.0.1:%d cannot be bound (Address already in use)\n",
       "设备“Net”不采集：UDP端口127.0.0.1:%d无法绑定（Address already in use）"},
      {1, "collects nothing: its TCP port 127.0.0.1:%d cannot be listened on (Address already in use)\n",
       "设备“Net”不采集：TCP端口127.0.0.1:%d无法监听（Address already in use）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tcp);
    CSocket holder;
    // The holder must use the same protocol as the device, since TCP and UDP ports do not block
    // each other.
    ASSERT_TRUE(c.tcp != 0 ? holder.CreateTcp() && holder.Bind(Loopback(0)) && holder.Listen(1)
                           : holder.CreateUdp() && holder.Bind(Loopback(0)));
    SocketAddress at;
    holder.GetLocalAddress(at);
    CNamedTcpip device("Net");
    device.m_nTcp = c.tcp;
    device.m_nServer = 1;
    device.m_strLocalAddress = "127.0.0.1";
    device.m_nLocalPort = at.port;
    // Capturing starts before the first attempt, so a line from any of the three is counted.
    testing::internal::CaptureStderr();
    // Three attempts by three different ways: the thread start, a direct connect and a reconnect.
    // Each must fail and only one may write the line.
    EXPECT_EQ(device.AttachThread(nullptr), -1);
    EXPECT_EQ(device.Connect(), -1);
    EXPECT_EQ(device.Reconnect(), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    CString line;
    line.Format(c.said, at.port);
    // The notice is the text for the user, stored in GBK and therefore converted before it is
    // compared with the UTF-8 source.
    CString notice;
    notice.Format(c.notice, at.port);
    // Counts the common beginning of the line, so a second line with a different reason would fail
    // as well.
    EXPECT_EQ(1u, CountOccurrences(said, "vexo_runtime: the device \"Net\" ")) << said;
    EXPECT_NE(std::string::npos, said.find("vexo_runtime: the device \"Net\" " + line.str())) << said;
    EXPECT_EQ(notice.str(), Utf8FromGbk(device.GetFailureNotice()));
  }
}

TEST(DevHalTcpipPortInUse, AFreePortIsNotNamed) {
  CNamedTcpip device("Net");
  device.m_strLocalAddress = "127.0.0.1";
  // Port 0 is granted by the system, so this start has no port conflict.
  device.m_nLocalPort = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(device.Connect(), 0);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // Success must leave no notice, or a working device would be shown as failed.
  EXPECT_TRUE(device.GetFailureNotice().IsEmpty());
}

TEST(DevHalTcpipUdp, DatagramsFromOtherSourcesAreDroppedAndCounted) {
  CSocket peer;
  ASSERT_TRUE(peer.CreateUdp() && peer.Bind(Loopback(0)));
  SocketAddress peerAt;
  peer.GetLocalAddress(peerAt);
  // The peer's port is part of the remote address, so the filter compares address and port
  // together.
  auto device = Device(0, 0, "127.0.0.1", 0, "127.0.0.1", peerAt.port);
  ASSERT_EQ(device->Connect(), 0);
  const int devicePort = device->GetLocalPortBound();
  ASSERT_GT(devicePort, 0);
  CSocket stranger;
  // The stranger has the same address as the peer and differs only in its port, so a filter on the
  // address alone would let it through.
  ASSERT_TRUE(stranger.CreateUdp() && stranger.Bind(Loopback(0)));
  // Sent before the peer's datagram, so the text read below would begin with "bad" if the filter
  // let it pass.
  ASSERT_EQ(stranger.SendTo("bad", 3, Loopback(devicePort)), 3);
  ASSERT_EQ(peer.SendTo("good", 4, Loopback(devicePort)), 4);
  EXPECT_EQ(ReadAll(*device, 4), "good");
  // A dropped datagram is counted, so lost input can be noticed from outside.
  EXPECT_EQ(device->GetDroppedDatagrams(), 1);
  EXPECT_TRUE(SendText(*device, "back"));
  char buffer[16];
  ASSERT_TRUE(peer.WaitReadable(1000));
  EXPECT_EQ(peer.ReceiveFrom(buffer, sizeof buffer, nullptr), 4);
  EXPECT_EQ(std::string(buffer, 4), "back");

  // Without a remote address anyone is heard, and a send has nowhere to go.
  auto open = Device(0, 0, "127.0.0.1", 0, "", 0);
  ASSERT_EQ(open->Connect(), 0);
  ASSERT_EQ(stranger.SendTo("hi", 2, Loopback(open->GetLocalPortBound())), 2);
  EXPECT_EQ(ReadAll(*open, 2), "hi");
  EXPECT_FALSE(SendText(*open, "lost"));
}

TEST(DevHalTcpipProxy, ReadKeepsWhatTheArrayCannotHold) {
  CSocket peer;
  ASSERT_TRUE(peer.CreateUdp() && peer.Bind(Loopback(0)));
  SocketAddress peerAt;
  peer.GetLocalAddress(peerAt);
  auto device = Device(0, 0, "127.0.0.1", 0, "127.0.0.1", peerAt.port);
  ASSERT_EQ(device->Connect(), 0);
  IDispatchObject& proxy = *device->GetIDispatch();
  DISPID id = 0;
  // The names must map to the ids 1 to 5 in this order, because the calls below go by number.
  const char* names[] = {"TcpipRead", "TcpipWrite", "TcpipWriteAndRead", "EditProperties", "TcpipReConnect"};
  for (DISPID i = 0; i < 5; ++i) {
    ASSERT_EQ(proxy.GetIDsOfNames(names[i], id), S_OK);
    EXPECT_EQ(id, i + 1);
  }
  std::string hundred;
  // The digits repeat every ten bytes, so any ten taken from the front read 0123456789.
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  ASSERT_EQ(peer.SendTo(hundred.data(), 100, Loopback(device->GetLocalPortBound())), 100);
  std::int32_t count = 0;
  WaitUntil([&] {
    // With no array the call only reports how much is buffered and takes nothing out, so it can be
    // repeated without losing data.
    device->ReadBuffered(nullptr, &count);
    return count >= 100;
  });
  ASSERT_EQ(count, 100);
  // Ten bytes of room for a hundred waiting ones: the read must fill the array and leave the other
  // 90 buffered.
  auto array = std::make_shared<CSafeArray>(VT_UI1, 10);
  // Passed by reference, so the proxy writes into the test's own array.
  std::vector<CDispVariant> args{CDispVariant::RefArray(&array)};
  CDispVariant result;
  ASSERT_EQ(proxy.Invoke(1, DISPATCH_METHOD, args, &result), S_OK);
  EXPECT_EQ(result.l, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(array->Bytes()), 10), "0123456789");
  device->ReadBuffered(nullptr, &count);
  EXPECT_EQ(count, 90);  // kept for the next read

  // Write the first min(length, size) bytes; write-and-read with 0 ms reads nothing.
  std::vector<CDispVariant> write{CDispVariant::Long(3), CDispVariant::RefArray(&array)};
  ASSERT_EQ(proxy.Invoke(2, DISPATCH_METHOD, write, &result), S_OK);
  EXPECT_EQ(result.l, 0);
  char buffer[16];
  ASSERT_TRUE(peer.WaitReadable(1000));
  EXPECT_EQ(peer.ReceiveFrom(buffer, sizeof buffer, nullptr), 3);
  std::vector<CDispVariant> quick{CDispVariant::RefArray(&array), CDispVariant::Long(0), CDispVariant::Long(0)};
  ASSERT_EQ(proxy.Invoke(3, DISPATCH_METHOD, quick, &result), S_OK);
  EXPECT_EQ(result.l, 0);
  device->ReadBuffered(nullptr, &count);
  // The 90 bytes are untouched: the call with no wait must not take even data that is already
  // there.
  EXPECT_EQ(count, 90);
  std::vector<CDispVariant> noArray{CDispVariant::Long(5)};
  // A missing array is not a dispatch error: the call succeeds and its result is 0 bytes.
  ASSERT_EQ(proxy.Invoke(1, DISPATCH_METHOD, noArray, &result), S_OK);
  EXPECT_EQ(result.l, 0);
}

TEST(DevHalTcpipProxy, ReConnectMakesTheSocketAgain) {
  // A fixed port, so that the test can tell whether the listener returns to the same place.
  const int port = FreePort();
  auto server = Device(1, 1, "127.0.0.1", port, "", 0);
  ASSERT_EQ(server->Connect(), 0);
  CSocket client;
  ASSERT_TRUE(ConnectFrom(client, kLoopbackIPv4, port));
  ASSERT_TRUE(WaitAccepted(*server));
  std::vector<CDispVariant> none;
  CDispVariant result;
  // Id 5 is TcpipReConnect; its result 0 says that the new listener is up.
  ASSERT_EQ(server->GetIDispatch()->Invoke(5, DISPATCH_METHOD, none, &result), S_OK);
  EXPECT_EQ(result.l, 0);
  EXPECT_FALSE(server->HasAcceptedConnection());  // the served client is dropped
  EXPECT_EQ(server->GetLocalPortBound(), port);   // and the listener is back on its port
  CSocket next;
  EXPECT_TRUE(ConnectFrom(next, kLoopbackIPv4, port));
  EXPECT_TRUE(WaitAccepted(*server));

  auto udp = Device(0, 0, "127.0.0.1", 0, "", 0);
  ASSERT_EQ(udp->Connect(), 0);
  const int bound = udp->GetLocalPortBound();
  ASSERT_EQ(udp->GetIDispatch()->Invoke(5, DISPATCH_METHOD, none, &result), S_OK);
  // The socket was bound to port 0, so a new one could have got another number. The same number
  // shows that the UDP socket was left in place.
  EXPECT_EQ(udp->GetLocalPortBound(), bound);  // nothing to do for UDP
}

// --- looking the remote address up once per connection ---------------------------

namespace {

// A device whose remote name resolves to 127.0.0.1 through a counted lookup
// that the test can make fail.
class CountedLookupDevice final : public CDevHalTcpip {
public:
  // Atomic so that the count can be read while another thread is looking the name up.
  std::atomic<int> lookups{0};
  std::atomic<bool> fail{false};

protected:
  bool ResolveRemote(const std::string& host, std::uint32_t& ip) override {
    // Counted before the outcome is known, so failed lookups are included.
    ++lookups;
    // Only the one test name resolves, so a lookup of any other text, such as the local address,
    // would fail.
    if (fail.load() || host != "station.test") return false;
    ip = kLoopbackIPv4;
    return true;
  }
};

// The remote side is given as a name and not as an address, so the device has to go through the
// counted lookup.
std::unique_ptr<CountedLookupDevice> CountedDevice(int tcp, int server, int localPort, int remotePort) {
  auto d = std::make_unique<CountedLookupDevice>();
  d->m_nTcp = tcp;
  d->m_nServer = server;
  d->m_strLocalAddress = "127.0.0.1";
  d->m_nLocalPort = localPort;
  d->m_strRemoteAddress = "station.test";
  d->m_nRemotePort = remotePort;
  return d;
}

}  // namespace

TEST(DevHalTcpipLookup, UdpLooksTheNameUpOncePerConnectionAndAgainAfterAFailedLookup) {
  CSocket station;
  ASSERT_TRUE(station.CreateUdp() && station.Bind(Loopback(0)));
  SocketAddress at;
  station.GetLocalAddress(at);
  auto device = CountedDevice(0, 0, 0, at.port);
  ASSERT_EQ(device->Connect(), 0);
  // The lookup belongs to the connect itself, before anything is sent.
  EXPECT_EQ(device->lookups, 1);
  char buffer[16];
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(SendText(*device, "ask"));
    // The station answers to the address the datagram came from, since the device was bound to a
    // port chosen by the system.
    SocketAddress from;
    ASSERT_TRUE(station.WaitReadable(1000));
    ASSERT_EQ(station.ReceiveFrom(buffer, sizeof buffer, &from), 3);
    ASSERT_EQ(station.SendTo("yes", 3, from), 3);
    // The reply passes the source filter with the address found at the connect, so reading needs
    // no lookup either.
    EXPECT_EQ(ReadAll(*device, 3), "yes");
  }
  EXPECT_EQ(device->lookups, 1);  // not per send, not per poll

  // A new connection looks up again; a failed lookup fails the start and is
  // tried again at the next send, which then goes out.
  device->fail = true;
  // Connecting again discards the earlier result. The lookup is counted as the second one even
  // though it fails.
  EXPECT_EQ(device->Connect(), -1);
  EXPECT_EQ(device->lookups, 2);
  device->fail = false;
  // The send repeats the lookup by itself, with no call to Connect in between, and goes out in the
  // same call.
  EXPECT_TRUE(SendText(*device, "again"));
  EXPECT_EQ(device->lookups, 3);
  ASSERT_TRUE(station.WaitReadable(1000));
  EXPECT_EQ(station.ReceiveFrom(buffer, sizeof buffer, nullptr), 5);
  EXPECT_EQ(std::string(buffer, 5), "again");
  EXPECT_TRUE(SendText(*device, "more"));
  // Once the retry has succeeded its result is kept, so the next send does not look up again.
  EXPECT_EQ(device->lookups, 3);
}

TEST(DevHalTcpipLookup, TcpClientLooksTheNameUpAgainWhenItReconnectsAfterThePeerClosed) {
  CSocket listener;
  ASSERT_TRUE(listener.CreateTcp() && listener.Bind(Loopback(0)) && listener.Listen(5));
  SocketAddress at;
  listener.GetLocalAddress(at);
  auto device = CountedDevice(1, 0, 0, at.port);
  ASSERT_EQ(device->Connect(), 0);
  CSocket peer;
  WaitUntil([&] { return listener.Accept(peer); });
  ASSERT_TRUE(peer.IsOpen());
  // Several rounds, so that a lookup per send or per read would raise the count above one.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SendText(*device, "PING"));
    ASSERT_EQ(ReceiveAll(peer, 4), "PING");
    ASSERT_EQ(peer.Send("PONG", 4, 1000), 4);
    EXPECT_EQ(ReadAll(*device, 4), "PONG");
  }
  EXPECT_EQ(device->lookups, 1);

  peer.Close();  // the device's next read sees the close and connects again
  CSocket next;
  WaitUntil([&] {
    CByteArray none;
    // The read is what notices the close and reconnects, so it has to run in the same loop that
    // waits for the new connection.
    device->ReadBuffered(&none, nullptr);
    return listener.Accept(next);
  });
  ASSERT_TRUE(next.IsOpen());
  // Exactly one more: a new connection means one new lookup, however many passes the loop took.
  EXPECT_EQ(device->lookups, 2);
  ASSERT_TRUE(SendText(*device, "BACK"));
  EXPECT_EQ(ReceiveAll(next, 4), "BACK");
}

TEST(DevHalTcpipLookup, ServerLooksTheAllowedPeerUpOnceAcrossItsAcceptPasses) {
  const int port = FreePort();
  auto device = CountedDevice(1, 1, port, 0);
  ASSERT_EQ(device->Connect(), 0);
  // Polls with no client waiting must not cost a lookup.
  for (int i = 0; i < 20; ++i) device->PollAccept();
  CSocket client;
  ASSERT_TRUE(ConnectFrom(client, kLoopbackIPv4, port));
  ASSERT_TRUE(WaitAccepted(*device));
  ASSERT_EQ(client.Send("hi", 2, 1000), 2);
  EXPECT_EQ(ReadAll(*device, 2), "hi");
  EXPECT_TRUE(SendText(*device, "ok"));
  EXPECT_EQ(ReceiveAll(client, 2), "ok");
  // One lookup covers the start, the idle polls, the check of the client and the traffic.
  EXPECT_EQ(device->lookups, 1);
  EXPECT_EQ(device->GetRefusedCount(), 0);
}
