// CDevCommTcpip: the link device (type 33) that carries the message exchange
// over UDP datagrams. Every station of a link is addressed by its IPv4
// address text and uses the same port for sending and receiving; one
// datagram carries one burst (fragments and a question, an answer or a
// cancel). Properties: 1 the remote station, 2 the local address (empty:
// looked up from the host name; when set, the socket binds it, so that two
// stations can share a host), 3 the port (options 188 down to 129). Only
// ports 101 to 199 send and receive; the runtime's configured offset is
// added to the port bound and sent to. With a remote station configured,
// datagrams from any other address are dropped and counted; the 1st, 2nd,
// 4th, 8th ... drop of a run is reported on the standard error.
//
// Commands written to the device (channel writes): "NetFlowIn <float
// object>", "NetFlowOut <float object>" publish the byte counts;
// "SetRemoteIp <address>", "SetLocalIp <address>", "SetLocalPort <port>".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ports/DevCommBase.h"

class CArchive;
class CSocket;
struct SocketAddress;

class CDevCommTcpip : public CDevCommBase {
public:
  static constexpr std::int32_t kTypeId = 33;
  // The link base's archive form is the whole of the class's.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  static constexpr std::int32_t kCountWrap = 0x3E800000;
  static constexpr int kMaxDatagramsPerRead = 4096;

  CDevCommTcpip();
  ~CDevCommTcpip() override;

  std::int32_t GetDevType() const override { return kTypeId; }
  std::int32_t AttachThread(CThreadCollect* thread) override;
  void StopRun() override;
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;

  void GetOwnAddress(CString& address) override;
  void GetRemoteAddress(CString& address) override { address = GetPropertyValue(0); }
  void WriteBytes(const CByteArray& bytes, const CString& target) override;
  bool ReadBytes(CByteArray& bytes) override;

  bool HasSocket() const { return m_socket != nullptr; }
  std::int32_t GetPort() const { return m_nPort; }
  // The port the socket is bound to (with the offset); 0 without a socket.
  std::int32_t GetBoundPort() const;
  std::int32_t GetBytesSent() const { return m_nBytesSent; }
  std::int32_t GetBytesReceived() const { return m_nBytesReceived; }
  std::int32_t GetNetFlowInId() const { return m_nFlowInId; }
  std::int32_t GetNetFlowOutId() const { return m_nFlowOutId; }
  // Datagrams of this run dropped for coming from another address than the
  // remote station.
  std::uint32_t GetForeignDatagrams() const { return m_nForeignDatagrams; }

protected:
  // The host name and its addresses (a seam for tests).
  virtual std::string LocalHostName();
  virtual bool HostAddresses(const std::string& host, std::vector<std::uint32_t>& ips);
  // The IPv4 address of a station's address text (a seam for tests).
  virtual bool ResolveStation(const std::string& station, std::uint32_t& ip);

private:
  bool PortInUse() const { return m_nPort > 100 && m_nPort < 200; }
  // A socket bound to the link's port; what keeps it from being made is
  // said once (no socket: the link exchanges nothing).
  void OpenSocket();
  // error: the system's, 0 when the port with its offset lies outside 1 to
  // 65535.
  void SayNoSocket(const SocketAddress& local, int error);
  void CloseSocket();
  std::int32_t WirePort() const;
  void NoteForeignDatagram(const SocketAddress& from);
  // A station's address from the lookups of this socket; looked up on a miss.
  bool StationAddress(const CString& station, std::uint32_t& ip);
  void ForgetStation(const CString& station);
  void ForgetStations();
  std::uint32_t RemoteFilter();
  static void CountAndPublish(std::int32_t& counter, std::int32_t bytes, std::int32_t dataId);

  std::unique_ptr<CSocket> m_socket;
  std::int32_t m_nPort = 0;
  std::int32_t m_nFlowOutId = -1;
  std::int32_t m_nFlowInId = -1;
  std::int32_t m_nBytesSent = 0;
  std::int32_t m_nBytesReceived = 0;
  std::uint32_t m_nForeignDatagrams = 0;
  // The address of the remote station as last looked up, and its text.
  CString m_strFilterText;
  std::uint32_t m_nFilterIp = 0;
  bool m_bFilterKnown = false;
  // The stations sent to on this socket and their addresses, looked up once
  // per socket and again after a failed lookup or send; the oldest goes
  // first when a new one comes.
  struct KnownStation {
    CString text;
    std::uint32_t ip = 0;
  };
  std::array<KnownStation, 8> m_stations;
  std::size_t m_nNextStation = 0;
  // Kept for the socket's life: one datagram at a time is received into it.
  std::vector<BYTE> m_datagram;
};
