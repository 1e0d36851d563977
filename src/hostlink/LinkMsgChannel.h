// CLinkMsgChannel: the copy-data host link. The configuration program on the
// same machine sends the link's bytes as pieces over the local channel, a
// sequenced-packet socket whose file lies in the program directory (name
// from the settings). Only programs of the same user can connect.
//
// Several programs may stay connected at once, but the channel serves one
// of them at a time, the peer: the connection whose pieces fill the input
// and that every reply goes to. Until a piece has come there is no peer and
// replies are dropped. The connection rules are those of CLinkPeerChannel:
// a new or closed connection starts empty, replies go only to the asker,
// writes never wait and a peer that does not read loses its connection.
//
// At the start of a poll another connection that has sent a piece becomes
// the peer once the peer is idle: nothing of its own waits (no input, no
// commands, no replies, no piece in its socket). The peer before stays
// connected and waits its turn like the others. A peer stuck in the middle
// of a frame, silent for kStalledPeerMs while another connection waits to
// speak, loses its connection and the frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostlink/LinkPeerChannel.h"
#include "os/CString.h"
#include "os/LocalChannel.h"

class CLinkMsgChannel : public CLinkPeerChannel {
public:
  // Replies go out in pieces of at most this many bytes.
  static constexpr int kPieceSize = 1024;
  // Connections kept at once, the peer among them; a new one beyond closes
  // the oldest waiting one.
  static constexpr size_t kMaxConnections = 8;
  // How long a peer in the middle of a frame may stay silent while another
  // connection waits to speak.
  static constexpr std::uint32_t kStalledPeerMs = 2000;

  // Listens on the socket file of that (system) path.
  CLinkMsgChannel(CLinkManager* manager, const CString& socketPath);
  ~CLinkMsgChannel() override;

  // Write gives 1 when the bytes are sent or kept for sending (also when
  // dropped for want of a peer), -1 on a failure (CLinkPeerChannel::Write).

  bool IsListening() const { return m_listener.IsListening(); }
  bool HasPeer() const { return m_peer != nullptr; }
  // Connections open besides the peer.
  size_t GetWaitingCount() const { return m_waiting.size(); }
  const std::string& GetSocketFile() const { return m_listener.GetNativePath(); }

protected:
  bool HasPeerConnection() const override { return m_peer != nullptr; }
  int SendNow(const BYTE* data, size_t count) override;
  int ReceiveNow(BYTE* buffer, int maxCount) override;
  void ClosePeerConnection() override;
  void ChangeConnection() override;
  int NoPeerWriteResult() const override { return 1; }
  int WrittenResult(int) const override { return 1; }

private:
  void AcceptPending();
  // Something of the peer's own still waits to be handled or sent.
  bool PeerIsBusy() const;
  // The first waiting connection with a piece (or its close) to take; -1.
  int FindSpeaker() const;

  CLocalListener m_listener;
  std::unique_ptr<CLocalConnection> m_peer;
  // Open connections that are not the peer, oldest first.
  std::vector<std::unique_ptr<CLocalConnection>> m_waiting;
  // The rest of a piece longer than a read asked for.
  std::array<BYTE, CLocalConnection::kMaxPieceSize> m_piece{};
  size_t m_pieceStart = 0;
  size_t m_pieceEnd = 0;
  // When the peer's last piece came.
  std::uint32_t m_lastPieceTick = 0;
};
