// CDevHalTcpip: the TCP/IP port device (type 29), a top-level device that
// owns one socket over which its children talk to a peer: a UDP socket, a
// TCP client connection, or a TCP server that serves one accepted
// connection at a time (the newest; accepts are polled on the collection
// thread). What arrives is kept in a receive buffer and handed out on
// request; a failed send or read re-creates the socket.
//
// With a remote address set, the server accepts only that peer and a UDP
// device drops datagrams from any other source (both counted). One lock per
// device serialises the buffer and the socket operations of every thread.
//
// The remote address is looked up once per connection: (re)connecting and a
// failed connection forget it, and a lookup that failed is tried again at the
// next use. Polls receive into one buffer the device keeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/DevObj.h"
#include "devices/DevPortParent.h"
#include "os/Collections.h"
#include "os/Dispatch.h"
#include "os/Socket.h"
#include "os/Sync.h"

class CArchive;
class CDevFieldIo;
class CDevHalTcpip;

// The automation face of the device: 5 members, dispatch ids 1 to 5.
class CDevHalTcpipProxy final : public IDispatchObject {
public:
  static constexpr const char* kInterfaceId = "{2FE1C542-E847-4EE6-9471-BCCECFE84BD9}";
  static constexpr int kMemberCount = 5;

  explicit CDevHalTcpipProxy(CDevHalTcpip& device) : m_device(device) {}
  HRESULT GetIDsOfNames(const char* name, DISPID& id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args, CDispVariant* result) override;

private:
  std::int32_t Read(const CDispVariant& data);
  std::int32_t Write(std::int32_t length, const CDispVariant& data);
  std::int32_t WriteAndRead(const CDispVariant& data, std::int32_t length, std::int32_t ms);

  CDevHalTcpip& m_device;
};

class CDevHalTcpip : public CDevObj {
public:
  static constexpr std::int32_t kTypeId = 29;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form: the device base's, then the class's own fields.
  void Serialize(CArchive& archive) override;
  // The receive buffer stops taking bytes from the socket at this size.
  static constexpr int kMaxBuffered = 1 << 20;

  CDevHalTcpip();
  ~CDevHalTcpip() override;

  std::int32_t GetDevType() const override { return kTypeId; }
  void StopRun() override;
  IDispatchObject* GetIDispatch() override { return &m_proxy; }
  IDevPortParent* GetPortParent() override { return &m_portFace; }
  std::int32_t AttachThread(CThreadCollect* thread) override;
  // Takes a waiting connection (server), then the base's pass.
  std::int32_t Collect(std::int32_t argument) override;

  // Closes and re-creates the socket by the mode: 0, or -1 when a server
  // cannot bind or listen or a UDP device's peer cannot be resolved.
  std::int32_t Connect();
  void Disconnect();
  std::int32_t Reconnect();
  // 0 sent, 1 failed (the socket was re-created).
  std::int32_t SendData(const BYTE* data, int length);
  // With an array: all buffered bytes move into it; without: only the count.
  std::int32_t ReadBuffered(CByteArray* out, std::int32_t* count);
  // At most `capacity` buffered bytes; the rest stays buffered.
  int TakeBuffered(BYTE* out, int capacity);
  void ReceivePending();
  void FillDriverContext(VexoDriverContext& context);
  std::int32_t ReConnectTcp();
  // Takes a connection that waits on the listening socket (server mode).
  void PollAccept();

  bool HasSocket() const { return m_socket.IsOpen(); }
  bool HasAcceptedConnection() const { return m_accepted.IsOpen(); }
  bool IsConnected();
  std::int32_t GetRefusedCount() const { return m_nRefused.load(); }
  std::int32_t GetDroppedDatagrams() const { return m_nDropped.load(); }
  // The port the socket is bound to (tests bind port 0 and ask).
  int GetLocalPortBound() const;

  CString m_strLocalAddress;
  CString m_strRemoteAddress;
  std::int32_t m_nLocalPort = 3000;
  std::int32_t m_nRemotePort = 3000;
  std::int32_t m_nTcp = 0;
  std::int32_t m_nServer = 0;

protected:
  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;
  // The fields after the base, both forms, one list.
  bool ExchangeTail(CDevFieldIo& io);
  // Looks up the remote address text (a seam for tests).
  virtual bool ResolveRemote(const std::string& host, std::uint32_t& ip);

private:
  // The face drivers see: the serial-only calls do nothing.
  class CPortFace final : public IDevPortParent {
  public:
    explicit CPortFace(CDevHalTcpip& device) : m_device(device) {}
    std::int32_t OpenPort() override { return 0; }
    void FillDriverContext(VexoDriverContext& context) override { m_device.FillDriverContext(context); }
    void UseChildPhone(CDevObj&) override {}
    void Connect() override { m_device.Connect(); }

  private:
    CDevHalTcpip& m_device;
  };

  bool IsServer() const { return m_nTcp != 0 && m_nServer != 0; }
  CSocket& DataSocket() { return m_accepted.IsOpen() ? m_accepted : m_socket; }
  bool LocalAddress(SocketAddress& out) const;
  // The remote address as looked up for this connection (looked up now when
  // it is not known yet or its text or port changed); false without one.
  bool RemoteAddress(SocketAddress& out);
  void ForgetRemote() { m_bRemoteKnown = false; }
  // The local address, or says once that it is not valid.
  bool HasLocalAddress(SocketAddress& local);
  // A UDP socket bound to the local address, with the remote one looked up
  // when it is set; what fails is said once.
  bool OpenUdp();
  bool OpenListener();
  // Says once that the local port could not be had, with the system's
  // reason for the socket's last failure.
  void SayPortUnusable(const char* protocol, const char* step, const char* stepNotice);
  void ConnectClient(bool pauseOnFailure);
  BYTE* ReceiveBuffer();
  void ReceiveDatagrams();
  void ReceiveStream();

  CCriticalSection m_lock;
  CByteArray m_buffer;
  std::vector<BYTE> m_receive;  // what one socket read brings, before m_buffer
  // The remote address as looked up, with the text and port it came from.
  bool m_bRemoteKnown = false;
  SocketAddress m_remote;
  CString m_strRemoteResolved;
  std::int32_t m_nRemoteResolvedPort = 0;
  CSocket m_socket;    // the listening socket in server mode
  CSocket m_accepted;  // server mode: the connection served
  std::atomic<std::int32_t> m_nRefused{0};
  std::atomic<std::int32_t> m_nDropped{0};
  VexoSocketCalls m_calls{};
  CDevHalTcpipProxy m_proxy{*this};
  CPortFace m_portFace{*this};
};
