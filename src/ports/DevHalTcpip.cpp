/*
 * Moves bytes between a socket and the device's receive buffer, and opens the socket again when it
 * fails. Connect chooses UDP, client or server from m_nTcp and m_nServer; after that, reads go
 * through ReceivePending, which drains the socket into m_buffer, and sends go through SendData.
 * Both first poll for a waiting client, so server mode needs no thread of its own. Drivers reach
 * the same paths through a table of plain functions, and automation clients through the proxy at
 * the end. The methods that pause or reconnect do so mostly outside m_lock, which matters when
 * calls are added or reordered.
 */
#include "ports/DevHalTcpip.h"

#include "devices/DevFieldIo.h"
#include "os/Archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/ByteStream.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/DispatchArgs.h"

namespace {

// Large enough for the biggest UDP datagram over IPv4, so none is cut short by the buffer.
constexpr int kTempBuffer = 65535;
// The longest a send waits for the socket to take the bytes.
constexpr int kSendTimeoutMs = 2000;

// The pointer was stored from a CDevHalTcpip* in the constructor, so it must be cast back to
// exactly that type.
CDevHalTcpip& DeviceOf(void* socket) { return *static_cast<CDevHalTcpip*>(socket); }

// All or nothing: the full length when everything was sent, otherwise -1, never a partial count.
std::int32_t CallSend(void* socket, const void* data, std::int32_t length) {
  if (data == nullptr || length < 0) return -1;
  return DeviceOf(socket).SendData(static_cast<const BYTE*>(data), length) == 0 ? length : -1;
}

// Tries at least once, even with a timeout of 0, then every 10 ms until bytes arrive. TakeBuffered
// locks for each try, so other threads can use the device between tries.
std::int32_t CallReceive(void* socket, void* buffer, std::int32_t capacity, std::int32_t timeoutMs) {
  if (buffer == nullptr || capacity < 0) return -1;
  CDevHalTcpip& device = DeviceOf(socket);
  const std::uint32_t start = GetTickCount();
  for (;;) {
    const int n = device.TakeBuffered(static_cast<BYTE*>(buffer), capacity);
    // A capacity of 0 returns at once, since no wait could ever fill it.
    if (n != 0 || capacity == 0) return n;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    if (static_cast<std::int32_t>(GetTickCount() - start) >= timeoutMs) return 0;
    Sleep(10);
  }
}

std::int32_t CallIsConnected(void* socket) { return DeviceOf(socket).IsConnected() ? 1 : 0; }

}  // namespace

CDevHalTcpip::CDevHalTcpip() {
  m_calls.size = sizeof m_calls;
  // The table points back at this object and FillDriverContext hands out the table's address, so a
  // driver may use it only while the device lives.
  m_calls.socket = this;
  m_calls.send = &CallSend;
  m_calls.receive = &CallReceive;
  m_calls.is_connected = &CallIsConnected;
}

CDevHalTcpip::~CDevHalTcpip() = default;

// Port 0 passes and lets the system choose one, which GetLocalPortBound then reports. The result
// in out counts only when this returns true.
bool CDevHalTcpip::LocalAddress(SocketAddress& out) const {
  out.port = static_cast<std::uint16_t>(m_nLocalPort);
  return m_nLocalPort >= 0 && m_nLocalPort <= 0xFFFF && ParseIPv4(m_strLocalAddress.str(), out.ip);
}

bool CDevHalTcpip::ResolveRemote(const std::string& host, std::uint32_t& ip) { return ResolveIPv4(host, ip); }

bool CDevHalTcpip::RemoteAddress(SocketAddress& out) {
  if (m_strRemoteAddress.IsEmpty() || m_nRemotePort < 0 || m_nRemotePort > 0xFFFF) return false;
  // The cached address is good only for the text and port it came from: changing the port from
  // 3000 to 3001 is enough to cause a new lookup. Callers hold m_lock, so a slow lookup delays the
  // device's other threads.
  if (!m_bRemoteKnown || m_nRemoteResolvedPort != m_nRemotePort || m_strRemoteResolved != m_strRemoteAddress) {
    SocketAddress resolved;
    resolved.port = static_cast<std::uint16_t>(m_nRemotePort);
    if (!ResolveRemote(m_strRemoteAddress.str(), resolved.ip)) {
      m_bRemoteKnown = false;
      return false;
    }
    m_remote = resolved;
    m_strRemoteResolved = m_strRemoteAddress;
    m_nRemoteResolvedPort = m_nRemotePort;
    m_bRemoteKnown = true;
  }
  out = m_remote;
  return true;
}

int CDevHalTcpip::GetLocalPortBound() const {
  SocketAddress a;
  return m_socket.GetLocalAddress(a) ? a.port : -1;
}

// The lock ends before the pause so that other threads are not held up by it. m_buffer is not
// cleared, so bytes already received survive a reconnect.
void CDevHalTcpip::Disconnect() {
  {
    CSingleLock guard(&m_lock, TRUE);
    m_accepted.Close();
    m_socket.Close();
  }
  Sleep(10);
}

std::int32_t CDevHalTcpip::Reconnect() {
  Disconnect();
  return Connect();
}

// The reason comes from the socket's last failure, so callers report before they close the socket.
void CDevHalTcpip::SayPortUnusable(const char* protocol, const char* step, const char* stepNotice) {
  const std::string reason = std::strerror(m_socket.GetLastError());
  CString port;
  if (m_strLocalAddress.IsEmpty() || m_strLocalAddress == "0.0.0.0") {
    port.Format("%s port %d", protocol, m_nLocalPort);
  } else {
    port.Format("%s port %s:%d", protocol, m_strLocalAddress.c_str(), m_nLocalPort);
  }
  CString shown = port;
  // The Chinese text takes no spaces here: "UDP port 3000" becomes "UDP端口3000".
  shown.Replace(" port ", "端口");
  NoteFailure("collects nothing: its " + port.str() + " cannot be " + step + " (" + reason + ")",
              GbkFromUtf8("不采集：") + GbkFromUtf8(shown.c_str()) + GbkFromUtf8(stepNotice) +
                  GbkFromUtf8(("（" + reason + "）").c_str()));
}

bool CDevHalTcpip::HasLocalAddress(SocketAddress& local) {
  if (LocalAddress(local)) return true;
  CString address;
  // The address is kept in GBK, so it is converted to UTF-8 for the first text and back with the
  // rest of the second.
  address.Format("\"%s\" port %d", Utf8FromGbk(m_strLocalAddress).c_str(), m_nLocalPort);
  NoteFailure("collects nothing: its local address " + address.str() + " is not valid",
              GbkFromUtf8("不采集：本机地址") + GbkFromUtf8(address.c_str()) + GbkFromUtf8("无效"));
  return false;
}

bool CDevHalTcpip::OpenUdp() {
  SocketAddress local;
  if (!HasLocalAddress(local)) return false;
  if (!m_socket.CreateUdp() || !m_socket.Bind(local)) {
    SayPortUnusable("UDP", "bound", "无法绑定");
    m_socket.Close();
    return false;
  }
  if (m_strRemoteAddress.IsEmpty()) return true;
  SocketAddress remote;
  // When the lookup fails the bound socket stays open, although the result is false.
  if (RemoteAddress(remote)) return true;
  NoteFailure("collects nothing: its remote address \"" + Utf8FromGbk(m_strRemoteAddress) + "\" cannot be resolved",
              GbkFromUtf8("不采集：远程地址“") + m_strRemoteAddress + GbkFromUtf8("”无法解析"));
  return false;
}

bool CDevHalTcpip::OpenListener() {
  SocketAddress local;
  if (!HasLocalAddress(local)) return false;
  bool listening = m_socket.CreateTcp();
  if (listening) {
    // Must precede Bind to have an effect. It lets the port be bound again while connections of
    // the earlier listener are still winding down.
    m_socket.SetReuseAddress(true);
    listening = m_socket.Bind(local) && m_socket.Listen(5);
  }
  if (listening) return true;
  SayPortUnusable("TCP", "listened on", "无法监听");
  m_socket.Close();
  return false;
}

void CDevHalTcpip::ConnectClient(bool pauseOnFailure) {
  // A new connection looks the peer up again.
  ForgetRemote();
  SocketAddress remote;
  if (!m_socket.CreateTcp()) return;
  // Small requests go out at once instead of being held back to be joined with later ones.
  m_socket.SetNoDelay(true);
  // A connection that is still under way (the system's 10035) completes in
  // the background; any other failure closes the socket.
  if (RemoteAddress(remote) && (m_socket.Connect(remote, 0) || m_socket.GetLastError() == ETIMEDOUT)) return;
  m_socket.Close();
  if (pauseOnFailure) Sleep(100);
}

// m_nTcp is looked at first, so with 0 the device is UDP whatever m_nServer says. A client gets 0
// even if its connection failed; only UDP and server mode report -1.
std::int32_t CDevHalTcpip::Connect() {
  Sleep(10);
  Disconnect();
  Sleep(10);
  CSingleLock guard(&m_lock, TRUE);
  ForgetRemote();
  if (m_nTcp == 0) return OpenUdp() ? 0 : -1;
  if (m_nServer == 0) {
    ConnectClient(false);
    return 0;
  }
  return OpenListener() ? 0 : -1;
}

// Closes and reopens under one hold of the lock, so no other thread meets the socket half way. The
// result is 0 in every case; a listener that cannot open is reported through NoteFailure instead.
std::int32_t CDevHalTcpip::ReConnectTcp() {
  if (m_nTcp == 0) return 0;
  CSingleLock guard(&m_lock, TRUE);
  m_accepted.Close();
  m_socket.Close();
  ForgetRemote();
  if (m_nServer != 0) {
    OpenListener();
  } else {
    ConnectClient(true);
  }
  return 0;
}

void CDevHalTcpip::PollAccept() {
  CSingleLock guard(&m_lock, TRUE);
  if (!IsServer() || !m_socket.IsOpen()) return;
  SocketAddress remote;
  const bool onlyRemote = RemoteAddress(remote);
  // Bounded: a burst of connections is taken a few at a time per pass.
  for (int i = 0; i < 16; ++i) {
    CSocket incoming;
    SocketAddress peer;
    if (!m_socket.Accept(incoming, &peer)) return;
    // Only the ip is compared, because a client's own port is normally picked by its system.
    if (onlyRemote && peer.ip != remote.ip) {
      ++m_nRefused;
      continue;  // closed as it goes out of scope
    }
    m_accepted = std::move(incoming);  // the newest client replaces the one before
  }
}

bool CDevHalTcpip::IsConnected() {
  CSingleLock guard(&m_lock, TRUE);
  if (m_nTcp == 0) return m_socket.IsOpen();
  if (IsServer()) return m_accepted.IsOpen() && !m_accepted.HasFailed();
  SocketAddress peer;
  // A TCP socket has a peer address only once the connection is established, so one still
  // connecting counts as not connected.
  return m_socket.IsOpen() && m_socket.GetPeerAddress(peer);
}

// Runs with m_lock held by ReceivePending. The size is tested before each datagram and datagrams
// are appended whole, so the buffer can pass kMaxBuffered by up to one datagram.
void CDevHalTcpip::ReceiveDatagrams() {
  SocketAddress remote;
  const bool onlyRemote = RemoteAddress(remote);
  BYTE* temp = ReceiveBuffer();
  while (m_buffer.GetSize() < kMaxBuffered) {
    SocketAddress from;
    const int n = m_socket.ReceiveFrom(temp, kTempBuffer, &from);
    if (n < 1) return;
    if (onlyRemote && !(from == remote)) {
      ++m_nDropped;
      continue;
    }
    m_buffer.Append(temp, n);
  }
}

// Both receive paths share this memory, so it may be used only under m_lock.
BYTE* CDevHalTcpip::ReceiveBuffer() {
  // Made at the first read and kept for the device's life.
  if (m_receive.empty()) m_receive.resize(kTempBuffer);
  return m_receive.data();
}

void CDevHalTcpip::ReceiveStream() {
  CSocket& socket = DataSocket();
  // Without a client DataSocket falls back to the listening socket, whose failing read would be
  // taken for a closed connection below.
  if (IsServer() && !m_accepted.IsOpen()) return;  // nobody to read from yet
  BYTE* temp = ReceiveBuffer();
  while (m_buffer.GetSize() < kMaxBuffered) {
    const int pending = socket.GetPendingBytes();
    if (pending < 0) return;
    // Asks for no more than the room left: with 1048000 bytes buffered, 576. The loop condition
    // keeps this above 0, so a result of 0 means the peer closed.
    const int n = socket.Receive(temp, std::min(kTempBuffer, kMaxBuffered - m_buffer.GetSize()));
    // An idle connection must be told apart here, before the next test closes the socket.
    if (n == CSocket::kWouldBlock) return;
    if (n <= 0) {
      // The peer closed or the connection failed: a server waits for the
      // next client, a client connects again.
      if (IsServer()) {
        m_accepted.Close();
        ForgetRemote();  // the next client is checked against a fresh lookup
      } else {
        m_socket.Close();
        ConnectClient(false);
      }
      return;
    }
    m_buffer.Append(temp, n);
  }
}

void CDevHalTcpip::ReceivePending() {
  // Done first so that a client that has just connected is read in this same pass.
  PollAccept();
  CSingleLock guard(&m_lock, TRUE);
  if (!m_socket.IsOpen()) return;
  if (DataSocket().GetPendingBytes() < 0) {
    // Reconnect pauses and takes the lock itself, so the lock is released first.
    guard.Unlock();
    Reconnect();
    return;
  }
  if (m_nTcp == 0) {
    ReceiveDatagrams();
  } else {
    ReceiveStream();
  }
}

// count is written only when the socket is open, so callers should set it beforehand.
std::int32_t CDevHalTcpip::ReadBuffered(CByteArray* out, std::int32_t* count) {
  if (!HasSocket()) return 0;
  ReceivePending();
  CSingleLock guard(&m_lock, TRUE);
  if (count != nullptr) *count = m_buffer.GetSize();
  if (out != nullptr) {
    // The swap avoids a copy; what the caller's array held lands in m_buffer and is dropped by the
    // next line.
    out->vec().swap(m_buffer.vec());
    m_buffer.RemoveAll();
  }
  return 0;
}

int CDevHalTcpip::TakeBuffered(BYTE* out, int capacity) {
  if (!HasSocket()) return 0;
  ReceivePending();
  CSingleLock guard(&m_lock, TRUE);
  const int n = std::min(capacity, m_buffer.GetSize());
  if (n <= 0) return 0;
  std::copy(m_buffer.GetData(), m_buffer.GetData() + n, out);
  // Removing from the front keeps arrival order: with 10 bytes buffered and a capacity of 4, the
  // first 4 leave and the other 6 wait.
  m_buffer.vec().erase(m_buffer.vec().begin(), m_buffer.vec().begin() + n);
  return n;
}

// A partly sent block counts as a failure, and the data is not sent again after the reconnect.
// With no open socket it returns 1 without reconnecting.
std::int32_t CDevHalTcpip::SendData(const BYTE* data, int length) {
  PollAccept();
  CSingleLock guard(&m_lock, TRUE);
  if (!m_socket.IsOpen()) return 1;
  bool sent = false;
  if (DataSocket().GetPendingBytes() >= 0) {
    if (m_nTcp == 0) {
      SocketAddress remote;
      sent = RemoteAddress(remote) && m_socket.SendTo(data, length, remote) == length;
    } else {
      // A listening socket has no peer: the send fails like the system's.
      sent = !(IsServer() && !m_accepted.IsOpen()) && DataSocket().Send(data, length, kSendTimeoutMs) == length;
    }
  }
  if (sent) return 0;
  guard.Unlock();
  Reconnect();
  return 1;
}

void CDevHalTcpip::FillDriverContext(VexoDriverContext& context) {
  PollAccept();
  context.portKind = VEXO_PORT_TCPIP;
  // A server without a client gives a handle of 0; otherwise the handle is the address of the call
  // table, not a system socket.
  const bool noPeer = IsServer() && !HasAcceptedConnection();
  context.portHandle = noPeer ? 0 : reinterpret_cast<intptr_t>(&m_calls);
}

std::int32_t CDevHalTcpip::AttachThread(CThreadCollect* thread) {
  // The base attaches only after this succeeds. An unreachable peer does not stop a TCP client,
  // for which Connect gives 0.
  if (Connect() < 0) return -1;
  return CDevObj::AttachThread(thread);
}

std::int32_t CDevHalTcpip::Collect(std::int32_t argument) {
  PollAccept();
  return CDevObj::Collect(argument);
}

void CDevHalTcpip::StopRun() {
  Disconnect();
  CDevObj::StopRun();
}

// One list serves loading and storing, so the order of the calls is the stored format. Loading
// fills locals first, and a read that fails part way leaves the device's fields unchanged.
bool CDevHalTcpip::ExchangeTail(CDevFieldIo& io) {
  CString local = m_strLocalAddress;
  CString remote = m_strRemoteAddress;
  std::int32_t v[4] = {m_nLocalPort, m_nRemotePort, m_nTcp, m_nServer};
  // The archive carries three compiled-code blocks first, always empty.
  if (!io.ArchiveEmptyBlocks(3) || !io.Text(local) || !io.Text(remote)) return false;
  for (std::int32_t& value : v) {
    if (!io.Int(value)) return false;
  }
  if (!io.IsLoading()) return true;
  m_strLocalAddress = local;
  m_strRemoteAddress = remote;
  m_nLocalPort = v[0];
  m_nRemotePort = v[1];
  m_nTcp = v[2];
  m_nServer = v[3];
  return true;
}

bool CDevHalTcpip::LoadTail(CByteStream& stream, CDevLoadContext&) {
  CDevStreamIo io(stream);
  return ExchangeTail(io);
}

void CDevHalTcpip::StoreTail(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // The cast holds because ExchangeTail returns before it assigns any member when it is storing.
  const_cast<CDevHalTcpip*>(this)->ExchangeTail(io);
}

void CDevHalTcpip::Serialize(CArchive& archive) {
  CDevObj::Serialize(archive);
  CDevArchiveIo io(archive);
  ExchangeTail(io);
}

const CRuntimeClass CDevHalTcpip::kClass{"CDevHalTcpip", 0, &CDevObj::kClass, CreateObjectOf<CDevHalTcpip>};

// --- automation object ----------------------------------------------------------

namespace {

// Position plus one is the id, which must match the cases in Invoke.
constexpr DispMember kTcpMembers[CDevHalTcpipProxy::kMemberCount] = {
    {"TcpipRead", 1}, {"TcpipWrite", 2}, {"TcpipWriteAndRead", 3}, {"EditProperties", 0}, {"TcpipReConnect", 0}};

}  // namespace

HRESULT CDevHalTcpipProxy::GetIDsOfNames(const char* name, DISPID& id) {
  return FindDispMember(kTcpMembers, kMemberCount, name, id);
}

HRESULT CDevHalTcpipProxy::Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args,
                                  CDispVariant* result) {
  const HRESULT checked = CheckDispCall(kTcpMembers, kMemberCount, id, flags, args.size());
  if (checked != S_OK) return checked;
  std::int32_t value = 0;
  switch (id) {
    case 1: value = Read(args[0]); break;
    // The length comes first here, while TcpipWriteAndRead takes the array first.
    case 2: value = Write(ArgInt(args[0]), args[1]); break;
    case 3: value = WriteAndRead(args[0], ArgInt(args[1]), ArgInt(args[2])); break;
    case 5: m_device.ReConnectTcp(); break;
    default: break;  // 4: nothing to edit
  }
  if (result != nullptr) *result = CDispVariant::Long(value);
  return S_OK;
}

std::int32_t CDevHalTcpipProxy::Read(const CDispVariant& data) {
  CSafeArray* array = ByteArrayRef(data);
  if (array == nullptr) return 0;
  // Bytes beyond the array stay buffered for the next read.
  return m_device.TakeBuffered(array->Bytes(), array->Count());
}

// Gives 0 for sent and also for nothing to send, -1 for a failed send. A length beyond the array
// is cut to its size.
std::int32_t CDevHalTcpipProxy::Write(std::int32_t length, const CDispVariant& data) {
  CSafeArray* array = ByteArrayRef(data);
  if (array == nullptr || length <= 0) return 0;
  return m_device.SendData(array->Bytes(), std::min(length, array->Count())) == 0 ? 0 : -1;
}

// The reply overwrites the request in the same array. The first bytes to arrive end the wait, so a
// reply may come back in part; with ms at 0 or below nothing is read.
std::int32_t CDevHalTcpipProxy::WriteAndRead(const CDispVariant& data, std::int32_t length, std::int32_t ms) {
  CSafeArray* array = ByteArrayRef(data);
  if (array == nullptr) return 0;
  if (length > 0) m_device.SendData(array->Bytes(), std::min(length, array->Count()));
  const std::uint32_t start = GetTickCount();
  while (static_cast<std::int32_t>(GetTickCount() - start) < ms) {
    std::int32_t count = 0;
    // Passing no array fetches the count and leaves the bytes buffered for TakeBuffered.
    m_device.ReadBuffered(nullptr, &count);
    if (count > 0) return m_device.TakeBuffered(array->Bytes(), array->Count());
    Sleep(10);
  }
  return 0;
}
