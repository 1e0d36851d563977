#include "ports/DevCommTcpip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Socket.h"
#include "ports/LinkCommands.h"
#include "ports/LinkDeviceTestKit.h"
#include "ports/LinkEnvironment.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"
#include "support/ThreadSignalHost.h"

namespace {

// Ports 101 to 199 are privileged: the tests move them by an offset of
// their own, different per process so that parallel runs do not meet.
class CTestEnvironment : public ILinkEnvironment {
public:
  std::int32_t GetUdpPortOffset() const override { return 20000 + static_cast<std::int32_t>(::getpid() % 20000); }
};

// A UDP link whose waits pump the other links of the test, with a fixed
// host lookup.
class CTestUdpLink : public CPumpingLink<CDevCommTcpip> {
public:
  std::string hostName = "Station-X";
  std::vector<std::uint32_t> hostIps;

protected:
  std::string LocalHostName() override { return hostName; }
  bool HostAddresses(const std::string& host, std::vector<std::uint32_t>& ips) override {
    if (host != "station-x") return false;
    ips = hostIps;
    return !ips.empty();
  }
};

std::unique_ptr<CTestUdpLink> LoadUdpLink(const std::string& name, const std::vector<std::string>& children,
                                          const char* remote, const char* local, const char* port) {
  return LoadLinkDevice<CTestUdpLink>(name, children, {remote, local, port});
}

std::unique_ptr<CString> Command(const char* text) { return std::make_unique<CString>(text); }

// Reads the link until a datagram sent to it has been taken: its bytes read,
// or it was dropped and counted. Loopback delivery is quick but not
// immediate on a busy machine, so it is waited for, not slept for.
CByteArray ReadTaken(CDevCommTcpip& link) {
  const auto dropped = link.GetForeignDatagrams();
  CByteArray bytes;
  EXPECT_TRUE(WaitUntil([&] {
    EXPECT_TRUE(link.ReadBytes(bytes));
    return bytes.GetSize() > 0 || link.GetForeignDatagrams() > dropped;
  }));
  return bytes;
}

class DevCommTcpipTest : public ::testing::Test {
protected:
  FakeClock clock{3000000, 0, 1000};
  ScopedClockForTests scoped{clock};
  CTestEnvironment environment;
  CCenterData centre;
  std::int32_t flowId = -1, intId = -1;

  void SetUp() override {
    SetLinkEnvironment(&environment);
    DataCentreBuilder builder;
    flowId = builder.AddFloat("flow", 0.0f);
    intId = builder.AddInteger("count", 0);
    builder.Build(centre);
    SetCenterData(&centre);
  }
  void TearDown() override {
    SetCenterData(nullptr);
    SetLinkEnvironment(nullptr);
  }
  std::int32_t Offset() const { return environment.GetUdpPortOffset(); }
};

TEST_F(DevCommTcpipTest, DefaultTableAndPortNumbers) {
  CDevCommTcpip link;
  ASSERT_EQ(3, link.GetPropertyNames().GetSize());
  EXPECT_EQ(GbkFromUtf8("远程工作站点"), link.GetPropertyNames()[0]);
  EXPECT_EQ(GbkFromUtf8("本机地址"), link.GetPropertyNames()[1]);
  EXPECT_EQ(GbkFromUtf8("网络端口号"), link.GetPropertyNames()[2]);
  EXPECT_EQ(GbkFromUtf8("188 - 地址1"), link.GetPropertyValues()[2]);
  EXPECT_EQ(188, link.GetPropertyNumber(2));
  const CString& options = link.GetPropertyOptions()[2];
  const int last = options.ReverseFind(CDevCommBase::kOptionSeparator);
  EXPECT_EQ(GbkFromUtf8("129 - 地址60"), options.Mid(last + 1));
  EXPECT_EQ(33, link.GetDevType());
}

TEST_F(DevCommTcpipTest, PortOutsideTheRangeLeavesNoSocket) {
  auto link = LoadUdpLink("L", {}, "127.0.0.2", "127.0.0.1", "250 - x");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  EXPECT_FALSE(link->HasSocket());
  CByteArray bytes;
  EXPECT_FALSE(link->ReadBytes(bytes));
  // 100 and 200 create a socket but carry nothing.
  auto edge = LoadUdpLink("E", {}, "127.0.0.2", "127.0.0.1", "200");
  ASSERT_EQ(0, edge->AttachThread(nullptr));
  EXPECT_TRUE(edge->HasSocket());
  EXPECT_FALSE(edge->ReadBytes(bytes));
  // A second attach while the socket exists refuses the thread.
  EXPECT_EQ(-1, edge->AttachThread(nullptr));
  edge->StopRun();
  EXPECT_FALSE(edge->HasSocket());
}

// A second runtime of the project holds the link's port: the link has no
// socket, and its name, the port and the reason are said once.
TEST_F(DevCommTcpipTest, APortAnotherProgramHoldsIsNamedOnce) {
  CSocket holder;
  SocketAddress at;
  ASSERT_TRUE(ParseIPv4("127.0.0.1", at.ip));
  at.port = static_cast<std::uint16_t>(152 + Offset());
  ASSERT_TRUE(holder.CreateUdp() && holder.Bind(at));
  auto link = LoadUdpLink("L", {}, "127.0.0.2", "127.0.0.1", "152");
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, link->AttachThread(nullptr));
  EXPECT_FALSE(link->HasSocket());
  link->WriteChannel(Command("SetLocalPort 152"));
  EXPECT_FALSE(link->HasSocket());
  link->StopRun();
  ASSERT_EQ(0, link->AttachThread(nullptr));
  EXPECT_FALSE(link->HasSocket());
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string port = "UDP port 152 + UdpPortOffset " + std::to_string(Offset()) + " on 127.0.0.1";
  EXPECT_EQ(said, "vexo_runtime: the device \"L\" exchanges nothing: its " + port +
                      " cannot be bound (Address already in use)\n");
  EXPECT_EQ(Utf8FromGbk(link->GetFailureNotice()), "设备“L”不交换数据：UDP端口152（加UdpPortOffset " +
                                                       std::to_string(Offset()) +
                                                       "），地址127.0.0.1无法绑定（Address already in use）");
  link->StopRun();
}

TEST_F(DevCommTcpipTest, OwnAddressIsTheLastAddressOfTheHostName) {
  CTestUdpLink link;
  link.hostIps = {0x0A000001u, 0xC0A80105u};
  CString own;
  link.GetOwnAddress(own);
  EXPECT_EQ(CString("192.168.1.5"), own);
  EXPECT_EQ(CString("192.168.1.5"), link.GetPropertyValue(1));
  CTestUdpLink unknown;
  unknown.hostName = "Other-Host";
  unknown.GetOwnAddress(own);
  EXPECT_EQ(CString("other-host"), own);
}

TEST_F(DevCommTcpipTest, CommandsMoveTheSocketAndPublishCounts) {
  auto link = LoadUdpLink("L", {}, "127.0.0.2", "127.0.0.1", "150");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  ASSERT_TRUE(link->HasSocket());
  EXPECT_EQ(150 + Offset(), link->GetBoundPort());
  link->WriteChannel(Command("SetLocalPort 151"));
  EXPECT_EQ(151 + Offset(), link->GetBoundPort());
  link->WriteChannel(Command("SetLocalPort 300"));
  EXPECT_FALSE(link->HasSocket());
  EXPECT_EQ(300, link->GetPort());
  link->WriteChannel(Command("SetLocalPort 150"));
  EXPECT_FALSE(link->HasSocket());  // no socket before the command: none until the next run
  link->StopRun();
  ASSERT_EQ(0, link->AttachThread(nullptr));
  ASSERT_TRUE(link->HasSocket());

  link->WriteChannel(Command("netflowout flow"));
  EXPECT_EQ(flowId, link->GetNetFlowOutId());
  link->WriteBytes(CTestBytes().Fill('x', 600).Array(), "127.0.0.2");
  float value = 0.0f;
  ASSERT_EQ(0u, centre.GetFloatValue(flowId, value));
  EXPECT_EQ(600.0f, value);
  link->WriteChannel(Command("NetFlowOut count"));
  EXPECT_EQ(-2, link->GetNetFlowOutId());
  link->WriteChannel(Command("NetFlowIn nothing"));
  EXPECT_EQ(-1, link->GetNetFlowInId());

  link->WriteChannel(Command("SetRemoteIp "));
  EXPECT_EQ(CString("127.0.0.2"), link->GetPropertyValue(0));
  link->WriteChannel(Command("SetRemoteIp  127.0.0.9 "));
  EXPECT_EQ(CString("127.0.0.9"), link->GetPropertyValue(0));
  EXPECT_EQ(CString("127.0.0.9"), link->GetDispatchObject().GetReplyAddress());
  link->WriteChannel(Command("SetLocalIp 127.0.0.3"));
  EXPECT_EQ(CString("127.0.0.3"), link->GetPropertyValue(1));
  EXPECT_TRUE(link->HasSocket());
  link->StopRun();
}

TEST_F(DevCommTcpipTest, CountsRestartBeyondTheWrapLimit) {
  std::int32_t count = linkcmd::kCountWrap - 100;
  linkcmd::CountAndPublish(count, 100, -1);
  EXPECT_EQ(linkcmd::kCountWrap, count);
  count = linkcmd::kCountWrap - 100;
  linkcmd::CountAndPublish(count, 200, flowId);
  EXPECT_EQ(0, count);
  float value = 1.0f;
  centre.GetFloatValue(flowId, value);
  EXPECT_EQ(0.0f, value);
}

TEST_F(DevCommTcpipTest, TwoStationsOnOneHostExchangeAndStrangersAreDropped) {
  CLinkPeers peers;
  auto a = LoadUdpLink("A", {"p1"}, "127.0.0.2", "127.0.0.1", "150");
  auto b = LoadUdpLink("B", {"p2"}, "127.0.0.1", "127.0.0.2", "150");
  peers.links = {a.get(), b.get()};
  a->peers = b->peers = &peers;
  ASSERT_EQ(0, a->AttachThread(nullptr));
  ASSERT_EQ(0, b->AttachThread(nullptr));
  ASSERT_TRUE(a->HasSocket());
  ASSERT_TRUE(b->HasSocket());
  auto* p1 = dynamic_cast<CTestProtocolChild*>(a->GetChild(0));
  auto* p2 = dynamic_cast<CTestProtocolChild*>(b->GetChild(0));
  p1->peer = "p2";
  p2->peer = "p1";
  p2->answer = true;
  b->WriteChannel(Command("NetFlowIn flow"));
  a->Collect(0);
  b->Collect(0);
  ASSERT_EQ(0, p1->Say(std::string(3000, 'q')));
  b->Collect(0);
  ASSERT_EQ(1u, p2->received.size());
  EXPECT_EQ(std::string(3000, 'q'), p2->received[0]);
  a->Collect(0);
  ASSERT_EQ(1u, p1->received.size());
  EXPECT_EQ("re:" + std::string(3000, 'q'), p1->received[0]);
  float in = 0.0f;
  centre.GetFloatValue(flowId, in);
  EXPECT_EQ(static_cast<float>(b->GetBytesReceived()), in);
  EXPECT_GT(in, 3000.0f);

  // A third address sends B a valid frame for it: dropped and counted.
  CSocket stranger;
  ASSERT_TRUE(stranger.CreateUdp());
  SocketAddress from;
  ParseIPv4("127.0.0.3", from.ip);
  ASSERT_TRUE(stranger.Bind(from));
  CByteArray frame;
  const std::string body("127.0.0.1\0" "127.0.0.2\0" "p1\0" "p2\0" "\x01\0\0\0" "forged", 36);
  CCommFrame1(reinterpret_cast<const BYTE*>(body.data()), static_cast<int>(body.size()), 4242, 1, 0, "127.0.0.1",
              "127.0.0.2")
      .AppendTo(frame);
  SocketAddress to;
  ParseIPv4("127.0.0.2", to.ip);
  to.port = static_cast<std::uint16_t>(150 + Offset());
  ASSERT_EQ(frame.GetSize(), stranger.SendTo(frame.GetData(), frame.GetSize(), to));
  b->Collect(0);
  EXPECT_EQ(1u, b->GetForeignDatagrams());
  EXPECT_EQ(1u, p2->received.size());
  a->StopRun();
  b->StopRun();
}

TEST_F(DevCommTcpipTest, DropsFromStrangersAreReportedAtPowersOfTwoAndCountedPerRun) {
  auto a = LoadUdpLink("A", {"p1"}, "127.0.0.2", "127.0.0.1", "151");
  ASSERT_EQ(0, a->AttachThread(nullptr));
  ASSERT_TRUE(a->HasSocket());
  auto sender = [](const char* address) {
    auto socket = std::make_unique<CSocket>();
    SocketAddress from;
    ParseIPv4(address, from.ip);
    if (!socket->CreateUdp() || !socket->Bind(from)) return std::unique_ptr<CSocket>();
    return socket;
  };
  auto stranger = sender("127.0.0.3");
  auto remote = sender("127.0.0.2");
  ASSERT_NE(nullptr, stranger);
  ASSERT_NE(nullptr, remote);
  SocketAddress to;
  ParseIPv4("127.0.0.1", to.ip);
  to.port = static_cast<std::uint16_t>(151 + Offset());
  const BYTE junk[5] = {1, 2, 3, 4, 5};
  // One datagram from the socket, then a read of A; what A said meanwhile.
  auto sendAndRead = [&](CSocket& from) {
    EXPECT_EQ(5, from.SendTo(junk, 5, to));
    testing::internal::CaptureStderr();
    ReadTaken(*a);
    return testing::internal::GetCapturedStderr();
  };
  const std::string line = "vexo_runtime: link A dropped ";
  const std::string tail = " datagram(s) from other stations than 127.0.0.2, the last from 127.0.0.3\n";
  EXPECT_EQ(line + "1" + tail, sendAndRead(*stranger));
  EXPECT_EQ(line + "2" + tail, sendAndRead(*stranger));
  EXPECT_EQ("", sendAndRead(*stranger));
  EXPECT_EQ("", sendAndRead(*remote));  // the remote station is taken, not counted
  EXPECT_EQ(3u, a->GetForeignDatagrams());
  EXPECT_EQ(5, a->GetBytesReceived());
  EXPECT_EQ(line + "4" + tail, sendAndRead(*stranger));
  // A new run counts and reports afresh.
  a->StopRun();
  ASSERT_EQ(0, a->AttachThread(nullptr));
  EXPECT_EQ(0u, a->GetForeignDatagrams());
  EXPECT_EQ(line + "1" + tail, sendAndRead(*stranger));
  a->StopRun();
}

// A UDP link whose station lookups are counted and can be made to fail: the
// name "station.test" stands for 127.0.0.2.
class CCountedLookupLink : public CTestUdpLink {
public:
  int lookups = 0;
  bool fail = false;

protected:
  bool ResolveStation(const std::string& station, std::uint32_t& ip) override {
    ++lookups;
    if (fail || station != "station.test") return false;
    return ParseIPv4("127.0.0.2", ip);
  }
};

TEST_F(DevCommTcpipTest, StationsAreLookedUpOncePerSocketAndAgainAfterAFailedLookup) {
  auto link = LoadLinkDevice<CCountedLookupLink>("L", {}, {"station.test", "127.0.0.1", "152"});
  CSocket station;
  SocketAddress at;
  ParseIPv4("127.0.0.2", at.ip);
  at.port = static_cast<std::uint16_t>(152 + Offset());
  ASSERT_TRUE(station.CreateUdp() && station.Bind(at));
  SocketAddress to;
  ParseIPv4("127.0.0.1", to.ip);
  to.port = at.port;
  const CByteArray ask = CTestBytes().Fill('a', 4).Array();
  BYTE buffer[16];
  // What the station got from the link within a short wait: its length, or
  // -1 when nothing came.
  auto received = [&] {
    if (!station.WaitReadable(200)) return -1;
    return station.ReceiveFrom(buffer, sizeof buffer, nullptr);
  };
  // The station answers; what the link reads of it.
  auto answerAndRead = [&] {
    EXPECT_EQ(3, station.SendTo("yes", 3, to));
    return ReadTaken(*link).GetSize();
  };

  ASSERT_EQ(0, link->AttachThread(nullptr));
  for (int i = 0; i < 5; ++i) {
    link->WriteBytes(ask, "station.test");
    EXPECT_EQ(4, received());
  }
  EXPECT_EQ(1, link->lookups);  // not per send
  EXPECT_EQ(3, answerAndRead());
  EXPECT_EQ(3, answerAndRead());
  EXPECT_EQ(2, link->lookups);  // the remote station's filter, once
  EXPECT_EQ(0u, link->GetForeignDatagrams());

  // A new socket looks up again; a failed lookup sends nothing, drops no
  // datagram and is tried again at the next use.
  link->StopRun();
  link->fail = true;
  ASSERT_EQ(0, link->AttachThread(nullptr));
  link->WriteBytes(ask, "station.test");
  EXPECT_EQ(-1, received());
  EXPECT_EQ(3, answerAndRead());
  EXPECT_EQ(4, link->lookups);
  link->fail = false;
  link->WriteBytes(ask, "station.test");
  EXPECT_EQ(4, received());
  EXPECT_EQ(5, link->lookups);
  link->WriteBytes(ask, "station.test");
  EXPECT_EQ(4, received());
  EXPECT_EQ(3, answerAndRead());
  EXPECT_EQ(3, answerAndRead());
  EXPECT_EQ(6, link->lookups);
  // The filter is back: a stranger's datagram is dropped.
  CSocket stranger;
  SocketAddress from;
  ParseIPv4("127.0.0.3", from.ip);
  ASSERT_TRUE(stranger.CreateUdp() && stranger.Bind(from));
  EXPECT_EQ(3, stranger.SendTo("bad", 3, to));
  testing::internal::CaptureStderr();
  const CByteArray bytes = ReadTaken(*link);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, bytes.GetSize());
  EXPECT_EQ(1u, link->GetForeignDatagrams());
  link->StopRun();
}

}  // namespace
