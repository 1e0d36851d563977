/*
 * Runs a serial port on behalf of child devices, through a settings entry held in a port registry
 * and the transport behind that entry. InitPort builds the entry from the stored fields and must
 * run before anything else can reach the transport; until then, and after ClosePort, operations
 * return their unregistered value or do nothing. Run-time changes of port or phone are written to
 * the registered entry under the port lock, not to the stored fields. The stored fields travel
 * through ExchangeTail, which serves loading and storing in both the stream and the archive form.
 */
#include "ports/DevHalComm.h"

#include "devices/DevFieldIo.h"
#include "os/Archive.h"

#include <cstdlib>

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "os/StringTable.h"
#include "rtdb/CenterData.h"
#include "rtdb/MainWindowPost.h"

namespace {

// The argument of "CALLPHONE(...)" and "CHANGEPORT(...)": after an optional
// "(", up to the first ")", trimmed, one leading and one trailing double
// quote removed.
CString PlainArgument(const CString& rest) {
  CString s = rest;
  if (!s.IsEmpty() && s[0] == '(') s = s.Mid(1);
  const int close = s.Find(')');
  if (close >= 0) s = s.Left(close);
  // Blanks are trimmed before the quotes go, so blanks inside the quotes survive. ("3") becomes
  // "3") without the parenthesis, then "3" and at last 3. The second quote test checks for empty
  // again because a lone quote is already used up by the first.
  s.Trim();
  if (!s.IsEmpty() && s[0] == '"') s = s.Mid(1);
  if (!s.IsEmpty() && s[s.GetLength() - 1] == '"') s = s.Left(s.GetLength() - 1);
  return s;
}

}  // namespace

CDevHalComm::CDevHalComm() = default;

// The registered settings name this object as their status sink, so the entry has to go before the
// device does.
CDevHalComm::~CDevHalComm() {
  if (m_pRegistered != nullptr) ClosePort();
}

// Operations may use m_pRegistered without a test, since a transport is found only through it. The
// lock is held until the operation has returned, so an operation's change to the settings and its
// Configure call form one step.
template <typename Operation>
std::int32_t CDevHalComm::UnderPortLock(std::int32_t unregistered, Operation operation) {
  CHalComm* transport = GetTransport();
  if (transport == nullptr) return unregistered;
  CPortLock lock(*transport);
  return operation(*transport);
}

CHalComm* CDevHalComm::GetTransport() const {
  return m_pRegistered != nullptr ? dynamic_cast<CHalComm*>(m_pRegistered->GetTransport()) : nullptr;
}

CHalCfgComm CDevHalComm::BuildSettings() {
  CHalCfgComm s;
  s.m_nReservedSize = m_nReservedSize;
  s.m_nStopBits = m_nStopBits;
  s.m_nPort = m_nPort;
  s.m_nParity = m_nParity;
  s.m_nBaudIndex = m_nBaudIndex;
  s.m_nEightBits = m_nEightBits;
  s.m_nModem = m_nModem;
  s.m_nSpeaker = m_nSpeaker;
  s.m_nRings = m_nRings;
  s.m_nRtsAroundWrites = m_nRtsAroundWrites;
  s.m_nRtsLead = m_nRtsLead;
  s.m_nRtsTail = m_nRtsTail;
  s.m_nRedialBusy = m_nRedialBusy;
  s.m_nRedialCount = m_nRedialCount;
  s.m_nRedialWait = m_nRedialWait;
  s.m_pStatusSink = this;
  return s;
}

// Can be called again: the old entry is unregistered before the new one is made, so the device
// holds one registration at a time. A registry set beforehand wins over the data centre's. With no
// registry at all there is no transport, and the call ends in the failure report.
void CDevHalComm::InitPort() {
  const CHalCfgComm settings = BuildSettings();
  if (m_pRegistry == nullptr && GetCenterData() != nullptr) m_pRegistry = &GetCenterData()->GetComPortRegistry();
  if (m_pRegistered != nullptr) ClosePort();
  if (m_pRegistry != nullptr) m_pRegistered = dynamic_cast<CHalCfgComm*>(m_pRegistry->Register(settings));
  CHalComm* transport = GetTransport();
  if (transport != nullptr) {
    CPortLock lock(*transport);
    transport->Configure(*m_pRegistered);
  }
  if (transport == nullptr || !transport->IsOpen()) ReportInitFailure();
}

void CDevHalComm::ReportInitFailure() {
  CString text;
  text.Format(LoadResString(IDS_DEVICE_INIT_FAILED).c_str(), GetName().c_str(), GetDescription().c_str());
  auto heap = std::make_unique<CString>(text);
  // The text is released only when the post succeeded; otherwise the unique_ptr still owns it and
  // frees it on return.
  if (rtdb::PostToMainWindow(WMU_DEVICE_MESSAGE, reinterpret_cast<WPARAM>(heap.get()), 0)) {
    heap.release();  // the main window frees it
  }
}

// Clearing m_pRegistered also makes GetTransport return null, which turns later operations away. A
// second call does nothing.
void CDevHalComm::ClosePort() {
  if (m_pRegistered == nullptr) return;
  if (m_pRegistry != nullptr) m_pRegistry->Unregister(m_pRegistered);
  m_pRegistered = nullptr;
}

std::int32_t CDevHalComm::OpenPort() {
  return UnderPortLock(halcode::kPortClosed, [&](CHalComm& transport) { return transport.Configure(*m_pRegistered); });
}

std::int32_t CDevHalComm::Transact(CByteArray& data, int mode, int count, int character, int ms) {
  return UnderPortLock(halcode::kPortClosed, [&](CHalComm& transport) { return transport.Transact(*m_pRegistered, data, mode, count, character, ms); });
}

void CDevHalComm::GetPortHandle(std::intptr_t* handle) {
  if (handle == nullptr) return;
  CHalComm* transport = GetTransport();
  *handle = transport != nullptr ? transport->GetPortHandle() : 0;
}

void CDevHalComm::FillDriverContext(VexoDriverContext& context) {
  context.portKind = VEXO_PORT_SERIAL;
  std::intptr_t handle = 0;
  GetPortHandle(&handle);
  // Drivers are given -1 for a closed port, whereas GetPortHandle reports it as 0.
  context.portHandle = handle != 0 ? handle : -1;
}

// The comparison is made under the lock, together with the change it decides on. BeginChild asks
// for the comparison, so two children in a row with the same number cause one Configure; the other
// callers configure each time.
void CDevHalComm::ApplyPhone(const CString& phone, bool onlyWhenDifferent) {
  CHalComm* transport = GetTransport();
  if (transport == nullptr) return;
  CPortLock lock(*transport);
  if (onlyWhenDifferent && m_pRegistered->m_strPhone.CompareNoCase(phone) == 0) return;
  m_pRegistered->m_strPhone = phone;
  transport->Configure(*m_pRegistered);
}

// Names and phones are parallel lists, matched without regard to case, and the first match wins.
// With three names and two phones, the third child gets -1 and keeps whatever number is set.
int CDevHalComm::ChildPhoneIndex(const CDevObj& child) const {
  for (size_t i = 0; i < m_childNames.size() && i < m_childPhones.size(); ++i) {
    if (m_childNames[i].CompareNoCase(child.GetName()) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Stricter than BeginChild: it does nothing at all unless both lists have the same length.
void CDevHalComm::UseChildPhone(CDevObj& child) {
  if (m_nModem == 0 || m_childNames.empty() || m_childNames.size() != m_childPhones.size()) return;
  const int index = ChildPhoneIndex(child);
  if (index >= 0) ApplyPhone(m_childPhones[static_cast<size_t>(index)], false);
}

void CDevHalComm::BeginChild(CDevObj& child) {
  // Set before the modem test, so that GetCurrentChild also works on a line without a modem.
  m_pCurrentChild = &child;
  if (m_nModem == 0) return;
  const int index = ChildPhoneIndex(child);
  if (index >= 0) ApplyPhone(m_childPhones[static_cast<size_t>(index)], true);
}

void CDevHalComm::EndChild(CDevObj&) {
  // Emptying the number makes the next BeginChild see a difference, so even a child with the same
  // number is configured again.
  if (m_nModem != 0 && m_nHangUpEachChild != 0) ApplyPhone(CString(), false);
  m_pCurrentChild = nullptr;
}

void CDevHalComm::SetPhoneNumber(const CString& phone) { ApplyPhone(phone, false); }

// Only the registered entry changes; m_nPort keeps its stored value, so the next InitPort goes
// back to it.
std::int32_t CDevHalComm::ChangePort(std::int32_t port) {
  return UnderPortLock(halcode::kPortClosed, [&](CHalComm& transport) {
    m_pRegistered->m_nPort = port;
    return transport.Configure(*m_pRegistered);
  });
}

std::int32_t CDevHalComm::Reopen() {
  return UnderPortLock(halcode::kPortClosed, [&](CHalComm& transport) { return transport.Reopen(); });
}

std::int32_t CDevHalComm::SetBaudRateText(const CString& text) {
  return UnderPortLock(0, [&](CHalComm& transport) { return transport.SetBaudRateText(text); });
}

std::int32_t CDevHalComm::SetStopBitsText(const CString& text) {
  return UnderPortLock(0, [&](CHalComm& transport) { return transport.SetStopBitsText(text); });
}

std::int32_t CDevHalComm::SetParity(std::int32_t parity) {
  return UnderPortLock(-1, [&](CHalComm& transport) { return transport.SetParity(static_cast<BYTE>(parity)); });
}

// Both values change under one lock, so an exchange cannot run with the new port and the old baud
// rate.
void CDevHalComm::SetCommParameters(std::int32_t port, std::int32_t baud) {
  CHalComm* transport = GetTransport();
  if (transport == nullptr) return;
  CPortLock lock(*transport);
  m_pRegistered->m_nPort = port;
  m_pRegistered->m_nBaudIndex = BaudToIndex(baud);
}

void CDevHalComm::ShowStatus(const CString& text) {
  CCenterData* centre = GetCenterData();
  if (m_nStatusDataId < 0 || centre == nullptr) return;
  centre->SetStringValue(m_nStatusDataId, text);
}

// Gives the position in the table: 19200 is 8. A rate not listed, such as 12345, becomes 6, which
// is 9600 and also the default of m_nBaudIndex.
std::int32_t CDevHalComm::BaudToIndex(std::int32_t baud) {
  static constexpr std::int32_t kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                            19200, 38400, 56000, 57600, 115200, 128000, 256000};
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(sizeof kRates / sizeof kRates[0]); ++i) {
    if (kRates[i] == baud) return i;
  }
  return 6;
}

// The port is set up before the base attaches; a port that fails to open is reported but does not
// stop the attach.
std::int32_t CDevHalComm::AttachThread(CThreadCollect* thread) {
  InitPort();
  return CDevObj::AttachThread(thread);
}

std::int32_t CDevHalComm::Collect(std::int32_t argument) {
  OpenPort();
  return CDevObj::Collect(argument);
}

// The base stops first, while the registration still exists, and only then is the port given up.
void CDevHalComm::StopRun() {
  CDevObj::StopRun();
  ClosePort();
}

// --- commands --------------------------------------------------------------------

void CDevHalComm::ChangeChildPhone(const CString& rest) {
  // Five characters are the shortest complete form, as in (A,1). From (Pump1, 5551234) come the
  // name Pump1 and the number 5551234. Quotes are not removed here, unlike in PlainArgument, and
  // nothing is dialled: the number serves the child's next turn.
  if (rest.GetLength() < 5) return;
  CString s = rest;
  if (s[0] == '(') s = s.Mid(1);
  const int comma = s.Find(',');
  if (comma < 0) return;
  CString name = s.Left(comma);
  name.Trim();
  CString number = s.Mid(comma + 1);
  const int close = number.Find(')');
  if (close >= 0) number = number.Left(close);
  number.Trim();
  if (number.IsEmpty()) return;
  for (size_t i = 0; i < m_childNames.size(); ++i) {
    if (m_childNames[i].CompareNoCase(name) != 0) continue;
    // The phone list may be shorter than the name list; slots added on the way to i hold empty
    // numbers.
    if (m_childPhones.size() <= i) m_childPhones.resize(i + 1);
    m_childPhones[i] = number;
    return;
  }
}

// Splits at the first parenthesis, which stays in rest for the helpers to strip. Without one the
// whole text is the command word, so CALLPHONE alone sets an empty number just as LISTENPHONE
// does. The result is 0 for every command.
std::int32_t CDevHalComm::WriteChannel(std::unique_ptr<CString> text) {
  if (!text) return 0;
  const int paren = text->Find('(');
  CString word = paren < 0 ? *text : text->Left(paren);
  CString rest = paren < 0 ? CString() : text->Mid(paren);
  text.reset();
  word.Trim();
  rest.Trim();
  if (word.CompareNoCase("CHANGEPHONE") == 0 || word.CompareNoCase("CHANGECHILDPHONE") == 0) {
    ChangeChildPhone(rest);
  } else if (word.CompareNoCase("LISTENPHONE") == 0) {
    SetPhoneNumber(CString());
  } else if (word.CompareNoCase("CALLPHONE") == 0) {
    SetPhoneNumber(PlainArgument(rest));
  } else if (word.CompareNoCase("CHANGEPORT") == 0) {
    const CString argument = PlainArgument(rest);
    if (!argument.IsEmpty()) ChangePort(static_cast<std::int32_t>(std::strtol(argument.c_str(), nullptr, 10)));
  }
  return 0;
}

// --- stream form ---------------------------------------------------------------------

bool CDevHalComm::ExchangeTail(CDevFieldIo& io) {
  // The exchange works on copies, so a load that fails halfway leaves the members as they were.
  // The order of the calls is the stored format and must be the same for loading and storing.
  std::vector<CString> names = m_childNames;
  std::vector<CString> phones = m_childPhones;
  // Two fields share one number: the low four bits hold m_nHangUpEachChild, bit 0x10 the speaker.
  // 3 with the speaker on is stored as 0x13 and loads as 3 and 1; any nonzero speaker value comes
  // back as 1.
  const std::int32_t packed = (m_nHangUpEachChild & 0x0F) | (m_nSpeaker != 0 ? 0x10 : 0);
  std::int32_t v[17] = {m_nReservedSize, m_nStopBits,     m_nPort,         m_nParity,       m_nBaudIndex,
                        m_nEightBits,    m_nModem,        packed,          m_nRings,        m_nRtsAroundWrites,
                        m_nRtsLead,      m_nRtsTail,      m_nRedialBusy,   m_nRedialCount,  m_nRedialWait,
                        m_nReservedInt,  m_nStatusDataId};
  CString reserved = m_strReserved;
  // The archive carries three compiled-code blocks here, always empty.
  if (!io.Texts(names) || !io.Texts(phones) || !io.ArchiveEmptyBlocks(3)) return false;
  for (int i = 0; i < 16; ++i) {
    if (!io.Int(v[i])) return false;
  }
  // The last number, the status id, stands after the reserved text, which is why the loop stops at
  // 16 of the 17.
  if (!io.Text(reserved) || !io.Int(v[16])) return false;
  if (!io.IsLoading()) return true;
  m_childNames.swap(names);
  m_childPhones.swap(phones);
  m_nReservedSize = v[0];
  m_nStopBits = v[1];
  m_nPort = v[2];
  m_nParity = v[3];
  m_nBaudIndex = v[4];
  m_nEightBits = v[5];
  m_nModem = v[6];
  m_nHangUpEachChild = v[7] & 0x0F;
  m_nSpeaker = (v[7] & 0x10) != 0 ? 1 : 0;
  m_nRings = v[8];
  m_nRtsAroundWrites = v[9];
  m_nRtsLead = v[10];
  m_nRtsTail = v[11];
  m_nRedialBusy = v[12];
  m_nRedialCount = v[13];
  m_nRedialWait = v[14];
  m_nReservedInt = v[15];
  m_strReserved = reserved;
  m_nStatusDataId = v[16];
  return true;
}

bool CDevHalComm::LoadTail(CByteStream& stream, CDevLoadContext&) {
  CDevStreamIo io(stream);
  return ExchangeTail(io);
}

void CDevHalComm::StoreTail(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // The cast holds only because ExchangeTail, when storing, returns at its IsLoading test before
  // it assigns a member.
  const_cast<CDevHalComm*>(this)->ExchangeTail(io);
}

void CDevHalComm::Serialize(CArchive& archive) {
  CDevObj::Serialize(archive);
  CDevArchiveIo io(archive);
  ExchangeTail(io);
}

const CRuntimeClass CDevHalComm::kClass{"CDevHalComm", 0, &CDevObj::kClass, CreateObjectOf<CDevHalComm>};
