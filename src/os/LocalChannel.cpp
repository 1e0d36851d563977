#include "os/LocalChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/CString.h"
#include "os/Path.h"

namespace {

bool MakeAddress(const std::string& native, sockaddr_un& out) {
  std::memset(&out, 0, sizeof out);
  out.sun_family = AF_UNIX;
  if (native.empty() || native.size() >= sizeof out.sun_path) return false;
  std::memcpy(out.sun_path, native.data(), native.size());
  return true;
}

int NewSeqPacketSocket() { return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Connects a blocking-style attempt on a non-blocking Unix socket: a local
// connect completes at once or fails (EAGAIN when the backlog is full).
bool ConnectTo(int fd, const sockaddr_un& address) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool SameUser(int fd) {
  ucred cred;
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace

std::unique_ptr<CLocalConnection> CLocalConnection::Connect(const CString& path) {
  sockaddr_un address;
  if (!MakeAddress(ToNativePath(path), address)) return nullptr;
  CSocket socket(NewSeqPacketSocket());
  if (!socket.IsOpen() || !ConnectTo(socket.GetDescriptor(), address)) return nullptr;
  return std::make_unique<CLocalConnection>(std::move(socket));
}

int CLocalConnection::SendPiece(const void* data, int count, int timeoutMs) {
  if (!m_socket.IsOpen() || count <= 0 || count > kMaxPieceSize) return kError;
  // A sequenced-packet socket takes a piece whole or not at all, so the
  // stream send of CSocket (which loops on partial sends) sends it as one.
  return m_socket.Send(data, count, timeoutMs) == count ? count : kError;
}

int CLocalConnection::SendPieceNow(const void* data, int count) {
  if (!m_socket.IsOpen() || count <= 0 || count > kMaxPieceSize) return kError;
  // The piece goes whole or, without room, not at all.
  const int sent = m_socket.SendNow(data, count);
  if (sent == count || sent == 0) return sent;
  return kError;
}

int CLocalConnection::ReceivePiece(void* buffer, int capacity) {
  if (!m_socket.IsOpen()) return kError;
  const int r = m_socket.Receive(buffer, capacity);
  if (r == CSocket::kWouldBlock) return kWouldBlock;
  if (r == CSocket::kError) return kError;
  return r;  // 0: the peer closed its end (an empty piece is never sent)
}

CLocalListener::~CLocalListener() { Close(); }

bool CLocalListener::Listen(const CString& path, int backlog) {
  Close();
  const std::string native = ToNativePath(path);
  sockaddr_un address;
  if (!MakeAddress(native, address)) return false;

  struct stat st;
  if (::lstat(native.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return false;
    // A socket file: alive when someone still accepts on it.
    CSocket probe(NewSeqPacketSocket());
    if (!probe.IsOpen()) return false;
    if (ConnectTo(probe.GetDescriptor(), address)) return false;
    if (errno != ECONNREFUSED) return false;
    if (::unlink(native.c_str()) != 0) return false;
  }

  CSocket socket(NewSeqPacketSocket());
  if (!socket.IsOpen()) return false;
  if (::bind(socket.GetDescriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (::chmod(native.c_str(), S_IRUSR | S_IWUSR) != 0 || !socket.Listen(backlog)) {
    ::unlink(native.c_str());
    return false;
  }
  struct stat made;
  m_inode = ::lstat(native.c_str(), &made) == 0 ? made.st_ino : 0;
  m_socket = std::move(socket);
  m_native = native;
  return true;
}

std::unique_ptr<CLocalConnection> CLocalListener::AcceptPending() {
  while (m_socket.IsOpen()) {
    CSocket accepted;
    if (!m_socket.Accept(accepted)) return nullptr;
    if (SameUser(accepted.GetDescriptor())) return std::make_unique<CLocalConnection>(std::move(accepted));
  }
  return nullptr;
}

void CLocalListener::Close() {
  if (!m_socket.IsOpen()) return;
  m_socket.Close();
  // Only the file this listener made goes: a listener that replaced it
  // since has a socket of another inode there, which stays.
  struct stat st;
  if (::lstat(m_native.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode) {
    ::unlink(m_native.c_str());
  }
  m_native.clear();
  m_inode = 0;
}
