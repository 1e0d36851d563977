/*
 * Wraps IPv4 socket calls around a single owned descriptor and converts addresses between host and
 * network byte order at the edge. The sockets do not block, so waiting is done by PollOne, with
 * Connect, Send and the Wait methods built on it. Create a socket before setting options, binding
 * or connecting; a server then goes on to Listen and Accept. Failed system calls mostly go through
 * Fail, which keeps errno for GetLastError. Moving a CSocket hands the descriptor over, and Close
 * or the destructor ends it.
 */
#include "os/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

sockaddr_in ToSockaddr(const SocketAddress& a) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(a.ip);
  sa.sin_port = htons(a.port);
  return sa;
}

SocketAddress FromSockaddr(const sockaddr_in& sa) {
  SocketAddress a;
  a.ip = ntohl(sa.sin_addr.s_addr);
  a.port = ntohs(sa.sin_port);
  return a;
}

// Reads the flags first so that the others already set on the descriptor survive.
bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// poll on one descriptor, retried on EINTR with the remaining time.
int PollOne(int fd, short events, int timeoutMs, short* revents) {
  using Clock = std::chrono::steady_clock;
  // The steady clock keeps the deadline unaffected by changes of the system time. Only positive
  // time-outs use it: 0 just looks, and a negative value goes to poll as it is and waits without
  // limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd p{fd, events, 0};
    int wait = timeoutMs;
    if (timeoutMs > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    // Cleared on time-out and on error, so callers never see stale flags.
    if (revents) *revents = r > 0 ? p.revents : 0;
    return r;
  }
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

std::string SocketAddress::IpText() const {
  in_addr in;
  in.s_addr = htonl(ip);
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in, buf, sizeof buf);
  return buf;
}

// On failure ip keeps its old value.
bool ParseIPv4(const std::string& text, std::uint32_t& ip) {
  if (text.empty() || text == "*") {
    ip = 0;
    return true;
  }
  in_addr in;
  if (::inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
  ip = ntohl(in.s_addr);
  return true;
}

// Dotted text, "" and "*" are settled without a lookup; otherwise the resolver's first address is
// taken. The lookup can block the calling thread.
bool ResolveIPv4(const std::string& host, std::uint32_t& ip) {
  if (ParseIPv4(host, ip)) return true;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  const auto* sa = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  ip = ntohl(sa->sin_addr.s_addr);
  ::freeaddrinfo(list);
  return true;
}

// Goes straight to the resolver, so "" and "*" have no special meaning here. The list is emptied
// even when the lookup fails.
bool ResolveIPv4All(const std::string& host, std::vector<std::uint32_t>& ips) {
  ips.clear();
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;  // one entry per address
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  for (const addrinfo* at = list; at; at = at->ai_next) {
    if (at->ai_family != AF_INET || !at->ai_addr) continue;
    ips.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr));
  }
  ::freeaddrinfo(list);
  return !ips.empty();
}

std::string GetLocalHostName() {
  char name[256] = {};
  // One byte is held back so that the zeroed array stays terminated even if the name is cut.
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return std::string(name);
}

CSocket::CSocket(int fd) : m_fd(fd) {
  if (m_fd >= 0) SetNonBlocking(m_fd);
}

CSocket::~CSocket() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that has moved.
CSocket::CSocket(CSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_lastError(other.m_lastError) {}

CSocket& CSocket::operator=(CSocket&& other) noexcept {
  // Without this test, a self-move would close the object's own descriptor.
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_lastError = other.m_lastError;
  }
  return *this;
}

// Must run directly after the failed call, before another call can change errno. Returning false
// lets callers write "|| Fail()".
bool CSocket::Fail() {
  m_lastError = errno;
  return false;
}

bool CSocket::CreateTcp() {
  Close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return m_fd >= 0 || Fail();
}

bool CSocket::CreateUdp() {
  Close();
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return m_fd >= 0 || Fail();
}

bool CSocket::SetReuseAddress(bool on) {
  const int v = on ? 1 : 0;
  return ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0 || Fail();
}

bool CSocket::SetBroadcast(bool on) {
  const int v = on ? 1 : 0;
  return ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 || Fail();
}

// Switching this on turns off Nagle's algorithm, so small writes are not held back to be merged.
bool CSocket::SetNoDelay(bool on) {
  const int v = on ? 1 : 0;
  return ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0 || Fail();
}

bool CSocket::Bind(const SocketAddress& address) {
  const sockaddr_in sa = ToSockaddr(address);
  return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 || Fail();
}

bool CSocket::Listen(int backlog) { return ::listen(m_fd, backlog) == 0 || Fail(); }

// Does not wait on a non-blocking listener: with nothing pending it returns false and the last
// error is EAGAIN. The flags are passed to accept4 because Linux does not let the new descriptor
// inherit them from the listener. On failure out is left alone.
bool CSocket::Accept(CSocket& out, SocketAddress* peer) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  int fd;
  do {
    fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail();
  out = CSocket(fd);
  if (peer) *peer = FromSockaddr(sa);
  return true;
}

bool CSocket::Connect(const SocketAddress& address, int timeoutMs) {
  const sockaddr_in sa = ToSockaddr(address);
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return true;
  // A non-blocking connect normally reports EINPROGRESS and goes on in the background; after EINTR
  // it carries on as well, so both lead to the wait below.
  if (errno != EINPROGRESS && errno != EINTR) return Fail();
  short revents = 0;
  if (PollOne(m_fd, POLLOUT, timeoutMs, &revents) <= 0) {
    m_lastError = ETIMEDOUT;
    return false;
  }
  // Becoming writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
  // or a code such as ECONNREFUSED.
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail();
  m_lastError = err;
  return err == 0;
}

bool CSocket::GetLocalAddress(SocketAddress& out) const {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  // The descriptor may belong to another address family, whose address must not be read as IPv4;
  // out then stays unchanged.
  if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
  out = FromSockaddr(sa);
  return true;
}

bool CSocket::GetPeerAddress(SocketAddress& out) const {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
  out = FromSockaddr(sa);
  return true;
}

// Tries to send before looking at the clock, so a time-out of 0 still hands over what fits. After
// kError part of the data may already have gone out, and the count is not reported.
int CSocket::Send(const void* data, int count, int timeoutMs) {
  if (m_fd < 0 || count < 0) return kError;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const auto* p = static_cast<const std::uint8_t*>(data);
  int sent = 0;
  for (;;) {
    const int n = SendNow(p + sent, count - sent);
    if (n < 0) return kError;
    sent += n;
    if (sent == count) return count;
    int wait = -1;
    if (timeoutMs >= 0) {
      // The limit covers the whole call: with 100 ms allowed and 60 used, the next wait is at most
      // 40.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        m_lastError = ETIMEDOUT;
        return kError;
      }
      wait = static_cast<int>(left);
    }
    short revents = 0;
    if (PollOne(m_fd, POLLOUT, wait, &revents) < 0) {
      Fail();
      return kError;
    }
    // The poll flags carry no errno, so EPIPE is recorded for them.
    if (revents & (POLLERR | POLLNVAL)) {
      m_lastError = EPIPE;
      return kError;
    }
  }
}

int CSocket::SendNow(const void* data, int count) {
  if (m_fd < 0 || count < 0) return kError;
  const auto* p = static_cast<const std::uint8_t*>(data);
  int sent = 0;
  while (sent < count) {
    const ssize_t n = ::send(m_fd, p + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // No room is not an error: if 500 of 1000 bytes were taken, 500 is returned and the caller
    // keeps the rest.
    if (n == 0 || WouldBlock(errno)) break;
    Fail();
    return kError;
  }
  return sent;
}

int CSocket::Receive(void* buffer, int capacity) {
  if (m_fd < 0 || capacity < 0) return kError;
  // A recv of zero bytes could return 0, which callers would read as kClosed.
  if (capacity == 0) return kWouldBlock;
  for (;;) {
    const ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(capacity), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return kWouldBlock;
    Fail();
    return kError;
  }
}

// A datagram is not sent in parts, so there is no partial count. A full send buffer also gives
// kError, with EAGAIN as the last error.
int CSocket::SendTo(const void* data, int count, const SocketAddress& to) {
  if (m_fd < 0 || count < 0) return kError;
  const sockaddr_in sa = ToSockaddr(to);
  for (;;) {
    const ssize_t n = ::sendto(m_fd, data, static_cast<size_t>(count), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n == count) return count;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail();
    return kError;
  }
}

int CSocket::ReceiveFrom(void* buffer, int capacity, SocketAddress* from) {
  if (m_fd < 0 || capacity < 0) return kError;
  for (;;) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(m_fd, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&sa), &len);
    // For a datagram socket, 0 is an empty datagram and not a close.
    if (n >= 0) {
      if (from) *from = FromSockaddr(sa);
      return static_cast<int>(n);
    }
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return kWouldBlock;
    Fail();
    return kError;
  }
}

int CSocket::GetPendingBytes() const {
  int n = 0;
  if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0) return -1;
  return n;
}

bool CSocket::WaitReadable(int timeoutMs) const {
  if (m_fd < 0) return false;
  short revents = 0;
  // Hang-up and error count as readable because the next receive returns at once and reports them.
  return PollOne(m_fd, POLLIN, timeoutMs, &revents) > 0 && (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool CSocket::WaitWritable(int timeoutMs) const {
  if (m_fd < 0) return false;
  short revents = 0;
  // Unlike WaitReadable, an error or hang-up without POLLOUT gives false.
  return PollOne(m_fd, POLLOUT, timeoutMs, &revents) > 0 && (revents & POLLOUT) != 0;
}

bool CSocket::HasFailed() const {
  if (m_fd < 0) return true;
  short revents = 0;
  // No events are requested, since poll reports error, hang-up and invalid descriptor regardless.
  // The time-out of 0 keeps this from blocking.
  const int r = PollOne(m_fd, 0, 0, &revents);
  if (r < 0) return true;
  return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Receiving stays possible, so the peer's remaining data can still be read.
void CSocket::ShutdownSend() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

void CSocket::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    // Marks the object closed, so a second Close, or the destructor, does not close a reused
    // descriptor number.
    m_fd = -1;
  }
}
