#include "ports/HalComm.h"

#include <algorithm>
#include <cstring>

#include "common/ExceptionPolicy.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// A wait looks at the stop flag at least this often.
constexpr int kSliceMs = 5;
constexpr int kChunk = 4096;
constexpr std::uint32_t kNoWait = 0xFFFFFFFFu;

// Reads at most `max` bytes, waiting up to sliceMs for them (0: take what is
// there); the number read or -1.
int ReadSlice(CSerialPort& port, BYTE* buffer, int max, int sliceMs) {
  SerialTimeouts t;
  if (sliceMs <= 0) {
    t.readInterval = kNoWait;
  } else {
    t.readTotalConstant = static_cast<std::uint32_t>(sliceMs);
  }
  port.SetTimeouts(t);
  return port.Read(buffer, max);
}

int MsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

SteadyClock::time_point DeadlineAfter(int ms) { return SteadyClock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0); }

// Restores the port's line time-outs when an I/O helper has used slices.
class CTimeoutRestore {
public:
  explicit CTimeoutRestore(CSerialPort& port) : m_port(port) { m_port.GetTimeouts(m_saved); }
  ~CTimeoutRestore() {
    if (m_port.IsOpen()) m_port.SetTimeouts(m_saved);
  }
  CTimeoutRestore(const CTimeoutRestore&) = delete;
  CTimeoutRestore& operator=(const CTimeoutRestore&) = delete;

private:
  CSerialPort& m_port;
  SerialTimeouts m_saved;
};

const CString& TextPortRange() {
  static const CString text = GbkFromUtf8("指定打开的端口不在1~255的范围内");
  return text;
}

bool IsLineChange(const CHalCfgComm& a, const CHalCfgComm& b) {
  return a.m_nPort != b.m_nPort || a.m_nBaudIndex != b.m_nBaudIndex || a.m_nEightBits != b.m_nEightBits ||
         a.m_nParity != b.m_nParity || a.m_nStopBits != b.m_nStopBits;
}

// The write step raises an RTS lead or tail below 1 ms to 1 ms.
void RaiseRtsTimes(CHalCfgComm& settings) {
  settings.m_nRtsLead = std::max(settings.m_nRtsLead, 1);
  settings.m_nRtsTail = std::max(settings.m_nRtsTail, 1);
}

}  // namespace

// --- CHalBase ------------------------------------------------------------------

CHalBase::CHalBase() : m_pOwn(std::make_unique<CHalCfgComm>()) {}

CHalBase::~CHalBase() = default;

int CHalBase::Configure(const CHalCfgComm&) { return 0; }

int CHalBase::Transact(CHalCfgComm&, CByteArray&, int, int, int, int) { return 0; }

void CHalBase::AttachClient(IPortSettings* settings) {
  if (settings != nullptr) m_clients.push_back(settings);
}

bool CHalBase::DetachClient(IPortSettings* settings) {
  auto it = std::find(m_clients.begin(), m_clients.end(), settings);
  if (it == m_clients.end()) return false;
  m_clients.erase(it);
  if (!m_clients.empty()) return false;
  // The registry made the transport for its first client and hands its
  // ownership back here, with the last one.
  delete this;
  return true;
}

// --- CHalComm: open, close, configure ------------------------------------------

CHalComm::CHalComm() : m_pLines(std::make_shared<CPortModemLines>()) {}

CHalComm::~CHalComm() { Close(); }

void CHalComm::SetModemLines(std::shared_ptr<IModemLines> lines) {
  m_pLines = lines ? std::move(lines) : std::make_shared<CPortModemLines>();
}

// The port runs with the line time-outs after Open and after each line setter.
bool CHalComm::ApplyOpenTimeouts() { return m_port.SetTimeouts(SerialLineTimeouts()); }

int CHalComm::Open() {
  const CHalCfgComm& own = *m_pOwn;
  if (own.m_nPort < CHalCfgComm::kMinPort || own.m_nPort > CHalCfgComm::kMaxPort) {
    m_port.Close();
    ShowStatus(TextPortRange());
    return halcode::kPortRange;
  }
  if (m_port.IsOpen()) Close();
  // No flow control of any kind; DTR and RTS up; the frame follows.
  switch (OpenSerialLine(m_port, static_cast<std::uint32_t>(own.m_nPort), nullptr, *m_pLines)) {
    case SerialOpenResult::kOk: break;
    case SerialOpenResult::kOpenFailed: return halcode::kOpenFailed;
    case SerialOpenResult::kStateRead: return halcode::kStateRead;
    case SerialOpenResult::kStateWrite: return halcode::kStateWrite;
  }
  SerialLineSettings line;
  if (!m_port.GetSettings(line)) {
    m_port.Close();
    return halcode::kStateAfterOpen;
  }
  line.baudRate = CHalCfgComm::BaudRateOfIndex(own.m_nBaudIndex);
  line.byteSize = own.m_nEightBits == 0 ? 7 : 8;
  if (own.m_nStopBits >= 0 && own.m_nStopBits <= 2) line.stopBits = static_cast<std::uint8_t>(own.m_nStopBits);
  line.parity = (own.m_nParity >= 1 && own.m_nParity <= 4) ? static_cast<std::uint8_t>(own.m_nParity) : 0;
  if (!m_port.SetSettings(line)) {
    m_port.Close();
    return halcode::kStateWriteAfterOpen;
  }
  return 0;
}

int CHalComm::Close() {
  if (!m_port.IsOpen()) return 0;
  m_port.Close();
  // The line settles before anyone opens it again.
  Sleep(1000);
  return 0;
}

bool CHalComm::UsesRts(const CHalCfgComm& settings) const {
  return settings.m_nRtsAroundWrites != 0 || m_bRtsToggle;
}

bool CHalComm::IsSameAsOwn(const CHalCfgComm& settings) const {
  if (m_pOwn->IsEqual(settings)) return true;
  if (!UsesRts(settings)) return false;
  // The own copy may hold the lead and tail as the write step raised them:
  // a device's settings are compared as that step would use them, so the
  // raise alone is no change (in modem mode a change resets the modem).
  CHalCfgComm raised = settings;
  RaiseRtsTimes(raised);
  return m_pOwn->IsEqual(raised);
}

int CHalComm::Configure(const CHalCfgComm& settings) {
  if (IsStopped()) return 0;
  // The status texts go to the device that is doing I/O now, also when its
  // settings equal those the port runs with (the sink is not compared, and
  // the device that configured the port last may be gone).
  m_pOwn->m_pStatusSink = settings.m_pStatusSink;
  if (!IsSameAsOwn(settings)) {
    const bool lineChanged = IsLineChange(*m_pOwn, settings);
    CString phone = settings.m_strPhone;
    phone.Trim();
    const bool toAnswerMode = phone.IsEmpty() && m_pOwn->m_strPhone.CompareNoCase(settings.m_strPhone) != 0;
    *m_pOwn = settings;
    if (settings.m_nModem != 0) {
      // With the port open the reset hangs up a call that is up; the new
      // line settings then need the port opened again, and a switch to
      // answer mode arms the modem to answer.
      const bool wasOpen = IsOpen();
      ModemReset();
      if (wasOpen && lineChanged) Reopen();
      if (wasOpen && toAnswerMode && IsOpen()) ModemDial();
    } else if (lineChanged || !IsOpen()) {
      Reopen();
    }
  } else if (!IsOpen()) {
    if (settings.m_nModem != 0) {
      ModemReset();
    } else {
      Open();
    }
  }
  if (settings.m_nModem != 0 && CheckModemLink() != 0) return halcode::kModemStatus;
  return 0;
}

void CHalComm::ShowStatus(const CString& text) {
  IPortStatusSink* sink = m_pOwn->m_pStatusSink;
  if (sink == nullptr) return;
  try {
    sink->ShowStatus(text);
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::exception& e) {
    LogException(CException(e.what()));
  }
}

// --- line setters -----------------------------------------------------------------

int CHalComm::SetParity(BYTE parity) {
  SerialLineSettings state;
  if (!m_port.IsOpen() || !m_port.GetSettings(state)) return -1;
  state.parity = parity;
  if (!m_port.SetSettings(state)) return -1;
  ApplyOpenTimeouts();
  return 0;
}

int CHalComm::SetBaudRateText(const CString& text) {
  static const char* const kRates[] = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",  "14400",
                                       "19200", "38400", "56000", "57600",  "115200", "128000", "256000"};
  const char* const* hit = std::find_if(std::begin(kRates), std::end(kRates),
                                        [&text](const char* rate) { return text == rate; });
  if (hit == std::end(kRates)) return 0;
  SerialLineSettings state;
  if (!m_port.IsOpen() || !m_port.GetSettings(state)) return 0;
  state.baudRate = static_cast<std::uint32_t>(std::strtoul(*hit, nullptr, 10));
  if (!m_port.SetSettings(state)) return 0;
  ApplyOpenTimeouts();
  return 1;
}

int CHalComm::SetStopBitsText(const CString& text) {
  if (text != "0" && text != "1" && text != "2") return 0;
  SerialLineSettings state;
  if (!m_port.IsOpen() || !m_port.GetSettings(state)) return 0;
  state.stopBits = static_cast<std::uint8_t>(text[0] - '0');
  if (!m_port.SetSettings(state)) return 0;
  ApplyOpenTimeouts();
  return 1;
}

float CHalComm::GetCharTime() {
  SerialLineSettings state;
  if (!m_port.IsOpen() || !m_port.GetSettings(state) || state.baudRate == 0) return 0.0f;
  const int bits = state.byteSize + state.parity + state.stopBits + 1;
  return static_cast<float>(bits) * 1000.0f / static_cast<float>(state.baudRate);
}

bool CHalComm::SetRtsLine(bool on) { return m_port.IsOpen() && m_pLines->SetRts(m_port, on); }

bool CHalComm::ReadModemStatus(std::uint32_t& bits) { return m_port.IsOpen() && m_pLines->GetModemStatus(m_port, bits); }

// --- the write step ------------------------------------------------------------------

bool CHalComm::WriteAll(const BYTE* data, int count, int& written) {
  CTimeoutRestore restore(m_port);
  SerialTimeouts line = SerialLineTimeouts();
  const std::uint64_t limitMs =
      static_cast<std::uint64_t>(line.writeTotalMultiplier) * static_cast<std::uint64_t>(count) + line.writeTotalConstant;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
  SerialTimeouts slice;
  slice.writeTotalConstant = kSliceMs;
  m_port.SetTimeouts(slice);
  written = 0;
  while (written < count) {
    if (IsStopped()) return false;
    const int n = m_port.Write(data + written, count - written);
    if (n < 0) return true;  // the line failed: the short count tells
    written += n;
    if (written < count && SteadyClock::now() >= deadline) return true;
  }
  // The bytes leave the port before RTS drops or the caller waits.
  while (m_port.GetQueuedOutput() > 0) {
    if (IsStopped()) return false;
    if (SteadyClock::now() >= deadline) break;
    Sleep(1);
  }
  return true;
}

int CHalComm::WriteRequest(CByteArray& request) {
  if (request.IsEmpty()) return 0;
  if (!m_port.IsOpen()) return halcode::kWritePortClosed;
  CHalCfgComm& own = *m_pOwn;
  const bool rts = UsesRts(own);
  if (rts) {
    RaiseRtsTimes(own);
    Sleep(static_cast<std::uint32_t>(own.m_nRtsLead));
    SetRtsLine(true);
  }
  int written = 0;
  const bool finished = WriteAll(request.GetData(), request.GetSize(), written);
  if (rts) {
    if (finished) Sleep(static_cast<std::uint32_t>(own.m_nRtsTail));
    SetRtsLine(false);  // also when stopped: a raised RTS would hold the bus
  }
  const int length = request.GetSize();
  request.RemoveAll();
  if (!finished) return halcode::kStopped;
  if (written != length) return halcode::kShortWrite;
  return 0;
}

// --- transactions ----------------------------------------------------------------------

bool CHalComm::TakeQueued(std::vector<BYTE>& out) {
  const int queued = m_port.GetQueuedInput();
  if (queued < 0) return false;
  if (queued == 0) return true;
  const int take = std::min(queued, kMaxTransfer);
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(take));
  const int n = ReadSlice(m_port, out.data() + at, take, 0);
  out.resize(at + static_cast<size_t>(n > 0 ? n : 0));
  return n >= 0;
}

template <typename Wanted>
CHalComm::WaitResult CHalComm::ReadUntil(std::vector<BYTE>& got, Deadline deadline, Wanted wanted) {
  BYTE buffer[kChunk];
  for (;;) {
    const int want = wanted(got);
    if (want <= 0) return WaitResult::kDone;
    if (IsStopped()) return WaitResult::kStopped;
    const int left = MsUntil(deadline);
    const int n = ReadSlice(m_port, buffer, std::min(want, kChunk), std::min(left, kSliceMs));
    if (n < 0) return WaitResult::kFailed;
    got.insert(got.end(), buffer, buffer + n);
    if (left == 0 && wanted(got) > 0) return IsStopped() ? WaitResult::kStopped : WaitResult::kTimeOut;
  }
}

int CHalComm::CommonSteps(CHalCfgComm& settings, CByteArray& data, int mode) {
  Configure(settings);
  if (!m_port.IsOpen()) return halcode::kPortClosed;
  if (settings.m_nModem != 0 && CheckModemLink() != 0) return halcode::kModemStatus;
  if (IsStopped()) return 1;
  m_waitEvent.ResetEvent();
  if (m_port.GetQueuedInput() < 0) return halcode::kClearErrors;
  if (data.GetSize() > kMaxTransfer) return halcode::kTooLong;
  if (mode == 4) {
    WriteRequest(data);
    return 1;
  }
  if (!data.IsEmpty() && !m_port.Purge(true, true)) return halcode::kPurge;
  return 0;
}

int CHalComm::Transact(CHalCfgComm& settings, CByteArray& data, int mode, int count, int character, int ms) {
  if (IsStopped()) return 0;
  if ((mode == 1 || mode == 3) && count > kMaxTransfer) return halcode::kTooLong;
  const int common = CommonSteps(settings, data, mode);
  if (common != 0) return common > 0 ? 0 : common;
  switch (mode) {
    case 0: return ModeReadToChar(data, character, ms, -1);
    case 1: return ModeFixedLength(data, count, ms);
    case 2: return ModeWritePauseRead(data, ms);
    case 3: return count <= 0 ? 0 : ModeReadToChar(data, character, ms, count);
    case 5: return ModeReadQueued(data);
    case 6: return ModeCharGap(data, count, character);
    default: return 0;
  }
}

namespace {

// The reply of the character modes: up to and including the first byte equal
// to the character, within the first `limit` bytes when limit is set.
int CutAtCharacter(const std::vector<BYTE>& got, int character, int limit, CByteArray& data) {
  const size_t span = limit >= 0 ? std::min(got.size(), static_cast<size_t>(limit)) : got.size();
  const BYTE c = static_cast<BYTE>(character);
  auto end = std::find(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(span), c);
  if (end != got.begin() + static_cast<std::ptrdiff_t>(span)) ++end;
  data.vec().assign(got.begin(), end);
  return data.GetSize();
}

}  // namespace

int CHalComm::ModeReadToChar(CByteArray& data, int character, int ms, int limit) {
  // Mode 0 (limit -1) and mode 3 (at most `limit` bytes).
  if (WriteRequest(data) != 0) return 0;
  const BYTE c = static_cast<BYTE>(character);
  std::vector<BYTE> got;
  const WaitResult r = ReadUntil(got, DeadlineAfter(ms), [c, limit](const std::vector<BYTE>& g) {
    const size_t span = limit >= 0 ? std::min(g.size(), static_cast<size_t>(limit)) : g.size();
    if (std::find(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(span), c) != g.begin() + static_cast<std::ptrdiff_t>(span)) return 0;
    if (limit >= 0) return limit - static_cast<int>(g.size());
    return kChunk;
  });
  if (r == WaitResult::kStopped) return halcode::kStopped;
  if (r == WaitResult::kTimeOut) return halcode::kTimeOutChar;
  if (r == WaitResult::kFailed) return -19;
  // What came in with the character is taken off the line, as the event
  // reader took the whole queue.
  if (limit < 0 && !TakeQueued(got)) return halcode::kLineErrorsChar;
  return CutAtCharacter(got, character, limit, data);
}

int CHalComm::ModeFixedLength(CByteArray& data, int count, int ms) {
  if (count <= 0) return 0;
  if (WriteRequest(data) != 0) return 0;
  std::vector<BYTE> got;
  got.reserve(static_cast<size_t>(count));
  const WaitResult r = ReadUntil(got, DeadlineAfter(ms),
                                 [count](const std::vector<BYTE>& g) { return count - static_cast<int>(g.size()); });
  if (r == WaitResult::kStopped) return halcode::kStopped;
  if (r == WaitResult::kTimeOut) return halcode::kTimeOutFixed;
  if (r == WaitResult::kFailed) return m_port.GetLastError() > 0 ? -m_port.GetLastError() : -1;
  data.vec() = std::move(got);
  return data.GetSize();
}

int CHalComm::ModeWritePauseRead(CByteArray& data, int ms) {
  if (WriteRequest(data) != 0) return 0;
  Sleep(static_cast<std::uint32_t>(std::max(ms, 0)));
  const int queued = m_port.GetQueuedInput();
  if (queued < 0) return halcode::kLineErrors;
  if (queued == 0) return 0;
  const int count = std::min(queued, kMaxTransfer);
  std::vector<BYTE> got;
  const WaitResult r = ReadUntil(got, DeadlineAfter(ms),
                                 [count](const std::vector<BYTE>& g) { return count - static_cast<int>(g.size()); });
  if (r == WaitResult::kStopped) return halcode::kStopped;
  if (r == WaitResult::kTimeOut) return halcode::kTimeOutAll;
  if (r == WaitResult::kFailed) return -25;
  data.vec() = std::move(got);
  return count;
}

int CHalComm::ModeReadQueued(CByteArray& data) {
  const int queued = m_port.GetQueuedInput();
  if (queued < 0) return halcode::kLineErrors;
  if (queued == 0) return 0;
  std::vector<BYTE> got;
  if (!TakeQueued(got) || got.empty()) return 0;
  data.vec() = std::move(got);
  return data.GetSize();
}

int CHalComm::ModeCharGap(CByteArray& data, int firstMs, int gapChars) {
  if (WriteRequest(data) != 0) return 0;
  std::vector<BYTE> reply;
  const WaitResult r = ReadUntil(reply, DeadlineAfter(firstMs),
                                 [](const std::vector<BYTE>& g) { return g.empty() ? 1 : 0; });
  if (r == WaitResult::kStopped) return halcode::kStopped;
  if (r == WaitResult::kTimeOut) return halcode::kTimeOutChar;
  if (r == WaitResult::kFailed) return -19;
  float gap = GetCharTime() * static_cast<float>(gapChars);
  if (gap <= 5.0f) gap = 5.0f;
  // The line was set up once for the whole transaction: each gap only takes
  // what came in meanwhile, and the reply ends at the first gap that brought
  // nothing (or at the stop, or a line error). A peer that never falls
  // silent still ends the reply at the buffer limit.
  while (reply.size() < static_cast<size_t>(kMaxTransfer)) {
    Sleep(static_cast<std::uint32_t>(gap));
    const size_t before = reply.size();
    if (IsStopped() || !TakeQueued(reply) || reply.size() == before) break;
  }
  if (reply.size() > static_cast<size_t>(kMaxTransfer)) reply.resize(static_cast<size_t>(kMaxTransfer));
  data.vec() = std::move(reply);
  return data.GetSize();
}
