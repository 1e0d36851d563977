// CLinkPeerChannel: the part the connection-based host-link transports (the
// TCP server and the local channel) have in common. Such a channel serves
// one connection at a time, the peer, and keeps its rules here:
//
// - The peer changes only at the start of a poll (BeginLinkPoll): a failed
//   peer, or one that has ended its side and whose commands are all handled
//   and answered, is dropped there; then the transport may take another
//   connection (ChangeConnection). Whenever the peer goes, the channel's
//   input and queued commands go with it, so a new connection starts empty,
//   a frame cut off by a close never holds up the next peer, and replies go
//   only to the connection that asked.
// - Writes never wait: what the transport does not take at once is kept in
//   an outgoing buffer and sent on by later writes and polls. A peer that
//   does not read loses its connection once more than kMaxPendingOutput
//   bytes wait for it; the polling (UI) thread never blocks on it.
#pragma once

#include <cstddef>
#include <vector>

#include "hostlink/LinkChannel.h"
#include "hostlink/LinkFrameCodec.h"

class CLinkPeerChannel : public CLinkChannel {
public:
  // Bytes that may wait in the outgoing buffer before a write gives the
  // connection up: two of the largest frames.
  static constexpr size_t kMaxPendingOutput = 2 * kMaxLinkInput;

  explicit CLinkPeerChannel(CLinkManager* manager) : CLinkChannel(manager) {}

  // Without a peer: NoPeerWriteResult. Else WrittenResult(count) once the
  // bytes are sent or kept for sending; -1 when the connection failed or
  // its peer has left more than kMaxPendingOutput bytes unread (the
  // connection is then dropped).
  int Write(const BYTE* data, int count) override;
  // What the peer has sent, at most maxCount bytes; 0 when nothing is
  // waiting, without a peer, or once the peer has ended its side.
  int Read(BYTE* buffer, int maxCount) override;

  // Bytes waiting in the outgoing buffer for the peer.
  size_t GetPendingOutput() const { return m_output.size() - m_outputStart; }

protected:
  // What ReceiveNow gives besides a byte count.
  static constexpr int kReceiveNothing = 0;  // nothing waiting now
  static constexpr int kReceiveEnded = -1;   // the peer has ended its side
  static constexpr int kReceiveFailed = -2;  // the connection failed

  // --- the transport's part --------------------------------------------------
  virtual bool HasPeerConnection() const = 0;
  // True when the peer's connection reports a failure before any read.
  virtual bool PeerConnectionFailed() const { return false; }
  // Sends what the transport takes now from the front of the bytes: the
  // count taken (0 when it has no room), or -1 when the connection failed.
  virtual int SendNow(const BYTE* data, size_t count) = 0;
  // Takes at most maxCount (> 0) bytes the peer has sent: a count, or one
  // of the kReceive values.
  virtual int ReceiveNow(BYTE* buffer, int maxCount) = 0;
  // Closes the peer's connection (the channel's state is reset by
  // DropConnection).
  virtual void ClosePeerConnection() = 0;
  // After the peer's state was looked at in a poll: the transport may take
  // a waiting connection as the peer here (through BeginPeer).
  virtual void ChangeConnection() = 0;
  virtual int NoPeerWriteResult() const = 0;
  virtual int WrittenResult(int count) const = 0;

  // --- for the transports ------------------------------------------------------
  void BeginLinkPoll() override;
  // Closes the peer's connection and drops everything it left: outgoing
  // bytes, input and queued commands.
  void DropConnection();
  // Starts a new peer on an empty channel (the transport has just made its
  // connection the peer): nothing of the one before is kept.
  void BeginPeer();
  // Sends what the transport takes now; false when the connection failed
  // (it is then dropped).
  bool FlushOutput();
  bool HasPeerEnded() const { return m_bPeerEnded; }

private:
  void ResetPeerState();

  bool m_bPeerEnded = false;
  std::vector<BYTE> m_output;
  size_t m_outputStart = 0;
};
