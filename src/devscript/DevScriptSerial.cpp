/*
 * Carries out the script's serial, parent-port and port-I/O requests. Serial operations first ask
 * State whether the line is closed, then look the line up again through OpenLine at each step, so
 * a line that goes away midway shows up as an error code. Waiting is done by polling the input
 * queue in short pauses that a run stop can end, and reads take place only after bytes are queued.
 * The binary and text variants share these helpers but keep their own result codes. The port-I/O
 * library must be loaded before its port is opened, and the port is closed before the library is
 * freed.
 */
#include "devscript/DevScriptSerial.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "os/Path.h"
#include "os/SerialPort.h"
#include "ports/DevHalComm.h"
#include "ports/DevHalTcpip.h"
#include "script/LibraryCall.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Cut to 32 bits, so the value wraps after about 49.7 days. Differences are taken in unsigned
// arithmetic and stay right across the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
std::uint32_t NowMs() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

// True while the time since start has not passed the time-out (the loops
// end once it is strictly greater).
bool Within(std::uint32_t start, std::int32_t timeoutMs) {
  // A time-out of 0 still holds during the first millisecond, while a negative one never holds, so
  // the polling loops then end without waiting.
  return static_cast<std::int64_t>(NowMs() - start) <= static_cast<std::int64_t>(timeoutMs);
}

// Copies the characters without a closing zero byte; an empty text gives an empty array.
CByteArray BytesOf(const CString& text) {
  CByteArray bytes(text.GetLength());
  if (text.GetLength() > 0) std::memcpy(bytes.GetData(), text.c_str(), static_cast<std::size_t>(text.GetLength()));
  return bytes;
}

// The bytes up to the first zero byte as a text.
CString TextOf(const CByteArray& bytes) {
  const BYTE* data = bytes.GetData();
  const int n = bytes.GetSize();
  int end = 0;
  while (end < n && data[end] != 0) ++end;
  // The text can be shorter than the data: the bytes 'A', 'B', 0, 'C' give "AB".
  return CString(reinterpret_cast<const char*>(data), end);
}

using PortOpenFn = std::int32_t (*)(std::int32_t*);
using PortCloseFn = std::int32_t (*)(std::int32_t);

}  // namespace

// The end-pattern search of the reading loops: the position persists for
// the whole operation.
class CDevScriptSerial::CReadLoop {
public:
  // Keeps a reference to the pattern, which must outlive the search; length must not exceed the
  // pattern's size.
  CReadLoop(const CByteArray& pattern, std::int32_t length) : m_pattern(pattern), m_length(length) {}

  // After a byte was appended: true when the pattern is found.
  bool Advance(const CByteArray& got) {
    const std::int64_t size = got.GetSize();
    // Tests each start position once, as soon as enough bytes are there, and never goes back. For
    // a two-byte pattern CR LF and the input "OK" CR LF, positions 0 and 1 fail after the second
    // and third byte, and position 2 matches after the fourth. The same array must be passed each
    // time, and it may only grow.
    while (m_pos + m_length <= size) {
      // A length of 0 matches at once, so the first byte received ends the read.
      if (m_length == 0 || std::memcmp(got.GetData() + m_pos, m_pattern.GetData(), static_cast<size_t>(m_length)) == 0) {
        return true;
      }
      ++m_pos;
    }
    return false;
  }

private:
  const CByteArray& m_pattern;
  std::int64_t m_length;
  std::int64_t m_pos = 0;
};

CDevScriptSerial::~CDevScriptSerial() { ClosePortIo(); }

// Only stores the pointers; both devices must stay alive while they are bound. Either may be null.
void CDevScriptSerial::BindParents(CDevHalComm* serial, CDevHalTcpip* tcpip) {
  m_pComm = serial;
  m_pTcpip = tcpip;
}

CDevScriptSerial::Line CDevScriptSerial::State() const {
  // A line set directly takes precedence over the serial parent. Without either the result is
  // kNone, which the operations let past their kClosed test; they then fail in a later step, often
  // with a different code.
  if (m_pLine != nullptr) return m_pLine->IsOpen() ? Line::kOpen : Line::kClosed;
  if (m_pComm == nullptr) return Line::kNone;
  CHalComm* transport = m_pComm->GetTransport();
  return transport != nullptr && transport->IsOpen() ? Line::kOpen : Line::kClosed;
}

CSerialPort* CDevScriptSerial::OpenLine() const {
  // A line that is set but closed gives null and does not fall back to the parent's transport.
  if (m_pLine != nullptr) return m_pLine->IsOpen() ? m_pLine : nullptr;
  CHalComm* transport = m_pComm != nullptr ? m_pComm->GetTransport() : nullptr;
  return transport != nullptr && transport->IsOpen() ? &transport->GetPort() : nullptr;
}

int CDevScriptSerial::Queue() const {
  CSerialPort* line = OpenLine();
  // A negative result means there is no open line, which callers must tell apart from 0, an open
  // line with nothing waiting.
  return line != nullptr ? line->GetQueuedInput() : -1;
}

bool CDevScriptSerial::Pause(std::int32_t ms) const {
  const std::uint32_t start = NowMs();
  while (!Stopping()) {
    const std::int64_t left = ms - static_cast<std::int64_t>(NowMs() - start);
    if (left <= 0) return true;
    // Sleeps at most kStepMs at a time, so a stop is noticed within about one step however long
    // the pause is.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, kStepMs)));
  }
  return false;
}

// Returns the last queue length, which may be below count after a time-out or a run stop, or above
// it when more has arrived. A negative value means the line was lost. The caller supplies start,
// so the limit runs from a moment it chooses.
int CDevScriptSerial::WaitForBytes(std::int32_t count, std::int32_t timeoutMs, std::uint32_t start) const {
  int queue = Queue();
  while (queue >= 0 && queue < count && Within(start, timeoutMs)) {
    if (!Pause(kStepMs)) break;
    queue = Queue();
  }
  return queue;
}

int CDevScriptSerial::ReadBytes(BYTE* out, std::int32_t count, std::int32_t timeoutMs) const {
  if (count <= 0) return -1;
  CSerialPort* line = OpenLine();
  if (line == nullptr) return -1;
  const int r = line->ReadWithin(out, count, timeoutMs);
  // Failures of the read itself become -2, apart from the -1 for a bad count or no open line; 0
  // means nothing came in time.
  return r < 0 ? -2 : r;
}

int CDevScriptSerial::WriteBytes(const BYTE* data, std::int32_t count) const {
  if (count <= 0) return -1;
  CSerialPort* line = OpenLine();
  if (line == nullptr) return -1;
  // In slices, so that a line that takes nothing gives way to a run stop.
  const std::uint32_t start = NowMs();
  int put = 0;
  // Three things end the loop: all bytes taken, kWriteMs passed, or a run stop. In the last two
  // cases the result is the number sent so far, possibly 0.
  while (put < count && Within(start, kWriteMs) && !Stopping()) {
    const int r = line->WriteWithin(data + put, count - put, kStepMs);
    // An error after a partial write reports the part that went out: if 6 of 10 bytes were taken,
    // the result is 6. Callers that need the whole block must compare the result with its size.
    if (r < 0) return put > 0 ? put : -2;
    put += r;
  }
  return put;
}

bool CDevScriptSerial::Purge(bool input, bool output) const {
  CSerialPort* line = OpenLine();
  return line != nullptr && line->Purge(input, output);
}

int CDevScriptSerial::PurgeCode(bool input, bool output) const {
  if (State() == Line::kClosed) return -1;
  return Purge(input, output) ? 0 : -1;
}

// --- Serial operations ---------------------------------------------------------

int CDevScriptSerial::SerialWrite(const CByteArray& data, std::int32_t length) {
  // The length is cut to the data there is: 10 asked with 4 bytes in the array sends 4. A length
  // of 0 or less ends in -3 through WriteBytes.
  const std::int32_t n = std::min(length, static_cast<std::int32_t>(data.GetSize()));
  if (State() == Line::kClosed) return -2;
  const int written = WriteBytes(data.GetData(), n);
  return written < 1 ? -3 : written;
}

int CDevScriptSerial::SerialReadByte(BYTE& byte, std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  const std::uint32_t start = NowMs();
  const int queue = WaitForBytes(1, timeoutMs, start);
  // A lost line is -2, while plain silence until the time-out is -1, the same code as a closed
  // line.
  if (queue < 0) return -2;
  if (queue == 0) return -1;
  BYTE b = 0;
  if (ReadBytes(&b, 1, kByteReadMs) < 1) return -2;
  byte = b;
  return 0;
}

int CDevScriptSerial::SerialReadCount(CByteArray& out, std::int32_t count, std::int32_t timeoutMs) {
  if (count < 0) return -3;
  if (State() == Line::kClosed) return -1;
  const std::uint32_t start = NowMs();
  const int queue = WaitForBytes(count, timeoutMs, start);
  if (queue < 0) return -1;
  // Takes what is there when the wait ends: 8 wanted and 5 queued reads 5 and returns 5. Bytes
  // beyond count stay queued for the next read.
  const std::int32_t m = std::min(queue, count);
  out.SetSize(m);
  if (queue == 0) return -1;
  const int r = ReadBytes(out.GetData(), m, kBulkReadMs);
  if (r < 0) return -2;
  // The array was sized before the read because ReadBytes fills it in place; now it is cut to what
  // really came.
  out.SetSize(r);
  return r;
}

// Returns a negative code for a failure and 0 otherwise, both when the pattern was found and when
// time ran out or the run stopped. Callers see the difference only in the bytes collected.
int CDevScriptSerial::RunReadLoop(CByteArray& out, const CByteArray& pattern, std::int32_t length,
                                  std::int32_t timeoutMs, const LoopCodes& codes) const {
  CReadLoop search(pattern, length);
  const std::uint32_t start = NowMs();
  while (Within(start, timeoutMs) && !Stopping()) {
    const int queue = Queue();
    if (queue < 0) return codes.queueFailed;
    // Reads single bytes so that it can stop right at the pattern; whatever follows remains
    // queued. The time-out is not looked at within a batch of queued bytes.
    for (int i = 0; i < queue; ++i) {
      // Checked only once a byte is waiting, and before it is read. A code of 0 turns the check
      // off.
      if (codes.emptyPattern != 0 && pattern.GetSize() == 0) return codes.emptyPattern;
      BYTE b = 0;
      const int r = ReadBytes(&b, 1, kByteReadMs);
      if (r < 0) return codes.readFailed;
      if (r == 0) return codes.nothingRead;
      out.Add(b);
      if (search.Advance(out)) return 0;
    }
    if (!Pause(kPatternPauseMs)) break;
  }
  return 0;
}

int CDevScriptSerial::SerialReadUntil(CByteArray& out, const CByteArray& pattern, std::int32_t patternLength,
                                      std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  if (patternLength < 0) return -3;
  if (pattern.GetSize() == 0) return -1;
  const std::int32_t length = std::min(patternLength, static_cast<std::int32_t>(pattern.GetSize()));
  // out is not emptied first, so bytes it already holds take part in the search and count in the
  // returned size, which includes the end pattern.
  const int r = RunReadLoop(out, pattern, length, timeoutMs, LoopCodes{-1, -2, -1, 0});
  return r < 0 ? r : out.GetSize();
}

int CDevScriptSerial::SerialWriteReadUntil(const CByteArray& data, std::int32_t writeLength, CByteArray& out,
                                           const CByteArray& pattern, std::int32_t patternLength,
                                           std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  out.SetSize(0);
  // Clearing the line before the write keeps old input from being taken for the answer.
  if (!Purge(true, true) || Queue() < 0) return -1;
  const std::int32_t n = std::min(writeLength, static_cast<std::int32_t>(data.GetSize()));
  // Only a complete write counts; after a partial one no answer is awaited.
  if (WriteBytes(data.GetData(), n) != n || n < 1) return -2;
  const std::int32_t length = std::max(0, std::min(patternLength, static_cast<std::int32_t>(pattern.GetSize())));
  const int r = RunReadLoop(out, pattern, length, timeoutMs, LoopCodes{-1, -3, -3, -3});
  return r < 0 ? r : out.GetSize();
}

int CDevScriptSerial::SerialWriteReadCount(const CByteArray& data, std::int32_t writeLength, CByteArray& out,
                                           std::int32_t readCount, std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  if (writeLength < 1 || readCount < 1) return -5;
  if (!Purge(true, true) || Queue() < 0) return -1;
  const std::int32_t n = std::min(writeLength, static_cast<std::int32_t>(data.GetSize()));
  if (WriteBytes(data.GetData(), n) != n || n < 1) return -2;
  // The clock starts after the write, so sending does not use up the time for the answer.
  const std::uint32_t start = NowMs();
  const int queue = WaitForBytes(readCount, timeoutMs, start);
  if (queue < 0) return -1;
  const std::int32_t m = std::min(queue, readCount);
  out.SetSize(m);
  if (m == 0) return -3;
  if (Queue() < 0) return -1;
  const int r = ReadBytes(out.GetData(), m, kBulkReadMs);
  if (r < 0) return -3;
  out.SetSize(r);
  Pause(kStepMs);
  // A line lost during the short pause turns the result into -1, although out already holds the
  // bytes.
  if (Queue() < 0) return -1;
  return r;
}

int CDevScriptSerial::ReadSerialText(CString& out, std::int32_t count, std::int32_t timeoutMs) {
  if (count < 1) return -1;
  if (State() == Line::kClosed) return -1;
  const std::uint32_t start = NowMs();
  const int queue = WaitForBytes(count, timeoutMs, start);
  if (queue <= 0) return -1;
  CByteArray got(std::min(queue, count));
  const int r = ReadBytes(got.GetData(), got.GetSize(), kBulkReadMs);
  if (r < 0) return -2;
  got.SetSize(r);
  if (Queue() < 0) return -1;
  out = TextOf(got);
  // Returns the number of bytes read, which exceeds the text's length when a zero byte cut it.
  return r;
}

int CDevScriptSerial::SerialWriteReadUntilText(const CString& text, CString& out, const CString& terminator,
                                               std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  if (!Purge(true, true) || Queue() < 0) return -1;
  const CByteArray data = BytesOf(text);
  // An empty text also ends here with -2, since WriteBytes refuses a count of 0.
  if (WriteBytes(data.GetData(), data.GetSize()) != data.GetSize()) return -2;
  return TextReadLoop(out, terminator, timeoutMs, LoopCodes{-1, -3, -4, -4});
}

int CDevScriptSerial::TextReadLoop(CString& out, const CString& terminator, std::int32_t timeoutMs,
                                   const LoopCodes& codes) const {
  const CByteArray pattern = BytesOf(terminator);
  CByteArray got;
  const int r = RunReadLoop(got, pattern, pattern.GetSize(), timeoutMs, codes);
  // Compares values, so another failure that has the same code as queueFailed empties out too;
  // other failures leave the text as it was.
  if (r == codes.queueFailed && r < 0) out.Empty();
  if (r < 0) return r;
  out = TextOf(got);
  return out.GetLength();
}

int CDevScriptSerial::SerialWriteReadCountText(const CString& text, CString& out, std::int32_t readCount,
                                               std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  // A failed purge has its own code here, and that is also the result when no line is bound.
  if (!Purge(true, true)) return -4;
  if (Queue() < 0) return -1;
  const CByteArray data = BytesOf(text);
  if (WriteBytes(data.GetData(), data.GetSize()) != data.GetSize()) return -2;
  const std::uint32_t start = NowMs();
  const int queue = WaitForBytes(readCount, timeoutMs, start);
  if (queue < 0) return -1;
  const std::int32_t m = std::min(queue, readCount);
  // Covers both silence and a readCount of 0 or less.
  if (m <= 0) return -3;
  CByteArray got(m);
  const int r = ReadBytes(got.GetData(), m, kBulkReadMs);
  if (r < 0) return -3;
  got.SetSize(r);
  out = TextOf(got);
  return r;
}

int CDevScriptSerial::SerialReadUntilText(CString& out, const CString& terminator, std::int32_t timeoutMs) {
  if (State() == Line::kClosed) return -1;
  if (terminator.IsEmpty()) return -1;
  return TextReadLoop(out, terminator, timeoutMs, LoopCodes{-1, -2, -1, 0});
}

int CDevScriptSerial::WriteSerialByte(BYTE byte) {
  if (State() == Line::kClosed) return -1;
  // Success is 0 here, not the byte count that SerialWrite returns.
  return WriteBytes(&byte, 1) < 1 ? -1 : 0;
}

int CDevScriptSerial::PurgeSend() { return PurgeCode(false, true); }
int CDevScriptSerial::PurgeReceive() { return PurgeCode(true, false); }
int CDevScriptSerial::PurgeBoth() { return PurgeCode(true, true); }

namespace {

template <typename Pick>
int SettingOf(CSerialPort* line, Pick pick) {
  SerialLineSettings settings;
  // No line, or settings that can't be read, give 0, while a value outside the accepted set gives
  // -1 from the pick function.
  if (line == nullptr || !line->GetSettings(settings)) return 0;
  return pick(settings);
}

}  // namespace

int CDevScriptSerial::GetSerialParity() {
  if (State() == Line::kClosed) return -1;
  return SettingOf(OpenLine(), [](const SerialLineSettings& s) { return s.parity <= 4 ? s.parity : -1; });
}

int CDevScriptSerial::GetSerialStopBits() {
  if (State() == Line::kClosed) return -1;
  return SettingOf(OpenLine(), [](const SerialLineSettings& s) { return s.stopBits <= 2 ? s.stopBits : -1; });
}

int CDevScriptSerial::GetSerialByteSize() {
  if (State() == Line::kClosed) return -1;
  return SettingOf(OpenLine(),
                   [](const SerialLineSettings& s) { return s.byteSize == 7 || s.byteSize == 8 ? s.byteSize : -1; });
}

int CDevScriptSerial::GetSerialBaudRate() {
  if (State() == Line::kClosed) return -1;
  static constexpr std::uint32_t kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                             19200, 38400, 56000, 57600, 115200, 128000, 256000};
  return SettingOf(OpenLine(), [](const SerialLineSettings& s) {
    // Only listed rates are reported: 9600 returns 9600, and 100000 returns -1.
    return std::find(std::begin(kRates), std::end(kRates), s.baudRate) != std::end(kRates)
               ? static_cast<int>(s.baudRate)
               : -1;
  });
}

// --- Parent port device --------------------------------------------------------

namespace {
constexpr int kTransactSend = 4;
constexpr int kTransactReceive = 5;
}  // namespace

int CDevScriptSerial::WriteParent(const CByteArray& data) {
  if (m_pComm == nullptr) return 0;
  // Transact works on a copy, so the caller's bytes stay unchanged.
  CByteArray copy = data;
  return m_pComm->Transact(copy, kTransactSend, 0, 0, 0);
}

int CDevScriptSerial::WriteParentText(const CString& text) { return WriteParent(BytesOf(text)); }

int CDevScriptSerial::ReadParent(CByteArray& out) {
  // The serial parent comes first if both are bound. The result is the size of out, so with no
  // parent it is whatever the array held before.
  if (m_pComm != nullptr) {
    m_pComm->Transact(out, kTransactReceive, 0, 0, 0);
  } else if (m_pTcpip != nullptr) {
    std::int32_t count = 0;
    m_pTcpip->ReadBuffered(&out, &count);
  }
  return out.GetSize();
}

int CDevScriptSerial::SetParityText(const CString& text) {
  CString upper = text;
  upper.MakeUpper();
  if (upper.GetLength() != 1 || upper[0] < '0' || upper[0] > '4') return 0;
  if (m_pComm == nullptr) return 0;
  // The digit becomes its number, '3' giving 3. SetParity reports success as 0, unlike the two
  // setters below, whose success value is 1.
  return m_pComm->SetParity(upper[0] - '0') == 0 ? 1 : 0;
}

int CDevScriptSerial::SetBaudRateText(const CString& text) {
  if (m_pComm == nullptr) return 0;
  return m_pComm->SetBaudRateText(text) == 1 ? 1 : 0;
}

int CDevScriptSerial::SetStopBitsText(const CString& text) {
  if (m_pComm == nullptr) return 0;
  return m_pComm->SetStopBitsText(text) == 1 ? 1 : 0;
}

// --- Port-I/O library ----------------------------------------------------------

bool CDevScriptSerial::LoadPortIoLibrary() {
  // Calling this again after a successful load does nothing.
  if (m_portIo.IsLoaded()) return true;
  const CString path = CDllFuncTable::LibraryPath(CString("vexoext.dll"));
  return !path.IsEmpty() && m_portIo.Load(path);
}

void CDevScriptSerial::OpenPortIo() {
  auto open = reinterpret_cast<PortOpenFn>(FindPortIoExport("OpenPort"));
  // The handle comes back through the pointer; if the library is not loaded or lacks the export,
  // the handle is left as it was.
  if (open != nullptr) open(&m_nPortIoHandle);
}

void CDevScriptSerial::ClosePortIo() {
  // The port must be closed while the library is still loaded, because the close function lives in
  // it. Clearing the handle afterwards lets the destructor call this again without a second close.
  if (m_nPortIoHandle != 0 && m_portIo.IsLoaded()) {
    if (auto close = reinterpret_cast<PortCloseFn>(FindPortIoExport("ClosePort"))) close(m_nPortIoHandle);
  }
  m_nPortIoHandle = 0;
  m_portIo.Free();
}

void* CDevScriptSerial::FindPortIoExport(const char* name) const {
  // The pointer is good only until ClosePortIo frees the library, so it should not be kept.
  return m_portIo.IsLoaded() ? m_portIo.Symbol(name) : nullptr;
}
