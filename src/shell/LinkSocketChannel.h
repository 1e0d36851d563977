// CLinkSocketChannel: the host link as a TCP server. It listens on the port
// given and the bind address of the settings (127.0.0.1 unless configured),
// serves one connection at a time and lets a new connection from an allowed
// peer replace the current one. A connection from a peer the settings do
// not allow is closed at once and never served.
//
// The connection changes only at the start of a poll (BeginLinkPoll): a
// pending connection is accepted there, and a failed one, or one whose peer
// has ended its side and whose commands are all handled, is dropped there.
// Either way the channel's input and queued commands are dropped with the
// connection they came from, so a frame cut off by a close never holds up
// the next peer, and replies go only to the connection that asked.
//
// Writes never wait: what the socket does not take at once is kept in an
// outgoing buffer and sent on by later writes and polls. A peer that does
// not read loses its connection once more than kMaxPendingOutput bytes wait
// for it; the polling (UI) thread never blocks on it.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Socket.h"
#include "shell/LinkChannel.h"
#include "shell/LinkFrameCodec.h"

class CLinkSocketChannel : public CLinkChannel {
public:
  // Bytes that may wait in the outgoing buffer before a write gives the
  // connection up: two of the largest frames.
  static constexpr size_t kMaxPendingOutput = 2 * kMaxLinkInput;

  CLinkSocketChannel(CLinkManager* manager, std::uint32_t listenPort);
  ~CLinkSocketChannel() override;

  // The byte count once the bytes are sent or kept for sending; 0 without
  // a connection; -1 when the connection failed or its peer has left more
  // than kMaxPendingOutput bytes unread (the connection is then dropped).
  int Write(const BYTE* data, int count) override;
  // What the current connection has sent, at most maxCount bytes; 0 when
  // nothing is waiting, without a connection, or once its peer has ended.
  int Read(BYTE* buffer, int maxCount) override;

  // Listens when not yet listening; false when the port cannot be had.
  bool StartListening();
  // Listens when not yet listening, sends what waits for the peer, drops a
  // failed or finished connection and takes a pending one; true when a
  // connection is there to serve.
  bool EnsureConnected();

  bool IsListening() const { return m_listen.IsOpen(); }
  bool HasConnection() const { return m_conn.IsOpen(); }
  // Bytes waiting in the outgoing buffer for the current connection.
  size_t GetPendingOutput() const { return m_output.size() - m_outputStart; }
  // The port the server listens on (the one given, or the one the system
  // chose for port 0); 0 when not listening.
  std::uint16_t GetListenPort() const;
  // The local address the server listens on; false when not listening.
  bool GetListenAddress(SocketAddress& out) const;

protected:
  void BeginLinkPoll() override;

private:
  bool AcceptPending();
  void DropConnection();
  // Sends what the socket takes now; false when the connection failed
  // (it is then dropped).
  bool FlushOutput();

  CSocket m_listen;
  CSocket m_conn;
  std::uint32_t m_nPort;
  // Set when the peer has ended its sending side.
  bool m_bPeerEnded = false;
  std::vector<BYTE> m_output;
  size_t m_outputStart = 0;
};
