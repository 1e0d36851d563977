#include "hostlink/LinkPeerChannel.h"

#include <algorithm>

#include "hostlink/LinkManager.h"

void CLinkPeerChannel::ResetPeerState() {
  m_bPeerEnded = false;
  m_output.clear();
  m_outputStart = 0;
  DiscardLinkInput();
}

void CLinkPeerChannel::DropConnection() {
  const bool hadPeer = HasPeerConnection();
  if (hadPeer) ClosePeerConnection();
  ResetPeerState();
  // A download the peer left open is not finished by anyone else.
  if (hadPeer && GetManager()) GetManager()->OnLinkPeerGone(*this);
}

void CLinkPeerChannel::BeginPeer() { ResetPeerState(); }

bool CLinkPeerChannel::FlushOutput() {
  while (GetPendingOutput() > 0) {
    const int sent = SendNow(m_output.data() + m_outputStart, GetPendingOutput());
    if (sent < 0) {
      DropConnection();
      return false;
    }
    if (sent == 0) break;
    m_outputStart += std::min(static_cast<size_t>(sent), GetPendingOutput());
  }
  if (m_outputStart == m_output.size()) {
    m_output.clear();
    m_outputStart = 0;
  }
  return true;
}

void CLinkPeerChannel::BeginLinkPoll() {
  if (HasPeerConnection()) {
    if (PeerConnectionFailed()) {
      DropConnection();
    } else if (FlushOutput() && m_bPeerEnded && !HasPendingLinkWork() && GetPendingOutput() == 0) {
      // The peer has said all it will and has been answered.
      DropConnection();
    }
  }
  ChangeConnection();
}

int CLinkPeerChannel::Write(const BYTE* data, int count) {
  if (!HasPeerConnection()) return NoPeerWriteResult();
  if (count <= 0) return count < 0 ? -1 : WrittenResult(0);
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
  return FlushOutput() ? WrittenResult(count) : -1;
}

int CLinkPeerChannel::Read(BYTE* buffer, int maxCount) {
  if (!HasPeerConnection() || m_bPeerEnded || maxCount <= 0) return 0;
  const int r = ReceiveNow(buffer, maxCount);
  if (r > 0) return std::min(r, maxCount);
  // The end of the stream: the peer has sent all it will. The connection
  // stays until its frames are handled and their replies are out.
  if (r == kReceiveEnded) m_bPeerEnded = true;
  if (r == kReceiveFailed) DropConnection();
  return 0;
}
