/*
 * Gathers the bytes of several local connections into one input buffer and sends replies back over
 * the connection that delivered last. Read first accepts waiting connections and drains them
 * through AppendInput, which also sets the peer, then hands out bytes from the front. Write uses
 * that peer, so a reply goes astray if another connection delivers in between.
 */
#include "shell/LinkMsgChannel.h"

#include <algorithm>
#include <cstring>

#include "shell/LinkFrameCodec.h"

namespace {

constexpr int kSendTimeoutMs = 10000;

}  // namespace

CLinkMsgChannel::CLinkMsgChannel(CLinkManager* manager, const CString& socketPath) : CLinkChannel(manager) {
  m_listener.Listen(socketPath);
}

CLinkMsgChannel::~CLinkMsgChannel() = default;

void CLinkMsgChannel::DropConnection(size_t index) {
  // The peer is a bare pointer into m_connections, so it must be cleared before the erase destroys
  // its object.
  if (m_connections[index].get() == m_pPeer) m_pPeer = nullptr;
  m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(index));
}

void CLinkMsgChannel::AppendInput(const BYTE* data, int count, CLocalConnection* sender) {
  if (!data || count <= 0) return;
  // Consumed bytes are cut off only once they make up half the buffer: with 600 of 1000 read, 400
  // move down. This keeps the moving cheap relative to the bytes read.
  if (m_copyStart > 0 && m_copyStart >= m_copyInput.size() / 2) {
    m_copyInput.erase(m_copyInput.begin(), m_copyInput.begin() + static_cast<std::ptrdiff_t>(m_copyStart));
    m_copyStart = 0;
  }
  m_copyInput.insert(m_copyInput.end(), data, data + count);
  m_pPeer = sender;
}

void CLinkMsgChannel::TakePieces() {
  while (std::unique_ptr<CLocalConnection> accepted = m_listener.AcceptPending()) {
    if (m_connections.size() >= kMaxConnections) DropConnection(0);
    m_connections.push_back(std::move(accepted));
  }
  for (size_t i = 0; i < m_connections.size();) {
    bool gone = false;
    // Input beyond the largest frame waits in the socket for later reads.
    while (m_copyInput.size() - m_copyStart < kMaxLinkInput) {
      const int r = m_connections[i]->ReceivePiece(m_piece.data(), static_cast<int>(m_piece.size()));
      if (r == CLocalConnection::kWouldBlock) break;
      if (r <= 0) {
        gone = true;
        break;
      }
      AppendInput(m_piece.data(), r, m_connections[i].get());
    }
    if (gone) {
      // The erase shifts the next connection into slot i, so i advances only when nothing was
      // dropped.
      DropConnection(i);
    } else {
      ++i;
    }
  }
}

int CLinkMsgChannel::Read(BYTE* buffer, int maxCount) {
  TakePieces();
  const size_t held = m_copyInput.size() - m_copyStart;
  if (held == 0 || maxCount <= 0) return 0;
  const size_t n = std::min(held, static_cast<size_t>(maxCount));
  std::memcpy(buffer, m_copyInput.data() + m_copyStart, n);
  m_copyStart += n;
  if (m_copyStart == m_copyInput.size()) {
    m_copyInput.clear();
    m_copyStart = 0;
  }
  return static_cast<int>(n);
}

int CLinkMsgChannel::Write(const BYTE* data, int count) {
  if (!m_pPeer) return 1;
  for (int sent = 0; sent < count;) {
    // 2500 bytes go out as 1024, 1024 and 452; pieces sent before a failure are not taken back.
    const int piece = std::min(kPieceSize, count - sent);
    if (m_pPeer->SendPiece(data + sent, piece, kSendTimeoutMs) != piece) {
      for (size_t i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i].get() == m_pPeer) {
          DropConnection(i);
          break;
        }
      }
      m_pPeer = nullptr;
      return -1;
    }
    sent += piece;
  }
  return 1;
}
