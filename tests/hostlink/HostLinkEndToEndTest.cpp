// The configuration PC's side (the test client) against the runtime's host
// link on a polling thread of its own, through each of the three channels:
// a project download, a run start and a run stop; and the TCP server's
// rules for its peers. Loopback and local channels only.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/HostLink.h"
#include "hostlink/HostLinkClient.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkMsgChannel.h"
#include "hostlink/LinkSocketChannel.h"
#include "os/SerialPort.h"
#include "os/Socket.h"

using namespace hostlink_test;

namespace {

CByteArray Bytes_(const std::string& s) { return ToArray(Text(s)); }

CByteArray Big(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
  return ToArray(b);
}

// A small project as the builders leave it: the control document, a
// window (large enough to travel packed), the data centre.
std::vector<std::pair<CString, CByteArray>> TestProject() {
  return {{"VEXO_CTRLDOC", Bytes_("control document v1")},
          {"VEXO_WND_1", Big(6000)},
          {"VEXO_DATACENTRE", Bytes_("data objects")}};
}

class HostLinkEndToEnd : public ::testing::Test, protected LinkTestBed {
protected:
  void SetUp() override { SetDownloadPending(false); }
  void TearDown() override {
    polling.reset();
    manager.reset();
    SetDownloadPending(false);
  }

  // Builds the runtime's link from the settings and lets it listen.
  void StartRuntime() {
    manager = std::make_unique<CLinkManager>(&host, settings);
    CreateHostLinkChannel(*manager);
    manager->PollActive(manager->GetActiveChannel());  // the first poll opens the server
    polling = std::make_unique<PollingThread>(*manager);
  }
  std::uint16_t TcpPort() const {
    return static_cast<CLinkSocketChannel*>(manager->GetActiveChannel())->GetListenPort();
  }

  // Download, start, read back, stop: the whole exchange of one session.
  void RunSession(CHostLinkClient& client) {
    ASSERT_TRUE(client.DownloadProject(TestProject()));
    EXPECT_EQ(client.GetAckDirectory(), GetAppDirectory());
    ASSERT_TRUE(client.StartRun());
    ASSERT_TRUE(WaitUntil([&] { return host.runState.load() != kRunStateIdle; }));
    CByteArray window;
    bool packed = false;
    ASSERT_TRUE(client.GetFile("VEXO_WND_1", window, &packed));
    EXPECT_TRUE(packed);
    EXPECT_EQ(window, Big(6000));
    CString version;
    ASSERT_TRUE(client.GetVersion(version));
    EXPECT_EQ(version.GetLength(), 28);
    bool idleReply = false;
    ASSERT_TRUE(client.StopRun(&idleReply));
    EXPECT_TRUE(idleReply);
    EXPECT_EQ(host.runState.load(), kRunStateIdle);
    EXPECT_EQ(client.GetBadFrameCount(), 0);
    polling->Stop();
    EXPECT_EQ(host.startedWith, Text("control document v1"));
    EXPECT_EQ(container.Read("filedownloadok"), Bytes({0x4F}));
    EXPECT_EQ(container.Read("VEXO_WND_1"), Big(6000).vec());
  }

  CHostLinkSettings settings;
  std::unique_ptr<CLinkManager> manager;
  std::unique_ptr<PollingThread> polling;
};

}  // namespace

TEST_F(HostLinkEndToEnd, OverTcpOnLoopback) {
  settings.linkKind = CHostLinkSettings::kSocket;
  settings.socketPort = 0;  // a free port of the system's choice
  StartRuntime();
  SocketAddress listening;
  ASSERT_TRUE(static_cast<CLinkSocketChannel*>(manager->GetActiveChannel())->GetListenAddress(listening));
  EXPECT_EQ(listening.ip, kLoopbackIPv4);  // bound to the settings' address, not to every address
  auto client = CHostLinkClient::ConnectTcp("127.0.0.1", TcpPort());
  ASSERT_NE(client, nullptr);
  RunSession(*client);
}

TEST_F(HostLinkEndToEnd, OverASerialLine) {
  CPseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  SetSerialPortMap({{"COM9", pty.GetSlavePath()}});
  settings.linkKind = CHostLinkSettings::kSerial;
  settings.serialPort = 9;
  settings.baudRate = 115200;
  StartRuntime();
  auto client = CHostLinkClient::AttachSerial(pty.ReleaseMaster());
  ASSERT_NE(client, nullptr);
  RunSession(*client);
  SetSerialPortMap({});
}

TEST_F(HostLinkEndToEnd, OverTheLocalCopyDataChannel) {
  settings.linkKind = CHostLinkSettings::kCopyData;
  StartRuntime();
  auto* link = static_cast<CLinkMsgChannel*>(manager->GetActiveChannel());
  ASSERT_TRUE(link->IsListening());
  EXPECT_EQ(link->GetSocketFile(), dir.File("VexoLink.sock"));
  auto client = CHostLinkClient::ConnectLocal(GetAppFilePath("VexoLink.sock"));
  ASSERT_NE(client, nullptr);
  RunSession(*client);
}

TEST_F(HostLinkEndToEnd, ASecondTcpClientReplacesTheFirst) {
  settings.socketPort = 0;
  StartRuntime();
  auto first = CHostLinkClient::ConnectTcp("127.0.0.1", TcpPort());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->Transact(0x10002, CByteArray()));
  auto second = CHostLinkClient::ConnectTcp("127.0.0.1", TcpPort());
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->Transact(0x10002, CByteArray()));
  // The first connection was closed by the runtime: its commands go nowhere.
  first->SendCommand(0x10002);
  EXPECT_TRUE(first->ExpectSilence(300));
  CString cpu;
  ASSERT_TRUE(second->GetCpuType(cpu));
  EXPECT_EQ(cpu, "X86");
}

TEST_F(HostLinkEndToEnd, ARefusedPeerIsNotServed) {
  settings.socketPort = 0;
  settings.allowedPeers = {0x7F000002};  // 127.0.0.2 only
  StartRuntime();
  auto refused = CHostLinkClient::ConnectTcp("127.0.0.1", TcpPort());
  ASSERT_NE(refused, nullptr);  // the connection itself completes in the backlog
  refused->SendCommand(0x10004);
  EXPECT_TRUE(refused->ExpectSilence(300));
  EXPECT_EQ(host.startRequests, 0);

  // A peer from the allowed address is served.
  CSocket socket;
  ASSERT_TRUE(socket.CreateTcp());
  ASSERT_TRUE(socket.Bind({0x7F000002, 0}));
  ASSERT_TRUE(socket.Connect({kLoopbackIPv4, TcpPort()}, 2000));
  const CByteArray frame = CHostLinkClient::Frame(0x10002, CByteArray());
  ASSERT_EQ(socket.Send(frame.GetData(), frame.GetSize(), 2000), frame.GetSize());
  const Bytes ack = AckFrame(0x10002);
  Bytes got;
  ASSERT_TRUE(WaitUntil([&] {
    std::uint8_t buf[512];
    if (socket.WaitReadable(10)) {
      const int r = socket.Receive(buf, sizeof buf);
      if (r > 0) got.insert(got.end(), buf, buf + r);
    }
    return got.size() >= ack.size();
  }));
  EXPECT_EQ(got, ack);
}

TEST_F(HostLinkEndToEnd, ACopyDataPeerOfTheSameUserIsServedAndRepliesGoToTheLastSender) {
  settings.linkKind = CHostLinkSettings::kCopyData;
  StartRuntime();
  auto a = CHostLinkClient::ConnectLocal(GetAppFilePath("VexoLink.sock"));
  auto b = CHostLinkClient::ConnectLocal(GetAppFilePath("VexoLink.sock"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(a->Transact(0x10014, CByteArray()));
  ASSERT_TRUE(b->Transact(0x10002, CByteArray()));
  EXPECT_TRUE(a->ExpectSilence(100));
}

TEST_F(HostLinkEndToEnd, AProjectKeptAsFilesIsDownloadedAsItsEntries) {
  dir.WriteText("project/VEXO_CTRLDOC", "from a folder");
  dir.WriteText("project/VEXO_STGY", std::string(3000, 's'));
  const auto entries = CHostLinkClient::ReadProjectFolder(dir.File("project"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "VEXO_CTRLDOC");
  settings.socketPort = 0;
  StartRuntime();
  auto client = CHostLinkClient::ConnectTcp("127.0.0.1", TcpPort());
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->DownloadProject(entries));
  ASSERT_TRUE(client->StartRun());
  ASSERT_TRUE(WaitUntil([&] { return host.runState.load() != kRunStateIdle; }));
  polling->Stop();
  EXPECT_EQ(host.startedWith, Text("from a folder"));
  EXPECT_EQ(container.Read("VEXO_STGY"), Text(std::string(3000, 's')));
}
