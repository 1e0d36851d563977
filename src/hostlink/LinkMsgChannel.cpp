/*
 * Shares one link among several local connections by giving them turns as the peer.
 * ChangeConnection takes in new connections and picks a waiting one that has something to read;
 * ReceiveNow and SendNow then work on that peer alone. Both use m_peer unchecked, so they need a
 * peer to be set.
 */
#include "hostlink/LinkMsgChannel.h"

#include <algorithm>
#include <cstring>

#include "os/Clock.h"

CLinkMsgChannel::CLinkMsgChannel(CLinkManager* manager, const CString& socketPath) : CLinkPeerChannel(manager) {
  m_listener.Listen(socketPath);
}

CLinkMsgChannel::~CLinkMsgChannel() = default;

void CLinkMsgChannel::AcceptPending() {
  while (std::unique_ptr<CLocalConnection> accepted = m_listener.AcceptPending()) {
    // With a peer and seven waiting, 1 + 7 reaches the limit of 8, so the oldest waiting
    // connection closes before the new one is added. The peer itself is never closed here.
    if (m_waiting.size() + (m_peer ? 1 : 0) >= kMaxConnections && !m_waiting.empty()) {
      m_waiting.erase(m_waiting.begin());
    }
    m_waiting.push_back(std::move(accepted));
  }
}

bool CLinkMsgChannel::PeerIsBusy() const {
  // Needs a peer: m_peer is used without a check.
  return HasPendingLinkWork() || GetPendingOutput() > 0 || m_pieceEnd > m_pieceStart || m_peer->WaitReadable(0);
}

int CLinkMsgChannel::FindSpeaker() const {
  for (size_t i = 0; i < m_waiting.size(); ++i) {
    if (m_waiting[i]->WaitReadable(0)) return static_cast<int>(i);
  }
  return -1;
}

void CLinkMsgChannel::ChangeConnection() {
  AcceptPending();
  const int speaker = FindSpeaker();
  if (speaker < 0) return;
  std::unique_ptr<CLocalConnection> before;
  if (m_peer) {
    if (PeerIsBusy()) return;
    // The peer is not busy, so input left here is an unfinished frame. The unsigned tick
    // difference stays right when the counter wraps.
    if (GetInputSize() > 0) {
      // In the middle of a frame: the peer keeps its turn while it goes on.
      if (GetTickCount() - m_lastPieceTick < kStalledPeerMs) return;
      DropConnection();
    } else {
      before = std::move(m_peer);
    }
  }
  m_peer = std::move(m_waiting[static_cast<size_t>(speaker)]);
  // The erase comes before the old peer is appended, so the speaker's index still fits and the old
  // peer joins the end of the queue.
  m_waiting.erase(m_waiting.begin() + speaker);
  // The peer before has nothing left here: it waits for its next turn.
  if (before) m_waiting.push_back(std::move(before));
  BeginPeer();
  m_lastPieceTick = GetTickCount();
}

void CLinkMsgChannel::ClosePeerConnection() {
  m_peer.reset();
  m_pieceStart = 0;
  m_pieceEnd = 0;
}

int CLinkMsgChannel::SendNow(const BYTE* data, size_t count) {
  const int piece = static_cast<int>(std::min<size_t>(count, kPieceSize));
  const int sent = m_peer->SendPieceNow(data, piece);
  return sent < 0 ? -1 : sent;
}

int CLinkMsgChannel::ReceiveNow(BYTE* buffer, int maxCount) {
  // A new piece is taken only when the last is used up: a 300-byte piece read with maxCount 200
  // gives 200 bytes, then 100.
  if (m_pieceEnd == m_pieceStart) {
    const int r = m_peer->ReceivePiece(m_piece.data(), static_cast<int>(m_piece.size()));
    if (r == CLocalConnection::kWouldBlock) return kReceiveNothing;
    if (r == CLocalConnection::kClosed) return kReceiveEnded;
    if (r < 0) return kReceiveFailed;
    m_pieceStart = 0;
    m_pieceEnd = static_cast<size_t>(r);
    m_lastPieceTick = GetTickCount();
  }
  const size_t n = std::min(m_pieceEnd - m_pieceStart, static_cast<size_t>(maxCount));
  std::memcpy(buffer, m_piece.data() + m_pieceStart, n);
  m_pieceStart += n;
  if (m_pieceStart == m_pieceEnd) m_pieceStart = m_pieceEnd = 0;
  return static_cast<int>(n);
}
