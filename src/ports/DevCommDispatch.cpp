/*
 * Passes a child device's messages, sent directly or through automation, to the link that owns
 * this object. Invoke unpacks the automation arguments and ends in the same Write and Read the
 * child calls, which add the stored device names and reply address. SetOwner has to run before a
 * child's first message, since it sets those names. A successful Read moves the peer name and
 * reply address to the sender, so the next Write answers it.
 */
#include "ports/DevCommDispatch.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "os/Clock.h"
#include "ports/DevCommBase.h"

namespace {

// Takes 16 and 32-bit integers, floats and doubles, directly or through one level of VARIANT
// reference, and cuts fractions towards zero: 2.9 gives 2 and -2.9 gives -2. On failure out is
// left unchanged.
bool Number(const CDispVariant& in, std::int32_t& out) {
  const CDispVariant& v = in.GetType() == (VT_BYREF | VT_VARIANT) && in.pvar ? *in.pvar : in;
  double d = 0.0;
  switch (v.GetType()) {
    case VT_I2: d = v.i2; break;
    case VT_I4: d = v.l; break;
    case VT_R4: d = v.f; break;
    case VT_R8: d = v.d; break;
    case VT_BYREF | VT_I4: if (!v.pl) return false; d = *v.pl; break;
    default: return false;
  }
  const double t = std::trunc(d);
  // Written as a negated test so that NaN, for which both comparisons are false, is refused before
  // the cast.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  out = static_cast<std::int32_t>(t);
  return true;
}

HRESULT InvokeWrite(CDevCommDispatch& self, std::vector<CDispVariant>& args, CDispVariant* result) {
  if (args.size() != 4) return DISP_E_BADPARAMCOUNT;
  CSafeArray* bytes = args[0].ArrayOf(VT_UI1);
  std::int32_t length = 0, budget = 0, tag = 0;
  if (!bytes || !Number(args[1], length) || !Number(args[2], budget) || !Number(args[3], tag)) {
    return DISP_E_TYPEMISMATCH;
  }
  // Never more than the array holds.
  length = std::min(length, bytes->Count());
  const std::int32_t r = self.Write(bytes->Bytes(), length, budget, tag);
  // The HRESULT tells only whether the arguments were usable; the outcome of the write itself
  // travels in result.
  if (result) *result = CDispVariant::Long(r);
  return S_OK;
}

HRESULT InvokeRead(CDevCommDispatch& self, std::vector<CDispVariant>& args, CDispVariant* result) {
  if (args.size() != 3) return DISP_E_BADPARAMCOUNT;
  std::int32_t budget = 0, keepAll = 0;
  std::shared_ptr<CSafeArray>* out = args[0].parray;
  if (args[0].GetType() != (VT_BYREF | VT_ARRAY | VT_UI1) || !out || !Number(args[1], budget) ||
      !Number(args[2], keepAll)) {
    return DISP_E_TYPEMISMATCH;
  }
  CByteArray data;
  const std::int32_t r = self.Read(data, budget, keepAll);
  // The caller's array is replaced only when a message came; after other results it keeps its old
  // content.
  if (r == 0) {
    auto array = std::make_shared<CSafeArray>(VT_UI1, data.GetSize());
    std::copy(data.vec().begin(), data.vec().end(), array->Bytes());
    *out = std::move(array);
  }
  if (result) *result = CDispVariant::Long(r);
  return S_OK;
}

}  // namespace

// A device that is not a link protocol device gets an empty peer name. The reply address is not
// touched here.
void CDevCommDispatch::SetOwner(CDevObj& device) {
  m_pProtocolDevice = &device;
  m_strOwnDevice = device.GetName();
  const auto* protocol = dynamic_cast<const ILinkProtocolDevice*>(&device);
  m_strPeerDevice = protocol ? protocol->GetPeerDeviceName() : CString();
}

std::int32_t CDevCommDispatch::Write(const BYTE* data, std::int32_t length, std::int32_t budget,
                                     std::int32_t tag) {
  if (!m_pOwner) return CLinkExchange::kNotReady;
  return m_pOwner->WriteMessage(data, length, budget, tag, m_strOwnDevice, m_strPeerDevice, m_strReplyAddress);
}

std::int32_t CDevCommDispatch::Read(CByteArray& data, std::int32_t budget, std::int32_t keepAll) {
  if (!m_pOwner) return CLinkExchange::kNone;
  // The sender is taken only when a message came.
  CString address = m_strReplyAddress;
  CString device = m_strPeerDevice;
  const std::int32_t r = m_pOwner->ReadMessage(data, budget, keepAll, m_strOwnDevice, address, device);
  if (r == 0) {
    m_strReplyAddress = address;
    m_strPeerDevice = device;
  }
  return r;
}

// Counts whole steady seconds: a silence of 30 still counts as connected, 31 does not.
bool CDevCommDispatch::IsConnected() {
  if (!m_pOwner) return false;
  return GetSteadySeconds() - m_pOwner->GetLastContact() <= kConnectedSeconds;
}

HRESULT CDevCommDispatch::GetIDsOfNames(const char* name, DISPID& id) {
  // The id is the index plus one, so the order here must match the DISPID enum.
  static const char* const kNames[] = {"IsConnected", "Write", "Read"};
  for (int i = 0; i < 3; ++i) {
    if (CString(name).CompareNoCase(kNames[i]) == 0) {
      id = i + 1;
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT CDevCommDispatch::Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args,
                                 CDispVariant* result) {
  switch (id) {
    case kIsConnected:
      // Setting it changes nothing.
      if ((flags & DISPATCH_PROPERTYPUT) != 0) return S_OK;
      if (result) *result = CDispVariant::Long(IsConnected() ? 1 : 0);
      return S_OK;
    case kWrite: return InvokeWrite(*this, args, result);
    case kRead: return InvokeRead(*this, args, result);
    default: return DISP_E_MEMBERNOTFOUND;
  }
}
