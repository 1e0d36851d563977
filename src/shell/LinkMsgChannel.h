// CLinkMsgChannel: the copy-data host link. The configuration program on the
// same machine sends the link's bytes as pieces over the local channel, a
// sequenced-packet socket whose file lies in the program directory (name
// from the settings); each piece is appended to the channel's copy-data
// input, and the connection it came on becomes the peer that replies go to.
// Until a piece has come, replies are dropped. Only programs of the same
// user can connect.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/LocalChannel.h"
#include "shell/LinkChannel.h"

class CLinkMsgChannel : public CLinkChannel {
public:
  // Replies go out in pieces of at most this many bytes.
  static constexpr int kPieceSize = 1024;
  // Connections kept at once; a new one beyond replaces the oldest.
  static constexpr size_t kMaxConnections = 8;

  // Listens on the socket file of that (system) path.
  CLinkMsgChannel(CLinkManager* manager, const CString& socketPath);
  ~CLinkMsgChannel() override;

  // 1 when sent (or dropped for want of a peer); -1 when the peer's
  // connection failed.
  int Write(const BYTE* data, int count) override;
  // Takes the pieces that have come, then moves at most maxCount bytes from
  // the front of the copy-data input.
  int Read(BYTE* buffer, int maxCount) override;

  // Appends received bytes and makes their sender the peer.
  void AppendInput(const BYTE* data, int count, CLocalConnection* sender);

  bool IsListening() const { return m_listener.IsListening(); }
  bool HasPeer() const { return m_pPeer != nullptr; }
  const std::string& GetSocketFile() const { return m_listener.GetNativePath(); }

private:
  void TakePieces();
  void DropConnection(size_t index);

  CLocalListener m_listener;
  std::vector<std::unique_ptr<CLocalConnection>> m_connections;
  CLocalConnection* m_pPeer = nullptr;
  std::vector<BYTE> m_copyInput;
  size_t m_copyStart = 0;
  std::array<BYTE, CLocalConnection::kMaxPieceSize> m_piece{};
};
