// CDevHalCommProxy: the automation face of a serial port device. Its 34
// members (dispatch ids 1 to 34 in table order) write to and read from the
// device's shared line through the device's Transact, change the open
// line's settings, drive and read the modem lines, and dial. Byte data
// travels in a by-reference array of unsigned bytes (VT_BYREF | VT_ARRAY |
// VT_UI1); any other argument type carries no data.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Dispatch.h"

class CDevHalComm;
class CHalComm;

class CDevHalCommProxy final : public IDispatchObject {
public:
  // The interface identifier clients ask for.
  static constexpr const char* kInterfaceId = "{974161BF-BA27-49F4-9A87-E6EE5A84D1BC}";
  static constexpr int kMemberCount = 34;

  explicit CDevHalCommProxy(CDevHalComm& device) : m_device(device) {}

  HRESULT GetIDsOfNames(const char* name, DISPID& id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args, CDispVariant* result) override;
  // The member name of a dispatch id ("" outside 1 to 34).
  static const char* MemberName(DISPID id);

  // The exchange behind the data members: the first `length` bytes of the
  // array as the request, the reply copied back into it (at most its size).
  std::int32_t Exchange(std::int32_t length, const CDispVariant& data, int mode, int count, int character, int ms);

private:
  std::int32_t Call(DISPID id, const std::vector<CDispVariant>& args, bool& isFloat, float& floatResult);
  // A change of the open line's state (members 9 to 12, 20 to 23).
  std::int32_t LineCall(int member, std::int32_t value);
  std::int32_t EscapeCall(int member);
  std::int32_t StatusCall(std::uint32_t bit);
  float SendTime();

  CDevHalComm& m_device;
};
