/*
 * Turns a late-bound call, an id with a list of arguments, into work on the serial device. Invoke
 * checks the call against kMembers, then Call picks the arguments by position and passes them to
 * Exchange for byte traffic, to LineCall, EscapeCall, StatusCall or SendTime for the line itself,
 * or straight to the device. Those last four fetch the device's transport on each call and hold
 * its port lock while they work.
 */
#include "ports/DevHalCommProxy.h"

#include <algorithm>
#include <cstdlib>

#include "os/Clock.h"
#include "ports/DevHalComm.h"
#include "ports/DispatchArgs.h"

namespace {

// A member's id is its position plus one, so ListenPhone is 1 and InitDevRun is 34. Call switches
// on these numbers and relies on the argument counts, so an entry cannot be moved or changed
// without changing Call as well.
constexpr DispMember kMembers[CDevHalCommProxy::kMemberCount] = {
    {"ListenPhone", 0},     {"ComOutInDatModem", 7}, {"ComOutDat", 2},       {"ComInDat", 5},
    {"ComAllInDat", 1},     {"ComOutInDat", 6},      {"ComWrite", 2},        {"ComRead", 1},
    {"ComSetParity", 1},    {"ComSetBaudRate", 1},   {"ComSetDTR", 1},       {"ComSetRTS", 1},
    {"ComWRwaitLen", 4},    {"ComWRwaitChar", 4},    {"GetComHandle", 0},    {"ComWriteAndRead", 6},
    {"ComMarkWrite", 2},    {"ComWRSmart", 4},       {"EditProperties", 0},  {"funcSetParity", 1},
    {"funcSetStopBit", 1},  {"funcSetBaudRate", 1},  {"funcSetByteSize", 1}, {"funcSetRTS", 0},
    {"funcResetRTS", 0},    {"funcSetDTR", 0},       {"funcResetDTR", 0},    {"funcGetCD", 0},
    {"funcGetCTS", 0},      {"funcGetSendTime", 0},  {"funcSetCommPara", 2}, {"funcGetDSR", 0},
    {"ResetPort", 0},       {"InitDevRun", 2},
};

}  // namespace

// The range test comes first because id - 1 indexes the table.
const char* CDevHalCommProxy::MemberName(DISPID id) {
  if (id < 1 || id > kMemberCount) return "";
  return kMembers[id - 1].name;
}

HRESULT CDevHalCommProxy::GetIDsOfNames(const char* name, DISPID& id) {
  return FindDispMember(kMembers, kMemberCount, name, id);
}

// The count check must precede Call, which indexes the arguments without testing their number. A
// failed operation still gives S_OK; its code travels in result, which may be null.
HRESULT CDevHalCommProxy::Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args,
                                 CDispVariant* result) {
  const HRESULT checked = CheckDispCall(kMembers, kMemberCount, id, flags, args.size());
  if (checked != S_OK) return checked;
  bool isFloat = false;
  float floatResult = 0.0f;
  const std::int32_t value = Call(id, args, isFloat, floatResult);
  if (result != nullptr) *result = isFloat ? CDispVariant::Float(floatResult) : CDispVariant::Long(value);
  return S_OK;
}

// The array's size limits both directions. With a length of 100 and an array of 20, 20 bytes are
// sent; a reply of 30 is cut to 20, while the return value stays what Transact gave.
std::int32_t CDevHalCommProxy::Exchange(std::int32_t length, const CDispVariant& data, int mode, int count,
                                        int character, int ms) {
  if (length > CHalComm::kMaxTransfer) return halcode::kTooLong;
  CSafeArray* array = ByteArrayRef(data);
  CByteArray request;
  if (array != nullptr && array->Count() >= 1 && length > 0) {
    request.Append(array->Bytes(), std::min(length, array->Count()));
  }
  const std::int32_t result = m_device.Transact(request, mode, count, character, ms);
  // Without a positive result the caller's array is left as it was.
  if (result >= 1 && array != nullptr) {
    const int n = std::min(request.GetSize(), array->Count());
    std::copy(request.GetData(), request.GetData() + n, array->Bytes());
  }
  return result;
}

std::int32_t CDevHalCommProxy::Call(DISPID id, const std::vector<CDispVariant>& a, bool& isFloat, float& floatResult) {
  auto I = [&a](size_t i) { return ArgInt(a[i]); };
  switch (id) {
    case 1: m_device.SetPhoneNumber(CString()); return 0;
    case 2: {
      CString phone = ArgText(a[6]);
      phone.Trim();
      // A blank number keeps the one set before.
      if (!phone.IsEmpty()) m_device.SetPhoneNumber(phone);
      return Exchange(I(1), a[0], I(2), I(3), I(4), I(5));
    }
    case 3:
    case 7: return Exchange(I(0), a[1], 4, 0, 0, 0);
    // A length of 0 leaves the request empty, so the array only receives.
    case 4: return Exchange(0, a[0], I(1), I(2), I(3), I(4));
    case 5:
    case 8: return Exchange(0, a[0], 5, 0, 0, 0);
    case 6:
    case 16: return Exchange(I(1), a[0], I(2), I(3), I(4), I(5));
    case 9:
    case 10:
    case 11:
    case 12:
    case 20:
    case 21:
    case 22:
    case 23: return LineCall(id, I(0));
    case 13: return Exchange(I(1), a[0], 1, I(2), 0, I(3));
    case 14: return Exchange(I(1), a[0], 0, 0, I(2), I(3));
    case 15: {
      std::intptr_t handle = 0;
      m_device.GetPortHandle(&handle);
      // The result travels as a Long, so the handle is narrowed to 32 bits.
      return static_cast<std::int32_t>(handle);
    }
    case 17: {
      // Value 3 switches RTS toggling on for this write. Value 4 afterwards gives mode 4 & 3 = 0,
      // which switches toggling off and drops RTS, whatever the state was before.
      LineCall(12, 3);
      const std::int32_t r = Exchange(I(1), a[0], 4, 0, 0, 0);
      LineCall(12, 4);
      return r;
    }
    case 18: {
      // Values below 1 fall back to 300 and 10, which reach Transact as its count and character
      // arguments.
      const std::int32_t first = I(2) < 1 ? 300 : I(2);
      const std::int32_t gap = I(3) < 1 ? 10 : I(3);
      return Exchange(I(1), a[0], 6, first, gap, 0);
    }
    case 19: m_device.EditProperties(); return 0;
    case 24:
    case 25:
    case 26:
    case 27: return EscapeCall(id);
    case 28: return StatusCall(CSerialPort::kRlsdOn);
    case 29: return StatusCall(CSerialPort::kCtsOn);
    case 30:
      // The flag makes Invoke return floatResult and ignore the 0.
      isFloat = true;
      floatResult = SendTime();
      return 0;
    case 31: m_device.SetCommParameters(I(0), I(1)); return 0;
    case 32: return StatusCall(CSerialPort::kDsrOn);
    case 33: m_device.Reopen(); return 0;
    default: return 0;  // 34: nothing to set up
  }
}

// Reads the current settings, changes what the member stands for and writes the whole set back
// under one port lock. Returns -1 when there is no open port to read and -2 when a change is
// refused.
std::int32_t CDevHalCommProxy::LineCall(int member, std::int32_t value) {
  CHalComm* transport = m_device.GetTransport();
  if (transport == nullptr) return -1;
  CPortLock lock(*transport);
  CSerialPort& port = transport->GetPort();
  SerialLineSettings state;
  if (!port.IsOpen() || !port.GetSettings(state)) return -1;
  // Only members 11 and 12 use the mode, taken from the two low bits: 0 off, 1 on, and for member
  // 12 also 2 for handshake and 3 for toggling.
  const int mode = value & 3;
  switch (member) {
    case 9:
    case 20: state.parity = static_cast<std::uint8_t>(value & 0xFF); break;
    case 10:
    case 22: state.baudRate = static_cast<std::uint32_t>(value); break;
    case 21: state.stopBits = static_cast<std::uint8_t>(value & 0xFF); break;
    case 23: state.byteSize = static_cast<std::uint8_t>(value & 0xFF); break;
    case 12:
      state.ctsFlow = mode == 2;  // RTS handshake
      transport->SetRtsToggle(mode == 3);
      break;
    default: break;
  }
  Sleep(1);
  if (!port.SetSettings(state)) return -2;
  if (member == 11) {
    // DTR: 0 disable, 1 enable; the line has no DTR handshake of its own.
    if (mode > 1 || !transport->GetModemLines().SetDtr(port, mode == 1)) return -2;
  } else if (member == 12 && mode < 2) {
    if (!transport->GetModemLines().SetRts(port, mode == 1)) return -2;
  }
  return 0;
}

// Tries up to 51 times with a millisecond between. The port lock is held throughout, so a line
// that keeps refusing delays the port's other users for that long.
std::int32_t CDevHalCommProxy::EscapeCall(int member) {
  CHalComm* transport = m_device.GetTransport();
  if (transport == nullptr) return -1;
  CPortLock lock(*transport);
  CSerialPort& port = transport->GetPort();
  IModemLines& lines = transport->GetModemLines();
  for (int attempt = 0; attempt <= 50; ++attempt) {
    bool done = false;
    switch (member) {
      case 24: done = lines.SetRts(port, true); break;
      case 25: done = lines.SetRts(port, false); break;
      case 26: done = lines.SetDtr(port, true); break;
      default: done = lines.SetDtr(port, false); break;
    }
    if (done) return 0;
    Sleep(1);
  }
  return -1;
}

// Gives 0 when the signal is on. An off signal and an unreadable port both give -1.
std::int32_t CDevHalCommProxy::StatusCall(std::uint32_t bit) {
  CHalComm* transport = m_device.GetTransport();
  if (transport == nullptr) return -1;
  CPortLock lock(*transport);
  std::uint32_t bits = 0;
  CSerialPort& port = transport->GetPort();
  if (!port.IsOpen() || !transport->GetModemLines().GetModemStatus(port, bits)) return -1;
  return (bits & bit) != 0 ? 0 : -1;
}

float CDevHalCommProxy::SendTime() {
  CHalComm* transport = m_device.GetTransport();
  if (transport == nullptr) return 0.0f;
  CPortLock lock(*transport);
  SerialLineSettings state;
  if (!transport->GetPort().IsOpen() || !transport->GetPort().GetSettings(state) || state.baudRate == 0) return 0.0f;
  // Milliseconds for one character, the added 1 being the start bit: byteSize 8 and stopBits 1 at
  // 9600 baud give 10 * 1000 / 9600, about 1.04.
  return static_cast<float>(state.byteSize + state.stopBits + 1) * 1000.0f / static_cast<float>(state.baudRate);
}
