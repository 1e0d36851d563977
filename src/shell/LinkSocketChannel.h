// CLinkSocketChannel: the host link as a TCP server. It listens on the port
// given and the bind address of the settings (127.0.0.1 unless configured),
// serves one connection at a time and lets a new connection from an allowed
// peer replace the current one. A connection from a peer the settings do
// not allow is closed at once and never served.
#pragma once

#include <cstdint>

#include "platform/Socket.h"
#include "shell/LinkChannel.h"

class CLinkSocketChannel : public CLinkChannel {
public:
  // How long a write waits for the peer to take the bytes before the
  // connection is given up.
  static constexpr int kSendTimeoutMs = 10000;

  CLinkSocketChannel(CLinkManager* manager, std::uint32_t listenPort);
  ~CLinkSocketChannel() override;

  // Send's result: the byte count, 0 without a connection, -1 when the
  // send failed (the connection is then closed).
  int Write(const BYTE* data, int count) override;
  int Read(BYTE* buffer, int maxCount) override;

  // Listens when not yet listening, drops a failed or closed connection and
  // takes a pending one; true when a connection is there to serve.
  bool EnsureConnected();

  bool IsListening() const { return m_listen.IsOpen(); }
  bool HasConnection() const { return m_conn.IsOpen(); }
  // The port the server listens on (the one given, or the one the system
  // chose for port 0); 0 when not listening.
  std::uint16_t GetListenPort() const;
  // The local address the server listens on; false when not listening.
  bool GetListenAddress(SocketAddress& out) const;

private:
  bool StartListening();
  bool AcceptPending();

  CSocket m_listen;
  CSocket m_conn;
  std::uint32_t m_nPort;
};
