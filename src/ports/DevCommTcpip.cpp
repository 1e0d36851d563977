/*
 * Carries a link's bytes over one UDP socket that binds and sends to the same port number.
 * AttachThread reads the port property, opens the socket and resets the run's counters; StopRun
 * closes it. WriteBytes turns the target's text into an address through a small table of known
 * stations, and ReadBytes joins the received datagrams into one array, dropping those that fail
 * the remote filter. Table and filter hold lookups made for the current socket, so opening or
 * closing one clears both.
 */
#include "ports/DevCommTcpip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/Encoding.h"
#include "os/Socket.h"
#include "ports/LinkCommands.h"
#include "ports/LinkEnvironment.h"

namespace {

constexpr int kMaxDatagram = 65536;

// Pairs each port with a running number: k = 1 gives 188 with 1, k = 60 gives 129 with 60. The
// constructor takes the first entry as the default.
std::vector<CString> PortOptions() {
  std::vector<CString> options;
  const CString address = GbkFromUtf8("地址");
  for (int k = 1; k <= 60; ++k) {
    CString option;
    option.Format("%d - ", 189 - k);
    options.push_back(option + address + CString(std::to_string(k)));
  }
  return options;
}

}  // namespace

CDevCommTcpip::CDevCommTcpip() {
  const std::vector<CString> ports = PortOptions();
  AddProperty(GbkFromUtf8("远程工作站点"), CString(), CString());
  AddProperty(GbkFromUtf8("本机地址"), CString(), CString());
  AddProperty(GbkFromUtf8("网络端口号"), ports.front(), JoinOptions(ports));
}

CDevCommTcpip::~CDevCommTcpip() = default;

// Adds in 64 bits so that a large offset cannot overflow before the range test. 0 stands for no
// usable port: 188 with an offset of 65400 makes 65588, above 65535, and gives 0.
std::int32_t CDevCommTcpip::WirePort() const {
  const std::int64_t port = static_cast<std::int64_t>(m_nPort) + GetUdpPortOffset();
  return port > 0 && port <= 0xFFFF ? static_cast<std::int32_t>(port) : 0;
}

std::int32_t CDevCommTcpip::GetBoundPort() const {
  SocketAddress local;
  return m_socket && m_socket->GetLocalAddress(local) ? local.port : 0;
}

void CDevCommTcpip::OpenSocket() {
  auto socket = std::make_unique<CSocket>();
  SocketAddress local;
  local.port = static_cast<std::uint16_t>(WirePort());
  // A set local address is bound, so that two stations can share a host;
  // anything else binds every interface.
  std::uint32_t ip = 0;
  if (ParseIPv4(GetPropertyValue(1).str(), ip)) local.ip = ip;
  // Port 0 is refused before the bind, because binding 0 lets the system pick a free port that the
  // other stations do not send to. m_socket is set only after every step has succeeded.
  if (local.port == 0 || !socket->CreateUdp() || !socket->Bind(local)) {
    SayNoSocket(local, local.port == 0 ? 0 : socket->GetLastError());
    return;
  }
  m_socket = std::move(socket);
  // A new socket looks every station up afresh.
  ForgetStations();
  if (m_datagram.empty()) m_datagram.resize(kMaxDatagram);
}

// Builds one message in two languages side by side; shown stays UTF-8 until it is complete and is
// converted only then.
void CDevCommTcpip::SayNoSocket(const SocketAddress& local, int error) {
  CString port;
  CString shown;
  port.Format("UDP port %d", m_nPort);
  shown.Format("UDP端口%d", m_nPort);
  const std::int32_t offset = GetUdpPortOffset();
  if (offset != 0) {
    port.AppendFormat(" + UdpPortOffset %d", offset);
    shown.AppendFormat("（加UdpPortOffset %d）", offset);
  }
  if (local.ip != 0) {
    port.AppendFormat(" on %s", local.IpText().c_str());
    shown.AppendFormat("，地址%s", local.IpText().c_str());
  }
  if (error == 0) {
    NoteFailure("exchanges nothing: its " + port.str() + " lies outside 1 to 65535",
                GbkFromUtf8("不交换数据：") + GbkFromUtf8(shown.c_str()) + GbkFromUtf8("超出1到65535"));
    return;
  }
  const std::string reason = std::strerror(error);
  NoteFailure("exchanges nothing: its " + port.str() + " cannot be bound (" + reason + ")",
              GbkFromUtf8("不交换数据：") + GbkFromUtf8(shown.c_str()) +
                  GbkFromUtf8(("无法绑定（" + reason + "）").c_str()));
}

void CDevCommTcpip::CloseSocket() {
  ForgetStations();
  if (!m_socket) return;
  m_socket->ShutdownSend();
  m_socket->Close();
  m_socket.reset();
}

// A port outside 100 to 200 attaches without opening a socket or resetting the counters. For a
// port in range, a socket left from an earlier attach gives -1, so StopRun must come between two
// attaches. The flow ids return to -1 here, so NetFlowIn and NetFlowOut have to be sent after the
// attach.
std::int32_t CDevCommTcpip::AttachThread(CThreadCollect* thread) {
  m_nPort = GetPropertyNumber(2);
  if (m_nPort < 100 || m_nPort > 200) return CDevCommBase::AttachThread(thread);
  if (m_socket) return -1;
  OpenSocket();
  m_nFlowInId = m_nFlowOutId = -1;
  m_nBytesSent = m_nBytesReceived = 0;
  m_nForeignDatagrams = 0;
  return CDevCommBase::AttachThread(thread);
}

void CDevCommTcpip::StopRun() {
  CloseSocket();
  CDevCommBase::StopRun();
}

// The address found is kept in property 1 and returned from there until a failed send in
// WriteBytes clears it. Of several host addresses the last is taken; with none, the lower-case
// host name is used.
void CDevCommTcpip::GetOwnAddress(CString& address) {
  if (!GetPropertyValue(1).IsEmpty()) {
    address = GetPropertyValue(1);
    return;
  }
  CString host(LocalHostName());
  host.MakeLower();
  std::vector<std::uint32_t> ips;
  if (!host.IsEmpty() && HostAddresses(host.str(), ips) && !ips.empty()) {
    SocketAddress last;
    last.ip = ips.back();
    address = CString(last.IpText());
  } else {
    address = host;
  }
  SetPropertyValue(1, address);
}

std::string CDevCommTcpip::LocalHostName() { return GetLocalHostName(); }

bool CDevCommTcpip::HostAddresses(const std::string& host, std::vector<std::uint32_t>& ips) {
  return ResolveIPv4All(host, ips);
}

bool CDevCommTcpip::ResolveStation(const std::string& station, std::uint32_t& ip) { return ResolveIPv4(station, ip); }

// An ip of 0 marks a free slot, which is why a lookup yielding 0 counts as failed. Slots are
// filled in a ring: after the eighth station the index is (7 + 1) % 8 = 0, so a ninth replaces the
// first.
bool CDevCommTcpip::StationAddress(const CString& station, std::uint32_t& ip) {
  for (const KnownStation& known : m_stations) {
    if (known.ip != 0 && known.text == station) {
      ip = known.ip;
      return true;
    }
  }
  // A failed lookup is not kept: the next use looks up again.
  if (!ResolveStation(station.str(), ip) || ip == 0) return false;
  KnownStation& slot = m_stations[m_nNextStation];
  m_nNextStation = (m_nNextStation + 1) % m_stations.size();
  slot.text = station;
  slot.ip = ip;
  return true;
}

void CDevCommTcpip::ForgetStation(const CString& station) {
  for (KnownStation& known : m_stations) {
    if (known.text == station) known.ip = 0;
  }
}

void CDevCommTcpip::ForgetStations() {
  for (KnownStation& known : m_stations) known.ip = 0;
  m_bFilterKnown = false;
}

void CDevCommTcpip::WriteBytes(const CByteArray& bytes, const CString& target) {
  if (!m_socket || !PortInUse() || target.IsEmpty() || bytes.IsEmpty()) return;
  SocketAddress to;
  to.port = static_cast<std::uint16_t>(WirePort());
  // The lookup runs first because it fills to.ip for the send. A send of fewer bytes than given
  // counts as failed and adds nothing to the flow count.
  if (!StationAddress(target, to.ip) ||
      m_socket->SendTo(bytes.GetData(), bytes.GetSize(), to) != bytes.GetSize()) {
    // The station and the own address are looked up again at their next use.
    ForgetStation(target);
    SetPropertyValue(1, CString());
    return;
  }
  linkcmd::CountAndPublish(m_nBytesSent, bytes.GetSize(), m_nFlowOutId);
}

std::uint32_t CDevCommTcpip::RemoteFilter() {
  // Looked up again when the remote station's text changed, after a failed
  // lookup and on a new socket; not at every read.
  if (m_bFilterKnown && GetPropertyValue(0) == m_strFilterText) return m_nFilterIp;
  m_strFilterText = GetPropertyValue(0);
  m_nFilterIp = 0;
  m_bFilterKnown = !m_strFilterText.IsEmpty() && ResolveStation(m_strFilterText.str(), m_nFilterIp);
  if (!m_bFilterKnown) m_nFilterIp = 0;
  return m_nFilterIp;
}

// True means that the link has a socket and a port in use, not that bytes arrived. Datagrams are
// joined without a mark between them, and the base's ReadBytes runs last in either case.
bool CDevCommTcpip::ReadBytes(CByteArray& bytes) {
  bytes.RemoveAll();
  bool result = false;
  if (m_socket && PortInUse()) {
    result = true;
    // Datagrams from another address than a configured remote station are
    // not taken: a stranger cannot inject frames.
    const std::uint32_t remote = RemoteFilter();
    const bool filter = remote != 0;
    std::int32_t amount = 0;
    // Dropped datagrams use up turns too, so a steady stream from strangers cannot hold the loop
    // for longer than the limit.
    for (int i = 0; i < kMaxDatagramsPerRead; ++i) {
      SocketAddress from;
      const int n = m_socket->ReceiveFrom(m_datagram.data(), kMaxDatagram, &from);
      if (n < 0) break;
      if (filter && from.ip != remote) {
        NoteForeignDatagram(from);
        continue;
      }
      bytes.Append(m_datagram.data(), n);
      amount += n;
    }
    linkcmd::CountAndPublish(m_nBytesReceived, amount, m_nFlowInId);
  }
  CDevCommBase::ReadBytes(bytes);
  return result;
}

// A power of two has a single bit set, so n & (n - 1) is 0 for it: 8 & 7 = 0 is reported, 6 & 5 =
// 4 is not.
void CDevCommTcpip::NoteForeignDatagram(const SocketAddress& from) {
  ++m_nForeignDatagrams;
  // Reported at the 1st, 2nd, 4th, 8th ... drop of a run: an operator sees
  // that strangers send, and a flood cannot flood the log.
  if ((m_nForeignDatagrams & (m_nForeignDatagrams - 1)) != 0) return;
  std::fprintf(stderr, "vexo_runtime: link %s dropped %u datagram(s) from other stations than %s, the last from %s\n",
               GetName().c_str(), m_nForeignDatagrams, m_strFilterText.c_str(), from.IpText().c_str());
}

std::int32_t CDevCommTcpip::WriteChannel(std::unique_ptr<CString> text) {
  CString keyword, argument;
  if (!text || !linkcmd::SplitCommand(*text, keyword, argument)) return 0;
  if (keyword.CompareNoCase("NetFlowIn") == 0) {
    m_nFlowInId = linkcmd::FindFloatDataId(argument);
  } else if (keyword.CompareNoCase("NetFlowOut") == 0) {
    m_nFlowOutId = linkcmd::FindFloatDataId(argument);
  } else if (argument.IsEmpty()) {
    return 0;
  } else if (keyword.CompareNoCase("SetRemoteIp") == 0) {
    SetPropertyValue(0, argument);
    GetDispatchObject().SetReplyAddress(argument);
  } else if (keyword.CompareNoCase("SetLocalIp") == 0) {
    SetPropertyValue(1, argument);
    if (m_socket) {
      CloseSocket();
      OpenSocket();
    }
  } else if (keyword.CompareNoCase("SetLocalPort") == 0) {
    // Noted before CloseSocket clears the pointer: only a link that had a socket gets a new one
    // here, otherwise just the number changes.
    const bool had = m_socket != nullptr;
    CloseSocket();
    SetPropertyValue(2, argument);
    m_nPort = GetPropertyNumber(2);
    if (m_nPort >= 100 && m_nPort <= 200 && had) OpenSocket();
  }
  return 0;
}

const CRuntimeClass CDevCommTcpip::kClass{"CDevCommTcpip", 0, &CDevCommBase::kClass, CreateObjectOf<CDevCommTcpip>};
