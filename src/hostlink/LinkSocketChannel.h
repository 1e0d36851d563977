// CLinkSocketChannel: the host link as a TCP server. It listens on the port
// given and the bind address of the settings (127.0.0.1 unless configured),
// serves one connection at a time and lets a new connection from an allowed
// peer replace the current one. A connection from a peer the settings do
// not allow is closed at once and never served.
//
// The connection rules (a new or dropped connection starts empty, replies
// go only to the connection that asked, writes never wait and a peer that
// does not read loses its connection) are those of CLinkPeerChannel.
#pragma once

#include <cstdint>

#include "hostlink/LinkPeerChannel.h"
#include "os/Socket.h"

class CLinkSocketChannel : public CLinkPeerChannel {
public:
  CLinkSocketChannel(CLinkManager* manager, std::uint32_t listenPort);
  ~CLinkSocketChannel() override;

  // Write gives the byte count once the bytes are sent or kept for sending,
  // 0 without a connection, -1 on a failure (CLinkPeerChannel::Write).

  // Listens when not yet listening; false when the port cannot be had.
  bool StartListening();
  // Listens when not yet listening, sends what waits for the peer, drops a
  // failed or finished connection and takes a pending one; true when a
  // connection is there to serve.
  bool EnsureConnected();

  bool IsListening() const { return m_listen.IsOpen(); }
  bool HasConnection() const { return m_conn.IsOpen(); }
  // The port the server listens on (the one given, or the one the system
  // chose for port 0); 0 when not listening.
  std::uint16_t GetListenPort() const;
  // The local address the server listens on; false when not listening.
  bool GetListenAddress(SocketAddress& out) const;

protected:
  bool HasPeerConnection() const override { return m_conn.IsOpen(); }
  bool PeerConnectionFailed() const override { return m_conn.HasFailed(); }
  int SendNow(const BYTE* data, size_t count) override;
  int ReceiveNow(BYTE* buffer, int maxCount) override;
  void ClosePeerConnection() override;
  // Listens when not yet listening and takes a pending connection, which
  // replaces the current one.
  void ChangeConnection() override;
  int NoPeerWriteResult() const override { return 0; }
  int WrittenResult(int count) const override { return count; }

private:
  bool AcceptPending();

  CSocket m_listen;
  CSocket m_conn;
  std::uint32_t m_nPort;
};
