/*
 * Gives scripts access to serial ports in two layers. The handlers pop the port and any value from
 * the script stack, ask the source for its channels and push the result. CSerialPortChannels does
 * the work: Channel opens a port on first use and keeps it in m_ports, and one mutex held for each
 * whole operation guards that map and the ports in it. Failures come back as -1, except that the
 * two read handlers push 0 or an empty text.
 */
#include "script/SerialBuiltins.h"

#include <string>

#include "os/CString.h"
#include "os/SerialPort.h"
#include "script/BuiltinTable.h"

namespace {

// Asked anew on each call, and the answer may be null, which the handlers check for.
ISerialChannels* Channels(CBuiltinCall& call) { return static_cast<ISerialChannelSource*>(call.context)->GetChannels(); }

// One handler body serves each setter, chosen at compile time by member pointer. The value lies on
// top of the stack, the port below it.
template <int (ISerialChannels::*Set)(int, int)>
BuiltinResult SetValue(CBuiltinCall& call) {
  const std::int32_t value = call.PopInt();
  const std::int32_t port = call.PopInt();
  ISerialChannels* ch = Channels(call);
  call.PushInt(ch ? (ch->*Set)(port, value) : -1);
  return BUILTIN_DONE;
}

template <int (ISerialChannels::*Get)(int)>
BuiltinResult GetValue(CBuiltinCall& call) {
  const std::int32_t port = call.PopInt();
  ISerialChannels* ch = Channels(call);
  call.PushInt(ch ? (ch->*Get)(port) : -1);
  return BUILTIN_DONE;
}

BuiltinResult ReadByte(CBuiltinCall& call) {
  const std::int32_t port = call.PopInt();
  int byte = 0;
  // The return code is dropped, so a failed read and a received zero byte both give the script 0.
  if (ISerialChannels* ch = Channels(call)) ch->PortReadByte(port, byte);
  call.PushInt(byte);
  return BUILTIN_DONE;
}

BuiltinResult WriteString(CBuiltinCall& call) {
  CString* text = call.PopString();
  const std::int32_t port = call.PopInt();
  ISerialChannels* ch = Channels(call);
  // A missing text is written as an empty one.
  call.PushInt(ch ? ch->PortWriteString(port, text ? *text : CString()) : -1);
  return BUILTIN_DONE;
}

BuiltinResult ReadString(CBuiltinCall& call) {
  const std::int32_t port = call.PopInt();
  CString text;
  // If the read fails, `text` is still empty and the script gets an empty string.
  if (ISerialChannels* ch = Channels(call)) ch->PortReadString(port, text);
  call.PushNewString(text);
  return BUILTIN_DONE;
}

constexpr std::uint32_t kOpenBaud = 57600;

}  // namespace

void RegisterSerialBuiltins(CBuiltinTable& table, ISerialChannelSource& source) {
  const BuiltinHandler handlers[] = {
      SetValue<&ISerialChannels::PortSetBaud>,    SetValue<&ISerialChannels::PortSetDataBits>,
      SetValue<&ISerialChannels::PortSetStopBits>, SetValue<&ISerialChannels::PortSetParity>,
      GetValue<&ISerialChannels::PortGetBaud>,    GetValue<&ISerialChannels::PortGetDataBits>,
      GetValue<&ISerialChannels::PortGetStopBits>, GetValue<&ISerialChannels::PortGetParity>,
      SetValue<&ISerialChannels::PortWriteByte>,  ReadByte,
      WriteString,                                ReadString,
      GetValue<&ISerialChannels::PortGetInputCount>,
  };
  // Numbers follow the array order, PortSetBaud 197 to PortGetInputCount 209; inserting in the
  // middle would renumber the built-ins after it.
  std::int32_t n = 197;
  for (BuiltinHandler h : handlers) table.Register(n++, h, &source);
}

CSerialPortChannels::CSerialPortChannels() = default;
CSerialPortChannels::~CSerialPortChannels() = default;

// Reads return at once with what is there.
CSerialPort* CSerialPortChannels::Channel(int port) {
  // Call with m_lock held. The map owns the returned port. Getters and setters alike come through
  // here, so even asking for the baud rate opens a port not yet in use.
  auto it = m_ports.find(port);
  if (it != m_ports.end()) return it->second.get();
  // Tested after the lookup, so ports already open keep working when kMaxOpen is reached.
  if (port < 1 || static_cast<int>(m_ports.size()) >= kMaxOpen) return nullptr;
  auto p = std::make_unique<CSerialPort>();
  // Port 3 opens as "COM3".
  if (!p->Open(CString(("COM" + std::to_string(port)).c_str()))) return nullptr;
  SerialLineSettings s;
  s.baudRate = kOpenBaud;
  s.byteSize = 8;
  s.parity = 0;
  s.stopBits = 0;
  SerialTimeouts t;
  // Reads that don't wait are what lets the loop in PortReadString end once the received bytes are
  // used up.
  t.readInterval = 0xFFFFFFFFu;
  t.writeTotalConstant = 1000;
  // The port enters the map only when fully set up; on failure it is destroyed here and the next
  // call tries again.
  if (!p->SetSettings(s) || !p->SetTimeouts(t)) return nullptr;
  return m_ports.emplace(port, std::move(p)).first->second.get();
}

// Reads the current settings, lets `change` edit one field and writes them all back under one
// lock, so the other fields survive. If `change` refuses the value, nothing is written, though the
// port may have been opened by then.
template <typename Change>
int CSerialPortChannels::ChangeSetting(int port, Change change) {
  std::lock_guard<std::mutex> g(m_lock);
  CSerialPort* p = Channel(port);
  SerialLineSettings s;
  if (!p || !p->GetSettings(s)) return -1;
  if (!change(s)) return -1;
  return p->SetSettings(s) ? 0 : -1;
}

int CSerialPortChannels::PortSetBaud(int port, int baud) {
  return ChangeSetting(port, [baud](SerialLineSettings& s) {
    // Checked before the cast, which would turn -1 into 4294967295.
    if (baud <= 0) return false;
    s.baudRate = static_cast<std::uint32_t>(baud);
    return true;
  });
}

int CSerialPortChannels::PortSetDataBits(int port, int bits) {
  return ChangeSetting(port, [bits](SerialLineSettings& s) {
    if (bits < 4 || bits > 8) return false;
    s.byteSize = static_cast<std::uint8_t>(bits);
    return true;
  });
}

int CSerialPortChannels::PortSetStopBits(int port, int code) {
  return ChangeSetting(port, [code](SerialLineSettings& s) {
    // The range check also protects the narrowing below: 256 would otherwise be stored as 0. The
    // code is stored as given, and PortGetStopBits returns it in the same form.
    if (code < 0 || code > 2) return false;
    s.stopBits = static_cast<std::uint8_t>(code);
    return true;
  });
}

int CSerialPortChannels::PortSetParity(int port, int code) {
  return ChangeSetting(port, [code](SerialLineSettings& s) {
    if (code < 0 || code > 4) return false;
    s.parity = static_cast<std::uint8_t>(code);
    return true;
  });
}

namespace {

// Takes the result of Channel, null included, so callers must hold m_lock until it returns.
template <typename Field>
int ReadSetting(CSerialPort* p, Field field) {
  SerialLineSettings s;
  if (!p || !p->GetSettings(s)) return -1;
  return field(s);
}

}  // namespace

int CSerialPortChannels::PortGetBaud(int port) {
  std::lock_guard<std::mutex> g(m_lock);
  return ReadSetting(Channel(port), [](const SerialLineSettings& s) { return static_cast<int>(s.baudRate); });
}

int CSerialPortChannels::PortGetDataBits(int port) {
  std::lock_guard<std::mutex> g(m_lock);
  return ReadSetting(Channel(port), [](const SerialLineSettings& s) { return static_cast<int>(s.byteSize); });
}

int CSerialPortChannels::PortGetStopBits(int port) {
  std::lock_guard<std::mutex> g(m_lock);
  return ReadSetting(Channel(port), [](const SerialLineSettings& s) { return static_cast<int>(s.stopBits); });
}

int CSerialPortChannels::PortGetParity(int port) {
  std::lock_guard<std::mutex> g(m_lock);
  return ReadSetting(Channel(port), [](const SerialLineSettings& s) { return static_cast<int>(s.parity); });
}

int CSerialPortChannels::PortWriteByte(int port, int byte) {
  std::lock_guard<std::mutex> g(m_lock);
  CSerialPort* p = Channel(port);
  if (!p) return -1;
  // Only the low 8 bits are sent: 321 goes out as 65.
  const unsigned char b = static_cast<unsigned char>(byte);
  return p->Write(&b, 1) == 1 ? 0 : -1;
}

int CSerialPortChannels::PortReadByte(int port, int& byte) {
  std::lock_guard<std::mutex> g(m_lock);
  CSerialPort* p = Channel(port);
  if (!p) return -1;
  // Being unsigned, a byte such as 200 reaches the caller as 200 and not as a negative number.
  // `byte` is left alone unless one was read.
  unsigned char b = 0;
  if (p->Read(&b, 1) != 1) return -1;
  byte = b;
  return 0;
}

int CSerialPortChannels::PortWriteString(int port, const CString& text) {
  std::lock_guard<std::mutex> g(m_lock);
  CSerialPort* p = Channel(port);
  if (!p) return -1;
  // Passes on the result of Write, so success is not the 0 that PortWriteByte returns.
  return p->Write(static_cast<const char*>(text), text.GetLength());
}

int CSerialPortChannels::PortReadString(int port, CString& text) {
  std::lock_guard<std::mutex> g(m_lock);
  CSerialPort* p = Channel(port);
  if (!p) return -1;
  std::string got;
  char buf[256];
  // Collects in pieces of up to 256: 600 waiting bytes can arrive as 256, 256 and 88, and the next
  // empty read ends the loop. An error midway ends it too and keeps what was read so far.
  for (int n; (n = p->Read(buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  text = CString(std::move(got));
  // Nothing received gives 0 and an empty text; only a port that can't be opened gives -1, with
  // `text` unchanged.
  return text.GetLength();
}

int CSerialPortChannels::PortGetInputCount(int port) {
  std::lock_guard<std::mutex> g(m_lock);
  CSerialPort* p = Channel(port);
  // Keeps a port that can't be opened (-1) distinct from one with nothing queued.
  if (!p) return -1;
  return p->GetQueuedInput();
}
