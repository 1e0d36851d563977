/*
 * Carries the message exchange over a dialled serial modem. Attaching opens the port, Dial and
 * HangUp drive the modem through Command, and CheckLine turns carrier detect into the line-up
 * flag, dialling again when the carrier is gone. Outgoing bytes pass CheckLine, EncodeEscapes and
 * WritePort; incoming bytes pass DecodeEscapes, with m_rxCarry keeping a cut escape between reads.
 * Commands and data share one port, so a command waiting for its reply also consumes the bytes
 * that arrive meanwhile.
 */
#include "ports/DevCommModem.h"

#include <algorithm>
#include <cstring>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/LinkCommands.h"
#include "script/ThreadCollect.h"

namespace {

constexpr const char* kFinalWords[] = {"OK", "NO", "DIALTONE", "CONNECT", "CARRIER", "BUSY"};

// Searches for substrings, so "NO CARRIER" and "CONNECT 9600" both count as final.
bool HasFinalWord(CString bytes) {
  bytes.MakeUpper();
  for (const char* word : kFinalWords) {
    if (bytes.Find(word) >= 0) return true;
  }
  return false;
}

}  // namespace

CDevCommModem::CDevCommModem() : m_line(std::make_unique<CLinkSerialPort>()) {
  AddSerialLineProperties({"0 - 110", "1 - 300", "2 - 600", "3 - 1200", "4 - 2400", "5 - 4800", "6 - 9600",
                           "7 - 19200", "8 - 38400", "9 - 57600"});
  // Has to follow the five serial properties directly, because the number is read and written as
  // property 5.
  AddProperty(GbkFromUtf8("电话号码(留空为拨入方)"), "0", CString());
}

CDevCommModem::~CDevCommModem() {
  if (IsPortOpen()) m_line->Close();
}

void CDevCommModem::SetLine(std::unique_ptr<ILinkSerialLine> line) {
  if (line) m_line = std::move(line);
}

CString CDevCommModem::GetPhoneNumber() const {
  CString number = GetPropertyValue(5);
  number.Trim();
  return number;
}

std::int32_t CDevCommModem::AttachThread(CThreadCollect* thread) {
  OpenPort();
  m_nFlowInId = m_nFlowOutId = -1;
  m_nBytesSent = m_nBytesReceived = 0;
  // Otherwise half an escape from an earlier run would be put in front of the first bytes of this
  // one.
  m_rxCarry.RemoveAll();
  return CDevCommBase::AttachThread(thread);
}

void CDevCommModem::StopRun() {
  if (m_nPortNumber != -1) {
    // Must come before the port number is reset, since Command refuses to send while it is -1.
    HangUp();
    m_nPortNumber = -1;
  }
  CDevCommBase::StopRun();
  SetLineUp(false);
}

std::int32_t CDevCommModem::OpenPort() {
  if (IsPortOpen()) return -1;
  return OpenLinkSerialLine(*m_line, *this, m_nPortNumber);
}

void CDevCommModem::ClosePort() {
  if (!IsPortOpen()) return;
  m_line->Close();
  ::Sleep(1000);
}

// With ignoreStop the hang-up commands can run during a stop, but a waiting write still cuts them
// short.
bool CDevCommModem::CommandAbandoned(bool ignoreStop) {
  return (!ignoreStop && StopRequested()) || WriteWaiting();
}

// Sends the text, then polls every 10 ms until a final word arrives. The time-out counts polls,
// not clock time: 200 allows 21 of them. True means only that the modem gave a final answer, which
// may be "BUSY", so a caller that cares must look at reply, which is in upper case.
bool CDevCommModem::Command(const CString& text, std::uint32_t timeoutMs, CString& reply, bool ignoreStop) {
  reply.Empty();
  if (!IsPortOpen() || m_nPortNumber == -1) return false;
  CString line = text;
  // The escape "+++" is the bare three characters; other commands need the carriage return to be
  // executed.
  if (text.CompareNoCase("+++") != 0) line += '\r';
  CByteArray bytes;
  bytes.Append(reinterpret_cast<const BYTE*>(line.c_str()), line.GetLength());
  bytes.Add(0);
  WritePort(bytes);
  std::int64_t remaining = timeoutMs;
  for (;;) {
    ::Sleep(10);
    if (CommandAbandoned(ignoreStop)) return false;
    CByteArray step;
    ReadWaitingBytes(*m_line, step, true);
    const CString stepText(reinterpret_cast<const char*>(step.GetData()), step.GetSize());
    reply += stepText;
    reply.MakeUpper();
    if (HasFinalWord(stepText)) {
      reply.Trim();
      return true;
    }
    remaining -= 10;
    if (remaining < 0) {
      reply.Trim();
      return false;
    }
  }
}

std::int32_t CDevCommModem::Dial() {
  OpenPort();
  CString reply;
  if (!Command("AT", 200, reply)) return -1;
  Command("ATM1", 200, reply);
  Command("ATS0=1", 1500, reply);
  const CString number = GetPhoneNumber();
  if (number.IsEmpty()) {
    // On the answering side success means only that the modem is armed; CheckLine raises the line
    // once a caller's carrier appears.
    SetLineUp(false);
    return 0;
  }
  std::int32_t result = Command("ATDT" + number, 60000, reply) ? 0 : -1;
  // Command also succeeds on "BUSY" or "NO CARRIER", so only "CONNECT" counts as a connection.
  if (result == 0 && reply.Find("CONNECT") < 0) result = -1;
  if (result == 0) {
    for (int i = 0; i < 1000; ++i) {
      ::Sleep(1);
      bool on = false;
      if (CarrierOn(on) && on) break;
    }
  }
  return result;
}

// A modem in data mode does not answer "AT", so silence leads to "+++", tried a second time with a
// longer wait, before "ATH0" drops the call. The port ends up closed; Dial opens it again.
void CDevCommModem::HangUp() {
  CString reply;
  if (!Command("AT", 200, reply, true)) {
    if (!Command("+++", 2000, reply, true)) {
      ::Sleep(500);
      Command("+++", 5000, reply, true);
    }
  }
  Command("ATH0", 200, reply, true);
  ClosePort();
}

bool CDevCommModem::CarrierOn(bool& on) {
  std::uint32_t bits = 0;
  if (!IsPortOpen() || !m_line->GetModemStatus(bits)) return false;
  on = (bits & CSerialPort::kRlsdOn) != 0;
  return true;
}

// True means the line could be examined, not that it is up, so callers also ask IsLineUp. Without
// carrier, the answering side is armed again only on the change from up to down, while the calling
// side dials at each check.
bool CDevCommModem::CheckLine() {
  bool on = false;
  if (m_nPortNumber == -1 || !CarrierOn(on)) return false;
  if (on) {
    SetLineUp(true);
    return true;
  }
  const bool wasUp = IsLineUp();
  if (GetPhoneNumber().IsEmpty()) {
    if (wasUp) Dial();
    SetLineUp(false);
    return true;
  }
  if (wasUp) {
    Dial();
    if (!CarrierOn(on)) return false;
    SetLineUp(on);
    return true;
  }
  SetLineUp(false);
  Dial();
  return true;
}

std::int32_t CDevCommModem::WritePort(CByteArray& bytes) {
  if (bytes.IsEmpty()) return 0;
  if (!IsPortOpen()) return -1004;
  // In slices, each bounded by the line's write time-outs, so that a stop
  // is seen between two slices and the whole write has a bound.
  const std::uint32_t start = ::GetTickCount();
  // For 1000 bytes this gives 2000 + 5 * 1000 = 7000 ms. It is tested only after a slice that was
  // not fully taken.
  const std::uint32_t bound =
      kWriteBoundMs + kWriteBoundPerByteMs * static_cast<std::uint32_t>(bytes.GetSize());
  int written = 0;
  while (written < bytes.GetSize()) {
    const int slice = std::min<int>(static_cast<int>(kWriteSliceBytes), bytes.GetSize() - written);
    const int n = m_line->Write(bytes.GetData() + written, slice);
    if (n < 0) {
      bytes.RemoveAll();
      return -7;
    }
    written += n;
    const CThreadCollect* thread = GetCollectThread();
    if (StopRequested() || (thread && thread->IsStopping())) return -1005;
    if (n < slice) {
      // The line took less than a slice in its time: give up at the bound.
      if (::GetTickCount() - start > bound) break;
      ::Sleep(1);
    }
  }
  if (written != bytes.GetSize()) {
    bytes.RemoveAll();
    return -6;
  }
  linkcmd::CountAndPublish(m_nBytesSent, bytes.GetSize(), m_nFlowOutId);
  bytes.RemoveAll();
  m_line->Flush();
  return 0;
}

void CDevCommModem::WriteBytes(const CByteArray& bytes, const CString&) {
  if (!CheckLine() || !IsLineUp()) return;
  CByteArray encoded = bytes;
  EncodeEscapes(encoded);
  WritePort(encoded);
}

bool CDevCommModem::ReadBytes(CByteArray& bytes) {
  if (!IsPortOpen()) return false;
  bool result = false;
  if (m_nPortNumber != -1) {
    result = true;
    bytes.RemoveAll();
    // The kept bytes go first so that the new ones complete them: a kept "{" followed by "}1"
    // becomes "+++".
    CByteArray raw = m_rxCarry;
    m_rxCarry.RemoveAll();
    const bool ok = ReadWaitingBytes(*m_line, raw, true);
    DecodeEscapes(raw, m_rxCarry);
    bytes = std::move(raw);
    if (!ok) result = false;
  }
  CDevCommBase::ReadBytes(bytes);
  linkcmd::CountAndPublish(m_nBytesReceived, bytes.GetSize(), m_nFlowInId);
  return result;
}

// The "{}" pass must run first, or it would also mark the "{}1" made from "+++". "a{}+++" becomes
// "a{}0+++" and then "a{}0{}1".
void CDevCommModem::EncodeEscapes(CByteArray& bytes) {
  std::string s(bytes.vec().begin(), bytes.vec().end());
  std::string marked;
  marked.reserve(s.size() + s.size() / 8);
  for (size_t i = 0; i < s.size(); ++i) {
    marked += s[i];
    if (s[i] == '{' && i + 1 < s.size() && s[i + 1] == '}') {
      marked += "}0";
      ++i;
    }
  }
  std::string out;
  out.reserve(marked.size());
  for (size_t i = 0; i < marked.size(); ++i) {
    if (marked.compare(i, 3, "+++") == 0) {
      out += "{}1";
      i += 2;
    } else {
      out += marked[i];
    }
  }
  bytes.vec().assign(out.begin(), out.end());
}

// "x{}1y{" gives "x+++y" and leaves "{" in carry. A "{}" followed by anything but 0 or 1 is copied
// unchanged.
void CDevCommModem::DecodeEscapes(CByteArray& bytes, CByteArray& carry) {
  const std::vector<BYTE>& in = bytes.vec();
  std::vector<BYTE> out;
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    if (in[i] == '{' && i + 1 < n && in[i + 1] == '}' && i + 2 < n) {
      if (in[i + 2] == '0') {
        out.push_back('{');
        out.push_back('}');
        i += 3;
        continue;
      }
      if (in[i + 2] == '1') {
        out.insert(out.end(), {'+', '+', '+'});
        i += 3;
        continue;
      }
    }
    // An escape cut by the end of this read waits for the next one.
    if (in[i] == '{' && (i + 1 == n || (i + 2 == n && in[i + 1] == '}'))) break;
    out.push_back(in[i]);
    ++i;
  }
  // in refers to the storage of bytes, so the carry must be copied before bytes is replaced.
  carry.vec().assign(in.begin() + static_cast<std::ptrdiff_t>(i), in.end());
  bytes.vec() = std::move(out);
}

std::int32_t CDevCommModem::WriteChannel(std::unique_ptr<CString> text) {
  if (!text) return 0;
  CEnabledHold hold(*this);
  CString keyword, argument;
  if (linkcmd::SplitCommand(*text, keyword, argument)) {
    if (keyword.CompareNoCase("NetFlowIn") == 0) {
      m_nFlowInId = linkcmd::FindFloatDataId(argument);
      return 0;
    }
    if (keyword.CompareNoCase("NetFlowOut") == 0) {
      m_nFlowOutId = linkcmd::FindFloatDataId(argument);
      return 0;
    }
  }
  // Cuts the verb at the first parenthesis or digit: "DIAL(123)" and "DIAL 123" both give DIAL and
  // 123.
  const int cut = text->FindOneOf("()0123456789");
  CString verb = cut < 0 ? *text : text->Left(cut);
  CString arg = cut < 0 ? CString() : text->Mid(cut);
  if (arg.GetLength() > 0 && arg[0] == '(') arg = arg.Mid(1);
  if (arg.GetLength() > 0 && arg[arg.GetLength() - 1] == ')') arg = arg.Left(arg.GetLength() - 1);
  verb.Trim();
  verb.MakeUpper();
  arg.MakeUpper();
  if (verb == "DIAL") {
    // Asking for the number already set does nothing, so a running call is not dropped.
    if (arg.IsEmpty() || arg.CompareNoCase(GetPropertyValue(5).c_str()) == 0) return 0;
    SetPropertyValue(5, arg);
    HangUp();
    Dial();
  } else if (verb == "HANGUP") {
    // Cleared before Dial, which then arms answering instead of calling.
    SetPropertyValue(5, CString());
    HangUp();
    Dial();
  }
  return 0;
}

const CRuntimeClass CDevCommModem::kClass{"CDevCommModem", 0, &CDevCommBase::kClass, CreateObjectOf<CDevCommModem>};
