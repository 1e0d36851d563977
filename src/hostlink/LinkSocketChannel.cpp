/*
 * Serves one TCP peer at a time through a listening socket and a connection socket. Each poll of
 * the base class ends in ChangeConnection, which opens the listener if needed and may accept a
 * peer. The base class buffers the output and calls SendNow and ReceiveNow, which never see more
 * than the current connection.
 */
#include "hostlink/LinkSocketChannel.h"

#include <algorithm>

#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkManager.h"

namespace {

constexpr int kBacklog = 5;
// Pending connections looked at in one call: refused peers are closed and
// the next one is tried, so they cannot hold up an allowed peer.
constexpr int kMaxAcceptsPerCall = 16;

}  // namespace

CLinkSocketChannel::CLinkSocketChannel(CLinkManager* manager, std::uint32_t listenPort)
    : CLinkPeerChannel(manager), m_nPort(listenPort) {}

// The flush has to happen here, since the base destructor could no longer reach this class's
// SendNow. A failed flush has already closed the connection.
CLinkSocketChannel::~CLinkSocketChannel() {
  if (m_conn.IsOpen()) {
    // What the socket takes now still goes out; nothing waits for the rest.
    if (FlushOutput()) ClosePeerConnection();
  }
  m_listen.Close();
}

bool CLinkSocketChannel::StartListening() {
  if (m_listen.IsOpen()) return true;
  const CHostLinkSettings& settings = GetManager() ? GetManager()->GetSettings() : DefaultHostLinkSettings();
  SocketAddress address;
  address.port = static_cast<std::uint16_t>(m_nPort);
  // The unconverted port is checked, because the cast would turn 70000 into 4464.
  if (m_nPort > 0xFFFF || !ParseIPv4(settings.bindAddress.str(), address.ip)) return false;
  CSocket listener;
  if (!listener.CreateTcp() || !listener.SetReuseAddress(true) || !listener.Bind(address) ||
      !listener.Listen(kBacklog)) {
    return false;
  }
  // The member is set only once listening works, so a failed step leaves it closed and a later
  // call tries again.
  m_listen = std::move(listener);
  return true;
}

void CLinkSocketChannel::ClosePeerConnection() {
  m_conn.ShutdownSend();
  m_conn.Close();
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
    // The drop comes before the move, as it closes whatever m_conn holds; it also empties the
    // buffers, so BeginPeer is not needed.
    accepted.SetNoDelay(true);
    m_conn = std::move(accepted);
    return true;
  }
  return false;
}

bool CLinkSocketChannel::EnsureConnected() {
  if (!StartListening()) return false;
  BeginLinkPoll();
  return m_conn.IsOpen();
}

void CLinkSocketChannel::ChangeConnection() {
  if (StartListening()) AcceptPending();
}

int CLinkSocketChannel::SendNow(const BYTE* data, size_t count) {
  // A clamped or partial send loses nothing: FlushOutput advances by the count taken and offers
  // the rest again.
  return m_conn.SendNow(data, static_cast<int>(std::min<size_t>(count, 0x7FFFFFFF)));
}

int CLinkSocketChannel::ReceiveNow(BYTE* buffer, int maxCount) {
  const int r = m_conn.Receive(buffer, maxCount);
  if (r > 0) return r;
  if (r == CSocket::kClosed) return kReceiveEnded;
  return r == CSocket::kError ? kReceiveFailed : kReceiveNothing;
}

// The port is asked of the socket, so a configured port 0 gives the one the system picked.
std::uint16_t CLinkSocketChannel::GetListenPort() const {
  SocketAddress local;
  return m_listen.IsOpen() && m_listen.GetLocalAddress(local) ? local.port : 0;
}

bool CLinkSocketChannel::GetListenAddress(SocketAddress& out) const {
  return m_listen.IsOpen() && m_listen.GetLocalAddress(out);
}
