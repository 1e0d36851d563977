// Polls per second of a TCP/IP port device against a loopback station: a
// station thread on 127.0.0.1 answers each request of the device with the
// same bytes, and one poll is the device's send of the request and its reads
// until the whole answer is buffered. The remote address is the host name
// "localhost", so that a device resolving it per poll shows. The three forms
// of the device: UDP, TCP client and TCP server (the station connects).
//
// Allocations per poll are counted by the global operator new of this
// program (every thread; the station thread allocates nothing per answer).
//
// The UDP link device (the message exchange between stations) is measured
// on its own: its remote station and send target are the host name
// "localhost", which is the device itself, so that one poll is a send and
// the reads until the datagram is back. (The name lookup's own memory comes
// from malloc and is not counted: a lookup per send shows in the time.)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "CountingAllocator.h"
#include "os/Socket.h"
#include "ports/DevCommTcpip.h"
#include "ports/DevHalTcpip.h"
#include "ports/LinkEnvironment.h"

namespace {

constexpr int kRequestSize = 8;
constexpr int kUdp = 0;
constexpr int kTcpClient = 1;
constexpr int kTcpServer = 2;

SocketAddress Loopback(int port) {
  SocketAddress a;
  a.ip = kLoopbackIPv4;
  a.port = static_cast<std::uint16_t>(port);
  return a;
}

// The station: answers every request it reads with the same bytes until
// stopped. UDP answers to the sender; TCP listens (the device connects) or
// connects to the device's listening port.
class LoopbackStation {
public:
  explicit LoopbackStation(int form) : m_form(form) {
    if (form == kUdp) {
      m_ok = m_socket.CreateUdp() && m_socket.Bind(Loopback(0));
    } else if (form == kTcpClient) {
      m_ok = m_listener.CreateTcp() && m_listener.Bind(Loopback(0)) && m_listener.Listen(1);
    } else {
      m_ok = true;
    }
  }
  ~LoopbackStation() { Stop(); }
  LoopbackStation(const LoopbackStation&) = delete;
  LoopbackStation& operator=(const LoopbackStation&) = delete;

  bool IsOk() const { return m_ok; }
  int Port() const {
    SocketAddress a;
    const CSocket& s = m_form == kUdp ? m_socket : m_listener;
    return s.GetLocalAddress(a) ? a.port : -1;
  }
  // TCP server form: the station connects to the device's port.
  bool ConnectTo(int port) {
    m_ok = m_socket.CreateTcp() && m_socket.Connect(Loopback(port), 1000);
    if (m_ok) m_socket.SetNoDelay(true);
    return m_ok;
  }
  void Start() { m_thread = std::thread([this] { Run(); }); }
  void Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
  }

private:
  void Run() {
    BYTE buffer[512];
    while (!m_stop.load()) {
      if (m_form == kTcpClient && !m_socket.IsOpen()) {
        if (m_listener.WaitReadable(10) && m_listener.Accept(m_socket)) m_socket.SetNoDelay(true);
        continue;
      }
      if (!m_socket.WaitReadable(10)) continue;
      if (m_form == kUdp) {
        SocketAddress from;
        const int n = m_socket.ReceiveFrom(buffer, sizeof buffer, &from);
        if (n > 0) m_socket.SendTo(buffer, n, from);
      } else {
        const int n = m_socket.Receive(buffer, sizeof buffer);
        if (n > 0) m_socket.Send(buffer, n, 1000);
        if (n == CSocket::kClosed || n == CSocket::kError) m_socket.Close();
      }
    }
  }

  int m_form;
  bool m_ok = false;
  CSocket m_listener;
  CSocket m_socket;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Sends the request and reads until its answer is all there; false when the
// answer did not come within a bounded number of reads.
bool Poll(CDevHalTcpip& device, const BYTE* request, BYTE* answer) {
  if (device.SendData(request, kRequestSize) != 0) return false;
  int got = 0;
  for (long spins = 0; spins < 2000000 && got < kRequestSize; ++spins) {
    got += device.TakeBuffered(answer + got, kRequestSize - got);
  }
  return got == kRequestSize;
}

void BM_TcpipPortPoll(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  LoopbackStation station(form);
  CDevHalTcpip device;
  device.m_nTcp = form == kUdp ? 0 : 1;
  device.m_nServer = form == kTcpServer ? 1 : 0;
  device.m_strLocalAddress = "127.0.0.1";
  device.m_nLocalPort = 0;
  device.m_strRemoteAddress = "localhost";
  device.m_nRemotePort = form == kTcpServer ? 0 : station.Port();
  bool ready = station.IsOk() && device.Connect() == 0;
  if (ready && form == kTcpServer) {
    ready = station.ConnectTo(device.GetLocalPortBound());
    // The station is the allowed peer: its port is not known before it connects.
    for (int i = 0; ready && i < 200 && !device.HasAcceptedConnection(); ++i) {
      device.PollAccept();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = ready && device.HasAcceptedConnection();
  }
  if (!ready) {
    state.SkipWithError("loopback set-up failed");
    return;
  }
  station.Start();
  BYTE request[kRequestSize] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
  BYTE answer[kRequestSize] = {};
  // One poll first: the TCP client's connection and the station's accept
  // are done before the measurement.
  if (!Poll(device, request, answer)) {
    station.Stop();
    state.SkipWithError("the station did not answer");
    return;
  }
  const std::uint64_t before = benchalloc::g_allocations.load();
  for (auto _ : state) {
    if (!Poll(device, request, answer)) {
      state.SkipWithError("the station did not answer");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
  const std::uint64_t allocations = benchalloc::g_allocations.load() - before;
  station.Stop();
  device.Disconnect();
  state.counters["polls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs/poll"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
// Wall time: a poll waits for the station thread.
BENCHMARK(BM_TcpipPortPoll)
    ->ArgName("form")
    ->Arg(kUdp)
    ->Arg(kTcpClient)
    ->Arg(kTcpServer)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Ports 101 to 199 are privileged: the link's port is moved by an offset.
class BenchEnvironment : public ILinkEnvironment {
public:
  std::int32_t GetUdpPortOffset() const override { return 31000; }
};

void BM_UdpLinkPoll(benchmark::State& state) {
  BenchEnvironment environment;
  SetLinkEnvironment(&environment);
  CDevCommTcpip link;
  link.SetPropertyValue(0, CString("localhost"));
  link.SetPropertyValue(1, CString("127.0.0.1"));
  link.SetPropertyValue(2, CString("150"));
  const CString target("localhost");
  CByteArray request;
  for (int i = 0; i < kRequestSize; ++i) request.Add(static_cast<BYTE>(i + 1));
  CByteArray answer;
  // Sends the request to itself and reads until it is back.
  auto poll = [&] {
    link.WriteBytes(request, target);
    for (int spins = 0; spins < 200000; ++spins) {
      link.ReadBytes(answer);
      if (answer.GetSize() >= kRequestSize) return true;
    }
    return false;
  };
  if (link.AttachThread(nullptr) != 0 || !link.HasSocket() || !poll()) {
    link.StopRun();
    SetLinkEnvironment(nullptr);
    state.SkipWithError("loopback set-up failed");
    return;
  }
  const std::uint64_t before = benchalloc::g_allocations.load();
  for (auto _ : state) {
    if (!poll()) {
      state.SkipWithError("the datagram did not come back");
      break;
    }
    benchmark::DoNotOptimize(answer.GetData());
  }
  const std::uint64_t allocations = benchalloc::g_allocations.load() - before;
  link.StopRun();
  SetLinkEnvironment(nullptr);
  state.counters["polls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs/poll"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_UdpLinkPoll)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
