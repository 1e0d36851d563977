// CSocket: a POSIX socket (IPv4 TCP or UDP, or any descriptor the local
// channel hands over) in non-blocking mode, with the few operations the
// host link, the TCP/UDP port devices and the network devices need: bind,
// listen, accept with the peer's address, connect with a time-out, send with
// a time-out, receive what is there, datagrams to and from an address, and
// the readiness tests the callers poll with.
//
// Every socket is created non-blocking and close-on-exec; sends never raise
// SIGPIPE. The destructor closes the descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An IPv4 address and port in host byte order.
struct SocketAddress {
  std::uint32_t ip = 0;     // 0 = any address
  std::uint16_t port = 0;

  // The dotted text of the address ("127.0.0.1").
  std::string IpText() const;
  friend bool operator==(const SocketAddress& a, const SocketAddress& b) { return a.ip == b.ip && a.port == b.port; }
};

// Parses a dotted IPv4 address; "" and "*" stand for any address (0). False
// for anything else.
bool ParseIPv4(const std::string& text, std::uint32_t& ip);
// A dotted address or a host name looked up for IPv4; false when neither.
bool ResolveIPv4(const std::string& host, std::uint32_t& ip);
// Every IPv4 address of a host name, in the resolver's order; false when the
// name does not resolve.
bool ResolveIPv4All(const std::string& host, std::vector<std::uint32_t>& ips);
// This computer's host name; "" when it cannot be read.
std::string GetLocalHostName();

constexpr std::uint32_t kLoopbackIPv4 = 0x7F000001u;  // 127.0.0.1

class CSocket {
public:
  // Results of Receive and ReceiveFrom besides a byte count.
  static constexpr int kClosed = 0;       // the peer closed its side (stream sockets)
  static constexpr int kError = -1;
  static constexpr int kWouldBlock = -2;  // nothing to take now

  CSocket() = default;
  // Takes over an open descriptor (made non-blocking here).
  explicit CSocket(int fd);
  ~CSocket();
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;
  CSocket(CSocket&& other) noexcept;
  CSocket& operator=(CSocket&& other) noexcept;

  // A new TCP stream or UDP datagram socket; an open socket is closed first.
  bool CreateTcp();
  bool CreateUdp();

  bool IsOpen() const { return m_fd >= 0; }
  int GetDescriptor() const { return m_fd; }
  // The errno of the last failed operation (0 when none failed).
  int GetLastError() const { return m_lastError; }

  // Lets a server bind a port whose previous socket is still in TIME_WAIT.
  bool SetReuseAddress(bool on);
  bool SetBroadcast(bool on);
  bool SetNoDelay(bool on);
  bool Bind(const SocketAddress& address);
  bool Listen(int backlog);
  // Accepts one pending connection into `out` (closed first); false when
  // none is pending or the accept failed. `peer` receives its address.
  bool Accept(CSocket& out, SocketAddress* peer = nullptr);
  // Connects, waiting at most timeoutMs for the connection to complete.
  bool Connect(const SocketAddress& address, int timeoutMs);
  bool GetLocalAddress(SocketAddress& out) const;
  bool GetPeerAddress(SocketAddress& out) const;

  // Sends all bytes, waiting for room up to timeoutMs in total (negative:
  // no limit). Returns count, or kError when the socket failed or the time
  // ran out with bytes unsent.
  int Send(const void* data, int count, int timeoutMs);
  // Sends what the socket takes now, without waiting: the number of bytes
  // taken (0 when it has no room), or kError when the socket failed.
  int SendNow(const void* data, int count);
  // Takes what is waiting, at most `capacity` bytes, without blocking.
  int Receive(void* buffer, int capacity);
  // Datagrams. SendTo sends one whole datagram (kError when it could not);
  // ReceiveFrom takes one waiting datagram (cut to capacity).
  int SendTo(const void* data, int count, const SocketAddress& to);
  int ReceiveFrom(void* buffer, int capacity, SocketAddress* from);

  // Bytes waiting to be received (FIONREAD); -1 when it cannot be asked.
  int GetPendingBytes() const;
  // Waits up to timeoutMs (0: just look) for the socket to become readable
  // (data, a pending connection, or the peer's close) or writable.
  bool WaitReadable(int timeoutMs) const;
  bool WaitWritable(int timeoutMs) const;
  // True when the socket reports an error or a hang-up, or cannot be asked.
  bool HasFailed() const;

  // Ends the sending side (the peer reads the end of the stream).
  void ShutdownSend();
  void Close();

private:
  bool Fail();
  int m_fd = -1;
  int m_lastError = 0;
};
