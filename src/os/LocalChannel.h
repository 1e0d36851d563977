// The local message channel between two programs of the same user on this
// machine: a Unix-domain SOCK_SEQPACKET socket whose file lies in a folder
// of the caller's choice (the runtime uses its program directory). Pieces
// keep their boundaries: each SendPiece arrives as exactly one ReceivePiece,
// which is what the copy-data link needs.
//
// Safety: the socket file is created readable and writable by its owner
// only, and the listener accepts only peers that run under the same user id
// (checked with SO_PEERCRED). A stale socket file left by an ended program
// is replaced; any other file of that name is left alone and Listen fails.
#pragma once

#include <memory>
#include <string>

#include "os/Socket.h"

class CString;

class CLocalConnection {
public:
  // The largest piece a connection sends or takes whole.
  static constexpr int kMaxPieceSize = 65536;
  static constexpr int kClosed = 0;
  static constexpr int kError = -1;
  static constexpr int kWouldBlock = -2;

  explicit CLocalConnection(CSocket socket) : m_socket(std::move(socket)) {}
  CLocalConnection(const CLocalConnection&) = delete;
  CLocalConnection& operator=(const CLocalConnection&) = delete;

  // Connects to the listener at the socket file (a system path); null when
  // nobody listens there or the path does not fit a socket address.
  static std::unique_ptr<CLocalConnection> Connect(const CString& path);

  // Sends one piece of 1 to kMaxPieceSize bytes, waiting up to timeoutMs
  // (negative: no limit) for room. Returns count, or kError.
  int SendPiece(const void* data, int count, int timeoutMs);
  // Sends one piece of 1 to kMaxPieceSize bytes without waiting: count, 0
  // when the connection has no room for it now, or kError.
  int SendPieceNow(const void* data, int count);
  // Takes one waiting piece without blocking: its size (a piece longer than
  // capacity is cut to it), kClosed when the peer has gone, kWouldBlock, or
  // kError.
  int ReceivePiece(void* buffer, int capacity);
  bool WaitReadable(int timeoutMs) const { return m_socket.WaitReadable(timeoutMs); }

  bool IsOpen() const { return m_socket.IsOpen(); }
  void Close() { m_socket.Close(); }

private:
  CSocket m_socket;
};

class CLocalListener {
public:
  CLocalListener() = default;
  // Closes and removes the socket file it created.
  ~CLocalListener();
  CLocalListener(const CLocalListener&) = delete;
  CLocalListener& operator=(const CLocalListener&) = delete;

  // Creates the socket file (a system path) and listens on it. False when
  // the path is too long for a socket address, another file has that name,
  // or another listener is alive there.
  bool Listen(const CString& path, int backlog = 5);
  bool IsListening() const { return m_socket.IsOpen(); }
  // The POSIX path of the socket file.
  const std::string& GetNativePath() const { return m_native; }

  // Accepts one pending connection without blocking; null when none is
  // pending. A peer of another user is closed at once and the next pending
  // one is tried.
  std::unique_ptr<CLocalConnection> AcceptPending();
  void Close();

private:
  CSocket m_socket;
  std::string m_native;
  unsigned long m_inode = 0;  // of the socket file this listener made
};
