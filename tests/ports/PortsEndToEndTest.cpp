// End to end on a started collection thread: a driver-library device under
// a serial port device polls a simulated field device on the master end of
// a pseudo-terminal into a data object, and a data-object change reaches the
// wire byte for byte; garbled and missing replies are counted while the
// device keeps polling.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/DevDll.h"
#include "devices/DevRegistry.h"
#include "devices/DevTestStreams.h"
#include "os/Clock.h"
#include "os/DynamicLibrary.h"
#include "os/Path.h"
#include "ports/DevHalComm.h"
#include "ports/DevHalTcpip.h"
#include "ports/PortDevices.h"
#include "ports/PtyPeer.h"
#include "rtdb/CenterData.h"
#include "script/ThreadCollect.h"
#include "support/CollectionThreadTest.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ScopedTempDir.h"
#include "support/ThreadSignalHost.h"

using porttest::PeerStep;
using porttest::PtyPeer;

namespace {

class PortsEndToEnd : public CollectionThreadTest {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.File("Drivers"));
    std::filesystem::copy_file(std::string(VEXO_PORT_DRIVER_DIR) + "/linedriver.so", m_dir.File("Drivers/LINEDRIVER.DRV"));
    SetProgramDirectoryForTests(ToSystemPath(m_dir.String()));
    ASSERT_TRUE(m_driver.Load(ToSystemPath(m_dir.File("Drivers/LINEDRIVER.DRV").string())));
    reinterpret_cast<void (*)()>(m_driver.Symbol("LineDriverReset"))();
    m_errors = reinterpret_cast<std::int32_t (*)()>(m_driver.Symbol("LineDriverErrors"));
    ASSERT_NE(m_errors, nullptr);
    m_setReplyWait = reinterpret_cast<void (*)(std::int32_t)>(m_driver.Symbol("LineDriverSetReplyWait"));
    ASSERT_NE(m_setReplyWait, nullptr);

    ASSERT_NO_FATAL_FAILURE(CollectionThreadTest::SetUp());
    EXPECT_TRUE(RegisterDriverDevices(factory));
  }
  void TearDown() override {
    CollectionThreadTest::TearDown();
    m_driver.Free();
    SetProgramDirectoryForTests(CString());
  }

  // The driver device: channel 0 an input float, channel 1 an output float.
  CTestBytes DriverChild() const {
    TestDriverDevice spec;
    spec.base.name = "Meter";
    spec.base.channelNames = {"level", "setpoint"};
    spec.base.channelDataIds = {level, setpoint};
    spec.base.channelKinds = {2, -2};
    spec.channelMultiples = {1, 1};
    spec.channelEndMarks = {0, 0, 1};
    spec.driverName = "LINEDRIVER.DRV";
    return spec.Bytes();
  }
  // Loads the port device with the driver child and starts its thread.
  void Start(CTestBytes portBytes, std::int32_t type = 28) {
    ASSERT_NO_FATAL_FAILURE(LoadRoot(portBytes, type));
    ASSERT_NO_FATAL_FAILURE(StartThread());
    // The thread has set the tree up (the driver loaded) once it handled
    // what was posted before.
    ASSERT_TRUE(DrainRequests(*thread));
    auto* child = static_cast<CDevDll*>(root->GetChild(0));
    ASSERT_TRUE(child->HasModule());
  }
  void Collect() { ASSERT_TRUE(PostCollect()); }
  // One collection, handled before this returns.
  bool CollectHandled() { return PostCollect() && DrainRequests(*thread); }
  bool WaitLevel(float want) {
    return WaitUntil([&] { return Level() == want; });
  }
  bool WaitErrors(int want) {
    return WaitUntil([&] { return m_errors() >= want; });
  }
  // The next pass asks a field device that does not answer: the driver
  // gives up after a short wait, and then waits long again.
  bool CollectUnanswered() {
    m_setReplyWait(200);
    const bool handled = CollectHandled();
    m_setReplyWait(3000);
    return handled;
  }

  std::int32_t (*m_errors)() = nullptr;
  void (*m_setReplyWait)(std::int32_t) = nullptr;

private:
  ScopedTempDir m_dir{"vexo-ports-"};
  CDynamicLibrary m_driver;
};

// A field device on loopback sockets: it answers every "R\r" with its reply
// on the connection it serves (the newest one accepted, or the one it
// opened) or to the datagram's source, and records what it received.
class SocketField {
public:
  ~SocketField() { Stop(); }
  void ServeListener(CSocket listener) { Run(std::move(listener), CSocket(), false); }
  void ServeConnection(CSocket connection) { Run(CSocket(), std::move(connection), false); }
  void ServeDatagrams(CSocket udp) { Run(CSocket(), std::move(udp), true); }
  void SetReply(const std::string& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply;
  }
  std::string Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  bool Closed() const { return m_closed.load(); }
  void Stop() {
    m_run = false;
    if (m_thread.joinable()) m_thread.join();
  }

private:
  void Run(CSocket listener, CSocket socket, bool datagrams) {
    m_listener = std::move(listener);
    m_socket = std::move(socket);
    m_datagrams = datagrams;
    m_run = true;
    m_thread = std::thread([this] { Loop(); });
  }
  void Loop() {
    char buffer[512];
    SocketAddress from;
    while (m_run) {
      CSocket incoming;
      if (m_listener.IsOpen() && m_listener.Accept(incoming)) m_socket = std::move(incoming);
      if (!m_socket.IsOpen() || !m_socket.WaitReadable(5)) {
        if (!m_socket.IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const int n = m_datagrams ? m_socket.ReceiveFrom(buffer, sizeof buffer, &from)
                                : m_socket.Receive(buffer, sizeof buffer);
      if (n == CSocket::kWouldBlock) continue;
      if (n <= 0) {
        m_closed = true;
        m_socket.Close();
        continue;
      }
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buffer, static_cast<size_t>(n));
        m_pending.append(buffer, static_cast<size_t>(n));
        for (size_t at; (at = m_pending.find("R\r")) != std::string::npos;) {
          m_pending.erase(0, at + 2);
          reply += m_reply;
        }
      }
      if (reply.empty()) continue;
      if (m_datagrams) {
        m_socket.SendTo(reply.data(), static_cast<int>(reply.size()), from);
      } else {
        m_socket.Send(reply.data(), static_cast<int>(reply.size()), 1000);
      }
    }
  }

  CSocket m_listener;
  CSocket m_socket;
  bool m_datagrams = false;
  std::atomic<bool> m_run{false};
  std::atomic<bool> m_closed{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::string m_reply = "12.5\r";
  std::string m_received;
  std::string m_pending;
};

SocketAddress Loopback(int port, std::uint32_t ip = kLoopbackIPv4) {
  SocketAddress a;
  a.ip = ip;
  a.port = static_cast<std::uint16_t>(port);
  return a;
}

int BoundPort(const CSocket& socket) {
  SocketAddress a;
  socket.GetLocalAddress(a);
  return a.port;
}

int FreePort() {
  CSocket probe;
  probe.CreateTcp();
  probe.Bind(Loopback(0));
  return BoundPort(probe);
}

}  // namespace

TEST_F(PortsEndToEnd, ADriverUnderASerialPortPollsTheFieldDeviceAndWritesToIt) {
  PtyPeer peer("COM5");
  ASSERT_TRUE(peer.IsOk());
  peer.Start();
  TestDeviceBase base;
  base.name = "Line";
  base.children = {{30, DriverChild()}};
  CTestBytes bytes = base.Bytes();
  bytes.I32(0).I32(0);  // no child names or phone numbers
  for (std::int32_t v : {512, 0, 5, 0, 8, 1, 0, 0, 1, 0, 0, 0, 0, 3, 60, 0}) bytes.I32(v);  // 19200 baud
  bytes.Str("").I32(-1);
  Start(bytes);
  EXPECT_EQ(peer.LineBaud(), 19200u);

  peer.Script({{"R\r", "12.5\r", 0, nullptr}});
  Collect();
  EXPECT_TRUE(WaitLevel(12.5f));

  // A garbled reply and a missing one are counted; the next pass works.
  peer.Script({{"R\r", "zz\r", 0, nullptr}});
  Collect();
  EXPECT_TRUE(WaitErrors(1));
  ASSERT_TRUE(CollectUnanswered());
  EXPECT_TRUE(WaitErrors(2));
  peer.Script({{"R\r", "7\r", 0, nullptr}});
  Collect();
  EXPECT_TRUE(WaitLevel(7.0f));
  EXPECT_EQ(m_errors(), 2);

  const size_t before = peer.Received().size();
  centre.SetFloatValue(setpoint, 42.0f);
  const std::string want = "W42.000000\r";
  EXPECT_TRUE(WaitUntil([&] { return peer.Received().substr(before).find(want) != std::string::npos; }));
  EXPECT_EQ(peer.Received().substr(before), want);
}

namespace {

CTestBytes TcpipPort(const CTestBytes& child, const char* local, int localPort, const char* remote, int remotePort,
                     int tcp, int server) {
  TestDeviceBase base;
  base.name = "Net";
  base.children = {{30, child}};
  CTestBytes bytes = base.Bytes();
  bytes.Str(local).Str(remote).I32(localPort).I32(remotePort).I32(tcp).I32(server);
  return bytes;
}

}  // namespace

TEST_F(PortsEndToEnd, OverATcpClientConnection) {
  CSocket listener;
  ASSERT_TRUE(listener.CreateTcp() && listener.Bind(Loopback(0)) && listener.Listen(5));
  const int port = BoundPort(listener);
  SocketField field;
  field.ServeListener(std::move(listener));
  Start(TcpipPort(DriverChild(), "", 0, "127.0.0.1", port, 1, 0), 29);
  Collect();
  EXPECT_TRUE(WaitLevel(12.5f));
  const std::string want = "W42.000000\r";
  centre.SetFloatValue(setpoint, 42.0f);
  EXPECT_TRUE(WaitUntil([&] { return field.Received().find(want) != std::string::npos; }));
}

TEST_F(PortsEndToEnd, OverATcpServerASecondClientReplacesTheFirst) {
  const int port = FreePort();
  Start(TcpipPort(DriverChild(), "127.0.0.1", port, "", 0, 1, 1), 29);
  CSocket first;
  ASSERT_TRUE(first.CreateTcp() && first.Connect(Loopback(port), 1000));
  SocketField one;
  one.ServeConnection(std::move(first));
  Collect();
  EXPECT_TRUE(WaitLevel(12.5f));
  CSocket second;
  ASSERT_TRUE(second.CreateTcp() && second.Connect(Loopback(port), 1000));
  SocketField two;
  two.SetReply("8\r");
  two.ServeConnection(std::move(second));
  // Collected until the level comes from the second client.
  EXPECT_TRUE(WaitUntil([&] { return CollectHandled() && Level() == 8.0f; }));
  EXPECT_EQ(Level(), 8.0f);
  EXPECT_TRUE(WaitUntil([&] { return one.Closed(); }));
}

TEST_F(PortsEndToEnd, OverATcpServerARefusedPeerIsNotServed) {
  const int port = FreePort();
  Start(TcpipPort(DriverChild(), "127.0.0.1", port, "127.0.0.2", 0, 1, 1), 29);
  CSocket stranger;
  ASSERT_TRUE(stranger.CreateTcp() && stranger.Connect(Loopback(port), 1000));
  SocketField field;
  field.ServeConnection(std::move(stranger));
  auto& device = static_cast<CDevHalTcpip&>(*root);
  EXPECT_TRUE(WaitUntil([&] { return CollectHandled() && device.GetRefusedCount() != 0; }));
  EXPECT_EQ(device.GetRefusedCount(), 1);
  EXPECT_TRUE(WaitErrors(1));  // the driver had no connection to poll
  EXPECT_EQ(field.Received(), "");
  EXPECT_EQ(Level(), 0.0f);
}

TEST_F(PortsEndToEnd, OverUdp) {
  CSocket udp;
  ASSERT_TRUE(udp.CreateUdp() && udp.Bind(Loopback(0)));
  const int port = BoundPort(udp);
  SocketField field;
  field.ServeDatagrams(std::move(udp));
  Start(TcpipPort(DriverChild(), "127.0.0.1", 0, "127.0.0.1", port, 0, 0), 29);
  Collect();
  EXPECT_TRUE(WaitLevel(12.5f));
  centre.SetFloatValue(setpoint, 3.0f);
  EXPECT_TRUE(WaitUntil([&] { return field.Received().find("W3.000000\r") != std::string::npos; }));
}
