// CDevCommDispatch: the messaging object of a link device, through which a
// child protocol device writes and reads messages. It acts for the child
// bound last (SetOwner), remembers to whom that child last spoke (the reply
// address and peer device name of the last message read), and tells whether
// the line delivered anything within 30 seconds. Its published automation
// form has the members IsConnected (1, read-only property), Write (2) and
// Read (3); a Write or Read from an automation client passes the data as a
// byte array (VT_ARRAY | VT_UI1).
#pragma once

#include <cstdint>

#include "devices/LinkFaces.h"
#include "os/Dispatch.h"

class CDevCommBase;

class CDevCommDispatch final : public ILinkDispatch, public IDispatchObject {
public:
  enum : DISPID { kIsConnected = 1, kWrite = 2, kRead = 3 };
  static constexpr std::int64_t kConnectedSeconds = 30;

  explicit CDevCommDispatch(CDevCommBase* owner = nullptr) : m_pOwner(owner) {}

  bool IsBound() const { return m_pOwner != nullptr; }

  void SetOwner(CDevObj& device) override;
  std::int32_t Write(const BYTE* data, std::int32_t length, std::int32_t budget, std::int32_t tag) override;
  std::int32_t Read(CByteArray& data, std::int32_t budget, std::int32_t keepAll) override;
  bool IsConnected() override;
  void SetReplyAddress(const CString& address) override { m_strReplyAddress = address; }

  HRESULT GetIDsOfNames(const char* name, DISPID& id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args, CDispVariant* result) override;

  const CString& GetPeerDeviceName() const { return m_strPeerDevice; }
  const CString& GetOwnDeviceName() const { return m_strOwnDevice; }
  const CString& GetReplyAddress() const { return m_strReplyAddress; }
  CDevObj* GetProtocolDevice() const { return m_pProtocolDevice; }

private:
  CDevCommBase* m_pOwner;
  CString m_strPeerDevice;
  CString m_strOwnDevice;
  CString m_strReplyAddress;
  CDevObj* m_pProtocolDevice = nullptr;
};
