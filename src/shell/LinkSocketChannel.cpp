#include "shell/LinkSocketChannel.h"

#include <algorithm>

#include "shell/HostLinkSettings.h"
#include "shell/LinkManager.h"

namespace {

constexpr int kBacklog = 5;
// Pending connections looked at in one call: refused peers are closed and
// the next one is tried, so they cannot hold up an allowed peer.
constexpr int kMaxAcceptsPerCall = 16;

}  // namespace

CLinkSocketChannel::CLinkSocketChannel(CLinkManager* manager, std::uint32_t listenPort)
    : CLinkChannel(manager), m_nPort(listenPort) {}

CLinkSocketChannel::~CLinkSocketChannel() {
  if (m_conn.IsOpen()) {
    // What the socket takes now still goes out; nothing waits for the rest.
    FlushOutput();
    m_conn.ShutdownSend();
    m_conn.Close();
  }
  m_listen.Close();
}

bool CLinkSocketChannel::StartListening() {
  if (m_listen.IsOpen()) return true;
  const CHostLinkSettings& settings = GetManager() ? GetManager()->GetSettings() : DefaultHostLinkSettings();
  SocketAddress address;
  address.port = static_cast<std::uint16_t>(m_nPort);
  if (m_nPort > 0xFFFF || !ParseIPv4(settings.bindAddress.str(), address.ip)) return false;
  CSocket listener;
  if (!listener.CreateTcp() || !listener.SetReuseAddress(true) || !listener.Bind(address) ||
      !listener.Listen(kBacklog)) {
    return false;
  }
  m_listen = std::move(listener);
  return true;
}

void CLinkSocketChannel::DropConnection() {
  if (m_conn.IsOpen()) {
    m_conn.ShutdownSend();
    m_conn.Close();
  }
  m_bPeerEnded = false;
  m_output.clear();
  m_outputStart = 0;
  DiscardLinkInput();
}

bool CLinkSocketChannel::AcceptPending() {
  const CHostLinkSettings& settings = GetManager() ? GetManager()->GetSettings() : DefaultHostLinkSettings();
  for (int i = 0; i < kMaxAcceptsPerCall && m_listen.WaitReadable(0); ++i) {
    CSocket accepted;
    SocketAddress peer;
    if (!m_listen.Accept(accepted, &peer)) return false;
    if (!settings.IsPeerAllowed(peer.ip)) {
      accepted.Close();
      continue;
    }
    // The connection before (if any) goes with everything it left.
    DropConnection();
    accepted.SetNoDelay(true);
    m_conn = std::move(accepted);
    return true;
  }
  return false;
}

bool CLinkSocketChannel::FlushOutput() {
  const size_t pending = GetPendingOutput();
  if (pending == 0) return true;
  const int sent = m_conn.SendNow(m_output.data() + m_outputStart,
                                  static_cast<int>(std::min<size_t>(pending, 0x7FFFFFFF)));
  if (sent < 0) {
    DropConnection();
    return false;
  }
  m_outputStart += static_cast<size_t>(sent);
  if (m_outputStart == m_output.size()) {
    m_output.clear();
    m_outputStart = 0;
  }
  return true;
}

bool CLinkSocketChannel::EnsureConnected() {
  if (!StartListening()) return false;
  if (m_conn.IsOpen()) {
    if (m_conn.HasFailed()) {
      DropConnection();
    } else if (FlushOutput() && m_bPeerEnded && !HasPendingLinkWork() && GetPendingOutput() == 0) {
      // The peer has said all it will and has been answered.
      DropConnection();
    }
  }
  if (AcceptPending()) return true;
  return m_conn.IsOpen();
}

void CLinkSocketChannel::BeginLinkPoll() { EnsureConnected(); }

int CLinkSocketChannel::Write(const BYTE* data, int count) {
  if (!m_conn.IsOpen()) return 0;
  if (count <= 0) return count < 0 ? -1 : 0;
  if (GetPendingOutput() > kMaxPendingOutput) {
    // The peer has not taken what it was sent: it loses the connection.
    DropConnection();
    return -1;
  }
  // Sent bytes at the front are dropped once they are half the buffer.
  if (m_outputStart > 0 && m_outputStart >= m_output.size() / 2) {
    m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(m_outputStart));
    m_outputStart = 0;
  }
  m_output.insert(m_output.end(), data, data + count);
  return FlushOutput() ? count : -1;
}

int CLinkSocketChannel::Read(BYTE* buffer, int maxCount) {
  if (!m_conn.IsOpen() || m_bPeerEnded) return 0;
  const int r = m_conn.Receive(buffer, maxCount);
  if (r > 0) return r;
  // The end of the stream: the peer has sent all it will. The connection
  // stays until its frames are handled and their replies are out.
  if (r == CSocket::kClosed && maxCount > 0) m_bPeerEnded = true;
  if (r == CSocket::kError) DropConnection();
  return 0;
}

std::uint16_t CLinkSocketChannel::GetListenPort() const {
  SocketAddress local;
  return m_listen.IsOpen() && m_listen.GetLocalAddress(local) ? local.port : 0;
}

bool CLinkSocketChannel::GetListenAddress(SocketAddress& out) const {
  return m_listen.IsOpen() && m_listen.GetLocalAddress(out);
}
