#include "shell/LinkSocketChannel.h"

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
    m_conn.ShutdownSend();
    m_conn.Close();
  }
  m_listen.Close();
}

bool CLinkSocketChannel::StartListening() {
  const CHostLinkSettings& settings = GetManager() ? GetManager()->GetSettings() : DefaultHostLinkSettings();
  SocketAddress address;
  address.port = static_cast<std::uint16_t>(m_nPort);
  if (!ParseIPv4(settings.bindAddress.str(), address.ip)) return false;
  CSocket listener;
  if (!listener.CreateTcp() || !listener.SetReuseAddress(true) || !listener.Bind(address) ||
      !listener.Listen(kBacklog)) {
    return false;
  }
  m_listen = std::move(listener);
  return true;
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
    if (m_conn.IsOpen()) {
      m_conn.ShutdownSend();
      m_conn.Close();
    }
    accepted.SetNoDelay(true);
    m_conn = std::move(accepted);
    return true;
  }
  return false;
}

bool CLinkSocketChannel::EnsureConnected() {
  if (!m_listen.IsOpen() && !StartListening()) return false;
  if (m_conn.IsOpen() && m_conn.HasFailed()) m_conn.Close();
  if (AcceptPending()) return true;
  return m_conn.IsOpen();
}

int CLinkSocketChannel::Write(const BYTE* data, int count) {
  if (!EnsureConnected()) return 0;
  const int sent = m_conn.Send(data, count, kSendTimeoutMs);
  if (sent < 0) m_conn.Close();
  return sent;
}

int CLinkSocketChannel::Read(BYTE* buffer, int maxCount) {
  if (!EnsureConnected()) return 0;
  const int r = m_conn.Receive(buffer, maxCount);
  if (r > 0) return r;
  // The end of the stream (the peer closed its side) or a failed socket:
  // the connection is done; nothing waiting is just nothing.
  if (r == CSocket::kClosed || r == CSocket::kError) m_conn.Close();
  return 0;
}

std::uint16_t CLinkSocketChannel::GetListenPort() const {
  SocketAddress local;
  return m_listen.IsOpen() && m_listen.GetLocalAddress(local) ? local.port : 0;
}

bool CLinkSocketChannel::GetListenAddress(SocketAddress& out) const {
  return m_listen.IsOpen() && m_listen.GetLocalAddress(out);
}
